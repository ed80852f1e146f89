/*
 * Runs the buttons of a one-list screen: click compares the pressed button with the strip, does
 * its work on the list, then calls editing, browsing or deleted to switch the others. The list's
 * own signals lead to the same switching, so typing in a grid and pressing a button end alike. The
 * list, provider and rights are borrowed, not owned.
 */
#include "SetupButtons.h"

#include "Confirmation.h"
#include "Od_funkcije.h"
#include "dataset/dataset.h"

#include <QPushButton>
#include <QWidget>

namespace {
const Confirmation kBrisanje{"Brisanje ", "Da li ste sigurni da zelite da nastavite?"};

// The off list runs last, so a button named in both would end disabled.
void enable(std::initializer_list<QPushButton *> on, std::initializer_list<QPushButton *> off)
{
    for (QPushButton *b : on)
        b->setEnabled(true);
    for (QPushButton *b : off)
        b->setEnabled(false);
}
} // namespace

SetupButtons::SetupButtons(QWidget *screen, const Strip &strip, dataset::DataSet &list,
                           dataset::Provider &provider, const ScreenRights *rights)
    : QObject(screen)
    , m_screen(screen)
    , m_strip(strip)
    , m_list(list)
    , m_provider(provider)
    , m_rights(rights)
{
    // A change typed into an editor or a cell puts the row into edit mode: the buttons follow as
    // for "Izmeni".
    connect(&m_list, &dataset::DataSet::stateChanged, this, [this](dataset::State s) {
        if (s == dataset::State::Edit || s == dataset::State::Insert)
            editing();
    });
}

void SetupButtons::followGridDeletes()
{
    // A removed row counts only while the list has unsaved changes; otherwise the buttons stay as
    // they are.
    connect(&m_list, &dataset::DataSet::rowRemoved, this, [this](int) {
        if (m_list.hasChanges())
            deleted();
    });
}

void SetupButtons::editing()
{
    enable({m_strip.snimi, m_strip.odustani}, {m_strip.dodaj, m_strip.izmeni, m_strip.obrisi});
}

void SetupButtons::browsing()
{
    enable({m_strip.dodaj, m_strip.izmeni, m_strip.obrisi}, {m_strip.snimi, m_strip.odustani});
}

void SetupButtons::deleted()
{
    enable({m_strip.snimi, m_strip.odustani, m_strip.obrisi}, {m_strip.dodaj, m_strip.izmeni});
}

void SetupButtons::click(QPushButton *b)
{
    dataset::DataSet &ds = m_list;
    if (b == m_strip.izmeni) {
        // Without a rights object the rights test is passed over. An empty list has no row to
        // change, though Dodaj below accepts one.
        if ((m_rights && !m_rights->PravoUpdate) || !ds.isActive() || ds.isEmpty())
            return;
        ds.edit();
        editing();
    } else if (b == m_strip.dodaj) {
        if ((m_rights && !m_rights->PravoInsert) || !ds.isActive())
            return;
        ds.append();
        editing();
    } else if (b == m_strip.obrisi) {
        // The question comes last, so the user is not asked about a delete that could not run.
        if ((m_rights && !m_rights->PravoDelete) || !ds.isActive() || ds.isEmpty() || !kBrisanje.ask())
            return;
        ds.deleteRecord();
        SnimiPodatke(m_provider, ds);
        deleted();
    } else if (b == m_strip.snimi) {
        SnimiPodatke(m_provider, ds);
        browsing();
    } else if (b == m_strip.odustani) {
        if (ds.isActive() && ds.isEditing())
            ds.cancel();
        browsing();
    } else if (b == m_strip.osvezi) {
        // Re-read only a list that holds nothing unsaved.
        if (ds.isActive() && !ds.hasChanges() && !ds.isEditing())
            ds.refresh();
    } else if (b == m_strip.izlaz) {
        m_screen->close();
    }
}
