/*
 * Thin forwards to PeriodFilter and ScreenScaffold, so hand-built screens get the same date fields
 * and buttons.
 */
#include "FormHelpers.h"

#include "PeriodFilter.h"
#include "ScreenScaffold.h"

#include <QBoxLayout>
#include <QPushButton>

QDateEdit *addDateField(QBoxLayout *strip, QWidget *parent, const char *objectName, const QString &caption)
{
    return PeriodFilter::addDateField(strip, parent, objectName, caption);
}

QPushButton *addButton(QBoxLayout *row, QWidget *parent, const char *objectName, const QString &text)
{
    QPushButton *b = ScreenScaffold::plainButton(parent, objectName, text);
    // A null row is allowed: the caller then places the button itself.
    if (row)
        row->addWidget(b);
    return b;
}
