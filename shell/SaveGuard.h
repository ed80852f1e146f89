#pragma once
// The per-row guard of a screen's provider: rows the user may not add, change or delete are not
// written (counted as handled), the user is told why, and the screen's list is read again from the
// server once the save is over, which drops the refused change.

#include "dataset/provider.h"
#include "savecore/rights.h"

class SaveGuard
{
public:
    SaveGuard(const ScreenRights *rights, dataset::DataSet *list, bool reloadList = true);
    // Installs the guard as the provider's before-update hook.
    void install(dataset::Provider &provider);
    dataset::Provider::Action check(const dataset::Change &change);

private:
    const ScreenRights *m_rights;
    dataset::DataSet *m_list;
    bool m_reload;
};
