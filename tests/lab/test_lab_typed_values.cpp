// Values typed into the moisture of dust screen that its fields cannot hold: the real editors on the
// real screen, real keys, the record read back from a copy of the demo database.
#include "OD_VlagaPrasina.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/dbeditors.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using testsupport::ProgramFixture;

class TestLabTypedValues : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        testsupport::startScreenTest(m_ui, m_fx);
    }
    void cleanup()
    {
        delete m_screen;
        testsupport::finishScreenTest(m_ui, m_fx);
    }
    void refusedAndNothingWritten_data();
    void refusedAndNothingWritten();
    void impossibleDateRefused_data();
    void impossibleDateRefused();

private:
    TOD_EvidencijaVlagePrasine *openNewRecord();
    QVariant stored(const QString &column, int id);

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<QWidget> m_screen;
};

// The screen shown, a new record begun with the "Polja" page in front.
TOD_EvidencijaVlagePrasine *TestLabTypedValues::openNewRecord()
{
    auto *f = createForm<TOD_EvidencijaVlagePrasine>(fmGlavna);
    m_screen = f;
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    f->resize(1200, 800);
    f->show();
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitForWindowActive(f))
        qWarning("the screen never took the keyboard");
    f->cxPageControl2->setCurrentWidget(f->cxTabPolja);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    return f;
}

QVariant TestLabTypedValues::stored(const QString &column, int id)
{
    dbaccess::Query q(m_fx->db().connection(), "select " + column + " from OD_PROCESSING where ID = :id");
    q.setParam("id", id);
    q.open();
    return q.next() ? q.value(0).toVariant() : QVariant();
}

void TestLabTypedValues::refusedAndNothingWritten_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");  // empty: taken
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    const QString run = " ne staje u polje RUNDAY (od -2147483648 do 2147483647).";
    QTest::newRow("run day 99999999999") << "cxRun" << "99999999999" << "Vrednost 99999999999" + run
                                         << "RUNDAY" << "1";
    QTest::newRow("run day 2^31") << "cxRun" << "2147483648" << "Vrednost 2147483648" + run << "RUNDAY"
                                  << "1";
    QTest::newRow("run day 2^32 + 1") << "cxRun" << "4294967297" << "Vrednost 4294967297" + run
                                      << "RUNDAY" << "1";
    // Beyond 64 bits too the field gets the digits as typed, and the message repeats them.
    QTest::newRow("run day beyond 64 bits") << "cxRun" << "12345678901234567890"
                                            << "Vrednost 12345678901234567890" + run << "RUNDAY" << "1";
    QTest::newRow("run day below -2^31") << "cxRun" << "-2147483649" << "Vrednost -2147483649" + run
                                         << "RUNDAY" << "1";
    // 2^53 + 1, which no double holds, is still too large for the field and says so as typed.
    QTest::newRow("run day 2^53 + 1") << "cxRun" << "9007199254740993" << "Vrednost 9007199254740993" + run
                                      << "RUNDAY" << "1";
    QTest::newRow("run day, Serbian decimals") << "cxRun" << "1.234,0" << "" << "RUNDAY" << "1234";
    QTest::newRow("run day, largest") << "cxRun" << "2147483647" << "" << "RUNDAY" << "2147483647";
    for (const char *t : {"nan", "NaN", "inf", "-inf", "1e309"})
        QTest::newRow(qPrintable(QString("moisture %1").arg(t)))
            << "cxVlaga" << t << QString("Neispravan broj: ") + t << "VLAGA" << "0";
    QTest::newRow("moisture 12,5") << "cxVlaga" << "12,5" << "" << "VLAGA" << "12.5";
}

// A value the field cannot hold is refused with a message through the screen's error path; the
// record is saved with what it had, so the refused value never reaches the database.
void TestLabTypedValues::refusedAndNothingWritten()
{
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    auto *f = openNewRecord();
    const int id = f->cdsProcessing.field("ID").asInt();

    auto *edit = f->findChild<widgets::DbNumberEdit *>(editor);
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    const QStringList errors = m_ui->texts("error");
    if (message.isEmpty()) {
        QCOMPARE(errors, QStringList());
    } else {
        QCOMPARE(errors, QStringList{message});
        // Back in the refused field, its text selected: what is typed next replaces it.
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->selectedText(), edit->text());
    }

    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QTRY_VERIFY(!f->btSnimi->isEnabled()); // saved
    QCOMPARE(m_ui->texts("error"), errors);
    QCOMPARE(this->stored(column, id).toString(), stored);
}

void TestLabTypedValues::impossibleDateRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::addColumn<QDate>("stored");    // null: the date the record had
    QTest::newRow("31.02.2026") << "31.02.2026" << "Neispravan datum: 31.02.2026" << QDate();
    QTest::newRow("29.02.2026") << "29.02.2026" << "Neispravan datum: 29.02.2026" << QDate();
    QTest::newRow("29022026 without separators") << "29022026" << "Neispravan datum: 29.02.2026" << QDate();
    QTest::newRow("29.02.2028, a leap year") << "29.02.2028" << "" << QDate(2028, 2, 29);
    QTest::newRow("24032025 without separators") << "24032025" << "" << QDate(2025, 3, 24);
}

// "Datum" typed over and left by Enter (the screen's Enter order), then "Snimi": a day the month
// does not have is refused with its message and the focus stays in "Datum", selected; the record
// keeps its date, never the month's last day.
void TestLabTypedValues::impossibleDateRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QDate, stored);
    auto *f = openNewRecord();
    const int id = f->cdsProcessing.field("ID").asInt();
    const QDate before = f->cdsProcessing.field("DATUM").asDate();
    QVERIFY(before.isValid());
    f->cxDatum->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), f->cxDatum);
    QTest::keyClicks(f->cxDatum, typed);
    QTest::keyClick(f->cxDatum, Qt::Key_Return);
    if (refusal.isEmpty()) {
        QCOMPARE(m_ui->texts("error"), QStringList());
        QTRY_COMPARE(QApplication::focusWidget(), f->cxVreme);
    } else {
        QCOMPARE(m_ui->texts("error"), QStringList{refusal});
        QCOMPARE(QApplication::focusWidget(), f->cxDatum);
        QCOMPARE(f->cxDatum->text(), before.toString("dd.MM.yyyy"));
        QCOMPARE(f->cxDatum->currentSection(), QDateTimeEdit::DaySection);
        QCOMPARE(f->cdsProcessing.field("DATUM").asDate(), before);
    }
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QTRY_VERIFY(!f->btSnimi->isEnabled()); // saved
    QCOMPARE(this->stored("DATUM", id).toDate(), stored.isValid() ? stored : before);
}

QTEST_MAIN(TestLabTypedValues)
#include "test_lab_typed_values.moc"
