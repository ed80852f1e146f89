#pragma once
// The lookup module: one parameterised search per master table, each a client cache that stays closed
// until a caller opens it. The field lookup (FieldLookup.h) and the pick list (OD_PretragaPodataka.h)
// drive them. Every search runs on DM_OD->SC_OD.
//
// Typed text reaches the server only as a parameter, and is matched literally: a quote, '%' or '_' in
// it is just a character of the text.

#include "dataset/dataset.h"

#include <QObject>

class TOD_DM_Pretraga : public QObject
{
    Q_OBJECT

public:
    // Without a connection: DM_OD->SC_OD.
    explicit TOD_DM_Pretraga(dbaccess::Connection *con = nullptr, QObject *parent = nullptr);
    ~TOD_DM_Pretraga() override;

    // Sampling places: upper-cased NAZIV or ID contains upper-cased `opis`; by NAZIV.
    dataset::DataSet cds_MUzorka;
    // Shifts, grades, grade list: NAZIV or ID (list also LIST) contains `opis` as stored; by NAZIV.
    dataset::DataSet cdsSmene;
    dataset::DataSet cdsGrade;
    dataset::DataSet cdsList;
    // Workers: upper-cased RADNIK contains upper-cased `radnik`, or SIFRA_RADNIKA = `sifra`; by RADNIK.
    dataset::DataSet cdsRadnici;
    // Active recipes: BATCH_NO = `broj` or OPIS containing `opis` (any letter case); by BATCH_NO.
    dataset::DataSet cdsBlend;
    // Blend designations: OZNAKA_BLENDA starting with `oznaka`; by OZNAKA_BLENDA.
    dataset::DataSet cdsOznakaBlenda;

    // The data sources the pick list binds to: the caches themselves.
    dataset::DataSet *const ds_MUzorka = &cds_MUzorka;
    dataset::DataSet *const dsSmene = &cdsSmene;
    dataset::DataSet *const dsGrade = &cdsGrade;
    dataset::DataSet *const dsList = &cdsList;
    dataset::DataSet *const dsRadnici = &cdsRadnici;
    dataset::DataSet *const dsBlend = &cdsBlend;
    dataset::DataSet *const dsOznakaBlenda = &cdsOznakaBlenda;

    // Every search, for callers that close them all.
    std::vector<dataset::DataSet *> searches();
};

extern TOD_DM_Pretraga *OD_DM_Pretraga;
