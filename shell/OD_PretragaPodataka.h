#pragma once
// The pick list: shows the rows a search of the lookup module found and returns the one the user
// chooses. The caller creates it over a search it has just opened, shows it modally through
// interaction().execModal() and destroys it; on OK the chosen row is the current row of the search.
//
//   TOD_Osnovna_pretrage dlg(this, "NAZIV", "ID", OD_DM_Pretraga->dsList);
//   if (interaction().execModal(&dlg) == QDialog::Accepted) use(OD_DM_Pretraga->cdsList);

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace widgets {
class DataGrid;
}

class TOD_Osnovna_pretrage : public TfmOsnovnaPrazna
{
    Q_OBJECT

public:
    // Without a source (the idle instance made at start-up) the dialog shows an empty list.
    // First form: the key field (100 wide) and the display field (400 wide) are shown.
    TOD_Osnovna_pretrage(QWidget *owner, const QString &displayField, const QString &keyField,
                         dataset::DataSet *source);
    // Second form: three fields, 100, 200 and 100 wide; cbFilter shows the second.
    TOD_Osnovna_pretrage(QWidget *owner, const QString &first, const QString &second, const QString &third,
                         dataset::DataSet *source);
    ~TOD_Osnovna_pretrage() override;
    // Esc is "Odustani", as closing the window is.
    bool escCloses() const override { return true; }

    dataset::DataSet *dataSet() const { return m_ds; }
    // The fields the dialog shows, as the caller named them.
    QStringList shownFields() const { return m_fields; }

    QLineEdit *cxPronadji = nullptr;
    QPushButton *btPronadji = nullptr;
    QComboBox *cbFilter = nullptr;
    QCheckBox *cxNacinPretrage = nullptr;
    QLineEdit *edTekst = nullptr;
    QPushButton *btTrazi = nullptr;
    QCheckBox *cxFilter = nullptr;
    widgets::DataGrid *cxGrid = nullptr;
    QPushButton *btPotvrdi = nullptr;
    QPushButton *btOdustani = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    struct Shown
    {
        QString field;
        int width;
    };
    void build(const std::vector<Shown> &shown, const QString &filterText);

    dataset::DataSet m_none;
    dataset::DataSet *m_ds;
    QStringList m_fields;
};
