// Selecting a beam condition on the ion column: the acceleration voltage and
// aperture change, the operator's beam shift carried over to the new
// aperture, the new aperture's alignment and image levels, and the wait under
// the condition-change overlay until the column has got there. Also the
// column's first condition, wide view, the high-current objective shift and
// the magnification limits.
//
// A change that does not arrive (the wait gave up or the operator cancelled
// it) is reported to the caller as not done. The acceleration voltage and
// aperture commands already sent are not taken back, so the model keeps the
// new condition as current: the buttons then show what the column was told,
// ChangeFailed marks a change the column did not confirm, and selecting the
// condition again sends it again.

#include <QLoggingCategory>

#include "columns/sem/JSEMData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/semcond/SemColumns.h"
#include "screens/ioncondition/ConditionMessage.h"
#include "screens/ioncondition/OverlayMessage.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/ShellTools.h"
#include "foundation/windows/StartupScreen.h"

Q_DECLARE_LOGGING_CATEGORY(lcIonCondition)

namespace
{
constexpr uint8_t kKeepSpeed = 7;
constexpr uint8_t kIonBeam = 0;
constexpr int32_t kIos2 = 1;
constexpr uint8_t kJTypeSem = 1;
constexpr uint8_t kATypeSem = 3;
constexpr double kHighCurrentPA = 10000.0;
constexpr int kWideViewScanMode = 6;
constexpr int kNormalScanMode = 1;
constexpr int kDialSettleMs = 100;
constexpr int kApertureWatch = 0;

bool processingRuns()
{
    return ProcessViewProcessing();
}

uint8_t mainAccIndex()
{
    return MainAccIndex();
}

// The beam argument of the service window's automatic slow-up recording.
constexpr int kServiceIonBeam = 0;

bool modelTableB()
{
    return MainModelTableB();
}

} // namespace

bool TScanCtrl::SelectCondition(uint8_t index)
{
    if (Kind == beamkind::Eb)
        return SelectSemCondition(index);
    return SelectIonCondition(index);
}

bool TScanCtrl::SelectIonCondition(uint8_t index)
{
    ChangeFailed = false;
    if (!KyrCom) {
        qCWarning(lcIonCondition) << "no instrument link: condition" << index << "not selected";
        return false;
    }
    bool done = true;
    try {
        const TScanData* wanted = GetCondition(index);
        // Nothing to do when the column already stands at this condition. The
        // aperture counts too, so a condition whose change did not arrive can
        // be selected again.
        if (index == CurrentIndex && wanted && wanted->GetAccIndex() == KyrCom->GetAccIndex()
            && KyrCom->GetApNo() == wanted->GetApTableNo())
            return true;

        if (index <= kWideViewIndex && wanted) {
            // The leaving aperture keeps the operator's image levels; the new
            // one brings its own.
            if (CurrentIndex != kNoCondition && ScreenManager)
                ScreenManager->SaveFibSignalLevels(KyrCom->GetApNo());
            if (CurrentIndex == kWideViewIndex)
                (void)aptables::StoreApOptics();
            CurrentIndex = index;
            TScanData* c = GetCurrentCondition();
            if (ScreenManager)
                ScreenManager->RestoreFibSignalLevels(c->GetApTableNo(), c->GetAccIndex());
            if (c->DefaultSpeed != kKeepSpeed)
                SetScanSpeed(c->DefaultSpeed);
            c->OLShifted = false;
            // The service window records the lens voltages' slow-up while its
            // "Power" tab is watched: it starts before the column switches, so
            // that the ramp is on the record.
            servicewindow::AutoStartHVMonitor(kServiceIonBeam);
            done = ApplyCondition(CurrentIndex);
            // The owner shows the model as it now stands, also when the column
            // did not confirm the change (see the top of this file).
            SendWindowMessage(Owner, kWmConditionChanged);
        }
    } catch (const Exception& e) {
        qCWarning(lcIonCondition) << "condition" << index << "was not applied:" << e.Message();
        ChangeFailed = true;
        done = false;
        MessageDlgPos(QStringLiteral("Beam Condition Change Failure"), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
    if (ScreenManager) {
        if (CurrentIndex == 0)
            ScreenManager->SwitchInfraredLightOff();
        else
            ScreenManager->SwitchInfraredLightOn();
    }
    return done;
}

bool TScanCtrl::ApplyCondition(uint8_t index)
{
    TScanData* c = GetCondition(index);
    if (!c || !KyrCom)
        return false;
    const int32_t apNo = c->GetApTableNo();
    const uint8_t acc = c->GetAccIndex();
    if (apNo == KyrCom->GetApNo() && acc == KyrCom->GetAccIndex())
        return true;

    KyrCom->SetOpticsSelect(-1);
    bool arrived = false;
    try {
        // The operator's shift against the leaving aperture's own shift goes
        // over to the new aperture.
        double dX = 0.0;
        double dY = 0.0;
        const int32_t leaving = KyrCom->GetApNo();
        if (leaving != -1 && maintewindow::Present()) {
            double shiftX = 0.0;
            double shiftY = 0.0;
            (void)aptables::GetApShift(this, KyrCom->GetAccIndex(), leaving, shiftX, shiftY);
            dX = KyrCom->GetBeamShiftX() - shiftX;
            dY = KyrCom->GetBeamShiftY() - shiftY;
        }
        SetAccIndex(acc);
        KyrCom->SelectAperture(apNo);

        if (KyrCom->GetIosType() == kIos2 && maintewindow::Present()) {
            double shiftX = 0.0;
            double shiftY = 0.0;
            (void)aptables::GetApShift(this, acc, apNo, shiftX, shiftY);
            KyrCom->SetBeamShift(shiftX + dX, shiftY + dY);
            std::array<double, 8> a {};
            (void)aptables::GetApAlignValues(this, acc, apNo, a);
            const uint8_t sem = KyrCom->GetSemType();
            if (sem == kATypeSem)
                KyrCom->SetFibAlign1(a[0] + AsemBpOffsetX, a[1] + AsemBpOffsetY, a[2], a[3]);
            else
                KyrCom->SetFibAlign1(a[0], a[1], a[2], a[3]);
            // The second alignment corrects the ion beam for the J-type SEM's
            // intermediate voltage, which only deflects it below 27.5 kV.
            const TJSEMData* jsem = semcolumns::JSemData();
            if (c->AccVolt < TJSEMData::kIonAlign2BelowKV && sem == kJTypeSem && jsem && jsem->GetVInt() > 1.0)
                KyrCom->SetFibAlign2(a[4], a[5], 0.0, 0.0);
            else
                KyrCom->SetFibAlign2(0.0, 0.0, 0.0, 0.0);
        }

        if (MainStripWindow()) {
            if (const auto current = aptables::ApProbeCurrent(c, MainAccIndex(), apNo))
                SetMainProbeCurrent(*current);
        }
        // The monitoring SEM's neutraliser follows the new probe current.
        if (MainChargeNeutralizerDown() && MainHasOption("MSEM2 Neutralizer"))
            RerunMainChargeNeutralizer();

        if (!Form_OverlayMessage) {
            qCWarning(lcIonCondition) << "no condition-change overlay: the column's arrival cannot be awaited";
        } else {
            Form_OverlayMessage->StartWatch(kApertureWatch);
            const int result = Form_OverlayMessage->ShowModal();
            arrived = result == mrOk && Form_OverlayMessage->ApertureWatchEnd == TForm_OverlayMessage::TWatchEnd::Arrived;
            if (arrived)
                AppliedApNo = apNo;
        }
    } catch (...) {
        KyrCom->SetOpticsSelect(0);
        throw;
    }
    KyrCom->SetOpticsSelect(0);
    return arrived;
}

void TScanCtrl::SetAccIndex(uint8_t accIndex)
{
    if (GetDebugMode() == 1)
        aptables::ShowAccIndexInStatusBar(accIndex);
    if (accIndex == mainAccIndex()) {
        if (Form_OverlayMessage)
            Form_OverlayMessage->AccWaitTime = 0;
        return;
    }
    if (Form_OverlayMessage)
        Form_OverlayMessage->AccWaitTime = processingRuns() ? GetAccWaitTime(mainAccIndex(), accIndex) : 0;
    aptables::SelectApTable(accIndex);
    if (TActiveIonCtrlX* ion = StartupIonColumn())
        ion->setAccKV(AccIndexToKV(accIndex));
    if (KyrCom)
        KyrCom->SetAccIndex(accIndex);
    // The stigma constants differ by acceleration.
    servicewindow::SendStigmaConstant(accIndex);
    SetMainAccIndex(accIndex);
}

int32_t TScanCtrl::GetAccWaitTime(uint8_t fromIndex, uint8_t toIndex) const
{
    const int from = AccIndexToKV(fromIndex);
    const int to = AccIndexToKV(toIndex);
    if (to <= from)
        return 0;
    const int rise = to - from;
    if (rise >= 20)
        return AccWaitTime20kV;
    if (rise >= 10)
        return AccWaitTime10kV;
    if (rise >= 5)
        return AccWaitTime05kV;
    return 0;
}

void TScanCtrl::InitFromColumn()
{
    if (Kind != beamkind::Fib || !KyrCom)
        return;
    try {
        uint8_t first = 1; // "UFine"
        const int32_t aperture = KyrCom->GetApNo();
        if (aperture >= 0) {
            const uint8_t columnAcc = KyrCom->GetAccIndex();
            for (uint8_t i = 0; i <= kWideViewIndex; ++i) {
                const TScanData* c = GetCondition(i);
                if (c && c->GetAccIndex() == columnAcc && c->GetApTableNo() == aperture) {
                    first = i;
                    break;
                }
            }
        }
        const TScanData* s = GetCondition(first);
        if (!s)
            return;
        // The present index is moved off so that the next step really switches.
        if (MainStripWindow() && s->GetAccIndex() == MainAccIndex())
            SetMainAccIndex(MainAccIndex() == 5 ? 4 : 5);
        SetAccIndex(s->GetAccIndex());
        (void)SelectCondition(first);
        if (CurrentIndex == kWideViewIndex)
            SetWideView(true);
        if (const TScanData* c = GetCurrentCondition(); c && c->DefaultSpeed == kKeepSpeed)
            SetScanSpeed(0);
        if (KyrCom->GetIosType() != kIos2 && GetHardState() != kHardVirtual && KyrCom->GetBeamConstant() < 1)
            MessageDlg(QStringLiteral("Machine Constant Invalid Value.\r\n    Check IOS Power and Vacuum Interlock.\r\n    "
                                      "Restart KYR Application."),
                TMsgDlgType::mtError, mbOK);
    } catch (const Exception& e) {
        qCWarning(lcIonCondition) << "the first ion condition could not be taken from the column:" << e.Message();
    }
}

void TScanCtrl::SetWideView(bool on)
{
    // The column's scan factors swap with the view; swapping twice in a row
    // would take the wide view's factors for the normal ones.
    if (on != WideViewOn) {
        try {
            FibSwapWideView(on);
        } catch (const Exception& e) {
            qCWarning(lcIonCondition) << "the scan factors of the view were not swapped:" << e.Message();
        }
    }
    WideViewOn = on;
    maintewindow::SendDialTuneTable(0, on ? DialTableWide : DialTableNormal);
    Sleep(kDialSettleMs);
    // The service window gives the task dial the wide view's element, or puts
    // dials 6 and 3 back as its grid holds them.
    try {
        if (on)
            servicewindow::SetWideViewDial();
        else
            servicewindow::RestoreDials();
    } catch (const Exception& e) {
        qCWarning(lcIonCondition) << "the service window's dials were not set for the view:" << e.Message();
    }
    if (on)
        SetMagIndexMin(modelTableB() ? 3 : 0);
    else
        SetMagIndexMin(modelTableB() ? 8 : 3);
    if (KyrCom) {
        // The column's signal select follows its magnification step into and
        // out of the view.
        KyrCom->SetSignalSelect(KyrCom->GetMagIndex1());
        KyrCom->SetScanMode(on ? kWideViewScanMode : kNormalScanMode);
    }
}

void TScanCtrl::ApplyHighCurrentOLShift()
{
    TScanData* c = GetCurrentCondition();
    if (!c || !DefocusProc || !KyrCom || c->GetProbeCurrent() < kHighCurrentPA || c->OLShifted)
        return;
    const double d = c->GetHighCurrentOLShift() / 1000.0 / 4.05 * 10.0;
    KyrCom->SetOLFine(KyrCom->GetOLFSet() - d);
    c->OLShifted = true;
}

void TScanCtrl::RemoveHighCurrentOLShift()
{
    TScanData* c = GetCurrentCondition();
    if (!c || !DefocusProc || !KyrCom || c->GetProbeCurrent() < kHighCurrentPA || !c->OLShifted)
        return;
    const double d = c->GetHighCurrentOLShift() / 1000.0 / 4.05 * 10.0;
    KyrCom->SetOLFine(KyrCom->GetOLFSet() + d);
    c->OLShifted = false;
}

void TScanCtrl::SetMagIndexMin(int32_t value)
{
    if (value != MagIndexMin)
        MagIndexMin = value;
    ShowMagSelectionFirstIndex(value);
    if (modelTableB() && KyrCom)
        KyrCom->NotifyScanSettingB(Kind == beamkind::Eb ? 1 : 0, value);
}

void TScanCtrl::SetMagIndexMax(int32_t value)
{
    if (value != MagIndexMax)
        MagIndexMax = value;
    ShowMagSelectionLastIndex(value);
    if (modelTableB() && KyrCom)
        KyrCom->NotifyScanSettingA(Kind == beamkind::Eb ? 1 : 0, value);
}
