// A supervisor at "Sledljivost" in a real X server (Xvfb, the xcb platform, no window manager): the
// screen from the menu, then bale barcodes, batch numbers and unknown numbers scanned one after the
// other. Each found number shows its tree, each unknown one the pop-up, closed with Enter; after every
// number the keyboard is back in the number box with the number selected, so the next scan replaces it,
// also when it comes at once. Esc closes the screen.
#include "OD_OtvaranjeBatcha.h"
#include "OD_Sledljivost.h"
#include "OD_glavna.h"
#include "programfixture.h"
#include "screentest.h"
#include "xsession.h"
#include "VeskScreens.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

using testsupport::ProgramFixture;

namespace {

QString modal() { return xsession::Driver::modalKind(); }

// A bale barcode of the demo database: the year's two digits, the sub-grade's mark, the number.
QString demoBale(int nr, char mark = 'A')
{
    return QString("%1%2%3").arg(QDate::currentDate().year() % 100, 2, 10, QChar('0')).arg(mark)
        .arg(nr, 5, 10, QChar('0'));
}

struct Scan
{
    QString number;
    QString root;  // the first tree's caption starts so; empty: not found
};

} // namespace

class TestTraceSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void scansOneAfterAnother();

private:
    // Ready for the next number: the screen's window active, the box focused, holding `text` selected.
    bool readyWith(const QString &text) const;
    QString state() const;

    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<TfmSledljivost> m_screen;
    xsession::Driver m_driver;
};

void TestTraceSession::init()
{
    m_fx = std::make_unique<ProgramFixture>();
    m_driver.clearFailures();
}

void TestTraceSession::cleanup()
{
    testsupport::closeDialogs();
    m_fx.reset();
}

bool TestTraceSession::readyWith(const QString &text) const
{
    return m_screen && QApplication::activeModalWidget() == nullptr && m_screen->isActiveWindow()
           && QApplication::focusWidget() == m_screen->cxBroj && m_screen->cxBroj->text() == text
           && m_screen->cxBroj->selectedText() == text;
}

QString TestTraceSession::state() const
{
    if (!m_screen)
        return "no screen";
    const QTreeWidgetItem *top = m_screen->cxStablo->topLevelItem(0);
    return QString("modal '%1', focus %2, box '%3' (selected '%4'), first root '%5'")
        .arg(modal(), xsession::Driver::focusName(), m_screen->cxBroj->text(),
             m_screen->cxBroj->selectedText(), top ? top->text(0) : QString());
}

void TestTraceSession::scansOneAfterAnother()
{
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    QList<Scan> script;
    for (int k = 1; k <= 12; ++k) {
        if (k % 4 == 0)
            script << Scan{QString("NEMA%1").arg(k), {}};
        else if (k % 4 == 3)
            script << Scan{"1", "Batch 1"};
        else
            script << Scan{demoBale(k), "Bala " + demoBale(k)};
    }
    auto &d = m_driver;
    d.runScript([&] {
        const WId main = d.ask<WId>([] { return fmGlavna->winId(); });
        d.xdo({"windowfocus", "--sync", QString::number(main)});
        d.ask<bool>([] {
            QMetaObject::invokeMethod(fmGlavna->action("SledljivostClick"), "trigger", Qt::QueuedConnection);
            return true;
        });
        if (!d.waitFor([&] {
                m_screen = fmGlavna->findChild<TfmSledljivost *>();
                return readyWith({});
            })) {
            d.fail("the screen did not open with the keyboard in the number box: "
                   + d.ask<QString>([&] { return state(); }));
            return;
        }
        for (int i = 0; i < script.size(); ++i) {
            const Scan &s = script.at(i);
            const QString where = QString("scan %1 (%2)").arg(i + 1).arg(s.number);
            if (!d.type(s.number))
                return;
            if (s.root.isEmpty()) {
                if (!d.waitFor([] { return modal() == QLatin1String("popup"); })) {
                    d.fail(where + ": no pop-up: " + d.ask<QString>([&] { return state(); }));
                    return;
                }
                d.xdo({"key", "Return"});
            }
            const bool ok = d.waitFor([&] {
                if (!readyWith(s.number))
                    return false;
                const QTreeWidgetItem *top = m_screen->cxStablo->topLevelItem(0);
                return s.root.isEmpty() ? top == nullptr : top && top->text(0).startsWith(s.root);
            });
            if (!ok) {
                d.fail(where + ": not back ready with its tree: " + d.ask<QString>([&] { return state(); }));
                return;
            }
        }
        // Two scans at once: the second replaces the first in the box, and its tree stays.
        const QString a = demoBale(20), b = demoBale(21);
        d.type(a);
        d.type(b);
        if (!d.waitFor([&] {
                const QTreeWidgetItem *top = m_screen ? m_screen->cxStablo->topLevelItem(0) : nullptr;
                return readyWith(b) && top && top->text(0).startsWith("Bala " + b);
            })) {
            d.fail("a burst of two scans: " + d.ask<QString>([&] { return state(); }));
            return;
        }
        d.xdo({"key", "Escape"});
        if (!d.waitFor([&] { return m_screen.isNull(); }))
            d.fail("Esc did not close the screen: " + d.ask<QString>([&] { return state(); }));
    });
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));
}

int main(int argc, char **argv)
{
    return xsession::run<TestTraceSession>(argc, argv);
}

#include "test_trace_session.moc"
