#include <gtest/gtest.h>

#include <QFile>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "measure/MeasureLineControl.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/tests/DriftSimFixture.h"

namespace driftlinetest
{

using driftsim::DriftSimTest;

class DriftLine : public DriftSimTest
{
protected:
    void SetUp() override
    {
        DriftSimTest::SetUp();
        drift().FMarkKind = 1;
        drift().Param.LineBeamTime = 8;
        drift().Param.LineHeight = 6;
    }
    void TearDown() override
    {
        drift().FMarkKind = 0;
        DriftSimTest::TearDown();
    }
    static QStringList lineMemo() { return view().Memo_DriftInfoLine->toPlainText().split(QLatin1Char('\n')); }
};

TEST_F(DriftLine, TheRectangleOfTheLineFollowsTheMarkAndStaysInsideTheImage)
{
    struct Case {
        int centreX, centreY, expand, height;
        int left, top, right;
    };
    // 2 x 10 + 100 = 120 pixels wide about the mark; at least 30 wide and
    // one high; cut at the image's right edge.
    const Case cases[] = {
        { 0, 0, 10, 1, 340, 400, 459 },
        { 0, 20, 10, 3, 340, 379, 459 },
        { 348, 0, 10, 0, 688, 400, 799 },
        { -348, 0, 10, 1, 0, 400, 119 },
    };
    for (const Case& c : cases) {
        drift().SetCenterX(c.centreX);
        drift().SetCenterY(c.centreY);
        drift().Param.LineExpand = c.expand;
        drift().Param.LineHeight = c.height;
        drift().UpdateLineMarkRect();
        SCOPED_TRACE(c.centreX);
        EXPECT_EQ(drift().Param.LineLeft, c.left);
        EXPECT_EQ(drift().Param.LineTop, c.top);
        EXPECT_EQ(drift().Param.LineRight, c.right);
        EXPECT_EQ(drift().Param.LineBottom, c.top);
        EXPECT_EQ(drift().FLineW, c.right - c.left + 1);
        EXPECT_EQ(drift().FLineH, std::max(1, c.height));
    }
}

TEST_F(DriftLine, TheWindowMakesTheDriftLinesWithTheirOwnSettings)
{
    // The window made the file at its creation: line 0 as the defaults, lines
    // 1 and 2 its copies with the narrow slope region and opposite edges.
    ASSERT_TRUE(drift().LineCtrl);
    ASSERT_EQ(drift().LineCtrl->Count(), 3);
    const TMLineData& first = *drift().LineCtrl->GetItem(0);
    const TMLineData& second = *drift().LineCtrl->GetItem(1);
    const TMLineData& third = *drift().LineCtrl->GetItem(2);
    EXPECT_EQ(second.Param.SlopeRegion, 7);
    EXPECT_DOUBLE_EQ(second.Param.DownToUpWidth, 50.0);
    EXPECT_EQ(second.Param.ProjHeight, first.Param.ProjHeight);
    EXPECT_EQ(second.Param.EdgeSearchType, -third.Param.EdgeSearchType);
    // "Load" reads the file again as it stands, without making lines.
    QFile::remove(DriftLineDataFile());
    drift().KyrBtn_LoadLineData->Click();
    EXPECT_EQ(drift().LineCtrl->Count(), 0);
    EXPECT_FALSE(QFile::exists(DriftLineDataFile()));
}

TEST_F(DriftLine, AMilledLineBecomesTheReferenceAndAVerticalDriftIsCorrected)
{
    runFrom(101);
    if (qEnvironmentVariableIsSet("DRIFT_DEBUG"))
        scan->Image().save("/tmp/line.png");
    ASSERT_EQ(step(), 16) << lineMemo().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(drift().FRefExists);
    EXPECT_TRUE(lineMemo().join(QLatin1Char('|')).contains(QStringLiteral("Line Time = 8sec")));
    // Milled through the mark's centre: the window's middle row.
    EXPECT_NEAR(drift().FOriginY, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(drift().FOriginX, 0.0);
    EXPECT_GT(drift().FLineWide, 0.0);
    // The two edges of the groove are drawn over the image, above and below its middle row.
    EXPECT_TRUE(view().FLineEdgeShown);
    EXPECT_NE(view().FLineEdge1.Y1, view().FLineEdge2.Y1);
    EXPECT_NEAR((view().FLineEdge1.Y1 + view().FLineEdge2.Y1) / 2.0, 400.0, 3.0);
    EXPECT_TRUE(view().Memo_DriftInfo->toPlainText().isEmpty());

    view().Memo_DriftInfoLine->clear();
    moveSpecimen(2.0, 4.0);
    runFrom(115);
    ASSERT_EQ(step(), 16);
    EXPECT_TRUE(drift().FLastOk) << lineMemo().join(QLatin1Char('|')).toStdString();
    // Only the height is measured: the horizontal drift stays.
    EXPECT_NEAR(view().GetDriftDotY(), 4.0, 0.5);
    EXPECT_DOUBLE_EQ(view().GetDriftDotX(), 0.0);
    EXPECT_NEAR(drift().FLastDriftY, 4.0, 0.5);
    ASSERT_EQ(lineMemo().size(), 1);
    EXPECT_TRUE(lineMemo()[0].startsWith(QStringLiteral("  1  :("))) << lineMemo()[0].toStdString();
    EXPECT_EQ(drift().FDriftCsv.count('\n'), 2);
}

TEST_F(DriftLine, WithoutSpotBeamNoLineIsMilledAndTheReferenceFails)
{
    drift().Param.SpotBeam = 0;
    drift().Param.LineBeamTime = 30;
    view().SPB_DriftLine->setDown(true);
    runFrom(101);
    EXPECT_EQ(step(), -1);
    EXPECT_FALSE(drift().FRefExists);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Drift Correct Error. Can not make Reference Point.") });
    EXPECT_FALSE(view().SPB_DriftLine->Down());
}

TEST_F(DriftLine, AnExistingLineAsksWhetherToMillAnother)
{
    runFrom(101);
    ASSERT_EQ(step(), 16);
    const double origin = drift().FOriginY;
    // No: the line found is kept as the reference, nothing more is milled.
    testenv::dialogs().answer(mrNo);
    moveSpecimen(0.0, 3.0);
    runFrom(101);
    EXPECT_EQ(step(), 16);
    EXPECT_EQ(testenv::dialogs().texts().last(), QStringLiteral("Reference Point Already Exist. Continue SPOT?"));
    EXPECT_NEAR(drift().FOriginY, origin + 3.0, 0.5);
    // Abort fails the sequence.
    testenv::dialogs().answer(mrAbort);
    runFrom(101);
    EXPECT_EQ(step(), -1);
    EXPECT_FALSE(drift().FRefExists);
}

} // namespace driftlinetest
