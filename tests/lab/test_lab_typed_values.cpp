// Values typed into the moisture of dust screen that its fields cannot hold: the real editors on the
// real screen, real keys, the record read back from a copy of the demo database.
#include "OD_VlagaPrasina.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "programfixture.h"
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
        m_ui = std::make_unique<ScriptedInteraction>();
        m_fx = std::make_unique<ProgramFixture>();
    }
    void cleanup()
    {
        delete m_screen;
        m_fx.reset();
        QVERIFY2(m_ui->problems().isEmpty(), qPrintable(m_ui->problems().join("; ")));
        m_ui.reset();
    }
    void refusedAndNothingWritten_data();
    void refusedAndNothingWritten();

private:
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<QWidget> m_screen;
};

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
    // Beyond 64 bits the number editor hands the field the number it read, in its own notation.
    QTest::newRow("run day beyond 64 bits") << "cxRun" << "12345678901234567890" << run << "RUNDAY"
                                            << "1";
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
    auto *f = createForm<TOD_EvidencijaVlagePrasine>(fmGlavna);
    m_screen = f;
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    f->resize(1200, 800);
    f->show();
    QApplication::setActiveWindow(f);
    QVERIFY(QTest::qWaitForWindowActive(f));
    f->cxPageControl2->setCurrentWidget(f->cxTabPolja);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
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
        QCOMPARE(errors.size(), 1);
        if (message.startsWith(' '))
            QVERIFY2(errors[0].startsWith("Vrednost ") && errors[0].endsWith(message), qPrintable(errors[0]));
        else
            QCOMPARE(errors[0], message);
    }

    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QTRY_VERIFY(!f->btSnimi->isEnabled()); // saved
    QCOMPARE(m_ui->texts("error"), errors);
    dbaccess::Query q(m_fx->db().connection(), "select " + column + " from OD_PROCESSING where ID = :id");
    q.setParam("id", id);
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), stored);
}

QTEST_MAIN(TestLabTypedValues)
#include "test_lab_typed_values.moc"
