/*
 * Ties screen names to factories, so that a lab screen can be created from a string by code that
 * does not know its class. The factories are lambdas without captures that pass the main window to
 * createForm as owner, and a form is built only when its lambda is called. Registration has to
 * come before the first lookup of one of these names.
 */
#include "LabScreens.h"

#include "OD_Hearson.h"
#include "OD_IzvHearson.h"
#include "OD_KontrolneKarte.h"
#include "OD_glavna.h"

#include "OD_DnevnoPracenjeVlage.h"
#include "OD_Primese.h"
#include "OD_RebroUStripsu.h"
#include "OD_SadrzajNikotinaSecera.h"
#include "OD_VlagaPrasina.h"
#include "OD_degradacija_lista.h"
#include "OD_izv_degradacija_lista.h"
#include "OD_izv_nikotin_secer.h"
#include "OD_izv_primese.h"
#include "OD_izv_rebro_u_listu.h"

void registerLabScreens()
{
    // The name is plain text that the compiler does not compare with the class beside it, so a
    // renamed class needs its string checked by hand.
    registerScreen("TfrmHearson", [](TfmGlavna *owner) { return createForm<TfrmHearson>(owner); });
    registerScreen("TfrmIzvHerason", [](TfmGlavna *owner) { return createForm<TfrmIzvHerason>(owner); });
    registerScreen("TfmKontrolneKarte", [](TfmGlavna *owner) { return createForm<TfmKontrolneKarte>(owner); });
    // Lab records: moisture of dust and its five variants.
    registerScreen("TOD_EvidencijaVlagePrasine",
        [](TfmGlavna *owner) { return createForm<TOD_EvidencijaVlagePrasine>(owner); });
    registerScreen("TOD_Rebro_u_stripsu",
        [](TfmGlavna *owner) { return createForm<TOD_Rebro_u_stripsu>(owner); });
    registerScreen("TOD_dnevno_pracenje_vlage",
        [](TfmGlavna *owner) { return createForm<TOD_dnevno_pracenje_vlage>(owner); });
    registerScreen("TOD_NikotinSecer",
        [](TfmGlavna *owner) { return createForm<TOD_NikotinSecer>(owner); });
    registerScreen("TOD_EvidencijaPrimesa",
        [](TfmGlavna *owner) { return createForm<TOD_EvidencijaPrimesa>(owner); });
    registerScreen("TOD_Degradacija",
        [](TfmGlavna *owner) { return createForm<TOD_Degradacija>(owner); });
    // The lab reports.
    registerScreen("TOD_IzvRebroUListu",
        [](TfmGlavna *owner) { return createForm<TOD_IzvRebroUListu>(owner); });
    registerScreen("TOD_IzvDegradacijaLista",
        [](TfmGlavna *owner) { return createForm<TOD_IzvDegradacijaLista>(owner); });
    // This name has a lower-case "d" in "TOd", unlike its neighbours, and the class is spelled the
    // same way.
    registerScreen("TOd_IzvNikotinSecer",
        [](TfmGlavna *owner) { return createForm<TOd_IzvNikotinSecer>(owner); });
    registerScreen("TfrmIzvPrimese", [](TfmGlavna *owner) { return createForm<TfrmIzvPrimese>(owner); });
}
