/*
 * Builds the queries behind the batch lists, fills and stamps batch rows, and numbers batches
 * within a blend designation while several stations save at once. Values go into DataSet rows
 * first; saveBatch then hands them to saveNumbered, whose callback either takes a fresh number
 * with takeBatchNumber or checks the kept one with refuseTakenNumbers. Both lock the designation's
 * OD_OZNAKA_BLENDA row before they read numbers from MG_ZG, so the number numberBatch shows
 * beforehand is a proposal until the save. The shared state is two replaceable functions: the
 * clock and the hook told of a number taken.
 */
#include "BatchRules.h"

#include "dataset/reopen.h"

using dataset::DataSet;
using dbaccess::Value;

namespace {
// Tested at every call of processingNow, so a replacement counts from the next call on.
std::function<QDateTime()> g_clock;
std::function<void(int)> g_numberTaken;
} // namespace

// --- clock and working day ---

QDateTime processingNow()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void setProcessingClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

QTime workingDayStart(DataSet &systemOd)
{
    // The isEmpty test keeps value(0, ...) from asking for a row that is not there. The default
    // QTime returned instead is invalid, which workingDay takes as no shift.
    if (!systemOd.isActive() || systemOd.isEmpty())
        return {};
    return systemOd.value(0, "START_RADNI_DAN").toTime();
}

QDateTime workingDay(const QDateTime &now, const QTime &dayStart)
{
    if (!dayStart.isValid())
        return now;
    // With a start of 06:00 the shift is 21,600,000 ms: 05:30 on the 10th becomes 23:30 on the
    // 9th, and 06:00 becomes 00:00 on the 10th.
    return now.addMSecs(-qint64(dayStart.msecsSinceStartOfDay()));
}

std::optional<ActivationStamps> activationStamps(const Value &status, const QDateTime &now,
                                                 const QTime &dayStart)
{
    if (status.isNull() || status.toInt() != kStatusPunjenje)
        return std::nullopt;
    return ActivationStamps{now, workingDay(now, dayStart)};
}

void stampActivation(DataSet &batch, const QDateTime &now, const QTime &dayStart)
{
    // Reads STATUS as it stands in the row, so the new status has to be set before this call. With
    // another status both date fields keep what they held.
    if (const auto s = activationStamps(batch.field("STATUS").value(), now, dayStart)) {
        batch.field("DATUM_OD").setValue(s->datumOd);
        batch.field("DATUM_OBRADE").setValue(s->datumObrade);
    }
}

// --- the lists ---

void defineBatchRecord(DataSet &batch, dbaccess::Connection *con)
{
    batch.setConnection(con);
    // The inner join leaves out a batch whose IDBLEND has no OD_BLEND row, so such a batch cannot
    // be opened through this list.
    batch.setSql("select o.*, b.OPIS as BLEND from MG_ZG o inner join OD_BLEND b on o.IDBLEND = b.ID "
                 "where o.ID = :id");
    batch.setKeyFields("ID");
    batch.setTableName("MG_ZG");
    batch.setParam("id", -1);
    // BLEND is the OPIS of the joined OD_BLEND row. recipeColumns fills it when a recipe is
    // chosen, so it can change in the row and must still stay out of the update of MG_ZG.
    batch.setAfterOpen([](DataSet &ds) {
        ds.field("BLEND").setRequired(true);
        ds.field("BLEND").setWriteBack(false);
    });
}

void defineBatchOverview(DataSet &overview, dbaccess::Connection *con)
{
    overview.setConnection(con);
    // Three inner joins: a batch is listed when its recipe, its status and its worker all have
    // rows. The between includes both end dates.
    overview.setSql("select o.*, b.OPIS as BLEND, s.OPIS as OPIS_STATUSA, r.RADNIK from MG_ZG o "
                    "inner join OD_BLEND b on o.IDBLEND = b.ID "
                    "inner join OD_OBRADA_STATUS s on s.ID = o.STATUS "
                    "inner join TBLRADNICI r on r.SIFRA_RADNIKA = o.SIFRA_RADNIKA "
                    "where o.DATUMDPO between :od_datuma and :do_datuma and o.SIFRA_MAGACINA = :mg "
                    "and o.SIFRA_DOKUMENTA = :doc order by o.BROJ desc, o.ID desc");
    overview.setKeyFields("ID");
    overview.setFetchInSlices(DataSet::kGridFirstRows); // a long period gives a long list
}

void loadBatchOverview(DataSet &overview, const QDate &od, const QDate &doDatuma)
{
    reopen(overview, {{"od_datuma", od}, {"do_datuma", doDatuma}, {"mg", SifraMagacinaObrade},
                      {"doc", SifraDokumentaBatcha}});
}

void defineActiveBatches(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    // OD_OBRADA_STATUS is joined twice on the same key, s for the text and n for NOVO_STANJE. The
    // inner join on s already drops a batch whose STATUS is null or unknown, so the left join on n
    // loses no further rows.
    list.setSql(
        "select o.*, b.OPIS as OPIS_1, b.BROJ_BLENDA, b.NAPOMENA, s.OPIS as OPIS_STATUSA, n.NOVO_STANJE "
        "from MG_ZG o inner join OD_BLEND b on b.ID = o.IDBLEND "
        "inner join OD_OBRADA_STATUS s on s.ID = o.STATUS "
        "left join OD_OBRADA_STATUS n on n.ID = o.STATUS "
        "where o.SIFRA_MAGACINA = :mg and o.SIFRA_DOKUMENTA = :doc and o.STATUS <> :status_zavrsen "
        "order by o.STATUS, o.ID");
    list.setKeyFields("ID");
    list.setTableName("MG_ZG");
    list.setFetchInSlices(DataSet::kGridFirstRows);
    // All three parameters are constants, so they are set once here and the list needs no load
    // function with arguments, unlike the overview.
    list.setParam("status_zavrsen", kStatusZavrsen);
    list.setParam("mg", SifraMagacinaObrade);
    list.setParam("doc", SifraDokumentaBatcha);
}

// --- the batch row ---

void setNewBatchDefaults(DataSet &batch, dbaccess::Connection &con, const QDateTime &now, int sifraRadnika)
{
    // The key is known before the row is saved; checkTakenNumber needs it to leave the batch
    // itself out of its count.
    batch.field("ID").setValue(con.generateId("SP_GEN_MG_ZG_ID"));
    batch.field("SIFRA_MAGACINA").setValue(SifraMagacinaObrade);
    batch.field("SIFRA_MAGACINA_U").setValue(SifraMagacinaU);
    batch.field("SIFRA_DOKUMENTA").setValue(SifraDokumentaBatcha);
    batch.field("SIFRA_KOMITENTA").setValue(0);
    batch.field("SIFRA_RADNIKA").setValue(sifraRadnika);
    // VREME takes the full moment, DATUMDPO just its date, which is what the overview's period
    // compares.
    batch.field("VREME").setValue(now);
    batch.field("DATUMDPO").setValue(now.date());
    batch.field("AKTIVAN").setValue(1);
    batch.field("KONTROLA_KOL").setValue(1);
    batch.field("STATUS").setValue(kStatusOtvoren);
}

const std::vector<std::pair<QString, QString>> &recipeColumns()
{
    // The recipe's ID fills both IDBLEND and IDRECEPTURE, while IDBLENDA carries the designation
    // the numbering works by; the two names are easily confused. The vector is built at the first
    // call and handed out by reference.
    static const std::vector<std::pair<QString, QString>> columns{
        {"IDBLEND", "ID"}, {"IDRECEPTURE", "ID"}, {"IDBLENDA", "IDBLENDA"}, {"BLEND", "OPIS"}};
    return columns;
}

void copyRecipeLimits(DataSet &batch, DataSet &recipe)
{
    batch.field("UKUPNO_BALA_BATCH").setValue(recipe.field("UKUPNO_BALA").asDouble());
    batch.field("BR_BALA_KOOPER").setValue(recipe.field("BROJ_BL_KOOPERANTA").asDouble());
    batch.field("BROJ_KOOPER_GRUPE").setValue(recipe.field("BROJ_KOOPER_GRUPE").asDouble());
    batch.field("BROJ_BALA_GRUPE").setValue(recipe.field("BROJ_BALA_GRUPE").asDouble());
    // Copied as a Value and not through asDouble, so a null stays a null.
    batch.field("PROV_POREKLA").setValue(recipe.field("PROV_POREKLA").value());
}

void deleteBatch(dbaccess::Connection &con, const Value &id)
{
    // If exec throws, commit is not reached. An ID that matches no row deletes nothing and is not
    // reported.
    dbaccess::Transaction transaction(con);
    dbaccess::Query sqlDelete(con, "delete from MG_ZG where ID = :id");
    sqlDelete.setParam("id", id);
    sqlDelete.exec();
    transaction.commit();
}

QString rightsRefusal(const ScreenRights &rights, BatchAction action)
{
    // An action added to the enum needs its own case here: falling out of the switch returns the
    // same empty text that means the action is allowed.
    switch (action) {
    case BatchAction::New:
        return rights.PravoInsert ? QString() : QString("Nemate prava da dodate podatke!");
    case BatchAction::Edit:
        return rights.PravoUpdate ? QString() : QString("Nemate prava da menjate podatke!");
    case BatchAction::Delete:
        return rights.PravoDelete ? QString() : QString("Nemate prava da brisete podatke!");
    }
    return {};
}

std::optional<Value> parseBatchNumber(const QString &typed)
{
    // " 17 " gives 17, blanks give a filled optional holding a null Value, and "17a" gives
    // nullopt. A number too large for an int, such as 3000000000, is refused like text. Callers
    // test the optional first and the Value second.
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return Value();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return Value(n);
}

QString invalidNumberText(const QString &typed)
{
    return QString("Neispravan broj: %1").arg(typed.trimmed());
}

QString batchNumberText(const Value &number)
{
    return number.isNull() ? QString() : QString::number(number.toInt());
}

bool changeListedBatch(DataSet &list, int row, const QString &field, const Value &v)
{
    // An equal value ends here, before the list is moved, so the current row stays and no change
    // is posted. Otherwise the list is left standing on the changed row.
    if (list.value(row, field) == v)
        return false;
    list.moveTo(row);
    list.edit();
    list.field(field).setValue(v);
    list.post();
    return true;
}

// --- numbering ---

namespace {

// Takes no lock, so two stations can read the same number. Without batches max is null, and null +
// 1 stays null.
const char *const kNextBatchNumberSql = "select max(BROJ_BATCHA) + 1 as BROJ_BATCHA from MG_ZG "
                                        "where SIFRA_DOKUMENTA = :doc and IDBLENDA = :blend";
// Setting the column to itself changes no data, but the transaction now holds the row until it
// ends.
const char *const kLockDesignationSql = "update OD_OZNAKA_BLENDA set OZNAKA_BLENDA = OZNAKA_BLENDA where ID = :id";
// The lock and the number in one statement: the number is read once the row is locked (after a wait
// for the saver before), so the row is held for one round trip less.
const char *const kLockAndNumberSql
    = "update OD_OZNAKA_BLENDA set OZNAKA_BLENDA = OZNAKA_BLENDA where ID = :id "
      "returning (select max(BROJ_BATCHA) + 1 from MG_ZG where SIFRA_DOKUMENTA = :doc and IDBLENDA = :id)";

int readNextBatchNumber(dbaccess::Query &q, const Value &idBlenda)
{
    q.setParam("doc", SifraDokumentaBatcha);
    q.setParam("blend", idBlenda);
    q.open();
    const Value v = q.next() ? q.value(0) : Value();
    q.close();
    // A highest number of 7 arrives here as 8. Null (no batch yet) and results of 0 or less become
    // 1.
    return v.isNull() || v.toInt() <= 0 ? 1 : v.toInt();
}

int readNextBatchNumber(dbaccess::Connection &con, const Value &idBlenda)
{
    return readNextBatchNumber(*con.preparedQuery(kNextBatchNumberSql), idBlenda);
}

// A change whose number is new to its designation (a new batch, or one whose number or designation
// changed) and has both. An edit that keeps both (a status, a tick, the quality index) leaves a batch
// alone that shares its number with an older one of a database numbered by hand.
bool numberIsNew(const dataset::Change &c)
{
    // Other kinds of change, such as a delete, bring no number into the designation.
    if (c.kind != dataset::UpdateKind::Insert && c.kind != dataset::UpdateKind::Modify)
        return false;
    if (c.kind == dataset::UpdateKind::Modify && !c.isChanged("BROJ_BATCHA") && !c.isChanged("IDBLENDA"))
        return false;
    // With the number or the designation missing there is nothing to compare, so the change passes
    // unchecked.
    return !c.newValue("BROJ_BATCHA").isNull() && !c.newValue("IDBLENDA").isNull();
}

// Refuses the change's number when another batch of its designation has it (a DbError with
// numberExistsText).
void checkTakenNumber(dbaccess::Connection &con, const dataset::Change &c)
{
    const Value number = c.newValue("BROJ_BATCHA");
    // ID <> :id keeps a batch that is already stored from being counted as its own rival.
    const std::shared_ptr<dbaccess::Query> q = con.preparedQuery(
        "select count(*) from MG_ZG where SIFRA_DOKUMENTA = :doc and IDBLENDA = :blend "
        "and BROJ_BATCHA = :broj and ID <> :id");
    q->setParam("doc", SifraDokumentaBatcha);
    q->setParam("blend", c.newValue("IDBLENDA"));
    q->setParam("broj", number);
    q->setParam("id", c.newValue("ID"));
    q->open();
    const bool taken = q->next() && q->value(0).toInt() > 0;
    // Closed before the throw, so a refusal does not leave the prepared query open.
    q->close();
    if (taken)
        throw dbaccess::DbError(numberExistsText(number.toInt()));
}

} // namespace

int nextBatchNumber(dbaccess::Connection &con, const Value &idBlenda)
{
    return readNextBatchNumber(con, idBlenda);
}

int numberBatch(dbaccess::Connection &con, DataSet &batch)
{
    // IDBLENDA must be set before this. The number returned is what saveBatch expects as
    // autoNumber; without it the save treats the number as typed and checks it instead of taking
    // it again.
    const int n = nextBatchNumber(con, batch.field("IDBLENDA").value());
    batch.field("BROJ_BATCHA").setValue(n);
    return n;
}

bool needsNewNumber(DataSet &batch, int autoNumber)
{
    if (autoNumber <= 0 || !batch.isActive() || batch.currentRow() < 0)
        return false;
    const dataset::UpdateKind kind = batch.updateStatus();
    const bool newDesignation = kind == dataset::UpdateKind::Insert
        || (kind == dataset::UpdateKind::Modify
            && batch.field("IDBLENDA").value() != batch.field("IDBLENDA").oldValue());
    // With autoNumber 12, a row still at 12 is numbered again, while a 15 typed over it is kept.
    // Typing 12 by hand counts as the automatic number.
    return newDesignation && batch.field("BROJ_BATCHA").asInt() == autoNumber;
}

bool lockDesignation(dbaccess::Connection &con, const Value &idBlenda)
{
    if (idBlenda.isNull())
        return false;
    const std::shared_ptr<dbaccess::Query> lock = con.preparedQuery(kLockDesignationSql);
    lock->setParam("id", idBlenda);
    return lockNumberingRow(*lock) > 0;
}

QString missingDesignationText(const Value &idBlenda)
{
    // For ID 5 the text starts "Oznaka blenda (5) izabrane recepture"; without an ID the brackets
    // are left out.
    const QString which = idBlenda.isNull() ? QString() : QString(" (%1)").arg(idBlenda.toInt());
    return QString("Oznaka blenda%1 izabrane recepture ne postoji. Batch ne može dobiti broj; "
                   "proverite oznaku blenda recepture.").arg(which);
}

int takeBatchNumber(dbaccess::Connection &con, DataSet &batch)
{
    const Value oznaka = batch.field("IDBLENDA").value();
    if (oznaka.isNull())
        throw dbaccess::DbError(missingDesignationText(oznaka));
    // Savers of one designation queue up here. Without the designation's row nothing would be
    // locked and two savers could take one number.
    const std::shared_ptr<dbaccess::Query> lock = con.preparedQuery(kLockAndNumberSql);
    // The statement uses :id twice, for the row to lock and for the designation whose highest
    // number is read.
    lock->setParam("id", oznaka);
    lock->setParam("doc", SifraDokumentaBatcha);
    if (lockNumberingRow(*lock) <= 0)
        throw dbaccess::DbError(missingDesignationText(oznaka));
    const Value next = lock->next() ? lock->value(0) : Value();
    const int n = next.isNull() || next.toInt() <= 0 ? 1 : next.toInt();
    // If 12 was shown and 12 is taken, the row is left alone; if 13 is taken, it is corrected
    // here, before the save writes it.
    if (batch.field("BROJ_BATCHA").asInt() != n) {
        batch.edit();
        batch.field("BROJ_BATCHA").setValue(n);
        batch.post();
    }
    if (g_numberTaken)
        g_numberTaken(n);
    return n;
}

QString numberingBusyText()
{
    return numberingBusyText(QStringLiteral("batch-a"), QStringLiteral("iste oznake blenda"));
}

QString numberExistsText(int number)
{
    return QString("Broj batch-a %1 već postoji za ovu oznaku blenda.").arg(number);
}

void refuseTakenNumbers(dbaccess::Connection &con, DataSet &list)
{
    if (!list.isActive())
        return;
    for (const dataset::Change &c : list.changes()) {
        if (!numberIsNew(c))
            continue;
        // The designation's row first, so that two savers of one designation cannot both pass. A
        // new batch of a designation whose row is missing cannot be kept apart from another saver's;
        // an edit of an older batch is checked as it is.
        const Value oznaka = c.newValue("IDBLENDA");
        // The lock stands first in the condition on purpose: with the operands swapped, an edited
        // batch would skip it and be checked without a lock.
        if (!lockDesignation(con, oznaka) && c.kind == dataset::UpdateKind::Insert)
            throw dbaccess::DbError(missingDesignationText(oznaka));
        checkTakenNumber(con, c);
    }
}

void setBatchNumberTakenHook(std::function<void(int)> hook)
{
    g_numberTaken = std::move(hook);
}

bool isUpdateConflict(const SaveResult &r)
{
    // Any one of the three signs is enough, so a result that carries just the message text still
    // counts as a conflict.
    return r.sqlCode == -913 || r.sqlState == "40001" || r.reason.contains("update conflicts");
}

RuleResult saveBatch(dbaccess::Connection &con, dataset::Provider &provider, DataSet &batch, int &autoNumber,
                     int *savedNumber)
{
    // autoNumber is captured by reference: if one try takes 13 and fails, the next compares the
    // row with 13, not with the 12 shown at first, and still sees an automatic number.
    const NumberedSave s = saveNumbered(con, {{provider, batch}}, [&](dbaccess::Connection &c, bool &renumber) {
        // Set before the number is taken, because takeBatchNumber can throw and the flag must be
        // in place by then.
        renumber = needsNewNumber(batch, autoNumber);
        if (renumber)
            autoNumber = takeBatchNumber(c, batch);
        else
            refuseTakenNumbers(c, batch); // a typed number, or one kept on an edit
    });
    if (s.result.deferred)
        return {};
    if (!s.result.saved)
        return RuleResult::failed(Notice::error(numberedSaveFailureMessage(s, numberingBusyText())));
    // Written after a finished save alone; a deferred or failed one leaves the caller's variable
    // as it was.
    if (savedNumber)
        *savedNumber = batch.isActive() && batch.currentRow() >= 0 ? batch.field("BROJ_BATCHA").asInt() : 0;
    return {};
}

QString numberTakenMessage(int shown, int saved)
{
    // Shown 12 and saved 13 gives the message. A shown 0 means the user saw no number, so there is
    // no change to explain.
    if (shown == 0 || saved == shown)
        return {};
    return QString("Broj batch-a %1 je u medjuvremenu zauzet. Batch je snimljen pod brojem %2.")
        .arg(shown)
        .arg(saved);
}
