/*
 * Measures distances, angles, widths and crossing points between edges that are found along given
 * lines in an 800 by 800 grey image buffer. A measurement by line numbers checks the numbers,
 * clears the error code, has edge points collected along each line on turned profiles, fits a line
 * through them and maps the result back to image coordinates. Distances and angles between lines
 * are then taken in sample coordinates, where rotation and tilt are undone, and distances are
 * scaled by pixel size, gain and offset. The first failure stays in ErrorCode, and a measurement
 * reports success only while that code is 0. Found edges go to FoundLines, to the current result
 * page and to the sink that draws them.
 */
#include "measure/engine/LineCalc.h"

#include <algorithm>
#include <cmath>

#include <QApplication>

#include "measure/MeasGuide.h"
#include "measure/SetStandard.h"
#include "measure/engine/AdjacentImg.h"
#include "measure/engine/MeasureLog.h"
#include "measure/engine/MeasureParams.h"
#include "measure/engine/MeasureSink.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/imaging/PictureFile.h"

Q_LOGGING_CATEGORY(lcMeasure, "kyr.measure")

TLineCalc* MeasureEngine = nullptr;

namespace linecalc
{

// Bounds the search for further edges, so that the loops end even with a detector that keeps
// answering positive positions.
constexpr int kMaxCandidates = 1000;

QString Fixed4(double v)
{
    return QString::number(v, 'f', 4);
}

// The fit the line's lock asks for; false when the points give no line.
bool FitByLock(TpeakSegment& store, int32_t lock)
{
    return lock == 0 ? store.FitLine() : store.FitLocked();
}

// Points to the image from the edge finder's turned buffer.
void MapToImage(TpeakSegment& store, const TAdjacentImg& adj)
{
    // Turns the points about the buffer's centre c and shifts them so that c lands on the region's
    // centre g. With c = (100, 100) and g = (340, 260) the shift is (240, 160).
    const TDoublePoint c = adj.BufferCentre();
    const TDoublePoint g = adj.RegionCentre();
    store.Transform(adj.Line().Angle(), c, { g.X - c.X, g.Y - c.Y });
}

// Every candidate edge of the profile with the line's detector, in order.
std::vector<double> Candidates(TAdjacentImg& adj)
{
    std::vector<double> found;
    // Edge numbers are asked for from 0 upwards until the detector has no more. The negated test
    // ends the loop on 0, on a negative answer and on NaN alike.
    for (int k = 0; k < kMaxCandidates; ++k) {
        const double p = adj.DetectByType(k, false);
        if (!(p > 0))
            break;
        found.push_back(p);
    }
    return found;
}

// The stretch that undoes the foreshortening of a tilt; out of range (and
// capped at 1e10 from 0.3 degrees down for the sine form, from 89.7 up for the
// cosine form) below 0.3 and above 89.7.
double TiltFactorFor(double angle, bool fromVertical, bool& outOfRange)
{
    // At 60 degrees the cosine form gives 1 / 0.5 = 2, and at 30 degrees the sine form gives 2 as
    // well. No tilt gives 1 in the cosine form, so lengths stay as they are.
    const double rad = angle * kDegToRad;
    if (fromVertical) {
        outOfRange = angle < 0.3;
        return angle <= 0.3 ? 1e10 : 1.0 / std::sin(rad);
    }
    outOfRange = angle > 89.7;
    return angle >= 89.7 ? 1e10 : 1.0 / std::cos(rad);
}

} // namespace linecalc

TResultInfoSub* TResultInfo::Items(int index) const
{
    return index >= 0 && index < Count() ? Items_[static_cast<size_t>(index)].get() : nullptr;
}

// Opens a new result page and makes it Current. The list owns the page through a pointer, so
// Current stays valid when the vector grows and moves its entries. EdgeWithOffset writes to
// Current and therefore needs this call first.
TResultInfoSub* TResultInfo::Start()
{
    Items_.push_back(std::make_unique<TResultInfoSub>());
    Current = Items_.back().get();
    return Current;
}

TLineCalc::TLineCalc(const QString& dataFolder, bool showLengthForm, bool)
    : DataPath(dataFolder)
    , Lines(std::make_unique<TStdSegmentList>())
    , Results(std::make_unique<TResultInfo>())
    , Sink(&SilentMeasureSink())
{
    // Comes before TMilManage and the buffers are made; the destructor releases in the opposite
    // order.
    MilAppAlloc();
    Mil = std::make_unique<TMilManage>(nullptr, 1, QStringLiteral("LineCalc"));
    // Widgets need a QApplication. In a run without one, LengthForm stays null, the silent sink
    // stays in place and a plain image buffer serves, which is why the other methods test
    // LengthForm before using it.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        LengthForm = std::make_unique<TMLengthForm>(this);
        Sink = &LengthForm->Drawing();
        // The guide shows what this engine finds; one serves every engine of the run.
        if (!FormMeasGuide)
            CreateForm(FormMeasGuide);
        if (showLengthForm)
            LengthForm->show();
        // The window's own identity stands for its handle: it paints the buffer itself.
        ImageId = Mil->AllocDisplayBuffer(reinterpret_cast<quintptr>(LengthForm.get()), 800, 800, DisplayIds);
        DisplayId = DisplayIds.DispId;
    } else {
        ImageId = Mil->AllocImageBuffer(800, 800);
    }
    // Without a data folder there is no Param_, and PixelSize falls back to pixelSize_. MParam
    // only borrows the object that Param_ owns.
    if (!DataPath.isEmpty()) {
        Param_ = std::make_unique<TMParam>(DataPath + QStringLiteral("/Mpara.ini"));
        Param_->Load();
        MParam = Param_.get();
    }
    // Made even without a data folder, with an empty path and nothing loaded, so that AddLine and
    // the window have a list to work with.
    LineInfo = std::make_unique<TMLineInfo>(DataPath.isEmpty() ? QString() : DataPath + QStringLiteral("/LineInfo.ini"));
    if (!DataPath.isEmpty())
        LineInfo->Load();
    if (LengthForm)
        LengthForm->SetLineInfo(LineInfo.get());
}

// The borrowed pointers are cleared only if they still point to this engine, since a later engine
// may have replaced them. The window goes before the buffer it paints, the model before the buffer
// it was made from, and the buffers before the manager that frees them.
TLineCalc::~TLineCalc()
{
    if (MParam == Param_.get())
        MParam = nullptr;
    if (MeasureEngine == this)
        MeasureEngine = nullptr;
    LengthForm.reset();
    if (Model != 0)
        Mil->FreeModel(Model);
    if (ModelBuffer != 0)
        Mil->FreeBuf(ModelBuffer);
    Mil->FreeBuf(ImageId);
    Mil.reset();
    MilAppRelease();
}

// Image keeps the whole picture in grey, while the measuring buffer takes only its top left 800 by
// 800 pixels, with the rest black. A 1024 by 768 picture fills 768 rows with its first 800 columns
// and leaves 32 rows at 0. Copying goes row by row because QImage may pad its rows.
void TLineCalc::SetImage(const QImage& picture)
{
    Image = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<uint8_t> pixels(800 * 800, 0);
    for (int y = 0; y < std::min(800, Image.height()); ++y)
        std::copy_n(Image.constScanLine(y), std::min(800, Image.width()), pixels.data() + y * 800);
    ImageLibrary::instance().put(ImageId, 0, 0, 800, 800, pixels.data());
}

// On failure Image becomes empty, but the measuring buffer is not written and keeps its former
// pixels.
bool TLineCalc::LoadImageFile(const QString& FileName)
{
    QImage picture;
    QString why;
    if (!ReadWholePicture(FileName, picture, &why)) {
        qCWarning(lcMeasure) << "picture not loaded for measuring:" << why;
        Image = QImage();
        return false;
    }
    SetImage(picture);
    return true;
}

void TLineCalc::CopyImage(MIL_ID source)
{
    // Mats without pixels or of differing types leave the buffer as it was. Otherwise it is
    // cleared first, so that a smaller source leaves no remains of the former image beside it.
    const cv::Mat src = ImageLibrary::instance().mat(source);
    cv::Mat dst = ImageLibrary::instance().mat(ImageId);
    if (src.empty() || dst.empty() || src.type() != dst.type())
        return;
    dst.setTo(0);
    const cv::Rect r(0, 0, std::min(src.cols, dst.cols), std::min(src.rows, dst.rows));
    src(r).copyTo(dst(r));
}

void TLineCalc::ClearLengthForm()
{
    if (LengthForm)
        LengthForm->ClearSurface();
}

void TLineCalc::ShowLengthForm()
{
    if (LengthForm)
        LengthForm->show();
}

// Runs through the window's own command, so without a window the answer is false. The same holds
// for MeasureCrossAll.
bool TLineCalc::MeasureAll()
{
    return LengthForm && LengthForm->Calc011Click();
}

bool TLineCalc::MeasureCrossAll()
{
    return LengthForm && LengthForm->Calc0x12x31Click();
}

// FoundLines goes together with the lines, because its entries belong to them by index.
void TLineCalc::ClearLines()
{
    Lines = std::make_unique<TStdSegmentList>();
    FoundLines.reset();
    if (LengthForm)
        LengthForm->SetLineSet(*Lines);
}

// Lines and LineInfo each get their own copy, so a later change to one does not reach the other.
void TLineCalc::AddLine(const TStdSegment& line)
{
    Lines->AddUnique(std::make_unique<TStdSegment>(line));
    if (LineInfo)
        LineInfo->LineList->AddUnique(std::make_unique<TStdSegment>(line));
}

void TLineCalc::SetLines(const TStdSegmentList& lines)
{
    Lines = TStdSegmentList::CreateCopy(lines, { 0, 0 });
}

void TLineCalc::SetPixelSize(double size)
{
    pixelSize_ = size;
    if (Param_)
        Param_->PixelSize = size;
}

// With a data folder the parameters hold the valid value; pixelSize_ counts only for an engine
// made without one.
double TLineCalc::PixelSize() const
{
    return Param_ ? Param_->PixelSize : pixelSize_;
}

// Only the size of the tilt is kept. A negative angle would fall below the 0.3 degree limit of the
// sine form and get the capped factor.
void TLineCalc::SetTiltAngle(double angle)
{
    TiltAngle = std::fabs(angle);
}

// The first error wins, so a follow-up failure does not hide its cause. Code 1 means that the
// line's region leaves the image, 2 that there were too few points or no line through them, 3 that
// the tilt is out of range. The measurements by line number reset it to 0 before they start.
void TLineCalc::SetError(uint8_t code)
{
    if (ErrorCode == 0)
        ErrorCode = code;
}

// Compares addresses, not values: a copy of a line gives -1 even if it is equal, so callers pass
// the list's own element.
int TLineCalc::IndexOf(const TStdSegment& line) const
{
    for (int i = 0; i < Lines->Count(); ++i)
        if (Lines->Items(i) == &line)
            return i;
    return -1;
}

// With a line, FoundLines starts as a copy of Lines, the entry at the line's own index takes the
// found ends, and the index argument is not used. Without a line, the entry at index is
// overwritten, or a new one is appended if there is none.
void TLineCalc::StoreFound(const TStdSegment* line, int index, const TSegment& found)
{
    if (line) {
        if (!FoundLines)
            FoundLines = TStdSegmentList::CreateCopy(*Lines, { 0, 0 });
        const int i = IndexOf(*line);
        if (TStdSegment* entry = FoundLines->Items(i)) {
            entry->P1 = found.P1;
            entry->P2 = found.P2;
        }
        return;
    }
    if (!FoundLines)
        FoundLines = std::make_unique<TStdSegmentList>();
    if (TStdSegment* entry = FoundLines->Items(index)) {
        entry->P1 = found.P1;
        entry->P2 = found.P2;
    } else {
        FoundLines->AddUnique(std::make_unique<TStdSegment>(found.P1, found.P2));
    }
}

// Collects one edge point per profile step, fits a line, drops the points too far from it, fits
// again and returns the line in image coordinates, clipped to the given line. With guide set, only
// step guideStep is examined, and the result is a single point without a fit, or null past the
// line's end.
std::unique_ptr<TpeakSegment> TLineCalc::MeasureEdgeLine(const TStdSegment& line, uint8_t guide, int32_t guideStep)
{
    TAdjacentImg adj(line, Mil.get(), ImageId, line.ProjHeight, line.ProjWidth, line.ProjStep, Sink);
    adj.ShowMessages = ShowDiagnostics;
    if (!adj.Prepare()) {
        SetError(1);
        return nullptr;
    }
    auto store = std::make_unique<TpeakSegment>(TSegment(line.P1, line.P2));
    for (int32_t i = guide ? guideStep : 0; adj.Next(i, line.FilterFreq); ++i) {
        const double r = adj.DetectByType(adj.Line().EdgePosition, guide != 0);
        if (guide) {
            adj.ShowProfile(0);
            adj.ShowProfile(1);
            Sink->AddAnswer(QStringLiteral("PK (Line): ") + linecalc::Fixed4(r));
            (void)store->Add(adj.StepX(i), adj.ProfileY(r));
            linecalc::MapToImage(*store, adj);
            Sink->DrawSquare({ store->X[0], store->Y[0] }, 1, clAqua);
            return store;
        }
        // 0 means that no edge was found; such a step is left out, as it would otherwise pull the
        // fit towards profile position 0.
        if (r != 0)
            (void)store->Add(adj.StepX(i), adj.ProfileY(r));
    }
    if (guide)
        return nullptr;
    const TStdSegment& copy = adj.Line();
    // This mode needs one point only and makes no fit: the line takes the ends of the measurement
    // line and is then put through the first point found.
    if (line.VarianceMode != 0) {
        if (store->Count < 1) {
            SetError(2);
            return nullptr;
        }
        linecalc::MapToImage(*store, adj);
        store->P1 = copy.P1;
        store->P2 = copy.P2;
        store->ThroughPoint({ store->X[0], store->Y[0] });
        store->ClipTo(copy);
        StoreFound(&line, 0, *store);
        Sink->DrawSquare(store->MidPoint(), 1, clAqua);
        return store;
    }
    // A fit that gives no line (too few points, or a locked fit whose
    // levels sum to 0) leaves no edge line: nothing undefined reaches a pixel.
    if (store->Count < 2 || !linecalc::FitByLock(*store, copy.LineLock)) {
        SetError(2);
        return nullptr;
    }
    // Both sets are split by their distance from the first fit, so the copy has to be taken before
    // KeepNear removes points from the store.
    TpeakSegment rejected(*store);
    rejected.KeepFar(copy.RejectDistance);
    store->KeepNear(copy.RejectDistance);
    if (store->Count < 2) {
        SetError(2);
        return nullptr;
    }
    if (Sink->ShowLineRoughness()) {
        double variance = 0, mean = 0;
        store->Statistics(variance, mean);
        Sink->AddAnswer(QStringLiteral("Variance: ") + linecalc::Fixed4(variance));
        Sink->AddAnswer(QStringLiteral("Mean    : ") + linecalc::Fixed4(mean));
    }
    // The second fit uses only the points that were kept; without it the rejected ones would still
    // influence the line.
    if (!linecalc::FitByLock(*store, copy.LineLock)) {
        SetError(2);
        return nullptr;
    }
    // Mapping waits until the fits are done, because in the turned buffer the line lies
    // horizontally and a steep line is no special case.
    linecalc::MapToImage(*store, adj);
    linecalc::MapToImage(rejected, adj);
    Sink->DrawPoints(*store, clAqua);
    Sink->DrawSegment(*store, clRed);
    Sink->DrawPoints(rejected, clPurple);
    store->ClipTo(line);
    Sink->DrawSegment(*store, clBlue);
    StoreFound(&line, 0, *store);
    return store;
}

// Finds the two edges on either side of the deepest valley of each profile and returns them as two
// fitted lines in image coordinates, or null when either fails. With guide set it only shows one
// step and returns null.
std::unique_ptr<TPeakSegmentList> TLineCalc::MeasureEdgePair(const TStdSegment& given, uint8_t guide, int32_t guideStep)
{
    // A copy is changed, so the caller's line keeps its own MeasType.
    TStdSegment line(given);
    line.MeasType = 1;
    TAdjacentImg adj(line, Mil.get(), ImageId, line.ProjHeight, line.ProjWidth, line.ProjStep, Sink);
    adj.ShowMessages = ShowDiagnostics;
    if (!adj.Prepare()) {
        SetError(1);
        return nullptr;
    }
    TpeakSegment stores[2] = { TpeakSegment(TSegment(line.P1, line.P2)), TpeakSegment(TSegment(line.P1, line.P2)) };
    for (int32_t i = guide ? guideStep : 0;; ++i) {
        double r[2] = { 0, 0 };
        bool stepped = true;
        for (int side = 0; side < 2 && stepped; ++side) {
            stepped = adj.Next(i, line.FilterFreq);
            if (!stepped)
                break;
            const std::vector<double> candidates = linecalc::Candidates(adj);
            const double ref = adj.DeepestValley();
            // 1000 stands for "nothing found on this side"; the nearest candidate on the wanted
            // side of the valley wins. With the valley at 50 and candidates at 30, 44 and 58, side
            // 0 sees distances 20, 6 and -8 and takes 44, while side 1 takes 58.
            double best = 1000;
            double chosen = candidates.empty() ? 0 : candidates[0];
            if (std::fabs(ref) > 0.001)
                for (double p : candidates) {
                    const double d = side == 0 ? ref - p : p - ref;
                    if (d > 0 && d < best) {
                        best = d;
                        chosen = p;
                    }
                }
            // Without a usable candidate the side gets 0. On side 0, a valley at 50 whose nearest
            // candidate is at 25 is 25 away, more than 20, so 45 is used instead.
            r[side] = candidates.empty() || best == 1000 ? 0 : best > 20 ? ref - 5 : chosen;
            if (guide) {
                adj.ShowProfile(0);
                adj.ShowProfile(1);
                Sink->AddAnswer(QStringLiteral("PK (Line): (%1)").arg(side) + linecalc::Fixed4(r[side]));
                TpeakSegment one(TSegment(line.P1, line.P2));
                (void)one.Add(adj.StepX(i), adj.ProfileY(r[side]));
                linecalc::MapToImage(one, adj);
                Sink->DrawSquare({ one.X[0], one.Y[0] }, 1, clAqua);
            }
            // Runs after each side: the first call turns the search round for side 1, the second
            // restores the direction for the next step.
            adj.Reverse();
        }
        if (guide)
            return nullptr;
        if (!stepped)
            break;
        // A step counts only if both sides gave an edge, so the two stores hold points of the same
        // steps.
        if (std::fabs(r[1]) > 0.001 && r[0] > 0.001) {
            (void)stores[0].Add(adj.StepX(i), adj.ProfileY(r[0]));
            (void)stores[1].Add(adj.StepX(i), adj.ProfileY(r[1]));
        }
    }
    // Pass 0 fits both edges and drops far points, pass 1 fits again with what is left.
    for (int pass = 0; pass < 2; ++pass)
        for (TpeakSegment& store : stores) {
            if (store.Count < 2 || !linecalc::FitByLock(store, adj.Line().LineLock)) {
                SetError(2);
                return nullptr;
            }
            if (pass == 0) {
                const int n = store.Count;
                store.KeepNear(line.RejectDistance);
                // Of 10 points at least 5 must remain: 4 give 8 < 10 and end the measurement. Two
                // points cut to one get through here and fail the count check of pass 1.
                if (2 * store.Count < n) {
                    if (Sink->ErrorPrint())
                        Sink->AddAnswer(QStringLiteral("(*!*)Above 50% Rejected"));
                    return nullptr;
                }
            }
        }
    auto result = std::make_unique<TPeakSegmentList>();
    for (int k = 0; k < 2; ++k) {
        auto edge = std::make_unique<TpeakSegment>(stores[k]);
        linecalc::MapToImage(*edge, adj);
        Sink->DrawSegment(*edge, clRed);
        edge->ClipTo(adj.Line());
        Sink->DrawSegment(*edge, clBlue);
        // Looks up the given line, not the local copy, because IndexOf compares addresses. The
        // first edge is stored only if the line belongs to the list; the second goes to entry 1.
        const int at = IndexOf(given);
        if (k == 0 && at >= 0)
            StoreFound(&given, 0, *edge);
        else if (k == 1)
            StoreFound(nullptr, 1, *edge);
        Sink->DrawPoints(*edge, clAqua);
        result->Add(std::move(edge));
    }
    return result;
}

// Pairs a falling and a rising candidate on each profile, using a's settings for the first and b's
// for the second, and takes the middle of the strongest pair. Returns the longest chain of such
// middles as points in image coordinates, still without a fit. The region, the step and the filter
// come from a. With guide set one step is searched and null is returned.
std::unique_ptr<TpeakSegment> TLineCalc::MeasureDownUpCentre(
    const TStdSegment& a, const TStdSegment& b, uint8_t guide, int32_t guideStep)
{
    TStdSegment line(a);
    line.MeasType = 1;
    TAdjacentImg adj(line, Mil.get(), ImageId, line.ProjHeight, line.ProjWidth, line.ProjStep, Sink);
    adj.ShowMessages = ShowDiagnostics;
    if (!adj.Prepare()) {
        SetError(1);
        return nullptr;
    }
    TMLineParam downSettings = a.Settings();
    downSettings.MeasType = 1;
    TMLineParam upSettings = b.Settings();
    upSettings.MeasType = 1;
    struct Candidate {
        double Position, Strength;
    };
    auto store = std::make_unique<TpeakSegment>(TSegment(a.P1, a.P2));
    for (int32_t i = guide ? guideStep : 0; adj.Next(i, line.FilterFreq); ++i) {
        // Needed on each step, since the previous one ended with b's settings in force.
        adj.UseSettings(downSettings);
        std::vector<Candidate> downs;
        for (int k = 0; k < linecalc::kMaxCandidates; ++k) {
            const double p = adj.DetectByType(k, false);
            if (!(p > 0))
                break;
            // EdgeStrength takes no position, so it is read right after the detection it belongs
            // to.
            downs.push_back({ p, std::fabs(adj.EdgeStrength()) });
        }
        // Equal strengths keep their profile order, and the strict comparison further down keeps
        // the first pair met, so ties are settled the same way each time.
        std::stable_sort(downs.begin(), downs.end(),
            [](const Candidate& x, const Candidate& y) { return x.Strength > y.Strength; });
        adj.UseSettings(upSettings);
        std::vector<Candidate> ups;
        for (int k = 0; k < linecalc::kMaxCandidates; ++k) {
            const double p = adj.DetectByType(k, false);
            if (!(p > 0))
                break;
            // Rounding may reach past the last sample, hence the clamp. The inner maximum keeps
            // the upper bound from falling below 0 when the profile is empty.
            const int at = std::clamp(RoundHalfAway(p), 0, std::max(adj.ProfileLength() - 1, 0));
            ups.push_back({ p, std::fabs(adj.FilteredProfile()[at]) });
        }
        // Starting at -1 lets a pair of strength 0 count. Take downs at 40 (strength 30) and 52
        // (strength 20), an up at 60 (strength 25) and a width limit of 15: the gap of 20 is too
        // wide, the gap of 8 fits with a sum of 45, and the centre is 56.
        double best = -1, centre = 0;
        for (const Candidate& u : ups)
            for (const Candidate& d : downs) {
                const double gap = u.Position - d.Position;
                if (gap > 0 && gap <= b.DownToUpWidth && u.Strength + d.Strength > best) {
                    best = u.Strength + d.Strength;
                    centre = (u.Position + d.Position) / 2.0;
                }
            }
        if (best >= 0)
            (void)store->Add(adj.StepX(i), adj.ProfileY(centre));
        if (store->Count == 0 && Sink->ErrorPrint())
            Sink->AddAnswer(QStringLiteral("(*!*)No Down-Up Pair"));
        if (guide)
            break;
    }
    if (guide || store->Count == 0)
        return nullptr;
    // Chains of neighbouring points; the group table has one entry per point.
    const int n = store->Count;
    // A point joins the group of the nearest earlier point within ConnectXn places that is close
    // enough in both directions, and otherwise starts its own. With X at 0, 5, 10, 15, Y at 10,
    // 10.5, 30, 10.8, a step of 5, ConnectXn 2 and RejectDistance 1, the last point skips the
    // outlier and joins the second, giving groups of 3 and 1.
    std::vector<int> group(static_cast<size_t>(n), -1);
    std::vector<int> members;
    const int32_t reach = RoundHalfAway(static_cast<double>(b.ProjStep) * b.ConnectXn);
    for (int i = 0; i < n; ++i) {
        for (int j = i - 1; j >= 0 && j >= i - b.ConnectXn; --j) {
            if (std::fabs(store->Y[j] - store->Y[i]) <= b.RejectDistance
                && RoundHalfAway(std::fabs(store->X[j] - store->X[i])) <= reach) {
                group[static_cast<size_t>(i)] = group[static_cast<size_t>(j)];
                break;
            }
        }
        if (group[static_cast<size_t>(i)] < 0) {
            group[static_cast<size_t>(i)] = static_cast<int>(members.size());
            members.push_back(0);
        }
        ++members[static_cast<size_t>(group[static_cast<size_t>(i)])];
    }
    // Of equally large groups the one that began first is taken. There is at least one group, as
    // an empty store has already returned.
    const int largest = static_cast<int>(std::max_element(members.begin(), members.end()) - members.begin());
    // Comes after the grouping, which needs Y to run across the line as it does in the turned
    // buffer.
    linecalc::MapToImage(*store, adj);
    Sink->DrawPoints(*store, clBlue);
    auto kept = std::make_unique<TpeakSegment>(TSegment(a.P1, a.P2));
    for (int i = 0; i < n; ++i)
        if (group[static_cast<size_t>(i)] == largest)
            (void)kept->Add(store->X[i], store->Y[i]);
    Sink->DrawPoints(*kept, clAqua);
    return kept;
}

// Guards the unchecked use of Lines->Items, so it has to come before the lines are touched.
bool TLineCalc::ValidIndex(std::initializer_list<int> indices) const
{
    return std::all_of(indices.begin(), indices.end(), [&](int i) { return i >= 0 && i < Lines->Count(); });
}

// Turns the tilt axis onto an image axis, then stretches across it, with the centre staying fixed.
// At 60 degrees in the cosine form with TiltOnY, a height of 10 becomes 20. A tilt out of range
// records error 3 but is still applied with the capped factor.
void TLineCalc::ToSample(TSegment& s)
{
    const TDoublePoint c { CentreX, CentreY };
    s.RotateAbout(c, -Rotation);
    bool out = false;
    const double f = linecalc::TiltFactorFor(TiltAngle, TiltFromVertical, out);
    if (out)
        SetError(3);
    s.ScaleAbout(c, TiltOnY ? 1.0 : f, TiltOnY ? f : 1.0);
}

// The exact reverse of ToSample: the stretch is undone before the turn, with the same factor. The
// range flag is ignored here because ToSample reports it.
void TLineCalc::FromSample(TSegment& s)
{
    const TDoublePoint c { CentreX, CentreY };
    bool out = false;
    const double f = linecalc::TiltFactorFor(TiltAngle, TiltFromVertical, out);
    s.ScaleAbout(c, TiltOnY ? 1.0 : 1.0 / f, TiltOnY ? 1.0 / f : 1.0);
    s.RotateAbout(c, Rotation);
}

// Converts a pixel difference per axis and derives the distance from the corrected parts. A dx of
// 100 at pixel size 0.5, gain 1.02 and offset 0.1 gives 100 * 0.5 * 1.02 + 0.1 = 51.1. The offset
// is added to the signed value, even when the difference is 0.
TDistanceResult TLineCalc::Calibrated(double dx, double dy) const
{
    TDistanceResult r;
    r.X = dx * PixelSize() * GainX + OffsetX;
    r.Y = dy * PixelSize() * GainY + OffsetY;
    r.Distance = std::sqrt(r.X * r.X + r.Y * r.Y);
    return r;
}

// Finds an edge, moves it by the line's offset and answers it in image coordinates. The index must
// be valid and a result page open.
bool TLineCalc::EdgeWithOffset(int index, TSegment& out)
{
    const TStdSegment& line = *Lines->Items(index);
    const std::unique_ptr<TpeakSegment> edge = MeasureEdgeLine(line);
    if (!edge)
        return false;
    out = TSegment(edge->P1, edge->P2);
    const TDoublePoint c { CentreX, CentreY };
    // The offset is applied while the tilt is undone, since the pixel size describes true lengths
    // there; the edge is turned back to the image's direction for that step. Offsets of 0.2 at the
    // start and 0.4 at the end move the whole edge by 0.3.
    ToSample(out);
    out.RotateAbout(c, Rotation);
    out.OffsetMicrons((line.OffsetStUm + line.OffsetEdUm) / 2.0, PixelSize());
    out.RotateAbout(c, -Rotation);
    FromSample(out);
    Results->Current->EdgeLines.push_back(out);
    return true;
}

// The start of every measurement between two lines: both found with their
// offsets, in sample coordinates, on a fresh result page.
bool TLineCalc::StartLinePair(int a, int b, TSegment& ea, TSegment& eb)
{
    if (!ValidIndex({ a, b }))
        return false;
    ErrorCode = 0;
    Results->Start();
    if (!EdgeWithOffset(a, ea) || !EdgeWithOffset(b, eb))
        return false;
    // EdgeWithOffset answers in image coordinates, so both edges are converted again for the
    // caller.
    ToSample(ea);
    ToSample(eb);
    return true;
}

bool TLineCalc::MeasureLineToLine(TDistanceResult& result, int a, int b, uint8_t mode)
{
    TSegment ea, eb;
    if (!StartLinePair(a, b, ea, eb))
        return false;
    double dx = 0, dy = 0;
    if (mode == 0) {
        TSegment link;
        (void)TSegment::MidDistance(ea, eb, link);
        // Taken before FromSample, which turns the link back into image coordinates for the result
        // page.
        dx = link.Width();
        dy = link.Height();
        FromSample(link);
        Results->Current->Segments.push_back(link);
    } else {
        // Any other mode averages the two links that MeanPerpDistance gives, separately in X and
        // Y, so that gain and offset can still be applied per axis.
        TSegment fromA, fromB;
        (void)TSegment::MeanPerpDistance(ea, eb, fromA, fromB);
        dx = (fromA.Width() + fromB.Width()) / 2.0;
        dy = (fromA.Height() + fromB.Height()) / 2.0;
        FromSample(fromA);
        FromSample(fromB);
        Results->Current->Segments.push_back(fromA);
        Results->Current->Segments.push_back(fromB);
    }
    result = Calibrated(dx, dy);
    // The result is filled in even if the tilt was out of range; the return value then tells that
    // it does not count.
    return ErrorCode == 0;
}

bool TLineCalc::MeasurePointToPoint(TDistanceResult& result, int a, int b, int c, int d)
{
    if (!ValidIndex({ a, b, c, d }))
        return false;
    ErrorCode = 0;
    Results->Start();
    TSegment ea, eb, ec, ed;
    if (!EdgeWithOffset(a, ea) || !EdgeWithOffset(b, eb) || !EdgeWithOffset(c, ec) || !EdgeWithOffset(d, ed))
        return false;
    // One corner comes from lines a and b, the other from c and d. Crossing in image coordinates
    // is enough, as turning and stretching keep straight lines straight and their crossing points
    // with them.
    TSegment pq(ea.Intersection(eb), ed.Intersection(ec));
    Results->Current->Segments.push_back(pq);
    Sink->DrawSegment(pq, clLime);
    ToSample(pq);
    result = Calibrated(pq.Width(), pq.Height());
    return ErrorCode == 0;
}

bool TLineCalc::MeasurePointToLine(TDistanceResult& result, int a, int b, int c)
{
    if (!ValidIndex({ a, b, c }))
        return false;
    ErrorCode = 0;
    Results->Start();
    TSegment ea, eb, ec;
    if (!EdgeWithOffset(a, ea) || !EdgeWithOffset(b, eb) || !EdgeWithOffset(c, ec))
        return false;
    // The link is stored and drawn in image coordinates, then converted for the calibrated
    // distance.
    TSegment perp(ec);
    perp.MakePerpendicular(ea.Intersection(eb));
    Results->Current->Segments.push_back(perp);
    Sink->DrawSegment(perp, clLime);
    ToSample(perp);
    result = Calibrated(perp.Width(), perp.Height());
    return ErrorCode == 0;
}

bool TLineCalc::MeasureAngle(double& result, int a, int b)
{
    TSegment ea, eb;
    if (!StartLinePair(a, b, ea, eb))
        return false;
    // Unequal gains change directions, so they are applied before the angle is taken. Their signs
    // are dropped, as a negative gain would mirror the lines. Pixel size and offsets do not affect
    // an angle.
    ea.Scale(std::fabs(GainX), std::fabs(GainY));
    eb.Scale(std::fabs(GainX), std::fabs(GainY));
    result = ea.AngleBetween(eb);
    return ErrorCode == 0;
}

// Answers the crossing in image pixels, from the edges as found: line offsets, tilt and
// calibration are not applied.
bool TLineCalc::MeasureCrossPoint(TCrossPointRecord& result, int a, int b)
{
    if (!ValidIndex({ a, b }))
        return false;
    ErrorCode = 0;
    Results->Start();
    const std::unique_ptr<TpeakSegment> ea = MeasureEdgeLine(*Lines->Items(a));
    if (!ea)
        return false;
    const std::unique_ptr<TpeakSegment> eb = MeasureEdgeLine(*Lines->Items(b));
    if (!eb)
        return false;
    const TDoublePoint p = ea->Intersection(*eb);
    result.X = p.X;
    result.Y = p.Y;
    return ErrorCode == 0;
}

// Width, lengths and centre are in image pixels and do not pass through Calibrated. The angles are
// those of each found edge against the given line.
bool TLineCalc::MeasureLineWidth(TEdgePairRecord& result, int index)
{
    if (!ValidIndex({ index }))
        return false;
    ErrorCode = 0;
    const TStdSegment& line = *Lines->Items(index);
    const std::unique_ptr<TPeakSegmentList> pair = MeasureEdgePair(line);
    if (!pair)
        return false;
    const TpeakSegment& e0 = *pair->Items(0);
    const TpeakSegment& e1 = *pair->Items(1);
    result.Angle1 = AcuteAngle(e0.Angle(), line.Angle());
    result.Angle2 = AcuteAngle(e1.Angle(), line.Angle());
    result.Length1 = e0.Length();
    result.Length2 = e1.Length();
    result.Edge1 = { e0.P1.X, e0.P1.Y, e0.P2.X, e0.P2.Y };
    result.Edge2 = { e1.P1.X, e1.P1.Y, e1.P2.X, e1.P2.Y };
    TSegment link;
    result.Width = TSegment::MidDistance(e0, e1, link);
    result.CentreX = link.MidPoint().X;
    result.CentreY = link.MidPoint().Y;
    return ErrorCode == 0;
}

bool TLineCalc::MeasureDownUpLine(TEdgePairRecord& result, int a, int b)
{
    if (!ValidIndex({ a, b }))
        return false;
    ErrorCode = 0;
    const TStdSegment& la = *Lines->Items(a);
    std::unique_ptr<TpeakSegment> kept = MeasureDownUpCentre(la, *Lines->Items(b));
    if (!kept || kept->Count < 2) {
        // If the region left the image, code 1 is already set and stays.
        SetError(2);
        return false;
    }
    // Fitted as y over x along line a's direction, so that a steep centre
    // line is no degenerate fit in the image's axes.
    const TDoublePoint first { kept->X[0], kept->Y[0] };
    kept->Transform(-la.Angle(), first, { 0, 0 });
    if (!kept->FitLine()) {
        SetError(2);
        return false;
    }
    kept->Transform(la.Angle(), first, { 0, 0 });
    // Read after the turn back, so it is in image coordinates like first. Together they limit the
    // fitted line to the stretch where points were found.
    const TDoublePoint last { kept->X[kept->Count - 1], kept->Y[kept->Count - 1] };
    kept->ClipTo(TSegment(first, last));
    // Both lines get the same centre line, and the record below likewise repeats its one angle and
    // length for both edges.
    StoreFound(&la, 0, *kept);
    StoreFound(Lines->Items(b), 0, *kept);
    result.FirstX = first.X;
    result.FirstY = first.Y;
    result.LastX = last.X;
    result.LastY = last.Y;
    result.Angle1 = result.Angle2 = AcuteAngle(kept->Angle(), la.Angle());
    result.Length1 = result.Length2 = kept->Length();
    result.MidX = result.CentreX = kept->MidPoint().X;
    result.MidY = result.CentreY = kept->MidPoint().Y;
    return ErrorCode == 0;
}

// Takes the whole picture file as the search model. The position given is that of the model's
// corner, against which RepositionLines later measures the shift. The former model is freed before
// the buffer it was made from.
bool TLineCalc::SetModel(const QString& fileName, double x, double y)
{
    if (Model != 0)
        Mil->FreeModel(Model);
    if (ModelBuffer != 0) {
        ImageLibrary::instance().freeBuffer(ModelBuffer);
        ModelBuffer = 0;
    }
    ModelBuffer = ImageLibrary::instance().importFile(fileName, ImageLibrary::kFormatBmp, Mil->SystemId());
    if (ModelBuffer == 0)
        return false;
    const cv::Mat m = ImageLibrary::instance().mat(ModelBuffer);
    Model = Mil->AllocModel(ModelBuffer, 0, 0, m.cols, m.rows);
    ModelX = x;
    ModelY = y;
    return Model != 0;
}

bool TLineCalc::FindModel(double& x, double& y)
{
    double score = 0;
    if (Model == 0 || !Mil->FindModel(Model, ImageId, x, y, score))
        return false;
    // A model 41 pixels wide and found at x = 120 has its corner at 120 - (41 - 1) / 2 = 100.
    const cv::Mat m = ImageLibrary::instance().mat(ModelBuffer);
    // The search answers the model's centre; the model is placed by its corner.
    x -= (m.cols - 1) / 2.0;
    y -= (m.rows - 1) / 2.0;
    return true;
}

// Belongs to the moment when the lines fit the model position given to SetModel, because later
// shifts are measured from there.
void TLineCalc::StoreReferenceLines()
{
    ReferenceLines = TStdSegmentList::CreateCopy(*Lines, { 0, 0 });
}

bool TLineCalc::RepositionLines()
{
    if (!ReferenceLines)
        return false;
    double x = 0, y = 0;
    if (!FindModel(x, y))
        return false;
    // The shift is added to the reference lines, not to the current ones, so repeated calls do not
    // add up. With ModelX at 100 and the model found at 103.5, a reference end at 200 goes to
    // 203.5 each time.
    const TDoublePoint shift { x - ModelX, y - ModelY };
    // Lines are matched to their references by index; those added after the reference was stored
    // stay where they are. Only the ends move, the settings remain.
    for (int i = 0; i < Lines->Count() && i < ReferenceLines->Count(); ++i) {
        TStdSegment* line = Lines->Items(i);
        const TStdSegment* ref = ReferenceLines->Items(i);
        line->P1 = PointAdd(ref->P1, shift);
        line->P2 = PointAdd(ref->P2, shift);
    }
    return true;
}
