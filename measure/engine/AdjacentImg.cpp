/*
 * Measures where an edge crosses a line in a grey image. The constructor copies the line and works
 * out a region around it. Prepare turns that region into a buffer where the line lies horizontal,
 * and Next then fills a raw profile across the line and a filtered copy of it. The detection
 * methods pick a peak in the filtered profile and, for the slope types, refine it on the raw one.
 * They share the profile, its usable range and the last edge and peak, so Prepare must succeed
 * before Next, and Next must run before a detection. Inside the searches a position of 0 means
 * nothing was found, and a negative one marks a falling edge or a minimum.
 */
#include "measure/engine/AdjacentImg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include "foundation/numeric/LeastSquares.h"
#include "measure/engine/MeasureSink.h"
#include "platform/base/Dialogs.h"
#include "platform/imaging/ImageLibrary.h"

namespace adjacentimg
{

// Upper bound on the candidate lists of FindExtremum and FindShapedPeak. The scan stops when it is
// reached, so extrema further along the profile are not considered.
constexpr int kMaxCandidates = 1001;

// Zero counts as positive, so multiplying a position by the result never wipes it out.
int Sign(double x)
{
    return x >= 0 ? 1 : -1;
}

// Turn that brings a line at angle a to the nearest horizontal (lock 1) or
// vertical (lock 2).
double LockTurn(int32_t lock, double a)
{
    // Degrees. An angle of 100 with lock 1 gives 80 and ends at 180; an angle of 200 with lock 2
    // gives 70 and ends at 270. Other lock values leave the line as drawn.
    if (a <= 0.0 || (lock != 1 && lock != 2))
        return 0.0;
    if (lock == 1) {
        if (a <= 90.0)
            return -a;
        if (a <= 270.0)
            return 180.0 - a;
        return 360.0 - a;
    }
    if (a <= 180.0)
        return 90.0 - a;
    return 270.0 - a;
}

} // namespace adjacentimg

// One shared instance, built on first use. It stands in when the caller passes no sink, so the
// measuring code can call sink_ without testing for null.
TMeasureSink& SilentMeasureSink()
{
    static TMeasureSink silent;
    return silent;
}

// Samples on each side of a centre so that the window has an odd width no larger than k: 7 gives
// 3, and 8 also gives 3. Very small k needs care at the caller, since 2 gives 0 and 0 gives -1.
int32_t HalfWindow(int32_t k)
{
    return k % 2 != 0 ? k / 2 : k / 2 - 1;
}

// Width and step are raised to at least 1 because the step is used as a divisor and a window needs
// one column. The lock turn changes only the object's own copy of the line, and it comes before
// BuildRegion because the region is derived from the turned line.
TAdjacentImg::TAdjacentImg(const TStdSegment& line, TMilManage* mil, MIL_ID sourceImage, int32_t projHeight,
    int32_t projWidth, int32_t projStep, TMeasureSink* sink)
    : source_(sourceImage)
    , projHeight_(projHeight)
    , projWidth_(std::max(projWidth, 1))
    , projStep_(std::max(projStep, 1))
    , mil_(mil)
    , line_(line)
    , sink_(sink ? sink : &SilentMeasureSink())
{
    const double turn = adjacentimg::LockTurn(line_.LineLock, line_.Angle());
    if (turn != 0.0)
        line_.RotateAboutMid(turn);
    BuildRegion();
}

// Only the turned buffer belongs to this object; the source image and the manager are left alone.
// A handle of 0 means Prepare has not allocated one.
TAdjacentImg::~TAdjacentImg()
{
    if (rotated_ != 0 && mil_)
        mil_->FreeBuf(rotated_);
}

void TAdjacentImg::Say(const QString& text) const
{
    if (sink_->ErrorPrint())
        sink_->AddAnswer(text);
}

// Derives the geometry used later: the source region to cut out, and the place of the line in the
// turned buffer. It reads only line_ and projHeight_, so it must be run again if either changes.
void TAdjacentImg::BuildRegion()
{
    // Ten extra samples at each end give the filters room and are left out again by NoSignal. A
    // height of 41 gives 20 + 10 = 30, hence a profile of 2 * 30 + 1 = 61 samples.
    h_ = HalfWindow(projHeight_) + 10;
    length_ = line_.Length();
    // The line shifted by h_ to either side gives the four corners of the measured strip, whose
    // bounding box is taken next.
    TSegment a(line_.P1, line_.P2), b(line_.P1, line_.P2);
    a.Offset(h_);
    b.Offset(-h_);
    double minX = a.P1.X, maxX = a.P1.X, minY = a.P1.Y, maxY = a.P1.Y;
    for (const TDoublePoint& p : { a.P2, b.P1, b.P2 }) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // The box is already ordered, so the low sides widen by 4, the high by 1.
    regionBox_ = TSegment({ minX - 4, minY - 4 }, { maxX + 1, maxY + 1 });
    const int32_t l = RoundHalfAway(regionBox_.P1.X), r = RoundHalfAway(regionBox_.P2.X);
    const int32_t t = RoundHalfAway(regionBox_.P1.Y), btm = RoundHalfAway(regionBox_.P2.Y);
    region_ = { std::min(l, r), std::min(t, btm), std::max(l, r), std::max(t, btm) };
    // Half the diagonal of the box. A square with the full diagonal as its side can hold the box
    // at any turn. With a diagonal of 200, a line length of 100 and h_ of 30, the centre is 100,
    // the line starts at column 50 and the strip at row 70.
    c_ = regionBox_.Length() / 2.0;
    x0_ = RoundHalfAway(c_ - length_ / 2.0);
    y0_ = RoundHalfAway(c_ - h_);
}

// In source image coordinates, taken from the rounded region that is really cut out and not from
// the unrounded box.
TDoublePoint TAdjacentImg::RegionCentre() const
{
    return { (region_.Left + region_.Right) / 2.0, (region_.Top + region_.Bottom) / 2.0 };
}

// Cuts the region from the source and turns it so that the line runs along a row. It returns false
// without allocating when the region leaves the image, and the profile methods must not be used
// then.
bool TAdjacentImg::Prepare()
{
    // Coordinates 0 to 799 are accepted for both corners. The margins added in BuildRegion count
    // too, so a line that lies inside the image but close to its border can still be refused.
    const auto inside = [](int32_t v) { return v >= 0 && v < 800; };
    if (!inside(region_.Left) || !inside(region_.Top) || !inside(region_.Right) || !inside(region_.Bottom)) {
        if (ShowMessages)
            MessageDlg(QStringLiteral("Error ---->CheckRect"), TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    // A QRect made from two points includes both, so columns 10 to 20 are 11 pixels with their
    // middle 5.5 from the corner. That is where the half width plus 0.5 in the Rotate call comes
    // from.
    MIL_ID child = mil_->AllocChildRect(
        source_, QRect(QPoint(region_.Left, region_.Top), QPoint(region_.Right, region_.Bottom)));
    const int32_t n = RoundHalfAway(regionBox_.Length());
    // A repeated Prepare replaces the buffer, so the earlier one is released first.
    if (rotated_ != 0)
        mil_->FreeBuf(rotated_);
    rotated_ = mil_->AllocImageBuffer(n, n);
    // Both centres are measured from the buffers' corners: the child's middle
    // and the rotated buffer's pixel (c, c), where the line then lies.
    mil_->Rotate(child, rotated_, line_.Angle(), std::abs(region_.Right - region_.Left) / 2.0 + 0.5,
        std::abs(region_.Bottom - region_.Top) / 2.0 + 0.5, c_ + 0.5, c_ + 0.5);
    // The child is needed only as the source of the turn; from here on the profiles are read from
    // rotated_.
    mil_->FreeChild(child);
    return true;
}

// Edge type 2 searches for extrema of the brightness itself and so needs a smoothed profile. The
// other types search for the steepest change, which is a peak of the derivative. range_ receives
// the part of filtered_ that the searches may use.
void TAdjacentImg::Filter(double freq)
{
    range_ = line_.EdgeDetectType == 2 ? ProfileSmooth(n_, raw_.data(), filtered_.data(), freq)
                                       : ProfileDerivative(n_, raw_.data(), filtered_.data(), freq);
}

// Loads the profile for one position along the line and filters it. Call it with step 0, 1, 2 and
// so on until it returns false, which means the window has passed the end of the line.
bool TAdjacentImg::Next(int32_t step, double filterFreq)
{
    // The variance profile uses the full length of the line at once, so there is just one step.
    if (line_.VarianceMode != 0) {
        if (step > 0)
            return false;
        ComputeVarianceProfile();
        Filter(filterFreq);
        return true;
    }
    const int32_t endColumn = RoundHalfAway(c_ + length_ / 2.0);
    const int32_t first = x0_ + step * projStep_;
    const int32_t last = first + projWidth_ - 1;
    const int32_t top = RoundHalfAway(c_) - h_;
    const int32_t bottom = RoundHalfAway(c_) + h_;
    // With a start at column 50, an end at 150, width 10 and step 5, step 18 covers 140 to 149 and
    // is measured, while step 19 would reach 154 and ends the loop.
    if (last > endColumn)
        return false;
    // After Reverse, raw_ already holds the flipped samples. Reading the window again would undo
    // the flip, so only the filter is run. Call Reverse a second time before moving on to another
    // step.
    if (!reversed_) {
        n_ = std::min(2 * h_ + 1, kProfileCapacity);
        window_ = { first, top, last, bottom };
        // The window is a view of the turned buffer summed row by row in place.
        if (mil_->ProjectWindow(rotated_, QRect(QPoint(first, top), QPoint(last, bottom)), 90.0, raw_.data(), n_) != n_)
            std::fill(raw_.begin(), raw_.begin() + n_, 0.0);
    }
    Filter(filterFreq);
    return true;
}

// Fills raw_ with the grey value variance along the line for each row, so that a change of texture
// shows up as an edge even where the mean brightness stays the same. Mode 2 works on projected
// bands of rows, the other modes on single rows with box sums.
void TAdjacentImg::ComputeVarianceProfile()
{
    const cv::Mat img = ImageLibrary::instance().mat(rotated_);
    const int32_t n = 2 * h_ + 1;
    const int32_t w = RoundHalfAway(c_ + length_ / 2.0) - x0_ + 1;
    const int32_t top = RoundHalfAway(c_) - h_;
    const int32_t s = std::max(line_.VarianceSum, 0);
    const int32_t mode = line_.VarianceMode;
    // Set before the bounds test, so a buffer that is missing or too small leaves an empty profile
    // and not the previous one.
    n_ = 0;
    if (img.empty() || w <= 0 || x0_ < 0 || x0_ + w > img.cols || top < 0 || top + n > img.rows)
        return;
    // Reads the buffer as 8-bit with one channel. The element type is not tested here, so a buffer
    // of another depth would be misread.
    const auto pixel = [&](int32_t row, int32_t col) { return static_cast<double>(img.at<uint8_t>(top + row, x0_ + col)); };
    // Variance of the values about a fixed mean, or about their own.
    const auto spread = [](const std::vector<double>& v, bool own, double fixed) {
        double mean = fixed;
        if (own) {
            mean = 0;
            for (double x : v)
                mean += x;
            mean /= static_cast<double>(v.size());
        }
        double sum = 0;
        for (double x : v)
            sum += (x - mean) * (x - mean);
        return sum / static_cast<double>(v.size());
    };
    const auto meanOf = [](const std::vector<double>& v) {
        double m = 0;
        for (double x : v)
            m += x;
        return v.empty() ? 0.0 : m / static_cast<double>(v.size());
    };
    std::vector<double> values;
    // Each entry adds up projWidth_ rows column by column and takes the spread of the column sums.
    // With 61 rows, width 10 and step 5 there are (61 - 10) / 5 = 10 entries, the last covering
    // rows 45 to 54.
    if (mode == 2) {
        const int32_t half = projWidth_ / 2;
        n_ = std::min((n - 2 * half) / projStep_, kProfileCapacity);
        double firstMean = 0;
        for (int32_t k = 0; k < n_; ++k) {
            values.assign(static_cast<size_t>(w), 0.0);
            for (int32_t r = k * projStep_; r < k * projStep_ + projWidth_ && r < n; ++r)
                for (int32_t x = 0; x < w; ++x)
                    values[static_cast<size_t>(x)] += pixel(r, x);
            if (k == 0)
                firstMean = meanOf(values);
            // Measured about the mean of the first band, so later entries grow with a shift in
            // brightness as well as with texture.
            raw_[static_cast<size_t>(k)] = spread(values, false, firstMean);
        }
        return;
    }
    // Mode 3 compares every row with the mean of the first one; the remaining modes use each row's
    // own mean and so ignore brightness changes between rows.
    const bool own = mode != 3;
    n_ = std::min(n, kProfileCapacity);
    double firstMean = 0;
    bool haveMean = false;
    // Rows and columns closer than s to the border are left out because the box of (2s + 1) x (2s
    // + 1) pixels would reach outside the strip.
    for (int32_t r = s; r <= n - 1 - s && r < n_; ++r) {
        values.clear();
        for (int32_t x = s; x <= w - 1 - s; ++x) {
            double sum = 0;
            for (int32_t dy = -s; dy <= s; ++dy)
                for (int32_t dx = -s; dx <= s; ++dx)
                    sum += pixel(r + dy, x + dx);
            values.push_back(sum);
        }
        // The line is shorter than the box, so no row can give a value.
        if (values.empty())
            break;
        if (!haveMean) {
            firstMean = meanOf(values);
            haveMean = true;
        }
        raw_[static_cast<size_t>(r)] = spread(values, own, firstMean);
    }
    // The border rows take the nearest computed value, so the filter sees no false step there.
    // With s = 2 and 61 rows, rows 0 and 1 copy row 2, and rows 59 and 60 copy row 58.
    for (int32_t r = 0; r < s && r < n_; ++r)
        raw_[static_cast<size_t>(r)] = raw_[static_cast<size_t>(std::min(s, n_ - 1))];
    for (int32_t r = std::max(n - s, 0); r < n_; ++r)
        raw_[static_cast<size_t>(r)] = raw_[static_cast<size_t>(std::max(n - 1 - s, 0))];
}

// Middle column of the step's window in the turned buffer: a start of 50, step 3 of 5 columns and
// width 10 give 50 + 15 + 5 = 70.
double TAdjacentImg::StepX(int32_t step) const
{
    return x0_ + static_cast<double>(projStep_) * step + projWidth_ / 2.0;
}

// Turns a profile position into a row of the turned buffer. It expects a position already passed
// through MapPosition.
double TAdjacentImg::ProfileY(double position) const
{
    return y0_ + position;
}

// Flips only the raw samples, so the other side of the line is met first. filtered_ and range_
// still describe the old direction until Next filters again. A second call restores the original
// order.
void TAdjacentImg::Reverse()
{
    std::reverse(raw_.begin(), raw_.begin() + n_);
    reversed_ = !reversed_;
}

// Brings a found position back to rows counted in the unreversed strip. Values of 0 or less pass
// unchanged because they report that nothing was found.
double TAdjacentImg::MapPosition(double p) const
{
    if (p <= 0)
        return p;
    // Entries of mode 2 are bands, not rows: with step 5 and width 10, entry 4 has its middle at 5
    // * 4 + 5 = 25.
    if (line_.VarianceMode == 2)
        p = projStep_ * p + projWidth_ / 2;
    // In a reversed profile of 61 samples, position 20 is row 40 of the strip.
    if (reversed_)
        p = (n_ - 1) - p;
    return p;
}

// Tests whether the raw profile varies enough to hold an edge. A fitted straight line is taken off
// first, so even shading across the strip does not count as signal.
bool TAdjacentImg::NoSignal(double noisePercent) const
{
    std::vector<double> xs, ys;
    for (int32_t k = 10; k <= n_ - 11; ++k) {
        xs.push_back(k);
        ys.push_back(raw_[static_cast<size_t>(k)]);
    }
    double spreadValue = 0;
    double a = 0, b = 0;
    // With fewer than two samples, or when the fit fails, the spread stays 0 and the profile
    // counts as having no signal for any limit of zero or more.
    if (xs.size() >= 2 && FitLine(static_cast<uint32_t>(xs.size()), xs.data(), ys.data(), a, b) == 0) {
        double lo = 0, hi = 0;
        for (size_t i = 0; i < xs.size(); ++i) {
            const double res = ys[i] - (a + b * xs[i]);
            lo = i == 0 ? res : std::min(lo, res);
            hi = i == 0 ? res : std::max(hi, res);
        }
        spreadValue = hi - lo;
    }
    // The percentage refers to the sum of a full-white window: width 10 and 5 percent give 10 *
    // 255 * 0.05 = 127.5.
    const double limit = projWidth_ * 255.0 * noisePercent / 100.0;
    if (spreadValue > limit)
        return false;
    Say(QStringLiteral("(*!*) No Signal ") + QString::asprintf("%7.1f>%7.1f", spreadValue, limit));
    return true;
}

// Gives the level a peak must pass, or 0 to reject the profile. The strongest sample of the wanted
// sign has to reach the root mean square times the deviation factor, otherwise it does not stand
// out from the rest.
double TAdjacentImg::SignalThreshold(
    const TProfileRange& r, int polarity, double threshold, double deviation, double autoPercent) const
{
    double squares = 0;
    double strongest = 0;
    for (int32_t k = r.First; k <= r.Last; ++k) {
        const double f = filtered_[static_cast<size_t>(k)];
        squares += f * f;
        // The first sample seeds the search, so for polarity 1 a range with only negative samples
        // keeps a negative strongest value, which the test below refuses.
        const bool better = k == r.First || (polarity == -1 ? f < strongest
                                                 : polarity == 1 ? f > strongest
                                                                 : std::fabs(f) > std::fabs(strongest));
        if (better)
            strongest = f;
    }
    const int32_t count = r.Last - r.First + 1;
    if (count <= 0)
        return 0;
    const double rms = std::sqrt(squares / count) * deviation;
    if (polarity == -1 && -rms < strongest) {
        Say(QStringLiteral("(*!*) Dev.Err ") + QString::asprintf("%7.2f<%7.2f", -rms, strongest));
        return 0;
    }
    if (polarity == 1 && rms > strongest) {
        Say(QStringLiteral("(*!*) Dev.Err ") + QString::asprintf("%7.2f>%7.2f", rms, strongest));
        return 0;
    }
    if (polarity != 1 && polarity != -1 && std::fabs(strongest) < rms) {
        Say(QStringLiteral("(*!*) Dev.Err ") + QString::asprintf("%7.2f>%7.2f", rms, std::fabs(strongest)));
        return 0;
    }
    // A threshold near zero asks for an automatic level: a strongest value of 40 at 50 percent
    // gives 20, and -40 with polarity -1 gives -20.
    return std::fabs(threshold) < 0.1 ? strongest * autoPercent / 100.0 : threshold;
}

// Collects the runs of samples beyond the threshold, takes the run numbered by Position and
// returns its strongest sample, refined by a parabola on request. The sign of the result carries
// the direction of the edge.
double TAdjacentImg::FindPeak(const SearchArgs& a)
{
    if (NoSignal(a.Noise))
        return 0;
    const int polarity = a.SearchType == -1 ? -1 : a.SearchType == 1 ? 1 : 0;
    // The setting is a magnitude, so it is negated when negative peaks are wanted.
    const double explicitThreshold = polarity == -1 ? -a.Threshold : a.Threshold;
    const double thr = SignalThreshold(a.Range, polarity, explicitThreshold, a.Deviation, a.AutoPercent);
    if (thr == 0)
        return 0;
    const auto f = [&](int32_t k) { return filtered_[static_cast<size_t>(k)]; };
    const auto beyond = [&](double v) { return polarity == 1 ? v > thr : polarity == -1 ? v < thr : std::fabs(v) > thr; };
    const auto inside = [&](double v) { return polarity == 1 ? v < thr : polarity == -1 ? v > thr : std::fabs(v) < thr; };
    struct Run {
        int32_t Start, End;
    };
    std::vector<Run> runs;
    bool open = false;
    int32_t count = 0, start = 0;
    for (int32_t k = a.Range.First; k <= a.Range.Last; ++k) {
        const double v = f(k);
        if (beyond(v)) {
            if (!open) {
                open = true;
                start = k;
            }
            // A value exactly on the threshold is neither beyond nor inside and so neither
            // lengthens nor ends a run. With a threshold of 20, the samples 5, 25, 30, 22, 4 from
            // index 10 form the run 11 to 13, whose peak is at 12.
            ++count;
        } else if (inside(v)) {
            if (open && count >= a.MinCount && runs.size() < static_cast<size_t>(kProfileCapacity))
                runs.push_back({ start, k - 1 });
            open = false;
            count = 0;
        }
    }
    if (open)
        runs.push_back({ start, a.Range.Last });
    // Position counts from 0, so Position 1 needs at least two runs.
    if (static_cast<int32_t>(runs.size()) < a.Position + 1 || a.Position < 0)
        return 0;
    const Run run = runs[static_cast<size_t>(a.Position)];
    int32_t j = run.Start;
    for (int32_t k = run.Start + 1; k <= run.End; ++k) {
        const double v = f(k), best = f(j);
        if (polarity == 1 ? v > best : polarity == -1 ? v < best : std::fabs(v) > std::fabs(best))
            j = k;
    }
    // When both signs were allowed, the filtered value itself tells whether brightness rises or
    // falls. SlopeEdge relies on this sign, while DetectPeakEdge drops it.
    const auto signedBy = [&](double pos, double value) {
        return polarity == 1 ? pos : polarity == -1 ? -pos : adjacentimg::Sign(value) * pos;
    };
    if (!a.Fit)
        return signedBy(j, f(j));
    const int32_t w = RoundHalfAway(a.FitWidth);
    int32_t lo = j - HalfWindow(w), hi = j + HalfWindow(w);
    // Near an end of the range the fit window is moved inwards instead of being cut, to keep
    // enough points for the parabola.
    if (lo < a.Range.First) {
        lo = a.Range.First;
        hi = lo + w;
    }
    if (hi > a.Range.Last) {
        hi = a.Range.Last;
        lo = hi - w;
    }
    // The shift can go past the other end when the range is narrower than the window, so the
    // indices are held within the profile.
    lo = std::max(lo, 0);
    hi = std::min(hi, n_ - 1);
    std::vector<double> xs, ys;
    for (int32_t k = lo; k <= hi; ++k) {
        xs.push_back(k);
        ys.push_back(f(k));
    }
    double coeff[3] = { 0, 0, 0 };
    if (xs.size() < 3 || FitPolynomial(3, static_cast<uint32_t>(xs.size()), xs.data(), ys.data(), coeff) != 0)
        return 0;
    // Almost no curvature means there is no usable vertex, and the division below would give a
    // huge position.
    if (std::fabs(coeff[2]) < 1e-7)
        return 0;
    // The vertex of the parabola: coefficients 0, 8 and -0.4 give -8 / -0.8 = 10. It counts only
    // inside the fitted window, and the negated test also turns away a NaN.
    const double v = -coeff[1] / (2 * coeff[2]);
    if (!(v >= lo && v <= hi))
        return 0;
    return signedBy(v, coeff[0] + coeff[1] * v + coeff[2] * v * v);
}

// Looks for samples not exceeded by any neighbour within w on either side, or not undercut by any
// when minima are wanted. A MinCount of 7 gives w = 3. Equal neighbours are accepted, so a flat
// top can yield several candidates, each of which counts for Position.
double TAdjacentImg::FindExtremum(const SearchArgs& a)
{
    if (NoSignal(a.Noise))
        return 0;
    const bool minima = a.SearchType == -1;
    const int32_t w = std::max(HalfWindow(a.MinCount), 1);
    std::vector<int32_t> candidates;
    for (int32_t i = a.Range.First + w; i <= a.Range.Last - w && candidates.size() < adjacentimg::kMaxCandidates; ++i) {
        bool ok = true;
        for (int32_t k = i - w; k <= i + w && ok; ++k)
            ok = minima ? filtered_[static_cast<size_t>(k)] >= filtered_[static_cast<size_t>(i)]
                        : filtered_[static_cast<size_t>(k)] <= filtered_[static_cast<size_t>(i)];
        if (ok)
            candidates.push_back(i);
    }
    // The fixed 10.0 turns the automatic level off, so here the call only serves to reject a
    // profile without a distinct peak.
    if (SignalThreshold(a.Range, 1, 10.0, a.Deviation, a.AutoPercent) == 0)
        return 0;
    if (a.Position < 0 || static_cast<int32_t>(candidates.size()) < a.Position + 1)
        return 0;
    const double p = candidates[static_cast<size_t>(a.Position)];
    return minima ? -p : p;
}

// Finds peaks together with their feet and keeps those that are high and wide enough. Position
// counts among the kept peaks, not among the candidates, and the chosen one is stored for
// EdgeStrength.
double TAdjacentImg::FindShapedPeak(const SearchArgs& a)
{
    if (NoSignal(a.Noise))
        return 0;
    const bool minima = a.SearchType == -1;
    const auto f = [&](int32_t k) { return filtered_[static_cast<size_t>(k)]; };
    std::vector<PeakRecord> candidates;
    for (int32_t i = a.Range.First + 3; i <= a.Range.Last - 3 && candidates.size() < adjacentimg::kMaxCandidates; ++i) {
        const bool peak = minima ? (f(i - 1) >= f(i) && f(i) <= f(i + 1)) : (f(i - 1) <= f(i) && f(i) >= f(i + 1));
        if (!peak)
            continue;
        // Walks outwards while the slope over two samples still falls away from the peak. The loop
        // conditions keep the farther sample of each pair inside the range.
        int32_t l = 1;
        while (i - l - 1 > a.Range.First) {
            const double slope = (f(i - l) - f(i - l - 2)) / 2.0;
            if (minima ? slope > 0 : slope < 0)
                break;
            ++l;
        }
        int32_t r = 1;
        while (i + r + 1 < a.Range.Last) {
            const double slope = (f(i + r + 2) - f(i + r)) / 2.0;
            if (minima ? slope < 0 : slope > 0)
                break;
            ++r;
        }
        candidates.push_back({ i - l, i + r, i });
    }
    if (static_cast<int32_t>(candidates.size()) <= a.Position || a.Position < 0)
        return 0;
    if (SignalThreshold(a.Range, minima ? -1 : 1, 10.0, a.Deviation, a.AutoPercent) == 0)
        return 0;
    // The smaller of the two rises counts, so a shoulder on the flank of a larger peak gets a
    // small height.
    const auto height = [&](const PeakRecord& p) {
        return std::min(std::fabs(f(p.Centre) - f(p.Start)), std::fabs(f(p.Centre) - f(p.End)));
    };
    double highest = 0;
    for (const PeakRecord& p : candidates)
        highest = std::max(highest, height(p));
    // Relative to the highest candidate: with 80 and 25 percent, peaks of height 20 or less are
    // dropped.
    const double minHeight = highest * a.AutoPercent / 100.0;
    std::vector<PeakRecord> kept;
    for (const PeakRecord& p : candidates) {
        if (height(p) <= minHeight)
            continue;
        const int32_t width = p.End - p.Start;
        if (width > a.MinCount)
            kept.push_back(p);
        else
            Say(QStringLiteral("(*!*)RecogCou Rej") + QString::asprintf("%3d<=%3d", width, a.MinCount));
    }
    if (static_cast<int32_t>(kept.size()) <= a.Position)
        return 0;
    lastPeak_ = kept[static_cast<size_t>(a.Position)];
    return minima ? -lastPeak_.Centre : lastPeak_.Centre;
}

// Measuring type 2 searches only the second half: a range of 3 to 57 starts at 30.
TProfileRange TAdjacentImg::SearchRange() const
{
    TProfileRange r = range_;
    if (line_.MeasType == 2)
        r.First = (r.First + r.Last) / 2;
    return r;
}

// Takes the peak of the filtered profile itself as the edge. A failed search gives 0 and also sets
// lastEdge_ to 0.
double TAdjacentImg::DetectPeakEdge(int32_t edgePosition, int32_t searchType, double threshold, bool fit,
    double approximateArea, int32_t peakRecognizeCount, double autoLevel, double deviationCoe, double noiseLevel)
{
    const SearchArgs a { edgePosition, searchType, SearchRange(), noiseLevel, deviationCoe, autoLevel,
        peakRecognizeCount, approximateArea, fit, threshold };
    const double r = std::fabs(FindPeak(a));
    const double result = MapPosition(r);
    lastEdge_ = RoundHalfAway(result);
    return result;
}

double TAdjacentImg::DetectSlopeEdge(int32_t edgePosition, int32_t searchType, double threshold, bool guide,
    int32_t slopeRegion, double fitLow, double fitHigh, double detectLevel, bool fit, double approximateArea,
    int32_t peakRecognizeCount, double autoLevel, double deviationCoe, double noiseLevel)
{
    const SearchArgs a { edgePosition, searchType, SearchRange(), noiseLevel, deviationCoe, autoLevel,
        peakRecognizeCount, approximateArea, fit, threshold };
    // Only line type 3 selects the search by peak shape; otherwise the threshold search supplies
    // the starting point.
    return SlopeEdge(line_.EdgeDetectType == 3 ? 3 : 1, a, guide, slopeRegion, fitLow, fitHigh, detectLevel);
}

double TAdjacentImg::DetectExtremumSlopeEdge(int32_t edgePosition, int32_t searchType, double threshold, bool guide,
    int32_t slopeRegion, double fitLow, double fitHigh, double detectLevel, bool fit, double approximateArea,
    int32_t peakRecognizeCount, double autoLevel, double deviationCoe, double noiseLevel)
{
    const SearchArgs a { edgePosition, searchType, SearchRange(), noiseLevel, deviationCoe, autoLevel,
        peakRecognizeCount, approximateArea, fit, threshold };
    return SlopeEdge(2, a, guide, slopeRegion, fitLow, fitHigh, detectLevel);
}

// Runs the detection that the line's own settings ask for. The slope types pass false for the
// parabola fit because their peak only serves as a starting point, and the exact position comes
// from the straight line fitted to the slope.
double TAdjacentImg::DetectByType(int32_t edgePosition, bool guide)
{
    const TStdSegment& l = line_;
    switch (l.EdgeDetectType) {
    case 0:
        return DetectPeakEdge(edgePosition, l.EdgeSearchType, l.EdgeThreshold, true, l.ApproximateArea,
            l.PeakRecognizeCount, l.EdgeThresholdAutoLevel, l.PeakDeviationCoe, l.ProfileNoizeLevel);
    case 1:
    case 3:
        return DetectSlopeEdge(edgePosition, l.EdgeSearchType, l.EdgeThreshold, guide, l.SlopeRegion,
            l.FittingLevelLow, l.FittingLevelHigh, l.EdgeDetectLevel, false, l.ApproximateArea,
            l.PeakRecognizeCount, l.EdgeThresholdAutoLevel, l.PeakDeviationCoe, l.ProfileNoizeLevel);
    case 2:
        return DetectExtremumSlopeEdge(edgePosition, l.EdgeSearchType, l.EdgeThreshold, guide, l.SlopeRegion,
            l.FittingLevelLow, l.FittingLevelHigh, l.EdgeDetectLevel, false, l.ApproximateArea,
            l.PeakRecognizeCount, l.EdgeThresholdAutoLevel, l.PeakDeviationCoe, l.ProfileNoizeLevel);
    default:
        return 0;
    }
}

// Starts at a peak, finds the dark and bright ends of the slope around it in the raw profile, fits
// a straight line between two levels and returns where that line crosses the detection level.
double TAdjacentImg::SlopeEdge(int type, const SearchArgs& a, bool guide, int32_t slopeRegion, double fitLow,
    double fitHigh, double detectLevel)
{
    const double r = type == 1 ? FindPeak(a) : type == 3 ? FindShapedPeak(a) : FindExtremum(a);
    if (r == 0)
        return 0;
    const bool rising = r >= 0;
    const int32_t p = RoundHalfAway(std::fabs(r));
    const int32_t first = std::max(a.Range.First, 0), last = std::min(a.Range.Last, n_ - 1);
    int32_t lo = 0, hi = 0, centre = p;
    // A derivative peak lies in the middle of the slope, so the region is centred on it: peak 30
    // and region 21 give 20 to 40. An extremum lies at the end of its slope, so there the region
    // runs back from it, 10 to 30, with its centre at 20.
    if (type != 2) {
        lo = p - HalfWindow(slopeRegion);
        hi = p + HalfWindow(slopeRegion);
        if (lo < first) {
            lo = first;
            hi = std::min(lo + slopeRegion - 1, last);
        }
        if (hi > last) {
            hi = last;
            lo = std::max(hi - slopeRegion + 1, first);
        }
    } else {
        hi = p;
        lo = p - slopeRegion + 1;
        if (lo < first) {
            lo = first;
            hi = std::min(lo + slopeRegion - 1, p);
        }
        if (hi > last) {
            hi = last;
            lo = std::max(hi - slopeRegion + 1, first);
        }
        centre = RoundHalfAway((lo + hi) / 2.0);
    }
    if (lo > hi || centre < lo || centre > hi)
        return 0;
    const auto g = [&](int32_t k) { return raw_[static_cast<size_t>(k)]; };
    const auto argBest = [&](int32_t from, int32_t to, bool largest) {
        int32_t best = from;
        for (int32_t k = from + 1; k <= to; ++k)
            if (largest ? g(k) > g(best) : g(k) < g(best))
                best = k;
        return best;
    };
    // On a rising edge the dark end is sought before the centre and the bright end after it; on a
    // falling edge it is the other way round.
    const int32_t bottom = rising ? argBest(lo, centre, false) : argBest(centre, hi, false);
    const int32_t top = rising ? argBest(centre, hi, true) : argBest(lo, centre, true);
    // Percent of the step from dark to bright: with 100 and 300, levels of 20, 50 and 80 percent
    // are 140, 200 and 260.
    const auto level = [&](double q) { return g(bottom) + (g(top) - g(bottom)) * q / 100.0; };
    const double low = level(fitLow), high = level(fitHigh);
    const auto keepLeft = [&](double v) { return rising ? v >= low : v <= high; };
    const auto keepRight = [&](double v) { return rising ? v <= high : v >= low; };
    int32_t k = centre;
    // Steps left from the centre until a sample passes the level; that sample is included in the
    // fit. An extremum slope that never passes it inside the region is refused, while the other
    // types go on with the region's end.
    while (k >= lo && keepLeft(g(k)))
        --k;
    if (k < lo && type == 2)
        return 0;
    int32_t newLo = k;
    k = centre;
    while (k <= hi && keepRight(g(k)))
        ++k;
    if (k > hi && type == 2)
        return 0;
    int32_t newHi = k;
    newLo = std::max(newLo, 0);
    newHi = std::min(newHi, n_ - 1);
    if (newLo >= newHi)
        return 0;
    std::vector<double> xs, ys;
    for (int32_t i = newLo; i <= newHi; ++i) {
        xs.push_back(i);
        ys.push_back(g(i));
    }
    double intercept = 0, slope = 0;
    if (xs.size() < 2 || FitLine(static_cast<uint32_t>(xs.size()), xs.data(), ys.data(), intercept, slope) != 0)
        return 0;
    const double lv = level(detectLevel);
    if (lv <= 0)
        return 0;
    // Shows the fitted line on the guide's chart in profile positions, before they are mapped back
    // to the strip.
    if (guide) {
        const double px[2] = { static_cast<double>(newLo), static_cast<double>(newHi) };
        const double py[2] = { intercept + slope * newLo, intercept + slope * newHi };
        sink_->ShowSeries(2, 2, px, py, static_cast<TColor>(0x00FFFF));
    }
    if (slope == 0)
        return 0;
    // Solves the fitted line for the level: intercept -100, slope 20 and level 200 give 300 / 20 =
    // 15, a position finer than one sample.
    const double x = (lv - intercept) / slope;
    if (!std::isfinite(x))
        return 0;
    const double result = MapPosition(x);
    lastEdge_ = RoundHalfAway(result);
    return result;
}

// Returns the sample of the deepest dip, or 0 when there is none. It smooths into a local buffer,
// so filtered_ and range_ stay as the last Next left them.
double TAdjacentImg::DeepestValley() const
{
    std::array<double, kProfileCapacity> s {};
    const TProfileRange r = ProfileSmooth(n_, raw_.data(), s.data(), 0.1);
    double deepest = -1;
    int32_t at = -1;
    for (int32_t i = r.First + 1; i < r.Last; ++i) {
        const size_t u = static_cast<size_t>(i);
        if (!(s[u - 1] >= s[u] && s[u] <= s[u + 1]))
            continue;
        // Climbs both flanks for as long as the values do not fall. Flanks of fewer than two
        // samples are treated as ripple and skipped.
        int32_t left = 0;
        while (i - left - 1 >= r.First && s[static_cast<size_t>(i - left - 1)] >= s[static_cast<size_t>(i - left)])
            ++left;
        int32_t right = 0;
        while (i + right + 1 <= r.Last && s[static_cast<size_t>(i + right + 1)] >= s[static_cast<size_t>(i + right)])
            ++right;
        if (left <= 1 || right <= 1)
            continue;
        // The larger rise counts here: flanks of 30 and 50 give a depth of 50. Among equally deep
        // valleys the first one stays.
        const double depth = std::max(std::fabs(s[u] - s[static_cast<size_t>(i - left)]),
            std::fabs(s[u] - s[static_cast<size_t>(i + right)]));
        if (depth > deepest) {
            deepest = depth;
            at = i;
        }
    }
    if (at < 0)
        return 0;
    return reversed_ ? (n_ - 1) - at : at;
}

// Height of the filtered profile at the last edge. It depends on lastEdge_, and for type 3 on
// lastPeak_, so call it after a detection that found an edge.
double TAdjacentImg::EdgeStrength() const
{
    const int32_t e = std::clamp(lastEdge_, 0, std::max(n_ - 1, 0));
    const double f = filtered_[static_cast<size_t>(e)];
    if (line_.EdgeDetectType != 3)
        return f;
    const double fs = filtered_[static_cast<size_t>(std::clamp(lastPeak_.Start, 0, std::max(n_ - 1, 0)))];
    const double fe = filtered_[static_cast<size_t>(std::clamp(lastPeak_.End, 0, std::max(n_ - 1, 0)))];
    // The foot closer to zero serves as the base, but never a negative one: feet of 4 and -6 under
    // a peak of 50 give 46, and feet of -2 and 9 give 50.
    const double base = std::max(std::fabs(fs) < std::fabs(fe) ? fs : fe, 0.0);
    return f - base;
}

// The argument selects both the data and the chart series: 0 plots the raw profile, other values
// plot the filtered one.
void TAdjacentImg::ShowProfile(int which) const
{
    std::vector<double> xs(static_cast<size_t>(n_));
    for (int32_t k = 0; k < n_; ++k)
        xs[static_cast<size_t>(k)] = k;
    sink_->ShowSeries(which, n_, xs.data(), which == 0 ? raw_.data() : filtered_.data(), static_cast<TColor>(0x008000));
}
