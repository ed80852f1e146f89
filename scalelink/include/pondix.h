#pragma once
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
double MerenjeTezine(int sifra, void *connection);
double MerenjeTezineVaga(int sifra, const char *vaga, void *connection);
int SetCommPort(int port, int brzina, int32_t bitovi, int stopBitovi);
#ifdef __cplusplus
}
#endif
