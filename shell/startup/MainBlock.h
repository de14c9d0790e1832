#pragma once
// The start-up of the program between the single-instance check and the
// message loop: the splash on the last monitor, every window of the window
// list created once and hidden in its order while the splash announces it,
// then the error-message store, the splash freed, and the two main windows
// marked as started. Until that mark both main windows drop hardware events
// and tool actions.

#include <functional>

#include <QString>

// Told of each change of the splash: its status text and its gauge.
using SplashObserver = std::function<void(const QString& text, int gauge)>;

// The gauge after window k of the list: (100 * k) div 150.
[[nodiscard]] int SplashGaugeAfter(int windowsCreated);

// The text after the last window.
inline constexpr const char* kSplashFinalText = "Initializing... Image Capture Board";

// Runs the start-up. A failure while a window is created or while the error
// store opens is raised again after the splash has been freed; the main
// windows are then not marked as started.
void CreateApplicationWindows(const SplashObserver& observer = {});

// Runs CreateApplicationWindows. A failure is told on stderr and in a
// message window naming what failed (the start-up has no other window left
// to show it), and gives false; the caller then frees the windows and ends.
[[nodiscard]] bool CreateApplicationWindowsOrTell(const SplashObserver& observer = {});

// The program's answer to a stop from outside (SIGTERM, SIGINT, SIGHUP; its
// modals are already answered): the same orderly close as the start-up
// screen's Exit, unless an exit is under way already; then the message
// loop ends. During the start-up (the main window not shown yet) only the
// loop's end is asked for: the start finishes with every question answered
// at once and the program then frees its windows.
void StopProgramInOrder();

// What a later start of the program asks of this one: the window titled
// "KYR Controller" comes to the foreground; without one, the main window
// stands for the application, and before it is shown the splash does.
void BringApplicationForward();
