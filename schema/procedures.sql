-- Stored procedures the screens read. Procedure bodies end with '^' (set term).

set term ^ ;

-- Statistics of a batch against its recipe: one row per recipe line. KOM_BALA counts the live
-- items (DELETED <> 1, STATUS 40) of the batch whose KOD is the line's grade and, when the line
-- names an origin, whose IDPOREKLA is that origin; TEZINA sums their weight (IZLAZ_KOL_ALT).
-- BATCH is accepted for the callers' sake; the batch is identified by IDZG.
create procedure OD_STATISTIKA_OBRADE (IDZG integer, BLEND integer, BATCH varchar(20))
returns (ID integer, IDBLENDA integer, GRADE varchar(20), BROJ_BALA double precision, RB integer,
         PROCENAT double precision, KOM_BALA double precision, TEZINA double precision,
         INT_KLASA varchar(20), PROCENAT_OBRADE double precision, POREKLO varchar(30),
         IDPOREKLA integer)
as
begin
  for select s.ID, s.IDBLENDA, s.GRADE, coalesce(s.BROJ_BALA, 0), s.RB, s.PROCENAT, s.IDPOREKLA, p.OPIS
      from OD_BLEND_STAVKE s
      left join TSISTEM_POREKLO p on p.ID = s.IDPOREKLA
      where s.IDBLENDA = :BLEND
      order by s.RB, s.ID
      into :ID, :IDBLENDA, :GRADE, :BROJ_BALA, :RB, :PROCENAT, :IDPOREKLA, :POREKLO
  do
  begin
    select count(*), coalesce(sum(m.IZLAZ_KOL_ALT), 0)
      from MG_STAV m
      where m.IDZG = :IDZG
        and coalesce(m.DELETED, 0) <> 1
        and m.STATUS = 40
        and m.KOD = :GRADE
        and (:IDPOREKLA is null or m.IDPOREKLA = :IDPOREKLA)
      into :KOM_BALA, :TEZINA;
    INT_KLASA = GRADE;
    if (BROJ_BALA > 0) then
      PROCENAT_OBRADE = KOM_BALA * 100.0 / BROJ_BALA;
    else
      PROCENAT_OBRADE = 0;
    suspend;
  end
end^

-- Running bale counter per grower: every call adds one and returns the new value.
create procedure OD_BROJAC_BALE (KOMITENT integer)
returns (BROJAC integer)
as
declare variable K integer;
begin
  K = coalesce(KOMITENT, 0);
  BROJAC = null;
  update OD_BROJAC_BALE_KOMITENT set BROJAC = BROJAC + 1
    where SIFRA_KOMITENTA = :K returning BROJAC into :BROJAC;
  if (BROJAC is null) then
  begin
    begin
      insert into OD_BROJAC_BALE_KOMITENT (SIFRA_KOMITENTA, BROJAC) values (:K, 1);
      BROJAC = 1;
      when gdscode unique_key_violation do
      begin
        -- another workstation created the counter at the same moment
        update OD_BROJAC_BALE_KOMITENT set BROJAC = BROJAC + 1
          where SIFRA_KOMITENTA = :K returning BROJAC into :BROJAC;
      end
    end
  end
  suspend;
end^

-- Label data of one bale: its classes, sub-grade, grower and the grower's place.
-- BAR_KOD and BARKOD are the bale's barcode text, EXT_BARKOD its barcode number as text,
-- OZNAKA the mark of its external (price) class, MASA its gross mass. Picking and growing
-- method are not kept on a bale and come back empty.
create procedure TBALA_ETIKETA_MG (ID integer)
returns (BAR_KOD varchar(20), INTERNA_KLASA varchar(20), MASA numeric(15,2),
         AMBALAZA double precision, PODSORTA varchar(20), PROIZVODJAC varchar(255),
         MESTO varchar(50), OZNAKA varchar(4), VLAGA numeric(15,2), NACIN_BRANJA varchar(30),
         NACIN_UZGOJA varchar(30), NETOMASA numeric(15,2), DATUM date, KOOPERANTID integer,
         PRASINA integer, OZNAKA_VLAGE varchar(4), PRIMESE smallint, BARKOD varchar(20),
         EXT_BARKOD varchar(20), BALAID integer, KUTIJAID integer)
as
begin
  for select b.BARKOD, m.OZNAKA, b.BRUTOMASA, b.AMBALAZA, ps.PODSORTA, k.KOMITENT, k.MESTO,
             c.OZNAKA, b.VLAGA, b.NETOMASA, cast(b.DATUM_PRIJEMA as date), b.KOOPERANTID,
             b.PRASINA, b.OZNAKA_VLAGE, coalesce(b.PRIMESE, 0), b.BARKOD,
             cast(b.BRBARKODA as varchar(20)), b.BALAID, b.KUTIJAID
      from TBALA_MG b
      left join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID
      left join TSISTEMKLASACENA c on c.KLASACENAID = b.KLASA
      left join TSISTEMPODSORTA ps on ps.PODSORTAID = b.PODSORTAID
      left join TBLKOMITENTI k on k.SIFRA_KOMITENTA = b.KOOPERANTID
      where b.ID = :ID
      into :BAR_KOD, :INTERNA_KLASA, :MASA, :AMBALAZA, :PODSORTA, :PROIZVODJAC, :MESTO,
           :OZNAKA, :VLAGA, :NETOMASA, :DATUM, :KOOPERANTID, :PRASINA, :OZNAKA_VLAGE,
           :PRIMESE, :BARKOD, :EXT_BARKOD, :BALAID, :KUTIJAID
  do
  begin
    NACIN_BRANJA = '';
    NACIN_UZGOJA = '';
    suspend;
  end
end^

-- Processed tobacco of a period: one row per live case whose processing date lies in the period.
-- LIST is the lamina part of the case's grade list row (joined by DOZNAKA = IDOZBLENDA).
create procedure OD_PRG_OBRADA_DUVANA (OD_DATUMA date, DO_DATUMA date)
returns (DATUM date, GRADE varchar(10), IDZG integer, BATCH_NO varchar(10), LIST varchar(10),
         NETO double precision, BROJ_BALA integer, OZNAKA_BLENDA varchar(10), BARKOD integer,
         INTBARKOD varchar(15), CASENO integer)
as
declare variable IDOZ integer;
begin
  for select cast(g.DATUM_OBRADE as date), g.GRADE, g.IDZG, g.BATCH_NO, g.NETO, o.OZNAKA_BLENDA,
             g.BARKOD, g.INT_BARKOD, g.CASE_NO, g.IDOZBLENDA
      from OD_OBRADA_GP g
      left join OD_BLEND b on b.ID = g.ID_BLENDA
      left join OD_OZNAKA_BLENDA o on o.ID = b.IDBLENDA
      where coalesce(g.DELETED, 0) = 0
        and g.DATUM_OBRADE >= :OD_DATUMA and g.DATUM_OBRADE < dateadd(1 day to :DO_DATUMA)
      order by g.DATUM_OBRADE, g.BARKOD
      into :DATUM, :GRADE, :IDZG, :BATCH_NO, :NETO, :OZNAKA_BLENDA, :BARKOD, :INTBARKOD,
           :CASENO, :IDOZ
  do
  begin
    LIST = null;
    select first 1 l.LIST from OD_LIST l
      where l.DOZNAKA = cast(:IDOZ as varchar(11))
      order by l.ID
      into :LIST;
    BROJ_BALA = 1;
    suspend;
  end
end^

-- Lab reports. Sieve fractions A to E: an item (OD_LAB_MERENJA) belongs to the fraction named by
-- IDGRUPE of its measuring parameter (OD_PARAMETRI_MER.ID = PARAMETAR1), one of 'A', 'B', 'C',
-- 'D', 'E' (case-insensitive); items of parameters with another group are in no fraction.
-- Stem in strips (kind 4): A = OBJ stem 3/32", B = #7 slotted, C = #12 slotted, D = #12 mesh,
-- E = fibre on the pan; shares are over the record's sample weight KOLICINA.
-- Lamina degradation (kind 6): A = over 1", B = over 1/2", C = over 1/4", D = over 1/8",
-- E = on the pan; shares are over the total of the five fractions.
-- Live records only (STATUS other than 'D'); dates inclusive.

create procedure OD_LAB_IZVESTAJ (OD_DATUMA date, DO_DATUMA date, ID_TRANSAKCIJE integer)
returns (ID integer, VRSTA_TRANSAKCIJE integer, TRANSAKCIJA varchar(50), DATUM date, VREME time,
         IDGRADE varchar(10), GRADE varchar(30), IDLIST varchar(10), LIST varchar(30),
         IDSMENE varchar(10), SMENA varchar(30), ID_UZORKA varchar(10), MESTO_UZORKA varchar(50),
         RUNDAY integer, IDBLEND integer, BATCH_NO varchar(10), CASE_NO integer,
         IDLABORANTA integer, LABORANT varchar(30), SIFRA_RADNIKA integer, IZMENA timestamp,
         VLAGA double precision, TEMPERATURA double precision, KOLICINA double precision,
         NICOTIN double precision, SUGAR double precision, STATUS char(1), VEZA integer,
         IDTIP integer, BARKOD varchar(20), OPIS varchar(150),
         KOLICINA_OBJ double precision, PROCENAT_OBJ double precision,
         KOLICINA_7SL double precision, PROCENAT_7SL double precision,
         KOLICINA_12SL double precision, PROCENAT_12SL double precision,
         KOLICINA_12MESH double precision, PROCENAT_12MESH double precision,
         KOLICINA_PAN double precision, PROCENAT_PAN double precision)
as
begin
  for select p.ID, p.VRSTA_TRANSAKCIJE, t.OPIS, p.DATUM, p.VREME, p.IDGRADE, p.GRADE, p.IDLIST,
             p.LIST, p.IDSMENE, p.SMENA, p.ID_UZORKA, p.MESTO_UZORKA, p.RUNDAY, p.IDBLEND,
             p.BATCH_NO, p.CASE_NO, p.IDLABORANTA, p.LABORANT, p.SIFRA_RADNIKA, p.IZMENA,
             p.VLAGA, p.TEMPERATURA, p.KOLICINA, p.NICOTIN, p.SUGAR, p.STATUS, p.VEZA, p.IDTIP,
             p.BARKOD, p.OPIS
      from OD_PROCESSING p
      left join OD_TRANSAKCIJE t on t.ID = p.VRSTA_TRANSAKCIJE
      where p.VRSTA_TRANSAKCIJE = :ID_TRANSAKCIJE
        and p.DATUM between :OD_DATUMA and :DO_DATUMA
        and coalesce(p.STATUS, 'N') <> 'D'
      order by p.DATUM, p.VREME, p.ID
      into :ID, :VRSTA_TRANSAKCIJE, :TRANSAKCIJA, :DATUM, :VREME, :IDGRADE, :GRADE, :IDLIST,
           :LIST, :IDSMENE, :SMENA, :ID_UZORKA, :MESTO_UZORKA, :RUNDAY, :IDBLEND, :BATCH_NO,
           :CASE_NO, :IDLABORANTA, :LABORANT, :SIFRA_RADNIKA, :IZMENA, :VLAGA, :TEMPERATURA,
           :KOLICINA, :NICOTIN, :SUGAR, :STATUS, :VEZA, :IDTIP, :BARKOD, :OPIS
  do
  begin
    select coalesce(sum(iif(upper(r.IDGRUPE) = 'A', m.KOLICINA, 0)), 0),
           coalesce(sum(iif(upper(r.IDGRUPE) = 'B', m.KOLICINA, 0)), 0),
           coalesce(sum(iif(upper(r.IDGRUPE) = 'C', m.KOLICINA, 0)), 0),
           coalesce(sum(iif(upper(r.IDGRUPE) = 'D', m.KOLICINA, 0)), 0),
           coalesce(sum(iif(upper(r.IDGRUPE) = 'E', m.KOLICINA, 0)), 0)
      from OD_LAB_MERENJA m
      join OD_PARAMETRI_MER r on r.ID = m.PARAMETAR1
      where m.IDPROCESA = :ID
      into :KOLICINA_OBJ, :KOLICINA_7SL, :KOLICINA_12SL, :KOLICINA_12MESH, :KOLICINA_PAN;
    if (coalesce(KOLICINA, 0) > 0) then
    begin
      PROCENAT_OBJ = round(KOLICINA_OBJ * 100 / KOLICINA, 2);
      PROCENAT_7SL = round(KOLICINA_7SL * 100 / KOLICINA, 2);
      PROCENAT_12SL = round(KOLICINA_12SL * 100 / KOLICINA, 2);
      PROCENAT_12MESH = round(KOLICINA_12MESH * 100 / KOLICINA, 2);
      PROCENAT_PAN = round(KOLICINA_PAN * 100 / KOLICINA, 2);
    end
    else
    begin
      PROCENAT_OBJ = 0; PROCENAT_7SL = 0; PROCENAT_12SL = 0; PROCENAT_12MESH = 0; PROCENAT_PAN = 0;
    end
    suspend;
  end
end^

create procedure OD_LAB_IZV_DEGRAD (OD_DATUMA date, DO_DATUMA date, ID_TRANSAKCIJE integer)
returns (ID integer, DATUM date, IDGRADE varchar(10), IDSMENE varchar(10), BATCH_NO varchar(10),
         CASE_NO integer, VREME time, KOLICINA double precision,
         KOLICINA_OV1 double precision, KOLICINA_OV12 double precision,
         KOLICINA_OV14 double precision, KOLICINA_OV18 double precision,
         KOLICINA_PAN double precision, UKUPNAKOLICINA double precision, GRADE varchar(30),
         OVER1 double precision, OVER12 double precision, TOTALOVER1_12 double precision,
         OVER14 double precision, TOTALOVER1_14 double precision, OVER18 double precision,
         ONPAN double precision, TOTALOVER18_PAN double precision)
as
begin
  for select p.ID, p.DATUM, p.IDGRADE, p.IDSMENE, p.BATCH_NO, p.CASE_NO, p.VREME, p.KOLICINA, p.GRADE
      from OD_PROCESSING p
      where p.VRSTA_TRANSAKCIJE = :ID_TRANSAKCIJE
        and p.DATUM between :OD_DATUMA and :DO_DATUMA
        and coalesce(p.STATUS, 'N') <> 'D'
      order by p.DATUM, p.VREME, p.ID
      into :ID, :DATUM, :IDGRADE, :IDSMENE, :BATCH_NO, :CASE_NO, :VREME, :KOLICINA, :GRADE
  do
  begin
    select coalesce(sum(iif(upper(r.IDGRUPE) = 'A', m.KOLICINA, 0)), 0),
           coalesce(sum(iif(upper(r.IDGRUPE) = 'B', m.KOLICINA, 0)), 0),
           coalesce(sum(iif(upper(r.IDGRUPE) = 'C', m.KOLICINA, 0)), 0),
           coalesce(sum(iif(upper(r.IDGRUPE) = 'D', m.KOLICINA, 0)), 0),
           coalesce(sum(iif(upper(r.IDGRUPE) = 'E', m.KOLICINA, 0)), 0)
      from OD_LAB_MERENJA m
      join OD_PARAMETRI_MER r on r.ID = m.PARAMETAR1
      where m.IDPROCESA = :ID
      into :KOLICINA_OV1, :KOLICINA_OV12, :KOLICINA_OV14, :KOLICINA_OV18, :KOLICINA_PAN;
    UKUPNAKOLICINA = KOLICINA_OV1 + KOLICINA_OV12 + KOLICINA_OV14 + KOLICINA_OV18 + KOLICINA_PAN;
    if (UKUPNAKOLICINA > 0) then
    begin
      OVER1 = round(KOLICINA_OV1 * 100 / UKUPNAKOLICINA, 2);
      OVER12 = round(KOLICINA_OV12 * 100 / UKUPNAKOLICINA, 2);
      OVER14 = round(KOLICINA_OV14 * 100 / UKUPNAKOLICINA, 2);
      OVER18 = round(KOLICINA_OV18 * 100 / UKUPNAKOLICINA, 2);
      ONPAN = round(KOLICINA_PAN * 100 / UKUPNAKOLICINA, 2);
    end
    else
    begin
      OVER1 = 0; OVER12 = 0; OVER14 = 0; OVER18 = 0; ONPAN = 0;
    end
    TOTALOVER1_12 = OVER1 + OVER12;
    TOTALOVER1_14 = OVER1 + OVER12 + OVER14;
    TOTALOVER18_PAN = OVER18 + ONPAN;
    suspend;
  end
end^

set term ; ^
