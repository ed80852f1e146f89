// The program's own progress window (a modal QProgressDialog) over a long export from a screen's
// grid: it appears while the export runs on this thread, its "Prekini" button and Esc stop the export,
// and nothing is left behind. Messages and the file dialog go through the scripted door.
#include "Interaction.h"
#include "QEL_osnovna_setup.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "testsupport.h"
#include "exporting/exporting.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

using testsupport::TestDb;

namespace {

constexpr qint64 kRows = 20000;

class BigSetup : public TfmOsnovna__Setup
{
public:
    BigSetup()
    {
        cds.setSql("select * from SETUP_T order by ID");
        cds.setKeyFields("ID");
        dsp.setTableName("SETUP_T");
        cds.open();
        cxGrid->addColumn("ID", "Sifra");
        cxGrid->addColumn("NAZIV", "Naziv");
        cxGrid->addColumn("KOL", "Kolicina");
    }
};

// The scripted door with the program's real progress window, shown from the work's first steps on so
// that the test need not make the export last a second. Every step's answer is recorded.
class RealProgressWindow : public ScriptedInteraction
{
public:
    struct Step
    {
        qint64 done;
        qint64 total;
        bool goOn;
    };

    RealProgressWindow() { m_real.setProgressDelay(0); }

    std::unique_ptr<dataset::Progress> progress(const QString &title) override
    {
        struct Recorder : dataset::Progress
        {
            Recorder(std::unique_ptr<dataset::Progress> w, std::vector<Step> &s)
                : window(std::move(w)), steps(s)
            {
            }
            bool step(qint64 done, qint64 total) override
            {
                const bool goOn = window->step(done, total);
                steps.push_back({done, total, goOn});
                return goOn;
            }
            std::unique_ptr<dataset::Progress> window;
            std::vector<Step> &steps;
        };
        steps.clear();
        return std::make_unique<Recorder>(m_real.progress(title), steps);
    }

    std::vector<Step> steps;

private:
    WidgetInteraction m_real;
};

// What the user saw of the progress window.
struct Seen
{
    bool shown = false;
    QString label;
    QString button;
};

QProgressDialog *shownProgressWindow()
{
    auto *dlg = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
    return dlg && dlg->isVisible() ? dlg : nullptr;
}

int progressWindowsLeft()
{
    int n = 0;
    for (QWidget *w : QApplication::allWidgets())
        n += qobject_cast<QProgressDialog *>(w) != nullptr;
    return n;
}

} // namespace

class TestProgressWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stopsLongExport_data();
    void stopsLongExport();

private:
    qint64 rowsIn(const QString &path, const QString &suffix);

    std::unique_ptr<testsupport::ProgramFixture> m_fx;
    std::unique_ptr<RealProgressWindow> m_ui;
};

void TestProgressWindow::init()
{
    auto o = testsupport::ProgramFixture::dataModuleOnly();
    o.mainWindow = true;
    o.prepare = [](TestDb &db) {
        db.exec("create table SETUP_T (ID integer not null primary key, NAZIV varchar(30), KOL integer)");
        db.exec(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                               "insert into SETUP_T values (:i, 'RED ' || :i, mod(:i, 50)); i = i + 1; "
                               "end end")
                    .arg(kRows));
    };
    testsupport::startScreenTest<RealProgressWindow>(m_ui, m_fx, o);
}

void TestProgressWindow::cleanup()
{
    m_fx.reset();
    m_ui.reset();
}

// The data rows in a written file.
qint64 TestProgressWindow::rowsIn(const QString &path, const QString &suffix)
{
    if (suffix == "xlsx") {
        // The Debian interpreter has python3-openpyxl; another python3 first on PATH may not.
        const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        QProcess p;
        p.start(python, {"-c",
                         "import sys, openpyxl\n"
                         "ws = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
                         "print(sum(1 for _ in ws.iter_rows()))\n",
                         path});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return -1;
        return p.readAllStandardOutput().trimmed().toLongLong() - 1;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    return suffix == "html" ? text.count("<tr>") - 1 : text.count('\n') - 1;
}

void TestProgressWindow::stopsLongExport_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("escape");
    QTest::newRow("xlsx, Prekini") << "ExportExcel" << "xlsx" << "Izvoz podataka u excel" << false;
    QTest::newRow("html, Prekini") << "ExportHtml" << "html" << "Izvoz podataka u html format" << false;
    QTest::newRow("txt, Prekini") << "" << "txt" << "Izvoz podataka u TXT format" << false;
    QTest::newRow("xlsx, Esc") << "ExportExcel" << "xlsx" << "Izvoz podataka u excel" << true;
}

// The window appears during the export; the user stops it with its button (or Esc): the export ends
// among the rows, the user hears "Izvoz je prekinut.", the earlier file stays as it was and no other
// file is left. Run again and left alone, the export writes every row and the window goes.
void TestProgressWindow::stopsLongExport()
{
    QFETCH(QString, action);
    QFETCH(QString, suffix);
    QFETCH(QString, title);
    QFETCH(bool, escape);
    BigSetup s;
    s.FormCreate();
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    const auto exportNow = [&] {
        if (action.isEmpty())
            s.ExportGrid(*s.cxGrid, int(exporting::Format::Txt));
        else
            s.findChild<QAction *>(action)->trigger();
    };
    QTemporaryDir dir(testsupport::tmpDir() + "/progress-XXXXXX");
    const QString path = dir.filePath("setup." + suffix);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("staro");
    }

    // Timers run only inside the export's own event handling, so this acts once the window shows.
    Seen seen;
    QTimer user;
    user.setInterval(0);
    bool stop = true;
    connect(&user, &QTimer::timeout, [&] {
        QProgressDialog *dlg = shownProgressWindow();
        if (!dlg)
            return;
        user.stop();
        seen.shown = true;
        seen.label = dlg->labelText();
        auto *button = dlg->findChild<QPushButton *>();
        seen.button = button ? button->text() : QString();
        if (!stop)
            return;
        if (escape) {
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused && dlg->isAncestorOf(focused) ? focused : dlg, Qt::Key_Escape);
        } else if (button) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    user.start();
    m_ui->answerFile(path);
    exportNow();
    user.stop();

    QVERIFY(seen.shown);
    QCOMPARE(seen.label, title);
    QCOMPARE(seen.button, QString("Prekini"));
    QVERIFY(!m_ui->steps.empty());
    const RealProgressWindow::Step last = m_ui->steps.back();
    QVERIFY(!last.goOn);
    QCOMPARE(last.total, kRows);
    QVERIFY2(last.done > 0 && last.done < kRows, qPrintable(QString::number(last.done))); // among the rows
    QCOMPARE(m_ui->texts("information"), QStringList{"Izvoz je prekinut."});
    QCOMPARE(m_ui->texts("error"), QStringList{});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setup." + suffix});
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("staro"));
    old.close();
    QCOMPARE(progressWindowsLeft(), 0);
    QVERIFY(s.isEnabled() && s.isVisible());

    // Left alone: every row, the file replaced, nothing said, the window gone.
    m_ui->clear();
    seen = Seen();
    stop = false;
    user.start();
    m_ui->answerFile(path);
    exportNow();
    user.stop();
    QVERIFY(seen.shown);
    QVERIFY(m_ui->steps.back().goOn);
    QCOMPARE(m_ui->steps.back().done, kRows);
    QCOMPARE(m_ui->texts("information"), QStringList{});
    QCOMPARE(m_ui->texts("error"), QStringList{});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setup." + suffix});
    QCOMPARE(rowsIn(path, suffix), kRows);
    QCOMPARE(progressWindowsLeft(), 0);
    QVERIFY(m_ui->problems().isEmpty());
}

QTEST_MAIN(TestProgressWindow)
#include "test_progress_window.moc"
