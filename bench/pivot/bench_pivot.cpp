// The pivot grid over 10^5 source rows, against the bare fetch of the same rows in the same run:
//  - the first view as the user waits for it (the list opened, the pivot made on it, its areas set,
//    shown and painted) against the bare fetch of the same rows: RATIO
//    pivot_open_and_first_view_vs_fetch; the open and the view alone as RATEs;
//  - a re-layout after a drag (a field moved between areas, the table computed again and painted)
//    within 200 ms each: RATE relayout_<what> in ms. The fields not shown at first are read in the
//    background after the first view (RATE other_fields_read_after_view); the drags come after that,
//    as a user's do.
// Two shapes: the input overview's per-bale rows (about 500 batches, a barcode per row, class,
// sub-grade, origin, counts and weights) and the output overview's processed tobacco (DATUM x LIST).

#include "testsupport.h"

#include "widgets/pivotgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using widgets::PivotArea;
using widgets::PivotGrid;
using widgets::SummaryKind;

// "--small" runs a tenth of the rows, for a quick look while profiling.
static int kRows = 100000;
static const int kRuns = 5;
static const double kRelayoutAimMs = 200;

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

static double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

static void fill(testsupport::TestDb &db)
{
    // Per bale of the input overview: 200 bales per batch, 40 external and 30 internal classes.
    db.exec("create table B_ULAZ (ID integer not null primary key, BROJ_BATCHA integer, IDBATCHA integer, "
            "BARKOD integer, IDBLEND integer, BLEND varchar(40), OPIS varchar(40), UKUPNO_BALA integer, "
            "DATUM_OD timestamp, DATUM_OBRADE timestamp, KLASA varchar(25), SAP_MATNUM varchar(20), "
            "CENA numeric(15,4), KOD varchar(20), PODSORTA varchar(20), POREKLO varchar(40), "
            "BROJ_BALA numeric(18,4), TEZINA numeric(18,4), AMBALAZA double precision, "
            "NETOMASA numeric(18,2))");
    db.exec(QStringLiteral(
                "execute block as declare i integer = 0; declare b integer; begin "
                "while (i < %1) do begin b = i / 200; "
                "insert into B_ULAZ values (:i, 1000 + :b, 50000 + :b, 3000000 + :i * 7, mod(:b, 25), "
                "'VA-' || mod(:b, 25), 'Batch ' || :b, 5000, "
                "dateadd(:b hour to timestamp '2026-01-01 06:00:00'), "
                "dateadd(:b hour to timestamp '2026-01-01 07:00:00'), 'X' || mod(:i, 40), "
                "'SAP' || mod(:i, 40), 100 + mod(:i, 40), 'I' || mod(:i * 7, 30), 'PS' || mod(:i, 10), "
                "'Poreklo ' || mod(:i, 5), 1, 40 + mod(:i, 300) * 0.1, 1.5, 38 + mod(:i, 250) * 0.1); "
                "i = i + 1; end end")
                .arg(kRows));
    // Processed tobacco of the output overview: a year of days, five list parts.
    db.exec("create table B_IZLAZ (ID integer not null primary key, DATUM date, GRADE varchar(20), "
            "IDZG integer, BATCH_NO varchar(10), LIST varchar(10), NETO numeric(15,2), BROJ_BALA integer, "
            "OZNAKA_BLENDA varchar(20), BARKOD varchar(20), INTBARKOD varchar(20), CASENO integer)");
    db.exec(QStringLiteral(
                "execute block as declare i integer = 0; begin "
                "while (i < %1) do begin "
                "insert into B_IZLAZ values (:i, dateadd(mod(:i, 365) day to date '2026-01-01'), "
                "'G' || mod(:i, 12), :i / 200, '' || (1000 + :i / 200), 'L' || mod(:i, 5), "
                "180 + mod(:i, 40) * 0.25, 1, 'VA-' || mod(:i, 25), 'BN' || lpad(:i, 7, '0'), "
                "'IB' || lpad(:i, 8, '0'), mod(:i, 200) + 1); i = i + 1; end end")
                .arg(kRows));
}

static void inputOverview(PivotGrid &p)
{
    const QString kg = QStringLiteral("###,###,##0.00");
    p.addField("BROJ_BATCHA", "Broj batcha", PivotArea::Row);
    p.addField("BARKOD", "Barkod", PivotArea::Row);
    p.addField("BROJ_BALA", "Broj bala", PivotArea::Data, SummaryKind::Sum, "###,###,##0");
    p.addField("TEZINA", "Izmerena tezina (kg)", PivotArea::Data, SummaryKind::Sum, kg);
    p.addField("IDBLEND", "IDBLEND");
    p.addField("DATUM_OD", "Datum rada");
    p.addField("OPIS", "Opis blenda");
    p.addField("BLEND", "Blend");
    p.addField("UKUPNO_BALA", "Ukupno bala u blendu");
    p.addField("KLASA", "Externa klasa");
    p.addField("SAP_MATNUM", "SAP_MATNUM");
    p.addField("CENA", "Cena po ext.klasi");
    p.addField("KOD", "Interna klasa");
    p.addField("PODSORTA", "Podsorta");
    p.addField("POREKLO", "Poreklo sorte");
    p.addField("AMBALAZA", "Ambalaza (kg)", PivotArea::Available, SummaryKind::Sum, kg);
    p.addField("NETOMASA", "Neto masa sa otkupa", PivotArea::Available, SummaryKind::Sum, kg);
    p.addField("IDBATCHA", "ID batcha");
    p.addField("DATUM_OBRADE", "Datum obrade");
}

static void outputOverview(PivotGrid &p)
{
    p.addField("DATUM", "Datum obrade", PivotArea::Row);
    p.addField("LIST", "Deo lista", PivotArea::Column);
    p.addField("BROJ_BALA", "Broj bala", PivotArea::Data, SummaryKind::Sum, "###,###,##0");
    p.addField("NETO", "Neto masa", PivotArea::Data, SummaryKind::Sum, "###,###,##0.00");
    p.addField("BARKOD", "Barkod bale");
    p.addField("BATCH_NO", "Broj  batch-a");
    p.addField("CASENO", "Case No");
    p.addField("INTBARKOD", "Inter. barkod");
    p.addField("OZNAKA_BLENDA", "Blend");
}

// Until the table is computed again and the view has painted it.
static void settle(PivotGrid &p)
{
    QApplication::processEvents();
    p.view()->viewport()->repaint();
}

struct Shape
{
    const char *name;
    QString sql;
    std::function<void(PivotGrid &)> layout;
    // A drag each: field, to area, at position; named for the report.
    struct Move
    {
        const char *name;
        const char *field;
        PivotArea area;
        int position;
    };
    std::vector<Move> moves;
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--small")))
        kRows /= 10;

    testsupport::TestDb db(testsupport::TestDb::Empty);
    std::printf("filling 2 x %d rows...\n", kRows);
    std::fflush(stdout);
    fill(db);
    dbaccess::Connection &con = db.connection();

    const std::vector<Shape> shapes{
        {"input", "select * from B_ULAZ order by BROJ_BATCHA, KOD", inputOverview,
         {{"class_to_columns", "KLASA", PivotArea::Column, 0},
          {"barcode_out", "BARKOD", PivotArea::Available, -1},
          {"origin_to_rows_first", "POREKLO", PivotArea::Row, 0},
          {"barcode_back", "BARKOD", PivotArea::Row, -1},
          {"batch_to_filter", "BROJ_BATCHA", PivotArea::Filter, 0},
          {"class_out", "KLASA", PivotArea::Available, -1}}},
        {"output", "select * from B_IZLAZ order by DATUM, LIST", outputOverview,
         {{"barcode_to_rows", "BARKOD", PivotArea::Row, -1},
          {"list_to_rows", "LIST", PivotArea::Row, 1},
          {"barcode_out", "BARKOD", PivotArea::Available, -1},
          {"list_back", "LIST", PivotArea::Column, 0}}},
    };

    bool allMet = true;
    for (const Shape &shape : shapes) {
        std::vector<double> fetchRuns, viewRuns, openRuns, readyRuns, turnRuns;
        std::vector<std::vector<double>> moveRuns(shape.moves.size());
        int rows = 0, cells = 0;
        for (int run = 0; run < kRuns; ++run) {
            // The baseline: the same rows read through dbaccess alone.
            QElapsedTimer t;
            t.start();
            {
                dbaccess::Query q(con, shape.sql);
                q.open();
                std::vector<dbaccess::Value> row;
                while (q.next())
                    q.fetchRow(row);
            }
            fetchRuns.push_back(msSince(t));

            t.restart();
            dataset::DataSet ds(&con, shape.sql);
            ds.open();
            openRuns.push_back(msSince(t));

            t.restart();
            auto pivot = std::make_unique<PivotGrid>(&ds, "cxPivot");
            shape.layout(*pivot);
            pivot->resize(1200, 800);
            pivot->show();
            settle(*pivot);
            viewRuns.push_back(msSince(t));
            rows = pivot->rowCount();
            cells = pivot->rowCount() * pivot->columnCount();

            // The user looks at the table while the fields not shown are read in the background.
            t.restart();
            bool ready = false;
            QObject::connect(pivot.get(), &PivotGrid::fieldsReady, [&ready] { ready = true; });
            double longest = 0;
            while (!ready) {
                QElapsedTimer turn;
                turn.start();
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                longest = std::max(longest, msSince(turn));
            }
            readyRuns.push_back(msSince(t));
            turnRuns.push_back(longest);

            for (size_t m = 0; m < shape.moves.size(); ++m) {
                const Shape::Move &mv = shape.moves[m];
                t.restart();
                pivot->moveField(mv.field, mv.area, mv.position);
                settle(*pivot);
                moveRuns[m].push_back(msSince(t));
            }
        }
        const double fetchMs = median(fetchRuns);
        const double viewMs = median(viewRuns);
        std::vector<double> waitRuns;
        for (size_t i = 0; i < viewRuns.size(); ++i)
            waitRuns.push_back(openRuns[i] + viewRuns[i]);
        const double waitMs = median(waitRuns);
        std::printf("%s: %d source rows, first view %d rows, %d cells\n", shape.name, kRows, rows, cells);
        std::printf("RATE %s_fetch %.1f ms\n", shape.name, fetchMs);
        std::printf("RATE %s_dataset_open %.1f ms\n", shape.name, median(openRuns));
        std::printf("RATE %s_first_view %.1f ms\n", shape.name, viewMs);
        std::printf("RATE %s_open_and_first_view %.1f ms\n", shape.name, waitMs);
        std::printf("RATIO %s_pivot_open_and_first_view_vs_fetch %.3f\n", shape.name, waitMs / fetchMs);
        std::printf("RATE %s_other_fields_read_after_view %.1f ms (longest event loop turn %.1f ms)\n",
                    shape.name, median(readyRuns), median(turnRuns));
        for (size_t m = 0; m < shape.moves.size(); ++m) {
            const double ms = median(moveRuns[m]);
            std::printf("RATE %s_relayout_%s %.1f ms (aim <= %.0f)\n", shape.name, shape.moves[m].name, ms,
                        kRelayoutAimMs);
            allMet = allMet && ms <= kRelayoutAimMs;
        }
        std::fflush(stdout);
    }
    std::printf("aims %s\n", allMet ? "met" : "NOT met");
    return 0;
}
