// What a user types into a number or a date: the shared number reading, and a date editor that takes
// only dates that exist, driven by real keys.
#include "widgets/existingdates.h"
#include "widgets/format.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

class TestTypedInput : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("value");
        for (const char *t : {"nan", "NaN", "inf", "-inf", "+inf", "1e309", "-1e309", "abc", ""})
            QTest::newRow(*t ? t : "empty") << t << false << 0.0;
        QTest::newRow("Serbian") << "1.234,5" << true << 1234.5;
        QTest::newRow("comma") << "12,5" << true << 12.5;
        QTest::newRow("1e308") << "1e308" << true << 1e308;
    }
    void numbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(double, value);
        double d = -1;
        QCOMPARE(widgets::parseNumber(typed, &d), taken);
        if (taken)
            QCOMPARE(d, value);
    }

    // Keys into the day, month and year of an editor that shows 15.03.2026: a day the month has
    // not is refused with its message and the editor keeps 15.03.2026, never the month's last day.
    void dates_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QDate>("date");
        QTest::newRow("31.02.2026") << "31022026" << "Neispravan datum: 31.02.2026" << QDate(2026, 3, 15);
        QTest::newRow("29.02.2026") << "29022026" << "Neispravan datum: 29.02.2026" << QDate(2026, 3, 15);
        QTest::newRow("31.04.2026") << "31042026" << "Neispravan datum: 31.04.2026" << QDate(2026, 3, 15);
        QTest::newRow("28.02.2026") << "28022026" << "" << QDate(2026, 2, 28);
        QTest::newRow("30.04.2026") << "30042026" << "" << QDate(2026, 4, 30);
        // The year typed after a day and month that wait for it goes into the year (separators typed
        // between the sections are the focus rule's, see test_editor_rules and the lab screen).
        QTest::newRow("29.02.2028 over 2026") << "29022028" << "" << QDate(2028, 2, 29);
        QTest::newRow("29.02.2027") << "29022027" << "Neispravan datum: 29.02.2027" << QDate(2026, 3, 15);
    }
    void dates()
    {
        QFETCH(QString, keys);
        QFETCH(QString, refusal);
        QFETCH(QDate, date);
        QWidget w;
        auto *e = new widgets::ExistingDatesOnly<QDateEdit>(&w);
        auto *other = new QLineEdit(&w);
        other->move(0, 40);
        e->setDisplayFormat("dd.MM.yyyy");
        e->setDate(QDate(2026, 3, 15));
        QStringList refused;
        e->setOnRefused([&](const QString &t) { refused << t; });
        QList<QDate> changes;
        connect(e, &QDateEdit::dateChanged, this, [&](const QDate &d) { changes << d; });
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        e->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(e));
        e->setSelectedSection(QDateTimeEdit::DaySection);
        for (const QChar c : keys)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(refused, refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(e->date(), date);
        QCOMPARE(e->text(), date.toString("dd.MM.yyyy"));
        // No day at the end of February on the way.
        for (const QDate &d : changes)
            QVERIFY2(d.month() != 2 || d.day() != 28 || date == QDate(2026, 2, 28), qPrintable(d.toString()));
    }

    void namesNoDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("noDate");
        QTest::newRow("31.02.2026") << "31.02.2026" << true;
        QTest::newRow("29.02.2026") << "29.02.2026" << true;
        QTest::newRow("29.02.2028") << "29.02.2028" << false;
        QTest::newRow("30.02 while the year is typed") << "30.02.2" << true;
        QTest::newRow("29.02 while the year is typed") << "29.02.2" << false;
        QTest::newRow("00.01.2026: the editor's own") << "00.01.2026" << false;
        QTest::newRow("blank") << " " << false;
    }
    void namesNoDate()
    {
        QFETCH(QString, text);
        QFETCH(bool, noDate);
        QCOMPARE(widgets::namesNoDate(text, "dd.MM.yyyy"), noDate);
    }
};

QTEST_MAIN(TestTypedInput)
#include "test_typed_input.moc"
