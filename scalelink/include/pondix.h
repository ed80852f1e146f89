#pragma once
// Pondix: reads one weight (kilograms) from the serial scale configured in MER_DEF_PORT.
//
// Every call blocks the calling (user-interface) thread while its reading window is shown, opens its
// own database connection "T_QUOZ" and the scale's serial port, and closes all of them before it
// returns. Calls must come from the thread that runs the application's event loop.

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(PONDIX_BUILDING)
#define PONDIX_EXPORT __attribute__((visibility("default")))
#else
#define PONDIX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Reads the scale "VAGA_OD". Both arguments are accepted for compatibility and not used.
PONDIX_EXPORT double MerenjeTezine(int sifra, void *connection);

// Reads the scale whose VAGA is `vaga` (8-bit text). The first and last arguments are not used.
PONDIX_EXPORT double MerenjeTezineVaga(int sifra, const char *vaga, void *connection);

// Opens and closes serial port `port` at `brzina` baud with `dataBits` data bits and 1 stop bit; with
// a port number of 0 or less it only closes. `unused` is not read. Returns false when the port could
// not be opened, true otherwise.
PONDIX_EXPORT bool SetCommPort(int port, int brzina, int32_t unused, int dataBits);

#ifdef __cplusplus
}
#endif
