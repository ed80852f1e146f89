#pragma once
// Batches emptied from the silo into the press: their move to the next status, opened by the RS2 press.

#include "OD_OsnovnaPrazna.h"

class TfmPraznjenjeSilosa : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmPraznjenjeSilosa(QWidget *owner = nullptr);
    ~TfmPraznjenjeSilosa() override;
};
