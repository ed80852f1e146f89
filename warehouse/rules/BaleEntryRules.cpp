#include "BaleEntryRules.h"

#include "dataset/reopen.h"
#include "savecore/scannedcode.h"
#include "savecore/numbered.h"

using dataset::DataSet;
using dataset::Field;
using dbaccess::Value;

namespace {
std::function<void(qint64)> g_numberTaken;
std::function<QDate()> g_clock;

void set(DataSet &ds, const char *field, const Value &v)
{
    ds.field(field).setValue(v);
}

Value firstValue(dbaccess::Query &q)
{
    q.open();
    const Value v = q.next() ? q.value(0) : Value();
    q.close();
    return v;
}

std::shared_ptr<dbaccess::Query> numberQuery(dbaccess::Connection &con, const Value &podsortaId)
{
    auto q = con.preparedQuery("select max(BRBARKODA) as MAX_BR from TBALA_MG where PODSORTAID = :podsorta");
    q->setParam("podsorta", podsortaId);
    return q;
}

std::shared_ptr<dbaccess::Query> markQuery(dbaccess::Connection &con, const Value &podsortaId)
{
    auto q = con.preparedQuery("select OZNAKA from TSISTEMPODSORTA where PODSORTAID = :podsorta");
    q->setParam("podsorta", podsortaId);
    return q;
}

} // namespace

// --- fixed point ---

namespace {
using dbaccess::Decimal;
using dbaccess::DecimalResult;
using dbaccess::Rounding;

Decimal fixed4(Fixed4 units)
{
    return Decimal{units, 4};
}

// The units of a step of the rule in the scale it was asked for; a step beyond 64 bits (weights no
// bale has) gives 0, so its deduction is left out rather than wrapped.
qint64 unitsOf(const DecimalResult &r)
{
    return r ? r->units : 0;
}
} // namespace

Fixed4 toFixed4(double v)
{
    // The stored numbers carry at most four decimals; the double's own error is far below a
    // hundred-thousandth, so the nearest whole in 1e-5 units is exact and a fifth decimal of 5 a tie.
    return unitsOf(Decimal::fromDouble(v, 5).rescaled(4, Rounding::HalfEven));
}

double fromFixed4(Fixed4 v)
{
    return double(v) / double(kFixed4One);
}

BaleWeight baleWeight(const BaleWeightInput &in)
{
    BaleWeight w;
    const Fixed4 bruto = toFixed4(in.bruto);
    const Fixed4 ambalaza = toFixed4(in.ambalaza * 0.001);
    const Fixed4 prasina = Fixed4(in.prasina) * kFixed4One;
    const Fixed4 vlaga = toFixed4(in.vlaga);
    const Fixed4 normPrasina = toFixed4(in.normPrasina);
    const Fixed4 normVlaga = toFixed4(in.normVlaga);

    const Fixed4 w1 = bruto - ambalaza;
    if (normPrasina < prasina) {
        // (dust - norm) * W1 * 0.01: the hundredth taken as two more decimals of W1.
        w.prasinaOdbitak = unitsOf(Decimal::multiply(fixed4(prasina - normPrasina), Decimal{w1, 6}, 4,
                                                     Rounding::HalfEven));
    }
    const Fixed4 w2 = bruto - ambalaza - w.prasinaOdbitak;
    // A norm of 100 per cent or more leaves no dry matter to compare with: no deduction.
    if (normVlaga < vlaga && normVlaga < 100 * kFixed4One) {
        const DecimalResult f = Decimal::divide(fixed4(100 * kFixed4One - vlaga),
                                                fixed4(100 * kFixed4One - normVlaga), 2, Rounding::HalfEven);
        const DecimalResult kept = f ? Decimal::multiply(*f, fixed4(w2), 4, Rounding::HalfEven) : f;
        if (kept) {
            w.faktorVlage = f->units * 100;
            w.vlagaOdbitak = w2 - kept->units;
        }
    }
    w.neto = bruto - w.prasinaOdbitak - w.vlagaOdbitak - ambalaza;
    return w;
}

// --- numbers and barcodes ---

qint64 nextBaleNumber(dbaccess::Connection &con, const Value &podsortaId)
{
    const Value v = firstValue(*numberQuery(con, podsortaId));
    return v.isNull() ? 1 : v.toInt64() + 1;
}

QString subGradeMark(dbaccess::Connection &con, const Value &podsortaId)
{
    const Value v = firstValue(*markQuery(con, podsortaId));
    return v.isNull() ? QString() : v.toString();
}

QString baleBarcode(int year, const QString &mark, qint64 number)
{
    return QString::number(year).mid(2, 2) + mark + QString("%1").arg(number, 5, 10, QChar('0'));
}

QDate baleToday()
{
    return g_clock ? g_clock() : QDate::currentDate();
}

void setBaleClock(std::function<QDate()> clock)
{
    g_clock = std::move(clock);
}

// --- the lists ---

void defineBale(DataSet &bale, dbaccess::Connection *con)
{
    bale.setConnection(con);
    bale.setSql("select * from TBALA_MG where ID = :id");
    bale.setKeyFields("ID");
    bale.setTableName("TBALA_MG");
    bale.setParam("id", -1);
}

void openBale(DataSet &bale, const Value &id)
{
    reopen(bale, "id", id);
}

void defineTypeLists(DataSet &podsorte, DataSet &klase, DataSet &klaseCena, DataSet &norma,
                     dbaccess::Connection *con)
{
    podsorte.setConnection(con);
    podsorte.setSql("select * from TSISTEMPODSORTA where SORTAID = :sorta and PICKING = 1 order by PODSORTA");
    klase.setConnection(con);
    klase.setSql("select * from TSISTEMMAGACIN where SORTAID = :sorta and PICKING = 1 order by OZNAKA");
    klaseCena.setConnection(con);
    klaseCena.setSql("select * from TSISTEMKLASACENA where SORTAID = :sorta");
    norma.setConnection(con);
    norma.setSql("select * from TSISTEM_VLAGA where SORTAID = :sorta");
    for (DataSet *ds : {&podsorte, &klase, &klaseCena, &norma})
        ds->setParam("sorta", -1);
}

void loadTypeLists(DataSet &podsorte, DataSet &klase, DataSet &klaseCena, DataSet &norma,
                   const Value &sortaId)
{
    for (DataSet *ds : {&podsorte, &klase, &klaseCena, &norma}) {
        reopen(*ds, "sorta", sortaId);
    }
}

void defineOverviewSubGrades(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql("select * from TSISTEMPODSORTA where PICKING = 1 order by PODSORTA");
}

void defineOverview(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql(
        "select b.*, m.OZNAKA as INT_KLASA, p.PODSORTA, s.IMESORTE from TBALA_MG b "
        "inner join TSISTEMPODSORTA p on p.PODSORTAID = b.PODSORTAID and p.PODSORTAID = :podsorta "
        "inner join TSISTEMSORTA s on s.SORTAID = b.SORTAID "
        "inner join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID "
        "where b.DATUM_PRIJEMA >= cast(:od_datuma as date) "
        "and b.DATUM_PRIJEMA < dateadd(1 day to cast(:do_datuma as date)) "
        "and p.PICKING = 1 and m.PICKING = 1 order by b.ID");
    list.setKeyFields("ID");
    list.setParam("podsorta", -1);
    list.setParam("od_datuma", QDate(2000, 1, 1));
    list.setParam("do_datuma", QDate(2000, 1, 1));
}

void loadOverview(DataSet &list, const Value &podsortaId, const QDate &od, const QDate &doDatuma)
{
    reopen(list, {{"podsorta", podsortaId}, {"od_datuma", od}, {"do_datuma", doDatuma}});
}

// --- the bale ---

BaleEntry::BaleEntry(dbaccess::Connection &con, std::function<void(const Value &)> typeRule,
                     DataSet &norma)
    : m_con(con), m_typeRule(std::move(typeRule)), m_norma(norma)
{
}

void BaleEntry::attach(DataSet &bale)
{
    bale.setOnFieldChange([this](Field &f) { onFieldChange(f); });
}

void BaleEntry::onFieldChange(Field &f)
{
    DataSet &bale = *f.dataSet();
    const QString name = f.name();
    if (name == "SORTAID") {
        if (m_typeRule)
            m_typeRule(f.value());
    } else if (name == "PODSORTAID") {
        subGradeRule(bale);
    } else if (name == "BRUTOMASA" || name == "AMBALAZA" || name == "PRASINA" || name == "VLAGA") {
        weightRule(bale);
    } else if (name == "BARKOD" && !f.isNull()) {
        // A barcode typed or scanned in is kept without the blanks around it.
        const QString code = scannedCode(f.asString());
        if (code != f.asString())
            f.setValue(code);
    }
}

void BaleEntry::subGradeRule(DataSet &bale)
{
    const Value podsorta = bale.field("PODSORTAID").value();
    const qint64 number = nextBaleNumber(m_con, podsorta);
    const QString mark = subGradeMark(m_con, podsorta);
    set(bale, "KLASA", podsorta);
    set(bale, "BRBARKODA", number);
    m_autoNumber = number;
    m_autoBarkod = baleBarcode(baleToday().year(), mark, number);
    set(bale, "BARKOD", m_autoBarkod);
}

void BaleEntry::weightRule(DataSet &bale)
{
    // The rule writes the deductions and the net mass; their own assignments run nothing again.
    if (m_weighing > 0)
        return;
    ++m_weighing;
    struct Done
    {
        int &n;
        ~Done() { --n; }
    } done{m_weighing};
    BaleWeightInput in;
    in.bruto = bale.field("BRUTOMASA").asDouble();
    in.ambalaza = bale.field("AMBALAZA").asDouble();
    in.prasina = bale.field("PRASINA").asInt();
    in.vlaga = bale.field("VLAGA").asDouble();
    if (m_norma.isActive() && !m_norma.isEmpty()) {
        in.normVlaga = m_norma.field("PROCENAT_VLAGE").asDouble();
        in.normPrasina = m_norma.field("PRASINA").asDouble();
    }
    const BaleWeight w = baleWeight(in);
    set(bale, "PRASINAODBITAK", fromFixed4(w.prasinaOdbitak));
    set(bale, "VLAGAODBITAK", fromFixed4(w.vlagaOdbitak));
    set(bale, "NETOMASA", fromFixed4(w.neto));
}

void BaleEntry::fillNewBale(DataSet &bale, const QDate &today, const Value &sortaId)
{
    m_autoNumber = 0;
    m_autoBarkod.clear();
    set(bale, "ID", m_con.generateId("SP_GEN_TBALA_MG_ID"));
    set(bale, "DATUM_PRIJEMA", QDateTime(today, QTime(0, 0)));
    set(bale, "OBRISANO", 0);
    set(bale, "DATUM_OTKUPA", today);
    set(bale, "SORTAID", sortaId);
    set(bale, "TIP_PROIZVODA", 4);
    set(bale, "SIFRA_MG", 10);
    set(bale, "PODSORTAID", 100);
    set(bale, "KLASA", 100);
    set(bale, "AMBALAZA", 0);
    set(bale, "PRASINA", 0);
    set(bale, "VLAGA", 0);
    set(bale, "PRASINAODBITAK", 0);
    set(bale, "VLAGAODBITAK", 0);
    set(bale, "NETOMASA", 0);
    set(bale, "BRUTOMASA", 0);
    set(bale, "CROP", today.year());
    set(bale, "KOOPERANTID", 0);
}

void BaleEntry::retakeNumber(dbaccess::Connection &con, DataSet &bale)
{
    const Value podsorta = bale.field("PODSORTAID").value();
    // The sub-grade's mark is read before the lock, so that the row is held only while the number
    // is read, the bale written and the save committed; every statement is prepared once.
    const Value oznaka = firstValue(*markQuery(con, podsorta));
    // The lock and the number in one statement, the number read once the row is locked.
    const std::shared_ptr<dbaccess::Query> lock = con.preparedQuery(
        "update TSISTEMPODSORTA set PICKING = PICKING where PODSORTAID = :podsorta "
        "returning (select max(BRBARKODA) from TBALA_MG where PODSORTAID = :podsorta)");
    lock->setParam("podsorta", podsorta);
    // The first statement of the save that writes: savers of one sub-grade queue up on its row, and
    // the number read after it follows the last saver's.
    Value max;
    if (lockNumberingRow(*lock) > 0 && lock->next())
        max = lock->value(0);
    else // no such sub-grade row: nothing to lock, the number as it stands
        max = firstValue(*numberQuery(con, podsorta));
    m_autoNumber = max.isNull() ? 1 : max.toInt64() + 1;
    m_autoBarkod = baleBarcode(baleToday().year(), oznaka.isNull() ? QString() : oznaka.toString(),
                               m_autoNumber);
    bale.edit();
    set(bale, "BRBARKODA", m_autoNumber);
    set(bale, "BARKOD", m_autoBarkod);
    bale.post();
    if (g_numberTaken)
        g_numberTaken(m_autoNumber);
}

RuleResult BaleEntry::saveBale(dataset::Provider &provider, DataSet &bale)
{
    const NumberedSave s = saveNumbered(m_con, {{provider, bale}}, [&](dbaccess::Connection &con, bool &renumbered) {
        if (!bale.isActive() || bale.currentRow() < 0 || bale.updateStatus() != dataset::UpdateKind::Insert)
            return;
        // A barcode typed by the operator is kept as typed.
        const bool numbered = m_autoNumber > 0 && bale.field("BRBARKODA").asInt64() == m_autoNumber
            && bale.field("BARKOD").asString() == m_autoBarkod;
        if (!numbered)
            return;
        renumbered = true; // set first: losing the lock to another saver throws below
        retakeNumber(con, bale);
    });
    const SaveResult &r = s.result;
    if (r.saved || r.deferred)
        return {};
    if (r.stage == SaveResult::Stage::Apply && r.refused)
        return RuleResult::failed(Notice::error(baleSaveRefusedText(r, bale.objectName())));
    return RuleResult::failed(Notice::error(numberedSaveFailureMessage(s, baleNumberingBusyText())));
}

QString baleNumberingBusyText()
{
    return numberingBusyText(QStringLiteral("bale"), QStringLiteral("iste podsorte"));
}

QString baleSaveRefusedText(const SaveResult &r, const QString &dataSetName)
{
    return "Greska!! " + r.reason + ", Kod greske=" + QString::number(r.sqlCode) + ", DataSet=" + dataSetName;
}

QString baleNumberTakenText(const QString &shown, const QString &saved)
{
    return "Barkod " + shown + " je u medjuvremenu zauzet. Bala je snimljena pod barkodom " + saved + ".";
}

void setBaleNumberTakenHook(std::function<void(qint64)> hook)
{
    g_numberTaken = std::move(hook);
}
