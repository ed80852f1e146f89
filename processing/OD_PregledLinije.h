#pragma once
// The line's current shift on one screen for a wall monitor: full screen, large type, nothing to
// type. RS1's bales and RS2's cases per hour against the day before, the batches at RS1 against their
// recipes with the limits near their end, the vacuuming queue, what RS1 refuses now, and the cases
// still blocked. The figures come from lineview::LineViewRules; the screen reads them again shortly
// after the line writes (LineEvents), and every few seconds while no events arrive (unless polling
// is switched off, [Live] Polling=False). Esc closes it.

#include "LineViewRules.h"
#include "OD_OsnovnaPrazna.h"

#include <QTimer>

#include <memory>

class QChartView;
class QLabel;
class QTableWidget;

class TfmPregledLinije : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmPregledLinije(QWidget *owner = nullptr);
    ~TfmPregledLinije() override;

    void FormCreate() override;
    // Reads the figures again and shows them.
    void Osvezi();

    // What is shown, and how often it was read (for checks).
    const lineview::LineView &view() const { return m_view; }
    int refreshCount() const { return m_refreshes; }

    // A burst of the line's writes is read once, this long after its first one.
    static constexpr int kCoalesceMs = 150;
    // Reading again while no events arrive.
    static constexpr int kPollMs = 3000;

    QLabel *lblNaslov = nullptr;
    QLabel *lblGreska = nullptr;
    QLabel *lblRs1 = nullptr;
    QLabel *lblRs2 = nullptr;
    QChartView *chRs1 = nullptr;
    QChartView *chRs2 = nullptr;
    QTableWidget *tblBatchevi = nullptr;
    QTableWidget *tblLimiti = nullptr;
    QTableWidget *tblVakumiranje = nullptr;
    QTableWidget *tblOdbijanja = nullptr;
    QTableWidget *tblBlokirane = nullptr;

    QTimer tmOsvezi;    // one refresh per burst of the line's writes
    QTimer tmProzivka;  // polling while no events arrive

protected:
    void showEvent(QShowEvent *e) override;

private:
    void lineChanged();
    void liveChanged();
    void showCharts();
    void showTables();

    std::unique_ptr<lineview::LineViewRules> m_rules;
    lineview::LineView m_view;
    int m_refreshes = 0;
};
