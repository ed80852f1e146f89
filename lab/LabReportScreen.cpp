/*
 * Builds the parts common to the report pages and loads their lists. buildPage lays out the tab,
 * the period strip and the print button and ties the strip to a callback; reopen binds a period
 * and a record kind to a list and reads it under a progress window. The list needs its connection
 * and SQL from defineReportList before the first reopen. SieveFooter adds four summary rows to a
 * grid, and its update, run after a load, lays standard deviations over the first.
 */
#include "LabReportScreen.h"

#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "LabReportRules.h"
#include "OD_OsnovnaPrazna.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace labreport {

Page buildPage(TBaseScreen *screen, const PageDecl &decl, std::function<void()> onPregled)
{
    Page p;
    ScreenScaffold ui(screen);
    auto *main = new QVBoxLayout(screen);
    // tabs() fills p.page through the pointer given here, so it has to run before a layout is set
    // on that page.
    p.tabs = ui.tabs(main, decl.tabsName, {{&p.page, decl.pageName, decl.caption}});
    p.layout = new QVBoxLayout(p.page);
    // The callback takes no arguments, so the dates passed by the strip are dropped here.
    p.period = ui.periodFilter(p.layout, decl.period,
                               [h = std::move(onPregled)](const QDate &, const QDate &) { h(); });
    // The reports print nothing: the button has no action, and the key in its caption none either
    // (as on the lab entry screens).
    ui.addButtons(p.period, {{&p.print, decl.printName, decl.printCaption, {}, {},
                              decl.printEnabled ? ScreenButton::Enabled : ScreenButton::Disabled}});
    return p;
}

void reopen(dataset::DataSet &ds, const QString &title, const QDate &od, const QDate &doDatuma, int kind)
{
    // Closing first removes the previous period's rows, which would otherwise stay on show if the
    // new read fails.
    ds.close();
    ds.setParam("od_datuma", od);
    ds.setParam("do_datuma", doDatuma);
    ds.setParam("id_transakcije", kind);
    std::unique_ptr<dataset::Progress> progress = interaction().progress(title);
    // The list gets a plain pointer while this function owns the progress object, so both exits
    // clear it before the object is destroyed.
    ds.setProgress(progress.get());
    try {
        ds.open();
    } catch (const std::exception &e) {
        ds.setProgress(nullptr);
        // The progress window goes away before the error message appears.
        progress.reset();
        interaction().error(dbaccess::errorText(e));
        return;
    }
    ds.setProgress(nullptr);
}

SieveFooter::SieveFooter(widgets::DataGrid *grid, const QString &labelField) : m_grid(grid)
{
    // A label's index is its footer row, and addColumn puts the matching summaries in rows 0 to 3.
    const char *labels[] = {"St. devijacija:", "Average:", "Min:", "Max:"};
    for (int row = 0; row < 4; ++row)
        m_grid->setFooterText(labelField, labels[row], row);
}

void SieveFooter::addColumn(const QString &field, bool sumFirst)
{
    using widgets::SummaryKind;
    // Columns not named in setDeviationColumns keep this summary in row 0.
    m_grid->addFooterSummary(field, sumFirst ? SummaryKind::Sum : SummaryKind::Avg, kFooterFormat, 0);
    m_grid->addFooterSummary(field, SummaryKind::Avg, kFooterFormat, 1);
    m_grid->addFooterSummary(field, SummaryKind::Min, kFooterFormat, 2);
    m_grid->addFooterSummary(field, SummaryKind::Max, kFooterFormat, 3);
}

void SieveFooter::update()
{
    // Without this, a list of one row would still show the deviations of the list before it.
    for (const QString &f : m_deviation)
        m_grid->setFooterText(f, QString(), 0);
    const dataset::DataSet *ds = m_grid->dataSet();
    if (!ds || !ds->isActive() || ds->recordCount() < 2)
        return;
    try {
        // All columns get 0 before any deviation is computed, so after a failure those not reached
        // show 0.00.
        for (const QString &f : m_deviation)
            m_grid->setFooterText(f, widgets::formatNumber(0, kFooterFormat), 0);
        for (const QString &f : m_deviation)
            if (const std::optional<double> s = lab::sampleDeviation(lab::columnValues(*ds, f)))
                m_grid->setFooterText(f, widgets::formatNumber(*s, kFooterFormat), 0);
    } catch (...) {
        // The row is a help to the reader, not a result: what could not be computed stays as it is.
    }
}

void addBands(widgets::DataGrid *grid, const std::vector<Band> &bands)
{
    for (const Band &b : bands) {
        QStringList fields;
        for (const Column &c : b.columns) {
            grid->addColumn(c.field, c.caption);
            fields << c.field;
        }
        grid->addBand(b.caption, fields);
    }
}

void defineReportList(dataset::DataSet &ds, const QString &sql, const QString &keyFields)
{
    ds.setObjectName("cdsIzvestaj");
    ds.setConnection(&DM_OD->SC_OD);
    // DM_OD must already exist when a list is defined.
    ds.setSql(sql);
    // A grouped query such as kForeignMatterSql returns no ID column, so the default key does not
    // fit it.
    if (!keyFields.isEmpty())
        ds.setKeyFields(keyFields);
}

GridMenu *attachExcelMenu(TBaseScreen *screen, widgets::DataGrid *grid)
{
    const PopupItem excel = PopupItem::exportAs("Excel1", "Excel", exporting::Format::Xlsx);
    auto *menu = new GridMenu(screen, "pmExport", {PopupItem::subMenu("Export1", "Export", {excel})});
    menu->attach(grid);
    return menu;
}

} // namespace labreport
