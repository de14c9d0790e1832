/*
 * Checks the height map that TFormZMapTopo draws, using a made-up surface as its data.
 * ZMapTopoSource hooks its fields into the window's callbacks, so a field changed between two
 * draws shows up at the next BtnDrawClick. The tests install the source, draw, then read the
 * window's points, colours and height label.
 */
#include <gtest/gtest.h>

#include <set>

#include "linkage/FormZMapTopo.h"
#include "platform/vcl/StdCtrls.h"

namespace zmaptopotest
{

// A map of a plane z = a x + b y (+ a residual for a curved surface).
struct ZMapTopoSource {
    int points = 5;
    int surface = 0;
    double a = 0.0;
    double b = 0.0;
    double residual = 0.0;
    int applied = 0;
    // The callbacks capture this object's address, so it must stay alive and in place for as long
    // as the window may call them.
    void install(TFormZMapTopo& w)
    {
        w.GetDataNum = [this] { return points; };
        w.GetSurfaceType = [this] { return surface; };
        w.PlaneZ = [this](double x, double y) { return a * x + b * y; };
        w.ResidualZ = [this](double, double) { return residual; };
        w.Apply = [this] { ++applied; };
    }
};

TEST(ZMapTopo, TheDotCountIsKeptWithinItsBounds)
{
    // 5 is raised to 10, 1000 is lowered to 500, 80 is within bounds, and text that is no number
    // ends at 80.
    const std::vector<std::pair<const char*, int>> cases { { "5", 10 }, { "1000", 500 }, { "80", 80 }, { "x", 80 } };
    for (const auto& [dot, kept] : cases) {
        TFormZMapTopo w;
        ZMapTopoSource source;
        source.a = 0.01;
        source.install(w);
        w.EditDot->setText(QString::fromLatin1(dot));
        w.BtnDrawClick(nullptr);
        EXPECT_EQ(w.IeSplit, kept) << dot;
        // A split of n needs n + 1 points a side: 10 gives 11 * 11 = 121.
        EXPECT_EQ(w.Points.size(), static_cast<size_t>((kept + 1) * (kept + 1))) << dot;
        EXPECT_DOUBLE_EQ(w.Points.back().x, 300.0) << dot;
        EXPECT_EQ(source.applied, 1);
    }
}

TEST(ZMapTopo, ColoursRunFromMagentaAtTheLowestToYellowGreenAtTheHighest)
{
    TFormZMapTopo w;
    ZMapTopoSource source;
    source.a = -0.002; // all heights negative, lowest at the right
    source.b = -0.001;
    source.install(w);
    w.EditDot->setText(QStringLiteral("10"));
    w.BtnDrawClick(nullptr);
    ASSERT_TRUE(w.Drawn);
    const auto lowest = std::min_element(w.Points.begin(), w.Points.end(), [](auto& p, auto& q) { return p.z < q.z; });
    const auto highest = std::max_element(w.Points.begin(), w.Points.end(), [](auto& p, auto& q) { return p.z < q.z; });
    EXPECT_EQ(lowest->colour, TFormZMapTopo::HueColour(320));
    EXPECT_EQ(highest->colour, TFormZMapTopo::HueColour(80));
    EXPECT_EQ(TFormZMapTopo::HueColour(320), QColor(255, 0, 170));
    EXPECT_EQ(TFormZMapTopo::HueColour(80), QColor(170, 255, 0));
    EXPECT_EQ(TFormZMapTopo::HueColour(360), QColor(255, 0, 0));
    // The hue climbs from 320 through 360 to 80, a span of 120. Halfway is 320 + 60 = 380, which
    // wraps to 20.
    EXPECT_EQ(TFormZMapTopo::HueOf(5.0, 0.0, 10.0), 20);
}

TEST(ZMapTopo, AFlatMapIsOneColourAndACurvedSurfaceAddsItsResidual)
{
    TFormZMapTopo w;
    ZMapTopoSource source;
    source.residual = 0.25;
    source.install(w);
    w.BtnDrawClick(nullptr);
    std::set<QRgb> colours;
    for (const auto& p : w.Points)
        colours.insert(p.colour.rgb());
    // With no height range to spread the hues over, each point gets the hue of the highest.
    EXPECT_EQ(colours, std::set<QRgb> { TFormZMapTopo::HueColour(80).rgb() });
    EXPECT_DOUBLE_EQ(w.Points.front().z, 0.0) << "a plane-only map leaves the residual out";
    source.surface = 1;
    w.BtnDrawClick(nullptr);
    EXPECT_DOUBLE_EQ(w.Points.front().z, 0.25);
    w.ShowZAt(10.0, 20.0);
    EXPECT_EQ(w.LabelZpos->Caption(), QStringLiteral("0.25"));
}

TEST(ZMapTopo, FewerThanThreePointsDrawNothingAndReadNothing)
{
    TFormZMapTopo w;
    ZMapTopoSource source;
    source.points = 2;
    source.install(w);
    w.BtnDrawClick(nullptr);
    EXPECT_FALSE(w.Drawn);
    EXPECT_TRUE(w.Points.empty());
    EXPECT_EQ(source.applied, 1) << "the pending settings are applied first";
    w.ShowZAt(1.0, 1.0);
    EXPECT_TRUE(w.LabelZpos->Caption().isEmpty());
}

} // namespace zmaptopotest
