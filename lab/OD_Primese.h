#pragma once
// Foreign matter: one item per kind of matter (pieces and grams) for a sample of a bale, whose
// barcode must belong to a live bale.

#include "LabEntry.h"

class TOD_EvidencijaPrimesa : public TLabEntryScreen
{
    Q_OBJECT

public:
    explicit TOD_EvidencijaPrimesa(QWidget *owner = nullptr);

    widgets::DbEdit *cxBarkod = nullptr;

protected:
    void buildFields(ScreenScaffold &ui, QVBoxLayout *polja) override;
    void overviewColumns(widgets::DataGrid *grid) override;
    void itemColumns(widgets::DataGrid *grid, bool overview) override;
    void focusAfterNew() override {} // the focus stays where it is
};
