/*
 * Sets the window title; TfmOsnovna_prazna supplies the rest of the screen.
 */
#include "OD_Vakumiranje.h"

TfmVakumiranje::TfmVakumiranje(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setWindowTitle("Vakumiranje  bala");
}

TfmVakumiranje::~TfmVakumiranje() = default;
