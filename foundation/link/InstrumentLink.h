#pragma once

// The GUI thread's instrument link: made and connected by the start-up
// screen, used by every area that talks to the instrument. Areas include
// this header (and foundation/link/KyrCom.h for the calls), never the
// start-up window's.

class TKyrCom;

extern TKyrCom* KyrCom;
