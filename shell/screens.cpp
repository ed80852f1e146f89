// The screens the menu can open in this build. Screen libraries add theirs here.
#include "OD_glavna.h"
#include "SetupPrava.h"

void registerVeskScreens()
{
    registerScreen("TfrmSetupPrava", [](TfmGlavna *owner) -> QWidget * { return new TfrmSetupPrava(owner); });
}
