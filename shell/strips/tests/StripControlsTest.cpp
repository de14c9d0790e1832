/*
 * Checks the free functions through which other units set and read controls of the two strips
 * without touching the forms. Each test calls such a function and compares the outcome with the
 * control itself, found by object name on screen 0 (side strip) or screen 1 (main strip). Setting
 * a state from code must act like the operator's click, so the tests replace OnClick with a
 * counter and expect one call per change and none for a repeated state. The functions reach the
 * strips through their global pointers, and the last test clears these to check that queries then
 * answer no or nothing and jobs have no effect.
 */
#include <gtest/gtest.h>

#include "columns/shower/KyrHard.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/StripControls.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
// Runs FormCreate on both strips before each test. The options and access rights are installed
// before that, so that they are in place while the forms are being created.
class StripControlsTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        option_ = KyrOption = new TOption(home);
        access_ = KyrAccessCtrl = new TAccessCtrl(home);
        Form_KyrMain->FormCreate(Form_KyrMain);
        Form_KyrMainSub->FormCreate(Form_KyrMainSub);
    }
    // The base fixture is taken down first, while options and access rights still exist. The
    // globals are cleared before the objects are deleted, so they never point at freed memory.
    void TearDown() override
    {
        ScreenManagerTest::TearDown();
        KyrAccessCtrl = nullptr;
        KyrOption = nullptr;
        delete access_;
        delete option_;
        // The main window's creation makes the system information and the
        // hardware record when none is there yet.
        delete KyrHard;
        KyrHard = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    // Kept beside the globals, so that TearDown deletes exactly the objects SetUp made, even if a
    // test changed the global pointer.
    TOption* option_ = nullptr;
    TAccessCtrl* access_ = nullptr;
    // Screen 0 is the side strip and any other number the main strip. The result is null while the
    // matching global is null.
    static QWidget* strip(int screen)
    {
        return screen == 0 ? static_cast<QWidget*>(Form_KyrMainSub) : static_cast<QWidget*>(Form_KyrMain);
    }
    // Gives null when the strip has no child with that name and type, so callers check the pointer
    // before use. The strip keeps ownership of the control.
    template <typename T> static T* control(int screen, const QString& name)
    {
        return strip(screen)->findChild<T*>(name);
    }
};

struct SwitchCase {
    TDispSwitch item;
    const char* box;
};
// Ties each switch to the object name its box has on both strips. A new switch belongs here, and
// the total checked at the end of the next test grows by two for it.
constexpr SwitchCase kSwitches[]
    = { { TDispSwitch::CrossMark, "CkBox_CrossMark" }, { TDispSwitch::MicronBar, "CkBox_MicronBar" },
          { TDispSwitch::Coordinate, "CkBox_Coordinate" }, { TDispSwitch::Optics, "CkBox_Optics" },
          { TDispSwitch::DateTime, "CkBox_DateTime" }, { TDispSwitch::UserName, "CkBox_UserName" },
          { TDispSwitch::Title, "CkBox_Title" }, { TDispSwitch::Memo, "CkBox_Memo" } };
} // namespace

TEST_F(StripControlsTest, ADisplaySwitchSetByAnotherUnitRunsItsClickOnceAsTheOperatorsWould)
{
    int found = 0;
    for (int screen : { 0, 1 }) {
        for (const SwitchCase& c : kSwitches) {
            SCOPED_TRACE(QStringLiteral("screen %1 %2").arg(screen).arg(QLatin1String(c.box)).toStdString());
            auto* box = control<TCheckBox>(screen, QLatin1String(c.box));
            EXPECT_EQ(StripHasDispSwitch(screen, c.item), box != nullptr);
            ASSERT_TRUE(box) << "both strips carry every switch";
            ++found;
            int clicks = 0;
            // Takes the place of the strip's own handler, so the test sees that the click ran
            // without its effects on a screen.
            box->OnClick = [&](QObject*) { ++clicks; };
            // The boxes do not all start in the same state, so the test works with the opposite of
            // whatever it finds.
            const bool before = box->Checked();
            EXPECT_EQ(StripDispSwitchOn(screen, c.item), before);

            SetStripDispSwitch(screen, c.item, !before);
            EXPECT_EQ(box->Checked(), !before);
            EXPECT_EQ(StripDispSwitchOn(screen, c.item), !before);
            EXPECT_EQ(clicks, 1);
            // The state it has already: no click.
            SetStripDispSwitch(screen, c.item, !before);
            EXPECT_EQ(clicks, 1);

            ShowStripDispSwitch(screen, c.item, false);
            EXPECT_TRUE(box->isHidden());
            ShowStripDispSwitch(screen, c.item, true);
            EXPECT_FALSE(box->isHidden());
        }
    }
    // Eight switches on two strips make 16, which proves that no round was left out.
    EXPECT_EQ(found, 16);
}

TEST_F(StripControlsTest, BothStripsShowTheATypeColumnTheSideTakingWhatTheMainBoxShows)
{
    auto* mainAp = control<TComboBox>(1, QStringLiteral("CbBox_ASEMApNo"));
    auto* sideAp = control<TComboBox>(0, QStringLiteral("CbBox_ASEMApNo"));
    ASSERT_TRUE(mainAp && sideAp);
    const int count = mainAp->count();
    // With more than two items the first and the last are different entries, so the two valid
    // cases cannot be confused.
    ASSERT_GT(count, 2);
    // An item past the main box's list is no item there, nor on the side.
    const struct {
        int item;
        int shown;
    } items[] = { { 0, 0 }, { count - 1, count - 1 }, { count, -1 }, { -1, -1 } };
    for (const auto& c : items) {
        SCOPED_TRACE(c.item);
        // The side box copies what the main box ended up showing, not the number passed in. With a
        // list of three, item 2 shows as 2 on both, while 3 lies past the end and shows as -1 on
        // both.
        ShowStripsAsemAperture(c.item);
        EXPECT_EQ(mainAp->ItemIndex(), c.shown);
        EXPECT_EQ(sideAp->ItemIndex(), c.shown);
    }

    int clicks = 0;
    for (int screen : { 0, 1 })
        control<TCheckBox>(screen, QStringLiteral("CkBox_ASemHiCurrent"))->OnClick = [&](QObject*) { ++clicks; };
    // The second true changes nothing, so there are two changes, off to on and on to off. Two
    // boxes with two clicks each give the 4 expected below.
    for (bool on : { true, true, false }) {
        ShowStripsAsemHighCurrent(on);
        EXPECT_EQ(StripAsemHighCurrent(1), on);
        EXPECT_EQ(StripAsemHighCurrent(0), on);
    }
    EXPECT_EQ(clicks, 4) << "each box clicks once per change, not for the same state again";

    ShowStripsSemConditionFile(QStringLiteral("cond.sem"));
    for (int screen : { 0, 1 }) {
        auto* label = control<TLabel>(screen, QStringLiteral("KyrLabelSelectedSemConditionFile"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Caption(), QStringLiteral("cond.sem"));
    }
}

TEST_F(StripControlsTest, ASemConditionHintReachesTheSameButtonOfBothStrips)
{
    // The button name is built from the number, with an A added for the A type: 3 with the A type
    // is KyrBtnSem3A, 6 without it KyrBtnSem6.
    const struct {
        int number;
        bool aType;
        const char* name;
    } cases[] = { { 1, false, "KyrBtnSem1" }, { 6, false, "KyrBtnSem6" }, { 3, true, "KyrBtnSem3A" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString hint = QStringLiteral("hint of %1").arg(QLatin1String(c.name));
        SetStripsSemButtonHint(c.number, c.aType, hint);
        for (int screen : { 0, 1 }) {
            auto* b = control<TKyrBtn>(screen, QLatin1String(c.name));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->toolTip(), hint);
        }
    }
}

TEST_F(StripControlsTest, TheSidePanelsButtonsFollowTheJobsOfOtherWindows)
{
    TForm_KyrMainSub& side = *Form_KyrMainSub;
    // The argument chooses one of two buttons: 1 puts panning down, 0 the other one.
    ShowSideSemCentering(1);
    EXPECT_TRUE(side.KyrBtn_Panning->Down());
    ShowSideSemCentering(0);
    EXPECT_TRUE(side.KyrBtn_Linkinging->Down());

    for (bool down : { true, false }) {
        ShowSideDoubleCursor(down);
        EXPECT_EQ(side.KyrBtnDoubleCursor->Down(), down);
    }

    // Four buttons in turn are the only one down, and each time all four are queried. That gives
    // 16 answers, so a query tied to the wrong button is noticed.
    const struct {
        TKYRSpeedButton* button;
        TMainApp app;
    } apps[] = { { side.SPB_Linkage, TMainApp::Linkage }, { side.SPB_Image, TMainApp::Image },
        { side.SPB_Mainte, TMainApp::Mainte }, { side.SPB_Service, TMainApp::Service } };
    for (const auto& c : apps) {
        // All four are put up first, so that no button stays down from the previous round.
        for (const auto& other : apps)
            other.button->setDown(false);
        c.button->setDown(true);
        for (const auto& other : apps)
            EXPECT_EQ(SideAppButtonDown(other.app), other.button == c.button);
    }
    EXPECT_FALSE(SideAppButtonDown(TMainApp::Measure)) << "the side panel has no measurement button";
}

TEST_F(StripControlsTest, TheSidePanelReadsTheMainStripThroughItsQueries)
{
    TForm_KyrMain& main = *Form_KyrMain;
    main.Panel_Type->setCaption(QStringLiteral("KYR-9000  Ver .1.0"));
    // A missing caption turns into an empty string, which fails the comparison instead of
    // throwing.
    EXPECT_EQ(MainTypeCaption().value_or(QString()), QStringLiteral("KYR-9000  Ver .1.0"));
    for (bool shown : { true, false }) {
        main.KyrBtn_WideView->setVisible(shown);
        // Compared as an optional, so that having no answer at all is not taken for hidden.
        EXPECT_EQ(MainWideViewShown(), std::optional<bool>(shown));
    }
    ShowMainCameraDetector(true);
    EXPECT_TRUE(main.BtnDetecCam->Down());
    EXPECT_TRUE(MainCameraDetectorDown());
    int clicks = 0;
    main.CheckBoxPopupIRView->OnClick = [&](QObject*) { ++clicks; };
    const bool was = main.CheckBoxPopupIRView->Checked();
    // Opposite, opposite again, then back: only the first and the third call change the box, hence
    // two clicks.
    for (bool on : { !was, !was, was }) {
        SetMainPopupIRView(on);
        EXPECT_EQ(main.CheckBoxPopupIRView->Checked(), on);
    }
    EXPECT_EQ(clicks, 2) << "a click per change, none for the same state again";
}

TEST_F(StripControlsTest, TheSidePanelShowsTheMainStripsStatusItemsAsTheMainStripDoes)
{
    const struct {
        TMainStatusItem item;
        const char* name;
    } items[] = { { TMainStatusItem::StageLimitCtrl, "GroupBoxStageLimitCtrl" },
        { TMainStatusItem::TopNow, "SLabel_TopNow" }, { TMainStatusItem::SubChamberNow, "SLabel_SubChamberNow" },
        { TMainStatusItem::TopPlateStatus, "Label_TopPlateStatus" }, { TMainStatusItem::SubStatus, "LabelSubStatus" } };
    for (const auto& c : items) {
        SCOPED_TRACE(c.name);
        QWidget* theirs = control<QWidget>(1, QLatin1String(c.name));
        // An item the main strip does not have must give no value, which the side panel can tell
        // apart from an item that is hidden.
        if (!theirs) {
            EXPECT_FALSE(MainStatusItemShown(c.item).has_value());
            continue;
        }
        for (bool shown : { true, false }) {
            theirs->setVisible(shown);
            EXPECT_EQ(MainStatusItemShown(c.item), std::optional<bool>(shown));
        }
    }
    auto* version = control<TPanel>(1, QStringLiteral("Panel_Version"));
    ASSERT_NE(version, nullptr);
    // This value reads the same in RGB and in BGR order, so the check does not depend on how the
    // colour's bytes are arranged.
    version->setColor(0x00FF00);
    version->setToolTip(QStringLiteral("virtual hardware"));
    const std::optional<TMainVersionLook> look = MainVersionLook();
    // The result is used through its pointer operator below, which is allowed only when it holds a
    // value, so the test stops here otherwise.
    ASSERT_TRUE(look);
    EXPECT_EQ(look->color, 0x00FF00u);
    EXPECT_EQ(look->hint, QStringLiteral("virtual hardware"));
}

TEST_F(StripControlsTest, WithoutTheStripsQueriesAnswerNoAndJobsDoNothing)
{
    // The forms stay alive and only the globals are cleared. They are put back at the end, before
    // TearDown runs; the checks in between are EXPECTs, which let the test go on to that point
    // after a failure.
    TForm_KyrMain* main = Form_KyrMain;
    TForm_KyrMainSub* side = Form_KyrMainSub;
    Form_KyrMain = nullptr;
    Form_KyrMainSub = nullptr;
    for (int screen : { 0, 1 }) {
        EXPECT_FALSE(StripHasDispSwitch(screen, TDispSwitch::Memo));
        EXPECT_FALSE(StripDispSwitchOn(screen, TDispSwitch::Memo));
        SetStripDispSwitch(screen, TDispSwitch::Memo, true);
        EXPECT_FALSE(StripAsemHighCurrent(screen));
    }
    // These jobs return nothing to compare: the check is that each of them gets through without a
    // strip.
    ShowStripsAsemAperture(1);
    ShowStripsAsemAcc(QStringLiteral("5000"));
    SetStripsSemButtonHint(1, false, QStringLiteral("x"));
    ShowSideSemCentering(1);
    ShowSideDoubleCursor(true);
    EXPECT_FALSE(SideAppButtonDown(TMainApp::Image));
    EXPECT_FALSE(MainTypeCaption().has_value());
    EXPECT_FALSE(MainWideViewShown().has_value());
    EXPECT_FALSE(MainCameraDetectorDown());
    EXPECT_FALSE(MainStatusItemShown(TMainStatusItem::TopNow).has_value());
    EXPECT_FALSE(MainVersionLook().has_value());
    Form_KyrMain = main;
    Form_KyrMainSub = side;
}
