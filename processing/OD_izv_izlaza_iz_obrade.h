#pragma once
// The output overview: the finished cases of a period, the processed tobacco per case and in a pivot
// per day and list part, the consumption of raw tobacco per batch and the SAP output report. Each tab
// has its own period and "Pregled"; nothing is written.

#include "OD_OsnovnaPrazna.h"
#include "OutputOverviewRules.h"

#include "dataset/dataset.h"

class GridMenu;
class PeriodFilter;
class QCheckBox;
class QTabWidget;

namespace widgets {
class DataGrid;
class PivotGrid;
}

class TfmObradaPregledIzlaza : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmObradaPregledIzlaza(QWidget *owner = nullptr);
    ~TfmObradaPregledIzlaza() override;

    void FormCreate() override;

    // "Pregled" of a tab: its list again with the tab's dates.
    void PregledClick(outputoverview::Tab tab);
    // The pop-up menu's "Excel" and "Kopiraj": the tab in view decides what they take.
    void Excel1Click();
    void Kopiraj1Click();

    dataset::DataSet cdsKutije;
    dataset::DataSet cdsObrada;
    dataset::DataSet cdsPivot;
    dataset::DataSet cdsPotrosnja;
    dataset::DataSet cdsSapIzlaz;

    QTabWidget *cxPageControl = nullptr;
    QTabWidget *cxPotrosnjaTabs = nullptr; // the consumption tab's one inner page
    PeriodFilter *period[5] = {};
    QCheckBox *cbObrisane = nullptr;
    widgets::DataGrid *cxKutije = nullptr;
    widgets::DataGrid *cxObrada = nullptr;
    widgets::PivotGrid *cxPivot = nullptr;
    widgets::DataGrid *cxPotrosnja = nullptr;
    widgets::DataGrid *cxSapIzlaz = nullptr;
    GridMenu *pmGrid = nullptr;

private:
    void buildUi();
    void buildKutije(QWidget *page);
    void buildObrada(QWidget *page);
    void buildPivot(QWidget *page);
    void buildPotrosnja(QWidget *page);
    void buildSapIzlaz(QWidget *page);
    void buildMenu();
    PeriodFilter *addPeriod(QWidget *page, outputoverview::Tab tab);
    widgets::DataGrid *gridOf(outputoverview::Tab tab) const;
    dataset::DataSet *listOf(outputoverview::Tab tab);
    static void declareSums(widgets::DataGrid *grid, outputoverview::Tab tab);

    dbaccess::Connection *m_con = nullptr;
};
