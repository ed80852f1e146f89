#pragma once
// Single bales entered into the warehouse for picking ("Unos bala/kutija"): the operator chooses the
// type, sub-grade and internal class, types the weight, saves the bale and prints its barcode label.
// The second tab lists the bales of one sub-grade received in a period and reprints their labels.
// The rules are in BaleEntryRules.h.

#include "BaleEntryRules.h"
#include "OD_OsnovnaPrazna.h"

class PeriodFilter;
class QComboBox;
class QPushButton;
class QTabWidget;

namespace widgets {
class DataGrid;
class DbEdit;
class DbNumberEdit;
class DbDateEdit;
class DbLookupCombo;
}

class TfmUnosBalaMg : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmUnosBalaMg(QWidget *owner = nullptr);
    ~TfmUnosBalaMg() override;

    void btNoviDocClick();
    void btSnimiClick();
    void btStampajClick();
    void cxButton4Click();
    void btStampajPregledClick();

    dataset::DataSet cdsBalaMg;
    dataset::Provider dspBalaMg{"TBALA_MG"};
    dataset::DataSet cdsSortaObrade;  // the tobacco type valid for processing
    dataset::DataSet cdsPodsorte;     // the type's picking sub-grades
    dataset::DataSet cdsIntKlase;     // the type's picking internal classes
    dataset::DataSet cdsKlaseCena;    // the type's price classes
    dataset::DataSet cdsNorma;        // the type's moisture norm
    dataset::DataSet cdsPodsortePregled;
    dataset::DataSet cdsPregled;

    QTabWidget *pcGlavni = nullptr;
    QWidget *tsNovaBala = nullptr;
    QWidget *tsPregled = nullptr;
    QPushButton *btNoviDoc = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btStampaj = nullptr;
    widgets::DbEdit *cxBarkod = nullptr;
    widgets::DbNumberEdit *cxBruto = nullptr;
    widgets::DbNumberEdit *cxNeto = nullptr;
    widgets::DbDateEdit *cxDatumPrijema = nullptr;
    widgets::DbNumberEdit *cxBerba = nullptr;
    widgets::DbLookupCombo *cxSorta = nullptr;
    widgets::DbLookupCombo *cxPodsortaBale = nullptr;
    widgets::DbLookupCombo *cxInternaKlasa = nullptr;
    widgets::DbLookupCombo *cxMagacin = nullptr;

    QComboBox *cxPodsorta = nullptr;
    PeriodFilter *period = nullptr;
    QPushButton *cxButton4 = nullptr;
    QPushButton *btStampajPregled = nullptr;
    widgets::DataGrid *cxGridPregled = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void loadType(const dbaccess::Value &sortaId);
    void fillPodsortaChoice();
    void printLabel(const dbaccess::Value &id);
    void cxBrutoEnter();

    dbaccess::Connection *m_con = nullptr;
    std::unique_ptr<BaleEntry> m_rules;
    bool m_lastSaved = false; // the last "Snimi" wrote the bale
};
