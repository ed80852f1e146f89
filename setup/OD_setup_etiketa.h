#pragma once
// The label set-up of finished cases (OD_ETIKETE_GP); the press uses the active row. Opened modally.

#include "QEL_osnovna_setup.h"

class TfmSetupEtikete : public TfmOsnovna__Setup
{
    Q_OBJECT

public:
    explicit TfmSetupEtikete(QWidget *owner = nullptr);
};
