#pragma once

// The machine's installed options and access switches. The main window reads
// them at start-up and owns them (its Option and AccessCtrl are these two);
// every other area asks here, never through the main window's header.

class TAccessCtrl;
class TOption;

extern TOption* KyrOption;
extern TAccessCtrl* KyrAccessCtrl;

// Whether the options are read and hold the named option.
[[nodiscard]] bool MainHasOption(const char* name);
// Whether the access switches are read and the named one is on.
[[nodiscard]] bool AccessSwitchOn(const char* name);
