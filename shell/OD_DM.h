#pragma once
// The data module: the one database connection and the lists every screen shares.

#include "dataset/dataset.h"
#include "dbaccess/dbaccess.h"

#include <QObject>

#include <memory>

class TDM_OD : public QObject
{
    Q_OBJECT

public:
    explicit TDM_OD(QObject *parent = nullptr);
    ~TDM_OD() override;

    // Loading: connects SC_OD with the named settings "T_QUOZ" and opens the lists every screen needs
    // at once. Throws dbaccess::DbError (the connection's own text) when the database is not reachable.
    void load(const dbaccess::ConnectionConfig &config);
    void load(); // with ConnectionConfig::load("T_QUOZ")
    // The creation handler: opens the lookup lists.
    void DataModuleCreate();

    // Who the history of changes names for this connection's writes: the logged-in worker and this
    // workstation; kept for the connection's next attach.
    void recordChangesAs(int sifraRadnika, const QString &korisnik);

    // Key generators of the batch header and item tables.
    int SP_ID_ZG();
    int SP_ID_STAV();

    dbaccess::Connection SC_OD;

    dataset::DataSet cdsSystemOD;
    dataset::DataSet cdsMagacin;
    dataset::DataSet cdsLokacija;
    dataset::DataSet cdsStatusBatcha;
    dataset::DataSet cdsStatusBale;
    dataset::DataSet cdsStatusKutije;
    dataset::DataSet cdsPoreklo;
    dataset::DataSet cdsOznakaBlenda;
    // Read once at start; its current (first) row names the type valid for processing.
    dataset::DataSet qAktivnaSorta;
    dataset::DataSet cdsIntKlasa;
    dataset::DataSet cdsTipDuvana;
    dataset::DataSet cdssorta;
    dataset::DataSet cdspodsorta;
    dataset::DataSet cdsklase;
    dataset::DataSet cdspomklase;
    dataset::DataSet cdsEtiketa;
    dataset::DataSet cdsMaxBarKod;
    dataset::DataSet cdsRadnik;
    dataset::DataSet cdsProveraRole;
    dataset::DataSet cdsProveraSelect;
    dataset::DataSet cdsPrava;

private:
    void openIfClosed(dataset::DataSet &ds);
    void applyRecorder();

    int m_recorderRadnik = 0;
    QString m_recorderKorisnik;
};

extern TDM_OD *DM_OD;
