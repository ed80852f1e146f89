#include "WarehouseScreens.h"

#include "MG_UnosBalaMg.h"

std::vector<ScreenDeclaration> warehouseScreens()
{
    return {
        // Picking opens without a right of its own.
        declare<TfmUnosBalaMg>({.menu = menus::Obrada, .order = 30, .caption = "Picking",
            .handler = "dxBarLargeButton6Click", .mode = OpenMode::Modal}),
    };
}
