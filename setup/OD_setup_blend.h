#pragma once
// The blend designations (OD_OZNAKA_BLENDA). Opened modally.

#include "QEL_osnovna_setup.h"

class TfmSetupBlend : public TfmOsnovna__Setup
{
    Q_OBJECT

public:
    explicit TfmSetupBlend(QWidget *owner = nullptr);
};
