#pragma once
// The warehouse's screens, each declared once.

#include "ScreenCatalog.h"

std::vector<ScreenDeclaration> warehouseScreens();
