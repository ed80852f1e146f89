#pragma once
// The program's screens: every screen library's declarations, gathered in one list.

#include "ScreenCatalog.h"

std::vector<ScreenDeclaration> veskScreens();
// Installs them with the shell, before the main window is made (the program start, screen tests).
void installVeskScreens();
// The rights rows they need in TROLE_NAZIV_FORME.
std::vector<RightsRow> veskRightsRows();
