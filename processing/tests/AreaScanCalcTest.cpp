/*
 * Checks CalcAreaScan against a table of scan windows, pitches and beam radii in board units. Each
 * case pairs area parameters and a pixel rectangle with the board and beam inputs, and one loop
 * runs them all on a fresh area. With the board12 inputs a pixel is 4 units and pixel 100 lies at
 * 848, so the default rectangle spans 848 to 1248 before any beam correction.
 */
#include <gtest/gtest.h>

#include "processing/AreaScanCalc.h"
#include "processing/KYRProcArea.h"

namespace area_scan_calc_test
{

struct Window {
    int32_t left, right, top, bottom, pitchX, pitchY;
    bool operator==(const Window&) const = default;
};

// Lets a failed comparison print the window in readable form; it sits in Window's namespace so
// that the test library finds it.
std::ostream& operator<<(std::ostream& os, const Window& w)
{
    return os << w.left << ".." << w.right << " x " << w.top << ".." << w.bottom << " pitch " << w.pitchX << ","
              << w.pitchY;
}

struct Case {
    const char* name;
    TProcParam param;
    TAreaScanInputs in;
    Window expected;
    double radius = -1; // -1: left as it was
    // Built from two corner points, so right() and bottom() return exactly 200.
    QRect pixels = QRect(QPoint(100, 100), QPoint(200, 200));
};

TProcParam overlap(double x, double y)
{
    TProcParam p;
    p.ScanMode = 1;
    p.OverlapRatio = x;
    p.OverlapRatioY = y;
    return p;
}

// The X overlap stays at 50 %, so a pitch that differs between slice cases comes from the finish
// line, the Y overlap or the feed.
TProcParam slice(uint8_t finishLine, double overlapY)
{
    TProcParam p;
    p.ScanMethod = 6;
    p.FinishLine = finishLine;
    p.OverlapRatio = 50;
    p.OverlapRatioY = overlapY;
    return p;
}

TAreaScanInputs board12(double pitch, double beam)
{
    TAreaScanInputs in;
    in.DispPitch = pitch;
    in.BeamDiameter = beam;
    return in;
}

} // namespace area_scan_calc_test

using namespace area_scan_calc_test;

TEST(AreaScanCalc, WindowsAndPitchesFollowTheScanKind)
{
    TProcParam rasterLeft;
    // At 0.1 per pixel, 0.05 is half a pixel or 2 units, so both X edges move from 848 and 1248 to
    // 850 and 1250.
    rasterLeft.Left = -29.95; // half a pixel right of pixel 100
    TProcParam rasterOnGrid;
    rasterOnGrid.Left = -30.0;
    TProcParam rasterTop;
    rasterTop.FinishLine = 1;
    rasterTop.Top = 29.95;
    TProcParam monitored = slice(0, 50);
    monitored.MonitorSemOn = true;
    // The feed replaces the overlap step: 20 gives 0.02, which is 2 pixels of 0.01 and so a pitch
    // of 8.
    monitored.SliceFeed = 20;
    TAreaScanInputs stretch = board12(0.1, 0.2);
    stretch.Stretch = true;
    stretch.StretchIncX = 7;
    stretch.StretchIncY = 9;
    TAreaScanInputs manual = board12(0.1, 0.2);
    manual.Manual = true;
    manual.ManualIncX = 5;
    manual.ManualIncY = 6;
    TAreaScanInputs board16 = board12(0.1, 0.2);
    board16.DacPerPixelX = board16.DacPerPixelY = 64;
    board16.DacImageOffset = 7168;

    // For 50 % overlap, the radius 0.1 is one pixel, so each edge moves in by 4, and the step 0.2
    // * 0.5 is again one pixel, pitch 4. At 60 % the Y step is 3.2 units, rounded to 3; 130 such
    // steps fit into 392, so the bottom drops from 1244 to 1242. A Y overlap of 56.3 alone would
    // round to 3, but being within 0.1 of X it takes X's pitch of 4. When the edges would cross,
    // both fall on the middle, 850.
    const std::vector<Case> cases {
        { "raster on the grid", rasterOnGrid, board12(0.1, 0.2), { 848, 1248, 848, 1248, 4, 4 } },
        { "raster half a pixel right", rasterLeft, board12(0.1, 0.2), { 850, 1250, 848, 1248, 4, 4 } },
        { "raster half a pixel down", rasterTop, board12(0.1, 0.2), { 848, 1248, 850, 1250, 4, 4 } },
        { "overlap 50 %", overlap(50, 50), board12(0.1, 0.2), { 852, 1244, 852, 1244, 4, 4 }, 0.1 },
        { "overlap Y within 0.1", overlap(56.25, 56.3), board12(0.125, 0.25), { 852, 1244, 852, 1244, 4, 4 }, 0.125 },
        { "overlap Y 60 on its own", overlap(50, 60), board12(0.1, 0.2), { 852, 1244, 852, 1242, 4, 3 }, 0.1 },
        { "overlap Y 50.05", overlap(50, 50.05), board12(0.1, 0.2), { 852, 1244, 852, 1244, 4, 4 }, 0.1 },
        { "pitch clamped to 25 pixels", overlap(0, 0), board12(0.1, 10.0), { 1048, 1048, 1048, 1048, 100, 100 }, 5.0 },
        { "zero step gives 1", overlap(100, 100), board12(0.1, 0.2), { 852, 1244, 852, 1244, 1, 1 }, 0.1 },
        { "narrower than the beam", overlap(50, 50), board12(0.1, 0.2), { 850, 850, 850, 850, 4, 4 }, 0.1,
            QRect(QPoint(100, 100), QPoint(101, 101)) },
        { "manual increments", overlap(50, 50), manual, { 852, 1242, 852, 1242, 5, 6 }, 0.1 },
        { "slice from the bottom", slice(3, 25), board12(0.1, 0.2), { 848, 1248, 852, 1248, 4, 6 }, 0.1 },
        { "slice from the top", slice(1, 25), board12(0.1, 0.2), { 848, 1248, 848, 1244, 4, 6 }, 0.1 },
        { "slice along X", slice(0, 25), board12(0.1, 0.2), { 848, 1248, 848, 1248, 4, 4 }, 0.1 },
        { "monitored slice by its feed", monitored, board12(0.01, 0.2), { 848, 1248, 848, 1248, 8, 4 }, 0.1 },
        { "stretch", slice(3, 25), stretch, { 848, 1248, 848, 1248, 7, 9 } },
        { "16-bit board", overlap(50, 50), board16, { 13632, 19904, 13632, 19904, 64, 64 }, 0.1 },
        // A display pitch or beam size of 0 keeps one-pixel pitches and the drawn window.
        { "overlap without display pitch", overlap(50, 50), board12(0.0, 0.2), { 848, 1248, 848, 1248, 4, 4 }, 0.1 },
        { "overlap without beam size", overlap(50, 50), board12(0.1, 0.0), { 848, 1248, 848, 1248, 4, 4 }, 0.0 },
        { "slice without display pitch", slice(3, 25), board12(0.0, 0.2), { 848, 1248, 848, 1248, 4, 4 }, 0.1 },
        { "raster without display pitch", rasterLeft, board12(-1.0, 0.2), { 848, 1248, 848, 1248, 4, 4 } },
    };
    for (const Case& c : cases) {
        TKYRProc areas;
        TKYRProcData& a = *areas.Add();
        a.Param = c.param;
        a.Left = c.pixels.left();
        a.Right = c.pixels.right();
        a.Top = c.pixels.top();
        a.Bottom = c.pixels.bottom();
        // A value no calculation yields, so the cases expecting -1 prove that the radius was not
        // written.
        a.BeamRadius = -1;
        CalcAreaScan(a, c.in);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Window { a.ScanLeft, a.ScanRight, a.ScanTop, a.ScanBottom, a.ScanPitchX, a.ScanPitchY }),
            c.expected)
            << c.name;
        EXPECT_DOUBLE_EQ(a.BeamRadius, c.radius) << c.name;
    }
}
