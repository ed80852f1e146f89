#pragma once
// What the lab entry screens share: the entry page with "Nov nalog (F2)" and "Snimi (F3)", the
// record cache with its defaults and carried values, the field lookups from the editors and from the
// "Tabela" grid, the items of the members that break a sample into parameters, the overview of a
// period with "Izmeni" and "Obrisi". Each screen derives from it, declares its editors, columns and
// Enter order and sets what differs (see Options).

#include "FieldLookup.h"
#include "LabRules.h"
#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

class PeriodFilter;
class QAbstractButton;
class QMenu;
class QComboBox;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class ScreenScaffold;

namespace widgets {
class DataGrid;
class DbDateEdit;
class DbEdit;
class DbNumberEdit;
class DbTimeEdit;
} // namespace widgets

class TLabEntryScreen : public TfmOsnovnaPrazna
{
    Q_OBJECT

public:
    enum class Lookup { Grade, Shift, Place, List, Worker };

    struct Options
    {
        int kind = lab::DustMoisture;
        const char *objectName = "";
        QString caption;          // window caption
        QString title;            // title label of the entry page
        QString parameterType;    // TIP of the item parameters; empty: no items
        bool table = false;       // a "Tabela" tab with the record grid
        bool newItemRowAtStart = true;
        bool appendParameters = false; // "Parametri" adds a set instead of rebuilding the list
        bool shareAsTyped = false;     // an item's share follows its quantity as it is typed
        bool printable = false;        // the overview's "Štampaj (F4)" prints
        bool focusAlways = false;      // lookups move the focus even when nothing was written
        int shiftLength = 0;           // characters of the shift text searched (0: all)
        bool saveFocusOnClick = true;  // a click on "Snimi (F3)" that saved moves to "Nov nalog (F2)"
        bool functionsMenu = false;    // "Funkcije..." drops an (empty) menu down
    };

    ~TLabEntryScreen() override;
    // The creation handler does nothing: the rights copied at creation stay as copied.
    void FormCreate() override {}

    // Handlers.
    void btNoviDocClick();
    void btSnimiClick(bool byEnter = false);
    void btnPregledClick();
    void Izmeni1Click();
    void Obrisi1Click();
    void cxParametriClick();
    virtual void cxButton1Click() {} // the overview's print; only the dust moisture screen prints
    LookupOutcome runLookup(Lookup which, bool fromGrid = false);

    const Options &options() const { return m_opt; }
    const lab::Carried &carried() const { return m_carried; }

    dataset::DataSet cdsProcessing;
    dataset::Provider dspProcessing{"OD_PROCESSING"};
    dataset::DataSet cdsZaglavlje;
    dataset::DataSet cdsStavkeMerenja;
    dataset::Provider dspStavkeMerenja{"OD_LAB_MERENJA"};
    dataset::DataSet cdsStavke;

    QTabWidget *cxPC = nullptr;
    QWidget *cxTabUnos = nullptr;
    QWidget *cxTabPregled = nullptr;
    QTabWidget *cxPageControl2 = nullptr;
    QWidget *cxTabTabela = nullptr;
    QWidget *cxTabPolja = nullptr;
    QPushButton *btNoviDoc = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btStampaj = nullptr;
    QAbstractButton *btFunkcije = nullptr; // a drop-down button when Options::functionsMenu
    widgets::DataGrid *cxStavke = nullptr;      // "Tabela": the records being entered
    widgets::DataGrid *grdStavke = nullptr;     // the items being entered
    QPushButton *cxParametri = nullptr;
    PeriodFilter *period = nullptr;             // cxOdDatuma, cxDoDatuma, btnPregled
    QPushButton *cxButton1 = nullptr;
    QMenu *pmFunkcije = nullptr;                // the menu of "Funkcije..." (no entries)
    widgets::DataGrid *cxGrid1 = nullptr;       // the overview
    widgets::DataGrid *cxGridStavke = nullptr;  // the items of the overview's record

    // Editors; a screen makes those it shows.
    widgets::DbDateEdit *cxDatum = nullptr;
    widgets::DbTimeEdit *cxVreme = nullptr;
    QComboBox *cxTipDuvana = nullptr;
    widgets::DbEdit *cxKlasa = nullptr;
    widgets::DbNumberEdit *cxRun = nullptr;
    widgets::DbEdit *cxSmena = nullptr;
    widgets::DbEdit *cxList = nullptr;
    widgets::DbEdit *cxM_uzorka = nullptr;
    widgets::DbEdit *cxLaborant = nullptr;
    widgets::DbEdit *cxBrojBatch = nullptr;
    widgets::DbNumberEdit *cxBrojKutije = nullptr;
    widgets::DbNumberEdit *cxTezina = nullptr;
    widgets::DbNumberEdit *cxVlaga = nullptr;
    widgets::DbNumberEdit *cxTemperatura = nullptr;

protected:
    TLabEntryScreen(const Options &o, QWidget *owner);
    // Builds the screen: called by each screen's constructor, so the declarations below are its own.
    void build();

    // The editors of the fields tab, laid out into `polja`, with their Enter order.
    virtual void buildFields(ScreenScaffold &ui, QVBoxLayout *polja) = 0;
    // Columns of the "Tabela" grid, of the overview, and of the item grids.
    virtual void tableColumns(widgets::DataGrid *) {}
    virtual void overviewColumns(widgets::DataGrid *grid) = 0;
    virtual void itemColumns(widgets::DataGrid *grid, bool overview);
    // Where the focus goes after "Nov nalog (F2)".
    virtual void focusAfterNew();
    // Enter in a cell of the "Tabela" grid whose column runs a lookup.
    virtual bool gridLookup(const QString &field, Lookup *which) const;

    // Small helpers for the screens' declarations.
    QComboBox *tobaccoTypes(QWidget *parent);
    void setNextFocus(Lookup which, QWidget *next) { m_next[int(which)] = next; }
    widgets::DbEdit *editorOf(Lookup which) const;
    bool fieldsShown() const;
    dbaccess::Connection &con() const { return *m_con; }

private:
    void defineData();
    void cdsProcessingNewRecord(dataset::DataSet &ds);
    void cdsProcessingAfterPost();
    void cdsProcessingAfterDelete();
    void cdsStavkeMerenjaKolicinaChange(dataset::Field &f);
    void fillItems(bool rebuild);
    void cdsZaglavljeAfterScroll();
    bool onTableEnter(int row, const QString &field, const QString &text);
    void rememberLookedUp(const std::vector<std::pair<QString, QString>> &assign);
    dbaccess::Value lookedUp(const QString &field);

    Options m_opt;
    dbaccess::Connection *m_con = nullptr;
    lab::Carried m_carried;
    QWidget *m_next[5] = {};
    // Per record (by bookmark), the code and name fields as the new-record defaults or the last lookup
    // left them: what a lookup that writes nothing puts back over the typed text.
    std::map<quint64, std::map<QString, dbaccess::Value>> m_lookedUp;
    SaveGuard m_guard{this, &cdsProcessing};
    SaveGuard m_itemsGuard{this, &cdsStavkeMerenja};
};

// The overview grid's columns: field and caption, in order.
void addColumns(widgets::DataGrid *grid, std::initializer_list<std::pair<const char *, const char *>> cols);
