/*
 * Defines the single global pointer to the shared instrument link.
 */
#include "foundation/link/InstrumentLink.h"

// Null until start-up assigns it; check before earlier use.
TKyrCom* KyrCom = nullptr;
