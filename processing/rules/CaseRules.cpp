/*
 * Numbers cases, builds their barcodes and label data, and books a saved case into the day's
 * receipt. CaseRules reacts to field changes: SAP_BATCH sets GRADE, and GRADE sets the case
 * number, the packed batch and the weights. The numbers proposed this way are remembered in
 * m_autoBarkod and m_autoCaseNo, and stampCase takes them again under a lock inside the save's
 * transaction if the user left them alone. CaseReceipt::saveAndBook runs stampCase, then
 * prepareBooking, and one save writes the case, the receipt header, the item row and the receipt
 * line together.
 */
#include "CaseRules.h"

#include "dataset/reopen.h"

#include <algorithm>
#include <cmath>

using dataset::DataSet;
using dataset::Field;
using dbaccess::Value;

namespace {
// Gets the barcode number first and the case number second. It is separate from the variable of
// the same name in BatchRules.cpp, since each unnamed namespace has its own.
std::function<void(int, int)> g_numberTaken;

// No row and a null column both come back as a null Value, so callers handle one case. The query
// is closed here, ready for its next use.
Value firstValue(dbaccess::Query &q, int column = 0)
{
    q.open();
    const Value v = q.next() ? q.value(column) : Value();
    q.close();
    return v;
}

bool hasRow(DataSet &ds)
{
    return ds.isActive() && ds.currentRow() >= 0;
}

// A closed list, or one without a current row, reads as null, so the rules below can use the grade
// list and the label set-up without checking them first.
Value listValue(DataSet &list, const QString &field)
{
    return hasRow(list) ? list.field(field).value() : Value();
}

int intOfText(const Value &v)
{
    // " 20 " gives 20; null, blank or non-numeric text gives 0.
    return v.isNull() ? 0 : v.toString().trimmed().toInt();
}

void set(DataSet &ds, const QString &field, const Value &v)
{
    ds.field(field).setValue(v);
}

// Every row of a list fetched in slices is needed here.
void readAll(DataSet &list)
{
    if (list.isActive() && list.isFetching())
        list.fetchAll();
}
} // namespace

// --- numbers and barcodes ---

// Older cases have DELETED null: they are live and keep their numbers.
int nextCaseBarkod(dbaccess::Connection &con, const Value &crop)
{
    // Barcode numbers run per crop: a highest of 41 gives 42. Cases marked deleted are not
    // counted, so a deleted highest number is given out again. No lock is taken, which makes the
    // result a proposal that retakeNumbers reads again at the save.
    const std::shared_ptr<dbaccess::Query> q = con.preparedQuery(
        "select max(BARKOD) as BrojKutije from OD_OBRADA_GP where coalesce(DELETED, 0) = 0 and CROP = :crop");
    q->setParam("crop", crop);
    const Value v = firstValue(*q);
    return v.isNull() ? 1 : v.toInt() + 1;
}

int nextCaseNo(dbaccess::Connection &con, const Value &grade, const Value &crop)
{
    // Case numbers run per grade within a crop, so two grades can both have a case 7 while their
    // barcode numbers differ.
    const std::shared_ptr<dbaccess::Query> q = con.preparedQuery(
        "select max(CASE_NO) as BrojKutijeGrade from OD_OBRADA_GP "
        "where GRADE = :grade and coalesce(DELETED, 0) = 0 and CROP = :crop");
    q->setParam("grade", grade);
    q->setParam("crop", crop);
    const Value v = firstValue(*q);
    return v.isNull() ? 1 : v.toInt() + 1;
}

QString internalBarcode(const Value &crop, qint64 barkod)
{
    // Crop 2023 and number 417 give "23K00417"; without a crop the text is "K00417". Five digits
    // is the least width, not a limit: 123456 is written in full.
    const QString year = crop.isNull() ? QString() : QString::number(crop.toInt()).mid(2, 2);
    return year + "K" + QString("%1").arg(barkod, 5, 10, QChar('0'));
}

QString barcode1(const QString &bcType, const QString &bcOrigin, const QString &bcGrade,
                 const QString &bcPackType, const Value &crop, double neto)
{
    // The weight is rounded to a whole number before it is multiplied by 10, so 199.6 becomes 200
    // and then "2000". The cut at 30 characters takes from the end, so overlong codes push out the
    // closing "00" first.
    const QString cropText = crop.isNull() ? QString() : QString::number(crop.toInt());
    return ("2022" + bcType + bcOrigin + bcGrade + bcPackType + cropText
            + QString::number(qRound64(neto) * 10) + "00")
        .left(30);
}

QString barcode2(const QString &supplier, const QDate &datumEtikete, int caseNo)
{
    // Case 57 with label date 4 May 2023 gives "3", the supplier, "20230504", "00000", "000057"
    // and "00". The parts besides the supplier take 22 characters, so a supplier of up to 8 fits
    // into the 30; a longer one cuts off the end.
    return ("3" + supplier + datumEtikete.toString("yyyyMMdd") + "00000"
            + QString("%1").arg(caseNo, 6, 10, QChar('0')) + "00")
        .left(30);
}

QStringList labelWarnings(const QStringList &engineWarnings, const QString &barcode1,
                          const QString &barcode2)
{
    // The plain range admits 0 to 9 alone, while QChar::isDigit would also accept the digits of
    // other scripts. An empty text passes, so it ends up in the branch that quotes the engine's
    // own reason.
    auto digitsOnly = [](const QString &t) {
        return std::all_of(t.begin(), t.end(), [](QChar c) { return c >= '0' && c <= '9'; });
    };
    QStringList out;
    for (const QString &w : engineWarnings) {
        // A warning is read as "object: reason". Without a colon, or with one at the very start,
        // the object name is empty and the warning goes out unchanged.
        const int colon = w.indexOf(':');
        const QString object = colon > 0 ? w.left(colon).trimmed() : QString();
        const int which = object.compare("BarCode1", Qt::CaseInsensitive) == 0   ? 1
                          : object.compare("BarCode2", Qt::CaseInsensitive) == 0 ? 2
                                                                                 : 0;
        if (which == 0) {
            out << w;
            continue;
        }
        const QString code = which == 1 ? barcode1 : barcode2;
        const QString parts = which == 1
            ? QStringLiteral("BC_TYPE, BC_GRADE i BC_PACK_TYPE grade, BC_ORIGIN etikete")
            : QStringLiteral("SUPPLIER etikete");
        // The check for other characters comes first because that message names the columns to
        // correct; otherwise the engine's reason after the colon is shown. Passing code and its
        // companion to arg in one call keeps a "%3" inside the barcode from being replaced in
        // turn.
        if (!digitsOnly(code))
            out << QStringLiteral("Barkod %1 nije odštampan na etiketi: \"%2\" sadrži znakove koji "
                                  "nisu cifre, a barkod interleaved 2 of 5 prima samo cifre. Ispravite "
                                  "šifre barkoda %1 (%3).")
                       .arg(which)
                       .arg(code, parts);
        else
            out << QStringLiteral("Barkod %1 nije odštampan na etiketi: \"%2\" (%3).")
                       .arg(which)
                       .arg(code, w.mid(colon + 1).trimmed());
    }
    return out;
}

double grossWeight(double neto, double tara)
{
    // Adds in whole ten-thousandths: 0.1 and 0.2 become 1000 and 2000, and 3000 gives 0.3, where
    // adding the doubles gives 0.30000000000000004. Anything beyond four decimals is rounded off
    // in each weight before the sum.
    return double(std::llround(neto * 10000) + std::llround(tara * 10000)) / 10000.0;
}

QString labelDateText(const QDateTime &datumEtikete)
{
    return datumEtikete.date().toString("yyyy/MM/dd");
}

int copiesFromText(const QString &text)
{
    // " 3 " gives 3, and blank or unreadable text gives one copy. A typed 0 is a valid number and
    // stays 0.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 1;
}

// --- the lists ---

void defineGradeList(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql("select * from OD_LIST");
}

void defineLabelSetup(DataSet &setup, dbaccess::Connection *con)
{
    setup.setConnection(con);
    setup.setSql("select * from OD_ETIKETE_GP where AKTIVAN = 1");
}

void defineCaseRecord(DataSet &c, dbaccess::Connection *con)
{
    c.setConnection(con);
    c.setSql("select * from OD_OBRADA_GP where ID = :id");
    c.setKeyFields("ID");
    c.setTableName("OD_OBRADA_GP");
    c.setParam("id", -1);
}

void openCase(DataSet &c, const Value &id)
{
    reopen(c, "id", id);
}

void defineCaseList(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    // TIP = 3 stands in the join and not in the where, so a case without a matching status keeps
    // its row with STATUS_OPIS null. The end of the period is exclusive after one day is added: a
    // do_datuma of 3 May lists everything before 4 May 00:00.
    list.setSql("select g.*, s.OPIS as STATUS_OPIS from OD_OBRADA_GP g "
                "left join OD_OBRADA_STATUS s on s.ID = g.STATUS and s.TIP = 3 "
                "where g.DATUM >= cast(:od_datuma as date) "
                "and g.DATUM < dateadd(1 day to cast(:do_datuma as date)) and g.DELETED <> 1 "
                "order by g.BARKOD desc, g.CASE_NO desc");
    list.setKeyFields("ID");
    list.setTableName("OD_OBRADA_GP");
    list.setFetchInSlices(DataSet::kGridFirstRows);
    // STATUS_OPIS comes from the joined status table, so it must stay out of the updates of
    // OD_OBRADA_GP.
    list.setAfterOpen([](DataSet &ds) { ds.field("STATUS_OPIS").setWriteBack(false); });
}

void loadCaseList(DataSet &list, const QDate &od, const QDate &doDatuma)
{
    reopen(list, {{"od_datuma", od}, {"do_datuma", doDatuma}});
}

// The grade is found by a left join: a case whose IDOZBLENDA matches no entry of OD_LIST still
// gives a row to print, with its BC_ columns null and those parts missing from the barcode.
void definePrintRow(DataSet &row, dbaccess::Connection *con, DataSet *setup)
{
    row.setConnection(con);
    // DOZNAKA is text in the grade list and an integer on the case: compared as text.
    row.setSql("select g.*, l.BC_GRADE, l.BC_PACK_TYPE, l.BC_TYPE, l.STAMPA_BARKODA from OD_OBRADA_GP g "
               "left join OD_LIST l on trim(l.DOZNAKA) = cast(g.IDOZBLENDA as varchar(11)) "
               "where g.ID = :id");
    row.setParam("id", -1);
    // The width of 30 matches the cut made in barcode1 and barcode2.
    row.addCalculatedField("BARCODE1", dbaccess::Type::Text, 30);
    row.addCalculatedField("BARCODE2", dbaccess::Type::Text, 30);
    // The pointer is kept and read whenever the fields are calculated, so the set-up list has to
    // outlive this row list. Without a set-up the origin and the supplier are empty and the
    // barcodes lack those parts.
    row.setOnCalcFields([setup](DataSet &ds) {
        const auto text = [&](const QString &f) { return ds.field(f).asString().trimmed(); };
        const QString origin = setup ? listValue(*setup, "BC_ORIGIN").toString().trimmed() : QString();
        const QString supplier = setup ? listValue(*setup, "SUPPLIER").toString().trimmed() : QString();
        ds.field("BARCODE1").setValue(barcode1(text("BC_TYPE"), origin, text("BC_GRADE"),
            text("BC_PACK_TYPE"), ds.field("CROP").value(), ds.field("NETO").asDouble()));
        ds.field("BARCODE2").setValue(barcode2(supplier, ds.field("DATUM_ETIKETE").value().toDate(),
            ds.field("CASE_NO").asInt()));
    });
}

void loadPrintRow(DataSet &row, const Value &id)
{
    reopen(row, "id", id);
}

void defineReceiptHeader(DataSet &header, dbaccess::Connection *con)
{
    header.setConnection(con);
    // The inner join hides a header whose warehouse has no row. takeDayReceipt meets this
    // condition, since it locks that very warehouse row before it makes a header.
    header.setSql("select z.*, m.MAGACIN as MAGACIN_U from MG_ZG z "
                  "inner join TBLMAGACIN m on m.SIFRA_MAGACINA = z.SIFRA_MAGACINA where z.ID = :id");
    header.setKeyFields("ID");
    header.setTableName("MG_ZG");
    header.setParam("id", -1);
    header.setAfterOpen([](DataSet &ds) { ds.field("MAGACIN_U").setWriteBack(false); });
}

void defineReceiptLines(DataSet &lines, dbaccess::Connection *con)
{
    lines.setConnection(con);
    lines.setSql("select * from MG_STAV where IDZG = :IDZ order by ID");
    lines.setKeyFields("ID");
    lines.setTableName("MG_STAV");
    lines.setParam("IDZ", -1);
}

void defineItemRow(DataSet &item, dbaccess::Connection *con)
{
    item.setConnection(con);
    item.setSql("select * from TBALA_MG where ID = :id");
    item.setKeyFields("ID");
    item.setTableName("TBALA_MG");
    item.setParam("id", -1);
}

// --- the batch being packed ---

PackedBatch findPackedBatch(dbaccess::Connection &con, int status)
{
    // Both joins are inner, so a batch without its recipe or without the recipe's designation is
    // not found. One row is read and no order is asked for, so the answer is definite as long as a
    // single batch has the status.
    const std::shared_ptr<dbaccess::Query> q = con.preparedQuery(
        "select z.ID as IDZG, z.IDBLEND, z.BROJ_BATCHA, z.ID from MG_ZG z "
        "inner join OD_BLEND b on b.ID = z.IDBLEND "
        "inner join OD_OZNAKA_BLENDA o on o.ID = b.IDBLENDA "
        "where z.STATUS = :status_batcha and z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc");
    q->setParam("status_batcha", status);
    q->setParam("mg", SifraMagacinaObrade);
    q->setParam("doc", SifraDokumentaBatcha);
    q->open();
    PackedBatch b;
    if (q->next()) {
        b.found = true;
        b.idzg = q->value("IDZG");
        b.idBlend = q->value("IDBLEND");
        b.brojBatcha = q->value("BROJ_BATCHA");
    }
    q->close();
    return b;
}

// --- the case ---

CaseRules::CaseRules(dbaccess::Connection &con, DataSet &gradeList, DataSet &labelSetup, DataSet *systemOd,
                     Tell tell)
    : m_con(con), m_gradeList(gradeList), m_labelSetup(labelSetup), m_systemOd(systemOd),
      m_tell(std::move(tell))
{
}

void CaseRules::attach(DataSet &c)
{
    // The handler holds this, so the rules object must live as long as the case list can still
    // report field changes.
    c.setOnFieldChange([this](Field &f) { onFieldChange(f); });
}

void CaseRules::onFieldChange(Field &f)
{
    // A rule's own writes come back through this handler: the GRADE written by gradeChoice is what
    // starts gradeRule, and the NETO and TARA written there bring BRUTO up to date.
    DataSet &c = *f.dataSet();
    // The test for a cleared BARKOD has to come before the plain BARKOD branch; the other way
    // round, clearing the number would build a barcode instead of clearing INT_BARKOD.
    const QString name = f.name();
    if (name == "SAP_BATCH")
        gradeChoice(c);
    else if (name == "GRADE")
        gradeRule(c);
    else if (name == "NETO" || name == "TARA")
        set(c, "BRUTO", grossWeight(c.field("NETO").asDouble(), c.field("TARA").asDouble()));
    else if (name == "BARKOD" && c.field("BARKOD").isNull())
        set(c, "INT_BARKOD", Value());
    else if (name == "BARKOD")
        set(c, "INT_BARKOD", internalBarcode(c.field("CROP").value(), c.field("BARKOD").asInt()));
}

void CaseRules::gradeChoice(DataSet &c)
{
    // With SAP_BATCH null the list is not moved, and GRADE and MOPI come from the entry it already
    // stands on.
    const Value sap = c.field("SAP_BATCH").value();
    // A chosen entry becomes the grade list's current one.
    if (m_gradeList.isActive() && !sap.isNull() && listValue(m_gradeList, "SAP_BATCH") != sap)
        m_gradeList.locate("SAP_BATCH", sap);
    set(c, "GRADE", listValue(m_gradeList, "OZNAKA"));
    set(c, "MOPI", listValue(m_gradeList, "MO_PI"));
}

int CaseRules::gradeStatus()
{
    // The grade's BATCH column, held as text, is the status that findPackedBatch looks for among
    // the batches.
    return intOfText(listValue(m_gradeList, "BATCH"));
}

void CaseRules::gradeRule(DataSet &c)
{
    // CROP must be in the row before GRADE changes, because the number is counted for the two
    // together.
    const int caseNo = nextCaseNo(m_con, c.field("GRADE").value(), c.field("CROP").value());
    set(c, "CASE_NO", caseNo);
    // Kept so that the save can tell this proposal from a number the user typed.
    m_autoCaseNo = caseNo;
    const PackedBatch b = findPackedBatch(m_con, gradeStatus());
    // The user is told, but the rule goes on and fills in the case with what was found.
    if ((!b.found || b.brojBatcha.toInt() == 0) && m_tell)
        m_tell(Notice::popup(kNoPackedBatchText, kNoticeColour));
    // The weights follow last. NETO and TARA each recalculate BRUTO, so the total is right after
    // the second: 200 and 5 leave 205.
    setBatch(c, b);
    set(c, "IDOZBLENDA", intOfText(listValue(m_gradeList, "DOZNAKA")));
    set(c, "NETO", listValue(m_gradeList, "NETO_AMB"));
    set(c, "TARA", listValue(m_gradeList, "TARA_AMB"));
}

// Shared by gradeRule and applyPackedBatch, so both write the same three fields. BATCH_NO is
// stored as text, unlike the batch's own number.
void CaseRules::setBatch(DataSet &c, const PackedBatch &b)
{
    set(c, "BATCH_NO", QString::number(b.brojBatcha.toInt()));
    set(c, "ID_BLENDA", b.idBlend);
    set(c, "IDZG", b.idzg);
}

void CaseRules::fillNewCase(DataSet &c, const QDateTime &now, int sifraRadnika)
{
    // Forgets the proposals of the previous case, which a typed number could match by chance. This
    // has to come before SAP_BATCH is set below, since that leads to gradeRule, which stores a new
    // m_autoCaseNo.
    m_autoBarkod = m_autoCaseNo = 0;
    set(c, "ID", m_con.generateId("SP_GEN_OD_OBRADA_GP_ID"));
    set(c, "DATUM", now);
    // DATUM keeps the real moment while the processing and label dates take the working day: with
    // a start of 06:00, a case made at 02:00 on the 5th is dated the 4th. Without a system list or
    // a valid start the day equals now.
    const QDateTime day = workingDay(now, m_systemOd ? workingDayStart(*m_systemOd) : QTime());
    set(c, "DATUM_OBRADE", day);
    set(c, "DATUM_ETIKETE", day);
    set(c, "DEALER", listValue(m_labelSetup, "DEALER"));
    set(c, "CROP", listValue(m_labelSetup, "BERBA"));
    set(c, "ORIGIN", listValue(m_labelSetup, "ORIGIN"));
    set(c, "SAP_BATCH", listValue(m_gradeList, "SAP_BATCH"));
    set(c, "DELETED", 0);
    set(c, "BLOKIRAJ", 1);
    set(c, "SIFRA_RADNIKA", sifraRadnika);
    // Relies on CROP, set above from the label set-up. Writing BARKOD next also builds INT_BARKOD
    // through the field handler.
    const int barkod = nextCaseBarkod(m_con, c.field("CROP").value());
    set(c, "BARKOD", barkod);
    m_autoBarkod = barkod;
}

void CaseRules::applyPackedBatch(DataSet &c)
{
    // With the grade list closed, gradeStatus would answer 0 and the case could be given a batch
    // of that status.
    if (!m_gradeList.isActive())
        return;
    const PackedBatch b = findPackedBatch(m_con, gradeStatus());
    if (!hasRow(c))
        return;
    // Replaces the batch fields alone: unlike gradeRule it keeps the case number and the weights,
    // and it shows no message when no batch is found.
    c.edit();
    setBatch(c, b);
    c.post();
}

void CaseRules::retakeNumbers(dbaccess::Connection &con, DataSet &c)
{
    const Value crop = c.field("CROP").value();
    // The first statement of the save that writes: savers of one crop queue up on its label set-up
    // rows, and the numbers read after it follow the last saver's.
    const std::shared_ptr<dbaccess::Query> lock
        = con.preparedQuery("update OD_ETIKETE_GP set BERBA = BERBA where BERBA = :crop or AKTIVAN = 1");
    // The active set-up rows are locked along with those of the crop, so savers still meet on a
    // row when a case carries a crop that no set-up row has.
    lock->setParam("crop", crop);
    lockNumberingRow(*lock);
    // Both numbers in one statement, as nextCaseBarkod and nextCaseNo read them.
    const std::shared_ptr<dbaccess::Query> numbers = con.preparedQuery(
        "select (select max(BARKOD) from OD_OBRADA_GP where coalesce(DELETED, 0) = 0 and CROP = :crop), "
        "(select max(CASE_NO) from OD_OBRADA_GP where GRADE = :grade and coalesce(DELETED, 0) = 0 "
        "and CROP = :crop) from RDB$DATABASE");
    numbers->setParam("crop", crop);
    numbers->setParam("grade", c.field("GRADE").value());
    numbers->open();
    // RDB$DATABASE has exactly one row in Firebird, so both maxima arrive together; either is null
    // when no live case matches.
    const bool read = numbers->next();
    const Value barkod = read ? numbers->value(0) : Value();
    const Value caseNo = read ? numbers->value(1) : Value();
    numbers->close();
    c.edit();
    // The two numbers are judged separately. If 42 was proposed and is still in the row while the
    // highest stored is now 42, the case gets 43; a 50 typed by the user stays.
    if (m_autoBarkod > 0 && c.field("BARKOD").asInt() == m_autoBarkod) {
        // The remembered proposal moves along with the number taken, so a further try after a lost
        // lock still recognises it as automatic.
        m_autoBarkod = barkod.isNull() ? 1 : barkod.toInt() + 1;
        set(c, "BARKOD", m_autoBarkod);
        set(c, "INT_BARKOD", internalBarcode(crop, m_autoBarkod));
    }
    if (m_autoCaseNo > 0 && c.field("CASE_NO").asInt() == m_autoCaseNo) {
        m_autoCaseNo = caseNo.isNull() ? 1 : caseNo.toInt() + 1;
        set(c, "CASE_NO", m_autoCaseNo);
    }
    c.post();
    // Reports what the row now holds, whether a number was taken again or kept.
    if (g_numberTaken)
        g_numberTaken(c.field("BARKOD").asInt(), c.field("CASE_NO").asInt());
}

void CaseRules::stampCase(dbaccess::Connection &con, DataSet &c, const ScreenRights &rights,
                          int sifraRadnika, bool &renumbered)
{
    renumbered = false;
    if (!hasRow(c))
        return;
    // A new case may be renumbered and gets a fresh DATUM; a changed one gets the time and worker
    // of the change and keeps its numbers.
    const dataset::UpdateKind kind = c.updateStatus();
    if (kind == dataset::UpdateKind::Insert) {
        // A proposal of 0 means none was made; the > 0 tests keep a number that reads as 0 from
        // matching it. One automatic number is enough to take the lock.
        const bool numbered = (m_autoBarkod > 0 && c.field("BARKOD").asInt() == m_autoBarkod)
            || (m_autoCaseNo > 0 && c.field("CASE_NO").asInt() == m_autoCaseNo);
        if (numbered) {
            renumbered = true; // set first: losing the lock to another saver throws below
            retakeNumbers(con, c);
        }
        // The right decides about the time stamp alone; the numbers above are taken without it,
        // and this method refuses nothing.
        if (rights.PravoInsert) {
            // DATUM moves from the moment the form was filled to the moment of the save, while
            // DATUM_OBRADE and DATUM_ETIKETE keep the day fillNewCase worked out.
            c.edit();
            set(c, "DATUM", processingNow());
            c.post();
        }
    } else if (kind == dataset::UpdateKind::Modify && rights.PravoUpdate) {
        c.edit();
        set(c, "DATE_CHANGE", processingNow());
        set(c, "RADNIKA_CHANGE", sifraRadnika);
        c.post();
    }
}

QString caseNumberingBusyText()
{
    return numberingBusyText(QStringLiteral("kutije"), QStringLiteral("iste etikete"));
}

RuleResult CaseRules::saveCase(dataset::Provider &provider, DataSet &c, const ScreenRights &rights,
                               int sifraRadnika)
{
    // The callback uses the connection it is handed, so the lock, the numbers and the stamps
    // belong to the save's own transaction.
    const NumberedSave s = saveNumbered(m_con, {{provider, c}}, [&](dbaccess::Connection &con, bool &renumbered) {
        stampCase(con, c, rights, sifraRadnika, renumbered);
    });
    if (s.result.saved || s.result.deferred)
        return {};
    return RuleResult::failed(Notice::error(numberedSaveFailureMessage(s, caseNumberingBusyText())));
}

void setCaseNumberTakenHook(std::function<void(int, int)> hook)
{
    g_numberTaken = std::move(hook);
}

// --- the day's receipt and the booking ---

namespace {
std::function<void(const QString &)> g_booking;

const QString kNoReceiptWarehouse
    = QStringLiteral("Magacin gotovih proizvoda (11) nije definisan: prijemnica ne može da se otvori.");

// The booking's lists in the order they are written: the case, then the header it is booked into,
// the item row and the receipt line that names both.
enum BookingList { CaseList, HeaderList, ItemList, LineList };
} // namespace

void setCaseBookingHook(std::function<void(const QString &)> hook)
{
    g_booking = std::move(hook);
}

CaseReceipt::CaseReceipt(dbaccess::Connection &con, DataSet &header, dataset::Provider &headerProvider,
                         DataSet &lines, dataset::Provider &linesProvider, DataSet &item,
                         dataset::Provider &itemProvider, Tell tell)
    : m_con(con), m_header(header), m_headerProvider(headerProvider), m_lines(lines),
      m_linesProvider(linesProvider), m_item(item), m_itemProvider(itemProvider), m_tell(std::move(tell))
{
    // Every post of the header row (the receipt panel's editors too) saves it at once; a header
    // taken inside a save is written by that save.
    m_header.setAfterPost([this](DataSet &) {
        // Without this test the post in takeDayReceipt would start a second save from inside the
        // running one. The handler holds this, so the header must not post after the CaseReceipt
        // is gone.
        if (!m_taking)
            saveHeader();
    });
}

bool CaseReceipt::isOpen() const
{
    // A header list opened with -1 for its ID is active but empty, and does not count as an open
    // receipt.
    return m_header.isActive() && !m_header.isEmpty();
}

bool CaseReceipt::saveHeader()
{
    const auto tell = [this](const Notice &n) {
        if (m_tell)
            m_tell(n);
    };
    {
        SaveScope scope; // what runs after the save runs once its message has been shown
        const SaveResult r = saveLists(m_con, {{m_headerProvider, m_header}});
        // A deferred save counts as success here, so no message is shown for it.
        if (r.saved || r.deferred)
            return true;
        tell(Notice::error(saveFailureMessage(r)));
    }
    // Outside the braces, so the SaveScope has ended by now; the user sees the reason first and
    // this general message second.
    tell(Notice::information("Greska prilikom SNIMANJA zaglavlja prijemnice!!"));
    return false;
}

void CaseReceipt::takeDayReceipt(dbaccess::Connection &con, const QDate &day, const QDateTime &now,
                                 int sifraRadnika)
{
    // Everyone who makes a day's receipt queues up on the warehouse's row first; the save reads the
    // latest committed rows, so a header committed meanwhile by the station before it in the queue
    // is found and opened. (Under repeatable read that header would make the update conflict, and
    // the save would be tried again in a new transaction that sees it.)
    const std::shared_ptr<dbaccess::Query> lock
        = con.preparedQuery("update TBLMAGACIN set MAGACIN = MAGACIN where SIFRA_MAGACINA = :mg");
    lock->setParam("mg", SifraMagacinaGotovihProizvoda);
    // Zero rows means the warehouse does not exist and nothing is locked; going on would let two
    // stations each make a header for the day.
    if (lockNumberingRow(*lock) == 0)
        throw std::runtime_error(kNoReceiptWarehouse.toStdString());
    const Value found = dayReceipt(con, day);
    if (!found.isNull()) {
        // A header list already on this receipt is left as it is; the lines are reloaded in either
        // case, since other stations may have added some.
        if (!isOpen() || m_header.field("ID").value() != found)
            reopen(m_header, "id", found);
        reopen(m_lines, "IDZ", found);
        return;
    }
    // Leaves the list without rows, so the header appended next is the one row in it.
    reopen(m_header, "id", -1);
    m_taking = true;
    // m_taking is reset on both ways out. Left at true after an exception, it would keep later
    // edits of the header from being saved by the post handler.
    try {
        m_header.append();
        set(m_header, "ID", con.generateId("SP_GEN_MG_ZG_ID"));
        set(m_header, "DATUMDPO", now.date());
        set(m_header, "DATUMVALUTE", now.date());
        set(m_header, "DATUM_RADA", now.date());
        set(m_header, "SIFRA_RADNIKA", sifraRadnika);
        set(m_header, "SIFRA_MAGACINA", SifraMagacinaGotovihProizvoda);
        set(m_header, "SIFRA_DOKUMENTA", SifraDokumentaPrijemniceGP);
        set(m_header, "SIFRA_KOMITENTA", 0);
        m_header.post();
    } catch (...) {
        m_taking = false;
        throw;
    }
    m_taking = false;
    // A new ID has no lines yet, so this gives an open, empty list to append to.
    reopen(m_lines, "IDZ", m_header.field("ID").value());
}

Value CaseReceipt::dayReceipt(dbaccess::Connection &con, const QDate &day)
{
    // Grouping by ID gives one row per header, with the ID in column 1, which is why firstValue is
    // asked for that column. If the day has several headers, the lowest ID wins; with none the
    // result is null.
    const std::shared_ptr<dbaccess::Query> q = con.preparedQuery(
        "select count(*) as BROJ, ID from MG_ZG where SIFRA_MAGACINA = :mg "
        "and SIFRA_DOKUMENTA = :doc and DATUMDPO = :datum group by ID order by ID");
    q->setParam("mg", SifraMagacinaGotovihProizvoda);
    q->setParam("doc", SifraDokumentaPrijemniceGP);
    q->setParam("datum", day);
    return firstValue(*q, 1);
}

void CaseReceipt::dropUnsaved()
{
    // The case list is left out on purpose: its row holds what the user entered and must survive
    // for the next try. An open edit is cancelled first, then the posted changes are dropped.
    for (DataSet *ds : {&m_header, &m_item, &m_lines}) {
        if (!ds->isActive())
            continue;
        if (ds->isEditing())
            ds->cancel();
        ds->cancelUpdates();
    }
}

RuleResult CaseReceipt::open(const QDate &day, const QDateTime &now, int sifraRadnika)
{
    RuleResult out;
    try {
        // A header of the day already there needs no lock.
        const Value found = dayReceipt(m_con, day);
        if (!found.isNull()) {
            reopen(m_header, "id", found);
            reopen(m_lines, "IDZ", found);
        } else {
            // Another station made the day's header meanwhile: the next try, at once, opens it.
            NumberedSaveOptions options;
            // A header appended by the failed try is dropped, so the next try does not save it
            // beside the one it finds.
            options.afterFailedTry = [this] { dropUnsaved(); };
            options.pause = NumberedSaveOptions::Pause::None;
            const NumberedSave s = saveNumbered(m_con, {{m_headerProvider, m_header}},
                [&](dbaccess::Connection &con, bool &locked) {
                    // Set before the lock is asked for, because losing it throws out of
                    // takeDayReceipt.
                    locked = true;
                    takeDayReceipt(con, day, now, sifraRadnika);
                },
                options);
            if (!s.result.saved && !s.result.deferred)
                out = RuleResult::failed(Notice::information(
                    "Greska prilikom SNIMANJA zaglavlja prijemnice!!\n\n"
                    + numberedSaveFailureMessage(s, numberingBusyText(QStringLiteral("prijemnice")))));
        }
        // Gives prepareBooking an open, empty item list. It is reached after a failed header save
        // too.
        reopen(m_item, "id", -1);
    } catch (const std::exception &e) {
        // Exceptions from the lookups and reopens end as a notice, so the caller has a single kind
        // of failure to handle.
        out.done = false;
        out.notices.push_back(Notice::information("Nemogu da otvorim novi zapis!! " + dbaccess::errorText(e)));
    }
    return out;
}

QString alreadyReceivedText(const QString &magacin, const QDate &datum, const QString &broj)
{
    // The box shows the receipt on its own line.
    return "Bala sa unetim bar kodom je vec primljena u magacin!\n" + magacin + " dana: "
        + datum.toString("dd.MM.yyyy") + " sa prijemnicom broj: " + broj;
}

int unbookDeletedCase(dbaccess::Connection &con, const Value &caseId, const QString &intBarkod,
                      const QDateTime &now, int sifraRadnika)
{
    // Counts receipt lines, not item rows. Neither update is committed here, so the caller
    // supplies the transaction that covers both.
    int lines = 0;
    // Without a barcode no receipt line can be matched; the item rows are still found by the
    // case's ID.
    if (!intBarkod.isEmpty()) {
        // A line is marked off when its item row belongs to this case, or when no other live case
        // has the barcode. The first test finds lines tied to the case; the second takes in lines
        // without such a tie but spares those of a newer case that was given the same number.
        dbaccess::Query q(con,
            "update MG_STAV s set s.DELETED = 1 "
            "where s.BARKOD = :barkod and coalesce(s.DELETED, 0) <> 1 "
            "and s.IDZG in (select z.ID from MG_ZG z where z.SIFRA_DOKUMENTA = :doc) "
            "and (s.IDBALAMG in (select m.ID from TBALA_MG m where m.KUTIJAID = :id) "
            "or not exists (select 1 from OD_OBRADA_GP g where g.INT_BARKOD = :barkod "
            "and g.DELETED = 0 and g.ID <> :id))");
        q.setParam("barkod", intBarkod);
        q.setParam("doc", SifraDokumentaPrijemniceGP);
        q.setParam("id", caseId);
        q.exec();
        lines = q.rowsAffected();
    }
    // Rows marked earlier are skipped, so they keep the time and worker of their first marking.
    dbaccess::Query items(con, "update TBALA_MG set OBRISANO = 1, IZMENA = :izmena, IZMENIO = :radnik "
                               "where KUTIJAID = :id and coalesce(OBRISANO, 0) = 0");
    items.setParam("izmena", now);
    items.setParam("radnik", sifraRadnika);
    items.setParam("id", caseId);
    items.exec();
    return lines;
}

Value CaseReceipt::takeId(dbaccess::Connection &con, const QString &procedure, Value &spare)
{
    if (spare.isNull())
        return con.generateId(procedure);
    // The spare is emptied as it is handed out, so one ID cannot serve two rows. An ID used in a
    // failed try is not put back; saveAndBook generates another.
    const Value id = spare;
    spare = Value();
    return id;
}

QString CaseReceipt::prepareBooking(dbaccess::Connection &con, DataSet &c, const QDateTime &now,
                                    int sifraRadnika)
{
    // A returned text does not stop the save: the case is still written, without a booking, and
    // saveAndBook shows the text afterwards.
    if (!hasRow(c) || c.field("DELETED").asInt() != 0 || c.field("INT_BARKOD").isNull())
        return QStringLiteral("Kutija sa unetim bar kodom ne postoji!");
    const QString intBarkod = c.field("INT_BARKOD").asString();
    if (!isOpen()) {
        // The receipt looked for is that of the case's own date; now stands in when DATUM is not
        // valid.
        const QDateTime datum = c.field("DATUM").value().toDateTime();
        takeDayReceipt(con, datum.isValid() ? datum.date() : now.date(), now, sifraRadnika);
    } else if (!m_lines.isActive()) {
        reopen(m_lines, "IDZ", m_header.field("ID").value());
    }

    // In one statement: a live receipt line that names the barcode (the case is received already)
    // and the case's live item row. The lines and item rows of a deleted case with this barcode are
    // marked off; they do not count.
    const std::shared_ptr<dbaccess::Query> received = con.preparedQuery(
        "select first 1 r.LINE_ID, r.BROJ, r.DATUMDPO, r.MAGACIN, "
        "(select first 1 b.ID from TBALA_MG b where b.BARKOD = :barkod and coalesce(b.OBRISANO, 0) = 0 "
        "order by b.ID) as ITEM_ID "
        "from RDB$DATABASE left join (select s.ID as LINE_ID, z.BROJ, z.DATUMDPO, m.MAGACIN from MG_STAV s "
        "inner join MG_ZG z on z.ID = s.IDZG "
        "left join TBLMAGACIN m on m.SIFRA_MAGACINA = z.SIFRA_MAGACINA "
        "where z.SIFRA_DOKUMENTA = :doc and s.BARKOD = :barkod and coalesce(s.DELETED, 0) <> 1) r on 1 = 1");
    received->setParam("doc", SifraDokumentaPrijemniceGP);
    received->setParam("barkod", intBarkod);
    received->open();
    // The left join from the one-row RDB$DATABASE gives a row even when nothing was received, so
    // no row at all means the check itself failed.
    if (!received->next()) {
        received->close();
        throw std::runtime_error("no answer to the booking's check");
    }
    if (!received->value("LINE_ID").isNull()) {
        const QString text = alreadyReceivedText(received->value("MAGACIN").toString(),
            received->value("DATUMDPO").toDate(),
            received->value("BROJ").isNull() ? QString() : received->value("BROJ").toString());
        received->close();
        return text;
    }
    // An item row can exist without a live receipt line. The new line then points to it, and no
    // second item row is made for the barcode.
    Value itemId = received->value("ITEM_ID");
    received->close();
    if (itemId.isNull()) {
        // The item buffer: rows saved by earlier bookings stay in it and are not written again.
        if (!m_item.isActive() || m_item.hasChanges())
            reopen(m_item, "id", -1);
        m_item.append();
        set(m_item, "ID", takeId(con, "SP_GEN_TBALA_MG_ID", m_spareItemId));
        set(m_item, "DATUM_PRIJEMA", now);
        set(m_item, "OBRISANO", 0);
        set(m_item, "BRBARKODA", c.field("BARKOD").value());
        set(m_item, "BARKOD", intBarkod);
        set(m_item, "KUTIJAID", c.field("ID").value());
        set(m_item, "TIP_PROIZVODA", kTipProizvodaKutija);
        set(m_item, "SIFRA_MG", listValue(m_header, "SIFRA_MAGACINA"));
        m_item.post();
        itemId = m_item.field("ID").value();
    }

    // A case goes in as one piece, ULAZ_KOL 1, with its net weight as the alternative quantity.
    // The IDZG and SIFRA_MG come from the open header, so the receipt has to be settled before
    // this.
    m_lines.append();
    set(m_lines, "ID", takeId(con, "SP_GEN_MG_STAV_ID", m_spareLineId));
    set(m_lines, "IDZG", listValue(m_header, "ID"));
    set(m_lines, "MAGACIN_STAV", SifraMagacinaGotovihProizvoda);
    set(m_lines, "SIFRA_MG", listValue(m_header, "SIFRA_MAGACINA"));
    set(m_lines, "KOD", c.field("GRADE").value());
    set(m_lines, "BROJ_SERIJE", intBarkod);
    set(m_lines, "BARKOD", intBarkod);
    // The case's item row: the one just made, or the one it already had.
    set(m_lines, "IDBALAMG", itemId);
    set(m_lines, "LOKACIJA_U", 0);
    set(m_lines, "ULAZ_KOL", 1);
    set(m_lines, "ULAZ_KOL_ALT", c.field("NETO").value());
    set(m_lines, "IZLAZ_KOL", 0);
    set(m_lines, "IZLAZ_KOL_ALT", 0);
    set(m_lines, "VREME", now);
    m_lines.post();
    // The empty text tells saveAndBook that the case was booked.
    return {};
}

RuleResult CaseReceipt::saveAndBook(CaseRules &rules, dataset::Provider &caseProvider, DataSet &c,
                                    const ScreenRights &rights, const QDateTime &now, int sifraRadnika)
{
    // Lives outside the callback and is assigned anew by each try that gets as far as the booking,
    // so the text shown belongs to the last such try.
    QString notice;
    // A try that took numbers or the day's receipt under a lock and lost it to another saver (who
    // has committed) runs again and takes what the other left, after a short pause that differs
    // from saver to saver.
    NumberedSaveOptions options;
    options.afterFailedTry = [this] { dropUnsaved(); };
    options.pause = NumberedSaveOptions::Pause::Always;
    // These pairs must stay in the order of BookingList, because r.list is compared with its
    // values below to choose the message. The line comes last since it names both the header and
    // the item row.
    const NumberedSave s = saveNumbered(m_con,
        {{caseProvider, c}, {m_headerProvider, m_header}, {m_itemProvider, m_item}, {m_linesProvider, m_lines}},
        [&](dbaccess::Connection &con, bool &locked) {
            // The IDs a booking may need are taken before the crop's lock; one left unused serves
            // the next booking.
            if (m_spareItemId.isNull())
                m_spareItemId = con.generateId("SP_GEN_TBALA_MG_ID");
            if (m_spareLineId.isNull())
                m_spareLineId = con.generateId("SP_GEN_MG_STAV_ID");
            // Must run before prepareBooking, which copies INT_BARKOD, BARKOD and NETO into the
            // item row and the line; booked earlier, they would carry a number that may still
            // change.
            rules.stampCase(con, c, rights, sifraRadnika, locked);
            locked = locked || !isOpen(); // the day's receipt is taken under its lock
            notice = prepareBooking(con, c, now, sifraRadnika);
            if (g_booking)
                g_booking(hasRow(c) ? c.field("INT_BARKOD").asString() : QString());
        },
        options);
    const SaveResult &r = s.result;
    if (r.deferred)
        return {};
    if (!r.saved) {
        if (lostToOtherSavers(s))
            return RuleResult::failed(Notice::error(numberedSaveFailureMessage(s, caseNumberingBusyText())));
        QString text = saveFailureMessage(r);
        // The list is looked at for failures while applying rows. A failure of the case row itself
        // keeps the plain message.
        if (r.stage == SaveResult::Stage::Apply && r.list == ItemList)
            text = "Greska prilikom SNIMANJA karakteristika bale!!\n" + text;
        else if (r.stage == SaveResult::Stage::Apply && (r.list == HeaderList || r.list == LineList))
            text = "Greska prilikom SNIMANJA zaglavlja prijemnice!!\n" + text;
        return RuleResult::failed(Notice::error(text));
    }
    // The case is saved but not booked, so the result is done and still carries a beep and the
    // reason.
    if (!notice.isEmpty())
        return {true, {Notice::beep(), Notice::information(notice)}};
    return {};
}

// --- the maintenance commands of the period list ---

void updateProcessingTimes(dbaccess::Connection &con, DataSet &list, const QTime &dayStart)
{
    if (!list.isActive())
        return;
    readAll(list);
    // One transaction spans all rows: an exception on the way leaves commit unreached and no row
    // changed for good.
    dbaccess::Transaction transaction(con);
    dbaccess::Query update(con, "update OD_OBRADA_GP set DATUM_OBRADE = :datum_obrade where ID = :id");
    for (int row = 0; row < list.recordCount(); ++row) {
        // Worked out from each case's stored DATUM, so running this again with the same start
        // gives the same dates. The database is updated directly; the open list keeps its old
        // values until it is loaded again.
        update.setParam("datum_obrade", workingDay(list.value(row, "DATUM").toDateTime(), dayStart));
        update.setParam("id", list.value(row, "ID"));
        update.exec();
    }
    transaction.commit();
}

void renumberListedCases(dbaccess::Connection &con, DataSet &list)
{
    if (!list.isActive())
        return;
    readAll(list);
    if (list.isEmpty())
        return;
    dbaccess::Transaction transaction(con);
    // The start comes from the one crop and grade named in the statement, not from the listed
    // rows. A highest number of 300 makes the first listed case 301; with none it becomes 1.
    dbaccess::Query highest(con, "select max(BARKOD) from OD_OBRADA_GP where DELETED = 0 and CROP = 2012 "
                                 "and GRADE = 'XCSFCD'");
    const Value top = firstValue(highest);
    int n = top.isNull() ? 0 : top.toInt();
    for (int row = 0; row < list.recordCount(); ++row) {
        ++n;
        const Value id = list.value(row, "ID");
        // The number runs on through the whole list, while the year comes from each row's own
        // crop: 301 with crop 2012 gives "12K00301".
        const QString ib = internalBarcode(list.value(row, "CROP"), n);
        dbaccess::Query gp(con, "update OD_OBRADA_GP set INT_BARKOD = :int_barkod, BARKOD = :barkod "
                                "where ID = :id");
        gp.setParam("int_barkod", ib);
        gp.setParam("barkod", n);
        gp.setParam("id", id);
        gp.exec();
        dbaccess::Query items(con, "select count(*) from TBALA_MG where KUTIJAID = :id");
        items.setParam("id", id);
        // Keeps TBALA_MG in step with the new barcode: a case without an item row gets one, and
        // existing rows are rewritten, since they would otherwise still carry the old barcode.
        if (firstValue(items).toInt() == 0) {
            dbaccess::Query ins(con,
                "insert into TBALA_MG (ID, KUTIJAID, BARKOD, SIFRA_MG, DATUM_PRIJEMA, TIP_PROIZVODA, "
                "OBRISANO, BRBARKODA) values (:id, :kutijaid, :barkod, :mg, :datum, :tip, 0, :brbarkoda)");
            ins.setParam("id", con.generateId("SP_GEN_TBALA_MG_ID"));
            ins.setParam("kutijaid", id);
            ins.setParam("barkod", ib);
            ins.setParam("mg", SifraMagacinaGotovihProizvoda);
            ins.setParam("datum", list.value(row, "DATUM_ETIKETE"));
            ins.setParam("tip", kTipProizvodaKutija);
            ins.setParam("brbarkoda", n);
            ins.exec();
        } else {
            dbaccess::Query upd(con, "update TBALA_MG set BARKOD = :barkod, BRBARKODA = :brbarkoda "
                                     "where KUTIJAID = :id");
            upd.setParam("barkod", ib);
            upd.setParam("brbarkoda", n);
            upd.setParam("id", id);
            upd.exec();
        }
    }
    // The cases and their item rows become final together, so a failure halfway does not leave the
    // list partly renumbered.
    transaction.commit();
}
