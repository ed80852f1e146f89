/*
 * Sets the program's global pointers in the order the later steps need: database, user, main
 * window, data module, then login and forms. The destructor takes the windows down while DM_OD
 * still exists, and then DM_OD itself. The test database is a member, so it goes only after the
 * destructor's body, when the data module is already deleted.
 */
#include "programfixture.h"

#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace testsupport {

ProgramFixture::ProgramFixture()
    : ProgramFixture(Options{})
{
}

ProgramFixture::ProgramFixture(Options o)
    : m_db(o.attachTo ? nullptr : std::make_unique<TestDb>(o.database))
    , m_options(o)
{
    const dbaccess::ConnectionConfig config = o.attachTo ? *o.attachTo : m_db->config();
    if (o.prepare && m_db)
        o.prepare(*m_db);
    Korisnik = new TKorisnik;
    Korisnik->SifraRadnika = 1;
    if (o.mainWindow)
        fmGlavna = new TfmGlavna;
    DM_OD = new TDM_OD;
    if (o.sharedLists)
        DM_OD->load(config);
    else
        DM_OD->SC_OD.connect(config);
    // Skipped with attachTo, because the password is read through m_db, which is null then.
    if (o.login && m_db) { // the administrator's row of the fixture's own copy
        DM_OD->cdsRadnik.setParam("USERNAME", QString("admin"));
        DM_OD->cdsRadnik.setParam("LOZINKA", m_db->scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1"));
        DM_OD->cdsRadnik.open();
    }
    if (o.programForms && o.mainWindow)
        createProgramForms();
    else if (o.mainWindow)
        OD_DM_Pretraga = new TOD_DM_Pretraga;
    if (o.showMain && o.mainWindow)
        fmGlavna->show();
}

ProgramFixture::~ProgramFixture()
{
    // Screens first (they may still reach the data module while they go).
    if (fmGlavna)
        for (QMdiSubWindow *s : fmGlavna->mdiArea()->subWindowList())
            delete s;
    // Must test the same two options as the constructor, so that each set of forms is freed by its
    // own counterpart.
    if (m_options.programForms && m_options.mainWindow) {
        destroyProgramForms();
    } else {
        delete OD_DM_Pretraga;
        OD_DM_Pretraga = nullptr;
    }
    delete fmGlavna;
    fmGlavna = nullptr;
    delete DM_OD;
    DM_OD = nullptr;
    delete Korisnik;
    Korisnik = nullptr;
}

} // namespace testsupport
