// The screens the menu can open in this build. Screen libraries add theirs here.
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "pondix.h"
#include "SetupPrava.h"
#include "OD_RecepturaBlenda.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_setup_grade.h"
#include "LabScreens.h"
#include "MG_UnosBalaMg.h"

void registerVeskScreens()
{
    // Weights come from the scale library, which the program links at load time.
    setScaleReader([] { return MerenjeTezine(1, DM_OD ? &DM_OD->SC_OD : nullptr); });
    registerBlendScreens();
    registerProcessingScreens();
    registerSetupScreens();
    registerLabScreens();
    registerWarehouseScreens();
    registerScreen("TfrmSetupPrava", [](TfmGlavna *owner) -> QWidget * { return new TfrmSetupPrava(owner); });
}
