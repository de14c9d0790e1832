// The processing view's creation and showing, and its drift offset: the
// beam drift the drift window measured, in micrometres, clamped to the range
// the scan can follow, and its accounting over processing intervals.
#include <algorithm>
#include <cmath>

#include <QAction>
#include <QDir>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/KYRProcArea.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/windows/AppNumbers.h"
#include "foundation/link/KyrCom.h"

// MPS goes to the end so that the positions of the other four types are the same with and without
// the option.
QStringList TFactoryForm::ProgramTypes(bool microProbe)
{
    QStringList types { QStringLiteral("Section"), QStringLiteral("Normal"), QStringLiteral("TEM"),
        QStringLiteral("Rad & Idu") };
    if (microProbe)
        types << QStringLiteral("MPS");
    return types;
}

void TFactoryForm::FormCreate()
{
    // The view keeps the top-left corner of its monitor at its full size;
    // only the main window moves it, releasing the lock while it does.
    appsel::PlaceAndLock(this, QRect(0, 0, 1024, 1024), FLockPosition, FLockSize);
    if (FImageView) {
        FImageView->SetDisplayId(261);
        FImageView->SetBoardId(0);
    }
    SpinEdit_ProcessID->setMinValue(0);
    SpinEdit_ProcessID->setMaxValue(0);
    SpinEdit_ProcessID->setValue(0);
    SpinEdit_ProcessID->setEnabled(false);
    MI_Property->setEnabled(false);
    MI_ProgramProperty->setEnabled(false);
    FSpinUpdating = false;
    FAreaDragged = false;
    Label_TotalData->setCaption(QStringLiteral("Total:  0"));
    // These are positions in the RdGroup_RectBitmap list filled below, where Rect is 0. A change
    // to the order of that list has to be made here too.
    FBmpItemIndex = 1;
    FVectorItemIndex = 2;
    F3DItemIndex = 3;
    RdGroup_RectBitmap->setItems(
        { QStringLiteral("Rect"), QStringLiteral("BMP"), QStringLiteral("Vector"), QStringLiteral("3D") });
    RdGroup_RectBitmap->setColumns(2);
    RdGroup_RectBitmap->setItemIndex(0);
    FCropHeight = 0;
    if (KyrSysInfo)
        QDir().mkpath(MapWindowsPath(KyrSysInfo->GetHomePath() + QStringLiteral("\\Program")));
    // Without KyrOption every option asked for in this method counts as not installed.
    const bool microProbe = KyrOption
        && KyrOption->IsOption(QStringLiteral("Micro Probe"));
    FProgramTypeList = ProgramTypes(microProbe);
    if (KyrSysInfo) {
        const QString bitmaps = KyrSysInfo->GetDataPath() + QStringLiteral("\\Bitmap");
        OpenPictureDialog_Bitmap->InitialDir = bitmaps;
        OpenDialog_Vector->InitialDir = bitmaps;
    }
    // Scan board 1 works with .vec vector files, the others with .ve0.
    OpenDialog_Vector->Filter = GetScanBoard() == 1 ? QStringLiteral("All Files (*.*)|*.*|Vector Files (*.vec)|*.vec")
                                                    : QStringLiteral("All Files (*.*)|*.*|Vector Files (*.ve0)|*.ve0");
    FProgSizeA = FProgSizeB = -1.0;
    FStageOwnerKey = -1;
    FCurAreaIndex = -1;
    FProcState = 0;
    FStartMode = 0;
    FAbortCode = 0;
    // The monitoring SEM's beam choice, zoom and properties exist only with
    // its option, which then images with the SEM.
    const bool monitoringSem = KyrOption && KyrOption->IsOption(QStringLiteral("Monitoring SEM"));
    // The two buttons get opposite states from one flag, so one of them is checked whichever way
    // the option is set.
    RdButton_SEMSelect->setChecked(monitoringSem);
    RdButton_SIMSelect->setChecked(!monitoringSem);
    for (QWidget* w : std::initializer_list<QWidget*> { RdButton_SEMSelect, RdButton_SIMSelect, SPB_SEMMagdown,
             SPB_SEMMagUp, Label_SEMMag, KyrBtnDispPara })
        w->setVisible(monitoringSem);
    const bool argon = KyrOption && KyrOption->IsOption(QStringLiteral("Ar Ion Gun"));
    Menu_ArIonController->setVisible(argon);
    Menu_ArIonStatus->setVisible(argon);
    // The tilted second column has no gas injector, review tilt or hardware
    // monitor of this view; the upright one no monitor review thumbnails.
    if (IsSecondFIB()) {
        for (QWidget* w : std::initializer_list<QWidget*> { KyrLabel_GasGun, CbBox_GasSelect, SPB_GGUp, SPB_GGDown,
                 SPB_Back, SPB_Review, KyrBtn_ReviewOpen, RadioGroup_SEMDivNum })
            w->setVisible(false);
        Menu_Degas->setVisible(false);
        Menu_HardMonitor->setVisible(false);
        SPB_DEPO->setEnabled(false);
    }
    if (IsFirstFIB()) {
        KyrBtn_ReviewOpen->setVisible(false);
        RadioGroup_SEMDivNum->setVisible(false);
    }
    Timer_ProcessMonit->setInterval(200);
    FMonitoringInterval = 30;
}

// Showing the view drops the current drift offset and hides the reference frame. The totals and
// the start values of the drift accounting are not touched here.
void TFactoryForm::FormShow()
{
    SetDriftDotX(0);
    SetDriftDotY(0);
    ShowRefArea(false);
    RefreshGasSelection();
    // The monitor review's default slice-imaging parameters, every time the view shows.
    if (FormMSEMImage)
        FormMSEMImage->LoadMonitoringPara(FormMSEMImage->GetDefaultParamFileName());
    // A bitmap area is milled by the scan method saved last, also after a restart.
    LoadConversionSettings();
}

// Micrometres per dot at the beam and magnification this view has at the moment of the call. The
// offset is stored in micrometres, so the same drift becomes another number of dots after a
// magnification change: 1 um is 10 dots at a factor of 0.1 and 20 dots at 0.05. Without a
// ScreenManager the factor is 0, which the callers have to allow for.
double TFactoryForm::DriftFovFactor() const
{
    if (!ScreenManager)
        return 0.0;
    return GetFovFactor(ScreenManager->GetBeamKindOfForm(this), ScreenManager->GetMagIndexOfForm(this));
}

namespace factoryformdrift
{

// The offset (um) of d dots clamped to ±limit dots; true when it was clamped.
bool clampDots(double& offset, double f, int32_t limit)
{
    // With no valid factor there is no dot count to compare, so the offset is left alone.
    if (f <= 0.0)
        return false;
    // With f = 0.5 and a limit of 100, an offset of 60 um is 120 dots and is cut to 50 um. Exactly
    // 100 dots is still within the range.
    const double dots = offset / f;
    if (dots < -limit) {
        offset = -limit * f;
        return true;
    }
    if (dots > limit) {
        offset = limit * f;
        return true;
    }
    return false;
}

int32_t dacStep(bool x)
{
    // The same fallback step of 4 that the drift steps use when there is no ScreenManager.
    if (!ScreenManager)
        return 4;
    return x ? ScreenManager->DacStepX : ScreenManager->DacStepY;
}

} // namespace factoryformdrift

// Replaces the X offset, where AddDriftDotX adds to it. The dots are converted to micrometres
// first and clamped afterwards, with a line in the drift memo when the range was exceeded.
void TFactoryForm::SetDriftDotX(double dots)
{
    const int32_t limit = GetDriftLimitDot();
    if (GetDebugMode() == 1)
        Memo_DriftInfo->appendPlainText(Format(QStringLiteral("DriftLimitDot: %3d"), { limit }));
    FDriftX = dots * DriftFovFactor();
    if (factoryformdrift::clampDots(FDriftX, DriftFovFactor(), limit))
        Memo_DriftInfo->appendPlainText(QStringLiteral("Drift Range Over"));
}

void TFactoryForm::SetDriftDotY(double dots)
{
    FDriftY = dots * DriftFovFactor();
    if (factoryformdrift::clampDots(FDriftY, DriftFovFactor(), GetDriftLimitDot()))
        Memo_DriftInfo->appendPlainText(QStringLiteral("Drift Range Over"));
}

// The sum is clamped and stored, so what goes beyond the limit is lost and not remembered: with a
// limit of 100 dots, 90 plus 20 gives 100, and a following -20 gives 80.
void TFactoryForm::AddDriftDotX(double dots)
{
    FDriftX += dots * DriftFovFactor();
    if (factoryformdrift::clampDots(FDriftX, DriftFovFactor(), GetDriftLimitDot()))
        Memo_DriftInfo->appendPlainText(QStringLiteral("Drift Range Over"));
}

void TFactoryForm::AddDriftDotY(double dots)
{
    FDriftY += dots * DriftFovFactor();
    if (factoryformdrift::clampDots(FDriftY, DriftFovFactor(), GetDriftLimitDot()))
        Memo_DriftInfo->appendPlainText(QStringLiteral("Drift Range Over"));
}

// Not clamped here. A drift stored at a low magnification can exceed the dot limit at a higher
// one; GetDriftDacX and GetDriftDacY hold the range for the scan. SafeDiv is used because the
// factor may be 0.
double TFactoryForm::GetDriftDotX() const
{
    return areatime::SafeDiv(FDriftX, DriftFovFactor());
}

double TFactoryForm::GetDriftDotY() const
{
    return areatime::SafeDiv(FDriftY, DriftFovFactor());
}

// The X offset in DAC units. Rounding comes after the multiplication by the step, so fractions of
// a dot survive: 10.3 dots at step 4 give 41, not 40.
int32_t TFactoryForm::GetDriftDacX() const
{
    const int32_t s = factoryformdrift::dacStep(true);
    const int32_t l = GetDriftLimitDot();
    const int32_t dummy = ScreenManager && ScreenManager->GetFibScanCtrl() ? ScreenManager->GetFibScanCtrl()->FastDummyRead : 0;
    const auto v = static_cast<int32_t>(std::nearbyint(GetDriftDotX() * s));
    // The lower bound is raised by the FastDummyRead dots, which the Y axis does not do. With step
    // 4, a limit of 100 and 8 dummy dots the range is -368 to 400. std::clamp needs the lower
    // bound not to exceed the upper, so the dummy count must stay within twice the limit.
    return std::clamp(v, (dummy - l) * s, l * s);
}

int32_t TFactoryForm::GetDriftDacY() const
{
    const int32_t s = factoryformdrift::dacStep(false);
    const int32_t l = GetDriftLimitDot();
    const auto v = static_cast<int32_t>(std::nearbyint(GetDriftDotY() * s));
    return std::clamp(v, -l * s, l * s);
}

// Uses the X step; GetDriftDacY takes its own bounds from the Y step.
int32_t TFactoryForm::GetDriftLimitDac() const
{
    return GetDriftLimitDot() * factoryformdrift::dacStep(true);
}

// Clears the offset only. An accounting interval open at this moment sees the jump as drift:
// started at 2.0 um, it adds -2.0 when StopDriftTotal is called, unless StartDriftTotal comes
// first.
void TFactoryForm::ResetDriftOffset()
{
    if (GetDebugMode() == 5)
        ShowMessage(QStringLiteral("FactoryForm ResetDriftOffset"));
    FDriftX = FDriftY = 0.0;
}

// Clears the totals and also opens a new interval at the present offset, so no StartDriftTotal is
// needed directly after it.
void TFactoryForm::ResetDriftTotal()
{
    FDriftTotalX = FDriftTotalY = 0.0;
    FDriftStartX = FDriftX;
    FDriftStartY = FDriftY;
    if (GetDebugMode() == 1)
        Memo_DriftInfo->appendPlainText(
            Format(QStringLiteral("Reset X %6.3f , Y %6.3f"), { FDriftStartX, FDriftStartY }));
}

// Opens an interval and keeps the totals gathered so far. Drift between a stop and the next start
// is thereby left out.
void TFactoryForm::StartDriftTotal()
{
    FDriftStartX = FDriftX;
    FDriftStartY = FDriftY;
    if (GetDebugMode() == 1)
        Memo_DriftInfo->appendPlainText(
            Format(QStringLiteral("Start X %6.3f , Y %6.3f"), { FDriftStartX, FDriftStartY }));
}

// Adds the change since the interval's start: from 1.0 to 1.4 um adds 0.4. Opposite drifts cancel,
// since the signed difference is summed. The start values are not moved, so each stop needs its
// own start, or the same change is counted twice.
void TFactoryForm::StopDriftTotal()
{
    FDriftTotalX += FDriftX - FDriftStartX;
    FDriftTotalY += FDriftY - FDriftStartY;
    if (GetDebugMode() == 1)
        Memo_DriftInfo->appendPlainText(
            Format(QStringLiteral("Stop  X %6.3f , Y %6.3f"), { GetDriftDotX(), GetDriftDotY() }));
}

// Micrometres to dots by the factor, and dots to DAC units by the step: 1 um at 0.05 um per dot
// and step 4 is 80. DacToUmX is the inverse. The result is neither rounded nor clamped.
double TFactoryForm::UmToDacX(double um) const
{
    return areatime::SafeDiv(um * factoryformdrift::dacStep(true), DriftFovFactor());
}

double TFactoryForm::DacToUmX(double dac) const
{
    return areatime::SafeDiv(dac * DriftFovFactor(), factoryformdrift::dacStep(true));
}

double TFactoryForm::UmToDacY(double um) const
{
    return areatime::SafeDiv(um * factoryformdrift::dacStep(false), DriftFovFactor());
}

// Frames the drift window's reference area on the view. The line edges' paint box is hidden in
// either case, so edges drawn earlier do not stay over a new frame.
void TFactoryForm::ShowRefArea(bool show)
{
    PaintBox_LineRef1->hide();
    if (!show || !FormDriftCorrect) {
        Shape_RefArea->hide();
        return;
    }
    const TFormDriftCorrect& d = *FormDriftCorrect;
    // The frame starts one pixel outside the area's top-left corner and is square, with
    // FRefImageSize for both sides.
    Shape_RefArea->setGeometry(d.FRefLeft - 1, d.FRefTop - 1, d.FRefImageSize, d.FRefImageSize);
    Shape_RefArea->show();
    Shape_RefArea->raise();
}

// Serves both drift check boxes; a sender other than CkBox_DriftLine is treated as the spot's box.
// Unticking either one hides the shared reference frame, while ticking does not bring it back.
void TFactoryForm::CkBox_DriftClick(QObject* Sender)
{
    const bool line = Sender == CkBox_DriftLine;
    const TCheckBox* box = line ? CkBox_DriftLine : CkBox_Drift;
    TLabel* label = line ? Label_DriftDataLine : Label_DriftData;
    TSpinEdit* interval = line ? NumEditDriftIntLine : NumEditDriftInt;
    const bool on = box->Checked();
    if (!on)
        ShowRefArea(false);
    label->setFontColor(on ? clBlack : clGrayText);
    interval->setEnabled(on);
}

// Puts back the beam shift, the drift offset and the drift window's state saved for the tilt. They
// belong together: the reference fits only the shift and offset it was saved with.
void TFactoryForm::RestoreSavedDrift()
{
    TiltCorrected = false;
    if (KyrCom) {
        KyrCom->SetBeamShiftX(TiltStartBeamShiftX);
        KyrCom->SetBeamShiftY(TiltStartBeamShiftY);
    }
    // The saved values are dots and are converted at the present magnification, so they give the
    // old offset in micrometres only if the magnification is the one they were saved at.
    SetDriftDotX(TiltStartDriftDotX);
    SetDriftDotY(TiltStartDriftDotY);
    if (FormDriftCorrect)
        FormDriftCorrect->SetDriftState(TiltReference);
    // Comes after SetDriftState because the frame is drawn from the drift window's present values.
    ShowRefArea(true);
    ProcArea->update();
}

// Restores the area's beam shift and drift parameters only. Unlike RestoreSavedDrift it leaves the
// drift offset and the reference frame as they are.
void TFactoryForm::RestoreStartBeamShift()
{
    TiltRecovered = false;
    if (KyrCom) {
        KyrCom->SetBeamShiftX(AreaBeamShiftX);
        KyrCom->SetBeamShiftY(AreaBeamShiftY);
    }
    if (FormDriftCorrect)
        FormDriftCorrect->SetParameters(AreaDriftParams);
}
