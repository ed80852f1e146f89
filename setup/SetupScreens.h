#pragma once
// The master-data set-up screens, each declared once.

#include "ScreenCatalog.h"

std::vector<ScreenDeclaration> setupScreens();
