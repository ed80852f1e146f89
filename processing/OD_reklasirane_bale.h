#pragma once
// The list of reclassified live bales with their old and new class, by grower, with its export.

#include "OD_OsnovnaPrazna.h"

class GridMenu;
class QPushButton;
class QTabWidget;

namespace widgets {
class DataGrid;
}

class TfrmReklasiraneBale : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfrmReklasiraneBale(QWidget *owner = nullptr);
    ~TfrmReklasiraneBale() override;

    void btnPregledClick();
    void Excel1Click();

    dataset::DataSet cdsPregled;

    QTabWidget *pcGlavni = nullptr;
    QWidget *tsPregled = nullptr;
    QPushButton *btnPregled = nullptr;
    QPushButton *btnStampa = nullptr;
    widgets::DataGrid *grdPregled = nullptr;
    GridMenu *pmExport = nullptr;
};
