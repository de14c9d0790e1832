/*
 * Tests where application windows are placed and held on the monitors, and how choosing an
 * application changes both strips. The placement tests pass monitor rectangles and requests, or a
 * bare widget, to free functions and compare the geometry. The others use a fixture that hangs a
 * drag line and side panel buttons on the two strip forms: they set a strip's state directly, call
 * one routine or handler, and read the result back from buttons, groups, AppIndex and borrowed
 * pointers. Pointers to a test's own objects are cleared before the base fixture tears down.
 */
#include <algorithm>
#include <array>

#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QWidget>

#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/strips/AppSelect.h"
#include "stage/PmemPanel.h"

using appsel::PlaceRequest;
using appsel::PlacedLeft;

namespace
{
QList<QRect> twoOf1280And1920()
{
    return { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080) };
}

// An empty left means that PlacedLeft gives no position and the window stays where it is, which
// differs from a left edge of 0. width comes last with a default, so only the row for the 704 wide
// view names it.
struct PlaceCase {
    const char* name;
    QList<QRect> monitors;
    int screen;
    uint8_t index;
    bool ctrl;
    bool fromOwnImageButton;
    std::optional<int> left;
    int width = 1024;
};
} // namespace

TEST(AppPlacement, TheTableOfMonitorsAndCtrlGivesEachWindowItsLeftEdge)
{
    const QList<QRect> two = twoOf1280And1920();
    const QList<QRect> wide { QRect(0, 0, 1920, 1080) };
    const QList<QRect> narrow { QRect(0, 0, 1280, 1024) };
    const QList<QRect> twoStripsWide { QRect(0, 0, 2560, 1440) };
    using namespace appsel;
    // Ctrl swaps the two places a window can take, except where a row says it is ignored. On the
    // 2560 monitor the places are 0 and 1280, and windows of 1024 leave 256 pixels free after
    // each. On the 1920 monitor they are 256 and 1920 - 256 - 1024 = 640, so two such windows
    // overlap. The large view of 704 starts at 1920 - 256 - 704 = 960, exactly where one placed at
    // 256 ends.
    const PlaceCase cases[] = {
        { "two monitors, screen 1, plain: monitor 1", two, 1, kLinkage, false, true, 1280 },
        { "two monitors, screen 1, Ctrl: beside the panel", two, 1, kLinkage, true, true, 256 },
        { "two monitors, screen 1, Startup ignores Ctrl", two, 1, kStartup, true, true, 1280 },
        { "two monitors, screen 1, large view with Ctrl", two, 1, kImage, true, false, 256 },
        { "two monitors, screen 0, plain: beside the panel", two, 0, kMainte, false, true, 256 },
        { "two monitors, screen 0, Ctrl: monitor 1", two, 0, kMainte, true, true, 1280 },
        { "two monitors, screen 0, Startup takes Ctrl", two, 0, kStartup, true, true, 1280 },
        { "two monitors, screen 0, large view by its button with Ctrl", two, 0, kImage, true, true, 1280 },
        { "two monitors, screen 0, large view by the first showing ignores Ctrl", two, 0, kImage, true, false, 256 },
        { "2560 monitor, screen 1, plain", twoStripsWide, 1, kLinkage, false, true, 0 },
        { "2560 monitor, screen 1, Ctrl", twoStripsWide, 1, kLinkage, true, true, 1280 },
        { "2560 monitor, screen 0, plain", twoStripsWide, 0, kService, false, true, 1280 },
        { "2560 monitor, screen 0, Ctrl", twoStripsWide, 0, kService, true, true, 0 },
        // Too narrow for both strips: screen 1 beside the main strip at the
        // left edge, screen 0 ending at the side panel at the right one.
        { "1920 monitor, screen 1, plain", wide, 1, kLinkage, false, true, 256 },
        { "1920 monitor, screen 1, Ctrl", wide, 1, kLinkage, true, true, 1920 - 256 - 1024 },
        { "1920 monitor, screen 1, Startup with Ctrl", wide, 1, kStartup, true, true, 1920 - 256 - 1024 },
        { "1920 monitor, screen 0, plain", wide, 0, kService, false, true, 1920 - 256 - 1024 },
        { "1920 monitor, screen 0, Ctrl", wide, 0, kService, true, true, 256 },
        { "1920 monitor, screen 0, its narrower large view", wide, 0, kImage, false, true, 960, 704 },
        { "1280 monitor keeps the position", narrow, 1, kLinkage, false, true, std::nullopt },
        { "1280 monitor keeps the position with Ctrl", narrow, 0, kLinkage, true, true, std::nullopt },
    };
    for (const PlaceCase& c : cases) {
        PlaceRequest r;
        r.screen = c.screen;
        r.index = c.index;
        r.ctrl = c.ctrl;
        r.fromOwnImageButton = c.fromOwnImageButton;
        r.panelWidth = 256;
        r.width = c.width;
        // Comparing the optionals keeps the two outcomes apart: an empty result matches only an
        // empty expectation, never a left edge of 0.
        EXPECT_EQ(PlacedLeft(c.monitors, r), c.left) << c.name;
    }
}

TEST(AppPlacement, OnEveryMonitorLayoutEachWindowStaysInsideClearOfBothStripsAndBothPicturesSideBySide)
{
    const struct {
        const char* name;
        QList<QRect> monitors;
    } layouts[] = {
        { "two monitors of 1280 x 1024", { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024) } },
        { "one monitor of 2560 x 1440", { QRect(0, 0, 2560, 1440) } },
        { "one monitor of 1920 x 1080", { QRect(0, 0, 1920, 1080) } },
        { "one monitor of 1600 x 1200", { QRect(0, 0, 1600, 1200) } },
        { "one monitor of 1280 x 1024", { QRect(0, 0, 1280, 1024) } },
    };
    // Where the application windows stand before any placing click.
    constexpr int kCreatedLeft = 0;
    using namespace appsel;
    // Expected positions are not listed here. Each layout is checked by rules instead, over 2
    // screens, 6 applications and 2 Ctrl states, 24 windows in a layout, so a new layout row needs
    // no new numbers.
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        const QRect mainStrip = MainStripGeometry(l.monitors);
        const std::optional<QRect> sidePanel = SidePanelGeometry(l.monitors);
        // contains() wants the whole rectangle on a single monitor, so a window that straddles the
        // edge between two monitors fails even though all of it is visible.
        const auto inside = [&](const QRect& r) {
            return std::any_of(l.monitors.begin(), l.monitors.end(), [&](const QRect& m) { return m.contains(r); });
        };
        EXPECT_TRUE(inside(mainStrip));
        if (sidePanel) {
            EXPECT_TRUE(inside(*sidePanel));
            EXPECT_FALSE(sidePanel->intersects(mainStrip));
        }
        std::array<QRect, 2> pictures;
        for (int screen : { 0, 1 }) {
            for (uint8_t index : { kStartup, kLinkage, kProcessView, kImage, kMainte, kService }) {
                for (bool ctrl : { false, true }) {
                    PlaceRequest r;
                    r.screen = screen;
                    r.index = index;
                    r.ctrl = ctrl;
                    r.panelWidth = sidePanel ? sidePanel->width() : 0;
                    r.width = index == kImage ? PictureWindowWidth(l.monitors) : 1024;
                    const QRect window(PlacedLeft(l.monitors, r).value_or(kCreatedLeft), 0, r.width, 1024);
                    SCOPED_TRACE(testing::Message() << "screen " << screen << " application " << int(index)
                                                    << (ctrl ? " with Ctrl" : ""));
                    EXPECT_TRUE(inside(window));
                    EXPECT_FALSE(window.intersects(mainStrip));
                    if (sidePanel)
                        EXPECT_FALSE(window.intersects(*sidePanel));
                    if (index == kImage && !ctrl)
                        pictures[screen] = window;
                }
            }
        }
        // Both beams' pictures at once, wherever screen 0 is shown.
        if (sidePanel)
            EXPECT_FALSE(pictures[0].intersects(pictures[1]));
        // The stage controller (404 x 185) and the stage search window
        // (440 x 243) whole on a monitor, clear of both strips and of each
        // other, within the width of screen 1's picture.
        const StageWindowPlaces stage = StageWindowGeometry(l.monitors, QSize(404, 185), QSize(440, 243));
        for (const QRect& w : { stage.controller, stage.search }) {
            EXPECT_TRUE(inside(w)) << w.x() << "," << w.y();
            EXPECT_FALSE(w.intersects(mainStrip));
            if (sidePanel) {
                EXPECT_FALSE(w.intersects(*sidePanel));
            }
            // QRect::right() is left + width - 1, so a window that ends on the last pixel of the
            // allowed width passes: from 0 with a width of 1024 the right edge is 1023, below
            // 1024.
            EXPECT_LT(w.right(), stage.search.left() + PictureWindowWidth(l.monitors));
        }
        EXPECT_FALSE(stage.controller.intersects(stage.search));
    }
}

TEST(AppPlacement, ALockedWindowReturnsToItsPlaceWhenMovedOrResized)
{
    QWidget w;
    w.setGeometry(10, 20, 300, 200);
    // The window is shown before it is moved because a visible widget gets its move and resize
    // events at once, while Qt holds them back for a hidden one until it is shown.
    w.show();
    appsel::PlaceAndLock(&w, 1280);
    EXPECT_TRUE(appsel::IsMoveLocked(&w));
    const QPoint placed = w.pos();
    EXPECT_EQ(placed.x(), 1280);
    w.move(5, 5);
    EXPECT_EQ(w.pos(), placed);
    w.resize(10, 10);
    EXPECT_EQ(w.size(), QSize(300, 200));
    appsel::PlaceAndLock(&w, std::nullopt);
    EXPECT_EQ(w.x(), 1280);
    appsel::ReleaseMoveLock(&w);
    w.move(5, 5);
    EXPECT_EQ(w.pos(), QPoint(5, 5));
}

TEST(AppPlacement, AWindowThatKeepsItsOwnFlagsIsHeldByEachOfThem)
{
    QWidget w;
    w.show();
    // The lock goes on reading these two variables after PlaceAndLock has returned, so they belong
    // to the caller and must live as long as the lock does.
    bool moveLocked = false;
    bool sizeLocked = false;
    appsel::PlaceAndLock(&w, QRect(1024, 0, 256, 1024), moveLocked, sizeLocked);
    EXPECT_TRUE(moveLocked && sizeLocked);
    EXPECT_TRUE(appsel::IsMoveLocked(&w));
    w.setGeometry(5, 5, 10, 10);
    EXPECT_EQ(w.geometry(), QRect(1024, 0, 256, 1024));
    // Each flag holds its own half of the geometry.
    moveLocked = false;
    w.move(7, 7);
    w.resize(10, 10);
    EXPECT_EQ(w.pos(), QPoint(7, 7));
    EXPECT_EQ(w.size(), QSize(256, 1024));
    appsel::ReleaseMoveLock(&w);
    EXPECT_FALSE(sizeLocked);
    w.resize(10, 10);
    EXPECT_EQ(w.size(), QSize(10, 10));
}

// The drag line is a member, so it outlives the test body that uses it. The map holds plain
// pointers to buttons that the side panel form owns.
class AppSelectTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        Form_KyrMain->AppDragLine = &line;
        Form_KyrMain->MouseAction = 0;
        // The side panel's application buttons, as the side panel lays them out.
        for (const char* name : { "SPB_StartupSp", "SPB_Linkage", "SPB_Factory", "SPB_Image", "SPB_Mainte",
                 "SPB_Service" }) {
            // The strips are not handed these pointers: a button is reached as a child of the side
            // panel under its object name, so the names must match exactly. The shared group index
            // makes the buttons exclusive, so pressing one raises the one that was down.
            auto* b = new TKYRSpeedButton(Form_KyrMainSub);
            b->setObjectName(QLatin1String(name));
            b->setGroupIndex(1);
            sub[QLatin1String(name)] = b;
        }
        sub[QStringLiteral("SPB_Factory")]->setEnabled(false);
    }
    void TearDown() override
    {
        // The pointers are cleared before the base teardown runs. A test may have lent AppDispInfo
        // a local object, which is already gone here, and line is destroyed soon after TearDown.
        Form_KyrMain->AppDragLine = nullptr;
        Form_KyrMain->AppDispInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    // QMap's operator[] inserts a null pointer for an unknown name, so a misspelt name returns
    // null and adds an entry that a later loop over sub would meet.
    TKYRSpeedButton* subButton(const char* name) { return sub[QLatin1String(name)]; }
    TKYRDragLine line;
    QMap<QString, TKYRSpeedButton*> sub;
};

TEST_F(AppSelectTest, ProcessingLocksTheToolsOfTheStripOnTheMonitorOfItsWindowOnly)
{
    QWidget processView;
    processView.setGeometry(1300, 0, 500, 500); // on monitor 1, screen 1's
    ASSERT_TRUE(Form_KyrMain->SPB_Eye->isEnabled());
    // The window's place picks the strip: 1300 to 1799 lies on the second monitor, which begins at
    // 1280, so the main strip's tools lock and the side panel's do not. Unlocking with the same
    // window has to find the same strip.
    sm().LockScreenOfForm(&processView);
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->isEnabled());
    EXPECT_FALSE(Form_KyrMain->SPB_Speed1->isEnabled());
    EXPECT_TRUE(Form_KyrMainSub->SPB_Eye->isEnabled());
    sm().UnlockScreenOfForm(&processView);
    EXPECT_TRUE(Form_KyrMain->SPB_Eye->isEnabled());
    EXPECT_TRUE(Form_KyrMain->SPB_Speed1->isEnabled());
}

TEST_F(AppSelectTest, EveryModeGivesTheDragLineItsStyleAndTheGroupItsItem)
{
    struct ModeCase {
        uint8_t mode;
        TActionStyle style;
        int item;
    };
    // Modes 0 to 4 have an item of the same number; 6, 7 and 9 have none, and the group shows -1.
    // Mode 5 has no row because its item depends on the scratch pad. Mode 0 stands last, so it has
    // to bring the drag style back.
    const ModeCase cases[] = {
        { 1, TActionStyle::maDrag, 1 },
        { 2, TActionStyle::maDrag, 2 },
        { 3, TActionStyle::maSinglePoint, 3 },
        { 4, TActionStyle::maSquare, 4 },
        { 6, TActionStyle::maSinglePoint, -1 },
        { 7, TActionStyle::maSinglePoint, -1 },
        { 9, TActionStyle::maSinglePoint, -1 },
        { 0, TActionStyle::maDrag, 0 },
    };
    for (const ModeCase& c : cases) {
        Form_KyrMain->SetMouseAction(c.mode);
        EXPECT_EQ(Form_KyrMain->MouseAction, c.mode);
        EXPECT_EQ(line.ActionStyle(), c.style) << int(c.mode);
        EXPECT_EQ(Form_KyrMain->RdGroup_MouseAction->ItemIndex(), c.item) << int(c.mode);
    }
    // Mode 8 keeps the style the line had.
    Form_KyrMain->SetMouseAction(4);
    Form_KyrMain->SetMouseAction(8);
    EXPECT_EQ(line.ActionStyle(), TActionStyle::maSquare);
    EXPECT_EQ(Form_KyrMain->RdGroup_MouseAction->ItemIndex(), -1);
}

TEST_F(AppSelectTest, AModeWithoutItsItemShowsNoItemInsteadOfTheLastOne)
{
    QStringList items = Form_KyrMain->RdGroup_MouseAction->Items();
    ASSERT_EQ(items.size(), 6);
    items.removeAt(5); // no scratch pad: no "Memo"
    // Five items are left, 0 to 4, so mode 5 points one past the end. The group must then show -1
    // and not keep the item of mode 3, which was set just before.
    Form_KyrMain->RdGroup_MouseAction->setItems(items);
    Form_KyrMain->SetMouseAction(3);
    Form_KyrMain->SetMouseAction(5);
    EXPECT_EQ(Form_KyrMain->RdGroup_MouseAction->ItemIndex(), -1);
    EXPECT_EQ(Form_KyrMain->MouseAction, 5);
    EXPECT_EQ(line.ActionStyle(), TActionStyle::maSinglePoint); // untouched without a pad
    Form_KyrMain->SetMouseAction(9);
    EXPECT_EQ(Form_KyrMain->RdGroup_MouseAction->ItemIndex(), -1);
    // The side panel runs the same routine.
    Form_KyrMainSub->SetMouseAction(9);
    EXPECT_EQ(Form_KyrMainSub->RdGroup_MouseAction->ItemIndex(), -1);
    EXPECT_EQ(Form_KyrMainSub->MouseAction, 9);
}

TEST_F(AppSelectTest, ChoosingAnItemOfTheGroupAppliesIt)
{
    Form_KyrMain->RdGroup_MouseAction->setItemIndex(4);
    EXPECT_EQ(Form_KyrMain->MouseAction, 4);
    EXPECT_EQ(line.ActionStyle(), TActionStyle::maSquare);
}

TEST_F(AppSelectTest, StageRotationFallsBackToMeasureWithASecondIonColumnOnScreenOneOnly)
{
    // The settings are replaced as a whole, so the live values are copied and one field changed;
    // building a fresh Values would reset the others.
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    // Mode 3 comes first because from mode 0 the expected 0 would also come out if nothing had
    // happened. Item 1 then falls back to item 0 on the main strip, while the side panel keeps
    // mode 1.
    Form_KyrMain->SetMouseAction(3);
    Form_KyrMain->RdGroup_MouseAction->setItemIndex(1);
    EXPECT_EQ(Form_KyrMain->RdGroup_MouseAction->ItemIndex(), 0);
    EXPECT_EQ(Form_KyrMain->MouseAction, 0);
    Form_KyrMainSub->RdGroup_MouseAction->setItemIndex(1);
    EXPECT_EQ(Form_KyrMainSub->MouseAction, 1);
}

TEST_F(AppSelectTest, UntickingMemoInMemoModeReturnsToMeasure)
{
    // The box is ticked first so that unticking it is a real change. Mode 5 is written straight
    // into the field and does not pass through SetMouseAction.
    Form_KyrMain->CkBox_Memo->setChecked(true);
    Form_KyrMain->MouseAction = 5;
    Form_KyrMain->CkBox_Memo->setChecked(false);
    EXPECT_EQ(Form_KyrMain->MouseAction, 0);
}

TEST_F(AppSelectTest, WithTheCameraImageTheDisplaySettingsSetOnlyColoursAndCrossMark)
{
    TKYRDispInfo info;
    Form_KyrMain->AppDispInfo = &info;
    Form_KyrMain->CkBox_MicronBar->setChecked(true);
    Form_KyrMain->CkBox_CrossMark->setChecked(false);
    // The bar is off in the display but ticked on the strip, so a bar that stays off proves that
    // its setting was skipped.
    info.SetDispMicronBar(false);
    Form_KyrMain->DispInfoColor = 0x0000FF; // red, as Windows writes it
    Form_KyrMain->BtnDetecCam->setDown(true);
    Form_KyrMain->ApplyDispInfoSettings();
    EXPECT_FALSE(info.DispMicronBar());
    EXPECT_FALSE(info.DispCrossMark());
    EXPECT_EQ(info.InfoColor(), QColor(255, 0, 0));
    // The detector buttons are one group that is never all up.
    Form_KyrMain->BtnDetecElec->setDown(true);
    ASSERT_FALSE(Form_KyrMain->BtnDetecCam->Down());
    Form_KyrMain->ApplyDispInfoSettings();
    EXPECT_TRUE(info.DispMicronBar());
}

TEST_F(AppSelectTest, TheGatesTurnScreenOnesToolsOffAndOnAgain)
{
    Form_KyrMain->KyrBtn_EB->setDown(true); // the ion beam's button is up
    sm().Screen1->BeamKind = beamkind::Fib;
    Form_KyrMain->DisableImageControls();
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->isEnabled());
    EXPECT_FALSE(Form_KyrMain->SPB_Speed3->isEnabled());
    EXPECT_FALSE(Form_KyrMain->SPB_SpotSelect->isEnabled());
    EXPECT_FALSE(Form_KyrMain->GroupBoxBeamConditionForSIM->isEnabled());
    EXPECT_FALSE(Form_KyrMain->KyrBtn_FIB->isEnabled()); // not down
    Form_KyrMain->EnableImageControls();
    EXPECT_TRUE(Form_KyrMain->SPB_Eye->isEnabled());
    EXPECT_TRUE(Form_KyrMain->SPB_Speed3->isEnabled());
    EXPECT_TRUE(Form_KyrMain->GroupBoxBeamConditionForSIM->isEnabled());
    EXPECT_TRUE(Form_KyrMain->KyrBtn_FIB->isEnabled());
}

TEST_F(AppSelectTest, WhileASemChangeRunsEnablingLeavesTheSemGroupOff)
{
    sm().Screen1->BeamKind = beamkind::Eb;
    Form_KyrMain->DisableImageControls();
    // kNoCondition as the applied index marks a change that has not finished, and the SEM group
    // stays off through an enabling that happens meanwhile. Once a condition is applied, here 10,
    // the next enabling turns it on.
    sm().GetEbScanCtrl()->AppliedSemIndex = kNoCondition;
    Form_KyrMain->EnableImageControls();
    EXPECT_FALSE(Form_KyrMain->GroupBoxBeamConditionForSEM->isEnabled());
    sm().GetEbScanCtrl()->AppliedSemIndex = 10;
    Form_KyrMain->EnableImageControls();
    EXPECT_TRUE(Form_KyrMain->GroupBoxBeamConditionForSEM->isEnabled());
}

TEST_F(AppSelectTest, DisablingTheToolsWhileTheSpotIsSelectedStopsTheScan)
{
    // SPB_Eye being down stands for a running scan. Disabling has to raise it, since a disabled
    // button can no longer be raised by a click.
    Form_KyrMain->SPB_Eye->setDown(true);
    Form_KyrMain->SPB_SpotSelect->setDown(true);
    Form_KyrMain->DisableImageControls();
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
}

TEST_F(AppSelectTest, ASelectionOnScreenOneDisablesTheSidePanelsButtonOfThatApplication)
{
    struct SyncCase {
        uint8_t index;
        const char* disabled; // nullptr: none
    };
    const SyncCase cases[] = { { appsel::kStartup, "SPB_StartupSp" }, { appsel::kLinkage, "SPB_Linkage" },
        { appsel::kProcessView, "SPB_Factory" }, { appsel::kImage, nullptr }, { appsel::kMainte, "SPB_Mainte" },
        { appsel::kService, "SPB_Service" }, { appsel::kMeasure, nullptr } };
    // The rows share one set of buttons without a reset, so each row also checks that the button
    // turned off by the row before is on again: after kStartup, the kLinkage row wants
    // SPB_StartupSp enabled.
    for (const SyncCase& c : cases) {
        Form_KyrMain->SyncSubAppButtons(c.index);
        for (const auto& [name, b] : sub.asKeyValueRange()) {
            // The side panel's process view button is never enabled from here.
            const bool expected = name == QLatin1String("SPB_Factory") ? false
                                                                        : !(c.disabled && name == QLatin1String(c.disabled));
            EXPECT_EQ(b->isEnabled(), expected) << int(c.index) << " " << name.toStdString();
        }
    }
}

TEST_F(AppSelectTest, ASelectionOnScreenZeroKeepsTheWaferMapOffWithASecondIonColumn)
{
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    // Two different reasons turn a button off here: SPB_Mainte because screen 0 now shows that
    // application, and SPB_Linkage because of the second column.
    appsel::SyncOtherAppButtons(0, appsel::kMainte);
    EXPECT_FALSE(Form_KyrMain->SPB_Linkage->isEnabled());
    EXPECT_FALSE(Form_KyrMain->SPB_Mainte->isEnabled());
    EXPECT_TRUE(Form_KyrMain->SPB_Factory->isEnabled());
    EXPECT_TRUE(Form_KyrMain->SPB_Image->isEnabled());
}

TEST_F(AppSelectTest, SelectingTheShownApplicationOnlyResynchronisesTheSidePanel)
{
    // AppIndex already names the application to select. The side panel's button is first put in
    // the wrong state, so its going off shows that the synchronising ran, while the eye button
    // staying down shows that the scan was left alone.
    Form_KyrMain->AppIndex = appsel::kLinkage;
    Form_KyrMain->SPB_Eye->setDown(true);
    subButton("SPB_Linkage")->setEnabled(true);
    Form_KyrMain->SelectApplication(appsel::kLinkage);
    EXPECT_FALSE(subButton("SPB_Linkage")->isEnabled());
    EXPECT_TRUE(Form_KyrMain->SPB_Eye->Down());
}

TEST_F(AppSelectTest, StartupLeavesTheToolsOffAndTheLargeViewTurnsThemOn)
{
    Form_KyrMain->AppIndex = appsel::kImage;
    Form_KyrMain->SelectApplication(appsel::kStartup);
    EXPECT_EQ(Form_KyrMain->AppIndex, appsel::kStartup);
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->isEnabled());
    // The fixture had lent the strip its own drag line. An application without one must leave the
    // pointer null, or the mouse modes would go on acting on the previous window's line.
    EXPECT_EQ(Form_KyrMain->AppDragLine, nullptr);
    EXPECT_EQ(Form_KyrMain->CbBox_Mag->Items(), Form_KyrMain->MagList3);
    // No window with a scratch pad: no "Memo" to choose.
    EXPECT_EQ(Form_KyrMain->RdGroup_MouseAction->Items().size(), 5);
}

TEST_F(AppSelectTest, ClickingMaintenanceWhileScreenZeroShowsItMovesScreenZeroToItsLargeViewFirst)
{
    QWidget mainte;
    mainte.setObjectName(QStringLiteral("MainteForm"));
    mainte.setGeometry(0, 0, 400, 300);
    mainte.show();
    subButton("SPB_Mainte")->setDown(true);
    QObject* largeViewSender = nullptr;
    // The fixture's button gets a handler that only records its sender, so the test sees the
    // forwarded click without running a selection on screen 0.
    subButton("SPB_Image")->OnClick = [&](QObject* s) { largeViewSender = s; };
    // A real click puts the button down before its handler runs; calling the handler directly
    // skips that, so the test does it.
    Form_KyrMain->SPB_Mainte->setDown(true);
    Form_KyrMain->SPB_MainteClick(Form_KyrMain->SPB_Mainte);
    EXPECT_EQ(largeViewSender, subButton("SPB_Image"));
    EXPECT_TRUE(subButton("SPB_Image")->Down());
    EXPECT_EQ(Form_KyrMain->AppIndex, appsel::kMainte);
    // Plain click on two monitors: the window goes to monitor 1 and stays there.
    EXPECT_EQ(mainte.x(), 1280);
    EXPECT_TRUE(appsel::IsMoveLocked(&mainte));
    mainte.move(0, 0);
    EXPECT_EQ(mainte.x(), 1280);
    EXPECT_FALSE(subButton("SPB_Mainte")->isEnabled());
}

TEST_F(AppSelectTest, LeavingAnApplicationEndsWhatItLeftRunning)
{
    QWidget service;
    service.setObjectName(QStringLiteral("Form_Service"));
    auto* edit = new TSpeedButton(&service);
    edit->setObjectName(QStringLiteral("KyrBtnEditOption"));
    edit->setGroupIndex(1);
    edit->setAllowAllUp(true);
    edit->setDown(true);
    int editClicks = 0;
    edit->OnClick = [&](QObject*) { ++editClicks; };
    QWidget factory;
    factory.setObjectName(QStringLiteral("FactoryForm"));
    auto* monitor = new TTimer(&factory);
    monitor->setObjectName(QStringLiteral("Timer_GasGunMonit"));

    // Writing AppIndex makes the service window the one being left without running its entry.
    // Leaving it must raise the edit button and run its handler exactly once; leaving the process
    // view must then stop the timer.
    Form_KyrMain->AppIndex = appsel::kService;
    Form_KyrMain->SelectApplication(appsel::kProcessView);
    EXPECT_FALSE(edit->Down());
    EXPECT_EQ(editClicks, 1);
    EXPECT_TRUE(monitor->enabled());
    Form_KyrMain->SelectApplication(appsel::kImage);
    EXPECT_FALSE(monitor->enabled());
}

TEST_F(AppSelectTest, EveryApplicationCaptionIsDrawnWholeInItsSixtyPixelButton)
{
    int checked = 0;
    for (QWidget* window : { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub) }) {
        auto* panel = window->findChild<QWidget*>(QStringLiteral("Panel_AppSelect"));
        ASSERT_NE(panel, nullptr);
        for (const TSpeedButton* b : panel->findChildren<TSpeedButton*>()) {
            SCOPED_TRACE(window->objectName().toStdString() + " " + b->text().toStdString());
            const QFontMetrics fm(b->font());
            // boundingRect lays the text out with the flags CaptionTextFlags picks for this font,
            // text and width. It returns a rectangle larger than the button when the text does not
            // fit, so contains() fails for a cut caption.
            const QRect drawn = fm.boundingRect(b->rect(), CaptionTextFlags(fm, b->text(), b->width()), b->text());
            EXPECT_TRUE(b->rect().contains(drawn)) << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x"
                                                   << drawn.height();
            ++checked;
        }
    }
    EXPECT_GE(checked, 10);
    EXPECT_EQ(Form_KyrMain->SPB_Mainte->text(), QStringLiteral("Maintenance"));
    EXPECT_EQ(Form_KyrMain->SPB_Mainte->width(), 60);
}

TEST_F(AppSelectTest, TheLinkageWindowLendsTheStripItsImageInformationSavesPositionsAndEndsTheReducedScan)
{
    // One monitor: the window's screen is the main window's.
    useMonitors(oneMonitor);
    QDir().mkpath(KyrDataBaseFolder());
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->FormCreate(nullptr);
    Form_KyrMain->AppIndex = appsel::kImage;
    Form_KyrMain->SelectApplication(appsel::kLinkage);
    // The strip borrows both objects, and the window keeps owning the image information through
    // its smart pointer, so addresses are compared and not contents.
    EXPECT_EQ(Form_KyrMain->AppImageInfo, FormLinkageApp->ImageInfo.get());
    EXPECT_EQ(Form_KyrMain->AppDragLine, FormLinkageApp->DragLine);
    EXPECT_EQ(FormLinkageApp->DragLine->ImageInfo, FormLinkageApp->ImageInfo.get());

    PmForm = new TPmForm();
    PmForm->DoCreate();
    PmForm->LoadFolder(QDir(testenv::root()).filePath(QStringLiteral("memo")));
    testenv::dialogs().answer(mrYes);
    FormLinkageApp->MenuSavePosition->trigger();
    ASSERT_EQ(PmForm->Entries.size(), 1u);
    EXPECT_EQ(PmForm->SelectedScreen, stMain);
    delete PmForm;
    PmForm = nullptr;

    // An alignment start scans the whole field again.
    ASSERT_NE(Form_KyrMain->SPB_ReduceScan, nullptr);
    Form_KyrMain->SPB_ReduceScan->setDown(true);
    FormLinkageApp->BtnCoarseStartAuto->setDown(true);
    FormLinkageApp->BtnCoarseStartAuto->Click();
    EXPECT_FALSE(Form_KyrMain->SPB_ReduceScan->Down());
    // FormDestroy is called by hand before the delete, the counterpart of the FormCreate call
    // above, and the global is cleared so that nothing later finds a deleted window.
    FormLinkageApp->FormDestroy(nullptr);
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
}

TEST_F(AppSelectTest, AnotherWindowSelectsAnApplicationOfTheStripAsItsButtonDoes)
{
    useMonitors(oneMonitor);
    Form_KyrMain->AppIndex = appsel::kImage;
    Form_KyrMain->SPB_Image->setDown(true);
    // Showing leaves the buttons as they are; selecting puts the button down.
    ShowMainApp(TMainApp::Startup);
    EXPECT_TRUE(MainStripShows(TMainApp::Startup));
    EXPECT_TRUE(Form_KyrMain->SPB_Image->Down());
    SelectMainApp(TMainApp::Mainte);
    EXPECT_TRUE(MainStripShows(TMainApp::Mainte));
    EXPECT_TRUE(Form_KyrMain->SPB_Mainte->Down());
    EXPECT_FALSE(Form_KyrMain->SPB_Image->Down());
    // The side panel follows, as for the operator's click.
    EXPECT_FALSE(subButton("SPB_Mainte")->isEnabled());
}

TEST_F(AppSelectTest, ClosingTheAutomaticProcessPutsThePreviousApplicationsButtonBackDown)
{
    struct Case {
        bool autoProcDown;
        uint8_t before;
        TKYRSpeedButton* TForm_KyrMain::*expected;
    };
    const Case cases[] = {
        { true, appsel::kLinkage, &TForm_KyrMain::SPB_Linkage },
        { true, appsel::kMeasure, &TForm_KyrMain::SPB_Measure },
        // Nothing to restore: the button stays where it is.
        { false, appsel::kLinkage, &TForm_KyrMain::SPB_AutoProc },
        { true, 9, &TForm_KyrMain::SPB_AutoProc },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Form_KyrMain->SPB_AutoProc->setDown(c.autoProcDown);
        Form_KyrMain->AutoProcPrevApp = c.before;
        EXPECT_EQ(MainAutoProcDown(), c.autoProcDown);
        RestoreMainAppBeforeAutoProc();
        // The expected button must have the state SPB_AutoProc had. In the first two rows the
        // earlier application's button goes down; in the third SPB_AutoProc was up and stays up;
        // in the last, index 9 restores nothing, so SPB_AutoProc stays down.
        EXPECT_EQ((Form_KyrMain->*c.expected)->Down(), c.autoProcDown);
    }
}
