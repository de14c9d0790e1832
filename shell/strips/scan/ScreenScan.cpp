/*
 * Starts and stops the scan of either screen and switches its spot beam, with the differences
 * between the screens kept in a small traits table. EyeClick and SpotSelectClick react to the
 * buttons and settle which screen has the beam. StartScreen prepares the beam, gathers settings
 * into a StartInput, has PlanStart turn them into a StartPlan and passes that to the screen's scan
 * control. PlanStart does the arithmetic from its input and changes no shared state. One-shot
 * requests held by ScreenManager and the ion condition are cleared by the start that uses them, so
 * the order of steps in StartScreen matters.
 */
#include "foundation/config/InstalledOptions.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/ColumnWindows.h"
#include "shell/strips/scan/ScreenScan.h"
#include "shell/toolwin/FormPreScanProperty.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include "columns/ar/ArAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PictureScale.h"
#include "process_view/FactoryForm.h"
#include "screens/ScreenCtrl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/subview/ImageMainFormSub.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ScreenTools.h"
#include "shell/strips/scan/ScanDebug.h"

Q_LOGGING_CATEGORY(lcScreenScan, "kyr.shell.scan")

namespace screenscan
{

namespace
{
constexpr int kDacImage = 1024; // the DAC range spans 1024 image pixels
constexpr int kLiveFrames = 500000; // "until stopped" for a slow live scan
constexpr double kIntegrationUnitUs = 0.125;
// Stored as FactoryForm's condition index when the screen's beam is not Fib, since the index
// otherwise comes from the Fib scan controller.
constexpr uint8_t kNoConditionIndex = 16;
constexpr uint8_t kSemTypeJ = 1;
constexpr uint8_t kMouseMeasure = 0;
constexpr uint8_t kMouseSpot = 6;
constexpr int kAppProcessView = 2;
constexpr int kAppImage = 3;

constexpr ScreenTraits kTraits[] = {
    // screen, refuses while processing, argon by adjust window, debug line, records on stop, marks live
    { 0, true, false, false, false, true },
    { 1, false, true, true, true, false },
};

// On is -1 and off is 0 in the switches handed to the scan control's start calls and in the
// restart mode. The two FastScanOffBlank properties differ: they take 1 and 0.
int flag(bool on)
{
    return on ? -1 : 0;
}

bool down(const TSpeedButton* b)
{
    return b && b->Down();
}

// When this is false, StartScreen still prepares the beam but plans no scan, StopScreen just
// updates the buttons, and the spot functions leave the hardware alone.
bool realGrabber()
{
    return GetGenesis() == 0;
}

uint8_t semType()
{
    return KyrCom ? KyrCom->GetSemType() : 0;
}

TScreenCtrl* recordOf(int screen)
{
    return ScreenManager ? ScreenManager->RecordOf(screen) : nullptr;
}

// A screen without a record counts as Fib. Without a ScreenManager both screens therefore read as
// Fib, and sameBeamOnBoth is true.
uint8_t beamKindOf(int screen)
{
    const TScreenCtrl* r = recordOf(screen);
    return r ? r->BeamKind : beamkind::Fib;
}

bool sameBeamOnBoth()
{
    return beamKindOf(0) == beamKindOf(1);
}

TScreenTools* otherTools(int screen)
{
    return ScreenManager ? ScreenManager->ToolsOf(screen == 0 ? 1 : 0) : nullptr;
}

// The cast succeeds when the tools object is also a widget, as the main windows are; for another
// object it gives null, and callers then block or disable nothing.
QWidget* windowOf(TScreenTools& tools)
{
    return dynamic_cast<QWidget*>(&tools);
}

// Tools that belong to neither main window count as not started, which makes SpotSelectClick
// ignore their clicks.
bool startupFinished(TScreenTools& tools)
{
    if (auto* m = dynamic_cast<TForm_KyrMain*>(&tools))
        return m->StartupFinished;
    if (auto* s = dynamic_cast<TForm_KyrMainSub*>(&tools))
        return s->StartupFinished;
    return false;
}

// Raises the button without calling OnClick, for places that have already done, or do not want,
// what the click would do. releaseAndClick is the variant that runs the handler.
void release(TSpeedButton* b)
{
    if (b && b->Down())
        b->setDown(false);
}

// Releases the button and runs its click, as the operator's release would.
void releaseAndClick(TSpeedButton* b)
{
    if (!b || !b->Down())
        return;
    // The button goes up before the handler runs, because handlers such as EyeClick read its state
    // to tell on from off. A handler that comes back here finds it up and returns, so there is no
    // loop.
    b->setDown(false);
    if (b->OnClick)
        b->OnClick(b);
}

// Points the scan chain at the beam whose button is pressed on these tools. Fib is tested first,
// and with neither button down the present choice stays.
void routeScanBeam(const TScreenTools& tools)
{
    if (!ScreenManager)
        return;
    if (down(tools.KyrBtn_FIB))
        (void)ScreenManager->SelectScanBeam(beamkind::Fib);
    else if (down(tools.KyrBtn_EB))
        (void)ScreenManager->SelectScanBeam(beamkind::Eb);
}

// The screen becomes the active one when both show the same beam, or when
// the scan chain already serves the beam it shows.
void activateIfServed(int screen)
{
    if (!ScreenManager)
        return;
    const uint8_t kind = beamKindOf(screen);
    bool activate = sameBeamOnBoth();
    if (!activate && KyrCom) {
        const int32_t mode = KyrCom->GetBeamCtrlMode();
        // Mode 0 serves Fib and mode 1 serves Eb. An argon screen matches neither, so it becomes
        // active here just when both screens show argon.
        activate = (mode == 0 && kind == beamkind::Fib) || (mode == 1 && kind == beamkind::Eb);
    }
    if (activate)
        (void)ScreenManager->ActivateScreen(screen);
}

// The argon beam is turned off first in both directions, before the scan is switched on or off.
void pressArgonScanStart(bool on)
{
    ArGunBeamOff();
    ArGunSetScan(on);
}

// Beam preparation before a start: the SEM's blanking lifted, the argon or
// the ion optics selected.
void unblankForStart(int screen, uint8_t kind)
{
    if (!KyrCom)
        return;
    // The electron branch returns on its own, so an electron start leaves the optics selection and
    // the argon valve as they are. The SEM type decides which link lifts the blanking, and the
    // option is consulted when the type is neither A nor J.
    if (kind == beamkind::Eb) {
        const uint8_t type = semType();
        if (type == TKyrCom::kSemTypeA) {
            if (CANCom)
                CANCom->BeamBlankOff();
            else
                qCWarning(lcScreenScan) << "the A-type column's CAN link is not open; its blanking stays";
        } else if (type == kSemTypeJ) {
            KyrCom->SetSemBeamMode(3);
        } else if (MainHasOption("Monitoring SEM 2")) {
            KyrCom->SetMSem2BeamMode(3);
        } else {
            KyrCom->SetMSemBlankingOff();
        }
        return;
    }
    const bool argon = kind == beamkind::Ar;
    // An ion start passes through here too and switches the argon side off: screen 1 does it
    // through the adjust window, if that exists, and screen 0 through the stop valve.
    KyrCom->SetOpticsSelect(argon ? 1 : 0);
    if (TraitsOf(screen).argonByAdjustWindow) {
        if (FormArAdj) {
            if (argon)
                FormArAdj->ArBeamOn();
            else
                FormArAdj->ArBeamOff();
        }
    } else {
        KyrCom->SetArStopValve(argon);
    }
}

// Every exit of a start leaves the window enabled and the ion condition's
// SkipCheck cleared, also when a call on the way raised.
// Refuses the operator's input to one window and everything in it while it
// lives: mouse, keys, wheel and shortcuts aimed there are dropped. Cheaper
// than disabling the window, which walks every control of a main window
// twice (off and on again) with its change and accessibility events at every
// start, five times a second while a zoom button is held.
class ScreenStartInputBlock : public QObject
{
public:
    explicit ScreenStartInputBlock(QWidget* window)
        : window_(window)
    {
        // The filter sits on the application object, so it sees an event before the target widget
        // does, whichever child of the window is the target.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~ScreenStartInputBlock() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride: {
            // Returning true drops the event. isAncestorOf does not reach across window borders,
            // so a message box raised during a start can still be answered, and a target that is
            // not a widget passes.
            const auto* w = qobject_cast<QWidget*>(target);
            return w && window_ && (w == window_ || window_->isAncestorOf(w));
        }
        default:
            return false;
        }
    }

private:
    // The QPointer turns null if the window is destroyed while the block lives, so the filter then
    // lets everything through instead of using a dead pointer.
    QPointer<QWidget> window_;
};

// Holds the input block for the length of a start and ends the one-start life of SkipCheck.
// Creating it blocks nothing yet; disable does that once StartScreen knows there is a real scan to
// start, and a second call changes nothing.
class StartGuard
{
public:
    explicit StartGuard(QWidget* window)
        : window_(window)
    {
    }
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;
    // No input reaches the window until the start is over.
    void disable()
    {
        if (window_ && !block_)
            block_ = std::make_unique<ScreenStartInputBlock>(window_);
    }
    ~StartGuard()
    {
        block_.reset();
        // The flag is cleared on the Fib controller's current condition even when the screen shows
        // another beam, because StartScreen reads it from there for every beam.
        if (ScreenManager)
            if (TScanData* d = ScreenManager->GetFibScanCtrl()->GetCurrentCondition())
                d->SetSkipCheck(false);
    }

private:
    QWidget* window_;
    std::unique_ptr<ScreenStartInputBlock> block_;
};

bool preScanRunning(int& frames)
{
    // A pre-scan scans only the frames the photo-scan properties ask for.
    const bool running = FormPreScanProperty && FormPreScanProperty->IsPreScanRunning();
    frames = running ? FormPreScanProperty->GetFrameCount() : 0;
    return running;
}

} // namespace

const ScreenTraits& TraitsOf(int screen)
{
    // Screen 0 takes the first row and any other number the second, so the index cannot leave the
    // table.
    return kTraits[screen == 0 ? 0 : 1];
}

int IntegrationFramesOfDwell(double photoDwellUs)
{
    return static_cast<int>(std::nearbyint(photoDwellUs / kIntegrationUnitUs));
}

// Lists the arguments in the order in which StartScreen passes them, so a change to one of those
// calls has to be repeated here. The fast and the add calls place frame count and increments
// differently. Waits and blanking properties, which are set on the control beforehand, are not in
// the list.
std::vector<int> StartPlan::Args(int startMode) const
{
    switch (kind) {
    case StartKind::Fast:
        return { startMode, dacStartX, dacStartY, scanWidth, scanHeight, incX, incY, imageStartX, imageStartY,
            imageWidth, imageHeight, 0, frameCount, frameSync, movingAverage, integration };
    case StartKind::Add:
    case StartKind::PhotoAdd: {
        std::vector<int> a { startMode, dacStartX, dacStartY, scanWidth, scanHeight, 0, frameCount, incX, incY,
            dwellRange, frameSync, blankCtrl, blankMain, lineSync, imageStartX, imageStartY, imageWidth,
            imageHeight };
        if (kind == StartKind::PhotoAdd)
            a.push_back(addFrames);
        return a;
    }
    default:
        return {};
    }
}

const char* StartPlan::Name() const
{
    switch (kind) {
    case StartKind::Fast:
        return "StartFastScan";
    case StartKind::Add:
        return "StartAddScan";
    case StartKind::PhotoAdd:
        return "StartPhotoAddScan";
    default:
        return "";
    }
}

// Works in stages, each building on the one before: image area and DAC start, then rapid or
// density scaling, then the kind of scan with its waits, and at the end the overrides of the frame
// count. Moving a stage changes which setting wins.
StartPlan PlanStart(const StartInput& in)
{
    StartPlan p;
    // w and h shrink to the reduced area below, while in.width and in.height keep the size of the
    // whole picture.
    int w = in.width;
    int h = in.height;
    // Integer halves truncate toward zero, as the DAC arithmetic always did.
    p.dacStartX = (kDacImage - w) / 2 * in.dacStepX;
    // The image is centred in the DAC range: a height of 768 at step 4 starts at (1024 - 768) / 2
    // * 4 = 512.
    p.dacStartY = (kDacImage - h) / 2 * in.dacStepY;
    if (in.reduced) {
        // The area is given relative to the picture's centre and clipped to the picture. With a
        // width of 1024, limits of -100 and 99 give left 412 and right 611, so w is 611 - 412 + 1
        // = 200. Reduction wins over stretch when both are asked for.
        const int left = std::max(0, w / 2 + in.reduceLeft);
        const int top = std::max(0, h / 2 + in.reduceTop);
        const int right = std::min(w - 1, w / 2 + in.reduceRight);
        const int bottom = std::min(h - 1, h / 2 + in.reduceBottom);
        w = right - left + 1;
        h = bottom - top + 1;
        // An area wholly outside the picture comes out with no size. The plan is returned at once
        // with its other fields not filled in, so a caller must look at kind first.
        if (w <= 0 || h <= 0) {
            p.kind = StartKind::EmptyReduceArea;
            return p;
        }
        p.imageStartX = left;
        p.imageStartY = top;
        p.dacStartX = in.reduceDacStartX;
        p.dacStartY = in.reduceDacStartY;
        p.incX = in.reduceIncX;
        p.incY = in.reduceIncY;
    } else if (in.stretch) {
        p.incX = in.stretchIncX;
        p.incY = in.stretchIncY;
        // The start is measured back from the DAC centre so that a stretched scan stays centred:
        // centre 2048, increment 3 and width 512 give 2048 - 3 * 256 = 1280.
        p.dacStartX = in.dacCentreX - p.incX * (w / 2);
        p.dacStartY = in.dacCentreY - p.incY * (h / 2);
    } else {
        p.incX = in.dacStepX;
        p.incY = in.dacStepY;
    }
    p.imageWidth = w;
    p.imageHeight = h;
    p.scanWidth = w;
    p.scanHeight = h;
    // Kept before the offset is added, because ScanDebugLine prints the start and the offset
    // separately.
    p.dacStartXBare = p.dacStartX;
    p.dacStartYBare = p.dacStartY;
    p.dacStartX += in.offsetX;
    p.dacStartY += in.offsetY;

    if (in.rapid) {
        // Half the points at twice the step cover the same DAC span: 1024 points at step 4 and 512
        // at step 8 both span 4096. The image size stays as it was.
        p.scanWidth = in.width / 2;
        p.scanHeight = in.height / 2;
        p.incX = 2 * in.dacStepX;
        p.incY = 2 * in.dacStepY;
    } else if (in.densityOnce) {
        // Reached just when the scan is not rapid, so a rapid start leaves the density request
        // waiting for a later one. The request counts as used even if the density gives factor 1.
        p.consumedDensity = true;
        const int factor = in.density == 1 ? 2 : in.density == 2 ? 4 : 1;
        // The finer scan keeps its span: with density 2 a width of 512 at step 8 becomes 2048
        // points at step 2. The step is divided as an integer, so a remainder is lost.
        p.scanWidth = w * factor;
        p.scanHeight = h * factor;
        p.incX = in.dacStepX / factor;
        p.incY = in.dacStepY / factor;
    }

    // A first choice that later branches replace: integration sets its own count, autofocus and a
    // pre-scan override that, and a photo add scan ends with 1.
    p.frameCount = in.skipCheck ? 1 : in.fast ? 0 : kLiveFrames;
    // Integration uses the fast scan even at a slow speed, so the add-scan settings are then left
    // out of the plan.
    if (in.fast || in.integration) {
        p.kind = StartKind::Fast;
        if (in.integration) {
            // A requested one-shot count wins over the count derived from the photo dwell. It is
            // marked as used either way, and StartScreen then resets it to 0.
            p.frameCount = in.oneShotFrames > 0 ? in.oneShotFrames : IntegrationFramesOfDwell(in.photoDwell);
            p.consumedOneShotFrames = true;
        }
        p.frameSync = flag(in.ionFastFrameSync);
        p.FastScanOffBlankCtrl = in.fastBlankCtrl ? 1 : 0;
        p.FastScanOffBlankMain = in.fastBlankMain ? 1 : 0;
        p.fastScanB_wait = in.fastBWait;
        p.fastScanS_wait = in.fastSWait;
        p.FastScanSyncH = in.fastSynch;
        // The dummy reads must fit in the margin left and right of the image;
        // a full-width image leaves none, and the count is never negative.
        p.fastScanDummy = std::max(0, std::min(in.fastDummyRead, (kDacImage - w) / 2 - 1));
        p.movingAverage = flag(in.movingAverage);
        p.integration = flag(in.integration);
    } else {
        p.kind = StartKind::Add;
        p.frameSync = flag(in.addFrameSync);
        p.blankCtrl = flag(in.addBlankCtrl);
        p.blankMain = flag(in.addBlankMain);
        p.AddScanB_wait = in.addBWait;
        p.AddScanS_wait = in.addSWait;
        p.AddScanF_wait = in.addFWait;
        p.AddScanDummyt = in.addDummy;
        p.AddScanD_wait = in.dwellCount;
        p.lineSync = flag(in.lineSync);
        p.dwellRange = in.dwellRange;
    }
    // Autofocus is tested before the pre-scan, so with both running the count is 0. Both also
    // replace a count set for integration or SkipCheck.
    if (in.autoFocusRunning)
        p.frameCount = 0;
    else if (in.preScanRunning)
        p.frameCount = in.preScanFrames;
    // A fast or integrating scan stays what it is even in photo mode; just the add scan turns into
    // a photo add scan.
    if (p.kind == StartKind::Add && in.photoMode) {
        p.kind = StartKind::PhotoAdd;
        p.addFrames = std::max(1, in.photoAddCount);
        int32_t range = 0;
        int32_t count = 0;
        // The photo dwell is shared among the added frames: 100 us over 4 frames is coded as 25 us
        // each. The lower limit of 1 on addFrames keeps the division valid, and the resulting
        // range and count replace those of the screen's speed.
        TScanCtrl::DwellToScanCode(in.photoDwell / p.addFrames, range, count);
        p.AddScanD_wait = count;
        p.dwellRange = range;
        p.frameCount = 1;
    }
    return p;
}

// T and L are the start without the offset and DX and DY the offset, so the start passed to the
// control is their sum. The increments are those stored on the Fib controller, whatever beam is
// scanned.
QString ScanDebugLine(const StartPlan& plan, int offsetX, int offsetY, int ionIncX, int ionIncY)
{
    return Format(QStringLiteral("L %d;T %d;W %d;H %d;DX %d;DY %d;IX %d;IY %d;"),
        { plan.dacStartXBare, plan.dacStartYBare, plan.imageWidth, plan.imageHeight, offsetX, offsetY, ionIncX,
            ionIncY });
}

bool IsFastScan(int screen)
{
    if (!ScreenManager)
        return false;
    const TScreenCtrl* r = recordOf(screen);
    return TScreenManager::IsFastDwell(ScreenManager->GetScanCtrlOfKind(r->BeamKind)->GetSpeedDwell(r->ScanSpeed));
}

// The photo speed is a fixed entry of the controller's speed table, 6 for the electron beam and 5
// of the Fib controller for every other beam, argon included.
double PhotoDwell(int screen)
{
    if (!ScreenManager)
        return 0.0;
    return beamKindOf(screen) == beamkind::Eb ? ScreenManager->GetEbScanCtrl()->GetSpeedDwell(6)
                                              : ScreenManager->GetFibScanCtrl()->GetSpeedDwell(5);
}

void UnblankForStart(int screen, uint8_t kind)
{
    unblankForStart(screen, kind);
}

void StartScreen(TScreenTools& tools, int screen, bool restart)
{
    TScreenManager* sm = ScreenManager;
    if (!sm)
        return;
    const ScreenTraits& traits = TraitsOf(screen);
    QWidget* window = windowOf(tools);
    TScreenCtrl* rec = recordOf(screen);
    const uint8_t kind = rec->BeamKind;
    TScanCtrl* fib = sm->GetFibScanCtrl();
    // Declared outside the try block, so it outlives the catch handler: the input block still
    // holds while the error message is shown and ends when the function returns.
    StartGuard guard(window);
    try {
        // Tested before any beam call, so a start on a camera image leaves the column untouched.
        if (down(tools.BtnDetecCam)) {
            // A camera image is never scanned.
            release(tools.SPB_Eye);
            return;
        }
        unblankForStart(screen, kind);

        int offsetX = 0;
        int offsetY = 0;
        const bool processView = tools.AppIndex == kAppProcessView && FactoryForm;
        if (processView) {
            FactoryForm->ScanConditionIndex = kind == beamkind::Fib ? fib->CurrentIndex : kNoConditionIndex;
            // The areas are drawn at the pitch the picture is scanned at: a
            // magnification changed while another application was shown
            // reaches them here (not while processing runs).
            FactoryForm->FollowImageScale();
            offsetX = FactoryForm->ScanOffsetX;
            offsetY = FactoryForm->ScanOffsetY;
        }
        TAxScanForm* c = tools.AppScanControl;
        const bool real = realGrabber();
        if (real && c)
            guard.disable();

        fib->PrepareBeam(kind);
        if (KyrCom) {
            // The Fib blank bit is cleared at every start and set again further down just when the
            // plan asks for line synchronisation, so no earlier scan's setting is carried over.
            if (kind == beamkind::Eb && semType() != 0)
                KyrCom->SetMSemDefFilterOff();
            else if (kind == beamkind::Fib)
                KyrCom->SetBeamBlankBit(0);
        }
        if (traits.marksSubViewLive && ViewFormSub)
            ViewFormSub->DisplayLive = true;
        // From here on real scan hardware is needed. Without it the start ends with the beam
        // prepared and the eye button left down.
        if (!real)
            return;

        TScanCtrl* beam = sm->GetScanCtrlOfKind(kind);
        const uint8_t speed = rec->ScanSpeed;
        StartInput in;
        // Without a scan control the size is 0, but the plan is still made, since its increments
        // are stored on the Fib controller before the function returns.
        in.width = c ? PictureSizeOf(c).width() : 0;
        in.height = c ? PictureSizeOf(c).height() : 0;
        in.dacStepX = sm->DacStepX;
        in.dacStepY = sm->DacStepY;
        in.dacCentreX = sm->DacCentreX;
        in.dacCentreY = sm->DacCentreY;
        in.reduced = rec->AreaScan;
        in.reduceLeft = rec->ScanArea.Left;
        in.reduceTop = rec->ScanArea.Top;
        in.reduceRight = rec->ScanArea.Right;
        in.reduceBottom = rec->ScanArea.Bottom;
        in.reduceDacStartX = rec->DacStartX;
        in.reduceDacStartY = rec->DacStartY;
        in.reduceIncX = rec->DacStepX;
        in.reduceIncY = rec->DacStepY;
        if (processView)
            in.stretch = ScanStretchSettings(in.stretchIncX, in.stretchIncY);
        in.offsetX = offsetX;
        in.offsetY = offsetY;
        in.fast = IsFastScan(screen);
        // Uses in.fast, which therefore has to be filled in first. A photo or a reduced area is
        // never scanned rapidly, and PlanStart relies on the latter when it halves the whole
        // picture's size.
        in.rapid = sm->RapidScanEnabled && !rec->PhotoScan && tools.AppIndex == kAppImage && !rec->AreaScan
            && in.fast;
        in.densityOnce = sm->DensityScanOnce;
        in.density = kind == beamkind::Eb ? sm->GetEbScanDensity() : sm->GetFibScanDensity();
        in.integration = rec->Integration;
        in.movingAverage = rec->MovingAverage;
        in.photoScan = rec->PhotoScan;
        in.photoMode = rec->PhotoCapture;
        const TScanData* current = fib->GetCurrentCondition();
        in.skipCheck = current && current->SkipCheck;
        in.oneShotFrames = sm->GetIntegrationFrames(kind);
        in.photoDwell = PhotoDwell(screen);
        in.autoFocusRunning = tools.AutoFocusRunning;
        in.preScanRunning = preScanRunning(in.preScanFrames);
        in.restart = restart;
        in.ionFastFrameSync = fib->FastFrameSync;
        in.fastBlankCtrl = beam->FastBlankCtrl;
        in.fastBlankMain = beam->FastBlankMain;
        in.fastBWait = beam->GetFastBWait();
        in.fastSWait = beam->FastSWait;
        in.fastSynch = beam->FastSynch;
        in.fastDummyRead = beam->FastDummyRead;
        in.addFrameSync = beam->AddFrameSync;
        in.addBlankCtrl = beam->AddBlankCtrl;
        in.addBlankMain = beam->AddBlankMain;
        in.addBWait = beam->GetAddBWait();
        in.addSWait = beam->AddSWait;
        in.addFWait = beam->AddFWait;
        in.addDummy = beam->GetAddDummyCount(beam->GetSpeedDwell(speed));
        in.dwellCount = beam->GetDwellCount(speed);
        in.dwellRange = beam->GetDwellRange(speed);
        // A photo scan follows the controller's own photo setting; otherwise the choice depends on
        // the scan speed.
        in.lineSync = rec->PhotoScan ? beam->PhotoLineSync : beam->UseAddLineSync(speed);
        in.photoAddCount = fib->GetPhotoAddCount();

        const StartPlan plan = PlanStart(in);
        // Leaves before the one-shot requests are cleared, so a density or integration request
        // survives a refused area and applies to the next start.
        if (plan.kind == StartKind::EmptyReduceArea) {
            ShowMessage(QStringLiteral("Range Over Reduce Scan Area"));
            release(tools.SPB_Eye);
            return;
        }
        fib->IncX = plan.incX;
        fib->IncY = plan.incY;
        if (plan.consumedDensity)
            sm->DensityScanOnce = false;
        if (!c)
            return;

        sm->SetTimeSharingScanOfForm(tools.AppForm, plan.imageWidth, plan.imageHeight, fib->GetSpeedDwell(speed));
        // The screen's beam picks the board its control scans on (1 for the
        // electron beam, else 0), just before the start. When both screens
        // show one window (the large view beside the start-up screen), the
        // time sharing above found the window's other screen first and left
        // the control on that screen's board.
        if (c && rec->ScanCtrl == c)
            rec->SelectBoard();
        // ACB is stopped at every start and, if its button is down, started again on the plan's
        // image area, so it does not go on with the area of an earlier scan.
        c->StopAcb();
        if (down(tools.SPB_ACB)) {
            // A screen with no stored target (its file missing) runs to the
            // control's own target rather than to the -1 that means "none".
            if (const int32_t target = sm->GetStoredAcbTarget(screen); target >= 0)
                c->SetACBTargetIntensity(target);
            c->StartAcb(plan.imageStartX, plan.imageStartY, plan.imageWidth, plan.imageHeight);
        }
        // The requested count serves one start; the next integration derives its frames from the
        // photo dwell unless a new count is set.
        if (plan.consumedOneShotFrames)
            sm->SetIntegrationFrames(kind, 0);
        const int startMode = flag(restart);
        const bool debugLine = traits.scanDebugLine && processView;
        if (plan.kind == StartKind::Fast) {
            // These properties are set before StartFastScan because they are not among its
            // arguments. The add scan below does the same with its own waits.
            c->FastScanOffBlankCtrl = plan.FastScanOffBlankCtrl;
            c->FastScanOffBlankMain = plan.FastScanOffBlankMain;
            c->fastScanB_wait = plan.fastScanB_wait;
            c->fastScanS_wait = plan.fastScanS_wait;
            c->FastScanSyncH = plan.FastScanSyncH;
            c->fastScanDummy = plan.fastScanDummy;
            if (debugLine)
                AddScanDebugLine(ScanDebugLine(plan, offsetX, offsetY, fib->IncX, fib->IncY));
            c->StartFastScan(startMode, plan.dacStartX, plan.dacStartY, plan.scanWidth, plan.scanHeight, plan.incX,
                plan.incY, plan.imageStartX, plan.imageStartY, plan.imageWidth, plan.imageHeight, 0, plan.frameCount,
                plan.frameSync, plan.movingAverage, plan.integration);
            return;
        }
        c->AddScanB_wait = plan.AddScanB_wait;
        c->AddScanS_wait = plan.AddScanS_wait;
        c->AddScanF_wait = plan.AddScanF_wait;
        c->AddScanDummyt = plan.AddScanDummyt;
        c->AddScanD_wait = plan.AddScanD_wait;
        // Uses the plan's value and comes after the reset near the top of the function, which
        // would otherwise undo it.
        if (plan.lineSync && KyrCom) {
            if (kind == beamkind::Fib)
                KyrCom->SetBeamBlankBit(kWordTrue);
            else if (kind == beamkind::Eb && semType() == 0)
                KyrCom->SetMSemDefFilterOn();
        }
        if (debugLine)
            AddScanDebugLine(ScanDebugLine(plan, offsetX, offsetY, fib->IncX, fib->IncY));
        if (plan.kind == StartKind::PhotoAdd) {
            c->StartPhotoAddScan(startMode, plan.dacStartX, plan.dacStartY, plan.scanWidth, plan.scanHeight, 0, 1,
                plan.incX, plan.incY, plan.dwellRange, plan.frameSync, plan.blankCtrl, plan.blankMain, plan.lineSync,
                plan.imageStartX, plan.imageStartY, plan.imageWidth, plan.imageHeight, plan.addFrames);
        } else {
            c->StartAddScan(startMode, plan.dacStartX, plan.dacStartY, plan.scanWidth, plan.scanHeight, 0,
                plan.frameCount, plan.incX, plan.incY, plan.dwellRange, plan.frameSync, plan.blankCtrl,
                plan.blankMain, plan.lineSync, plan.imageStartX, plan.imageStartY, plan.imageWidth,
                plan.imageHeight);
        }
    } catch (const Exception& e) {
        // Handles the platform's Exception type and reports it both in the log and to the
        // operator. The eye button is not touched here.
        qCWarning(lcScreenScan) << "the scan of screen" << screen << "did not start:" << e.Message();
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
}

void StopScreen(TScreenTools& tools, int screen)
{
    if (TraitsOf(screen).marksSubViewLive && ViewFormSub)
        ViewFormSub->DisplayLive = false;
    TAxScanForm* c = tools.AppScanControl;
    if (realGrabber() && c) {
        QWidget* window = windowOf(tools);
        if (window)
            window->setEnabled(false);
        c->StopScanning();
        if (window)
            window->setEnabled(true);
    }
    // The button is raised without its click, since the scan has already been stopped above.
    release(tools.SPB_Eye);
}

// Handles a press or release of the eye button, whose state has already changed when this runs.
// Both ways end a spot first. Switching on then takes the beam from the other screen before
// starting; switching off stops the scan and gives the beam back to the other screen if that one
// is still live.
void EyeClick(TScreenTools& tools, int screen)
{
    if (!ScreenManager || !tools.SPB_Eye)
        return;
    const ScreenTraits& traits = TraitsOf(screen);
    const uint8_t kind = beamKindOf(screen);
    TScreenTools* other = otherTools(screen);
    // Refuses to switch the eye on for screen 0 while the process view is processing with the beam
    // both screens share, on a system with two or more monitors. Switching it off is never
    // refused.
    if (traits.refusesWhileProcessing && tools.EyeDown() && ProcessViewProcessing() && sameBeamOnBoth()
        && MonitorCount() >= 2) {
        tools.SPB_Eye->setDown(false);
        MessageDlgPos(QStringLiteral("Beam Processing... Aborted Your Button Action."), TMsgDlgType::mtWarning, mbOK,
            0, 400, 400);
        return;
    }
    // The picture's information shows the conditions it is scanned (or was
    // last scanned) at from its first frame on, not the record's defaults.
    tools.UpdateImageInfo();
    releaseAndClick(tools.SPB_SpotSelect);
    const bool argonHere = traits.argonByAdjustWindow && kind == beamkind::Ar;
    if (tools.EyeDown()) {
        routeScanBeam(tools);
        // One beam is never scanned for both screens.
        if (other && other->AppScanControl && down(other->SPB_Eye) && sameBeamOnBoth())
            releaseAndClick(other->SPB_Eye);
        // Comes after the beam is routed and the other screen's eye is released, because the test
        // reads the beam control mode that the routing may have changed.
        activateIfServed(screen);
        if (argonHere)
            pressArgonScanStart(true);
        tools.StartScreenScan(true);
        return;
    }
    if (argonHere)
        pressArgonScanStart(false);
    tools.StopScreenScan();
    // The beam is routed by the other screen's own beam buttons, since that screen is still live.
    if (other && down(other->SPB_Eye))
        routeScanBeam(*other);
    // Recorded again after the stop, so that the process view keeps the condition this scan was
    // made with.
    if (traits.recordsConditionOnStop && tools.AppIndex == kAppProcessView && FactoryForm)
        FactoryForm->ScanConditionIndex
            = kind == beamkind::Fib ? ScreenManager->GetFibScanCtrl()->CurrentIndex : kNoConditionIndex;
}

// Takes the beam off the sample in the way its kind needs, stops the control and raises the spot
// button. Without real hardware or KyrCom just the button is handled.
void SpotOff(TScreenTools& tools, int screen)
{
    if (realGrabber() && KyrCom) {
        const uint8_t kind = beamKindOf(screen);
        if (kind == beamkind::Ar) {
            if (TraitsOf(screen).argonByAdjustWindow) {
                if (FormArAdj)
                    FormArAdj->ArBeamOff();
            } else {
                KyrCom->SetArStopValve(false);
            }
        } else if (kind == beamkind::Eb) {
            const uint8_t type = semType();
            if (type == TKyrCom::kSemTypeA) {
                if (CANCom)
                    CANCom->BeamBlankOn();
                else
                    qCWarning(lcScreenScan) << "the A-type column's CAN link is not open; the beam is not blanked";
            } else if (type == kSemTypeJ) {
                KyrCom->SetSemBeamMode(3);
            } else if (MainHasOption("Monitoring SEM 2")) {
                KyrCom->SetMSem2BeamMode(3);
            } else {
                KyrCom->SetMSemBlankingOn();
            }
        }
        if (tools.AppScanControl)
            tools.AppScanControl->StopScanning();
    }
    // A click handler that calls back into this function finds the button already up, so the two
    // end each other without a loop.
    releaseAndClick(tools.SPB_SpotSelect);
}

// Presses the spot button if needed, then prepares and unblanks the beam, and parks it last. The
// click runs first because SpotSelectClick stops a live scan before the beam is parked.
void SpotOn(TScreenTools& tools, int screen)
{
    if (tools.SPB_SpotSelect && !tools.SPB_SpotSelect->Down()) {
        tools.SPB_SpotSelect->setDown(true);
        tools.SPB_SpotSelectClick(tools.SPB_SpotSelect);
    }
    if (!realGrabber() || !ScreenManager)
        return;
    const uint8_t kind = beamKindOf(screen);
    ScreenManager->GetFibScanCtrl()->PrepareBeam(kind);
    if (KyrCom) {
        if (kind == beamkind::Ar) {
            if (FormArAdj)
                FormArAdj->ArBeamOn();
        } else if (kind == beamkind::Eb) {
            const uint8_t type = semType();
            if (type == TKyrCom::kSemTypeA) {
                if (CANCom)
                    CANCom->BeamBlankOff();
            } else if (type == kSemTypeJ) {
                KyrCom->SetSemBeamMode(0);
            } else if (MainHasOption("Monitoring SEM 2")) {
                KyrCom->SetMSem2BeamMode(2);
            } else {
                KyrCom->SetMSemBlankingOff();
            }
        }
    }
    // The spot is set on a control that ScreenManager hands over as stopped; when it gives none,
    // the beam is not parked.
    if (tools.AppScanControl)
        if (TAxScanForm* c = ScreenManager->GetStoppedScanControl(screen)) {
            // The spot position is kept in scan DAC units; the control parks on a pixel.
            const cv::Point2d at = c->DacToPixel(tools.SpotX, tools.SpotY);
            // Pixels are whole numbers, so the converted position is rounded to the nearest one:
            // 511.6 becomes 512, where a plain cast would give 511.
            c->SetSpot(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)), tools.SpotMode);
        }
}

// Follows the spot button, whose state has already changed. Before start-up has finished, or
// without hardware, it leaves the button and the beam alone. Switching on stops the scan and
// readies the mouse; switching off calls SpotOff and restores the measuring mouse action.
void SpotSelectClick(TScreenTools& tools, int screen)
{
    if (!startupFinished(tools) || !realGrabber() || !tools.AppScanControl || !ScreenManager || !tools.SPB_SpotSelect)
        return;
    const bool on = tools.SPB_SpotSelect->Down();
    // A refused spot raises the button directly, without a click, so the switch-off steps do not
    // run for a spot that never began.
    if (on && !ScreenManager->CanSpot(screen)) {
        tools.SPB_SpotSelect->setDown(false);
        return;
    }
    ScreenManager->SetSpotOn(screen, on);
    const bool ion = beamKindOf(screen) == beamkind::Fib;
    TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    if (on) {
        ProcessViewEndEditing();
        if (down(tools.SPB_Eye))
            tools.StopScreenScan();
        tools.SetMouseAction(kMouseSpot);
        // The lens shift applied here for Fib is taken back in the switch-off path below, so the
        // two calls have to stay paired.
        if (ion)
            fib->ApplyHighCurrentOLShift();
        return;
    }
    tools.SpotOff();
    tools.SetMouseAction(kMouseMeasure);
    if (ion)
        fib->RemoveHighCurrentOLShift();
    if (TraitsOf(screen).argonByAdjustWindow && beamKindOf(screen) == beamkind::Ar && FormArAdj)
        FormArAdj->ArBeamOff();
}

} // namespace screenscan
