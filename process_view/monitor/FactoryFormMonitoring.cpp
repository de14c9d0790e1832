// The monitoring panel's choices: monitoring on, a cycle after each slice or
// every interval, the SEM image scale of the monitoring images, and
// thickness control, which shortens the last interval to what the thickness
// forecast leaves and then ends the argon milling. Also the cycle of
// "Monit. Scan" itself (pause the run, take the image, put the ion image
// back, resume), the thumbnail strip, the monitor review and the ion image
// kept while the SEM monitors.
#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/imaging/PictureFile.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/FactoryFormBuild.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/subview/SEMMonitorImage.h"

Q_LOGGING_CATEGORY(lcProcessMonitoring, "kyr.process.monitoring")

namespace factoryformmonitoring
{

// The SEM scale steps the zoom buttons move between.
constexpr int kMinMagIndex = 3;
constexpr int kMaxMagIndex = 22;
constexpr TColor kGrey = 8421504;

} // namespace factoryformmonitoring

// Builds the panel with "Each Slice" chosen, so the interval controls start greyed. Both timers
// are created stopped: TimerMonitoring starts a cycle when an interval has run out, and
// Timer_MonitorSequence then steps through that cycle every 500 ms.
void TFactoryForm::createMonitoringControls()
{
    using namespace factoryformlayout;
    Panel_MSEMCtrl->resize(208, 165);
    RdButton_SEMSelect->OnClick = [this](QObject* s) { RdButton_SEMSelectClick(s); };
    RdButton_SIMSelect->OnClick = [this](QObject* s) { RdButton_SIMSelectClick(s); };
    CkBox_Monitoring = new TCheckBox(QStringLiteral("Monitoring"), Panel_MSEMCtrl);
    CkBox_Monitoring->setObjectName(QStringLiteral("CkBox_Monitoring"));
    CkBox_Monitoring->setToolTip(QStringLiteral("Monitoring On/Off"));
    CkBox_Monitoring->setGeometry(6, 80, 90, 20);
    CkBox_Monitoring->OnClick = [this](QObject* s) { CkBox_MonitoringClick(s); };
    SPB_SEMMagdown = button(Panel_MSEMCtrl, "SPB_SEMMagdown", QStringLiteral("Zoom Out"), QRect(98, 78, 56, 20), 0);
    SPB_SEMMagdown->OnClick = [this](QObject* s) { SPB_SEMMagUpDownClick(s); };
    SPB_SEMMagUp = button(Panel_MSEMCtrl, "SPB_SEMMagUp", QStringLiteral("Zoom In"), QRect(156, 78, 48, 20), 0);
    SPB_SEMMagUp->OnClick = [this](QObject* s) { SPB_SEMMagUpDownClick(s); };
    Label_SEMMag->setToolTip(QStringLiteral("Monitor Image Scale (um)"));
    RadioGroup_SEMDivNum = new TRadioGroup(Panel_MSEMCtrl);
    RadioGroup_SEMDivNum->setObjectName(QStringLiteral("RadioGroup_SEMDivNum"));
    RadioGroup_SEMDivNum->setTitle(QStringLiteral("Thumbnail"));
    RadioGroup_SEMDivNum->setItems({ QStringLiteral("Off"), QStringLiteral("4"), QStringLiteral("16") });
    RadioGroup_SEMDivNum->setGeometry(104, 100, 100, 62);
    // Set before OnClick is assigned, so this choice does not run RadioGroup_SEMDivNumClick.
    RadioGroup_SEMDivNum->setItemIndex(0);
    RadioGroup_SEMDivNum->OnClick = [this](QObject* s) { RadioGroup_SEMDivNumClick(s); };
    KyrBtn_ReviewOpen = button(Panel_MSEMCtrl, "KyrBtn_ReviewOpen", QStringLiteral("Review Image"), QRect(6, 54, 78, 22), 0);
    KyrBtn_ReviewOpen->OnClick = [this](QObject* s) { Menu_MonitoringSEMClick(s); };
    Label_SEMMag->setGeometry(88, 56, 40, 20);
    auto* mode = new TGroupBox(QStringLiteral("Interrupt Mode"), Panel_MSEMCtrl);
    mode->setObjectName(QStringLiteral("GroupBox_InterruptMode"));
    mode->setGeometry(6, 100, 96, 62);
    RadioButtonOneSlice = new TRadioButton(QStringLiteral("Each Slice"), mode);
    RadioButtonOneSlice->setObjectName(QStringLiteral("RadioButtonOneSlice"));
    RadioButtonOneSlice->setGeometry(4, 14, 88, 18);
    // Checked while the button has no OnClick yet. RadioButtonOneSliceClick uses the interval
    // label, the interval button and TimerMonitoring, which are created further down.
    RadioButtonOneSlice->setChecked(true);
    RadioButtonOneSlice->OnClick = [this](QObject* s) { RadioButtonOneSliceClick(s); };
    RadioButtonTimeInterval = new TRadioButton(QStringLiteral("Time"), mode);
    RadioButtonTimeInterval->setObjectName(QStringLiteral("RadioButtonTimeInterval"));
    RadioButtonTimeInterval->setGeometry(4, 36, 44, 18);
    RadioButtonTimeInterval->OnClick = [this](QObject* s) { RadioButtonTimeIntervalClick(s); };
    BtnMonitoringInterval = button(mode, "BtnMonitoringInterval", QStringLiteral(" 30"), QRect(48, 34, 30, 20), 0);
    BtnMonitoringInterval->OnClick = [this](QObject* s) { BtnMonitoringIntervalClick(s); };
    BtnMonitoringInterval->setEnabled(false);
    Label_MonitoringInterval = label(mode, "Label_MonitoringInterval", QStringLiteral("sec"), QPoint(80, 38));
    Label_MonitoringInterval->setEnabled(false);
    auto* thickness = new TGroupBox(QStringLiteral("Thickness Ctrl."), Panel_MSEMCtrl);
    thickness->setObjectName(QStringLiteral("GroupBoxThicknessCtrl"));
    GroupBoxThicknessCtrl = thickness;
    thickness->setGeometry(130, 26, 76, 50);
    CheckBoxThicknessCtrl = new TCheckBox(QStringLiteral("Enable"), thickness);
    CheckBoxThicknessCtrl->setObjectName(QStringLiteral("CheckBoxThicknessCtrl"));
    CheckBoxThicknessCtrl->setGeometry(4, 14, 68, 16);
    CheckBoxThicknessCtrl->OnClick = [this](QObject* s) { CheckBoxThicknessCtrlClick(s); };
    KyrBtnOpenThicknessChart
        = button(thickness, "KyrBtnOpenThicknessChart", QStringLiteral("Para."), QRect(4, 30, 68, 18), 0);
    KyrBtnOpenThicknessChart->OnClick = [this](QObject* s) { KyrBtnOpenThicknessChartClick(s); };
    TimerMonitoring = timer(this, "TimerMonitoring", 30000, false);
    TimerMonitoring->OnTimer = [this] { TimerMonitoringTimer(); };
    Timer_MonitorSequence = timer(this, "Timer_MonitorSequence", 500, false);
    Timer_MonitorSequence->OnTimer = [this] { Timer_MonitorSequenceTimer(); };
}

// Starts a periodic cycle by pressing the "Monit. Scan" button in code. Below user level 3 this
// needs a running process; from level 3 on it also works without one. A missing KyrSysInfo counts
// as level 0. When a condition fails, the timer is left running and the next tick tests again.
void TFactoryForm::TimerMonitoringTimer()
{
    const bool running = SPB_Start->Down();
    const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    if (level < 3 && !running)
        return;
    if (!CkBox_Monitoring->Checked() || !ScreenManager || !ScreenManager->IsScanningOfForm(this))
        return;
    // Stopped for the length of the cycle, so that no second one starts on top of it.
    // ApplyThicknessControl turns the timer on again when the cycle ends.
    TimerMonitoring->setEnabled(false);
    KyrBtn_MonitorStart->setDown(true);
    KyrBtn_MonitorStartClick(KyrBtn_MonitorStart);
}

// Does nothing unless the start button is down. A pause is passed on only while FProcState is 1
// and a resume only while it is not, so asking again for a state that already holds has no effect.
void TFactoryForm::PauseProcessing(bool Pause)
{
    if (!SPB_Start->Down())
        return;
    if (Pause) {
        if (FProcState == 1)
            StartStopProcessing(true);
    } else if (FProcState != 1) {
        StartStopProcessing(false);
    }
}

// Tells which window the monitoring image is scanned in. It is the sub screen's window if there is
// one and screen 0 has a scan control, otherwise this form. The const_cast is needed because a
// const method hands out its own form as a plain QWidget.
QWidget* TFactoryForm::MonitorScanWindow() const
{
    if (!ScreenManager || !ScreenManager->HasScanControl(0))
        return const_cast<TFactoryForm*>(this);
    TScreenCtrl* sub = ScreenManager->GetSubScreenCtrl();
    QWidget* subWindow = sub ? sub->ImageForm : nullptr;
    if (!subWindow)
        return const_cast<TFactoryForm*>(this);
    // An SEM image goes to the sub window only with the "Monitoring SEM" option. Without it the
    // scan uses this form's own window, and step 3 of the sequence then has to put the ion beam's
    // settings back.
    if (RdButton_SEMSelect->Checked()) {
        return MainHasOption("Monitoring SEM") ? subWindow : const_cast<TFactoryForm*>(this);
    }
    return subWindow;
}

// One step of the monitoring cycle per tick, chosen by the timer's tag: 1 asks for the pause, 2
// waits for rest and starts the scan, 3 waits for the image, stores it and resumes. A step that
// has to wait leaves the tag alone, so the same step runs again on the next tick.
void TFactoryForm::Timer_MonitorSequenceTimer()
{
    // Stopped while the step runs, so a step that takes longer than 500 ms is not entered a second
    // time. The last lines start the timer again while the tag is not 0.
    Timer_MonitorSequence->setEnabled(false);
    switch (GetTag(Timer_MonitorSequence)) {
    case 1:
        PauseProcessing(true);
        SetTag(Timer_MonitorSequence, 2);
        break;
    case 2:
        // The pause asked for in step 1 takes time. The tag stays 2 and the scan is not started
        // until processing has come to rest.
        if (!ProcessingAtRest())
            break;
        // Kept before the scan starts, because the monitoring scan may use another scale. Step 3
        // hands this index back.
        FMonitorMagIndex = ScreenManager ? ScreenManager->GetMagIndexOfKind(0) : 0;
        if (RdButton_SEMSelect->Checked())
            StartSemMonitorScan();
        else
            StartIonMonitorScan();
        SetTag(Timer_MonitorSequence, 3);
        break;
    case 3: {
        QWidget* window = MonitorScanWindow();
        // The scan is waited for and captured only when GetGenesis() is 0; with other values the
        // step goes straight on to restoring and resuming.
        if (GetGenesis() == 0) {
            if (ScreenManager && ScreenManager->IsScanningOfForm(window))
                break;
            UpdateMainImageInfo();
            // The button is tested again because it may have been released while the scan ran. The
            // picture is then not recorded, but the restoring and resuming below still take place.
            if (KyrBtn_MonitorStart->Down() && FormMSEMImage)
                FormMSEMImage->CaptureMonitorImage(window);
        }
        // In ion mode the image now in this form becomes the new kept one. In SEM mode there is
        // something to put back only if the scan used this form's own window.
        if (RdButton_SIMSelect->Checked()) {
            SaveOriginImage();
        } else if (window == this && ScreenManager) {
            ScreenManager->PressBeamButtonOfForm(this, 0);
            ScreenManager->SetMagIndexOfKind(0, FMonitorMagIndex);
            // Set before RestoreOriginImage, which replaces the whole image information when a
            // kept copy exists. If it restores nothing, this pitch, worked out from the remembered
            // scale, stays in force.
            FImageInfo->Pitch = GetFovFactor(0, FMonitorMagIndex);
            RestoreOriginImage();
        }
        PauseProcessing(false);
        KyrBtn_MonitorStart->setDown(false);
        KyrBtn_MonitorStartClick(KyrBtn_MonitorStart);
        // Comes after the resume and after the button is released, because it starts the interval
        // timer again and may end the milling.
        ApplyThicknessControl();
        break;
    }
    default:
        break;
    }
    if (GetTag(Timer_MonitorSequence) != 0)
        Timer_MonitorSequence->setEnabled(true);
}

// Item 1 shows 4 thumbnails and item 2 shows 16; "Off" sets the strip back to a single image and
// hides it.
void TFactoryForm::RadioGroup_SEMDivNumClick(QObject*)
{
    TSEMMonitor* strip = ViewFormSub ? ViewFormSub->FSEMMonitor : nullptr;
    if (!strip)
        return;
    switch (RadioGroup_SEMDivNum->ItemIndex()) {
    case 1:
    case 2:
        strip->SetDisplayMode(RadioGroup_SEMDivNum->ItemIndex() == 1 ? 4 : 16);
        strip->SetWanted(true);
        strip->raise();
        break;
    default:
        strip->SetDisplayMode(1);
        strip->SetWanted(false);
        break;
    }
}

void TFactoryForm::Menu_MonitoringSEMClick(QObject* Sender)
{
    // Takes over the name of the series on display. KyrBtn_RecClick in the review window starts
    // the count again from 0 when Param.ImageName differs from the name in the control file, so
    // matching names let a series continue.
    if (FormMSEMImage && FormMSEMImage->ImageCount > 0 && !FormMSEMImage->CurrentImageName.isEmpty())
        FormMSEMImage->Param.ImageName = FormMSEMImage->CurrentImageName;
    KyrBtn_MSEMReviewClick(Sender);
}

void TFactoryForm::KyrBtn_MSEMReviewClick(QObject*)
{
    MonitorReviewShow();
}

// Keeps the ion image for RestoreOriginImage: its information in memory and, when GetGenesis() is
// 0, the picture as a bitmap file. A picture that cannot be written is only logged.
void TFactoryForm::SaveOriginImage()
{
    if (!MainHasOption("Monitoring SEM"))
        return;
    // Made on first use and then reused; a null pointer means that nothing has been kept yet.
    if (!FScanImageInfo)
        FScanImageInfo = std::make_unique<TImageInfo>();
    FScanImageInfo->CopyFrom(*FImageInfo);
    if (GetGenesis() != 0)
        return;
    TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
    if (!c || c->Image().isNull())
        return;
    const QString file = DataFile(QStringLiteral("OriginSIM.bmp"));
    if (!WriteGreyBitmap(c->Image(), MapWindowsPath(file)))
        qCWarning(lcProcessMonitoring) << "cannot keep the ion image in" << file;
}

// Puts back what SaveOriginImage kept. It needs at least one processing area and the "Monitoring
// SEM" option. The picture is loaded only in SEM mode, whereas the information is copied back
// whenever a copy exists.
void TFactoryForm::RestoreOriginImage()
{
    if (ProcArea->KYRProc()->Count() == 0)
        return;
    if (!MainHasOption("Monitoring SEM"))
        return;
    if (GetGenesis() == 0 && RdButton_SEMSelect->Checked()) {
        TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
        const QString file = MapWindowsPath(DataFile(QStringLiteral("OriginSIM.bmp")));
        if (c && QFileInfo::exists(file) && !c->LoadImageFile(file, 0))
            qCWarning(lcProcessMonitoring) << "cannot show the kept ion image" << file;
    }
    if (FScanImageInfo) {
        FImageInfo->CopyFrom(*FScanImageInfo);
        // Must follow the copy, since the display pitch is read from the restored information.
        // Without it the areas would be drawn at the scale of the other image.
        ProcArea->SetImageScale(FImageInfo->GetDispPitch());
    }
}

// Takes the interval in seconds and shows it on the button, so 45 becomes "  45" and 45000 ms.
// Setting the interval also replaces one that ApplyThicknessControl had shortened.
void TFactoryForm::SetMonitoringInterval(int32_t Seconds)
{
    FMonitoringInterval = Seconds;
    BtnMonitoringInterval->setCaption(Format(QStringLiteral("%4d"), { Seconds }));
    // A 0 ms timer would fire without pause: no interval, no periodic cycles.
    if (Seconds <= 0) {
        TimerMonitoring->setEnabled(false);
        return;
    }
    TimerMonitoring->setInterval(Seconds * 1000);
    // In "Each Slice" mode the interval is only stored. RadioButtonTimeIntervalClick starts the
    // timer when the mode changes.
    if (RadioButtonTimeInterval->Checked())
        TimerMonitoring->setEnabled(true);
}

void TFactoryForm::BtnMonitoringIntervalClick(QObject*)
{
    // Stopped so that no cycle starts while the dialog is open.
    TimerMonitoring->setEnabled(false);
    QString value = QString::number(FMonitoringInterval);
    if (!InputQuery(QStringLiteral("Monitoring Interval"), QStringLiteral("Please Enter: "), value))
        return;
    bool ok = false;
    const int entered = value.trimmed().toInt(&ok);
    if (!ok) {
        MessageDlgPos(QStringLiteral("Invalid Value! Please Retry."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return;
    }
    // A negative entry such as -5 becomes 0, which SetMonitoringInterval treats as no periodic
    // cycles.
    SetMonitoringInterval(std::max(0, entered));
}

void TFactoryForm::RadioButtonOneSliceClick(QObject*)
{
    Label_MonitoringInterval->setEnabled(false);
    BtnMonitoringInterval->setEnabled(false);
    TimerMonitoring->setEnabled(false);
}

void TFactoryForm::RadioButtonTimeIntervalClick(QObject*)
{
    Label_MonitoringInterval->setEnabled(true);
    BtnMonitoringInterval->setEnabled(true);
    // An interval of 0 leaves the timer off even though the mode is chosen.
    TimerMonitoring->setEnabled(FMonitoringInterval > 0);
}

// The click has already cleared the box when this runs, so the refusal has to check it again. If
// that calls the handler once more, the first test returns at once.
void TFactoryForm::CkBox_MonitoringClick(QObject*)
{
    if (CkBox_Monitoring->Checked() || !CheckBoxThicknessCtrl->Checked())
        return;
    MessageDlgPos(QStringLiteral("Cannot turn off because Thickness Control is available."), TMsgDlgType::mtWarning,
        mbOK, 0, 400, 400);
    CkBox_Monitoring->setChecked(true);
}

// Thickness control needs the monitoring images, so enabling it switches monitoring on. Together
// with the refusal in CkBox_MonitoringClick this keeps monitoring on while thickness control is
// on. Disabling it leaves monitoring as it is.
void TFactoryForm::CheckBoxThicknessCtrlClick(QObject*)
{
    if (CheckBoxThicknessCtrl->Checked())
        CkBox_Monitoring->setChecked(true);
}

void TFactoryForm::RdButton_SEMSelectClick(QObject*)
{
    // Read from the SEM button and not from Sender, because the ion button's handler calls this
    // method as well.
    const bool sem = RdButton_SEMSelect->Checked();
    SPB_SEMMagdown->setEnabled(sem);
    SPB_SEMMagUp->setEnabled(sem);
    Label_SEMMag->setFontColor(sem ? clBlack : factoryformmonitoring::kGrey);
}

void TFactoryForm::RdButton_SIMSelectClick(QObject* Sender)
{
    RdButton_SEMSelectClick(Sender);
}

void TFactoryForm::SPB_SEMMagUpDownClick(QObject* Sender)
{
    namespace c = factoryformmonitoring;
    const int step = Sender == SPB_SEMMagUp ? 1 : Sender == SPB_SEMMagdown ? -1 : 0;
    if (step == 0)
        return;
    const std::optional<MonitoringPropertyMag> mag = MonitoringPropertyStepMag(step, c::kMinMagIndex, c::kMaxMagIndex);
    // No value means that no step could be made between the two limits; the label and the stored
    // scale then stay as they are.
    if (!mag)
        return;
    if (FormMSEMImage)
        FormMSEMImage->Param.MagCode = mag->index;
    Label_SEMMag->setCaption(mag->text);
}

void TFactoryForm::KyrBtnOpenThicknessChartClick(QObject*)
{
    if (FormThicknessAnalizer)
        FormThicknessAnalizer->show();
}

// The checkbox turns thickness monitoring on for all areas; otherwise the current area's own
// setting decides. The index is tested first because there may be no current area.
// CaptureMonitorImage asks this before it adds a thickness sample.
bool TFactoryForm::IsThicknessMonitoring() const
{
    if (CheckBoxThicknessCtrl->Checked())
        return true;
    const TKYRProc* areas = ProcArea->KYRProc();
    return FCurAreaIndex >= 0 && FCurAreaIndex < areas->Count() && areas->GetItem(FCurAreaIndex)->Param.ThickMonit;
}

// Runs at the end of a cycle and uses the timer's interval as its memory. A full interval means
// normal running; any other value means that the shortened last interval has just passed, so
// milling ends. With 30 s and a forecast of 0.4 the next interval is 12000 ms. The following call
// finds 12000 instead of 30000, stops the argon milling and sets 30000 again.
void TFactoryForm::ApplyThicknessControl()
{
    if (!RadioButtonTimeInterval->Checked())
        return;
    if (CheckBoxThicknessCtrl->Checked() && ArMilling() && FormThicknessAnalizer && FormThicknessAnalizer->ProcessEnd
        && FMonitoringInterval > 0) {
        const int full = FMonitoringInterval * 1000;
        const double r = FormThicknessAnalizer->ForecastSliceCount;
        if (TimerMonitoring->interval() == full) {
            // A forecast of 1 or more leaves room for a whole interval, and one of 0 or less gives
            // no length to wait for; in both cases the interval stays full.
            if (r > 0.0 && r < 1.0) {
                const int shortened = static_cast<int>(std::nearbyint(FMonitoringInterval * r * 1000.0));
                qCInfo(lcProcessMonitoring) << "the last interval shortened to" << shortened << "ms";
                // A very small forecast could round to 0 ms, and the timer would then fire without
                // pause.
                TimerMonitoring->setInterval(std::max(1, shortened));
            }
        } else {
            StopArMilling();
            TimerMonitoring->setInterval(full);
        }
    }
    // Reached in "Time" mode with or without thickness control, because TimerMonitoringTimer
    // stopped the timer when the cycle began.
    TimerMonitoring->setEnabled(FMonitoringInterval > 0);
}
