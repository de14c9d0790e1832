// Screen 1's zoom buttons with their repeat, the magnification box, the five
// scan speeds and the image-size items of the main window.

#include <QAction>
#include <QEvent>
#include <QLoggingCategory>
#include <QMenu>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ShellTools.h"
#include "foundation/windows/SideStrip.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemButtons.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "shell/toolwin/MagSelectDlg.h"
#include "shell/strips/scan/MagRepeat.h"

namespace
{
// The box's list opens on a press and closes when the box loses the focus;
// with field-of-view table B the press opens the table dialog instead.
class MagBoxFilter : public QObject
{
public:
    explicit MagBoxFilter(TForm_KyrMain* form)
        : QObject(form)
        , form_(form)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isEnabled()) {
            form_->CbBox_MagDropDown(watched);
            // With table B the dialog takes the place of the list.
            return form_->ModelTableB;
        }
        if (event->type() == QEvent::FocusOut)
            form_->CbBox_MagExit(watched);
        return QObject::eventFilter(watched, event);
    }

private:
    TForm_KyrMain* form_;
};

} // namespace

void TForm_KyrMain::CreateStripHandlers()
{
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
    CbBox_Mag->installEventFilter(new MagBoxFilter(this));
    for (int i = 0; i < 5; ++i)
        SpeedButton(i)->OnClick = [this](QObject* s) { RdGroup_ScanSpeedClick(s); };
    PopupScanSize = new QMenu(this);
    PopupScanSize->setObjectName(QStringLiteral("PopupScanSize"));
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
    MenuRemoteCtrl->menuAction()->setVisible(false);
    MenuRemoteOn = MenuRemoteCtrl->addAction(QStringLiteral("ON"));
    MenuRemoteOn->setObjectName(QStringLiteral("MenuRemoteOn"));
    MenuRemoteOff = MenuRemoteCtrl->addAction(QStringLiteral("OFF"));
    MenuRemoteOff->setObjectName(QStringLiteral("MenuRemoteOff"));
    for (QAction* a : { MenuRemoteOn, MenuRemoteOff })
        connect(a, &QAction::triggered, this, [this, a] { RemoteCtrlSwitchClick(a); });
    connect(PopupScanSize, &QMenu::aboutToShow, this, [this] { PopupScanSizePopup(PopupScanSize); });
    for (int i = 0; i < 9; ++i)
        IonConditionButton(i)->OnClick = [this](QObject* s) { SPB_ScanClick(s); };
    for (bool aType : { false, true }) {
        for (int i = 1; i <= kSemButtons; ++i) {
            if (TKyrBtn* b = SemButton(this, i, aType))
                b->OnClick = [this](QObject* s) { ChangeBeamConditionForSEM(s); };
        }
    }
}

void TForm_KyrMain::AttachStripPopups()
{
    if (Panel_ImageTool) {
        Panel_ImageTool->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(Panel_ImageTool, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupScanSize->popup(Panel_ImageTool->mapToGlobal(at)); });
    }
    // The beam-condition area: the SEM groups on it open the adjust menu too.
    optadj::AttachPopup(Panel_ImageCond, PopupMenuOptAdj, [this](QWidget* source) { PopupMenuOptAdjPopup(source); });
}

void TForm_KyrMain::UpdateMagCombo()
{
    if (ScreenManager && CbBox_Mag)
        CbBox_Mag->setItemIndex(ScreenManager->GetMagIndex(1));
    if (EyeDown())
        UpdateImageInfo();
}

namespace
{
void stopRepeat(TForm_KyrMain& f)
{
    magrepeat::Stop(f, 1, ScreenManager && f.AppForm && ScreenManager->IsScanningOfForm(f.AppForm));
}
} // namespace

void TForm_KyrMain::SPB_MagUpMouseDown(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == TMouseButton::mbLeft)
        magrepeat::Start(*this, true);
}

void TForm_KyrMain::SPB_MagdownMouseDown(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == TMouseButton::mbLeft)
        magrepeat::Start(*this, false);
}

void TForm_KyrMain::SPB_MagUpMouseUp(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == TMouseButton::mbLeft)
        stopRepeat(*this);
}

void TForm_KyrMain::SPB_MagdownMouseUp(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button == TMouseButton::mbLeft)
        stopRepeat(*this);
}

// The zoom buttons are plain push buttons here: they never stay down, so
// the filter's press and release only run the handlers.
void TForm_KyrMain::MagUpPress(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    SPB_MagUpMouseDown(SPB_MagUp, Button, Shift, X, Y);
}

void TForm_KyrMain::MagUpRelease(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    SPB_MagUpMouseUp(SPB_MagUp, Button, Shift, X, Y);
}

void TForm_KyrMain::MagDownPress(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    SPB_MagdownMouseDown(SPB_Magdown, Button, Shift, X, Y);
}

void TForm_KyrMain::MagDownRelease(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    SPB_MagdownMouseUp(SPB_Magdown, Button, Shift, X, Y);
}

void TForm_KyrMain::Timer_MagCtrlTimer()
{
    magrepeat::Tick(*this);
}

void TForm_KyrMain::CbBox_MagDropDown(QObject*)
{
    if (ModelTableB) {
        // The magnification is chosen in the field-of-view table instead of
        // the list; the dialog stands at the desktop's right edge.
        if (MagSelectDlg)
            MagSelectDlg->ShowFor(true);
        return;
    }
    MagListDropped = true;
}

void TForm_KyrMain::CbBox_MagChange(QObject*)
{
    MagListDropped = false;
    stripzoom::TakeListChoice(*this, 1, ModelTableB);
}

void TForm_KyrMain::CbBox_MagExit(QObject*)
{
    MagListDropped = false;
}

void TForm_KyrMain::RdGroup_ScanSpeedClick(QObject* Sender)
{
    const int speed = stripzoom::SpeedOf(*this, Sender);
    if (speed < 0 || !ScreenManager)
        return;
    ScreenManager->SetScanSpeed(1, static_cast<uint8_t>(speed));

    auto* photo = findChild<TSpeedButton*>(QStringLiteral("SPB_PhotoScanA"));
    if (photo && photo->Down() && !(FormPreScanProperty && FormPreScanProperty->IsPreScanRunning())) {
        // The speed change ends the photo scan.
        photo->setDown(false);
        photo->Click();
    }

    if (!AppForm || !ScreenManager->IsScanningOfForm(AppForm))
        return;
    // Screen 0 scanning the same beam owns the hardware's speed: screen 1
    // stays as it is.
    const bool sameBeam = ScreenManager->GetBeamKind(0) == ScreenManager->GetBeamKind(1);
    const bool sideLive = SideLiveImageOn();
    if (!sameBeam || !sideLive)
        StartScreenScan(true);
}

void TForm_KyrMain::PopupScanSizePopup(QObject*)
{
    for (QAction* a : { Menu250, Menu500, Menu800 })
        a->setEnabled(false);
    const bool remote = KyrSysInfo && KyrSysInfo->GetUserLevel() >= 3;
    MenuRemoteCtrl->menuAction()->setVisible(remote);
    MenuRemoteCtrl->menuAction()->setEnabled(remote);
    if (!AppScanControl)
        return;
    // The picture's own width: a control that shows its picture scaled to a
    // narrow room still scans it whole.
    const int width = PictureSizeOf(AppScanControl).width();
    Menu250->setEnabled(width >= 250);
    Menu500->setEnabled(width >= 500);
    Menu800->setEnabled(width >= 800);
}

void TForm_KyrMain::RemoteCtrlSwitchClick(QObject*)
{
    const bool scanning = ScreenManager && AppForm && ScreenManager->IsScanningOfForm(AppForm);
    if (EyeDown() || scanning) {
        SPB_Eye->setDown(false);
        SPB_EyeClick(SPB_Eye);
    }
}

void TForm_KyrMain::SPB_ImageSizeChangelClick(QObject* Sender)
{
    stripzoom::SetScanAreaOf(1, Sender, Menu800, Menu500, Menu250);
    // The reduced scan comes on through its own button, which runs with the
    // size item as sender.
    if (auto* reduce = findChild<TSpeedButton*>(QStringLiteral("SPB_ReduceScan"))) {
        reduce->setDown(true);
        if (reduce->OnClick)
            reduce->OnClick(Sender);
    }
}
