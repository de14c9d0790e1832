/*
 * Does the plane geometry behind edge measurement: segments are turned, shifted, scaled and
 * intersected, and stored edge points are fitted and thinned. Most segment operations build on a
 * few primitives, chiefly Intersection and the rotations, and work directly on P1 and P2. In a
 * point store, data flows from Add to a fit, which sets Intercept and Slope and derives P1 and P2
 * from them. Distances and rejection then use P1 and P2, while residuals, XAt and YAt use
 * Intercept and Slope, so a fit has to come before either is meaningful. The lists own their items
 * and hand out plain pointers.
 */
#include "measure/engine/ProfileSegment.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "foundation/numeric/LeastSquares.h"

namespace profilesegment
{

constexpr double kRadToDeg = 57.29577951308232;
// Guards the divisions by a length in Offset, SetLengthFromEnd and Rebuild.
constexpr double kShortest = 0.0001; // below this a segment has no direction
constexpr double kFarEnd = 20000.0; // long enough to cross any 800-pixel image

TDoublePoint Direction(const TSegment& s)
{
    return PointSub(s.P2, s.P1);
}

// Per-axis factor of a tilt: 1/cos of the tilt, 1e10 near 90 degrees.
double TiltStretch(double angle, bool sineForm)
{
    // An unset tilt leaves its axis unscaled instead of feeding the marker value to the cosine.
    if (!IsSet(angle))
        return 1.0;
    // With sineForm a tilt of 30 becomes 60, so the factor is 1/cos 60 = 2.
    const double a = sineForm ? 90.0 - angle : angle;
    if (a >= 89.7)
        return 1e10;
    return 1.0 / std::cos(a / kRadToDeg);
}

// The reciprocal of TiltStretch below its 89.7 degree cap, so scaling and unscaling about one
// centre cancel there. The cosine needs no cap, as it merely approaches 0.
double TiltShrink(double angle, bool sineForm)
{
    if (!IsSet(angle))
        return 1.0;
    const double a = sineForm ? 90.0 - angle : angle;
    return std::cos(a / kRadToDeg);
}

} // namespace profilesegment

TDoublePoint PointAdd(const TDoublePoint& a, const TDoublePoint& b)
{
    return { a.X + b.X, a.Y + b.Y };
}

TDoublePoint PointSub(const TDoublePoint& a, const TDoublePoint& b)
{
    return { a.X - b.X, a.Y - b.Y };
}

// Subtracts one half turn at most, so angles in [0, 360) come out in [0, 180) and opposite
// directions coincide.
double AngleFold(double x)
{
    return x >= 180.0 ? x - 180.0 : x;
}

double AcuteAngle(double a, double b)
{
    double d = std::fabs(AngleFold(a) - AngleFold(b));
    // Undirected lines differ by 90 degrees at most. For 350 and 10 the folded values are 170 and
    // 10, their difference 160 exceeds 90, and the result is 20.
    if (d > 90.0)
        d = std::fabs(d - 180.0);
    return d;
}

bool IsNonZero(double x)
{
    return std::fabs(x) > 0.001;
}

bool IsSet(double angle)
{
    // NaN fails this comparison too and so counts as unset.
    return angle > kAngleUnset;
}

double SafeRatio(double num, double den)
{
    if (std::fabs(den) < 1e-6)
        return 0.0;
    const double r = num / den;
    // Catches an overflowing quotient and a numerator that is already infinite or NaN.
    return std::isfinite(r) ? r : 0.0;
}

// ---- TSegment ----

TDoublePoint TSegment::MidPoint() const
{
    return { (P1.X + P2.X) / 2, (P1.Y + P2.Y) / 2 };
}

TDoublePoint TSegment::PointAt(double t) const
{
    return { P1.X + t * (P2.X - P1.X), P1.Y + t * (P2.Y - P1.Y) };
}

double TSegment::Length() const
{
    const double dx = P2.X - P1.X;
    const double dy = P2.Y - P1.Y;
    return std::sqrt(dx * dx + dy * dy);
}

double TSegment::Width() const
{
    return std::fabs(P2.X - P1.X);
}

double TSegment::Height() const
{
    return std::fabs(P2.Y - P1.Y);
}

double TSegment::Angle() const
{
    const double len = Length();
    // So short a segment gives no dependable direction; callers such as OffsetSigned then treat it
    // as pointing along +x.
    if (len <= 5.0)
        return 0.0;
    const double dx = P2.X - P1.X;
    const double dy = P2.Y - P1.Y;
    // The arcsine covers only -90 to 90, so the next two steps restore the quadrant. For dx = dy =
    // -10 it gives -45, which the dx test turns into 225; for dx = 10, dy = -10 the same -45
    // becomes 315. The clamp keeps a rounded ratio within the arcsine's domain.
    double a = std::asin(std::clamp(dy / len, -1.0, 1.0)) * profilesegment::kRadToDeg;
    if (dx < 0)
        a = 180.0 - a;
    if (a < 0)
        a += 360.0;
    return a;
}

double TSegment::AngleBetween(const TSegment& other) const
{
    double a1 = Angle();
    double a2 = other.Angle();
    if (a1 > 180.0)
        a1 -= 180.0;
    if (a2 > 180.0)
        a2 -= 180.0;
    // The result depends on the order of the two lines: 30 against 10 gives 20, but 10 against 30
    // gives 180 - 30 + 10 = 160.
    return a2 < a1 ? a1 - a2 : 180.0 - a2 + a1;
}

TDoublePoint TSegment::Intersection(const TDoublePoint& q1, const TDoublePoint& q2, bool* ok) const
{
    // s (Q2 - Q1) + t (P1 - P2) = P1 - Q1
    TMatrix m = MakeMatrix(2, 2);
    m[0][0] = q2.X - q1.X;
    m[0][1] = P1.X - P2.X;
    m[1][0] = q2.Y - q1.Y;
    m[1][1] = P1.Y - P2.Y;
    TMatrix inv = MakeMatrix(2, 2);
    // The determinant is tested as well as the solver's status, so an exactly singular system
    // counts as parallel whatever the status says.
    const bool solved = MatInverse(2, m, inv) == 0 && (m[0][0] * m[1][1] - m[0][1] * m[1][0]) != 0.0;
    if (ok)
        *ok = solved;
    if (!solved)
        return P1;
    const double rx = P1.X - q1.X;
    const double ry = P1.Y - q1.Y;
    // Only t, the position along this segment, is needed, hence just the second row of the
    // inverse. For (0,0)-(10,0) and q1 = (4,-5), q2 = (4,5), t is 0.4 and the crossing (4,0).
    // Since t is not limited to 0 ... 1, the crossing may lie beyond the ends.
    const double t = inv[1][0] * rx + inv[1][1] * ry;
    return PointAt(t);
}

TDoublePoint TSegment::Intersection(const TSegment& other, bool* ok) const
{
    return Intersection(other.P1, other.P2, ok);
}

TDoublePoint TSegment::FootOf(const TDoublePoint& q) const
{
    // Moving the midpoint onto q before turning makes the copy pass through q at a right angle, so
    // its crossing with this line is the foot.
    TSegment turned = TranslatedCopy(MidPoint(), q);
    turned.RotateAboutMid(90.0);
    return Intersection(turned.P1, turned.P2);
}

void TSegment::MakePerpendicular(const TDoublePoint& q)
{
    // The foot must be found before either end is overwritten, because it depends on both.
    // Afterwards Length() is the distance of q from the former line.
    const TDoublePoint foot = FootOf(q);
    P1 = foot;
    P2 = q;
}

void TSegment::Translate(const TDoublePoint& d)
{
    P1 = PointAdd(P1, d);
    P2 = PointAdd(P2, d);
}

TSegment TSegment::TranslatedCopy(const TDoublePoint& from, const TDoublePoint& to) const
{
    TSegment copy(P1, P2);
    copy.Translate(PointSub(to, from));
    return copy;
}

void TSegment::RotateAboutMid(double angleDeg)
{
    RotateSegmentDeg(P1, P2, angleDeg);
}

void TSegment::RotateAbout(const TDoublePoint& centre, double angleDeg)
{
    RotatePointDeg(centre, P1, angleDeg);
    RotatePointDeg(centre, P2, angleDeg);
}

void TSegment::RotateAndShift(double angleDeg, const TDoublePoint& centre, const TDoublePoint& shift)
{
    // The centre is given in coordinates before the shift, so the rotation has to come first.
    RotateAbout(centre, angleDeg);
    Translate(shift);
}

void TSegment::ScaleAbout(const TDoublePoint& centre, double sx, double sy)
{
    for (TDoublePoint* p : { &P1, &P2 }) {
        p->X = (p->X - centre.X) * sx + centre.X;
        p->Y = (p->Y - centre.Y) * sy + centre.Y;
    }
}

void TSegment::Scale(double sx, double sy)
{
    ScaleAbout({ 0, 0 }, sx, sy);
}

void TSegment::ScaleByTilt(double angleX, double angleY, const TDoublePoint& centre, bool sineForm)
{
    ScaleAbout(centre, profilesegment::TiltStretch(angleX, sineForm), profilesegment::TiltStretch(angleY, sineForm));
}

void TSegment::UnscaleByTilt(double angleX, double angleY, const TDoublePoint& centre, bool sineForm)
{
    ScaleAbout(centre, profilesegment::TiltShrink(angleX, sineForm), profilesegment::TiltShrink(angleY, sineForm));
}

// The quarter turn supplies the sideways direction: (0,0)-(10,0) moves by d towards +y. Swapping
// the ends reverses the side, which OffsetSigned compensates for.
void TSegment::Offset(double d)
{
    TSegment turned(P1, P2);
    turned.RotateAboutMid(90.0);
    const double len = turned.Length();
    if (len < profilesegment::kShortest)
        return;
    const TDoublePoint dir = profilesegment::Direction(turned);
    Translate({ dir.X * d / len, dir.Y * d / len });
}

void TSegment::OffsetSigned(double d)
{
    const double a = Angle();
    // Makes the side independent of which end comes first. Once the segment is long enough to have
    // an angle, a positive d moves flatter lines towards smaller y and steeper ones towards larger
    // x: at 0 degrees Offset would go to +y and is negated, at 180 it already goes to -y.
    if ((a >= 0.0 && a < 135.0) || (a >= 315.0 && a < 360.0))
        d = -d;
    Offset(d);
}

void TSegment::OffsetMicrons(double micrometres, double pixelSize)
{
    // pixelSize is micrometres per pixel, so 5 at 0.5 moves 10 pixels. A size of zero or less
    // gives no movement.
    OffsetSigned(pixelSize > 0 ? micrometres / pixelSize : 0.0);
}

void TSegment::SetLengthFromEnd(double n)
{
    const double len = Length();
    if (len < profilesegment::kShortest)
        return;
    const TDoublePoint dir = profilesegment::Direction(*this);
    P1 = { P2.X - dir.X * n / len, P2.Y - dir.Y * n / len };
}

void TSegment::Rebuild(int angleDeg, double a, double b)
{
    RotateAboutMid(angleDeg);
    const TDoublePoint mid = MidPoint();
    const double len = Length();
    // Without a direction there is nothing to extend along, so both ends collapse onto the
    // midpoint.
    if (len < profilesegment::kShortest) {
        P1 = mid;
        P2 = mid;
        return;
    }
    // Direction and length are taken before P1 changes. With no turn, (0,0)-(10,0), a = 2 and b =
    // 3 become (3,0)-(8,0).
    const TDoublePoint dir = profilesegment::Direction(*this);
    P1 = { mid.X - dir.X * a / len, mid.Y - dir.Y * a / len };
    P2 = { mid.X + dir.X * b / len, mid.Y + dir.Y * b / len };
}

void TSegment::ClipTo(const TSegment& ref)
{
    TSegment atStart(ref.P1, ref.P2);
    atStart.RotateAbout(ref.P1, 90.0);
    TSegment atEnd(ref.P1, ref.P2);
    atEnd.RotateAbout(ref.P2, 90.0);
    // Both crossings are computed before P1 and P2 are replaced, since each needs the original
    // line. Where there is no crossing, Intersection supplies the old P1.
    const TDoublePoint a = Intersection(atStart.P1, atStart.P2);
    const TDoublePoint b = Intersection(atEnd.P1, atEnd.P2);
    P1 = a;
    P2 = b;
}

void TSegment::ThroughPoint(const TDoublePoint& p)
{
    const double dx = P2.X - P1.X;
    const double dy = P2.Y - P1.Y;
    // Dividing by the larger extent keeps the slope within -1 ... 1 and also handles vertical
    // lines. A segment of zero size lands here and becomes a vertical line, while the other branch
    // is sure of a non-zero dx.
    if (Height() >= Width()) {
        const double slope = dy != 0.0 ? dx / dy : 0.0;
        // The far end's sign follows the present order of the ends, so the segment keeps its sense
        // of direction.
        const double y1 = P1.Y > P2.Y ? profilesegment::kFarEnd : -profilesegment::kFarEnd;
        P1 = { p.X + (y1 - p.Y) * slope, y1 };
        P2 = { p.X + (-y1 - p.Y) * slope, -y1 };
    } else {
        const double slope = dy / dx;
        const double x1 = P1.X > P2.X ? profilesegment::kFarEnd : -profilesegment::kFarEnd;
        P1 = { x1, p.Y + (x1 - p.X) * slope };
        P2 = { -x1, p.Y + (-x1 - p.X) * slope };
    }
}

void TSegment::MidLink(const TSegment& other)
{
    const TDoublePoint a = MidPoint();
    P2 = other.MidPoint();
    P1 = a;
}

double TSegment::MidDistance(const TSegment& a, const TSegment& b, TSegment& link)
{
    link = TSegment(a.MidPoint(), b.MidPoint());
    return link.Length();
}

// Each output starts as a copy of the opposite line and is then turned into the perpendicular onto
// it. fromA is written before a and b are read for fromB, so the outputs must be objects other
// than the inputs.
double TSegment::MeanPerpDistance(const TSegment& a, const TSegment& b, TSegment& fromA, TSegment& fromB)
{
    fromA = TSegment(b.P1, b.P2);
    fromA.MakePerpendicular(a.MidPoint());
    fromB = TSegment(a.P1, a.P2);
    fromB.MakePerpendicular(b.MidPoint());
    return (fromA.Length() + fromB.Length()) / 2.0;
}

void TSegment::Draw(QPainter& painter, TColor color) const
{
    // Set explicitly so that a mode left on the painter by earlier drawing does not affect the
    // line. Mode and pen stay changed afterwards.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(ColorToQColor(color), 1));
    painter.drawLine(StartPoint(), EndPoint());
}

QPoint TSegment::StartPoint() const
{
    return { RoundHalfAway(P1.X), RoundHalfAway(P1.Y) };
}

QPoint TSegment::EndPoint() const
{
    return { RoundHalfAway(P2.X), RoundHalfAway(P2.Y) };
}

// ---- TStdSegment ----

TMLineParam TStdSegment::DefaultSettings()
{
    TMLineParam p;
    p.EdgeSearchType = 1;
    p.EdgePosition = 0;
    p.LineLock = 0;
    p.EdgeThreshold = 40;
    p.ProjWidth = 10;
    p.ProjHeight = 100;
    p.ProjStep = 3;
    p.RejectDistance = 5;
    p.FilterFreq = 0.1;
    p.PixelSize = 1;
    p.EdgeDetectType = 1;
    p.SlopeRegion = 21;
    p.FittingLevelLow = 30;
    p.FittingLevelHigh = 80;
    p.EdgeDetectLevel = 50;
    p.ApproximateArea = 3;
    p.PeakRecognizeCount = 3;
    p.EdgeThresholdAutoLevel = 40;
    p.PeakDeviationCoe = 1;
    p.VarianceSum = 0;
    p.VarianceMode = 0;
    p.OffsetStUm = 0;
    p.OffsetEdUm = 0;
    p.DownToUpWidth = 100;
    p.ConnectXn = 2;
    p.MeasType = 0;
    p.ProfileNoizeLevel = 0;
    return p;
}

TStdSegment::TStdSegment()
    : TMLineParam(DefaultSettings())
{
}

TStdSegment::TStdSegment(const TDoublePoint& p1, const TDoublePoint& p2)
    : TSegment(p1, p2)
    , TMLineParam(DefaultSettings())
{
}

// ---- TpeakSegment ----

bool TpeakSegment::Add(double x, double y)
{
    // Count is a public field, so a negative value is refused as well as a full store.
    if (Count < 0 || Count >= kCapacity)
        return false;
    X[Count] = x;
    Y[Count] = y;
    ++Count;
    return true;
}

bool TpeakSegment::FitLine()
{
    // The scope operator picks the free function over this method. Count is clamped because a
    // negative one would turn into a huge unsigned number.
    const bool fitted = ::FitLine(static_cast<uint32_t>(std::max(Count, 0)), X.data(), Y.data(), Intercept, Slope) == 0;
    // The ends are derived again even when the fit failed, then from the previous Intercept and
    // Slope. With intercept 10 and slope 0.5 they are (-20000,-9990) and (20000,10010).
    P1 = { -profilesegment::kFarEnd, Intercept - profilesegment::kFarEnd * Slope };
    P2 = { profilesegment::kFarEnd, Intercept + profilesegment::kFarEnd * Slope };
    return fitted;
}

bool TpeakSegment::FitLocked()
{
    double sum = 0.0;
    for (int i = 0; i < Count; ++i)
        sum += Y[i];
    // Also ends the call for an empty store, whose sum is 0. The level is weighted by Y itself:
    // values 10 and 20 give 500 / 30, about 16.67, not 15.
    if (sum == 0.0)
        return false;
    if (FitLevel(static_cast<uint32_t>(Count), Y.data(), Intercept, Slope) != 0)
        return false;
    P1 = { -profilesegment::kFarEnd, Intercept - profilesegment::kFarEnd * Slope };
    P2 = { profilesegment::kFarEnd, Intercept + profilesegment::kFarEnd * Slope };
    return true;
}

// Measures to the infinite line through P1 and P2, as the cross product over the length;
// coinciding ends give the distance to that point. The index is not checked and must be below
// Count.
double TpeakSegment::DistanceOf(int index) const
{
    const double dx = P2.X - P1.X;
    const double dy = P2.Y - P1.Y;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double px = X[index] - P1.X;
    const double py = Y[index] - P1.Y;
    if (len == 0.0)
        return std::sqrt(px * px + py * py);
    return std::fabs(dx * py - dy * px) / len;
}

// Compacts the arrays in place. kept never passes i, so no unread point is overwritten, and the
// line is not refitted meanwhile, so all points are judged against the same one.
template <typename Keep> void TpeakSegment::keepWhere(Keep keep)
{
    int kept = 0;
    for (int i = 0; i < Count; ++i) {
        if (!keep(DistanceOf(i)))
            continue;
        X[kept] = X[i];
        Y[kept] = Y[i];
        ++kept;
    }
    Count = kept;
}

void TpeakSegment::KeepNear(double d)
{
    keepWhere([d](double distance) { return distance <= d; });
}

void TpeakSegment::KeepFar(double d)
{
    keepWhere([d](double distance) { return distance > d; });
}

// Points and ends move together, so DistanceOf gives the same values as before, apart from
// rounding. Intercept and Slope are not touched and describe the line before the move until the
// next fit.
void TpeakSegment::Transform(double angleDeg, const TDoublePoint& centre, const TDoublePoint& shift)
{
    for (int i = 0; i < Count; ++i) {
        TDoublePoint p { X[i], Y[i] };
        RotatePointDeg(centre, p, angleDeg);
        X[i] = p.X + shift.X;
        Y[i] = p.Y + shift.Y;
    }
    RotateAndShift(angleDeg, centre, shift);
}

void TpeakSegment::Statistics(double& variance, double& mean) const
{
    variance = 0.0;
    mean = 0.0;
    if (Count <= 0)
        return;
    double sum = 0.0;
    double sumSq = 0.0;
    for (int i = 0; i < Count; ++i) {
        const double d = DistanceOf(i);
        sum += d;
        sumSq += d * d;
    }
    mean = sum / Count;
    // Mean square minus squared mean: distances 1 and 3 give 5 - 4 = 1. Rounding can push the
    // difference just below zero, hence the floor.
    variance = std::max(0.0, sumSq / Count - mean * mean);
}

void TpeakSegment::ResidualRange(double& least, double& greatest) const
{
    // Residuals are signed and taken along y, unlike the distances in Statistics. An empty store
    // leaves these start values, so least exceeding greatest means no points.
    least = 255000.0;
    greatest = -255000.0;
    for (int i = 0; i < Count; ++i) {
        const double r = Y[i] - (Slope * X[i] + Intercept);
        least = std::min(least, r);
        greatest = std::max(greatest, r);
    }
}

// Needs a non-zero Slope; the level line set by FitLocked has no single x for a given y.
double TpeakSegment::XAt(double y) const
{
    return (y - Intercept) / Slope;
}

double TpeakSegment::YAt(double x) const
{
    return Slope * x + Intercept;
}

void TpeakSegment::DrawPoints(QPainter& painter, TColor color) const
{
    const QColor c = ColorToQColor(color);
    for (int i = 0; i < Count; ++i) {
        const QPoint p(RoundHalfAway(X[i]), RoundHalfAway(Y[i]));
        painter.fillRect(QRect(p.x() - 1, p.y() - 1, 3, 3), c);
    }
}

void TpeakSegment::DrawDot(QPainter& painter, TColor color, int index) const
{
    if (index < 0 || index >= Count)
        return;
    // The right and bottom edges are exclusive: x = 10.3 rounds to 9 and 11 and fills columns 9
    // and 10, smaller than the 3 by 3 marks of DrawPoints.
    const QPoint a(RoundHalfAway(X[index] - 1), RoundHalfAway(Y[index] - 1));
    const QPoint b(RoundHalfAway(X[index] + 1), RoundHalfAway(Y[index] + 1));
    painter.fillRect(QRect(a, QSize(b.x() - a.x(), b.y() - a.y())), ColorToQColor(color));
}

// ---- lists ----

TStdSegment* TStdSegmentList::Items(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

// Lines are compared by address, not by content. The list owns the pointer after either result, so
// the caller must not delete it when false comes back.
bool TStdSegmentList::AddUnique(TStdSegment* line)
{
    for (int i = 0; i < Count(); ++i) {
        if (items_[static_cast<size_t>(i)].get() == line) {
            LastIndex = i;
            return false;
        }
    }
    LastIndex = Count();
    items_.emplace_back(line);
    return true;
}

bool TStdSegmentList::AddUnique(std::unique_ptr<TStdSegment> line)
{
    // Ownership is released even for a duplicate: the list already owns that address, and a second
    // owner would delete it twice.
    return AddUnique(line.release());
}

std::unique_ptr<TStdSegmentList> TStdSegmentList::CreateCopy(const TStdSegmentList& other, const TDoublePoint& shift)
{
    auto copy = std::make_unique<TStdSegmentList>();
    for (int i = 0; i < other.Count(); ++i) {
        // Copies the settings along with the ends, so the new list shares no line with the old
        // one.
        auto line = std::make_unique<TStdSegment>(*other.Items(i));
        line->Translate(shift);
        copy->AddUnique(std::move(line));
    }
    return copy;
}

TpeakSegment* TPeakSegmentList::Items(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void TPeakSegmentList::Add(std::unique_ptr<TpeakSegment> item)
{
    items_.push_back(std::move(item));
}

void TPeakSegmentList::PutAt(int index, std::unique_ptr<TpeakSegment> item)
{
    if (index >= 0 && index < Count())
        items_[static_cast<size_t>(index)] = std::move(item);
    else
        items_.push_back(std::move(item));
}
