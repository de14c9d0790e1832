/*
 * Exercises TStageLimit against a simulated stage controller and a StageLimit.ini in the test's
 * home folder. A change of limits shows in three places that must agree: the enable mask with its
 * table and toggle, the ranges the simulator holds, and the file. The fixture links the object and
 * lets it fill the file first. A test then sets ten values, switches numbered sources on or off,
 * and reads the results back. Table and file values are a thousandth of the controller's numbers,
 * so 205 in the table is 205000 there.
 */
#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>

#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "stage/StageLimit.h"
#include "stage/tests/StageFixture.h"

namespace
{

using Limits = std::array<double, 10>; // lower X..R, then upper X..R

class StageLimitTest : public StageTest
{
public:
    // The base fixture has to be up first, because com() and home() come from it. InitFile runs
    // last, so a test starts with a file that already holds the default keys.
    void SetUp() override
    {
        StageTest::SetUp();
        limit_ = std::make_unique<TStageLimit>();
        limit_->SetLink(&com());
        limit_->InitFile();
    }
    // The limit object was given the address of com(), so it goes before the base fixture is torn
    // down.
    void TearDown() override
    {
        limit_.reset();
        StageTest::TearDown();
    }
    TStageLimit& limit() { return *limit_; }
    // The values pass through SetLimits, which clips them to the machine range. What the table
    // holds afterwards can differ from the argument: an upper X of 300 becomes 205.
    void setUserLimits(const Limits& l)
    {
        limit().SetLimits(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9]);
    }
    // What the controller holds, in the table's units.
    static Limits programmed()
    {
        Limits l {};
        for (int axis = 0; axis < 5; ++axis) {
            // Lower ends go to places 0 to 4 and upper ends to 5 to 9, the order of Limits, so the
            // result compares directly with the constants below. A negative lower rotation doesn't
            // come back as entered: -10 is held as 350000 and would read as 350 here.
            l[axis] = sim().stageAxis(axis).lower / 1000.0;
            l[axis + 5] = sim().stageAxis(axis).upper / 1000.0;
        }
        return l;
    }
    // Counts single parameter calls, not whole updates. One complete send of the limits is ten
    // such calls, a lower and an upper end for five axes, so three sends count as 30.
    static int limitWrites()
    {
        int n = 0;
        for (const SimCall& c : sim().callsTo(SockServer::Stage))
            n += c.method == QLatin1String("Param") && c.args.value(0).toInt() == 5;
        return n;
    }
    // Builds a new IniFile on each call, so an expectation made after a save doesn't depend on an
    // object opened before it.
    IniFile file() const { return IniFile(JoinPath(home(), QStringLiteral("StageLimit.ini"))); }

    std::unique_ptr<TStageLimit> limit_;
};

// The machine range of a machine of type 0: the 200 mm stage.
const Limits kMachine200 = { 0, 0, 0, -3, 0, 205, 205, 21.5, 60, 720 };
// This set and the next lie inside the machine range, so clipping leaves them as they are. They
// differ from each other in all ten places, so a comparison tells which one reached the
// controller.
const Limits kSwitchLimits = { 10, 20, 1, 0, 0, 150, 160, 15, 45, 360 };
const Limits kOtherLimits = { 50, 60, 2, 5, 10, 70, 80, 3, 10, 20 };

TEST_F(StageLimitTest, AFreshFileGetsEveryDefaultKey)
{
    const IniFile ini = file();
    EXPECT_EQ(ini.ReadString("Limit Status", "LimitEnabled", "?"), "0");
    // Twenty keys are two sets of ten: the Org keys hold the machine range and the Lim keys the
    // user's limits.
    EXPECT_EQ(ini.ReadSection("Limit Data").size(), 20);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Limit Data", "OrgMaxZ", 0), 21.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Limit Data", "LimMaxX", 0), 205);
    // The high-resolution window starts as the machine range then in the table.
    EXPECT_EQ(ini.ReadSection("SEM HR Limit Data").size(), 10);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("SEM HR Limit Data", "LimMinT", 0), -3);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("SEM HR Limit Data", "LimMaxR", 0), 720);
    // The 50 mm name has two blanks before the number, which keeps the three names equally long.
    // With a single blank it would name another section.
    for (const char* section : { "STAGE  50mm", "STAGE 200mm", "STAGE 300mm" })
        EXPECT_EQ(ini.ReadSection(section).size(), 10) << section;
    EXPECT_DOUBLE_EQ(ini.ReadFloat("STAGE 300mm", "MaxT", 0), 60.1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("STAGE  50mm", "MaxX", 0), 55);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("STAGE 200mm", "MaxZ", 0), 21.5);
}

TEST_F(StageLimitTest, InitFileKeepsKeysThatAreThere)
{
    IniFile ini = file();
    // 45.5 differs from the default of 60.1, so a second InitFile that rewrote the key would show.
    ASSERT_TRUE(ini.WriteFloat("STAGE 300mm", "MaxT", 45.5));
    limit().InitFile();
    EXPECT_DOUBLE_EQ(file().ReadFloat("STAGE 300mm", "MaxT", 0), 45.5);
}

// The operator's limits in a damaged file (its last line lost to a block of
// zeros) stay as they are: nothing is written back over the file, not even
// the keys it lost.
TEST_F(StageLimitTest, ADamagedFileIsNeverWrittenBack)
{
    // The zero bytes are appended as a separate QByteArray, because a plain string literal would
    // end at its first zero.
    const QByteArray cut = QByteArray("[Limit Status]\r\nLimitEnabled=1\r\n[Limit Data]\r\nLimMinX=10\r\nLimMaxX=100\r\n"
                                      "LimMaxY=12")
        + QByteArray(8, '\0');
    const QString path = JoinPath(home(), QStringLiteral("StageLimit.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(cut);
    // Closing flushes the damaged content to disk before the new object reads it.
    f.close();
    // A second object is used, so that nothing the fixture's object read from the intact file
    // takes part.
    TStageLimit fresh;
    fresh.SetLink(&com());
    fresh.InitFile();
    fresh.SaveLimits();
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // Comparing all bytes covers both ways of writing: InitFile adding missing keys and SaveLimits
    // storing the limits.
    EXPECT_EQ(back.readAll(), cut);
}

TEST_F(StageLimitTest, CellsAreTextAndTextThatIsNoNumberReadsAsZero)
{
    // The text is rounded to three decimals and right-justified in nine characters. Since the
    // getter reads the cell, the table text is the stored value, and text that doesn't parse
    // yields 0 instead of an error.
    limit().SetLimMaxY(12.3456);
    EXPECT_EQ(limit().Table->Cells(2, 4), "   12.346");
    limit().Table->setCells(2, 4, "abc");
    EXPECT_EQ(limit().GetLimMaxY(), 0.0);
}

// One row of the source tests: the steps to run on a fresh object, then the mask and the
// controller ranges expected afterwards. A mask of 1 means source 0 alone is on, 0 that none is.
struct SourceCase {
    const char* name;
    std::function<void(StageLimitTest&, TStageLimit&)> steps;
    int32_t mask;
    Limits programmed;
};

// The parameter is an index into sourceCases(), so the test body and the name generator look up
// the same row.
class StageLimitSources : public StageLimitTest, public ::testing::WithParamInterface<int>
{
};

// The table is built on the first call and kept for the rest of the run, so the returned reference
// stays valid for both users.
const std::vector<SourceCase>& sourceCases()
{
    static const std::vector<SourceCase> cases = {
        { "enable 0, 1, disable 1 returns to source 0's limits",
            [](StageLimitTest& t, TStageLimit& l) {
                t.setUserLimits(kSwitchLimits);
                l.EnableLimit(0);
                t.setUserLimits(kOtherLimits);
                l.EnableLimit(1);
                // Source 1 was enabled after the table had been given kOtherLimits. Switching it
                // off must bring back the set that was in force with source 0 alone,
                // kSwitchLimits, and not keep the newer values.
                l.DisableLimit(1);
            },
            1, kSwitchLimits },
        { "enable 0 and 2, disable 0 programs the machine range",
            [](StageLimitTest& t, TStageLimit& l) {
                t.setUserLimits(kSwitchLimits);
                l.EnableLimit(0);
                t.setUserLimits(kOtherLimits);
                l.EnableLimit(2);
                // Source 2's limits aren't used as a fallback here: the expected mask is 0 and the
                // controller gets the full machine range.
                l.DisableLimit(0);
            },
            0, kMachine200 },
        { "disabling a source that is off changes nothing",
            [](StageLimitTest& t, TStageLimit& l) {
                t.setUserLimits(kSwitchLimits);
                l.EnableLimit(0);
                t.setUserLimits(kOtherLimits);
                // The table now holds kOtherLimits, but the controller still has kSwitchLimits. If
                // disabling source 3 sent anything, the programmed ranges would show the newer
                // set.
                l.DisableLimit(3);
            },
            1, kSwitchLimits },
        { "restoring the set of a mask nobody recorded changes nothing",
            [](StageLimitTest& t, TStageLimit& l) {
                t.setUserLimits(kSwitchLimits);
                l.EnableLimit(0);
                l.DisableLimit(0);
                // The steps before it only produced the masks 1 and 0, so there is no set stored
                // for 6 to restore.
                l.RestoreLimitSet(6);
            },
            0, kMachine200 },
    };
    return cases;
}

TEST_P(StageLimitSources, TheControllerHoldsTheWindowOfTheSourcesThatRemain)
{
    const SourceCase& c = sourceCases()[GetParam()];
    c.steps(*this, limit());
    EXPECT_EQ(limit().EnableMask, c.mask);
    EXPECT_EQ(programmed(), c.programmed);
    EXPECT_EQ(limit().Table->LimitOn(), c.mask != 0);
    EXPECT_TRUE(limit().Table->LimitOnEnabled());
    // The default of true makes a missing key fail in the rows that end with mask 0.
    EXPECT_EQ(file().ReadBool("Limit Status", "LimitEnabled", true), c.mask != 0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

// The range must match the number of rows. A row added to the table isn't run until the upper end
// is raised, and a range larger than the table would index past its end.
INSTANTIATE_TEST_SUITE_P(Cases, StageLimitSources, ::testing::Range(0, 4), [](const auto& info) {
    // GoogleTest doesn't accept blanks or punctuation in parameter names, so only letters and
    // digits are kept: the first row becomes "enable01disable1returnstosource0slimits". Names must
    // stay distinct after this.
    std::string name;
    for (const char* p = sourceCases()[info.param].name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
});

TEST_F(StageLimitTest, DisablingASourceThatIsOffSendsNothing)
{
    limit().EnableLimit(0);
    // Enabling source 0 sends limits too; dropping those calls leaves just what DisableLimit does.
    sim().clearCalls();
    limit().DisableLimit(3);
    EXPECT_EQ(limitWrites(), 0);
}

TEST_F(StageLimitTest, RotationLimitsAreSentAsAnglesOfOneTurnAndAFullTurnReadBackAsZeroConfirms)
{
    // A lower rotation of -10 is sent as 360 - 10 = 350, hence 350000, while 360 goes out
    // unchanged. The controller reports that full turn as 0, so the comparison has to treat 0 and
    // 360 as the same angle, or the limits would never be confirmed.
    setUserLimits({ 0, 0, 0, 0, -10, 100, 100, 10, 30, 360 });
    limit().EnableLimit(0);
    EXPECT_EQ(sim().stageAxis(4).lower, 350000);
    EXPECT_EQ(sim().stageAxis(4).upper, 360000);
    // Starts at -1 so that the 0 expected below can only come from the call.
    double readBack = -1;
    com().StageParam(4, 4, readBack, 5, 0);
    EXPECT_EQ(readBack, 0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(limit().CompareLimits());
}

TEST_F(StageLimitTest, AControllerThatNeverConfirmsEndsWithAMessageAfterThirtyTriesAndThirtySeconds)
{
    sim().setLimitsNeverConfirm(true);
    setUserLimits(kSwitchLimits);
    const int64_t start = GetTickCount();
    limit().EnableLimit(0);
    EXPECT_GE(GetTickCount() - start, 30000);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Can Not change stage limit data!" });
    EXPECT_EQ(testenv::dialogs().requests.at(0).x, 400);
    // Sent once, then again at the 10th and the 20th try.
    EXPECT_EQ(limitWrites(), 30);
    EXPECT_TRUE(QString::fromUtf8(testenv::readFile(OperationLogPath())).contains("Can Not change stage limit data!"));
    // The state stays as it was set.
    EXPECT_EQ(limit().EnableMask, 1);
    EXPECT_TRUE(limit().Table->LimitOn());
    EXPECT_TRUE(limit().Table->LimitOnEnabled());
    // Comes last because it runs the whole series of tries again, which would add to the writes
    // and messages counted above.
    EXPECT_FALSE(limit().ApplyUserLimits());
}

TEST_F(StageLimitTest, AConfirmedApplyReportsSuccess)
{
    setUserLimits(kSwitchLimits);
    EXPECT_TRUE(limit().ApplyUserLimits());
    EXPECT_EQ(programmed(), kSwitchLimits);
}

TEST_F(StageLimitTest, ALinkFailureIsReportedAndTheToggleIsEnabledAgain)
{
    sim().failCall(SockServer::Stage, 16, E_FAIL, -1, "stage server down");
    limit().EnableLimit(0);
    // Stops the test when there is no message, since the next line takes the first one.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().at(0).startsWith("Can Not change stage limit data!"));
    EXPECT_TRUE(limit().Table->LimitOnEnabled());
}

TEST_F(StageLimitTest, SetLimitsClipsToTheMachineRangeExceptTheLowerRotation)
{
    // Values outside the machine range move to its edge: -5 becomes 0, 300 becomes 205 and 800
    // becomes 720. The lower rotation stays at -20 although the range starts at 0, because a
    // negative angle is a valid start for a window across zero.
    setUserLimits({ -5, 1, -1, -10, -20, 300, 100, 30, 90, 800 });
    EXPECT_EQ(limit().GetLimMinX(), 0);
    EXPECT_EQ(limit().GetLimMinY(), 1);
    EXPECT_EQ(limit().GetLimMinZ(), 0);
    EXPECT_EQ(limit().GetLimMinT(), -3);
    EXPECT_EQ(limit().GetLimMinR(), -20);
    EXPECT_EQ(limit().GetLimMaxX(), 205);
    EXPECT_EQ(limit().GetLimMaxY(), 100);
    EXPECT_EQ(limit().GetLimMaxZ(), 21.5);
    EXPECT_EQ(limit().GetLimMaxT(), 60);
    EXPECT_EQ(limit().GetLimMaxR(), 720);
}

TEST_F(StageLimitTest, LimitsAroundThePositionTakeTheMarginsAndTheMachineFloorForZ)
{
    // Controller units, so X stands at 100 and a margin of 2 gives a lower limit of 98. Z at 8
    // with a margin of 0.001 gets the upper limit 8.001, but its lower limit is the machine's 0
    // and not 7.999.
    const double position[] = { 100000, 50000, 8000, 10000, 90000 };
    for (int axis = 0; axis < 5; ++axis)
        sim().setAxisPosition(axis, position[axis]);
    limit().SetLimitsAroundPosition(2.0, 2.0, 0.001, 1.0, 0.1);
    EXPECT_DOUBLE_EQ(limit().GetLimMinX(), 98);
    EXPECT_DOUBLE_EQ(limit().GetLimMaxY(), 52);
    EXPECT_DOUBLE_EQ(limit().GetLimMinZ(), 0);
    EXPECT_DOUBLE_EQ(limit().GetLimMaxZ(), 8.001);
    EXPECT_DOUBLE_EQ(limit().GetLimMinT(), 9);
    EXPECT_DOUBLE_EQ(limit().GetLimMinR(), 89.9);
}

TEST_F(StageLimitTest, WithNothingOnAndTheToggleUpDisablingOnlyCorrectsTheFile)
{
    IniFile ini = file();
    // Makes the file disagree with the object, whose mask is 0. Disabling then has to correct the
    // key without sending limits.
    ASSERT_TRUE(ini.WriteBool("Limit Status", "LimitEnabled", true));
    limit().DisableLimit(0);
    EXPECT_FALSE(file().ReadBool("Limit Status", "LimitEnabled", true));
    EXPECT_EQ(limitWrites(), 0);
}

TEST_F(StageLimitTest, MachineTypesWithoutAStageSizeKeepTheRangeLoadedFromLimitData)
{
    IniFile ini = file();
    // 123 matches neither the 200 mm nor the 300 mm range, so it shows whether LoadMachineRange
    // replaced the value that LoadLimits read.
    ASSERT_TRUE(ini.WriteFloat("Limit Data", "OrgMaxX", 123.0));
    for (uint8_t type : { 5, 6 }) {
        setMachineType(type);
        limit().LoadLimits();
        limit().LoadMachineRange();
        EXPECT_DOUBLE_EQ(limit().GetOrgMaxX(), 123.0) << int(type);
    }
    // Type 3 does have a stage size, so the 123 gives way to the 300 mm values.
    setMachineType(3);
    limit().LoadMachineRange();
    EXPECT_DOUBLE_EQ(limit().GetOrgMaxX(), 305.0);
    EXPECT_DOUBLE_EQ(limit().GetOrgMaxT(), 60.1);
}

TEST_F(StageLimitTest, SavedUserLimitsGoToTheHighResolutionSectionWhileThatModeIsOn)
{
    setUserLimits(kOtherLimits);
    // The callback is consulted when saving, so the same table goes to a different section
    // depending on the mode at that moment.
    limit().HRModeOn = [] { return true; };
    limit().SaveLimits();
    EXPECT_DOUBLE_EQ(file().ReadFloat("SEM HR Limit Data", "LimMinX", 0), 50);
    // The default of -1 tells an untouched 0 from a missing key.
    EXPECT_DOUBLE_EQ(file().ReadFloat("Limit Data", "LimMinX", -1), 0);
    limit().HRModeOn = nullptr;
    limit().SaveLimits();
    EXPECT_DOUBLE_EQ(file().ReadFloat("Limit Data", "LimMinX", -1), 50);
}

TEST_F(StageLimitTest, LoginWithTheStageLimitOptionProgramsTheStoredUserLimits)
{
    IniFile ini = file();
    ASSERT_TRUE(ini.WriteBool("Limit Status", "LimitEnabled", true));
    ASSERT_TRUE(ini.WriteFloat("Limit Data", "LimMaxX", 111.0));
    // Both files count: the option allows stage limits and LimitEnabled says they were on.
    // LoadLimits then switches on source 0 and programs the stored 111 as 111000.
    IniFile options(JoinPath(home(), QStringLiteral("Option.ini")));
    ASSERT_TRUE(options.WriteInteger("KYR OPTION", "Stage Limit", 1));
    limit().LoadLimits();
    EXPECT_EQ(limit().EnableMask, 1);
    EXPECT_DOUBLE_EQ(sim().stageAxis(0).upper, 111000);
}

} // namespace
