#pragma once
// Traceability from one scan or typed number: a case back to its batch, bales, growers and lab
// records; a bale or a grower forward to its batches and the cases packed from them; a batch both
// ways. The tree comes from TraceRules; the screen shows it, exports it as indented rows and prints
// the one-page report.

#include "OD_OsnovnaPrazna.h"
#include "TraceRules.h"

#include "dataset/dataset.h"

#include <memory>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace widgets {
class DataGrid;
}

class TfmSledljivost : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmSledljivost(QWidget *owner = nullptr);
    ~TfmSledljivost() override;

    void FormCreate() override;
    // Enter in the number box.
    void cxBrojKeyPress();
    void btExcelClick();
    void btStampaClick();

    const trace::TraceResult &result() const { return m_result; }

    QLineEdit *cxBroj = nullptr;
    QTreeWidget *cxStablo = nullptr;
    QPushButton *btExcel = nullptr;
    QPushButton *btStampa = nullptr;
    QPushButton *btIzlaz = nullptr;
    // The tree written out as indented rows: what the export and the report read.
    dataset::DataSet cdsIzvoz;
    widgets::DataGrid *cxIzvoz = nullptr;

private:
    void showResult(const trace::TraceResult &r);
    void addItem(QTreeWidgetItem *parent, const trace::Node &n);
    void fillExportRows();

    std::unique_ptr<trace::TraceRules> m_rules;
    trace::TraceResult m_result;
};

// The report's rows: the tree down to this many levels below a root, at most this many lines (what
// one page holds).
inline constexpr int kSledljivostPrintLevels = 3;
inline constexpr int kSledljivostPrintRows = 43;
