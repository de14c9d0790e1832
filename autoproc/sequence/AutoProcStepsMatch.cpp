// Steps of the automatic sequence that find the point again by pattern
// matching in screen 1's image: coarse and fine matching against templates
// cut from the point's stored image, which move the stage by the offset
// found; super fine matching, which shifts the process areas and the drift
// mark instead of the stage; and the measurement position, matched against
// the measurement recipe's reference image and centred by the main window.
// A failed match pauses the run for the operator (matching recovery) or
// aborts it.
#include <cmath>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/AutoProcStepSupport.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/MeasureWindows.h"
#include "foundation/windows/ProcessView.h"
#include "linkage/FormImgTemplate.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/PictureFiles.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcParam.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/capture/FormSmothingPara.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

namespace automatch
{
namespace
{
constexpr int kScreen = 1;
enum class Stage { Coarse, Fine, SuperFine };

// The admission level the maintenance window shows when there is none.
constexpr double kDefaultAdmissionLevel = 30.0;
// The template window's panel, when the window was never made.
constexpr int kDefaultPanelSide = 812;

const QString kRecoveryWarning = QStringLiteral("Matching Failure! Please adjust position, and turn off \"Pause\" button.");

// Screen 1 as the matching sees it: its control, the image size in pixels
// and the pixel size (um) of its beam and magnification.
struct Screen {
    TAxScanForm* scan = nullptr;
    int W = 0;
    int H = 0;
    double F = 0.0;
};

// Screen 1's control when matching can run at all: none without a control
// or with the virtual frame grabber.
TAxScanForm* matchingControl()
{
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControl(kScreen) : nullptr;
    return scan && GetGenesis() != 1 ? scan : nullptr;
}

// False when the image or the magnification gives no scale to work with.
bool readScreen(TAxScanForm* scan, Screen& s)
{
    s.scan = scan;
    s.W = scan->ImageWidth();
    s.H = scan->ImageHeight();
    s.F = GetFovFactor(ScreenManager->GetBeamKind(kScreen), ScreenManager->GetMagIndex(kScreen));
    return s.W > 0 && s.H > 0 && s.F > 0.0;
}

QString pointText(const TFormAutoProc* w, const char* name)
{
    return autoprocsequence::pointReady(w) ? autoprocsequence::field(*w->TableAutoProcData, name).AsString()
                                           : QString();
}

// An integer field of the point, or the default when it is null.
int pointInt(const TFormAutoProc* w, const char* name, int fallback)
{
    return autoprocsequence::pointIsNull(w, name) ? fallback
                                                  : static_cast<int>(std::lround(autoprocsequence::pointValue(w, name)));
}

QString homeFile(const char* name)
{
    return JoinPath(autoprocsequence::homePath(), QLatin1String(name));
}

// An 8-bit picture of a file; null when it cannot be read. The point's
// picture is the same file for the coarse and the fine match, and often for
// every point of a recipe: it is read from the disk only when it changed.
QImage greyPicture(const QString& file)
{
    if (file.isEmpty())
        return {};
    return picturefiles::ReadGrey(ResolvePath(MapWindowsPath(file)));
}

void showPlanImage(const TFormAutoProc* w, const QString& file)
{
    if (file.isEmpty() || !w->DBImagePlan)
        return;
    QImage image;
    if (image.load(ResolvePath(MapWindowsPath(file))))
        w->DBImagePlan->setPixmap(QPixmap::fromImage(image));
}

// The template frame in pixels of the stored image and the target's offset
// from the frame (pixels), as the point registered them.
struct Frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int offX = 0;
    int offY = 0;
};

// The frame of the coarse or the fine template. The stored image stands
// for the template window's picture (frames were placed on it with the
// picture at its own size); the panel's size gives the default frame.
Frame templateFrame(const TFormAutoProc* w, bool coarse, const QSize& picture)
{
    const QSize shown = ImgTemplatePanelSize();
    const int panelW = shown.isValid() ? shown.width() : kDefaultPanelSide;
    const int panelH = shown.isValid() ? shown.height() : kDefaultPanelSide;
    const char* const left = coarse ? "CoarseRefLeft" : "FineRefLeft";
    const char* const top = coarse ? "CoarseRefTop" : "FineRefTop";
    const char* const offX = coarse ? "CoarseImgOffsetX" : "FineImgOffsetX";
    const char* const offY = coarse ? "CoarseImgOffsetY" : "FineImgOffsetY";
    Frame f;
    f.width = pointInt(w, coarse ? "CoarseRefWidth" : "FineRefWidth", coarse ? panelW : panelW / 2);
    f.height = pointInt(w, coarse ? "CoarseRefHeight" : "FineRefHeight", coarse ? panelH : panelH / 2);
    f.left = pointInt(w, left, 0);
    f.top = pointInt(w, top, 0);
    if (autoprocsequence::pointIsNull(w, offX)) {
        // Rows of the older layout: frames relative to the picture's quarter point.
        f.offX = pointInt(w, "ImgOffsetX", 0);
        f.offY = pointInt(w, "ImgOffsetY", 0);
        f.left += f.offX + picture.width() / 4;
        f.top += f.offY + picture.height() / 4;
    } else {
        f.offX = pointInt(w, offX, 0);
        f.offY = pointInt(w, offY, 0);
        f.left += (picture.width() - panelW) / 2;
        f.top += (picture.height() - panelH) / 2;
    }
    return f;
}

int scaled(double v, double factor)
{
    return static_cast<int>(Round(v * factor));
}

// Writes the template of the stage into "TempImg.bmp" (the coarse one also
// leaves the stored image at the present scale as "OrgImg.bmp"). The
// target's offset comes back; an Error line and false when no template
// could be made.
bool makeTemplate(TAutoProcSequence& seq, Stage stage, const Screen& s, int& offX, int& offY)
{
    const TFormAutoProc* w = seq.Owner;
    const QString orgFile = HomeFilePath(pointText(w, "OrgImgFile"));
    const QImage org = greyPicture(orgFile);
    if (org.isNull()) {
        seq.WriteLog(TAutoProcSequence::kError, QStringLiteral("Cannot read the point image ") + orgFile);
        return false;
    }
    const bool coarse = stage == Stage::Coarse;
    Frame f = templateFrame(w, coarse, org.size());
    offX = f.offX;
    offY = f.offY;
    const double imgSize = autoprocsequence::pointValue(w, "ImgSize");
    const double sx = imgSize / s.F / s.W;
    const double sy = imgSize / s.F / s.H;
    f.width = scaled(f.width, sx);
    f.height = scaled(f.height, sy);
    QImage source = org;
    if (coarse) {
        f.left = scaled(f.left, sx);
        f.top = scaled(f.top, sy);
        const int pw = scaled(org.width(), sx);
        const int ph = scaled(org.height(), sy);
        if (pw < 1 || ph < 1) {
            seq.WriteLog(TAutoProcSequence::kError, QStringLiteral("Point image too small for the magnification"));
            return false;
        }
        source = QImage(pw, ph, QImage::Format_Grayscale8);
        TFormAutoProc::ResizeBitmap(source, org);
        const QString rescaled = homeFile("OrgImg.bmp");
        if (!picturefiles::Write(ResolvePath(rescaled), source, "BMP"))
            seq.WriteLog(TAutoProcSequence::kError, QStringLiteral("Cannot write ") + rescaled);
    }
    if (f.width < 1 || f.height < 1) {
        seq.WriteLog(TAutoProcSequence::kError, QStringLiteral("Template frame is empty"));
        return false;
    }
    QImage model;
    ConvolveWithKernel(source, f.left, f.top, model, f.width, f.height);
    const QString file = homeFile("TempImg.bmp");
    if (model.isNull() || !picturefiles::Write(ResolvePath(file), model, "BMP")) {
        seq.WriteLog(TAutoProcSequence::kError, QStringLiteral("Cannot write ") + file);
        return false;
    }
    return true;
}

double admissionLevel()
{
    return maintewindow::MatchingAdmissionLevel().value_or(kDefaultAdmissionLevel);
}

// Registers "TempImg.bmp" as the model: tilt-corrected when the template
// was taken with the other beam than the one screen 1 shows.
bool registerModel(const TFormAutoProc* w, TAxScanForm& scan, bool plain)
{
    const QString file = ResolvePath(homeFile("TempImg.bmp"));
    ApplyPreSmoothingToScreen1();
    scan.MatchingPassLevel = admissionLevel();
    const int beamType = pointInt(w, "BeamType", 0);
    const bool shownEb = ScreenManager->GetBeamKind(kScreen) == 1;
    if (!plain && (beamType == 1) != shownEb) {
        bool direction = false;
        const double angle = w->GetMatchTiltAngle(beamType == 1 ? 1 : 0, direction);
        return scan.LoadModelTilted(1, file, angle, direction, true);
    }
    return scan.LoadModel(1, file);
}

// One occurrence over the whole image; the cross drawn at a match.
bool search(const Screen& s, double& X, double& Y)
{
    if (s.scan->SearchModel(0, 0, s.W, s.H, 1, X, Y) <= 0)
        return false;
    if (TKYRDispInfo* overlay = ScreenManager->GetDispInfo(kScreen))
        overlay->DrawCrossAt(static_cast<int>(Round(X - s.W / 2.0)), static_cast<int>(Round(s.H / 2.0 - Y)), 60,
            QColor(255, 255, 0));
    return true;
}

bool skipError()
{
    return maintewindow::SkipError();
}

// The failure of a match: the run paused for the operator with matching
// recovery, aborted without; the error message unless errors are skipped.
// A measurement position's failure also goes into the result file, and the
// window undocks so that the operator sees the image.
int32_t matchFailed(TAutoProcSequence& seq, const QString& text, bool clearAdjust, bool measurement)
{
    seq.WriteLog(TAutoProcSequence::kError, text);
    if (measurement && MeasureForm)
        (void)MeasureForm->WriteResultError(text);
    if (maintewindow::MatchingRecovery()) {
        seq.Owner->PressPause();
        if (clearAdjust)
            seq.AdjustStarted = false;
        if (measurement)
            seq.Owner->KyrBtnDockClick(seq.Owner->KyrBtnDock);
        (void)MessageDlgPos(kRecoveryWarning, TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
    } else {
        seq.Abort();
    }
    if (!skipError())
        (void)MessageDlgPos(QStringLiteral("Matching Failure"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    return 1;
}

QString pair(double x, double y)
{
    return Format(QStringLiteral("(%8.3f,%8.3f)"), { x, y });
}

void logAdjust(TAutoProcSequence& seq, double dX, double dY)
{
    seq.WriteLog(TAutoProcSequence::kAction, QStringLiteral("Current Adjust Value XY = ") + pair(dX, dY));
    seq.WriteLog(
        TAutoProcSequence::kAction, QStringLiteral("Total   Adjust Value XY = ") + pair(seq.TotalAdjustX, seq.TotalAdjustY));
}

// An image offset (um, X right, Y up) into the stage frame, with the scan
// rotation, tilt direction and stage tilt the image was taken at.
void toStageFrame(double& dX, double& dY)
{
    if (const TImageInfo* info = ScreenManager->GetImageInfo(kScreen))
        TScreenManager::RotateAndTiltCorrect(dX, dY, info->ScanR, info->TiltDirec, info->PosiT);
}

// The stage moved by the offset, which becomes the adjust target.
int32_t moveStageBy(TAutoProcSequence& seq, double dX, double dY)
{
    toStageFrame(dX, dY);
    seq.AdjustPollCount = 0;
    if (KyrCom) {
        seq.AdjustTargetX = KyrCom->GetStageAxisPosition(0) + dX;
        seq.AdjustTargetY = KyrCom->GetStageAxisPosition(1) + dY;
        KyrCom->MoveStageXYRel(static_cast<float>(dX), static_cast<float>(dY));
    }
    logAdjust(seq, dX, dY);
    return 1;
}

// The super fine offset (um of the image) applied to the process areas and
// the drift mark; an area pushed out of the scan field aborts the run.
int32_t shiftAreas(TAutoProcSequence& seq, double dX, double dY, double F)
{
    TKYRProcArea* areas = ProcessViewProcArea();
    if (!areas)
        return 1;
    TKYRProc& proc = *areas->KYRProc();
    bool out = false;
    int driftArea = -1;
    for (int i = 0; i < proc.Count(); ++i) {
        TProcParam p;
        areas->GetProcParam(i, p);
        p.Left += dX;
        p.Top += dY;
        areas->SetProcParam(i, p);
        out = out || proc.GetItem(i)->Status() == procstatus::OutArea;
        if (driftArea < 0 && p.DriftOnOff)
            driftArea = i;
    }
    if (out) {
        seq.WriteLog(TAutoProcSequence::kError, QStringLiteral("Process Frame is Out of Area"));
        seq.Abort();
        if (!skipError())
            (void)MessageDlgPos(QStringLiteral("Process frame is out of view"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return 1;
    }
    if (driftArea >= 0 && FormDriftCorrect && FormDriftCorrect->FRefExists) {
        TDriftState mark;
        FormDriftCorrect->GetDriftState(mark);
        mark.CenterX += static_cast<int32_t>(Round(dX / F));
        mark.CenterY += static_cast<int32_t>(Round(dY / F));
        FormDriftCorrect->SetDriftState(mark);
        FactoryForm->ShowRefArea(true);
    }
    return 1;
}

int32_t matchPoint(TAutoProcSequence& seq, Stage stage)
{
    using autoprocsequence::flag;
    TFormAutoProc* w = seq.Owner;
    const char* const name = stage == Stage::Coarse ? "Coarse" : stage == Stage::Fine ? "Fine" : "Super Fine";
    const char* const enabled = stage == Stage::Coarse ? "CoarseMatchEnabled"
        : stage == Stage::Fine                         ? "FineMatchEnabled"
                                                       : "SuperFineMatchEnabled";
    TAxScanForm* scan = flag(w, enabled) ? matchingControl() : nullptr;
    if (!scan)
        return 1;
    if (stage != Stage::SuperFine && autoprocsequence::matchingType(w) == 1) {
        seq.WriteLog(TAutoProcSequence::kAction, QStringLiteral("One Point Adjust Position for ") + QLatin1String(name));
        // The drift window finds the mark's shift in display pixels of
        // screen 1: the pixel size turns it into micrometres of the stage.
        Screen s;
        if (!readScreen(scan, s))
            return matchFailed(seq, QStringLiteral("Pattern Matching Failure"), true, false);
        double dX = 0.0;
        double dY = 0.0;
        w->GetOnePointShift(dX, dY);
        dX *= s.F;
        dY *= s.F;
        // A move is under way: the adjust step must wait for it.
        seq.AdjustStarted = true;
        return moveStageBy(seq, dX, dY);
    }
    seq.WriteLog(TAutoProcSequence::kAction, QStringLiteral("Pattern Matching Adjust Position for ") + QLatin1String(name));
    showPlanImage(w, HomeFilePath(pointText(w, stage == Stage::Coarse ? "CoarseRefImgFile" : "FineRefImgFile")));
    const bool movesStage = stage != Stage::SuperFine;
    Screen s;
    int offX = 0;
    int offY = 0;
    double X = 0.0;
    double Y = 0.0;
    if (!readScreen(scan, s) || !makeTemplate(seq, stage, s, offX, offY) || !registerModel(w, *scan, false)
        || !search(s, X, Y))
        return matchFailed(seq, QStringLiteral("Pattern Matching Failure"), movesStage, false);
    double dX = (X - s.W / 2.0) * s.F;
    double dY = (s.H / 2.0 - Y) * s.F;
    const double adjX = autoprocsequence::recipeValue(w, "AdjustValXForMatch");
    const double adjY = autoprocsequence::recipeValue(w, "AdjustValYForMatch");
    if (stage == Stage::Coarse) {
        // Fine matching, when it follows, takes the target's offset.
        if (!flag(w, "FineMatchEnabled")) {
            const double imgSize = autoprocsequence::pointValue(w, "ImgSize");
            dX = dX - imgSize * offX / s.W + adjX;
            dY = dY + imgSize * offY / s.H + adjY;
        }
    } else {
        dX = dX - offX * s.F + adjX;
        dY = dY + offY * s.F + adjY;
    }
    if (!movesStage)
        return shiftAreas(seq, dX, dY, s.F);
    seq.AdjustStarted = true;
    return moveStageBy(seq, dX, dY);
}
} // namespace
} // namespace automatch

int32_t TAutoProcSequence::StepMatchCoarse()
{
    return automatch::matchPoint(*this, automatch::Stage::Coarse);
}

int32_t TAutoProcSequence::StepMatchFine()
{
    return automatch::matchPoint(*this, automatch::Stage::Fine);
}

int32_t TAutoProcSequence::StepMatchSuperFine()
{
    return automatch::matchPoint(*this, automatch::Stage::SuperFine);
}

int32_t TAutoProcSequence::StepMatchMeasurePosition()
{
    namespace m = automatch;
    TAxScanForm* scan = m::matchingControl();
    if (!scan)
        return 1;
    WriteLog(kAction, QStringLiteral("Pattern Matching Adjust Measure Position"));
    const QString text = QStringLiteral("Coarse Pattern Matching Failure");
    m::Screen s;
    const double p = MeasureForm ? MeasureForm->ImagePitch() : 0.0;
    if (!MeasureForm || p <= 0.0 || !m::readScreen(scan, s))
        return m::matchFailed(*this, text, true, true);
    const QString refFile = JoinPath(
        MeasureRecipeFolder(autoprocsequence::recipeText(Owner, "MeasureRecipeName")), QStringLiteral("MesureRefImage.bmp"));
    const QImage ref = m::greyPicture(refFile);
    const int width = ref.isNull() ? 0 : m::scaled(ref.width(), p / s.F);
    const int height = ref.isNull() ? 0 : m::scaled(ref.height(), p / s.F);
    if (width < 1 || height < 1) {
        WriteLog(kError, QStringLiteral("Cannot read the reference image ") + refFile);
        return m::matchFailed(*this, text, true, true);
    }
    QImage model(width, height, QImage::Format_Grayscale8);
    TFormAutoProc::ResizeBitmap(model, ref);
    (void)PreSmoothBitmap(model);
    double X = 0.0;
    double Y = 0.0;
    if (!model.save(ResolvePath(m::homeFile("TempImg.bmp")), "BMP") || !m::registerModel(Owner, *scan, true)
        || !m::search(s, X, Y))
        return m::matchFailed(*this, text, true, true);
    AdjustStarted = true;
    double dX = (X - s.W / 2.0) * s.F;
    double dY = (s.H / 2.0 - Y) * s.F;
    WriteLog(kAction, QStringLiteral("Offset XY = ") + m::pair(dX, dY));
    // The pattern lies off the reference image's centre by its own offset.
    const double patternX = MeasureForm->MeasureRecipe.PatternPosX;
    const double patternY = MeasureForm->MeasureRecipe.PatternPosY;
    dX -= (patternX - s.W / 2.0) * p;
    dY -= (s.H / 2.0 - patternY) * p;
    WriteLog(kAction, QStringLiteral("Offset XY = ") + m::pair(dX, dY));
    WriteLog(kAction, QStringLiteral("Pattern Offset XY = ") + FloatToStr(patternX) + QStringLiteral(", ")
            + FloatToStr(patternY));
    m::toStageFrame(dX, dY);
    const double stageX = KyrCom ? KyrCom->GetStageAxisPosition(0) : 0.0;
    const double stageY = KyrCom ? KyrCom->GetStageAxisPosition(1) : 0.0;
    TStripOffset moved;
    CenterMainPoint(MeasureForm->DragLine, { dX, dY }, moved);
    AdjustPollCount = 0;
    AdjustTargetX = stageX + moved.X;
    AdjustTargetY = stageY + moved.Y;
    m::logAdjust(*this, dX, dY);
    return 1;
}
