#pragma once
// The numbered saves of three screens, each as one workstation makes it through the screen's rules on
// a connection of its own: a new batch (its designation's row), a new RS2 case (the active label
// set-up row) and a new Picking bale (its sub-grade's row). Shared by the server tests and the
// lock-wait benchmark.

#include "BaleEntryRules.h"
#include "BatchRules.h"
#include "CaseRules.h"
#include "Interaction.h"
#include "OD_DM.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "dbaccess/dbaccess.h"

#include <QDateTime>

#include <memory>

namespace numberedsaves {

enum class Kind { Batch, Case, Bale };

// The statement another session runs to hold the row the save of `kind` locks for its number.
inline QString holdingStatement(Kind kind)
{
    switch (kind) {
    case Kind::Batch:
        return "update OD_OZNAKA_BLENDA set OPIS = OPIS where ID = 1";
    case Kind::Case:
        return "update OD_ETIKETE_GP set BERBA = BERBA where AKTIVAN = 1";
    case Kind::Bale:
        return "update TSISTEMPODSORTA set PICKING = PICKING where PODSORTAID = 100";
    }
    return {};
}

// The table the save writes its new row into.
inline QString savedTable(Kind kind)
{
    return kind == Kind::Batch ? "MG_ZG" : kind == Kind::Case ? "OD_OBRADA_GP" : "TBALA_MG";
}

struct AllRights : ScreenRights
{
    AllRights() { PravoInsert = PravoUpdate = PravoDelete = true; }
};

// One new row of `kind`, numbered as its screen numbers it, ready to save.
class NumberedSave
{
public:
    NumberedSave(Kind kind, dbaccess::Connection &con)
        : m_kind(kind), m_con(con), m_dsp(savedTable(kind))
    {
        switch (kind) {
        case Kind::Batch:
            defineBatchRecord(m_row, &con);
            m_row.open();
            m_row.append();
            setNewBatchDefaults(m_row, con, QDateTime::currentDateTime(), 1);
            m_row.field("IDBLEND").setValue(1);
            m_row.field("IDRECEPTURE").setValue(1);
            m_row.field("IDBLENDA").setValue(1);
            m_row.field("BLEND").setValue(QString("VA-01"));
            m_row.field("OPIS").setValue(QString("numbered"));
            m_number = numberBatch(con, m_row);
            m_row.post();
            break;
        case Kind::Case:
            m_case = std::make_unique<CaseRules>(con, m_grades, m_setup, DM_OD ? &DM_OD->cdsSystemOD : nullptr, tellUser);
            defineGradeList(m_grades, &con);
            defineLabelSetup(m_setup, &con);
            defineCaseRecord(m_row, &con);
            m_grades.open();
            m_setup.open();
            m_case->attach(m_row);
            m_row.setOnNewRecord([this](dataset::DataSet &ds) {
                m_case->fillNewCase(ds, QDateTime::currentDateTime(), 1);
            });
            openCase(m_row, -1);
            m_row.append();
            m_row.post();
            break;
        case Kind::Bale:
            m_bale = std::make_unique<BaleEntry>(con, std::function<void(const dbaccess::Value &)>(), m_norma);
            defineBale(m_row, &con);
            m_bale->attach(m_row);
            openBale(m_row, -1);
            m_row.append();
            m_bale->fillNewBale(m_row, QDate::currentDate(), 1);
            m_row.field("BRUTOMASA").setValue(33.0);
            m_row.post();
            break;
        }
    }

    // The screen's save: 0 saved, 1 not saved (the message went to interaction()).
    int save()
    {
        switch (m_kind) {
        case Kind::Batch:
            return tellAll(saveBatch(m_con, m_dsp, m_row, m_number));
        case Kind::Case:
            return tellAll(m_case->saveCase(m_dsp, m_row, AllRights(), 1));
        case Kind::Bale:
            return tellAll(m_bale->saveBale(m_dsp, m_row));
        }
        return 1;
    }

    dbaccess::Value id() { return m_row.field("ID").value(); }

private:
    Kind m_kind;
    dbaccess::Connection &m_con;
    dataset::Provider m_dsp;
    dataset::DataSet m_row, m_grades, m_setup, m_norma;
    std::unique_ptr<CaseRules> m_case;
    std::unique_ptr<BaleEntry> m_bale;
    int m_number = 0;
};

} // namespace numberedsaves
