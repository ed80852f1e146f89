#pragma once
// The rights of the current role on one form, read into DM_OD->cdsProveraSelect. Below the main
// window and the base screens, which both load rights through it.

#include <QString>

// Loads the current role's rights (DM_OD->cdsProveraRole's ID_ROLE) for one program name.
void loadRoleRights(const QString &programName);
