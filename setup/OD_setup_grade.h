#pragma once
// The grades of finished product with their label and barcode settings (OD_LIST), and the entry that
// carries a grade's label data onto the cases already made.

#include "QEL_osnovna_setup.h"

class QAction;

class TOD_SetupGrade : public TfmOsnovna__Setup
{
    Q_OBJECT

public:
    explicit TOD_SetupGrade(QWidget *owner = nullptr);

    // "Azuriraj podatke u obradi" of the grid's menu, for the current grade.
    void AzurirajPodatkeUObradiClick();
    QAction *AzurirajPodatkeUObradi1 = nullptr;
};
