#pragma once
// The shell's own screens: the rights editor, and the base form's rights row.

#include "ScreenCatalog.h"

std::vector<ScreenDeclaration> shellScreens();
