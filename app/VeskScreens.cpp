/*
 * Joins six libraries' screen declarations into one list, rebuilt on each call, for both
 * installation and rights rows.
 */
#include "VeskScreens.h"

#include "BlendScreens.h"
#include "LabScreens.h"
#include "ProcessingScreens.h"
#include "SetupScreens.h"
#include "ShellScreens.h"
#include "WarehouseScreens.h"

std::vector<ScreenDeclaration> veskScreens()
{
    std::vector<ScreenDeclaration> all;
    // Initializer list elements are const, so area is a copy whose declarations can be moved out.
    for (std::vector<ScreenDeclaration> area :
         {setupScreens(), processingScreens(), warehouseScreens(), blendScreens(), labScreens(), shellScreens()})
        for (ScreenDeclaration &d : area)
            all.push_back(std::move(d));
    return all;
}

void installVeskScreens() { installScreens(veskScreens()); }

std::vector<RightsRow> veskRightsRows() { return rightsRows(veskScreens()); }
