#pragma once
// The lamina degradation results of a period: one row per sample with its five fraction quantities
// and their shares, and under the list the standard deviation, average, minimum and maximum of every
// share.

#include "LabReportScreen.h"
#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"

class PeriodFilter;
class QPushButton;
class QTabWidget;

namespace widgets {
class DataGrid;
}

class TOD_IzvDegradacijaLista : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TOD_IzvDegradacijaLista(QWidget *owner = nullptr);
    ~TOD_IzvDegradacijaLista() override;

    void FormCreate() override;
    void cxButton2Click();

    dataset::DataSet cdsIzvestaj;

    QTabWidget *cxPageControl1 = nullptr;
    PeriodFilter *period = nullptr; // cxOdDatuma, cxDoDatuma, cxButton2 ("Pregled")
    QPushButton *cxButton1 = nullptr;
    widgets::DataGrid *cxGrid1 = nullptr;
    GridMenu *pmExport = nullptr;

private:
    std::unique_ptr<labreport::SieveFooter> m_footer;
};
