#include "OD_PraznjenjeSilosa.h"

TfmPraznjenjeSilosa::TfmPraznjenjeSilosa(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setWindowTitle("Praznjenje silosa");
}

TfmPraznjenjeSilosa::~TfmPraznjenjeSilosa() = default;
