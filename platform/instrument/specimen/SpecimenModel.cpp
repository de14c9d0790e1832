#include "platform/instrument/specimen/SpecimenModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/instrument/specimen/ParallelBands.h"
#include "platform/instrument/specimen/WarpPart.h"

namespace specimen
{

namespace
{

// Sub-pixel precision of polygon filling: 1/256 of a pixel.
constexpr int kShift = 8;

std::vector<DieFeature> MakeDieFeatures()
{
    std::vector<DieFeature> f;
    auto add = [&](const std::string& name, double cx, double cy, double w, double h, double height = kFilmThickness,
                   Material m = Material::Film) {
        f.push_back({ name, cv::Rect2d(cx - w / 2.0, cy - h / 2.0, w, h), height, m });
    };
    // Alignment cross at the die centre.
    add("CrossH", 0.0, 0.0, 40.0, 4.0);
    add("CrossV", 0.0, 12.0, 4.0, 20.0);
    add("CrossV2", 0.0, -12.0, 4.0, 20.0);
    // Corner marks (L shapes) near the die corners.
    for (int sx : { -1, 1 })
        for (int sy : { -1, 1 }) {
            const std::string corner = std::string(sy > 0 ? "Top" : "Bottom") + (sx > 0 ? "Right" : "Left");
            add("Corner" + corner + "H", sx * 100.0, sy * 105.0, 12.0, 2.0);
            add("Corner" + corner + "V", sx * 105.0, sy * 99.0, 2.0, 10.0);
        }
    // Squares of known sizes in a row above the cross.
    add("Square1", 8.0, 65.0, 1.0, 1.0);
    add("Square3", 18.0, 65.0, 3.0, 3.0);
    add("Square10", 35.0, 65.0, 10.0, 10.0);
    add("Square30", 70.0, 65.0, 30.0, 30.0);
    // Line gratings below the cross: three lines of each width, spaces equal to the width.
    double x = -95.0;
    for (double w : { 0.5, 1.0, 2.0, 5.0 }) {
        for (int i = 0; i < 3; ++i)
            add("Line" + std::to_string(static_cast<int>(w * 10.0)) + "_" + std::to_string(i),
                x + w / 2.0 + 2.0 * w * i, -70.0, w, 20.0);
        x += 6.0 * w + 6.0;
    }
    // A tall pad and, level with it, a flat bar: the pad's step shows parallax.
    add("Pad", -70.0, 60.0, 20.0, 20.0, kPadHeight, Material::Pad);
    add("PadReference", -40.0, 60.0, 4.0, 20.0);
    return f;
}

// The frame (patch) position of a specimen point.
cv::Point2d ToFrame(const cv::Point2d& p, double c, double s)
{
    // The specimen point is the frame point turned by the rotation; go back.
    return { c * p.x + s * p.y, -s * p.x + c * p.y };
}

// The polygon (in the filler's fixed point) whose fill takes in the pixels
// whose centres lie in the rectangle.
std::array<cv::Point, 4> PolygonOf(
    const cv::Rect2d& whole, const cv::Point2d& origin, double pixel, double pixelY, double c, double s)
{
    // The filler takes in every pixel a boundary touches: half a pixel less
    // on each side gives the pixels whose centres lie inside. (Pixels taller
    // than wide, a tilted view's, lie along the specimen's axes unturned:
    // the inset across is half a pixel's width, down half its height.)
    const double insetX = std::min(pixel / 2.0, whole.width / 2.0 - 1e-9);
    const double insetY = std::min(pixelY / 2.0, whole.height / 2.0 - 1e-9);
    const double inset = std::min(insetX, insetY);
    const bool square = pixel == pixelY;
    const double ix = square ? inset : insetX;
    const double iy = square ? inset : insetY;
    const cv::Rect2d r(whole.x + ix, whole.y + iy, whole.width - 2 * ix, whole.height - 2 * iy);
    const std::array<cv::Point2d, 4> corners = { cv::Point2d(r.x, r.y), cv::Point2d(r.x + r.width, r.y),
        cv::Point2d(r.x + r.width, r.y + r.height), cv::Point2d(r.x, r.y + r.height) };
    std::array<cv::Point, 4> pts;
    const double scale = static_cast<double>(1 << kShift);
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2d f = ToFrame(corners[i], c, s);
        // Pixel centres sit at integer positions for the polygon filler.
        const double col = (f.x - origin.x) / pixel - 0.5;
        const double row = (origin.y - f.y) / pixelY - 0.5;
        pts[i] = cv::Point(static_cast<int>(std::lround(col * scale)), static_cast<int>(std::lround(row * scale)));
    }
    return pts;
}

// The pixels a polygon's fill can touch (a pixel beyond its corners each
// way), not cut to the map.
cv::Rect ReachOf(const std::array<cv::Point, 4>& pts)
{
    int x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const cv::Point& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return { cv::Point((x0 >> kShift) - 1, (y0 >> kShift) - 1), cv::Point((x1 >> kShift) + 2, (y1 >> kShift) + 2) };
}

void FillRect(cv::Mat& m, const cv::Rect2d& whole, const cv::Point2d& origin, double pixel, double pixelY, double c,
    double s, const cv::Scalar& value)
{
    const std::array<cv::Point, 4> pts = PolygonOf(whole, origin, pixel, pixelY, c, s);
    cv::fillConvexPoly(m, pts.data(), 4, value, cv::LINE_8, kShift);
}

// Where a change map of `pixels` lands on the patch: the warp from the
// patch's pixels to the map's, counted from the corner of the map's whole
// reach on the patch, and the part of that reach the patch holds (empty:
// none of it).
struct ChangePlace {
    cv::Matx23d m;
    cv::Rect reach;
    cv::Rect roi;
};

ChangePlace PlaceOf(const SpecimenPatch& patch, cv::Size pixels, const cv::Matx23d& toSpecimen,
    const cv::Point2d& origin, double pixel, double pixelY, double c, double s)
{
    // Patch pixel (col, row) -> specimen point.
    const cv::Matx33d fromPatch(c * pixel, s * pixelY, c * (origin.x + 0.5 * pixel) - s * (origin.y - 0.5 * pixelY),
        s * pixel, -c * pixelY, s * (origin.x + 0.5 * pixel) + c * (origin.y - 0.5 * pixelY), 0, 0, 1);
    const cv::Matx33d a(toSpecimen(0, 0), toSpecimen(0, 1), toSpecimen(0, 2), toSpecimen(1, 0), toSpecimen(1, 1),
        toSpecimen(1, 2), 0, 0, 1);
    const cv::Matx33d patchToMap = a.inv() * fromPatch;
    const cv::Matx33d mapToPatch = patchToMap.inv();
    double minC = 1e300, maxC = -1e300, minR = 1e300, maxR = -1e300;
    for (const cv::Point2d& q : { cv::Point2d(-1, -1), cv::Point2d(pixels.width, -1), cv::Point2d(-1, pixels.height),
             cv::Point2d(pixels.width, pixels.height) }) {
        const cv::Vec3d p = mapToPatch * cv::Vec3d(q.x, q.y, 1.0);
        minC = std::min(minC, p[0]);
        maxC = std::max(maxC, p[0]);
        minR = std::min(minR, p[1]);
        maxR = std::max(maxR, p[1]);
    }
    const cv::Rect whole(0, 0, patch.height.cols, patch.height.rows);
    ChangePlace place;
    place.reach = cv::Rect(cv::Point(static_cast<int>(std::floor(minC)) - 1, static_cast<int>(std::floor(minR)) - 1),
        cv::Point(static_cast<int>(std::ceil(maxC)) + 2, static_cast<int>(std::ceil(maxR)) + 2));
    place.roi = place.reach & whole;
    // The warp's pixels are counted from the corner of the map's whole reach,
    // whether the patch holds all of it or not: a patch laid out over
    // another part of the lattice gets the same change on the same pixels.
    const cv::Rect& reach = place.reach;
    place.m = cv::Matx23d(patchToMap(0, 0), patchToMap(0, 1),
        patchToMap(0, 0) * reach.x + patchToMap(0, 1) * reach.y + patchToMap(0, 2), patchToMap(1, 0),
        patchToMap(1, 1), patchToMap(1, 0) * reach.x + patchToMap(1, 1) * reach.y + patchToMap(1, 2));
    return place;
}

// Adds (deposit) or takes away (mill) a change map on the patch, only over
// the part of the patch the map reaches.
void ApplyMap(SpecimenPatch& patch, const cv::Mat& map, const cv::Matx23d& toSpecimen, bool deposit,
    const cv::Point2d& origin, double pixel, double pixelY, double c, double s)
{
    const ChangePlace place = PlaceOf(patch, map.size(), toSpecimen, origin, pixel, pixelY, c, s);
    const cv::Rect& roi = place.roi;
    const cv::Rect& reach = place.reach;
    if (roi.empty())
        return;
    // The change goes to a buffer of the thread: a processing scan changes
    // the sample every frame, and a fresh map each time costs fresh pages.
    thread_local cv::Mat changeStore;
    cv::Mat change = ShapedIn(changeStore, roi.height, roi.width, CV_32F);
    if (roi == reach)
        cv::warpAffine(map, change, cv::Mat(place.m), roi.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
            cv::BORDER_CONSTANT, cv::Scalar(0));
    else
        WarpAffinePart(
            map, change, place.m, roi - reach.tl(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat height = patch.height(roi);
    if (deposit) {
        height += change;
        // Where at least a nanometre grew, the deposit is what the beam sees.
        patch.material(roi).setTo(static_cast<int>(Material::Deposit), change > 1e-3f);
    } else {
        height -= change;
    }
}

// The codes of the even changes drawn last (see UniformWarp), by where they
// land: a raster's dose grows every frame, and each time the field that
// shows it is drawn again at the same place; its warp is then a look-up.
// A few are kept: a field and its neighbour magnification, each with the
// rasters of the pictures and areas scanned in it.
class UniformWarps
{
public:
    std::shared_ptr<const UniformWarp> Of(cv::Size pixels, const cv::Matx23d& m, const cv::Rect& part)
    {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_)
            if (e.pixels == pixels && e.m == m && e.part == part) {
                e.used = ++clock_;
                return e.warp;
            }
        Entry* place = nullptr;
        cv::Mat store;
        if (entries_.size() < kKept) {
            place = &entries_.emplace_back();
        } else {
            place = &entries_.front();
            for (Entry& e : entries_)
                if (e.used < place->used)
                    place = &e;
            // The codes it gives way to take its memory when no drawing holds it.
            if (place->warp.use_count() == 1)
                store = place->warp->Codes();
            place->warp.reset();
        }
        auto warp = std::make_shared<const UniformWarp>(pixels, m, part, store);
        *place = { pixels, m, part, warp, ++clock_ };
        return warp;
    }

private:
    static constexpr std::size_t kKept = 8;
    struct Entry {
        cv::Size pixels;
        cv::Matx23d m;
        cv::Rect part;
        std::shared_ptr<const UniformWarp> warp;
        std::uint64_t used = 0;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
};

UniformWarps& UniformWarpsKept()
{
    static UniformWarps kept;
    return kept;
}

// ApplyMap of a map of `pixels` that holds one amount everywhere, pixel for
// pixel, its warp looked up by code: where it lands on a patch, and its
// sample of each code.
struct EvenChange {
    cv::Rect roi;
    std::shared_ptr<const UniformWarp> warp;
    std::vector<float> values;
    bool deposit = false;
    // A warp kept by row and column gives each row one of a few rows of
    // samples (as many as the row's parts of the codes it meets): each
    // such row looked up once, and the roi's rows' (by rowOf) taken from
    // them. Empty when the roi has too few rows to pay for it.
    std::vector<float> rows;
    std::vector<int> rowOf;
};

EvenChange EvenChangeOf(const SpecimenPatch& patch, cv::Size pixels, double amount, const cv::Matx23d& toSpecimen,
    bool deposit, const cv::Point2d& origin, double pixel, double pixelY, double c, double s)
{
    const ChangePlace place = PlaceOf(patch, pixels, toSpecimen, origin, pixel, pixelY, c, s);
    EvenChange change;
    change.roi = place.roi;
    change.deposit = deposit;
    if (place.roi.empty())
        return change;
    change.warp = UniformWarpsKept().Of(pixels, place.m, place.roi - place.reach.tl());
    change.values = UniformWarp::Values(static_cast<float>(amount));
    if (deposit || !change.warp->Codes().empty())
        return change;
    // A row's part of a code is its place down and its cut down, at bit 5
    // and above: at most a few hundred of them.
    const cv::Rect& roi = change.roi;
    std::array<int, 1 << 11> kept;
    kept.fill(-1);
    std::vector<int> firsts;
    change.rowOf.resize(static_cast<size_t>(roi.height));
    for (int r = 0; r < roi.height; ++r) {
        int& k = kept[static_cast<size_t>(change.warp->Row(r).first >> cv::INTER_BITS)];
        if (k < 0) {
            k = static_cast<int>(firsts.size());
            firsts.push_back(r);
        }
        change.rowOf[static_cast<size_t>(r)] = k;
    }
    if (4 * firsts.size() > static_cast<size_t>(roi.height)) {
        change.rowOf.clear();
        return change;
    }
    change.rows.resize(firsts.size() * static_cast<size_t>(roi.width));
    for (size_t k = 0; k < firsts.size(); ++k) {
        const auto [first, code] = change.warp->Row(firsts[k]);
        const float* value = change.values.data() + first;
        float* out = change.rows.data() + k * static_cast<size_t>(roi.width);
        for (int i = 0; i < roi.width; ++i)
            out[i] = value[code[i]];
    }
    return change;
}

// The change on one row of the patch (each row alone: the rows of a band
// take their change and then their layers while in the cache).
void ApplyEvenRow(SpecimenPatch& patch, const EvenChange& change, int row)
{
    const cv::Rect& roi = change.roi;
    if (row < roi.y || row >= roi.y + roi.height)
        return;
    // The row's width and pointers held apart from the maps they write, so
    // that the loops neither read them again after every store nor check
    // the rows for overlap.
    const int width = roi.width;
    float* __restrict h = patch.height.ptr<float>(row) + roi.x;
    if (!change.deposit && !change.rowOf.empty()) {
        const float* __restrict v = change.rows.data()
            + static_cast<size_t>(change.rowOf[static_cast<size_t>(row - roi.y)]) * static_cast<size_t>(width);
        int i = 0;
#if CV_SIMD
        for (; i + cv::v_float32::nlanes <= width; i += cv::v_float32::nlanes)
            cv::v_store(h + i, cv::vx_load(h + i) - cv::vx_load(v + i));
#endif
        for (; i < width; ++i)
            h[i] -= v[i];
        return;
    }
    const auto [first, codes] = change.warp->Row(row - roi.y);
    const float* __restrict value = change.values.data() + first;
    const ushort* __restrict code = codes;
    if (!change.deposit) {
        for (int i = 0; i < width; ++i)
            h[i] -= value[code[i]];
        return;
    }
    uchar* __restrict m = patch.material.ptr<uchar>(row) + roi.x;
    for (int i = 0; i < width; ++i) {
        const float v = value[code[i]];
        h[i] += v;
        // Where at least a nanometre grew, the deposit is what the beam sees.
        if (v > 1e-3f)
            m[i] = static_cast<uchar>(Material::Deposit);
    }
}

void ApplyUniform(SpecimenPatch& patch, cv::Size pixels, double amount, const cv::Matx23d& toSpecimen, bool deposit,
    const cv::Point2d& origin, double pixel, double pixelY, double c, double s)
{
    const EvenChange change = EvenChangeOf(patch, pixels, amount, toSpecimen, deposit, origin, pixel, pixelY, c, s);
    if (change.roi.empty())
        return;
    ForBands(change.roi.height, 1.0 * change.roi.width, [&](const cv::Range& range) {
        for (int r = range.start; r < range.end; ++r)
            ApplyEvenRow(patch, change, change.roi.y + r);
    });
}

// Where a row went below the original surface (columns from col0 to col1,
// not included), the material of the layer at that depth shows; a burn and
// a deposit stay. With sig, whose pixels hold the signal (lut) of the
// material they held so far, the pixels whose material changed take their
// new material's: a hole's floor and its surround mostly keep theirs.
void LayerRow(const float* h, uchar* m, int col0, int col1, float* sig = nullptr, const float* lut = nullptr)
{
    constexpr uchar kSubstrate = static_cast<uchar>(Material::Substrate);
    constexpr uchar kBuried = static_cast<uchar>(Material::Buried);
    constexpr uchar kBurn = static_cast<uchar>(Material::Burn);
    constexpr uchar kDeposit = static_cast<uchar>(Material::Deposit);
    constexpr float kBelow = -1e-4f;
    constexpr float kTop = static_cast<float>(kBuriedTop);
    constexpr float kBottom = static_cast<float>(kBuriedBottom);
    int i = col0;
#if CV_SIMD
    // The same tests on a vector of materials at once, each height's tests
    // narrowed to a byte (the rows of a milled field are half hole, half
    // surface: no branches).
    static_assert(kSubstrate == 0);
    constexpr int kFloats = cv::v_float32::nlanes;
    constexpr int kBytes = cv::v_uint8::nlanes;
    const cv::v_float32 below = cv::vx_setall_f32(kBelow);
    const cv::v_float32 top = cv::vx_setall_f32(kTop);
    const cv::v_float32 bottom = cv::vx_setall_f32(kBottom);
    const cv::v_uint8 burn = cv::vx_setall_u8(kBurn);
    const cv::v_uint8 deposit = cv::vx_setall_u8(kDeposit);
    const cv::v_uint8 buried = cv::vx_setall_u8(kBuried);
    const auto bytes = [](const cv::v_float32 (&q)[4]) {
        const cv::v_int16 lo = cv::v_pack(cv::v_reinterpret_as_s32(q[0]), cv::v_reinterpret_as_s32(q[1]));
        const cv::v_int16 hi = cv::v_pack(cv::v_reinterpret_as_s32(q[2]), cv::v_reinterpret_as_s32(q[3]));
        return cv::v_reinterpret_as_u8(cv::v_pack(lo, hi));
    };
    for (; i + kBytes <= col1; i += kBytes) {
        cv::v_float32 under[4], inLayer[4];
        for (int k = 0; k < 4; ++k) {
            const cv::v_float32 v = cv::vx_load(h + i + k * kFloats);
            under[k] = v < below;
            inLayer[k] = (v < top) & (v >= bottom);
        }
        const cv::v_uint8 mi = cv::vx_load(m + i);
        const cv::v_uint8 keep = ~bytes(under) | (mi == burn) | (mi == deposit);
        const cv::v_uint8 mo = cv::v_select(keep, mi, bytes(inLayer) & buried);
        cv::v_store(m + i, mo);
        if (sig && cv::v_check_any(mo != mi))
            for (int k = i; k < i + kBytes; ++k)
                sig[k] = lut[m[k]];
    }
#endif
    for (; i < col1; ++i) {
        // Without branches: the rows of a milled field are half hole, half surface.
        const float hi = h[i];
        const uchar mi = m[i];
        const bool keep = !(hi < kBelow) | (mi == kBurn) | (mi == kDeposit);
        const uchar layer = (hi < kTop) & (hi >= kBottom) ? kBuried : kSubstrate;
        m[i] = keep ? mi : layer;
        if (sig)
            sig[i] = lut[m[i]];
    }
}

// Deeper than this below the original surface counts as milled on either side of a wall.
constexpr float kWallMilledUm = -0.05f;

// The first column of a row from `from` to `to` (not included) whose
// pixel is milled (or, with milled false, is not), else `to`.
int FirstMilled(const float* h, int from, int to, bool milled)
{
    int c = from;
#if CV_SIMD
    constexpr int kLanes = cv::v_float32::nlanes;
    const cv::v_float32 deep = cv::vx_setall_f32(kWallMilledUm);
    // Four vectors a test while none holds what is looked for (most of a
    // row is one or the other), then the vector that holds it.
    for (; c + 4 * kLanes <= to; c += 4 * kLanes) {
        const cv::v_float32 in0 = cv::vx_load(h + c) < deep;
        const cv::v_float32 in1 = cv::vx_load(h + c + kLanes) < deep;
        const cv::v_float32 in2 = cv::vx_load(h + c + 2 * kLanes) < deep;
        const cv::v_float32 in3 = cv::vx_load(h + c + 3 * kLanes) < deep;
        if (milled ? cv::v_check_any((in0 | in1) | (in2 | in3)) : !cv::v_check_all((in0 & in1) & (in2 & in3)))
            break;
    }
    for (; c + kLanes <= to; c += kLanes) {
        const cv::v_float32 in = cv::vx_load(h + c) < deep;
        if (milled ? cv::v_check_any(in) : !cv::v_check_all(in))
            break;
    }
#endif
    for (; c < to; ++c)
        if ((h[c] < kWallMilledUm) == milled)
            return c;
    return to;
}

// Scales the signal of each surface pixel of the region by its wall's
// thickness (along rows and along columns, the thinner) over kWallFullUm,
// where milled pixels bound it on both sides within that thickness (pixels
// pixelUm wide and pixelUmY high).
void DimThinWalls(SpecimenPatch& patch, double pixelUm, double pixelUmY, const cv::Rect& region)
{
    const int maxRun = static_cast<int>(std::floor(kWallFullUm / pixelUm));
    const int maxRunDown = static_cast<int>(std::floor(kWallFullUm / pixelUmY));
    if ((maxRun < 1 && maxRunDown < 1) || region.empty())
        return;
    // The factors go to a buffer of the thread (a field's region is
    // megabytes) that is kept at one between walks: a walk sets only the
    // walls' pixels and brings them back to one as it uses them, rather
    // than fill megabytes and multiply the whole signal by them. The columns
    // are walked together row by row, each with the row of its last milled
    // pixel: a walk down each column in turn would read the heights a whole
    // row apart.
    thread_local cv::Mat factorStore;
    thread_local std::size_t onesUpTo = 0;
    const uchar* before = factorStore.data;
    cv::Mat factor = ShapedIn(factorStore, region.height, region.width, CV_32F);
    if (factorStore.data != before)
        onesUpTo = 0;
    const std::size_t count = factor.total();
    if (onesUpTo < count) {
        float* flat = factorStore.ptr<float>();
        std::fill(flat + onesUpTo, flat + count, 1.0f);
        onesUpTo = count;
    }
    const auto wall = [&](int length) { return static_cast<float>(length * pixelUm / kWallFullUm); };
    const auto wallDown = [&](int length) { return static_cast<float>(length * pixelUmY / kWallFullUm); };
    // The walls found: along a row (row, first and last column, not
    // included) and down a column (column, first and last row). The lists
    // stay with the thread: a field of gratings holds thousands. (Each use
    // of a variable of the thread is a call in a shared library: the walk
    // reaches them through references taken once.)
    struct Run {
        int line, from, to;
    };
    thread_local std::vector<Run> acrossStore, downStore;
    thread_local std::vector<int> lastMilledStore;
    std::vector<Run>& across = acrossStore;
    std::vector<Run>& down = downStore;
    across.clear();
    down.clear();
    lastMilledStore.assign(static_cast<size_t>(region.width), -1);
    int* lastMilledRow = lastMilledStore.data();
    // The milled pixels of a row come in runs: a wall along the row can end
    // only where a run starts, and within a run each column's pixel above
    // was milled too (no wall) unless a test of the run's columns says
    // otherwise.
    for (int r = 0; r < region.height; ++r) {
        const float* h = patch.height.ptr<float>(region.y + r) + region.x;
        float* out = factor.ptr<float>(r);
        int lastMilledCol = -1;
        // A column's last milled row within reach of a wall down to this row.
        const int nearest = std::max(0, r - 1 - maxRunDown);
        const int farthest = r - 2;
        for (int c = FirstMilled(h, 0, region.width, true); c < region.width;
             c = FirstMilled(h, c, region.width, true)) {
            const int end = FirstMilled(h, c + 1, region.width, false);
            // A wall bounded by milled pixels on both sides of the line, as
            // thin as or thinner than the full thickness.
            const int width = c - lastMilledCol - 1;
            if (lastMilledCol >= 0 && width > 0 && width <= maxRun) {
                across.push_back({ r, lastMilledCol + 1, c });
                const float f = wall(width);
                for (int k = lastMilledCol + 1; k < c; ++k)
                    out[k] = std::min(out[k], f);
            }
            lastMilledCol = end - 1;
            bool walls = false;
            if (farthest >= nearest) {
                int k = c;
#if CV_SIMD
                const cv::v_int32 lo = cv::vx_setall_s32(nearest);
                const cv::v_int32 hi = cv::vx_setall_s32(farthest);
                cv::v_int32 any = cv::vx_setzero_s32();
                for (; k + cv::v_int32::nlanes <= end; k += cv::v_int32::nlanes) {
                    const cv::v_int32 above = cv::vx_load(lastMilledRow + k);
                    any = any | ((above >= lo) & (above <= hi));
                }
                walls = cv::v_check_any(any);
#endif
                for (; k < end; ++k)
                    walls |= lastMilledRow[k] >= nearest && lastMilledRow[k] <= farthest;
            }
            for (int k = c; walls && k < end; ++k) {
                const int above = lastMilledRow[k];
                const int height = r - above - 1;
                if (above >= 0 && height > 0 && height <= maxRunDown) {
                    down.push_back({ k, above + 1, r });
                    const float f = wallDown(height);
                    for (int j = above + 1; j < r; ++j)
                        factor.at<float>(j, k) = std::min(factor.at<float>(j, k), f);
                }
            }
            std::fill(lastMilledRow + c, lastMilledRow + end, r);
            c = end;
        }
    }
    // Each wall pixel's signal times its factor once (the factor is one
    // again after it, and a signal times one is itself); elsewhere the
    // factor is one.
    cv::Mat signal = patch.signal(region);
    const auto dim = [&](int r, int c) {
        float& f = factor.at<float>(r, c);
        signal.at<float>(r, c) *= f;
        f = 1.0f;
    };
    for (const Run& w : across)
        for (int c = w.from; c < w.to; ++c)
            dim(w.line, c);
    for (const Run& w : down)
        for (int r = w.from; r < w.to; ++r)
            dim(r, w.line);
}

// The wafer's inside test in a frame whose x points towards the mark: the
// point's offset from the centre is q, (mx, my) the mark's direction.
struct OutlineTest {
    explicit OutlineTest(const WaferOutline& w, double markDeg)
        : radius(w.diameterUm / 2.0)
        , mark(w.mark)
        , mx(std::cos(markDeg * kDegToRad))
        , my(std::sin(markDeg * kDegToRad))
        , flat(w.FlatDistanceUm())
        , notchApex(radius - w.notchDepthUm)
    {
    }
    [[nodiscard]] bool Inside(double qx, double qy, double shrink = 0.0) const
    {
        const double r = radius - shrink;
        if (qx * qx + qy * qy > r * r)
            return false;
        const double u = qx * mx + qy * my;
        switch (mark) {
        case OrientMark::Flat:
            return u <= flat - shrink;
        case OrientMark::Notch:
            return !(std::fabs(-qx * my + qy * mx) < u - notchApex);
        default:
            return true;
        }
    }
    // The radius of a disc about the centre that lies wholly on the wafer.
    [[nodiscard]] double InnerRadius() const
    {
        switch (mark) {
        case OrientMark::Flat:
            return std::min(radius, flat);
        case OrientMark::Notch:
            return notchApex;
        default:
            return radius;
        }
    }
    double radius;
    OrientMark mark;
    double mx;
    double my;
    double flat;
    double notchApex;
};

// Marks the patch pixels that lie off the wafer: the holder shows there.
// Nothing is done for a patch wholly on the wafer.
cv::Mat OffWaferMask(
    const WaferOutline& w, const cv::Point2d& origin, cv::Size size, double pixel, double pixelY, double c, double s)
{
    const OutlineTest test(w, w.markDirectionDeg + w.turnDeg);
    double farthest = 0.0;
    for (const cv::Point2d& f : { origin, cv::Point2d(origin.x + size.width * pixel, origin.y),
             cv::Point2d(origin.x, origin.y - size.height * pixelY),
             cv::Point2d(origin.x + size.width * pixel, origin.y - size.height * pixelY) }) {
        const cv::Point2d p(c * f.x - s * f.y, s * f.x + c * f.y);
        farthest = std::max(farthest, std::hypot(p.x - w.centreUm.x, p.y - w.centreUm.y));
    }
    if (farthest < test.InnerRadius())
        return {};
    cv::Mat off(size, CV_8U);
    // A field at low magnification is megapixels, and the test of every
    // pixel dominated its drawing. Each row is a line: beyond the disc's
    // chord on it (widened by two pixels, far more than any rounding) every
    // pixel is off the wafer. A wafer with a flat or without a mark is
    // convex, so between two pixels on it every pixel is on it: along the
    // chord only the spans between samples that differ, or both lie off,
    // are tested pixel by pixel. A notch makes the wafer concave: its chord
    // is tested pixel by pixel.
    constexpr int kSampleStep = 32;
    const bool convex = w.mark != OrientMark::Notch;
    const double reach = test.radius + 2.0 * std::max(pixel, pixelY);
    ForBands(size.height, size.width, [&](const cv::Range& range) {
        for (int r = range.start; r < range.end; ++r) {
            uchar* row = off.ptr<uchar>(r);
            const double fy = origin.y - (r + 0.5) * pixelY;
            const auto inside = [&](int col) {
                const double fx = origin.x + (col + 0.5) * pixel;
                const double qx = c * fx - s * fy - w.centreUm.x;
                const double qy = s * fx + c * fy - w.centreUm.y;
                return test.Inside(qx, qy);
            };
            // q(col) = a + col * b, |b| = pixel.
            const double ax = c * (origin.x + 0.5 * pixel) - s * fy - w.centreUm.x;
            const double ay = s * (origin.x + 0.5 * pixel) + c * fy - w.centreUm.y;
            const double bx = c * pixel, by = s * pixel;
            const double ab = ax * bx + ay * by;
            const double pp = pixel * pixel;
            const double disc = ab * ab - pp * (ax * ax + ay * ay - reach * reach);
            int first = size.width, last = 0; // the chord's columns [first, last)
            if (disc >= 0.0) {
                const double root = std::sqrt(disc);
                first = static_cast<int>(std::clamp(std::floor((-ab - root) / pp), 0.0, 1.0 * size.width));
                last = static_cast<int>(std::clamp(std::ceil((-ab + root) / pp) + 1.0, 0.0, 1.0 * size.width));
            }
            if (last <= first) {
                std::memset(row, 255, static_cast<size_t>(size.width));
                continue;
            }
            std::memset(row, 255, static_cast<size_t>(first));
            std::memset(row + last, 255, static_cast<size_t>(size.width - last));
            if (!convex) {
                for (int col = first; col < last; ++col)
                    row[col] = inside(col) ? 0 : 255;
                continue;
            }
            int a = first;
            bool aIn = inside(a);
            row[a] = aIn ? 0 : 255;
            while (a < last - 1) {
                const int b = std::min(last - 1, a + kSampleStep);
                const bool bIn = inside(b);
                row[b] = bIn ? 0 : 255;
                if (aIn && bIn)
                    std::memset(row + a + 1, 0, static_cast<size_t>(b - a - 1));
                else
                    for (int col = a + 1; col < b; ++col)
                        row[col] = inside(col) ? 0 : 255;
                a = b;
                aIn = bIn;
            }
        }
    });
    return off;
}

} // namespace

// The filler takes in the rows from the top edge's rounded row to
// the one above the bottom edge's, and the columns between both sides'
// rounded columns, then draws the outline, whose lines are cut at the map's
// edges before they are rounded: the bottom row (or a rectangle's only row)
// is filled only when a line that reaches it lies (in part) on the map.
// Filling this rectangle straight gives the same pixels in bands of rows
// on several cores, where the filler, given a band, would cut its lines at
// the band's edges.
cv::Rect FilledPixelsOfRect(const std::array<cv::Point, 4>& q, int shift, cv::Size size)
{
    const auto least = [&](int cv::Point::*axis) { return std::min({ q[0].*axis, q[1].*axis, q[2].*axis, q[3].*axis }); };
    const auto most = [&](int cv::Point::*axis) { return std::max({ q[0].*axis, q[1].*axis, q[2].*axis, q[3].*axis }); };
    const long long x0 = least(&cv::Point::x), x1 = most(&cv::Point::x);
    const long long y0 = least(&cv::Point::y), y1 = most(&cv::Point::y);
    const long long half = shift > 0 ? 1LL << (shift - 1) : 0;
    const auto round = [&](long long v) { return (v + half) >> shift; };
    const long long lastX = (static_cast<long long>(size.width) << shift) - 1;
    const long long lastY = (static_cast<long long>(size.height) << shift) - 1;
    long long row0 = std::numeric_limits<long long>::max(), row1 = std::numeric_limits<long long>::min();
    long long col0 = row0, col1 = row1;
    // Widens [lo, hi] by [a, b] clipped to 0..count-1.
    const auto widen = [](long long a, long long b, long long count, long long& lo, long long& hi) {
        a = std::max(a, 0LL);
        b = std::min(b, count - 1);
        if (a <= b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    };
    const auto rows = [&](long long a, long long b) { widen(a, b, size.height, row0, row1); };
    const auto cols = [&](long long a, long long b) { widen(a, b, size.width, col0, col1); };
    const long long r0 = round(y0), r1 = round(y1), c0 = round(x0), c1 = round(x1);
    // The scan lines of the inside.
    if (!(c1 < 0 || r1 < 0 || c0 >= size.width || r0 >= size.height) && r0 < r1) {
        const long long top = std::max(r0, 0LL);
        const long long bottom = r1 > size.height - 1 ? size.height - 1 : r1 - 1;
        if (top <= bottom) {
            rows(top, bottom);
            cols(c0, c1);
        }
    }
    // The outline: the top and bottom lines, then the sides.
    const bool acrossMap = x1 >= 0 && x0 <= lastX;
    const bool downMap = y1 >= 0 && y0 <= lastY;
    for (const long long y : { y0, y1 })
        if (y >= 0 && y <= lastY && acrossMap && round(y) < size.height) {
            rows(round(y), round(y));
            cols(round(std::max(x0, 0LL)), round(std::min(x1, lastX)));
        }
    for (const long long x : { x0, x1 })
        if (x >= 0 && x <= lastX && downMap && round(x) < size.width) {
            cols(round(x), round(x));
            rows(round(std::max(y0, 0LL)), round(std::min(y1, lastY)));
        }
    if (row0 > row1 || col0 > col1)
        return {};
    return { cv::Point(static_cast<int>(col0), static_cast<int>(row0)),
        cv::Point(static_cast<int>(col1) + 1, static_cast<int>(row1) + 1) };
}

bool WaferOutline::Contains(const cv::Point2d& p) const
{
    return OutlineTest(*this, markDirectionDeg + turnDeg).Inside(p.x - centreUm.x, p.y - centreUm.y);
}

double WaferOutline::FlatDistanceUm() const
{
    const double r = diameterUm / 2.0;
    return std::sqrt(std::max(0.0, r * r - flatLengthUm * flatLengthUm / 4.0));
}

cv::Point2d WaferOutline::EdgeAlong(const cv::Point2d& from, double directionDeg) const
{
    const cv::Point2d d(std::cos(directionDeg * kDegToRad), std::sin(directionDeg * kDegToRad));
    // Steps finer than a notch's opening, then halving to a thousandth of a micrometre.
    constexpr double kStepUm = 50.0;
    const double reach = diameterUm + kStepUm;
    double inside = 0.0;
    double outside = -1.0;
    for (double t = kStepUm; t <= reach; t += kStepUm) {
        if (!Contains(from + d * t)) {
            outside = t;
            break;
        }
        inside = t;
    }
    if (outside < 0.0)
        return from + d * reach;
    while (outside - inside > 1e-3) {
        const double mid = (inside + outside) / 2.0;
        (Contains(from + d * mid) ? inside : outside) = mid;
    }
    return from + d * ((inside + outside) / 2.0);
}

SpecimenModel::SpecimenModel() = default;

const std::vector<DieFeature>& SpecimenModel::DieFeatures()
{
    static const std::vector<DieFeature> features = MakeDieFeatures();
    return features;
}

const DieFeature& SpecimenModel::Feature(const std::string& name)
{
    for (const DieFeature& f : DieFeatures())
        if (f.name == name)
            return f;
    throw std::out_of_range("no die feature " + name);
}

void SpecimenModel::Mill(const cv::Rect2d& area, double depthUm)
{
    std::lock_guard lock(mutex_);
    edits_.push_back({ Edit::Kind::Mill, area, depthUm, {}, {}, {}, 0.0, {} });
    shown_.reset();
    ++revision_;
}

void SpecimenModel::Deposit(const cv::Rect2d& area, double heightUm)
{
    std::lock_guard lock(mutex_);
    edits_.push_back({ Edit::Kind::Deposit, area, heightUm, {}, {}, {}, 0.0, {} });
    shown_.reset();
    ++revision_;
}

void SpecimenModel::Burn(const cv::Point2d& centre, double radiusUm)
{
    std::lock_guard lock(mutex_);
    edits_.push_back({ Edit::Kind::Burn,
        cv::Rect2d(centre.x - radiusUm, centre.y - radiusUm, 2 * radiusUm, 2 * radiusUm), 0.0, {}, {}, {}, 0.0, {} });
    shown_.reset();
    ++revision_;
}

void SpecimenModel::MillMap(const cv::Mat& depthUm, const cv::Matx23d& mapToSpecimen)
{
    if (depthUm.empty() || depthUm.type() != CV_32F)
        throw std::invalid_argument("specimen change map must be CV_32F");
    AddRaster(Edit::Kind::Mill, depthUm.size(), 0.0, depthUm, mapToSpecimen);
}

void SpecimenModel::DepositMap(const cv::Mat& heightUm, const cv::Matx23d& mapToSpecimen)
{
    if (heightUm.empty() || heightUm.type() != CV_32F)
        throw std::invalid_argument("specimen change map must be CV_32F");
    AddRaster(Edit::Kind::Deposit, heightUm.size(), 0.0, heightUm, mapToSpecimen);
}

namespace
{

// The per-pixel map of a masked raster: the amount on the mask's pixels (empty: all pixels).
cv::Mat MaskedAmounts(cv::Size pixels, double amount, const cv::Mat& mask)
{
    if (mask.empty())
        return {};
    if (mask.size() != pixels || mask.type() != CV_8U)
        throw std::invalid_argument("specimen raster mask must be CV_8U of the raster's size");
    cv::Mat map(pixels, CV_32F, cv::Scalar(0));
    map.setTo(amount, mask);
    return map;
}

} // namespace

void SpecimenModel::MillRaster(cv::Size pixels, double depthUm, const cv::Matx23d& mapToSpecimen, const cv::Mat& mask)
{
    const cv::Mat map = MaskedAmounts(pixels, depthUm, mask);
    AddRaster(Edit::Kind::Mill, pixels, map.empty() ? depthUm : 0.0, map, mapToSpecimen);
}

void SpecimenModel::DepositRaster(
    cv::Size pixels, double heightUm, const cv::Matx23d& mapToSpecimen, const cv::Mat& mask)
{
    const cv::Mat map = MaskedAmounts(pixels, heightUm, mask);
    AddRaster(Edit::Kind::Deposit, pixels, map.empty() ? heightUm : 0.0, map, mapToSpecimen);
}

void SpecimenModel::AddRaster(
    Edit::Kind kind, cv::Size pixels, double amount, const cv::Mat& map, const cv::Matx23d& toSpecimen)
{
    if (pixels.width <= 0 || pixels.height <= 0)
        throw std::invalid_argument("empty specimen raster");
    // The raster's specimen bounds: its pixels reach half a pixel (and the
    // interpolation another half) beyond their centres.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const cv::Point2d& c : { cv::Point2d(-1, -1), cv::Point2d(pixels.width, -1), cv::Point2d(-1, pixels.height),
             cv::Point2d(pixels.width, pixels.height) }) {
        const cv::Vec2d p = toSpecimen * cv::Vec3d(c.x, c.y, 1.0);
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    const cv::Rect2d area(minX, minY, maxX - minX, maxY - minY);
    // The exposure's share of what a picture could show: its greatest
    // amount against the least of the raster's pitches.
    double peak = std::fabs(amount);
    if (!map.empty()) {
        double low = 0.0, high = 0.0;
        cv::minMaxLoc(map, &low, &high);
        peak += std::max(std::fabs(low), std::fabs(high));
    }
    const double pitch = std::min(std::hypot(toSpecimen(0, 0), toSpecimen(1, 0)),
        std::hypot(toSpecimen(0, 1), toSpecimen(1, 1)));
    const double share = peak / std::min(kUnseenHeightUm, kUnseenSlope * pitch);
    // The same raster as an earlier change: summed into it. The raster's
    // place may differ by a thousandth of a pixel (rounding); an exposure a
    // picture cannot show, of the same amount everywhere, joins one placed
    // within a pixel (a slowly drifting picture's passes), as its shift
    // stays unseen too.
    const bool loose = share < 1.0 && map.empty();
    const auto same = [&](const Edit& e) {
        if (e.kind != kind || e.pixels != pixels)
            return false;
        for (int i = 0; i < 6; ++i) {
            const bool offset = i % 3 == 2;
            const double tolerance = (offset ? 0.01 : 1e-6) * pitch;
            const double d = std::fabs(e.toSpecimen.val[i] - toSpecimen.val[i]);
            if (d > tolerance && !(offset && loose && e.map.empty() && e.heldMap.empty() && d < pitch))
                return false;
        }
        return true;
    };
    // Only across later changes that give the same sample in either order:
    // milling only lowers heights; deposits raise them and mark their
    // material, which a burn over them marks again.
    const auto overlaps = [&](const Edit& e) {
        return !(e.area.x > area.x + area.width || e.area.x + e.area.width < area.x || e.area.y > area.y + area.height
            || e.area.y + e.area.height < area.y);
    };
    std::lock_guard lock(mutex_);
    Edit* target = nullptr;
    for (size_t k = edits_.size(); k-- > 0;) {
        Edit& e = edits_[k];
        if (same(e)) {
            target = &e;
            break;
        }
        if (kind == Edit::Kind::Deposit && e.kind == Edit::Kind::Burn && overlaps(e))
            break;
    }
    if (!target) {
        edits_.push_back({ kind, area, 0.0, {}, pixels, toSpecimen, 0.0, {} });
        target = &edits_.back();
    }
    target->heldAmount += amount;
    if (!map.empty()) {
        if (target->heldMap.empty())
            target->heldMap = map.clone();
        else
            target->heldMap += map;
    }
    heldShare_ += share;
    if (heldShare_ >= 1.0)
        ShowHeld();
}

void SpecimenModel::ShowHeld()
{
    for (Edit& e : edits_) {
        e.amount += e.heldAmount;
        e.heldAmount = 0.0;
        if (!e.heldMap.empty()) {
            // The renders may still hold the shown map: the sum is a new matrix.
            e.map = e.map.empty() ? e.heldMap : e.map + e.heldMap;
            e.heldMap.release();
        }
    }
    heldShare_ = 0.0;
    shown_.reset();
    ++revision_;
}

std::shared_ptr<const std::vector<SpecimenModel::Edit>> SpecimenModel::Shown() const
{
    if (!shown_) {
        auto shown = std::make_shared<std::vector<Edit>>();
        shown->reserve(edits_.size());
        for (const Edit& e : edits_) {
            if (!e.pixels.empty() && e.amount == 0.0 && e.map.empty())
                continue; // nothing of it shows yet
            shown->push_back(e);
            shown->back().heldAmount = 0.0;
            shown->back().heldMap.release();
        }
        shown_ = std::move(shown);
    }
    return shown_;
}

std::size_t SpecimenModel::ChangeCount() const
{
    std::lock_guard lock(mutex_);
    return edits_.size();
}

void SpecimenModel::SetWaferOutline(const std::optional<WaferOutline>& outline)
{
    std::lock_guard lock(mutex_);
    outline_ = outline;
    ++revision_;
}

std::optional<WaferOutline> SpecimenModel::GetWaferOutline() const
{
    std::lock_guard lock(mutex_);
    return outline_;
}

void SpecimenModel::SetSurfacePlane(const SurfacePlane& plane)
{
    // The structures' maps stay as they are: no revision.
    std::lock_guard lock(mutex_);
    plane_ = plane;
}

double SpecimenModel::SurfaceHeightAt(const cv::Point2d& p) const
{
    std::lock_guard lock(mutex_);
    return plane_.heightUm + plane_.slopeX * p.x + plane_.slopeY * p.y;
}

void SpecimenModel::ClearChanges()
{
    std::lock_guard lock(mutex_);
    edits_.clear();
    shown_.reset();
    heldShare_ = 0.0;
    ++revision_;
}

std::uint64_t SpecimenModel::Revision() const
{
    std::lock_guard lock(mutex_);
    return revision_;
}

SpecimenPatch SpecimenModel::Rasterize(
    const cv::Point2d& origin, cv::Size size, double pixelUm, double rotationDeg) const
{
    SpecimenPatch patch;
    RasterizeInto(origin, size, pixelUm, rotationDeg, patch);
    return patch;
}

void SpecimenModel::RasterizeInto(const cv::Point2d& origin, cv::Size size, double pixelUm, double rotationDeg,
    SpecimenPatch& patch, const float* signalOfMaterial, double rowPixelUm) const
{
    if (rowPixelUm == 0.0)
        rowPixelUm = pixelUm;
    if (size.width <= 0 || size.height <= 0 || !(pixelUm > 0.0) || !(rowPixelUm > 0.0))
        throw std::invalid_argument("empty specimen patch");
    // The renders share one list of the shown changes until the sample changes.
    std::shared_ptr<const std::vector<Edit>> edits;
    std::optional<WaferOutline> outline;
    {
        std::lock_guard lock(mutex_);
        edits = Shown();
        outline = outline_;
    }
    Draw(*edits, false, outline, origin, size, pixelUm, rowPixelUm, rotationDeg, patch, signalOfMaterial);
}

// One drawing of a patch, in the steps a reader follows: lay out the patch
// and what reaches it, find the dies' structures in it (and one that covers
// it all), plan where the drawing starts and which changes go row by row,
// fill the structures (band by band of rows), then the holder, the changes
// and the layers they uncover.
struct SpecimenModel::Drawing {
    Drawing(const std::vector<Edit>& edits, bool withHeld, const std::optional<WaferOutline>& outline,
        const cv::Point2d& origin, cv::Size size, double pixelUm, double pixelUmY, double rotationDeg,
        SpecimenPatch& patch, const float* signalOfMaterial)
        : edits(edits)
        , withHeld(withHeld)
        , outline(outline)
        , origin(origin)
        , size(size)
        , pixelUm(pixelUm)
        , pixelUmY(pixelUmY)
        , rotationDeg(rotationDeg)
        , patch(patch)
        , signalOfMaterial(signalOfMaterial)
    {
    }

    void Run()
    {
        LayOut();
        FindStructures();
        FindCover();
        PlanStart();
        PlanChanges();
        if (alongRows)
            FillBandsAlongRows();
        else
            FillTurned();
        const bool uniform = ShowHolder();
        if (direct) {
            FinishDirect(uniform);
            return;
        }
        ApplyChanges();
        FinishLayers();
    }

    // The structures in reach, in the order they are drawn (a later one
    // over an earlier one).
    struct Structure {
        std::array<cv::Point, 4> polygon;
        cv::Rect reach;
        const DieFeature* feature;
        // Along the rows and columns: the pixels its fill takes in.
        cv::Rect filled;
    };
    static constexpr int kClearRows = 64;
    // A structure that no other one drawn here reaches into or touches.
    static constexpr std::size_t kFewStructures = 16;

    // The patch's extent in specimen coordinates, the changes that reach
    // it, and the maps it is drawn in.
    void LayOut()
    {
        c = std::cos(rotationDeg * kDegToRad);
        s = std::sin(rotationDeg * kDegToRad);

        // The patch's extent in specimen coordinates, to find the dies it shows.
        const double w = size.width * pixelUm;
        const double h = size.height * pixelUmY;
        for (const cv::Point2d& f : { origin, cv::Point2d(origin.x + w, origin.y),
                 cv::Point2d(origin.x, origin.y - h), cv::Point2d(origin.x + w, origin.y - h) }) {
            const cv::Point2d p(c * f.x - s * f.y, s * f.x + c * f.y);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const bool changed = std::any_of(edits.begin(), edits.end(), [&](const Edit& e) { return Reaches(e); });
        // Without a change in reach a wanted signal is drawn straight, the
        // features' signals where the material map would have their materials.
        direct = signalOfMaterial && !changed;
        // A wanted signal is drawn straight in any case: a change can alter the
        // material only within the changes' bounds, and only there is the
        // signal looked up from the material map.
        withSignal = signalOfMaterial != nullptr;

        patch.drawn.clear();
        patch.uniform = false;
        patch.steps.clear();
        patch.kept.clear();
        patch.fills.clear();
        patch.stepsKnown = false;
        whole = cv::Rect(0, 0, size.width, size.height);
        if (!direct)
            patch.drawn.push_back(whole);
        patch.height.create(size, CV_32F);
        if (withSignal)
            patch.signal.create(size, CV_32F);
        if (!direct)
            patch.material.create(size, CV_8U);
        static_assert(static_cast<int>(Material::Substrate) == 0);
        substrate = withSignal ? signalOfMaterial[static_cast<int>(Material::Substrate)] : 0.0f;
    }

    [[nodiscard]] bool Reaches(const Edit& e) const
    {
        return !(
            e.area.x > maxX || e.area.x + e.area.width < minX || e.area.y > maxY || e.area.y + e.area.height < minY);
    }

    // The dies' structures that reach the patch.
    void FindStructures()
    {
        // The dies lie in the wafer's frame: centred on the wafer and turned
        // with it (without an outline, the specimen's own frame).
        const cv::Point2d waferCentre = outline ? outline->centreUm : cv::Point2d();
        const double turn = outline ? outline->turnDeg : 0.0;
        const double ct = std::cos(turn * kDegToRad);
        const double st = std::sin(turn * kDegToRad);
        double wMinX = 1e300, wMaxX = -1e300, wMinY = 1e300, wMaxY = -1e300;
        for (const cv::Point2d& p :
            { cv::Point2d(minX, minY), cv::Point2d(maxX, minY), cv::Point2d(minX, maxY), cv::Point2d(maxX, maxY) }) {
            const cv::Point2d q = ToFrame(p - waferCentre, ct, st);
            wMinX = std::min(wMinX, q.x);
            wMaxX = std::max(wMaxX, q.x);
            wMinY = std::min(wMinY, q.y);
            wMaxY = std::max(wMaxY, q.y);
        }
        const cv::Point2d dieOrigin = origin - ToFrame(waferCentre, c, s);
        const double dc = std::cos((rotationDeg - turn) * kDegToRad);
        const double ds = std::sin((rotationDeg - turn) * kDegToRad);
        std::optional<OutlineTest> dieArea;
        if (outline)
            dieArea.emplace(*outline, outline->markDirectionDeg);
        const auto patterned = [&](const cv::Point2d& die) {
            if (!dieArea)
                return std::hypot(die.x, die.y) <= kWaferRadius;
            const double half = kDiePitch / 2.0;
            for (const cv::Point2d& k : { cv::Point2d(-half, -half), cv::Point2d(half, -half),
                     cv::Point2d(-half, half), cv::Point2d(half, half) })
                if (!dieArea->Inside(die.x + k.x, die.y + k.y, outline->edgeExclusionUm))
                    return false;
            return true;
        };
        const double half = kDiePitch / 2.0;
        const long i0 = static_cast<long>(std::floor((wMinX + half) / kDiePitch));
        const long i1 = static_cast<long>(std::floor((wMaxX + half) / kDiePitch));
        const long j0 = static_cast<long>(std::floor((wMinY + half) / kDiePitch));
        const long j1 = static_cast<long>(std::floor((wMaxY + half) / kDiePitch));
        alongRows = dc == 1.0 && ds == 0.0;
        for (long i = i0; i <= i1; ++i)
            for (long j = j0; j <= j1; ++j) {
                const cv::Point2d die(i * kDiePitch, j * kDiePitch);
                if (!patterned(die))
                    continue;
                for (const DieFeature& f : DieFeatures()) {
                    const cv::Rect2d r(f.rect.x + die.x, f.rect.y + die.y, f.rect.width, f.rect.height);
                    if (r.x > wMaxX || r.x + r.width < wMinX || r.y > wMaxY || r.y + r.height < wMinY)
                        continue;
                    const std::array<cv::Point, 4> polygon = PolygonOf(r, dieOrigin, pixelUm, pixelUmY, dc, ds);
                    const cv::Rect reach = ReachOf(polygon) & whole;
                    if (reach.empty())
                        continue;
                    structures.push_back(
                        { polygon, reach, &f, alongRows ? FilledPixelsOfRect(polygon, kShift, size) : cv::Rect() });
                    patch.drawn.push_back(reach);
                }
            }
    }

    // A structure over the whole patch (the field wholly inside it, as at a
    // high magnification) hides every one drawn before it: the patch starts
    // from its height and signal in one pass, rather than from a clear
    // patch filled over again. Only the structures after it are drawn. (Its
    // polygon reaches a pixel beyond the patch's edge pixels all round, so
    // the filler would take in every pixel.)
    void FindCover()
    {
        if (!direct || !alongRows)
            return;
        constexpr int kOne = 1 << kShift;
        for (std::size_t k = structures.size(); k-- > 0;) {
            const std::array<cv::Point, 4>& q = structures[k].polygon;
            const auto least = [&](int cv::Point::*axis) {
                return std::min({ q[0].*axis, q[1].*axis, q[2].*axis, q[3].*axis });
            };
            const auto most = [&](int cv::Point::*axis) {
                return std::max({ q[0].*axis, q[1].*axis, q[2].*axis, q[3].*axis });
            };
            if (least(&cv::Point::x) <= -kOne && least(&cv::Point::y) <= -kOne
                && most(&cv::Point::x) >= size.width * kOne && most(&cv::Point::y) >= size.height * kOne) {
                cover = structures[k].feature;
                first = k + 1;
                break;
            }
        }
    }

    // Where each band of rows starts: a clear patch, what the maps hold
    // already, or the covering structure; and the pixels of the structures
    // kept from the last drawing.
    void PlanStart()
    {
        // Maps that come in clear stay so where nothing is drawn (only the
        // structures are: a change or the holder redraws the whole patch).
        const auto isClear = [&](const cv::Mat& m) { return m.size() == size && m.type() == CV_32F; };
        if (!cover && direct && isClear(patch.height) && isClear(patch.signal))
            cameClear = patch.makeClear ? patch.makeClear() : patch.clear;
        patch.clear = false;
        if (cover) {
            patch.drawn.clear();
            patch.drawn.push_back(whole);
        }
        // A band of rows brought to where the drawing starts: height 0 (all
        // zero bytes) and substrate, or the covering structure's height and
        // signal; or, for maps that come in clear, what their caller clears in
        // them. Each band is started and then drawn in while it is in the cache
        // (a field's maps are megabytes).
        startHeight = cover ? static_cast<float>(cover->height) : 0.0f;
        startSignal = cover ? signalOfMaterial[static_cast<int>(cover->material)] : substrate;
        clearRows = cameClear && patch.clearRows;
        startsAsHeld = !cameClear && direct && isClear(patch.height) && isClear(patch.signal) && patch.holds
            && patch.holds(startHeight, startSignal);
        bands = (size.height + kClearRows - 1) / kClearRows;
        FindKept();
        // Off the wafer the holder shows, level with the wafer's surface.
        off = outline ? OffWaferMask(*outline, origin, size, pixelUm, pixelUmY, c, s) : cv::Mat();
        holderSignal = withSignal ? signalOfMaterial[static_cast<int>(Material::Holder)] : 0.0f;
    }

    void StartBand(const cv::Range& rows) const
    {
        if (cameClear) {
            if (clearRows)
                patch.clearRows(rows.start, rows.end);
            return;
        }
        if (startsAsHeld)
            return;
        for (int r = rows.start; r < rows.end; ++r) {
            float* height = patch.height.ptr<float>(r);
            if (startHeight == 0.0f)
                std::memset(height, 0, static_cast<size_t>(size.width) * sizeof(float));
            else
                std::fill(height, height + size.width, startHeight);
            if (withSignal) {
                float* row = patch.signal.ptr<float>(r);
                std::fill(row, row + size.width, startSignal);
            }
            if (!direct)
                std::memset(patch.material.ptr<uchar>(r), 0, static_cast<size_t>(size.width));
        }
    }

    [[nodiscard]] cv::Range BandRows(int band) const
    {
        return cv::Range(band * kClearRows, std::min(size.height, (band + 1) * kClearRows));
    }

    [[nodiscard]] bool Alone(std::size_t k, const cv::Rect& r) const
    {
        for (std::size_t j = first; j < structures.size(); ++j)
            if (j != k && !(structures[j].filled & r).empty())
                return false;
        return true;
    }

    // A structure filled where the last drawing left one of the same height
    // and signal (a pad across a field at a high magnification, seen again
    // a step further in or out): the pixels both take in hold it already,
    // and are neither cleared nor filled again (megabytes of each map).
    void FindKept()
    {
        if (!clearRows || !alongRows || patch.held.empty() || structures.size() - first > kFewStructures)
            return;
        keptOf.resize(structures.size());
        for (std::size_t k = first; k < structures.size(); ++k) {
            const DieFeature& f = *structures[k].feature;
            const float h = static_cast<float>(f.height);
            const float sig = signalOfMaterial[static_cast<int>(f.material)];
            for (const SpecimenPatch::Fill& held : patch.held) {
                const cv::Rect both = structures[k].filled & held.rect;
                if (held.height == h && held.signal == sig && !both.empty() && Alone(k, both)) {
                    keptOf[k] = both;
                    patch.kept.push_back(both);
                    break;
                }
            }
        }
    }

    [[nodiscard]] double EvenAmount(const Edit& e) const { return e.amount + (withHeld ? e.heldAmount : 0.0); }

    // The changes, in the order they were made. When every change in reach
    // is an even raster (the pictures' and areas' passes), each band of
    // rows takes its changes and then its layers below while in the cache:
    // each row's change and layers read and write that row alone.
    void PlanChanges()
    {
        const auto even = [&](const Edit& e) {
            return e.kind != Edit::Kind::Burn && !e.pixels.empty() && e.map.empty()
                && (!withHeld || e.heldMap.empty());
        };
        allEven = !direct
            && std::all_of(edits.begin(), edits.end(), [&](const Edit& e) { return !Reaches(e) || even(e); });
        if (allEven)
            for (const Edit& e : edits) {
                const double amount = EvenAmount(e);
                if (Reaches(e) && amount != 0.0)
                    evenChanges.push_back(EvenChangeOf(patch, e.pixels, amount, e.toSpecimen,
                        e.kind == Edit::Kind::Deposit, origin, pixelUm, pixelUmY, c, s));
            }
        // The layers can show only where a change reaches: the patch columns
        // and rows of the changes' bounds (with a pixel's slack), mostly a part
        // of the field.
        layerCol0 = size.width;
        layerRow0 = size.height;
        for (const Edit& e : edits) {
            if (direct || !Reaches(e))
                continue;
            for (const cv::Point2d& q : { e.area.tl(), e.area.br(), cv::Point2d(e.area.x + e.area.width, e.area.y),
                     cv::Point2d(e.area.x, e.area.y + e.area.height) }) {
                const cv::Point2d f = ToFrame(q, c, s);
                const double col = (f.x - origin.x) / pixelUm;
                const double row = (origin.y - f.y) / pixelUmY;
                layerCol0
                    = std::min(layerCol0, static_cast<int>(std::clamp(std::floor(col) - 2.0, 0.0, 1.0 * size.width)));
                layerCol1
                    = std::max(layerCol1, static_cast<int>(std::clamp(std::ceil(col) + 2.0, 0.0, 1.0 * size.width)));
                layerRow0
                    = std::min(layerRow0, static_cast<int>(std::clamp(std::floor(row) - 2.0, 0.0, 1.0 * size.height)));
                layerRow1
                    = std::max(layerRow1, static_cast<int>(std::clamp(std::ceil(row) + 2.0, 0.0, 1.0 * size.height)));
            }
        }
        if (signalOfMaterial)
            std::copy(signalOfMaterial, signalOfMaterial + kMaterialCount, lut);
        // The signal drawn straight is each pixel's material's until a change
        // marks a material (a deposit, a burn): without one in reach, only the
        // pixels whose layer shows through take another signal.
        signalFollows = withSignal && std::none_of(edits.begin(), edits.end(), [&](const Edit& e) {
            return Reaches(e) && e.kind != Edit::Kind::Mill;
        });
        // Structures along the rows with only even changes: each band of rows
        // is started, filled, given its changes and its layers while in the cache.
        fused = alongRows && allEven;
        for (const EvenChange& e : evenChanges)
            evenPixels += static_cast<double>(e.roi.area());
        layerPixels = 1.0 * std::max(0, layerRow1 - layerRow0) * std::max(0, layerCol1 - layerCol0);
    }

    // Off the wafer: the holder's signal and material on one row.
    void HolderRow(int r) const
    {
        const uchar* o = off.ptr<uchar>(r);
        float* sig = withSignal ? patch.signal.ptr<float>(r) : nullptr;
        uchar* m = patch.material.ptr<uchar>(r);
        for (int i = 0; i < size.width; ++i)
            if (o[i]) {
                if (sig)
                    sig[i] = holderSignal;
                m[i] = static_cast<uchar>(Material::Holder);
            }
    }

    // Where milling went below the original surface the layer at that depth
    // shows (a filled hole shows its filling, a burn stays); then each
    // material's signal there, when one is wanted (elsewhere it was drawn
    // straight). One pass over each row: a field's maps are megabytes, and
    // a processing scan changes the sample every frame.
    void FinishRow(int r) const
    {
        for (const EvenChange& e : evenChanges)
            ApplyEvenRow(patch, e, r);
        if (r < layerRow0 || r >= layerRow1)
            return;
        if (signalFollows) {
            LayerRow(patch.height.ptr<float>(r), patch.material.ptr<uchar>(r), layerCol0, layerCol1,
                patch.signal.ptr<float>(r), lut);
            return;
        }
        LayerRow(patch.height.ptr<float>(r), patch.material.ptr<uchar>(r), layerCol0, layerCol1);
        if (signalOfMaterial) {
            float* out = patch.signal.ptr<float>(r);
            const uchar* m = patch.material.ptr<uchar>(r);
            for (int i = layerCol0; i < layerCol1; ++i)
                out[i] = lut[m[i]];
        }
    }

    // Structures along the patch's rows and columns (the dies not turned
    // against it) are filled in bands of rows on several cores, each
    // structure's pixels (those the polygon filler takes in over the
    // whole patch) row by row: a field at low magnification holds
    // thousands, and one at high magnification may lie wholly in one,
    // a fill of megabytes. The bands' pixels do not depend on how the
    // bands are shared among the cores. A band is started and drawn
    // while in the cache, whatever the number of bands a core is given.
    void FillBandsAlongRows() const
    {
        const double bandWork = fused ? (evenPixels + layerPixels) / std::max(1, bands) : 0.0;
        ForBands(bands, 1.0 * kClearRows * size.width + bandWork, [&](const cv::Range& range) {
            for (int band = range.start; band < range.end; ++band) {
                const cv::Range rows = BandRows(band);
                StartBand(rows);
                for (std::size_t k = first; k < structures.size(); ++k)
                    FillStructureRows(k, rows);
                if (!fused)
                    continue;
                for (int r = rows.start; r < rows.end; ++r) {
                    if (!off.empty())
                        HolderRow(r);
                    FinishRow(r);
                }
            }
        });
    }

    // Structure k's pixels on the band's rows, but for those kept.
    void FillStructureRows(std::size_t k, const cv::Range& rows) const
    {
        const cv::Rect& r = structures[k].filled;
        const int y0 = std::max(r.y, rows.start);
        const int y1 = std::min(r.y + r.height, rows.end);
        if (r.empty() || y0 >= y1)
            return;
        const DieFeature& f = *structures[k].feature;
        const float h = static_cast<float>(f.height);
        const float sig = withSignal ? signalOfMaterial[static_cast<int>(f.material)] : 0.0f;
        const auto fillRow = [&](int y, int x0, int x1) {
            if (x0 >= x1)
                return;
            float* hr = patch.height.ptr<float>(y);
            std::fill(hr + x0, hr + x1, h);
            if (withSignal) {
                float* sr = patch.signal.ptr<float>(y);
                std::fill(sr + x0, sr + x1, sig);
            }
            if (!direct)
                std::memset(
                    patch.material.ptr<uchar>(y) + x0, static_cast<int>(f.material), static_cast<size_t>(x1 - x0));
        };
        const cv::Rect kept = keptOf.empty() ? cv::Rect() : keptOf[k];
        for (int y = y0; y < y1; ++y) {
            if (y >= kept.y && y < kept.y + kept.height) {
                fillRow(y, r.x, kept.x);
                fillRow(y, kept.x + kept.width, r.x + r.width);
            } else {
                fillRow(y, r.x, r.x + r.width);
            }
        }
    }

    // Structures turned against the patch: each band started, then each
    // structure filled over the whole patch.
    void FillTurned() const
    {
        ForBands(bands, 1.0 * kClearRows * size.width, [&](const cv::Range& range) {
            for (int band = range.start; band < range.end; ++band)
                StartBand(BandRows(band));
        });
        for (std::size_t k = first; k < structures.size(); ++k) {
            const Structure& st = structures[k];
            const DieFeature& f = *st.feature;
            cv::fillConvexPoly(patch.height, st.polygon.data(), 4, cv::Scalar(f.height), cv::LINE_8, kShift);
            if (withSignal)
                cv::fillConvexPoly(patch.signal, st.polygon.data(), 4,
                    cv::Scalar(signalOfMaterial[static_cast<int>(f.material)]), cv::LINE_8, kShift);
            if (!direct)
                cv::fillConvexPoly(patch.material, st.polygon.data(), 4, cv::Scalar(static_cast<int>(f.material)),
                    cv::LINE_8, kShift);
        }
    }

    // The holder off the wafer (a fused drawing gave it band by band);
    // whether the patch is all of one height and signal (only the covering
    // structure drawn, and no holder).
    bool ShowHolder() const
    {
        bool uniform = cover && first == structures.size();
        if (!off.empty()) {
            uniform = false;
            patch.drawn.push_back(whole);
            if (withSignal && !fused)
                patch.signal.setTo(holderSignal, off);
            if (!direct && !fused)
                patch.material.setTo(static_cast<int>(Material::Holder), off);
        }
        return uniform;
    }

    // A patch drawn straight in signal: what it says of its heights.
    void FinishDirect(bool uniform) const
    {
        patch.uniform = uniform;
        // Each structure along the rows fills its rectangle with one height
        // over a start of one height (the holder changes only the signal).
        if (!alongRows)
            return;
        for (std::size_t k = first; k < structures.size(); ++k)
            if (!structures[k].filled.empty())
                patch.steps.push_back(structures[k].filled);
        patch.stepsKnown = true;
        if (!off.empty() || structures.size() - first > kFewStructures)
            return;
        for (std::size_t k = first; k < structures.size(); ++k) {
            const cv::Rect& r = structures[k].filled;
            if (r.empty() || !Alone(k, cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2)))
                continue;
            const DieFeature& f = *structures[k].feature;
            patch.fills.push_back({ r, static_cast<float>(f.height), signalOfMaterial[static_cast<int>(f.material)] });
        }
    }

    // The mask of a burn or a box, made only when such a change is in
    // reach (a processing scan's changes are maps).
    cv::Mat& ClearedMask()
    {
        if (mask.empty())
            mask.create(size, CV_8U);
        mask.setTo(0);
        return mask;
    }

    // Unless every change was even (given row by row), each change in turn
    // over the whole patch.
    void ApplyChanges()
    {
        if (allEven)
            return;
        for (const Edit& e : edits) {
            if (!Reaches(e))
                continue;
            if (e.kind == Edit::Kind::Burn)
                ApplyBurn(e);
            else if (!e.pixels.empty())
                ApplyRaster(e);
            else
                ApplyBox(e);
        }
    }

    void ApplyBurn(const Edit& e)
    {
        const cv::Point2d centre = ToFrame({ e.area.x + e.area.width / 2, e.area.y + e.area.height / 2 }, c, s);
        const double scale = static_cast<double>(1 << kShift);
        const cv::Point pc(static_cast<int>(std::lround(((centre.x - origin.x) / pixelUm - 0.5) * scale)),
            static_cast<int>(std::lround(((origin.y - centre.y) / pixelUmY - 0.5) * scale)));
        const int radius = std::max(1, static_cast<int>(std::lround(e.area.width / 2 / pixelUm * scale)));
        if (pixelUmY == pixelUm) {
            cv::circle(ClearedMask(), pc, radius, cv::Scalar(255), cv::FILLED, cv::LINE_8, kShift);
        } else {
            // Pixels taller than wide: the mark spans fewer rows than columns.
            const int radiusDown = std::max(1, static_cast<int>(std::lround(e.area.width / 2 / pixelUmY * scale)));
            cv::ellipse(ClearedMask(), pc, cv::Size(radius, radiusDown), 0.0, 0.0, 360.0, cv::Scalar(255),
                cv::FILLED, cv::LINE_8, kShift);
        }
        patch.material.setTo(static_cast<int>(Material::Burn), mask);
    }

    // A raster: its amount on every pixel and its per-pixel maps (with what
    // is held, when wanted), each drawn alone when it is the only one.
    void ApplyRaster(const Edit& e) const
    {
        const double amount = EvenAmount(e);
        const bool deposit = e.kind == Edit::Kind::Deposit;
        std::array<const cv::Mat*, 2> maps {};
        std::size_t count = 0;
        for (const cv::Mat* m : { &e.map, withHeld ? &e.heldMap : nullptr })
            if (m && !m->empty())
                maps[count++] = m;
        if (count == 0) {
            // The same amount on every pixel (a picture's or an area's passes).
            if (amount != 0.0)
                ApplyUniform(patch, e.pixels, amount, e.toSpecimen, deposit, origin, pixelUm, pixelUmY, c, s);
        } else if (count == 1 && amount == 0.0) {
            ApplyMap(patch, *maps[0], e.toSpecimen, deposit, origin, pixelUm, pixelUmY, c, s);
        } else {
            thread_local cv::Mat sumStore;
            cv::Mat sum = ShapedIn(sumStore, e.pixels.height, e.pixels.width, CV_32F);
            sum.setTo(amount);
            for (std::size_t i = 0; i < count; ++i)
                sum += *maps[i];
            ApplyMap(patch, sum, e.toSpecimen, deposit, origin, pixelUm, pixelUmY, c, s);
        }
    }

    void ApplyBox(const Edit& e)
    {
        FillRect(ClearedMask(), e.area, origin, pixelUm, pixelUmY, c, s, cv::Scalar(255));
        if (e.kind == Edit::Kind::Mill) {
            cv::subtract(patch.height, cv::Scalar(e.amount), patch.height, mask);
        } else {
            cv::add(patch.height, cv::Scalar(e.amount), patch.height, mask);
            patch.material.setTo(static_cast<int>(Material::Deposit), mask);
        }
    }

    // The layers the changes uncovered (unless given band by band), and
    // the thin walls between holes.
    void FinishLayers() const
    {
        if (!fused) {
            const int layerBands = (size.height + kClearRows - 1) / kClearRows;
            ForBands(layerBands, (layerPixels + evenPixels) / std::max(1, layerBands), [&](const cv::Range& range) {
                for (int r = range.start * kClearRows; r < std::min(size.height, range.end * kClearRows); ++r)
                    FinishRow(r);
            });
        }
        if (signalOfMaterial && layerCol1 > layerCol0 && layerRow1 > layerRow0)
            DimThinWalls(
                patch, pixelUm, pixelUmY, cv::Rect(cv::Point(layerCol0, layerRow0), cv::Point(layerCol1, layerRow1)));
    }

    // What is drawn, and how.
    const std::vector<Edit>& edits;
    const bool withHeld;
    const std::optional<WaferOutline>& outline;
    const cv::Point2d origin;
    const cv::Size size;
    const double pixelUm;
    const double pixelUmY;
    const double rotationDeg;
    SpecimenPatch& patch;
    const float* const signalOfMaterial;
    // The layout.
    double c = 1.0;
    double s = 0.0;
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    bool direct = false;
    bool withSignal = false;
    cv::Rect whole;
    float substrate = 0.0f;
    // The structures, and the one that covers the patch.
    bool alongRows = false;
    std::vector<Structure> structures;
    std::size_t first = 0;
    const DieFeature* cover = nullptr;
    // The start.
    bool cameClear = false;
    float startHeight = 0.0f, startSignal = 0.0f; // the covering structure's, or 0 and the substrate's
    bool clearRows = false;
    bool startsAsHeld = false;
    int bands = 0;
    std::vector<cv::Rect> keptOf;
    cv::Mat off;
    float holderSignal = 0.0f;
    // The changes.
    bool allEven = false;
    std::vector<EvenChange> evenChanges;
    int layerCol0 = 0, layerCol1 = 0, layerRow0 = 0, layerRow1 = 0;
    float lut[256] = {};
    bool signalFollows = false;
    bool fused = false;
    double evenPixels = 0.0;
    double layerPixels = 0.0;
    cv::Mat mask;
};

void SpecimenModel::Draw(const std::vector<Edit>& edits, bool withHeld, const std::optional<WaferOutline>& outline,
    const cv::Point2d& origin, cv::Size size, double pixelUm, double pixelUmY, double rotationDeg, SpecimenPatch& patch,
    const float* signalOfMaterial)
{
    Drawing(edits, withHeld, outline, origin, size, pixelUm, pixelUmY, rotationDeg, patch, signalOfMaterial).Run();
}

SpecimenModel::HeightBounds SpecimenModel::HeightBoundsIn(const cv::Rect2d& area) const
{
    std::optional<WaferOutline> outline;
    {
        std::lock_guard lock(mutex_);
        const auto reaches = [&](const Edit& e) {
            return e.kind != Edit::Kind::Burn
                && !(e.area.x > area.x + area.width || e.area.x + e.area.width < area.x
                    || e.area.y > area.y + area.height || e.area.y + e.area.height < area.y);
        };
        const std::shared_ptr<const std::vector<Edit>> edits = Shown();
        if (std::any_of(edits->begin(), edits->end(), reaches))
            return { -(kPadHeight + 1.0), kPadHeight + 1.0 };
        outline = outline_;
    }
    // The dies lie in the wafer's frame (as Draw lays them): the area's
    // bounds there, and every die feature of the dies in reach that meets
    // them (a die off the patterned area shows none, so the bounds are at
    // worst too wide).
    const cv::Point2d centre = outline ? outline->centreUm : cv::Point2d();
    const double turn = outline ? outline->turnDeg : 0.0;
    const double ct = std::cos(turn * kDegToRad);
    const double st = std::sin(turn * kDegToRad);
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const cv::Point2d& p : { cv::Point2d(area.x, area.y), cv::Point2d(area.x + area.width, area.y),
             cv::Point2d(area.x, area.y + area.height), cv::Point2d(area.x + area.width, area.y + area.height) }) {
        const cv::Point2d q = ToFrame(p - centre, ct, st);
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    HeightBounds b;
    const double half = kDiePitch / 2.0;
    const auto dieRange = [half](double lo, double hi) {
        return std::pair { static_cast<long>(std::floor((lo + half) / kDiePitch)),
            static_cast<long>(std::floor((hi + half) / kDiePitch)) };
    };
    const auto [i0, i1] = dieRange(minX, maxX);
    const auto [j0, j1] = dieRange(minY, maxY);
    // A field wider than a few dies holds every feature of a die.
    if (i1 - i0 > 2 || j1 - j0 > 2) {
        for (const DieFeature& f : DieFeatures()) {
            b.low = std::min(b.low, f.height);
            b.high = std::max(b.high, f.height);
        }
        return b;
    }
    for (long i = i0; i <= i1; ++i)
        for (long j = j0; j <= j1; ++j)
            for (const DieFeature& f : DieFeatures()) {
                const double x = f.rect.x + i * kDiePitch;
                const double y = f.rect.y + j * kDiePitch;
                if (x > maxX || x + f.rect.width < minX || y > maxY || y + f.rect.height < minY)
                    continue;
                b.low = std::min(b.low, f.height);
                b.high = std::max(b.high, f.height);
            }
    return b;
}

double SpecimenModel::HeightAt(const cv::Point2d& p) const
{
    return HeightsAt({ p.x - 0.0005, p.y + 0.0005 }, { 1, 1 }, 0.001).at<float>(0, 0);
}

cv::Mat SpecimenModel::HeightsAt(const cv::Point2d& origin, cv::Size size, double pixelUm) const
{
    if (size.width <= 0 || size.height <= 0 || !(pixelUm > 0.0))
        throw std::invalid_argument("empty specimen patch");
    // Under the lock: the held exposures are summed in place as they come.
    SpecimenPatch patch;
    std::lock_guard lock(mutex_);
    Draw(edits_, true, outline_, origin, size, pixelUm, pixelUm, 0.0, patch, nullptr);
    return patch.height;
}

} // namespace specimen
