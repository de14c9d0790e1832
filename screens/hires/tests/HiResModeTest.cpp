// High-resolution SEM mode against the simulated stage in simulated time:
// the refusals, the confirmed move with its re-sends, a move that does not
// arrive, the limits around the position and the state kept in
// "KYRInitData.INI".
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "process_view/FactoryForm.h"
#include "screens/hires/tests/HiResFixture.h"

namespace
{

// The refusal texts are compared whole, so every blank and line break in these constants counts.
const QString kGas = QStringLiteral("Please move Gas Injector upward before HR mode action.");
const QString kMoving = QStringLiteral("Moving... Stage.\r\n\r\n  Please retry.");
const QString kTilt20 = QStringLiteral("Tilt angle is Not correct.\r\n\r\n   Please move to 20.0 (deg).");
const QString kTilt55 = QStringLiteral("Tilt angle is Not correct.\r\n\r\n   Please move to 55.0 (deg).");
const QString kHolder
    = QStringLiteral("Current holder is Not supported.\r\n\r\n   Please exchange sample holder to HR Holder.");

// One refused request. wasOn is the mode before the request, and the test then asks for the
// opposite, so a row with wasOn true is a refused leave. The tilt is in degrees. A holder of 1 is
// the HR holder.
struct Refusal {
    const char* name;
    bool wasOn;
    bool gasDown;
    bool stageMoving;
    uint8_t holder;
    uint8_t machine;
    uint8_t level;
    double tilt;
    QString message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// Without it a failing row is printed as raw bytes instead of its name.
void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class HiResRefusal : public HiResTest, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(HiResRefusal, ShowsItsMessageAndLeavesTheModeAndTheStageAsTheyAre)
{
    const Refusal& c = GetParam();
    // The gas injector's button lives on this window, so the window must exist before the row's
    // state can be set.
    CreateForm(FactoryForm);
    FactoryForm->SPB_GGDown->setDown(c.gasDown);
    setHolder(c.holder);
    setMachine(c.machine);
    setLevel(c.level);
    setTilt(c.tilt);
    if (c.stageMoving) {
        // Axis 0 is slowed so that its move is still under way when the mode is requested.
        sim().setAxisSpeed(0, 10.0);
        com().MoveStageAxis(0, 5000.0F);
    }
    // The starting state is set directly, without a stage move. Clearing the calls afterwards
    // leaves only what the refused request itself sends for the MoveAll check below.
    sm().SetHRModeState(c.wasOn);
    sim().clearCalls();

    sm().SetHRMode(!c.wasOn);

    // Fatal on purpose: front() on an empty list would be undefined.
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    const DialogRequest& r = testenv::dialogs().requests.front();
    EXPECT_EQ(r.text, c.message);
    EXPECT_EQ(r.type, TMsgDlgType::mtWarning);
    EXPECT_EQ(r.x, 400);
    EXPECT_EQ(r.y, 400);
    EXPECT_EQ(sm().HRModeState, c.wasOn);
    // A refusal has to leave the buttons of both windows showing the old state, not the requested
    // one.
    EXPECT_TRUE(c.wasOn ? buttonsDown() : buttonsUp());
    EXPECT_TRUE(callsOf("MoveAll").isEmpty());
    // The window is a global. Resetting the pointer keeps later tests from reaching a deleted
    // window.
    delete FactoryForm;
    FactoryForm = nullptr;
}

// The first four rows stand at 55.0 degrees, so the injector or the moving stage is what refuses,
// and both refuse a leave as well. The two machine 0 rows without the HR holder differ in level:
// level 2 is refused for the holder, while level 3 gets past that and is refused for its tilt. Row
// names become test names, which allow no dots, hence 21_5.
INSTANTIATE_TEST_SUITE_P(Table, HiResRefusal,
    ::testing::Values(Refusal { "GasInjectorDown", false, true, false, 0, 1, 3, 55.0, kGas },
        Refusal { "GasInjectorDownWhileLeaving", true, true, false, 0, 1, 3, 55.0, kGas },
        Refusal { "StageMoving", false, false, true, 0, 1, 3, 55.0, kMoving },
        Refusal { "StageMovingWhileLeaving", true, false, true, 0, 1, 3, 55.0, kMoving },
        Refusal { "HRHolderAt21_5Degrees", false, false, false, 1, 0, 3, 21.5, kTilt20 },
        Refusal { "OtherHolderKyrBAt53Degrees", false, false, false, 0, 2, 1, 53.9, kTilt55 },
        Refusal { "OtherHolderKyrCStaffLevel", false, false, false, 0, 0, 2, 55.0, kHolder },
        Refusal { "OtherHolderKyrCEngineerAt50Degrees", false, false, false, 0, 0, 3, 50.0, kTilt55 }),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(HiResTest, HRHolderAt20_5DegreesRaisesAndShiftsTheStageAndNarrowsTheLimitsAroundIt)
{
    setHolder(1);
    setTilt(20.5);
    testenv::dialogs().answer(mrYes);

    sm().SetHRMode(true);

    // The offset is split by the angle left to 55 degrees: 55 - 20.5 = 34.5. Of the 2 mm length, 2
    // * cos(34.5) = 1.648 mm goes up and 2 * sin(34.5) = 1.133 mm goes sideways.
    const double a = 34.5 * M_PI / 180.0;
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].text, Format("Move Z axis Upward (%6.3fmm). OK ?", { 2.0 * std::cos(a) }));
    // The literal repeats the check without the formula. The blank after the bracket comes from
    // the field width of six.
    EXPECT_EQ(testenv::dialogs().requests[0].text, QStringLiteral("Move Z axis Upward ( 1.648mm). OK ?"));
    EXPECT_NEAR(sim().axisPosition(1), 50000.0 - 2000.0 * std::sin(a), 5.0);
    EXPECT_NEAR(sim().axisPosition(2), 2000.0 * std::cos(a), 5.0);
    EXPECT_TRUE(sm().HRModeState);
    EXPECT_TRUE(buttonsDown());
    EXPECT_TRUE(storedState());
    EXPECT_TRUE(StageLimit->IsLimitEnabled(1));
    // The simulator counts in micrometres and the limits in millimetres. The windows are checked
    // against the position reached, because the 5 micrometre tolerance of the move is wider than
    // the 1e-3 mm allowed here.
    const double y = sim().axisPosition(1) / 1000.0;
    const double z = sim().axisPosition(2) / 1000.0;
    EXPECT_NEAR(StageLimit->GetLimMinY(), y - 2.0, 1e-3);
    EXPECT_NEAR(StageLimit->GetLimMaxY(), y + 2.0, 1e-3);
    // Upward only a micrometre is left above the reached height, while the lower Z limit stays at
    // its original value. The tilt may rise by one degree, from 20.5 to 21.5.
    EXPECT_NEAR(StageLimit->GetLimMaxZ(), z + 0.001, 1e-3);
    EXPECT_DOUBLE_EQ(StageLimit->GetLimMinZ(), StageLimit->GetOrgMinZ());
    EXPECT_NEAR(StageLimit->GetLimMaxT(), 21.5, 1e-3);
    EXPECT_NEAR(StageLimit->GetLimMaxR(), 0.1, 1e-3);
    // Stored as the high-resolution limits, which the next login restores.
    IniFile limits(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("StageLimit.ini")));
    EXPECT_NEAR(limits.ReadFloat(QStringLiteral("SEM HR Limit Data"), QStringLiteral("LimMaxZ"), 0.0), z + 0.001, 1e-3);
    EXPECT_TRUE(Form_KyrMain->KyrBtnSemHR->isEnabled());
}

// At 55 degrees the angle is 0 and its cosine 1, so the message shows the offset length itself. A
// stored 1.5 is used, whereas a stored 3.25 is not and 2.000 appears.
TEST_F(HiResTest, TheConfirmationShowsTheColumnsOffsetLengthWithThreeDecimals)
{
    setMachine(1);
    setTilt(55.0);
    struct Case {
        const char* stored;
        const char* shown;
    };
    // The case without a stored value must come first, since the later ones write the key to the
    // same file.
    for (const Case& c : { Case { nullptr, " 2.000" }, Case { "1.5", " 1.500" }, Case { "3.25", " 2.000" } }) {
        IniFile ini(JoinPath(home, QStringLiteral("KyrMSem.ini")));
        if (c.stored) {
            ASSERT_TRUE(ini.WriteString(QStringLiteral("SEM_HIGHRESO_PARAMETER"), QStringLiteral("SEM_HR_deltaZ"),
                QString::fromLatin1(c.stored)));
        }
        testenv::dialogs().clear();
        sm().SetHRMode(true); // answered No
        ASSERT_EQ(testenv::dialogs().texts().size(), 1);
        EXPECT_EQ(testenv::dialogs().texts()[0], QStringLiteral("Move Z axis Upward (%1mm). OK ?").arg(c.shown));
        EXPECT_FALSE(sm().HRModeState);
        EXPECT_TRUE(buttonsUp());
    }
    EXPECT_TRUE(callsOf("MoveAll").isEmpty());
}

// The way back is worked out from the tilt at the time of leaving, not from the move made on
// entering. Entering at 55 degrees raises Z by 2000. Leaving at 30 degrees uses 55 - 30 = 25, so Z
// drops by 1813 to about 187 and Y grows by 845.
TEST_F(HiResTest, LeavingSkipsTheChecksAndMovesBackByTheOffsetsOfThePresentTilt)
{
    setMachine(1);
    setTilt(55.0);
    testenv::dialogs().answer(mrYes);
    sm().SetHRMode(true);
    ASSERT_TRUE(sm().HRModeState);
    ASSERT_NEAR(sim().axisPosition(2), 2000.0, 5.0);
    // A tilt and holder that entering would refuse.
    setHolder(1);
    setTilt(30.0);
    testenv::dialogs().clear();

    sm().SetHRMode(false);

    // Leaving asks for no confirmation either; the list was cleared after the one for entering.
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    const double a = 25.0 * M_PI / 180.0;
    EXPECT_NEAR(sim().axisPosition(1), 50000.0 + 2000.0 * std::sin(a), 5.0);
    EXPECT_NEAR(sim().axisPosition(2), 2000.0 - 2000.0 * std::cos(a), 5.0);
    EXPECT_FALSE(sm().HRModeState);
    EXPECT_TRUE(buttonsUp());
    EXPECT_FALSE(storedState());
    EXPECT_FALSE(StageLimit->IsLimitEnabled(1));
}

TEST_F(HiResTest, AnAxisTheControllerRefusedIsSentAgainEveryFiftyPassesWithTheButtonsDisabled)
{
    setHolder(1);
    setTilt(20.0);
    // The controller refuses the sideways target until its limit is widened.
    sim().setAxisLimits(1, 49500.0, 75000.0);
    // Starts as true so that the test fails if the timed check below never runs.
    bool enabledDuringMove = true;
    // This fires while SetHRMode is still waiting for the stage, so it sees the buttons in the
    // middle of the move and then lifts the limit.
    at(5000, [&] {
        enabledDuringMove = Form_KyrMain->KyrBtnSemHR->isEnabled() || Form_KyrMainSub->KyrBtnSemHR->isEnabled();
        sim().setAxisLimits(1, -75000.0, 75000.0);
    });
    testenv::dialogs().answer(mrYes);
    const int64_t start = GetTickCount();

    sm().SetHRMode(true);

    // 50000 - 2000 * sin(35) = 48853, which lies below the temporary lower limit of 49500 and is
    // therefore refused at first.
    const double targetY = 50000.0 - 2000.0 * std::sin(35.0 * M_PI / 180.0);
    // The controller refuses the whole move, so every axis of it is sent
    // again on its own; the sideways one once its limit allows it.
    const QStringList resent = callsOf("MoveAxis");
    // A logged call reads as the axis, a comma and the target, so the prefix picks out axis 1 and
    // the second section is its target.
    const auto sideways = std::find_if(resent.begin(), resent.end(),
        [](const QString& c) { return c.startsWith(QStringLiteral("1,")); });
    ASSERT_NE(sideways, resent.end());
    EXPECT_EQ(std::count_if(resent.begin(), resent.end(), [](const QString& c) { return c.startsWith(QStringLiteral("1,")); }), 1);
    EXPECT_NEAR(sideways->section(',', 1).toDouble(), targetY, 0.1);
    EXPECT_NEAR(sim().axisPosition(1), targetY, 5.0);
    EXPECT_FALSE(enabledDuringMove);
    EXPECT_TRUE(Form_KyrMain->KyrBtnSemHR->isEnabled());
    EXPECT_GE(GetTickCount() - start, 50 * TScreenManager::kHrMovePassMs);
    EXPECT_TRUE(sm().HRModeState);
    EXPECT_TRUE(storedState());
}

// At 55 degrees the whole offset is on Z, so sticking axis 2 blocks the one axis that has a
// distance to cover.
TEST_F(HiResTest, AMoveThatDoesNotArriveIsReportedAndHRModeIsNotRecordedAsReached)
{
    setMachine(1);
    setTilt(55.0);
    sim().stickAxis(2);
    testenv::dialogs().answer(mrYes);
    const int64_t start = GetTickCount();

    sm().SetHRMode(true);

    EXPECT_GE(GetTickCount() - start, (TScreenManager::kHrMovePasses - 1) * TScreenManager::kHrMovePassMs);
    // The first dialog is the confirmation, the second the report of the failure.
    ASSERT_EQ(testenv::dialogs().texts().size(), 2);
    EXPECT_TRUE(testenv::dialogs().texts()[1].startsWith(QStringLiteral("The stage did not reach")));
    EXPECT_FALSE(sm().HRModeState);
    EXPECT_TRUE(buttonsUp());
    EXPECT_FALSE(storedState());
    EXPECT_FALSE(StageLimit->IsLimitEnabled(1));
    // The stuck axis must be told to stop, so that no move towards the abandoned target stays
    // pending.
    EXPECT_TRUE(callsOf("Stop").contains(QStringLiteral("2")));
    EXPECT_FALSE(sim().axisMoving(2));
    EXPECT_TRUE(Form_KyrMain->KyrBtnSemHR->isEnabled());
}

// A failed leave is the mirror of a failed entry: the mode, its buttons, the stored state and the
// limits all stay on. The axis is stuck only after entering has succeeded.
TEST_F(HiResTest, ALeaveThatDoesNotArriveKeepsHRModeOnWithItsLimits)
{
    setMachine(1);
    setTilt(55.0);
    testenv::dialogs().answer(mrYes);
    sm().SetHRMode(true);
    ASSERT_TRUE(storedState());
    sim().stickAxis(2);
    testenv::dialogs().clear();

    sm().SetHRMode(false);

    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].startsWith(QStringLiteral("The stage did not return")));
    EXPECT_TRUE(sm().HRModeState);
    EXPECT_TRUE(buttonsDown());
    EXPECT_TRUE(storedState());
    EXPECT_TRUE(StageLimit->IsLimitEnabled(1));
}

// Both values are tried in turn, so neither a fixed default nor a state left over from the
// previous manager could pass.
TEST_F(HiResTest, TheStateStoredInTheSettingsFileComesBackWithTheScreenManager)
{
    IniFile ini(JoinPath(home, QStringLiteral("KYRInitData.INI")));
    ASSERT_TRUE(ini.WriteBool(QStringLiteral("SEM STATE"), QStringLiteral("HRModeState"), true));
    freeManager();
    makeManager();
    EXPECT_TRUE(sm().HRModeState);
    EXPECT_TRUE(buttonsDown());

    ASSERT_TRUE(ini.WriteBool(QStringLiteral("SEM STATE"), QStringLiteral("HRModeState"), false));
    freeManager();
    makeManager();
    EXPECT_FALSE(sm().HRModeState);
    EXPECT_TRUE(buttonsUp());
}

TEST_F(HiResTest, TheButtonAsksForTheStateItShows)
{
    setMachine(1);
    setTilt(55.0);
    testenv::dialogs().answer(mrYes);
    // The button is put into the state a press would leave, and the click handler takes the
    // requested mode from it. The press is on one window, yet both must follow.
    Form_KyrMainSub->KyrBtnSemHR->setDown(true);
    Form_KyrMainSub->KyrBtnSemHR->Click();
    EXPECT_TRUE(sm().HRModeState);
    EXPECT_TRUE(buttonsDown());
}

// Source 2 belongs to the tilt restriction, apart from source 1 of the HR mode. X at 100 mm gives
// a lower limit of 99, and Y at 50 mm an upper limit of 51.
TEST_F(HiResTest, TheTiltRestrictionSwitchesSourceTwoAroundThePresentPositionOnlyOnAChange)
{
    sim().setAxisPosition(0, 100000.0);
    setTilt(10.0);
    sm().SetHrStageLimit(true);
    EXPECT_TRUE(sm().HrStageLimitOn);
    EXPECT_TRUE(StageLimit->IsLimitEnabled(2));
    EXPECT_NEAR(StageLimit->GetLimMinX(), 99.0, 1e-3);
    EXPECT_NEAR(StageLimit->GetLimMaxY(), 51.0, 1e-3);
    EXPECT_NEAR(StageLimit->GetLimMaxZ(), 21.5, 1e-3); // 22 mm up, clipped to the machine range
    EXPECT_NEAR(StageLimit->GetLimMaxR(), 0.4, 1e-3);
    // The windows' labels follow the limits.
    EXPECT_FALSE(Form_KyrMain->KyrLabelStageLimitInfo->isHidden());
    EXPECT_FALSE(Form_KyrMainSub->KyrLabelStageLimitInfo->isHidden());

    // The stage is moved before the repeated request. Had the window been taken anew, the lower X
    // limit would be 119 instead of 99.
    sim().setAxisPosition(0, 120000.0);
    sm().SetHrStageLimit(true);
    EXPECT_NEAR(StageLimit->GetLimMinX(), 99.0, 1e-3);

    sm().SetHrStageLimit(false);
    EXPECT_FALSE(sm().HrStageLimitOn);
    EXPECT_FALSE(StageLimit->IsLimitEnabled(2));
    EXPECT_TRUE(Form_KyrMain->KyrLabelStageLimitInfo->isHidden());
    // Switching off twice must be harmless too.
    sm().SetHrStageLimit(false);
    EXPECT_FALSE(StageLimit->IsLimitEnabled(2));
}
