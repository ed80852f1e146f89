/*
 * Hands one or more lists to saveLists on the shared DM_OD->SC_OD connection and turns the
 * SaveResult into 0 or 1, showing the failure message before returning 1. The routines differ on a
 * deferred save: the one-list and the header-and-items forms count it as success, while SnimiListe
 * counts it as a failure.
 */
#include "Od_funkcije.h"

#include "Interaction.h"
#include "OD_DM.h"

using dataset::DataSet;
using dataset::Provider;

namespace {

void failed(const QString &text)
{
    interaction().error(text);
}

const QString kNotSaved = QStringLiteral("Dokument nije snimljen!! ");

bool lockConflict(const SaveResult &r)
{
    return dbaccess::isLockConflict(r.sqlState, r.sqlCode);
}

} // namespace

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
    // Tested before the stage, so that a lock conflict gets its own message and is not blamed on
    // the header or the items.
    if (lockConflict(r)) {
        failed(saveFailureMessage(r));
    } else if (r.stage == SaveResult::Stage::Apply && (r.list == 0 || r.list == 1)) {
        // r.list is the position in the braces passed to saveLists above: 0 is the header, 1 the
        // items. Swapping the two there would swap these messages.
        const bool zaglavlje = r.list == 0;
        const QString where = zaglavlje ? "Greska u zaglavlju dokumenta!!" : "Greska u stavkama dokumenta!!";
        const QString refused
            = zaglavlje ? "Greska prilikom snimanja zaglavlja!! " : "Greska prilikom snimanja stavki!! ";
        // A refused items list passes "Dokument nije snimljen!! Greska u stavkama dokumenta!!
        // Greska prilikom snimanja stavki!! " to saveFailureText; an error that is not a refusal
        // puts r.reason straight after the second sentence.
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
