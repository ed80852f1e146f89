#pragma once
// Setting any status of an unfinished processing batch by hand, and correcting its batch number.
// The list and the number's check are in BatchRules.h.

#include "OD_OsnovnaPrazna.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace widgets {
class DataGrid;
}

class TfmPromenaStatusaBatcha : public TfmOsnovna_prazna
{
    Q_OBJECT

public:
    explicit TfmPromenaStatusaBatcha(QWidget *owner = nullptr);
    ~TfmPromenaStatusaBatcha() override;

    void btSnimiClick();
    void cxButton1Click();
    void cxDBTextEdit1PropertiesEditValueChanged();

    // Batches of the processing line that are not finished, applied by key.
    dataset::DataSet cdsAktivniBatchevi;
    dataset::Provider dspAktivniBatchevi{"MG_ZG"};

    // One panel of the panel grid: a batch's number, status and recipe.
    struct Panel
    {
        QWidget *frame = nullptr;
        QLineEdit *cxDBTextEdit1 = nullptr; // "Batch No." (BROJ_BATCHA)
        QComboBox *cxStatus = nullptr;      // "Status"
        QLineEdit *cxDBTextEdit2 = nullptr; // "Blend" (the recipe's OPIS, not saved)
        int row = -1;
    };
    const std::vector<Panel> &panels() const { return m_panels; }
    // The panels in the list's order, four of them in view at a time.
    static constexpr int kVisiblePanels = 4;

    QTabWidget *pcGlavni = nullptr;
    QScrollArea *cxGrid = nullptr;
    widgets::DataGrid *cxGridTabela = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *cxButton1 = nullptr;

private:
    // Reads the list again after another workstation changed a batch.
    void refreshFromLine();
    void rebuildPanels();
    void addPanels(int first, int last);
    void showRow(Panel &p);
    void writeField(const Panel &p, const char *field, const dbaccess::Value &v);
    void writeNumber(const Panel &p);
    void writeStatus(const Panel &p);

    std::vector<Panel> m_panels;
    QWidget *m_panelHost = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
};
