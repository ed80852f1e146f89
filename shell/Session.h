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
