#pragma once
// The overview of raw tobacco taken into processing in a period: per batch, per bale in a pivot
// table, the SAP input report per external class, and per grower. Each tab reads its own period.
// Nothing is written.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"

class GridMenu;
class PeriodFilter;
class QTabWidget;

namespace widgets {
class DataGrid;
class PivotGrid;
}

class TfmObradaPregledUlaza : public TfmOsnovnaPrazna
{
    Q_OBJECT

public:
    explicit TfmObradaPregledUlaza(QWidget *owner = nullptr);
    ~TfmObradaPregledUlaza() override;

    void FormCreate() override;

    // "Pregled" of each tab.
    void btPregled1Click();
    void btPregled2Click();
    void btPregled3Click();
    void btPregled4Click();
    // The pop-up menu: the tab in view decides what is written or copied.
    void Excel1Click();
    void Kopiraj1Click();

    dataset::DataSet cdsPoBatchevima;
    dataset::DataSet cdsPivot;
    dataset::DataSet cdsSapUlaz;
    dataset::DataSet cdsPoProizvodjacima;

    QTabWidget *pcGlavni = nullptr;
    QWidget *tsPoBatchevima = nullptr;
    QWidget *tsPivot = nullptr;
    QWidget *tsSapUlaz = nullptr;
    QWidget *tsPoProizvodjacima = nullptr;
    PeriodFilter *period1 = nullptr;
    PeriodFilter *period2 = nullptr;
    PeriodFilter *period3 = nullptr;
    PeriodFilter *period4 = nullptr;
    widgets::DataGrid *cxGridBatch = nullptr;
    widgets::PivotGrid *cxPivot = nullptr;
    widgets::DataGrid *cxGridSap = nullptr;
    widgets::DataGrid *cxGridKooperanti = nullptr;
    GridMenu *pmIzvoz = nullptr;

private:
    void buildBatchTab();
    void buildPivotTab();
    void buildSapTab();
    void buildGrowerTab();
    void pregled(dataset::DataSet &ds, PeriodFilter *period);
    void exportPivot();
};
