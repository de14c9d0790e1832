#pragma once
// The start-up window. So far it holds what the configuration windows and
// small dialogs need of it: the login button (released, it logs the user
// out), the exit button (the system configuration's exit action), the vacuum
// panel's sub-chamber switch, and the reconnection that the network-address
// dialog asks for.

#include "platform/vcl/Forms.h"

class TKyrBtn;

// The vacuum panel control; only its sub-chamber switch is used so far.
class TVacuumFormX : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool UseSubChamber = true;
};

class TStartupForm : public TForm
{
    Q_OBJECT
public:
    explicit TStartupForm(QWidget* parent = nullptr);

    TKyrBtn* BtnLogin;
    TKyrBtn* BtnExit;
    TVacuumFormX* VacuumFormX1;
    // A connection attempt is under way.
    bool ConnectPending = false;

    // Down: nothing yet (the login checks come with the start-up window);
    // up: the user is logged out.
    void BtnLoginClick(QObject* Sender);
    void BtnExitClick(QObject* Sender);
    // Tells the GUI thread's instrument link to connect and marks the attempt.
    void Reconnect();
};

extern TStartupForm* StartupForm;
