-- Plant database: tables and indexes. Firebird 3, dialect 3, default character set UTF8.
-- Statements end with ';'. Procedures live in procedures.sql, demo rows in demo.sql.

-- Shared plant tables ------------------------------------------------------------------------

create table TBALA_MG (
  ID integer not null primary key,
  BALAID integer,
  KUTIJAID integer,
  BARKOD varchar(20) not null,
  BRBARKODA integer,
  SORTAID integer,
  PODSORTAID integer,
  KLASA integer,
  KLASAID integer,
  AMBALAZA double precision,
  PRASINA integer,
  VLAGA numeric(15,2),
  BRUTOMASA numeric(15,2),
  NETOMASA numeric(15,2),
  PRASINAODBITAK numeric(15,4),
  VLAGAODBITAK numeric(15,4),
  OZNAKA_VLAGE varchar(4),
  KOOPERANTID integer,
  DATUM_PRIJEMA timestamp,
  OBRISANO smallint default 0,
  NAVODNJAVAN varchar(1),
  SECEN varchar(1),
  PRIMESE smallint,
  GRUPA varchar(20),
  RACK integer,
  IZMENA timestamp,
  IZMENIO integer,
  VEZA_ID integer,
  SIFRA_MG integer,
  SIFRA_LOKACIJE integer,
  SIFRA_MG_U integer,
  TIP_PROIZVODA integer,
  ZAVRSENO smallint,
  FUMIG_CERTIF varchar(20),
  FUMIG_DATUM date,
  CROP integer,
  DATUM_OTKUPA date,
  VREME_CIPH timestamp,
  BLOKADA smallint default 0
);
create index IX_TBALA_MG_BARKOD on TBALA_MG (BARKOD);
create index IX_TBALA_MG_BALAID on TBALA_MG (BALAID);
create index IX_TBALA_MG_BRBARKODA on TBALA_MG (BRBARKODA);
create index IX_TBALA_MG_PODSORTAID on TBALA_MG (PODSORTAID);
create index IX_TBALA_MG_KOOPERANTID on TBALA_MG (KOOPERANTID);
create index IX_TBALA_MG_DATUM_PRIJEMA on TBALA_MG (DATUM_PRIJEMA);

-- Bale table of the purchase side; the SAP input overview reads it.
create table TBALA (
  ID integer not null primary key,
  BALAID integer,
  BARKOD varchar(20),
  BRBARKODA integer,
  SORTAID integer,
  PODSORTAID integer,
  KLASA integer,
  KLASAID integer,
  AMBALAZA double precision,
  PRASINA integer,
  VLAGA numeric(15,2),
  BRUTOMASA numeric(15,2),
  NETOMASA numeric(15,2),
  KOOPERANTID integer,
  DATUM_OTKUPA date,
  CROP integer,
  OBRISANO smallint default 0
);
create index IX_TBALA_BALAID on TBALA (BALAID);
create index IX_TBALA_BARKOD on TBALA (BARKOD);

create table MG_ZG (
  ID integer not null primary key,
  ZAVRSENO smallint,
  SIFRA_KOMITENTA integer not null,
  SIFRA_DOKUMENTA integer not null,
  SIFRA_MAGACINA integer not null,
  ID_LINIJE integer,
  ID_VOZILA integer,
  ID_VOZACA integer,
  VEZA integer,
  VEZA_IDN integer,
  SIFRA_KOMITENTA2 integer,
  SIFRA_RADNIKA integer,
  SIFRA_MAGACINA_U integer,
  DATUM_RADA date,
  DATUMDPO date,
  DATUMVALUTE date,
  BID varchar(10),
  BUD varchar(20),
  OPIS varchar(150),
  BROJ integer,
  BATCH_NO varchar(10),
  STATUS integer,
  IDBLEND integer,
  BROJ_BATCHA integer,
  VREME timestamp,
  DATUM_OD timestamp,
  AKTIVAN smallint,
  UKUPNO_BALA_BATCH double precision,
  BR_BALA_KOOPER double precision,
  PROV_POREKLA smallint,
  BROJ_KOOPER_GRUPE double precision,
  BROJ_BALA_GRUPE double precision,
  DATUM_OBRADE timestamp,
  IDRECEPTURE integer,
  IDBLENDA integer,
  FQI_INDEX double precision,
  KONTROLA_KOL smallint,
  BROJ_BALA double precision
);
create index IX_MG_ZG_DOK on MG_ZG (SIFRA_MAGACINA, SIFRA_DOKUMENTA);
create index IX_MG_ZG_DATUMDPO on MG_ZG (DATUMDPO);
create index IX_MG_ZG_DATUM_OBRADE on MG_ZG (DATUM_OBRADE);
create index IX_MG_ZG_STATUS on MG_ZG (STATUS);
create index IX_MG_ZG_IDBLENDA on MG_ZG (IDBLENDA);
-- Traceability finds a batch by its number.
create index IX_MG_ZG_BATCH_NO on MG_ZG (BATCH_NO);
create index IX_MG_ZG_BROJ_BATCHA on MG_ZG (BROJ_BATCHA);

create table MG_STAV (
  ID integer not null primary key,
  IDZG integer not null,
  MAGACIN_STAV integer,
  ULAZ_KOL numeric(15,4),
  IZLAZ_KOL numeric(15,4),
  ULAZ_KOL_ALT numeric(15,4),
  IZLAZ_KOL_ALT numeric(15,4),
  KOD varchar(20),
  BROJ_SERIJE varchar(10),
  BALAID integer,
  IDBALAMG integer,
  BARKOD varchar(20),
  LOKACIJA integer,
  LOKACIJA_U integer,
  SIFRA_MG integer,
  VREME timestamp,
  IDPOREKLA integer,
  BATCH_NO varchar(10),
  BRUTOMASA numeric(15,4),
  NETOMASA double precision,
  DELETED smallint default 0,
  KLASAID integer,
  PODSORTAID integer,
  KOOPERANTID integer,
  STATUS smallint,
  DATUM_OBRADE timestamp,
  FQI_INDEX double precision,
  FQI_KOEF double precision,
  IDBALAINDEX smallint,
  GRUPA_FQI varchar(2),
  GRUPA varchar(20),
  RACK integer,
  IDBRANJA integer,
  IDUZGOJA integer
);
create index IX_MG_STAV_IDZG on MG_STAV (IDZG);
create index IX_MG_STAV_BARKOD on MG_STAV (BARKOD);
create index IX_MG_STAV_BALAID on MG_STAV (BALAID);
create index IX_MG_STAV_IDBALAMG on MG_STAV (IDBALAMG);
create index IX_MG_STAV_KOOPERANTID on MG_STAV (KOOPERANTID);
-- A batch's items of one grade: the batch statistics count them per recipe line at every scan.
create index IX_MG_STAV_IDZG_KOD on MG_STAV (IDZG, KOD);

create table OD_BLEND (
  ID integer not null primary key,
  OPIS varchar(20) not null,
  BATCH_NO varchar(20) not null,
  ORDER_NO varchar(20) not null,
  BERBA integer,
  VAZI_OD date,
  BROJ_BLENDA integer,
  DATUM date,
  SMENA varchar(10),
  AKTIVAN smallint,
  NAPOMENA varchar(250),
  SIFRA_RADNIKA integer,
  UKUPNO_BALA double precision,
  IDBLENDA integer,
  BROJ_BL_KOOPERANTA integer,
  IDGRUPE integer,
  BROJ_BALA_GRUPE double precision,
  BROJ_KOOPER_GRUPE double precision,
  PROV_POREKLA smallint,
  GRUPA_FQI varchar(2),
  FQI_MIN numeric(15,2),
  FQI_MAX double precision
);
create index IX_OD_BLEND_DATUM on OD_BLEND (DATUM);
create index IX_OD_BLEND_BATCH_NO on OD_BLEND (BATCH_NO);

create table OD_BLEND_STAVKE (
  ID integer not null primary key,
  IDBLENDA integer,
  GRADE varchar(20),
  BROJ_BALA double precision,
  RB integer,
  PROCENAT double precision,
  VREME timestamp,
  IDPOREKLA integer,
  TEZINA_KG double precision
);
create index IX_OD_BLEND_STAVKE_IDBLENDA on OD_BLEND_STAVKE (IDBLENDA);

create table OD_OZNAKA_BLENDA (
  ID integer not null primary key,
  OZNAKA_BLENDA varchar(10) not null,
  OPIS varchar(250),
  SIFRA_RADNIKA integer,
  VREME timestamp,
  PROV_POREKLA smallint
);

create table TBLRADNICI (
  SIFRA_RADNIKA integer not null primary key,
  RADNIK varchar(50),
  KORISNICKO_IME varchar(50),
  LOZINKA varchar(50),
  PRAVA integer,
  GRUPA smallint,
  ID_DEF_MG integer,
  ID_DEF_MG_MP integer,
  ID_DEF_KAT integer,
  IDZANIMANJE integer,
  USERNAME varchar(50),
  ULOGOVAN smallint,
  MAIL varchar(100),
  MESTO varchar(50),
  MOBILNI varchar(30),
  TELEFON varchar(30),
  SMPTHOST varchar(100),
  SMPTPORT integer,
  PRAVA_MG integer,
  CONTROL_PANEL smallint
);
create index IX_TBLRADNICI_KORISNICKO_IME on TBLRADNICI (KORISNICKO_IME);

create table TSISTEMSORTA (
  SORTAID integer not null primary key,
  IMESORTE varchar(50) not null,
  VAZECASORTA smallint not null,
  VAZECANAOBRADI smallint not null,
  NACIN smallint,
  VLAGA numeric(15,2),
  OZNAKA_VLAGE varchar(4),
  PRASINA_MIN double precision,
  PRASINA_MAX double precision,
  VLAGA_MIN double precision,
  VLAGA_MAX double precision,
  TEZINA_MIN double precision,
  TEZINA_MAX double precision,
  MAX_PRIN_HA double precision
);

create table TSISTEMPODSORTA (
  PODSORTAID integer not null primary key,
  PODSORTA varchar(20) not null,
  SORTAID integer not null,
  POREKLOID smallint,
  OZNAKA varchar(5),
  PICKING smallint
);

create table TSISTEMKLASACENA (
  KLASACENAID integer not null primary key,
  KLASA varchar(25) not null,
  CENA numeric(15,4),
  CENASTIMULACIJE numeric(15,4),
  SORTAID integer not null,
  OZNAKA varchar(4),
  PRASINA smallint,
  SAP_MATNUM varchar(20)
);

create table TSISTEMMAGACIN (
  MAGACINID integer not null primary key,
  OZNAKA varchar(20),
  SORTAID integer,
  POM_KLASAID integer,
  VRSTALISTAID integer,
  KLASAID integer,
  BOJAID integer,
  SKLADISTEID integer,
  OSTECENJEID integer,
  NEODREDJENOID integer,
  KLASACENAID integer,
  CEOOPIS varchar(55),
  CENAMAGACINAID numeric(15,2),
  POINTS double precision,
  INSERCIJAID integer,
  PICKING smallint
);
create index IX_TSISTEMMAGACIN_OZNAKA on TSISTEMMAGACIN (OZNAKA);

create table TSISTEM_POREKLO (
  ID integer not null primary key,
  OPIS varchar(30)
);

-- Moisture norms per tobacco type.
create table TSISTEM_VLAGA (
  TSISTEMVLAGAID integer not null primary key,
  SORTAID integer,
  PROCENAT_VLAGE double precision,
  PRASINA double precision
);

create table TBLKOMITENTI (
  SIFRA_KOMITENTA integer not null primary key,
  KOMITENT varchar(255),
  MESTO varchar(50),
  ADRESA varchar(100)
);

create table TBLMAGACIN (
  SIFRA_MAGACINA integer not null primary key,
  MAGACIN varchar(50),
  TIP integer,
  MESTO varchar(20),
  ADRESA varchar(30),
  SIFRA_DELATNOSTI integer,
  SEDISTE integer,
  SKRACENICA varchar(5),
  TIP_PROIZVODA varchar(15),
  ROBNO smallint,
  VIDLJIV smallint,
  VIDLJIV_MP smallint,
  TIP_CENA smallint,
  PDV_KNJIGA smallint,
  CENA_MAGACIN smallint,
  DEF_DOKUMENT integer,
  KONTO varchar(10)
);

create table TBLLOKACIJE (
  SIFRA_LOKACIJE integer not null primary key,
  LOKACIJA varchar(50),
  SIFRA_MAGACIN integer,
  MAGACIN varchar(50)
);

create table OD_OBRADA_STATUS (
  ID integer not null primary key,
  OPIS varchar(20),
  TIP integer,
  NOVO_STANJE smallint,
  RAD_MESTO integer
);

create table SYSTEM_OD (
  ID integer not null primary key,
  EXT_MR_TEZINE smallint,
  START_RADNI_DAN time,
  MAX_PRINOS double precision,
  KONT_BL_PROIZ double precision
);

create table OD_SMENE (
  ID varchar(10) not null primary key,
  NAZIV varchar(20),
  SIFRA_RADNIKA integer,
  VREME timestamp
);

create table TBLDOKUMENTI (
  SIFRA_DOKUMENTA integer not null primary key,
  SIFRA_DELATNOSTI integer,
  DOKUMENT varchar(50),
  FORMA varchar(50),
  TIP_DOKUMENTA varchar(10),
  KEPU smallint,
  GARANCIJA integer,
  STANJE smallint,
  SKRACENICA varchar(4),
  KNJIGOVODSTVO char(1),
  OPIS varchar(250),
  PDV smallint,
  ROBNI smallint,
  ROBNI_DOC smallint,
  TIP smallint,
  KNJIGA_RACUNA smallint,
  INO_DOC smallint,
  SORTIRANJE smallint,
  VEZANI_DOC integer,
  DUG_POT varchar(2),
  PR_DOC integer,
  KONTO integer
);

-- Rights ---------------------------------------------------------------------------------------

create table TROLE (
  ID integer not null primary key,
  SOFTVER varchar(25),
  NAZIV varchar(25)
);

create table TROLE_NAZIV_FORME (
  ID integer not null primary key,
  SOFTVER varchar(25),
  NAZIV_FORME_MENI varchar(50),
  NAZIV_FORME_PROGRAM varchar(50) not null
);
create index IX_TROLE_NAZIV_FORME_PROGRAM on TROLE_NAZIV_FORME (NAZIV_FORME_PROGRAM);

create table TROLE_PRAVA (
  ID integer not null primary key,
  ID_ROLE integer,
  ID_FORME integer not null,
  PRAVO_SELECT smallint,
  PRAVO_INSERT smallint,
  PRAVO_DELETE smallint,
  PRAVO_UPDATE smallint
);
create index IX_TROLE_PRAVA_ROLE on TROLE_PRAVA (ID_ROLE, ID_FORME);

create table TROLE_RADNIK (
  ID integer not null primary key,
  SIFRA_RADNIKA integer,
  ID_ROLE integer,
  SOFTVER varchar(25)
);
create index IX_TROLE_RADNIK_RADNIK on TROLE_RADNIK (SIFRA_RADNIKA);

-- Lists of the lookup module and the set-up screens --------------------------------------------

create table OD_M_UZORKA (
  ID varchar(10) not null primary key,
  NAZIV varchar(30),
  IDMASINE varchar(10),
  IDODELJENJA integer,
  SIFRA_RADNIKA integer,
  VREME timestamp
);

create table OD_GRADE (
  ID varchar(10) not null primary key,
  NAZIV varchar(30),
  OPIS varchar(150),
  SIFRA_RADNIKA integer,
  VREME timestamp
);

create table OD_LIST (
  ID varchar(10) not null primary key,
  DOZNAKA varchar(3),
  OZNAKA varchar(10),
  NAZIV varchar(30),
  OPIS varchar(150),
  SIFRA_RADNIKA integer,
  VREME timestamp,
  SAP_BATCH varchar(20),
  MO_PI varchar(15),
  BATCH varchar(10),
  STAMPA_BARKODA smallint,
  BC_GRADE varchar(10),
  BC_PACK_TYPE varchar(5),
  BC_TYPE varchar(5),
  TIP_STAMPE smallint,
  NETO_AMB double precision,
  TARA_AMB double precision,
  LIST varchar(10),
  VLAGA_TARGET double precision,
  UCL double precision,
  LCL double precision
);

create table OD_PARAMETRI_MER (
  ID varchar(10) not null primary key,
  NAZIV varchar(50),
  TIP varchar(10),
  SIFRA_RADNIKA integer,
  UNOS timestamp,
  REDOSLED smallint,
  IDGRUPE varchar(10),
  MIN_VALUE double precision,
  MAX_VALUE double precision,
  STAND_VALUE double precision
);
create index IX_OD_PARAMETRI_MER_TIP on OD_PARAMETRI_MER (TIP);

create table OD_ETIKETE_GP (
  ID integer not null primary key,
  DEALER varchar(100),
  ORIGIN varchar(30),
  BERBA integer,
  STAND_NETO double precision,
  STAND_TARA double precision,
  IZMENA timestamp,
  SIFRA_RADNIKA integer,
  AKTIVAN smallint,
  BC_ORIGIN varchar(5),
  SUPPLIER varchar(10)
);

-- Intake RS1 ------------------------------------------------------------------------------------

create table TBALA_INDEX (
  ID integer not null primary key,
  OZNAKA varchar(2),
  OPIS varchar(50)
);

-- A grower's quality index and group per insertion of an internal class.
create table TBLKOM_GRUPE_INSERCIJE (
  ID integer not null primary key,
  SIFRA_KOMITENTA integer,
  INSERCIJAID integer,
  FQI_INDEX double precision,
  IDBALAINDEX integer
);
create index IX_TBLKOM_GRUPE_INS on TBLKOM_GRUPE_INSERCIJE (SIFRA_KOMITENTA, INSERCIJAID);

create table OD_STATUS_MERENJA (
  ID integer not null primary key,
  VAKUMIRANJE smallint
);

-- Per-grower running counter of OD_BROJAC_BALE.
create table OD_BROJAC_BALE_KOMITENT (
  SIFRA_KOMITENTA integer not null primary key,
  BROJAC integer not null
);

-- Press RS2 -------------------------------------------------------------------------------------

create table OD_OBRADA_GP (
  ID integer not null primary key,
  BARKOD integer,
  INT_BARKOD varchar(15),
  CASE_NO integer,
  GRADE varchar(10),
  MOPI varchar(15),
  SAP_BATCH varchar(10),
  BATCH_NO varchar(10),
  NETO double precision,
  TARA double precision,
  BRUTO double precision,
  DATUM timestamp,
  DATUM_OBRADE timestamp,
  DATUM_ETIKETE timestamp,
  DEALER varchar(150),
  ORIGIN varchar(30),
  CROP integer,
  DELETED smallint default 0,
  SIFRA_RADNIKA integer,
  DATE_CHANGE timestamp,
  RADNIKA_CHANGE integer,
  ID_BLENDA integer,
  IDZG integer,
  IDOZBLENDA integer,
  BLOKIRAJ smallint,
  STATUS integer,
  ZAPRIMLJENA smallint
);
create index IX_OD_OBRADA_GP_DATUM on OD_OBRADA_GP (DATUM);
create index IX_OD_OBRADA_GP_DATUM_OBRADE on OD_OBRADA_GP (DATUM_OBRADE);
create index IX_OD_OBRADA_GP_CROP on OD_OBRADA_GP (CROP, BARKOD);
create index IX_OD_OBRADA_GP_GRADE on OD_OBRADA_GP (GRADE, CROP);
create index IX_OD_OBRADA_GP_INT_BARKOD on OD_OBRADA_GP (INT_BARKOD);
create index IX_OD_OBRADA_GP_IDZG on OD_OBRADA_GP (IDZG);
create index IX_OD_OBRADA_GP_IDOZBLENDA on OD_OBRADA_GP (IDOZBLENDA);
-- Traceability finds a case by its running number or its case number alone.
create index IX_OD_OBRADA_GP_BARKOD on OD_OBRADA_GP (BARKOD);
create index IX_OD_OBRADA_GP_CASE_NO on OD_OBRADA_GP (CASE_NO);

-- TP line, vacuuming, reclassification ---------------------------------------------------------

create table OD_OBRADA_TP (
  ID integer not null primary key,
  BARKOD varchar(30),
  TEZINA double precision,
  TEZINA_VG double precision,
  VREME timestamp,
  INT_KLASA varchar(10),
  OBRISANO smallint,
  ID_DEALER integer,
  DEALER varchar(250)
);
create index IX_OD_OBRADA_TP_BARKOD on OD_OBRADA_TP (BARKOD);
create index IX_OD_OBRADA_TP_VREME on OD_OBRADA_TP (VREME);

create table OD_VAKUMIRANJE (
  ID integer not null primary key,
  BRBARKODA integer,
  INT_KLASA varchar(10),
  TEZINA double precision,
  VREME timestamp,
  SIFRA_RADNIKA integer,
  DELETED smallint default 0,
  STATUS smallint default 0,
  TEMP_MASA double precision
);
create index IX_OD_VAKUMIRANJE_BRBARKODA on OD_VAKUMIRANJE (BRBARKODA);
create index IX_OD_VAKUMIRANJE_VREME on OD_VAKUMIRANJE (VREME);

create table TBALA_REKLAS (
  ID integer not null primary key,
  BARKOD varchar(20),
  KLASAID_OLD integer,
  KLASAID_NEW integer,
  VREME timestamp,
  SIFRA_RADNIKA integer,
  ID_STAVKE integer,
  IDBALAMG integer
);
create index IX_TBALA_REKLAS_BARKOD on TBALA_REKLAS (BARKOD);

-- Blend work tables -----------------------------------------------------------------------------

create table OD_STOLOVI (
  ID varchar(5) not null primary key,
  OPIS varchar(30)
);

create table OD_OBRADA_STO (
  ID integer not null primary key,
  IDBLENDA integer,
  ID_STOLA varchar(5),
  INT_KLASA varchar(10),
  BROJ_BALA integer not null,
  DATUM timestamp
);
create index IX_OD_OBRADA_STO_IDBLENDA on OD_OBRADA_STO (IDBLENDA);

-- Laboratory ------------------------------------------------------------------------------------

create table OD_TRANSAKCIJE (
  ID integer not null primary key,
  OPIS varchar(50)
);

create table OD_PROCESSING (
  ID integer not null primary key,
  VRSTA_TRANSAKCIJE integer,
  DATUM date,
  VREME time,
  IDGRADE varchar(10),
  GRADE varchar(30),
  IDLIST varchar(10),
  LIST varchar(30),
  IDSMENE varchar(10),
  SMENA varchar(30),
  ID_UZORKA varchar(10),
  MESTO_UZORKA varchar(50),
  RUNDAY integer,
  IDBLEND integer,
  BATCH_NO varchar(10),
  CASE_NO integer,
  IDLABORANTA integer,
  LABORANT varchar(30),
  SIFRA_RADNIKA integer,
  IZMENA timestamp,
  VLAGA double precision,
  TEMPERATURA double precision,
  KOLICINA double precision,
  NICOTIN double precision,
  SUGAR double precision,
  STATUS char(1),
  VEZA integer,
  IDTIP integer,
  BARKOD varchar(20),
  OPIS varchar(150)
);
create index IX_OD_PROCESSING_DATUM on OD_PROCESSING (VRSTA_TRANSAKCIJE, DATUM);
create index IX_OD_PROCESSING_BARKOD on OD_PROCESSING (BARKOD);
-- Traceability reads a grade's lab records over a batch's processing days.
create index IX_OD_PROCESSING_IDLIST on OD_PROCESSING (IDLIST, DATUM);

create table OD_LAB_MERENJA (
  ID integer not null primary key,
  IDPROCESA integer,
  PARAMETAR1 varchar(10),
  PARAMETAR2 varchar(10),
  PARAMETAR3 varchar(10),
  KOLICINA double precision,
  VREDNOST double precision,
  PROCENAT double precision,
  IZMENA timestamp,
  SIFRA_RADNIKA2 integer,
  OPIS_PARAMETRA1 varchar(50)
);
create index IX_OD_LAB_MERENJA_IDPROCESA on OD_LAB_MERENJA (IDPROCESA);

create table OD_VRSTA_MERENJA (
  ID integer not null primary key,
  NAZIV varchar(50)
);

create table OD_LAB_TACNE (
  ID_VRSTA_MER integer not null,
  BROJ integer not null,
  AKTIVNA smallint,
  primary key (ID_VRSTA_MER, BROJ)
);

create table OD_HEARSON (
  ID integer not null primary key,
  ID_VRSTE_MER integer,
  DATUM date,
  DATUMRADA timestamp,
  SIFRA_RADNIKA integer,
  MERENJE_START timestamp,
  MERENJE_STOP timestamp,
  PRITISAK_START double precision,
  PRITISAK_STOP double precision,
  TEMP_START double precision,
  TEMP_STOP double precision,
  VLAGA_START double precision,
  VLAGA_STOP double precision,
  PROTOK_V double precision,
  IDSMENE varchar(10),
  RADNIK_CHANGE integer,
  VREME_CHANGE timestamp
);
create index IX_OD_HEARSON_DATUM on OD_HEARSON (DATUM);

create table OD_HEARSON_STAVKE (
  ID integer not null primary key,
  IDZ integer not null,
  BROJ_TACNE integer,
  TEZINA_TACNE double precision,
  TEZINA_BRUTO double precision,
  DUVAN_PRE_SUS double precision,
  TACNA_POSLE_SUS double precision,
  VLAGA_SADRZAJ double precision,
  VLAGA_H double precision,
  VLAGA_M double precision,
  BROJ_KUTIJE integer,
  GRADE varchar(20),
  VLAGA_TARGET double precision,
  UCL double precision,
  LCL double precision,
  IDBLENDA integer,
  IDSMENE varchar(10),
  NAPOMENA varchar(100),
  SIFRA_RADNIKA integer,
  VREME timestamp,
  RADNIK_CHANGE integer,
  VREME_CHANGE timestamp
);
create index IX_OD_HEARSON_STAVKE_IDZ on OD_HEARSON_STAVKE (IDZ);

-- Scale settings --------------------------------------------------------------------------------

create table MER_DEF_PORT (
  ID integer not null primary key,
  VAGA varchar(20) not null,
  PORT integer not null,
  DATA_BITS integer not null,
  BRZINA integer not null,
  STOP_BIT integer not null,
  PARITET varchar(10) not null,
  WAIT_TIME integer,
  START_STR varchar(10),
  END_STR varchar(10),
  NAPOMENA varchar(50),
  PACKET_SIZE integer,
  MIN_VALUE double precision,
  MAX_VALUE double precision,
  PROVERA_VALUE smallint
);
create unique index UX_MER_DEF_PORT_VAGA on MER_DEF_PORT (VAGA);
