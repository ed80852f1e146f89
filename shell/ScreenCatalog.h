#pragma once
// A screen is declared once: its place in the main menu (top-level menu, sub-menu, order, separator),
// caption, key, how its window opens, the right tested before it opens and the rights row that right
// is kept in, and how it is made. Each screen library declares its screens in its <Area>Screens.cpp;
// the program installs all of them before the main window is made, which builds its menu from them,
// and vesk-initdb makes and checks the rights rows from them.

#include "OD_OsnovnaPrazna.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;
class TfmGlavna;

enum class OpenMode { MdiChild, MdiMaximized, Modal };

using ScreenFactory = std::function<QWidget *(TfmGlavna *owner)>;

// The main menu's top-level captions.
namespace menus {
inline const QString Definisanje = QStringLiteral("Definisanje podataka");
inline const QString Obrada = QStringLiteral("     Obrada     ");
inline const QString Laboratorija = QStringLiteral("     Laboratorija     ");
inline const QString Izvestaji = QStringLiteral("     Izvestaji     ");
inline const QString Ostalo = QStringLiteral("     Ostalo     ");
// In the menu bar's order.
QStringList topLevel();
} // namespace menus

// The software the rights rows belong to (TROLE_NAZIV_FORME.SOFTVER, TROLE.SOFTVER).
inline const QString kVeskSoftver = QStringLiteral("VESK");

struct ScreenDeclaration
{
    QString menu = {};          // top-level caption (menus::...); empty: not in the menu
    QString subMenu = {};       // caption of a sub-menu, empty for none
    int order = 0;              // place in its top-level menu, sub-menus' entries included
    QString caption = {};
    bool separatorBefore = false;
    QString handler = {};       // name of the click handler, e.g. "SetupParametriClick"; the action
                                // is named without "Click"
    QString programName = {};   // NAZIV_FORME_PROGRAM of the right tested before opening; empty: none
    QString rightsCaption = {}; // NAZIV_FORME_MENI of its rights row when it is not the caption
    OpenMode mode = OpenMode::MdiChild;
    QString shortcut = {};      // e.g. "F4"
    QString screenClass = {};   // filled in by declare<>()
    ScreenFactory factory = {}; // filled in by declare<>()

    bool inMenu() const { return !menu.isEmpty(); }
    QString rightsRowCaption() const { return rightsCaption.isEmpty() ? caption : rightsCaption; }
};
// The menu's view of a declaration.
using MenuEntry = ScreenDeclaration;

// The main window as the parent of the screens it opens.
QWidget *screenOwner(TfmGlavna *mainWindow);

// A declaration of screen class `Screen`: its class name and a factory that creates it as the menu
// does (the constructor, then its creation handler).
template<class Screen>
ScreenDeclaration declare(ScreenDeclaration d)
{
    static_assert(QtPrivate::HasQ_OBJECT_Macro<Screen>::Value, "a declared screen has its own Q_OBJECT");
    d.screenClass = QString::fromLatin1(Screen::staticMetaObject.className());
    d.factory = [](TfmGlavna *owner) -> QWidget * { return createForm<Screen>(screenOwner(owner)); };
    return d;
}

// The screens the program offers, installed once at start, before the main window is made.
void installScreens(std::vector<ScreenDeclaration> screens);
const std::vector<ScreenDeclaration> &installedScreens();
// The installed screens that have a menu entry, in the menu's order.
const std::vector<ScreenDeclaration> &installedMenuEntries();
const ScreenDeclaration *findScreen(const QString &screenClass);
// Whether the installed screens include one of that class with a factory.
bool isScreenInstalled(const QString &screenClass);
// Puts another factory in place of an installed screen's (a test's stand-in); hands back the one it
// replaces.
ScreenFactory replaceScreenFactory(const QString &screenClass, ScreenFactory factory);

// One row of TROLE_NAZIV_FORME that the screens need (SOFTVER kVeskSoftver).
struct RightsRow
{
    QString program; // NAZIV_FORME_PROGRAM
    QString caption; // NAZIV_FORME_MENI
};
// The rights rows of `screens`, one per rights name: the menu's screens in its order, then the others.
std::vector<RightsRow> rightsRows(const std::vector<ScreenDeclaration> &screens);
// What is wrong with a set of declarations: two screens of one class, handler, rights name or menu
// place, a screen in the menu without a caption or handler, an unknown top-level menu. Empty when
// nothing is.
QStringList declarationProblems(const std::vector<ScreenDeclaration> &screens);
