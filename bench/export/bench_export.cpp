// A grid's spreadsheet export against libxlsxwriter writing the same cells from native arrays
// (UTF-8 texts, doubles and date structs prepared beforehand), 10^5 rows x 15 columns. Both write the
// same workbook (cell formats, column widths, bold captions; constant memory), only its creation time
// differs. `--only native|export` runs one side alone for a profiler; `--small` takes a tenth;
// BENCH_RUNS sets the number of pairs (9).
#include "testsupport.h"
#include "../benchrows.h"

#include "exporting/exporting.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using dbaccess::Type;
using dbaccess::Value;

static int kRows = 100000;

struct Timing
{
    double wallMs;
    double cpuMs; // this process's processor time, user and system
};

static double cpuNowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

static Timing timed(const std::function<void()> &fn)
{
    QElapsedTimer timer;
    const double cpu0 = cpuNowMs();
    timer.start();
    fn();
    return {double(timer.nsecsElapsed()) / 1e6, cpuNowMs() - cpu0};
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One column as a C program would hold it: its values, its width and its cell format.
struct NativeColumn
{
    enum Kind { Text, Number, Date } kind = Text;
    QByteArray numberFormat; // empty: none
    double width = 14.0;
    lxw_format *format = nullptr;
    std::vector<QByteArray> text;
    std::vector<double> number;
    std::vector<lxw_datetime> date;
    std::vector<char> null;
};

// The values, widths and formats the export writes for the grid's columns (the grid shows every
// field in order), so both sides write the same workbook.
static std::vector<NativeColumn> nativeColumns(dataset::DataSet &ds, const widgets::DataGrid &grid)
{
    std::vector<NativeColumn> cols(size_t(ds.fieldCount()));
    for (int c = 0; c < ds.fieldCount(); ++c) {
        NativeColumn &n = cols[size_t(c)];
        const Type t = ds.fieldDef(c).type;
        n.kind = t == Type::Text ? NativeColumn::Text
                 : (t == Type::Date || t == Type::Timestamp) ? NativeColumn::Date
                                                               : NativeColumn::Number;
        const QString mask = grid.model()->effectiveFormat(c);
        if (n.kind == NativeColumn::Number && !mask.isEmpty())
            n.numberFormat = widgets::spreadsheetNumberFormat(mask).toUtf8();
        else if (t == Type::Date)
            n.numberFormat = "dd.mm.yyyy";
        else if (t == Type::Timestamp)
            n.numberFormat = "dd.mm.yyyy hh:mm:ss";
        const int width = grid.model()->columns()[size_t(c)].width;
        n.width = width > 0 ? width / 7.0 : 14.0;
        for (int r = 0; r < ds.recordCount(); ++r) {
            const Value v = ds.value(r, c);
            n.null.push_back(v.isNull());
            if (n.kind == NativeColumn::Text) {
                n.text.push_back(v.toString().toUtf8());
            } else if (n.kind == NativeColumn::Number) {
                n.number.push_back(v.toDouble());
            } else {
                const QDateTime dt = v.toDateTime();
                n.date.push_back(lxw_datetime{dt.date().year(), dt.date().month(), dt.date().day(),
                                              dt.time().hour(), dt.time().minute(),
                                              dt.time().second() + dt.time().msec() / 1000.0});
            }
        }
    }
    return cols;
}

// Not inlined, so a profiler sees it apart.
[[gnu::noinline]] static void writeNative(std::vector<NativeColumn> &cols, const QStringList &names, int rows,
                        const QString &path)
{
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(file.constData(), &opts);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Podaci");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    // One format per distinct number format.
    std::vector<std::pair<QByteArray, lxw_format *>> formats;
    for (size_t c = 0; c < cols.size(); ++c) {
        NativeColumn &n = cols[c];
        if (!n.numberFormat.isEmpty()) {
            auto it = std::find_if(formats.begin(), formats.end(),
                                   [&](const auto &f) { return f.first == n.numberFormat; });
            if (it == formats.end()) {
                formats.emplace_back(n.numberFormat, workbook_add_format(wb));
                format_set_num_format(formats.back().second, n.numberFormat.constData());
                it = formats.end() - 1;
            }
            n.format = it->second;
        }
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), n.width, nullptr);
    }
    for (int c = 0; c < names.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), names[c].toUtf8().constData(), bold);
    for (int r = 0; r < rows; ++r) {
        for (size_t c = 0; c < cols.size(); ++c) {
            const NativeColumn &n = cols[c];
            if (n.null[size_t(r)])
                continue;
            const lxw_row_t row = lxw_row_t(r + 1);
            switch (n.kind) {
            case NativeColumn::Text:
                worksheet_write_string(ws, row, lxw_col_t(c), n.text[size_t(r)].constData(), nullptr);
                break;
            case NativeColumn::Number:
                worksheet_write_number(ws, row, lxw_col_t(c), n.number[size_t(r)], n.format);
                break;
            case NativeColumn::Date: {
                lxw_datetime d = n.date[size_t(r)];
                worksheet_write_datetime(ws, row, lxw_col_t(c), &d, n.format);
                break;
            }
            }
        }
    }
    workbook_close(wb);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--small")))
        kRows /= 10;

    testsupport::TestDb db(testsupport::TestDb::Empty);
    bench::createWideRows(db.connection(), kRows);

    dataset::DataSet wide(&db.connection(), "select * from B_WIDE order by ID");
    wide.open();
    widgets::DataGrid grid(&wide, "cxGrid1");
    QStringList names;
    for (int c = 0; c < wide.fieldCount(); ++c) {
        names << wide.fieldDef(c).name;
        grid.addColumn(wide.fieldDef(c).name, wide.fieldDef(c).name);
    }
    for (const char *f : {"N1", "N2", "N3", "N4"})
        grid.setColumnFormat(f, "###,###,##0.00");
    std::vector<NativeColumn> native = nativeColumns(wide, grid);

    QTemporaryDir dir(testsupport::tmpDir() + "/bench-XXXXXX");
    const QString viaGrid = dir.filePath("grid.xlsx");
    const QString direct = dir.filePath("native.xlsx");
    const auto runNative = [&] { writeNative(native, names, wide.recordCount(), direct); };
    const auto runExport = [&] { exporting::exportXlsx(grid, viaGrid); };
    // --only native|export: one side alone, for a profiler.
    const int only = QCoreApplication::arguments().indexOf(QStringLiteral("--only"));
    if (only > 0 && only + 1 < QCoreApplication::arguments().size()) {
        const bool nativeSide = QCoreApplication::arguments()[only + 1] == QStringLiteral("native");
        for (int i = 0; i < 5; ++i)
            std::printf("%s %.1f ms\n", nativeSide ? "native" : "export",
                        timed(nativeSide ? std::function<void()>(runNative) : runExport).wallMs);
        return 0;
    }
    // Interleaved, so both see the same state of the machine, and each side first in turn (the file
    // just written is still being flushed while the next run starts). The ratio is the median of the
    // pairs' ratios: the two runs of a pair meet the same load, which on a machine shared with other
    // work changes from one pair to the next. The processor time is printed beside the wall time.
    const int asked = qEnvironmentVariableIntValue("BENCH_RUNS");
    const int runs = asked > 0 ? asked : 9;
    std::vector<double> nativeRuns, exportRuns, nativeCpu, exportCpu, pairRatios, cpuRatios;
    for (int i = 0; i < runs; ++i) {
        Timing n{}, e{};
        if (i % 2 == 0) {
            n = timed(runNative);
            e = timed(runExport);
        } else {
            e = timed(runExport);
            n = timed(runNative);
        }
        nativeRuns.push_back(n.wallMs);
        exportRuns.push_back(e.wallMs);
        nativeCpu.push_back(n.cpuMs);
        exportCpu.push_back(e.cpuMs);
        pairRatios.push_back(e.wallMs / n.wallMs);
        cpuRatios.push_back(e.cpuMs / n.cpuMs);
    }
    const double nativeMs = median(nativeRuns);
    const double exportMs = median(exportRuns);
    const double cells = double(wide.recordCount()) * wide.fieldCount();
    std::printf("native %.1f ms, export %.1f ms (median of %d, %.0f cells); processor %.1f and %.1f ms; "
                "files %lld and %lld bytes\n",
                nativeMs, exportMs, runs, cells, median(nativeCpu), median(exportCpu),
                static_cast<long long>(QFileInfo(direct).size()),
                static_cast<long long>(QFileInfo(viaGrid).size()));
    std::printf("pairs");
    for (double r : pairRatios)
        std::printf(" %.3f", r);
    std::printf("\n");
    if (qEnvironmentVariableIsSet("BENCH_KEEP"))
        for (const QString &f : {direct, viaGrid})
            QFile::copy(f, qEnvironmentVariable("BENCH_KEEP") + '/' + QFileInfo(f).fileName());
    std::printf("RATE xlsx_native %.0f cells/s\n", cells / (nativeMs / 1000.0));
    std::printf("RATE xlsx_export %.0f cells/s\n", cells / (exportMs / 1000.0));
    std::printf("RATIO xlsx_export_vs_native_arrays %.3f\n", median(pairRatios));
    std::printf("RATIO xlsx_export_vs_native_arrays_cpu %.3f\n", median(cpuRatios));
    return 0;
}
