#pragma once
// Stem left in strips: a sample weight and one item per sieve, each item's share of the sample
// computed as its value is typed.

#include "LabEntry.h"

class TOD_Rebro_u_stripsu : public TLabEntryScreen
{
    Q_OBJECT

public:
    explicit TOD_Rebro_u_stripsu(QWidget *owner = nullptr);

protected:
    void buildFields(ScreenScaffold &ui, QVBoxLayout *polja) override;
    void overviewColumns(widgets::DataGrid *grid) override;
};

// The header editors of the two sieve screens (stem in strips, degradation) and the "Parametri" row.
void buildSieveHeader(TLabEntryScreen *s, ScreenScaffold &ui, QVBoxLayout *polja, QPushButton **parametri,
                      QPushButton **izracunaj);
void sieveOverviewColumns(widgets::DataGrid *grid);
