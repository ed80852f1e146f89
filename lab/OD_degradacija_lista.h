#pragma once
// Lamina degradation: a sample weight and one item per sieve; "Izracunaj" gives each item its share
// of the items' sum.

#include "LabEntry.h"

class TOD_Degradacija : public TLabEntryScreen
{
    Q_OBJECT

public:
    explicit TOD_Degradacija(QWidget *owner = nullptr);
    void cxButton2Click(); // "Izracunaj"

    QPushButton *cxButton2 = nullptr;

protected:
    void buildFields(ScreenScaffold &ui, QVBoxLayout *polja) override;
    void overviewColumns(widgets::DataGrid *grid) override;
    void focusAfterNew() override {} // the focus stays where it is
};
