#pragma once
// The laboratory's screens, registered with the main window's menu under their class names.

void registerLabScreens();
