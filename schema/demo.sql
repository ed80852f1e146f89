-- Demo plant in miniature: every list the screens need and a few thousand live bales.
-- The administrator's password is not here: vesk-initdb sets a generated one after this file.

-- Statuses: batches (TIP 1) 10 -> 20 on work place 1, 30 -> 0 on work place 2; bales (TIP 2);
-- cases (TIP 3).
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (10, 'Otvoren', 1, 20, 1);
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (20, 'Punjenje', 1, 30, 1);
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (30, 'Pakovanje', 1, 0, 2);
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (0, 'Zavrsen', 1, 0, 2);
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (40, 'U proizvodnji', 2, null, 1);
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (41, 'Vracena', 2, null, 1);
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (60, 'Na cekanju', 3, null, 2);
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (61, 'Odobrena', 3, null, 2);
insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (62, 'Odbijena', 3, null, 2);

insert into TSISTEM_POREKLO (ID, OPIS) values (1, 'Srbija');
insert into TSISTEM_POREKLO (ID, OPIS) values (2, 'Makedonija');
insert into TSISTEM_POREKLO (ID, OPIS) values (3, 'Crna Gora');

insert into TSISTEMSORTA (SORTAID, IMESORTE, VAZECASORTA, VAZECANAOBRADI, NACIN, VLAGA, OZNAKA_VLAGE,
  PRASINA_MIN, PRASINA_MAX, VLAGA_MIN, VLAGA_MAX, TEZINA_MIN, TEZINA_MAX, MAX_PRIN_HA)
  values (1, 'Virdzinija', 1, 1, 1, 16, 'V', 0, 3, 12, 20, 20, 80, 3000);
insert into TSISTEMSORTA (SORTAID, IMESORTE, VAZECASORTA, VAZECANAOBRADI, NACIN, VLAGA, OZNAKA_VLAGE,
  PRASINA_MIN, PRASINA_MAX, VLAGA_MIN, VLAGA_MAX, TEZINA_MIN, TEZINA_MAX, MAX_PRIN_HA)
  values (2, 'Berlej', 1, 0, 1, 16, 'V', 0, 3, 12, 20, 20, 80, 3200);

-- Sub-grades and price classes share their ids (a new picking bale takes KLASA = PODSORTAID).
insert into TSISTEMPODSORTA (PODSORTAID, PODSORTA, SORTAID, POREKLOID, OZNAKA, PICKING) values (100, 'Virdzinija SR', 1, 1, 'A', 1);
insert into TSISTEMPODSORTA (PODSORTAID, PODSORTA, SORTAID, POREKLOID, OZNAKA, PICKING) values (101, 'Virdzinija MK', 1, 2, 'B', 1);
insert into TSISTEMPODSORTA (PODSORTAID, PODSORTA, SORTAID, POREKLOID, OZNAKA, PICKING) values (102, 'Virdzinija CG', 1, 3, 'C', 1);
insert into TSISTEMPODSORTA (PODSORTAID, PODSORTA, SORTAID, POREKLOID, OZNAKA, PICKING) values (200, 'Berlej SR', 2, 1, 'D', 0);

insert into TSISTEMKLASACENA (KLASACENAID, KLASA, CENA, CENASTIMULACIJE, SORTAID, OZNAKA, PRASINA, SAP_MATNUM) values (100, 'I klasa', 3.2000, 0.2000, 1, 'I', 1, '100001');
insert into TSISTEMKLASACENA (KLASACENAID, KLASA, CENA, CENASTIMULACIJE, SORTAID, OZNAKA, PRASINA, SAP_MATNUM) values (101, 'II klasa', 2.6000, 0.1500, 1, 'II', 2, '100002');
insert into TSISTEMKLASACENA (KLASACENAID, KLASA, CENA, CENASTIMULACIJE, SORTAID, OZNAKA, PRASINA, SAP_MATNUM) values (102, 'III klasa', 1.9000, 0.1000, 1, 'III', 3, '100003');
insert into TSISTEMKLASACENA (KLASACENAID, KLASA, CENA, CENASTIMULACIJE, SORTAID, OZNAKA, PRASINA, SAP_MATNUM) values (200, 'Berlej I', 2.4000, 0.1000, 2, 'BI', 1, '200001');

-- Internal classes: first character the lamina kind, characters 2 and 3 the class.
insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID, KLASACENAID, CEOOPIS, CENAMAGACINAID, POINTS, INSERCIJAID, PICKING) values (1, 'L11', 1, 100, 'List 11', 3.20, 90, 1, 1);
insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID, KLASACENAID, CEOOPIS, CENAMAGACINAID, POINTS, INSERCIJAID, PICKING) values (2, 'L12', 1, 100, 'List 12', 3.00, 85, 1, 1);
insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID, KLASACENAID, CEOOPIS, CENAMAGACINAID, POINTS, INSERCIJAID, PICKING) values (3, 'X21', 1, 101, 'Srednji list 21', 2.60, 70, 2, 1);
insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID, KLASACENAID, CEOOPIS, CENAMAGACINAID, POINTS, INSERCIJAID, PICKING) values (4, 'X22', 1, 101, 'Srednji list 22', 2.40, 65, 2, 1);
insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID, KLASACENAID, CEOOPIS, CENAMAGACINAID, POINTS, INSERCIJAID, PICKING) values (5, 'M31', 1, 102, 'Donji list 31', 1.90, 50, 3, 1);
insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID, KLASACENAID, CEOOPIS, CENAMAGACINAID, POINTS, INSERCIJAID, PICKING) values (6, 'C41', 1, 102, 'Vrh 41', 1.70, 45, 3, 1);
insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID, KLASACENAID, CEOOPIS, CENAMAGACINAID, POINTS, INSERCIJAID, PICKING) values (7, 'B11', 2, 200, 'Berlej 11', 2.40, 60, 4, 0);

insert into TSISTEM_VLAGA (TSISTEMVLAGAID, SORTAID, PROCENAT_VLAGE, PRASINA) values (1, 1, 16, 2);
insert into TSISTEM_VLAGA (TSISTEMVLAGAID, SORTAID, PROCENAT_VLAGE, PRASINA) values (2, 2, 16, 2);

insert into TBLMAGACIN (SIFRA_MAGACINA, MAGACIN, TIP, MESTO, SKRACENICA, ROBNO, VIDLJIV, DEF_DOKUMENT) values (10, 'Obrada duvana', 1, 'Fabrika', 'OBR', 0, 1, 6001);
insert into TBLMAGACIN (SIFRA_MAGACINA, MAGACIN, TIP, MESTO, SKRACENICA, ROBNO, VIDLJIV, DEF_DOKUMENT) values (11, 'Gotovi proizvodi', 1, 'Fabrika', 'GP', 1, 1, 6002);
insert into TBLMAGACIN (SIFRA_MAGACINA, MAGACIN, TIP, MESTO, SKRACENICA, ROBNO, VIDLJIV, DEF_DOKUMENT) values (100, 'Magacin sirovine', 1, 'Fabrika', 'SIR', 1, 1, null);

insert into TBLLOKACIJE (SIFRA_LOKACIJE, LOKACIJA, SIFRA_MAGACIN, MAGACIN) values (1, 'Hala A', 100, 'Magacin sirovine');
insert into TBLLOKACIJE (SIFRA_LOKACIJE, LOKACIJA, SIFRA_MAGACIN, MAGACIN) values (2, 'Hala B', 100, 'Magacin sirovine');
insert into TBLLOKACIJE (SIFRA_LOKACIJE, LOKACIJA, SIFRA_MAGACIN, MAGACIN) values (3, 'Ekspedit', 11, 'Gotovi proizvodi');

insert into TBLDOKUMENTI (SIFRA_DOKUMENTA, DOKUMENT, TIP_DOKUMENTA, SKRACENICA, OPIS, ROBNI, TIP) values (6001, 'Batch obrade', 'OBR', 'BO', 'Batch obrade duvana', 1, 1);
insert into TBLDOKUMENTI (SIFRA_DOKUMENTA, DOKUMENT, TIP_DOKUMENTA, SKRACENICA, OPIS, ROBNI, TIP) values (6002, 'Prijem gotovih proizvoda', 'PRI', 'PG', 'Prijemnica gotovih kutija', 1, 10);

-- Growers with their place; quality index and group per insertion (groups A1, B1, C1).
insert into TBALA_INDEX (ID, OZNAKA, OPIS) values (1, 'A1', 'Grupa A1');
insert into TBALA_INDEX (ID, OZNAKA, OPIS) values (2, 'B1', 'Grupa B1');
insert into TBALA_INDEX (ID, OZNAKA, OPIS) values (3, 'C1', 'Grupa C1');

set term ^ ;
execute block as
  declare i integer = 1;
  declare ins integer;
begin
  while (i <= 20) do
  begin
    insert into TBLKOMITENTI (SIFRA_KOMITENTA, KOMITENT, MESTO, ADRESA)
      values (:i, 'Kooperant ' || lpad(:i, 2, '0'),
              decode(mod(:i, 4), 0, 'Vranje', 1, 'Leskovac', 2, 'Nis', 'Pirot'), 'Selo bb');
    ins = 1;
    while (ins <= 3) do
    begin
      -- growers 19 and 20 have no assignment: their bales have no group and no index
      if (i <= 18) then
        insert into TBLKOM_GRUPE_INSERCIJE (ID, SIFRA_KOMITENTA, INSERCIJAID, FQI_INDEX, IDBALAINDEX)
          values ((:i - 1) * 3 + :ins, :i, :ins, 0.80 + mod(:i * 7 + :ins, 40) / 100.0,
                  mod(:i, 3) + 1);
      ins = ins + 1;
    end
    i = i + 1;
  end
end^
set term ; ^

-- Workers: the administrator (password set by vesk-initdb) and a laboratory worker without login.
insert into TBLRADNICI (SIFRA_RADNIKA, RADNIK, KORISNICKO_IME, LOZINKA, PRAVA, GRUPA, ID_DEF_MG, ID_DEF_KAT, IDZANIMANJE, USERNAME, ULOGOVAN)
  values (1, 'Administrator', 'admin', null, 1, 1, 10, 0, 1, 'admin', 0);
insert into TBLRADNICI (SIFRA_RADNIKA, RADNIK, KORISNICKO_IME, LOZINKA, PRAVA, GRUPA, ID_DEF_MG, ID_DEF_KAT, IDZANIMANJE, USERNAME, ULOGOVAN)
  values (2, 'Petrovic Jelena', null, null, 0, 2, 10, 0, 2, null, 0);

-- Rights: role ADMIN of VESK with every right on every screen. The screens' rows of
-- TROLE_NAZIV_FORME are there already: vesk-initdb writes them from the screens' declarations.
insert into TROLE (ID, SOFTVER, NAZIV) values (next value for GEN_TROLE_ID, 'VESK', 'ADMIN');
insert into TROLE_RADNIK (ID, SIFRA_RADNIKA, ID_ROLE, SOFTVER) values (next value for GEN_TROLE_RADNIK_ID, 1, 1, 'VESK');

insert into TROLE_PRAVA (ID, ID_ROLE, ID_FORME, PRAVO_SELECT, PRAVO_INSERT, PRAVO_DELETE, PRAVO_UPDATE)
  select next value for GEN_TROLE_PRAVA_ID, 1, ID, 1, 1, 1, 1 from TROLE_NAZIV_FORME where SOFTVER = 'VESK' order by ID;

insert into SYSTEM_OD (ID, EXT_MR_TEZINE, START_RADNI_DAN, MAX_PRINOS, KONT_BL_PROIZ) values (1, 0, '06:00:00', 3000, 50);

insert into OD_SMENE (ID, NAZIV, SIFRA_RADNIKA, VREME) values ('I', 'Prva smena', 1, current_timestamp);
insert into OD_SMENE (ID, NAZIV, SIFRA_RADNIKA, VREME) values ('II', 'Druga smena', 1, current_timestamp);
insert into OD_SMENE (ID, NAZIV, SIFRA_RADNIKA, VREME) values ('III', 'Treca smena', 1, current_timestamp);

insert into OD_M_UZORKA (ID, NAZIV, IDMASINE, IDODELJENJA, SIFRA_RADNIKA, VREME) values ('M1', 'Ulaz linije', 'RS1', 1, 1, current_timestamp);
insert into OD_M_UZORKA (ID, NAZIV, IDMASINE, IDODELJENJA, SIFRA_RADNIKA, VREME) values ('M2', 'Izlaz susare', 'SUS', 1, 1, current_timestamp);
insert into OD_M_UZORKA (ID, NAZIV, IDMASINE, IDODELJENJA, SIFRA_RADNIKA, VREME) values ('M3', 'Presa', 'RS2', 2, 1, current_timestamp);

insert into OD_GRADE (ID, NAZIV, OPIS, SIFRA_RADNIKA, VREME) values ('G1', 'STRIPS VA', 'Strips Virdzinija', 1, current_timestamp);
insert into OD_GRADE (ID, NAZIV, OPIS, SIFRA_RADNIKA, VREME) values ('G2', 'STRIPS BU', 'Strips Berlej', 1, current_timestamp);
insert into OD_GRADE (ID, NAZIV, OPIS, SIFRA_RADNIKA, VREME) values ('G3', 'STEM VA', 'Rebro Virdzinija', 1, current_timestamp);

-- Grade list of finished product; DOZNAKA is numeric text because cases keep it as an integer. The
-- barcode parts (BC_*) are digits: the case label draws them as interleaved 2 of 5.
insert into OD_LIST (ID, DOZNAKA, OZNAKA, NAZIV, OPIS, SIFRA_RADNIKA, VREME, SAP_BATCH, MO_PI, BATCH, STAMPA_BARKODA,
  BC_GRADE, BC_PACK_TYPE, BC_TYPE, TIP_STAMPE, NETO_AMB, TARA_AMB, LIST, VLAGA_TARGET, UCL, LCL)
  values ('1', '1', 'VAL1', 'VA LAMINA 1', 'Virdzinija lamina prva', 1, current_timestamp, 'SB0001', 'MOPI0001', '30', 1,
  '11', '48', '01', 0, 200, 15, 'L', 12.5, 13.5, 11.5);
insert into OD_LIST (ID, DOZNAKA, OZNAKA, NAZIV, OPIS, SIFRA_RADNIKA, VREME, SAP_BATCH, MO_PI, BATCH, STAMPA_BARKODA,
  BC_GRADE, BC_PACK_TYPE, BC_TYPE, TIP_STAMPE, NETO_AMB, TARA_AMB, LIST, VLAGA_TARGET, UCL, LCL)
  values ('2', '2', 'VAL2', 'VA LAMINA 2', 'Virdzinija lamina druga', 1, current_timestamp, 'SB0002', 'MOPI0002', '30', 1,
  '12', '48', '01', 0, 200, 15, 'L', 12.5, 13.5, 11.5);
insert into OD_LIST (ID, DOZNAKA, OZNAKA, NAZIV, OPIS, SIFRA_RADNIKA, VREME, SAP_BATCH, MO_PI, BATCH, STAMPA_BARKODA,
  BC_GRADE, BC_PACK_TYPE, BC_TYPE, TIP_STAMPE, NETO_AMB, TARA_AMB, LIST, VLAGA_TARGET, UCL, LCL)
  values ('3', '3', 'VAST', 'VA STEM', 'Virdzinija rebro', 1, current_timestamp, 'SB0003', 'MOPI0003', '20', 0,
  '21', '48', '02', 0, 180, 15, 'S', 11.0, 12.0, 10.0);

-- Label set-up: BC_ORIGIN and an eight-digit SUPPLIER keep barcodes 1 and 2 of even length.
insert into OD_ETIKETE_GP (ID, DEALER, ORIGIN, BERBA, STAND_NETO, STAND_TARA, IZMENA, SIFRA_RADNIKA, AKTIVAN, BC_ORIGIN, SUPPLIER)
  values (1, 'Vesk Tobacco d.o.o.', 'SERBIA', extract(year from current_date), 200, 15, current_timestamp, 1, 1, '38', '86000011');
insert into OD_ETIKETE_GP (ID, DEALER, ORIGIN, BERBA, STAND_NETO, STAND_TARA, IZMENA, SIFRA_RADNIKA, AKTIVAN, BC_ORIGIN, SUPPLIER)
  values (2, 'Vesk Tobacco d.o.o.', 'MACEDONIA', extract(year from current_date) - 1, 200, 15, current_timestamp, 1, 0, '39', '86000011');

insert into OD_OZNAKA_BLENDA (ID, OZNAKA_BLENDA, OPIS, SIFRA_RADNIKA, VREME, PROV_POREKLA) values (1, 'VA-01', 'Virdzinija blend po poreklu', 1, current_timestamp, 1);
insert into OD_OZNAKA_BLENDA (ID, OZNAKA_BLENDA, OPIS, SIFRA_RADNIKA, VREME, PROV_POREKLA) values (2, 'VA-02', 'Virdzinija blend', 1, current_timestamp, 0);

-- Two recipes: 1 checks origins (lines with IDPOREKLA), 2 matches by grade alone.
insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, BERBA, VAZI_OD, BROJ_BLENDA, DATUM, SMENA, AKTIVAN, NAPOMENA, SIFRA_RADNIKA,
  UKUPNO_BALA, IDBLENDA, BROJ_BL_KOOPERANTA, IDGRUPE, BROJ_BALA_GRUPE, BROJ_KOOPER_GRUPE, PROV_POREKLA, GRUPA_FQI, FQI_MIN, FQI_MAX)
  values (next value for GEN_OD_BLEND_ID, 'VA-01', 'SAP1001', 'ORD1001', extract(year from current_date), current_date, 1,
  current_date, 'I', 1, 'Demo receptura po poreklu', 1, 240, 1, 40, null, 60, 20, 1, 'A1', 0.80, 1.20);
insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, BERBA, VAZI_OD, BROJ_BLENDA, DATUM, SMENA, AKTIVAN, NAPOMENA, SIFRA_RADNIKA,
  UKUPNO_BALA, IDBLENDA, BROJ_BL_KOOPERANTA, IDGRUPE, BROJ_BALA_GRUPE, BROJ_KOOPER_GRUPE, PROV_POREKLA, GRUPA_FQI, FQI_MIN, FQI_MAX)
  values (next value for GEN_OD_BLEND_ID, 'VA-02', 'SAP1002', 'ORD1002', extract(year from current_date), current_date, 2,
  current_date, 'I', 1, 'Demo receptura', 1, 300, 2, 0, null, 0, 0, 0, null, 0, 0);

insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT, VREME, IDPOREKLA, TEZINA_KG) values (next value for GEN_OD_BLEND_STAVKE_ID, 1, 'L11', 100, 1, 41.67, current_timestamp, 1, 4500);
insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT, VREME, IDPOREKLA, TEZINA_KG) values (next value for GEN_OD_BLEND_STAVKE_ID, 1, 'L12', 80, 2, 33.33, current_timestamp, 2, 3600);
insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT, VREME, IDPOREKLA, TEZINA_KG) values (next value for GEN_OD_BLEND_STAVKE_ID, 1, 'X21', 60, 3, 25.00, current_timestamp, 1, 2700);
insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT, VREME, IDPOREKLA, TEZINA_KG) values (next value for GEN_OD_BLEND_STAVKE_ID, 2, 'L11', 120, 1, 40.00, current_timestamp, null, 5400);
insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT, VREME, IDPOREKLA, TEZINA_KG) values (next value for GEN_OD_BLEND_STAVKE_ID, 2, 'X22', 100, 2, 33.33, current_timestamp, null, 4500);
insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT, VREME, IDPOREKLA, TEZINA_KG) values (next value for GEN_OD_BLEND_STAVKE_ID, 2, 'M31', 80, 3, 26.67, current_timestamp, null, 3600);

-- One opened batch of recipe 1, status 10, no items yet.
insert into MG_ZG (ID, ZAVRSENO, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, SIFRA_RADNIKA, SIFRA_MAGACINA_U, DATUMDPO,
  BROJ, BATCH_NO, STATUS, IDBLEND, BROJ_BATCHA, VREME, AKTIVAN, UKUPNO_BALA_BATCH, BR_BALA_KOOPER, PROV_POREKLA,
  BROJ_KOOPER_GRUPE, BROJ_BALA_GRUPE, IDRECEPTURE, IDBLENDA, KONTROLA_KOL, OPIS)
  values (next value for GEN_MG_ZG_ID, 0, 0, 6001, 10, 1, 100, current_date, 1, '1', 10, 1, 1, current_timestamp, 1, 240, 40, 1,
  20, 60, 1, 1, 1, 'Demo batch');

insert into OD_STOLOVI (ID, OPIS) values ('L01', 'Levi sto 1');
insert into OD_STOLOVI (ID, OPIS) values ('D01', 'Desni sto 1');
insert into OD_STOLOVI (ID, OPIS) values ('L02', 'Levi sto 2');
insert into OD_STOLOVI (ID, OPIS) values ('D02', 'Desni sto 2');
insert into OD_STOLOVI (ID, OPIS) values ('L03', 'Levi sto 3');
insert into OD_STOLOVI (ID, OPIS) values ('D03', 'Desni sto 3');

insert into OD_STATUS_MERENJA (ID, VAKUMIRANJE) values (1, 0);

-- Laboratory lists.
insert into OD_TRANSAKCIJE (ID, OPIS) values (1, 'Vlaga prasine');
insert into OD_TRANSAKCIJE (ID, OPIS) values (2, 'Dnevno pracenje vlage');
insert into OD_TRANSAKCIJE (ID, OPIS) values (3, 'Nikotin i secer');
insert into OD_TRANSAKCIJE (ID, OPIS) values (4, 'Ostatak rebra u stripsu');
insert into OD_TRANSAKCIJE (ID, OPIS) values (5, 'Strane primese');
insert into OD_TRANSAKCIJE (ID, OPIS) values (6, 'Degradacija lista');

-- IDGRUPE 'A'..'E' puts a sieve parameter into a fraction of the lab reports.
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('RS1', 'OBJ Stem 3/32"', 'RUSTRIPSU', 1, current_timestamp, 1, 'A', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('RS2', '#7 Slotted', 'RUSTRIPSU', 1, current_timestamp, 2, 'B', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('RS3', '#12 Slotted', 'RUSTRIPSU', 1, current_timestamp, 3, 'C', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('RS4', '#12 Mesh', 'RUSTRIPSU', 1, current_timestamp, 4, 'D', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('RS5', 'Fibre on pan', 'RUSTRIPSU', 1, current_timestamp, 5, 'E', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('DG1', 'Over 1"', 'DEGRAD', 1, current_timestamp, 1, 'A', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('DG2', 'Over 1/2"', 'DEGRAD', 1, current_timestamp, 2, 'B', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('DG3', 'Over 1/4"', 'DEGRAD', 1, current_timestamp, 3, 'C', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('DG4', 'Over 1/8"', 'DEGRAD', 1, current_timestamp, 4, 'D', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('DG5', 'Pan', 'DEGRAD', 1, current_timestamp, 5, 'E', 0, 100, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('PR1', 'Plastika', 'PRIMESE', 1, current_timestamp, 1, 'NTRM1', 0, 10, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('PR2', 'Papir', 'PRIMESE', 1, current_timestamp, 2, 'NTRM1', 0, 10, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('PR3', 'Kanap', 'PRIMESE', 1, current_timestamp, 3, 'NTRM2', 0, 10, 0);
insert into OD_PARAMETRI_MER (ID, NAZIV, TIP, SIFRA_RADNIKA, UNOS, REDOSLED, IDGRUPE, MIN_VALUE, MAX_VALUE, STAND_VALUE) values ('PR4', 'Kamen', 'PRIMESE', 1, current_timestamp, 4, 'NTRM2', 0, 10, 0);

insert into OD_VRSTA_MERENJA (ID, NAZIV) values (1, 'Hearson');
insert into OD_VRSTA_MERENJA (ID, NAZIV) values (2, 'Mettler');

set term ^ ;
execute block as
  declare i integer = 1;
begin
  while (i <= 10) do
  begin
    insert into OD_LAB_TACNE (ID_VRSTA_MER, BROJ, AKTIVNA) values (1, :i, iif(:i <= 8, 1, 0));
    if (i <= 5) then
      insert into OD_LAB_TACNE (ID_VRSTA_MER, BROJ, AKTIVNA) values (2, :i, 1);
    i = i + 1;
  end
end^
set term ; ^

-- The program's scale: telegrams like 'ST,GS,+  123.4kg' CR LF; the weight is the six characters
-- ending four before the end.
insert into MER_DEF_PORT (ID, VAGA, PORT, DATA_BITS, BRZINA, STOP_BIT, PARITET, WAIT_TIME, START_STR, END_STR, NAPOMENA,
  PACKET_SIZE, MIN_VALUE, MAX_VALUE, PROVERA_VALUE)
  values (1, 'VAGA_OD', 1, 8, 9600, 1, 'None', 0, 'ST', ascii_char(13) || ascii_char(10), 'Vaga RS1', 30, 1, 2000, 0);

-- 3000 live bales of type 1: sub-grade (100..102) and price class by turn, internal classes 1..6,
-- growers 1..20, barcodes YY + sub-grade mark + 5-digit number. Every 500th bale is blocked.
-- The purchase side's TBALA holds the same bales (packaging in grams).
set term ^ ;
execute block as
  declare i integer = 1;
  declare id integer;
  declare ps integer;
  declare nr integer;
  declare mark varchar(5);
  declare yy varchar(2);
  declare neto numeric(15,2);
begin
  yy = substring(cast(extract(year from current_date) as varchar(4)) from 3 for 2);
  while (i <= 3000) do
  begin
    id = next value for GEN_TBALA_MG_ID;
    ps = 100 + mod(i - 1, 3);
    nr = (i - 1) / 3 + 1;
    mark = decode(ps, 100, 'A', 101, 'B', 'C');
    neto = 35 + mod(i * 37, 2500) / 100.0;
    insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, AMBALAZA, PRASINA,
      VLAGA, BRUTOMASA, NETOMASA, PRASINAODBITAK, VLAGAODBITAK, OZNAKA_VLAGE, KOOPERANTID, DATUM_PRIJEMA, OBRISANO,
      PRIMESE, SIFRA_MG, SIFRA_LOKACIJE, TIP_PROIZVODA, ZAVRSENO, CROP, DATUM_OTKUPA, BLOKADA)
    values (:id, 100000 + :id, :yy || :mark || lpad(:nr, 5, '0'), :nr, 1, :ps, :ps, mod(:i - 1, 6) + 1, 1200,
      mod(:i, 3), 16, :neto + 1.2, :neto, 0, 0, 'V', mod(:i - 1, 20) + 1, dateadd(-mod(:i, 60) day to current_date), 0,
      iif(mod(:i, 97) = 0, 1, 0), 100, mod(:i, 2) + 1, 0, 0, extract(year from current_date),
      dateadd(-mod(:i, 60) day to current_date), iif(mod(:i, 500) = 0, 1, 0));
    insert into TBALA (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, AMBALAZA, PRASINA, VLAGA,
      BRUTOMASA, NETOMASA, KOOPERANTID, DATUM_OTKUPA, CROP, OBRISANO)
    values (:id, 100000 + :id, :yy || :mark || lpad(:nr, 5, '0'), :nr, 1, :ps, :ps, mod(:i - 1, 6) + 1, 1200,
      mod(:i, 3), 16, :neto + 1.2, :neto, mod(:i - 1, 20) + 1, dateadd(-mod(:i, 60) day to current_date),
      extract(year from current_date), 0);
    i = i + 1;
  end
end^
set term ; ^
