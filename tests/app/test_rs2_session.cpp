// A shift at the RS2 press in a real X server (Xvfb, the xcb platform): the press opened from the main
// menu with F5, then twenty cases made from the keyboard alone (F2, the Enter order with tare and net
// typed, Enter on "Štampa GP "), each case label printed from the real preview window with Ctrl+P to
// the plant's label printer (a PDF file here), without a printer dialog. In every fourth case the
// operator just types over the proposed tare and net (no select-all first): the typed values replace
// them. Every label must decode to its case's numbers, and the database must hold exactly the twenty
// cases and their receipt lines with those weights.
#include "CaseRules.h"
#include "OD_DM.h"
#include "OD_ObradaDuvanaPressa2.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "pdfcheck.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "xsession.h"
#include "VeskScreens.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>

using testsupport::ProgramFixture;

namespace {

QString modal() { return xsession::Driver::modalKind(); }

// Every fourth case is typed straight over the grade's tare (15) and the proposed net.
bool typedOver(int k) { return k % 4 == 0; }
double tareOf(int k) { return typedOver(k) ? 16.0 : 15.0; }
double netOf(int k) { return typedOver(k) ? 198.5 : 180 + k * 0.5; }

// The press's label printer: every print becomes the next PDF file. A print dialog must never be asked.
class LabelPrinter : public testsupport::PdfPrinters
{
public:
    explicit LabelPrinter(const QString &dir) : PdfPrinters(dir, "Etikete-Presa", "etiketa") {}
};

} // namespace

class TestRs2Session : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void twentyCasesFromTheKeyboard();

private:
    void drive(int cases);
    bool focusIs(const QString &name);
    QString state();

    std::unique_ptr<ProgramFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LabelPrinter> m_printer;
    QPointer<TODObradaPressa2> m_press;
    xsession::Driver m_driver;
};

void TestRs2Session::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        // The active label set-up of crop 2026, the grade's barcode parts printed, batch 1 being packed.
        db.exec("update OD_ETIKETE_GP set BERBA = 2026, BC_ORIGIN = '38', SUPPLIER = '86000011' "
                "where AKTIVAN = 1");
        db.exec("update OD_LIST set BC_TYPE = '01', BC_GRADE = '11', BC_PACK_TYPE = '48', "
                "STAMPA_BARKODA = 1");
        db.exec("update MG_ZG set STATUS = 30 where ID = 1");
    };
    m_fx = std::make_unique<ProgramFixture>(o);
    RadniDir = testsupport::sourceDir() + "/templates";
    m_dir = std::make_unique<QTemporaryDir>();
    m_printer = std::make_unique<LabelPrinter>(m_dir->path());
}

void TestRs2Session::cleanup()
{
    testsupport::closeDialogs();
    m_printer.reset();
    m_fx.reset();
    m_dir.reset();
}

// The press is the active modal window and its widget `name` has the keyboard.
bool TestRs2Session::focusIs(const QString &name)
{
    return m_driver.waitFor([this, name] {
        QWidget *f = QApplication::focusWidget();
        return m_press && modal() == QLatin1String("ODObradaPressa2") && f && f->objectName() == name
               && m_press->isAncestorOf(f);
    });
}

QString TestRs2Session::state()
{
    return QString("modal '%1', focus %2, labels printed %3")
        .arg(modal(), xsession::Driver::focusName())
        .arg(m_printer->files.size());
}

void TestRs2Session::drive(int cases)
{
    auto &d = m_driver;
    const auto failHere = [&](const QString &what) {
        d.fail(what + ": " + d.ask<QString>([this] { return state(); }));
    };
    // F5 in the main window opens the press in its modal loop.
    const WId main = d.ask<WId>([] { return fmGlavna->winId(); });
    if (!d.xdo({"windowfocus", "--sync", QString::number(main)}) || !d.xdo({"key", "F5"}))
        return;
    if (!d.waitFor([this] {
            m_press = qobject_cast<TODObradaPressa2 *>(QApplication::activeModalWidget());
            return m_press && QApplication::activeWindow() == m_press.data();
        })) {
        failHere("F5 did not open the press");
        return;
    }
    // "Nov nalog (F2)" starts the first case; the operator is put on its first field.
    d.xdo({"key", "F2"});
    for (int k = 1; k <= cases; ++k) {
        const QString at = QString("case %1").arg(k);
        if (!focusIs("cxCaseNo")) {
            failHere(at + ": not on Case No.");
            return;
        }
        d.xdo({"key", "Return"}); // Case No. as proposed
        d.xdo({"key", "Return"}); // the packing date as proposed
        d.xdo({"key", "Return"}); // gross: worked out from net and tare
        // The field the Enter order leads to, with the value proposed in it; in every fourth case the
        // new value is typed straight over it.
        for (const auto &[field, value] : {std::pair{QString("cxTare"), tareOf(k)},
                                           std::pair{QString("cxNeto"), netOf(k)}}) {
            if (!focusIs(field)) {
                failHere(at + ": Enter did not lead to " + field);
                return;
            }
            if (typedOver(k)) {
                const QString shown = d.ask<QString>([] {
                    auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                    return e ? e->text() : QString();
                });
                if (shown.trimmed().isEmpty()) {
                    failHere(at + ": nothing proposed in " + field + " to type over");
                    return;
                }
            } else {
                d.xdo({"key", "ctrl+a"});
            }
            d.type(QString::number(value, 'f', field == QLatin1String("cxTare") ? 0 : 1));
        }
        if (!focusIs("btStampaj")) {
            failHere(at + ": Enter did not lead to \"Štampa GP \"");
            return;
        }
        d.xdo({"key", "Return"});
        // The label's preview; Ctrl+P prints it on the label printer and closes it.
        if (!d.waitFor([] { return modal() == QLatin1String("reportPreview"); })) {
            failHere(at + ": no preview of the label");
            return;
        }
        d.xdo({"key", "ctrl+p"});
        if (!d.waitFor([this, k] { return m_printer->files.size() == k && modal() != "reportPreview"; })) {
            failHere(at + ": the label was not printed from the preview");
            return;
        }
    }
    // The case started after the last label is not saved; the press is closed as its window's close
    // button would (it has no key of its own for it).
    if (!focusIs("cxCaseNo"))
        failHere("after the last label: not on Case No.");
    d.ask<bool>([this] {
        QMetaObject::invokeMethod(
            m_press.data(), [p = m_press] { if (p) p->close(); }, Qt::QueuedConnection);
        return true;
    });
    if (!d.waitFor([] { return QApplication::activeModalWidget() == nullptr; }))
        failHere("the press did not close");
}

void TestRs2Session::twentyCasesFromTheKeyboard()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             qPrintable(QGuiApplication::platformName()));
    const int cases = 20;
    m_driver.runScript([&] { drive(cases); });
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));
    QCOMPARE(m_printer->dialogs, 0);
    QCOMPARE(m_printer->files.size(), cases);

    // Exactly the twenty cases, numbered 1 to 20, with the typed weights.
    testsupport::TestDb &db = m_fx->db();
    QCOMPARE(m_fx->count("select count(*) from OD_OBRADA_GP"), cases);
    dbaccess::Query q(db.connection());
    q.setSql("select BARKOD, INT_BARKOD, CASE_NO, NETO, TARA, BRUTO, CROP, DATUM_ETIKETE "
             "from OD_OBRADA_GP where DELETED = 0 order by BARKOD");
    q.open();
    int k = 0;
    while (q.next()) {
        ++k;
        const QString tag = QString("case %1").arg(k);
        QCOMPARE(q.value(0).toInt(), k);
        QCOMPARE(q.value(1).toString(), QString("26K%1").arg(k, 5, 10, QChar('0')));
        QCOMPARE(q.value(2).toInt(), k);
        QCOMPARE(q.value(3).toDouble(), netOf(k));
        QCOMPARE(q.value(4).toDouble(), tareOf(k));
        QCOMPARE(q.value(5).toDouble(), netOf(k) + tareOf(k));
        // Its label: the internal barcode and the two label barcodes, in the order printed.
        const QDate datumEtikete = q.value(7).toDateTime().date();
        const QString code2 = "386000011" + datumEtikete.toString("yyyyMMdd") + "00000"
                              + QString("%1").arg(k, 6, 10, QChar('0')) + "00";
        QStringList expected{barcode1("01", "38", "11", "48", q.value(6), netOf(k)),
                             q.value(1).toString(), code2};
        expected.sort();
        const QStringList decoded = testsupport::decodeBarcodes(m_printer->files.at(k - 1));
        QVERIFY2(decoded == expected,
                 qPrintable(tag + ": " + decoded.join(", ") + " vs " + expected.join(", ")));
        // One receipt line for it, one case of its net weight.
        QCOMPARE(m_fx->count(QString("select count(*) from MG_STAV s join MG_ZG z on z.ID = s.IDZG "
                                     "where z.SIFRA_DOKUMENTA = 6002 and s.BARKOD = '%1'")
                                 .arg(q.value(1).toString())),
                 1);
        const QString line = QString("select %2 from MG_STAV s join MG_ZG z on z.ID = s.IDZG "
                                     "where z.SIFRA_DOKUMENTA = 6002 and s.BARKOD = '%1'")
                                 .arg(q.value(1).toString());
        QCOMPARE(db.scalar(line.arg("ULAZ_KOL")).toDouble(), 1.0);
        QCOMPARE(db.scalar(line.arg("ULAZ_KOL_ALT")).toDouble(), netOf(k));
    }
    QCOMPARE(k, cases);
    QCOMPARE(m_fx->count("select count(*) from MG_STAV s join MG_ZG z on z.ID = s.IDZG "
                         "where z.SIFRA_DOKUMENTA = 6002"),
             cases);
}

int main(int argc, char **argv)
{
    return xsession::run<TestRs2Session>(argc, argv);
}

#include "test_rs2_session.moc"
