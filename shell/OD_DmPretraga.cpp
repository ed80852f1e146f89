#include "OD_DmPretraga.h"

#include "OD_DM.h"
#include "dataset/listdefiner.h"

TOD_DM_Pretraga *OD_DM_Pretraga = nullptr;

namespace {

// A parameter as text of its own type: compared with a short column, the server would otherwise give
// the parameter the column's length and refuse longer text.
QString text(const char *param)
{
    return QStringLiteral("cast(:%1 as varchar(100))").arg(QLatin1String(param));
}

// "column contains text" as a literal substring test: position() knows no wildcards, so '%' and '_'
// typed by the user find themselves. Like "like '%text%'", a null column never matches.
QString contains(const QString &column, const QString &value)
{
    // For example contains("NAZIV", text("opis")) gives position(cast(:opis as varchar(100)) in
    // NAZIV) > 0.
    return QStringLiteral("position(%1 in %2) > 0").arg(value, column);
}

} // namespace

TOD_DM_Pretraga::TOD_DM_Pretraga(dbaccess::Connection *con, QObject *parent)
    : QObject(parent)
{
    setObjectName("OD_DM_Pretraga");
    if (!con && DM_OD)
        con = &DM_OD->SC_OD;
    const dataset::ListDefiner def(con);
    const QString opis = text("opis");
    const QString upperOpis = "upper(" + opis + ")";

    def(cds_MUzorka, "cds_MUzorka",
        "select ID, NAZIV, IDMASINE, IDODELJENJA from OD_M_UZORKA where "
            + contains("upper(NAZIV)", upperOpis) + " or " + contains("upper(ID)", upperOpis)
            + " order by NAZIV",
        "ID");
    def(cdsSmene, "cdsSmene",
        "select * from OD_SMENE where " + contains("NAZIV", opis) + " or " + contains("ID", opis)
            + " order by NAZIV",
        "ID");
    def(cdsGrade, "cdsGrade",
        "select ID, NAZIV, OPIS, SIFRA_RADNIKA, VREME from OD_GRADE where " + contains("NAZIV", opis) + " or "
            + contains("ID", opis) + " order by NAZIV",
        "ID");
    def(cdsList, "cdsList",
        "select * from OD_LIST where " + contains("NAZIV", opis) + " or " + contains("ID", opis) + " or "
            + contains("LIST", opis) + " order by NAZIV",
        "ID");
    def(cdsRadnici, "cdsRadnici",
        "select * from TBLRADNICI where " + contains("upper(RADNIK)", "upper(" + text("radnik") + ")")
            + " or SIFRA_RADNIKA = :sifra order by RADNIK",
        "SIFRA_RADNIKA");
    def(cdsBlend, "cdsBlend",
        "select ID, OPIS, BATCH_NO, ORDER_NO, BERBA, VAZI_OD, BROJ_BLENDA, DATUM, SMENA, AKTIVAN, NAPOMENA, "
        "SIFRA_RADNIKA, UKUPNO_BALA, IDBLENDA, BROJ_BL_KOOPERANTA, BROJ_BALA_GRUPE, IDGRUPE, "
        "BROJ_KOOPER_GRUPE, PROV_POREKLA from OD_BLEND where (BATCH_NO = "
            + text("broj") + " or OPIS containing " + opis + ") and AKTIVAN = 1 order by BATCH_NO",
        "ID");
    def(cdsOznakaBlenda, "cdsOznakaBlenda",
        "select ID, OZNAKA_BLENDA, OPIS, SIFRA_RADNIKA, VREME, PROV_POREKLA from OD_OZNAKA_BLENDA "
        "where OZNAKA_BLENDA starting with "
            + text("oznaka") + " order by OZNAKA_BLENDA",
        "ID");

    // Closed searches still answer for their parameters.
    for (auto *ds : {&cds_MUzorka, &cdsSmene, &cdsGrade, &cdsList, &cdsBlend})
        ds->setParam("opis", QString());
    cdsRadnici.setParam("radnik", QString());
    cdsRadnici.setParam("sifra", dbaccess::Value());
    cdsBlend.setParam("broj", QString());
    cdsOznakaBlenda.setParam("oznaka", QString());
}

TOD_DM_Pretraga::~TOD_DM_Pretraga()
{
    for (dataset::DataSet *ds : searches())
        ds->close();
    // Destroying another instance leaves the shared pointer alone.
    if (OD_DM_Pretraga == this)
        OD_DM_Pretraga = nullptr;
}

std::vector<dataset::DataSet *> TOD_DM_Pretraga::searches()
{
    // A search added to the class must be added here too, or the destructor and callers that close
    // everything will miss it.
    return {&cds_MUzorka, &cdsSmene, &cdsGrade, &cdsList, &cdsRadnici, &cdsBlend, &cdsOznakaBlenda};
}
