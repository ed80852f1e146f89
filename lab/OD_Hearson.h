#pragma once
// Oven moisture tests: the test header with its readings, one line per tray with the weights before
// and after drying (the moisture computed as the user types), the overview with the lines of its
// current test and their chart, edit, delete and the printed oven form.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <QString>

class GridMenu;
class PeriodFilter;
class QPushButton;
class QTabWidget;

namespace widgets {
class ChartView;
class DataGrid;
class DbDateEdit;
class DbDateTimeEdit;
class DbLookupCombo;
class DbNumberEdit;
} // namespace widgets

class TfrmHearson : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfrmHearson(QWidget *owner = nullptr);
    ~TfrmHearson() override;

    void FormCreate() override;

    // Handlers (the buttons, menus and keys call these).
    void btNoviDocClick();
    void btSnimiClick();
    void btStampajClick();   // the test being edited
    void cxButton1Click();   // the overview's current test
    void btnPregledClick();
    void Izmeni1Click();
    void Obrisi1Click();
    void edtVlagaStopKeyPress();

    // The test being edited and its lines.
    dataset::DataSet cdsHearson;
    dataset::DataSet cdsHearsonStavke;
    dataset::Provider dspHearson{"OD_HEARSON"};
    dataset::Provider dspHearsonStavke{"OD_HEARSON_STAVKE"};
    // Overview and the lines of its current test.
    dataset::DataSet cdsZaglavlje;
    dataset::DataSet cdsStavke;
    // Lists.
    dataset::DataSet qSmene;
    dataset::DataSet cdsVrstaMerenja;
    // Print data.
    dataset::DataSet cdsStampaHearson;
    dataset::DataSet cdsStampaHearsonStavke;

    QTabWidget *cxPC = nullptr;
    QTabWidget *cxPCPolja = nullptr;
    QPushButton *btNoviDoc = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btStampaj = nullptr;
    QPushButton *btFunkcije = nullptr;

    widgets::DbLookupCombo *cxDBLookupComboBox1 = nullptr;
    widgets::DbDateEdit *cxDatum = nullptr;
    widgets::DbNumberEdit *cxDBTextEdit1 = nullptr;
    widgets::DbDateTimeEdit *deStart = nullptr;
    widgets::DbNumberEdit *edtPritisakStart = nullptr;
    widgets::DbNumberEdit *edtTempStart = nullptr;
    widgets::DbNumberEdit *edtVlagaStart = nullptr;
    widgets::DbDateTimeEdit *deStop = nullptr;
    widgets::DbNumberEdit *edtPritisakStop = nullptr;
    widgets::DbNumberEdit *edtTempStop = nullptr;
    widgets::DbNumberEdit *edtVlagaStop = nullptr;
    widgets::DataGrid *cxStavke = nullptr;

    PeriodFilter *period = nullptr; // cxOdDatuma, cxDoDatuma, btnPregled
    QPushButton *cxButton1 = nullptr;
    GridMenu *pmIzmena = nullptr;   // PM_izmena of the overview
    widgets::DataGrid *cxPregledZaglavlje = nullptr;
    widgets::DataGrid *cxPregledStavke = nullptr;
    widgets::ChartView *cxDijagram = nullptr;

    // What the next new line takes over (the line the cursor left).
    QString carriedGrade() const { return m_grade; }
    double carriedTarget() const { return m_target; }

private:
    void buildUi();
    void defineData();
    void cdsHearsonNewRecord(dataset::DataSet &ds);
    void cdsHearsonStavkeNewRecord(dataset::DataSet &ds);
    void cdsHearsonID_VRSTE_MERChange();
    void cdsHearsonStavkeFieldChange(dataset::Field &f);
    void cdsHearsonStavkeAfterScroll();
    void cdsZaglavljeAfterScroll();
    bool cxStavkeEnter(const QString &field);
    void gradeLookup(const QString &text);
    void stampaj(const dbaccess::Value &id);
    void showError(const QString &prefix, const std::exception &e);
    dbaccess::Connection &con() const { return *m_con; }

    dbaccess::Connection *m_con = nullptr;
    QString m_grade;
    double m_target = 0;
    bool m_applying = false;   // writing the formulas' results
    bool m_newLine = false;    // inside a new line's defaults
    bool m_gradeTyped = false; // a grade was typed into the cell and awaits its lookup
};
