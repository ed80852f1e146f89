// The line live: another RS1 scale (a process of its own, vesk-test-scale) scans 100 bales one after
// another into the batch this program's RS1 screen has open, over a private Firebird server; for
// each, the time from the scan's commit on the other scale to the repaint of this screen's
// statistics showing it, with every timer of the program off. Both processes read the same system
// clock. The scans come 250 ms apart (two scales of one batch together scan about one bale a second);
// then 30 more back to back, where a scan's news waits for the end of the burst before it
// (LineEvents::kBurstMs). Reported: median and worst, and how that splits into the event's way (commit to the
// program being told) and the screen's own refresh (told to painted), whose median is the baseline.

#include "LineEvents.h"
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_glavna.h"
#include "privateserver.h"
#include "programfixture.h"
#include "scriptedinteraction.h"
#include "testsupport.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "VeskScreens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kScans = 100;
constexpr int kPaceMs = 250;
constexpr int kBurstScans = 30;

qint64 clockMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int shownCount(widgets::DataGrid *g)
{
    const int col = g->model()->columnOf("KOM_BALA");
    int sum = 0;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        sum += g->model()->index(r, col).data(Qt::EditRole).toInt();
    return sum;
}

// The first paint of the grid that shows `expected` counted bales.
class PaintWatch : public QObject
{
public:
    PaintWatch(widgets::DataGrid *g) : m_grid(g) { g->view()->viewport()->installEventFilter(this); }
    int expected = -1;
    qint64 paintedAt = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && paintedAt == 0 && shownCount(m_grid) == expected)
            paintedAt = clockMicros();
        return QObject::eventFilter(o, e);
    }

private:
    widgets::DataGrid *m_grid;
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double at(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installVeskScreens();
    QTemporaryDir dir(testsupport::tmpDir() + "/bench-liveevents-XXXXXX");
    testsupport::PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "no server: %s\n", e.what());
        return 1;
    }
    const QString file = srv.dataDir() + "/demo.fdb";
    if (!QFile::copy(testsupport::templateDatabase(), file)) {
        std::fprintf(stderr, "no demo database\n");
        return 1;
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    dbaccess::ConnectionConfig cfg = srv.config(file);
    cfg.name = "T_QUOZ";
    const QString ini = dir.filePath("connections.ini");
    dbaccess::ConnectionConfig::save(cfg, ini);
    {
        // Any live bale is taken: the recipe's limits are not what is measured.
        dbaccess::Connection con;
        con.connect(cfg);
        con.execute("update SYSTEM_OD set EXT_MR_TEZINE = 1");
        con.execute("update MG_ZG set KONTROLA_KOL = 0 where ID = 1");
    }
    cfg.livePolling = false;

    ScriptedInteraction ui;
    int failures = 0;
    std::vector<double> total, transport, refresh, burst;
    {
        testsupport::ProgramFixture::Options o;
        o.attachTo = cfg;
        testsupport::ProgramFixture fx(o);
        LineEvents &line = LineEvents::instance();
        if (!waitFor([&] { return line.live(); }, 30000)) {
            std::fprintf(stderr, "no events: %s\n", qPrintable(line.reason()));
            return 1;
        }
        // Connected before the screen's own handler, so that this stamp comes before its refresh.
        qint64 toldAt = 0;
        QObject::connect(&line, &LineEvents::changed, &app, [&](const QString &t) {
            if (t == QLatin1String("MG_STAV") && toldAt == 0)
                toldAt = clockMicros();
        });
        auto *f = createForm<TODObradaVagaI>(fmGlavna);
        f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
        f->show();
        ui.answerYes();
        f->cdsAktivniBatchevi.first();
        f->cxGridBatchDblClick();
        ui.clear();
        if (!f->batchOpened()) {
            std::fprintf(stderr, "batch 1 did not open\n");
            return 1;
        }
        PaintWatch watch(f->cxGridStatistika);

        QProcess station;
        station.start(SCALE_STATION, {ini, "1"});
        if (!waitFor([&] { return station.canReadLine(); }, 60000)
            || station.readLine().trimmed() != "ready") {
            std::fprintf(stderr, "no station: %s\n", station.readAllStandardError().constData());
            return 1;
        }
        int shown = shownCount(f->cxGridStatistika);
        int nextBale = 1;
        // One scan after another, `paceMs` apart; each one's times go into the lists.
        const auto scans = [&](int count, int paceMs, std::vector<double> &all, std::vector<double> *way,
                               std::vector<double> *screen) {
            for (int i = 0; i < count; ++i) {
                // L11 of origin 1: counted by the recipe's first line.
                const int bale = nextBale;
                nextBale += 6;
                dbaccess::Query q(DM_OD->SC_OD,
                                  QString("select BARKOD from TBALA_MG where ID = %1").arg(bale));
                q.open();
                q.next();
                const QString code = q.value(0).toString();
                q.close();
                QElapsedTimer pace;
                pace.start();
                waitFor([&] { return pace.elapsed() >= paceMs; }, paceMs + 1000);
                watch.expected = ++shown;
                watch.paintedAt = 0;
                toldAt = 0;
                station.write((code + '\n').toUtf8());
                QByteArray answer;
                const bool ok = waitFor([&] {
                    if (answer.isEmpty() && station.canReadLine())
                        answer = station.readLine().trimmed();
                    return !answer.isEmpty() && watch.paintedAt != 0;
                }, 20000);
                const QList<QByteArray> parts = answer.split(' ');
                if (!ok || parts.value(0) != "scanned") {
                    ++failures;
                    std::fprintf(stderr, "scan of bale %d: %s\n", bale, answer.constData());
                    shown = shownCount(f->cxGridStatistika);
                    continue;
                }
                const qint64 committed = parts.value(2).toLongLong();
                all.push_back(double(watch.paintedAt - committed) / 1000.0);
                if (way)
                    way->push_back(double(toldAt - committed) / 1000.0);
                if (screen)
                    screen->push_back(double(watch.paintedAt - toldAt) / 1000.0);
            }
        };
        scans(kScans, kPaceMs, total, &transport, &refresh);
        // The same back to back: each scan's news waits for the burst before it to end.
        scans(kBurstScans, 0, burst, nullptr, nullptr);
        station.closeWriteChannel();
        station.waitForFinished(20000);
        ui.answerYes(); // "Kraj "
        f->close();
        delete f;
    }
    std::printf("%d + %d scans over a private server, %d failed (a loaded machine adds to every figure)\n",
                int(total.size()), int(burst.size()), failures);
    std::printf("%-40s %10s %10s %10s\n", "ms", "median", "p90", "worst");
    const auto row = [](const char *name, const std::vector<double> &v) {
        std::printf("%-40s %10.2f %10.2f %10.2f\n", name, at(v, 0.5), at(v, 0.9), at(v, 1.0));
    };
    row("commit -> repaint on the other", total);
    row("the same, scans back to back", burst);
    row("commit -> told (the event's way)", transport);
    row("told -> repaint (the screen's refresh)", refresh);
    std::printf("RATE liveevents_commit_to_repaint_median %.2f ms\n", at(total, 0.5));
    std::printf("RATE liveevents_commit_to_repaint_worst %.2f ms\n", at(total, 1.0));
    std::printf("RATE liveevents_commit_to_told_median %.2f ms\n", at(transport, 0.5));
    std::printf("RATE liveevents_back_to_back_median %.2f ms\n", at(burst, 0.5));
    std::printf("RATIO liveevents_repaint_over_refresh %.2f\n",
                at(refresh, 0.5) > 0 ? at(total, 0.5) / at(refresh, 0.5) : 0.0);
    return failures == 0 ? 0 : 1;
}
