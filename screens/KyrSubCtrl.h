#pragma once
// The dial selector ("Dial Selector"): the operation panel's one set of dials
// (brightness, contrast, focus) acts on whichever beam the scan and signal
// chain serves. Its two buttons switch the chain to the ion or the electron
// beam and make a screen showing that beam the active one; a timer keeps the
// buttons in step with the chain when another window switches it, and keeps
// the selector beside the side panel, clear of its title (version and date).

#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/vcl/Forms.h"

class TKyrBtn;
class TKyrGroupBox;
class TTimer;

class TForm_KyrSubCtrl : public TForm
{
    Q_OBJECT
public:
    explicit TForm_KyrSubCtrl(QWidget* parent = nullptr);

    TKyrGroupBox* KyrGroupBoxOperationMode;
    TKyrBtn* KyrBtn_EB;
    TKyrBtn* KyrBtn_FIB;
    TTimer* TimerMonitBeamCtrlMode;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    // KyrBtn_FIB switches the chain to the ion beam, KyrBtn_EB to the
    // electron beam, unless it serves that beam already. A chain that does
    // not switch leaves the button of the beam it serves down.
    void KyrBtnChangeBeamCtrlClick(QObject* Sender);
    // 0 as KyrBtn_FIB pressed, 1 as KyrBtn_EB pressed; other values nothing.
    void SelectDialBeam(int beam);
    void TimerMonitBeamCtrlModeTimer();
    // Where a selector of the given size stands by a side panel with that
    // frame on that monitor: under the panel, left-aligned, where the
    // monitor has room below it; otherwise beside the panel's top, on the
    // side toward the monitor's middle. Never over the panel.
    [[nodiscard]] static QPoint PlaceBySidePanel(const QRect& panel, const QRect& monitor, const QSize& size);

private:
    // Activates a screen that shows the beam (0 ion, 1 electron).
    void activateScreenOf(int beam);
    void showMode(int mode);
    // Moves the selector to its place by the side panel when it is elsewhere.
    void followSidePanel();
};

extern TForm_KyrSubCtrl* Form_KyrSubCtrl;
