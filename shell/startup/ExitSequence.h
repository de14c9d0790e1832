#pragma once
// The end of the run once the message loop has ended, by the operator's Exit
// or by a stop signal: every worker is asked to stop and joined before
// anything it uses is freed, then the A-type column's CAN link is given up,
// then the windows are freed. The order:
//   1. gas: the gas panel's workers (monitor, degassing, line evacuation),
//      then the maintenance window's (degassing, evacuation, monitor);
//   2. source: the field-emission source's workers (start, shutdown,
//      acceleration);
//   3. robot: the robot loader's load and unload sequences;
//   4. scan: every scan control's scan ended;
//   5. peers: the CAD session's listening socket and connection closed;
//   6. the CAN link given up (a worker that still held it would keep it);
//   7. the windows freed, newest first.

// Steps 1 to 5.
void StopAndJoinWorkers();
// Steps 1 to 7.
void EndRun();
