#pragma once
// "Istorija izmena": the history of changes for a period, a worker, a table and a key, newest first,
// field by field (old and new value). Read-only: nothing here changes the history. Exported through
// the grid's pop-up menu and printed through its template. Opened from the menu, or from any grid's
// pop-up menu for that grid's current row (openFor). The reading is in HistoryRules.h.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"

class GridMenu;
class PeriodFilter;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace widgets {
class DataGrid;
}

class TfrmIstorijaIzmena : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfrmIstorijaIzmena(QWidget *owner = nullptr);
    ~TfrmIstorijaIzmena() override;

    // The current month, or the row that openFor() named.
    void FormCreate() override;
    void cxPregledClick();
    void btStampajClick();

    // Opens the screen (its right tested as the menu tests it) on the history of one row.
    static void openFor(const QString &table, const QString &key);

    // Shows the history of one row, from its first change to today.
    void showRow(const QString &table, const QString &key);

    dataset::DataSet cdsIstorija;

    PeriodFilter *period = nullptr;
    QDateEdit *cxOdDatuma = nullptr;
    QDateEdit *cxDoDatuma = nullptr;
    QPushButton *cxPregled = nullptr;
    QComboBox *cxKorisnik = nullptr;
    QComboBox *cxTabela = nullptr;
    QLineEdit *cxKljuc = nullptr;
    QPushButton *btStampaj = nullptr;
    QPushButton *btIzlaz = nullptr;
    widgets::DataGrid *cxGrid1 = nullptr;
    GridMenu *pmGrid = nullptr;

private:
    void fillWorkers();
};
