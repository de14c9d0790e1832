// The CAD navigation peer, built into the tests so that they can run it on a
// thread of their own and look into its record.
#include "tools/peers/cad_nav_sim/CadNavPeer.cpp"
