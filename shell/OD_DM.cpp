/*
 * Defines the shared queries on one connection, opens those needed from the start and keeps them
 * fresh. The constructor only gives each list its SQL and starting parameters; load() connects,
 * installs the handler for a regained connection, opens the lists and lastly starts LineEvents on
 * the same settings. The recorder's name is kept in members so that it can be set again after a
 * reattach. The destructor undoes this in reverse: lists, events, connection.
 */
#include "OD_DM.h"

#include "HistoryRules.h"
#include "LineEvents.h"
#include "dataset/listdefiner.h"


TDM_OD *DM_OD = nullptr;

using dbaccess::Value;

// Nothing is read here. The parameters get starting values such as -1, an empty text or 0, which
// callers replace before they open the list.
TDM_OD::TDM_OD(QObject *parent)
    : QObject(parent)
{
    setObjectName("DM_OD");
    const dataset::ListDefiner def(&SC_OD);
    def(cdsSystemOD, "cdsSystemOD", "select * from SYSTEM_OD");
    def(cdsMagacin, "cdsMagacin", "select * from TBLMAGACIN");
    def(cdsLokacija, "cdsLokacija", "select * from TBLLOKACIJE");
    def(cdsStatusBatcha, "cdsStatusBatcha", "select * from OD_OBRADA_STATUS where TIP=1");
    def(cdsStatusBale, "cdsStatusBale", "select * from OD_OBRADA_STATUS where TIP=2");
    def(cdsStatusKutije, "cdsStatusKutije", "select * from OD_OBRADA_STATUS where TIP=3");
    def(cdsPoreklo, "cdsPoreklo", "select * from TSISTEM_POREKLO");
    def(cdsOznakaBlenda, "cdsOznakaBlenda", "select * from OD_OZNAKA_BLENDA");
    def(qAktivnaSorta, "qAktivnaSorta",
        "select SORTAID, IMESORTE, VAZECASORTA, VAZECANAOBRADI from TSISTEMSORTA where VAZECANAOBRADI = 1");
    def(cdsIntKlasa, "cdsIntKlasa",
        "select MAGACINID, OZNAKA from TSISTEMMAGACIN where SORTAID = :idsorte order by OZNAKA");
    cdsIntKlasa.setParam("idsorte", -1);
    def(cdsTipDuvana, "cdsTipDuvana", "select * from TSISTEMSORTA");
    def(cdssorta, "cdssorta", "SELECT * FROM TSISTEMSORTA");
    def(cdspodsorta, "cdspodsorta", "select * from TSISTEMPODSORTA where SORTAID = :sorta order by PODSORTA");
    cdspodsorta.setParam("sorta", -1);
    def(cdsklase, "cdsklase", "SELECT * FROM TSISTEMKLASACENA WHERE SORTAID=:sorta");
    cdsklase.setParam("sorta", -1);
    def(cdspomklase, "cdspomklase", "select * from TSISTEMMAGACIN where SORTAID = :sorta order by OZNAKA");
    cdspomklase.setParam("sorta", -1);
    def(cdsEtiketa, "cdsEtiketa", "select * from TBALA_ETIKETA_MG(:id)");
    cdsEtiketa.setParam("id", -1);
    // An aggregate without grouping returns one row even when no bale matches; MAX_BR is then
    // null, so test for null rather than for an empty list.
    def(cdsMaxBarKod, "cdsMaxBarKod",
        "select max(BRBARKODA) as MAX_BR from TBALA_MG where PODSORTAID = :podsorta");
    cdsMaxBarKod.setParam("podsorta", -1);
    def(cdsRadnik, "cdsRadnik",
        "select GRUPA, ID_DEF_KAT, ID_DEF_MG, ID_DEF_MG_MP, KORISNICKO_IME, LOZINKA, MAIL, MESTO, MOBILNI, "
        "PRAVA, SIFRA_RADNIKA, SMPTHOST, SMPTPORT, TELEFON, ULOGOVAN, USERNAME, RADNIK, PRAVA_MG, "
        "CONTROL_PANEL, IDZANIMANJE from TBLRADNICI where KORISNICKO_IME = :USERNAME and LOZINKA = :LOZINKA");
    cdsRadnik.setParam("USERNAME", QString());
    cdsRadnik.setParam("LOZINKA", QString());
    // The worker's role rows for one software; the first row (lowest role row) decides the role.
    def(cdsProveraRole, "cdsProveraRole",
        "select r.SIFRA_RADNIKA, rr.ID_ROLE, rr.SOFTVER, p.PRAVO_SELECT from TBLRADNICI r "
        "left join TROLE_RADNIK rr on rr.SIFRA_RADNIKA = r.SIFRA_RADNIKA and rr.SOFTVER = :softver "
        "left join TROLE_PRAVA p on p.ID_ROLE = rr.ID_ROLE "
        "where r.KORISNICKO_IME = :username and r.LOZINKA = :password order by rr.ID, p.ID");
    // Because the software is tested in the join and not in the where clause, a worker without a
    // role for it still gives a row, with ID_ROLE null. No row at all means that name and password
    // matched nobody.
    cdsProveraRole.setParam("softver", QString());
    cdsProveraRole.setParam("username", QString());
    cdsProveraRole.setParam("password", QString());
    // Inner joins: a role without a rights row for the form gives an empty result, not a row of
    // nulls.
    def(cdsProveraSelect, "cdsProveraSelect",
        "select p.ID, p.ID_ROLE, p.PRAVO_SELECT, p.PRAVO_INSERT, p.PRAVO_DELETE, p.PRAVO_UPDATE, p.ID_FORME "
        "from TROLE_PRAVA p join TROLE r on r.ID = p.ID_ROLE join TROLE_NAZIV_FORME f on f.ID = p.ID_FORME "
        "where r.ID = :rola and f.NAZIV_FORME_PROGRAM = :formName order by p.ID");
    cdsProveraSelect.setParam("rola", 0);
    cdsProveraSelect.setParam("formName", QString());
    // Rights are reached through every role of the worker, so several rows can come back for one
    // form.
    def(cdsPrava, "cdsPrava",
        "select p.*, f.NAZIV_FORME_MENI, f.NAZIV_FORME_PROGRAM, w.RADNIK from TROLE_PRAVA p "
        "join TROLE_NAZIV_FORME f on f.ID = p.ID_FORME "
        "join TROLE_RADNIK rr on rr.ID_ROLE = p.ID_ROLE join TBLRADNICI w on w.SIFRA_RADNIKA = rr.SIFRA_RADNIKA "
        "where f.NAZIV_FORME_PROGRAM = :formName and rr.SIFRA_RADNIKA = :sifraRadnika");
    cdsPrava.setParam("formName", QString());
    cdsPrava.setParam("sifraRadnika", 0);
}

TDM_OD::~TDM_OD()
{
    // The lists are closed while SC_OD is still connected. SC_OD is also declared before them in
    // the class, so it is destroyed after them; keep that order.
    for (dataset::DataSet *ds : {&qAktivnaSorta, &cdsSystemOD, &cdsMagacin, &cdsLokacija, &cdsStatusBatcha, &cdsStatusBale,
                                 &cdsStatusKutije, &cdsPoreklo, &cdsOznakaBlenda, &cdsIntKlasa, &cdsTipDuvana,
                                 &cdssorta, &cdspodsorta, &cdsklase, &cdspomklase, &cdsEtiketa, &cdsMaxBarKod,
                                 &cdsRadnik, &cdsProveraRole, &cdsProveraSelect, &cdsPrava})
        ds->close();
    // LineEvents is a static object that outlives this module, so it has to be stopped explicitly.
    LineEvents::instance().stop();
    SC_OD.disconnect();
    // Only the module the global points to clears it; destroying another instance leaves the
    // global alone.
    if (DM_OD == this)
        DM_OD = nullptr;
}

void TDM_OD::load() { load(dbaccess::ConnectionConfig::load("T_QUOZ")); }

void TDM_OD::load(const dbaccess::ConnectionConfig &config)
{
    // When this throws, no list has been opened and the events have not been started.
    SC_OD.connect(config);
    // After the server came back, the shared lists are read again (those without unsaved changes);
    // the screens' own lists keep what they hold.
    SC_OD.setReattachHandler([this] {
        // Comes before the refreshes, so the new attachment knows the worker again before anything
        // else is done on it.
        applyRecorder();
        for (dataset::DataSet *ds : {&cdsSystemOD, &cdsMagacin, &cdsLokacija, &cdsStatusBatcha, &cdsStatusBale,
                                     &cdsPoreklo, &cdsStatusKutije, &cdsOznakaBlenda, &qAktivnaSorta, &cdsIntKlasa})
            if (ds->isActive() && !ds->isEditing() && !ds->hasChanges())
                ds->refresh();
    });
    cdsSystemOD.open();
    cdsMagacin.open();
    cdsLokacija.open();
    DataModuleCreate();
    // What other workstations write, heard from now on (on its own attachment, never waited for).
    LineEvents::instance().start(config, &SC_OD);
}

// Lets DataModuleCreate() run after load() has opened cdsSystemOD, or run a second time, without
// reading a list again.
void TDM_OD::openIfClosed(dataset::DataSet &ds)
{
    if (!ds.isActive())
        ds.open();
}

void TDM_OD::DataModuleCreate()
{
    openIfClosed(cdsSystemOD);
    openIfClosed(cdsStatusBatcha);
    openIfClosed(cdsStatusBale);
    openIfClosed(cdsPoreklo);
    openIfClosed(cdsStatusKutije);
    openIfClosed(cdsOznakaBlenda);
    // The type valid for processing: the first row the server returns wins.
    openIfClosed(qAktivnaSorta);
    // With SORTAID 7 in the first row, idsorte becomes 7; with no row or a null SORTAID it stays
    // -1. The call to first() matters when qAktivnaSorta was already open and stood on another
    // row.
    if (!cdsIntKlasa.isActive()) {
        qAktivnaSorta.first();
        const Value sorta = qAktivnaSorta.isEmpty() ? Value() : qAktivnaSorta.field("SORTAID").value();
        cdsIntKlasa.setParam("idsorte", sorta.isNull() ? Value(-1) : sorta);
        cdsIntKlasa.open();
    }
}

// The values are stored before they are applied, because the reattach handler calls
// applyRecorder() without arguments.
void TDM_OD::recordChangesAs(int sifraRadnika, const QString &korisnik)
{
    m_recorderRadnik = sifraRadnika;
    m_recorderKorisnik = korisnik;
    applyRecorder();
}

// Before a worker is known (number 0 and an empty name) the connection's recorder is not touched.
// Either one is enough: number 0 with a name is still applied.
void TDM_OD::applyRecorder()
{
    if (m_recorderRadnik > 0 || !m_recorderKorisnik.isEmpty())
        history::setRecorder(SC_OD, m_recorderRadnik, m_recorderKorisnik, history::workstationName());
}

int TDM_OD::SP_ID_ZG() { return SC_OD.generateId("SP_GEN_MG_ZG_ID"); }
int TDM_OD::SP_ID_STAV() { return SC_OD.generateId("SP_GEN_MG_STAV_ID"); }
