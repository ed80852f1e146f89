// Another RS1 scale for the server tests and benchmarks: one process that connects through the data
// module and scans bales into an opened batch the way the RS1 screen's Enter does (the intake's
// checks, the item's values and the item's save with its vacuuming hook), without a window.
//
//   vesk-test-scale CONNECTIONS_INI BATCH_ID
//
// It prints "ready" once the batch is opened, then reads one barcode per line from standard input
// and answers "scanned BARKOD US" (US: the system clock in microseconds right after the save's
// commit) or "refused BARKOD TEXT". End of input ends it with exit code 0; 1 with the reason on
// standard error when it cannot start.

#include "IntakeRules.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "Session.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "dbaccess/dbaccess.h"
#include "savecore/save.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

class StderrInteraction : public Interaction
{
public:
    void message(Icon, const QString &caption, const QString &text) override
    {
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
};

qint64 clockMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vesk-test-scale CONNECTIONS_INI BATCH_ID\n");
        return 2;
    }
    StderrInteraction ui;
    setInteraction(&ui);
    TKorisnik worker;
    worker.SifraRadnika = 1;
    Korisnik = &worker;
    try {
        DM_OD = new TDM_OD;
        DM_OD->load(dbaccess::ConnectionConfig::load("T_QUOZ", args[0]));
        dbaccess::Connection &con = DM_OD->SC_OD;

        dataset::DataSet batchRow, items;
        dataset::Provider dspItems("MG_STAV");
        defineOpenedBatch(batchRow, &con);
        defineIntakeItems(items, &con);
        batchRow.setParam("id", args[1].toInt());
        batchRow.open();
        if (batchRow.isEmpty())
            throw dbaccess::DbError("Batch ne postoji.");
        const IntakeBatch batch = intakeBatch(batchRow);
        items.setOnNewRecord([&](dataset::DataSet &ds) {
            setIntakeItemDefaults(ds, con, batch, processingNow(), workingDayStart(DM_OD->cdsSystemOD));
        });
        items.setParam("id", batch.id);
        items.open();
        IntakeRules rules(con, &DM_OD->cdsPoreklo);

        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString barkod = QString::fromStdString(line).trimmed();
            if (barkod.isEmpty())
                continue;
            const IntakeParams params = intakeParams(DM_OD->cdsSystemOD);
            const IntakeVerdict v = rules.check(barkod, &batch, false, params);
            if (!v.taken()) {
                std::printf("refused %s %s\n", qPrintable(barkod), qPrintable(v.refusal->text));
                std::fflush(stdout);
                continue;
            }
            if (!items.isEmpty())
                items.first();
            items.insert();
            fillIntakeItem(items, batch, barkod, v.bale, 0.0, v.vacuum);
            items.post();
            const PendingVacuum vacuum = v.vacuum;
            const SaveResult r = saveLists(con, {{dspItems, items}},
                                           [vacuum](dbaccess::Connection &c) { takeVacuumWeight(c, vacuum); });
            const qint64 committed = clockMicros();
            if (r.saved)
                std::printf("scanned %s %lld\n", qPrintable(barkod), static_cast<long long>(committed));
            else
                std::printf("refused %s %s\n", qPrintable(barkod), qPrintable(saveFailureMessage(r)));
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
