#pragma once
// The sub-grades of raw tobacco (TSISTEMPODSORTA), a list the warehouse program shares.

#include "QEL_osnovna_setup.h"

class TfmSetupPodsorte : public TfmOsnovna__Setup
{
    Q_OBJECT

public:
    explicit TfmSetupPodsorte(QWidget *owner = nullptr);
};
