#pragma once
// Firebird access over the client's object-oriented API.
//
//   auto cfg = dbaccess::ConnectionConfig::load("T_QUOZ");
//   dbaccess::Connection con;
//   con.connect(cfg);
//   dbaccess::Query q(con, "select ID, NAZIV from OD_LIST where ID > :id");
//   q.setParam("id", 10);
//   q.open();
//   while (q.next()) { int id = q.value(0).toInt(); QString n = q.value("NAZIV").toString(); }
//
// Statements run outside an explicit transaction commit on their own (read committed, wait).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace dbaccess {

class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &text, const QString &sqlState = {}, int sqlCode = 0);
    DbError(const QString &text, const QString &sqlState, int sqlCode, const QList<qint64> &codes,
            int osError);
    // The server's own text, as the user should see it.
    QString text() const { return m_text; }
    QString sqlState() const { return m_sqlState; }
    int sqlCode() const { return m_sqlCode; }
    // Another transaction holds the row (the lock wait ran out, a deadlock, an update conflict).
    bool isLockConflict() const;
    // The engine's error codes (isc_...) in the order it gave them, and the operating system's
    // error number it named (ENOSPC for a full disk), 0 when none.
    const QList<qint64> &codes() const { return m_codes; }
    bool hasCode(qint64 code) const { return m_codes.contains(code); }
    int osError() const { return m_osError; }
    // The same failure told in other words, its codes kept.
    DbError withText(const QString &text) const;
    // The server gave no answer within ServerTimeout and the call was cancelled from outside.
    bool isNoAnswer() const { return m_noAnswer; }
    DbError asNoAnswer(const QString &text) const;

private:
    QString m_text;
    QString m_sqlState;
    int m_sqlCode = 0;
    QList<qint64> m_codes;
    int m_osError = 0;
    bool m_noAnswer = false;
};

// The server's answer when another transaction holds a row this one wants: SQLSTATE 40001
// (lock conflict, lock time-out, deadlock, update conflict) or SQL code -913 (deadlock).
bool isLockConflict(const QString &sqlState, int sqlCode);

// What the user is told when the database server cannot be reached any more; the server's own text
// follows. The next action attaches again.
inline const QString kConnectionLost
    = QStringLiteral("Veza sa serverom baze je prekinuta. Pokušajte ponovo kada server bude dostupan.");
// A failure that means the link to the server is gone: the network's codes (read or write on the
// connection failed, the connection was shut down or lost), not a file the server could not read or
// write, which the engine reports with the same SQLSTATE class 08.
bool isConnectionLost(const DbError &e);
// The server could not write the database (its disk is full, or another write error of its file):
// the link is fine, the statement or commit did not go through.
bool isServerWriteFailure(const DbError &e);
// What the user is told when the server's disk is full; the server's text follows.
inline const QString kServerDiskFull = QStringLiteral(
    "Server baze ne može da upiše podatke: disk na serveru je pun. Ništa nije snimljeno; "
    "pokušajte ponovo kada se na serveru oslobodi prostor.");
// Any other write error of the database file on the server.
inline const QString kServerCannotWrite = QStringLiteral(
    "Server baze ne može da upiše podatke u datoteku baze. Ništa nije snimljeno; "
    "pokušajte ponovo kada se greška na serveru otkloni.");
// What the user is told when the server did not answer one statement within ServerTimeout seconds
// (the argument); the call was cancelled and the next action attaches again. For a commit the
// outcome is not known (the server may still have written it), and the text says so.
QString serverNoAnswerText(int seconds, bool commit = false);
// A statement of a transaction whose link was lost (or cancelled for want of an answer) before it
// ended: the transaction is gone, and nothing more of it runs on another attachment.
inline const QString kTransactionLost = QStringLiteral(
    "Veza sa serverom baze je prekinuta usred snimanja: ništa od započetog snimanja nije upisano. "
    "Pokušajte ponovo.");

// What the user is shown of any error: a database error's own text, otherwise the exception's message.
// The one place that turns an exception into text for a message.
QString errorText(const std::exception &e);

// How a result with more decimals than its scale is brought to that scale.
enum class Rounding {
    TowardZero,       // the digits beyond are cut: 2.349 -> 2.34, -2.349 -> -2.34
    HalfEven,         // to the nearest, a tie to the even neighbour: 2.345 -> 2.34, 2.355 -> 2.36
    HalfAwayFromZero, // to the nearest, a tie away from zero: 2.345 -> 2.35, -2.345 -> -2.35
};

struct DecimalResult;

// Exact fixed-point number: units * 10^-scale (numeric(15,2) holds 12345 with scale 2 for 123.45).
// Scales run from 0 to 18, as Firebird's numeric does.
struct Decimal
{
    qint64 units = 0;
    int scale = 0;

    static Decimal fromString(const QString &text, int scale, bool *ok = nullptr);
    static Decimal fromDouble(double v, int scale);
    Decimal rescaled(int newScale) const; // rounds half away from zero when shortening
    double toDouble() const;
    QString toString() const; // "123.45", always '.' as separator, exactly `scale` decimals
    bool operator==(const Decimal &o) const;
    bool operator!=(const Decimal &o) const { return !(*this == o); }

    // Checked arithmetic: the exact result, brought to `scale` decimals by `mode`. The exact
    // product or quotient is formed in a wider intermediate, so only the final value has to fit in
    // 64 bits; a result that does not fit (or a scale outside 0..18) is reported as an overflow,
    // never wrapped, and a zero divisor as a division by zero.
    static DecimalResult multiply(const Decimal &a, const Decimal &b, int scale, Rounding mode);
    static DecimalResult divide(const Decimal &a, const Decimal &b, int scale, Rounding mode);
    DecimalResult rescaled(int newScale, Rounding mode) const;
};

struct DecimalResult
{
    enum class Error { None, Overflow, DivisionByZero };
    Decimal value;            // meaningful only without an error
    Error error = Error::None;

    bool ok() const { return error == Error::None; }
    explicit operator bool() const { return ok(); }
    const Decimal &operator*() const { return value; }
    const Decimal *operator->() const { return &value; }
};

enum class Type {
    Null,
    SmallInt,
    Integer,
    BigInt,
    Decimal,
    Double,
    Text,
    Date,
    Time,
    Timestamp,
    Blob,
    Boolean,
};

QString typeName(Type t);

class Value
{
public:
    Value() = default; // null
    Value(int v);
    Value(qint64 v);
    Value(double v);
    Value(const Decimal &v);
    Value(const QString &v);
    Value(QString &&v);
    Value(const char *v);
    Value(const QDate &v);
    Value(const QTime &v);
    Value(const QDateTime &v);
    Value(const QByteArray &blob);
    Value(bool v);
    static Value null() { return Value(); }
    static Value smallInt(int v);
    static Value fromVariant(const QVariant &v);
    // Straight from a day number and milliseconds since midnight, without building Qt date types.
    static Value date(qint64 julianDay);
    static Value time(int msecs);
    static Value timestamp(qint64 julianDay, int msecs);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    int decimalScale() const { return m_scale; } // for Decimal values
    // Date, Time and Timestamp as held: the Julian day and the milliseconds since midnight, for
    // readers that must not build a QDateTime (time zone rules) per cell.
    qint64 julianDay() const { return m_dt.day; }
    int msecsOfDay() const { return m_dt.msecs; }

    // Conversions are lenient the way a grid needs them: text "12" gives 12, a decimal gives a double.
    // A null gives 0 / empty / invalid.
    int toInt() const;
    qint64 toInt64() const;
    double toDouble() const;
    Decimal toDecimal(int scale) const;
    QString toString() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    QByteArray toBlob() const;
    bool toBool() const;
    QVariant toVariant() const; // Decimal becomes double; null an invalid QVariant

    bool operator==(const Value &o) const;
    bool operator!=(const Value &o) const { return !(*this == o); }

private:
    // Kept small: a client cache holds millions of these. Dates and times are stored as day number
    // and milliseconds and turned into Qt types only when asked for.
    Type m_type = Type::Null;
    int m_scale = 0;      // Decimal
    union {
        qint64 m_int = 0; // SmallInt, Integer, BigInt, Decimal units, Boolean
        double m_double;  // Double
        struct {
            qint32 day;   // Julian day (Date, Timestamp)
            qint32 msecs; // since midnight (Time, Timestamp)
        } m_dt;
    };
    QString m_text;       // Text
    QByteArray m_blob;    // Blob
};

struct ColumnInfo
{
    QString name;     // alias as the query names it (upper-case unless quoted)
    QString field;    // the table's column, empty for expressions
    QString relation; // the table, empty for expressions
    Type type = Type::Null;
    int size = 0;     // characters for text, else bytes
    int scale = 0;    // decimals for Decimal
    bool nullable = true;
};

// Bounds of the settings' timeouts, in seconds. An attach runs on the window's own thread, so its
// wait stays well under a minute and a half; a lock wait keeps the window alive.
constexpr int kMinConnectTimeout = 1;
constexpr int kMaxConnectTimeout = 60;
constexpr int kMaxLockTimeout = 600;
constexpr int kMinServerTimeout = 1;
constexpr int kMaxServerTimeout = 600;

// Named connection settings as the program and the scale library read them.
struct ConnectionConfig
{
    QString name;
    QString database;
    QString userName;
    QString password;
    QString roleName;
    int sqlDialect = 3;
    QString isolationLevel = "ReadCommitted";
    bool waitOnLocks = true;
    bool commitRetain = false;
    QString serverCharSet = "UTF8";
    // Seconds an attach may take before it fails: a server that accepts and never answers must not
    // hold the workstation.
    int connectTimeout = 10;
    // Seconds a statement waits for a row another transaction holds, then fails with a lock
    // conflict; 0 fails at once. Only with WaitOnLocks (without it nothing waits).
    int lockTimeout = 10;
    // Seconds one call to the server (a statement, a fetch, a commit) may wait for its answer, the
    // lock wait above not counted; then the call is cancelled from outside and the user is told the
    // server does not answer. A server that stopped (hung, suspended, its machine frozen) must not
    // hold the workstation.
    int serverTimeout = 15;
    // Wire encryption asked of the server: "Required" (the default: user names, passwords and data
    // never cross the network in clear), "Enabled" (encrypt when the server can) or "Disabled".
    // Embedded databases ignore it.
    QString wireCrypt = "Required";
    QHash<int, QString> serialPorts; // [SerialPorts] 1=/dev/ttyUSB0
    // [Live] Events=False: screens do not listen for what other workstations write (they poll).
    // [Live] Polling=False: screens do not re-read on a timer either (for diagnosis and tests).
    bool liveEvents = true;
    bool livePolling = true;
    // What load() found wrong in the file and did not take: a heading naming the section and the
    // file, then one line per value with the value used instead. Empty when all was right.
    QStringList warnings;

    // The file searched: the user's config location, then the system one. VESK_CONNECTIONS overrides
    // both (used by tests and by the start script).
    static QString settingsFilePath();
    // Throws DbError when the file is missing, unreadable or lacks the section.
    static ConnectionConfig load(const QString &name = "T_QUOZ", const QString &file = {});
    // Writes (or rewrites) one section; the file gets mode 0600.
    static void save(const ConnectionConfig &cfg, const QString &file);
    // PORT number of a scale to a device path.
    QString serialDevice(int port) const;
    // Empty when the settings file is safe; otherwise why not: it holds a password and users other
    // than its owner may read it (group or others have read rights). Used at start and by the tools.
    static QString permissionProblem(const QString &path);
    // The same for any file that holds a password (a password file of the tools): empty when only
    // its owner may read it.
    static QString secretFileProblem(const QString &path);
    // The warnings of load(name, file) as one text for the user; empty when the values are right or
    // the file cannot be loaded at all (connecting says why).
    static QString settingsProblem(const QString &name = "T_QUOZ", const QString &file = {});
};

enum class Isolation {
    ReadCommitted,
    RepeatableRead,
    // Read committed that never reads the older version of a row another transaction is changing:
    // it waits for that transaction (within LockTimeout) and reads what it committed. A write of a
    // row another transaction holds waits the same way and then goes on over the committed row,
    // without an update conflict, so writers of one row queue up on it.
    ReadCommittedLatest,
    // Read committed, and reads only (a write in it fails). The engine takes such a transaction as
    // committed from its start, so starting and ending it costs next to nothing, while a read-write
    // one is written to the database at its commit: a run of reads belongs in one of these.
    ReadOnly,
};

// What this process has asked of the server so far, over all connections: statements prepared and
// run (a select's open, an exec), and transactions started (explicit ones and the one a statement
// outside any runs in), of them read-write. Tests pin with them how many a piece of work needs.
struct StatementCounters
{
    quint64 prepared = 0;
    quint64 executed = 0;
    quint64 transactions = 0;
    quint64 writeTransactions = 0;
};
StatementCounters statementCounters();

class Query;
struct ConnectionPrivate;

// What a connection has asked of the server so far: statements prepared and transactions started
// (explicit ones and those a statement outside one runs in), for diagnosis and for tests that pin
// how much a document's save costs.
struct ConnectionCounts
{
    quint64 prepares = 0;
    quint64 transactions = 0;
};

// How many statements a connection keeps prepared for preparedQuery.
constexpr int kPreparedQueryCache = 128;

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void connect(const ConnectionConfig &cfg); // throws DbError
    // Creates a new database file (embedded or on a server) and stays attached to it.
    void createDatabase(const ConnectionConfig &cfg, int pageSize = 8192);
    void disconnect();
    bool isConnected() const;
    const ConnectionConfig &config() const;

    void startTransaction(Isolation iso = Isolation::ReadCommitted);
    void commit();
    void rollback();
    bool inTransaction() const;
    // After the link to the server was lost and attached again (the shared lists re-read there).
    void setReattachHandler(std::function<void()> handler);

    // Runs one statement without parameters (DDL included).
    void execute(const QString &sql);
    // Calls a generator procedure (SP_GEN_..._ID) and returns its ID.
    int generateId(const QString &procedure);

    // A statement prepared once for the life of the connection: asking for the same text again gives
    // the same statement, already prepared, with its parameters as its last user left them (set them
    // all). While it is still in use (its last user holds it) a new statement of its own is given.
    // The connection keeps the kPreparedQueryCache statements asked for last.
    std::shared_ptr<Query> preparedQuery(const QString &sql);
    ConnectionCounts counts() const;

    ConnectionPrivate *d() const { return m_d.get(); }

private:
    std::unique_ptr<ConnectionPrivate> m_d;
};

// Splits ":name" parameters out of a statement; quotes, quoted identifiers and comments are left alone.
struct ParsedSql
{
    QString sql;          // with '?' in place of each parameter
    QStringList names;    // one per '?', upper-cased, repeated names repeat
};
ParsedSql parseNamedParams(const QString &sql);

struct QueryPrivate;

class Query
{
public:
    Query(Connection &con, const QString &sql = {});
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void setSql(const QString &sql);
    QString sql() const;
    QStringList paramNames() const; // distinct, upper-case, in order of first use
    bool hasParam(const QString &name) const;
    void setParam(const QString &name, const Value &v); // name case-insensitive, throws on unknown
    Value param(const QString &name) const;
    void clearParams();

    void prepare();                // optional, done by open/exec
    // The engine's plan of the statement (prepares it when needed); detailed: the explained form
    // that names every table read and how ("Table "X" as "A" Full Scan").
    QString plan(bool detailed = false);
    void open();                   // runs a select (or a selectable procedure)
    bool next();                   // moves to the next row; false at the end (the cursor closes)
    void close();
    bool isOpen() const;
    void exec();                   // runs a statement; for "execute procedure" the outputs become row 0
    int rowsAffected() const;

    int columnCount() const;
    const std::vector<ColumnInfo> &columns() const; // valid after prepare
    int columnIndex(const QString &name) const;     // -1 when absent, case-insensitive
    Value value(int column) const;
    Value value(const QString &column) const;       // throws DbError for an unknown column

    // Row access without building Values, for bulk readers: fills `out` with the current row.
    void fetchRow(std::vector<Value> &out) const;
    // The current row's CHAR or VARCHAR cell as the engine sent it (UTF-8, CHAR without its padding),
    // for readers that keep texts as UTF-8. False for a null and for any other column type; `out`
    // stays valid until the next fetch.
    bool textBytes(int column, QByteArrayView &out) const;

private:
    std::unique_ptr<QueryPrivate> m_d;
};

// The one way to write inside an explicit transaction: started by the constructor, rolled back by
// the destructor unless commit() went through, so an exception anywhere in between leaves neither
// rows nor an open transaction behind.
//
//   dbaccess::Transaction t(con, dbaccess::Isolation::RepeatableRead);
//   dbaccess::Query q(con, "delete from MG_ZG where ID = :id");
//   q.setParam("id", id);
//   q.exec();
//   t.commit();
//
// A commit the server refuses (a deferred check, a trigger on commit, a lost connection) rolls the
// transaction back and throws the server's error; the connection is then outside any transaction.
class Transaction
{
public:
    explicit Transaction(Connection &con, Isolation iso = Isolation::ReadCommitted); // throws DbError
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    // Ends the work without keeping it; a rollback the server fails still leaves no transaction.
    void rollback();
    // Until commit or rollback, and only while the connection still holds this transaction.
    bool isActive() const;
    Connection &connection() const { return m_con; }

private:
    Connection &m_con;
    quint64 m_serial = 0;
    bool m_done = false;
};

// Keeps a window alive while a statement waits on the server. With a pump installed, the calls of
// the installing thread that can wait on a row another transaction holds (statements other than
// selects, procedure calls, fetches of "select ... with lock") run on the layer's own worker thread
// while this thread runs `tick` about every 50 ms, with the time waited so far, until the call ends;
// `finished` follows once after a call that ticked. Results and errors come back unchanged, and the
// connection still serves one call at a time since its caller waits. Calls of other threads, and
// every call without a pump (the tools), run inline. `tick` must not call back into this layer.
struct WaitPump
{
    std::function<void(int waitedMs)> tick;
    std::function<void()> finished;
};
// Installs the pump for the calling thread; a pump without tick removes it. Call it on that thread.
void setWaitPump(WaitPump pump);

// When /tmp/firebird is not writable, points FIREBIRD_LOCK at a per-user directory. Called by connect().
void ensureLockDirectory();

} // namespace dbaccess
