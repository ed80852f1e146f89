/*
 * Holds one reader function for the whole program; a call made before one is installed throws into
 * the same catch as a failing reader.
 */
#include "Scale.h"

#include "Interaction.h"

#include <stdexcept>

namespace {
ScaleReader g_scaleReader;
}

void setScaleReader(ScaleReader reader) { g_scaleReader = std::move(reader); }

double ProcitajTezinu()
{
    GivesFocusBack back; // the scale's reading window is a window of its own
    try {
        if (!g_scaleReader)
            throw std::runtime_error("no scale reader");
        return g_scaleReader();
    } catch (...) {
        interaction().popup("Proverite da li je ispravno definisan komunikacioni port!!", kNoticeColour);
        return -1;
    }
}
