#pragma once
// The residual stem analyses of a period: one row per analysis with its five sieve fractions, the
// total stem share of fractions A to C, and under the list the standard deviation, average, minimum
// and maximum of every measured column.

#include "LabReportScreen.h"
#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"

class PeriodFilter;
class QPushButton;
class QTabWidget;

namespace widgets {
class DataGrid;
}

class TOD_IzvRebroUListu : public TfmOsnovnaPrazna
{
    Q_OBJECT

public:
    explicit TOD_IzvRebroUListu(QWidget *owner = nullptr);
    ~TOD_IzvRebroUListu() override;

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
