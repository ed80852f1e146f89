#pragma once
// The period strip of an overview: "Od datuma" [date] "Do datuma" [date] [Pregled]. The date editors
// show dd.MM.yyyy with a calendar pop-up; their captions are labels named after the editor + "Label".
// "Pregled" hands the two dates to the screen's handler. Made by ScreenScaffold::periodFilter; more
// buttons of the strip (a print button) are added with ScreenScaffold::addButtons.

#include <QDate>
#include <QWidget>

#include <functional>

class QDateEdit;
class QBoxLayout;
class QHBoxLayout;
class QPushButton;

class PeriodFilter : public QWidget
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QDate &od, const QDate &doDatuma)>;

    // The object names of the two editors and the button.
    struct Names
    {
        const char *od;
        const char *doDatuma;
        const char *pregled;
    };

    PeriodFilter(const Names &names, Handler onPregled, QWidget *parent = nullptr);

    QDateEdit *odEditor() const { return m_od; }
    QDateEdit *doEditor() const { return m_do; }
    QPushButton *pregled() const { return m_pregled; }
    QHBoxLayout *row() const { return m_row; }

    QDate od() const;
    QDate doDatuma() const;
    void setPeriod(const QDate &od, const QDate &doDatuma);
    // From the first to the last day of day's month (what an overview shows when it opens).
    void setMonthOf(const QDate &day);

    // A captioned date editor as the strip's own: dd.MM.yyyy, calendar pop-up, the label named
    // objectName + "Label" with the editor as its buddy.
    static QDateEdit *addDateField(QBoxLayout *row, QWidget *parent, const char *objectName,
                                   const QString &caption);

private:
    QHBoxLayout *m_row;
    QDateEdit *m_od;
    QDateEdit *m_do;
    QPushButton *m_pregled;
};
