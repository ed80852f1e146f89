#pragma once
// Bales sent to the vacuum chamber: the scanning screen opened from the RS1 scale.

#include "OD_OsnovnaPrazna.h"

class TfmVakumiranje : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    // The screen has no rights of its own: the screen that opens it copies its flags into it.
    explicit TfmVakumiranje(QWidget *owner = nullptr);
    ~TfmVakumiranje() override;
};
