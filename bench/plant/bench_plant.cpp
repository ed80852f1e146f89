// The processing lists and the traceability on a plant-shaped database (tests/support/plantdata.h):
// 10^6 bales over a year, numbers shared by the sub-grades, deleted rows beside live ones. Each list is
// opened on a month and on the whole year, each lookup traces a case and a bale; every figure is the
// median of its runs. "--small" writes a tenth of the bales.
#include "InputOverviewRules.h"
#include "OutputOverviewRules.h"
#include "TraceRules.h"
#include "plantdata.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

static double medianMs(int runs, const std::function<void()> &f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        v.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool small = QCoreApplication::arguments().contains(QStringLiteral("--small"));
    plantdata::Shape shape;
    shape.bales = small ? 100000 : 1000000;
    shape.balesPerBatch = 250;
    shape.casesPerBatch = 50;
    const int runs = small ? 5 : 9;

    testsupport::TestDb db(testsupport::TestDb::Demo, testsupport::TestDb::Embedded);
    std::printf("filling %d bales...\n", shape.bales);
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    const plantdata::Plant plant = plantdata::fill(db.connection(), shape);
    std::printf("filled in %.1f s: %d batches, %d cases\n", t.nsecsElapsed() / 1e9, plant.batches,
                plant.cases);

    const QDate month(shape.lastDay.year(), shape.lastDay.month(), 1);
    struct Period
    {
        const char *name;
        QDate od;
    };
    const Period periods[] = {{"month", month}, {"year", plant.firstDay}};
    for (const Period &p : periods) {
        dataset::DataSet in;
        inputoverview::defineList(in, &db.connection(), inputoverview::List::PoBatchevima);
        const double tin = medianMs(runs, [&] { inputoverview::reopen(in, p.od, shape.lastDay); });
        std::printf("RATE input_overview_%s %.2f ms (%d rows)\n", p.name, tin, in.recordCount());
        dataset::DataSet out;
        outputoverview::defineKutije(out, &db.connection());
        const double tout = medianMs(runs, [&] {
            outputoverview::setPeriod(out, p.od, shape.lastDay);
            outputoverview::setObrisano(out, 0);
            out.open();
        });
        std::printf("RATE output_cases_%s %.2f ms (%d rows)\n", p.name, tout, out.recordCount());
    }

    trace::TraceRules rules(db.connection());
    const qint64 lastCase = plantdata::caseId(shape, plant.batches * shape.casesPerBatch / 2);
    const double tcase = medianMs(runs, [&] { rules.caseTree(lastCase); });
    std::printf("RATE plant_trace_case %.2f ms\n", tcase);
    const QString barkod
        = db.scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(plantdata::baleId(shape, 25)))
              .toString();
    const double tbale = medianMs(runs, [&] { rules.trace(barkod); });
    std::printf("RATE plant_trace_bale %.2f ms\n", tbale);
    return 0;
}
