// A fixed set of pictures and maps, each held to the checksum it was
// recorded with: a change of how the sample is drawn, rendered or projected
// that is meant to leave the pictures as they were (a reordering of the
// code, a faster loop) must leave every one of them bit for bit. A change
// meant to alter the pictures records the new checksums, each looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"

using namespace specimen;

namespace recordedpictures
{
namespace
{

// The size is hashed into each checksum along with the pixels, so another size here changes the
// sum of every rendered picture. The maps that RecordModelMaps takes straight from the model have
// sizes of their own.
const cv::Size kSize(320, 240);

// FNV-1a over the matrix's size, type and bytes, row by row.
std::uint64_t Checksum(const cv::Mat& m)
{
    std::uint64_t h = 1469598103934665603ull;
    // Holds h by reference, so the shape and then the rows are hashed as one stream. Each byte
    // goes in before the multiply, which makes the sum depend on the order of the bytes as well as
    // on their values.
    const auto add = [&h](const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    // Hashed first, so that equal bytes in another shape or type give another sum: six bytes as 2
    // x 3 and as 3 x 2 differ. An empty matrix gives the sum of its shape alone.
    const int shape[3] = { m.rows, m.cols, m.type() };
    add(shape, sizeof(shape));
    // A matrix may have unused bytes between its rows, as a view into a larger one has. Taking
    // cols * elemSize bytes from each row's own start leaves them out of the sum.
    for (int r = 0; r < m.rows; ++r)
        add(m.ptr(r), m.cols * m.elemSize());
    return h;
}

// A view centred on the named feature's rectangle, with the fields not set here left at their
// defaults. It is returned by value, so callers change their copy freely before recording it.
SpecimenView On(const std::string& feature, double fov, Beam beam = Beam::Ion, double tiltDeg = 0.0)
{
    const cv::Rect2d r = SpecimenModel::Feature(feature).rect;
    SpecimenView v;
    v.beam = beam;
    v.stageX = r.x + r.width / 2.0;
    v.stageY = r.y + r.height / 2.0;
    v.fieldOfViewUm = fov;
    v.tiltDeg = tiltDeg;
    v.dwellUs = 3.0;
    return v;
}

// Changes of every kind around the pad and the large square: boxes, a burn,
// even rasters (one grown by passes), a masked raster and a map.
void Process(SpecimenModel& model)
{
    // Everything below is placed relative to these two rectangles, so moving either feature in the
    // model moves the changes with it and alters the recorded sums. The order of the calls is part
    // of the record too, since a later change can cover an earlier one.
    const cv::Rect2d pad = SpecimenModel::Feature("Pad").rect;
    const cv::Rect2d square = SpecimenModel::Feature("Square30").rect;
    // Runs in x from 6 um left of the pad's left side to 2 um right of it.
    model.Mill(cv::Rect2d(pad.x - 6.0, pad.y + 4.0, 8.0, 6.0), 2.5);
    // Ends 1 um below the square's lower side (y - 4 plus a height of 3).
    model.Deposit(cv::Rect2d(square.x + 2.0, square.y - 4.0, 6.0, 3.0), 0.6);
    model.Burn(cv::Point2d(pad.x + pad.width + 3.0, pad.y + 2.0), 0.8);
    // Maps pixel numbers to um at a pitch of 0.05, with y falling as the row grows. The 160 x 120
    // pixels cover 8 x 6 um, and the first pixel's centre lies at the translation given here.
    const cv::Matx23d raster(0.05, 0.0, square.x + 10.0, 0.0, -0.05, square.y + 20.0);
    // The same size and matrix each time, so the five passes are one raster that grows to 5 * 0.02
    // = 0.1 um.
    for (int pass = 0; pass < 5; ++pass)
        model.MillRaster(cv::Size(160, 120), 0.02, raster);
    // Only the disc's pixels are non-zero. With a radius of 30 pixels at 0.05 um it is about 3 um
    // across, and the raster's corners stay without deposit.
    cv::Mat mask(cv::Size(80, 80), CV_8U, cv::Scalar(0));
    cv::circle(mask, cv::Point(40, 40), 30, cv::Scalar(255), cv::FILLED);
    model.DepositRaster(cv::Size(80, 80), 0.3, cv::Matx23d(0.05, 0.0, pad.x + 2.0, 0.0, -0.05, pad.y - 2.0), mask);
    // Depths run from 0.8 to 1.216 um: a sawtooth of seven steps down the rows and a steady ramp
    // along the columns. Row 10, column 50 gives 0.8 + 0.03 + 0.2 = 1.03. As the two directions
    // differ, a map drawn transposed or mirrored would not keep its sum.
    cv::Mat map(60, 90, CV_32F);
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.cols; ++c)
            map.at<float>(r, c) = static_cast<float>(0.8 + 0.01 * (r % 7) + 0.004 * c);
    model.MillMap(map, cv::Matx23d(0.1, 0.0, square.x - 12.0, 0.0, -0.1, square.y + 30.0));
    // Two holes with a thin wall between them.
    model.Mill(cv::Rect2d(square.x - 20.0, square.y, 4.0, 4.0), 0.7);
    // The first hole ends at square.x - 16 and this one starts at square.x - 15.2, which leaves a
    // wall of 0.8 um. That is thin enough to dim the signal: the milling tests expect half the
    // surface's signal from a wall of 1 um.
    model.Mill(cv::Rect2d(square.x - 15.2, square.y, 4.0, 4.0), 0.7);
}

// A vector rather than a map, so the sums stay in the order they were drawn and a name used twice
// still counts twice when the test compares the sizes.
struct Recorder {
    std::vector<std::pair<std::string, std::uint64_t>> sums;
    void Add(const std::string& name, const cv::Mat& m) { sums.emplace_back(name, Checksum(m)); }
};

// Pictures of one sample on one renderer in turn (fields kept, projections
// grown and taken again as a live image would), then each again on a fresh one.
void Series(Recorder& rec, const std::string& name, const std::function<void(SpecimenModel&)>& prepare,
    const std::vector<SpecimenView>& views, const std::function<void(SpecimenRenderer&)>& set = {})
{
    // One model serves the kept renderer and all the fresh ones, and it is not changed after
    // prepare. An empty prepare or set is skipped, because calling an empty std::function throws.
    auto model = std::make_shared<SpecimenModel>();
    if (prepare)
        prepare(*model);
    SpecimenRenderer kept(model);
    if (set)
        set(kept);
    // The last argument differs from view to view but is the same for view i in both loops, so a
    // kept picture and its fresh one are expected to be equal. Names carry the view's index: a
    // view inserted in the middle renames all those after it, so new ones are best appended.
    for (std::size_t i = 0; i < views.size(); ++i)
        rec.Add(name + " " + std::to_string(i), kept.Render(views[i], kSize, 11 + i));
    // A new renderer for each view has nothing left from earlier pictures. When only the kept sum
    // of a view fails and its fresh one holds, what the renderer keeps between pictures is the
    // place to look.
    for (std::size_t i = 0; i < views.size(); ++i) {
        SpecimenRenderer fresh(model);
        if (set)
            set(fresh);
        rec.Add(name + " fresh " + std::to_string(i), fresh.Render(views[i], kSize, 11 + i));
    }
}

// Level views of both beams at several fields of view, down to one
// wholly inside the pad, and back.
void RecordLevel(Recorder& rec)
{
    // Two beams by six fields give views 0 to 11. The second 40 um field repeats the first after
    // closer views were drawn; its sum still differs (views 2 and 5) because the index goes into
    // the last argument of Render.
    std::vector<SpecimenView> views;
    for (const Beam beam : { Beam::Ion, Beam::Electron })
        for (const double fov : { 600.0, 120.0, 40.0, 8.0, 2.0, 40.0 })
            views.push_back(On("Pad", fov, beam));
    // One view changed step by step, each push storing a copy: view 13 keeps the contrast and
    // brightness set for view 12.
    SpecimenView r = On("Square30", 60.0, Beam::Electron);
    r.detector = Detector::SedR;
    r.contrast = 70.0;
    r.brightness = -20.0;
    views.push_back(r);
    r.detector = Detector::Add;
    r.pixelAspect = 1.2;
    views.push_back(r);
    Series(rec, "level", {}, views);
}

// Tilted views: both beams, both ways, several fields, a pan within
// the field and another tilt.
void RecordTilted(Recorder& rec)
{
    std::vector<SpecimenView> views;
    for (const double tilt : { 52.0, -30.0 })
        for (const Beam beam : { Beam::Ion, Beam::Electron })
            for (const double fov : { 200.0, 60.0, 25.0 })
                views.push_back(On("Pad", fov, beam, tilt));
    // The same view as number 1, drawn again after the other tilts and fields. The pan and then
    // the new tilt start from it, so view 14 has both the moved stage and 45 degrees.
    SpecimenView panned = On("Pad", 60.0, Beam::Ion, 52.0);
    views.push_back(panned);
    panned.stageX += 3.0;
    panned.stageY -= 2.0;
    views.push_back(panned);
    panned.tiltDeg = 45.0;
    views.push_back(panned);
    SpecimenView inside = On("Pad", 3.0, Beam::Ion, 52.0);
    views.push_back(inside);
    Series(rec, "tilted", {}, views);
}

// A processed sample, level and tilted, turned, out of focus.
void RecordProcessed(Recorder& rec)
{
    std::vector<SpecimenView> views;
    for (const double tilt : { 0.0, 52.0, -20.0 })
        for (const double fov : { 150.0, 50.0, 20.0 })
            views.push_back(On("Square30", fov, Beam::Ion, tilt));
    views.push_back(On("Pad", 40.0, Beam::Electron, 52.0));
    // Turned alone first, then turned and tilted together.
    SpecimenView turned = On("Square30", 80.0, Beam::Electron);
    turned.rotationDeg = 30.0;
    views.push_back(turned);
    turned.tiltDeg = 40.0;
    views.push_back(turned);
    // The astigmatism of 150 stays for all three blurred views, while the defocus goes from 400 to
    // 60 to 3000.
    SpecimenView blurred = On("Pad", 60.0);
    blurred.defocusUm = 400.0;
    blurred.astigmatismUm = 150.0;
    views.push_back(blurred);
    blurred.defocusUm = 60.0;
    blurred.tiltDeg = 30.0;
    views.push_back(blurred);
    blurred.defocusUm = 3000.0;
    // Set back by hand, since the view still carries the 30 degrees of the one before.
    blurred.tiltDeg = 0.0;
    views.push_back(blurred);
    Series(rec, "processed", Process, views);
}

// The projection's other ways: each ray marched, and column by column.
void RecordOtherWays(Recorder& rec)
{
    // Each Series below processes a sample of its own and applies its setting to the kept renderer
    // and to every fresh one before the first picture.
    std::vector<SpecimenView> views = { On("Pad", 60.0, Beam::Ion, 52.0), On("Square30", 40.0, Beam::Ion, -30.0) };
    Series(rec, "marched", Process, views, [](SpecimenRenderer& r) { r.SetRayMarch(true); });
    Series(rec, "column by column", Process, views, [](SpecimenRenderer& r) { r.SetColumnByColumnProjection(true); });
    // Held to the same sums as the column by column pictures, while the marched ones have their
    // own. A change that parts these two sets shows as a failure in one of them.
    Series(rec, "whole reach", Process, views, [](SpecimenRenderer& r) { r.SetWholeParallaxReach(true); });
}

// Areas of pictures, level and tilted.
void RecordAreas(Recorder& rec)
{
    // One renderer draws the level area and then the tilted one, with no fresh renderer beside it.
    // The rectangle lies well inside the 320 x 240 picture, ending at column 190 and row 130.
    auto model = std::make_shared<SpecimenModel>();
    Process(*model);
    SpecimenRenderer renderer(model);
    for (const double tilt : { 0.0, 52.0 }) {
        const SpecimenView v = On("Square30", 50.0, Beam::Ion, tilt);
        rec.Add(
            "area " + std::to_string(static_cast<int>(tilt)), renderer.Render(v, kSize, cv::Rect(100, 60, 90, 70), 5));
    }
}

// A wafer on the holder, seen across its edge and its notch.
void RecordWafer(Recorder& rec)
{
    WaferOutline w;
    w.centreUm = { 300.0, -200.0 };
    w.turnDeg = 0.4;
    w.mark = OrientMark::Notch;
    w.markDirectionDeg = 0.0;
    std::vector<SpecimenView> views;
    // Built without On, so beam and dwell are the defaults of SpecimenView.
    SpecimenView edge;
    // The first field is 6000 um wide and so reaches from 96 to 102 mm right of the wafer's
    // centre; the 1500 um field after it reaches from 98.25 to 99.75 mm.
    edge.stageX = w.centreUm.x + 99000.0;
    edge.stageY = w.centreUm.y + 1500.0;
    edge.fieldOfViewUm = 6000.0;
    views.push_back(edge);
    edge.fieldOfViewUm = 1500.0;
    edge.stageY = w.centreUm.y;
    views.push_back(edge);
    edge.tiltDeg = 52.0;
    views.push_back(edge);
    Series(
        rec, "wafer", [w](SpecimenModel& m) { m.SetWaferOutline(w); }, views);
}

// The model's own maps: heights, materials and signal, square and tall
// pixels, turned, with the exposures not yet shown.
void RecordModelMaps(Recorder& rec)
{
    SpecimenModel model;
    Process(model);
    const cv::Rect2d square = SpecimenModel::Feature("Square30").rect;
    // Too shallow for pictures to show, so the model holds it back: the rasterized maps below
    // leave it out and only HeightsAt counts it in.
    model.MillRaster(cv::Size(50, 50), 1e-5, cv::Matx23d(0.1, 0.0, square.x, 0.0, -0.1, square.y + 40.0));
    // The upper left corner of the maps. At 0.25 um, 300 x 260 pixels reach from 30 um left of the
    // square's left side to 45 um right of it, and from 50 um above its lower side to 15 um below.
    const cv::Point2d corner(square.x - 30.0, square.y + 50.0);
    for (const double turn : { 0.0, 17.0 }) {
        const SpecimenPatch p = model.Rasterize(corner, cv::Size(300, 260), 0.25, turn);
        rec.Add("patch height " + std::to_string(static_cast<int>(turn)), p.height);
        rec.Add("patch material " + std::to_string(static_cast<int>(turn)), p.material);
    }
    // Indexed by the material's number, so every one of the kMaterialCount entries must be filled
    // before the model reads it.
    float signal[kMaterialCount];
    for (int m = 0; m < kMaterialCount; ++m)
        signal[m] = static_cast<float>(MaterialSignal(Beam::Ion, static_cast<Material>(m)));
    SpecimenPatch tall;
    model.RasterizeInto(corner, cv::Size(300, 200), 0.25, 0.0, tall, signal, 0.4);
    rec.Add("tall height", tall.height);
    rec.Add("tall signal", tall.signal);
    SpecimenPatch plain;
    model.RasterizeInto({ -60.0, 80.0 }, cv::Size(300, 200), 0.5, 0.0, plain, signal);
    rec.Add("plain signal", plain.signal);
    // The 60 x 60 um grid takes in the whole held raster, so this sum changes if held exposures
    // are lost from the exact heights.
    rec.Add("heights with held", model.HeightsAt(corner, cv::Size(200, 200), 0.3));
}

// Each step makes its own models and renderers, so none depends on another having run. Their order
// only sets the order of the printed table.
Recorder RecordAll()
{
    Recorder rec;
    RecordLevel(rec);
    RecordTilted(rec);
    RecordProcessed(rec);
    RecordOtherWays(rec);
    RecordAreas(rec);
    RecordWafer(rec);
    RecordModelMaps(rec);
    return rec;
}

// The checksums as recorded.
const std::map<std::string, std::uint64_t> kRecorded = {
    { "level 0", 5374037551931968510ull },
    { "level 1", 7112545126351174323ull },
    { "level 2", 16666977139631014172ull },
    { "level 3", 13677385384076281406ull },
    { "level 4", 1480256289764523515ull },
    { "level 5", 10328820495113384832ull },
    { "level 6", 15876468323978853832ull },
    { "level 7", 6768216163006416068ull },
    { "level 8", 9165620241389514840ull },
    { "level 9", 12439037448799677953ull },
    { "level 10", 13906394863181342946ull },
    { "level 11", 5870727553377394421ull },
    { "level 12", 12677180162904021558ull },
    { "level 13", 14134855460561159125ull },
    { "level fresh 0", 5374037551931968510ull },
    { "level fresh 1", 7112545126351174323ull },
    { "level fresh 2", 16666977139631014172ull },
    { "level fresh 3", 13677385384076281406ull },
    { "level fresh 4", 1480256289764523515ull },
    { "level fresh 5", 10328820495113384832ull },
    { "level fresh 6", 15876468323978853832ull },
    { "level fresh 7", 6768216163006416068ull },
    { "level fresh 8", 9165620241389514840ull },
    { "level fresh 9", 12439037448799677953ull },
    { "level fresh 10", 13906394863181342946ull },
    { "level fresh 11", 5870727553377394421ull },
    { "level fresh 12", 12677180162904021558ull },
    { "level fresh 13", 14134855460561159125ull },
    { "tilted 0", 1597980867963735084ull },
    { "tilted 1", 14932939486984636891ull },
    { "tilted 2", 8418925014628262654ull },
    { "tilted 3", 6882496923831599648ull },
    { "tilted 4", 1754570239244172914ull },
    { "tilted 5", 9576188159141999170ull },
    { "tilted 6", 12149233075304270182ull },
    { "tilted 7", 17501755618691336207ull },
    { "tilted 8", 7104487770155050651ull },
    { "tilted 9", 14622338610709082849ull },
    { "tilted 10", 11952432562125573324ull },
    { "tilted 11", 17897744663741251222ull },
    { "tilted 12", 17240560868498636487ull },
    { "tilted 13", 519777462733930339ull },
    { "tilted 14", 17807818057819393570ull },
    { "tilted 15", 7961080636372624431ull },
    { "tilted fresh 0", 1597980867963735084ull },
    { "tilted fresh 1", 14932939486984636891ull },
    { "tilted fresh 2", 8418925014628262654ull },
    { "tilted fresh 3", 6882496923831599648ull },
    { "tilted fresh 4", 1754570239244172914ull },
    { "tilted fresh 5", 9576188159141999170ull },
    { "tilted fresh 6", 12149233075304270182ull },
    { "tilted fresh 7", 17501755618691336207ull },
    { "tilted fresh 8", 7104487770155050651ull },
    { "tilted fresh 9", 14622338610709082849ull },
    { "tilted fresh 10", 11952432562125573324ull },
    { "tilted fresh 11", 17897744663741251222ull },
    { "tilted fresh 12", 17240560868498636487ull },
    { "tilted fresh 13", 519777462733930339ull },
    { "tilted fresh 14", 17807818057819393570ull },
    { "tilted fresh 15", 7961080636372624431ull },
    { "processed 0", 7757696358676240369ull },
    { "processed 1", 16767775712003747022ull },
    { "processed 2", 12231038941782223486ull },
    { "processed 3", 13294008262053967214ull },
    { "processed 4", 16764750654277484295ull },
    { "processed 5", 4360780061195067290ull },
    { "processed 6", 14868924691199215497ull },
    { "processed 7", 12438753702084751519ull },
    { "processed 8", 17289234609573279452ull },
    { "processed 9", 5181373068095784544ull },
    { "processed 10", 10619588210693926421ull },
    { "processed 11", 861413239570640980ull },
    { "processed 12", 11606140376223872067ull },
    { "processed 13", 16471443027417096732ull },
    { "processed 14", 17078819567247586396ull },
    { "processed fresh 0", 7757696358676240369ull },
    { "processed fresh 1", 16767775712003747022ull },
    { "processed fresh 2", 12231038941782223486ull },
    { "processed fresh 3", 13294008262053967214ull },
    { "processed fresh 4", 16764750654277484295ull },
    { "processed fresh 5", 4360780061195067290ull },
    { "processed fresh 6", 14868924691199215497ull },
    { "processed fresh 7", 12438753702084751519ull },
    { "processed fresh 8", 17289234609573279452ull },
    { "processed fresh 9", 5181373068095784544ull },
    { "processed fresh 10", 10619588210693926421ull },
    { "processed fresh 11", 861413239570640980ull },
    { "processed fresh 12", 11606140376223872067ull },
    { "processed fresh 13", 16471443027417096732ull },
    { "processed fresh 14", 17078819567247586396ull },
    { "marched 0", 7997288745738785429ull },
    { "marched 1", 6957866103354887094ull },
    { "marched fresh 0", 7997288745738785429ull },
    { "marched fresh 1", 6957866103354887094ull },
    { "column by column 0", 7206734975009029002ull },
    { "column by column 1", 3697190496102425268ull },
    { "column by column fresh 0", 7206734975009029002ull },
    { "column by column fresh 1", 3697190496102425268ull },
    { "whole reach 0", 7206734975009029002ull },
    { "whole reach 1", 3697190496102425268ull },
    { "whole reach fresh 0", 7206734975009029002ull },
    { "whole reach fresh 1", 3697190496102425268ull },
    { "area 0", 10991201870052696419ull },
    { "area 52", 6867189879090691264ull },
    { "wafer 0", 526090139460576586ull },
    { "wafer 1", 4058037018592262709ull },
    { "wafer 2", 16876373840258822588ull },
    { "wafer fresh 0", 526090139460576586ull },
    { "wafer fresh 1", 4058037018592262709ull },
    { "wafer fresh 2", 16876373840258822588ull },
    { "patch height 0", 8756122135599504356ull },
    { "patch material 0", 11184140898446649211ull },
    { "patch height 17", 8838308802733111123ull },
    { "patch material 17", 4756778417372332027ull },
    { "tall height", 12729580627593023255ull },
    { "tall signal", 6352928387669822689ull },
    { "plain signal", 11734084223872496036ull },
    { "heights with held", 11799282103786066127ull },
};

} // namespace
} // namespace recordedpictures

TEST(SpecimenRecordedPictures, EveryPictureAndMapIsBitForBitAsRecorded)
{
    using namespace recordedpictures;
    // The image library picks its vector code by what the processor offers,
    // and its float paths round differently with and without fused
    // multiply-add: the checksums hold where they were recorded, a machine
    // with AVX2, FMA and AVX-512.
    if (!cv::checkHardwareSupport(CV_CPU_AVX2) || !cv::checkHardwareSupport(CV_CPU_FMA3)
        || !cv::checkHardwareSupport(CV_CPU_AVX_512F))
        GTEST_SKIP() << "recorded with AVX2, FMA and AVX-512; this processor draws through other code";
    const Recorder rec = RecordAll();
    const auto& recorded = kRecorded;
    // The loop below goes through what was drawn, so a recorded name that is no longer drawn would
    // go unnoticed there; the sizes catch it.
    EXPECT_EQ(rec.sums.size(), recorded.size());
    // Gathers every sum, not just those that differ, in the form of the entries of kRecorded, so
    // the printed text can replace them as a whole. The checks do not stop the test, so the table
    // is complete even after the first mismatch.
    std::string table;
    for (const auto& [name, sum] : rec.sums) {
        table += "        { \"" + name + "\", " + std::to_string(sum) + "ull },\n";
        const auto it = recorded.find(name);
        if (it == recorded.end())
            ADD_FAILURE() << name << ": not recorded";
        else
            EXPECT_EQ(sum, it->second) << name;
    }
    if (HasFailure())
        std::cout << "As drawn now:\n" << table;
}
