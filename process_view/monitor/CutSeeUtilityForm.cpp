/*
 * Takes SEM images into bitmap files, has the scan control compare the reference with the progress
 * image, and moves the SEM pan shift by the result. A run is a list of small steps that start puts
 * into Seq; MonitSeqTimer runs one per tick and repeats a step that answers kNotYet, so a wait
 * does not block the window. Steps hand values on through members: StepTime and Wait for delays,
 * ShiftX and ShiftY from FindArea to ApplyShift. Busy refuses a second run, and AbortSequence ends
 * one early through the same finish as a normal end. FormCreate must run before settings can be
 * saved.
 */
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "process_view/monitor/CutSeeUtilityForm.h"

#include <cmath>

#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>

#include "columns/asem/ZSEMData.h"
#include "columns/sem/JSEMData.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/numeric/Sequencer.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "screens/semcond/SemColumns.h"
#include "foundation/windows/SideStrip.h"

Q_LOGGING_CATEGORY(lcCutSee, "kyr.process_view.cutsee")

TFormCutSeeUtility* FormCutSeeUtility = nullptr;

namespace cutseeutilityform
{

const QString kCutSeeUtilityFormSection = QStringLiteral("SECTION_SEARCH_PARA");

// The cross-section search's frame ratio and the centring offset of the
// milled area's upper edge.
const settings::File kCrossSectionSearchFile {
    "CrossSectionSearchPara.ini",
    "TFormCutSeeUtility",
    false,
    {
        { "SECTION_SEARCH_PARA", "ProcessFrameRatio", settings::Type::Float, "90.0", settings::kAnyNumber.min,
            settings::kAnyNumber.max, "%", false, "" },
        { "SECTION_SEARCH_PARA", "CenteringOffset", settings::Type::Float, "0.000", settings::kAnyNumber.min,
            settings::kAnyNumber.max, "um", false, "" },
    },
};
// Stays below the table it takes: objects at namespace scope in one source file are initialised in
// the order of their definitions.
const settings::Declare kDeclareCrossSectionSearchFile(kCrossSectionSearchFile);
// What a step answers. MonitSeqTimer tests for kNotYet alone, so another value would also let the
// sequence move on.
constexpr int32_t kDone = 1;
constexpr int32_t kNotYet = -1;
constexpr int kSem = 1;
// The cut face is seen under this angle less the stage tilt.
constexpr double kFaceAngle = 55.0;
// The ACB evaluation an ACB run must reach to count as settled: the
// maintenance window's admission level (90 without that window).
double AcbAdmissionLevel()
{
    return maintewindow::AcbAdmissionLevel().value_or(90.0);
}

QString HomePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}

// Each button gets a group of its own, so pressing one does not release the others, and AllowAllUp
// lets a second click bring it up again. The click handlers rely on this: down means start, up
// means abort.
TSpeedButton* ToggleButton(QWidget* parent, const char* name, const QString& caption, QRect r, int group)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(caption);
    b->setGeometry(r);
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}

TEdit* NumberEdit(QWidget* parent, const char* name, QRect r)
{
    auto* e = new TEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    return e;
}

// Used by FormCreate to write an edit's default into the file when the key is missing.
double ValueOf(const TEdit* edit)
{
    // A value that is no number is refused when typed; what is left reads as 0.
    return StrToFloatDef(edit->Text().trimmed(), 0.0);
}

} // namespace cutseeutilityform

QString TFormCutSeeUtility::ReferenceImageFile()
{
    return cutseeutilityform::HomePath() + QStringLiteral("\\ReferenceImage.bmp");
}

QString TFormCutSeeUtility::ProgressImageFile()
{
    return cutseeutilityform::HomePath() + QStringLiteral("\\ProgressImage.bmp");
}

QString TFormCutSeeUtility::ParamFileName()
{
    return cutseeutilityform::HomePath() + QStringLiteral("\\CrossSectionSearchPara.ini");
}

// Builds the widgets and wires the handlers, but reads no settings. Until FormCreate opens
// ParamFile, the edits hold the defaults set here and the Save button does nothing.
TFormCutSeeUtility::TFormCutSeeUtility(QWidget* parent)
    : TForm(parent)
{
    using namespace cutseeutilityform;
    setObjectName(QStringLiteral("FormCutSeeUtility"));
    setWindowTitle(QStringLiteral("Rad & Idu Utility"));
    setStayOnTop(true);
    resize(512, 598);
    ImageDisplay = new TPaintBox(this);
    ImageDisplay->setObjectName(QStringLiteral("ImageDisplay"));
    ImageDisplay->setGeometry(6, 6, 500, 500);
    ImageDisplay->OnPaint = [this](QPainter& p) {
        p.fillRect(ImageDisplay->rect(), Qt::black);
        if (!Display.isNull())
            p.drawImage(ImageDisplay->rect(), Display);
    };
    ImageDisplay->installEventFilter(this);
    BtnGetReferenceImage = ToggleButton(this, "BtnGetReferenceImage", QStringLiteral("Reference Image"), { 6, 512, 120, 28 }, 1);
    BtnGetProgressImage = ToggleButton(this, "BtnGetProgressImage", QStringLiteral("Progress Image"), { 130, 512, 120, 28 }, 2);
    BtnCalculateDefference = ToggleButton(this, "BtnCalculateDefference", QStringLiteral("Calc Shift Length"), { 254, 512, 120, 28 }, 3);
    (new TLabel(QStringLiteral("Offset Length :"), this))->setGeometry(6, 548, 100, 18);
    EditOffsetFromUpperEdge = NumberEdit(this, "EditOffsetFromUpperEdge", { 108, 546, 80, 22 });
    (new TLabel(QStringLiteral("(um)"), this))->setGeometry(192, 548, 40, 18);
    (new TLabel(QStringLiteral("Process Frame Ratio :"), this))->setGeometry(6, 574, 140, 18);
    EditAreaRate = NumberEdit(this, "EditAreaRate", { 148, 572, 80, 22 });
    (new TLabel(QStringLiteral("(%)"), this))->setGeometry(232, 574, 30, 18);
    // These two texts are also the values FormCreate writes to the file for a missing key.
    EditAreaRate->setText(FormatFloat(QStringLiteral("0.0"), 90.0));
    EditOffsetFromUpperEdge->setText(QStringLiteral("0.000"));
    SpeedButtonSavePara = new TSpeedButton(this);
    SpeedButtonSavePara->setObjectName(QStringLiteral("SpeedButtonSavePara"));
    SpeedButtonSavePara->setCaption(QStringLiteral("Save"));
    SpeedButtonSavePara->setGeometry(430, 560, 76, 28);
    DebugON = new TCheckBox(QStringLiteral("Debug"), this);
    DebugON->setObjectName(QStringLiteral("DebugON"));
    DebugON->setGeometry(384, 516, 70, 20);
    EditAreaRate->installEventFilter(this);
    EditOffsetFromUpperEdge->installEventFilter(this);

    Seq = new TSequencer(this);
    Seq->setObjectName(QStringLiteral("Seq"));
    // Used as a one-shot timer: MonitSeqTimer switches it off on entry and on again only while
    // steps remain. It starts disabled, and start arms it.
    MonitSeq = new TTimer(this);
    MonitSeq->setEnabled(false);
    MonitSeq->setInterval(1000);
    MonitSeq->OnTimer = [this] { MonitSeqTimer(); };

    BtnGetReferenceImage->OnClick = [this](QObject*) { ImageButtonClick(BtnGetReferenceImage); };
    BtnGetProgressImage->OnClick = [this](QObject*) { ImageButtonClick(BtnGetProgressImage); };
    BtnCalculateDefference->OnClick = [this](QObject* s) { BtnCalculateDefferenceClick(s); };
    SpeedButtonSavePara->OnClick = [this](QObject* s) { SpeedButtonSaveParaClick(s); };
}

TFormCutSeeUtility::~TFormCutSeeUtility() = default;

// Brings the stored settings into the edits. A key that exists is read and checked against the
// declared table; a missing one is created in the file from the edit's default. Either way the
// resulting text becomes the accepted one.
void TFormCutSeeUtility::FormCreate(QObject*)
{
    using namespace cutseeutilityform;
    ParamFile = std::make_unique<IniFile>(ResolvePath(ParamFileName()));
    const struct {
        TEdit* edit;
        const char* key;
        // The width of 10 pads with blanks, which trimmed() takes off again: 90 becomes "90.0" for
        // the ratio, and 1.5 becomes "1.500" for the offset.
        const char* format;
    } keys[] = { { EditAreaRate, "ProcessFrameRatio", "%10.1f" }, { EditOffsetFromUpperEdge, "CenteringOffset", "%10.3f" } };
    for (const auto& k : keys) {
        const QString key = QLatin1String(k.key);
        if (ParamFile->ValueExists(kCutSeeUtilityFormSection, key)) {
            // A refused value leaves the edit's own value.
            const SettingValue v = ReadSetting(*ParamFile, kCrossSectionSearchFile, kCutSeeUtilityFormSection, key);
            if (v.present && !v.refused)
                k.edit->setText(QString::asprintf(k.format, v.number).trimmed());
        } else if (!ParamFile->WriteFloat(kCutSeeUtilityFormSection, key, ValueOf(k.edit))) {
            qCWarning(lcCutSee) << "cannot write" << ParamFile->FileName();
        }
        // Gives reformat and the two getters a number to fall back on before the operator has
        // confirmed a text with Enter.
        accepted_[k.edit] = k.edit->Text();
    }
}

// A valid number counts as soon as it is typed, without Enter. With "90.0" accepted, typing "85"
// gives 85 at once, while "8x" still gives 90.
double TFormCutSeeUtility::ProcessFrameRatio() const
{
    // A text still being typed that is no number leaves the value in force.
    return StrToCheckedFloatDef(EditAreaRate->Text().trimmed(), StrToFloatDef(accepted_.value(EditAreaRate), 0.0));
}

double TFormCutSeeUtility::CenteringOffset() const
{
    return StrToCheckedFloatDef(EditOffsetFromUpperEdge->Text().trimmed(),
        StrToFloatDef(accepted_.value(EditOffsetFromUpperEdge), 0.0));
}

void TFormCutSeeUtility::SpeedButtonSaveParaClick(QObject*)
{
    using namespace cutseeutilityform;
    if (!ParamFile)
        return;
    // A text that is no number is refused by name; nothing is written.
    for (TEdit* edit : { EditAreaRate, EditOffsetFromUpperEdge }) {
        double v = 0.0;
        if (!TryStrToCheckedFloat(edit->Text().trimmed(), v)) {
            MessageDlg(FieldNumberMessage(captionOf(edit), edit->Text().trimmed()), TMsgDlgType::mtError, mbOK);
            return;
        }
    }
    // The || stops at the first failure: when the ratio cannot be written, the offset is not
    // tried, and one message covers both cases.
    if (!ParamFile->WriteFloat(kCutSeeUtilityFormSection, QStringLiteral("ProcessFrameRatio"), ProcessFrameRatio())
        || !ParamFile->WriteFloat(kCutSeeUtilityFormSection, QStringLiteral("CenteringOffset"), CenteringOffset()))
        MessageDlg(QStringLiteral("Cannot write ") + ParamFile->FileName(), TMsgDlgType::mtError, mbOK);
}

// Runs when Enter is pressed in a number edit. The rounded text is what gets accepted, so digits
// beyond the format are dropped: 87.46 as a ratio becomes 87.5, and 1.23456 as an offset becomes
// 1.235.
void TFormCutSeeUtility::reformat(TEdit* edit)
{
    // A text that is no number is refused by name and the value in force
    // comes back; the edit never turns into 0 unasked.
    double v = 0.0;
    if (!TryStrToCheckedFloat(edit->Text().trimmed(), v)) {
        MessageDlg(FieldNumberMessage(captionOf(edit), edit->Text().trimmed()), TMsgDlgType::mtError, mbOK);
        // Without an accepted text, as before FormCreate, the edit keeps what was typed.
        edit->setText(accepted_.value(edit, edit->Text()));
        return;
    }
    const char* format = edit == EditAreaRate ? "%10.1f" : "%10.3f";
    edit->setText(QString::asprintf(format, v).trimmed());
    accepted_[edit] = edit->Text();
}

QString TFormCutSeeUtility::captionOf(const TEdit* edit) const
{
    return edit == EditAreaRate ? QStringLiteral("Process Frame Ratio (%)") : QStringLiteral("Offset Length (um)");
}

// Sees events only of the objects the constructor installed it on: the image box and the two
// number edits.
bool TFormCutSeeUtility::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)
            && (watched == EditAreaRate || watched == EditOffsetFromUpperEdge)) {
            reformat(static_cast<TEdit*>(watched));
            // Returning true consumes the key, so Enter does not go on to the edit or its parents.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == ImageDisplay) {
        ImageDisplayDblClick();
        return true;
    }
    return TForm::eventFilter(watched, event);
}

// Switches the view between the two image files. Display is reloaded from disk, so the outlines
// FindArea drew on it are gone afterwards.
void TFormCutSeeUtility::ImageDisplayDblClick()
{
    ImageKind = ImageKind == 0 ? 1 : 0;
    Display.load(ResolvePath(ImageKind == 0 ? ReferenceImageFile() : ProgressImageFile()));
    ImageDisplay->update();
}

void TFormCutSeeUtility::ImageButtonClick(TSpeedButton* button)
{
    // The button has already changed its state when the click arrives; up means the operator
    // released it, which stops the run.
    if (!button->Down()) {
        AbortSequence();
        return;
    }
    if (!StartImageCapture(button == BtnGetReferenceImage ? 0 : 1))
        BtnGetReferenceImage->setDown(true);
}

// Works on the two image files already on disk, without a new capture, and with the region size
// last given to StartShiftCalculation, or 5 x 5 um if there was none.
void TFormCutSeeUtility::BtnCalculateDefferenceClick(QObject*)
{
    if (!BtnCalculateDefference->Down()) {
        AbortSequence();
        return;
    }
    if (!StartShiftCalculation(false, RegionWidth, RegionHeight))
        BtnGetReferenceImage->setDown(true);
}

// ============================================================================ the sequence

bool TFormCutSeeUtility::StartImageCapture(uint8_t kind)
{
    // False means that a run is in progress and nothing was changed; the running sequence goes on.
    if (Busy)
        return false;
    ImageKind = kind == 0 ? 0 : 1;
    start(true, false);
    return true;
}

bool TFormCutSeeUtility::StartShiftCalculation(bool withCapture, double width, double height)
{
    if (Busy)
        return false;
    RegionWidth = width;
    RegionHeight = height;
    // A capture made as part of the shift calculation is the progress image, so its file must be
    // the one that gets written.
    ImageKind = 1;
    start(withCapture, true);
    return true;
}

// Queues the whole run and returns; the first step runs on a timer tick one second later. The
// order is preparation, the optional capture, the optional search and shift, then finish. Callers
// check Busy first, because Clear throws away the steps of a run in progress.
void TFormCutSeeUtility::start(bool capture, bool shift)
{
    using namespace cutseeutilityform;
    (void)ShowSideLargeView(false);
    // Must be false before the first tick, since MonitSeqTimer does not rearm the timer for an
    // aborted run.
    Aborted = false;
    Busy = true;
    Seq->Clear();
    Seq->AddStep([this] {
        // Initialise: the search settings from the slice-imaging record.
        if (FormMSEMImage) {
            const TSliceImagingParam& p = FormMSEMImage->Param;
            Condition = p.ScanCondition;
            SearchSpeed = p.ScanSpeedSearch;
            SearchMagCode = p.MagCodeSearch;
            if (p.EnabledScanRotCtrl && ScreenManager)
                ScreenManager->SetScanRotAngle(kSem, p.ScanRotation);
        }
        // The operator's detector comes back at the end; the search sees with the lower one.
        Detector = std::max(SideSemDetector(), 0);
        // Comes after Detector was read; the other way round, finish would bring back detector 0
        // instead of the operator's choice.
        SelectSideSemDetector(0);
        return kDone;
    });
    if (capture)
        addImagingSteps();
    if (shift) {
        Seq->AddStep([this] {
            // The abort empties the sequence, so ApplyShift is not reached with the ShiftX and
            // ShiftY of an earlier search.
            if (!FindArea())
                AbortSequence();
            return kDone;
        });
        Seq->AddStep([this] {
            ApplyShift();
            return kDone;
        });
    }
    Seq->AddStep([this] {
        finish();
        return kDone;
    });
    MonitSeq->setInterval(1000);
    MonitSeq->setEnabled(true);
}

// Step shared by the three places that need a still SEM screen. It is polled until neither a scan
// nor the live image runs. scanStopSince_ holds the tick of the first poll that found one running,
// and -1 between waits, so that each wait gets the full limit of 300 s.
int32_t TFormCutSeeUtility::waitScanStop()
{
    using namespace cutseeutilityform;
    const bool scanning = ScreenManager && ScreenManager->IsScanning(0);
    const bool live = SideLiveImageOn();
    if (!scanning && !live) {
        scanStopSince_ = -1;
        return kDone;
    }
    if (scanStopSince_ < 0)
        scanStopSince_ = TScreenManager::GetTickMSec();
    if (TScreenManager::GetElapsedMSec(scanStopSince_) >= kScanStopLimitMs) {
        // A live scan nobody stops would keep the utility busy for ever: the
        // sequence stops as an abort does (buttons up, detector back), the
        // pan shift untouched, and the operator is told why, in front.
        const QString why = QStringLiteral("Rad & Idu: the SEM scan did not stop within %1 s; the sequence is stopped.")
                                .arg(kScanStopLimitMs / 1000);
        qCWarning(lcCutSee) << why;
        scanStopSince_ = -1;
        AbortSequence();
        if (FormShowMessage)
            FormShowMessage->ShowTextEx(why, 1, 10);
        // The wait is over although the scan is not; AbortSequence has already emptied the
        // sequence, so there is no step to repeat.
        return kDone;
    }
    return kNotYet;
}

// Queues one capture: stop the scan, select the condition, set magnification and speed, let the
// ACB settle, stop again, scan at the search speed, then store the image. The lambdas run long
// after this method has returned, so the helpers are captured by value and the managers are looked
// up anew in each step.
void TFormCutSeeUtility::addImagingSteps()
{
    using namespace cutseeutilityform;
    const auto stopScan = [] {
        if (ScreenManager)
            ScreenManager->StopScanControl(0);
        return kDone;
    };
    // Gives null when there is no screen manager or no ion scan control; the steps that use it
    // test for that.
    const auto ionCondition = []() -> TScanData* {
        TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
        return fib ? fib->GetCurrentCondition() : nullptr;
    };
    const auto eyeDown = [] { SwitchSideLiveImage(true); };
    Seq->AddStep(stopScan);
    Seq->AddStep([this] { return waitScanStop(); });
    Seq->AddStep([this] {
        (void)SelectSideTiltCorrection(0);
        TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
        // A real change of condition gets 10 s to settle. When the condition is already selected,
        // is 16, or there is no scan control, nothing is switched and 2 s are enough.
        if (eb && Condition != 16 && eb->CurrentIndex != Condition) {
            (void)eb->SelectCondition(Condition);
            Wait = 10000;
        } else {
            Wait = 2000;
        }
        StepTime = TScreenManager::GetTickMSec();
        return kDone;
    });
    // Wait and StepTime were set by the step before. At 100 ms per tick, a wait of 2000 ms is
    // polled about 20 times.
    Seq->AddStep([this] { return TScreenManager::GetElapsedMSec(StepTime) >= Wait ? kDone : kNotYet; });
    Seq->AddStep([this] {
        if (ScreenManager)
            ScreenManager->SetMagIndexOfKind(kSem, SearchMagCode);
        return kDone;
    });
    Seq->AddStep([] {
        if (ScreenManager)
            ScreenManager->SetScanSpeed(0, 0);
        return kDone;
    });
    Seq->AddStep([this, ionCondition, eyeDown] {
        if (ScreenManager) {
            // Saved before the search target replaces it; the ACB wait step puts it back. The
            // target is a percentage scaled to 0..255: 50 % gives 127.5, which rounds to 128.
            SavedAcbTarget = ScreenManager->GetAcbTargetIntensity(0);
            const double target = FormMSEMImage ? FormMSEMImage->Param.AcbTargetForSearch : 50.0;
            ScreenManager->SetAcbTargetIntensity(0, static_cast<int>(std::nearbyint(255.0 * target / 100.0)));
        }
        if (SideStripWindow() && !SideLiveImageOn()) {
            if (TScanData* d = ionCondition())
                d->SetSkipCheck(false);
            eyeDown();
        }
        SwitchSideAcb(true);
        StepTime = TScreenManager::GetTickMSec();
        return kDone;
    });
    // The first second is ignored, so a score left from before the ACB was switched on is not
    // taken at once. After that the step ends when the score reaches the admission level, or after
    // 30 s in any case, so a poor image delays the run but does not stop it.
    Seq->AddStep([this] {
        const int64_t elapsed = TScreenManager::GetElapsedMSec(StepTime);
        if (elapsed < 1000)
            return kNotYet;
        TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControl(0) : nullptr;
        if ((c && c->AcbScore() >= AcbAdmissionLevel()) || elapsed >= 30000) {
            SwitchSideAcb(false);
            // A saved target of 0 or 1 is not written back.
            if (SavedAcbTarget >= 2 && ScreenManager)
                ScreenManager->SetAcbTargetIntensity(0, SavedAcbTarget);
            return kDone;
        }
        return kNotYet;
    });
    Seq->AddStep(stopScan);
    Seq->AddStep([this] { return waitScanStop(); });
    Seq->AddStep([this] {
        if (ScreenManager)
            ScreenManager->SetScanSpeed(0, SearchSpeed);
        return kDone;
    });
    Seq->AddStep([this, ionCondition, eyeDown] {
        TScanData* d = ionCondition();
        // Speed 0 takes the image with one accumulated monitor scan, other speeds with the live
        // image. The skip-check flag is set only around the live switch and cleared again below in
        // both cases.
        if (SearchSpeed == 0) {
            if (d)
                d->SetSkipCheck(false);
            Wait = 3000;
            StartAccumulatedScan();
        } else {
            if (d)
                d->SetSkipCheck(true);
            Wait = 0;
            eyeDown();
        }
        StepTime = TScreenManager::GetTickMSec();
        if (d)
            d->SetSkipCheck(false);
        return kDone;
    });
    // Gives an accumulated scan up to 3 s to get going; without this, the stop wait that follows
    // could find nothing scanning yet and pass too early. A live image that is already on ends the
    // wait at once, and the live branch set Wait to 0, so it does not wait here.
    Seq->AddStep([this] {
        if (Wait < 1)
            return kDone;
        if (SideLiveImageOn())
            Wait = 0;
        return TScreenManager::GetElapsedMSec(StepTime) >= Wait ? kDone : kNotYet;
    });
    Seq->AddStep([this] { return waitScanStop(); });
    Seq->AddStep([this] {
        if (!ScreenManager)
            return kDone;
        QImage bitmap;
        (void)ScreenManager->SaveRawImage(0);
        ScreenManager->LoadRawImage(0, bitmap);
        ScreenManager->ConvertBitmapTo24Bit(bitmap);
        // The file is picked when the step runs, from ImageKind as it stands then. FindArea later
        // reads the same two paths.
        const QString file = ResolvePath(ImageKind == 0 ? ReferenceImageFile() : ProgressImageFile());
        // A failed save is only logged; the image is still shown and the sequence goes on.
        if (!bitmap.save(file, "BMP"))
            qCWarning(lcCutSee) << "cannot write" << file;
        Display = bitmap;
        ImageDisplay->update();
        return kDone;
    });
}

// Does nothing without the image form; the step that calls it still goes on to its wait.
void TFormCutSeeUtility::StartAccumulatedScan()
{
    if (FormMSEMImage)
        FormMSEMImage->RunMonitorScan(true);
}

// Runs one step per tick. The timer is off while a step works, so a step that takes longer than
// the interval, or shows a window, is not entered a second time.
void TFormCutSeeUtility::MonitSeqTimer()
{
    MonitSeq->setEnabled(false);
    if (Seq->Count() > 1) {
        const int32_t r = Seq->Next(1);
        // Next leaves the index behind the step it ran. Setting it back by one makes the next tick
        // run the same step again: a waiting step 4 leaves the index at 5, and it returns to 4.
        // After an abort there is nothing left to go back to.
        if (r == cutseeutilityform::kNotYet && !Aborted)
            Seq->SetIndex(Seq->Index() > 0 ? Seq->Index() - 1 : 0);
    }
    // Past the last step the timer stays off. Busy falls only here in a normal run, after finish
    // has released the buttons and the detector, so a caller polling IsBusy sees the run fully
    // ended.
    if (static_cast<int32_t>(Seq->Index()) > Seq->GetLastIndex()) {
        Busy = false;
        return;
    }
    // A step may have called AbortSequence itself; arming the timer then would bring the stopped
    // run back to life.
    if (!Aborted) {
        Busy = true;
        MonitSeq->setInterval(100);
        MonitSeq->setEnabled(true);
    }
}

// Called by a released button and from inside steps. The queued finish step goes with Clear, so
// finish is called directly here. Timer and steps are dropped before Busy, and a new run can start
// as soon as this returns.
void TFormCutSeeUtility::AbortSequence()
{
    MonitSeq->setEnabled(false);
    Seq->Clear();
    Busy = false;
    Aborted = true;
    scanStopSince_ = -1;
    finish();
}

void TFormCutSeeUtility::finish()
{
    BtnGetReferenceImage->setDown(false);
    BtnGetProgressImage->setDown(false);
    BtnCalculateDefference->setDown(false);
    // A detector value other than 1 or 2 goes back as 0.
    SelectSideSemDetector(Detector == 1 || Detector == 2 ? Detector : 0);
}

// ============================================================================ the search and the shift

bool TFormCutSeeUtility::FindArea()
{
    using namespace cutseeutilityform;
    Display.load(ResolvePath(ProgressImageFile()));
    if (Display.isNull())
        Display = QImage(500, 500, QImage::Format_RGB32);
    Display = Display.convertToFormat(QImage::Format_RGB32);
    TAxScanForm* control = ScreenManager ? ScreenManager->GetScanControl(0) : nullptr;
    // Micrometres per pixel at the present magnification: lengths are divided by it to get pixels,
    // and ApplyShift multiplies by it to get back. Without a screen manager one pixel counts as 1
    // um.
    const double fov = ScreenManager ? GetFovFactor(ScreenManager->GetBeamKind(0), ScreenManager->GetMagIndex(0)) : 1.0;
    const double tilt = KyrCom ? KyrCom->GetStageAxisPosition(3) / 1000.0 : 0.0;
    const double wc = (control ? control->ImageWidth() : Display.width()) / 2.0;
    const double hc = (control ? control->ImageHeight() : Display.height()) / 2.0;
    // Expected size of the milled face in pixels. With 0.01 um per pixel, a width of 5 um gives
    // 500.
    const int w = static_cast<int>(std::nearbyint(RegionWidth / fov));
    // The height is foreshortened by the viewing angle. With 0.01 um per pixel and a 5 um height,
    // 500 pixels shrink to 287 at stage tilt 0 (cos 55 = 0.574) and stay 500 at tilt 55.
    const int h = static_cast<int>(
        std::nearbyint(std::nearbyint(RegionHeight / fov) * std::cos((kFaceAngle - tilt) * M_PI / 180.0)));
    const double ratio = ProcessFrameRatio();
    const double offset = CenteringOffset();
    FoundCount = control ? control->FindDifferenceArea(ResolvePath(ReferenceImageFile()),
                               ResolvePath(ProgressImageFile()), DebugON->Checked(), w, h, ratio, Corners)
                         : 0;
    QPainter p(&Display);
    QPen pen(Qt::SolidLine);
    pen.setWidth(3);
    if (FoundCount >= 1) {
        const QPolygon quad({ Corners[0], Corners[1], Corners[2], Corners[3] });
        pen.setColor(QColor(0, 255, 0));
        p.setPen(pen);
        p.drawPolygon(quad);
        // Corners 1 and 3 lie diagonally opposite, so their mean x is the middle of the area. The
        // shift brings this middle onto the image centre.
        ShiftX = wc - (Corners[1].x() + Corners[3].x()) / 2.0;
        // Brings the upper edge to offset above the centre; y grows downwards. With the centre at
        // 250, the edge at 300 and an offset of 100 pixels, the shift is -150 and the edge lands
        // at 150. The yellow outline shows the area after this move, the green one where it was
        // found.
        ShiftY = hc - Corners[0].y() - offset / fov;
        pen.setColor(QColor(255, 255, 0));
        p.setPen(pen);
        p.drawPolygon(quad.translated(static_cast<int>(std::nearbyint(ShiftX)), static_cast<int>(std::nearbyint(ShiftY))));
    } else {
        QFont f = p.font();
        f.setBold(true);
        f.setPointSize(36);
        p.setFont(f);
        p.setPen(QColor(255, 0, 0));
        const QString text = QStringLiteral("Can Not Find Difference Area !");
        const QFontMetrics fm(f);
        const int x = (Display.width() - fm.horizontalAdvance(text)) / 2;
        int y = (Display.height() - 2 * fm.height()) / 2 - static_cast<int>(std::nearbyint(offset / fov));
        // Text that would start less than 100 pixels from the top, as with a large offset, is
        // centred vertically instead.
        if (y < 100)
            y = (Display.height() - fm.height()) / 2;
        p.drawText(x, y + fm.ascent(), text);
    }
    // The ratio is one of areas, so each side is scaled by its square root: 90 % gives 0.949, and
    // 500 x 287 pixels become 474 x 272. This cyan frame marks the target position and is drawn
    // whether or not an area was found.
    const double s = std::sqrt(ratio / 100.0);
    const double w2 = std::nearbyint(s * w);
    const double h2 = std::nearbyint(s * h);
    pen.setColor(QColor(0, 255, 255));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const int left = static_cast<int>(std::nearbyint(wc - w2 / 2.0));
    const int right = static_cast<int>(std::nearbyint(wc + w2 / 2.0));
    const int top = static_cast<int>(std::nearbyint(hc - offset / fov));
    const int bottom = static_cast<int>(std::nearbyint(hc - offset / fov + h2));
    p.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
    // Painting has to end before the image is shown, because the painter works on Display itself.
    p.end();
    ImageDisplay->update();
    return FoundCount >= 1;
}

// Adds the shift to the present pan shift, so a second call would move the image twice. The
// magnification must still be the one FindArea used, as the pixels are converted with the factor
// read here.
void TFormCutSeeUtility::ApplyShift()
{
    if (!ScreenManager || !KyrCom)
        return;
    const double fov = GetFovFactor(ScreenManager->GetBeamKind(0), ScreenManager->GetMagIndex(0));
    const double dx = ShiftX * fov;
    const double dy = ShiftY * fov;
    const uint8_t type = KyrCom->GetSemType();
    // The column type decides which data object holds the pan shift; for other types, or when that
    // object is missing, nothing moves.
    if (type == semcolumns::kJType) {
        if (TJSEMData* j = semcolumns::JSemData()) {
            j->SetPanShiftX(j->GetPanShiftX() + dx);
            j->SetPanShiftY(j->GetPanShiftY() + dy);
        }
    } else if (type == semcolumns::kAType) {
        if (TZSEMData* z = semcolumns::ZSemData()) {
            z->SetPanShiftX(z->GetPanShiftX() + dx);
            z->SetPanShiftY(z->GetPanShiftY() + dy);
        }
    }
}
