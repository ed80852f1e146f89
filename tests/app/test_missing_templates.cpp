// Every print of the screens with its template missing from the template folder: the report's
// prints name the file with its full path (the moisture list names the file alone), the labels say
// nothing, and nothing is previewed or printed.
#include "GridMenu.h"
#include "MG_UnosBalaMg.h"
#include "OD_Hearson.h"
#include "OD_RecepturaBlenda.h"
#include "OD_Sledljivost.h"
#include "OD_VlagaPrasina.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "scriptedinteraction.h"

#include <QAction>
#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

using testsupport::ProgramFixture;

namespace {

// Opens a screen as a child of the main window and hands it back once it is active. A timeout only
// warns, so the entry still runs. The caller owns the clean-up: nothingPrinted() deletes the
// screen at its end.
template<typename T>
T *shown()
{
    auto *f = createForm<T>(fmGlavna);
    // All three rights are set before show(), so whatever runs on showing already finds them
    // granted.
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    f->show();
    if (!QTest::qWaitForWindowActive(f))
        qWarning("the screen did not become active");
    return f;
}

// One row of the test. The expected text is a function, not a stored list, because the table is
// built before nothingPrinted() changes RadniDir; templatePath() must be called after that change.
struct Entry
{
    const char *name;
    // Opens the screen and asks for the print as the user does; returns the screen.
    std::function<QWidget *()> print;
    // What the user is told: empty for the labels.
    std::function<QStringList()> said;
};

// A bale of the demo database: the year's two digits, the sub-grade's mark, the number.
QString demoBale(int nr)
{
    // Both numbers are padded with zeros: in 2025 bale 1 becomes 25A00001. The year comes from
    // today's date.
    return QString("%1A%2").arg(QDate::currentDate().year() % 100, 2, 10, QChar('0')).arg(nr, 5, 10, QChar('0'));
}

QStringList withPath(const char *file) { return {"Ne postoji fajl!! " + templatePath("StampaVesk", file)}; }

const std::vector<Entry> &entries()
{
    // Built on the first call and kept for the whole run, so an index handed out by
    // nothingPrinted_data() still means the same entry in nothingPrinted().
    static const std::vector<Entry> all = {
        {"recipe, Stampa recepture",
         [] {
             auto *f = shown<TOD_DefinisanjeReceptureBlenda>();
             f->pmStampa->item("Stamparecepture1")->trigger();
             return f;
         },
         [] { return withPath("Blend.fr3"); }},
        {"recipe, Stampa za stolove",
         [] {
             auto *f = shown<TOD_DefinisanjeReceptureBlenda>();
             f->pmStampa->item("Stampapointklasi1")->trigger();
             return f;
         },
         [] { return withPath("IntKlasaSto.fr3"); }},
        {"recipe overview, Štampaj (F4)",
         [] {
             auto *f = shown<TOD_DefinisanjeReceptureBlenda>();
             // Index 1 is the second tab; it is brought to the front before its button is clicked.
             f->pcGlavni->setCurrentIndex(1);
             QTest::mouseClick(f->cxButton2, Qt::LeftButton);
             return f;
         },
         [] { return withPath("Blend.fr3"); }},
        {"oven test, Štampaj (F4)",
         [] {
             auto *f = shown<TfrmHearson>();
             QTest::mouseClick(f->btStampaj, Qt::LeftButton);
             return f;
         },
         [] { return withPath("OD_HearsonForm.fr3"); }},
        {"oven overview, Štampaj (F4)",
         [] {
             auto *f = shown<TfrmHearson>();
             QTest::mouseClick(f->cxButton1, Qt::LeftButton);
             return f;
         },
         [] { return withPath("OD_HearsonForm.fr3"); }},
        {"dust moisture overview, Štampaj (F4)",
         [] {
             auto *f = shown<TOD_EvidencijaVlagePrasine>();
             QTest::mouseClick(f->cxButton1, Qt::LeftButton);
             return f;
         },
         [] { return QStringList{"Ne postoji fajl: od_vlaga_prasine.fr3"}; }},
        {"traceability, Štampaj",
         [] {
             auto *f = shown<TfmSledljivost>();
             f->cxBroj->setText(demoBale(1));
             QTest::keyClick(f->cxBroj, Qt::Key_Return);
             // A click on a disabled button does nothing, so a bale not found would look like a
             // print that stayed silent. qFatal ends the whole program, not just this row.
             if (!f->btStampa->isEnabled())
                 qFatal("the bale was not found");
             QTest::mouseClick(f->btStampa, Qt::LeftButton);
             return f;
         },
         [] { return withPath("Sledljivost.fr3"); }},
        {"picking label, Štampaj",
         [] {
             auto *f = shown<TfmUnosBalaMg>();
             QTest::mouseClick(f->btStampaj, Qt::LeftButton);
             return f;
         },
         [] { return QStringList(); }},
    };
    return all;
}

} // namespace

class TestMissingTemplates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingPrinted_data();
    void nothingPrinted();

private:
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QString m_radniDir;
};

void TestMissingTemplates::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    // Taken after the fixture has started, so cleanup() puts back the value the fixture left. Runs
    // before each data row.
    m_radniDir = RadniDir;
}

// Runs also when a check has failed and left the test early. The hooks hold references to local
// counters of nothingPrinted(), so they must be cleared before anything else can print.
void TestMissingTemplates::cleanup()
{
    RadniDir = m_radniDir;
    reports::Report::setPreviewHook({});
    reports::Report::setPrintHook({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

void TestMissingTemplates::nothingPrinted_data()
{
    // The row carries the entry's index, since a plain int needs no registration as a meta type.
    QTest::addColumn<int>("entry");
    for (int i = 0; i < int(entries().size()); ++i)
        QTest::newRow(entries()[size_t(i)].name) << i;
}

void TestMissingTemplates::nothingPrinted()
{
    QFETCH(int, entry);
    const Entry &e = entries()[size_t(entry)];
    QTemporaryDir empty;
    // The folder is new and has no files, so each template is missing; it is removed when the
    // function returns.
    RadniDir = empty.path();
    int previews = 0, prints = 0;
    // Each hook counts the call and returns true, as the raised counter is at least 1.
    reports::Report::setPreviewHook([&](reports::Report &) { return ++previews > 0; });
    reports::Report::setPrintHook([&](reports::Report &) { return ++prints > 0; });

    // A QPointer, so a screen that was deleted during the print reads as null in the last check.
    QPointer<QWidget> f = e.print();
    QCOMPARE(previews, 0);
    QCOMPARE(prints, 0);
    QStringList said;
    for (const auto &c : m_ui->calls())
        if (c.kind != "modal")
            said << c.text;
    // Whole lists are compared, so a second message, or any message from the labels, fails the
    // row.
    QCOMPARE(said, e.said());
    QVERIFY(f && f->isVisible()); // the screen goes on
    delete f.data();
}

QTEST_MAIN(TestMissingTemplates)
#include "test_missing_templates.moc"
