// The robot controllers' peer, built into the tests so that they can run it
// on a thread of their own and look into its record.
#include "tools/peers/wafer_robot_sim/WaferRobotPeer.cpp"
