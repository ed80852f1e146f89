#pragma once
// The rights of the current role on one form, read into DM_OD->cdsProveraSelect. Below the main
// window and the base screens, which both load rights through it.

#include "savecore/rights.h"

#include <QString>

// Loads the current role's rights (DM_OD->cdsProveraRole's ID_ROLE) for one program name.
void loadRoleRights(const QString &programName);

// The right an action of a screen needs: to add, to change or to delete.
enum class Right { Insert, Update, Delete };

bool hasRight(const ScreenRights &rights, Right right);
// What a screen tells the user whose role lacks the right for an action.
QString noRightText(Right right);
// The test at the start of an action that writes outside the save guard's lists: false (after the
// user is told why) when the screen's flags lack the right, and the action then writes nothing.
bool requireRight(const ScreenRights &rights, Right right);
