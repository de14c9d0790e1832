// Selecting one of the six SEM conditions ("SEM1".."SEM5", "Extra"). The
// column settings of a SEM condition live with the column: in the A-type
// column data's condition records, or in the J-type optics table's rows. A
// change takes seconds while the gun changes its voltages, so selection
// starts it, shows the condition-change overlay without waiting, and the
// overlay finishes it; until then AppliedSemIndex is 16, so windows with SEM
// buttons show the change as running.

#include <array>
#include <cmath>
#include <functional>

#include <QLoggingCategory>

#include "columns/sem/JSEMData.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "columns/asem/ZSEMData.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/ioncondition/ConditionMessage.h"
#include "screens/ioncondition/OverlayMessage.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemButtons.h"
#include "screens/semcond/SemColumns.h"
#include "foundation/windows/StripControls.h"

Q_DECLARE_LOGGING_CATEGORY(lcBeamConditions)

using namespace semcolumns;

namespace
{
constexpr uint8_t kExtraIndex = 15;
constexpr uint8_t kLastSemIndex = 15;
constexpr int kSemWatch = 1;
constexpr int kStepMs = 100;
constexpr uint8_t kSemBeamModeChange = 1;
// Voltages closer than this count as equal, so such a change passes even during ion processing:
// from 5.0 to 5.4 is no change, from 5.0 to 5.5 is one.
constexpr double kSameVIntKV = 0.5;
constexpr double kLowVIntKV = 7.5;
constexpr double kAlign2VIntKV = 1.0;
constexpr int kRefusalMessageS = 3;
constexpr int kServiceSemBeam = 1;

// Index 15, "Extra", is accepted, while kNoCondition, 16, falls outside. This also keeps
// kNoCondition from being used as an index into the condition table.
bool semIndex(uint8_t index)
{
    return index >= kFirstSemIndex && index <= kLastSemIndex;
}

TBeamCtrl* beamCtrl()
{
    return ScreenManager ? ScreenManager->BeamCtrl.get() : nullptr;
}

// Starts the overlay's SEM watch without waiting for it; false without an overlay.
bool startSemWatch()
{
    if (!Form_OverlayMessage)
        return false;
    Form_OverlayMessage->StartWatch(kSemWatch);
    Form_OverlayMessage->Show();
    // Lets waiting window events run, so the overlay can appear before the caller goes on with its
    // blocking pauses. Event handlers can run in here, which is why the callers set CurrentIndex
    // before starting the watch.
    ProcessMessages();
    Sleep(kStepMs);
    return true;
}

// Both windows show the A-type record's high-current mode, aperture and voltage.
void mirrorATypeRecord(const TZSEMBeamCond& r)
{
    ShowStripsAsemHighCurrent(r.CLMode == TZSEMData::kHighCurrentMode);
    // The record counts apertures from 1 and the strips from 0, so aperture 1 is passed on as 0.
    ShowStripsAsemAperture(r.ApertureNo - 1);
    ShowStripsAsemAcc(QString::number(r.EHT));
}

void showSemCaption(const QString& caption)
{
    ShowStripsSemConditionFile(caption);
}

bool processingWithIonBeam()
{
    return ProcessViewProcessingWithIonBeam();
}
} // namespace

// The installed option "ASEM" picks the path, not the SEM kind the link reports. Choosing
// kNoCondition only clears both indexes and succeeds; nothing is sent to a column. For the other
// indexes, true means that the change was started, not that the voltages have arrived.
bool TScanCtrl::SelectSemCondition(uint8_t index)
{
    ChangeFailed = false;
    if (index == kNoCondition) {
        CurrentIndex = kNoCondition;
        AppliedSemIndex = kNoCondition;
        return true;
    }
    if (OptionInstalled(QStringLiteral("ASEM")))
        return SelectASemCondition(index);
    return SelectJSemCondition(index);
}

// Saves what belongs to the leaving condition, moves the pan base, and only then makes the new
// index current and sends its voltage. The saving steps use CurrentIndex as their key, so they
// must stay ahead of its assignment.
bool TScanCtrl::SelectASemCondition(uint8_t index)
{
    TZSEMData* z = ZSemData();
    if (!z) {
        qCWarning(lcBeamConditions) << "no A-type column data: SEM condition" << index << "not selected";
        SendWindowMessage(Owner, kWmConditionChanged);
        return false;
    }
    AppliedSemIndex = kNoCondition;
    if (!semIndex(index)) {
        SendWindowMessage(Owner, kWmConditionChanged);
        return false;
    }
    TBeamCtrl* beams = beamCtrl();
    // The upper bound is strict, so leaving "Extra" saves no focus and no signal levels and does
    // not move the beam shift.
    if (CurrentIndex >= kFirstSemIndex && CurrentIndex < kExtraIndex) {
        TZSEMBeamCond* leaving = z->Condition(CurrentIndex);
        // The focus is stored only with the high voltage on and for a real change, so selecting
        // the same condition again leaves its record as it was.
        if (CANCom && CANCom->EHTOn && index != CurrentIndex && leaving) {
            z->StoreColumnFocus(*leaving);
            if (ScreenManager)
                ScreenManager->SaveSemSignalLevels(CurrentIndex);
        }
        // The operator's pan of the leaving condition stays; only its base moves.
        if (beams) {
            // Only the part of the shift beyond the old base is the operator's pan. With a base of
            // 10, a shift of 12 and an entering base of 30, the pan of 2 is kept and the new shift
            // is 32. An entering condition without a record has a base of 0.
            const double dx = z->GetBeamShiftX() - beams->SemPanBaseX;
            const double dy = z->GetBeamShiftY() - beams->SemPanBaseY;
            const TZSEMBeamCond* entering = z->Condition(index);
            beams->SemPanBaseX = entering ? entering->BeamShiftX : 0.0;
            beams->SemPanBaseY = entering ? entering->BeamShiftY : 0.0;
            z->SetBeamShiftXY(dx + beams->SemPanBaseX, dy + beams->SemPanBaseY);
        }
    }
    CurrentIndex = index;
    // "Extra" sends no voltage and starts no watch, so no overlay will finish the change. It is
    // therefore marked as applied and the buttons are enabled right here.
    if (index == kExtraIndex) {
        if (beams) {
            beams->SemPanBaseX = 0.0;
            beams->SemPanBaseY = 0.0;
        }
        AppliedSemIndex = kExtraIndex;
        EnableSemConditionControls();
        SendWindowMessage(Owner, kWmConditionChanged);
        return true;
    }
    // Without an overlay nothing would complete the change later, so the index counts as applied
    // at once.
    if (!startSemWatch())
        AppliedSemIndex = index;
    const TZSEMBeamCond& r = *z->Condition(index);
    mirrorATypeRecord(r);
    if (ScreenManager)
        ScreenManager->RestoreSemSignalLevels(index);
    Sleep(kStepMs);
    z->SetAccFromCondition(r);
    Sleep(kStepMs);
    SendWindowMessage(Owner, kWmConditionChanged);
    return true;
}

// Checks that can refuse the change come first, and the two that follow the index test put
// AppliedSemIndex back. After them the leaving condition is stored, and then the new one is sent
// to the column in steps with pauses between them.
bool TScanCtrl::SelectJSemCondition(uint8_t index)
{
    maintewindow::TerminateSemWorker();
    const uint8_t appliedBefore = AppliedSemIndex;
    AppliedSemIndex = kNoCondition;
    if (!semIndex(index)) {
        SendWindowMessage(Owner, kWmConditionChanged);
        return false;
    }
    if (!CheckSemAccChange(index)) {
        // Nothing changes, so nothing may look as if it were changing.
        AppliedSemIndex = appliedBefore;
        return false;
    }
    if (!KyrCom) {
        qCWarning(lcBeamConditions) << "no instrument link: SEM condition" << index << "not selected";
        AppliedSemIndex = appliedBefore;
        return false;
    }
    // Sent only after the voltage check has passed and the link is known to exist, so a refused
    // change leaves the beam mode alone.
    KyrCom->SetSemBeamMode(kSemBeamModeChange);
    TFormSEMOpTable* table = FormSEMOpTable;
    // Must run before CurrentIndex is overwritten, or the present settings would be stored under
    // the new condition. Unlike the A-type path, this one also stores "Extra" when it is left.
    if (semIndex(CurrentIndex)) {
        if (table)
            table->StoreCurrentCondition(CurrentIndex, table->SEMCond[CurrentIndex]);
        if (ScreenManager)
            ScreenManager->SaveSemSignalLevels(CurrentIndex);
    }
    CurrentIndex = index;
    if (!startSemWatch())
        AppliedSemIndex = index;
    const TSEMOpticsRecord* cond = table ? table->ConditionRecord(index) : nullptr;
    const QString caption = cond ? cond->Caption : QString();
    // This branch is complete in itself and returns, so the ordinary steps below are skipped once.
    // JSemExtraDone then sends later selections of "Extra" down the ordinary path. If the adjust
    // window or its data do not exist, no files are loaded and the table's own record stays.
    if (!JSemExtraDone && CurrentIndex == kExtraIndex && table && table->ExtraIsFileCondition()) {
        // The first "Extra" of a run bound to a file comes back from the
        // adjust window's last files.
        if (FormJSemAdj && FormJSemAdj->JSEMData) {
            FormJSemAdj->LoadLastFiles();
            Sleep(kStepMs);
            table->SetFileCondition(*FormJSemAdj->JSEMData);
        }
        table->ApplyCondFactor(kExtraIndex);
        Sleep(kStepMs);
        JSemExtraDone = true;
        // Read from the table again, because the caption fetched above dates from before the files
        // were loaded.
        showSemCaption(table->SEMCond[kExtraIndex].Caption);
        return true;
    }
    showSemCaption(caption);
    // The service window records the lens voltages' slow-up while its "Power" tab is watched.
    servicewindow::AutoStartHVMonitor(kServiceSemBeam);
    if (table)
        table->SendUeUbMax(index);
    if (ScreenManager)
        ScreenManager->RestoreSemSignalLevels(index);
    Sleep(kStepMs);
    if (table)
        table->ApplyTableRow(table->SEMCond[index]);
    else
        qCWarning(lcBeamConditions) << "no SEM optics table: the column keeps its settings for condition" << index;
    Sleep(kStepMs);
    if (table)
        table->ApplyCondFactor(index);
    Sleep(kStepMs);
    SendWindowMessage(Owner, kWmConditionChanged);
    return true;
}

// Decides whether the SEM voltage may change to that of the condition, and refuses when there is
// no J-type data. It is more than a test: on the way to returning true it may send a new second
// alignment for the ion beam, so call it only when the change is really meant.
bool TScanCtrl::CheckSemAccChange(uint8_t index)
{
    const TJSEMData* j = JSemData();
    if (!j)
        return false;
    const TSEMOpticsRecord* cond = FormSEMOpTable ? FormSEMOpTable->ConditionRecord(index) : nullptr;
    const double present = j->GetVInt();
    // Without the optics table the condition keeps the present voltage.
    const double next = cond ? cond->VINT : present;
    // A missing table or record also ends here, since the next voltage then equals the present one
    // and the difference is 0.
    if (std::abs(next - present) < kSameVIntKV)
        return true;
    // Returning false from here makes SelectJSemCondition restore the applied index before the
    // beam mode is touched or any settings are stored.
    if (processingWithIonBeam()) {
        ShowTimedMessage(present < kLowVIntKV ? QStringLiteral("Processing !!\r\n  Keep ACC over 7KV.")
                                              : QStringLiteral("Processing !!\r\n  Keep ACC under 7KV."),
            kRefusalMessageS);
        SendWindowMessage(Owner, kWmConditionChanged);
        return false;
    }
    const uint8_t acc = MainAccIndex();
    TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    const TScanData* c = fib ? fib->GetCurrentCondition() : nullptr;
    // The second alignment is sent only for ion voltages below the limit and when the ion beam has
    // a current condition; otherwise it stays as it is.
    if (KyrCom && AccIndexToKV(acc) < TJSEMData::kIonAlign2BelowKV && c) {
        // A SEM voltage of exactly 1.0 kV still gets zeros; 1.5 kV gets the values from the
        // aperture table.
        if (next > kAlign2VIntKV) {
            // The array starts at zero and the result is ignored, so any value the lookup does not
            // fill in is sent as 0.
            std::array<double, 8> a {};
            (void)aptables::GetApAlignValues(fib, acc, c->GetApTableNo(), a);
            KyrCom->SetFibAlign2(a[4], a[5], 0.0, 0.0);
        } else {
            KyrCom->SetFibAlign2(0.0, 0.0, 0.0, 0.0);
        }
    }
    return true;
}
