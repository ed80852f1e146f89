#pragma once
// The blend recipes' screens, each declared once.

#include "ScreenCatalog.h"

std::vector<ScreenDeclaration> blendScreens();
