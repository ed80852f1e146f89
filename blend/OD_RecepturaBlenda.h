#pragma once
// Blend recipes: header, lines (classes, origins, bales), the spread of the bales over the work
// tables, the overview of a period, delete and the two prints.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace widgets {
class DataGrid;
class DbCheckBox;
class DbDateEdit;
class DbEdit;
class DbNumberEdit;
} // namespace widgets

class TOD_DefinisanjeReceptureBlenda : public TfmOsnovnaPrazna
{
    Q_OBJECT

public:
    explicit TOD_DefinisanjeReceptureBlenda(QWidget *owner = nullptr);
    ~TOD_DefinisanjeReceptureBlenda() override;

    void FormCreate() override;
    void FormActivate();

    // Handlers (the buttons, menus and keys call these).
    void btNoviDocClick();
    void btSnimiClick();
    void txtOpisBlendaKeyPress();
    void cxOznakeBlendaClick() { txtOpisBlendaKeyPress(); }
    void cxNapomeneKeyPress();
    void btRasporedClick();
    void btnPregledClick();
    void Izmeni2Click();
    void Obrisi1Click();
    void cxButton2Click();         // print the recipe (Blend.fr3)
    void Stampapointklasi1Click(); // print the table sheets (IntKlasaSto.fr3)
    void cxSortaChange();

    // PROCENAT of a line: bales * 100 / total in fixed point with four decimals, the division
    // truncating.
    static double procenat(double brojBala, double ukupnoBala);
    // One allocation row: work table, class, bales.
    struct Raspodela
    {
        QString sto;
        QString klasa;
        int bala = 0;
    };
    // The spread of the classes (in their order, with their bale sums) over the tables (in their
    // order): quota ceil(T / N) per table over at most ten tables, recomputed from what the previous
    // quotas took.
    static std::vector<Raspodela> rasporedi(
        double ukupnoBala, const std::vector<std::pair<QString, int>> &klase, const QStringList &stolovi);

    // Edited header, lines and allocation.
    dataset::DataSet cdsBlend;
    dataset::DataSet cdsBlendStavke;
    dataset::DataSet cdsStolovi;
    dataset::Provider dspBlend{"OD_BLEND"};
    dataset::Provider dspBlendStavke{"OD_BLEND_STAVKE"};
    dataset::Provider dspStolovi{"OD_OBRADA_STO"};
    // Overview and the lines of its current row.
    dataset::DataSet cdsZaglavlje;
    dataset::DataSet cdsStavke;
    // Work tables and the classes to spread.
    dataset::DataSet cdsOznakaStola;
    dataset::DataSet cdsRasporedStolova;
    // Print data.
    dataset::DataSet cdsStampa;
    dataset::DataSet cdsStampa1;
    dataset::DataSet cdsStampaSto;

    QTabWidget *pcGlavni = nullptr;
    QPushButton *btNoviDoc = nullptr;
    QPushButton *btSnimi = nullptr;
    QToolButton *btStampaj = nullptr;
    QMenu *pmStampa = nullptr;
    QPushButton *btFunkcije = nullptr;
    QPushButton *btRaspored = nullptr;
    QComboBox *cxSorta = nullptr;

    widgets::DbNumberEdit *cxSifraBlenda = nullptr;
    widgets::DbEdit *txtOpisBlenda = nullptr;
    QPushButton *cxOznakeBlenda = nullptr;
    widgets::DbEdit *cxBatchNo = nullptr;
    widgets::DbEdit *cxOrderNo = nullptr;
    widgets::DbDateEdit *cxDatum = nullptr;
    widgets::DbNumberEdit *cxBerba = nullptr;
    widgets::DbNumberEdit *cxUkupnoBala = nullptr;
    widgets::DbNumberEdit *cxBrojBlKooperanta = nullptr;
    widgets::DbEdit *cxGrupaFqi = nullptr;
    widgets::DbNumberEdit *cxBrojKooperGrupe = nullptr;
    widgets::DbNumberEdit *cxBrojBalaGrupe = nullptr;
    widgets::DbNumberEdit *cxFqiMin = nullptr;
    widgets::DbNumberEdit *cxFqiMax = nullptr;
    widgets::DbCheckBox *cxAktivan = nullptr;
    widgets::DbCheckBox *cxProvPorekla = nullptr;
    widgets::DbEdit *cxNapomene = nullptr;

    widgets::DataGrid *cxGridStavke = nullptr;
    widgets::DataGrid *cxGridStolovi = nullptr;

    QWidget *cxDateOd = nullptr; // QDateEdit
    QWidget *cxDateDo = nullptr; // QDateEdit
    QPushButton *btnPregled = nullptr;
    QToolButton *cxButton2 = nullptr;
    widgets::DataGrid *cxGridDBTableView1 = nullptr;
    widgets::DataGrid *cxGridPregledStavki = nullptr;

    QDate odDatuma() const;
    QDate doDatuma() const;
    void setPeriod(const QDate &od, const QDate &doDat);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void defineData();
    void cdsBlendNewRecord(dataset::DataSet &ds);
    void cdsBlendStavkeNewRecord(dataset::DataSet &ds);
    void cdsStoloviNewRecord(dataset::DataSet &ds);
    void cdsBlendStavkeGRADEChange(dataset::Field &f);
    void cdsBlendStavkeBROJ_BALAChange(dataset::Field &f);
    void cdsBlendPROV_POREKLAChange(dataset::Field &f);
    void cxGridStavkeDataControllerSummaryAfterSummary();
    void cdsZaglavljeAfterScroll();
    void otvori(int idb);
    void stampaj(const QString &templateFile);
    void onEnter(QWidget *editor, QWidget *next);
    void showError(const QString &prefix, const std::exception &e);
    dbaccess::Connection &con() const { return *m_con; }

    dbaccess::Connection *m_con = nullptr;
    std::unique_ptr<SaveGuard> m_guardBlend;
    std::unique_ptr<SaveGuard> m_guardStavke;
    std::unique_ptr<SaveGuard> m_guardStolovi;
    bool m_checkingTotal = false;
    bool m_newLine = false;      // inside the new line's defaults
    bool m_lineEntered = false;  // a bale count was entered since the footer last summed
    qint64 m_checkedSum = 0;     // the bale sum the total check last saw (or the loaded one)
};

// Registers the screens of this library with the main window's menu.
void registerBlendScreens();
