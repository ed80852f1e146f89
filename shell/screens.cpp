// The screens the menu can open in this build. Screen libraries add theirs here.
#include "OD_glavna.h"

void registerVeskScreens()
{
}
