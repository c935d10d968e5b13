/* What the engine and the door library (espera.c) agree on. Plain C: the
 * library is built without the C++ runtime. */
#ifndef BRIVEL_ESPERA_H
#define BRIVEL_ESPERA_H

/* Names the descriptor number of the socket the held program waits on. */
#define ESPERA_VARIAVEL "BRIVEL_ESPERA_FD"

/* The last argument a held probe starts with, replaced by the real one when
 * it is released. Nothing can exist below /dev/null, so a probe that was not
 * held (the library not loaded) fails on it at once and reports nothing. */
#define ESPERA_MARCADOR "file:/dev/null/brivel-espera"

#endif
