#pragma once
// Pictures of the sample as a beam sees it. A view fixes everything the
// picture depends on; rendering a view is a pure function of the view, the
// sample's revision and the seed of the detector noise, so equal inputs give
// equal pictures on any thread.
//
// Speed: the sample is rasterised once per field of view into a texture of
// detector signal at a finer pitch than the picture (a tilted view's about as
// many texture pixels as picture pixels, taller than wide; kept while the view only
// pans within it; the two fields each beam saw last are kept, so going back
// to the previous magnification costs nothing); each frame then is one affine
// warp of the texture (a tilted view that shows height parallax warps the
// texture's signal as projected along the tilt, once a field and tilt; its
// first frame warps the ground whose rays meet only height 0 straight from
// the texture, and projects only the rest),
// a separable Gaussian blur for defocus and astigmatism, and noise taken from
// a precomputed field (a whole picture is warped, blurred and turned to grey
// band by band, its full-size signal never written out). A new field reuses the memory of the texture it
// replaces (buffers keep their capacity, so a field of another size touches
// no fresh pages; a field of a sample changed since gives way first) and
// clears in it only what that field drew: the flat ground between the
// structures does not change with the field of view, and most of a field is
// ground; a structure drawn again over the pixels where that field drew one
// of the same height and signal (a pad across a high magnification's field)
// leaves them as they are. Heights are read and slopes looked for only beside what was
// drawn. A field wholly inside one structure (a high magnification) is one
// signal all over: its picture is that signal and the noise, with no warp
// and no blur. The texture of a new magnification has no margin beyond the
// field (a wide one once the view pans off a field of its pitch), its pixels lie
// on a lattice fixed in the stage frame, and its structures are filled and
// its edges found on several cores.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/instrument/specimen/SpecimenModel.h"

namespace specimen
{

enum class Beam { Ion = 0, Electron = 1, Optical = 2, Argon = 3 };
inline constexpr int kBeamCount = 4;

// The detector channel a picture comes through: the secondary-electron
// detectors W (wide, beside the column: topography, bright edges) and R
// (close to the axis: material contrast, faint edges), or their sum.
enum class Detector { SedW = 0, SedR = 1, Add = 2 };

struct SpecimenView {
    Beam beam = Beam::Ion;
    double fieldOfViewUm = 62.5; // width of the picture at the specimen
    // How much farther the scan steps down than across (a column's scan
    // calibration may stretch one axis).
    double pixelAspect = 1.0;
    // Stage: the specimen point under the beam axis, micrometres; tilt of
    // the specimen against the beam (about the stage's x axis) and stage
    // rotation, degrees.
    double stageX = 0.0;
    double stageY = 0.0;
    double stageZ = 0.0; // height of the stage (the camera sees it)
    double tiltDeg = 0.0;
    double rotationDeg = 0.0;
    // Height of the surface under the beam axis above the beams' crossing
    // point (the sample's surface plane): a view tilted by t sees everything
    // moved along y as a raised point is, by that height times tan(t).
    double surfaceHeightUm = 0.0;
    double beamShiftXUm = 0.0;
    double beamShiftYUm = 0.0;
    double scanRotationDeg = 0.0;
    // Distance of the focal plane from the surface, and the difference of
    // the two astigmatic focal lines, micrometres; the beam's convergence
    // half-angle turns them into blur.
    double defocusUm = 0.0;
    double astigmatismUm = 0.0;
    double convergenceMrad = 1.0;
    // Detector: contrast 0..100 (50 gives the plain signal), brightness
    // -100..100 (0 centred).
    double contrast = 50.0;
    double brightness = 0.0;
    Detector detector = Detector::SedW;
    double dwellUs = 1.0; // shorter dwells are noisier
    double driftXUm = 0.0; // slow stage drift since it was switched on
    double driftYUm = 0.0;
};

// Detector signal of each material, 0..1, for the ion and the electron beam
// through the W detector; the R detector spreads the materials further apart.
[[nodiscard]] double MaterialSignal(Beam beam, Material m, Detector detector = Detector::SedW);

// Pixel of the picture -> specimen point: the affine map of a view for a
// picture of the given size, with the height taken as zero.
struct ViewGeometry {
    explicit ViewGeometry(const SpecimenView& view, cv::Size size);
    [[nodiscard]] cv::Point2d ToSpecimen(const cv::Point2d& pixel) const;
    [[nodiscard]] cv::Point2d ToPixel(const cv::Point2d& specimenPoint) const;
    double pixelUm = 0.0;
    // Stage-frame point = a * (u, v, 1) for picture pixel (u, v); the
    // specimen point is the stage-frame point turned by the stage rotation.
    cv::Matx23d toStageFrame;
    double rotationDeg = 0.0;
};

class SpecimenRenderer
{
public:
    explicit SpecimenRenderer(std::shared_ptr<const SpecimenModel> model);

    // An 8-bit grey picture of the view.
    [[nodiscard]] cv::Mat Render(const SpecimenView& view, cv::Size size, std::uint64_t seed);
    // The area (in its pixels) of the picture of the given size, exactly as
    // cropped from the whole picture, its noise included, at the cost of the
    // area and the blur's reach around it: a processing raster shows a small
    // area of a large field every frame. Empty when the area leaves the picture.
    [[nodiscard]] cv::Mat Render(const SpecimenView& view, cv::Size size, const cv::Rect& area, std::uint64_t seed);
    // A tilted view's heights: by default projected once a field and tilt
    // (a frame then costs what a level one does); with this set, each frame
    // marches every pixel's ray down the height map instead (several times
    // the cost: kept as the measure the projection is checked against).
    void SetRayMarch(bool on) { rayMarch_ = on; }
    // A tilted view lays out the sample beyond its field only as far as the
    // heights near it can shift into it; with this set, as far as the
    // tallest structure of any die could, whatever lies near (the same
    // picture at a higher cost: kept as the measure the near layout is
    // checked against).
    void SetWholeParallaxReach(bool on) { wholeParallaxReach_ = on; }
    // A tilted view's projection follows the rays once for each run of
    // columns that hold the same heights, and reads the maps along their
    // rows; with this set, it follows every column's rays down its column,
    // each column as far as the highest and lowest point of the whole field
    // reach, and projects all it lays out at once (the same picture at
    // about twice the cost of a first frame: kept as the measure the
    // projection is checked against). Set it before the first frame.
    void SetColumnByColumnProjection(bool on) { columnByColumn_ = on; }
    // The chamber camera's picture: the stage seen from the side, moving with Z.
    [[nodiscard]] static cv::Mat RenderCamera(double stageZUm, double tiltDeg, cv::Size size, std::uint64_t seed);

private:
    // The flat buffers a field's height and signal maps lie in (their
    // capacity may exceed them), passed on to the field that replaces it.
    // A new field's maps start clear (height 0, the substrate's signal):
    // rather than clear megabytes, the buffers keep track of what the last
    // drawing left, and only that is cleared again.
    struct MapStores {
        cv::Mat height;
        cv::Mat signal;
        // The first `clean` elements hold a clear field's values but for the
        // pixels in `dirty` (rects of a field `dirtyCols` wide).
        std::size_t clean = 0;
        float clearSignal = 0.0f;
        std::vector<cv::Rect> dirty;
        int dirtyCols = 0;
        // Set while a field is cleared: so much was drawn that the whole is
        // cleared rather than the drawn rects.
        bool clearAll = false;
        // The first `uniform` elements hold this height and signal (a field
        // wholly inside one structure, left as drawn): a field inside the
        // same structure again (a few magnification steps within one) need
        // not write them again.
        std::size_t uniform = 0;
        float uniformHeight = 0.0f;
        float uniformSignal = 0.0f;
        // The fills of the last drawing's structures that hold their
        // height and signal as drawn and shaded (their pixels a pixel or
        // more inside them: a slope or a rim brightens only beside their
        // edges), in a field `dirtyCols` wide: a structure drawn again over
        // them leaves them as they are.
        std::vector<SpecimenPatch::Fill> held;
        // The flat buffer of a tilted view's projection.
        cv::Mat projection;
    };
    // Whether the first rows x cols elements of the buffers can be brought
    // to a clear field (height 0, the given signal) by clearing what the
    // last drawing left; false when the drawing must clear them itself
    // (buffers made afresh, or clear in another beam's or detector's
    // signal). What lies beyond them is cleared at once; ClearRange then
    // clears the field's elements part by part (on several cores at once:
    // the parts must not overlap; it writes the buffers and only reads the
    // rest), each right before it is drawn in, but for the rects `kept` (of
    // a field dirtyCols wide), whose pixels the drawing leaves as they are.
    static bool PrepareClear(MapStores& stores, int rows, int cols, float clearSignal);
    static void ClearRange(
        MapStores& stores, std::size_t from, std::size_t to, const std::vector<cv::Rect>* kept = nullptr);
    // The texture's signal seen under the tilt of tangent tanT, over `rect`
    // of the texture's pixels: for each flat point of the lattice, the signal
    // of the surface point its ray meets first.
    struct Projection {
        cv::Mat signal;
        cv::Mat store; // the flat buffer the signal lies in (kept for the next)
        cv::Rect rect;
        // The part of rect projected so far (the rest is projected as
        // frames come to read it).
        cv::Rect done;
        // Only what a first frame's cells read was projected (in `done`,
        // but not all of it): the next frame projects its own anew.
        bool partial = false;
        double tanT = 0.0;
    };
    struct Texture {
        cv::Mat signal; // CV_32F detector signal
        cv::Mat height; // CV_32F micrometres
        MapStores stores;
        cv::Point2d origin; // stage-frame point of the texture's top-left corner
        double pixelUm = 0.0; // the pixels' width
        double pixelUmY = 0.0; // their height (more than the width under a tilt)
        double margin = 0.0; // share of the field's width added on each side
        double rotationDeg = 0.0;
        std::uint64_t revision = 0;
        Beam beam = Beam::Ion;
        Detector detector = Detector::SedW;
        // Laid out for a part of a field (a processing area's frame): it
        // says nothing of how the whole field is looked at.
        bool part = false;
        // A field wholly inside one structure: one height and one signal
        // all over, which every picture of it shows (warped, blurred or seen
        // under a tilt, a uniform map stays uniform) but for the noise.
        bool uniform = false;
        float uniformSignal = 0.0f;
        float maxAbsHeight = 0.0f;
        double minHeight = 0.0;
        double maxHeight = 0.0;
        // The least and greatest height of each square tile of the maps (with
        // its one-pixel surround), CV_32F: a tilted view projects (or marches
        // its rays) only through the heights within their reach.
        cv::Mat tileLow;
        cv::Mat tileHigh;
        // The signal as a tilted view sees it, over the part of the texture
        // the frames of the field read (see Projected): made by the first
        // frame of a tilt, kept while the tilt stays and the frames read
        // within it. The field owns it and projects more into it as frames
        // come to read beyond what is done (under the mutex); the frames
        // hold it read-only and read only what was done for them.
        mutable std::mutex projectionMutex;
        mutable std::shared_ptr<Projection> projection;
        // The buffer the first projection takes (the field's it replaced).
        mutable cv::Mat projectionSpare;
    };
    // Whether a frame of the field has projected its heights under this tilt.
    static bool Projecting(const Texture& t, double tanT);
    // The projection of at least the texture pixels `needed` (kept from an
    // earlier frame of the field when it holds them). With `only`, a new
    // projection holds just the pixels of those rects within `needed` (and
    // the rest of the blocks they touch).
    static std::shared_ptr<const Projection> Projected(const Texture& t, double tanT, const cv::Rect& needed,
        bool columnByColumn, const std::vector<cv::Rect>* only = nullptr);
    // The texture of the picture pixels shown (the whole picture, or a part of it).
    std::shared_ptr<const Texture> TextureFor(
        const SpecimenView& view, const ViewGeometry& g, const cv::Rect& shown, bool part);

    static constexpr int kFieldsPerBeam = 2;
    struct Cached {
        // Handed to the frames as read-only; the cache alone takes its
        // buffers back when no frame holds it any more.
        std::shared_ptr<Texture> texture;
        std::uint64_t used = 0;
    };
    // The steps of TextureFor: the field's pitch and area; the kept field
    // that holds it, or else the margin of a new one and the buffers of the
    // field it replaces (whose place Victim gives, mutex_ held); the new
    // field laid out, drawn, and shaded.
    struct FieldPlan;
    [[nodiscard]] FieldPlan PlanField(
        const SpecimenView& view, const ViewGeometry& g, const cv::Rect& shown, bool part) const;
    Cached& Victim(int slot, std::uint64_t revision);
    std::shared_ptr<const Texture> KeptOrReplaced(
        const FieldPlan& plan, double& margin, MapStores& stores, cv::Mat& materialStore);
    static std::shared_ptr<Texture> LaidOut(
        const FieldPlan& plan, double margin, const SpecimenView& view, cv::Size& size);
    void DrawField(Texture& texture, cv::Size size, const FieldPlan& plan, const SpecimenView& view,
        MapStores& stores, cv::Mat& materialStore, SpecimenPatch& patch) const;
    static void ShadeField(
        Texture& texture, const FieldPlan& plan, const SpecimenView& view, MapStores& stores, SpecimenPatch& patch);
    std::shared_ptr<const SpecimenModel> model_;
    std::mutex mutex_;
    std::array<std::array<Cached, kFieldsPerBeam>, kBeamCount> cache_;
    std::uint64_t useClock_ = 0;
    cv::Mat spareMaterial_; // flat buffer of the material map
    bool rayMarch_ = false;
    bool wholeParallaxReach_ = false;
    bool columnByColumn_ = false;
};

} // namespace specimen
