/*
 * Lays a computed pivot table out on one worksheet and writes it with libxlsxwriter. The overloads
 * taking a PivotGrid pass on its result(), and exportPivot first asks for a file name and then
 * hands over to exportPivotXlsx. All cells go into a PartWorkbook, which is completed only by the
 * finish call at the end; each earlier return abandons it. Write errors are collected on the way
 * and handed over in that same call.
 */
#include "pivotexport.h"
#include "workbook_p.h"

#include "widgets/format.h"
#include "widgets/pivotgrid.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <xlsxwriter.h>

#include <deque>

namespace exporting {

using dataset::PivotResult;
using widgets::PivotGrid;

namespace {

// One cell format per (number format, bold), made on first use.
class Formats
{
public:
    explicit Formats(lxw_workbook *wb) : m_wb(wb) {}
    // Cells of the same look share one lxw_format, so their number grows with the distinct looks
    // and not with the cells. The workbook owns the formats.
    lxw_format *get(const QString &numberFormat, bool bold, bool header = false)
    {
        // The bar separates the mask from the flags: a bold "0.00" gives "0.00|b", the header
        // format without a mask "|bh".
        const QString key = numberFormat + (bold ? QStringLiteral("|b") : QStringLiteral("|"))
                            + (header ? QStringLiteral("h") : QString());
        auto it = m_cache.constFind(key);
        if (it != m_cache.constEnd())
            return *it;
        lxw_format *f = workbook_add_format(m_wb);
        if (!numberFormat.isEmpty()) {
            m_keep.push_back(numberFormat.toUtf8());
            format_set_num_format(f, m_keep.back().constData());
        }
        if (bold)
            format_set_bold(f);
        if (header)
            format_set_bg_color(f, 0xE8E8E8);
        m_cache.insert(key, f);
        return f;
    }

private:
    lxw_workbook *m_wb;
    QHash<QString, lxw_format *> m_cache;
    std::deque<QByteArray> m_keep; // format strings stay alive until the workbook is closed
};

} // namespace

bool exportPivotXlsx(const PivotResult &pivot, const QString &path, const QString &sheetName,
                     dataset::Progress *progress)
{
    const auto &rows = pivot.rowHeaders;
    const auto &cols = pivot.columnHeaders;
    const int rowLevels = pivot.rowLevels;
    const int colLevels = pivot.columnLevels;
    // One header column stays even without row fields; otherwise the last header column,
    // headerCols - 1, would be -1 and wrap in the unsigned column type.
    const int headerCols = std::max(rowLevels, 1);
    // One row per column level plus the captions row. With two column levels and one row level,
    // values start at zero-based row 3, column 1.
    const int headerRows = colLevels + 1;

    PartWorkbook book(path);
    lxw_workbook *wb = book.get();
    // Excel allows 31 characters in a sheet name. The cut comes before the UTF-8 conversion, so it
    // cannot split a multi-byte letter.
    const QByteArray sheet = (sheetName.isEmpty() ? QStringLiteral("Pivot") : sheetName.left(31)).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.constData());
    Formats formats(wb);

    // Each column's number format once; a count without a mask is a whole number.
    std::vector<QString> numberFormats;
    for (int c = 0; c < int(cols.size()); ++c) {
        const QString mask = pivot.cellFormat(c);
        numberFormats.push_back(mask.isEmpty() ? QString() : widgets::spreadsheetNumberFormat(mask));
    }

    lxw_error err = LXW_NO_ERROR;
    // Keeps the first error only; writing goes on and book.finish receives it.
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && err == LXW_NO_ERROR)
            err = e;
    };
    // An empty text with a format still writes a blank cell, so the header's background has no
    // gaps.
    auto text = [&](lxw_row_t r, int c, const QString &s, lxw_format *f) {
        if (!s.isEmpty())
            check(worksheet_write_string(ws, r, lxw_col_t(c), s.toUtf8().constData(), f));
        else if (f)
            check(worksheet_write_blank(ws, r, lxw_col_t(c), f));
    };

    worksheet_set_column(ws, 0, lxw_col_t(headerCols - 1), 18.0, nullptr);
    if (!cols.empty())
        worksheet_set_column(ws, lxw_col_t(headerCols), lxw_col_t(headerCols + int(cols.size()) - 1), 14.0,
                             nullptr);

    lxw_format *head = formats.get({}, true, true);
    for (int hr = 0; hr < headerRows; ++hr) {
        const lxw_row_t r = lxw_row_t(hr);
        // The last header row names the row fields and data columns; the rows above it carry one
        // column level each.
        const bool captions = hr == headerRows - 1;
        for (int c = 0; c < headerCols; ++c)
            text(r, c, captions ? pivot.rowCaptions.value(c) : QString(), head);
        for (int c = 0; c < int(cols.size()); ++c)
            text(r, headerCols + c, captions ? pivot.dataCaption(c) : pivot.columnHeaderText(c, hr), head);
    }
    dataset::ProgressTicker tick(progress, qint64(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        if (!tick.next())
            return false; // the part workbook is dropped on the way out
        const lxw_row_t r = lxw_row_t(headerRows + i);
        // Total rows are bold only when there are row fields, and total columns below follow the
        // same rule.
        const bool rowTotal = rows[size_t(i)].total && rowLevels > 0;
        for (int c = 0; c < headerCols; ++c)
            text(r, c, pivot.rowHeaderText(i, c), head);
        for (int c = 0; c < int(cols.size()); ++c) {
            const bool bold = rowTotal || (cols[size_t(c)].total && colLevels > 0);
            const QVariant v = pivot.cellValue(i, c);
            lxw_format *f = formats.get(numberFormats[size_t(c)], bold);
            // A missing value leaves the cell empty rather than 0; on a total it still gets a
            // blank cell with the bold format.
            if (v.isValid())
                check(worksheet_write_number(ws, r, lxw_col_t(headerCols + c), v.toDouble(), f));
            else if (bold)
                check(worksheet_write_blank(ws, r, lxw_col_t(headerCols + c), f));
        }
    }
    worksheet_freeze_panes(ws, lxw_row_t(headerRows), lxw_col_t(headerCols));
    // The last chance to stop: this must come before book.finish, after which the export counts as
    // done.
    if (!tick.finish())
        return false;
    book.finish(err);
    return true;
}

bool exportPivotXlsx(const PivotGrid &pivot, const QString &path, const QString &sheetName,
                     dataset::Progress *progress)
{
    return exportPivotXlsx(pivot.result(), path, sheetName, progress);
}

bool exportPivot(const PivotGrid &pivot, const QString &title, const AskFileName &ask,
                 dataset::Progress *progress)
{
    return exportPivot(pivot.result(), title, ask, progress);
}

bool exportPivot(const PivotResult &pivot, const QString &title, const AskFileName &ask,
                 dataset::Progress *progress)
{
    const QString t = title.isEmpty() ? dialogTitle(Format::Xlsx) : title;
    // Without an ask function the name stays empty, which counts as cancelled, before any workbook
    // is made.
    const QString chosen = ask ? ask(t, fileFilter(Format::Xlsx), fileSuffix(Format::Xlsx)) : QString();
    if (chosen.isEmpty())
        return false;
    return exportPivotXlsx(pivot, withSuffix(chosen, Format::Xlsx), {}, progress);
}

} // namespace exporting
