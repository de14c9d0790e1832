// What the maintenance window owns and does for the other areas
// (foundation/windows/MaintenanceSettings.h, ApertureTables.h, GasGuns.h):
// each reads the window's settings, runs its operation or shows a value on
// its controls, and does nothing (or gives no value) without the window.
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/GasGuns.h"
#include "foundation/windows/MaintenanceSettings.h"

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrBtnRelease.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/controls/PressAndClick.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/db/Table.h"
#include "platform/vcl/ComCtrls.h"
#include "screens/KYRDragLine.h"
#include "platform/vcl/ButtonState.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

namespace maintecalls
{
// Passes calls from other areas on to the one maintenance window, found through the global
// MainteForm pointer, which is read anew on each call so that nothing here holds on to a window
// that has gone. The functions keep no state: what they read or show lives in the window and its
// controls. Without the window a reading comes back as an empty optional or a null pointer and a
// plain yes/no question as false, while the restore and store steps answer true, as if done. Where
// a control may be absent although the window is there, its pointer is tested as well.
TMainteForm* window()
{
    return MainteForm;
}
} // namespace maintecalls

namespace maintewindow
{

using maintecalls::window;

bool Present()
{
    return window() != nullptr;
}

// An empty result means that there is no window, which a caller can tell apart from a real level
// of 0.
std::optional<double> AcbAdmissionLevel()
{
    return window() ? std::optional(window()->GetAcbAdmissionLevel()) : std::nullopt;
}

std::optional<int32_t> MatchingAdmissionLevel()
{
    return window() ? std::optional(window()->GetMatchingAdmissionLevel()) : std::nullopt;
}

std::optional<int32_t> AcbTarget()
{
    return window() ? std::optional(window()->GetAcbTarget()) : std::nullopt;
}

std::optional<int32_t> RelayPointAcbTargetSIM()
{
    return window() ? std::optional(window()->GetRelayPointAcbTargetSIM()) : std::nullopt;
}

std::optional<int32_t> RelayPointAcbTargetSEM()
{
    return window() ? std::optional(window()->GetRelayPointAcbTargetSEM()) : std::nullopt;
}

std::optional<bool> RelativeMoving()
{
    return window() ? std::optional(window()->IsRelativeMoving()) : std::nullopt;
}

// Empty for two reasons that the caller cannot tell apart: no window, or a window whose base
// brightness option is off.
std::optional<double> BaseBrightnessInUse()
{
    if (window() && window()->IsUseBaseBrightness())
        return window()->GetBaseBrightness();
    return std::nullopt;
}

bool SkipError()
{
    return window() && window()->IsSkipError();
}

bool MatchingRecovery()
{
    return window() && window()->IsMatchingRecovery();
}

bool OnTimeControl()
{
    return window() && window()->IsOnTimeCtrl();
}

void ShowAutoProcParameters()
{
    if (window())
        window()->ShowAutoProcParameters();
}

// The check box decides whether there is a jog at all: absent or unticked gives an empty result,
// whatever the step and interval edits hold.
std::optional<ScanRotationJog> ScanRotationJogInProcess()
{
    TMainteForm* w = window();
    if (!w || !w->CheckBox_SRotInProcs || !w->CheckBox_SRotInProcs->Checked())
        return std::nullopt;
    // Step and Interval keep the defaults of ScanRotationJog where their edit is missing, so a
    // ticked box gives a result even without the edits.
    ScanRotationJog jog;
    if (w->NumEdit_SRotJogStep)
        jog.Step = w->NumEdit_SRotJogStep->DoubleValue();
    if (w->NumEdit_SRotJogInterval)
        jog.Interval = w->NumEdit_SRotJogInterval->DoubleValue();
    return jog;
}

// True without the window, since there is then no tilt to restore here; with it, the answer is the
// window's own. Compare ApplyHolderStageLimit, which answers false without the window.
bool RestoreStageTilt(bool ask)
{
    return !window() || window()->RestoreStageTilt(ask);
}

void SyncStagePosition()
{
    if (window())
        window()->SyncStagePosition();
}

void MoveStageToArFCup()
{
    if (window())
        window()->MoveStageToArFCup();
}

void MoveStageToSemFCup()
{
    if (window())
        window()->MoveStageToSemFCup();
}

void SetZWarningHeight(double height)
{
    if (window())
        window()->SetZWarningHeight(height);
}

void RestoreZWarningHeight()
{
    if (window())
        window()->RestoreZWarningHeight();
}

void CheckStageInLimits()
{
    if (window())
        window()->CheckStageInLimits();
}

bool ApplyHolderStageLimit()
{
    return window() && window()->ApplyHolderStageLimit();
}

// The pressed state of the limit button is itself the answer. The button must exist whenever the
// window does, as only the window is tested.
bool StageLimitsOn()
{
    return window() && window()->KyrBtnLimitON->Down();
}

void ShowStageLimitGroup(bool shown)
{
    if (window())
        window()->KyrGroupBoxStageMovingLimit->setVisible(shown);
}

// The model stays the window's own; a caller gets null without the window and must test for it.
TableModel* HolderTableModel()
{
    return window() ? window()->DataSourceMultiStageLimit : nullptr;
}

bool HasHolders()
{
    return window() && window()->HasHolders();
}

// The picture is read from the record the holder table stands on, so moving that table changes the
// result. No window and no holders both give an empty array.
QByteArray CurrentHolderPicture()
{
    // HasHolders also covers the missing window, so the window can be used below without a second
    // test.
    if (!HasHolders())
        return {};
    return window()->TableMultiStageLimit->FieldByName(QStringLiteral("Pict")).AsBytes();
}

// Runs the handler of a click in the holder grid, so that showing from code and showing by hand
// take the same path. The -1 is passed where a click would give its cell.
void ShowCurrentHolder()
{
    if (window())
        window()->DBGridMultiStageLimitCellClick(-1);
}

Table* UserTable()
{
    return window() ? window()->UserTable : nullptr;
}

// Without the window path keeps what the caller had in it, and nothing is returned to say so; set
// it beforehand. UserProgDataPath reports the same case with an empty optional instead.
void GetUserDataPath(int32_t userId, QString& path)
{
    if (window())
        window()->GetUserDataPath(userId, path);
}

void GetUserImageDataPath(int32_t userId, QString& path)
{
    if (window())
        window()->GetUserImageDataPath(userId, path);
}

std::optional<QString> UserProgDataPath(int32_t userId)
{
    return window() ? std::optional(window()->GetUserProgDataPath(userId)) : std::nullopt;
}

void SetUserImageTable(int32_t userId, int32_t folderId, const QString& table)
{
    if (window())
        window()->SetUserImageTable(userId, folderId, table);
}

void ShowOpticsFileName(const QString& path)
{
    if (window())
        window()->ShowOpticsFileName(path);
}

void ShowArFileName(const QString& path)
{
    if (window())
        window()->ShowArFileName(path);
}

void LoadSemBeamCondSetting()
{
    if (window())
        window()->LoadSemBeamCondSetting();
}

// The table is filled in place and stays as it was without the window, so the caller should give
// it a defined content first.
void ReadDialTuneTable(int32_t dial, std::array<int32_t, 32>& table)
{
    if (window())
        window()->ReadDialTuneTable(dial, table);
}

void SendDialTuneTable(int32_t dial, const std::array<int32_t, 32>& table)
{
    if (window())
        window()->SendDialTuneTable(dial, table);
}

// Sends one of the tables the window itself keeps, in place of one from the caller. The number n
// must be a valid index into DialTuneTables: the cast to size_t would turn -1 into a huge index.
void SendSharedDialTuneTable(int32_t dial, int n)
{
    if (window())
        window()->SendDialTuneTable(dial, window()->DialTuneTables[static_cast<size_t>(n)]);
}

// Pressed and blinking are independent, so all four combinations can be shown. Blinking is set on
// every call, either started or stopped, so a blink from an earlier call does not linger.
void ShowArHVOn(bool down, bool blink)
{
    if (!window() || !window()->KyrBtn_ArHVOnArAdjust)
        return;
    TKyrBtn* b = window()->KyrBtn_ArHVOnArAdjust;
    b->setDown(down);
    if (blink)
        b->StartBlink();
    else
        b->StopBlink();
}

void ShowArMode(bool down)
{
    if (window() && window()->KyrBtn_ArModeArAdjust)
        window()->KyrBtn_ArModeArAdjust->setDown(down);
}

void ShowElectronBeamSelected(bool down)
{
    if (window() && window()->KyrBtn_EB)
        window()->KyrBtn_EB->setDown(down);
}

void ShowIonBeamSelected(bool down)
{
    if (window() && window()->KyrBtn_FIB)
        window()->KyrBtn_FIB->setDown(down);
}

// True as soon as one of the three measuring buttons is down. They are looked up by object name,
// so renaming a button on the form must be followed here.
bool SemProbeMeasuring()
{
    for (const char* name : { "KyrBtn_SEMProbeMeasure", "KyrBtn_SEMProbeMeasure2", "KyrBtn_SEMProbeMeasure4" }) {
        if (SpeedButtonDown(window(), name))
            return true;
    }
    return false;
}

QWidget* SemConditionButtonHost()
{
    return window();
}

void ShowEShowerTab(bool shown)
{
    if (window())
        window()->TabOpticsEShower->setTabVisible(shown);
}

void ShowDetectorTabs(bool cpd, bool seid)
{
    if (!window())
        return;
    window()->TabOpticsCPD->setTabVisible(cpd);
    window()->TabOpticsSEID->setTabVisible(seid);
}

// The main chamber label stands for the whole group: when it exists, the two column labels are
// taken to exist too.
void ShowVacuumLevels(double chamber, double fibColumn, double ebColumn, bool ebShown)
{
    TMainteForm* w = window();
    if (!w || !w->PowerLabelMainChamber)
        return;
    w->PowerLabelMainChamber->setVacData(chamber);
    w->PowerLabelColumnFIB->setVacData(fibColumn);
    // The value is set even when the label is to be hidden, and before it is shown, so the label
    // does not appear with an old level.
    w->PowerLabelColumnEB->setVacData(ebColumn);
    w->PowerLabelColumnEB->setVisible(ebShown);
}

// The index picks the label: 0 main chamber, 1 stage, 2 gas, 3 EB, 4 FIB. Other numbers are
// ignored, so 5 or -1 changes nothing.
void ShowEquipStatePicture(int index, const QPixmap& picture)
{
    TMainteForm* w = window();
    if (!w || index < 0 || index > 4)
        return;
    // The order of this array is what the caller's index means, and its length must agree with the
    // limit of 4 tested above.
    QLabel* mirrors[] = { w->ImageMainChamber, w->ImageStage, w->ImageGas, w->ImageEB, w->ImageFIB };
    if (mirrors[index])
        mirrors[index]->setPixmap(picture);
}

void TerminateSemWorker()
{
    if (window())
        window()->TerminateSemWorker();
}

// On and off are two separate buttons, each read for itself, so false here does not prove that the
// off button is down.
std::optional<bool> InfraredLightOn()
{
    return window() ? std::optional(window()->KyrBtn_IRLightON->Down()) : std::nullopt;
}

std::optional<bool> InfraredLightOff()
{
    return window() ? std::optional(window()->KyrBtn_IRLightOFF->Down()) : std::nullopt;
}

// Exactly one of the two buttons is worked, the one for the wanted state. Both are dereferenced
// unasked, so they must exist as long as the window does.
void SwitchInfraredLight(bool on)
{
    if (window())
        PressAndClick(on ? *window()->KyrBtn_IRLightON : *window()->KyrBtn_IRLightOFF);
}

void EnableLightOff(bool enabled)
{
    if (!window())
        return;
    if (auto* b = window()->findChild<QWidget*>(QStringLiteral("LightOFF")))
        b->setEnabled(enabled);
}

// The window keeps ownership; the pointer must not be deleted. It can be null with the window
// present, since the data are created only for some equipment.
TTFEData* TFEData()
{
    return window() ? window()->TFEData.get() : nullptr;
}

void ShowTFEData()
{
    if (window())
        window()->ShowTFEData();
}

bool TFEAccelerationAsked()
{
    return window() && window()->TFEAccelerationAsked();
}

void SwitchTFEAcceleration(bool on)
{
    if (window())
        window()->SwitchTFEAcceleration(on);
}

// The filament edit stands for both: when it exists, the extractor edit is used without a test of
// its own.
void ShowTFETargets(double filamentA, double extractorV)
{
    if (window() && window()->NumEdit_TFETargetFil) {
        window()->NumEdit_TFETargetFil->setDoubleValue(filamentA);
        window()->NumEdit_TFETargetExt->setDoubleValue(extractorV);
    }
}

void ShowTipType(int tipType)
{
    if (window() && window()->RdGroup_TipType)
        window()->RdGroup_TipType->setItemIndex(tipType);
}

// Aperture numbers count from 1 and list items from 0, so aperture 3 selects item 2. The
// acceleration is given as text, not as a place in the list. Each box is skipped on its own when
// it is not found.
void ShowASEMBaseCondition(int apNo, int acc)
{
    if (!window())
        return;
    if (auto* ap = window()->findChild<TComboBox*>(QStringLiteral("CbBox_ASEM_BASEApNo")))
        ap->setItemIndex(apNo - 1);
    if (auto* box = window()->findChild<TComboBox*>(QStringLiteral("CbBox_ASEM_BASEAcc")))
        box->setText(QString::number(acc));
}

// The row number is part of the control names: row 2 works on CbBox_AccSEM2A, CbBox_ApNoSEM2A and
// CkBox_HiCurrentSEM2A. Controls that a row lacks are skipped one by one.
void ShowASEMBeamCondition(int row, int eht, int apertureNo, bool highCurrent)
{
    if (!window())
        return;
    const QString n = QString::number(row);
    auto* acc = window()->findChild<TComboBox*>(QStringLiteral("CbBox_AccSEM%1A").arg(n));
    auto* ap = window()->findChild<TComboBox*>(QStringLiteral("CbBox_ApNoSEM%1A").arg(n));
    // An aperture the list does not hold shows the first at 10 kV.
    const bool apShown = !ap || (apertureNo >= 1 && apertureNo <= ap->Items().size());
    // With six apertures listed, number 3 shows eht and item 2, while number 7 shows 10000 and
    // item 0. Without an aperture box there is nothing to contradict, so eht is shown as given.
    if (acc)
        acc->setText(apShown ? QString::number(eht) : QStringLiteral("10000"));
    if (ap)
        ap->setItemIndex(apShown ? apertureNo - 1 : 0);
    // The high-current box follows the caller's value even when the aperture fell back to the
    // first.
    if (auto* high = window()->findChild<TCheckBox*>(QStringLiteral("CkBox_HiCurrentSEM%1A").arg(n)))
        high->setChecked(highCurrent);
}

void ReleaseEHTOn()
{
    ReleaseKyrBtn(window() ? window()->KyrBtn_EHTOn : nullptr);
}

void StopEHTOnBlink()
{
    StopKyrBtnBlink(window() ? window()->KyrBtn_EHTOn : nullptr);
}

void StopGunStartBlink()
{
    StopKyrBtnBlink(window() ? window()->KyrBtn_ASEMGunStart : nullptr);
}

// Brings the button back to its resting state: released, and with the caption the window's
// creation gives it for the ASEM.
void ResetGunStart()
{
    if (TKyrBtn* b = window() ? window()->KyrBtn_ASEMGunStart : nullptr) {
        ReleaseKyrBtn(b);
        b->setCaption(QStringLiteral("Emission Start"));
    }
}

// Empty when the window or the button is missing; false means that the button is there and not
// pressed.
std::optional<bool> EHTOnShown()
{
    TMainteForm* w = window();
    return w && w->KyrBtn_EHTOn ? std::optional(w->KyrBtn_EHTOn->Down()) : std::nullopt;
}

std::optional<bool> TFEAccOnShown()
{
    TMainteForm* w = window();
    return w && w->KyrBtn_TFEAccOn ? std::optional(w->KyrBtn_TFEAccOn->Down()) : std::nullopt;
}

// Curve 0 is the filament, 1 and 2 are the emission curves A and B, and other numbers give null.
// The charts own the curves and rescale when points are added, replaced or removed, so a caller
// need only change the points.
QLineSeries* EShowerCurve(int which)
{
    if (!window())
        return nullptr;
    switch (which) {
    case 0: return window()->FilaData;
    case 1: return window()->EmiDataA;
    case 2: return window()->EmiDataB;
    default: return nullptr;
    }
}

void MarkEmissionSetValue(bool show, double value)
{
    if (window())
        window()->MarkEmissionSetValue(show, value);
}

void SetFilamentSupply(bool on)
{
    // Setting the box runs its click handler, which switches the supply.
    if (window() && window()->CheckBoxFialmentOnOff)
        window()->CheckBoxFialmentOnOff->setChecked(on);
}

TMemo* MGSMemo()
{
    return window() ? window()->Memo_MGS : nullptr;
}

void ShowGISSelected(bool down)
{
    if (window() && window()->KyrBtn_SelectGIS)
        window()->KyrBtn_SelectGIS->setDown(down);
}

// The line exists only once the creation has built the image overlays; angles given earlier are
// dropped. Missing angles are passed on as empty optionals for the line to deal with.
void TakeColumnAngles(std::optional<double> semAngle, std::optional<double> arAngle, double tiltedFibAngle)
{
    if (TKYRDragLine* line = window() ? window()->DragLine : nullptr)
        line->TakeColumnAngles(semAngle, arAngle, tiltedFibAngle);
}

} // namespace maintewindow

namespace aptables
{

using maintecalls::window;

void SelectApTable(uint8_t accIndex)
{
    if (window())
        window()->SelectApTable(accIndex);
}

// Does nothing until the status bar has at least one panel, because the index goes into the first.
// The text is only stored in the panel, so the bar is then asked to repaint.
void ShowAccIndexInStatusBar(uint8_t accIndex)
{
    TStatusBar* bar = window() ? window()->StatusBar_Mainte : nullptr;
    if (!bar || bar->Panels().empty())
        return;
    bar->Panels()[0].Text = QString::number(accIndex);
    bar->update();
}

// The window owns the table behind this pointer, so the caller must not delete it.
Table* SelectedApTable()
{
    return window() ? window()->Table_ApData.get() : nullptr;
}

std::optional<double> ApProbeCurrent(const TScanData* data, uint8_t accIndex, int32_t apNo)
{
    return window() ? std::optional(window()->GetApProbeCurrent(data, accIndex, apNo)) : std::nullopt;
}

std::optional<double> ApBeamSize(const TScanData* data, uint8_t accIndex, int32_t apNo)
{
    return window() ? std::optional(window()->GetApBeamSize(data, accIndex, apNo)) : std::nullopt;
}

// False means either no window or that the window itself did not set the size; the result does not
// say which.
bool SetApBeamSize(const TScanData* data, uint8_t accIndex, int32_t apNo, double size)
{
    return window() && window()->SetApBeamSize(data, accIndex, apNo, size);
}

// Without the window the result is false and shiftX and shiftY are left unchanged, so use them
// only after true.
bool GetApShift(const TScanCtrl* ctrl, uint8_t accIndex, int32_t apNo, double& shiftX, double& shiftY)
{
    return window() && window()->GetApShift(ctrl, accIndex, apNo, shiftX, shiftY);
}

bool GetApAlignValues(const TScanCtrl* ctrl, uint8_t accIndex, int32_t apNo, std::array<double, 8>& values)
{
    return window() && window()->GetApAlignValues(ctrl, accIndex, apNo, values);
}

bool GetApContrastBrightness(uint8_t accIndex, int32_t apNo, double& contrast, double& brightness)
{
    return window() && window()->GetApContrastBrightness(accIndex, apNo, contrast, brightness);
}

bool SetApContrastBrightness(uint8_t accIndex, int32_t apNo, double contrast, double brightness)
{
    return window() && window()->SetApContrastBrightness(accIndex, apNo, contrast, brightness);
}

// True without the window, as with the other Store functions below: having nothing to store counts
// as success. The Set functions above answer false in the same case.
bool StoreApOptics()
{
    return !window() || window()->StoreApOptics();
}

bool StoreApOpticsFull()
{
    return !window() || window()->StoreApOpticsFull();
}

bool StoreWideViewOptics(QObject* sender)
{
    return !window() || window()->StoreWideViewOptics(sender);
}

bool StoreApProbeCurrent()
{
    return !window() || window()->StoreApProbeCurrent();
}

} // namespace aptables

namespace gasguns
{

using maintecalls::window;

TGasGunCtrl* Etch()
{
    return window() ? window()->EtchGasGun : nullptr;
}

TGasGunCtrl* Depo()
{
    return window() ? window()->DepoGasGun : nullptr;
}

// Can be null with the window present too, since the creation handles equipment without multi-gas
// control.
TMGSCtrl* MGSControl()
{
    return window() ? window()->MGSCtrl : nullptr;
}

} // namespace gasguns
