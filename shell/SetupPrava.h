#pragma once
// The rights editor: the roles of this software, the rights of a role on each screen and the role of
// each worker.

#include "OD_OsnovnaPrazna.h"
#include "Od_funkcije.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

class QComboBox;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace widgets {
class DataGrid;
}

// An MDI screen; a close with unsaved changes in one of the three edited lists asks first.
class TfrmSetupPrava : public TBaseScreen
{
    Q_OBJECT

public:
    explicit TfrmSetupPrava(QWidget *owner = nullptr);
    ~TfrmSetupPrava() override;

    // Lists: server query and client cache in one, with the providers of the three edited ones.
    dataset::DataSet cdsLookupRole;
    dataset::DataSet cdsPrava;
    dataset::DataSet cdsLookupNazivForme;
    dataset::DataSet cdsLookupRoleRadnika;
    dataset::DataSet cdsradnici;
    dataset::Provider dspLookupRole{"TROLE"};
    dataset::Provider dspPrava{"TROLE_PRAVA"};
    dataset::Provider dspLookupRoleRadnika{"TROLE_RADNIK"};

    // The key generator: one procedure caller whose procedure is named before each use.
    int NoviKljuc(const QString &procedure);
    // The role shown in lcbRole (null when none is chosen).
    dbaccess::Value izabranaRola() const;
    // Saves one list's changes; 0 = saved, 1 = not saved.
    int Snimi(dataset::Provider &provider, dataset::DataSet &list);

    QTabWidget *pcPrava = nullptr;

    // "Izmena prava korisnika"
    QComboBox *lcbRole = nullptr;
    QPushButton *btnPregled = nullptr;
    QPushButton *btnDodaj = nullptr;
    QPushButton *btnObrisi = nullptr;
    QPushButton *btnSnimiPrava = nullptr;
    QPushButton *btnIzmeni = nullptr;
    QToolButton *btnDodajPravaRedu = nullptr;
    QToolButton *btnDodajPravaKoloni = nullptr;
    QToolButton *btnDodajPravaSvemu = nullptr;
    QToolButton *btnOduzmiPravaRedu = nullptr;
    QToolButton *btnOduzmiPravaKoloni = nullptr;
    QToolButton *btnOduzmiPravaSvemu = nullptr;
    widgets::DataGrid *gtvTabela = nullptr;

    // "Izmena vrste korisnika"
    QPushButton *btnSnimiRolu = nullptr;
    QPushButton *btnDodajRolu = nullptr;
    QPushButton *btnObrisiRolu = nullptr;
    QPushButton *btnOdustani = nullptr;
    widgets::DataGrid *gtvRole = nullptr;

    // "Izmena rola radnika"
    QPushButton *btnSnimiRoluRadnika = nullptr;
    QPushButton *btnDodajRoluRadnika = nullptr;
    QPushButton *btnObrisiRoluRadnika = nullptr;
    QPushButton *btnOdustaniSnimanjeRoleRadnika = nullptr;
    QPushButton *btnPregledRoleRadnika = nullptr;
    widgets::DataGrid *gtvRoleRadnika = nullptr;

    void btnPregledClick();
    void btnDodajClick();
    void btnObrisiClick();
    void btnSnimiPravaClick();
    // Grant (1) or revoke (0) for the current row, the focused column, or every row.
    void PravaRedu(int value);
    void PravaKoloni(int value);
    void PravaSvemu(int value);

    void btnDodajRoluClick();
    void btnObrisiRoluClick();
    void btnSnimiRoluClick();
    void btnOdustaniClick();

    void OtvoriRoleRadnika();
    void btnDodajRoluRadnikaClick();
    void btnObrisiRoluRadnikaClick();
    void btnSnimiRoluRadnikaClick();
    void btnOdustaniSnimanjeRoleRadnikaClick();

private:
    void fillRoles();
    void setRolesEditing(bool on);
    void setWorkerRolesEditing(bool on);
    void setRights(int row, const QStringList &fields, int value);
    void setRightsOfAll(const QStringList &fields, int value);
    QString softver() const;

    // A role still named by rights rows or by workers is not deleted: the user is told which.
    dataset::Provider::Action roleDeleteCheck(const dataset::Change &change);

    SaveGuard m_guardRole;
    SaveGuard m_guardPrava;
    SaveGuard m_guardRoleRadnika;
};
