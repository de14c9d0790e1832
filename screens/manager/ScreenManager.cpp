/*
 * Builds the manager's form and keeps what belongs to each of the two screens: beam kind, scan
 * speed, mode flags, scan area and tool strip. Calls with a window first turn its monitor into a
 * screen number, then go to that screen's record or to its strip, whose controls may be absent.
 * The constructor makes only controls; FormCreate makes the records and the beam conditions, so
 * calls on those have to wait for it, and FormDestroy releases the records. Hooks in the debug
 * dialog lead display changes back here.
 */
#include "screens/manager/ScreenManager.h"
#include "screens/view/ImageMainForm.h"

#include <QDir>
#include <QLoggingCategory>

#include "foundation/config/DebugDialog.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessViewTools.h"
#include "foundation/windows/StageWindows.h"
#include "foundation/windows/TransferWindows.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/camera/PopViewForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"

Q_LOGGING_CATEGORY(lcScreenManager, "kyr.screens.manager")

TScreenManager* ScreenManager = nullptr;

namespace
{
constexpr uint8_t kNoBeamYet = 4;

// The new control belongs to its Qt parent, which deletes it, so callers keep plain pointers. A
// null caption leaves the text alone, as for the combo box, whose text comes from its items.
template <typename T> T* make(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h)
{
    T* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    if (caption)
        c->setText(QLatin1String(caption));
    c->setGeometry(x, y, w, h);
    return c;
}

template <typename T> T* group(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h)
{
    T* g = new T(parent);
    g->setObjectName(QLatin1String(name));
    g->setTitle(QLatin1String(caption));
    g->setGeometry(x, y, w, h);
    return g;
}
} // namespace

TScreenManager::TScreenManager(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("ScreenManager"));
    setWindowTitle(QStringLiteral("ScreenManager"));
    setStayOnTop(true);
    setFixedSize(668, 153);
    QFont f(QStringLiteral("Arial"), 12);
    f.setBold(true);
    setFont(f);

    BtnPopView = make<TButton>(this, "BtnPopView", "Pop View", 8, 8, 100, 30);
    SpeedButtonMPS = make<TSpeedButton>(this, "SpeedButtonMPS", "MPS", 8, 44, 100, 30);
    BtnCutSeeUtility = make<TButton>(this, "BtnCutSeeUtility", "Cut and See", 8, 80, 100, 30);
    // Under the buttons' column, ending before "Show Folder List": its face
    // takes the size that fits that room.
    LabelAdjustHeight = make<TLabel>(this, "LabelAdjustHeight", "Adjust Height =", 8, 120, 104, 20);
    LabelAdjustHeight->setAutoSize(false);
    LabelAdjustHeight->setGeometry(8, 120, 104, 20);
    GroupBoxImageCapture = group<TGroupBox>(this, "GroupBoxImageCapture", "Cyclic Image Capture", 116, 4, 300, 110);
    BtnStart = make<TSpeedButton>(GroupBoxImageCapture, "BtnStart", "Capturing Start", 8, 22, 140, 26);
    // A group index of its own with AllowAllUp makes the button latch: one click holds it down,
    // the next releases it. A shared number would let one button release another, so 7, 8 and 9
    // are kept apart.
    BtnStart->setGroupIndex(9);
    BtnStart->setAllowAllUp(true);
    LabelCycleTime = make<TLabel>(GroupBoxImageCapture, "LabelCycleTime", "Cycle Time (min): ", 152, 22, 94, 20);
    ComboBoxCycleTime = make<TComboBox>(GroupBoxImageCapture, "ComboBoxCycleTime", nullptr, 246, 20, 50, 24);
    ComboBoxCycleTime->setItems({ "1", "5", "10", "15", "30", "60", "120" });
    LabelStoringPath = make<TLabel>(GroupBoxImageCapture, "LabelStoringPath", "Storing Path: ", 8, 54, 100, 20);
    EditStoringPath = make<TEdit>(GroupBoxImageCapture, "EditStoringPath", "C:\\Temp", 108, 52, 188, 24);
    BtnImageCapture = make<TButton>(GroupBoxImageCapture, "BtnImageCapture", "Capture", 8, 80, 100, 26);
    BtnShowFolderList = make<TSpeedButton>(this, "BtnShowFolderList", "Show Folder List", 116, 118, 150, 28);
    BtnShowFolderList->setGroupIndex(7);
    BtnShowFolderList->setAllowAllUp(true);
    GroupBoxMinusTiltChecker
        = group<TGroupBox>(this, "GroupBoxMinusTiltChecker", "Minus Tilt Checker", 424, 4, 120, 80);
    BtnMinusTiltChecker = make<TSpeedButton>(GroupBoxMinusTiltChecker, "BtnMinusTiltChecker", "Start", 8, 22, 100, 26);
    BtnMinusTiltChecker->setGroupIndex(8);
    BtnMinusTiltChecker->setAllowAllUp(true);
    LabelCycleCount = make<TLabel>(GroupBoxMinusTiltChecker, "LabelCycleCount", "0", 8, 52, 100, 20);
    GroupBoxVacuumLog = group<TGroupBox>(this, "GroupBoxVacuumLog", "Vacuum", 552, 4, 110, 110);
    BtnVacuumLog = make<TButton>(GroupBoxVacuumLog, "BtnVacuumLog", "Log", 8, 22, 94, 30);
    BtnVacuumAlert = make<TButton>(GroupBoxVacuumLog, "BtnVacuumAlert", "Alert", 8, 60, 94, 30);
    BtnVacuumLog->OnClick = [this](QObject* s) { BtnVacuumLogClick(s); };
    BtnVacuumAlert->OnClick = [this](QObject* s) { BtnVacuumAlertClick(s); };
    BtnPopView->OnClick = [this](QObject* s) { BtnPopViewClick(s); };
    SpeedButtonMPS->OnClick = [this](QObject* s) { SpeedButtonMPSClick(s); };
    BtnCutSeeUtility->OnClick = [this](QObject* s) { BtnCutSeeUtilityClick(s); };
    TimerImageCapturing = new TTimer(this);
    TimerImageCapturing->setObjectName(QStringLiteral("TimerImageCapturing"));
    // Switched off at once, because a VCL timer is otherwise enabled from the start and could tick
    // before capturing is asked for.
    TimerImageCapturing->setEnabled(false);
    TimerMinusTiltChecker = new TTimer(this);
    TimerMinusTiltChecker->setObjectName(QStringLiteral("TimerMinusTiltChecker"));
    TimerMinusTiltChecker->setEnabled(false);
    SetTag(TimerMinusTiltChecker, -1);
    TimerMinusTiltChecker->OnTimer = [this] { TimerMinusTiltCheckerTimer(); };
    BtnMinusTiltChecker->OnClick = [this](QObject* s) { BtnMinusTiltCheckerClick(s); };
    InstallCaptureControls();
}

// Defined here, where the complete types of the unique_ptr members are known, which deleting their
// objects requires.
TScreenManager::~TScreenManager() = default;

// The order matters: the records must exist before SetDac16Bit, which copies the scan step into
// them, and BeamCtrl before a call that asks for a beam's conditions, since the getters use it
// unchecked.
void TScreenManager::FormCreate(QObject*)
{
    ActiveScreen = 1;
    Screen1 = std::make_unique<TScreenCtrl>(1);
    Screen1->EyeButton = MainLiveScanButton();
    Screen1->BeamKind = kNoBeamYet;
    Screen0 = std::make_unique<TScreenCtrl>(0);
    Screen0->EyeButton = SideStripTools() ? SideStripTools()->SPB_Eye : nullptr;
    Screen0->BeamKind = kNoBeamYet;
    HrStageLimitOn = false;
    SetDac16Bit(false);
    BeamCtrl = std::make_unique<TBeamCtrl>(MainStripWindow());
    TimeSharingEnabled = MonitorCount() != 1;
    RapidScanEnabled = false;
    SharedTimeEb = 130.0;
    SharedTimeFib = 180.0;
    AcbTarget0 = AcbTarget1 = -1;
    SavedFibContrast = SavedEbContrast = -100.0;
    HRModeState = LastPhotoScan = false;
    TiltSafetyLimit = LoadTiltSafetyLimit();
    LoadHRModeState();
    IntegrationFrames = {};
    PrintTarget = 0;
    // The same folder that the storing path starts with, mapped to this platform and made ahead;
    // mkpath also succeeds when it exists.
    QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\Temp")));
    if (!ComboBoxCycleTime->Items().isEmpty()) {
        // 30 minutes is the starting cycle time, index 4 of the list set in the constructor; if
        // the entry is missing the first one is taken, so that something is chosen.
        const int i = ComboBoxCycleTime->Items().indexOf(QStringLiteral("30"));
        ComboBoxCycleTime->setItemIndex(i < 0 ? 0 : i);
    }
    UpperLowerRatio = 0.0;
    PreviousUpperLowerRatio = -1.0;

    InstallDisplayHook();
}

void TScreenManager::InstallDisplayHook()
{
    // A control a test put in its place stays.
    if (ViewForm && !ImageViewerScanCtrl)
        ImageViewerScanCtrl = ViewForm->AxGenA1_org;
    // The hooks go through the global pointer and test it at each call instead of holding this
    // object, so a call while no manager is set does nothing.
    if (DebugDialog) {
        DebugDialog->Display.SetDdrawMode = [](bool on) {
            if (ScreenManager)
                ScreenManager->SetDdrawMode(on);
        };
        DebugDialog->Display.SetDdrawColorKey = [](uint8_t r, uint8_t g, uint8_t b) {
            if (ScreenManager)
                ScreenManager->SetDdrawColorKey(r, g, b);
        };
        DebugDialog->Display.ReinitGrabber = [](bool real) {
            if (ScreenManager)
                ScreenManager->ReinitGrabber(real);
        };
    }
    InstallViewHooks();
    InstallStageLimitHooks();
}

void TScreenManager::FormShow(QObject*)
{
    move(256, 0);
}

void TScreenManager::FormDestroy(QObject*)
{
    // Unhooked first, so that the debug dialog doesn't call in once the records are gone.
    if (DebugDialog) {
        DebugDialog->Display.SetDdrawMode = nullptr;
        DebugDialog->Display.SetDdrawColorKey = nullptr;
        DebugDialog->Display.ReinitGrabber = nullptr;
    }
    // From here on RecordOf gives null, so per-screen calls must have stopped. BeamCtrl stays
    // until the destructor.
    Screen1.reset();
    Screen0.reset();
    TimerMinusTiltChecker->setEnabled(false);
    SaveSedFactor();
}

void TScreenManager::BtnVacuumLogClick(QObject*)
{
    ShowVacuumLog();
}

void TScreenManager::BtnVacuumAlertClick(QObject*)
{
    ShowVacuumAlertOptions();
}

void TScreenManager::BtnPopViewClick(QObject*)
{
    if (FormPopView)
        FormPopView->Show();
}

void TScreenManager::SpeedButtonMPSClick(QObject*)
{
    ShowMicroProbe();
}

void TScreenManager::BtnCutSeeUtilityClick(QObject*)
{
    CutSeeUtilityShow();
}

// --- Screens ---

uint8_t TScreenManager::GetScreenNo(const QWidget* window) const
{
    // Screen 0 exists only as monitor 0 of a setup with more than one monitor. Every other case is
    // screen 1: a null window, a single monitor, or a further monitor such as number 2.
    if (!window || MonitorOfWindow(window) != 0)
        return 1;
    return MonitorCount() > 1 ? 0 : 1;
}

TScreenCtrl* TScreenManager::GetScreenCtrl(int screen) const
{
    // On a single monitor screen 0 answers with the record of screen 1; RecordOf doesn't fall back
    // like this and gives the record of screen 0.
    return screen == 0 && MonitorCount() > 1 ? Screen0.get() : Screen1.get();
}

TScreenCtrl* TScreenManager::GetScreenCtrlOfForm(const QWidget* window) const
{
    // A monitor number serves as the screen number here: 0 leads to screen 0 and 1 or more to
    // screen 1, which matches GetScreenNo.
    return window ? GetScreenCtrl(MonitorOfWindow(window)) : Screen1.get();
}

void TScreenManager::SetActiveScreen(int screen)
{
    ActiveScreen = MonitorCount() > 1 ? static_cast<uint8_t>(screen) : 1;
}

TScreenCtrl* TScreenManager::GetActiveScreenCtrl() const
{
    return ActiveScreen == 0 ? Screen0.get() : Screen1.get();
}

QWidget* TScreenManager::GetActiveImageForm() const
{
    return GetActiveScreenCtrl()->ImageForm;
}

TAxScanForm* TScreenManager::GetActiveScanControl() const
{
    return GetActiveScreenCtrl()->ScanCtrl;
}

TScreenCtrl* TScreenManager::RecordOf(int screen) const
{
    // The records stay owned by the manager. Any number but 0 means screen 1, and the result is
    // null before FormCreate and after FormDestroy; the per-screen getters and setters use it
    // unchecked.
    return screen == 0 ? Screen0.get() : Screen1.get();
}

// --- Per-screen state ---

uint8_t TScreenManager::GetBeamKind(int screen) const
{
    return RecordOf(screen)->BeamKind;
}

uint8_t TScreenManager::GetBeamKindOfForm(const QWidget* window) const
{
    return window ? GetBeamKind(GetScreenNo(window)) : 0;
}

uint8_t TScreenManager::GetScanSpeed(int screen) const
{
    return RecordOf(screen)->ScanSpeed;
}

uint8_t TScreenManager::GetScanSpeedOfForm(const QWidget* window) const
{
    return window ? GetScanSpeed(GetScreenNo(window)) : 0;
}

void TScreenManager::SetScanSpeed(int screen, uint8_t speed)
{
    // Needed because RecordOf would take a number such as 2 for screen 1 and change the wrong
    // record.
    if (screen != 0 && screen != 1)
        return;
    if (TScreenTools* tools = ToolsOf(screen)) {
        if (TSpeedButton* b = tools->SpeedButton(speed))
            b->setDown(true);
    }
    RecordOf(screen)->ScanSpeed = speed;
}

void TScreenManager::SetScanSpeedOfForm(const QWidget* window, uint8_t speed)
{
    if (window)
        SetScanSpeed(GetScreenNo(window), speed);
}

bool TScreenManager::IsIntegration(int screen) const
{
    return RecordOf(screen)->Integration;
}

void TScreenManager::SetIntegration(int screen, bool on)
{
    RecordOf(screen)->Integration = on;
}

bool TScreenManager::IsMovingAverage(int screen) const
{
    return RecordOf(screen)->MovingAverage;
}

void TScreenManager::SetMovingAverage(int screen, bool on)
{
    RecordOf(screen)->MovingAverage = on;
}

bool TScreenManager::GetPhotoMode(int screen) const
{
    return RecordOf(screen)->PhotoCapture;
}

void TScreenManager::SetPhotoMode(int screen, int mode)
{
    TScreenCtrl* r = RecordOf(screen);
    // Each nonzero mode counts as photo capture. It ends integration on the screen, and mode 0
    // doesn't bring integration back.
    r->PhotoCapture = mode != 0;
    if (mode != 0)
        r->Integration = false;
}

bool TScreenManager::IsPhotoScan(int screen) const
{
    return RecordOf(screen)->PhotoScan;
}

void TScreenManager::SetPhotoScan(int screen, bool on)
{
    RecordOf(screen)->PhotoScan = on;
    // One flag for both screens: it keeps the value of the latest call, whichever screen that was
    // for.
    LastPhotoScan = on;
}

void TScreenManager::SetReducedScanFlag(int screen, bool on)
{
    RecordOf(screen)->AreaScan = on;
}

void TScreenManager::SetAfRunning(int screen, bool on)
{
    RecordOf(screen)->AutoFocus = on;
}

void TScreenManager::SetAcbRunning(int screen, bool on)
{
    RecordOf(screen)->Acb = on;
}

void TScreenManager::SetEShowerOn(int screen, bool on)
{
    RecordOf(screen)->EShower = on;
}

void TScreenManager::SetSpotOn(int screen, bool on)
{
    RecordOf(screen)->SpotMode = on;
}

int32_t TScreenManager::GetIntegrationFrames(int kind) const
{
    // Slot 1 is electron, 2 argon, and 0 ion and whatever other kind comes; SetIntegrationFrames
    // must use the same mapping.
    return IntegrationFrames[kind == beamkind::Eb ? 1 : kind == beamkind::Ar ? 2 : 0];
}

void TScreenManager::SetIntegrationFrames(int kind, int32_t count)
{
    IntegrationFrames[kind == beamkind::Eb ? 1 : kind == beamkind::Ar ? 2 : 0] = std::max(count, 0);
}

// --- Window-side tools ---

TScreenTools* TScreenManager::ToolsOf(int screen) const
{
    if (screen == 0)
        return SideStripTools();
    if (screen == 1)
        return MainStripTools();
    // Unlike RecordOf, a number other than 0 and 1 gives null here instead of screen 1. The strips
    // themselves may be absent too, so callers test the pointer.
    return nullptr;
}

TScreenTools* TScreenManager::ToolsOfForm(const QWidget* window) const
{
    return window ? ToolsOf(GetScreenNo(window)) : nullptr;
}

TKYRDispInfo* TScreenManager::GetDispInfo(int screen) const
{
    const TScreenTools* t = ToolsOf(screen);
    return t ? t->AppDispInfo : nullptr;
}

TKYRDispInfo* TScreenManager::GetDispInfoOfForm(const QWidget* window) const
{
    const TScreenTools* t = ToolsOfForm(window);
    return t ? t->AppDispInfo : nullptr;
}

TKYRDragLine* TScreenManager::GetDragLineOfForm(const QWidget* window) const
{
    const TScreenTools* t = ToolsOfForm(window);
    return t ? t->AppDragLine : nullptr;
}

TImageInfo* TScreenManager::GetImageInfo(int screen) const
{
    const TScreenTools* t = ToolsOf(screen);
    return t ? t->AppImageInfo : nullptr;
}

TImageInfo* TScreenManager::GetImageInfoOfForm(const QWidget* window) const
{
    const TScreenTools* t = ToolsOfForm(window);
    return t ? t->AppImageInfo : nullptr;
}

TScratchPad* TScreenManager::GetActiveScratchPad() const
{
    constexpr uint8_t kMemo = 5;
    // Screen 1 is asked first and wins if both strips are in this mouse mode. Null means no strip
    // is in it, or the one found has no pad.
    for (const TScreenTools* t : { ToolsOf(1), ToolsOf(0) }) {
        if (t && t->MouseAction == kMemo)
            return t->AppScratchPad;
    }
    return nullptr;
}

uint8_t TScreenManager::GetMouseActionOfForm(const QWidget* window) const
{
    const TScreenTools* t = window ? ToolsOfForm(window) : ToolsOf(1);
    return t ? t->MouseAction : 0;
}

void TScreenManager::SetMouseActionOfForm(const QWidget* window, uint8_t mode)
{
    if (TScreenTools* t = ToolsOfForm(window))
        t->SetMouseAction(mode);
}

bool TScreenManager::IsEyeDown(int screen) const
{
    const TScreenTools* t = ToolsOf(screen);
    return t && t->EyeDown();
}

bool TScreenManager::IsEyeDownOfForm(const QWidget* window) const
{
    return window && IsEyeDown(GetScreenNo(window));
}

void TScreenManager::SetEyeDown(int screen, bool down)
{
    if (TScreenTools* t = ToolsOf(screen); t && t->SPB_Eye)
        t->SPB_Eye->setDown(down);
}

void TScreenManager::SetEyeDownOfForm(const QWidget* window, bool down)
{
    if (window)
        SetEyeDown(GetScreenNo(window), down);
}

bool TScreenManager::IsEyeEnabled(int screen) const
{
    const TScreenTools* t = ToolsOf(screen);
    return t && t->SPB_Eye && t->SPB_Eye->isEnabled();
}

bool TScreenManager::IsEyeEnabledOfForm(const QWidget* window) const
{
    return window && IsEyeEnabled(GetScreenNo(window));
}

void TScreenManager::SetEyeEnabled(int screen, bool enabled)
{
    if (TScreenTools* t = ToolsOf(screen); t && t->SPB_Eye)
        t->SPB_Eye->setEnabled(enabled);
}

void TScreenManager::SetEyeEnabledOfForm(const QWidget* window, bool enabled)
{
    if (window)
        SetEyeEnabled(GetScreenNo(window), enabled);
}

void TScreenManager::ClickEye(int screen)
{
    TScreenTools* t = ToolsOf(screen);
    // The handler is called directly with the screen's image window as sender, not the button. So
    // it also runs while the button is disabled, and the button's down state is left to the
    // handler or to SetEyeDown.
    if (t && t->SPB_Eye && t->SPB_Eye->OnClick)
        t->SPB_Eye->OnClick(RecordOf(screen)->ImageForm);
}

void TScreenManager::ClickEyeOfForm(const QWidget* window)
{
    if (window)
        ClickEye(GetScreenNo(window));
}

bool TScreenManager::IsScanRotDown(int screen) const
{
    const TScreenTools* t = ToolsOf(screen);
    return t && t->BtnScanRot && t->BtnScanRot->Down();
}

bool TScreenManager::IsScanRotDownOfForm(const QWidget* window) const
{
    return window && IsScanRotDown(GetScreenNo(window));
}

bool TScreenManager::IsScanRotOnForForm(const QWidget* window) const
{
    return IsScanRotDownOfForm(window);
}

void TScreenManager::SetSpotButton(int screen, bool down)
{
    if (TScreenTools* t = ToolsOf(screen); t && t->SPB_SpotSelect)
        t->SPB_SpotSelect->setDown(down);
}

void TScreenManager::SetSpotButtonOfForm(const QWidget* window, bool down)
{
    if (window)
        SetSpotButton(GetScreenNo(window), down);
}

void TScreenManager::ClickSpotButton(int screen)
{
    TScreenTools* t = ToolsOf(screen);
    if (t && t->SPB_SpotSelect && t->SPB_SpotSelect->OnClick)
        t->SPB_SpotSelect->OnClick(GetActiveImageForm());
}

void TScreenManager::ClickSpotButtonOfForm(const QWidget* window)
{
    if (window)
        ClickSpotButton(GetScreenNo(window));
}

// --- Beam conditions ---

TScanCtrl* TScreenManager::GetFibScanCtrl() const
{
    return BeamCtrl->FibScanCtrl.get();
}

TScanCtrl* TScreenManager::GetEbScanCtrl() const
{
    return BeamCtrl->EbScanCtrl.get();
}

TScanCtrl* TScreenManager::GetArScanCtrl() const
{
    return BeamCtrl->ArScanCtrl.get();
}

TScanCtrl* TScreenManager::GetOmScanCtrl() const
{
    return BeamCtrl->OmScanCtrl.get();
}

TScanCtrl* TScreenManager::GetScanCtrlOfKind(int kind) const
{
    switch (kind) {
    case beamkind::Eb:
        return GetEbScanCtrl();
    case beamkind::Om:
        return GetOmScanCtrl();
    case beamkind::Ar:
        return GetArScanCtrl();
    // An unlisted kind, such as the one records start with, gets the ion conditions, so screen
    // callers have a result before a beam is chosen.
    default:
        return GetFibScanCtrl();
    }
}

TScanCtrl* TScreenManager::GetScreenScanCtrl(int screen) const
{
    return GetScanCtrlOfKind(RecordOf(screen)->BeamKind);
}

uint8_t TScreenManager::GetEbScanDensity() const
{
    return GetEbScanCtrl()->PhotoScanDensity;
}

void TScreenManager::SetEbScanDensity(uint8_t density)
{
    GetEbScanCtrl()->PhotoScanDensity = density;
}

uint8_t TScreenManager::GetFibScanDensity() const
{
    return GetFibScanCtrl()->PhotoScanDensity;
}

void TScreenManager::SetFibScanDensity(uint8_t density)
{
    GetFibScanCtrl()->PhotoScanDensity = density;
}

double TScreenManager::GetDose(int32_t nx, int32_t ny, double p1, double p2, double p3) const
{
    // The dose scales with the point density: at a full step of 4, nx and ny of 2 give 2 * 2 = 4
    // times the dose of nx and ny of 4. The casts keep fractions, since 4 / 8 would be 0 as
    // integers. Neither nx nor ny may be 0.
    return TScanCtrl::CalcDose(p1, p2, p3) / 1e15 * (static_cast<double>(DacStepX) / nx)
        * (static_cast<double>(DacStepY) / ny);
}

double TScreenManager::GetConditionDose(const QString& name, int32_t nx, double p2, double p3, int32_t ny) const
{
    const TScanData* c = GetFibScanCtrl()->GetConditionByName(name);
    // An unknown condition name doesn't fail: it counts as a probe current of 1.0. Mind the order
    // of arguments: ny comes last in this method but second in GetDose.
    return GetDose(nx, ny, c ? c->GetProbeCurrent() : 1.0, p2, p3);
}

// --- Scan DAC ---

void TScreenManager::SetDac16Bit(bool on)
{
    // The 16-bit step, centre and three size values are 16 times the 12-bit ones, such as 4 to 64
    // and 2048 to 32768, so a scan keeps its place on the DAC range; the maxima are the largest
    // 16-bit and 12-bit numbers.
    DacStepX = DacStepY = on ? 64 : 4;
    DacMaxX = DacMaxY = on ? 65535 : 4095;
    DacCentreX = DacCentreY = on ? 32768 : 2048;
    DacSizeSmall = on ? 768 : 48;
    DacSizeMiddle = on ? 7168 : 448;
    DacSizeLarge = on ? 16768 : 1048;
    for (TScreenCtrl* r : { Screen1.get(), Screen0.get() }) {
        // Both records go back to the full step, so a step emulated by a reduced scan is lost. The
        // test lets the function run before the records exist.
        if (r) {
            r->DacStepX = DacStepX;
            r->DacStepY = DacStepY;
        }
    }
}

void TScreenManager::SetDdrawMode(bool on)
{
    // The virtual frame grabber draws no picture of its own to draw over.
    if (GetGenesis() != 0 || !ImageViewerScanCtrl)
        return;
    ImageViewerScanCtrl->DdrawMode = on;
    ImageViewerScanCtrl->update();
}

void TScreenManager::SetDdrawColorKey(uint8_t red, uint8_t green, uint8_t blue)
{
    if (GetGenesis() != 0 || !ImageViewerScanCtrl)
        return;
    ImageViewerScanCtrl->SetDdrawColorKey(red, green, blue);
}

void TScreenManager::ReinitGrabber(bool real)
{
    ++GrabberReinitRequests;
    qCInfo(lcScreenManager) << "frame grabber now" << (real ? "real" : "virtual");
    if (ViewForm)
        ViewForm->ReinitGrabber(real);
}

// --- Utilities ---

int64_t TScreenManager::GetTickMSec()
{
    // Wall-clock time in milliseconds since 1970, not a count since start-up: if the clock is set
    // back, GetElapsedMSec can be negative.
    return Now().toMSecsSinceEpoch();
}

int64_t TScreenManager::GetElapsedMSec(int64_t start)
{
    return GetTickMSec() - start;
}

void TScreenManager::SetChildControlsEnabled(QWidget* container, bool enabled)
{
    if (!container)
        return;
    // Goes down the whole tree, leaving the container itself as it is. Each control visible in its
    // parent gets its own flag, so a later call with true enables controls that were disabled for
    // other reasons before.
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        // These two stay as they are, and with them whatever they contain, since the recursion is
        // skipped as well.
        if (w->objectName() == QLatin1String("PnlLoginInfo") || w->objectName() == QLatin1String("Cb30k"))
            continue;
        // Visibility is asked relative to the container, so this works while the container itself
        // is hidden. A hidden control is passed over, but the recursion still enters it and sets
        // children that aren't hidden themselves.
        if (w->isVisibleTo(container))
            w->setEnabled(enabled);
        SetChildControlsEnabled(w, enabled);
    }
}

// --- Operation log ---

bool TScreenManager::WriteOperationLog(uint8_t kind, const QString& text)
{
    // Kinds 0 to 2 have their own entry type; a higher number is written as plain text, so the
    // cast stays within the range.
    const bool written
        = kind <= 2 ? WriteOperationLogEntry(static_cast<OperationLogKind>(kind), text) : AppendOperationLog(text);
    // The alarm is passed on even when the operation log failed, and a failure here only gives a
    // warning: the result speaks for the operation log alone.
    if (kind == 2) {
        if (!VacuumLogAddAlarm(text))
            qCWarning(lcScreenManager) << "no vacuum log for the alarm" << text;
    }
    return written;
}
