/*
 * Writes the contents of a data grid to an xlsx workbook, an HTML page or tab-separated text.
 * exportGrid asks for a file name, completes its suffix and hands over to exportTo, which picks
 * the writer. The writers share one course: tableOf fixes the columns and rows, then come the
 * captions, the data rows with a progress tick before each, and the footer. A result of false
 * means nothing was exported, mostly because the user cancelled; the text formats report a file
 * they can't write by throwing ExportError.
 */
#include "exporting.h"
#include "workbook_p.h"

#include "widgets/format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTextStream>

#include <xlsxwriter.h>

#include <vector>

namespace exporting {

using dbaccess::Type;
using dbaccess::Value;
using widgets::ColumnKind;
using widgets::DataGrid;
using widgets::DataSetModel;

namespace {

// What one export works on: indices into the model's columns and rows, taken once at the start.
// The model is borrowed from the grid, so the grid must outlive the table.
struct Table
{
    const DataSetModel *model;
    std::vector<int> cols;  // visible columns, shown order
    std::vector<int> rows;  // every data row, grouped order
};

// The fetch has to come before dataRowsInOrder, or the row list would stop at the rows that had
// arrived by then.
Table tableOf(const DataGrid &grid)
{
    // A big list shown while its rows still arrive: the file holds all of them.
    if (dataset::DataSet *ds = grid.model()->dataSet(); ds && ds->isFetching())
        ds->fetchAll();
    return {grid.model(), grid.visibleColumns(), grid.model()->dataRowsInOrder()};
}

// The text format has no quoting, so a tab or line break inside a cell would read as a new column
// or row. Characters are replaced one for one: "\r\n" turns into two blanks.
QString oneLine(QString s)
{
    for (QChar &c : s)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// Writes through a QSaveFile so a failed or cancelled export leaves an existing file as it was. body
// returns false when cancelled.
bool writeText(const QString &path, const std::function<bool(QTextStream &)> &body)
{
    // The text collects in a temporary file, and the target is replaced at commit. If body throws,
    // f is destroyed without a commit and the target stays as it was too.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("Ne mogu da upisem datoteku %1: %2")
                              .arg(QDir::toNativeSeparators(path), f.errorString()));
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    if (!body(out)) {
        f.cancelWriting(); // the temporary beside the target goes with f
        return false;
    }
    // The stream buffers on its own. Without this flush the last text could miss the commit, and
    // status() would not yet tell of its failure.
    out.flush();
    if (out.status() != QTextStream::Ok || !f.commit())
        throw ExportError(QStringLiteral("Ne mogu da upisem datoteku %1: %2")
                              .arg(QDir::toNativeSeparators(path), f.errorString()));
    return true;
}

// Texts for the library as UTF-8 in one buffer kept over the cells: a QByteArray per cell would be
// an allocation and a free for every text written. Stateless: each cell is converted on its own.
class Utf8Cells
{
public:
    // The pointer holds until the next call, which overwrites the buffer and may move it, so use
    // it up in a single library call before converting another text.
    const char *operator()(QStringView text)
    {
        // requiredSpace is an upper bound for this length, and the extra byte takes the closing
        // zero. The buffer grows to the longest text met and is not shrunk.
        const size_t need = size_t(m_encoder.requiredSpace(text.size())) + 1;
        if (m_buffer.size() < need)
            m_buffer.resize(need);
        *m_encoder.appendToBuffer(m_buffer.data(), text) = '\0';
        return m_buffer.data();
    }

private:
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    std::vector<char> m_buffer;
};

// The library has no field for milliseconds: they go into the seconds as a fraction, so 5 s and
// 250 ms become 5.25.
lxw_datetime toLxw(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(),
                        t.second() + t.msec() / 1000.0};
}

// How the cells of a column reach the sheet. It is chosen per column from the grid's column kind,
// while the type of the single value is looked at again when its cell is written.
enum class CellWay { Text, Number, Date, Time, DateTime };

// A spreadsheet date is a day count from 1899-12-30 with the day as fraction, valid as such from
// 1900-03-01 on (the format counts a 29 February 1900 that never was). Built from the value's own day
// and milliseconds: a QDateTime per cell would consult the time zone rules for every row.
const qint64 kSerialEpoch = QDate(1899, 12, 30).toJulianDay();
// This day has serial 61. From here on, subtracting the epoch gives the right number; one day
// earlier the count would be off by the extra leap day.
const qint64 kSerialPlain = QDate(1900, 3, 1).toJulianDay();
const double kMsPerDay = 86400000.0;

// Noon on 1 January 2024 is day 45292 after the epoch plus 43200000 / 86400000, so 45292.5 is
// written. That it shows as a date is due to the format f alone.
lxw_error writeDate(lxw_worksheet *ws, lxw_row_t r, lxw_col_t c, qint64 day, int ms, lxw_format *f)
{
    if (day >= kSerialPlain)
        return worksheet_write_number(ws, r, c, double(day - kSerialEpoch) + ms / kMsPerDay, f);
    // Earlier dates: the library knows the format's rules for them.
    lxw_datetime d = toLxw(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(ms)));
    return worksheet_write_datetime(ws, r, c, &d, f);
}

} // namespace

// Decides way and format for the columns first, then writes captions to row 0, data from row 1 and
// the footer right below. Returns false when cancelled, which is before book.finish on both paths.
bool exportXlsx(const DataGrid &grid, const QString &path, const QString &sheetName,
                dataset::Progress *progress)
{
    const Table t = tableOf(grid);
    const DataSetModel *m = t.model;
    dataset::DataSet *ds = m->dataSet();

    PartWorkbook book(path);
    lxw_workbook *wb = book.get();
    // Excel allows at most 31 characters in a sheet name, so a longer one is cut.
    const QByteArray sheet = (sheetName.isEmpty() ? QStringLiteral("Podaci") : sheetName.left(31)).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.constData());
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);

    // One way and one cell format per column, decided once.
    std::vector<CellWay> way(t.cols.size(), CellWay::Text);
    // fmt, fieldIdx and plainText run parallel to way: index i is the column in the sheet, and
    // t.cols[i] the column in the model. A null format means the default one, and a field index of
    // -1 a column without a field behind it.
    std::vector<lxw_format *> fmt(t.cols.size(), nullptr);
    std::vector<int> fieldIdx(t.cols.size(), -1);
    std::vector<char> plainText(t.cols.size(), 0);
    std::vector<QByteArray> keep; // format strings stay alive until the workbook is closed
    // Makes a fresh format on each call with a mask. An empty mask gives null, which the library
    // takes as its default format.
    auto newFormat = [&](const QString &mask) -> lxw_format * {
        if (mask.isEmpty())
            return nullptr;
        // Growing keep moves the QByteArray objects but not their characters, so pointers given
        // out earlier stay valid.
        keep.push_back(mask.toUtf8());
        lxw_format *f = workbook_add_format(wb);
        format_set_num_format(f, keep.back().constData());
        return f;
    };
    // Columns of one mask share one format: the library looks a duplicate format up again for every
    // cell written with it, which costs more than the cell.
    QHash<QString, lxw_format *> columnFormats;
    auto numberFormat = [&](const QString &mask) -> lxw_format * {
        if (mask.isEmpty())
            return nullptr;
        auto it = columnFormats.find(mask);
        if (it == columnFormats.end())
            it = columnFormats.insert(mask, newFormat(mask));
        return *it;
    };
    for (size_t i = 0; i < t.cols.size(); ++i) {
        const int c = t.cols[i];
        fieldIdx[i] = m->columns()[size_t(c)].fieldIndex;
        const QString mask = m->effectiveFormat(c);
        switch (m->effectiveKind(c)) {
        case ColumnKind::Number:
        case ColumnKind::Check: {
            way[i] = CellWay::Number;
            QString x = mask.isEmpty() ? QString() : widgets::spreadsheetNumberFormat(mask);
            // Without a usable mask a decimal field still shows its own number of decimals: scale
            // 2 gives "0.00". Other number columns stay without a format.
            if (x.isEmpty() && fieldIdx[i] >= 0 && ds->fieldDef(fieldIdx[i]).type == Type::Decimal
                && ds->fieldDef(fieldIdx[i]).scale > 0)
                x = QStringLiteral("0.") + QString(ds->fieldDef(fieldIdx[i]).scale, '0');
            fmt[i] = numberFormat(x);
            break;
        }
        case ColumnKind::Date:
            way[i] = CellWay::Date;
            fmt[i] = numberFormat(mask.isEmpty() ? QStringLiteral("dd.mm.yyyy")
                                                 : widgets::spreadsheetDateFormat(mask));
            break;
        case ColumnKind::Time:
            way[i] = CellWay::Time;
            fmt[i] = numberFormat(mask.isEmpty() ? QStringLiteral("hh:mm:ss")
                                                 : widgets::spreadsheetDateFormat(mask));
            break;
        case ColumnKind::DateTime:
            way[i] = CellWay::DateTime;
            fmt[i] = numberFormat(mask.isEmpty() ? QStringLiteral("dd.mm.yyyy hh:mm:ss")
                                                 : widgets::spreadsheetDateFormat(mask));
            break;
        default:
            way[i] = CellWay::Text;
            // The direct way needs all of these to hold: a text column, no mask, and a text field
            // behind it. If one fails, the stored string may differ from what the grid displays.
            plainText[i] = m->effectiveKind(c) == ColumnKind::Text && mask.isEmpty() && fieldIdx[i] >= 0
                           && ds->fieldDef(fieldIdx[i]).type == Type::Text;
            break;
        }
        // The library wants the width in characters: a grid width of 140 becomes 20, and zero or
        // less falls back to 14.
        const int width = grid.model()->columns()[size_t(c)].width;
        worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), width > 0 ? width / 7.0 : 14.0, nullptr);
    }

    lxw_error err = LXW_NO_ERROR;
    // Keeps the first error and lets the writing go on; later errors are mostly its consequences.
    // book.finish receives it at the end.
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && err == LXW_NO_ERROR)
            err = e;
    };
    Utf8Cells utf8;
    for (size_t i = 0; i < t.cols.size(); ++i)
        check(worksheet_write_string(ws, 0, lxw_col_t(i), utf8(m->effectiveCaption(t.cols[i])), bold));
    lxw_row_t r = 1;
    dataset::ProgressTicker tick(progress, qint64(t.rows.size()));
    for (int row : t.rows) {
        if (!tick.next())
            return false; // the part workbook is dropped on the way out
        for (size_t i = 0; i < t.cols.size(); ++i) {
            const lxw_col_t col = lxw_col_t(i);
            // Stands before the test for a field, because a text column without one still has a
            // display text to export.
            if (way[i] == CellWay::Text) {
                // Plain text fields go straight out; lookups and masks through the grid's text.
                const QString text = plainText[i] && fieldIdx[i] >= 0 ? ds->value(row, fieldIdx[i]).toString()
                                                                       : m->displayText(row, t.cols[i]);
                if (!text.isEmpty())
                    check(worksheet_write_string(ws, r, col, utf8(text), nullptr));
                continue;
            }
            if (fieldIdx[i] < 0)
                continue;
            const Value v = ds->value(row, fieldIdx[i]);
            if (v.isNull())
                continue;
            switch (way[i]) {
            case CellWay::Number:
                // The cell holds a plain double, so a scale survives in the format alone: 12.50 is
                // stored as 12.5 and shown with two decimals by "0.00".
                check(worksheet_write_number(ws, r, col, v.toDouble(), fmt[i]));
                break;
            case CellWay::Date:
            case CellWay::DateTime:
                if (v.type() == Type::Date || v.type() == Type::Timestamp) {
                    // A timestamp in a date column loses its time. Otherwise 18:00 would leave a
                    // hidden .75 in the cell, and two cells showing the same day would not compare
                    // as equal.
                    const bool dayOnly = way[i] == CellWay::Date || v.type() == Type::Date;
                    check(writeDate(ws, r, col, v.julianDay(), dayOnly ? 0 : v.msecsOfDay(), fmt[i]));
                } else if (way[i] == CellWay::Date) {
                    lxw_datetime d = toLxw(QDateTime(v.toDate(), QTime(0, 0)));
                    check(worksheet_write_datetime(ws, r, col, &d, fmt[i]));
                } else {
                    // Values of other types, such as dates held as text, are parsed by Value first
                    // and go through the library's own conversion.
                    lxw_datetime d = toLxw(v.toDateTime());
                    check(worksheet_write_datetime(ws, r, col, &d, fmt[i]));
                }
                break;
            case CellWay::Time:
                // A time of day alone: the format's day zero.
                if (v.type() == Type::Time || v.type() == Type::Timestamp) {
                    // Six in the morning is 21600000 / 86400000, so 0.25. A timestamp gives just
                    // its time here; its day would add whole days to the number.
                    check(worksheet_write_number(ws, r, col, v.msecsOfDay() / kMsPerDay, fmt[i]));
                } else {
                    const QTime tm = v.toTime();
                    lxw_datetime d{0, 0, 0, tm.hour(), tm.minute(), tm.second() + tm.msec() / 1000.0};
                    check(worksheet_write_datetime(ws, r, col, &d, fmt[i]));
                }
                break;
            // Not reached, since text columns were dealt with above; it keeps the switch complete
            // over CellWay.
            case CellWay::Text:
                break;
            }
        }
        ++r;
    }
    // Footer rows: summaries as numbers with their masks, texts of the screen as text.
    if (grid.hasFooter()) {
        for (int fr = 0; fr < grid.footerRowCount(); ++fr) {
            for (size_t i = 0; i < t.cols.size(); ++i) {
                const QString field = m->columns()[size_t(t.cols[i])].field;
                double value = 0;
                QString mask;
                if (grid.footerNumber(field, fr, &value, &mask)) {
                    // Takes a format of its own and not the column's shared one: making that bold
                    // would turn the data cells that use it bold as well.
                    lxw_format *f =
                        newFormat(mask.isEmpty() ? QString() : widgets::spreadsheetNumberFormat(mask));
                    // No mask, or one without a spreadsheet form, gives null, and bold needs a
                    // format to be set on.
                    if (!f) {
                        f = workbook_add_format(wb);
                    }
                    format_set_bold(f);
                    check(worksheet_write_number(ws, r, lxw_col_t(i), value, f));
                } else {
                    const QString text = grid.footerText(field, fr);
                    if (!text.isEmpty())
                        check(worksheet_write_string(ws, r, lxw_col_t(i), utf8(text), bold));
                }
            }
            // Counts even when nothing was written, so footer rows keep the spacing they have in
            // the grid.
            ++r;
        }
    }
    // The last chance to cancel. It must come before book.finish, as leaving here drops the
    // workbook like a cancel between rows.
    if (!tick.finish())
        return false;
    book.finish(err);
    return true;
}

// Cells carry the text the grid displays, escaped, so a "<" in the data can't open a tag. The
// styles are inside the page, so it needs no other file.
bool exportHtml(const DataGrid &grid, const QString &path, const QString &title,
                dataset::Progress *progress)
{
    const Table t = tableOf(grid);
    const DataSetModel *m = t.model;
    return writeText(path, [&](QTextStream &out) {
        out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"
            << title.toHtmlEscaped() << "</title>\n"
            << "<style>table{border-collapse:collapse;font-family:sans-serif;font-size:10pt}"
               "th,td{border:1px solid #999;padding:2px 4px}th{background:#ddd}td.n{text-align:right}"
               "tfoot td{font-weight:bold}</style>\n</head>\n<body>\n<table>\n<thead><tr>";
        for (int c : t.cols)
            out << "<th>" << m->effectiveCaption(c).toHtmlEscaped() << "</th>";
        out << "</tr></thead>\n<tbody>\n";
        // Settled once per column, not per cell. Just Number columns are right-aligned; check
        // columns, which the workbook writes as numbers, stay on the left.
        std::vector<bool> numeric;
        for (int c : t.cols)
            numeric.push_back(m->effectiveKind(c) == ColumnKind::Number);
        dataset::ProgressTicker tick(progress, qint64(t.rows.size()));
        for (int row : t.rows) {
            if (!tick.next())
                return false;
            out << "<tr>";
            for (size_t i = 0; i < t.cols.size(); ++i)
                out << (numeric[i] ? "<td class=\"n\">" : "<td>")
                    << m->displayText(row, t.cols[i]).toHtmlEscaped() << "</td>";
            out << "</tr>\n";
        }
        out << "</tbody>\n";
        if (grid.hasFooter()) {
            out << "<tfoot>\n";
            for (int fr = 0; fr < grid.footerRowCount(); ++fr) {
                out << "<tr>";
                for (int c : t.cols)
                    out << "<td class=\"n\">"
                        << grid.footerText(m->columns()[size_t(c)].field, fr).toHtmlEscaped() << "</td>";
                out << "</tr>\n";
            }
            out << "</tfoot>\n";
        }
        out << "</table>\n</body>\n</html>\n";
        // The answer of the final tick becomes the result of body: on false writeText discards the
        // finished text and leaves the target alone.
        return tick.finish();
    });
}

// One line per row with the cells joined by tabs. oneLine goes over captions, data and footer
// alike, since one stray tab would shift the rest of its line.
bool exportTxt(const DataGrid &grid, const QString &path, dataset::Progress *progress)
{
    const Table t = tableOf(grid);
    const DataSetModel *m = t.model;
    return writeText(path, [&](QTextStream &out) {
        QStringList cells;
        for (int c : t.cols)
            cells << oneLine(m->effectiveCaption(c));
        out << cells.join('\t') << '\n';
        dataset::ProgressTicker tick(progress, qint64(t.rows.size()));
        for (int row : t.rows) {
            if (!tick.next())
                return false;
            cells.clear();
            for (int c : t.cols)
                cells << oneLine(m->displayText(row, c));
            out << cells.join('\t') << '\n';
        }
        if (grid.hasFooter())
            for (int fr = 0; fr < grid.footerRowCount(); ++fr) {
                cells.clear();
                // Empty footer texts still add a cell, so the tabs keep the later ones under their
                // columns.
                for (int c : t.cols)
                    cells << oneLine(grid.footerText(m->columns()[size_t(c)].field, fr));
                out << cells.join('\t') << '\n';
            }
        return tick.finish();
    });
}

QString dialogTitle(Format f)
{
    switch (f) {
    case Format::Xlsx:
        return QStringLiteral("Izvoz podataka u excel");
    case Format::Html:
        return QStringLiteral("Izvoz podataka u html format");
    case Format::Txt:
        return QStringLiteral("Izvoz podataka u TXT format");
    }
    return {};
}

QString fileFilter(Format f)
{
    switch (f) {
    case Format::Xlsx:
        return QStringLiteral("Excel radna sveska (*.xlsx)");
    case Format::Html:
        return QStringLiteral("Web stranica (*.html)");
    case Format::Txt:
        return QStringLiteral("Tekst (*.txt)");
    }
    return {};
}

// Without the dot: withSuffix puts it in where it is needed.
QString fileSuffix(Format f)
{
    switch (f) {
    case Format::Xlsx:
        return QStringLiteral("xlsx");
    case Format::Html:
        return QStringLiteral("html");
    case Format::Txt:
        return QStringLiteral("txt");
    }
    return {};
}

// "report" becomes "report.xlsx", and "list.XLS" loses three characters and becomes "list.xlsx".
// Another suffix stays as typed, even if it does not match the format, and so does a name like
// "sales.2024", where 2024 counts as the suffix.
QString withSuffix(const QString &path, Format f)
{
    const QFileInfo fi(path);
    const QString suffix = fi.suffix().toLower();
    if (suffix.isEmpty())
        return path + '.' + fileSuffix(f);
    // A workbook named .xls would be refused or warned about: the name follows the format.
    if (f == Format::Xlsx && suffix == QStringLiteral("xls"))
        return path.left(path.size() - 3) + fileSuffix(f);
    return path;
}

bool exportTo(const DataGrid &grid, Format f, const QString &path, dataset::Progress *progress)
{
    switch (f) {
    case Format::Xlsx:
        // The empty sheet name makes exportXlsx use its default one.
        return exportXlsx(grid, path, {}, progress);
    case Format::Html:
        // The page takes the title of the window the grid is in, and an empty title if it is in
        // none.
        return exportHtml(grid, path, grid.window() ? grid.window()->windowTitle() : QString(), progress);
    case Format::Txt:
        return exportTxt(grid, path, progress);
    }
    return false;
}

// An empty title gives way to the format's own. With no ask function, or an empty answer from it,
// nothing is written and the result is false, the same as for an export cancelled midway.
bool exportGrid(const DataGrid &grid, Format f, const QString &title, const AskFileName &ask,
                dataset::Progress *progress)
{
    const QString t = title.isEmpty() ? dialogTitle(f) : title;
    const QString chosen = ask ? ask(t, fileFilter(f), fileSuffix(f)) : QString();
    if (chosen.isEmpty())
        return false;
    return exportTo(grid, f, withSuffix(chosen, f), progress);
}

} // namespace exporting
