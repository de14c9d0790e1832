/*
 * Checks the end-point model without its window: the sampler's time scale, the choice of the
 * sampled value, the measured rectangle, and the tables that store the reference curve. The
 * sampler has no timer here; the tests call Tick by hand, and a tick that is not skipped adds one
 * point 0.1 s after the last.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "process_view/endpoint/EndPointModel.h"

namespace endpointmodeltest
{

using endpoint::BrightnessSampler;

TEST(EndPointSampler, TheEleventhSampleIsAtOneSecondAndTheAxesMoveAfterSixtySeconds)
{
    BrightnessSampler s;
    s.Start();
    // The counter rises once per call of the callback, so y = 11 at x = 1.0 shows that a tick asks
    // for exactly one value. The first sample lies at 0.0, which puts the eleventh at 1.0.
    int value = 0;
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(s.Tick([&] { return 1.0 * ++value; }));
    EXPECT_DOUBLE_EQ(s.Curve.back().x(), 1.0);
    EXPECT_DOUBLE_EQ(s.Curve.back().y(), 11.0);
    // The limit lies halfway between two samples, so the loop ends on the one at 59.9 s whatever
    // the rounding. An empty callback still adds a point.
    while (s.Curve.back().x() < 59.85)
        s.Tick({});
    EXPECT_EQ(s.OwnTime, (endpoint::Axis { 0.0, 60.0, false }));
    s.Tick({}); // the sample at 60.0 s
    EXPECT_DOUBLE_EQ(s.Curve.back().x(), 60.0);
    // Reaching the end of the axis moves both ends by 0.5 s, from 0 to 60 to 0.5 to 60.5.
    EXPECT_DOUBLE_EQ(s.OwnTime.min, 0.5);
    EXPECT_DOUBLE_EQ(s.OwnTime.max, 60.5);
    // The samples from 60.1 to 60.4 s fit the moved axis and leave it alone.
    for (int i = 0; i < 4; ++i)
        s.Tick({});
    EXPECT_DOUBLE_EQ(s.OwnTime.max, 60.5);
    s.Tick({}); // the fifth sample after: 60.5 s
    EXPECT_DOUBLE_EQ(s.OwnTime.max, 61.0);
    // The view's small chart moves by 0.2 s every other sample past 20 s.
    EXPECT_NEAR(s.ViewTime.max - s.ViewTime.min, 20.0, 1e-9);
    EXPECT_GE(s.ViewTime.max, s.Curve.back().x());
    EXPECT_LT(s.ViewTime.max - s.Curve.back().x(), 0.35);
}

TEST(EndPointSampler, APauseSkipsFiveTicksAndTheTimeScaleGoesOn)
{
    BrightnessSampler s;
    s.Start();
    for (int i = 0; i < 3; ++i)
        s.Tick({});
    s.Pause();
    // Stays 0 if skipped ticks do not ask for a value at all, rather than asking and dropping it.
    int asked = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(s.Tick([&] { return 1.0 * ++asked; }));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(s.Tick({}));
    ASSERT_EQ(s.Curve.size(), 4u);
    // Three samples came before the pause, at 0.0, 0.1 and 0.2; the five skipped ticks take up no
    // curve time.
    EXPECT_DOUBLE_EQ(s.Curve.back().x(), 0.3);
    // A start empties the curve and counts from 0 again.
    s.Start();
    EXPECT_TRUE(s.Curve.empty());
    s.Tick({});
    EXPECT_DOUBLE_EQ(s.Curve.back().x(), 0.0);
}

TEST(EndPointSampler, TheSampledValueFollowsTheAcbTheLevelAndTheGrabber)
{
    struct Case {
        const char* name;
        bool acbDown;
        int level;
        bool real;
        bool scan;
        double expected;
    };
    // The order of precedence shows in the pairs: ACB down or user level 0 gives the negated
    // contrast, but a virtual grabber replaces that with a random value, -0.5 x 255 = -127.5.
    // Without the ACB, a virtual grabber or a missing scan control gives 0, and brightness is what
    // remains.
    const Case cases[] = {
        { "acb on", true, 3, true, true, -7.5 },
        { "nobody logged in, acb off", false, 0, true, true, -7.5 },
        { "virtual grabber with acb", true, 3, false, true, -0.5 * 255.0 },
        { "virtual grabber", false, 3, false, true, 0.0 },
        { "no scan control", false, 3, true, false, 0.0 },
        { "brightness", false, 3, true, true, 42.0 },
    };
    for (const Case& c : cases) {
        endpoint::SampleSource s;
        s.acbDown = c.acbDown;
        s.userLevel = c.level;
        s.realGrabber = c.real;
        s.hasScanControl = c.scan;
        // The three sources return different numbers, so the result tells which one was read.
        s.contrast = [] { return 7.5; };
        s.random01 = [] { return 0.5; };
        s.brightness = [] { return 42.0; };
        EXPECT_DOUBLE_EQ(endpoint::SampleValue(s), c.expected) << c.name;
    }
}

TEST(EndPointSampler, TheMeasuredRectangleIsTheFrameInTheAreaUnlessTheAreaIsNarrow)
{
    // The frame is relative to the area: (200, 100) plus (10, 5) gives (210, 105). Rectangles
    // built from two points include both corners, so 200 to 299 is 100 wide.
    const QRect frame(10, 5, 80, 40);
    EXPECT_EQ(endpoint::MeasureRect(QRect(QPoint(200, 100), QPoint(299, 149)), true, frame), QRect(210, 105, 80, 40));
    // Four pixels wide (right - left = 4): left and width from the area itself.
    EXPECT_EQ(endpoint::MeasureRect(QRect(QPoint(200, 100), QPoint(204, 149)), true, frame), QRect(200, 105, 5, 40));
    EXPECT_EQ(endpoint::MeasureRect(QRect(QPoint(200, 100), QPoint(299, 149)), false, frame),
        QRect(QPoint(200, 100), QPoint(299, 149)));
    // Corners given in reverse order are sorted, so the first one becomes the top left.
    EXPECT_EQ(endpoint::NormalisedArea(30, 40, 10, 20), QRect(QPoint(10, 20), QPoint(30, 40)));
}

// Gives the tests a fresh KyrSysInfo and an empty dialog record, so the messages a test reads are
// its own. The pointer is cleared after deletion because it is a global that outlives the test.
class EndPointTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static QString basePath()
    {
        Table t(QString::fromLatin1(kKyrDataBaseAlias), QStringLiteral("EndPointBase.db"));
        return t.FilePath();
    }
};

TEST_F(EndPointTablesTest, TheReferenceCurveIsReplacedWholeAndReadBackInTimeOrder)
{
    {
        // The inner block destroys this object before the second one opens, so the curve read back
        // comes from the table and not from memory.
        endpoint::EndPointTables tables;
        ASSERT_TRUE(tables.Open());
        ASSERT_TRUE(tables.SaveReference({ { 0.0, 5.0 }, { 0.1, 6.0 }, { 0.2, 4.0 } }));
        // This curve is shorter than the first, so a row left over from the earlier save would
        // show in the count.
        ASSERT_TRUE(tables.SaveReference({ { 0.0, 1.0 }, { 0.1, 2.0 } }));
    }
    endpoint::EndPointTables again;
    ASSERT_TRUE(again.Open());
    const std::vector<QPointF> ref = again.LoadReference();
    ASSERT_EQ(ref.size(), 2u);
    EXPECT_EQ(ref[1], QPointF(0.1, 2.0));
    ASSERT_TRUE(again.SaveReference({}));
    EXPECT_TRUE(again.LoadReference().empty());
}

TEST_F(EndPointTablesTest, ADamagedReferenceTableIsKeptAsBadAndReported)
{
    const QString path = basePath();
    // The folder may not exist yet, as no table has been opened in this test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a table, but someone's reference curve");
    f.close();

    endpoint::EndPointTables tables;
    // Opening succeeds in spite of the damage: the old file is kept under the .bad name, a message
    // names it, and an empty table takes its place.
    EXPECT_TRUE(tables.Open());
    QFile bad(path + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bad.readAll().startsWith("this is not a table"));
    ASSERT_FALSE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(testenv::dialogs().texts().back().contains(QStringLiteral(".bad")));
    EXPECT_TRUE(tables.LoadReference().empty());
}

} // namespace endpointmodeltest
