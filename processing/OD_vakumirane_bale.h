/*
 * Declares a screen where the period's dates select the rows of one data set, the grid shows them
 * and the export writes that grid.
 */
#pragma once
// The list of bales sent to vacuuming in a period, with its export.

#include "OD_OsnovnaPrazna.h"

class GridMenu;
class PeriodFilter;
class QDateEdit;
class QPushButton;
class QTabWidget;

namespace widgets {
class DataGrid;
}

class TfrmVakumiraneBale : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfrmVakumiraneBale(QWidget *owner = nullptr);
    ~TfrmVakumiraneBale() override;

    void FormCreate() override;
    void btnPregledClick();
    void Excel1Click();

    dataset::DataSet cdsPregled;

    QTabWidget *pcGlavni = nullptr;
    QWidget *tsPregled = nullptr;
    PeriodFilter *period = nullptr;
    // This editor, the next one and btnPregled are taken from period, which makes them; they are
    // null until then.
    QDateEdit *cxOdDatuma = nullptr;
    QDateEdit *cxDoDatuma = nullptr;
    QPushButton *btnPregled = nullptr;
    widgets::DataGrid *grdPregled = nullptr;
    GridMenu *pmExport = nullptr;
};
