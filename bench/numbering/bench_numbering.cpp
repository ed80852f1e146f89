// Many workstations numbering documents of one series: 8, 25, 50 and 100 workstation processes save new
// batches of one blend designation (its numbering row) through the real batch save, over TCP to a
// private Firebird server. At full speed each saves its batches back to back; at a line's pace each
// saves one every 2 s, the stations spread evenly over those 2 s. Printed per run: numbered saves per second over the whole run, p50 and p99 of
// one save as its workstation waits for it (a refused save pressed again counts until it is saved),
// the refusals the users were shown (each text once) and the numbers given twice; at a line's pace
// also p90, p99.9 and the longest save. --only N (or --only paced) runs that figure alone.
#include "privateserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Station
{
    std::unique_ptr<QProcess> process;
    QByteArray out, err;
    qint64 lastMs = 0;   // when its last save ended (or it started)
    qint64 startMs = -1; // paced: when the current save started
    int saved = 0;
    bool ready = false;
};

struct Figures
{
    double savesPerSecond = 0, p50 = 0, p99 = 0, p90 = 0, p999 = 0, longest = 0;
    int saves = 0, refusals = 0, duplicates = 0, failed = 0;
    QStringList told; // the refusals' texts, each once
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

Figures run(int stations, int perStation, int paceMs)
{
    testsupport::TestDb db(testsupport::TestDb::Demo, testsupport::TestDb::Server);
    dbaccess::Query q(db.connection(),
        "select first 1 ID, IDBLENDA from OD_BLEND where IDBLENDA is not null order by ID");
    q.open();
    q.next();
    const int idBlend = q.value(0).toInt();
    const int idBlenda = q.value(1).toInt();
    q.close();

    std::vector<Station> ws(static_cast<size_t>(stations));
    QElapsedTimer clock;
    clock.start();
    std::vector<double> latencies;
    for (int i = 0; i < stations; ++i) {
        Station &s = ws[size_t(i)];
        s.process = std::make_unique<QProcess>();
        QStringList args{db.connectionsFile(), QString::number(perStation), QString::number(idBlend),
                         QString::number(idBlenda), QString("ws%1").arg(i)};
        if (paceMs > 0)
            args << "--pace" << QString::number(paceMs) << "--offset" << QString::number(i * paceMs / stations);
        QObject::connect(s.process.get(), &QProcess::readyReadStandardOutput, [&s, &clock, &latencies] {
            s.out += s.process->readAllStandardOutput();
            int nl;
            while ((nl = s.out.indexOf('\n')) >= 0) {
                const QByteArray line = s.out.left(nl).trimmed();
                s.out.remove(0, nl + 1);
                const qint64 now = clock.elapsed();
                if (line == "ready") {
                    s.ready = true;
                } else if (line == "start") {
                    s.startMs = now;
                } else if (line.startsWith("saved")) {
                    latencies.push_back(double(now - (s.startMs >= 0 ? s.startMs : s.lastMs)));
                    s.lastMs = now;
                    s.startMs = -1;
                    ++s.saved;
                }
            }
        });
        QObject::connect(s.process.get(), &QProcess::readyReadStandardError,
                         [&s] { s.err += s.process->readAllStandardError(); });
        s.process->start(WORKSTATION, args);
    }
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // Waits for every station to be connected, then for every station to end.
        loop.quit();
    });
    tick.start();
    auto all = [&](auto pred) { return std::all_of(ws.begin(), ws.end(), pred); };
    while (!all([](const Station &s) { return s.ready || s.process->state() == QProcess::NotRunning; }))
        loop.exec();
    latencies.clear();
    const qint64 go = clock.elapsed();
    for (Station &s : ws) {
        s.lastMs = go;
        s.process->write("go\n");
    }
    for (Station &s : ws)
        s.process->waitForBytesWritten(10000);
    while (!all([](const Station &s) { return s.process->state() == QProcess::NotRunning; }))
        loop.exec();
    const double seconds = double(clock.elapsed() - go) / 1000.0;

    Figures f;
    for (Station &s : ws) {
        s.process->waitForFinished();
        s.err += s.process->readAllStandardError();
        f.saves += s.saved;
        f.refusals += int(s.err.count("message: "));
        for (const QByteArray &line : s.err.split('\n'))
            if (line.startsWith("message: ") && !f.told.contains(QString::fromUtf8(line)) && f.told.size() < 5)
                f.told << QString::fromUtf8(line);
        if (s.process->exitCode() != 0)
            ++f.failed;
    }
    f.savesPerSecond = f.saves / seconds;
    f.p50 = percentile(latencies, 0.50);
    f.p99 = percentile(latencies, 0.99);
    f.p90 = percentile(latencies, 0.90);
    f.p999 = percentile(latencies, 0.999);
    f.longest = percentile(latencies, 1.0);
    f.duplicates = db.scalar(QString("select count(*) - count(distinct BROJ_BATCHA) from MG_ZG "
                                     "where IDBLENDA = %1 and SIFRA_DOKUMENTA = 6001 and OPIS starting 'ws'")
                                 .arg(idBlenda))
                       .toInt();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        testsupport::runServer();
    } catch (const std::exception &e) {
        std::printf("SKIP no private server: %s\n", e.what());
        return 0;
    }
    const QStringList args = app.arguments();
    const bool small = args.contains(QStringLiteral("--small"));
    // --only N: that many workstations at full speed alone; --only paced: the line's pace alone.
    const int only = args.indexOf(QStringLiteral("--only"));
    const QString which = only > 0 && only + 1 < args.size() ? args[only + 1] : QString();
    int rc = 0;
    // About 800 saves per run at full speed; at a line's pace 10 documents each.
    for (int n : {8, 25, 50, 100}) {
        if (!which.isEmpty() && which != QString::number(n))
            continue;
        const int per = std::max(4, (small ? 200 : 800) / n);
        const Figures f = run(n, per, 0);
        std::printf("full speed, %d workstations: %d saves, %.0f saves/s, p50 %.1f ms, p99 %.1f ms, "
                    "%d refusals, %d duplicates, %d stations failed\n",
                    n, f.saves, f.savesPerSecond, f.p50, f.p99, f.refusals, f.duplicates, f.failed);
        for (const QString &t : f.told)
            std::printf("  %s\n", qPrintable(t));
        std::printf("RATE numbering_%d_saves_per_s %.1f\n", n, f.savesPerSecond);
        std::printf("RATE numbering_%d_p50 %.1f ms\n", n, f.p50);
        std::printf("RATE numbering_%d_p99 %.1f ms\n", n, f.p99);
        std::printf("RATE numbering_%d_refusals %d\n", n, f.refusals);
        std::printf("RATE numbering_%d_duplicates %d\n", n, f.duplicates);
        std::fflush(stdout);
        if (f.duplicates != 0)
            rc = 1;
    }
    if (which.isEmpty() || which == QLatin1String("paced")) {
        const Figures f = run(100, small ? 3 : 10, 2000);
        std::printf("line pace (one document each per 2 s), 100 workstations: %d saves, p50 %.1f ms, "
                    "p99 %.1f ms, %d refusals, %d duplicates, %d stations failed\n",
                    f.saves, f.p50, f.p99, f.refusals, f.duplicates, f.failed);
        for (const QString &t : f.told)
            std::printf("  %s\n", qPrintable(t));
        std::printf("RATE numbering_paced_100_p99 %.1f ms\n", f.p99);
        std::printf("  p90 %.1f ms, p99.9 %.1f ms, longest %.1f ms\n", f.p90, f.p999, f.longest);
        if (f.duplicates != 0)
            rc = 1;
    }
    std::printf("aim: >= 300 saves/s and 0 refusals with 50 at full speed, p99 <= 500 ms; "
                "100 at a line's pace p99 <= 20 ms\n");
    return rc;
}
