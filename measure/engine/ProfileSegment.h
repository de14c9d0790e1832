#pragma once
// Straight segments in image pixels (x right, y down) and what the edge
// finder keeps on them: a measurement line with its edge-search settings
// (TStdSegment) and a store of edge points with line fitting and outlier
// rejection (TpeakSegment). Angles are degrees from +x towards +y, that is
// clockwise on the screen.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QPoint>

#include "foundation/numeric/KyrGeometry.h"
#include "platform/vcl/Graphics.h"

class IniFile;
class QPainter;

// An angle at or below this counts as unset.
constexpr double kAngleUnset = -999999.0;

[[nodiscard]] TDoublePoint PointAdd(const TDoublePoint& a, const TDoublePoint& b);
[[nodiscard]] TDoublePoint PointSub(const TDoublePoint& a, const TDoublePoint& b);

// x - 180 for x >= 180, else x.
[[nodiscard]] double AngleFold(double x);
// The angle between two directions folded into 0 ... 90.
[[nodiscard]] double AcuteAngle(double a, double b);
[[nodiscard]] bool IsNonZero(double x);
[[nodiscard]] bool IsSet(double angle);
// num / den, or 0 when den is (nearly) zero or the division fails.
[[nodiscard]] double SafeRatio(double num, double den);

class TSegment
{
public:
    TSegment() = default;
    TSegment(const TDoublePoint& p1, const TDoublePoint& p2)
        : P1(p1)
        , P2(p2)
    {
    }
    virtual ~TSegment() = default;
    TSegment(const TSegment&) = default;
    TSegment& operator=(const TSegment&) = default;

    TDoublePoint P1;
    TDoublePoint P2;

    [[nodiscard]] TDoublePoint MidPoint() const;
    [[nodiscard]] TDoublePoint PointAt(double t) const;
    [[nodiscard]] double Length() const;
    [[nodiscard]] double Width() const;
    [[nodiscard]] double Height() const;
    // 0 for segments of 5 pixels or less, else in [0, 360).
    [[nodiscard]] double Angle() const;
    // Equal directions give 180.
    [[nodiscard]] double AngleBetween(const TSegment& other) const;

    // Where this segment's infinite line meets the line through q1 and q2.
    // Parallel lines have no crossing: P1 comes back and *ok is false.
    [[nodiscard]] TDoublePoint Intersection(const TDoublePoint& q1, const TDoublePoint& q2, bool* ok = nullptr) const;
    [[nodiscard]] TDoublePoint Intersection(const TSegment& other, bool* ok = nullptr) const;
    // Foot of the perpendicular from q onto this segment's line.
    [[nodiscard]] TDoublePoint FootOf(const TDoublePoint& q) const;
    // This segment becomes (foot of q, q).
    void MakePerpendicular(const TDoublePoint& q);

    void Translate(const TDoublePoint& d);
    [[nodiscard]] TSegment TranslatedCopy(const TDoublePoint& from, const TDoublePoint& to) const;
    // Rotations are counter-clockwise in the x/y numbers (clockwise on screen).
    void RotateAboutMid(double angleDeg);
    void RotateAbout(const TDoublePoint& centre, double angleDeg);
    void RotateAndShift(double angleDeg, const TDoublePoint& centre, const TDoublePoint& shift);
    void ScaleAbout(const TDoublePoint& centre, double sx, double sy);
    void Scale(double sx, double sy);
    // Stretches the axes foreshortened by tilts about x (angleX) and y
    // (angleY); sineForm takes the angles from the other axis (90 - angle).
    void ScaleByTilt(double angleX, double angleY, const TDoublePoint& centre, bool sineForm = false);
    void UnscaleByTilt(double angleX, double angleY, const TDoublePoint& centre, bool sineForm = false);

    // Moves the segment sideways by d pixels.
    void Offset(double d);
    // d towards the side that a measurement's offset means for this direction.
    void OffsetSigned(double d);
    void OffsetMicrons(double micrometres, double pixelSize);
    // Keeps P2 and the direction; P1 at distance n before P2.
    void SetLengthFromEnd(double n);
    // Turned by a whole angle about the midpoint, then a before and b after it.
    void Rebuild(int angleDeg, double a, double b);
    // Cuts this line with the perpendiculars of ref through ref's ends.
    void ClipTo(const TSegment& ref);
    // A long line (ends at +/-20000 on the dominant axis) through p with the
    // present direction.
    void ThroughPoint(const TDoublePoint& p);
    void MidLink(const TSegment& other);
    // The segment between the midpoints of a and b, and its length.
    static double MidDistance(const TSegment& a, const TSegment& b, TSegment& link);
    // Mean length of the perpendiculars from each midpoint onto the other line.
    static double MeanPerpDistance(const TSegment& a, const TSegment& b, TSegment& fromA, TSegment& fromB);

    void Draw(QPainter& painter, TColor color) const;
    [[nodiscard]] QPoint StartPoint() const;
    [[nodiscard]] QPoint EndPoint() const;
};

// The edge-search settings of one measurement line. Zero throughout until a
// file or a default record fills it; TStdSegment gives it its own defaults.
struct TMLineParam {
    int32_t EdgeSearchType = 0;
    int32_t EdgePosition = 0;
    int32_t LineLock = 0;
    double EdgeThreshold = 0;
    int32_t ProjWidth = 0;
    int32_t ProjHeight = 0;
    int32_t ProjStep = 0;
    int32_t RejectDistance = 0;
    double FilterFreq = 0;
    double PixelSize = 0;
    int32_t EdgeDetectType = 0;
    int32_t SlopeRegion = 0;
    double FittingLevelLow = 0;
    double FittingLevelHigh = 0;
    double EdgeDetectLevel = 0;
    double ApproximateArea = 0;
    int32_t PeakRecognizeCount = 0;
    double EdgeThresholdAutoLevel = 0;
    double PeakDeviationCoe = 0;
    int32_t VarianceSum = 0;
    int32_t VarianceMode = 0;
    double OffsetStUm = 0;
    double OffsetEdUm = 0;
    double DownToUpWidth = 0;
    int32_t ConnectXn = 0;
    uint8_t MeasType = 0;
    double ProfileNoizeLevel = 0;

    bool operator==(const TMLineParam&) const = default;
};

// A measurement line: its end points and its settings, kept in an INI file
// under keys suffixed with the line's number.
class TStdSegment : public TSegment, public TMLineParam
{
public:
    TStdSegment();
    TStdSegment(const TDoublePoint& p1, const TDoublePoint& p2);
    TStdSegment(const TStdSegment&) = default;
    TStdSegment& operator=(const TStdSegment&) = default;

    [[nodiscard]] const TMLineParam& Settings() const { return *this; }
    void SetSettings(const TMLineParam& settings) { static_cast<TMLineParam&>(*this) = settings; }

    // Section "Condition"; a missing key is written with its default first.
    // A value that is no number raises EConvertError naming file and key.
    void LoadSettings(IniFile& ini, int n);
    // Section "Line", "Stx" "Sty" "Edx" "Edy"; defaults 100, 100, 200, 200.
    void LoadPoints(IniFile& ini, int n);
    // false when the file could not be written.
    [[nodiscard]] bool SaveSettings(IniFile& ini, int n) const;
    [[nodiscard]] bool SavePoints(IniFile& ini, int n) const;

    // The settings a line has before any file or record sets them.
    [[nodiscard]] static TMLineParam DefaultSettings();
};

// Edge points found along a line, at most kCapacity of them, with the line
// fitted through them.
class TpeakSegment : public TSegment
{
public:
    static constexpr int32_t kCapacity = 1500;

    TpeakSegment() = default;
    // Only the end points of another segment.
    explicit TpeakSegment(const TSegment& ends)
        : TSegment(ends)
    {
    }
    // The whole store.
    TpeakSegment(const TpeakSegment&) = default;
    TpeakSegment& operator=(const TpeakSegment&) = default;

    double Intercept = 0;
    double Slope = 0;
    int32_t Count = 0;
    std::array<double, kCapacity> X {};
    std::array<double, kCapacity> Y {};

    // false, with nothing stored, when the store is full.
    [[nodiscard]] bool Add(double x, double y);
    // y = Intercept + Slope * x; false (fit unchanged) when the points give
    // no line. The ends are put 20000 pixels either side along the fit.
    bool FitLine();
    // Slope 0 and Intercept = sum(Y^2) / sum(Y); false (fit unchanged) when
    // the sum of Y is 0.
    bool FitLocked();
    // Keep, in order, the points at most (KeepNear) or more than (KeepFar) d
    // from the line P1-P2.
    void KeepNear(double d);
    void KeepFar(double d);
    void Transform(double angleDeg, const TDoublePoint& centre, const TDoublePoint& shift);
    // Population variance and mean of the points' distances from the line.
    void Statistics(double& variance, double& mean) const;
    void ResidualRange(double& least, double& greatest) const;
    [[nodiscard]] double XAt(double y) const;
    [[nodiscard]] double YAt(double x) const;
    [[nodiscard]] double DistanceOf(int index) const;

    void DrawPoints(QPainter& painter, TColor color) const;
    void DrawDot(QPainter& painter, TColor color, int index) const;

private:
    template <typename Keep> void keepWhere(Keep keep);
};

// Owns its lines.
class TStdSegmentList
{
public:
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] TStdSegment* Items(int index) const;
    // Appends and takes the line unless it is already in the list; LastIndex
    // is where it stands either way.
    bool AddUnique(std::unique_ptr<TStdSegment> line);
    bool AddUnique(TStdSegment* line);
    // Copies of every line of other, each moved by shift.
    [[nodiscard]] static std::unique_ptr<TStdSegmentList> CreateCopy(
        const TStdSegmentList& other, const TDoublePoint& shift);

    int32_t LastIndex = -1;

private:
    std::vector<std::unique_ptr<TStdSegment>> items_;
};

// Owns its stores.
class TPeakSegmentList
{
public:
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] TpeakSegment* Items(int index) const;
    void Add(std::unique_ptr<TpeakSegment> item);
    // Replaces the item at index, or appends when index is past the end.
    void PutAt(int index, std::unique_ptr<TpeakSegment> item);

private:
    std::vector<std::unique_ptr<TpeakSegment>> items_;
};
