/*
 * Declares the set-up screens for the definitions menu as one table, from which the caller gets a
 * new vector at each call. An entry ties a screen class to its place in the menu, its caption, its
 * handler name and, where given, the names used for rights and the way it opens. Adding a screen
 * takes its header above and an entry here.
 */
#include "SetupScreens.h"

#include "OD_setup_blend.h"
#include "OD_setup_etiketa.h"
#include "OD_setup_grade.h"
#include "OD_setup_mesta_uzorkovanja.h"
#include "OD_setup_parametri.h"
#include "OD_system.h"
#include "Od_setup_int_klase.h"
#include "Od_setup_podsorte.h"

std::vector<ScreenDeclaration> setupScreens()
{
    using M = OpenMode;
    const QString def = menus::Definisanje;
    // The fields must keep the order in which ScreenDeclaration has them, as C++ requires of
    // designated initializers. The order numbers go up by ten, so a screen can be put between two
    // others without renumbering.
    return {
        declare<TfmSetupParametri>({.menu = def, .order = 10, .caption = "Parametri merenja",
            .handler = "SetupParametriClick", .programName = "fmSetupParametri"}),
        declare<TOD_SetupMestaUzorkovanja>({.menu = def, .order = 20, .caption = "Mesta uzorkovanja",
            .handler = "MestaUzorkovanjaClick", .programName = "OD_SetupMestaUzorkovanja"}),
        declare<TOD_SetupGrade>({.menu = def, .order = 30, .caption = "Grade - gotov proizvod",
            .separatorBefore = true, .handler = "KlaseDuvanaClick", .programName = "OD_SetupGrade"}),
        declare<TfmSetupPodsorte>({.menu = def, .order = 40, .caption = "Podsorte", .handler = "PodsorteClick",
            .programName = "fmSetupPodsorte"}),
        declare<TfmSetupInternihKlase>({.menu = def, .order = 50, .caption = "Interne klase",
            .handler = "InterneKlaseClick", .programName = "fmSetupInternihKlase"}),
        declare<TfmSetupEtikete>({.menu = def, .order = 60, .caption = "Setup etikete bale",
            .handler = "DefinisanjeEtiketeClick", .programName = "fmSetupEtikete", .rightsCaption = "Etikete",
            .mode = M::Modal}),
        declare<TfmSetupBlend>({.menu = def, .order = 70, .caption = "Kreiranje oznake blenda",
            .handler = "dxBlendClick", .programName = "fmSetupBlend", .rightsCaption = "Oznake blenda",
            .mode = M::Modal}),
        // The workstation's settings open without a right.
        declare<TfmSystem>({.menu = def, .order = 80, .caption = "Podesavanja", .separatorBefore = true,
            .handler = "dxBarLargeButton8Click", .mode = M::Modal}),
    };
}
