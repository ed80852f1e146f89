// A workstation for the server tests: one process that connects through dbaccess over TCP and
// opens batches of one blend designation through the real batch save, one after another.
//
//   vesk-test-workstation CONNECTIONS_INI COUNT IDBLEND IDBLENDA TAG [--hold-at N] [--give-up]
//                         [--lock-timeout S] [--pace MS [--offset MS]]
//
// It prints "ready" once connected and starts when a line arrives on standard input, so that all
// workstations of a test begin at once. After each save it prints "saved ID NUMBER". With
// --hold-at N the save of batch N (0-based) stops inside its transaction, holding the numbering
// lock, once it has taken its number: it prints "holding NUMBER" and waits to be killed. With
// --give-up a refused save ends the station: it prints "refused MS" (how long the save took before
// its message) and exits with 4, the message on standard error. --lock-timeout S overrides the
// settings' LockTimeout. --pace MS starts batch k no sooner than offset + k * MS after the start (a
// line's pace instead of full speed; --offset spreads the stations of one line over the pace).
// Exit code 0 when every batch was saved; 1 with the reason on standard error otherwise.

#include "Interaction.h"
#include "OD_OtvaranjeBatcha.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "dbaccess/dbaccess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

// What a screen would show goes to standard error; no question is expected.
class StderrInteraction : public Interaction
{
public:
    void message(Icon, const QString &caption, const QString &text) override
    {
        last = text;
        std::fprintf(stderr, "message: %s %s\n", qPrintable(caption), qPrintable(text));
    }
    bool question(const QString &, const QString &text) override
    {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(text));
        std::_Exit(3);
    }
    void popup(const QString &text, const QColor &) override { message(Icon::Information, {}, text); }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    void beep() override {}
    int execModal(QDialog *) override { return QDialog::Rejected; }

    QString last;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int holdAt = -1;
    int lockTimeout = -1;
    int paceMs = 0;
    int offsetMs = 0;
    bool giveUp = false;
    bool usage = args.size() < 5;
    for (int i = 5; i < args.size() && !usage; ++i) {
        if (args[i] == "--give-up")
            giveUp = true;
        else if (args[i] == "--hold-at" && i + 1 < args.size())
            holdAt = args[++i].toInt();
        else if (args[i] == "--lock-timeout" && i + 1 < args.size())
            lockTimeout = args[++i].toInt();
        else if (args[i] == "--pace" && i + 1 < args.size())
            paceMs = args[++i].toInt();
        else if (args[i] == "--offset" && i + 1 < args.size())
            offsetMs = args[++i].toInt();
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: vesk-test-workstation CONNECTIONS_INI COUNT IDBLEND IDBLENDA TAG "
                             "[--hold-at N] [--give-up] [--lock-timeout S] [--pace MS [--offset MS]]\n");
        return 2;
    }
    const int count = args[1].toInt();
    const int idBlend = args[2].toInt();
    const int idBlenda = args[3].toInt();
    const QString tag = args[4];

    StderrInteraction ui;
    setInteraction(&ui);
    try {
        auto cfg = dbaccess::ConnectionConfig::load("T_QUOZ", args[0]);
        if (lockTimeout >= 0)
            cfg.lockTimeout = lockTimeout;
        dbaccess::Connection con;
        con.connect(cfg);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);

        int current = 0;
        setBatchNumberTakenHook([&](int number) {
            if (current != holdAt)
                return;
            std::printf("holding %d\n", number);
            std::fflush(stdout);
            for (;;)
                ::pause();
        });
        QElapsedTimer sinceStart;
        sinceStart.start();
        for (current = 0; current < count; ++current) {
            if (paceMs > 0) {
                const qint64 due = offsetMs + qint64(current) * paceMs - sinceStart.elapsed();
                if (due > 0)
                    QThread::msleep(static_cast<unsigned long>(due));
                std::printf("start\n");
                std::fflush(stdout);
            }
            dataset::DataSet ds(&con,
                "select o.*, b.OPIS as BLEND from MG_ZG o inner join OD_BLEND b on o.IDBLEND = b.ID "
                "where o.ID = :id");
            ds.setKeyFields("ID");
            ds.setTableName("MG_ZG");
            ds.setParam("id", -1);
            ds.open();
            ds.field("BLEND").setWriteBack(false);
            ds.append();
            const int id = con.generateId("SP_GEN_MG_ZG_ID");
            const QDateTime now = QDateTime::currentDateTime();
            ds.field("ID").setValue(id);
            ds.field("SIFRA_MAGACINA").setValue(10);
            ds.field("SIFRA_DOKUMENTA").setValue(6001);
            ds.field("SIFRA_KOMITENTA").setValue(0);
            ds.field("SIFRA_RADNIKA").setValue(1);
            ds.field("STATUS").setValue(10);
            ds.field("AKTIVAN").setValue(1);
            ds.field("KONTROLA_KOL").setValue(1);
            ds.field("IDBLEND").setValue(idBlend);
            ds.field("IDRECEPTURE").setValue(idBlend);
            ds.field("IDBLENDA").setValue(idBlenda);
            ds.field("BLEND").setValue(QString("recipe"));
            ds.field("OPIS").setValue(QString("%1-%2").arg(tag).arg(current));
            ds.field("VREME").setValue(now);
            ds.field("DATUMDPO").setValue(now.date());
            ds.field("UKUPNO_BALA_BATCH").setValue(40.0);
            int shown = nextBatchNumber(con, idBlenda);
            ds.field("BROJ_BATCHA").setValue(shown);
            ds.post();
            dataset::Provider dsp("MG_ZG");
            int saved = 0;
            // A refused save keeps its changes pending; the user presses "Snimi" again.
            int refusals = 0;
            QElapsedTimer took;
            took.start();
            while (tellAll(saveBatch(con, dsp, ds, shown, &saved)) != 0) {
                if (giveUp) {
                    std::printf("refused %lld\n", static_cast<long long>(took.elapsed()));
                    std::fflush(stdout);
                    std::fprintf(stderr, "refused: %s\n", qPrintable(ui.last));
                    return 4;
                }
                if (++refusals == 50) {
                    std::fprintf(stderr, "batch %d refused 50 times: %s\n", current, qPrintable(ui.last));
                    return 1;
                }
            }
            if (refusals)
                std::fprintf(stderr, "batch %d saved after %d refusal(s)\n", current, refusals);
            std::printf("saved %d %d\n", id, saved);
            std::fflush(stdout);
        }
        con.disconnect();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(dbaccess::errorText(e)));
        return 1;
    }
    return 0;
}
