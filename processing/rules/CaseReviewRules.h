#pragma once
// The rules of the case review, apart from the screen: the list of the cases of a period, the checks
// of deleting a case in their order, and the delete mark. Nothing here builds a widget.

#include "dataset/dataset.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <optional>

class ScreenRights;

// The live cases (DELETED <> 1) whose DATUM falls on a day from od to doDatuma, both included, the
// highest BARKOD first, then the highest CASE_NO; applied to OD_OBRADA_GP by key.
void defineCaseReview(dataset::DataSet &list, dbaccess::Connection *con);
void loadCaseReview(dataset::DataSet &list, const QDate &od, const QDate &doDatuma);

// Why a case cannot be deleted now: a message box (no colour) or a pop-up in its colour.
struct CaseDeleteRefusal
{
    QString text;
    std::optional<QColor> popup;
};
// The checks of "Obrisi" in their order: the delete right, a loaded list, a case to delete. Empty
// when the user may be asked.
std::optional<CaseDeleteRefusal> caseDeleteRefusal(const ScreenRights &rights, dataset::DataSet &list);
// Marks the current case deleted (DELETED 1) in the list and posts it; the row stays until saved.
void markCaseDeleted(dataset::DataSet &list);

// The columns the screen lets the user change in the grid.
bool isReviewedField(const QString &field);
