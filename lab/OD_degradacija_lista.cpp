/*
 * Entry screen for lamina degradation, built from the header shared with the stem screen plus an
 * "Izracunaj" button. Quantities per sieve are typed in the item grid, and the shares are filled
 * in only when that button is clicked. The calculation reads the items of cdsStavkeMerenja and
 * writes each share back to PROCENAT of the same item.
 */
#include "OD_degradacija_lista.h"

#include "Interaction.h"
#include "OD_RebroUStripsu.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QComboBox>
#include <QPushButton>

namespace {

TLabEntryScreen::Options kindOptions()
{
    TLabEntryScreen::Options o;
    o.kind = lab::Degradation;
    o.objectName = "OD_Degradacija";
    o.caption = "Degradacija lista";
    o.title = "Degradacija";
    o.parameterType = "DEGRAD";
    o.focusAlways = true;
    o.saveFocusOnClick = false;
    return o;
}

} // namespace

TOD_Degradacija::TOD_Degradacija(QWidget *owner)
    : TLabEntryScreen(kindOptions(), owner)
{
    build();
}

void TOD_Degradacija::buildFields(ScreenScaffold &ui, QVBoxLayout *polja)
{
    // Must come before buildSieveHeader(), which places this combo box in the form.
    cxTipDuvana = tobaccoTypes(cxTabPolja);
    buildSieveHeader(this, ui, polja, &cxParametri, &cxButton2);
    // cxButton2 is null until buildSieveHeader() has set it, so the connection can only follow
    // that call.
    connect(cxButton2, &QPushButton::clicked, this, [this] { cxButton2Click(); });
    setNextFocus(Lookup::Grade, cxSmena);
    setNextFocus(Lookup::Shift, cxBrojBatch);
    // The sample weight ends the order: Enter there goes nowhere.
    ui.enterOrder({
        cxDatum, cxVreme, {cxTipDuvana, cxKlasa},
        {cxKlasa, [this] { runLookup(Lookup::Grade); }},
        {cxSmena, [this] { runLookup(Lookup::Shift); }},
        cxBrojBatch, {cxBrojKutije, cxTezina},
    });
}

void TOD_Degradacija::overviewColumns(widgets::DataGrid *grid)
{
    sieveOverviewColumns(grid);
}

void TOD_Degradacija::cxButton2Click()
{
    try {
        if (!cdsStavkeMerenja.isActive())
            return;
        // A quantity still being edited has to be settled first, and the summaries recalculated
        // after that, or the sum would miss it.
        cdsStavkeMerenja.checkBrowseMode();
        grdStavke->recalcSummaries();
        // The base is the footer's sum of the items, not the sample weight.
        const QVariant sum = grdStavke->footerValue(0);
        // A sum that rounds to zero is no usable base: 0.4 ends here, 0.5 rounds to 1 and goes on.
        if (!sum.isValid() || std::round(sum.toDouble()) == 0)
            return;
        // Kept in record order, because shares[i] is later written to record i. Items of 40, 60
        // and 100 make a base of 200, even if the sample weight says 210.
        std::vector<double> quantities;
        for (int i = 0; i < cdsStavkeMerenja.recordCount(); ++i)
            quantities.push_back(cdsStavkeMerenja.value(i, "KOLICINA").toDouble());
        // The footer's sum and the items' sum are the same numbers.
        const auto shares = lab::degradationShares(quantities);
        if (!shares)
            return;
        cdsStavkeMerenja.first();
        for (size_t i = 0; i < shares->size(); ++i) {
            cdsStavkeMerenja.moveTo(int(i));
            cdsStavkeMerenja.edit();
            cdsStavkeMerenja.field("PROCENAT").setValue((*shares)[i]);
            cdsStavkeMerenja.post();
        }
    } catch (const std::exception &e) {
        interaction().error("Greska !! \r\r" + dbaccess::errorText(e));
    }
}
