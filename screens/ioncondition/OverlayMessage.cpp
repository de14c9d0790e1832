/*
 * Covers the image tools with a waiting window while a beam condition changes, and polls the
 * column until the change is confirmed, given up or cancelled. A caller arms a watch with
 * StartWatch before showing the window; FormShow then stamps the start times and starts the timer.
 * Each tick reads the column for the SEM watch, the aperture watch or both. A wish to close is
 * kept as a pending result, and the window ends only when neither watch is running. The outcome is
 * left in ApertureWatchEnd, AppliedSemIndex and ChangeFailed, which say more than the modal
 * result.
 */
#include "screens/ioncondition/OverlayMessage.h"

#include <cmath>

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>

#include "columns/sem/SEMOpTableForm.h"
#include "columns/asem/ZSEMData.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/db/Table.h"
#include "platform/instrument/OleError.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/ioncondition/ConditionMessage.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemButtons.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/SideStrip.h"
#include "foundation/windows/StartupScreen.h"

// Defines the logging category that IonCondition.cpp only declares, so both write under the same
// name.
Q_LOGGING_CATEGORY(lcIonCondition, "kyr.screens.ioncondition")

TForm_OverlayMessage* Form_OverlayMessage = nullptr;

namespace
{
constexpr int kSemKind = 1;
constexpr uint8_t kOverlayJTypeSem = 1;
constexpr uint8_t kOverlayATypeSem = 3;
constexpr int32_t kATypeAccToleranceV = 800;
constexpr uint8_t kATypeHvSettled = 2;
constexpr int64_t kATypeSettleS = 2;
constexpr double kSemAccTolerance = 0.05;
constexpr uint8_t kBeamModeNormal = 3;
constexpr double kApertureTolerance = 5.0;
constexpr double kLensTolerance = 0.04;
// Floor for both lens tolerances: 4 % of a small target would be too narrow a band, and at a
// target of 0 no band at all.
constexpr double kLensToleranceMin = 0.5;

QFont arialBold(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(pixels);
    return f;
}

// Null while there is no screen manager, so callers test the result before using it.
TScanCtrl* fibScanCtrl()
{
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

TScanCtrl* ebScanCtrl()
{
    return ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
}

// The ion-column control's status code; 0 while the control does not exist.
int ionStatusCode()
{
    TActiveIonCtrlX* ion = StartupIonColumn();
    return ion ? ion->IntProperty(TActiveIonCtrlX::kStatusCodeProperty) : 0;
}

QWidget* imageToolPanel(QWidget* window)
{
    if (!window)
        return nullptr;
    return window->findChild<QWidget*>(QStringLiteral("Panel_ImageTool"));
}
} // namespace

// Blocks until the message window closes. Cancel is hidden, so the operator cannot end it by that
// button; without the window the text only goes to the log.
void ShowTimedMessage(const QString& text, int seconds)
{
    if (!Form_TimeWaitMessage) {
        qCWarning(lcIonCondition) << "no timed message window for" << text;
        return;
    }
    Form_TimeWaitMessage->SetMessage(text);
    Form_TimeWaitMessage->SetCancelVisible(false);
    Form_TimeWaitMessage->SetWaitTime(seconds);
    (void)Form_TimeWaitMessage->ShowModal();
}

TForm_OverlayMessage::TForm_OverlayMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_OverlayMessage"));
    setWindowTitle(QStringLiteral("Message"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setColor(clNavy);
    setCursor(Qt::WaitCursor);
    setFont(arialBold(16));
    resize(226, 90);

    Panel_MessageBase = new TPanel(this);
    Panel_MessageBase->setObjectName(QStringLiteral("Panel_MessageBase"));
    Panel_MessageBase->setColor(clNavy);
    Panel_MessageBase->setGeometry(rect());
    Label_Message = new TLabel(Panel_MessageBase);
    Label_Message->setObjectName(QStringLiteral("Label_Message"));
    Label_Message->setFont(arialBold(16));
    Label_Message->setFontColor(clWhite);
    Label_Message->setTransparent(true);
    Label_Message->setCaption(QStringLiteral("Beam Condition is Changing"));
    Label_Message->move(8, 12);
    Label_Message->adjustSize();
    Label_Debug = new TLabel(Panel_MessageBase);
    Label_Debug->setObjectName(QStringLiteral("Label_Debug"));
    Label_Debug->setFont(arialBold(13));
    Label_Debug->setFontColor(clWhite);
    Label_Debug->setTransparent(true);
    Label_Debug->setCaption(QString());
    Label_Debug->setGeometry(8, 40, 130, 16);
    Btn_Cancel = new TButton(QStringLiteral("Cancel"), Panel_MessageBase);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(147, 35, 75, 25);
    // Child widgets inherit the form's wait cursor; the arrow shows that the button can be used
    // during the wait.
    Btn_Cancel->setCursor(Qt::ArrowCursor);
    // The handler ends the window itself, once the watches allow it.
    Btn_Cancel->OnClick = [this](QObject* sender) { Btn_CancelClick(sender); };

    Timer_ApertureCheck = new TTimer(this);
    Timer_ApertureCheck->setObjectName(QStringLiteral("Timer_ApertureCheck"));
    // Stays off until FormShow has stamped the start times that the ticks measure from.
    Timer_ApertureCheck->setEnabled(false);
    Timer_ApertureCheck->setInterval(kTickMs);
    Timer_ApertureCheck->OnTimer = [this] { Timer_ApertureCheckTimer(); };
}

void TForm_OverlayMessage::FormCreate(QObject*)
{
    placeOver(MainStripWindow());
    WatchSem = false;
    WatchAperture = false;
    AccWaitTime = 0;
}

// Lays the overlay over the window's image tool panel, leaving the lowest 50 pixels uncovered: a
// panel 140 high gets an overlay 90 high. A panel of 50 or less still gives a height of 1.
void TForm_OverlayMessage::placeOver(const QWidget* window)
{
    QWidget* panel = imageToolPanel(const_cast<QWidget*>(window));
    if (!panel) {
        // A window without the image tools' panel: the overlay stands in its
        // own size at the window's corner.
        if (window)
            move(window->mapToGlobal(QPoint(0, 0)));
        Panel_MessageBase->setGeometry(rect());
        return;
    }
    // The overlay is a top-level window, so it needs the panel's corner in screen coordinates.
    const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
    setGeometry(origin.x(), origin.y(), panel->width(), std::max(panel->height() - 50, 1));
    Panel_MessageBase->setGeometry(rect());
}

// Must come before the window is shown, because FormShow sets the start times only for watches
// that are already armed. Both kinds can run in one showing.
void TForm_OverlayMessage::StartWatch(uint8_t kind)
{
    if (kind == kSemKind)
        WatchSem = true;
    else
        WatchAperture = true;
}

// Runs the overlay modally. modal_ tells tryEnd to end the loop with a modal result instead of
// just hiding the window, and a result left pending from an earlier showing is dropped first.
int TForm_OverlayMessage::ShowModal()
{
    modal_ = true;
    pendingResult_ = 0;
    const int result = ::ShowModal(this);
    modal_ = false;
    Timer_ApertureCheck->setEnabled(false);
    return result;
}

void TForm_OverlayMessage::FormShow(QObject*)
{
    const QWidget* active = QApplication::activeWindow();
    const QList<QRect> monitors = Monitors();
    QWidget* over = MainStripWindow();
    // With several monitors the overlay goes over the side strip when the active window starts in
    // the first share of the desktop. Two screens 1920 wide give 3840 / 2 = 1920, so a window at x
    // = 100 picks the side strip and one at x = 2000 the main strip.
    if (monitors.size() > 1 && active) {
        int desktopWidth = 0;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 for a width.
        for (const QRect& m : monitors)
            desktopWidth = std::max(desktopWidth, m.right() + 1);
        if (active->x() < desktopWidth / static_cast<int>(monitors.size()))
            over = SideStripWindow();
    }
    placeOver(over);
    if (WatchSem) {
        semStart_ = GetTickCount();
        semSettleStarted_ = false;
    }
    if (WatchAperture) {
        apertureFirstTick_ = true;
        apertureStart_ = GetTickCount();
        accSettling_ = false;
        ApertureWatchEnd = TWatchEnd::None;
        Label_Debug->setVisible(GetDebugMode() > 0);
    }
    Timer_ApertureCheck->setEnabled(true);
}

void TForm_OverlayMessage::FormHide(QObject*)
{
    Timer_ApertureCheck->setEnabled(false);
    AccWaitTime = 0;
}

// Refuses to close under a running watch, which would otherwise lose its ticks and never record an
// outcome.
void TForm_OverlayMessage::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = !WatchSem && !WatchAperture;
}

void TForm_OverlayMessage::FormClose(QObject*, TCloseAction&)
{
    AccWaitTime = 0;
    Timer_ApertureCheck->setEnabled(false);
}

void TForm_OverlayMessage::mousePressEvent(QMouseEvent* event)
{
    FormClick(this);
    event->accept();
}

// A click during a watch only leaves mrOk pending; the window closes once the watches have ended.
void TForm_OverlayMessage::FormClick(QObject*)
{
    requestEnd(mrOk);
}

// Ends both watches itself, so the requestEnd below takes effect at once. ApplyCondition sees
// Cancelled and reports the change as not done; AppliedSemIndex is not updated.
void TForm_OverlayMessage::Btn_CancelClick(QObject*)
{
    if (WatchAperture) {
        WatchAperture = false;
        ApertureWatchEnd = TWatchEnd::Cancelled;
    }
    if (WatchSem) {
        if (KyrCom && KyrCom->GetSemType() == kOverlayJTypeSem) {
            maintewindow::TerminateSemWorker();
            KyrCom->SetSemBeamMode(kBeamModeNormal);
        }
        WatchSem = false;
        EnableSemConditionControls();
    }
    requestEnd(mrCancel);
}

// The first result asked for stays pending, except that mrCancel replaces an earlier mrOk. A later
// click cannot turn a cancel back into an OK.
void TForm_OverlayMessage::requestEnd(int result)
{
    if (pendingResult_ == mrNone || result == mrCancel)
        pendingResult_ = result;
    tryEnd();
}

void TForm_OverlayMessage::tryEnd()
{
    if (pendingResult_ == mrNone || WatchSem || WatchAperture)
        return;
    const int result = pendingResult_;
    // Cleared before the window ends, so that one request ends it only once.
    pendingResult_ = mrNone;
    Timer_ApertureCheck->setEnabled(false);
    if (modal_)
        setModalResult(result);
    else
        Hide();
}

// Whole seconds, cut off: 2999 ms counts as 2. A test for more than 2 seconds therefore passes
// from 3000 ms on.
int64_t TForm_OverlayMessage::elapsedSeconds(int64_t start)
{
    return (GetTickCount() - start) / 1000;
}

// The aperture of the ion condition the model holds as current. SelectIonCondition sets that index
// before the overlay opens, so this is the new target; -1 without a condition.
int32_t TForm_OverlayMessage::targetApNo() const
{
    const TScanCtrl* fib = fibScanCtrl();
    const TScanData* c = fib ? fib->GetCurrentCondition() : nullptr;
    return c ? c->GetApTableNo() : -1;
}

void TForm_OverlayMessage::Timer_ApertureCheckTimer()
{
    // Off for the length of the tick: a tick may open a modal message, whose event loop would
    // otherwise run the next tick inside this one.
    Timer_ApertureCheck->setEnabled(false);
    try {
        if (WatchSem)
            semTick();
        if (WatchAperture)
            apertureTick();
    } catch (const Exception& e) {
        // A link that fails mid-watch must not leave the operator stuck: the
        // watch goes on and ends by its time limit or by Cancel.
        qCWarning(lcIonCondition) << "the column could not be read during the condition change:" << e.Message();
    }
    // Carries out a result that was waiting for a watch to end, such as an earlier click.
    tryEnd();
    if ((WatchSem || WatchAperture) && isVisible())
        Timer_ApertureCheck->setEnabled(true);
}

// A modal showing is not asked to end here: its result comes from the aperture watch, a click or
// Cancel.
void TForm_OverlayMessage::endSemWatch()
{
    WatchSem = false;
    if (!modal_)
        requestEnd(mrOk);
}

// One look at the SEM column. The time limit is tested first, so the returns further down that
// merely wait cannot hold the watch open for ever.
void TForm_OverlayMessage::semTick()
{
    TScanCtrl* eb = ebScanCtrl();
    const uint8_t c = eb ? eb->CurrentIndex : kNoCondition;
    // Type 0 stands for no link, so a true jType also proves that KyrCom can be used.
    const uint8_t semType = KyrCom ? KyrCom->GetSemType() : 0;
    const bool jType = semType == kOverlayJTypeSem;
    if (elapsedSeconds(semStart_) > kSemGiveUpS) {
        if (jType)
            KyrCom->SetSemBeamMode(kBeamModeNormal);
        // A change the column never confirmed is not applied: the condition
        // stays marked as not reached (AppliedSemIndex 16) with ChangeFailed,
        // the operator is told, the buttons are free again and the owner
        // refreshes them, so selecting the condition again sends it again.
        if (eb)
            eb->ChangeFailed = true;
        if (ScreenManager)
            (void)ScreenManager->WriteOperationLog(2, QStringLiteral("SEM condition change failed (condition %1)").arg(c));
        ShowTimedMessage(QStringLiteral("Beam Condition Change Failure"), kFailureMessageS);
        EnableSemConditionControls();
        endSemWatch();
        if (eb)
            SendWindowMessage(eb->Owner, kWmConditionChanged);
        return;
    }
    // Virtual hardware is taken as arrived without comparing any reading.
    if (GetHardState() == kHardVirtual) {
        if (jType)
            KyrCom->SetSemBeamMode(kBeamModeNormal);
        endSemWatch();
        if (eb)
            eb->AppliedSemIndex = c;
        EnableSemConditionControls();
        return;
    }
    if (semType == kOverlayATypeSem) {
        TZSEMData* z = semcolumns::ZSemData();
        const TZSEMBeamCond* r = z ? z->Condition(c) : nullptr;
        if (!r || !CANCom)
            return; // nothing to confirm the change by: the time limit ends it
        const bool hvOn = CANCom->EHTOn;
        // For an EHT of 5000, a reading of 4300 passes and 4200 keeps waiting. With the high
        // voltage off, the voltage, status and settling tests are all passed over.
        if (hvOn && std::abs(CANCom->EHTActual - r->EHT) >= kATypeAccToleranceV)
            return;
        if (hvOn && CANCom->EHTStatus != kATypeHvSettled)
            return;
        if (!semSettleStarted_) {
            semSettleStarted_ = true;
            semSettleStart_ = GetTickCount();
        }
        if (elapsedSeconds(semSettleStart_) <= kATypeSettleS && hvOn)
            return;
        // The rest of the condition is applied only after the voltage has settled, and before the
        // controls are freed.
        z->ApplyBeamCondition(*r);
        EnableSemConditionControls();
        if (eb)
            eb->AppliedSemIndex = c;
        endSemWatch();
        return;
    }
    const TSEMOpticsRecord* cond = FormSEMOpTable ? FormSEMOpTable->ConditionRecord(c) : nullptr;
    if (!cond || !KyrCom)
        return; // nothing to confirm the change by: the time limit ends it
    // The gun and the J-type column both run at the condition's voltage.
    const double target = cond->AccV / 1000.0;
    // The gun's reading has the opposite sign, hence the negation. AccV 15000 gives a target of 15
    // and a band of 0.75, so a reading between -15.75 and -14.25 passes.
    if (std::abs(-KyrCom->GetMSemAccV() - target) >= std::abs(kSemAccTolerance * target))
        return;
    if (std::abs(KyrCom->GetJSemAccV() - target) >= std::abs(kSemAccTolerance * target))
        return;
    maintewindow::TerminateSemWorker();
    KyrCom->SetSemBeamMode(kBeamModeNormal);
    EnableSemConditionControls();
    if (eb)
        eb->AppliedSemIndex = c;
    endSemWatch();
}

void TForm_OverlayMessage::apertureTick()
{
    TScanCtrl* fib = fibScanCtrl();
    // The first tick brings the wide view into line with the new condition, with the overlay
    // already up. SetWideView is called only on a difference, since it also sleeps and resends
    // dial tables.
    if (apertureFirstTick_) {
        apertureFirstTick_ = false;
        if (fib && fib->WideViewOn && fib->CurrentIndex != kWideViewIndex)
            fib->SetWideView(false);
        else if (fib && !fib->WideViewOn && fib->CurrentIndex == kWideViewIndex)
            fib->SetWideView(true);
    }
    const int32_t target = targetApNo();
    if (!KyrCom)
        return;
    const int32_t present = KyrCom->GetApNo();
    if (isVisible())
        Label_Debug->setCaption(QStringLiteral("Current=%1; Target=%2;").arg(present).arg(target));

    // Once the voltage wait has begun, neither the aperture nor the time limit is looked at again;
    // only the clock or Cancel ends it.
    if (accSettling_) {
        if (elapsedSeconds(accSettleStart_) > AccWaitTime) {
            WatchAperture = false;
            ApertureWatchEnd = TWatchEnd::Arrived;
            requestEnd(mrOk);
        }
        return;
    }
    if (elapsedSeconds(apertureStart_) > kApertureGiveUpS) {
        // True here means that something is still out of place. If aperture and lenses do agree,
        // the change counts as arrived although the aperture number or status never confirmed it.
        if (CheckLensesSettled()) {
            if (fib)
                fib->ChangeFailed = true;
            WatchAperture = false;
            ApertureWatchEnd = TWatchEnd::GaveUp;
            ShowTimedMessage(QStringLiteral("Beam Condition Change Failure"), kFailureMessageS);
            // Giving up also ends with mrOk, so ApplyCondition has to look at ApertureWatchEnd to
            // tell it from an arrival.
            requestEnd(mrOk);
            return;
        }
        apertureArrived();
        return;
    }
    if (present == target && ionStatusCode() != kChangingAccStatus)
        apertureArrived();
}

// Ends the watch, or first starts the extra wait that TScanCtrl::SetAccIndex left in AccWaitTime
// for a rising voltage.
void TForm_OverlayMessage::apertureArrived()
{
    if (AccWaitTime > 0) {
        accSettling_ = true;
        accSettleStart_ = GetTickCount();
        return;
    }
    WatchAperture = false;
    ApertureWatchEnd = TWatchEnd::Arrived;
    requestEnd(mrOk);
}

// Compares the measured position with the target's row in the selected aperture table. Both axes
// must be less than 5 off: for an address of 100, 104 passes and 105 does not. A missing row or
// empty address counts as not in place.
bool TForm_OverlayMessage::IsApertureInPlace()
{
    const int32_t target = targetApNo();
    if (!aptables::SelectedApTable() || !KyrCom)
        return false;
    Table& t = *aptables::SelectedApTable();
    const QVariant x = t.Lookup(QStringLiteral("AP-No"), { target }, QStringLiteral("AP-X address"));
    const QVariant y = t.Lookup(QStringLiteral("AP-No"), { target }, QStringLiteral("AP-Y address"));
    if (!x.isValid() || x.isNull() || !y.isValid() || y.isNull())
        return false;
    return std::abs(KyrCom->GetApPositionX() - x.toDouble()) < kApertureTolerance
        && std::abs(KyrCom->GetApPositionY() - y.toDouble()) < kApertureTolerance;
}

// Returns true as soon as the aperture or a lens is off its target, and false when all of them
// agree. The debug caption then still shows the last step that passed.
bool TForm_OverlayMessage::CheckLensesSettled()
{
    const bool shown = isVisible();
    auto debug = [&](const QString& text) {
        if (shown)
            Label_Debug->setCaption(text);
    };
    debug(QStringLiteral("recheck="));
    // Also covers a missing link: IsApertureInPlace is false without KyrCom, so the reads below
    // can rely on it.
    if (!IsApertureInPlace())
        return true;
    debug(QStringLiteral("recheck=Ap OK;; Target=%1;").arg(targetApNo()));

    const double clMin = KyrCom->GetCLMinKV();
    const double clMax = KyrCom->GetCLMaxKV();
    // The setting runs from 0 to 10 across the lens range. With limits 0 and 30, a setting of 5
    // gives 15 with a tolerance of 0.6; a target of 10 would give 0.4 and is raised to 0.5.
    const double clTarget = clMin + (clMax - clMin) * KyrCom->GetCLSet() / 10.0;
    const double clTolerance = std::max(kLensTolerance * clTarget, kLensToleranceMin);
    if (std::abs(KyrCom->GetCLValue() - clTarget) > clTolerance)
        return true;
    debug(QStringLiteral("recheck=Ap OK;CL OK;"));

    const double s = 0.9 * KyrCom->GetOLCSet() + 0.09 * KyrCom->GetOLFSet() + 0.009 * KyrCom->GetOLSFSet();
    constexpr int kClTypeFive = 5;
    constexpr int kIos2 = 1;
    // Lens type five decides first; the IOS type matters only for the others.
    const double k = KyrCom->GetCLType() == kClTypeFive ? -2.0 : KyrCom->GetIosType() == kIos2 ? -4.5 : -3.5;
    const TScanCtrl* fib = fibScanCtrl();
    const TScanData* c = fib ? fib->GetCurrentCondition() : nullptr;
    // Without a condition, 30 makes the voltage factor below 1.
    const double accVolt = c ? c->AccVolt : 30.0;
    // The target is negative for positive settings: s = 4.5 with k = -3.5 gives -15.75 at 30 kV
    // and -7.875 at 15 kV. Hence the abs in the tolerance, without which the floor would always
    // win.
    const double olTarget = s * k * (accVolt / 30.0);
    const double olTolerance = std::max(std::abs(kLensTolerance * olTarget), kLensToleranceMin);
    if (std::abs(KyrCom->GetOLValue() - olTarget) > olTolerance)
        return true;
    debug(QStringLiteral("recheck Ap OK;CL OK;OL OK;"));
    return false;
}
