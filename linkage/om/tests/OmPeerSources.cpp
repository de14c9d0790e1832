// The microscope simulator's peer, built into the tests that talk to it
// over a pseudo-terminal.
#include "tools/peers/om_sim/OmSimPeer.cpp"
