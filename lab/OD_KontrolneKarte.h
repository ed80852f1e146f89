#pragma once
// Control charts of the laboratory's values: for a period, a value and a grade (or blend), the
// samples in time order against their centre line and limits, with the points outside the limits and
// the runs of seven on one side of the centre marked; below the chart its moving range or range, the
// points and the statistics, which print and export.

#include "OD_OsnovnaPrazna.h"

#include "ControlChartRules.h"
#include "dataset/dataset.h"

class GridMenu;
class PeriodFilter;
class QComboBox;
class QLabel;
class QPushButton;

namespace widgets {
class ChartView;
class DataGrid;
}

class TfmKontrolneKarte : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmKontrolneKarte(QWidget *owner = nullptr);
    ~TfmKontrolneKarte() override;

    void FormCreate() override;
    void btnPregledClick();
    void btnStampaClick();

    // The names of the marks on the charts.
    static const QString kIzvanGranica;
    static const QString kNizOd7;

    const controlchart::Chart &karta() const { return m_chart; }

    dataset::DataSet cdsTacke;      // the points as charted
    dataset::DataSet cdsStatistika; // centre, limits, counts

    PeriodFilter *period = nullptr; // deOdDatuma, deDoDatuma, btnPregled
    QComboBox *cxVrednost = nullptr;
    QComboBox *cxGrade = nullptr;
    QComboBox *cxBlend = nullptr;
    QComboBox *cxTipDuvana = nullptr;
    QPushButton *btnStampa = nullptr;
    QLabel *lblNapomena = nullptr;
    widgets::ChartView *cxKarta = nullptr;        // values or shift means
    widgets::ChartView *cxKartaRaspon = nullptr;  // moving range or range
    widgets::DataGrid *grdTacke = nullptr;
    widgets::DataGrid *grdStatistika = nullptr;
    GridMenu *pmTacke = nullptr;
    GridMenu *pmStatistika = nullptr;

private:
    void defineData();
    void buildUi();
    void fillLists();
    void fillGrades();
    controlchart::Measure measure() const;
    controlchart::NormLimits normLimits();
    QString normName(int which) const; // 0 target, 1 upper, 2 lower
    QString title() const;
    void showChart(const controlchart::Chart &c);
    void clearChart();

    dbaccess::Connection *m_con = nullptr;
    controlchart::Chart m_chart;
    controlchart::Measure m_charted = controlchart::Measure::HearsonMoisture;
    QString m_title; // what was charted, as the choices stood at "Pregled"
};
