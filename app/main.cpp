// Vesk: the desktop client of the plant database.
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "VeskApplication.h"
#include "VeskScreens.h"
#include "pondix.h"
#include "reports/report.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

static bool haveDisplay()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Where the report templates are read from: the start directory when it holds them (a plant's own
// templates), else the installed ones beside the program (/usr/share/vesk for /usr/bin/Vesk).
static QString templateRoot()
{
    const QDir start = QDir::current();
    if (start.exists("StampaVesk") || start.exists("stampa"))
        return start.path();
    const QDir installed(QCoreApplication::applicationDirPath() + "/../share/vesk");
    if (installed.exists("StampaVesk"))
        return installed.canonicalPath();
    return start.path();
}

int main(int argc, char **argv)
{
    // Before any thread exists, so that the database engine's threads leave SIGTERM and SIGINT to us.
    VeskApplication::blockTerminationSignals();
    if (!haveDisplay()) {
        std::fprintf(stderr, "Vesk needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set).\n");
        return 2;
    }
    // Without TZ every local timestamp built from the database makes the C library look at
    // /etc/localtime again; naming it once keeps large fetches fast.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 0);
    Korisnik = new TKorisnik;
    VeskApplication app(argc, argv);
    RadniDir = templateRoot();
    // No display name: the platform would append it to every window's caption.
    QApplication::setApplicationName("Vesk");
    app.watchTerminationSignals();
    // Weights come from the scale library, which the program links at load time.
    setScaleReader([] { return MerenjeTezine(1, DM_OD ? &DM_OD->SC_OD : nullptr); });
    installVeskScreens();
    // What the report engine must tell the user while printing (a missing printer) is a message box
    reports::Report::setWarningHandler([](const QString &text) { interaction().warning(text); });
    const int rc = runVesk();
    delete Korisnik;
    return rc;
}
