#include "Od_funkcije.h"

#include <QDir>

TKorisnik *Korisnik = nullptr;
QString RadniDir;

QString templatePath(const QString &folder, const QString &file)
{
    return QDir::toNativeSeparators(QDir(RadniDir).filePath(folder + "/" + file));
}

#include "Interaction.h"
#include "OD_DM.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <exception>

using dataset::Change;
using dataset::DataSet;
using dataset::Provider;
using dataset::UpdateKind;

namespace {

int g_saveDepth = 0;
std::vector<std::function<void()>> g_afterSave;

void flushAfterSave()
{
    auto work = std::move(g_afterSave);
    g_afterSave.clear();
    for (auto &w : work) {
        try {
            w();
        } catch (const std::exception &e) {
            interaction().error(dbaccess::errorText(e));
        }
    }
}

// Marks the span of one save routine; deferred work runs when the outermost one ends.
struct SaveScope
{
    SaveScope() { ++g_saveDepth; }
    ~SaveScope()
    {
        if (--g_saveDepth == 0)
            flushAfterSave();
    }
};

void failed(const QString &text)
{
    interaction().error(text);
}

void postPending(DataSet &ds)
{
    if (ds.isActive() && ds.isEditing())
        ds.post();
}

void takeError(SaveResult &r, const std::exception &e)
{
    if (auto *db = dynamic_cast<const dbaccess::DbError *>(&e)) {
        r.reason = db->text();
        r.sqlState = db->sqlState();
        r.sqlCode = db->sqlCode();
    } else {
        r.reason = dbaccess::errorText(e);
    }
}

const QString kNotSaved = QStringLiteral("Dokument nije snimljen!! ");
// Another workstation held a row past the lock timeout: nothing was written, the changes stay
// pending, and the same save is worth trying again in a moment.
const QString kLockConflict = QStringLiteral("Podatak trenutno menja drugi korisnik. Pokušajte ponovo.");

bool lockConflict(const SaveResult &r)
{
    return dbaccess::isLockConflict(r.sqlState, r.sqlCode);
}

} // namespace

void afterSave(std::function<void()> work)
{
    if (g_saveDepth == 0) {
        work();
        return;
    }
    g_afterSave.push_back(std::move(work));
}

SaveGuard::SaveGuard(const ScreenRights *rights, DataSet *list, bool reloadList)
    : m_rights(rights), m_list(list), m_reload(reloadList)
{
}

void SaveGuard::install(Provider &provider)
{
    provider.setBeforeUpdateRecord([this](const Change &c) { return check(c); });
}

Provider::Action SaveGuard::check(const Change &change)
{
    QString refusal;
    switch (change.kind) {
    case UpdateKind::Insert:
        if (!m_rights->PravoInsert)
            refusal = "Nemate pravo da dodate nove podatke!";
        break;
    case UpdateKind::Modify:
        if (!m_rights->PravoUpdate)
            refusal = "Nemate pravo da menjate postojece podatke!";
        break;
    case UpdateKind::Delete:
        if (!m_rights->PravoDelete)
            refusal = "Nemate pravo da brisete postojece podatke!";
        break;
    default:
        break;
    }
    if (refusal.isEmpty())
        return Provider::Action::Apply;
    interaction().information(refusal);
    if (m_reload && m_list) {
        DataSet *list = m_list;
        afterSave([list] {
            if (!list->isActive())
                return;
            if (list->hasChanges()) {
                list->close();
                list->open();
            } else {
                list->refresh();
            }
        });
    }
    return Provider::Action::Skip;
}

SaveResult saveLists(dbaccess::Connection &con, const std::vector<SaveList> &lists,
    const SaveHook &beforeApply, OpenTransaction open, dbaccess::Isolation isolation)
{
    SaveScope scope;
    SaveResult r;
    r.stage = SaveResult::Stage::Post;
    try {
        if (open == OpenTransaction::CommitFirst && con.inTransaction())
            con.commit(); // the rights editor finishes whatever was left open before it writes
        for (size_t i = 0; i < lists.size(); ++i) {
            r.list = int(i);
            postPending(lists[i].list);
        }
    } catch (const std::exception &e) {
        takeError(r, e);
        return r;
    }
    r.list = -1;
    if (con.inTransaction()) {
        // Someone else's transaction is open: that caller writes and commits.
        r.stage = SaveResult::Stage::None;
        r.deferred = true;
        return r;
    }
    try {
        r.stage = SaveResult::Stage::Start;
        dbaccess::Transaction transaction(con, isolation);
        r.stage = SaveResult::Stage::Hook;
        if (beforeApply)
            beforeApply(con);
        r.stage = SaveResult::Stage::Apply;
        for (size_t i = 0; i < lists.size(); ++i) {
            DataSet &ds = lists[i].list;
            if (!ds.isActive() || !ds.hasChanges())
                continue;
            r.list = int(i);
            const dataset::ApplyResult applied = lists[i].provider.applyUpdates(con, ds);
            if (!applied.ok()) {
                r.refused = true;
                r.reason = applied.error;
                r.sqlState = applied.sqlState;
                r.sqlCode = applied.sqlCode;
                return r; // the guard rolls back the lists already applied
            }
        }
        r.list = -1;
        r.stage = SaveResult::Stage::Commit;
        transaction.commit();
    } catch (const std::exception &e) {
        takeError(r, e);
        return r;
    }
    // The cache equals the server only now.
    for (const SaveList &l : lists)
        if (l.list.isActive())
            l.list.mergeChangeLog();
    r.stage = SaveResult::Stage::None;
    r.saved = true;
    return r;
}

bool isLockTimeout(const QString &sqlState, int sqlCode, const QString &reason)
{
    // Where the engine names the lock time-out (a read-committed wait: "lock time-out on wait
    // transaction", SQL code -901). A repeatable-read wait that runs out is reported as the same
    // update conflict as one lost after the other committed; ConflictRetry tells them by the time.
    return sqlCode != -913 && dbaccess::isLockConflict(sqlState, sqlCode)
        && reason.contains(QLatin1String("lock time-out"), Qt::CaseInsensitive);
}

bool isLockTimeout(const SaveResult &r)
{
    return isLockTimeout(r.sqlState, r.sqlCode, r.reason);
}

bool isRetryableConflict(const QString &sqlState, int sqlCode, const QString &reason)
{
    const bool conflict = dbaccess::isLockConflict(sqlState, sqlCode)
        || reason.contains(QLatin1String("update conflicts"), Qt::CaseInsensitive);
    return conflict && !isLockTimeout(sqlState, sqlCode, reason);
}

bool isRetryableConflict(const SaveResult &r)
{
    return !r.saved && !r.deferred && isRetryableConflict(r.sqlState, r.sqlCode, r.reason);
}

ConflictRetry::ConflictRetry(const dbaccess::Connection &con)
{
    const dbaccess::ConnectionConfig &cfg = con.config();
    m_waitMs = cfg.waitOnLocks ? qint64(cfg.lockTimeout) * 1000 : 0;
    m_tryStartMs = QDateTime::currentMSecsSinceEpoch();
    m_deadlineMs = m_tryStartMs + m_waitMs + qint64(kConflictRetryMargin) * 1000;
}

bool ConflictRetry::again()
{
    // A try that waited the whole lock wait found the row still held. The engine counts the wait in
    // whole seconds and may end it up to a second early.
    const qint64 early = std::min<qint64>(1100, m_waitMs / 2);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_waitMs > 0 && now - m_tryStartMs >= m_waitMs - early)
        return false;
    // The pause grows and differs from workstation to workstation so that many of them do not meet
    // again at once.
    const int pause = 1 + int(QRandomGenerator::global()->bounded(2 + 4 * m_retries));
    if (now + pause >= m_deadlineMs)
        return false;
    QThread::msleep(static_cast<unsigned long>(pause));
    ++m_retries;
    m_tryStartMs = QDateTime::currentMSecsSinceEpoch();
    return true;
}

QString saveFailureText(const QString &message, const SaveResult &result)
{
    const QString reason = result.reason.trimmed();
    if (reason.isEmpty() || result.sqlState.startsWith(QLatin1String("23")) || message.contains(reason))
        return message;
    return message + QStringLiteral("\n\n") + reason;
}

QString saveFailureMessage(const SaveResult &r)
{
    if (lockConflict(r))
        return saveFailureText(kNotSaved + kLockConflict, r);
    if (r.stage == SaveResult::Stage::Apply && r.refused)
        return saveFailureText(
            kNotSaved + "Greska u snimanju!! Proverite da li ste definisali obavezna polja!!", r);
    return kNotSaved + r.reason;
}

int SnimiPodatke(Provider &provider, DataSet &list, const SaveHook &beforeApply)
{
    SaveScope scope; // the guard's reloads run once the message has been shown
    const SaveResult r = saveLists(DM_OD->SC_OD, {{provider, list}}, beforeApply);
    if (r.saved || r.deferred)
        return 0;
    failed(saveFailureMessage(r));
    return 1;
}

int SnimiZaglavljeIStavke(Provider &headerProvider, DataSet &header, Provider &itemsProvider, DataSet &items)
{
    SaveScope scope;
    const SaveResult r = saveLists(DM_OD->SC_OD, {{headerProvider, header}, {itemsProvider, items}});
    if (r.saved || r.deferred)
        return 0;
    if (lockConflict(r)) {
        failed(saveFailureMessage(r));
    } else if (r.stage == SaveResult::Stage::Apply && (r.list == 0 || r.list == 1)) {
        const bool zaglavlje = r.list == 0;
        const QString where = zaglavlje ? "Greska u zaglavlju dokumenta!!" : "Greska u stavkama dokumenta!!";
        const QString refused
            = zaglavlje ? "Greska prilikom snimanja zaglavlja!! " : "Greska prilikom snimanja stavki!! ";
        failed(r.refused ? saveFailureText(kNotSaved + where + refused, r) : kNotSaved + where + r.reason);
    } else {
        failed(kNotSaved + r.reason);
    }
    return 1;
}

int SnimiListe(const std::vector<std::pair<Provider *, DataSet *>> &lists)
{
    SaveScope scope;
    std::vector<SaveList> all;
    for (const auto &[provider, list] : lists)
        all.push_back({*provider, *list});
    const SaveResult r = saveLists(DM_OD->SC_OD, all);
    if (r.saved)
        return 0;
    // All or nothing: a transaction someone else holds open is not one this save may join.
    if (lockConflict(r))
        failed(saveFailureMessage(r));
    else
        failed(kNotSaved + (r.deferred ? QStringLiteral("Transakcija je vec otvorena.") : r.reason));
    return 1;
}

namespace {
ScaleReader g_scaleReader;
}

void reopen(dataset::DataSet &ds, const QString &param, const dbaccess::Value &v)
{
    ds.close();
    ds.setParam(param, v);
    ds.open();
}

void reopen(dataset::DataSet &ds, std::initializer_list<std::pair<QString, dbaccess::Value>> params)
{
    ds.close();
    for (const auto &[name, value] : params)
        ds.setParam(name, value);
    ds.open();
}

dbaccess::Value idOf(dataset::DataSet &ds, const dbaccess::Value &none)
{
    return ds.isActive() && !ds.isEmpty() ? ds.field("ID").value() : none;
}

void setScaleReader(ScaleReader reader) { g_scaleReader = std::move(reader); }

double ProcitajTezinu()
{
    GivesFocusBack back; // the scale's reading window is a window of its own
    try {
        if (!g_scaleReader)
            throw std::runtime_error("no scale reader");
        return g_scaleReader();
    } catch (...) {
        interaction().popup("Proverite da li je ispravno definisan komunikacioni port!!", kNoticeColour);
        return -1;
    }
}
