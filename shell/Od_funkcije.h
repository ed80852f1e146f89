#pragma once
// The current user and the program-wide values of the shell.

#include <QString>

// The logged-in worker; filled once by the login.
class TKorisnik
{
public:
    QString Radnik;
    int SifraRadnika = 0;
    int Prava = 0;
    int IdDefMg = 0;
    int IdDefKat = 0;
};

extern TKorisnik *Korisnik;
// The directory the program started in; templates are read below it.
extern QString RadniDir;

// Path of a template below RadniDir, e.g. templatePath("StampaVesk", "Blend.fr3").
QString templatePath(const QString &folder, const QString &file);

// The rights a screen carries; false until set from the rights of its program name.
class ScreenRights
{
public:
    virtual ~ScreenRights() = default;
    bool PravoInsert = false;
    bool PravoDelete = false;
    bool PravoUpdate = false;
};

#include "dataset/provider.h"

#include <functional>
#include <utility>
#include <vector>

// The per-row guard of a screen's provider: rows the user may not add, change or delete are not
// written (counted as handled), the user is told why, and the screen's list is read again from the
// server once the save is over, which drops the refused change.
class SaveGuard
{
public:
    SaveGuard(const ScreenRights *rights, dataset::DataSet *list, bool reloadList = true);
    // Installs the guard as the provider's before-update hook.
    void install(dataset::Provider &provider);
    dataset::Provider::Action check(const dataset::Change &change);

private:
    const ScreenRights *m_rights;
    dataset::DataSet *m_list;
    bool m_reload;
};

// Work to do once the running save routine has finished (the guard's reload). Outside a save routine
// the work runs at once.
void afterSave(std::function<void()> work);

// Writes one list's cached changes in one repeatable-read transaction. 0 = saved, 1 = not saved
// (the message is shown here and every change stays pending).
int SnimiPodatke(dataset::Provider &provider, dataset::DataSet &list);
// Writes a header list and its items list in one transaction. 0 = both saved, 1 = not saved.
int SnimiZaglavljeIStavke(dataset::Provider &headerProvider, dataset::DataSet &header,
                          dataset::Provider &itemsProvider, dataset::DataSet &items);

// Writes the cached changes of several lists (a header first, then what hangs on it) in one
// repeatable-read transaction: all or nothing. 0 = saved, every change log merged; 1 = not saved (the
// message is shown here, nothing is written and every change stays pending for the next try).
int SnimiListe(const std::vector<std::pair<dataset::Provider *, dataset::DataSet *>> &lists);

// The scale. The program installs the scale library's reader at start; screens ask for a weight
// with ProcitajTezinu, which returns the library's answer, or -1 after the pale yellow pop-up
// "Proverite da li je ispravno definisan komunikacioni port!!" when the call fails.
using ScaleReader = std::function<double()>;
void setScaleReader(ScaleReader reader);
double ProcitajTezinu();
