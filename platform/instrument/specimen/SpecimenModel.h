#pragma once
// The sample that sits on the simulated stage: a silicon wafer with a buried
// oxide layer and a patterned metal film on top, cut into a grid of dies. Each
// die carries an alignment cross, corner marks, squares and line gratings of
// known sizes and a tall pad whose step shows parallax in a tilted view.
//
// The sample is a height map over material layers, in micrometres, in the
// specimen's own frame (x to the right, y up, die (0, 0) centred on the
// origin, the top of the substrate at height 0). Milling lowers it, deposition
// raises it and a parked beam burns a mark; each change bumps the revision so
// that views rebuild what they cached.
//
// A beam scanning a raster over and over (an ion picture, a processing area)
// changes the sample a little every pass: the passes of one raster are summed
// into one change, and what stays below what a picture can show (see
// kUnseenHeightUm below) is held back from pictures until enough has gathered, so
// an ion picture's tiny dose does not make every view redraw its field.
// Pictures and the revision follow what is shown; HeightAt is exact. A dose
// that a picture does show (an ion picture at a high magnification mills a
// visible film every frame) has its field drawn afresh each time; a
// raster's even dose is then drawn from codes kept by where it lands (see
// UniformWarp), pixel for pixel its warp, and the changes and layers of a
// band of rows are drawn together while in the cache.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace specimen
{

inline constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Holder: the sample holder around a wafer's outline, darker than the wafer.
enum class Material : std::uint8_t { Substrate, Buried, Film, Pad, Deposit, Burn, Holder };
constexpr int kMaterialCount = 7;

// Heights of the layer boundaries, micrometres (substrate top at 0).
constexpr double kFilmThickness = 0.2;
constexpr double kBuriedTop = -1.5;
constexpr double kBuriedBottom = -2.0;
constexpr double kPadHeight = 5.0;
// A wall left standing between two milled areas is thin enough for the beam
// to reach through: below this thickness its surface gives a signal in
// proportion to what remains of it (a thickness monitor follows the ratio).
// A pixel's signal thus depends on the sample this far around it.
constexpr double kWallFullUm = 2.0;
// Die grid: dies repeat every pitch in x and y over the wafer.
constexpr double kDiePitch = 250.0;
constexpr double kWaferRadius = 75000.0;

// The outline of a wafer lying on the holder: a disc with a flat or a notch
// towards markDirectionDeg (counter-clockwise from the specimen's +x, before
// the turn), the whole wafer turned by turnDeg about its centre. Its dies
// follow it: die (0, 0) is centred on the wafer's centre and the grid turns
// with the wafer; only dies wholly inside the outline less the edge
// exclusion are patterned.
enum class OrientMark : std::uint8_t { None, Flat, Notch };
struct WaferOutline {
    cv::Point2d centreUm;
    double diameterUm = 200000.0;
    OrientMark mark = OrientMark::Flat;
    double markDirectionDeg = 270.0;
    double turnDeg = 0.0;
    double flatLengthUm = 57500.0; // the flat's chord
    double notchDepthUm = 1000.0; // a V opening at a right angle
    double edgeExclusionUm = 3000.0;

    // True for a specimen point on the wafer.
    [[nodiscard]] bool Contains(const cv::Point2d& p) const;
    // The first point of the outline on the ray from `from` (inside the
    // wafer) in the direction (counter-clockwise from +x), specimen micrometres.
    [[nodiscard]] cv::Point2d EdgeAlong(const cv::Point2d& from, double directionDeg) const;
    // The distance of the flat's line from the centre.
    [[nodiscard]] double FlatDistanceUm() const;
};

// How the wafer's surface lies against the beams' crossing point: a plane,
// its height at the specimen origin and its rise per micrometre along the
// specimen's x and y (a wafer not quite flat on the holder, or the stage not
// at the crossing height). The plane is shallow: a view sees it as flat at
// the height under its beam axis, and only tilted views show that height.
struct SurfacePlane {
    double heightUm = 0.0;
    double slopeX = 0.0;
    double slopeY = 0.0;
};

// What a picture cannot show. A change of height h over a raster of pixel
// pitch p shades a hole's floor by 0.35 h per micrometre (1e-3 um: under a
// thousandth of the signal) and puts a slope of about h / p on the raster's
// edges, which the detectors' edge gain (0.2 at most) brightens: at h / p of
// 0.005 by a thousandth of the signal, a quarter of a grey level at the
// plain contrast, far inside the detector noise. Exposures below the lesser
// of the two are held back from pictures until their sum reaches it.
inline constexpr double kUnseenHeightUm = 1e-3;
inline constexpr double kUnseenSlope = 0.005;

// A structure of a die: a rectangle in die coordinates (centre of the die at
// the origin), its height above the substrate and its material.
struct DieFeature {
    std::string name;
    cv::Rect2d rect; // x, y: lower left corner; width, height
    double height = kFilmThickness;
    Material material = Material::Film;
};

// The two maps of one rectangular patch of the sample, rows from the top
// (largest y) down, `pixel` micrometres per pixel.
struct SpecimenPatch {
    cv::Mat height; // CV_32F, micrometres
    cv::Mat material; // CV_8U, Material
    // CV_32F detector signal, made only when a signal of each material is
    // given; then the material map is made only where a change reaches the
    // patch (an unchanged sample is drawn straight in signal).
    cv::Mat signal;
    // Set by the caller when the height and signal maps come in at the
    // patch's size holding height 0 and the substrate's signal everywhere:
    // a drawing of the structures alone then draws only them.
    bool clear = false;
    // Or, when set, says whether the maps (at the patch's size) can be
    // brought to that state, and brings them to it unless clearRows is set
    // too; called only when a drawing starts from a clear patch (a patch
    // wholly inside one structure starts from that instead).
    std::function<bool()> makeClear;
    // When set beside makeClear and makeClear said yes: brings the rows from
    // top to bottom (not included) to that state. The drawing calls it once
    // for each band of rows (on several cores at once) right before it draws
    // in the band, so each band is cleared and drawn while in the cache.
    std::function<void(int top, int bottom)> clearRows;
    // One structure's fill: a rect of pixels of one height and one signal.
    struct Fill {
        cv::Rect rect;
        float height = 0.0f;
        float signal = 0.0f;
    };
    // Set by the caller beside clearRows: rects of the maps that hold a
    // height and a signal when makeClear said yes (what the last drawing
    // left there). A structure of the same height and signal over them
    // leaves them as they are, and clearRows must leave them too: the
    // drawing says which before its first call of clearRows, in `kept`.
    std::vector<Fill> held;
    std::vector<cv::Rect> kept;
    // After a drawing: the fills of the structures along the rows that
    // nothing else was drawn over or beside (one height and one signal
    // all over, at least a pixel from any other structure's pixels), when
    // there are only a few.
    std::vector<Fill> fills;
    // Or, when set: says whether the maps (at the patch's size) hold the
    // given height and signal everywhere already. A drawing that starts from
    // them (a patch wholly inside one structure) then leaves them as they are
    // rather than write megabytes of the same values again.
    std::function<bool(float height, float signal)> holds;
    // After a drawing: the pixels that can differ from such a clear patch
    // (the whole patch when a change or the holder shows in it).
    std::vector<cv::Rect> drawn;
    // After a drawing: every pixel holds one height and one signal (the
    // patch lies wholly inside one structure and nothing is drawn over it).
    bool uniform = false;
    // After a drawing, when stepsKnown: the heights change only across the
    // edges of these rects (each the pixels of a structure filled over a
    // patch of one height), so a pixel farther than one pixel from every
    // one's edge has its 3 x 3 surround at one height. A change, a turned
    // structure or a drawing of the material map alone leaves it unknown.
    std::vector<cv::Rect> steps;
    bool stepsKnown = false;
};

// A rows x cols matrix in the flat one-row buffer store (of the same type),
// sharing its memory; the store is allocated afresh only when too small, so
// maps of a size that changes now and then touch no fresh pages.
inline cv::Mat ShapedIn(cv::Mat& store, int rows, int cols, int type)
{
    const int n = rows * cols;
    if (store.empty() || store.type() != type || static_cast<int>(store.total()) < n)
        store.create(1, n, type);
    return store.colRange(0, n).reshape(1, rows);
}

// The pixels cv::fillConvexPoly (8-connected lines, `shift` fractional bits)
// fills over a map of `size` for a polygon that is a rectangle along the
// map's rows and columns (its corners in any order): a rectangle of pixels,
// empty when nothing is filled.
[[nodiscard]] cv::Rect FilledPixelsOfRect(const std::array<cv::Point, 4>& polygon, int shift, cv::Size size);

class SpecimenModel
{
public:
    SpecimenModel();

    // The structures every die carries, with their true sizes.
    [[nodiscard]] static const std::vector<DieFeature>& DieFeatures();
    [[nodiscard]] static const DieFeature& Feature(const std::string& name);

    // Changes of the sample, in specimen coordinates.
    void Mill(const cv::Rect2d& area, double depthUm);
    void Deposit(const cv::Rect2d& area, double heightUm);
    void Burn(const cv::Point2d& centre, double radiusUm);
    // Material removed (MillMap) or added (DepositMap) pixel by pixel: the
    // map holds micrometres (CV_32F); its pixel (i, j) is centred on the
    // specimen point mapToSpecimen * (i, j, 1). Between pixel centres the
    // change is interpolated, so a box's edge lies half a pixel beyond its
    // outer centres. A change over the same pixels as the last one adds to it.
    void MillMap(const cv::Mat& depthUm, const cv::Matx23d& mapToSpecimen);
    void DepositMap(const cv::Mat& heightUm, const cv::Matx23d& mapToSpecimen);
    // The same for a raster of the given pixels each changed by the same
    // amount (only the mask's non-zero pixels, when a CV_8U mask of the
    // raster's size is given): a beam's passes over its scan area.
    void MillRaster(cv::Size pixels, double depthUm, const cv::Matx23d& mapToSpecimen, const cv::Mat& mask = {});
    void DepositRaster(cv::Size pixels, double heightUm, const cv::Matx23d& mapToSpecimen, const cv::Mat& mask = {});
    // A fresh sample of the same kind: every change undone, the outline and
    // the surface plane kept (a new wafer laid where the last one lay).
    void ClearChanges();
    // The revision of the sample as pictures show it.
    [[nodiscard]] std::uint64_t Revision() const;
    // Changes kept apart (a change over the same pixels as an earlier one is
    // summed into it): pictures redraw each of them that reaches them.
    [[nodiscard]] std::size_t ChangeCount() const;
    // Lays a wafer with its outline on the holder (nullopt: the die grid
    // alone, centred on the origin, without an outline).
    void SetWaferOutline(const std::optional<WaferOutline>& outline);
    [[nodiscard]] std::optional<WaferOutline> GetWaferOutline() const;
    // The surface plane (flat at 0 until a test tilts it).
    void SetSurfacePlane(const SurfacePlane& plane);
    // The plane's height at a specimen point, micrometres.
    [[nodiscard]] double SurfaceHeightAt(const cv::Point2d& p) const;

    // The sample as pictures show it, seen from above in a frame turned by
    // rotationDeg against the specimen (the stage rotation): pixel (c, r) of the patch lies at
    // frame point (origin.x + (c + 0.5) p, origin.y - (r + 0.5) q), where
    // origin is the patch's top-left corner and p the pixels' width (q their
    // height, p unless given); the specimen point is that frame point turned
    // by rotationDeg.
    [[nodiscard]] SpecimenPatch Rasterize(
        const cv::Point2d& origin, cv::Size size, double pixelUm, double rotationDeg) const;
    // The same into the patch's matrices, reusing their memory when they have the size.
    // With a signal, a wall thinner than 2 um left between milled areas gives
    // its surface's signal times its thickness over 2 um.
    void RasterizeInto(const cv::Point2d& origin, cv::Size size, double pixelUm, double rotationDeg,
        SpecimenPatch& patch, const float* signalOfMaterial = nullptr, double rowPixelUm = 0.0) const;

    // Height of the surface at one specimen point, with every change made
    // so far, also what pictures do not show yet (without changes applied
    // for points between pixels: used for checks, not for pictures).
    [[nodiscard]] double HeightAt(const cv::Point2d& p) const;
    // The same at the centres of a grid of pixels, laid as Rasterize lays
    // them without a turn (CV_32F): one drawing for a whole area of checks,
    // where a point at a time draws the sample's changes once per point.
    [[nodiscard]] cv::Mat HeightsAt(const cv::Point2d& origin, cv::Size size, double pixelUm) const;

    // Bounds of the heights pictures show within a specimen area: the least
    // and the greatest height of the structures that reach it (0 for the
    // bare surface between them). A change of height that reaches it (a
    // milled or deposited area) widens them to the most a picture is laid
    // out for, a pad's height and a micrometre more either way. A tilted
    // view lays out only as much of the sample around its field as these
    // heights can shift into it.
    struct HeightBounds {
        double low = 0.0;
        double high = 0.0;
    };
    [[nodiscard]] HeightBounds HeightBoundsIn(const cv::Rect2d& area) const;

private:
    struct Edit {
        enum class Kind { Mill, Deposit, Burn } kind;
        cv::Rect2d area; // specimen bounds
        // A box's depth or height; a raster's amount on each of its pixels.
        double amount = 0.0;
        cv::Mat map; // a raster's per-pixel amounts on top of amount (empty: none)
        cv::Size pixels; // a raster's pixels (empty: a box or a burn)
        cv::Matx23d toSpecimen;
        // A raster's exposures that pictures do not show yet, in the same two parts.
        double heldAmount = 0.0;
        cv::Mat heldMap;
    };
    void AddRaster(Edit::Kind kind, cv::Size pixels, double amount, const cv::Mat& map, const cv::Matx23d& toSpecimen);
    // Shows every held exposure (mutex_ held).
    void ShowHeld();
    // The changes pictures show, shared by the renders until the next change (mutex_ held).
    [[nodiscard]] std::shared_ptr<const std::vector<Edit>> Shown() const;
    // One drawing of a patch, step by step (see SpecimenModel.cpp).
    struct Drawing;
    static void Draw(const std::vector<Edit>& edits, bool withHeld, const std::optional<WaferOutline>& outline,
        const cv::Point2d& origin, cv::Size size, double pixelUm, double pixelUmY, double rotationDeg,
        SpecimenPatch& patch, const float* signalOfMaterial);
    mutable std::mutex mutex_;
    std::optional<WaferOutline> outline_;
    SurfacePlane plane_;
    std::vector<Edit> edits_;
    mutable std::shared_ptr<const std::vector<Edit>> shown_;
    // The held exposures' share of what a picture could show (summed over
    // the changes, so an upper bound wherever they overlap).
    double heldShare_ = 0.0;
    std::uint64_t revision_ = 1;
};

} // namespace specimen
