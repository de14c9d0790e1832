// Screen 0's zoom buttons with their repeat, the magnification box, the five
// scan speeds, the image sizes and the reduced scan of the side panel. The
// zoom step itself is the one both strips share (TScreenTools::StepMagIndex).

#include <algorithm>

#include <QAction>
#include <QEvent>
#include <QMenu>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "screens/KYRDragLine.h"
#include "screens/ScreenCtrl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/strips/scan/ImageTools.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "shell/toolwin/MagSelectDlg.h"
#include "shell/strips/scan/MagRepeat.h"

namespace
{

// The box's list opens on a press and closes when the box loses the focus.
class SubMagBoxFilter : public QObject
{
public:
    // The form is both the filter's QObject parent and its target, so the filter is deleted with
    // the form and form_ stays valid for as long as the filter lives.
    explicit SubMagBoxFilter(TForm_KyrMainSub* form)
        : QObject(form)
        , form_(form)
    {
    }

protected:
    // Turns two raw events of the box into the form's drop-down and exit handlers. A press on a
    // disabled box is ignored, since its list cannot open. The isWidgetType test must come before
    // the static_cast, which checks nothing itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isEnabled())
            form_->CbBox_MagDropDown(watched);
        else if (event->type() == QEvent::FocusOut)
            form_->CbBox_MagExit(watched);
        // The base class answers false, so the box still receives the press or the focus change
        // and handles it as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    TForm_KyrMainSub* form_;
};

// The pointers are tested before IsScanning is called, so a side panel that is not fully set up
// counts as not scanning.
bool screen0Scanning(const TForm_KyrMainSub& f)
{
    return ScreenManager && f.AppForm && f.AppScanControl && ScreenManager->IsScanning(imagetools::ScreenOfTools(f));
}
} // namespace

// Wires the strip's existing controls to their handlers and builds the size menu. The zoom
// buttons, the timer and the box are used without a null test, so they must exist before this
// runs.
void TForm_KyrMainSub::CreateZoomControls()
{
    CreateReduceScanButton(Sheet_ImageCtrl ? static_cast<QWidget*>(Sheet_ImageCtrl) : this);

    // Press and release are taken separately instead of a click, because the zoom repeats from the
    // one to the other: the press starts it, Timer_MagCtrl drives it and the release stops it.
    SPB_MagUp->OnMouseDown = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        SPB_MagUpMouseDown(s, b, m, x, y);
    };
    SPB_MagUp->OnMouseUp = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        SPB_MagUpMouseUp(s, b, m, x, y);
    };
    SPB_Magdown->OnMouseDown = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        SPB_MagdownMouseDown(s, b, m, x, y);
    };
    SPB_Magdown->OnMouseUp = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        SPB_MagdownMouseUp(s, b, m, x, y);
    };
    Timer_MagCtrl->OnTimer = [this] { Timer_MagCtrlTimer(); };
    CbBox_Mag->OnChange = [this](QObject* s) { CbBox_MagChange(s); };
    CbBox_Mag->installEventFilter(new SubMagBoxFilter(this));
    // The five speed buttons share one handler, which finds the speed from the sender.
    for (int i = 0; i < 5; ++i)
        SpeedButton(i)->OnClick = [this](QObject* s) { RdGroup_ScanSpeedClick(s); };

    PopupScanSize = new QMenu(this);
    PopupScanSize->setObjectName(QStringLiteral("PopupScanSize"));
    // The addresses of the members are listed, so the loop below can fill Menu250, Menu500 and
    // Menu800 themselves. The three arrays must keep the same order, or a caption would end up on
    // another size's action.
    QAction** items[3] = { &Menu250, &Menu500, &Menu800 };
    const char* names[3] = { "Menu250", "Menu500", "Menu800" };
    const char* captions[3] = { " 250x250", " 500x500", " 800x800" };
    for (int i = 0; i < 3; ++i) {
        QAction* a = PopupScanSize->addAction(QLatin1String(captions[i]));
        a->setObjectName(QLatin1String(names[i]));
        connect(a, &QAction::triggered, this, [this, a] { SPB_ImageSizeChangelClick(a); });
        *items[i] = a;
    }
    MenuRemoteCtrl = PopupScanSize->addMenu(QStringLiteral("Remote Control"));
    MenuRemoteCtrl->setObjectName(QStringLiteral("MenuRemoteCtrl"));
    // Hidden from the start; PopupScanSizePopup decides at each opening whether the user's level
    // shows it.
    MenuRemoteCtrl->menuAction()->setVisible(false);
    MenuRemoteOn = MenuRemoteCtrl->addAction(QStringLiteral("ON"));
    MenuRemoteOn->setObjectName(QStringLiteral("MenuRemoteOn"));
    MenuRemoteOff = MenuRemoteCtrl->addAction(QStringLiteral("OFF"));
    MenuRemoteOff->setObjectName(QStringLiteral("MenuRemoteOff"));
    for (QAction* a : { MenuRemoteOn, MenuRemoteOff })
        connect(a, &QAction::triggered, this, [this, a] { RemoteCtrlSwitchClick(a); });
    // The signal comes just before the menu appears, so the entries are enabled for the picture as
    // it is at that moment.
    connect(PopupScanSize, &QMenu::aboutToShow, this, [this] { PopupScanSizePopup(PopupScanSize); });
    if (Panel_ImageTool) {
        // With this policy Qt sends customContextMenuRequested instead of opening a menu itself.
        // The position arrives in the panel's coordinates, while popup wants screen coordinates,
        // hence mapToGlobal.
        Panel_ImageTool->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(Panel_ImageTool, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupScanSize->popup(Panel_ImageTool->mapToGlobal(at)); });
    }
}

void TForm_KyrMainSub::ShowMagIndex()
{
    magrepeat::ShowIndex(*this);
}

// Only the left button starts the repeat; the release handler makes the same test, so other
// buttons neither start nor stop it.
void TForm_KyrMainSub::SPB_MagUpMouseDown(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == TMouseButton::mbLeft)
        magrepeat::Start(*this, true);
}

void TForm_KyrMainSub::SPB_MagdownMouseDown(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == TMouseButton::mbLeft)
        magrepeat::Start(*this, false);
}

namespace
{
// The scanning state is read at the release, not at the press, so Stop acts on what screen 0 is
// doing when the stepping ends.
void stopRepeat(TForm_KyrMainSub& f)
{
    magrepeat::Stop(f, 0, screen0Scanning(f));
}
} // namespace

void TForm_KyrMainSub::SPB_MagUpMouseUp(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == TMouseButton::mbLeft)
        stopRepeat(*this);
}

void TForm_KyrMainSub::SPB_MagdownMouseUp(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == TMouseButton::mbLeft)
        stopRepeat(*this);
}

// Lets other code press the zoom button: the call takes the same path as a real press, with
// SPB_MagUp as the sender. Each press needs its MagUpRelease, which ends the repeat.
void TForm_KyrMainSub::MagUpPress(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    SPB_MagUpMouseDown(SPB_MagUp, Button, Shift, X, Y);
}

void TForm_KyrMainSub::MagUpRelease(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    SPB_MagUpMouseUp(SPB_MagUp, Button, Shift, X, Y);
}

void TForm_KyrMainSub::MagDownPress(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    SPB_MagdownMouseDown(SPB_Magdown, Button, Shift, X, Y);
}

void TForm_KyrMainSub::MagDownRelease(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    SPB_MagdownMouseUp(SPB_Magdown, Button, Shift, X, Y);
}

void TForm_KyrMainSub::Timer_MagCtrlTimer()
{
    magrepeat::Tick(*this);
}

// With model table B the selection dialog takes the place of the list, so the method leaves before
// MagListDropped is set. Otherwise the flag is set only when screen 0 shows the electron or the
// ion beam.
void TForm_KyrMainSub::CbBox_MagDropDown(QObject*)
{
    if (Form_KyrMain && Form_KyrMain->ModelTableB) {
        if (MagSelectDlg)
            MagSelectDlg->ShowFor(false);
        return;
    }
    if (ScreenManager) {
        const uint8_t kind = ScreenManager->GetBeamKind(0);
        if (kind == beamkind::Eb || kind == beamkind::Fib)
            MagListDropped = true;
    }
}

void TForm_KyrMainSub::CbBox_MagChange(QObject*)
{
    // Cleared before the choice is taken, so the list already counts as closed while
    // TakeListChoice works on the form.
    MagListDropped = false;
    stripzoom::TakeListChoice(*this, 0, Form_KyrMain && Form_KyrMain->ModelTableB);
}

void TForm_KyrMainSub::CbBox_MagExit(QObject*)
{
    MagListDropped = false;
}

// Sets the speed of screen 0, ends a photo scan that is on, and restarts a running scan unless
// screen 1 is live on the same beam. A sender that is none of the speed buttons gives a negative
// number and changes nothing.
void TForm_KyrMainSub::RdGroup_ScanSpeedClick(QObject* Sender)
{
    const int speed = stripzoom::SpeedOf(*this, Sender);
    if (speed < 0 || !ScreenManager)
        return;
    ScreenManager->SetScanSpeed(0, static_cast<uint8_t>(speed));

    if (SPB_PhotoScanA && SPB_PhotoScanA->Down() && !(FormPreScanProperty && FormPreScanProperty->IsPreScanRunning())) {
        // The speed change ends the photo scan.
        SPB_PhotoScanA->setDown(false);
        // setDown only changes the look of the button, so its handler is called by hand to end the
        // scan. During a prescan this whole step is left out.
        SPB_PhotoScanAClick(SPB_PhotoScanA);
    }

    if (!screen0Scanning(*this))
        return;
    // Screen 1 live on the same beam owns the hardware's speed: screen 0
    // stays as it is.
    const bool sameBeam = ScreenManager->GetBeamKind(0) == ScreenManager->GetBeamKind(1);
    // Example: both screens on the electron beam and screen 1's eye down gives no restart. With
    // the ion beam on screen 0, or with the eye up, the scan starts again.
    const bool mainLive = Form_KyrMain && Form_KyrMain->EyeDown();
    if (!sameBeam || !mainLive)
        StartScreenScan(true);
}

void TForm_KyrMainSub::PopupScanSizePopup(QObject*)
{
    // All sizes are disabled first, so they stay disabled when there is no scan control to
    // measure.
    for (QAction* a : { Menu250, Menu500, Menu800 }) {
        if (a)
            a->setEnabled(false);
    }
    if (MenuRemoteCtrl) {
        const bool remote = KyrSysInfo && KyrSysInfo->GetUserLevel() >= 3;
        MenuRemoteCtrl->menuAction()->setVisible(remote);
        MenuRemoteCtrl->menuAction()->setEnabled(remote);
    }
    if (!AppScanControl)
        return;
    // The picture's own width: a control that shows its picture scaled to a
    // narrow room still scans it whole.
    const int width = PictureSizeOf(AppScanControl).width();
    // A size is offered only if it fits the width: a picture 640 wide enables 250 and 500 but not
    // 800.
    Menu250->setEnabled(width >= 250);
    Menu500->setEnabled(width >= 500);
    Menu800->setEnabled(width >= 800);
}

void TForm_KyrMainSub::RemoteCtrlSwitchClick(QObject*)
{
    if (EyeDown() || screen0Scanning(*this)) {
        // The eye is released and its handler run by hand, so the live picture ends just as if the
        // operator had clicked the button.
        SPB_Eye->setDown(false);
        SPB_EyeClick(SPB_Eye);
    }
}

// The area is chosen before the reduced scan is switched on, so that the scan starts with the new
// size. The menu actions are passed from the largest to the smallest.
void TForm_KyrMainSub::SPB_ImageSizeChangelClick(QObject* Sender)
{
    stripzoom::SetScanAreaOf(0, Sender, Menu800, Menu500, Menu250);
    SPB_ReduceScan->setDown(true);
    SPB_ReduceScanClick(SPB_ReduceScan);
}

