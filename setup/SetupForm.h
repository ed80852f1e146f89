#pragma once
// How a member of the set-up family declares itself on the generic set-up screen: its list, the
// grid's columns and the editors of the "Osnovni podaci" tab, as tables.
//
//   declareList(this, "select * from OD_M_UZORKA", "OD_M_UZORKA");
//   declareGrid(this, {{"ID", "Sifra"}, {"NAZIV", "Opis mesta uzorkovanja"}});
//   declareEditors(this, {{"ID", "Sifra . . . . . ."}, {"NAZIV", "Opis mesta uzorkovanja"}});

#include "QEL_osnovna_setup.h"

#include <QString>

#include <initializer_list>

namespace dataset { class DataSet; }

namespace setup {

struct SetupColumn
{
    enum Kind { Text, Check, Status };  // Status: a batch status shown by its text

    const char *field;
    QString caption;
    Kind kind = Text;
};

struct SetupEditor
{
    enum Kind { Text, Number, Check, Status }; // Status: a drop-down of the batch statuses

    const char *field;
    QString caption;
    Kind kind = Text;
    QString checkText = {}; // a check box's own text
};

// Sets the statement and table of the list and opens it (the screens open their list when created).
void declareList(TfmOsnovna__Setup *screen, const QString &sql, const QString &table);
// The grid's columns in order; the list's other fields stay hidden.
void declareGrid(TfmOsnovna__Setup *screen, std::initializer_list<SetupColumn> columns,
                 int headerHeight = 30);
// One editor per row of the tab, named "cx" + the field.
void declareEditors(TfmOsnovna__Setup *screen, std::initializer_list<SetupEditor> editors);

// The logged-in worker, for the rows a screen creates.
int currentWorker();

} // namespace setup
