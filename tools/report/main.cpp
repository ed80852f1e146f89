// vesk-report: renders a template to PDF from a JSON file of named datasets, so that a plant can check
// its own templates without the program.

#include "reports/files.h"
#include "reports/limits.h"
#include "reports/report.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Checks the arguments, reads and parses the JSON, loads the template, binds the datasets, applies
// the changes by object name, then prepares the pages and exports them. The order matters: objects
// can only be found once the template is loaded, and their changes must be in place before the
// pages are prepared. An error in any of these steps ends the run through fail() with one line on
// stderr and exit code 1, while a wrong number of arguments gives 2. Warnings go to stderr too but
// leave the exit code at 0.
const char *kUsage =
    "usage: vesk-report TEMPLATE.fr3 DATA.json OUT.pdf\n"
    "  DATA.json: an object whose keys are dataset names (for example \"frxDBDataset1\") and whose\n"
    "  values are arrays of rows (objects of field name to value); optional keys \"visible\"\n"
    "  (object name to true/false) and \"text\" (object name to its text) change objects by name.\n"
    "  Dates are written as \"2012-05-03\", date-times as \"2012-05-03T14:30:00\".\n";

int fail(const QString &msg, int code = 1)
{
    std::fprintf(stderr, "vesk-report: %s\n", qPrintable(msg));
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    // Help is looked for before the argument count is checked and before Qt starts, so it works in
    // any position, with any number of arguments and without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Without a display the GUI application would abort while starting. The variable has to be set
    // before QGuiApplication is constructed, because the platform plugin is chosen there; a
    // platform already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString templ = QString::fromLocal8Bit(argv[1]);
    const QString dataFile = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);

    // the output never replaces what the report is made of
    for (const QString &input : {templ, dataFile})
        if (reports::sameFile(out, input))
            return fail(QStringLiteral("%1 is also an input (%2); it is not overwritten").arg(out, input));
    QByteArray json;
    QString why;
    switch (reports::readRegularFile(dataFile, reports::limits::kMaxDataBytes, &json, &why)) {
    case reports::FileRead::Ok:
        break;
    case reports::FileRead::TooLarge:
        return fail(QStringLiteral("%1: larger than %2 MB").arg(dataFile)
                        .arg(reports::limits::kMaxDataBytes / (1024 * 1024)));
    case reports::FileRead::NotAFile:
        return fail(QStringLiteral("%1: not a regular file").arg(dataFile));
    case reports::FileRead::Missing:
    case reports::FileRead::Unreadable:
        return fail(QStringLiteral("cannot read %1: %2").arg(dataFile, why));
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    // An empty file ends here too, since it does not parse to a document.
    if (doc.isNull())
        return fail(QStringLiteral("%1: invalid JSON at offset %2: %3").arg(dataFile).arg(perr.offset)
                        .arg(perr.errorString()));
    if (!doc.isObject())
        return fail(QStringLiteral("%1: the top level must be an object of datasets").arg(dataFile));

    reports::Report report;
    QString err;
    if (!report.load(templ, &err))
        return fail(err);
    const QJsonObject root = doc.object();
    // "visible" and "text" are reserved keys, so a dataset cannot be bound under either name.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() == QLatin1String("visible") || it.key() == QLatin1String("text"))
            continue;
        if (!it.value().isArray())
            return fail(QStringLiteral("dataset %1 must be an array of rows").arg(it.key()));
        report.bind(it.key(), reports::JsonDataSource::fromJson(it.value().toArray()));
    }
    // toObject() gives an empty object when the key is absent or holds another type, so the loop
    // then has nothing to do.
    const QJsonObject visible = root.value(QLatin1String("visible")).toObject();
    for (auto it = visible.begin(); it != visible.end(); ++it) {
        reports::ReportObject *o = report.findObject(it.key());
        if (!o)
            return fail(QStringLiteral("the template has no object %1").arg(it.key()));
        // toBool() is true only for a JSON true: 1 or "true" count as false.
        o->setVisible(it.value().toBool());
    }
    const QJsonObject texts = root.value(QLatin1String("text")).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        reports::ReportObject *o = report.findObject(it.key());
        if (!o)
            return fail(QStringLiteral("the template has no object %1").arg(it.key()));
        o->setText(it.value().toString());
    }
    // The export runs only if prepare() succeeded, so err holds the message of whichever step
    // failed.
    if (!report.prepare(&err) || !report.exportPdf(out, &err))
        return fail(err);
    for (const QString &w : report.warnings())
        std::fprintf(stderr, "vesk-report: warning: %s\n", qPrintable(w));
    std::printf("%s: %d page(s)\n", qPrintable(out), report.pageCount());
    return 0;
}
