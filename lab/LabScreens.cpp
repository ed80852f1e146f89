#include "LabScreens.h"

#include "OD_Hearson.h"
#include "OD_IzvHearson.h"
#include "OD_glavna.h"

void registerLabScreens()
{
    // Each lab screen adds its factory here as it is built.
    registerScreen("TfrmHearson", [](TfmGlavna *owner) { return createForm<TfrmHearson>(owner); });
    registerScreen("TfrmIzvHerason", [](TfmGlavna *owner) { return createForm<TfrmIzvHerason>(owner); });
}
