// Matching the recipe's lines onto the current sample: the reference image is
// searched in the displayed image and the lines follow the offset found;
// then every line tied to the crossing of two others is moved onto that
// crossing plus its offset, pass after pass until nothing moves. What was
// found is recorded so that a stored point can be shown again without
// searching.

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/numeric/KyrGeometry.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureCorrectDlg.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/ResultSave.h"
#include "measure/engine/LineCalc.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/capture/FormSmothingPara.h"

// KyrBtn_MatchingClick turns the position the search finds into one shift for all lines, then
// repeats two steps: CalcRepositionPoints measures the crossings with the engine, and
// ApplyRepositioning moves the tied lines onto them. The steps communicate through RePosPointX,
// RePosPointY and RePosPointValid on each line, so the points must be set before they are applied.
// Crossings are held in pixels from the control's top left with y downwards, the lines from its
// centre with y upwards; TieLines converts between the two. ReplayMatchFiles takes the same path,
// but with the recorded shift and crossings in place of the search and the engine.
Q_LOGGING_CATEGORY(lcMeasureMatching, "kyr.measure.matching")

namespace measurematching
{
// The repositioning's passes and the movement still accepted after the last
// one; a count of 0 or less runs no pass. Written with the defaults when
// missing.
const settings::File kRePositionFile {
    "RePosition.ini",
    "TMeasureForm",
    false,
    {
        { "Const", "LoopCount", settings::Type::Integer, "5", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max },
        { "Const", "LastPositionAcculacy", settings::Type::Integer, "10", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "pixels" },
    },
};
// Must stay below kRePositionFile: objects of one source file are initialised in the order they
// are written, and this one is built from it.
const settings::Declare kDeclareRePositionFile(kRePositionFile);

QString Home()
{
    // Without KyrSysInfo the path is empty, so file names are then joined to an empty folder.
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}

// The pairs of lines whose crossing the tied lines follow, each once, in the order of first use.
std::vector<TReposPair> TiedPairs(const TMLineCtrl& lines)
{
    // Lines tied to (0, 1), (0, 1) and (2, 3) give two pairs. The order within a pair counts: (0,
    // 1) and (1, 0) stay separate entries, which matches the exact comparison in TieLines.
    std::vector<TReposPair> pairs;
    for (int i = 0; i < lines.Count(); ++i) {
        const TMLineData& l = *lines.GetItem(i);
        if (!l.RePosUse || l.RePosLine1 < 0 || l.RePosLine2 >= lines.Count())
            continue;
        const bool known = std::any_of(pairs.begin(), pairs.end(),
            [&l](const TReposPair& p) { return p.First == l.RePosLine1 && p.Second == l.RePosLine2; });
        if (!known)
            pairs.push_back({ l.RePosLine1, l.RePosLine2, 0, 0 });
    }
    return pairs;
}

// Points the lines' crossings to the pairs' cross points (top-left pixels of a control w x h).
void TieLines(TMLineCtrl& lines, const std::vector<TReposPair>& pairs, int w, int h)
{
    for (int i = 0; i < lines.Count(); ++i) {
        TMLineData& l = *lines.GetItem(i);
        // Cleared first, so that a line whose pair is not in the list is left where it is instead
        // of following a point from an earlier pass.
        l.RePosPointValid = false;
        if (!l.RePosUse)
            continue;
        for (const TReposPair& p : pairs)
            if (p.First == l.RePosLine1 && p.Second == l.RePosLine2) {
                // The origin goes to the centre and y is turned upwards: in an 800 x 800 control
                // the pixel (500, 300) becomes (100, 100).
                l.RePosPointX = p.X - w / 2;
                l.RePosPointY = h / 2 - p.Y;
                l.RePosPointValid = true;
                break;
            }
    }
}

// How much the tilt shortens the sample along the tilt axis in the image: a
// cross-section shows its height by the sine, a surface its length by the
// cosine. Exactly 0 when nothing of the sample's extent shows.
double TiltFactor(bool crossSection, double tiltDeg)
{
    // Examples: a cross-section at 30 degrees gives 0.5, a surface at 60 degrees gives 0.5, and a
    // cross-section at 0 gives 0. The cosine of 90 degrees comes out as a tiny non-zero number in
    // floating point; the threshold turns it into an exact 0, which callers compare against before
    // they divide.
    const double tau = tiltDeg * M_PI / 180.0;
    const double f = crossSection ? std::sin(std::abs(tau)) : std::cos(tau);
    return std::abs(f) < 1e-12 ? 0.0 : f;
}

// The ends of one line before a pass, kept by value so that moving the line does not change them.
struct LinePoints {
    QPoint start, end;
};

std::vector<LinePoints> Snapshot(const TMLineCtrl& lines)
{
    std::vector<LinePoints> points;
    for (int i = 0; i < lines.Count(); ++i)
        points.push_back({ lines.GetItem(i)->GetStartPoint(), lines.GetItem(i)->GetEndPoint() });
    return points;
}

// The largest change of any end along one axis, not the distance: a start moved by (3, -7) counts
// as 7. Relies on both lists being in the same line order.
int LargestMove(const TMLineCtrl& lines, const std::vector<LinePoints>& before)
{
    int m = 0;
    for (int i = 0; i < lines.Count() && i < static_cast<int>(before.size()); ++i) {
        const QPoint s = lines.GetItem(i)->GetStartPoint() - before[static_cast<size_t>(i)].start;
        const QPoint e = lines.GetItem(i)->GetEndPoint() - before[static_cast<size_t>(i)].end;
        m = std::max({ m, std::abs(s.x()), std::abs(s.y()), std::abs(e.x()), std::abs(e.y()) });
    }
    return m;
}

} // namespace measurematching

int TMeasureForm::ControlWidth() const
{
    // Until the display control is hosted, the placeholder panel supplies the size.
    return AxGen_Measure ? AxGen_Measure->width() : Panel_ImageArea->width();
}

int TMeasureForm::ControlHeight() const
{
    return AxGen_Measure ? AxGen_Measure->height() : Panel_ImageArea->height();
}

// Loads the engine afresh with the image, the scale and the current lines. It has to be called
// again after lines have moved, because the engine holds segments built from their positions at
// the time of the call.
void TMeasureForm::PrepareEngine(bool neutral)
{
    InitMeasureEngine();
    TLineCalc& engine = *engine_;
    engine.Results = std::make_unique<TResultInfo>();
    engine.ClearLines();
    if (GetGenesis() == 0 && AxGen_Measure)
        engine.CopyImage(AxGen_Measure->ImageBufferId());
    engine.SetPixelSize(ImageInfo->GetDispPitch());
    engine.TiltFromVertical = MeasureRecipe.IsCrossMode;
    engine.TiltOnY = ImageInfo->TiltDirec == 0;
    engine.Rotation = ImageInfo->ScanR;
    // Neutral means no tilt and no correction, so that a crossing comes back in plain control
    // pixels, as TieLines expects. Otherwise the tilt depends on the beam: with PosiT at 15, beam
    // source 0 gives 15 and another source 55 - 15 = 40.
    if (neutral) {
        engine.SetTiltAngle(0.0);
        engine.OffsetX = 0;
        engine.GainX = 1;
        engine.OffsetY = 0;
        engine.GainY = 1;
    } else {
        engine.SetTiltAngle(ImageInfo->BeamSrc == 0 ? ImageInfo->PosiT : 55.0 - ImageInfo->PosiT);
        if (FormMeasCorrect) {
            engine.OffsetX = FormMeasCorrect->Active.OffsetX;
            engine.GainX = FormMeasCorrect->Active.GainX;
            engine.OffsetY = FormMeasCorrect->Active.OffsetY;
            engine.GainY = FormMeasCorrect->Active.GainY;
        }
    }
    // Every line is added, in list order and without skipping, because MeasureCrossPoint is later
    // given list indices.
    const TMLineCtrl& lines = *MeasureArea->LineCtrl;
    for (int i = 0; i < lines.Count(); ++i) {
        const TMLineData* l = lines.GetItem(i);
        const QPoint a = MeasureArea->CentreToControl(l->GetStartPoint());
        const QPoint b = MeasureArea->CentreToControl(l->GetEndPoint());
        TStdSegment segment({ static_cast<double>(a.x()), static_cast<double>(a.y()) },
            { static_cast<double>(b.x()), static_cast<double>(b.y()) });
        segment.SetSettings(l->Param);
        engine.AddLine(segment);
    }
}

void TMeasureForm::ShiftLinesAndRefFrame(double dx, double dy)
{
    // dy counts upwards, as the lines do, while widget positions count downwards; hence the frame
    // subtracts what the lines add.
    const int ix = static_cast<int>(Round(dx)), iy = static_cast<int>(Round(dy));
    Shape_RefImage->move(Shape_RefImage->x() + ix, Shape_RefImage->y() - iy);
    const TMLineCtrl& lines = *MeasureArea->LineCtrl;
    for (int i = 0; i < lines.Count(); ++i) {
        TMLineData* l = lines.GetItem(i);
        l->SetStartX(static_cast<int32_t>(Round(l->StartX + dx)));
        l->SetStartY(static_cast<int32_t>(Round(l->StartY + dy)));
    }
    MeasureArea->update();
}

// Reads the file again only when its modification time has changed. A missing file has the stamp
// -1, which never counts as unchanged, so the defaults get written for it.
void TMeasureForm::LoadRePositionIni()
{
    const QString file = ResolvePath(JoinPath(measurematching::Home(), QStringLiteral("RePosition.ini")));
    const QFileInfo info(file);
    const qint64 stamp = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    if (stamp >= 0 && stamp == reposFileTime_)
        return;
    IniFile ini(file);
    const QString section = QStringLiteral("Const");
    const auto read = [&](const char* key) {
        return static_cast<int32_t>(
            ReadSettingWriteDefault(ini, measurematching::kRePositionFile, section, QString::fromLatin1(key)).integer);
    };
    if (!info.exists()) {
        LoopCount = 5;
        LastPositionAcculacy = 10;
    }
    LoopCount = read("LoopCount");
    LastPositionAcculacy = read("LastPositionAcculacy");
    // The time is taken again after reading, since reading may have written defaults. Keeping the
    // earlier stamp would make the next call read the file once more.
    const QFileInfo after(file);
    reposFileTime_ = after.exists() ? after.lastModified().toMSecsSinceEpoch() : -1;
}

void TMeasureForm::MatchingFailure(bool tell)
{
    // A failure is recorded as no match with a zero shift, so that a replay leaves the lines
    // alone.
    ResultSave->WriteMatch(false, 0, 0);
    // Modes 1 and 2 report through Status, without a message box that would hold up the run until
    // somebody answers it.
    if (measureMode_ == 1 || measureMode_ == 2)
        Status = 3;
    else if (tell)
        MessageDlg(QStringLiteral("Matching Error"), TMsgDlgType::mtError, mbOK);
    // Brings back the picture saved before the search, because the search smooths the displayed
    // one.
    if (AxGen_Measure)
        (void)AxGen_Measure->LoadImageFile(ResolvePath(JoinPath(measurematching::Home(), QStringLiteral("MeasureImg.bmp"))));
}

void TMeasureForm::KyrBtn_MatchingClick(QObject*)
{
    Replay = false;
    // Both records are emptied before any early return, so that the results of an earlier match
    // cannot be taken for this one's.
    ResultSave->ClearMatch();
    ResultSave->ClearRepos();
    if (GetGenesis() != 0)
        return;
    if (RefBitmap.isNull()) {
        Status = 3;
        return;
    }
    const QString home = measurematching::Home();
    const QString refFile = ResolvePath(JoinPath(RecipeRoot(), QStringLiteral("MeasureRefTemp.bmp")));
    const QString imageFile = ResolvePath(JoinPath(home, QStringLiteral("MeasureImg.bmp")));
    // Smoothing works on a copy; RefBitmap itself stays as it was loaded.
    QImage model = RefBitmap.copy();
    (void)PreSmoothBitmap(model);
    double fx = 0, fy = 0;
    int found = 0;
    // The displayed image is saved before ApplyPreSmoothingToScreen1 changes it, and loaded back
    // after the search. Model and screen are both smoothed, so that like is compared with like.
    if (AxGen_Measure && QDir().mkpath(QFileInfo(refFile).absolutePath()) && model.save(refFile, "BMP")) {
        (void)AxGen_Measure->SaveAreaImage(imageFile, 0, 0, ControlWidth(), ControlHeight());
        if (AxGen_Measure->LoadSearchModel(1, refFile)) {
            ApplyPreSmoothingToScreen1();
            found = AxGen_Measure->SearchModel(0, 0, ImageInfo->PixelH, ImageInfo->PixelV, 1, fx, fy);
        }
    } else {
        qCWarning(lcMeasureMatching) << "no display control or the search model could not be written to" << refFile;
    }
    if (found <= 0) {
        MatchingFailure();
        MeasureArea->update();
        return;
    }
    (void)AxGen_Measure->LoadImageFile(imageFile);
    // Image y runs downwards and line y upwards, hence the minus sign. A pattern moved from (400,
    // 300) to (410, 295) gives dx = 10 and dy = 5, that is 5 pixels up.
    const double dx = fx - MeasureRecipe.PatternPosX;
    const double dy = -(fy - MeasureRecipe.PatternPosY);
    DispInfo->DrawCrossAt(static_cast<int>(Round(fx - ControlWidth() / 2.0)),
        static_cast<int>(Round(ControlHeight() / 2.0 - fy)), 60, QColor(255, 255, 0));
    // The position found becomes the new reference, so a second match on the same picture shifts
    // the lines only by what has moved since.
    MeasureRecipe.PatternPosX = fx;
    MeasureRecipe.PatternPosY = fy;
    ShiftLinesAndRefFrame(dx, dy);
    LoadRePositionIni();
    // Holds the movement of the last pass. It stays 0 when no pass runs, which then counts as
    // settled.
    int m = 0;
    // Several passes are needed because a tied line may itself form the crossing another line
    // follows: moving the first displaces the point of the second.
    for (int pass = 0; pass < LoopCount; ++pass) {
        const auto before = measurematching::Snapshot(*MeasureArea->LineCtrl);
        // A crossing that cannot be found moves no line in this pass and
        // ends the passes: the lines keep the match's shift, which the match
        // record then holds, so that a replay puts them where they are now
        // (the repositioning's own failure is reported and recorded apart).
        if (!CalcRepositionPoints()) {
            m = 0;
            break;
        }
        ApplyRepositioning();
        m = measurematching::LargestMove(*MeasureArea->LineCtrl, before);
        if (m == 0)
            break;
    }
    if (m > LastPositionAcculacy)
        MatchingFailure(true);
    else
        ResultSave->WriteMatch(true, dx, dy);
    MeasureArea->update();
}

bool TMeasureForm::CalcRepositionPoints()
{
    // The engine is reloaded on each call, so each pass measures the crossings of the lines as the
    // previous pass left them.
    PrepareEngine(true);
    TMLineCtrl& lines = *MeasureArea->LineCtrl;
    std::vector<TReposPair> pairs = measurematching::TiedPairs(lines);
    // Invalidated before anything is measured: on a failure no line keeps a point, and
    // ApplyRepositionToLine skips them all.
    for (int i = 0; i < lines.Count(); ++i)
        lines.GetItem(i)->RePosPointValid = false;
    // With no tied lines there are no pairs, the loop does not run and the call succeeds, whatever
    // the tilt.
    const auto count = static_cast<int32_t>(pairs.size());
    // A cross-section seen without stage tilt has no height to scale the
    // offsets by: no tied line can be placed.
    const bool placeable = measurematching::TiltFactor(MeasureRecipe.IsCrossMode, ImageInfo->PosiT) != 0.0;
    for (size_t k = 0; k < pairs.size(); ++k) {
        TCrossPointRecord cross;
        if (placeable && engine_->MeasureCrossPoint(cross, pairs[k].First, pairs[k].Second)) {
            pairs[k].X = cross.X;
            pairs[k].Y = cross.Y;
            continue;
        }
        if (measureMode_ == 0) {
            MessageDlg(QStringLiteral("RePositioning Calc. Error"), TMsgDlgType::mtError, mbOK);
        } else {
            // The pairs not reached are recorded at (0, 0).
            Status = 3;
            ResultSave->WriteRepos(count, 3, pairs);
        }
        return false;
    }
    ResultSave->WriteRepos(count, Status, pairs);
    measurematching::TieLines(lines, pairs, ControlWidth(), ControlHeight());
    return true;
}

void TMeasureForm::ApplyRepositioning()
{
    const TMLineCtrl& lines = *MeasureArea->LineCtrl;
    for (int i = 0; i < lines.Count(); ++i)
        ApplyRepositionToLine(*lines.GetItem(i));
    MeasureArea->update();
}

// Moves the whole line so that its end nearer to the crossing lands on the crossing plus the
// offset. Both ends get the same shift, so length and direction are kept apart from rounding.
void TMeasureForm::ApplyRepositionToLine(TMLineData& line)
{
    if (!line.RePosUse || !line.RePosPointValid)
        return;
    const double theta = ImageInfo->ScanR;
    const bool onY = ImageInfo->TiltDirec == 0;
    const double f = measurematching::TiltFactor(MeasureRecipe.IsCrossMode, ImageInfo->PosiT);
    if (f == 0.0)
        return;
    const TDoublePoint origin = DPoint(0, 0);
    const QPoint s = line.GetStartPoint(), e = line.GetEndPoint();
    const TDoublePoint c = DPoint(line.RePosPointX, line.RePosPointY);
    // Distances are taken before any move, to choose the end that is anchored; at equal distances
    // it is the end point.
    const double dS = std::hypot(c.X - s.x(), c.Y - s.y());
    const double dE = std::hypot(c.X - e.x(), c.Y - e.y());
    // Into the sample's frame, where the offset is given.
    TDoublePoint q = c;
    // Example without scan rotation, tilt on Y, factor 0.5: a crossing at y = 40 becomes 80 on the
    // sample. An offset of 0.2 at pitch 0.01 adds 20, giving 100, and scaling back gives 50. The
    // offset's 20 pixels thus appear as 10.
    RotatePointDeg(origin, q, theta);
    (onY ? q.Y : q.X) /= f;
    RotatePointDeg(origin, q, -theta);
    // The lower bound keeps a pitch of zero from causing a division by zero.
    const double pitch = std::max(ImageInfo->GetDispPitch(), 1e-10);
    q.X += line.RePosOffsetX / pitch;
    q.Y += line.RePosOffsetY / pitch;
    // And back into the image.
    RotatePointDeg(origin, q, theta);
    (onY ? q.Y : q.X) *= f;
    RotatePointDeg(origin, q, -theta);
    const QPoint anchor = dS < dE ? s : e;
    // Anchor minus target, subtracted from both ends: with the anchor at (90, 45) and the target
    // at (100, 50) the differences are -10 and -5, so the line moves by (10, 5).
    const double ddx = anchor.x() - q.X, ddy = anchor.y() - q.Y;
    line.SetStartPoint({ RoundHalfAway(s.x() - ddx), RoundHalfAway(s.y() - ddy) });
    line.SetEndPoint({ RoundHalfAway(e.x() - ddx), RoundHalfAway(e.y() - ddy) });
}

// False means that the base name or a record file was not available. A record without a match is
// still a successful replay and leaves the lines where they are.
bool TMeasureForm::ReplayMatchFiles()
{
    const QString base = ResultBaseName();
    if (base.isEmpty() || !ResultSave->LoadMatch(base))
        return false;
    double dx = 0, dy = 0;
    bool matched = false;
    // An empty record counts as no match.
    if (!ResultSave->ReadMatch(dx, dy, matched) || !matched)
        return true;
    // Undoes the sign change made when dy was recorded: 300 - 5 gives back the found position 295.
    MeasureRecipe.PatternPosX += dx;
    MeasureRecipe.PatternPosY -= dy;
    ShiftLinesAndRefFrame(dx, dy);
    if (!ResultSave->LoadRepos(base))
        return false;
    (void)ReplayRepositionPoints();
    // Called whatever the replay of the points returned: if it failed, no line has a valid point
    // and nothing moves beyond the shift.
    ApplyRepositioning();
    return true;
}

bool TMeasureForm::ReplayRepositionPoints()
{
    TMLineCtrl& lines = *MeasureArea->LineCtrl;
    for (int i = 0; i < lines.Count(); ++i)
        lines.GetItem(i)->RePosPointValid = false;
    int32_t count = 0, status = 0;
    if (!ResultSave->ReadReposHeader(count, status))
        return false;
    // A recorded failure is passed on to the view's Status, and the stored points are not used.
    if (status != 0) {
        Status = static_cast<uint8_t>(status);
        return false;
    }
    std::vector<TReposPair> pairs;
    if (!ResultSave->ReadRepos(count, status, pairs))
        return false;
    measurematching::TieLines(lines, pairs, ControlWidth(), ControlHeight());
    return true;
}
