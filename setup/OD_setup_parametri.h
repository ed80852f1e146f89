#pragma once
// The measuring parameters of foreign matter (OD_PARAMETRI_MER of the kind PRIMESE).

#include "QEL_osnovna_setup.h"

class TfmSetupParametri : public TfmOsnovna__Setup
{
    Q_OBJECT

public:
    explicit TfmSetupParametri(QWidget *owner = nullptr);
};
