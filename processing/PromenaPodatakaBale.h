#pragma once
// Giving scanned bales another internal class (reclassification), opened from the RS1 scale: each
// scan adds a row with the bale's class, the operator chooses the new class in the grid, and the save
// writes the rows and changes the bales' class in one transaction. "Stampaj" previews the bale's
// label. The rules are in BaleRules.h.

#include "BaleRules.h"
#include "OD_OsnovnaPrazna.h"

class QLineEdit;
class QPushButton;

namespace widgets {
class DataGrid;
}

class TfmPromenaPodataka : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmPromenaPodataka(QWidget *owner = nullptr);
    ~TfmPromenaPodataka() override;

    void cxBarCodeKeyPress();
    void cxButton1Click();
    void cxSnimiClick();
    void cxButton2Click();
    void cxButton3Click();

    dataset::DataSet cdsReklas;
    dataset::Provider dspReklas{"TBALA_REKLAS"};
    // The classes of the tobacco type of the bale scanned last.
    dataset::DataSet cdsKlase;

    QLineEdit *cxBarCode = nullptr;
    QPushButton *cxButton1 = nullptr;
    QPushButton *cxSnimi = nullptr;
    QPushButton *cxButton2 = nullptr;
    QPushButton *cxButton3 = nullptr;
    widgets::DataGrid *cxGrid2 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void otvori();

    dbaccess::Connection *m_con = nullptr;
};
