// The microscope simulator's peer, built into the tests that talk to it
// over a pseudo-terminal.
#include "tools/om_sim/OmSimPeer.cpp"
