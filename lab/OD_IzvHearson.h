#pragma once
// The report of the oven moisture tests: every line of a method's tests in a period, with the
// standard deviation of the Hearson moisture under the list, and the statistics per shift, blend and
// grade below it.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"

class PeriodFilter;
class QComboBox;
class QPushButton;

namespace widgets {
class DataGrid;
}

class TfrmIzvHerason : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfrmIzvHerason(QWidget *owner = nullptr);
    ~TfrmIzvHerason() override;

    void FormCreate() override;
    void btnPregledClick();

    dataset::DataSet cdsVrsteMerenja;
    dataset::DataSet cdsIzvestaj;
    dataset::DataSet cdsDevijacija;

    PeriodFilter *period = nullptr; // deOdDatuma, deDoDatuma, btnPregled
    QComboBox *cxVrsteMerenja = nullptr;
    QPushButton *btnStampa = nullptr;
    widgets::DataGrid *cxIzvestaj = nullptr;
    widgets::DataGrid *cxDevijacija = nullptr;

private:
    void defineData();
    void buildUi();
    void fillMethods();
    void cxIzvestajAfterSummary();

    dbaccess::Connection *m_con = nullptr;
    int m_sumH = -1, m_sumM = -1, m_sumH2 = -1, m_sumM2 = -1, m_count = -1; // footer summaries
};
