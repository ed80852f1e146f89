/*
 * Turns SQL text with named parameters into prepared Firebird statements, runs them and decodes
 * the results into Value objects. Setting the text splits it into SQL with question marks and a
 * list of names; a run then takes a transaction, prepares if needed, builds an input message from
 * the parameter map and opens a cursor or executes. Fetched rows share one output buffer, decoded
 * column by column on request, so a row must be read before the next fetch. Without an explicit
 * transaction the query begins its own and ends it with the cursor or the execution. Queries and
 * their connection know each other, so either may be destroyed first.
 */
#include "internal.h"
#include "supportlog.h"

#include <QElapsedTimer>

#include <ibase.h>

#include <cstring>
#include <optional>

using Firebird::IMessageMetadata;
using Firebird::ThrowStatusWrapper;

namespace dbaccess {

// Rewrites ":name" to "?" in one scan, leaving literals, quoted names and comments untouched. "a =
// :id or b = :id" becomes "a = ? or b = ?" with names ID, ID: a repeated name is listed once per
// mark, because the server knows parameters by position only.
ParsedSql parseNamedParams(const QString &sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const int n = sql.size();
    auto isIdentChar = [](QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; };
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == '\'' || c == '"') {
            // Literal or quoted identifier: copied as it stands, doubled quotes included.
            int j = i + 1;
            // In 'it''s' the two middle quotes are stepped over as a pair, so the loop stops at
            // the last quote, not the second.
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j stands on the closing quote and is copied too. In an unclosed literal j is n:
            // mid() stops at the end of the text and the outer loop ends.
            out.sql += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == '-' && i + 1 < n && sql.at(i + 1) == '-') {
            int j = sql.indexOf('\n', i);
            // A comment on the last line has no newline and runs to the end. Otherwise the newline
            // is left for the next pass, which copies it as plain text.
            if (j < 0)
                j = n;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql.at(i + 1) == '*') {
            int j = sql.indexOf("*/", i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == '_')
                   && (i == 0 || !isIdentChar(sql.at(i - 1)))) {
            // The colon counts only before a letter or underscore and not right after an
            // identifier character, so the slice in "a[1:2]" keeps its colon.
            int j = i + 1;
            while (j < n && isIdentChar(sql.at(j)))
                ++j;
            // Upper case here and in setParam(), param() and hasParam() makes parameter names
            // case-insensitive.
            out.names << sql.mid(i + 1, j - i - 1).toUpper();
            out.sql += '?';
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

namespace {

// Where one output column lies in the row buffer and how to read it, copied from the metadata at
// prepare so that decode() need not ask for it on each row.
struct OutCol
{
    unsigned offset = 0;
    // Place of the two-byte null flag; anything but zero there means the column is null.
    unsigned nullOffset = 0;
    unsigned sqlType = 0;
    // A power of ten as Firebird gives it: -2 means two decimals.
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    int subType = 0;
};

// The low byte of the value is the character set; the bits above it hold the collation and are
// masked off. Lengths are described in bytes, so a UTF8 CHAR(10) has length 40, and 40 / 4 gives
// back 10.
int bytesPerChar(unsigned charSet)
{
    switch (charSet & 0xFF) {
    case 4: return 4;   // UTF8
    case 3: return 3;   // UNICODE_FSS
    default: return 1;
    }
}

constexpr qint64 kJulianOffset = 2400001; // Firebird dates count days from 17 November 1858

// Example: 1 January 2000 is Julian day 2451545, which is sent as 51544.
ISC_DATE fromQDate(const QDate &d) { return ISC_DATE(d.toJulianDay() - kJulianOffset); }
// Firebird counts time in ten-thousandths of a second: 1.5 s after midnight is 1500 ms and is sent
// as 15000.
ISC_TIME fromQTime(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }

// The VARYING length field of a message holds two bytes: longer text cannot be sent at all.
constexpr qsizetype kMaxTextParam = 65535;

// Characters a text of the given length in bytes holds in this character set (bytes for
// NONE and OCTETS, which the server compares byte by byte).
qsizetype textLength(const QByteArray &utf8, unsigned charSet)
{
    if ((charSet & 0xFF) <= 1)
        return utf8.size();
    // Counted in UCS-4 because a QString holds a character outside the basic plane as two units,
    // which would make the text look longer than it is to the server.
    return QString::fromUtf8(utf8).toUcs4().size();
}

// Carries the SQL state but no SQL code, by which run() tells this error from the server's own
// 22001 and does not add a second explanation to it.
DbError textTooLong(const QString &param, qsizetype limit, bool chars)
{
    // 22001: string data, right truncation, as the server would say it.
    return DbError(QString("Tekst za parametar %1 je predugačak (najviše %2 %3).")
                       .arg(param)
                       .arg(limit)
                       .arg(chars ? QStringLiteral("znakova") : QStringLiteral("bajtova")),
                   QStringLiteral("22001"));
}

// Looks at the first 40 characters after trimming, with runs of white space reduced to one blank,
// so "create" followed by a line break matches as well. For such a statement setSql() skips the
// parameter scan and the text goes to the server as written.
bool isRawStatement(const QString &sql)
{
    // Procedure bodies use ":name" for their own variables; such statements take no parameters.
    const QString head = sql.trimmed().left(40).toUpper().simplified();
    return head.startsWith("CREATE ") || head.startsWith("ALTER ") || head.startsWith("RECREATE ")
           || head.startsWith("EXECUTE BLOCK") || head.startsWith("CREATE OR ");
}

// "... with lock" outside literals, quoted names and comments: a select that locks the rows it reads
// (the server reports it as a plain select unless it also says "for update").
bool locksReadRows(const QString &sql)
{
    const int n = sql.size();
    QString previous;
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == '\'' || c == '"') {
            int j = i + 1;
            // Steps by two over a doubled quote and by one over any other character; stops at a
            // quote that stands alone, or past the end when the literal is not closed.
            while (j < n && !(sql.at(j) == c && (j + 1 >= n || sql.at(j + 1) != c)))
                j += sql.at(j) == c ? 2 : 1;
            i = j + 1;
            previous.clear();
        } else if (c == '-' && i + 1 < n && sql.at(i + 1) == '-') {
            const int j = sql.indexOf('\n', i);
            i = j < 0 ? n : j;
        } else if (c == '/' && i + 1 < n && sql.at(i + 1) == '*') {
            const int j = sql.indexOf("*/", i + 2);
            i = j < 0 ? n : j + 2;
        } else if (c.isLetter() || c == '_') {
            int j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == '_' || sql.at(j) == '$'))
                ++j;
            const QString word = sql.mid(i, j - i).toUpper();
            if (word == QLatin1String("LOCK") && previous == QLatin1String("WITH"))
                return true;
            previous = word;
            i = j;
        } else {
            // Any other visible character, a digit or a comma for instance, separates the words
            // around it, so the pair must start over.
            if (!c.isSpace())
                previous.clear();
            ++i;
        }
    }
    return false;
}

} // namespace

// The state behind one Query. The statement, its metadata and the column lists survive a run, so
// that running again skips the prepare; the cursor, the transactions and the row state belong to a
// single run and are reset by closeCursor() at the start of the next.
struct QueryPrivate
{
    // Set to null by ~ConnectionPrivate for a query that outlives its connection.
    ConnectionPrivate *cd = nullptr;
    QString sql;
    ParsedSql parsed;
    // Each name once, in order of first use, while parsed.names has one entry per question mark.
    QStringList distinct;
    // Keyed by upper-case name; setSql() keeps its keys equal to the names in distinct.
    QHash<QString, Value> params;
    bool raw = false;
    bool withLock = false; // the text says "with lock"

    Firebird::IStatement *stmt = nullptr;
    unsigned stmtType = 0;
    IMessageMetadata *inMeta = nullptr;
    IMessageMetadata *outMeta = nullptr;
    std::vector<ColumnInfo> cols;
    std::vector<OutCol> outCols;
    QHash<QString, int> colIndex;
    // Holds one row and is overwritten by each fetch; the views given out by textBytes() point
    // into it.
    std::vector<unsigned char> outBuf;

    Firebird::IResultSet *rs = nullptr;
    // One status object for the fetch loop: a fresh one per row costs more than the row itself.
    StatusHolder fetchStatus;
    // The transaction this query began itself because the connection had no explicit one;
    // finishAuto() must end it.
    Firebird::ITransaction *autoTra = nullptr;
    // The transaction of the current run, explicit or the query's own. It is only borrowed here:
    // readBlob() needs it to open blobs of the row.
    Firebird::ITransaction *curTra = nullptr;
    // For a cursor: outBuf holds a fetched row. For an executed statement: next() has already
    // handed out its single row.
    bool haveRow = false;
    std::vector<Value> execRow; // outputs of an executed statement
    bool execRowValid = false;
    int affected = 0;

    ~QueryPrivate()
    {
        // A destructor must not let an exception out, so a failed clean-up is swallowed. The query
        // leaves the connection's set afterwards, or releaseQueries() would later call into a
        // destroyed object.
        try {
            releaseAll();
        } catch (...) {
        }
        if (cd)
            cd->queries.erase(this);
    }

    // Commits or rolls back the query's own transaction. Does nothing when there is none, so work
    // done in an explicit transaction is left for its owner to end.
    void finishAuto(bool ok)
    {
        if (!autoTra)
            return;
        if (!cd) {
            autoTra = nullptr;
            curTra = nullptr;
            return;
        }
        // The members are cleared before the server is called: if the commit throws, a later
        // closeCursor() finds nothing to end a second time.
        Firebird::ITransaction *t = autoTra;
        autoTra = nullptr;
        curTra = nullptr;
        try {
            if (ok)
                serverCall(cd, false, [&](ThrowStatusWrapper *st) { t->commit(st); }, true);
            else
                serverCall(cd, false, [&](ThrowStatusWrapper *st) { t->rollback(st); });
        } catch (const DbError &) {
            // A transaction whose commit failed is still active and is rolled back. When that
            // fails too, only the client's reference is left to give up.
            try {
                serverCall(cd, false, [&](ThrowStatusWrapper *st) { t->rollback(st); });
            } catch (const DbError &) {
                t->release();
            }
            // The caller must hear of a failed commit, or it would take the data as saved. A
            // failed rollback is kept quiet, as it often runs while another error is already on
            // its way.
            if (ok)
                throw;
        }
    }

    // Closes the cursor first and then ends the query's own transaction, in that order because the
    // cursor lives inside it. With no cursor open it still resets haveRow and ends a transaction
    // left over.
    void closeCursor(bool ok = true)
    {
        if (rs) {
            Firebird::IResultSet *r = rs;
            rs = nullptr;
            try {
                serverCall(cd, false, [&](ThrowStatusWrapper *st) { r->close(st); });
            } catch (const DbError &) {
                // A close that succeeds releases the interface itself; after a failure the
                // reference is still ours. The transaction is then rolled back instead of
                // committed.
                r->release();
                ok = false;
            }
        }
        haveRow = false;
        finishAuto(ok);
    }

    // Drops the statement with everything derived from it. prepare() returns early while stmt is
    // set, so this is what makes the next run prepare again.
    void unprepare()
    {
        if (stmt) {
            Firebird::IStatement *s = stmt;
            stmt = nullptr;
            try {
                serverCall(cd, false, [&](ThrowStatusWrapper *st) { s->free(st); });
            } catch (const DbError &) {
                s->release();
            }
        }
        if (inMeta) {
            inMeta->release();
            inMeta = nullptr;
        }
        if (outMeta) {
            outMeta->release();
            outMeta = nullptr;
        }
        cols.clear();
        outCols.clear();
        colIndex.clear();
    }

    // A statement that failed for anything but another transaction's row is prepared anew when it
    // runs again: kept prepared (Connection::preparedQuery), it would go on with the tables and
    // triggers as they were at its prepare, and a trigger dropped since (the reason it failed) would
    // still fire.
    void forgetAfterFailure(const DbError &e)
    {
        if (cd && !rs && !isLockConflict(e.sqlState(), e.sqlCode()) && !isConnectionLost(e))
            unprepare();
    }

    void releaseAll()
    {
        // The cursor goes before the statement it came from. Passing false rolls the query's own
        // transaction back, also when the reason is only a new text in setSql().
        closeCursor(false);
        unprepare();
    }

    // An explicit transaction takes precedence. Otherwise one is begun on first need and reused
    // until finishAuto(), so calling this twice within a run gives the same transaction.
    Firebird::ITransaction *transaction()
    {
        if (!cd || !cd->att)
            throw DbError("Konekcija sa bazom nije otvorena.");
        if (cd->tra)
            return cd->tra;
        if (!autoTra)
            autoTra = cd->begin(Isolation::ReadCommitted);
        return autoTra;
    }

    void prepare(Firebird::ITransaction *tra)
    {
        // Kept from an earlier run: the metadata and column lists still belong to it.
        if (stmt)
            return;
        const QByteArray text = (raw ? sql : parsed.sql).toUtf8();
        if (cd)
            ++cd->counts.prepares;
        stmt = serverCall(cd, false, [&](ThrowStatusWrapper *st) {
            return cd->att->prepare(st, tra, unsigned(text.size()), text.constData(), unsigned(cd->cfg.sqlDialect),
                                    Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        });
        counters().prepared.fetch_add(1, std::memory_order_relaxed);
        // Type and metadata were asked for together with the prepare, so these getters read what
        // the client already has and run without the time bound of serverCall.
        fbCall([&](ThrowStatusWrapper *st) {
            stmtType = stmt->getType(st);
            inMeta = stmt->getInputMetadata(st);
            outMeta = stmt->getOutputMetadata(st);
            const unsigned n = outMeta->getCount(st);
            cols.resize(n);
            outCols.resize(n);
            for (unsigned i = 0; i < n; ++i) {
                OutCol &oc = outCols[i];
                oc.offset = outMeta->getOffset(st, i);
                oc.nullOffset = outMeta->getNullOffset(st, i);
                // The lowest bit of a Firebird type only says that the column may be null. It is
                // cleared to match the constants: 449 becomes 448, SQL_VARYING.
                oc.sqlType = outMeta->getType(st, i) & ~1u;
                oc.scale = outMeta->getScale(st, i);
                oc.length = outMeta->getLength(st, i);
                oc.charSet = outMeta->getCharSet(st, i);
                oc.subType = outMeta->getSubType(st, i);
                ColumnInfo &ci = cols[i];
                ci.name = QString::fromUtf8(outMeta->getAlias(st, i));
                ci.field = QString::fromUtf8(outMeta->getField(st, i));
                ci.relation = QString::fromUtf8(outMeta->getRelation(st, i));
                ci.nullable = outMeta->isNullable(st, i);
                ci.scale = oc.scale < 0 ? -oc.scale : 0;
                switch (oc.sqlType) {
                // NUMERIC columns arrive as integers with a negative scale: a NUMERIC(9,2) is an
                // SQL_LONG of scale -2 and becomes Decimal, while a plain INTEGER has scale 0.
                case SQL_SHORT: ci.type = oc.scale < 0 ? Type::Decimal : Type::SmallInt; break;
                case SQL_LONG: ci.type = oc.scale < 0 ? Type::Decimal : Type::Integer; break;
                case SQL_INT64: ci.type = oc.scale < 0 ? Type::Decimal : Type::BigInt; break;
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_D_FLOAT: ci.type = Type::Double; break;
                case SQL_TEXT:
                case SQL_VARYING:
                    ci.type = Type::Text;
                    ci.size = int(oc.length) / bytesPerChar(oc.charSet);
                    break;
                case SQL_TYPE_DATE: ci.type = Type::Date; break;
                case SQL_TYPE_TIME: ci.type = Type::Time; break;
                case SQL_TIMESTAMP: ci.type = Type::Timestamp; break;
                case SQL_BLOB: ci.type = oc.subType == 1 ? Type::Text : Type::Blob; break;
                case SQL_BOOLEAN: ci.type = Type::Boolean; break;
                // A type without a case here is reported as Null, and decode() gives a null Value
                // for it.
                default: ci.type = Type::Null; break;
                }
                // Text columns were sized in characters above; the others report bytes. A text
                // blob keeps the default size, having no fixed length.
                if (ci.type != Type::Text)
                    ci.size = int(oc.length);
                // When two columns share an alias the later one replaces the earlier in the lookup
                // by name; the earlier can still be read by its index.
                colIndex.insert(ci.name.toUpper(), int(i));
            }
            outBuf.assign(outMeta->getMessageLength(st), 0);
        });
    }

    // Builds the input message from the parameter values; the caller releases the metadata.
    IMessageMetadata *buildInput(Firebird::ITransaction *tra, std::vector<unsigned char> &buf)
    {
        // Works in two passes: the first describes each parameter by the type of its value, not by
        // the type of its place, and leaves the conversion to the server; the second fills the
        // buffer. They cannot be merged, because the offsets are known only once all types are
        // set.
        return serverCall(cd, false, [&](ThrowStatusWrapper *st) -> IMessageMetadata * {
            const unsigned n = inMeta->getCount(st);
            // No parameters: run() then passes neither metadata nor buffer.
            if (n == 0)
                return nullptr;
            // There must be one name per question mark. A raw statement was never scanned for
            // names, so any input it asks for is refused.
            if (int(n) != parsed.names.size() || raw)
                throw DbError("Broj parametara ne odgovara upitu.");
            // Starts as a copy of the statement's own description, which a null parameter keeps
            // unchanged.
            Firebird::IMetadataBuilder *b = inMeta->getBuilder(st);
            std::vector<Value> vals(n);
            std::vector<QByteArray> texts(n);
            for (unsigned i = 0; i < n; ++i) {
                vals[i] = params.value(parsed.names[int(i)]);
                const Value &v = vals[i];
                const unsigned described = inMeta->getType(st, i) & ~1u;
                if (v.isNull())
                    continue;
                // A blob place takes a blob whatever the value's type; the second pass writes the
                // contents. The 8 bytes are the blob's id, not its data.
                if (described == SQL_BLOB) {
                    b->setType(st, i, SQL_BLOB);
                    b->setLength(st, i, 8);
                    continue;
                }
                switch (v.type()) {
                case Type::SmallInt:
                case Type::Integer:
                    b->setType(st, i, SQL_LONG);
                    b->setLength(st, i, 4);
                    b->setScale(st, i, 0);
                    break;
                case Type::BigInt:
                    b->setType(st, i, SQL_INT64);
                    b->setLength(st, i, 8);
                    b->setScale(st, i, 0);
                    break;
                case Type::Decimal:
                    b->setType(st, i, SQL_INT64);
                    b->setLength(st, i, 8);
                    // The scale changes sign on its way to the server: 12.50 with two decimals is
                    // sent as 1250 with scale -2.
                    b->setScale(st, i, -v.decimalScale());
                    break;
                case Type::Double:
                    b->setType(st, i, SQL_DOUBLE);
                    b->setLength(st, i, 8);
                    b->setScale(st, i, 0);
                    break;
                case Type::Boolean:
                    b->setType(st, i, SQL_BOOLEAN);
                    b->setLength(st, i, 1);
                    break;
                case Type::Date:
                    b->setType(st, i, SQL_TYPE_DATE);
                    b->setLength(st, i, 4);
                    break;
                case Type::Time:
                    b->setType(st, i, SQL_TYPE_TIME);
                    b->setLength(st, i, 4);
                    break;
                case Type::Timestamp:
                    b->setType(st, i, SQL_TIMESTAMP);
                    b->setLength(st, i, 8);
                    break;
                case Type::Blob:
                    b->setType(st, i, SQL_BLOB);
                    b->setLength(st, i, 8);
                    break;
                case Type::Text:
                default:
                    texts[i] = v.toString().toUtf8();
                    if (texts[i].size() > kMaxTextParam) {
                        // Never cut short or sent as a wrong length: refused, naming the parameter.
                        b->release();
                        // For a CHAR or VARCHAR place the message names the place's own limit in
                        // characters, 400 / 4 = 100 for a UTF8 VARCHAR(100); for other types, the
                        // 65535 bytes a message can hold.
                        const unsigned cs = inMeta->getCharSet(st, i);
                        if (described == SQL_VARYING || described == SQL_TEXT)
                            throw textTooLong(parsed.names[int(i)],
                                              inMeta->getLength(st, i) / unsigned(bytesPerChar(cs)), true);
                        throw textTooLong(parsed.names[int(i)], kMaxTextParam, false);
                    }
                    b->setType(st, i, SQL_VARYING);
                    // Empty text is still described with room for one byte; its real length, 0, is
                    // written in the second pass.
                    b->setLength(st, i, unsigned(std::max<qsizetype>(1, texts[i].size())));
                    // The text was encoded with toUtf8(), so it is declared as UTF8 whatever the
                    // place's own set, and the server converts it.
                    b->setCharSet(st, i, 4);
                    break;
                }
            }
            IMessageMetadata *m = b->getMetadata(st);
            b->release();
            // Sized only now that the layout is final, and zeroed, so the data of a null parameter
            // is zero bytes.
            buf.assign(m->getMessageLength(st), 0);
            for (unsigned i = 0; i < n; ++i) {
                unsigned char *p = buf.data() + m->getOffset(st, i);
                short *nul = reinterpret_cast<short *>(buf.data() + m->getNullOffset(st, i));
                const Value &v = vals[i];
                if (v.isNull()) {
                    *nul = -1;
                    continue;
                }
                *nul = 0;
                const unsigned t = m->getType(st, i) & ~1u;
                switch (t) {
                case SQL_LONG: {
                    // Only SmallInt and Integer values are described as SQL_LONG in the first
                    // pass, so four bytes are enough.
                    const qint64 x = v.toInt64();
                    const int32_t y = int32_t(x);
                    std::memcpy(p, &y, 4);
                    break;
                }
                case SQL_INT64: {
                    qint64 x;
                    if (v.type() == Type::Decimal) {
                        // Back to a positive number of decimals, the same the first pass took from
                        // this value, so the units agree with the described scale.
                        const int sc = -m->getScale(st, i);
                        x = v.toDecimal(sc).units;
                    } else {
                        x = v.toInt64();
                    }
                    std::memcpy(p, &x, 8);
                    break;
                }
                case SQL_DOUBLE: {
                    const double x = v.toDouble();
                    std::memcpy(p, &x, 8);
                    break;
                }
                case SQL_BOOLEAN:
                    *p = v.toBool() ? 1 : 0;
                    break;
                case SQL_TYPE_DATE: {
                    const ISC_DATE d = fromQDate(v.toDate());
                    std::memcpy(p, &d, sizeof d);
                    break;
                }
                case SQL_TYPE_TIME: {
                    const ISC_TIME tm = fromQTime(v.toTime());
                    std::memcpy(p, &tm, sizeof tm);
                    break;
                }
                case SQL_TIMESTAMP: {
                    const QDateTime dt = v.toDateTime();
                    ISC_TIMESTAMP ts;
                    ts.timestamp_date = fromQDate(dt.date());
                    ts.timestamp_time = fromQTime(dt.time());
                    std::memcpy(p, &ts, sizeof ts);
                    break;
                }
                case SQL_BLOB: {
                    // Anything that is not a Blob goes in as its text in UTF-8.
                    const QByteArray data = v.type() == Type::Blob ? v.toBlob() : v.toString().toUtf8();
                    ISC_QUAD id;
                    // Created in the transaction that will run the statement, because the id is a
                    // temporary one that is good only there until the statement stores it.
                    Firebird::IBlob *blob = cd->att->createBlob(st, tra, &id, 0, nullptr);
                    int pos = 0;
                    while (pos < data.size()) {
                        // A segment's length must fit in 16 bits, so larger data is split: 70000
                        // bytes go as 32768, 32768 and 4464. Empty data writes no segment and
                        // gives an empty blob.
                        const int chunk = std::min<int>(32768, int(data.size()) - pos);
                        blob->putSegment(st, unsigned(chunk), data.constData() + pos);
                        pos += chunk;
                    }
                    // The blob must be complete before the statement refers to its id.
                    blob->close(st);
                    std::memcpy(p, &id, sizeof id);
                    break;
                }
                case SQL_VARYING:
                default: {
                    const QByteArray &tx = texts[i];
                    // Fits in two bytes because the first pass refused text above kMaxTextParam.
                    const unsigned short len = (unsigned short)(tx.size());
                    std::memcpy(p, &len, 2);
                    std::memcpy(p + 2, tx.constData(), size_t(tx.size()));
                    break;
                }
                }
            }
            return m;
        });
    }

    // After the server refused a text as too long for its place: the parameter that does not fit
    // and its length in characters, for a message that names it. Null when none is found.
    std::optional<DbError> tooLongParam() const
    {
        // Repeats the length check on the client, since the server's error does not say which
        // parameter it means. Needs the input metadata, so it has to run before unprepare().
        if (!inMeta || raw)
            return std::nullopt;
        return fbCall([&](ThrowStatusWrapper *st) -> std::optional<DbError> {
            const unsigned n = inMeta->getCount(st);
            for (unsigned i = 0; i < n && int(i) < parsed.names.size(); ++i) {
                const unsigned described = inMeta->getType(st, i) & ~1u;
                if (described != SQL_VARYING && described != SQL_TEXT)
                    continue;
                const Value v = params.value(parsed.names[int(i)]);
                if (v.type() != Type::Text)
                    continue;
                const unsigned cs = inMeta->getCharSet(st, i);
                const qsizetype limit = inMeta->getLength(st, i) / unsigned(bytesPerChar(cs));
                // Both sides are in characters: 12 letters for a UTF8 VARCHAR(10), described as 40
                // bytes, compare as 12 > 10. The first parameter that does not fit is the one
                // reported.
                if (textLength(v.toString().toUtf8(), cs) > limit)
                    return textTooLong(parsed.names[int(i)], limit, true);
            }
            return std::nullopt;
        });
    }

    // Reads one column of the row now in outBuf. Most types need only the buffer, but a blob is
    // fetched from the server and so needs the run's transaction to be still open.
    Value decode(int i) const
    {
        const OutCol &oc = outCols[size_t(i)];
        const unsigned char *base = outBuf.data();
        if (*reinterpret_cast<const short *>(base + oc.nullOffset))
            return {};
        const unsigned char *p = base + oc.offset;
        switch (oc.sqlType) {
        case SQL_SHORT: {
            int16_t v;
            std::memcpy(&v, p, 2);
            // The stored integer becomes the units: 1250 with scale -2 is Decimal{1250, 2}, that
            // is 12.50.
            return oc.scale < 0 ? Value(Decimal{v, -oc.scale}) : Value::smallInt(v);
        }
        case SQL_LONG: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return oc.scale < 0 ? Value(Decimal{v, -oc.scale}) : Value(int(v));
        }
        case SQL_INT64: {
            qint64 v;
            std::memcpy(&v, p, 8);
            return oc.scale < 0 ? Value(Decimal{v, -oc.scale}) : Value(v);
        }
        case SQL_FLOAT: {
            float v;
            std::memcpy(&v, p, 4);
            return Value(double(v));
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double v;
            std::memcpy(&v, p, 8);
            return Value(v);
        }
        case SQL_TEXT: {
            // CHAR comes blank-padded from the server; callers compare trimmed text.
            int len = int(oc.length);
            while (len > 0 && p[len - 1] == ' ')
                --len;
            return Value(QString::fromUtf8(reinterpret_cast<const char *>(p), len));
        }
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, p, 2);
            return Value(QString::fromUtf8(reinterpret_cast<const char *>(p + 2), len));
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            return Value::date(qint64(d) + kJulianOffset);
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            // Ten-thousandths of a second to milliseconds; the last digit is dropped.
            return Value::time(int(t / 10));
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            return Value::timestamp(qint64(ts.timestamp_date) + kJulianOffset, int(ts.timestamp_time / 10));
        }
        case SQL_BOOLEAN:
            return Value(*p != 0);
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            QByteArray data = readBlob(id);
            if (oc.subType == 1)
                return Value(QString::fromUtf8(data));
            return Value(data);
        }
        default:
            return {};
        }
    }

    QByteArray readBlob(ISC_QUAD id) const
    {
        // Once the query's own transaction has ended curTra is null, and only an explicit
        // transaction can still serve the read.
        Firebird::ITransaction *tra = curTra ? curTra : cd->tra;
        if (!tra)
            throw DbError("Blob se ne moze procitati van transakcije.");
        return serverCall(cd, false, [&](ThrowStatusWrapper *st) {
            QByteArray out;
            Firebird::IBlob *blob = cd->att->openBlob(st, tra, &id, 0, nullptr);
            char chunk[32768];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(st, sizeof chunk, chunk, &got);
                // RESULT_SEGMENT means the segment was larger than the buffer and the rest comes
                // with the next call, so its bytes count like those of a complete one. Any other
                // result ends the blob.
                if (r == Firebird::IStatus::RESULT_OK || r == Firebird::IStatus::RESULT_SEGMENT)
                    out.append(chunk, int(got));
                else
                    break;
            }
            blob->close(st);
            return out;
        });
    }

    // "select ... with lock" (or "for update"): its fetches may wait for a row another transaction holds.
    bool locksRows() const { return withLock || (stmt && stmtType == isc_info_sql_stmt_select_for_upd); }

    // The common path of open() and exec(). The type the server reports for the statement, not the
    // method called, decides whether a cursor is opened. If anything fails, the cursor is closed
    // and the query's own transaction rolled back before the error goes on.
    void run(bool wantCursor)
    {
        // First of all, so that the previous run's transaction is ended before transaction() hands
        // out one for this run, and haveRow is false for the new outputs.
        closeCursor(true);
        execRowValid = false;
        affected = 0;
        counters().executed.fetch_add(1, std::memory_order_relaxed);
        Firebird::ITransaction *tra = transaction();
        curTra = tra;
        std::vector<unsigned char> inBuf;
        IMessageMetadata *in = nullptr;
        try {
            prepare(tra);
            in = buildInput(tra, inBuf);
            const bool isSelect = stmtType == isc_info_sql_stmt_select || stmtType == isc_info_sql_stmt_select_for_upd;
            if (isSelect) {
                auto open = [&] {
                    rs = serverCall(cd, locksRows(), [&](ThrowStatusWrapper *st) {
                        return stmt->openCursor(st, tra, in, in ? inBuf.data() : nullptr, outMeta, 0);
                    });
                };
                // A plain select does not wait for row locks and opens directly on this thread.
                if (locksRows())
                    lockWaitingCall(open);
                else
                    open();
            } else {
                // A statement that returns values without a cursor, such as an insert with
                // "returning", writes its single row straight into outBuf.
                const bool outputs = !cols.empty();
                // Writes and procedure calls may wait for a row another transaction holds.
                lockWaitingCall([&] {
                    serverCall(cd, true, [&](ThrowStatusWrapper *st) {
                        stmt->execute(st, tra, in, in ? inBuf.data() : nullptr, outputs ? outMeta : nullptr,
                                      outputs ? outBuf.data() : nullptr);
                        affected = int(stmt->getAffectedRecords(st));
                    });
                });
                if (outputs) {
                    // Decoded at once, not when value() asks: finishAuto() below ends the
                    // transaction, after which a returned blob could no longer be read.
                    execRow.resize(cols.size());
                    for (size_t i = 0; i < cols.size(); ++i)
                        execRow[i] = decode(int(i));
                    execRowValid = true;
                }
                // Released and set to null before the commit, because a commit that throws lands
                // in the handlers below, which would release it a second time.
                if (in)
                    in->release();
                in = nullptr;
                finishAuto(true);
                curTra = nullptr;
            }
            Q_UNUSED(wantCursor);
        } catch (const DbError &e) {
            if (in)
                in->release();
            // Ends the query's own transaction; an explicit one stays open for its owner to
            // decide.
            closeCursor(false);
            curTra = nullptr;
            if (e.sqlState() == QLatin1String("22001") && e.sqlCode() != 0) { // the server's, not ours
                // Which text did not fit, in our words, with the server's beside it.
                if (const std::optional<DbError> ours = tooLongParam())
                    throw DbError(ours->text() + "\n\n" + e.text(), e.sqlState(), e.sqlCode());
            }
            throw;
        } catch (...) {
            if (in)
                in->release();
            closeCursor(false);
            curTra = nullptr;
            throw;
        }
        // Reached with a message only after opening a cursor, which no longer needs it. curTra
        // stays set, since the blobs of the rows to come are read through it.
        if (in)
            in->release();
    }
};

void ConnectionPrivate::releaseQueries()
{
    // The queries stay registered and keep their text and parameters; the next run prepares them
    // again.
    for (QueryPrivate *q : queries)
        q->releaseAll();
}

ConnectionPrivate::~ConnectionPrivate()
{
    // The index holds iterators into the list and goes first. Dropping the list destroys cached
    // queries nobody else holds, while they can still free their statements through this
    // connection and take themselves out of the set.
    preparedIndex.clear();
    prepared.clear();
    // What is left belongs to callers. Without a connection their next run fails in transaction()
    // with an error.
    for (QueryPrivate *q : queries)
        q->cd = nullptr;
    unwatch();
}

// Registers with the connection and scans the text; the server is not contacted until the query is
// prepared or run.
Query::Query(Connection &con, const QString &sql) : m_d(std::make_unique<QueryPrivate>())
{
    m_d->cd = con.d();
    m_d->cd->queries.insert(m_d.get());
    setSql(sql);
}

Query::~Query() = default;

// Replaces the text, giving up the old statement and cursor. Values of parameters that also occur
// in the new text are kept, the others are dropped, and new names start as null.
void Query::setSql(const QString &sql)
{
    m_d->releaseAll();
    m_d->sql = sql;
    m_d->raw = isRawStatement(sql);
    m_d->withLock = !m_d->raw && locksReadRows(sql);
    m_d->parsed = m_d->raw ? ParsedSql{sql, {}} : parseNamedParams(sql);
    m_d->distinct.clear();
    for (const QString &n : m_d->parsed.names)
        if (!m_d->distinct.contains(n))
            m_d->distinct << n;
    QHash<QString, Value> kept;
    for (const QString &n : m_d->distinct)
        kept.insert(n, m_d->params.value(n));
    m_d->params = kept;
}

QString Query::sql() const { return m_d->sql; }
QStringList Query::paramNames() const { return m_d->distinct; }
bool Query::hasParam(const QString &name) const { return m_d->distinct.contains(name.toUpper()); }

void Query::setParam(const QString &name, const Value &v)
{
    const QString n = name.toUpper();
    // Refused here, as a misspelt name would otherwise go unnoticed and leave the real parameter
    // null.
    if (!m_d->distinct.contains(n))
        throw DbError(QString("Upit nema parametar %1").arg(name));
    m_d->params.insert(n, v);
}

Value Query::param(const QString &name) const { return m_d->params.value(name.toUpper()); }

void Query::clearParams()
{
    // Only the values are reset; the names stay, so every parameter is sent as null until set
    // again.
    for (auto it = m_d->params.begin(); it != m_d->params.end(); ++it)
        it.value() = Value();
}

void Query::prepare()
{
    if (m_d->cd) {
        // Checked before attaching again: otherwise the rest of a lost transaction's work would
        // run on a new attachment without its first part.
        m_d->cd->checkNotOrphaned();
        m_d->cd->ensureAttached();
    }
    Firebird::ITransaction *tra = m_d->transaction();
    try {
        m_d->prepare(tra);
    } catch (const DbError &e) {
        // The transaction is ended first because rethrow() does not return.
        m_d->finishAuto(false);
        if (m_d->cd)
            m_d->cd->rethrow(e);
        throw;
    } catch (...) {
        m_d->finishAuto(false);
        throw;
    }
    // A transaction begun only for the prepare ends here. With a cursor still open from an earlier
    // open() it is left alone, since ending it would take the cursor away.
    if (!m_d->rs)
        m_d->finishAuto(true);
}

namespace {
// The run time of one statement in the log, when the setting asks for it.
struct StatementTiming
{
    explicit StatementTiming(const QString &statement)
        : sql(statement), on(supportlog::statementTimings())
    {
        if (on)
            clock.start();
    }
    ~StatementTiming()
    {
        // Written when the object goes out of scope, so a statement that throws is logged too,
        // marked by the flag its catch block sets.
        if (on)
            supportlog::write(supportlog::kStatement,
                              QString("%1 ms%2: %3")
                                  .arg(clock.elapsed())
                                  .arg(failed ? QStringLiteral(" (greška)") : QString())
                                  .arg(supportlog::statementText(sql)));
    }
    // Only a reference: the string must live as long as this object.
    const QString &sql;
    // The setting is read once, so a change during the statement cannot log a clock that was never
    // started.
    bool on;
    bool failed = false;
    QElapsedTimer clock;
};
} // namespace

QString Query::plan(bool detailed)
{
    // Leaves the statement prepared, which is all getPlan() needs; the query itself is not run.
    prepare();
    return fbCall([&](ThrowStatusWrapper *st) {
        const char *text = m_d->stmt->getPlan(st, detailed);
        return text ? QString::fromUtf8(text).trimmed() : QString();
    });
}

void Query::open()
{
    if (m_d->cd) {
        m_d->cd->checkNotOrphaned();
        m_d->cd->ensureAttached();
    }
    // Covers opening the cursor, not the fetches that follow in next().
    StatementTiming timing(m_d->sql);
    try {
        m_d->run(true);
    } catch (const DbError &e) {
        timing.failed = true;
        // Comes before rethrow(), which does not return.
        m_d->forgetAfterFailure(e);
        if (m_d->cd)
            m_d->cd->rethrow(e);
        throw;
    }
}

// Moves to the next row and returns false after the last one. Without a cursor or executed outputs
// it is simply false.
bool Query::next()
{
    if (m_d->execRowValid) {
        // An executed statement's outputs form one row, read once.
        if (m_d->haveRow)
            return false;
        m_d->haveRow = true;
        return true;
    }
    if (!m_d->rs)
        return false;
    int r = 0;
    const bool locks = m_d->locksRows();
    // Set up by hand instead of through serverCall, which would create a status object for each
    // row; the handler below then does the translation itself.
    ServerWait wait(m_d->cd, locks);
    try {
        if (locks)
            lockWaitingCall([&] { r = m_d->rs->fetchNext(&m_d->fetchStatus.st, m_d->outBuf.data()); });
        else
            r = m_d->rs->fetchNext(&m_d->fetchStatus.st, m_d->outBuf.data());
    } catch (const Firebird::FbException &e) {
        // The message is built before closeCursor() makes further calls to the server.
        const DbError err = wait.translate(makeError(e.getStatus()));
        m_d->closeCursor(false);
        if (m_d->cd)
            m_d->cd->rethrow(err);
        throw err;
    } catch (...) {
        m_d->closeCursor(false);
        throw;
    }
    if (r == Firebird::IStatus::RESULT_OK) {
        m_d->haveRow = true;
        return true;
    }
    // The end of the rows also commits the query's own transaction, and value() gives null from
    // here on.
    m_d->closeCursor(true);
    return false;
}

void Query::close()
{
    // Closing early counts as success: the query's own transaction is committed, which also frees
    // rows locked by a "with lock" select.
    m_d->closeCursor(true);
    m_d->execRowValid = false;
}

bool Query::isOpen() const { return m_d->rs != nullptr; }

void Query::exec()
{
    if (m_d->cd) {
        m_d->cd->checkNotOrphaned();
        m_d->cd->ensureAttached();
    }
    StatementTiming timing(m_d->sql);
    try {
        m_d->run(false);
    } catch (const DbError &e) {
        timing.failed = true;
        m_d->forgetAfterFailure(e);
        if (m_d->cd)
            m_d->cd->rethrow(e);
        throw;
    }
    // A select run through exec() still reads like a cursor; rowsAffected stays 0.
}

int Query::rowsAffected() const { return m_d->affected; }
int Query::columnCount() const { return int(m_d->cols.size()); }
const std::vector<ColumnInfo> &Query::columns() const { return m_d->cols; }

// The name is the column's alias in any letter case; -1 when there is no such column.
int Query::columnIndex(const QString &name) const { return m_d->colIndex.value(name.toUpper(), -1); }

Value Query::value(int column) const
{
    if (column < 0 || column >= int(m_d->cols.size()))
        throw DbError(QString("Kolona %1 ne postoji").arg(column));
    // Outputs of an executed statement can be read without calling next() first.
    if (m_d->execRowValid)
        return m_d->execRow[size_t(column)];
    // A missing row gives null, while a wrong column number is an error even then.
    if (!m_d->haveRow)
        return {};
    return m_d->decode(column);
}

Value Query::value(const QString &column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw DbError(QString("Kolona %1 ne postoji u upitu").arg(column));
    return value(i);
}

// Gives the current row's text without copying or converting it. The view is good only until the
// next fetch or run overwrites the buffer. False means null, not a CHAR or VARCHAR column, or no
// fetched row; empty text is true with a view of length 0.
bool Query::textBytes(int column, QByteArrayView &out) const
{
    if (!m_d->haveRow || m_d->execRowValid || column < 0 || column >= int(m_d->outCols.size()))
        return false;
    const OutCol &oc = m_d->outCols[size_t(column)];
    const unsigned char *base = m_d->outBuf.data();
    if (*reinterpret_cast<const short *>(base + oc.nullOffset))
        return false;
    const char *p = reinterpret_cast<const char *>(base + oc.offset);
    if (oc.sqlType == SQL_TEXT) {
        int len = int(oc.length);
        while (len > 0 && p[len - 1] == ' ')
            --len;
        out = QByteArrayView(p, len);
        return true;
    }
    if (oc.sqlType == SQL_VARYING) {
        unsigned short len;
        std::memcpy(&len, p, 2);
        out = QByteArrayView(p + 2, len);
        return true;
    }
    return false;
}

// Reads the current row only and does not advance. The vector is resized to the column count, so
// one can be reused from row to row.
void Query::fetchRow(std::vector<Value> &out) const
{
    const int n = int(m_d->cols.size());
    out.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = value(i);
}

} // namespace dbaccess
