#pragma once
// The start-up window. So far it holds what the configuration windows and
// small dialogs need of it: the login button (released, it logs the user
// out), the exit button (the system configuration's exit action), the
// reconnection that the network-address dialog asks for, and the two
// instrument panels: the ion-column control on top (other windows borrow it)
// and the vacuum panel below it.

#include "platform/vcl/Forms.h"

class TActiveIonCtrlX;
class TKyrBtn;
class TPanel;
class TVacuumFormX;
class TKyrCom;

// The GUI thread's instrument link, used by every window of the GUI thread;
// the start-up window builds it. nullptr until then.
extern TKyrCom* KyrCom;

class TStartupForm : public TForm
{
    Q_OBJECT
public:
    explicit TStartupForm(QWidget* parent = nullptr);

    TKyrBtn* BtnLogin;
    TKyrBtn* BtnExit;
    TPanel* Startupper;
    TActiveIonCtrlX* ActiveIonCtrlX1;
    TPanel* PnlVacBase;
    TVacuumFormX* VacuumFormX1;
    // "Power ON": down while the column power is on.
    TKyrBtn* BtnPowerOn;
    // A connection attempt is under way.
    bool ConnectPending = false;

    // Down: nothing yet (the login checks come with the start-up window);
    // up: the user is logged out.
    // Points the ion-column control at its controller and starts both panels.
    void FormCreate(QObject* Sender) override;
    void BtnLoginClick(QObject* Sender);
    void BtnExitClick(QObject* Sender);
    // Tells the GUI thread's instrument link to connect and marks the attempt.
    void Reconnect();
    // Switches the column supplies by the power button's new state
    // (StartupPower.cpp).
    void BtnPowerOnClick(QObject* Sender);

private:
    void createPowerButton();
};

extern TStartupForm* StartupForm;
