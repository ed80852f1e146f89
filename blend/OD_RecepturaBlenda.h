/*
 * Declares a form that edits a blend recipe, lists recipes and prints them. Separate data sets
 * serve editing, the overview and the prints, so browsing the list does not need the sets being
 * edited. Buttons, menus and keys come in through the public handlers, while the private ones take
 * the data set or field they concern. Bale rules sit in the recipe namespace, and the form holds
 * that namespace's one stateful object.
 */
#pragma once
// Blend recipes: header, lines (classes, origins, bales), the spread of the bales over the work
// tables, the overview of a period, delete and the two prints.

#include "OD_OsnovnaPrazna.h"
#include "RecipeRules.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <QString>


// Only pointers to these types are held here, so declarations are enough; code that calls into
// them needs their full headers.
class PeriodFilter;
class QComboBox;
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

// Data sets, providers and guards are held by value and live exactly as long as the form, while
// the widgets are reached through pointers.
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
    // Clicking the button takes the same path as a key press in the description, so a change to
    // that handler affects both.
    void cxOznakeBlendaClick() { txtOpisBlendaKeyPress(); }
    void cxNapomeneKeyPress();
    void btRasporedClick();
    void btnPregledClick();
    void Izmeni2Click();
    void Obrisi1Click();
    void cxButton2Click();         // print the recipe (Blend.fr3)
    void Stampapointklasi1Click(); // print the table sheets (IntKlasaSto.fr3)
    void cxSortaChange();

    // Edited header, lines and allocation.
    dataset::DataSet cdsBlend;
    dataset::DataSet cdsBlendStavke;
    dataset::DataSet cdsStolovi;
    // The three providers carry the names of the tables that recipe::deleteRecipe() empties; a
    // table added to the recipe has to be considered in both places.
    dataset::Provider dspBlend{"OD_BLEND"};
    dataset::Provider dspBlendStavke{"OD_BLEND_STAVKE"};
    dataset::Provider dspStolovi{"OD_OBRADA_STO"};
    // Overview and the lines of its current row.
    dataset::DataSet cdsZaglavlje;
    dataset::DataSet cdsStavke;
    // Work tables (the allocation grid's lookup).
    dataset::DataSet cdsOznakaStola;
    // Print data.
    dataset::DataSet cdsStampa;
    dataset::DataSet cdsStampa1;
    dataset::DataSet cdsStampaSto;

    // These pointers start as null, so code that uses the widgets must run after they have been
    // assigned.
    QTabWidget *pcGlavni = nullptr;
    QPushButton *btNoviDoc = nullptr;
    QPushButton *btSnimi = nullptr;
    QToolButton *btStampaj = nullptr;
    GridMenu *pmStampa = nullptr;
    QPushButton *btFunkcije = nullptr;
    QPushButton *btRaspored = nullptr;
    QComboBox *cxSorta = nullptr;
    QWidget *pnlZaglavlje = nullptr; // the header editors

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

    PeriodFilter *period = nullptr; // cxDateOd, cxDateDo, btnPregled
    QToolButton *cxButton2 = nullptr;
    widgets::DataGrid *cxGridDBTableView1 = nullptr;
    widgets::DataGrid *cxGridPregledStavki = nullptr;

protected:
    // Qt calls this at every show, not just the first, so work meant to happen once needs its own
    // check.
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void headerState();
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
    void showError(const QString &prefix, const std::exception &e);
    // Dereferences m_con without a test, so m_con must be set before the first use.
    dbaccess::Connection &con() const { return *m_con; }

    dbaccess::Connection *m_con = nullptr;
    // The guards keep the addresses of data sets declared above them. Members are destroyed in
    // reverse order, so each guard goes before its data set; keep the guards below.
    SaveGuard m_guardBlend{this, &cdsBlend};
    SaveGuard m_guardStavke{this, &cdsBlendStavke};
    SaveGuard m_guardStolovi{this, &cdsStolovi};
    // A member because it must remember the last bale sum from one check to the next.
    recipe::TotalCheck m_totalCheck;
    bool m_checkingTotal = false;
    bool m_newLine = false; // inside the new line's defaults
};
