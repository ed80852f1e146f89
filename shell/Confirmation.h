#pragma once
// A Yes/No question a screen asks before it goes on, declared once with its caption and text:
//
//   const Confirmation kBrisanje{"Brisanje ", "Da li ste sigurni da zelite da nastavite?"};
//   if (!kBrisanje.ask())
//       return;

#include "Interaction.h"

#include <QString>

struct Confirmation
{
    QString caption;
    QString text;

    // True for Yes. Asked through interaction(), so tests answer it.
    bool ask() const { return interaction().question(caption, text); }
};
