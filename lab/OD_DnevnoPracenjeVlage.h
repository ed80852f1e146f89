#pragma once
// Daily moisture tracking: records of kind 2 with moisture, temperature and the laboratory worker,
// typed in the "Tabela" grid or the fields.

#include "LabEntry.h"

class TOD_dnevno_pracenje_vlage : public TLabEntryScreen
{
    Q_OBJECT

public:
    explicit TOD_dnevno_pracenje_vlage(QWidget *owner = nullptr);

protected:
    void buildFields(ScreenScaffold &ui, QVBoxLayout *polja) override;
    void tableColumns(widgets::DataGrid *grid) override;
    void overviewColumns(widgets::DataGrid *grid) override;
    bool gridLookup(const QString &field, Lookup *which) const override;
};
