#pragma once

#include <functional>

class QString;
class QWidget;

// Jobs of the program's windows that units below them set off: the start-up
// screen's link and login, the main window, the tilted ion column's panel.
// Each owner registers its jobs when the program loads (beside the job's own
// code); a job nobody registered does nothing. This keeps the foundation's
// dialogs and settings from including the windows' headers.
struct TShellCalls {
    // Start-up screen: reconnects the instrument link to a new address.
    std::function<void()> Reconnect;
    // Start-up screen: the connection question is answered with Cancel.
    std::function<void()> CancelConnect;
    // Start-up and main window: logs out and keeps the login shut until the
    // program restarts (the common data location is being moved).
    std::function<void()> LockOutForRestart;
    // Start-up screen: its vacuum panel shows the sub chamber or not.
    std::function<void(bool shown)> ShowSubChamber;
    // Main window: whether it is shown, and closing it (the program's exit).
    std::function<bool()> MainWindowShown;
    std::function<void()> CloseMainWindow;
    // Ion column: makes the tilted column's control panel as a window owned
    // by the given parent, once.
    std::function<void(QWidget* parent)> MakeSecondFIBPanel;
    // Splash: a line telling how far a long step of the start has come
    // (set while the splash is up).
    std::function<void(const QString& text)> ShowStartProgress;
};

[[nodiscard]] TShellCalls& ShellCalls();
