#pragma once
// Ending the program on a request from outside (SIGTERM, SIGINT, SIGHUP)
// whatever is open: every modal dialog and modal window is closed with its
// harmless answer, later ones are answered so at once without being shown,
// and the program's own orderly stop runs. The end is bounded: a program
// whose stop makes no progress for some seconds after the first request, or
// that receives a second one, ends at once.

#include <functional>

// Closes every modal dialog, input box and modal window open through the
// dialog service (each returns the answer that starts nothing: Cancel, else
// No, else OK, Abort, Ignore, Yes), and answers every later one so without
// showing it. Used once, on the way out.
void EndAllModals();
[[nodiscard]] bool AllModalsEnded();
// The answer a request with these buttons gets once the modals are ended.
[[nodiscard]] int StopAnswer(unsigned buttons);

// Installs the handlers. The first signal, at the next event of the GUI
// thread (also inside a modal's loop), ends the modals and then calls stop;
// from then on the process ends by itself once it has gone `boundSeconds`
// without progress: every wait of the clock that ends (Sleep,
// WaitWithMessages) counts as progress, so an orderly stop that goes
// through its steps is never cut off however many it has, while one that
// hangs is. A second signal ends the process at once. The exit status of a
// forced end is 128 + the signal's number.
void InstallStopSignals(std::function<void()> stop, int boundSeconds = 5);
// Told by the clock's waits: while a stop is under way, the bound starts
// again.
void NoteStopProgress();
// Told by the program once its orderly end is done (the message loop left,
// every worker joined, what they used freed): the bound stops counting, so
// the process's own exit (static destruction, the leak checker of a
// sanitized build) is never taken for a stop that hangs.
void StopBoundDone();
// Run by a forced end just before the process ends, from a signal handler:
// it may make async-signal-safe calls only (giving back the shared-memory
// names the process made).
void SetForcedEndCleanup(void (*cleanup)());
// Whether a stop was requested (the first signal arrived).
[[nodiscard]] bool StopRequested();
