// A numbered save while another session holds its numbering row uncommitted: the time from the save
// to its message, for LockTimeout 2 and 5, for a new batch, a new RS2 case and a new Picking bale, on
// a private Firebird server over TCP. The aim: within LockTimeout + 2 s, with one message.
#include "numberedsaves.h"
#include "privateserver.h"
#include "testsupport.h"

#include "Interaction.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Stands in for the user during a save: messages are counted and their text kept, and every prompt
// gets an immediate negative or empty answer, so the measured time holds no wait for a person.
class CountingInteraction : public Interaction
{
public:
    void message(Icon, const QString &, const QString &text) override
    {
        ++count;
        last = text;
    }
    bool question(const QString &, const QString &) override { return false; }
    // Goes through message(), so a popup counts towards the one message a save may show.
    void popup(const QString &text, const QColor &) override { message(Icon::Information, {}, text); }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    void beep() override {}
    int execModal(QDialog *) override { return QDialog::Rejected; }
    int count = 0;
    QString last;
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared before srv, so it is destroyed after it: the directory is removed only once the
    // server object is gone.
    QTemporaryDir dir(testsupport::tmpDir() + "/bench-lockwait-XXXXXX");
    testsupport::PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "no server: %s\n", e.what());
        return 1;
    }
    const QString file = srv.dataDir() + "/demo.fdb";
    // The saves run on a copy, which leaves the template database unchanged.
    if (!QFile::copy(testsupport::templateDatabase(), file)) {
        std::fprintf(stderr, "no demo database\n");
        return 1;
    }
    CountingInteraction ui;
    setInteraction(&ui);
    using numberedsaves::Kind;
    const std::pair<Kind, const char *> kinds[] = {
        {Kind::Batch, "batch"}, {Kind::Case, "RS2 case"}, {Kind::Bale, "Picking bale"}};
    std::printf("%-14s %12s %12s %9s %s\n", "save", "LockTimeout", "message s", "messages", "verdict");
    bool allWithin = true;
    for (int lockTimeout : {2, 5}) {
        dbaccess::ConnectionConfig cfg = srv.config(file);
        cfg.lockTimeout = lockTimeout;
        for (const auto &[kind, name] : kinds) {
            try {
                dbaccess::Connection station;
                station.connect(cfg);
                // Set up before the holder touches the numbering row, so this preparation neither
                // meets the lock nor enters the timing.
                numberedsaves::NumberedSave save(kind, station);
                dbaccess::Connection holder;
                holder.connect(cfg);
                // Stays open until the save has returned; ending it earlier would release the row
                // and leave nothing to wait for.
                dbaccess::Transaction held(holder, dbaccess::Isolation::RepeatableRead);
                dbaccess::Query(holder, numberedsaves::holdingStatement(kind)).exec();
                // Drops whatever was counted before this save, since the verdict needs exactly one
                // message from the save itself.
                ui.count = 0;
                QElapsedTimer t;
                t.start();
                const int result = save.save();
                // Read before the rollback, whose duration is not part of the wait.
                const double s = t.nsecsElapsed() / 1e9;
                held.rollback();
                // With LockTimeout 2 a save of 4.0 s still passes and one of 4.1 s is OVER; with 5
                // the limit is 7 s. An OVER does not stop the run, it only turns the exit status
                // to 1.
                const bool within = result == 1 && ui.count == 1 && s <= lockTimeout + 2.0;
                allWithin = allWithin && within;
                std::printf("%-14s %12d %12.2f %9d %s\n", name, lockTimeout, s, ui.count,
                            within ? "within" : "OVER");
                std::printf("    %s\n", qPrintable(QString(ui.last).replace("\n", " | ")));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s: %s\n", name, qPrintable(dbaccess::errorText(e)));
                return 1;
            }
        }
    }
    std::fflush(stdout);
    // ui is a local of main, so it is unregistered while it still exists.
    setInteraction(nullptr);
    return allWithin ? 0 : 1;
}
