-- Id generators: one sequence per procedure; every call hands out a new key.
-- SP_GEN_OD_STOLOVI_ID numbers OD_OBRADA_STO rows; TBALA_REKLAS takes its keys from SP_GEN_TBALA_MG_ID.

create sequence GEN_TBALA_MG_ID;
create sequence GEN_MG_ZG_ID;
create sequence GEN_MG_STAV_ID;
create sequence GEN_OD_BLEND_ID;
create sequence GEN_OD_BLEND_STAVKE_ID;
create sequence GEN_OD_STOLOVI_ID;
create sequence GEN_OD_OBRADA_GP_ID;
create sequence GEN_OD_OBRADA_TP_ID;
create sequence GEN_OD_VAKUMIRANJE_ID;
create sequence GEN_OD_PROCESSING_ID;
create sequence GEN_OD_LAB_MERENJA_ID;
create sequence GEN_OD_HEARSON_ID;
create sequence GEN_OD_HEARSON_STAVKE_ID;
create sequence GEN_TROLE_ID;
create sequence GEN_TROLE_PRAVA_ID;
create sequence GEN_TROLE_RADNIK_ID;

set term ^ ;
create procedure SP_GEN_TBALA_MG_ID returns (ID integer) as
begin
  ID = next value for GEN_TBALA_MG_ID;
  suspend;
end^
create procedure SP_GEN_MG_ZG_ID returns (ID integer) as
begin
  ID = next value for GEN_MG_ZG_ID;
  suspend;
end^
create procedure SP_GEN_MG_STAV_ID returns (ID integer) as
begin
  ID = next value for GEN_MG_STAV_ID;
  suspend;
end^
create procedure SP_GEN_OD_BLEND_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_BLEND_ID;
  suspend;
end^
create procedure SP_GEN_OD_BLEND_STAVKE_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_BLEND_STAVKE_ID;
  suspend;
end^
create procedure SP_GEN_OD_STOLOVI_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_STOLOVI_ID;
  suspend;
end^
create procedure SP_GEN_OD_OBRADA_GP_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_OBRADA_GP_ID;
  suspend;
end^
create procedure SP_GEN_OD_OBRADA_TP_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_OBRADA_TP_ID;
  suspend;
end^
create procedure SP_GEN_OD_VAKUMIRANJE_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_VAKUMIRANJE_ID;
  suspend;
end^
create procedure SP_GEN_OD_PROCESSING_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_PROCESSING_ID;
  suspend;
end^
create procedure SP_GEN_OD_LAB_MERENJA_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_LAB_MERENJA_ID;
  suspend;
end^
create procedure SP_GEN_OD_HEARSON_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_HEARSON_ID;
  suspend;
end^
create procedure SP_GEN_OD_HEARSON_STAVKE_ID returns (ID integer) as
begin
  ID = next value for GEN_OD_HEARSON_STAVKE_ID;
  suspend;
end^
create procedure SP_GEN_TROLE_ID returns (ID integer) as
begin
  ID = next value for GEN_TROLE_ID;
  suspend;
end^
create procedure SP_GEN_TROLE_PRAVA_ID returns (ID integer) as
begin
  ID = next value for GEN_TROLE_PRAVA_ID;
  suspend;
end^
create procedure SP_GEN_TROLE_RADNIK_ID returns (ID integer) as
begin
  ID = next value for GEN_TROLE_RADNIK_ID;
  suspend;
end^
set term ; ^
