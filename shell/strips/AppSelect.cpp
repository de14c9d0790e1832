#include "maintenance/mainte/MainteApp.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/AutoProcWindow.h"
#include "platform/vcl/FrontWindow.h"
#include "shell/strips/AppSelect.h"
#include "shell/strips/AppControls.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/RoomFit.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/ProcessViewRoom.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "screens/view/PictureWindowFit.h"
#include "linkage/window/LinkageForm.h"
#include "measure/MeasureMainForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/StripControls.h"
#include "shell/startup/StartupMainForm.h"
#include "maintenance/service/ServiceMain.h"


namespace appsel
{

namespace
{
constexpr int kWideMonitor = 1280;

// The application buttons and windows by index; the side panel has no
// measure button.
constexpr const char* kButtons[] = { "SPB_StartupSp", "SPB_Linkage", "SPB_Factory", "SPB_Image", "SPB_Mainte",
    "SPB_Service", "SPB_Measure" };
constexpr const char* kWindows[] = { "StartupForm", "FormLinkageApp", "FactoryForm", "ViewForm", "MainteForm",
    "Form_Service", "MeasureForm" };

constexpr AppTraits kTraits[2] = {
    // Screen 0, the side panel.
    { .screen = 0,
        .plainOnSecondMonitor = false,
        .plainAt1280 = true,
        .startupIgnoresCtrl = false,
        .imageCtrlOnlyFromOwnButton = true,
        .otherEnabled = { kStartup, kProcessView, kImage, kMainte, kService },
        .otherLinkageNeedsSingleFib = true,
        .measureGrabsCamera = false,
        .stageRotationNeedsSingleFib = false,
        .gatesWaitForProcessing = true,
        .enablesOtherBeamButtons = true,
        .startupPanel = "StartBaseRight",
        .startupPanelFollowsProcessing = false,
        .processViewFreesBeam = true,
        .ionColumnStaysNeedsTwoMonitors = false },
    // Screen 1, the main window.
    { .screen = 1,
        .plainOnSecondMonitor = true,
        .plainAt1280 = false,
        .startupIgnoresCtrl = true,
        .imageCtrlOnlyFromOwnButton = false,
        .otherEnabled = { kStartup, kLinkage, kImage, kMainte, kService },
        .otherLinkageNeedsSingleFib = false,
        .measureGrabsCamera = true,
        .stageRotationNeedsSingleFib = true,
        .gatesWaitForProcessing = false,
        .enablesOtherBeamButtons = true,
        .startupPanel = "PnlLoginCtrl",
        .startupPanelFollowsProcessing = true,
        .processViewFreesBeam = false,
        .ionColumnStaysNeedsTwoMonitors = true },
};

QWidget* windowOf(TScreenTools& tools)
{
    return dynamic_cast<QWidget*>(&tools);
}

int otherScreen(int screen)
{
    return screen == 0 ? 1 : 0;
}

TSpeedButton* appButton(QWidget* window, int index)
{
    return index >= 0 && index < 7 ? control<TSpeedButton>(window, kButtons[index]) : nullptr;
}

uint8_t beamKindOf(int screen)
{
    return ScreenManager ? ScreenManager->RecordOf(screen)->BeamKind : beamkind::Fib;
}

bool sameBeamOnBothScreens()
{
    return beamKindOf(0) == beamKindOf(1);
}

bool processing()
{
    return ProcessViewProcessing();
}

// Re-applies the stored place and size while the window is locked. The
// lock obeys flags of its own, or the window's own MoveLocked and SizeLocked
// where the window keeps them (the two strips).
class MoveLock : public QObject
{
public:
    explicit MoveLock(QWidget* window)
        : QObject(window)
        , window_(window)
    {
        setObjectName(QStringLiteral("appsel_MoveLock"));
        window->installEventFilter(this);
    }
    bool* moveLocked = &ownLocked_;
    bool* sizeLocked = &ownLocked_;
    QPoint pos;
    QSize size;
    void setLocked(bool on)
    {
        *moveLocked = on;
        *sizeLocked = on;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && !applying_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            applying_ = true;
            if (*moveLocked && window_->pos() != pos)
                window_->move(pos);
            if (*sizeLocked && window_->size() != size)
                window_->resize(size);
            applying_ = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    bool ownLocked_ = false;
    bool applying_ = false;
};

MoveLock* lockOf(const QWidget* window)
{
    return window ? window->findChild<MoveLock*>(QStringLiteral("appsel_MoveLock"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void clickDown(TSpeedButton* b, QObject* sender)
{
    if (!b)
        return;
    b->setDown(true);
    if (b->OnClick)
        b->OnClick(sender);
}

void releaseAndClick(TSpeedButton* b)
{
    if (!b || !b->Down())
        return;
    b->setDown(false);
    if (b->OnClick)
        b->OnClick(b);
}

void setEnabled(QWidget* window, const char* name, bool on)
{
    if (QWidget* w = control<QWidget>(window, name))
        w->setEnabled(on);
}

bool ticked(QWidget* window, const char* name)
{
    auto* box = control<QCheckBox>(window, name);
    return box && box->isChecked();
}

bool neutralizer()
{
    return MainHasOption("Charge Neutralizer") || MainHasOption("MSEM2 Neutralizer");
}

// The image objects of an application window.
struct AppObjects {
    TAxScanForm* scan = nullptr;
    TKYRDragLine* dragLine = nullptr;
    TKYRDispInfo* dispInfo = nullptr;
    TScratchPad* scratchPad = nullptr;
    TImageInfo* imageInfo = nullptr;
};

AppObjects objectsOf(int screen, uint8_t index, QWidget* window)
{
    AppObjects o;
    if (index == kStartup || !window)
        return o;
    if (index == kImage && screen == 1 && ViewForm) {
        o = { ViewForm->AxGenA1_org, ViewForm->DragLine, ViewForm->DispInfo, ViewForm->ScratchPad,
            ViewForm->ImageInfo.get() };
        return o;
    }
    if (index == kImage && screen == 0 && ViewFormSub) {
        o = { ViewFormSub->AxGenA1_org, ViewFormSub->FDragLine, ViewFormSub->FDispInfo, ViewFormSub->FScratchPad,
            ViewFormSub->FImageInfo.get() };
        return o;
    }
    if (index == kMeasure && MeasureForm) {
        o = { MeasureForm->AxGen_Measure, MeasureForm->DragLine, MeasureForm->DispInfo, nullptr, MeasureForm->ImageInfo };
        return o;
    }
    // The other application windows host at most one of each.
    o.scan = window->findChild<TAxScanForm*>();
    o.dragLine = window->findChild<TKYRDragLine*>();
    o.dispInfo = window->findChild<TKYRDispInfo*>();
    if (index == kLinkage && FormLinkageApp && window == FormLinkageApp)
        o.imageInfo = FormLinkageApp->ImageInfo.get();
    if (index == kProcessView) {
        o.scratchPad = window->findChild<TScratchPad*>();
        if (FactoryForm && window == FactoryForm)
            o.imageInfo = FactoryForm->FImageInfo.get();
    }
    return o;
}

// Which magnification list an application shows, and the list mode it sets
// (the start-up screen keeps the mode).
int magListModeOf(uint8_t index)
{
    switch (index) {
    case kProcessView:
    case kMeasure:
        return 2;
    case kStartup:
    case kImage:
        return 3;
    default:
        return 1;
    }
}

// The drag line's action style and cursor by mouse-action mode; false for
// a mode that leaves the line as it is (8, and 5 which the memo handles).
bool styleOf(uint8_t mode, TActionStyle& style, Qt::CursorShape& cursor)
{
    switch (mode) {
    case 0:
        style = TActionStyle::maDrag;
        cursor = Qt::PointingHandCursor;
        return true;
    case 1:
    case 2:
        style = TActionStyle::maDrag;
        cursor = Qt::ArrowCursor;
        return true;
    case 3:
    case 7:
        style = TActionStyle::maSinglePoint;
        cursor = Qt::ArrowCursor;
        return true;
    case 4:
        style = TActionStyle::maSquare;
        cursor = Qt::DragMoveCursor;
        return true;
    case 6:
        style = TActionStyle::maSinglePoint;
        cursor = Qt::UpArrowCursor;
        return true;
    case 9:
        style = TActionStyle::maSinglePoint;
        cursor = Qt::DragMoveCursor;
        return true;
    default:
        return false;
    }
}

// Turns the window's multi-operation pages to `to` (when `from` is the
// active page, or always without `from`) and runs the page-change handler.
void showPage(QWidget* window, const char* from, const char* to)
{
    auto* pages = control<TPageControl>(window, "PageCtrl_MultiOp");
    auto* target = control<TTabSheet>(window, to);
    if (!pages || !target)
        return;
    if (from ? pages->ActivePage() != control<TTabSheet>(window, from) : pages->ActivePage() == target)
        return;
    pages->setActivePage(target);
    if (pages->OnChange)
        pages->OnChange(window);
}

} // namespace

const AppTraits& TraitsOf(int screen)
{
    return kTraits[screen == 0 ? 0 : 1];
}

TScreenTools* ToolsOf(int screen)
{
    return screen == 0 ? static_cast<TScreenTools*>(Form_KyrMainSub) : static_cast<TScreenTools*>(Form_KyrMain);
}

std::optional<int> PlacedLeft(const QList<QRect>& monitors, const PlaceRequest& r)
{
    if (monitors.isEmpty())
        return std::nullopt;
    const AppTraits& t = TraitsOf(r.screen);
    bool ctrl = r.ctrl;
    if (t.imageCtrlOnlyFromOwnButton && r.index == kImage && !r.fromOwnImageButton)
        ctrl = false;
    if (monitors.size() >= 2) {
        if (t.startupIgnoresCtrl && r.index == kStartup)
            ctrl = false;
        const bool second = t.plainOnSecondMonitor != ctrl;
        return second ? monitors[1].left() : monitors[0].left() + r.panelWidth;
    }
    if (const std::optional<QRect> room = NarrowStripRoom(monitors)) {
        const bool right = t.plainAt1280 != ctrl;
        if (!right)
            return room->left();
        // A window wider than the room still keeps clear of the main strip.
        return std::max(room->left(), room->left() + room->width() - r.width);
    }
    if (monitors[0].width() > kWideMonitor) {
        const bool right = t.plainAt1280 != ctrl;
        return monitors[0].left() + (right ? kWideMonitor : 0);
    }
    return std::nullopt;
}

bool CtrlHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

void ReleaseMoveLock(QWidget* window)
{
    if (MoveLock* lock = lockOf(window))
        lock->setLocked(false);
}

namespace
{
MoveLock* ensureLock(QWidget* window)
{
    MoveLock* lock = lockOf(window);
    return lock ? lock : new MoveLock(window);
}

void storeAndLock(MoveLock* lock, const QWidget* window)
{
    lock->pos = window->pos();
    lock->size = window->size();
    lock->setLocked(true);
}
} // namespace

void PlaceAndLock(QWidget* window, std::optional<int> left)
{
    if (!window)
        return;
    MoveLock* lock = ensureLock(window);
    lock->setLocked(false);
    if (left)
        window->move(*left, window->y());
    storeAndLock(lock, window);
}

void PlaceAndLock(QWidget* window, const QRect& geometry, bool& moveLocked, bool& sizeLocked)
{
    if (!window)
        return;
    MoveLock* lock = ensureLock(window);
    lock->moveLocked = &moveLocked;
    lock->sizeLocked = &sizeLocked;
    lock->setLocked(false);
    window->setGeometry(geometry);
    storeAndLock(lock, window);
}

void FitToStripRoom(QWidget* window)
{
    const QList<QRect> monitors = Monitors();
    const std::optional<QRect> room = NarrowStripRoom(monitors);
    if (!window || !room || window == ViewForm || window == ViewFormSub)
        return;
    // A locked window would be put back to its size: it is fitted unlocked
    // and locked again at its new size.
    MoveLock* lock = lockOf(window);
    const bool locked = lock && *lock->moveLocked;
    if (lock)
        lock->setLocked(false);
    // The room holds the window's frame as well, where the window has one.
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize fitted = QSize(PictureWindowWidth(monitors), room->height()) - frame;
    // The process view shows its whole picture scaled beside its operation
    // panels rather than its picture's left part beside a scroll bar.
    if (window == FactoryForm)
        LayoutProcessViewForRoom(FactoryForm, fitted);
    FitWindowToRoom(window, fitted);
    if (locked)
        storeAndLock(lock, window);
}

bool IsMoveLocked(const QWidget* window)
{
    const MoveLock* lock = lockOf(window);
    return lock && *lock->moveLocked;
}

QWidget* AppWindowOf(int screen, int index)
{
    if (index == kImage)
        return screen == 0 ? static_cast<QWidget*>(ViewFormSub) : static_cast<QWidget*>(ViewForm);
    const char* name = index >= 0 && index < 7 ? kWindows[index] : kWindows[0];
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

TSpeedButton* AppButtonOf(int screen, int index)
{
    TScreenTools* tools = ToolsOf(screen);
    return tools ? appButton(windowOf(*tools), index) : nullptr;
}

namespace
{
// Places and locks an application window. The large views hold their place
// by a lock of their own as well, which would put them back: it is released
// while they are placed.
void placeWindow(QWidget* window, std::optional<int> left)
{
    if (window && window == ViewFormSub) {
        ViewFormSub->FLockPosition = false;
        PlaceAndLock(window, left);
        ViewFormSub->FLockPosition = true;
    } else if (window && window == ViewForm) {
        ViewForm->MoveLocked = 0;
        PlaceAndLock(window, left);
        ViewForm->MoveLocked = 1;
    } else {
        PlaceAndLock(window, left);
    }
}

// A large view takes the width of its screen's picture window. Narrower than
// its design, it shows its whole picture scaled to that width, and every mouse
// action on it goes through the scale, so that it keeps its size in the
// picture's pixels.
void fitPictureWindow(QWidget* window, int width)
{
    if (window->width() == width)
        return;
    // The window's design is square, as its picture is.
    const int height = width;
    ReleaseMoveLock(window);
    if (window == ViewFormSub) {
        ViewFormSub->FLockSize = false;
        window->resize(width, height);
        ViewFormSub->FLockSize = true;
    } else {
        window->setFixedSize(width, height);
    }
    picturefit::ScaleTo(window, width);
}

// On one monitor too narrow for both strips, a window a selection shows
// outside its screen's room (one that no placing click placed, such as the
// measure window) goes where a plain click would put it.
void keepInRoom(int screen, uint8_t index, QWidget* window)
{
    const QList<QRect> monitors = Monitors();
    const std::optional<QRect> room = NarrowStripRoom(monitors);
    if (!window || !room)
        return;
    FitToStripRoom(window);
    if (room->contains(window->frameGeometry()))
        return;
    PlaceRequest r;
    r.screen = screen;
    r.index = index;
    r.width = window->frameGeometry().width();
    placeWindow(window, PlacedLeft(monitors, r));
}

// Screen 0's start-up screen disables the start-up window's control area
// (vacuum, optics, high voltage, stage); the area is the start-up window's
// own again once screen 0 leaves it or screen 1 takes the start-up window.
void releaseStartupControlArea()
{
    if (StartupForm)
        if (QWidget* area = control<QWidget>(StartupForm, TraitsOf(0).startupPanel))
            TScreenManager::SetChildControlsEnabled(area, true);
}

// While a run goes on, the process view the other screen shows stays in
// front of a window this screen placed over part of it, so that its Pause
// and Start (the run's only abort) stay within reach.
void keepRunInFront(int screen, const QWidget* window)
{
    const TScreenTools* other = ToolsOf(otherScreen(screen));
    QWidget* view = other ? other->AppForm : nullptr;
    if (!window || !view || view == window || other->AppIndex != kProcessView || !view->isVisible())
        return;
    if ((processing() || AutoProcRunning()) && view->geometry().intersects(window->geometry()))
        view->raise();
}
} // namespace

void PlaceAndSelect(TScreenTools& tools, int screen, uint8_t index, QObject* sender)
{
    const QList<QRect> monitors = Monitors();
    QWidget* self = windowOf(tools);
    TScreenTools* other = ToolsOf(otherScreen(screen));
    PlaceRequest r;
    r.screen = screen;
    r.index = index;
    r.ctrl = CtrlHeld();
    r.fromOwnImageButton = sender == appButton(self, kImage);
    if (Form_KyrMainSub)
        r.panelWidth = screen == 0 ? Form_KyrMainSub->PanelOffset : Form_KyrMainSub->width();
    if (monitors.size() >= 2 && index != kImage && other) {
        // The window shows on the other screen: that screen goes to its large view first.
        QWidget* otherWindow = windowOf(*other);
        if (down(appButton(otherWindow, index))) {
            TSpeedButton* image = appButton(otherWindow, kImage);
            clickDown(image, image);
        }
    }
    QWidget* window = AppWindowOf(screen, index);
    if (window && (window == ViewForm || window == ViewFormSub))
        fitPictureWindow(window, PictureWindowWidth(monitors));
    else
        FitToStripRoom(window);
    if (window)
        r.width = window->frameGeometry().width();
    placeWindow(window, PlacedLeft(monitors, r));
    SelectApplication(tools, screen, index);
    // One wide screen holds the windows of both strips side by side, and a
    // window placed by one strip may cover the other's.
    BringToFront(AppWindowOf(screen, index));
    keepRunInFront(screen, window);
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void SyncOtherAppButtons(int screen, uint8_t index)
{
    const AppTraits& t = TraitsOf(screen);
    TScreenTools* other = ToolsOf(otherScreen(screen));
    QWidget* w = other ? windowOf(*other) : nullptr;
    if (!w)
        return;
    for (uint8_t i : t.otherEnabled)
        if (TSpeedButton* b = appButton(w, i))
            b->setEnabled(true);
    if (t.otherLinkageNeedsSingleFib)
        if (TSpeedButton* b = appButton(w, kLinkage))
            b->setEnabled(!IsSecondFIB());
    // The large view exists once per screen, and the side panel has no measure.
    if (index != kImage && index != kMeasure)
        if (TSpeedButton* b = appButton(w, index))
            b->setEnabled(false);
}

void ShowApplication(TScreenTools& tools, int screen, uint8_t index)
{
    QWidget* window = AppWindowOf(screen, index);
    QWidget* self = windowOf(tools);
    if (index == kMainte && MainteForm)
        MainteForm->EnterScreen(self);
    if (window)
        window->show();
    if (index == kProcessView)
        if (auto* timer = control<TTimer>(window, "Timer_GasGunMonit"))
            timer->setEnabled(true);
    DisableImageControls(tools, screen);
    const int mode = magListModeOf(index);
    if (tools.CbBox_Mag && Form_KyrMain)
        tools.CbBox_Mag->setItems(Form_KyrMain->MagListOf(mode));
    const AppObjects o = objectsOf(screen, index, window);
    if (index != kStartup) {
        EnableImageControls(tools, screen);
        tools.MagListMode = static_cast<uint8_t>(mode);
        bool mouse = true;
        if (index == kProcessView || index == kMeasure)
            if (auto* edit = control<TSpeedButton>(window, "SPB_EditOnOff"))
                mouse = !edit->Down();
        if (tools.RdGroup_MouseAction)
            tools.RdGroup_MouseAction->setEnabled(mouse);
    }
    tools.AppForm = window;
    tools.AppScanControl = o.scan;
    tools.AppDragLine = o.dragLine;
    tools.AppDispInfo = o.dispInfo;
    tools.AppScratchPad = o.scratchPad;
    tools.AppImageInfo = o.imageInfo;
    if (o.dragLine)
        o.dragLine->ImageInfo = o.imageInfo;
    if (o.dispInfo) {
        o.dispInfo->ImageInfo = o.imageInfo;
        if ((index == kMainte || index == kService) && Form_KyrMain) {
            o.dispInfo->SetGridSize(static_cast<TGridSizeType>(Form_KyrMain->DispGridSize));
            o.dispInfo->SetGridPenWidth(Form_KyrMain->DispGridPenWidth);
        }
    }
    if (o.scratchPad)
        o.scratchPad->setVisible(ticked(self, "CkBox_Memo"));
    if (tools.CbBox_Mag && ScreenManager)
        tools.CbBox_Mag->setItemIndex(ScreenManager->GetMagIndex(screen));
    // The window's optics texts show the beam as it stands from the first
    // showing, not the record's defaults until its first scan.
    tools.UpdateImageInfo();
    ApplyDispInfoSettings(tools, screen);
}

void SelectApplication(TScreenTools& tools, int screen, uint8_t index)
{
    const AppTraits& t = TraitsOf(screen);
    SyncOtherAppButtons(screen, index);
    if (index == tools.AppIndex)
        return;
    const uint8_t previous = tools.AppIndex;
    if (down(tools.BtnDetecCam))
        if (QWidget* prev = AppWindowOf(screen, previous)) {
            // Drops the previous window's camera view.
            prev->setEnabled(false);
            prev->setEnabled(true);
        }
    releaseAndClick(tools.SPB_Eye);
    LeaveApplication(tools, screen, previous);
    if ((screen == 0 && previous == kStartup) || (screen == 1 && index == kStartup))
        releaseStartupControlArea();
    tools.AppIndex = index;
    QWidget* self = windowOf(tools);
    releaseAndClick(control<TSpeedButton>(self, "SPB_AF"));
    releaseAndClick(control<TSpeedButton>(self, "SPB_PhotoScanA"));
    releaseAndClick(tools.SPB_SpotSelect);
    MoveIonColumnControl(screen, index);
    if (GetGenesis() == 0 && tools.AppScanControl)
        tools.AppScanControl->StopScanning();
    if (tools.MouseAction == 5)
        tools.SetMouseAction(0);
    ShowApplication(tools, screen, index);
    keepInRoom(screen, index, tools.AppForm);
    if (ScreenManager) {
        TScreenCtrl* r = ScreenManager->RecordOf(screen);
        r->ImageForm = tools.AppForm;
        r->ScanCtrl = tools.AppScanControl;
        r->DragLine = tools.AppDragLine;
        r->DispInfo = tools.AppDispInfo;
        r->ImageInfo = tools.AppImageInfo;
        const uint8_t kind = beamKindOf(screen);
        bool activate = sameBeamOnBothScreens();
        if (!activate && KyrCom) {
            const int32_t mode = KyrCom->GetBeamCtrlMode();
            activate = (mode == 0 && kind == beamkind::Fib) || (mode == 1 && kind == beamkind::Eb);
        }
        if (activate)
            (void)ScreenManager->ActivateScreen(screen);
    }
    // On one monitor the strips share one screen: the window a choice replaces
    // goes, so that neither a frozen copy of it nor the windows of earlier
    // choices stay mapped under the new one or over the other strip's picture.
    // A window the other strip has taken over meanwhile stays.
    const QList<QRect> monitors = Monitors();
    if (monitors.size() == 1 && (monitors[0].width() <= kWideMonitor || NarrowStripRoom(monitors))) {
        const TScreenTools* other = ToolsOf(otherScreen(screen));
        if (QWidget* prev = AppWindowOf(screen, previous);
            prev && prev != tools.AppForm && !(other && other->AppForm == prev))
            prev->hide();
    }
    if (tools.AppDragLine) {
        // Re-applies the chosen action to the new drag line.
        tools.MouseAction = 7;
        MouseActionClick(tools, screen);
    }
    if (tools.AppDispInfo)
        if (auto* cross = control<QCheckBox>(self, DispSwitchBox(TDispSwitch::CrossMark)))
            cross->setChecked(tools.AppDispInfo->DispCrossMark());
    if (tools.AppScanControl && ScreenManager) {
        // The reduce-area frame follows the screen's scan area and flag.
        TShape* frame = screen == 0 ? (ViewFormSub ? ViewFormSub->Shape_ReduceArea : nullptr)
                                    : (ViewForm ? ViewForm->Shape_ReduceArea : nullptr);
        if (frame) {
            TScreenCtrl* r = ScreenManager->RecordOf(screen);
            const int kind = tools.AppScanControl->BoardKind();
            if (kind == 0 || kind == 2 || (kind == 1 && GetGenesis() != 0))
                frame->setParent(tools.AppScanControl);
            ScreenManager->SetScanAreaRect(screen, ScreenManager->GetScanAreaRect(screen));
            frame->setVisible(r->AreaScan);
        }
    }
    const bool grabs = index == kProcessView || index == kImage || (t.measureGrabsCamera && index == kMeasure);
    if (grabs) {
        if (down(tools.BtnDetecCam))
            tools.GrabCameraImage();
    } else if (index == kLinkage || index == kMainte || index == kService) {
        if (index == kLinkage && FormLinkageApp)
            FormLinkageApp->RefreshCameraImage();
        if (index == kMainte && MainteForm)
            MainteForm->RefreshCameraPage();
        if (index == kService && Form_Service)
            Form_Service->CaptureCameraImage();
    }
    if (TRadioGroup* g = tools.RdGroup_MouseAction) {
        QStringList items = g->Items();
        if (tools.AppScratchPad && items.size() < 6) {
            items << QStringLiteral("Memo");
            const int keep = g->ItemIndex();
            g->setItems(items);
            g->setItemIndex(keep);
        } else if (!tools.AppScratchPad && items.size() == 6) {
            const int keep = g->ItemIndex();
            items.removeAt(5);
            g->setItems(items);
            if (keep >= 0 && keep < 5)
                g->setItemIndex(keep);
        }
    }
}

void SetMouseAction(TScreenTools& tools, int screen, uint8_t mode)
{
    if (mode == tools.MouseAction)
        return;
    TRadioGroup* g = tools.RdGroup_MouseAction;
    // A mode without an item of its own (6 to 9, or the memo while the
    // group has no "Memo") shows no item; the group never falls back to
    // its last item.
    const bool hasItem = g && mode <= 5 && mode < g->Items().size();
    if (!hasItem) {
        if (g)
            g->setItemIndex(-1);
    } else if (g->ItemIndex() != mode) {
        // The group's click comes back here with the same mode.
        g->setItemIndex(mode);
        if (tools.MouseAction == mode)
            return;
    }
    if (mode != 5 && KYRPropertyDlg_Scratch && KYRPropertyDlg_Scratch->isVisible())
        KYRPropertyDlg_Scratch->Close();
    if (TKYRDragLine* line = tools.AppDragLine) {
        if (tools.MouseAction == 5)
            line->raise();
        TActionStyle style {};
        Qt::CursorShape cursor {};
        if (styleOf(mode, style, cursor)) {
            line->SetActionStyle(style);
            line->setCursor(cursor);
        } else if (mode == 5 && tools.AppScratchPad) {
            // Only one screen is in memo mode at a time.
            TScreenTools* other = ToolsOf(otherScreen(screen));
            if (other && other->MouseAction == 5)
                other->SetMouseAction(0);
            tools.MouseAction = 5;
            if (auto* memo = control<QCheckBox>(windowOf(tools), "CkBox_Memo"))
                memo->setChecked(true);
            tools.AppScratchPad->raise();
            if (KYRPropertyDlg_Scratch)
                ShowInFront(KYRPropertyDlg_Scratch);
        }
    }
    tools.MouseAction = mode;
}

void MouseActionClick(TScreenTools& tools, int screen)
{
    if (down(tools.SPB_SpotSelect))
        tools.SpotOff();
    TRadioGroup* g = tools.RdGroup_MouseAction;
    if (!g)
        return;
    const int item = g->ItemIndex();
    if (TraitsOf(screen).stageRotationNeedsSingleFib && IsSecondFIB() && item == 1) {
        // Stage rotation by drag is not offered with a second ion column.
        g->setItemIndex(0);
        tools.SetMouseAction(0);
        return;
    }
    if (item >= 0 && item <= 5)
        tools.SetMouseAction(static_cast<uint8_t>(item));
}

void DispSwitchClick(TScreenTools& tools, int, const char* box)
{
    QWidget* w = windowOf(tools);
    const bool on = ticked(w, box);
    const QLatin1String name(box);
    if (TKYRDispInfo* d = tools.AppDispInfo)
        for (std::size_t k = 0; k < kDispSwitchCount; ++k)
            if (name == QLatin1String(kDispSwitchBoxes[k]))
                d->SetDispSwitch(static_cast<TDispSwitch>(k), on);
    if (name == QLatin1String(DispSwitchBox(TDispSwitch::Memo))) {
        if (!on && tools.MouseAction == 5)
            tools.SetMouseAction(0);
        if (tools.AppScratchPad)
            tools.AppScratchPad->setVisible(on);
    }
}

void CopyInfoColorsTo(TKYRDispInfo* d)
{
    if (!d || !Form_KyrMain)
        return;
    const TForm_KyrMain* m = Form_KyrMain;
    d->SetInfoColor(ColorToQColor(m->DispInfoColor));
    d->SetBackColor(ColorToQColor(m->DispBackColor));
    d->SetPaintInfoBack(m->DispPaintInfoBack);
    d->SetMicronBarColor(ColorToQColor(m->DispMicronBarColor));
    d->SetMicronBarBackColor(ColorToQColor(m->DispMicronBarBackColor));
    d->SetPaintMicronBarBack(m->DispPaintMicronBarBack);
}

void ApplyDispInfoSettings(TScreenTools& tools, int screen)
{
    TKYRDispInfo* d = tools.AppDispInfo;
    if (!d)
        return;
    CopyInfoColorsTo(d);
    DispSwitchClick(tools, screen, DispSwitchBox(TDispSwitch::CrossMark));
    // The camera image shows only the cross mark.
    if (!down(tools.BtnDetecCam))
        for (std::size_t k = 1; k < kDispSwitchCount; ++k)
            DispSwitchClick(tools, screen, kDispSwitchBoxes[k]);
    d->update();
}

void DisableImageControls(TScreenTools& tools, int screen)
{
    const AppTraits& t = TraitsOf(screen);
    QWidget* w = windowOf(tools);
    if (t.gatesWaitForProcessing && processing() && !down(control<TSpeedButton>(w, "SPB_StartupSp"))
        && !sameBeamOnBothScreens())
        return; // processing on the other beam leaves this screen's tools alone
    for (const char* name : { "SPB_Eye", "SPB_MagUp", "SPB_Magdown", "CbBox_Mag", "Panel_ImageCond" })
        setEnabled(w, name, false);
    const uint8_t kind = beamKindOf(screen);
    if (kind == beamkind::Fib) {
        for (const char* name : { "GroupBoxBeamConditionForSIM", "SPB_ScanView", "SPB_ScanUFine", "SPB_ScanFine",
                 "SPB_ScanMid", "SPB_ScanRough", "SPB_ScanURough", "SPB_ScanUser1", "SPB_ScanUser2",
                 "SPB_ScanUser3" })
            setEnabled(w, name, false);
    } else if (kind == beamkind::Eb) {
        if (MainHasOption("ASEM")) {
            for (const char* name : { "KyrGrBox_BeamCondASEM", "KyrBtnSem1A", "KyrBtnSem2A", "KyrBtnSem3A",
                     "KyrBtnSem4A", "KyrBtnSem5A", "KyrBtnSem6A", "CkBox_ASemHiCurrent", "CbBox_ASEMApNo",
                     "CbBox_ASEMAcc", "KyrBtn_ASEMAdj" })
                setEnabled(w, name, false);
        } else {
            for (const char* name : { "GroupBoxBeamConditionForSEM", "KyrBtnSem1", "KyrBtnSem2", "KyrBtnSem3",
                     "KyrBtnSem4", "KyrBtnSem5", "KyrBtnSem6", "KyrBtnSemHR", "SpeedButtonOpenDlgForSemCondition" })
                setEnabled(w, name, false);
        }
    }
    for (const char* name : { "SPB_Speed1", "SPB_Speed2", "SPB_Speed3", "SPB_Speed4", "SPB_Speed5" })
        setEnabled(w, name, false);
    if (down(tools.SPB_SpotSelect)) {
        if (screen == 1)
            tools.StopScreenScan();
        else
            releaseAndClick(tools.SPB_Eye);
    }
    for (const char* name : { "SPB_ReduceScan", "SPB_PhotoScanA", "SPB_MovingAVG", "SPB_AF", "SPB_SpotSelect",
             "PnlDetector", "PnlMouseAct" })
        setEnabled(w, name, false);
    if (neutralizer())
        setEnabled(w, "SPB_EShower", false);
    // Scan rotation stays usable during processing for the service level
    // when the maintenance window allows it.
    const bool rotationInProcess = StartupForm && StartupForm->LoginLevel == 3
        && ticked(AppWindowOf(screen, kMainte), "CheckBox_SRotInProcs");
    if (!rotationInProcess)
        setEnabled(w, "Panel_RotTiltCorrect", false);
    if (tools.KyrBtn_FIB && !tools.KyrBtn_FIB->Down())
        tools.KyrBtn_FIB->setEnabled(false);
    if (MainHasOption("Monitoring SEM") && tools.KyrBtn_EB && !tools.KyrBtn_EB->Down())
        tools.KyrBtn_EB->setEnabled(false);
    showPage(w, "Sheet_ImageCtrl", "Sheet_Status");
    if (t.processViewFreesBeam && tools.AppIndex == kProcessView) {
        TScreenTools* other = ToolsOf(otherScreen(screen));
        if (sameBeamOnBothScreens() && ScreenManager)
            ScreenManager->PressBeamButton(otherScreen(screen), kind == beamkind::Eb ? 0 : 1);
        if (other) {
            // The other screen must not scan the beam being processed.
            for (TKyrBtn* b : { other->KyrBtn_FIB, other->KyrBtn_EB })
                if (b && !b->Down())
                    b->setEnabled(false);
        }
    }
    if (tools.AppIndex == kStartup && StartupForm)
        if (QWidget* panel = control<QWidget>(StartupForm, t.startupPanel))
            TScreenManager::SetChildControlsEnabled(panel, t.startupPanelFollowsProcessing && !processing());
}

void EnableImageControls(TScreenTools& tools, int screen)
{
    const AppTraits& t = TraitsOf(screen);
    QWidget* w = windowOf(tools);
    if (t.gatesWaitForProcessing
        && ((processing() && sameBeamOnBothScreens()) || down(control<TSpeedButton>(w, "SPB_StartupSp"))))
        return;
    for (const char* name : { "SPB_Eye", "SPB_MagUp", "SPB_Magdown", "CbBox_Mag", "Panel_ImageCond" })
        setEnabled(w, name, true);
    const uint8_t kind = beamKindOf(screen);
    if (kind == beamkind::Fib) {
        for (const char* name : { "GroupBoxBeamConditionForSIM", "SPB_ScanView", "SPB_ScanUFine", "SPB_ScanFine",
                 "SPB_ScanMid", "SPB_ScanRough", "SPB_ScanURough", "SPB_ScanUser1", "SPB_ScanUser2",
                 "SPB_ScanUser3" })
            setEnabled(w, name, true);
    } else if (kind == beamkind::Eb && ScreenManager
        && ScreenManager->GetEbScanCtrl()->AppliedSemIndex != kNoCondition) {
        // While a SEM condition change runs, its buttons stay off.
        TBeamCtrl* beams = ScreenManager->BeamCtrl.get();
        if (MainHasOption("ASEM")) {
            setEnabled(w, "KyrGrBox_BeamCondASEM", true);
            if (beams)
                beams->SetSEMButtonCount(beams->SemButtonCount);
            const bool manual = ScreenManager->GetEbScanCtrl()->CurrentIndex == 15;
            for (const char* name : { "CkBox_ASemHiCurrent", "CbBox_ASEMApNo", "CbBox_ASEMAcc", "KyrBtn_ASEMAdj" })
                setEnabled(w, name, manual);
        } else {
            setEnabled(w, "GroupBoxBeamConditionForSEM", true);
            if (beams)
                beams->SetSEMButtonCount(beams->SemButtonCount);
            setEnabled(w, "KyrBtnSemHR", true);
            setEnabled(w, "SpeedButtonOpenDlgForSemCondition", true);
        }
    }
    for (const char* name : { "SPB_Speed1", "SPB_Speed2", "SPB_Speed3", "SPB_Speed4", "SPB_Speed5",
             "SPB_ReduceScan", "SPB_PhotoScanA", "SPB_MovingAVG", "SPB_AF", "SPB_SpotSelect", "PnlDetector",
             "Panel_RotTiltCorrect", "PnlMouseAct" })
        setEnabled(w, name, true);
    if (neutralizer() && (kind == beamkind::Fib || kind == beamkind::Ar))
        setEnabled(w, "SPB_EShower", true);
    if (kind != beamkind::Ar) {
        if (tools.KyrBtn_FIB)
            tools.KyrBtn_FIB->setEnabled(!(t.gatesWaitForProcessing && processing()));
        if (tools.KyrBtn_EB && MainHasOption("Monitoring SEM"))
            tools.KyrBtn_EB->setEnabled(true);
    }
    showPage(w, nullptr, "Sheet_ImageCtrl");
    if (t.enablesOtherBeamButtons && !sameBeamOnBothScreens()) {
        TScreenTools* other = ToolsOf(otherScreen(screen));
        if (other && other->AppScanControl) {
            if (other->KyrBtn_FIB)
                other->KyrBtn_FIB->setEnabled(true);
            if (other->KyrBtn_EB)
                other->KyrBtn_EB->setEnabled(screen == 0 || MainHasOption("Monitoring SEM"));
        }
    }
    if (t.startupPanelFollowsProcessing && tools.AppIndex == kStartup && StartupForm)
        if (QWidget* panel = control<QWidget>(StartupForm, t.startupPanel))
            TScreenManager::SetChildControlsEnabled(panel, true);
}

} // namespace appsel
