#pragma once
// `kyr --set-service-password`: the engineer's way to set the service
// login's password at the terminal, also when the setting was damaged or
// lost (the login then refuses the service engineer until it is set). The
// word is asked twice without echo; its salted hash goes into
// "AccessCtrl.ini" of the common data location, a damaged file being kept
// beside as "AccessCtrl.ini.bad" with what could be read of it carried over.

#include <cstdio>

#include <QString>

// Runs the command: prompts and answers go to `out`, the two entries are read
// as lines from `in` (echo switched off while `in` is a terminal). The exit
// status: 0 set, 1 the setting could not be written, 2 the entries were
// refused (empty, too short or different).
[[nodiscard]] int RunSetServicePasswordCommand(std::FILE* in, std::FILE* out);

// The common data location the command writes into: "KyrSysInfo.ini" of
// the root's "Data" names it, else it is "<root>/Data".
[[nodiscard]] QString ServicePasswordHomeFolder();
