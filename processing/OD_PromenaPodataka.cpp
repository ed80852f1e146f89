/*
 * Adds nothing to the base screen but a window title.
 */
#include "OD_PromenaPodataka.h"

TfmPromenaPodataka::TfmPromenaPodataka(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setWindowTitle("Promena podataka");
}

TfmPromenaPodataka::~TfmPromenaPodataka() = default;
