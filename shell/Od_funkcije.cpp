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

#include <exception>
#include <vector>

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
            interaction().error(QString::fromUtf8(e.what()));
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

void rollbackQuietly(dbaccess::Connection &con)
{
    try {
        con.rollback();
    } catch (const std::exception &) {
        // The transaction is gone either way; the failure that led here is what the user sees.
    }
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

int SnimiPodatke(Provider &provider, DataSet &list)
{
    SaveScope scope;
    dbaccess::Connection &con = DM_OD->SC_OD;
    try {
        postPending(list);
        const bool haveChanges = list.hasChanges();
        // Someone else's transaction is open: that caller writes and commits.
        if (con.inTransaction())
            return 0;
        con.startTransaction(dbaccess::Isolation::RepeatableRead);
        try {
            if (haveChanges) {
                const dataset::ApplyResult r = provider.applyUpdates(con, list);
                if (!r.ok())
                    throw dbaccess::DbError("Greska u snimanju!! Proverite da li ste definisali obavezna polja!!");
            }
            con.commit();
        } catch (...) {
            rollbackQuietly(con);
            throw;
        }
        list.mergeChangeLog();
        return 0;
    } catch (const dbaccess::DbError &e) {
        failed("Dokument nije snimljen!! " + e.text());
    } catch (const std::exception &e) {
        failed("Dokument nije snimljen!! " + QString::fromUtf8(e.what()));
    }
    return 1;
}

int SnimiZaglavljeIStavke(Provider &headerProvider, DataSet &header, Provider &itemsProvider, DataSet &items)
{
    SaveScope scope;
    dbaccess::Connection &con = DM_OD->SC_OD;
    try {
        postPending(header);
        postPending(items);
        if (con.inTransaction())
            return 0;
        con.startTransaction(dbaccess::Isolation::RepeatableRead);
        auto applyPart = [&](Provider &p, DataSet &ds, const QString &where, const QString &refused) {
            QString problem;
            try {
                if (ds.hasChanges()) {
                    const dataset::ApplyResult r = p.applyUpdates(con, ds);
                    if (!r.ok())
                        problem = refused;
                }
            } catch (const dbaccess::DbError &e) {
                problem = e.text();
            } catch (const std::exception &e) {
                problem = QString::fromUtf8(e.what());
            }
            if (problem.isEmpty())
                return true;
            rollbackQuietly(con);
            failed("Dokument nije snimljen!! " + where + problem);
            return false;
        };
        if (!applyPart(headerProvider, header, "Greska u zaglavlju dokumenta!!",
                       "Greska prilikom snimanja zaglavlja!! "))
            return 1;
        if (!applyPart(itemsProvider, items, "Greska u stavkama dokumenta!!", "Greska prilikom snimanja stavki!! "))
            return 1;
        try {
            con.commit();
        } catch (...) {
            rollbackQuietly(con);
            throw;
        }
        header.mergeChangeLog();
        items.mergeChangeLog();
        return 0;
    } catch (const dbaccess::DbError &e) {
        rollbackQuietly(con);
        failed("Dokument nije snimljen!! " + e.text());
    } catch (const std::exception &e) {
        rollbackQuietly(con);
        failed("Dokument nije snimljen!! " + QString::fromUtf8(e.what()));
    }
    return 1;
}

int SnimiListe(const std::vector<std::pair<Provider *, DataSet *>> &lists)
{
    SaveScope scope;
    dbaccess::Connection &con = DM_OD->SC_OD;
    try {
        for (const auto &[provider, list] : lists)
            postPending(*list);
        con.startTransaction(dbaccess::Isolation::RepeatableRead); // refuses a transaction already open
        try {
            for (const auto &[provider, list] : lists) {
                if (!list->isActive() || !list->hasChanges())
                    continue;
                const dataset::ApplyResult r = provider->applyUpdates(con, *list);
                if (!r.ok())
                    throw dbaccess::DbError(r.error);
            }
            con.commit();
        } catch (...) {
            rollbackQuietly(con);
            throw;
        }
        // Only now: a failure before the commit leaves every list as it was.
        for (const auto &[provider, list] : lists)
            if (list->isActive())
                list->mergeChangeLog();
        return 0;
    } catch (const dbaccess::DbError &e) {
        failed("Dokument nije snimljen!! " + e.text());
    } catch (const std::exception &e) {
        failed("Dokument nije snimljen!! " + QString::fromUtf8(e.what()));
    }
    return 1;
}

namespace {
ScaleReader g_scaleReader;
}

void setScaleReader(ScaleReader reader) { g_scaleReader = std::move(reader); }

double ProcitajTezinu()
{
    try {
        if (!g_scaleReader)
            throw std::runtime_error("no scale reader");
        return g_scaleReader();
    } catch (...) {
        interaction().popup("Proverite da li je ispravno definisan komunikacioni port!!", kNoticeColour);
        return -1;
    }
}
