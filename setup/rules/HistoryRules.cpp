/*
 * Writes who is changing data into the database session and reads the recorded changes back. For
 * reading, listSql builds the statement and params supplies its values, turning the period into a
 * range of IDs with firstIdAt; read joins the two and returns the changes. The tests on the filter
 * in conditions and params must stay in step, or a placeholder is left without a value.
 * Separately, rowKey works out under which table and key a list's current row is found, using
 * isAudited, primaryKey and keyText.
 */
#include "HistoryRules.h"

#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

namespace history {

const QStringList &auditedTables()
{
    static const QStringList tables{
        // batches, their status and the bales fed into them
        QStringLiteral("MG_ZG"), QStringLiteral("MG_STAV"),
        // recipes, their lines and work tables
        QStringLiteral("OD_BLEND"), QStringLiteral("OD_BLEND_STAVKE"), QStringLiteral("OD_OBRADA_STO"),
        // cases: weights, status, blocking
        QStringLiteral("OD_OBRADA_GP"),
        // bale data and reclassified bales
        QStringLiteral("TBALA_MG"), QStringLiteral("TBALA_REKLAS"),
        // lab records, their items and the oven moisture tests
        QStringLiteral("OD_PROCESSING"), QStringLiteral("OD_LAB_MERENJA"), QStringLiteral("OD_HEARSON"),
        QStringLiteral("OD_HEARSON_STAVKE"),
        // master lists
        QStringLiteral("OD_OZNAKA_BLENDA"), QStringLiteral("TSISTEMSORTA"), QStringLiteral("TSISTEMPODSORTA"),
        QStringLiteral("TSISTEMKLASACENA"), QStringLiteral("TSISTEMMAGACIN"), QStringLiteral("TSISTEM_POREKLO"),
        QStringLiteral("OD_OBRADA_STATUS"), QStringLiteral("SYSTEM_OD"), QStringLiteral("OD_SMENE"),
        QStringLiteral("OD_M_UZORKA"), QStringLiteral("OD_GRADE"), QStringLiteral("OD_LIST"),
        QStringLiteral("OD_PARAMETRI_MER"), QStringLiteral("OD_ETIKETE_GP"), QStringLiteral("OD_STOLOVI"),
        QStringLiteral("OD_VRSTA_MERENJA"), QStringLiteral("OD_LAB_TACNE"), QStringLiteral("TBALA_INDEX"),
        QStringLiteral("TBLKOM_GRUPE_INSERCIJE"), QStringLiteral("MER_DEF_PORT"),
        // rights
        QStringLiteral("TROLE"), QStringLiteral("TROLE_NAZIV_FORME"), QStringLiteral("TROLE_PRAVA"),
        QStringLiteral("TROLE_RADNIK"),
    };
    return tables;
}

bool isAudited(const QString &table)
{
    // The names above are in capitals without blanks, so the name asked for is brought to that
    // form before the exact comparison.
    return auditedTables().contains(table.trimmed().toUpper());
}

QString keyText(const QStringList &values)
{
    QStringList trimmed;
    for (const QString &v : values)
        trimmed << v.trimmed();
    // Values "12 " and "A" give "12/A". The text is cut to 100 characters after joining, so the
    // limit holds for the whole key and not for each column.
    return trimmed.join('/').left(100);
}

void setRecorder(dbaccess::Connection &con, int sifraRadnika, const QString &korisnik,
    const QString &workstation)
{
    // The select is run only for its calls to rdb$set_context. RDB$DATABASE has exactly one row,
    // so each variable is set once.
    dbaccess::Query q(con, QStringLiteral(
        "select rdb$set_context('USER_SESSION', 'VESK_RADNIK', cast(:radnik as varchar(20))), "
        "rdb$set_context('USER_SESSION', 'VESK_KORISNIK', cast(:korisnik as varchar(63))), "
        "rdb$set_context('USER_SESSION', 'VESK_RADNA_STANICA', cast(:stanica as varchar(63))) "
        "from RDB$DATABASE"));
    // A worker number of 0 or less, like an empty name below, is passed as null, so the session
    // holds no value instead of a false one.
    q.setParam(QStringLiteral("radnik"), sifraRadnika > 0 ? dbaccess::Value(QString::number(sifraRadnika))
                                                          : dbaccess::Value());
    // Cut to the length of the cast in the statement, since Firebird raises an error for longer
    // text.
    q.setParam(QStringLiteral("korisnik"), korisnik.isEmpty() ? dbaccess::Value() : dbaccess::Value(korisnik.left(63)));
    q.setParam(QStringLiteral("stanica"), workstation.isEmpty() ? dbaccess::Value()
                                                                : dbaccess::Value(workstation.left(63)));
    q.open();
    // The row has to be fetched: the calls in the select list are evaluated with it.
    q.next();
    q.close();
}

QString workstationName()
{
    return QSysInfo::machineHostName();
}

namespace {

QString conditions(const Filter &f)
{
    QStringList where;
    // The ID range only narrows the search through the key; the condition on VREME decides which
    // rows belong to the period. Each placeholder used here gets its value in params() under the
    // same test.
    if (f.od.isValid())
        where << QStringLiteral("h.ID >= :odId and h.VREME >= :od");
    if (f.doDatuma.isValid())
        where << QStringLiteral("h.ID < :doId and h.VREME < :doVremena");
    if (f.sifraRadnika > 0)
        where << QStringLiteral("h.SIFRA_RADNIKA = :radnik");
    if (!f.table.isEmpty())
        where << QStringLiteral("h.TABELA = :tabela");
    if (!f.key.isEmpty())
        where << QStringLiteral("h.KLJUC = :kljuc");
    return where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
}

} // namespace

QString listSql(const Filter &f)
{
    // The left join keeps changes whose worker is not in TBLRADNICI; the recorded login then
    // stands in for the name. Rows with the same time are ordered by ID, so the later written
    // comes first.
    return QStringLiteral(
        "select h.ID, h.VREME, h.SIFRA_RADNIKA, coalesce(r.RADNIK, h.KORISNIK) as RADNIK, h.RADNA_STANICA, "
        "h.TABELA, h.KLJUC, h.AKCIJA, "
        "cast(case h.AKCIJA when 'I' then 'Unos' when 'U' then 'Izmena' else 'Brisanje' end as varchar(10)) "
        "as AKCIJA_OPIS, h.POLJE, h.STARA_VREDNOST, h.NOVA_VREDNOST "
        "from VESK_ISTORIJA h left join TBLRADNICI r on r.SIFRA_RADNIKA = h.SIFRA_RADNIKA")
        + conditions(f) + QStringLiteral(" order by h.VREME desc, h.ID desc");
}

// Rows of one statement share its start time while their IDs follow the writing: the ID range is
// taken this much wider than the period, and the times themselves decide.
const int kSkewSeconds = 3600;

std::vector<Param> params(dbaccess::Connection &con, const Filter &f)
{
    std::vector<Param> out;
    if (f.od.isValid()) {
        const QDateTime od(f.od, QTime(0, 0));
        out.push_back({QStringLiteral("od"), od});
        // The lower bound is moved an hour back and the upper one below an hour forward. For a
        // period of the 5th alone, the times run from the 5th 00:00 to before the 6th 00:00, while
        // the IDs are looked up for the 4th 23:00 and the 6th 01:00.
        out.push_back({QStringLiteral("odId"), firstIdAt(con, od.addSecs(-kSkewSeconds))});
    }
    if (f.doDatuma.isValid()) {
        const QDateTime until(f.doDatuma.addDays(1), QTime(0, 0));
        out.push_back({QStringLiteral("doVremena"), until});
        out.push_back({QStringLiteral("doId"), firstIdAt(con, until.addSecs(kSkewSeconds))});
    }
    if (f.sifraRadnika > 0)
        out.push_back({QStringLiteral("radnik"), f.sifraRadnika});
    if (!f.table.isEmpty())
        out.push_back({QStringLiteral("tabela"), f.table.trimmed().toUpper()});
    if (!f.key.isEmpty())
        out.push_back({QStringLiteral("kljuc"), f.key.trimmed()});
    return out;
}

qint64 firstIdAt(dbaccess::Connection &con, const QDateTime &t)
{
    qint64 hi = 0;
    {
        // A step of 0 reads the generator without advancing it; one more is the next ID, an upper
        // bound above the rows written so far.
        dbaccess::Query q(con, QStringLiteral("select gen_id(GEN_VESK_ISTORIJA_ID, 0) + 1 from RDB$DATABASE"));
        q.open();
        hi = q.next() ? q.value(0).toInt64() : 1;
    }
    // The first row at or after an ID, through the key's index.
    dbaccess::Query probe(con, QStringLiteral(
        "select first 1 ID, VREME from VESK_ISTORIJA where ID >= :id order by ID"));
    qint64 lo = 0; // every row below lo is older than t; the first row at or after hi is not
    // With rows 3, 7 and 9, next ID 10 and only row 9 not older than t: mid 5 finds row 7, older,
    // so lo becomes 8; mid 9 and then mid 8 both find row 9, so hi ends at 8. The result need not
    // be an existing ID; from 8 on, the first row is 9.
    while (lo < hi) {
        const qint64 mid = lo + (hi - lo) / 2;
        probe.setParam(QStringLiteral("id"), mid);
        probe.open();
        // Nothing is stored from mid upwards, so the answer cannot lie above mid.
        if (!probe.next()) {
            hi = mid;
            continue;
        }
        const qint64 id = probe.value(0).toInt64();
        const bool older = probe.value(1).toDateTime() < t;
        probe.close();
        // No row lies between mid and id.
        if (older)
            lo = id + 1;
        else
            hi = mid;
    }
    return hi;
}

std::vector<Change> read(dbaccess::Connection &con, const Filter &f)
{
    dbaccess::Query q(con, listSql(f));
    // listSql() and params() must get the same filter, as the names set here are the placeholders
    // the statement was built with.
    for (const Param &p : params(con, f))
        q.setParam(p.name, p.value);
    q.open();
    std::vector<Change> out;
    while (q.next()) {
        Change c;
        c.id = q.value(QStringLiteral("ID")).toInt64();
        c.vreme = q.value(QStringLiteral("VREME")).toDateTime();
        c.sifraRadnika = q.value(QStringLiteral("SIFRA_RADNIKA")).toInt();
        c.radnik = q.value(QStringLiteral("RADNIK")).toString().trimmed();
        c.radnaStanica = q.value(QStringLiteral("RADNA_STANICA")).toString();
        c.tabela = q.value(QStringLiteral("TABELA")).toString().trimmed();
        c.kljuc = q.value(QStringLiteral("KLJUC")).toString();
        c.akcija = q.value(QStringLiteral("AKCIJA")).toString().trimmed();
        c.polje = q.value(QStringLiteral("POLJE")).toString().trimmed();
        // Both values stay database values, so a null can still be told from empty text.
        c.staraVrednost = q.value(QStringLiteral("STARA_VREDNOST"));
        c.novaVrednost = q.value(QStringLiteral("NOVA_VREDNOST"));
        out.push_back(std::move(c));
    }
    return out;
}

QList<QPair<QString, QString>> insertedValues(const QString &packed)
{
    // A value may hold "; " itself: a field ends only where the next name and "=" follow.
    static const QRegularExpression field(QStringLiteral("([A-Za-z0-9_$]+)=(.*?); (?=[A-Za-z0-9_$]+=|$)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QList<QPair<QString, QString>> out;
    auto it = field.globalMatch(packed);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.captured(1), m.captured(2)});
    }
    return out;
}

QString actionCaption(const QString &akcija)
{
    if (akcija == QLatin1String("I"))
        return QStringLiteral("Unos");
    if (akcija == QLatin1String("U"))
        return QStringLiteral("Izmena");
    return QStringLiteral("Brisanje");
}

QStringList primaryKey(dbaccess::Connection &con, const QString &table)
{
    // Firebird's system tables give a primary key's columns through its index. The order by
    // position matters: keyText() joins the values in this order, and another order would give a
    // different key.
    dbaccess::Query q(con, QStringLiteral(
        "select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS rc "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
        "where rc.RDB$RELATION_NAME = :t and rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
        "order by s.RDB$FIELD_POSITION"));
    q.setParam(QStringLiteral("t"), table.trimmed().toUpper());
    q.open();
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

std::optional<RowKey> rowKey(const dataset::DataSet &list)
{
    if (!list.isActive() || list.currentRow() < 0 || list.isEditing() || !list.connection())
        return std::nullopt;
    const QString table = list.tableName().trimmed().toUpper();
    if (!isAudited(table))
        return std::nullopt;
    // A table's key does not change while the program runs.
    static QHash<QString, QStringList> keys;
    auto it = keys.find(table);
    if (it == keys.end())
        it = keys.insert(table, primaryKey(*list.connection(), table));
    if (it->isEmpty())
        return std::nullopt;
    QStringList values;
    for (const QString &column : *it) {
        // The list's column that reads the key column of the table, else one of that name.
        int found = -1;
        for (int i = 0; i < list.fieldCount() && found < 0; ++i) {
            const dataset::FieldDef &d = list.fieldDef(i);
            // Origin goes before name: in a joined list, a column called ID may come from another
            // table, and its value would lead to another row's history.
            if (d.relation.compare(table, Qt::CaseInsensitive) == 0 && d.origin.compare(column, Qt::CaseInsensitive) == 0)
                found = i;
        }
        if (found < 0)
            found = list.fieldIndex(column);
        if (found < 0)
            return std::nullopt;
        const dbaccess::Value v = list.value(list.currentRow(), found);
        if (v.isNull())
            return std::nullopt;
        values << v.toString();
    }
    return RowKey{table, keyText(values)};
}

} // namespace history
