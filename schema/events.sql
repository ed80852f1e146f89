-- What the line writes, told to every workstation as it happens: after any insert, change or delete
-- of a row, each of these tables posts the event VESK$<table>. The program listens for them
-- (a workstation that cannot hear them keeps polling). Only the triggers VESK$EV_<table> live here;
-- vesk-initdb creates them with a new database, --check names the missing ones and --upgrade adds
-- them to a plant's database.

set term ^ ;

create trigger VESK$EV_MG_ZG for MG_ZG
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$MG_ZG';
end^

create trigger VESK$EV_MG_STAV for MG_STAV
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$MG_STAV';
end^

create trigger VESK$EV_TBALA_MG for TBALA_MG
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$TBALA_MG';
end^

create trigger VESK$EV_OD_OBRADA_GP for OD_OBRADA_GP
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$OD_OBRADA_GP';
end^

create trigger VESK$EV_OD_OBRADA_TP for OD_OBRADA_TP
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$OD_OBRADA_TP';
end^

create trigger VESK$EV_OD_VAKUMIRANJE for OD_VAKUMIRANJE
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$OD_VAKUMIRANJE';
end^

create trigger VESK$EV_TBALA_REKLAS for TBALA_REKLAS
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$TBALA_REKLAS';
end^

create trigger VESK$EV_OD_PROCESSING for OD_PROCESSING
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$OD_PROCESSING';
end^

create trigger VESK$EV_OD_STATUS_MERENJA for OD_STATUS_MERENJA
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$OD_STATUS_MERENJA';
end^

create trigger VESK$EV_OD_BLEND for OD_BLEND
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$OD_BLEND';
end^

create trigger VESK$EV_OD_BLEND_STAVKE for OD_BLEND_STAVKE
active after insert or update or delete position 32000
as
begin
  post_event 'VESK$OD_BLEND_STAVKE';
end^

set term ; ^
