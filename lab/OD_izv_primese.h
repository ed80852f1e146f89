#pragma once
// The foreign matter of a period as a pivot table: per day and parameter group the pieces and grams
// found, with the grade, sampling place, parameter, grower and bale barcode at hand in the filter
// area.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"

class PeriodFilter;
class QMenu;
class QPushButton;
class QTabWidget;

namespace widgets {
class PivotGrid;
}

class TfrmIzvPrimese : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfrmIzvPrimese(QWidget *owner = nullptr);
    ~TfrmIzvPrimese() override;

    void FormCreate() override;
    void btnPregledClick();
    // "Export u excel": the pivot table as shown, to a workbook the user names.
    bool Exportuexcel1Click();

    dataset::DataSet cdsIzvestaj;

    QTabWidget *cxPC = nullptr;
    PeriodFilter *period = nullptr; // deOdDatuma, deDoDatuma, btnPregled
    QPushButton *btnStampa = nullptr;
    widgets::PivotGrid *cxPivot = nullptr;
    QMenu *pmPivot = nullptr;
    QAction *Exportuexcel1 = nullptr;
};
