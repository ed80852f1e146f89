#pragma once
// Bales of the TP line taken by barcode and weight: a scanned barcode is refused when it was ever
// taken, else optionally given its internal class, weighed and written at once. The second tab lists
// the bales of a period and exports them. The rules are in TpIntakeRules.h.

#include "OD_OsnovnaPrazna.h"

class GridMenu;
class PeriodFilter;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace widgets {
class DataGrid;
}

class TfmPrijemBalaUObradu_TP : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmPrijemBalaUObradu_TP(QWidget *owner = nullptr);
    ~TfmPrijemBalaUObradu_TP() override;

    void FormCreate() override;
    void cxBarkodKeyPress();
    void cxIntKlasaKeyPress();
    void cbInterneKlasePropertiesChange();
    void cxButton1Click();
    void Export1Click();

    dataset::DataSet cds;
    dataset::Provider dsp{"OD_OBRADA_TP"};
    dataset::DataSet cdsPregled;

    QTabWidget *pcGlavni = nullptr;
    QWidget *tsUnos = nullptr;
    QWidget *tsPregled = nullptr;
    QLineEdit *cxBarkod = nullptr;
    QCheckBox *cbInterneKlase = nullptr;
    QLabel *lblIntKlasa = nullptr;
    QLineEdit *cxIntKlasa = nullptr;
    widgets::DataGrid *cxGrid1 = nullptr;
    PeriodFilter *period = nullptr;
    QDateEdit *cxOdDatuma = nullptr;
    QDateEdit *cxDoDatuma = nullptr;
    QPushButton *cxButton1 = nullptr;
    QPushButton *cxButton2 = nullptr;
    widgets::DataGrid *cxGrid2 = nullptr;
    GridMenu *pmPregled = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void weighAndWrite();
    void focusBarkod();

    dbaccess::Connection *m_con = nullptr;
};
