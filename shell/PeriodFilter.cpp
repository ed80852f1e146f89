/*
 * Lays out two captioned date editors and a button in one row, and on a click passes the dates to
 * the handler given at construction. The editors themselves hold the period: the getters read them
 * and the setters write them, with no second copy to keep in step.
 */
#include "PeriodFilter.h"

#include "ScreenScaffold.h"
#include "widgets/existingdates.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PeriodFilter::PeriodFilter(const Names &names, Handler onPregled, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_od = addDateField(m_row, this, names.od, "Od datuma");
    m_do = addDateField(m_row, this, names.doDatuma, "Do datuma");
    m_pregled = ScreenScaffold::plainButton(this, names.pregled, "Pregled");
    m_row->addWidget(m_pregled);
    // The stretch takes the spare width, so the fields and the button stay packed at the left.
    m_row->addStretch(1);
    // The dates are read at the moment of the click, and an empty handler makes the click do
    // nothing.
    connect(m_pregled, &QPushButton::clicked, this,
            ScreenScaffold::guarded([this, fn = std::move(onPregled)] {
                if (fn)
                    fn(od(), doDatuma());
            }));
}

QDate PeriodFilter::od() const { return m_od->date(); }
QDate PeriodFilter::doDatuma() const { return m_do->date(); }

void PeriodFilter::setPeriod(const QDate &od, const QDate &doDatuma)
{
    m_od->setDate(od);
    m_do->setDate(doDatuma);
}

void PeriodFilter::setMonthOf(const QDate &day)
{
    // The month's length comes from the calendar, leap years included: 15.02.2024 gives 01.02.2024
    // to 29.02.2024.
    setPeriod(QDate(day.year(), day.month(), 1), QDate(day.year(), day.month(), day.daysInMonth()));
}

QDateEdit *PeriodFilter::addDateField(QBoxLayout *row, QWidget *parent, const char *objectName,
                                      const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    // A date the month does not have ("31.02.2026") is refused, not taken as the month's last day.
    auto *d = new widgets::ExistingDatesOnly<QDateEdit>(parent);
    d->setObjectName(objectName);
    d->setCalendarPopup(true);
    d->setDisplayFormat("dd.MM.yyyy");
    label->setObjectName(QString(objectName) + "Label");
    label->setBuddy(d);
    row->addWidget(label);
    row->addWidget(d);
    return d;
}
