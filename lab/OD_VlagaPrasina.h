#pragma once
// Moisture of dust samples: records of kind 1 typed in the "Tabela" grid or the fields, the overview
// of a period with its print.

#include "LabEntry.h"

class TOD_EvidencijaVlagePrasine : public TLabEntryScreen
{
    Q_OBJECT

public:
    explicit TOD_EvidencijaVlagePrasine(QWidget *owner = nullptr);
    void cxButton1Click() override;

protected:
    void buildFields(ScreenScaffold &ui, QVBoxLayout *polja) override;
    void tableColumns(widgets::DataGrid *grid) override;
    void overviewColumns(widgets::DataGrid *grid) override;
};
