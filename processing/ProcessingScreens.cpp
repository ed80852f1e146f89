/*
 * Gathers the processing line's menu entries as data, one declaration for each screen class. A
 * declaration ties the class to its menu, position, caption, handler name and program name, and
 * where needed to a rights caption, an open mode or a shortcut. The list is built anew at each
 * call and keeps no state between calls. A new screen needs its header here and one entry in the
 * list.
 */
#include "ProcessingScreens.h"

#include "OD_ObradaDuvanaPressa2.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_Obrada_TP.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_PregledBalaLaboratorija.h"
#include "OD_PregledLinije.h"
#include "OD_PromenaStatusaBatcha.h"
#include "OD_Sledljivost.h"
#include "OD_izv_izlaza_iz_obrade.h"
#include "OD_izv_ulaza_u_obradu.h"
#include "OD_reklasirane_bale.h"
#include "OD_vakumirane_bale.h"

// The vector keeps the entries as written, and within each menu the order values rise the same
// way. Gaps such as 20 to 40 leave room for another entry. Numbers repeat across menus: 70 stands
// in both Obrada and Izvestaji.
std::vector<ScreenDeclaration> processingScreens()
{
    using M = OpenMode;
    // Four report entries share this text, so they name the same sub-menu; a different spelling in
    // one would name another.
    const QString obrade = "Obrade"; // the reports' sub-menu
    // Designated initializers must follow the order in which the fields are declared, and a field
    // left out keeps its default, as mode does for Otvaranje batch-a. Each programName is the
    // class name without its leading T. The screens that scan bales for vacuuming and
    // reclassification have no entry, because the RS1 scale opens them.
    return {
        declare<TODObradaVagaI>({.menu = menus::Obrada, .order = 10, .caption = "Obrada - vaga RS1",
            .handler = "UlazUProizvodnjuClick", .programName = "ODObradaVagaI", .rightsCaption = "Vaga RS1",
            .mode = M::MdiMaximized, .shortcut = "F4"}),
        declare<TODObradaPressa2>({.menu = menus::Obrada, .order = 20, .caption = "Obrada - presa RS2",
            .handler = "ObradaPressa2Click", .programName = "ODObradaPressa2", .rightsCaption = "Presa RS2",
            .mode = M::Modal, .shortcut = "F5"}),
        declare<TfmOtvaranjeBatcha>({.menu = menus::Obrada, .order = 40, .caption = "Otvaranje batch-a",
            .separatorBefore = true, .handler = "OtvaranjeBatchaClick", .programName = "fmOtvaranjeBatcha"}),
        declare<TfmPromenaStatusaBatcha>({.menu = menus::Obrada, .order = 50, .caption = "Promena statusa batch-a",
            .handler = "dxBarLargeButton4Click", .programName = "fmPromenaStatusaBatcha", .mode = M::Modal}),
        declare<TfmPrijemBalaUObradu_TP>({.menu = menus::Obrada, .order = 70, .caption = "Obrada duvana TP",
            .separatorBefore = true, .handler = "Obrada_TPClick", .programName = "fmPrijemBalaUObradu_TP",
            .rightsCaption = "Prijem bala TP", .mode = M::MdiMaximized}),
        declare<TfrmPregledKutijaDuvana>({.menu = menus::Laboratorija, .order = 80, .caption = "Deblokiranje kutija",
            .separatorBefore = true, .handler = "dxBarLargeButton5Click", .programName = "frmPregledKutijaDuvana",
            .rightsCaption = "Pregled kutija duvana", .mode = M::MdiMaximized}),
        declare<TfmObradaPregledUlaza>({.menu = menus::Izvestaji, .subMenu = obrade, .order = 70,
            .caption = "Ulaz u obradu", .handler = "dxBarLargeButton2Click", .programName = "fmObradaPregledUlaza",
            .rightsCaption = "Pregled ulaza u obradu", .mode = M::MdiMaximized}),
        declare<TfmObradaPregledIzlaza>({.menu = menus::Izvestaji, .subMenu = obrade, .order = 80,
            .caption = "Izlaz iz obrade", .handler = "dxBarLargeButton3Click", .programName = "fmObradaPregledIzlaza",
            .rightsCaption = "Pregled izlaza iz obrade", .mode = M::MdiMaximized}),
        declare<TfrmReklasiraneBale>({.menu = menus::Izvestaji, .subMenu = obrade, .order = 90,
            .caption = "Reklasirane bale", .separatorBefore = true, .handler = "dxBarButton4Click",
            .programName = "frmReklasiraneBale", .mode = M::MdiMaximized}),
        declare<TfrmVakumiraneBale>({.menu = menus::Izvestaji, .subMenu = obrade, .order = 100,
            .caption = "Vakumirane bale", .handler = "dxBarButton5Click", .programName = "frmVakumiraneBale",
            .mode = M::MdiMaximized}),
        declare<TfmSledljivost>({.menu = menus::Izvestaji, .order = 110, .caption = "Sledljivost",
            .separatorBefore = true, .handler = "SledljivostClick", .programName = "fmSledljivost",
            .mode = M::MdiMaximized}),
        declare<TfmPregledLinije>({.menu = menus::Izvestaji, .order = 120, .caption = "Pregled linije",
            .handler = "PregledLinijeClick", .programName = "fmPregledLinije", .mode = M::Modal}),
    };
}
