/*
 * Builds the screen that edits the row of system parameters and passes its button presses on. The
 * three editors are bound to cdsSystemOD, a list that belongs to the data module, so what is typed
 * goes into data other screens see. A press runs through ButtonClick to the SetupButtons strip,
 * which was given the list and dspSystemOD to work with. On closing, the destructor drops what was
 * left unsaved but leaves the list open.
 */
#include "OD_system.h"

#include "OD_DM.h"
#include "Od_funkcije.h"
#include "ScreenScaffold.h"
#include "SetupButtons.h"
#include "widgets/dbeditors.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmSystem::TfmSystem(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmSystem");
    setWindowTitle("Podesavanja sistema");
    dataset::DataSet *ds = &DM_OD->cdsSystemOD;
    // Another screen may have opened the shared list already; it is then used as it stands and not
    // read again.
    if (!ds->isActive())
        ds->open();
    ScreenScaffold ui(this);
    auto *lay = new QVBoxLayout(this);
    cxPageControl1 = ui.tabs(lay, "cxPageControl1",
                             {{&tsObradaDuvana, "tsObradaDuvana", "     Obrada duvana     "}});
    auto *form = new QFormLayout(tsObradaDuvana);

    auto *kont = new QWidget(tsObradaDuvana);
    auto *kl = new QHBoxLayout(kont);
    kl->setContentsMargins(0, 0, 0, 0);
    cxKONT_BL_PROIZ = new widgets::DbNumberEdit(ds, "KONT_BL_PROIZ", "cxKONT_BL_PROIZ", kont);
    kl->addWidget(new QLabel("Provera svake ", kont));
    kl->addWidget(cxKONT_BL_PROIZ);
    kl->addWidget(new QLabel("bale od jednog proizvodjaca", kont));
    kl->addStretch(1);
    form->addRow(kont);
    cxEXT_MR_TEZINE = new widgets::DbCheckBox(ds, "EXT_MR_TEZINE", "Merenje tezine preko drugog programa",
                                              "cxEXT_MR_TEZINE", tsObradaDuvana);
    form->addRow(cxEXT_MR_TEZINE);
    cxSTART_RADNI_DAN = new widgets::DbTimeEdit(ds, "START_RADNI_DAN", "cxSTART_RADNI_DAN", tsObradaDuvana);
    widgets::addFormRow(form, "Pocetak radnog dana", cxSTART_RADNI_DAN);

    // The button members are still null while the table below is being built. The lambda therefore
    // keeps a reference to the member and reads the pointer at the press; a copy taken here would
    // stay null.
    auto click = [this](QPushButton *const &b) { return [this, &b] { ButtonClick(b); }; };
    ui.buttonRow(lay, {
        {&btDodaj,    "btDodaj",    "Dodaj (F2)",  Qt::Key_F2,     click(btDodaj)},
        {&btIzmeni,   "btIzmeni",   "Izmeni",      {},             click(btIzmeni)},
        {&btObrisi,   "btObrisi",   "Obrisi(Del)", {},             click(btObrisi)},
        {&btSnimi,    "btSnimi",    "Snimi (F3)",  Qt::Key_F3,     click(btSnimi), ScreenButton::Disabled},
        {&btPonisti,  "btPonisti",  "Odustani",    {},             click(btPonisti), ScreenButton::Disabled},
        {&cxButton10, "cxButton10", "Osvezi (F5)", Qt::Key_F5,     click(cxButton10)},
        {&btIzlaz,    "btIzlaz",    "Izlaz (Esc)", Qt::Key_Escape, click(btIzlaz)},
    }, ScreenScaffold::Spread);

    watchChanges({ds});
    // The screen asks for no rights of its own.
    m_strip = new SetupButtons(this, {btDodaj, btIzmeni, btObrisi, btSnimi, btPonisti, cxButton10, btIzlaz},
                               *ds, dspSystemOD, nullptr);
}

TfmSystem::~TfmSystem()
{
    // The list outlives the screen and the processing screens read it: what was not saved goes.
    if (!DM_OD)
        return;
    dataset::DataSet &ds = DM_OD->cdsSystemOD;
    if (ds.isActive()) {
        // The row being edited is given up first, then the changes already posted to the list but
        // not yet written to the table.
        if (ds.isEditing())
            ds.cancel();
        if (ds.hasChanges())
            ds.cancelUpdates();
    }
}

void TfmSystem::ButtonClick(QPushButton *b)
{
    if (m_strip)
        m_strip->click(b);
}
