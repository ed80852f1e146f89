#pragma once
// Warehouse and document codes of the processing rows.

inline constexpr int SifraMagacinaObrade = 10;
inline constexpr int SifraDokumentaBatcha = 6001;
inline constexpr int SifraMagacinaU = 100;
