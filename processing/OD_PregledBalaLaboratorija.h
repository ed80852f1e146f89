#pragma once
// The review of the finished cases of a period: unblocking them, setting their case status, deleting
// a case. The list and the delete's checks are in CaseReviewRules.h.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

class GridMenu;
class PeriodFilter;
class QDateEdit;
class QPushButton;

namespace widgets {
class DataGrid;
}

class TfrmPregledKutijaDuvana : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfrmPregledKutijaDuvana(QWidget *owner = nullptr);
    ~TfrmPregledKutijaDuvana() override;

    void FormCreate() override;
    void cxPregledClick();
    void btSnimiClick();
    void Obrisi1Click();

    // The cases of the period, applied by key; only BLOKIRAJ, STATUS and DELETED change.
    dataset::DataSet cdsPregled;
    dataset::Provider dspPregled{"OD_OBRADA_GP"};

    PeriodFilter *period = nullptr;
    QDateEdit *cxOdDatuma = nullptr;
    QDateEdit *cxDoDatuma = nullptr;
    QPushButton *cxPregled = nullptr;
    QPushButton *btSnimi = nullptr;
    widgets::DataGrid *cxGrid1 = nullptr;
    GridMenu *pmGrid = nullptr;

private:
    SaveGuard m_guard;
};
