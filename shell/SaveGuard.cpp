/*
 * Decides for each changed row whether the provider may write it, by testing the screen's insert,
 * update or delete right against the kind of change. A refused row is skipped with a message, and
 * the re-reading of the list is handed to afterSave.
 */
#include "SaveGuard.h"

#include "Interaction.h"
#include "savecore/save.h"

#include <exception>

using dataset::Change;
using dataset::DataSet;
using dataset::Provider;
using dataset::UpdateKind;

SaveGuard::SaveGuard(const ScreenRights *rights, DataSet *list, bool reloadList)
    : m_rights(rights), m_list(list), m_reload(reloadList)
{
}

void SaveGuard::install(Provider &provider)
{
    // The hook captures this, so the guard must live as long as the provider can call it.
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
        // The copied pointer keeps the postponed work independent of the guard; the list itself
        // must still exist when it runs.
        DataSet *list = m_list;
        afterSave([list] {
            try {
                if (!list->isActive())
                    return;
                if (list->hasChanges()) {
                    list->close();
                    list->open();
                } else {
                    list->refresh();
                }
            } catch (const std::exception &e) {
                interaction().error(dbaccess::errorText(e));
            }
        });
    }
    return Provider::Action::Skip;
}
