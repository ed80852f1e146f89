#include "pondix.h"

extern "C" {
double MerenjeTezine(int, void *) { return 0; }
double MerenjeTezineVaga(int, const char *, void *) { return 0; }
int SetCommPort(int, int, int32_t, int) { return 1; }
}
