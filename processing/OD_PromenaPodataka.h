#pragma once
// Giving scanned bales another internal class (reclassification), opened from the RS1 scale.

#include "OD_OsnovnaPrazna.h"

class TfmPromenaPodataka : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmPromenaPodataka(QWidget *owner = nullptr);
    ~TfmPromenaPodataka() override;
};
