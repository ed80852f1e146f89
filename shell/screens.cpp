// The screens the menu can open in this build. Screen libraries add theirs here.
#include "OD_glavna.h"
#include "SetupPrava.h"
#include "OD_RecepturaBlenda.h"
#include "OD_OtvaranjeBatcha.h"

void registerVeskScreens()
{
    registerBlendScreens();
    registerProcessingScreens();
    registerScreen("TfrmSetupPrava", [](TfmGlavna *owner) -> QWidget * { return new TfrmSetupPrava(owner); });
}
