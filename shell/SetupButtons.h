#pragma once
// The button strip of a set-up screen over one list ("Dodaj (F2)", "Izmeni", "Obrisi(Del)",
// "Snimi (F3)", "Odustani", "Osvezi (F5)", "Izlaz (Esc)") and which of its buttons are enabled:
//   browsing: Dodaj, Izmeni, Obrisi on; Snimi, Odustani off;
//   a row being changed or added (the buttons, or typing into an editor or a cell): Snimi, Odustani
//   on; Dodaj, Izmeni, Obrisi off;
//   after a delete: Snimi, Odustani, Obrisi on; Dodaj, Izmeni off.
// The screen declares the buttons in its row and sends every click here:
//
//   m_strip = new SetupButtons(this, {btDodaj, btIzmeni, btObrisi, btSnimi, btPonisti, cxButton10, btIzlaz},
//                              cds, dsp, this);
//   ... onClick: m_strip->click(btDodaj) ...

#include <QObject>

class QPushButton;
class ScreenRights;
namespace dataset { class DataSet; class Provider; }

class SetupButtons : public QObject
{
public:
    struct Strip
    {
        QPushButton *dodaj, *izmeni, *obrisi, *snimi, *odustani, *osvezi, *izlaz;
    };

    // A child of the screen. rights: what the user may do on the screen (adding, changing,
    // deleting), or nullptr when the screen asks for no rights.
    SetupButtons(QWidget *screen, const Strip &strip, dataset::DataSet &list, dataset::Provider &provider,
                 const ScreenRights *rights);

    // A list shown in a grid: a row deleted there moves the buttons as "Obrisi" does.
    void followGridDeletes();

    void click(QPushButton *button);

private:
    void editing();
    void browsing();
    void deleted();

    QWidget *m_screen;
    Strip m_strip;
    dataset::DataSet &m_list;
    dataset::Provider &m_provider;
    const ScreenRights *m_rights;
};
