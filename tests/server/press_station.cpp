// An RS2 press for the server tests: one process that connects through the program's data module
// over TCP and makes cases through the press's own rules, one after another: a new case (with the
// day's receipt opened), then the save and booking of its label print.
//
//   vesk-test-press-station CONNECTIONS_INI COUNT [--hold-at N]
//
// It prints "ready" once connected and starts when a line arrives on standard input, so that all
// stations of a test begin at once. After each case it prints "booked INT_BARKOD" or "refused" (the
// operator then starts the next case). With --hold-at N the booking of case N (0-based) stops while
// its receipt line is being written, the case and its item row already written inside the booking:
// it prints "holding INT_BARKOD" and waits to be killed.
// Exit code 0 when it went through its cases; 1 with the reason on standard error otherwise.

#include "CaseRules.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "Session.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "dbaccess/dbaccess.h"

#include <QCoreApplication>
#include <QDialog>

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

// What a screen would show goes to standard error; no question is expected.
class StderrInteraction : public Interaction
{
public:
    void message(Icon, const QString &caption, const QString &text) override
    {
        ++count;
        std::fprintf(stderr, "message: %s %s\n", qPrintable(caption), qPrintable(text));
    }
    bool question(const QString &, const QString &text) override
    {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(text));
        std::_Exit(3);
    }
    void popup(const QString &text, const QColor &) override { message(Icon::Information, {}, text); }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    void beep() override {}
    int execModal(QDialog *) override { return QDialog::Rejected; }

    int count = 0;
};

class Rights : public ScreenRights
{
public:
    Rights() { PravoInsert = PravoUpdate = PravoDelete = true; }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--hold-at")) {
        std::fprintf(stderr, "usage: vesk-test-press-station CONNECTIONS_INI COUNT [--hold-at N]\n");
        return 2;
    }
    const int count = args[1].toInt();
    const int holdAt = args.size() == 4 ? args[3].toInt() : -1;

    StderrInteraction ui;
    setInteraction(&ui);
    TKorisnik worker;
    worker.SifraRadnika = 1;
    Korisnik = &worker;
    try {
        DM_OD = new TDM_OD;
        DM_OD->load(dbaccess::ConnectionConfig::load("T_QUOZ", args[0]));
        dbaccess::Connection &con = DM_OD->SC_OD;

        dataset::DataSet grades, setup, kutija, header, lines, item;
        dataset::Provider dspKutija("OD_OBRADA_GP"), dspHeader("MG_ZG"), dspLines("MG_STAV"),
            dspItem("TBALA_MG");
        defineGradeList(grades, &con);
        defineLabelSetup(setup, &con);
        defineCaseRecord(kutija, &con);
        defineReceiptHeader(header, &con);
        defineReceiptLines(lines, &con);
        defineItemRow(item, &con);
        grades.open();
        setup.open();
        CaseRules rules(con, grades, setup, &DM_OD->cdsSystemOD, tellUser);
        rules.attach(kutija);
        kutija.setOnNewRecord([&](dataset::DataSet &ds) { rules.fillNewCase(ds, processingNow(), 1); });
        CaseReceipt receipt(con, header, dspHeader, lines, dspLines, item, dspItem, tellUser);
        const Rights rights;

        int current = 0;
        // Stops the receipt line's write of case holdAt: the case and its item row are written by then.
        dspLines.setBeforeUpdateRecord([&](const dataset::Change &c) {
            if (current == holdAt) {
                std::printf("holding %s\n", qPrintable(c.newValue("BARKOD").toString()));
                std::fflush(stdout);
                for (;;)
                    ::pause();
            }
            return dataset::Provider::Action::Apply;
        });

        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);

        for (current = 0; current < count; ++current) {
            // "Nov nalog (F2)", then "Štampa GP " (F4).
            openCase(kutija, -1);
            kutija.append();
            kutija.post();
            tellAll(receipt.open(kutija.field("DATUM").value().toDateTime().date(), processingNow(), 1));
            const bool saved = tellAll(receipt.saveAndBook(rules, dspKutija, kutija, rights, processingNow(), 1)) == 0;
            if (saved)
                std::printf("booked %s\n", qPrintable(kutija.field("INT_BARKOD").asString()));
            else
                std::printf("refused\n");
            std::fflush(stdout);
        }
        delete DM_OD;
        DM_OD = nullptr;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(dbaccess::errorText(e)));
        return 1;
    }
    return 0;
}
