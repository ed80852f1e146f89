#pragma once
// Opening a processing batch for an active blend recipe: the new batch, the recipe's search, the
// overview of a period with edit and delete. The rules are in BatchRules.h.

#include "BatchRules.h"
#include "OD_OsnovnaPrazna.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class PeriodFilter;

namespace widgets {
class DataGrid;
class DbCheckBox;
class DbDateEdit;
class DbDateTimeEdit;
class DbEdit;
class DbLookupCombo;
class DbNumberEdit;
} // namespace widgets

class TfmOtvaranjeBatcha : public TfmOsnovnaPrazna
{
    Q_OBJECT

public:
    // The most characters "Napomena" takes (MG_ZG.OPIS).
    static constexpr int kNapomenaMaxLength = 150;

    explicit TfmOtvaranjeBatcha(QWidget *owner = nullptr);
    ~TfmOtvaranjeBatcha() override;

    void FormCreate() override;

    void btNoviDocClick();
    void cxBlendKeyPress();
    void btSnimiClick();
    void cxButton2Click();
    void Izmeni1Click();
    void Obrisi1Click();

    // The edited batch and its provider.
    dataset::DataSet cdsBatch;
    dataset::Provider dspBatch{"MG_ZG"};
    // The overview.
    dataset::DataSet cdsZaglavlje;

    QTabWidget *pcGlavni = nullptr;
    QPushButton *btNoviDoc = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btStampaj = nullptr;
    QPushButton *btFunkcije = nullptr;
    widgets::DbNumberEdit *cxBrojBatch = nullptr;
    QLineEdit *cxBlend = nullptr;
    widgets::DbDateEdit *cxDatum = nullptr;
    widgets::DbDateTimeEdit *cxVreme = nullptr;
    widgets::DbLookupCombo *cxStatus = nullptr;
    widgets::DbEdit *cxNapomena = nullptr;
    widgets::DbCheckBox *cxAktivan = nullptr;
    widgets::DbCheckBox *cxProvPorekla = nullptr;
    widgets::DbCheckBox *cxKontrolaKol = nullptr;
    widgets::DbNumberEdit *cxUkupnoBala = nullptr;
    widgets::DbNumberEdit *cxBrBalaKooper = nullptr;
    widgets::DbNumberEdit *cxBrojKooperGrupe = nullptr;
    widgets::DbNumberEdit *cxBrojBalaGrupe = nullptr;
    widgets::DbNumberEdit *cxIdBlend = nullptr;

    PeriodFilter *period = nullptr;
    QDateEdit *cxOdDatuma = nullptr;
    QDateEdit *cxDoDatuma = nullptr;
    QPushButton *cxButton2 = nullptr;
    QPushButton *btStampajPregled = nullptr;
    widgets::DataGrid *cxPregledZaglavlje = nullptr;

private:
    void buildOtvaranje(QWidget *page);
    void buildPregled(QWidget *page);
    void otvori(const dbaccess::Value &id);
    void startEditing();
    void showBlend();
    void greska(const std::exception &e);
    bool allowed(BatchAction action);

    dbaccess::Connection *m_con = nullptr;
    int m_autoNumber = 0; // the number the numbering gave the batch being edited (0: none)
};
