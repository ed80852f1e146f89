#pragma once
// The RS1 scale: bales scanned into the batch being fed, with the batch's progress per grade, grower
// and group, a new batch as a copy, the start of feeding, vacuuming and reclassification, and an
// overview of finished batches. The rules are in IntakeRules.h.

#include "IntakeRules.h"
#include "OD_OsnovnaPrazna.h"

#include <QTimer>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class PeriodFilter;

namespace widgets { class DataGrid; }

class TODObradaVagaI : public TfmOsnovnaPrazna
{
    Q_OBJECT

public:
    // How long the bale grid stays green after a bale was taken.
    static constexpr int kTakenColourMs = 3000;

    explicit TODObradaVagaI(QWidget *owner = nullptr);
    ~TODObradaVagaI() override;

    void FormCreate() override;
    void done(int r) override;

    void cxGridBatchDblClick();
    void cxBarkodKeyPress();
    void cxSledecaBalaClick();
    void cxNoviBatchClick();
    void cxVakumiranjeClick();
    void cxReklasiranjeClick();
    void btRefreshClick();
    void cxButton4Click();
    void Izmeni1Click();
    void ZatvoriFormuExecute();

    // The batch-complete mark and the colour the bale grid shows now (invalid: none).
    bool batchCompleteMark() const { return m_complete; }
    QColor baleGridColour() const { return m_baleColour; }
    // Whether a batch is opened (its items are loaded).
    bool batchOpened() const { return m_opened; }
    // The batch's progress read again, in one read-only transaction: the statistics (and the complete
    // mark), the bales per grower and, with groups, per group; the same batch's lists in place, so
    // their grids redraw only the rows that changed. Callable on its own while a batch is opened,
    // whenever the database may have changed under it; throws DbError.
    void reloadCounts(bool groups = true);

    dataset::DataSet cdsAktivniBatchevi;
    dataset::Provider dspAktivniBatchevi{"MG_ZG"};
    dataset::DataSet cdsObrada;
    dataset::Provider dspObrada{"MG_ZG"};
    dataset::DataSet cdsObradaStavke;
    dataset::Provider dspObradaStavke{"MG_STAV"};
    dataset::DataSet cdsStatistika;
    dataset::DataSet cdsBaleProizvodjaca;
    dataset::DataSet cdsBrojBalaGrupe;
    dataset::DataSet cdsZaglavlje;
    dataset::DataSet cdsStavke;
    dataset::DataSet cdsDokumenti;
    dataset::DataSet cdsMagacin;

    QTabWidget *pcGlavni = nullptr;
    widgets::DataGrid *cxGridBatch = nullptr;
    QPushButton *cxSledecaBala = nullptr;
    QPushButton *cxNoviBatch = nullptr;
    QPushButton *cxButton1 = nullptr;
    widgets::DataGrid *cxGridStatistika = nullptr;
    QLineEdit *cxBarkod = nullptr;
    QPushButton *btRefresh = nullptr;
    QPushButton *cxReklasiranje = nullptr;
    QPushButton *cxVakumiranje = nullptr;
    widgets::DataGrid *cxGridKooperanti = nullptr;
    widgets::DataGrid *cxGridGrupe = nullptr;
    widgets::DataGrid *cxGridBale = nullptr;
    QLabel *cxFqiMin = nullptr;
    QLabel *cxFqiMax = nullptr;

    PeriodFilter *period = nullptr;
    QDateEdit *cxOdDatuma = nullptr;
    QDateEdit *cxDoDatuma = nullptr;
    QComboBox *cxMagacin = nullptr;
    QComboBox *cxDokument = nullptr;
    QPushButton *cxButton4 = nullptr;
    QPushButton *btStampaj = nullptr;
    widgets::DataGrid *cxGridZaglavlje = nullptr;
    widgets::DataGrid *cxGridStavke = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void buildIntake(QWidget *page);
    void buildOverview(QWidget *page);
    void reloadBatches();
    void openBatch(const dbaccess::Value &id);
    void loadItems();
    bool takeBale(const QString &barkod, const IntakeVerdict &v, double weight);
    void itemChanged();
    // Writes and saves a correction still standing in the bale grid; false when there was none.
    bool savePendingCorrection();
    void saveAktivan();
    void baleFooterChanged();
    void statisticsFooterChanged();
    void showFqiBounds();
    void setBaleColour(const QColor &c, bool repaintNow = false);
    void focusBarkod();
    void popup(const IntakeMessage &m);
    void pinkError(const QString &prefix, const std::exception &e);

    dbaccess::Connection *m_con = nullptr;
    IntakeRules m_rules;
    // The items the user may add, change and delete; the intake reloads them itself.
    SaveGuard m_itemGuard{this, &cdsObradaStavke, false};
    IntakeBatch m_batch;
    QString m_countsOf; // the batch whose statistics and counts the lists hold
    bool m_opened = false;
    bool m_complete = false;
    bool m_filtered = false;     // the items' status filter, on from the first double-click
    bool m_takingBale = false;   // the intake saves its item itself
    bool m_closeConfirmed = false;
    int m_autoNumber = 0;
    int m_koefSummary = -1;
    int m_netoSummary = -1;
    QColor m_baleColour;
    QTimer m_colourTimer;
};
