#pragma once
// The history of changes (VESK_ISTORIJA), reachable without a window: which tables it keeps, how a
// row's key is written in it, who a connection's changes are recorded as, and reading it back for a
// period, a worker, a table and a key.

#include "dataset/dataset.h"
#include "dbaccess/dbaccess.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <optional>
#include <vector>

namespace history {

inline const QString kTable = QStringLiteral("VESK_ISTORIJA");
// POLJE of a new row's one history row, whose new value lists its fields: "ID=7; BARKOD=YYA00001; ".
inline const char *const kAllFields = "*";

// The tables whose every change is kept: batches and their items, recipes and their lines, cases,
// bale data and reclassified bales, lab records and oven tests, the master lists, the rights.
const QStringList &auditedTables();
bool isAudited(const QString &table);

// A row's key as the history keeps it: the key columns' values as text, joined with '/'.
QString keyText(const QStringList &values);

// Who the changes of this connection are recorded as: the worker logged in to Vesk and the
// workstation. The history's triggers read them from the connection's session; without them a change
// is recorded as the database user's. Set after the login and again after a re-attach.
void setRecorder(dbaccess::Connection &con, int sifraRadnika, const QString &korisnik,
    const QString &workstation);
// This machine's name, as the history names a workstation.
QString workstationName();

// What the history screen asks for; empty parts ask for everything.
struct Filter
{
    QDate od = {};        // whole days, both included
    QDate doDatuma = {};
    int sifraRadnika = 0; // 0: every worker
    QString table = {};
    QString key = {};
};

// The statement that lists the history for a filter, newest first, field by field: ID, VREME,
// SIFRA_RADNIKA, RADNIK (the worker's name, else the login), RADNA_STANICA, TABELA, KLJUC, AKCIJA,
// AKCIJA_OPIS ("Unos", "Izmena", "Brisanje"), POLJE, STARA_VREDNOST, NOVA_VREDNOST. Only the parts
// of the filter that are given become conditions, so that a table and key are found by their index
// and a period by a range of IDs.
QString listSql(const Filter &f);
// The parameter values of listSql() for a filter; the period's range of IDs is looked up here.
struct Param
{
    QString name;
    dbaccess::Value value;
};
std::vector<Param> params(dbaccess::Connection &con, const Filter &f);

// An ID below which the history holds only rows written before `t`, and from which on the first row
// is one written at or after it (the next ID to be handed out when there is none). IDs follow the
// time of writing: found by halving the range over the key's index, not by reading every row.
qint64 firstIdAt(dbaccess::Connection &con, const QDateTime &t);

// One change of one field, as listSql() gives it.
struct Change
{
    qint64 id = 0;
    QDateTime vreme;
    int sifraRadnika = 0;
    QString radnik;
    QString radnaStanica;
    QString tabela;
    QString kljuc;
    QString akcija; // I, U, D
    QString polje;
    dbaccess::Value staraVrednost;
    dbaccess::Value novaVrednost;
};
// Reads the history for a filter (newest first).
std::vector<Change> read(dbaccess::Connection &con, const Filter &f);

// The fields and values of a new row's history row ("ID=7; BARKOD=YYA00001; "), in the row's order.
QList<QPair<QString, QString>> insertedValues(const QString &packed);

// "Unos", "Izmena", "Brisanje" for I, U, D.
QString actionCaption(const QString &akcija);

// The primary key columns of a table, in their order (empty for a table without one).
QStringList primaryKey(dbaccess::Connection &con, const QString &table);

// The history a list's current row has: its table (audited) and its key. None for a list without
// an audited table, for a list that lacks a column of the table's key, and for a row not yet saved.
struct RowKey
{
    QString table;
    QString key;
};
std::optional<RowKey> rowKey(const dataset::DataSet &list);

} // namespace history
