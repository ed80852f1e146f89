#pragma once
// Batches emptied from the silo into the press: their move to the next status, opened by the RS2 press.
// The list and the move are in SiloRules.h.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

class QPushButton;

namespace widgets {
class DataGrid;
}

class TfmPraznjenjeSilosa : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmPraznjenjeSilosa(QWidget *owner = nullptr);
    ~TfmPraznjenjeSilosa() override;

    void FormCreate() override;
    void cxSledecaBalaClick();

    // Batches whose status belongs to the press, applied by key.
    dataset::DataSet cdsAktivniBatchevi;
    dataset::Provider dspAktivniBatchevi{"MG_ZG"};

    widgets::DataGrid *cxGrid1 = nullptr;
    QPushButton *cxSledecaBala = nullptr;
    QPushButton *cxButton1 = nullptr;

private:
    void loadList();
};
