#pragma once
// The processing line's screens, each declared once.

#include "ScreenCatalog.h"

std::vector<ScreenDeclaration> processingScreens();
