// The processing run's side sequences: a monitoring image after a step or
// an area (states 18, 19), a pattern refresh of the automatic pattern
// generator (20 to 23), the Rad & Idu utility's SEM reference and SEM
// position after an area (30, 31), a drift reference made at the processed
// area (32, 33) and the position check that follows it (34 to 38). They run
// inside the run's tick; each returns the next state.
#include <cmath>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>

#include <opencv2/imgproc.hpp>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PictureScale.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/CutSeeUtilityForm.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

// Runs slow side jobs of the processing run as a state machine. SideSequenceTick does one short
// step or looks whether a scan, the drift sequence or the Rad & Idu utility has ended, then
// returns the same number to wait or another to go on. Values needed later, such as the saved beam
// mode, the kept scan total, the start frame and the step clock, are held in members between
// ticks, so the states must run in their order. The monitoring button and the scan starters work
// on the same screens and beams, and the small helpers cut, mask and place the images that the
// states save and match.
Q_LOGGING_CATEGORY(lcSideSeq, "kyr.process_view.sideseq")

namespace factoryformsideseq
{

// These numbers are passed in and handed back as the run's state, so they must agree with the
// run's own machine. kBuild, kScanning, kNextArea and kErrorStop are only returned here; the
// switch has no case for them.
enum : int {
    kBuild = 16,
    kScanning = 17,
    kMonitorImage = 18,
    kMonitorImageEnd = 19,
    kPatternRefresh = 20,
    kRefreshCapture = 21,
    kRefreshStarted = 22,
    kRefreshPattern = 23,
    kNextArea = 29,
    kSemReference = 30,
    kSemPosition = 31,
    kDriftReference = 32,
    kDriftReferenceEnd = 33,
    kPositionImages = 34,
    kPositionScan = 35,
    kPositionScanning = 36,
    kPositionTaken = 37,
    kPositionMatch = 38,
    kErrorStop = 41,
};

// Steps of the drift correction's own sequence, compared in state 33. They are a separate
// numbering: 16 and 30 here have nothing to do with kBuild and kSemReference.
constexpr int kDriftFinished = 16;
constexpr int kDriftFailed = 30;
constexpr int kModel = 1;
// Longest wait to see a scan running. A scan that starts and ends between two ticks is never seen
// as running, and without this limit states 22 and 36 would wait for it forever.
constexpr int64_t kScanStartMs = 2000;
// Two minutes for the position image; after that state 37 stops the scan itself and matches
// whatever image there is.
constexpr int64_t kPositionImageMs = 120000;
constexpr int kIonBeam = 0;

// When this is true, states 19 and 23 do not wait for an image: they switch the ion beam back and
// return to kBuild at once.
bool VirtualGrabber()
{
    return GetGenesis() != 0;
}

// The ion beam on the view's screen and process line 0 on.
void IonBeamBack(TFactoryForm& v)
{
    if (ScreenManager)
        ScreenManager->PressBeamButtonOfForm(&v, kIonBeam);
    if (KyrCom) {
        KyrCom->SetProcessSignal0(true);
        KyrCom->SetProcessSignal1(false);
    }
}

void RemoveHighCurrentShift()
{
    if (TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr)
        ion->RemoveHighCurrentOLShift();
}

// Null when there is no screen manager or no ion scan control, so callers test the result before
// they touch the skip flag.
TScanData* IonCondition()
{
    TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    return ion ? ion->GetCurrentCondition() : nullptr;
}

// The skip-error option lets the position check's messages pass.
bool SkipErrors()
{
    return maintewindow::SkipError();
}

} // namespace factoryformsideseq

// The folder is made on each call, so callers can write straight away. The result of mkpath is not
// looked at: a folder that cannot be made shows up as a failed write, which the callers log.
QString TFactoryForm::DataFile(const QString& name)
{
    const QString folder = MapWindowsPath(KyrSysInfo ? KyrSysInfo->GetDataPath() : QString());
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// Must run before the first side sequence or monitoring click, because those read the radio
// buttons, the check box and the start button without testing the pointers. The panel starts
// hidden, and that also matters to StartIonMonitorScan, which looks at the visibility of the
// "Para" button.
void TFactoryForm::createMonitorControls()
{
    Panel_MSEMCtrl = new TPanel(Panel_ImageArea);
    Panel_MSEMCtrl->setObjectName(QStringLiteral("Panel_MSEMCtrl"));
    Panel_MSEMCtrl->setGeometry(8, 8, 200, 92);
    Panel_MSEMCtrl->hide();
    RdButton_SEMSelect = new TRadioButton(QStringLiteral("SEM"), Panel_MSEMCtrl);
    RdButton_SEMSelect->setObjectName(QStringLiteral("RdButton_SEMSelect"));
    RdButton_SEMSelect->setGeometry(6, 4, 56, 20);
    RdButton_SIMSelect = new TRadioButton(QStringLiteral("SIM"), Panel_MSEMCtrl);
    RdButton_SIMSelect->setObjectName(QStringLiteral("RdButton_SIMSelect"));
    RdButton_SIMSelect->setGeometry(64, 4, 56, 20);
    // With SIM as the default, a monitoring step takes the ion branch of state 18 until the
    // operator picks SEM.
    RdButton_SIMSelect->setChecked(true);
    CkBox_PauseSEM = new TCheckBox(QStringLiteral("Pause"), Panel_MSEMCtrl);
    CkBox_PauseSEM->setObjectName(QStringLiteral("CkBox_PauseSEM"));
    CkBox_PauseSEM->setGeometry(6, 28, 60, 20);
    KyrBtnDispPara = new TKyrBtn(Panel_MSEMCtrl);
    KyrBtnDispPara->setObjectName(QStringLiteral("KyrBtnDispPara"));
    KyrBtnDispPara->setCaption(QStringLiteral("Para"));
    KyrBtnDispPara->setGeometry(66, 26, 60, 22);
    KyrBtnDispPara->OnClick = [this](QObject* s) { KyrBtnDispParaClick(s); };
    Label_SEMMag = new TLabel(QString(), Panel_MSEMCtrl);
    Label_SEMMag->setObjectName(QStringLiteral("Label_SEMMag"));
    Label_SEMMag->setGeometry(6, 56, 188, 20);
    KyrBtn_MonitorStart = new TKyrBtn(Panel_MSEMCtrl);
    KyrBtn_MonitorStart->setObjectName(QStringLiteral("KyrBtn_MonitorStart"));
    KyrBtn_MonitorStart->setCaption(QStringLiteral("Monit. Scan"));
    KyrBtn_MonitorStart->setToolTip(QStringLiteral("Monitoring Scan Start"));
    KyrBtn_MonitorStart->setGeometry(130, 2, 74, 22);
    // A group of its own together with AllowAllUp makes this a toggle: it stays down after one
    // click and comes up at the next, and the click handler reads Down() to tell the start from
    // the end.
    KyrBtn_MonitorStart->setGroupIndex(91);
    KyrBtn_MonitorStart->setAllowAllUp(true);
    KyrBtn_MonitorStart->OnClick = [this](QObject* s) { KyrBtn_MonitorStartClick(s); };
}

void TFactoryForm::KyrBtnDispParaClick(QObject*)
{
    if (!FormMonitoringProperty)
        return;
    // An open window is closed here and shown again at the end, after the file name may have been
    // changed.
    if (FormMonitoringProperty->isVisible())
        FormMonitoringProperty->close();
    // In automatic mode the properties shown are a copy of the current
    // point's, so that editing them does not change the recipe's file.
    Table* points = AutoProcPointTable();
    const bool automatic = MainAutoProcDown();
    if (automatic && points && points->Active() && points->RecordCount() > 0 && FormMSEMImage) {
        const QString source
            = AutoProcMspFileName(HomeFileOf(points->FieldByName(QStringLiteral("ProcFile"))));
        const QString copy = DataFile(QStringLiteral("TempMonitoringProp") + QStringLiteral(".msp"));
        QFile in(source);
        QString error;
        // The file name is switched only after the whole copy has been written. If reading or
        // writing fails, the earlier name stays, the reason is logged and the window still opens.
        if (in.open(QIODevice::ReadOnly) && WriteFileAtomically(MapWindowsPath(copy), in.readAll(), &error))
            FormMSEMImage->SliceParaFileName = copy;
        else
            qCWarning(lcSideSeq) << "cannot copy the monitoring properties" << source << error << in.errorString();
    }
    ShowInFront(FormMonitoringProperty);
}

// Makes the two screens show different beams. If both show the ion beam, the other screen is
// switched to the electron beam, and if both show the electron beam, the other goes to the ion
// beam. Screens that already differ are left alone, and this view's own screen is not switched.
void TFactoryForm::SplitMonitorScreens()
{
    if (!ScreenManager || MonitorCount() <= 1 || !MainHasOption("Monitoring SEM"))
        return;
    const int mine = ScreenManager->GetScreenNo(this);
    const int other = mine == 0 ? 1 : 0;
    const uint8_t kind = ScreenManager->GetBeamKind(mine);
    if (kind != ScreenManager->GetBeamKind(other))
        return;
    constexpr uint8_t kFib = 0, kEb = 1, kAr = 3;
    // Kind 3 counts as an ion beam here, so its partner screen gets the electron beam as well.
    if (kind == kFib || kind == kAr)
        ScreenManager->PressBeamButton(other, kEb);
    else if (kind == kEb)
        ScreenManager->PressBeamButton(other, kFib);
}

void TFactoryForm::KyrBtn_MonitorStartClick(QObject*)
{
    if (KyrBtn_MonitorStart->Down()) {
        Panel_StartBase->setEnabled(false);
        // Read before the button is disabled on the next line; the release branch puts this
        // remembered value back.
        FBreakUsableBeforeMonitor = KyrBtn_ProcBreak->isEnabled();
        KyrBtn_ProcBreak->setEnabled(false);
        // A periodic press during the cycle would start it again from its
        // pause request; the release sets the interval going again.
        TimerMonitoring->setEnabled(false);
        // The cycle starts by asking the run to pause.
        SetTag(Timer_MonitorSequence, 1);
        // Enabled after the tag is set, so that no tick can run with the tag of an earlier cycle.
        // The release goes the other way round: it stops the timer first and clears the tag
        // afterwards.
        Timer_MonitorSequence->setEnabled(true);
        return;
    }
    Timer_MonitorSequence->setEnabled(false);
    SetTag(Timer_MonitorSequence, 0);
    // Periodic cycles go on where "Time" asks for them (and an interval is set).
    if (RadioButtonTimeInterval->Checked() && FMonitoringInterval > 0)
        TimerMonitoring->setEnabled(true);
    // "Break" is usable again only where a slice-wise run had made it so.
    KyrBtn_ProcBreak->setEnabled(FBreakUsableBeforeMonitor);
    Panel_StartBase->setEnabled(true);
}

// Scans the sub screen's window if it has an image form and scan control 0 exists, otherwise this
// view. The window is brought to rest first (eye up, scan stopped), then gets the beam and the
// speed, and the start comes last.
void TFactoryForm::StartIonMonitorScan()
{
    using namespace factoryformsideseq;
    if (!ScreenManager)
        return;
    TScanData* ion = IonCondition();
    // The skip flag is forced on for the setup and the start only. The value it had is kept here
    // and put back at the end, so a flag that was already set stays set.
    const bool skip = ion && ion->SkipCheck;
    if (ion)
        ion->SetSkipCheck(true);
    TScreenCtrl* sub = ScreenManager->GetSubScreenCtrl();
    QWidget* window = sub && sub->ImageForm && ScreenManager->HasScanControl(0) ? sub->ImageForm : this;
    if (ScreenManager->IsEyeDownOfForm(window))
        ScreenManager->SetEyeDownOfForm(window, false);
    ScreenManager->StopScanControlOfForm(window);
    if (ScreenManager->GetBeamKind(ScreenManager->GetScreenNo(window)) != kIonBeam)
        ScreenManager->PressBeamButtonOfForm(window, kIonBeam);
    // A Qt widget counts as visible only while its parents are shown. With the monitoring panel
    // hidden this is false, and the window keeps the scan speed it has.
    if (KyrBtnDispPara->isVisible() && FormMSEMImage)
        ScreenManager->SetScanSpeedOfForm(window, FormMSEMImage->Param.ScanSpeed);
    ScreenManager->StartScanOfForm(window, 1);
    if (ion)
        ion->SetSkipCheck(skip);
}

// Sets up the column from the slice imaging parameters and starts an electron beam scan, on screen
// 0 where the monitoring option and a scan control for it exist, otherwise on this view. Without a
// screen manager or the monitoring image form it does nothing.
void TFactoryForm::StartSemMonitorScan()
{
    using namespace factoryformsideseq;
    if (!ScreenManager || !FormMSEMImage)
        return;
    const TSliceImagingParam& p = FormMSEMImage->Param;
    TScanData* ion = IonCondition();
    const bool skip = ion && ion->SkipCheck;
    if (ion)
        ion->SetSkipCheck(true);
    if (p.EnabledScanRotCtrl)
        ScreenManager->SetScanRotAngle(1, p.ScanRotation);
    // The code is sent until the instrument reads it back, at most ten times with 100 ms between,
    // so this can block for about a second. If it already matches, nothing is sent; if it still
    // differs after ten tries, the scan starts all the same.
    for (int i = 0; KyrCom && i < 10 && KyrCom->GetMagIndex2() != p.MagCode; ++i) {
        KyrCom->SetSignalInput1(p.MagCode);
        Sleep(100);
    }
    if (p.UseContrastBrightness && KyrCom) {
        // Percent become a range of -10 to 10: 0 gives -10, 50 gives 0 and 100 gives 10. The
        // contrast below runs from 0 to 10 instead, so 50 gives 5.
        KyrCom->SetBrightness(20.0 * p.Brightness / 100.0 - 10.0);
        KyrCom->SetContrast(10.0 * p.Contrast / 100.0);
    }
    const bool monitoringSem = KyrOption
        && KyrOption->IsOption(QStringLiteral("Monitoring SEM"));
    if (monitoringSem && ScreenManager->HasScanControl(0)) {
        if (ScreenManager->IsEyeDown(0))
            ScreenManager->SetEyeDown(0, false);
        ScreenManager->PressBeamButton(0, 1);
        // Only beam control mode 0 needs the scan beam switched by hand. State 19 selects beam 0
        // again for that same mode.
        if (KyrCom && KyrCom->GetBeamCtrlMode() == 0)
            (void)ScreenManager->SelectScanBeam(1);
        Sleep(100);
        ScreenManager->SetScanSpeed(0, p.ScanSpeed);
        FormMSEMImage->StartMonitorScan();
    } else {
        ScreenManager->PressBeamButtonOfForm(this, 1);
        ScreenManager->SetScanSpeedOfForm(this, p.ScanSpeed);
        ScreenManager->StartScanOfForm(this, 1);
    }
    if (ion)
        ion->SetSkipCheck(skip);
}

// Returns false and leaves the bitmap untouched when the view has no scan control or no image yet.
// The result is 8-bit grey, one byte a pixel, which the OpenCV wrapping in state 23 relies on.
bool TFactoryForm::CaptureImageToBitmap(QImage& bitmap)
{
    TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
    if (!c || c->Image().isNull())
        return false;
    bitmap = c->Image().convertToFormat(QImage::Format_Grayscale8);
    return true;
}

// In pixels of the captured image. State 34 cuts the model out at this rectangle and state 38
// measures the shift from its centre, so both calls must give the same rectangle or the later
// areas are moved by the difference.
QRect TFactoryForm::CalcPositionBaseRegion()
{
    int32_t l = 0, t = 0, w = 0, h = 0;
    GetSDCTemplateRect(l, t, w, h);
    return QRect(l, t, w, h);
}

QRect TFactoryForm::CalcPositionMaskRegion()
{
    // The area being processed, not the one the operator last selected.
    return sdcMaskRectOf(FCurAreaIndex);
}

void TFactoryForm::MaskPositionImage(QImage& bitmap, const QRect& mask)
{
    bitmap = bitmap.convertToFormat(QImage::Format_Grayscale8);
    // The matrix owns nothing and writes straight into the bitmap. The non-const bits() first
    // gives the bitmap its own data, so an image sharing it stays unmarked, and the step passes on
    // Qt's padding of rows to four bytes.
    cv::Mat grey(bitmap.height(), bitmap.width(), CV_8U, bitmap.bits(), static_cast<size_t>(bitmap.bytesPerLine()));
    MarkOutsideRect(grey, mask.left(), mask.top(), mask.width(), mask.height());
}

// Undoes the photo capture that state 35 switched on.
void TFactoryForm::EndPositionCheck()
{
    if (ScreenManager)
        if (TScreenCtrl* s = ScreenManager->GetScreenCtrlOfForm(this))
            s->SetPhotoCapture(false);
}

// Returning the same state means "call again"; a state without a case is returned unchanged.
// FCurAreaIndex must name an area in the list, because the item is dereferenced before the switch,
// even for states that do not use it.
int TFactoryForm::SideSequenceTick(int state)
{
    using namespace factoryformsideseq;
    TKYRProc* list = ProcArea->KYRProc();
    TKYRProcData& area = *list->GetItem(FCurAreaIndex);
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
    // True only with a scan control, which is why state 23 may use the pointer inside its scanning
    // branch without a test of its own.
    const bool scanning = scan && scan->IsScanning() != 0;
    switch (state) {
    case kMonitorImage:
        SplitMonitorScreens();
        // Kept before a monitoring scan can select another beam; state 19 decides by it whether
        // beam 0 has to be selected again. Without a link it counts as 0.
        SavedBeamCtrlMode = KyrCom ? static_cast<uint8_t>(KyrCom->GetBeamCtrlMode()) : 0;
        // With SIM chosen, a first FIB and "Pause" ticked together start no new scan. State 19
        // tests the same pair and then saves no new image either.
        if (RdButton_SEMSelect->Checked()) {
            if (FormMSEMImage)
                FormMSEMImage->StartSequence();
        } else if (!(IsFirstFIB() && CkBox_PauseSEM->Checked())) {
            RemoveHighCurrentShift();
            StartIonMonitorScan();
        }
        return kMonitorImageEnd;
    case kMonitorImageEnd: {
        if (VirtualGrabber()) {
            IonBeamBack(*this);
            return kBuild;
        }
        if (!MonitorImageReady())
            return state;
        const bool sub = ScreenManager && ScreenManager->HasScanControl(0) && ScreenManager->GetSubScreenCtrl()
            && ScreenManager->GetSubScreenCtrl()->ImageForm;
        if (FormMSEMImage) {
            if (sub) {
                // On the sub screen the image is kept only when the sequence ended with result 1;
                // any other result skips the capture and the run goes on.
                if (FormMSEMImage->SeqResult == 1)
                    FormMSEMImage->CaptureMonitorImage(ScreenManager->GetSubScreenCtrl()->ImageForm);
            } else {
                UpdateMainImageInfo();
                FormMSEMImage->CaptureMonitorImage(this);
            }
        }
        if (SavedBeamCtrlMode == 0 && ScreenManager) {
            (void)ScreenManager->SelectScanBeam(0);
            Sleep(100);
        }
        int next = kBuild;
        if (CkBox_PauseSEM->Checked()) {
            // Asked in automatic mode too: the operator chose to look at each image.
            if (MessageDlg(QStringLiteral("Continue Processing?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
                return kErrorStop;
            IonBeamBack(*this);
        } else {
            IonBeamBack(*this);
            // With 40 scans asked for, a count of 40 goes to kScanning, while 39 goes back to
            // kBuild for more. After a confirmed pause the next state is kBuild in both cases.
            next = ScanCount >= ScanTarget ? kScanning : kBuild;
        }
        // The ion image the SEM image replaced on the view comes back; an ion
        // monitoring image is the new one to keep.
        if (RdButton_SEMSelect->Checked()) {
            if (!sub)
                RestoreOriginImage();
        } else if (!CkBox_PauseSEM->Checked() || !IsFirstFIB()) {
            SaveOriginImage();
        }
        return next;
    }
    case kRefreshCapture: {
        TFormSkeletonProcManager* g = FormSkeletonProcManager;
        // More than 1 makes the scan control average frames, and state 23 then counts averaged
        // frames. With 1 it counts the pre-scans instead.
        if (scan)
            scan->AddScanFrameAvgMax = g ? g->GetAccumFrameCount() : 1;
        // The image has to show the whole area, so the scan data made below is for a plain
        // rectangle and not for the old pattern.
        area.AreaStyle = procstyle::Rectangle;
        if (scan)
            scan->ResetFrameCalculateCount();
        // The real total, kept because the next step may overwrite it; state 23 puts it back once
        // the pattern is made.
        RefreshKeptTotal = area.TotalCount();
        // Sets a total just large enough for the pre-scans: with 12 scans done and 3 pre-scans it
        // becomes 12 + 3 + 1 = 16, one more than state 23 waits for. When frames are averaged the
        // total stays as it is.
        if (!scan || scan->AddScanFrameAvgMax <= 1)
            area.SetTotalCount(area.DoneCount() + (g ? g->GetPreScanCount() : 1) + 1);
        MakeAreaScanData(FCurAreaIndex);
        StartStepClock();
        return kRefreshStarted;
    }
    case kRefreshStarted:
        if (scanning || StepClockElapsed() > kScanStartMs) {
            // The counter does not start at zero for this scan, so state 23 counts the pre-scans
            // from this value.
            RefreshStartFrame = ReadScanCount();
            return kRefreshPattern;
        }
        return state;
    case kRefreshPattern: {
        TFormSkeletonProcManager* g = FormSkeletonProcManager;
        if (VirtualGrabber()) {
            IonBeamBack(*this);
            if (g)
                g->PatternGenerated();
            return kBuild;
        }
        if (scanning) {
            // Averaging 8 frames stops the scan once the count passes 11. Without averaging, 3
            // pre-scans starting at frame 100 stop it at 103. The state is returned either way,
            // and the image is taken on a later tick that finds the scan stopped.
            const bool enough = scan->AddScanFrameAvgMax > 1
                ? scan->FrameCalculateCount() > scan->AddScanFrameAvgMax + 3
                : ReadScanCount() - RefreshStartFrame >= (g ? g->GetPreScanCount() : 1);
            if (enough)
                scan->StopScan();
            return state;
        }
        // Back to single frames, so the processing scans that follow are not averaged.
        if (scan)
            scan->AddScanFrameAvgMax = 1;
        if (ScreenManager)
            ScreenManager->SetEyeDownOfForm(this, false);
        IonBeamBack(*this);
        QImage bitmap;
        if (CaptureImageToBitmap(bitmap)) {
            // The generator works on the area's part of the image, as its own pattern making does.
            const double sx = PictureSizeOf(ProcArea).width() > 0 ? double(bitmap.width()) / PictureSizeOf(ProcArea).width() : 1.0;
            const double sy = PictureSizeOf(ProcArea).height() > 0 ? double(bitmap.height()) / PictureSizeOf(ProcArea).height() : 1.0;
            // Area edges are in picture pixels and inclusive, hence the + 1. With a picture 512
            // wide and an image 1024 wide the factor is 2: edges 100 and 149 give a start of 200
            // and a width of 100. At least one pixel is kept, so a tiny area does not give an
            // empty image.
            bitmap = bitmap.copy(QRect(int(area.Left * sx), int(area.Top * sy),
                std::max(1, int((area.Right - area.Left + 1) * sx)), std::max(1, int((area.Bottom - area.Top + 1) * sy))));
            // The clone gives the matrix memory of its own, so the steps below can change it
            // without touching the bitmap.
            cv::Mat grey = cv::Mat(bitmap.height(), bitmap.width(), CV_8UC1, bitmap.bits(),
                static_cast<size_t>(bitmap.bytesPerLine()))
                               .clone();
            // The order counts: noise reduction and fringe clipping work on the grey levels,
            // before the binarizing removes them; outline expansion and the mask work on its
            // result.
            if (g && g->CheckBoxNoiseReduction->Checked())
                ReduceNoise(grey);
            if (g && g->CheckBoxFringeClipping->Checked())
                ClipFringe(grey);
            AutoBinarize(grey);
            if (g && g->CheckBoxExpandOutLine->Checked())
                ExpandOutline(grey);
            if (g && g->CheckBoxMaskSpecifiedArea->Checked())
                ApplyMaskArea(grey);
            // A QImage built on foreign memory does not own it, so the copy is what keeps the
            // pattern independent of the matrix.
            const QImage pattern = QImage(grey.data, grey.cols, grey.rows, static_cast<qsizetype>(grey.step),
                QImage::Format_Grayscale8)
                                       .copy();
            const QString file = DataFile(QStringLiteral("2ContrastImage.bmp"));
            // The area is given the file only after it has been written; a failed save is logged
            // and the area's bitmap file is not changed.
            if (pattern.save(file, "BMP"))
                ProcArea->SetBitmapFile(FCurAreaIndex, file);
            else
                qCWarning(lcSideSeq) << "cannot write" << file;
            // Zero pixels are those without beam: 30 percent of them give a ratio of 70.
            if (g)
                g->BeamOnPixelRatio = 100.0 - ZeroPixelPercent(grey);
        }
        if (g)
            g->PatternGenerated();
        area.SetTotalCount(RefreshKeptTotal);
        StepIndex = 0;
        // The generator may find its end reached by the new pattern. The target is then set to the
        // scans already counted, so no further ones are asked for.
        if (g && g->CheckBoxSelfEndEnable->Checked() && g->IsSelfProcEndReached()) {
            if (scan)
                scan->StopScan();
            ScanTarget = ReadScanCount();
            return kScanning;
        }
        return kSideReselectGas;
    }
    // Neither state starts the utility; they only wait until it is no longer busy. Without the
    // utility the run goes straight to the next area.
    case kSemReference:
    case kSemPosition:
        if (!FormCutSeeUtility || !FormCutSeeUtility->IsBusy())
            return kNextArea;
        if (SemReferenceTimedOut()) {
            // The utility must not stay busy with a run that is over.
            FormCutSeeUtility->AbortSequence();
            return kErrorStop;
        }
        return state;
    case kDriftReference: {
        TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
        // Waits until the ion column has arrived at the condition chosen for the reference. A
        // value of 16 means there is no condition to wait for.
        if (ion && FDriftRefCondition != 16 && ion->CurrentIndex != FDriftRefCondition)
            return state;
        // State 33 undoes these three steps, so the sub screen, the brightness and the end-point
        // monitor come back once the drift sequence is over.
        PauseSubScreenScan();
        SaveDriftBrightness();
        PauseEndPointMonitor();
        if (!FormDriftCorrect)
            return kNextArea;
        // Mode 1 hands over the area's rectangle as a line mark and enters the sequence at step
        // 109; other modes use mark kind 0 and enter at step 10.
        if (area.Param.ReferenceMode == 1) {
            FormDriftCorrect->SetLineRect(QPoint(area.Left, area.Top), QPoint(area.Right, area.Bottom));
            FormDriftCorrect->FMarkKind = 1;
            DriftCorrectSetSequenceStep(109);
        } else {
            FormDriftCorrect->FMarkKind = 0;
            DriftCorrectSetSequenceStep(10);
        }
        ShowDriftPanel();
        // The offset of the area's centre from the picture's centre, with x to the right and y
        // upwards. In a 512 x 512 picture an area from 300 to 340 across and 100 to 140 down gives
        // x = (640 - 512) / 2 = 64 and y = (512 - 240) / 2 = 136.
        FormDriftCorrect->SetCenterX(((area.Left + area.Right) - PictureSizeOf(ProcArea).width()) / 2);
        FormDriftCorrect->SetCenterY((PictureSizeOf(ProcArea).height() - (area.Top + area.Bottom)) / 2);
        ShowRefArea(true);
        // Cleared before the sequence starts, so that in state 33 a set flag can only come from
        // this reference and not from an earlier one.
        FormDriftCorrect->FRefExists = false;
        DriftCorrectRunSequence(true);
        return kDriftReferenceEnd;
    }
    case kDriftReferenceEnd: {
        // A window that is gone counts as finished, otherwise the run would wait for it forever. A
        // step of -1 ends the wait too, but counts as no reference made.
        const int tag = DriftCorrectWindowExists() ? static_cast<int>(DriftCorrectSequenceStep()) : kDriftFinished;
        if (tag != kDriftFinished && tag != kDriftFailed && tag != -1)
            return state;
        ResumeSubScreenScan();
        RestoreDriftBrightness();
        int next = kNextArea;
        // Reaching the last step is not enough: the reference must exist as well. Otherwise the
        // operator is asked, and the answer decides between stopping and the next area.
        const bool made = tag == kDriftFinished && FormDriftCorrect && FormDriftCorrect->FRefExists;
        if (!made)
            next = AskReferenceNotFound() ? kErrorStop : kNextArea;
        else if (area.Param.ConfirmPosiEnabled)
            next = kPositionImages;
        ResumeEndPointMonitor();
        return next;
    }
    case kPositionImages: {
        const QString baseFile = DataFile(QStringLiteral("BaseImageSDC.bmp"));
        const QString maskFile = DataFile(QStringLiteral("MaskImageSDC.bmp"));
        const QRect base = CalcPositionBaseRegion();
        const QRect mask = CalcPositionMaskRegion();
        QImage image;
        if (CaptureImageToBitmap(image)) {
            QImage baseImage = image.copy(base);
            if (!baseImage.save(baseFile, "BMP"))
                qCWarning(lcSideSeq) << "cannot write" << baseFile;
            QImage masked = baseImage.copy();
            MaskPositionImage(masked, mask);
            if (!masked.save(maskFile, "BMP"))
                qCWarning(lcSideSeq) << "cannot write" << maskFile;
            // The model is read from the two files, so both have to be written before this call.
            if (scan && !scan->LoadSearchModel(kModel, baseFile, maskFile))
                qCWarning(lcSideSeq) << "the position model was not taken";
        }
        return kPositionScan;
    }
    case kPositionScan: {
        // The parameter counts speeds from 0 and the scan control from 1: a stored 2 is set as 3.
        if (ScreenManager)
            ScreenManager->SetScanSpeedOfForm(this, static_cast<uint8_t>(area.Param.ConfirmPosiScanSpeed + 1));
        TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
        if (ion && FDriftRefCondition != 16 && ion->CurrentIndex != FDriftRefCondition)
            (void)ion->SelectCondition(FDriftRefCondition);
        else
            RemoveHighCurrentShift();
        if (KyrCom)
            KyrCom->SetFibContrast(SavedContrast);
        // Stays on while the position image is scanned; state 37 switches it off.
        if (TScanData* d = IonCondition())
            d->SetSkipCheck(true);
        if (ScreenManager) {
            if (TScreenCtrl* s = ScreenManager->GetScreenCtrlOfForm(this))
                s->SetPhotoCapture(true);
            ScreenManager->SetEyeDownOfForm(this, true);
            ScreenManager->StartScanOfForm(this, 1);
        }
        StartStepClock();
        return kPositionScanning;
    }
    case kPositionScanning:
        if (scanning || StepClockElapsed() > kScanStartMs) {
            // Restarted so that the two minutes for the image count from the start of the scan and
            // not from the request.
            StartStepClock();
            return kPositionTaken;
        }
        return state;
    case kPositionTaken: {
        const bool live = ScreenManager && ScreenManager->IsEyeDownOfForm(this);
        const bool over = StepClockElapsed() > kPositionImageMs;
        // Both have to be over: the scan control may be idle while the view's eye is still down,
        // and the image is not taken as complete until then.
        if ((scanning || live) && !over)
            return state;
        // After the time limit the view is still live, so it is released and stopped here before
        // the match reads its image.
        if (over && ScreenManager) {
            ScreenManager->SetEyeDownOfForm(this, false);
            ScreenManager->StopScanControlOfForm(this);
        }
        if (TScanData* d = IonCondition())
            d->SetSkipCheck(false);
        EndPositionCheck();
        return kPositionMatch;
    }
    case kPositionMatch: {
        double x = 0.0;
        double y = 0.0;
        const int w = scan ? scan->ImageWidth() : 0;
        const int h = scan ? scan->ImageHeight() : 0;
        const int found = scan ? scan->SearchModel(0, 0, w, h, 1, x, y) : 0;
        // Without a match there is no shift to apply: the later areas stay where they are and the
        // run goes on. The skip-error option only suppresses the message.
        if (found <= 0) {
            if (!SkipErrors())
                MessageDlgPos(QStringLiteral("Matching Error! for SDC"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
            return kNextArea;
        }
        const uint8_t kind = ScreenManager ? ScreenManager->GetBeamKind(ScreenManager->GetScreenNo(this)) : 0;
        const int mag = ScreenManager ? ScreenManager->GetMagIndex(ScreenManager->GetScreenNo(this)) : 0;
        const double f = GetFovFactor(kind, mag);
        // The model is the template taken about the image's centre: the
        // shift is the match's distance from where the model was taken,
        // in the control's way of naming a match by its centre pixel.
        const QRect base = CalcPositionBaseRegion();
        // With a template starting at 100 and 101 pixels wide the centre is 100 + 50 = 150, so a
        // match at x = 153 is 3 to the right. The y difference is turned round to count upwards: a
        // match at 146 against a centre of 150 gives +4.
        const double ox = x - (base.left() + (base.width() - 1) / 2.0);
        const double oy = (base.top() + (base.height() - 1) / 2.0) - y;
        const double dx = ox * f;
        const double dy = oy * f;
        // A yellow cross marks the match on the overlay, which may show the image at another size.
        if (TKYRDispInfo* overlay = findChild<TKYRDispInfo*>(); overlay && w > 0 && h > 0)
            overlay->DrawCrossAt(static_cast<int>(std::lround(ox * overlay->width() / w)),
                static_cast<int>(std::lround(oy * overlay->height() / h)), 60, QColor(255, 255, 0));
        // Only areas after the current one move, since this one is already processed. The shift is
        // added to the parameters, so the shifts of several checks in one run add up.
        for (int i = FCurAreaIndex + 1; i < list->Count(); ++i) {
            TKYRProcData& later = *list->GetItem(i);
            later.Param.Left += dx;
            later.Param.Top += dy;
        }
        UpdateAreaDisplay();
        // One message is enough, so the loop ends at the first area out of view. The run goes on
        // to the next area in either case.
        for (int i = FCurAreaIndex + 1; i < list->Count(); ++i) {
            if (list->GetItem(i)->Status() == procstatus::OutArea) {
                if (!SkipErrors())
                    MessageDlgPos(
                        QStringLiteral("Process frame is out of view"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
                break;
            }
        }
        return kNextArea;
    }
    default:
        return state;
    }
}
