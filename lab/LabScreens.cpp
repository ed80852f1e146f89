#include "LabScreens.h"

#include "OD_glavna.h"

void registerLabScreens()
{
    // Each lab screen adds its factory here as it is built.
}
