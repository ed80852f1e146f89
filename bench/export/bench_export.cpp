// A grid's spreadsheet export against libxlsxwriter writing the same cells from native arrays
// (UTF-8 texts, doubles and date structs prepared beforehand), 10^5 rows x 15 columns.
#include "testsupport.h"
#include "../benchrows.h"

#include "exporting/exporting.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using dbaccess::Type;
using dbaccess::Value;

static int kRows = 100000;

static double timedMs(const std::function<void()> &fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    return double(timer.nsecsElapsed()) / 1e6;
}

// One column as a C program would hold it.
struct NativeColumn
{
    enum Kind { Text, Number, Date } kind = Text;
    lxw_format *format = nullptr;
    std::vector<QByteArray> text;
    std::vector<double> number;
    std::vector<lxw_datetime> date;
    std::vector<char> null;
};

static std::vector<NativeColumn> nativeColumns(dataset::DataSet &ds)
{
    std::vector<NativeColumn> cols(size_t(ds.fieldCount()));
    for (int c = 0; c < ds.fieldCount(); ++c) {
        NativeColumn &n = cols[size_t(c)];
        const Type t = ds.fieldDef(c).type;
        n.kind = t == Type::Text ? NativeColumn::Text
                 : (t == Type::Date || t == Type::Timestamp) ? NativeColumn::Date
                                                               : NativeColumn::Number;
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

static void writeNative(std::vector<NativeColumn> &cols, const QStringList &names, int rows,
                        const QString &path)
{
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(file.constData(), &opts);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Podaci");
    lxw_format *num = workbook_add_format(wb);
    format_set_num_format(num, "#,##0.00");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy hh:mm:ss");
    for (NativeColumn &c : cols)
        c.format = c.kind == NativeColumn::Number ? num : (c.kind == NativeColumn::Date ? date : nullptr);
    for (int c = 0; c < names.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), names[c].toUtf8().constData(), nullptr);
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
    std::vector<NativeColumn> native = nativeColumns(wide);

    QTemporaryDir dir(testsupport::tmpDir() + "/bench-XXXXXX");
    const QString viaGrid = dir.filePath("grid.xlsx");
    const QString direct = dir.filePath("native.xlsx");
    // Interleaved, so both see the same state of the machine.
    std::vector<double> nativeRuns, exportRuns;
    for (int i = 0; i < 5; ++i) {
        nativeRuns.push_back(timedMs([&] { writeNative(native, names, wide.recordCount(), direct); }));
        exportRuns.push_back(timedMs([&] { exporting::exportXlsx(grid, viaGrid); }));
    }
    std::sort(nativeRuns.begin(), nativeRuns.end());
    std::sort(exportRuns.begin(), exportRuns.end());
    const double nativeMs = nativeRuns[nativeRuns.size() / 2];
    const double exportMs = exportRuns[exportRuns.size() / 2];
    const double cells = double(wide.recordCount()) * wide.fieldCount();
    std::printf("native %.1f ms, export %.1f ms (median of 5, %.0f cells); files %lld and %lld bytes\n",
                nativeMs, exportMs, cells, static_cast<long long>(QFileInfo(direct).size()),
                static_cast<long long>(QFileInfo(viaGrid).size()));
    if (qEnvironmentVariableIsSet("BENCH_KEEP"))
        for (const QString &f : {direct, viaGrid})
            QFile::copy(f, qEnvironmentVariable("BENCH_KEEP") + '/' + QFileInfo(f).fileName());
    std::printf("RATE xlsx_native %.0f cells/s\n", cells / (nativeMs / 1000.0));
    std::printf("RATE xlsx_export %.0f cells/s\n", cells / (exportMs / 1000.0));
    std::printf("RATIO xlsx_export_vs_native_arrays %.3f\n", exportMs / nativeMs);
    return 0;
}
