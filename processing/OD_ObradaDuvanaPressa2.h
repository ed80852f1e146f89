#pragma once
// The RS2 press: finished cases numbered, given their label data and the batch being packed, printed
// (case label and internal sticker), booked into the day's receipt of finished goods; the cases of a
// period with reprints, corrections, deletes, export and two maintenance commands. The rules are in
// CaseRules.h.

#include "CaseRules.h"
#include "OD_OsnovnaPrazna.h"

#include <QSet>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class GridMenu;
namespace reports { class Report; }
class PeriodFilter;

namespace widgets {
class DataGrid;
class DbDateEdit;
class DbEdit;
class DbLookupCombo;
class DbNumberEdit;
} // namespace widgets

class TODObradaPressa2 : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TODObradaPressa2(QWidget *owner = nullptr);
    ~TODObradaPressa2() override;

    void FormCreate() override;

    void btNoviDocClick();
    // Saves the current case; true when it was saved.
    bool btSnimiClick();
    void btStampajClick();
    void cxStampaGPClick();
    void btStampaj2Click();
    void cxStampaGP2Click();
    void StampajCeluListu(bool interna);
    void cxSledecaBalaClick();
    void cxPregledClick();
    void Izmeni1Click();
    void Obrisi1Click();
    void UpdateVremenaObradeClick();
    void UpdateBarkodovaClick();

    bool korekcija() const { return m_korekcija; }

    // The current case, the grade list, the active label set-up, the period list and the print row.
    dataset::DataSet cdsObrada;
    dataset::Provider dspObrada{"OD_OBRADA_GP"};
    dataset::DataSet cdsList;
    dataset::DataSet cdsEtikete;
    dataset::DataSet cdsPregled;
    dataset::Provider dspPregled{"OD_OBRADA_GP"};
    dataset::DataSet cdsStampa;
    // The day's receipt, its lines and the item row of a case.
    dataset::DataSet cdsPrijemnica;
    dataset::Provider dspPrijemnica{"MG_ZG"};
    dataset::DataSet cdsPrijemnicaStavke;
    dataset::Provider dspPrijemnicaStavke{"MG_STAV"};
    dataset::DataSet cdsBala;
    dataset::Provider dspBala{"TBALA_MG"};
    dataset::DataSet cdsDokumenti;
    dataset::DataSet cdsMagacin;

    QTabWidget *pcGlavni = nullptr;
    widgets::DbLookupCombo *cxDBLookupComboBox1 = nullptr;
    widgets::DbEdit *cxDBTextEdit1 = nullptr;
    QPushButton *cxSledecaBala = nullptr;
    widgets::DbEdit *cxDealer = nullptr;
    widgets::DbEdit *cxOrigin = nullptr;
    widgets::DbNumberEdit *cxCrop = nullptr;
    widgets::DbEdit *cxGrade = nullptr;
    widgets::DbEdit *cxMopi = nullptr;
    widgets::DbNumberEdit *cxCaseNo = nullptr;
    widgets::DbDateEdit *cxDate = nullptr;
    widgets::DbDateEdit *cxDBDateEdit1 = nullptr;
    widgets::DbEdit *cxBatchNo = nullptr;
    widgets::DbNumberEdit *cxGross = nullptr;
    widgets::DbNumberEdit *cxTare = nullptr;
    widgets::DbNumberEdit *cxNeto = nullptr;
    widgets::DbNumberEdit *cxBarcode = nullptr;
    QPushButton *btStampaj = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btNoviDoc = nullptr;
    QPushButton *cxStampaGP = nullptr;
    QToolButton *cxPrijemnicaToggle = nullptr;
    QWidget *pnlPrijemnica = nullptr;
    widgets::DbLookupCombo *cxPrijemniMagacin = nullptr;
    widgets::DbLookupCombo *cxDokument = nullptr;
    widgets::DbNumberEdit *cxBrojDokumenta = nullptr;
    widgets::DbEdit *cxNapomena = nullptr;
    widgets::DbDateEdit *cxDatumDPO = nullptr;

    PeriodFilter *period = nullptr;
    QDateEdit *cxOdDatuma = nullptr;
    QDateEdit *cxDoDatuma = nullptr;
    QPushButton *cxPregled = nullptr;
    QToolButton *btStampaj2 = nullptr;
    QToolButton *cxStampaGP2 = nullptr;
    QLineEdit *edtKopija = nullptr;
    widgets::DataGrid *cxGrid1 = nullptr;
    GridMenu *pmPregled = nullptr;

private:
    void buildEtiketa(QWidget *page);
    void buildPregled(QWidget *page);
    // Saves and books the current case before a print from the label tab; false when nothing of it
    // was written (said once).
    bool saveAndBook();
    // told: what a print of the whole list has said already (each trouble is said once there).
    void printLabel(const dbaccess::Value &id, QSet<QString> *told = nullptr);
    void printSticker(const dbaccess::Value &id, QSet<QString> *told = nullptr);
    // The engine's warnings of a prepared label in our words, before it goes out.
    void tellLabelWarnings(const reports::Report &report, QSet<QString> *told);
    dbaccess::Value selectedCase();
    int radnik() const;
    void greska(const std::exception &e);

    dbaccess::Connection *m_con = nullptr;
    CaseRules m_rules;
    CaseReceipt m_receipt;
    SaveGuard m_listGuard{this, &cdsPregled};
    bool m_korekcija = false;
};
