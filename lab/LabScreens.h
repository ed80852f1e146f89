#pragma once
// The laboratory's screens, each declared once.

#include "ScreenCatalog.h"

std::vector<ScreenDeclaration> labScreens();
