#pragma once
// The older form helpers, kept for the screens still built by hand; they are the scaffolding's own
// pieces (ScreenScaffold.h). New screens declare their parts with ScreenScaffold.

#include "EnterKey.h"

class QBoxLayout;
class QDateEdit;
class QPushButton;
class QString;
class QWidget;

// A captioned date editor ("dd.MM.yyyy", calendar pop-up) added to a strip such as a period filter;
// the caption is a label named objectName + "Label".
QDateEdit *addDateField(QBoxLayout *strip, QWidget *parent, const char *objectName, const QString &caption);

// A screen's push button: named, never the dialog's default (Enter belongs to the editors), and added
// to the row when one is given.
QPushButton *addButton(QBoxLayout *row, QWidget *parent, const char *objectName, const QString &text);
