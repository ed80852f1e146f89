/*
 * Gives the screen catalogue its single blend entry, the recipe editor, under the Obrada menu,
 * behind a separator.
 */
#include "BlendScreens.h"

#include "OD_RecepturaBlenda.h"

std::vector<ScreenDeclaration> blendScreens()
{
    return {
        declare<TOD_DefinisanjeReceptureBlenda>({.menu = menus::Obrada, .order = 60, .caption = "Receptura blenda",
            .separatorBefore = true, .handler = "RecepturaBlendaClick",
            .programName = "OD_DefinisanjeReceptureBlenda"}),
    };
}
