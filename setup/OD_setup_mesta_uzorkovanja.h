#pragma once
// The sampling places of the laboratory (OD_M_UZORKA).

#include "QEL_osnovna_setup.h"

class TOD_SetupMestaUzorkovanja : public TfmOsnovna__Setup
{
    Q_OBJECT

public:
    explicit TOD_SetupMestaUzorkovanja(QWidget *owner = nullptr);
};
