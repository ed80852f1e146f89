#pragma once
// The internal classes (TSISTEMMAGACIN) of the tobacco type valid for processing.

#include "QEL_osnovna_setup.h"

class TfmSetupInternihKlase : public TfmOsnovna__Setup
{
    Q_OBJECT

public:
    explicit TfmSetupInternihKlase(QWidget *owner = nullptr);
};
