#pragma once
// Nicotine and sugar: records of kind 3; the case number is kept as text in OPIS.

#include "LabEntry.h"

class TOD_NikotinSecer : public TLabEntryScreen
{
    Q_OBJECT

public:
    explicit TOD_NikotinSecer(QWidget *owner = nullptr);

    widgets::DbEdit *cxBrojKutijeOpis = nullptr; // "Broj kutije . . ." over OPIS
    widgets::DbNumberEdit *cxNikotin = nullptr;
    widgets::DbNumberEdit *cxSecer = nullptr;

protected:
    void buildFields(ScreenScaffold &ui, QVBoxLayout *polja) override;
    void tableColumns(widgets::DataGrid *grid) override;
    void overviewColumns(widgets::DataGrid *grid) override;
    void focusAfterNew() override;
    bool gridLookup(const QString &field, Lookup *which) const override;
};
