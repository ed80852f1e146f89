#pragma once
// Bales sent to the vacuum chamber: the scanning screen opened from the RS1 scale. Each accepted scan
// writes its row at once; the weight is written by another program and read back when the line's
// events tell it was written (every second when they cannot be had). The rules are in BaleRules.h.

#include "BaleRules.h"
#include "OD_OsnovnaPrazna.h"

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace widgets {
class DataGrid;
}

class TfmVakumiranje : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    // The screen has no rights of its own: the screen that opens it copies its flags into it.
    explicit TfmVakumiranje(QWidget *owner = nullptr);
    ~TfmVakumiranje() override;

    void cxBarCodeKeyPress();
    void cxSnimiClick();
    void cxButton2Click();
    void Timer1Timer();

    dataset::DataSet cdsVakumiranje;
    dataset::Provider dspVakumiranje{"OD_VAKUMIRANJE"};

    QTabWidget *pcGlavni = nullptr;
    QLineEdit *cxBarCode = nullptr;
    QPushButton *cxButton1 = nullptr;
    QPushButton *cxButton2 = nullptr;
    QPushButton *cxSnimi = nullptr;
    widgets::DataGrid *cxGrid1 = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void resetBox();
    // Timer1 runs while the row is re-read and events do not tell of its changes.
    void followLine();
    void greska(const std::exception &e);

    dbaccess::Connection *m_con = nullptr;
    SaveGuard m_guard;
    // The current row is re-read (stopped by an error until the next accepted bale).
    bool m_rereading = true;
};
