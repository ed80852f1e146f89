#pragma once
// Opening a processing batch for an active blend recipe: numbering per blend designation, the
// recipe's limits copied onto the batch, activation stamps, overview, edit and delete.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <QDateTime>

#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace widgets {
class DataGrid;
class DbCheckBox;
class DbDateEdit;
class DbDateTimeEdit;
class DbEdit;
class DbLookupCombo;
class DbNumberEdit;
} // namespace widgets

// The clock of the processing screens: the current time, unless a test put its own clock in.
QDateTime processingNow();
void setProcessingClock(std::function<QDateTime()> clock); // empty: the system clock
// The processing working day: the time minus the working-day start of SYSTEM_OD (START_RADNI_DAN),
// so that work before the start counts for the previous date.
QDateTime processingDay(const QDateTime &now);

// The number the next batch of one blend designation gets: the highest BROJ_BATCHA of the batch
// documents of that designation plus one; 1 when there is none (or the highest is 0).
int nextBatchNumber(dbaccess::Connection &con, const dbaccess::Value &idBlenda);

// Saves the batch list, re-taking the number of a batch whose number came from the numbering
// (autoNumber, 0 for none) inside the save's transaction, under a lock on the blend designation's row
// that makes savers of one designation wait for each other; autoNumber follows the number taken.
// 0 = saved, 1 = not saved (the message is shown, the changes stay pending). savedNumber gets the
// number written.
int SnimiBatch(dbaccess::Connection &con, dataset::Provider &provider, dataset::DataSet &batch,
    int &autoNumber, int *savedNumber = nullptr);
// Called inside the save's transaction once the number is taken, before the row is written
// (diagnostics and tests).
void setBatchNumberTakenHook(std::function<void(int number)> hook);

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

    QWidget *cxOdDatuma = nullptr; // QDateEdit
    QWidget *cxDoDatuma = nullptr; // QDateEdit
    QPushButton *cxButton2 = nullptr;
    QPushButton *btStampajPregled = nullptr;
    widgets::DataGrid *cxPregledZaglavlje = nullptr;

    void setPeriod(const QDate &od, const QDate &doDat);

private:
    void buildUi();
    void defineData();
    void cdsBatchNewRecord(dataset::DataSet &ds);
    void cdsBatchIDBLENDChange(dataset::Field &f);
    void cdsBatchSTATUSChange(dataset::Field &f);
    void otvori(const dbaccess::Value &id);
    void showBlend();
    void greska(const std::exception &e);

    dbaccess::Connection *m_con = nullptr;
    int m_autoNumber = 0; // the number the numbering gave the batch being edited (0: none)
};

// Registers the processing screens of this library with the main window's menu.
void registerProcessingScreens();
