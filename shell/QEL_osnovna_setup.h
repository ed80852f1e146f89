#pragma once
// The generic set-up screen: one list in a grid, a search strip, a tab of editors for the current row
// and the add / change / delete / save buttons.

#include "OD_OsnovnaPrazna.h"
#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class SetupButtons;
namespace widgets { class DataGrid; }

class TfmOsnovna__Setup : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmOsnovna__Setup(QWidget *owner = nullptr);
    ~TfmOsnovna__Setup() override;

    // The creation handler: fills cbFilter with the list's text and integer fields. A set-up screen
    // calls it once its list is declared (and opened).
    void FormCreate() override;
    bool escCloses() const override { return true; }

    // Search (Enter in edTekst, btTrazi) and its filter rules.
    void edTekstKeyEnter();
    void btTraziClick();
    // One handler for every button of the strip.
    void ButtonClick(QPushButton *button);

    // The list: the set-up screen sets the statement of dset (the SQL of cds) and the table of dsp.
    dataset::DataSet cds;
    dataset::Provider dsp;

    widgets::DataGrid *cxGrid = nullptr;
    QComboBox *cbFilter = nullptr;
    QLineEdit *edTekst = nullptr;
    QPushButton *btTrazi = nullptr;
    QWidget *dbNG = nullptr;
    QCheckBox *cxFilter = nullptr;
    QCheckBox *cxNacinPretrage = nullptr;
    QTabWidget *tabs = nullptr;
    QWidget *tsOsnovniPodaci = nullptr;
    QFormLayout *osnovniLayout = nullptr; // where each set-up screen puts its editors
    QPushButton *btDodaj = nullptr;
    QPushButton *btIzmeni = nullptr;
    QPushButton *btObrisi = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btPonisti = nullptr;
    QPushButton *cxButton10 = nullptr;
    QPushButton *btIzlaz = nullptr;
    QPushButton *btStampa = nullptr;
    QPushButton *btFunkcije = nullptr;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void showFilterState();
    bool tryFilter(const QString &expr);

    std::unique_ptr<SaveGuard> m_guard;
    SetupButtons *m_strip = nullptr; // a child of the screen
};
