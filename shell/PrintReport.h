#pragma once
// The one way a screen prints: the template is read from RadniDir, the screen's lists are bound to
// the template's data sets under their names, the template's objects get the screen's texts and
// marks, and the prepared report goes to the preview window (from which the user prints) or straight
// to the printer.
//
//   PrintJob job{"OD_HearsonForm.fr3"};
//   job.data = {{"frxDBStampaHearson", reports::DataSetSource::of(&cdsStampaHearson)},
//               {"frxDBHearsonStavke", reports::DataSetSource::of(&cdsStampaHearsonStavke)}};
//   printReport(job, this);
//
// A template that cannot be read: "Ne postoji fajl!! " and the template's full path in a message box,
// and nothing is printed. Labels print nothing and say nothing (WhenMissing::Silent); a screen whose
// message names the file alone gives its text (missingText). A report that cannot be laid out:
// "Greska!! " and the engine's reason; a print that did not go out: the printer's reason.

#include "reports/datasource.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;
namespace reports { class Report; }

struct PrintJob
{
    enum class Output { Preview, Printer };
    enum class WhenMissing { Said, Silent };

    QString file;                        // the template's file name
    QString folder = QStringLiteral("StampaVesk"); // below RadniDir
    // The template's data sets, by the names the template gives them.
    std::vector<std::pair<QString, std::shared_ptr<reports::DataSource>>> data = {};
    // Texts of the template's objects (memos, the label's date), by object name.
    QHash<QString, QString> texts = {};
    // Objects shown or hidden against the template's design, by object name.
    QHash<QString, bool> visible = {};
    Output output = Output::Preview;
    bool printDialog = true;             // the printer dialog before printing
    int copies = 0;                      // 0: as the template sets them
    WhenMissing whenMissing = WhenMissing::Said;
    QString missingText = {};            // instead of "Ne postoji fajl!! " and the path
    // Anything else the template needs from the screen once it is read (pictures, say).
    std::function<void(reports::Report &)> setUp = {};
    // Runs on the prepared report before it is shown or printed (what could not be drawn, say).
    std::function<void(const reports::Report &)> prepared = {};
};

// True when the report went to the preview window or to the printer.
bool printReport(const PrintJob &job, QWidget *parent);
