/*
 * Drives the active die map window by calling its handlers, with wafer millimetres for die presses
 * and image pixels for sub-die presses and hovering. The results are read from its own map, the
 * linkage window's map, the drawn pixels and the moves recorded by the simulated instrument. The
 * fixture gives each test fresh windows. Tests that use the window's own map call Reload first, so
 * that it matches the linkage map before a die is looked up or pressed.
 */
#include <QList>
#include <QPointF>
#include <QRect>

#include "linkage/om/SerialCom.h"
#include "linkage/waferinfo/tests/WaferInfoFixture.h"
#include "platform/vcl/Buttons.h"

using ActiveDieMapWindow = waferinfo_fixture::WaferInfoWindows;

TEST_F(ActiveDieMapWindow, SelectAllTakesEnabledDiesOnlyAndADisabledDieIgnoresPresses)
{
    TDefectMap& own = *active().DefectMap;
    own.Reload();
    ASSERT_EQ(own.GetCountX() * own.GetCountY(), dies());
    const int off = firstDie(false);
    const int on = firstDie(true);
    ASSERT_GE(off, 0);
    ASSERT_GE(on, 0);
    active().BtnSelectAllClick(nullptr);
    EXPECT_FALSE(own.GetDieSelect(off));
    EXPECT_TRUE(own.GetDieSelect(on));
    EXPECT_TRUE(linkMap().GetDieSelect(on));
    // Clearing also readies the toggle below: the enabled die must be unselected for one press to
    // select it.
    active().BtnClearAllClick(nullptr);
    EXPECT_FALSE(linkMap().GetDieSelect(on));
    // A press on a disabled die does nothing; on an enabled one it toggles.
    const auto centre = [&own](int i, double& x, double& y) {
        x = own.GetDieLeft(i) + own.DiePitchX() / 2.0;
        y = own.GetDieBottom(i) + own.DiePitchY() / 2.0;
    };
    double x = 0.0, y = 0.0;
    centre(off, x, y);
    active().MapPressAt(x, y);
    EXPECT_FALSE(own.GetDieSelect(off));
    centre(on, x, y);
    active().MapPressAt(x, y);
    EXPECT_TRUE(own.GetDieSelect(on));
    EXPECT_TRUE(linkMap().GetDieSelect(on));
}

TEST_F(ActiveDieMapWindow, CellsCountFromTheBottomAndCopyToAllKeepsEachDiesIndex)
{
    active().InitSubDies(3, 2);
    EXPECT_EQ(active().SubDieMapList.DieCount, dies());
    const QRect cell = active().CellRect(0, 1);
    // A quarter of the image height down is the middle of the upper of two rows, where y is 1.
    int x = -1, y = -1;
    // The top row's first cell is x 0, y 1: index 3.
    ASSERT_TRUE(active().CellAt(cell.left() + 2, active().ImageSubDie->height() / 4, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(cell.top(), active().CellRect(2, 1).top());
    EXPECT_FALSE(active().CellAt(-5, -5, x, y));
    // The handler is called directly, without a mouse press that would latch the button, so its
    // down state is set by hand first.
    active().BtnEditSubDie->setDown(true);
    active().BtnEditSubDieClick(nullptr);
    active().SubDiePressAt(cell.center().x(), cell.center().y());
    EXPECT_TRUE(active().Work.GetActive(3));
    EXPECT_EQ(active().ImageSubDie->Picture.pixelColor(cell.center()), QColor(0, 0, 255));
    active().BtnCopyToAllClick(nullptr);
    // The first die, one in between and the last: each takes sub-die 3 from Work but keeps its own
    // DieIndex. Sub-die 0 stays off, so the flags were copied and not simply all set.
    for (int i : { 0, 5, dies() - 1 }) {
        EXPECT_EQ(active().SubDieMapList.Items[static_cast<size_t>(i)].DieIndex, i);
        EXPECT_TRUE(active().SubDieMapList.Items[static_cast<size_t>(i)].GetActive(3));
        EXPECT_FALSE(active().SubDieMapList.Items[static_cast<size_t>(i)].GetActive(0));
    }
}

TEST_F(ActiveDieMapWindow, NavigationDrivesTheStageToTheDieCornerPlusSubDiePitches)
{
    TDefectMap& own = *active().DefectMap;
    own.Reload();
    // Sub-dies of 5 x 2 mm fill a 10 mm die in 2 columns and 5 rows; the pitches 5.0 and 2.0 below
    // rest on this.
    active().InitSubDies(2, 5);
    const int die = firstDie(true);
    // Selected before the window is shown in navigation mode, so that this die is the current one,
    // as checked below.
    own.SetDieSelect(die, true);
    active().SetMode(TFormActiveDieMap::kNavigate);
    active().FormShow(nullptr);
    EXPECT_EQ(active().windowTitle(), QStringLiteral("Sub Die Navigation"));
    EXPECT_EQ(active().CurrentDie(), die);
    const QRect cell = active().CellRect(1, 3);
    SimInstrument::instance().clearCalls();
    active().SubDiePressAt(cell.center().x(), cell.center().y());
    QStringList moves;
    for (const SimCall& c : SimInstrument::instance().calls())
        if (c.method == QLatin1String("MoveAxes"))
            moves << QStringLiteral("%1,%2").arg(c.args[0].toDouble()).arg(c.args[1].toDouble());
    // Cell (1, 3) lies 1 * 5 = 5 mm right of and 3 * 2 = 6 mm above the die's lower left corner.
    const double wx = own.GetDieLeft(die) + 1 * 5.0;
    const double wy = own.GetDieBottom(die) + 3 * 2.0;
    // The whole list is compared, so a second move fails as well. Both sides go through the same
    // number formatting, and the factor 1000 turns millimetres into the units of MoveAxes.
    EXPECT_EQ(moves, QStringList { QStringLiteral("%1,%2").arg(wx * 1000.0).arg(wy * 1000.0) });
    EXPECT_EQ(active().ImageSubDie->Picture.pixelColor(cell.center()), QColor(255, 255, 0));
}

// A wafer not aligned whose centre lies 4 mm right of and 7.5 mm below a
// die corner: a sub-die lies where the linkage window's own move to the same
// wafer point puts it.
TEST_F(ActiveDieMapWindow, NavigationOfAWaferNotAlignedGoesWhereTheLinkageWindowSendsTheSamePoint)
{
    TFormLinkageApp& l = *FormLinkageApp;
    l.EditOrgOffsetX->setText(QStringLiteral("-4"));
    l.EditOrgOffsetY->setText(QStringLiteral("7.5"));
    l.ApplyWaferInfo();
    ASSERT_FALSE(l.StageLink.HasFit());
    TDefectMap& own = *active().DefectMap;
    own.Reload();
    // Shows that Reload took over the offsets applied in the linkage window; the fixture's zeros
    // would hide an offset left out of the sum.
    ASSERT_DOUBLE_EQ(own.OrgOffsetX(), -4.0);
    ASSERT_DOUBLE_EQ(own.OrgOffsetY(), 7.5);
    active().InitSubDies(2, 5);
    const int die = firstDie(true);
    own.SetDieSelect(die, true);
    active().SetMode(TFormActiveDieMap::kNavigate);
    active().FormShow(nullptr);
    ASSERT_EQ(active().CurrentDie(), die);
    // Returns the recorded moves and clears them, so the second call holds only the linkage
    // window's move.
    const auto moves = [] {
        QList<QPointF> out;
        for (const SimCall& c : SimInstrument::instance().calls())
            if (c.method == QLatin1String("MoveAxes"))
                out << QPointF(c.args[0].toDouble(), c.args[1].toDouble());
        SimInstrument::instance().clearCalls();
        return out;
    };
    const QRect cell = active().CellRect(1, 3);
    SimInstrument::instance().clearCalls();
    active().SubDiePressAt(cell.center().x(), cell.center().y());
    const QList<QPointF> navigated = moves();
    l.MoveToWaferPoint(own.GetDieLeft(die) + 1 * 5.0, own.GetDieBottom(die) + 3 * 2.0);
    const QList<QPointF> linked = moves();
    ASSERT_EQ(navigated.size(), 1);
    ASSERT_EQ(linked.size(), 1);
    // First the two routes are held against each other, then one against the sum worked out here:
    // stage centre, offset, die corner and 5 or 6 mm, times 1000. The tolerance allows for
    // rounding in sums taken in a different order.
    EXPECT_NEAR(navigated[0].x(), linked[0].x(), 1e-6);
    EXPECT_NEAR(navigated[0].y(), linked[0].y(), 1e-6);
    EXPECT_NEAR(navigated[0].x(), (GetStageCenterX() - 4.0 + own.GetDieLeft(die) + 5.0) * 1000.0, 1e-6);
    EXPECT_NEAR(navigated[0].y(), (GetStageCenterY() + 7.5 + own.GetDieBottom(die) + 6.0) * 1000.0, 1e-6);
}

TEST_F(ActiveDieMapWindow, OkAnsweredNoKeepsTheFlagsAndWritesNoSideFile)
{
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Kept")));
    const QString dsi = TFormWaferInfo::SideFile(QStringLiteral("Kept"), QStringLiteral(".dsi"));
    const QByteArray before = testenv::readFile(dsi);
    active().DefectMap->Reload();
    active().BtnSelectAllClick(nullptr);
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrNo);
    active().BtnOKClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Would you like to save modificated Active Die Map as current wafer information ?") });
    EXPECT_TRUE(linkMap().GetDieSelect(firstDie(true)));
    EXPECT_EQ(testenv::readFile(dsi), before);
    // The selection is still in place after No, so the same click answered with Yes has something
    // new to write.
    testenv::dialogs().answer(mrYes);
    active().BtnOKClick(nullptr);
    EXPECT_NE(testenv::readFile(dsi), before);
}

TEST_F(ActiveDieMapWindow, HoveringFramesAnEnabledDieAndNumbersItButNotWhileSubDiesAreEdited)
{
    TDefectMap& own = *active().DefectMap;
    own.Reload();
    // A pixel of each kind of die: the map is drawn, so search its pixels.
    const auto pixelOf = [&own](bool enabled, int& px, int& py) {
        TRect r {};
        for (py = 0; py < own.height(); ++py)
            for (px = 0; px < own.width(); ++px) {
                const int i = own.FindDieAtPixel(px, py, r);
                if (i >= 0 && own.GetDieEnable(i) == enabled)
                    return i;
            }
        return -1;
    };
    int px = 0, py = 0;
    const int on = pixelOf(true, px, py);
    ASSERT_GE(on, 0);
    active().MapHoverAt(px, py);
    EXPECT_EQ(active().FramedDie(), on);
    EXPECT_TRUE(own.HasDieFrame());
    EXPECT_TRUE(active().LabelDieX->text().startsWith(QStringLiteral("X: ")));
    EXPECT_NE(active().LabelDieX->text(), QStringLiteral("X: ---"));

    // The enabled die is still framed here, so the checks below show that the old frame is
    // removed, not just that no new one is drawn.
    const int off = pixelOf(false, px, py);
    ASSERT_GE(off, 0);
    active().MapHoverAt(px, py);
    EXPECT_EQ(active().FramedDie(), -1) << "a disabled die is not framed and the old frame goes";
    EXPECT_FALSE(own.HasDieFrame());

    active().BtnSelectAllClick(nullptr);
    active().BtnEditSubDie->setDown(true);
    active().BtnEditSubDieClick(active().BtnEditSubDie);
    (void)pixelOf(true, px, py);
    // Over an enabled die again, the kind that was framed above; with sub-die editing on, no frame
    // may appear.
    active().MapHoverAt(px, py);
    EXPECT_FALSE(own.HasDieFrame());
    EXPECT_EQ(active().FramedDie(), -1);
}
