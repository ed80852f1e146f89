#include "ShellScreens.h"

#include "OD_IstorijaIzmena.h"
#include "OD_OsnovnaPrazna.h"
#include "SetupPrava.h"

std::vector<ScreenDeclaration> shellScreens()
{
    using M = OpenMode;
    return {
        declare<TfrmSetupPrava>({.menu = menus::Ostalo, .order = 10, .caption = "Izmena prava",
            .handler = "bbIzmenaPravaClick", .programName = "frmSetupPrava", .rightsCaption = "Prava korisnika",
            .mode = M::MdiMaximized}),
        declare<TfrmIstorijaIzmena>({.menu = menus::Ostalo, .order = 20, .caption = "Istorija izmena",
            .handler = "bbIstorijaIzmenaClick", .programName = "frmIstorijaIzmena", .mode = M::MdiMaximized}),
        // Not in the menu: the screens built on the base form without a creation handler of their own
        // take its rights.
        declare<TfmOsnovnaPrazna>({.programName = "fmOsnovnaPrazna", .rightsCaption = "Osnovna forma"}),
    };
}
