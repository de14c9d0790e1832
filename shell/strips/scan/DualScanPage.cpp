// The side panel's "Dual Scan" page: the two-beam settings that exist once
// for the whole machine. Each control writes to the screen manager or to the
// instrument link; only the two sharing times are kept in a file.

#include <QEvent>
#include <QFont>
#include <QLoggingCategory>

#include "columns/asem/ZSEMData.h"
#include "columns/sem/JSEMData.h"
#include "columns/sem/SEMData.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/EnsureChild.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/strips/scan/DualScan.h"

// Builds the Dual Scan page and connects its controls to the screen manager, the instrument link
// and the SEM column data. Handlers send the operator's choice on, while RefreshDualScanPage and
// ShowSemPanning bring the instrument's state back to the page. Hardware calls mostly run through
// guarded, which reports a failure and lets the page go on. The sharing times live in the screen
// manager: they are read from the file by LoadSharedScanTimes and written back after each accepted
// entry. The page must be created before the other methods use its controls.
Q_LOGGING_CATEGORY(lcDualScan, "kyr.shell.dualscan")

namespace
{
// These names are the file's format: the same section and keys serve for reading and writing, so
// renaming one loses the times already saved.
const QString kInitFile = QStringLiteral("KYRInitData.INI");
const QString kDualScanPageSection = QStringLiteral("SCAN_SHARED_TIME");
const QString kKeySem = QStringLiteral("SharedTimeSEM");
const QString kKeySim = QStringLiteral("SharedTimeSIM");

// Without system information the level is 0, which is below the 3 asked for on this page, so the
// restricted parts stay closed.
uint8_t rawUserLevel()
{
    return KyrSysInfo ? KyrSysInfo->UserLevel : 0;
}

// Needs KyrSysInfo; both callers test it before they ask for the file.
QString initFile()
{
    return JoinPath(KyrSysInfo->GetHomePath(), kInitFile);
}

TGroupBox* group(QWidget* parent, const char* name, const char* caption, const QRect& bounds)
{
    auto* g = MakeControl<TGroupBox>(parent, name, bounds);
    g->setCaption(QLatin1String(caption));
    return g;
}

TKyrBtn* button(QWidget* parent, const char* name, const char* caption, int groupIndex, const QRect& bounds)
{
    auto* b = MakeControl<TKyrBtn>(parent, name, bounds);
    b->setCaption(QLatin1String(caption));
    b->setGroupIndex(groupIndex);
    return b;
}

// Down without running the handler: the page shows what the instrument has.
void putDown(TKyrBtn* b)
{
    if (b)
        b->setDown(true);
}

// A double click on a group box, which has none of its own.
class DoubleClick : public QObject
{
public:
    // The target becomes the parent, so the filter needs no owner of its own and goes with the
    // group box.
    DoubleClick(QWidget* target, std::function<void()> action)
        : QObject(target)
        , action_(std::move(action))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The comparison with the parent limits the action to the target, even if the filter is
        // ever installed on another object. The event then goes on to the base class, which does
        // not swallow it.
        if (watched == parent() && event->type() == QEvent::MouseButtonDblClick)
            action_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

// Runs a hardware call; a failing one is logged and shown, and the page
// goes on.
template <typename F> void guarded(const char* what, F&& call)
{
    // Only EOleError is caught; other exceptions pass through. A failure skips the rest of the
    // call, so steps that must run regardless belong after guarded and not inside it.
    try {
        call();
    } catch (const EOleError& e) {
        qCWarning(lcDualScan) << what << "failed:" << e.message();
        ShowMessage(e.message());
    }
}
} // namespace

namespace dualscan
{
// A time of 130.4 becomes seven spaces and 130. The rounded value must fit an int, which is why
// entries are held to kMaxSharingMs.
QString TimeCaption(double ms)
{
    return Format(QStringLiteral("%10d"), { static_cast<int>(Round(ms)) });
}

// Examples: "250" gives 250, "abc" gives 100, and "0.5" is refused because the least time accepted
// is 1 ms.
std::optional<double> ParseSharingTime(const QString& answer)
{
    double time = kNotANumberMs;
    // The first test only separates text from numbers. Without it, text and a number out of range
    // would fail the second test alike, and text could not get its 100 ms. The time is set again
    // because a failed conversion may have touched it.
    if (!TryStrToFloat(answer, time))
        time = kNotANumberMs;
    else if (!TryStrToCheckedFloat(answer, time, 1.0, kMaxSharingMs))
        return std::nullopt;
    // Written as a negated test so that a NaN is refused too.
    if (!(time > 0.0))
        return std::nullopt;
    return time;
}
} // namespace dualscan

void TForm_KyrMainSub::CreateDualScanPage()
{
    // The group box marks the page as built, so a second call adds no second set of controls or
    // connections.
    if (GroupBoxSharingScan)
        return;
    // The groups are stacked by fixed positions: the first ends at 2 + 92 = 94 and the next begins
    // at 96. A taller group means moving those below it.
    QWidget* page = Sheet_SharingScan;

    GroupBoxSharingScan = group(page, "GroupBoxSharingScan", "Dual Scan Control", QRect(2, 2, 233, 92));
    // No owner is needed here, as the filter makes itself a child of the group box.
    new DoubleClick(GroupBoxSharingScan, [this] { GroupBoxSharingScanDblClick(GroupBoxSharingScan); });
    CheckBoxSharingDisabled = MakeControl<TCheckBox>(GroupBoxSharingScan, "CheckBoxSharingDisabled", QRect(8, 18, 108, 20));
    CheckBoxSharingDisabled->setText(QStringLiteral("Independent"));
    CheckBoxSharingDisabled->OnClick = [this](QObject* s) { CheckBoxSharingDisabledClick(s); };
    CheckBoxRapidScanEnabled = MakeControl<TCheckBox>(GroupBoxSharingScan, "CheckBoxRapidScanEnabled", QRect(120, 18, 108, 20));
    CheckBoxRapidScanEnabled->setText(QStringLiteral("Rapid Scan"));
    CheckBoxRapidScanEnabled->OnClick = [this](QObject* s) { CheckBoxRapidScanEnabledClick(s); };
    GroupBoxSharingTimeSEM = group(GroupBoxSharingScan, "GroupBoxSharingTimeSEM", "SEM", QRect(6, 40, 108, 46));
    SpeedButtonSharingTimeSEM = MakeControl<TSpeedButton>(GroupBoxSharingTimeSEM, "SpeedButtonSharingTimeSEM", QRect(6, 18, 96, 24));
    SpeedButtonSharingTimeSEM->setToolTip(QStringLiteral("Tick Interval for SEM (msec)"));
    SpeedButtonSharingTimeSEM->OnClick = [this](QObject* s) { SpeedButtonSharingTimeSEMClick(s); };
    GroupBoxSharingTimeSIM = group(GroupBoxSharingScan, "GroupBoxSharingTimeSIM", "SIM", QRect(119, 40, 108, 46));
    SpeedButtonSharingTimeSIM = MakeControl<TSpeedButton>(GroupBoxSharingTimeSIM, "SpeedButtonSharingTimeSIM", QRect(6, 18, 96, 24));
    SpeedButtonSharingTimeSIM->setToolTip(QStringLiteral("Tick Interval for SIM (msec)"));
    SpeedButtonSharingTimeSIM->OnClick = [this](QObject* s) { SpeedButtonSharingTimeSIMClick(s); };
    // The screen manager's times until the file is read at the first showing.
    const double sem = ScreenManager ? ScreenManager->SharedTimeEb : dualscan::kDefaultSemMs;
    const double sim = ScreenManager ? ScreenManager->SharedTimeFib : dualscan::kDefaultSimMs;
    SpeedButtonSharingTimeSEM->setText(dualscan::TimeCaption(sem));
    SpeedButtonSharingTimeSIM->setText(dualscan::TimeCaption(sim));

    GroupBoxDetectorSelect = group(page, "GroupBoxDetectorSelect", "Detector Select", QRect(2, 96, 233, 138));
    GroupBoxSEMDetectorSelect = group(GroupBoxDetectorSelect, "GroupBoxSEMDetectorSelect", "SEM Detector Select", QRect(6, 16, 221, 44));
    KyrBtn_DetecImage1SEM = button(GroupBoxSEMDetectorSelect, "KyrBtn_DetecImage1SEM", "Lower", 1, QRect(6, 16, 68, 24));
    KyrBtn_DetecImage2SEM = button(GroupBoxSEMDetectorSelect, "KyrBtn_DetecImage2SEM", "Upper", 1, QRect(76, 16, 68, 24));
    KyrBtn_DetecImageAddSEM = button(GroupBoxSEMDetectorSelect, "KyrBtn_DetecImageAddSEM", "Both", 1, QRect(146, 16, 68, 24));
    GroupBoxFIBDetectorSelect = group(GroupBoxDetectorSelect, "GroupBoxFIBDetectorSelect", "FIB Detector Select", QRect(6, 62, 221, 44));
    KyrBtn_DetecImage1 = button(GroupBoxFIBDetectorSelect, "KyrBtn_DetecImage1", "Lower", 1, QRect(6, 16, 68, 24));
    KyrBtn_DetecImage2 = button(GroupBoxFIBDetectorSelect, "KyrBtn_DetecImage2", "Upper", 1, QRect(76, 16, 68, 24));
    KyrBtn_DetecImageAdd = button(GroupBoxFIBDetectorSelect, "KyrBtn_DetecImageAdd", "Both", 1, QRect(146, 16, 68, 24));
    for (TKyrBtn* b : { KyrBtn_DetecImage1SEM, KyrBtn_DetecImage2SEM, KyrBtn_DetecImageAddSEM })
        b->OnClick = [this](QObject* s) { KyrBtn_DetecSEMClick(s); };
    for (TKyrBtn* b : { KyrBtn_DetecImage1, KyrBtn_DetecImage2, KyrBtn_DetecImageAdd })
        b->OnClick = [this](QObject* s) { KyrBtn_DetecFIBClick(s); };
    // The lower detectors are only a starting display; RefreshDualScanPage replaces them with the
    // instrument's selection when the page is opened.
    KyrBtn_DetecImage1SEM->setDown(true);
    KyrBtn_DetecImage1->setDown(true);
    auto* upper = MakeControl<TLabel>(GroupBoxDetectorSelect, "Label_DecUpper", QRect(8, 112, 44, 18));
    upper->setCaption(QStringLiteral("Upper"));
    // "Upper" is wider than its place in the strip's face: the bar begins
    // after it and keeps its right end.
    TrackBar_UpperLowerRatio = MakeControl<TTrackBar>(GroupBoxDetectorSelect, "TrackBar_UpperLowerRatio", QRect(60, 108, 114, 24));
    // The range of 0 to 100 must stay, because the ratio sent is 100 less the position.
    TrackBar_UpperLowerRatio->setOrientation(Qt::Horizontal);
    TrackBar_UpperLowerRatio->setMin(0);
    TrackBar_UpperLowerRatio->setMax(100);
    // Set before OnChange is connected, so that building the page sends no ratio to the
    // instrument.
    TrackBar_UpperLowerRatio->setPosition(50);
    TrackBar_UpperLowerRatio->OnChange = [this](QObject* s) { TrackBar_UpperLowerRatioChange(s); };
    Label_DecUpperValue = MakeControl<TLabel>(GroupBoxDetectorSelect, "Label_DecUpperValue", QRect(178, 112, 48, 18));
    Label_DecUpperValue->setCaption(Format(QStringLiteral("%3d%%"), { 50 }));

    GroupBox_SEMAFC = group(page, "GroupBox_SEMAFC", "AFC Mode", QRect(2, 236, 233, 46));
    KyrBtn_AFCSurface = button(GroupBox_SEMAFC, "KyrBtn_AFCSurface", "Surface", 10, QRect(6, 16, 70, 24));
    KyrBtn_AFCCross = button(GroupBox_SEMAFC, "KyrBtn_AFCCross", "Cross", 10, QRect(80, 16, 70, 24));
    KyrBtn_AFCNone = button(GroupBox_SEMAFC, "KyrBtn_AFCNone", "None", 10, QRect(154, 16, 70, 24));
    for (TKyrBtn* b : { KyrBtn_AFCSurface, KyrBtn_AFCCross, KyrBtn_AFCNone })
        b->OnClick = [this](QObject* s) { KyrBtn_AFCModeClick(s); };
    KyrBtn_AFCSurface->setDown(true);

    GroupBox_SEMCenteringMode = group(page, "GroupBox_SEMCenteringMode", "SEM Centering Mode", QRect(2, 284, 233, 70));
    KyrBtn_Linkinging = button(GroupBox_SEMCenteringMode, "KyrBtn_Linkinging", "Link SIM", 1, QRect(6, 16, 70, 24));
    KyrBtn_Panning = button(GroupBox_SEMCenteringMode, "KyrBtn_Panning", "Panning", 1, QRect(80, 16, 70, 24));
    for (TKyrBtn* b : { KyrBtn_Linkinging, KyrBtn_Panning })
        b->OnClick = [this](QObject* s) { KyrBtn_SEMCenteringModeClick(s); };
    KyrBtn_Linkinging->setDown(true);
    // Group index 0 keeps the reset button out of the pair beside it, so pressing it does not
    // release the chosen centring mode.
    KyrBtn_PanReset = button(GroupBox_SEMCenteringMode, "KyrBtn_PanReset", "Reset", 0, QRect(154, 16, 70, 24));
    KyrBtn_PanReset->setToolTip(QStringLiteral("Reset Panning Offset"));
    KyrBtn_PanReset->OnClick = [this](QObject* s) { KyrBtn_PanResetClick(s); };
    auto* panning = MakeControl<TLabel>(GroupBox_SEMCenteringMode, "Label_SEMPanning", QRect(8, 46, 64, 18));
    panning->setCaption(QStringLiteral("Panning"));
    Label_SEMPanX = MakeControl<TLabel>(GroupBox_SEMCenteringMode, "Label_SEMPanX", QRect(80, 46, 70, 18));
    Label_SEMPanY = MakeControl<TLabel>(GroupBox_SEMCenteringMode, "Label_SEMPanY", QRect(154, 46, 70, 18));
    for (TLabel* l : { panning, Label_SEMPanX, Label_SEMPanY })
        l->setToolTip(QStringLiteral("SEM Panning Offset (um)"));
    Label_SEMPanX->setCaption(Format(QStringLiteral("%5.2f"), { 0.0 }));
    Label_SEMPanY->setCaption(Format(QStringLiteral("%5.2f"), { 0.0 }));

    KyrBtnDoubleCursor = button(page, "KyrBtnDoubleCursor", "Double Cursor", 1, QRect(2, 358, 140, 28));
    // The only button of its group here, so without this a second click could not release it.
    KyrBtnDoubleCursor->setAllowAllUp(true);
    // The page holds more than the panel's 16-pixel captions fit.
    QFont small = page->font();
    small.setPixelSize(12);
    // The font is set on the outer controls only; the buttons and labels inside the groups inherit
    // it from their parents in Qt.
    for (QWidget* w : std::initializer_list<QWidget*> { GroupBoxSharingScan, GroupBoxDetectorSelect, GroupBox_SEMAFC,
             GroupBox_SEMCenteringMode, KyrBtnDoubleCursor })
        w->setFont(small);

    // The page is read again each time it comes to the front, as the selection may have been
    // changed elsewhere meanwhile. Other pages cause no hardware calls here.
    PageCtrl_MultiOp->connect(PageCtrl_MultiOp, &QTabWidget::currentChanged, this, [this](int) {
        if (PageCtrl_MultiOp->ActivePage() == Sheet_SharingScan)
            RefreshDualScanPage();
    });
}

// Reads both times and passes them to the screen manager and to the two buttons. Without
// KyrSysInfo the times and captions stay as CreateDualScanPage set them.
void TForm_KyrMainSub::LoadSharedScanTimes()
{
    // Without the common data location there is no file to read.
    if (!KyrSysInfo)
        return;
    // A time the page's entry would not take (below 1 ms, past the longest
    // whole number) is refused with its file and key and keeps its default.
    const IniFile ini(initFile());
    const double sem = ReadFloatSetting(ini, kDualScanPageSection, kKeySem);
    const double sim = ReadFloatSetting(ini, kDualScanPageSection, kKeySim);
    // Without a screen manager the times are only displayed; nothing on this page keeps them.
    if (ScreenManager) {
        ScreenManager->SharedTimeEb = sem;
        ScreenManager->SharedTimeFib = sim;
    }
    // The captions show whole milliseconds, while the screen manager keeps the fraction: 130.4 is
    // shown as 130.
    SpeedButtonSharingTimeSEM->setText(dualscan::TimeCaption(sem));
    SpeedButtonSharingTimeSIM->setText(dualscan::TimeCaption(sim));
}

// Writes the screen manager's two times, not the captions. The result is false when there is
// nothing to save, which is silent, and when the file cannot be written, which the operator is
// told.
bool TForm_KyrMainSub::SaveSharedScanTimes()
{
    if (!ScreenManager || !KyrSysInfo)
        return false;
    IniFile ini(initFile());
    // Both keys go in one call, even when only one time was changed, so the file holds a pair that
    // belongs together.
    const bool written = ini.WriteStrings(kDualScanPageSection,
        { { kKeySem, FloatToStr(ScreenManager->SharedTimeEb) }, { kKeySim, FloatToStr(ScreenManager->SharedTimeFib) } });
    if (!written)
        MessageDlg(QStringLiteral("The sharing times could not be written to %1.").arg(ini.FileName()),
            TMsgDlgType::mtError, mbOK);
    return written;
}

namespace
{
// Asks for one beam's sharing time; false, with the time as it was, when
// the answer is refused.
bool askSharingTime(TSpeedButton* caption, const QString& beam, double& time)
{
    // The box is filled with the rounded caption, padding included. Cancelling at 130.4 therefore
    // sets the time to 130 and returns true, so the caller saves the file as well.
    QString answer = dualscan::TimeCaption(time);
    // A cancelled box leaves the default text, so the time becomes its whole
    // number of milliseconds, as the operator saw it.
    (void)InputQuery(QStringLiteral("Sharing Time for %1").arg(beam), QStringLiteral("Please Enter Sharing Time."), answer);
    const std::optional<double> entered = dualscan::ParseSharingTime(answer);
    if (!entered) {
        qCInfo(lcDualScan) << "a sharing time of" << answer.trimmed() << "ms for" << beam << "was refused";
        return false;
    }
    // The time is a reference to the caller's value, so this line already puts the new time into
    // the screen manager. A refused answer leaves before it, with time and caption unchanged.
    time = *entered;
    caption->setText(dualscan::TimeCaption(time));
    return true;
}
} // namespace

void TForm_KyrMainSub::SpeedButtonSharingTimeSEMClick(QObject*)
{
    if (!ScreenManager)
        return;
    // The time goes straight into the screen manager's SharedTimeEb. If saving fails, the new time
    // still applies until the program ends, because the result is not used to take it back.
    if (askSharingTime(SpeedButtonSharingTimeSEM, QStringLiteral("SEM"), ScreenManager->SharedTimeEb))
        (void)SaveSharedScanTimes();
}

void TForm_KyrMainSub::SpeedButtonSharingTimeSIMClick(QObject*)
{
    if (!ScreenManager)
        return;
    if (askSharingTime(SpeedButtonSharingTimeSIM, QStringLiteral("SIM"), ScreenManager->SharedTimeFib))
        (void)SaveSharedScanTimes();
}

// The box says "Independent", so its state is reversed: checked means that time sharing is off.
void TForm_KyrMainSub::CheckBoxSharingDisabledClick(QObject*)
{
    if (ScreenManager)
        ScreenManager->SetTimeSharingEnabled(!CheckBoxSharingDisabled->Checked());
}

void TForm_KyrMainSub::CheckBoxRapidScanEnabledClick(QObject*)
{
    if (ScreenManager)
        ScreenManager->SetRapidScanEnabled(CheckBoxRapidScanEnabled->Checked());
}

namespace
{
// The FIB buttons by the link's detector selection: 1 upper, 2 both, else lower.
TKyrBtn* fibButtonOf(TForm_KyrMainSub& p, uint8_t selection)
{
    return selection == 1 ? p.KyrBtn_DetecImage2 : selection == 2 ? p.KyrBtn_DetecImageAdd : p.KyrBtn_DetecImage1;
}

// The SEM buttons by the two detectors' operation flags.
TKyrBtn* semButtonOf(TForm_KyrMainSub& p, uint8_t operationW, uint8_t operationR)
{
    // The first flag decides alone when it is 1 and gives the upper detector. Otherwise the second
    // flag chooses: 1 gives the lower one, and any other value gives both.
    if (operationW == 1)
        return p.KyrBtn_DetecImage2SEM;
    if (operationR != 1)
        return p.KyrBtn_DetecImageAddSEM;
    return p.KyrBtn_DetecImage1SEM;
}
} // namespace

// Shows the instrument's detectors without sending anything back, since putDown runs no handler.
// If a read fails, the buttons not yet reached keep their last state.
void TForm_KyrMainSub::RefreshDualScanPage()
{
    if (KyrCom) {
        guarded("reading the detector selection", [this] {
            putDown(fibButtonOf(*this, KyrCom->GetDetectorSelect()));
            // Read into a variable first, because C++ does not fix the order in which arguments
            // are evaluated. This way the W flag is always read before the R flag.
            const uint8_t w = KyrCom->GetSedOperationW();
            putDown(semButtonOf(*this, w, KyrCom->GetSedOperationR()));
        });
    }
    // This runs with or without the link, so the time groups follow the user's level even when no
    // instrument answers.
    const bool engineer = rawUserLevel() >= 3;
    GroupBoxSharingTimeSEM->setVisible(engineer);
    GroupBoxSharingTimeSIM->setVisible(engineer);
}

// Unlike RefreshDualScanPage, this also sends the selection: it presses the buttons and then runs
// their handlers. With ASEM or JSEM it starts from what the link reports; otherwise it selects the
// lower FIB detector.
void TForm_KyrMainSub::ShowDetectorSelection()
{
    const bool asem = MainHasOption("ASEM");
    // ASEM goes first, so only one of the two is true when both options are installed.
    const bool jsem = !asem && MainHasOption("JSEM");
    if (asem || jsem) {
        // The lower detectors stand in when there is no link or a read fails. If only the SEM
        // reads fail, the FIB choice already read is kept.
        TKyrBtn* fib = KyrBtn_DetecImage1;
        TKyrBtn* sem = KyrBtn_DetecImage1SEM;
        if (KyrCom) {
            guarded("reading the detector selection", [&] {
                fib = fibButtonOf(*this, KyrCom->GetDetectorSelect());
                const uint8_t w = KyrCom->GetSedOperationW();
                sem = semButtonOf(*this, w, KyrCom->GetSedOperationR());
            });
        }
        fib->setDown(true);
        // setDown does not run the click handler, so it is called here to send the choice and to
        // bring the service window into line.
        KyrBtn_DetecFIBClick(fib);
        sem->setDown(true);
        KyrBtn_DetecSEMClick(sem);
        double ratio = 0.0;
        if (asem)
            ratio = ScreenManager ? ScreenManager->GetUpperLowerRatio() : 0.0;
        else if (TJSEMData* data = semcolumns::JSemData())
            ratio = data->GetSedRatio();
        // The bar shows the opposite share: a ratio of 30 puts it at 70. With no data to ask, the
        // ratio is 0 and the bar stands at 100.
        const int position = static_cast<int>(Round(100.0 - ratio));
        TrackBar_UpperLowerRatio->setPosition(position);
        // Written here too, so the label is right even if the bar already stood at this position
        // and reports no change.
        Label_DecUpperValue->setCaption(Format(QStringLiteral("%3d%%"), { position }));
        return;
    }
    // On the other columns the SEM buttons are left alone; only the FIB detector is set.
    KyrBtn_DetecImage1->setDown(true);
    KyrBtn_DetecFIBClick(KyrBtn_DetecImage1);
    if (KyrCom) {
        guarded("switching the SED correction", [] {
            // Both calls share one guard, so if the first fails the second is not sent.
            KyrCom->SetSedKUse(2, true);
            KyrCom->SetSedKUse(0, false);
        });
    }
}

// The order matters: the contrast is read before the switch and written after it. If the switch
// throws, the contrast is not written and the service window keeps the detector it showed.
void TForm_KyrMainSub::KyrBtn_DetecFIBClick(QObject* Sender)
{
    if (!KyrCom)
        return;
    guarded("switching the FIB detector", [&] {
        // The contrast stays the same across the switch.
        const double contrast = KyrCom->GetContrastHw();
        const uint8_t detector = Sender == KyrBtn_DetecImage2 ? 1 : Sender == KyrBtn_DetecImageAdd ? 2 : 0;
        // The value 0 stands both for the lower button and for an unknown sender. This test keeps
        // an unknown sender from selecting the lower detector by accident.
        if (Sender == KyrBtn_DetecImage1 || Sender == KyrBtn_DetecImage2 || Sender == KyrBtn_DetecImageAdd) {
            KyrCom->SetDetectorSelect(detector);
            // The service window's offsets and contrasts belong to the
            // detector its buttons show.
            servicewindow::ShowFibDetector(detector);
        }
        KyrCom->SetFibContrast(contrast);
    });
}

// Keeps the contrast across the switch as the FIB handler does, but with the SEM contrast. The
// values sent are 0 for lower, 1 for upper and 2 for both.
void TForm_KyrMainSub::KyrBtn_DetecSEMClick(QObject* Sender)
{
    if (!KyrCom)
        return;
    guarded("switching the SEM detector", [&] {
        const double contrast = KyrCom->GetContrastSel();
        if (Sender == KyrBtn_DetecImage1SEM)
            KyrCom->SetSedOperation(0);
        else if (Sender == KyrBtn_DetecImage2SEM)
            KyrCom->SetSedOperation(1);
        else if (Sender == KyrBtn_DetecImageAddSEM)
            KyrCom->SetSedOperation(2);
        KyrCom->SetSemContrast(contrast);
    });
}

// Position 70 sends a ratio of 30, the reverse of the conversion in ShowDetectorSelection; the two
// must be changed together.
void TForm_KyrMainSub::TrackBar_UpperLowerRatioChange(QObject*)
{
    const int position = TrackBar_UpperLowerRatio->Position();
    const double ratio = 100.0 - position;
    guarded("sending the detector ratio", [&] {
        // With ASEM the ratio goes only to the screen manager. If that does not exist nothing is
        // sent, and the JSEM data is not tried instead.
        if (MainHasOption("ASEM")) {
            if (ScreenManager)
                ScreenManager->SetUpperLowerRatio(ratio);
        } else if (TJSEMData* data = semcolumns::JSemData()) {
            data->SetSedRatio(ratio);
        }
    });
    // Outside the guard, so the label follows the bar even when sending failed.
    Label_DecUpperValue->setCaption(Format(QStringLiteral("%3d%%"), { position }));
}

// Surface, Cross and None are modes 0, 1 and 2. A sender that is none of the three leaves the mode
// as it is.
void TForm_KyrMainSub::KyrBtn_AFCModeClick(QObject* Sender)
{
    if (!ScreenManager)
        return;
    if (Sender == KyrBtn_AFCSurface)
        ScreenManager->SetTiltCorrectionMode(0);
    else if (Sender == KyrBtn_AFCCross)
        ScreenManager->SetTiltCorrectionMode(1);
    else if (Sender == KyrBtn_AFCNone)
        ScreenManager->SetTiltCorrectionMode(2);
}

// In mode 1 a centring on the electron image changes the pan shift and never moves the stage for
// it, unless a later rule in CenterPoint asks for the stage. In mode 0 it shifts the electron beam
// and lets the ion beam follow.
void TForm_KyrMainSub::KyrBtn_SEMCenteringModeClick(QObject* Sender)
{
    if (!ScreenManager)
        return;
    if (Sender == KyrBtn_Panning)
        ScreenManager->SetSemCenteringMode(1);
    else if (Sender == KyrBtn_Linkinging)
        ScreenManager->SetSemCenteringMode(0);
}

void TForm_KyrMainSub::KyrBtn_PanResetClick(QObject*)
{
    if (ScreenManager)
        guarded("resetting the SEM panning", [] { ScreenManager->ResetSemPanning(); });
    // The offsets are read again whether or not the reset worked, so the labels show what the
    // column data holds and not an assumed zero.
    ShowSemPanning();
}

// Shows the pan shift of the column that the link reports. Each type has its own data object, and
// where that is missing the labels show 0.00.
void TForm_KyrMainSub::ShowSemPanning()
{
    double x = 0.0;
    double y = 0.0;
    // Stays 0 without a link or when the read fails, and the type tests below then work with that
    // value.
    uint8_t type = 0;
    if (KyrCom)
        guarded("reading the SEM type", [&] { type = KyrCom->GetSemType(); });
    if (type == semcolumns::kJType) {
        if (const TJSEMData* d = semcolumns::JSemData()) {
            x = d->GetPanShiftX();
            y = d->GetPanShiftY();
        }
    } else if (type == semcolumns::kAType) {
        if (const TZSEMData* d = semcolumns::ZSemData()) {
            x = d->GetPanShiftX();
            y = d->GetPanShiftY();
        }
    } else if (const TSEMData* d = semcolumns::MonitoringSemData()) {
        x = d->GetPanShiftX();
        y = d->GetPanShiftY();
    }
    Label_SEMPanX->setCaption(Format(QStringLiteral("%5.2f"), { x }));
    Label_SEMPanY->setCaption(Format(QStringLiteral("%5.2f"), { y }));
}

// Opens the screen manager's own window. The user must be logged in and have level 3 or higher;
// for others the double click does nothing and gives no message.
void TForm_KyrMainSub::GroupBoxSharingScanDblClick(QObject*)
{
    if (ScreenManager && KyrSysInfo && KyrSysInfo->LoggedIn && rawUserLevel() >= 3)
        ScreenManager->show();
}
