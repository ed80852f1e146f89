/*
 * Keeps the program's screen declarations in one shared store and derives the menu order, the
 * rights rows and a consistency report from them. installScreens fills the store, and the lookups
 * then read it. The store holds a full list and a separate sorted list of menu entries, so a
 * change to an installed declaration has to reach both. rightsRows and declarationProblems work on
 * the list they are given and do not need the store.
 */
#include "ScreenCatalog.h"

#include "OD_glavna.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

struct Installed
{
    std::vector<ScreenDeclaration> screens;
    std::vector<ScreenDeclaration> menu; // in the menu's order
};

Installed &installed()
{
    // Built on the first call, so it does not depend on the initialisation order of other globals.
    static Installed i;
    return i;
}

// The declarations that have a menu entry, in the menu's order.
std::vector<ScreenDeclaration> menuOrder(const std::vector<ScreenDeclaration> &screens)
{
    const QStringList top = menus::topLevel();
    std::vector<ScreenDeclaration> menu;
    for (const ScreenDeclaration &d : screens)
        if (d.inMenu())
            menu.push_back(d);
    // Sorts by top-level menu first and by order within it: an Obrada entry with order 5 (index 1)
    // comes before an Izvestaji entry with order 1 (index 3). Equal places keep their declared
    // order, and a menu unknown to topLevel() has index -1 and comes first.
    std::stable_sort(menu.begin(), menu.end(), [&top](const ScreenDeclaration &a, const ScreenDeclaration &b) {
        const int ta = int(top.indexOf(a.menu));
        const int tb = int(top.indexOf(b.menu));
        return ta != tb ? ta < tb : a.order < b.order;
    });
    return menu;
}

} // namespace

QStringList menus::topLevel() { return {Definisanje, Obrada, Laboratorija, Izvestaji, Ostalo}; }

QWidget *screenOwner(TfmGlavna *mainWindow) { return mainWindow; }

void installScreens(std::vector<ScreenDeclaration> screens)
{
    // The menu copy must be made before the next line moves the list away.
    installed().menu = menuOrder(screens);
    installed().screens = std::move(screens);
}

const std::vector<ScreenDeclaration> &installedScreens() { return installed().screens; }

const std::vector<ScreenDeclaration> &installedMenuEntries() { return installed().menu; }

// The pointer leads into the installed list, so it holds only until the next installScreens call.
const ScreenDeclaration *findScreen(const QString &screenClass)
{
    for (const ScreenDeclaration &d : installed().screens)
        if (d.screenClass == screenClass)
            return &d;
    return nullptr;
}

bool isScreenInstalled(const QString &screenClass)
{
    const ScreenDeclaration *d = findScreen(screenClass);
    return d && d->factory;
}

// Replaces the factory in both lists, since the menu entries are copies. For an unknown class
// nothing changes and an empty factory comes back.
ScreenFactory replaceScreenFactory(const QString &screenClass, ScreenFactory factory)
{
    ScreenFactory previous;
    for (auto *list : {&installed().screens, &installed().menu})
        for (ScreenDeclaration &d : *list)
            if (d.screenClass == screenClass) {
                previous = d.factory;
                d.factory = factory;
            }
    return previous;
}

std::vector<RightsRow> rightsRows(const std::vector<ScreenDeclaration> &screens)
{
    // The menu's screens in its order, then the others.
    std::vector<ScreenDeclaration> ordered = menuOrder(screens);
    for (const ScreenDeclaration &d : screens)
        if (!d.inMenu())
            ordered.push_back(d);
    std::vector<RightsRow> rows;
    QSet<QString> seen;
    for (const ScreenDeclaration &d : ordered) {
        // Screens may share a rights name; the first one in this order gives the row its caption.
        if (d.programName.isEmpty() || seen.contains(d.programName))
            continue;
        seen.insert(d.programName);
        rows.push_back({d.programName, d.rightsRowCaption()});
    }
    return rows;
}

QStringList declarationProblems(const std::vector<ScreenDeclaration> &screens)
{
    QStringList problems;
    const QStringList top = menus::topLevel();
    QHash<QString, QString> classes, handlers, rights, places;
    // Records who used a key first and reports each later use against that first one. Empty keys
    // are ignored, so screens without a rights name do not clash.
    auto once = [&problems](QHash<QString, QString> &seen, const QString &key, const QString &what,
                            const QString &who) {
        if (key.isEmpty())
            return;
        if (seen.contains(key))
            problems << QStringLiteral("%1 %2 declared twice: %3 and %4").arg(what, key, seen.value(key), who);
        else
            seen.insert(key, who);
    };
    for (const ScreenDeclaration &d : screens) {
        const QString who = d.screenClass;
        if (d.screenClass.isEmpty() || !d.factory)
            problems << QStringLiteral("a screen without class or factory: \"%1\"").arg(d.caption);
        once(classes, d.screenClass, QStringLiteral("class"), who);
        once(rights, d.programName, QStringLiteral("rights name"), who);
        if (!d.inMenu()) {
            if (d.programName.isEmpty())
                problems << QStringLiteral("%1 is neither in the menu nor has a rights row").arg(who);
            continue;
        }
        if (!top.contains(d.menu))
            problems << QStringLiteral("%1: unknown top-level menu \"%2\"").arg(who, d.menu);
        if (d.caption.isEmpty() || !d.handler.endsWith(QLatin1String("Click")))
            problems << QStringLiteral("%1: a menu entry needs a caption and a ...Click handler").arg(who);
        once(handlers, d.handler, QStringLiteral("handler"), who);
        // The key joins menu and order: order 3 in Obrada gives "Obrada #3", so the same number in
        // another menu is no clash.
        once(places, d.menu.trimmed() + QStringLiteral(" #") + QString::number(d.order), QStringLiteral("menu place"),
             who);
    }
    return problems;
}
