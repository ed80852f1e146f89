#pragma once
// The nicotine and sugar contents of a period: the live nicotine and sugar records as the entry
// screen wrote them, by date and time.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"

class PeriodFilter;
class QPushButton;
class QTabWidget;

namespace widgets {
class DataGrid;
}

class TOd_IzvNikotinSecer : public TfmOsnovnaPrazna
{
    Q_OBJECT

public:
    explicit TOd_IzvNikotinSecer(QWidget *owner = nullptr);
    ~TOd_IzvNikotinSecer() override;

    void FormCreate() override;
    void cxButton2Click();

    dataset::DataSet cdsIzvestaj;

    QTabWidget *cxPageControl1 = nullptr;
    PeriodFilter *period = nullptr; // cxOdDatuma, cxDoDatuma, cxButton2 ("Pregled")
    QPushButton *cxButton1 = nullptr;
    widgets::DataGrid *cxGrid1 = nullptr;
    GridMenu *pmExport = nullptr;
};
