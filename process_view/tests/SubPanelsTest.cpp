// The panels below the processing view's image: one per host area, a panel
// leaving its area stops what it ran, the profile chart takes only usable
// profiles, and the menu shows what the open panels and the user allow.
#include <QAction>
#include <QMenu>
#include <QXYSeries>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/tests/FactoryViewFixture.h"

namespace
{

// A menu command opens its panel in the area last given to SetSubTarget, and that target holds
// until the next call. The two points lie 10 pixels inside each host area, in the view's
// coordinates, as a right click there would give them.
class SubPanelsTest : public FactoryViewFixture
{
protected:
    static QPoint inLeft() { return view().Panel_SubLeftBase->mapTo(&view(), QPoint(10, 10)); }
    static QPoint inEndPoint() { return view().Panel_EPMBase->mapTo(&view(), QPoint(10, 10)); }
    // Asks for the panel's own hidden flag. isVisible would be false for a panel whose window is
    // not on screen, whatever the panel's own state.
    static bool shown(const QWidget* w) { return !w->isHidden(); }
};

TEST_F(SubPanelsTest, ABrightnessMonitorInTheProfilesAreaStopsItButNotInTheOtherArea)
{
    view().SetSubTarget(inLeft());
    view().ChangeToProjClick(nullptr);
    EXPECT_EQ(view().Panel_ProfileCtrl->parentWidget(), view().Panel_SubLeftBase);
    EXPECT_TRUE(shown(view().Panel_ProfileCtrl));
    EXPECT_FALSE(shown(view().Panel_DriftInfoBase)) << "the panel that was there gives way";
    EXPECT_TRUE(view().TimerProjection->enabled());

    // Opened in the other area, the brightness panel displaces nothing on the left, so the
    // profile's timer has to keep running.
    view().SetSubTarget(inEndPoint());
    view().Menu_BrigtnesClick(nullptr);
    EXPECT_EQ(view().Panel_EPMCtrl->parentWidget(), view().Panel_EPMBase);
    EXPECT_TRUE(shown(view().Panel_ProfileCtrl));
    EXPECT_TRUE(view().TimerProjection->enabled());

    // The same command with the left area as target moves the one brightness panel over. The
    // profile panel gives way there, and its timer must stop with it.
    view().SetSubTarget(inLeft());
    view().Menu_BrigtnesClick(nullptr);
    EXPECT_EQ(view().Panel_EPMCtrl->parentWidget(), view().Panel_SubLeftBase);
    EXPECT_FALSE(shown(view().Panel_ProfileCtrl));
    EXPECT_FALSE(view().TimerProjection->enabled());

    // The processing's monitor then samples brightness, not the profile.
    view().PauseEndPointMonitor();
    EXPECT_FALSE(view().TimerProjection->enabled());
}

TEST_F(SubPanelsTest, OnlyAProfileWithPointsAndADivisorReplacesTheCurve)
{
    // The element after the last point is the divisor: with three points the fourth value, 10,
    // scales 20 to 2.0.
    const int32_t first[] = { 10, 20, 30, 10 };
    view().ShowProjection(first, 3);
    const QList<QPointF> shown = view().RealProjction->points();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_DOUBLE_EQ(shown[1].y(), 2.0);

    // One array has a divisor but no points, the other has two points and a divisor of 0. Both
    // must leave the curve as it was.
    const int32_t none[] = { 5 };
    const int32_t noDivisor[] = { 1, 2, 0 };
    view().ShowProjection(none, 0);
    view().ShowProjection(noDivisor, 2);
    EXPECT_EQ(view().RealProjction->points(), shown);

    // Kept as the previous curve after a step.
    view().UpdateProjectionChart();
    // The three points are kept as the previous curve only when GetGenesis() is 0; otherwise that
    // curve stays empty.
    EXPECT_EQ(view().PrevProjection->points().size(), GetGenesis() == 0 ? 3 : 0);

    view().CropHeightClick(4);
    EXPECT_EQ(view().GetCropHeight(), 4);
    EXPECT_TRUE(view().Menu_CropHeight->findChild<QAction*>(QStringLiteral("CropHeight4"))->isChecked());
}

TEST_F(SubPanelsTest, TheMenuOffersWhatTheOpenPanelsAndTheUsersLevelAllow)
{
    // Neither the brightness nor the profile panel is open yet, so the entries that belong to them
    // are hidden.
    view().Popup_SubWindowPopup(nullptr);
    EXPECT_FALSE(view().Menu_CropHeight->menuAction()->isVisible());
    EXPECT_FALSE(view().SubMenuDispRef->isVisible());
    EXPECT_TRUE(view().Menu_SpotCorrection->isChecked());

    view().SetSubTarget(inEndPoint());
    view().Menu_BrigtnesClick(nullptr);
    view().SetSubTarget(inLeft());
    view().ChangeToProjClick(nullptr);
    // Both panels are open from here on, so the crop height and reference entries show at each
    // level tried, while starting, stopping and the area edit need level 3.
    for (uint8_t level : { 1, 2, 3 }) {
        KyrSysInfo->UserLevel = level;
        view().Popup_SubWindowPopup(nullptr);
        EXPECT_TRUE(view().Menu_CropHeight->menuAction()->isVisible());
        EXPECT_TRUE(view().SubMenuDispRef->isVisible());
        EXPECT_EQ(view().Menu_MonitorStart->isVisible(), level == 3) << int(level);
        EXPECT_EQ(view().Menu_MonitorStop->isVisible(), level == 3) << int(level);
        EXPECT_EQ(view().EditAcbArea->isVisible(), level == 3) << int(level);
        // The monitor's own menu follows the same rule each time it opens.
        ASSERT_NE(view().PopupMenuEndPoint, nullptr);
        // Emitting the signal by hand runs the menu's update without popping it up, which would
        // need a user to close it.
        emit view().PopupMenuEndPoint->aboutToShow();
        for (const char* name : { "MenuMonitorStart", "MenuMonitorStop", "MenuChangeMonitoringArea" })
            EXPECT_EQ(view().PopupMenuEndPoint->findChild<QAction*>(QLatin1String(name))->isVisible(), level == 3)
                << name << " " << int(level);
    }
    // Its "Show Profile" opens the profile monitor as the panels' menu does.
    view().SetSubTarget(inEndPoint());
    // The hardware monitor takes the brightness panel's place and the spot correction takes the
    // profile's, so the profile panel is closed before the menu entry is triggered.
    view().Menu_HardMonitorClick(nullptr);
    view().SetSubTarget(inLeft());
    view().Menu_SpotCorrectionClick(nullptr);
    ASSERT_FALSE(shown(view().Panel_ProfileCtrl));
    QAction* showProfile = view().PopupMenuEndPoint->findChild<QAction*>(QStringLiteral("MenuShowProfile"));
    ASSERT_NE(showProfile, nullptr);
    EXPECT_EQ(showProfile->text(), QStringLiteral("Show Profile"));
    showProfile->trigger();
    EXPECT_TRUE(shown(view().Panel_ProfileCtrl));
    view().Menu_SpotCorrectionClick(nullptr);
    EXPECT_FALSE(view().Menu_SpotCorrection->isChecked());
    // The level is put back because KyrSysInfo is a global that other code reads too.
    KyrSysInfo->UserLevel = 0;
}

// A spot drift correction opens its panel where the line correction's panel
// was, through the panels' own command, and checks its box.
TEST_F(SubPanelsTest, TheDriftCorrectionsPanelTakesThePlaceOfTheOtherCorrectionsPanel)
{
    // The line correction goes to the end point area and the hardware monitor to the left, where
    // it pushes out the drift panel.
    view().SetSubTarget(inEndPoint());
    view().Menu_LineCorrectionClick(nullptr);
    view().SetSubTarget(inLeft());
    view().Menu_HardMonitorClick(nullptr);
    ASSERT_EQ(view().Panel_LineDriftBase->parentWidget(), view().Panel_EPMBase);
    ASSERT_FALSE(shown(view().Panel_DriftInfoBase));
    // Cleared first, so that the check at the end can only come from ShowDriftPanel.
    view().CkBox_Drift->setChecked(false);

    // The last target was the left area. The panel must still open in the end point area, because
    // the line correction's panel is there.
    view().ShowDriftPanel();
    EXPECT_TRUE(shown(view().Panel_DriftInfoBase));
    EXPECT_EQ(view().Panel_DriftInfoBase->parentWidget(), view().Panel_EPMBase);
    EXPECT_FALSE(shown(view().Panel_LineDriftBase));
    EXPECT_TRUE(shown(view().Panel_HardwareMonitor)) << "the other area keeps its panel";
    EXPECT_TRUE(view().CkBox_Drift->Checked());
}

TEST_F(SubPanelsTest, TheHardwareTimerRunsOnlyWhileAPanelNeedsIt)
{
    view().SetSubTarget(inEndPoint());
    view().Menu_ArIonStatusClick(nullptr);
    EXPECT_TRUE(view().Timer_HardMonitor->enabled());
    // One second of test time lets the timer tick and fill the labels; the units at their ends
    // show that a reading was written.
    testenv::clock().advance(1000);
    EXPECT_TRUE(view().Label_ArDisCurValue->Caption().endsWith(QStringLiteral(" uA")));
    EXPECT_TRUE(view().Label_ArAccVoltValue->Caption().endsWith(QStringLiteral(" kV")));

    // The target is unchanged, so this panel replaces the argon status in the same area and the
    // timer still has a panel to serve.
    view().Menu_HardMonitorClick(nullptr);
    EXPECT_FALSE(shown(view().Panel_ArStatus));
    testenv::clock().advance(1000);
    EXPECT_TRUE(view().Label_MainChamberValue->Caption().endsWith(QStringLiteral(" Pa")));

    // No panel needs readings now. The timer is looked at after another second, so it may stop on
    // its next tick instead of at the click.
    view().Menu_SpotCorrectionClick(nullptr);
    testenv::clock().advance(1000);
    EXPECT_FALSE(view().Timer_HardMonitor->enabled());
}

} // namespace
