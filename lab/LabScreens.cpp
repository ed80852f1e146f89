/*
 * Builds the laboratory's part of the screen catalog as one list of declarations. Each entry ties
 * a screen class to its place in the menus, its handler name and, where given, the names used for
 * rights and the way it opens. The entries under the laboratory menu come first, then the reports,
 * which share one sub-menu of the reports menu. The order numbers count separately in each of the
 * two groups, so both start at 10.
 */
#include "LabScreens.h"

#include "OD_DnevnoPracenjeVlage.h"
#include "OD_Hearson.h"
#include "OD_IzvHearson.h"
#include "OD_KontrolneKarte.h"
#include "OD_Primese.h"
#include "OD_RebroUStripsu.h"
#include "OD_SadrzajNikotinaSecera.h"
#include "OD_VlagaPrasina.h"
#include "OD_degradacija_lista.h"
#include "OD_izv_degradacija_lista.h"
#include "OD_izv_nikotin_secer.h"
#include "OD_izv_primese.h"
#include "OD_izv_rebro_u_listu.h"

// The designated initializers must follow the order in which the struct declares its members, so a
// new entry keeps the sequence seen here, with subMenu before order and mode last. Some captions
// occur in both groups, such as "Degradacija lista"; there the report's rightsCaption, "Izvestaj
// degradacija lista", tells the two apart.
std::vector<ScreenDeclaration> labScreens()
{
    using M = OpenMode;
    // Entries with this menu have no subMenu. Their order runs from 10 to 70 in steps of ten,
    // which leaves room to put a screen between two others without renumbering.
    const QString lab = menus::Laboratorija;
    const QString izv = menus::Izvestaji;
    // The six reports pass this same text and differ in order, 10 to 60.
    const QString labIzv = "Laboratorijski izvestaj"; // the reports' sub-menu
    return {
        // Lab records.
        declare<TOD_dnevno_pracenje_vlage>({.menu = lab, .order = 10, .caption = "Evidencija vlage",
            .handler = "PracenjeVlageClick", .programName = "OD_dnevno_pracenje_vlage"}),
        declare<TOD_NikotinSecer>({.menu = lab, .order = 20, .caption = "Nikotin i secer",
            .handler = "NikotinSecerClick", .programName = "OD_NikotinSecer"}),
        declare<TOD_Rebro_u_stripsu>({.menu = lab, .order = 30, .caption = "Ostatak rebra u listu",
            .handler = "RebroUStripsuClick", .programName = "OD_Rebro_u_stripsu"}),
        declare<TfrmHearson>({.menu = lab, .order = 40, .caption = "Hearson - Mettler merenje vlage",
            .separatorBefore = true, .handler = "dxBarButton2Click", .programName = "frmHearson",
            .rightsCaption = "Hearson", .mode = M::MdiMaximized}),
        declare<TOD_EvidencijaPrimesa>({.menu = lab, .order = 50, .caption = "Strane primese",
            .handler = "StranePrimeseClick", .programName = "OD_EvidencijaPrimesa"}),
        declare<TOD_EvidencijaVlagePrasine>({.menu = lab, .order = 60, .caption = "Vlaga prasine",
            .handler = "VlagaPrasinaClick", .programName = "OD_EvidencijaVlagePrasine"}),
        declare<TOD_Degradacija>({.menu = lab, .order = 70, .caption = "Degradacija lista",
            .handler = "DegradacijaClick", .programName = "OD_Degradacija"}),
        // The lab reports.
        declare<TOD_IzvDegradacijaLista>({.menu = izv, .subMenu = labIzv, .order = 10, .caption = "Degradacija lista",
            .handler = "DegradacijaListaClick", .programName = "OD_IzvDegradacijaLista",
            .rightsCaption = "Izvestaj degradacija lista", .mode = M::MdiMaximized}),
        declare<TOD_IzvRebroUListu>({.menu = izv, .subMenu = labIzv, .order = 20, .caption = "Ostatak rebra u listu",
            .handler = "OstatakRebraClick", .programName = "OD_IzvRebroUListu",
            .rightsCaption = "Izvestaj ostatak rebra", .mode = M::MdiMaximized}),
        declare<TOd_IzvNikotinSecer>({.menu = izv, .subMenu = labIzv, .order = 30,
            .caption = "Nikotin i secer u listu", .handler = "NikotinSecerListaClick",
            .programName = "Od_IzvNikotinSecer", .rightsCaption = "Izvestaj nikotin i secer",
            .mode = M::MdiMaximized}),
        declare<TfrmIzvHerason>({.menu = izv, .subMenu = labIzv, .order = 40, .caption = "Hearson-Mettler",
            .handler = "dxBarButton3Click", .programName = "frmIzvHerason", .rightsCaption = "Izvestaj Hearson",
            .mode = M::MdiMaximized}),
        // The foreign matter report opens without a right.
        declare<TfrmIzvPrimese>({.menu = izv, .subMenu = labIzv, .order = 50, .caption = "Pregled primesa za period",
            .handler = "IzvPrimeseClick", .mode = M::MdiMaximized}),
        declare<TfmKontrolneKarte>({.menu = izv, .subMenu = labIzv, .order = 60, .caption = "Kontrolne karte",
            .handler = "KontrolneKarteClick", .programName = "fmKontrolneKarte", .mode = M::MdiMaximized}),
    };
}
