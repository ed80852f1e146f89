#pragma once
// The row of system parameters, edited in place on the data module's shared list, so that the
// processing screens take saved values at once.

#include "OD_OsnovnaPrazna.h"

#include "dataset/provider.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class SetupButtons;

class TfmSystem : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmSystem(QWidget *owner = nullptr);
    // Changes not saved are dropped from the shared list with the screen.
    ~TfmSystem() override;

    void ButtonClick(QPushButton *button);

    // Writes DM_OD's cdsSystemOD back to its table.
    dataset::Provider dspSystemOD{"SYSTEM_OD"};

    QTabWidget *cxPageControl1 = nullptr;
    QWidget *tsObradaDuvana = nullptr;
    QLineEdit *cxKONT_BL_PROIZ = nullptr;
    QCheckBox *cxEXT_MR_TEZINE = nullptr;
    QTimeEdit *cxSTART_RADNI_DAN = nullptr;
    QPushButton *btDodaj = nullptr;
    QPushButton *btIzmeni = nullptr;
    QPushButton *btObrisi = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btPonisti = nullptr;
    QPushButton *cxButton10 = nullptr;
    QPushButton *btIzlaz = nullptr;

private:
    SetupButtons *m_strip = nullptr; // a child of the screen
};
