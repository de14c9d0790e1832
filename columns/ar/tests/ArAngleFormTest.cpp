// The Ar angle window: the rotation that gives an Ar angle, the way back from
// a rotation, the home position and the moves, on the simulated stage.
#include <cmath>

#include <QFileInfo>

#include "columns/ar/ArAdjForm.h"
#include "columns/ar/ArAngleForm.h"
#include "columns/ColumnFile.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "stage/StageRotInputDlg.h"

namespace arangleformtest
{

// Fixture for the angle window on the simulated stage. A test fills the window through autoAngle()
// or by writing its fields, runs a handler directly, then looks at the fields, the labels, the
// dialog log and moves().
class ArAngle : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The adjust window is made before the angle window and freed after it, so in these tests
        // the angle window does not exist without the other.
        ScreenManagerTest::SetUp();
        CreateForm(FormArAdj);
        CreateForm(FormArAngle);
        // Building the windows may leave dialogs and link calls behind. Both logs are emptied so
        // that the counts in a test cover its own actions.
        testenv::dialogs().clear();
        sim().clearCalls();
    }
    void TearDown() override
    {
        // The global pointers are nulled right after Free(), so none of them points at a deleted
        // window when the base class tears down.
        FormArAngle->Free();
        FormArAngle = nullptr;
        FormArAdj->Free();
        FormArAdj = nullptr;
        ScreenManagerTest::TearDown();
    }
    TFormArAngle& w() { return *FormArAngle; }
    // Enters an angle on the automatic page. The exit handler is run last, by hand, because the
    // result depends on the elevation, the check box and the side set before it.
    void autoAngle(double angle, int side, bool both, double elevation)
    {
        w().PageControl_ArAngle->setActivePage(w().TabSheet_Auto);
        w().ArElevation = elevation;
        w().CheckBox_BothSide->setChecked(both);
        w().RadioGroup_SideSelect->setItemIndex(side);
        w().NumEdit_ArAngle->setDoubleValue(angle);
        w().NumEdit_ArAngleExit(w().NumEdit_ArAngle);
    }
    static QStringList moves()
    {
        // Keeps just the stage calls whose name starts with "Move", so position reads sent to the
        // same server do not count as movement.
        QStringList out;
        for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::Stage))
            if (c.method.startsWith(QLatin1String("Move")))
                out << c.method;
        return out;
    }
};

TEST_F(ArAngle, TheAutoPageGivesTheRotationAndTheSemViewForEachSide)
{
    // The rotation is asin(sin(angle) / cos(elevation)). For 10 degrees at 47.5 that is
    // asin(0.17365 / 0.67559) = 14.894, and at 55.0 it is 17.623. Side 0 makes it negative. With
    // both sides allowed, side 1 gives 180 - 14.894 = 165.106 and a negative SEM angle.
    const struct {
        double angle;
        int side;
        bool both;
        double elevation;
        double rotation;
        double sem;
        const char* semSide;
    } cases[] = {
        { 10.0, 0, false, 47.5, -14.894, 52.338, "Front" },
        { 10.0, 0, false, 55.0, -17.623, 54.9, "Front" },
        { 10.0, 1, false, 47.5, 14.894, 52.338, "Front" },
        { 10.0, 1, true, 47.5, 165.106, -52.338, "Back" },
    };
    for (const auto& c : cases) {
        autoAngle(c.angle, c.side, c.both, c.elevation);
        EXPECT_NEAR(w().DeltaRotation, c.rotation, 5e-4) << c.rotation;
        if (c.elevation == 47.5) {
            EXPECT_NEAR(w().SEMAngle, c.sem, 5e-4) << c.rotation;
        }
        EXPECT_EQ(w().Label_SEMSideValue->Caption(), QLatin1String(c.semSide)) << c.rotation;
        EXPECT_EQ(w().Label_DeltaRotValue->Caption(), Format(QStringLiteral("%7.3f"), { c.rotation })) << c.rotation;
    }
    // The window still holds the last row, where 10.0 was typed for side 1, so the minus sign
    // comes from the side and not from the edit.
    EXPECT_DOUBLE_EQ(w().ArAngle, -10.0) << "the back side's angle is negative";
}

// The way back is asin(sin(rotation) * cos(elevation)) with the sign turned: a negative rotation
// gives a positive angle on the front, a positive rotation a negative angle on the back.
TEST_F(ArAngle, AManualRotationGivesTheArAngleBack)
{
    w().ArElevation = 47.5;
    w().PageControl_ArAngle->setActivePage(w().TabSheet_Manual);
    // The test calls the change handler itself and does not count on setActivePage() to run it.
    // The check on Go's parent further down needs the manual page to have been taken up.
    w().PageControl_ArAngleChange(w().PageControl_ArAngle);
    // The edit holds two decimals, as it shows them.
    w().NumEdit_ManualRot->setDoubleValue(-14.894);
    w().NumEdit_ManualRotExit(w().NumEdit_ManualRot);
    // The edit rounds -14.894 to -14.89, which leads back to about 9.997 degrees, hence the
    // tolerance of 0.01.
    EXPECT_NEAR(w().ArAngle, 10.0, 0.01);
    EXPECT_EQ(w().Label_ManualArAngleValue->Caption(), Format(QStringLiteral("%7.3f"), { w().ArAngle }));
    // Writing the field directly goes round the edit's two decimals, so the label can be compared
    // with exactly 10.000.
    w().DeltaRotation = -14.894;
    w().CalcManual();
    EXPECT_EQ(w().Label_ManualArAngleValue->Caption(), QStringLiteral(" 10.000"));
    EXPECT_EQ(w().Label_ManualArSideValue->Caption(), QStringLiteral("Front"));
    EXPECT_EQ(w().RadioGroup_SideSelect->ItemIndex(), 0);
    EXPECT_EQ(w().KyrBtn_Go->parentWidget(), w().TabSheet_Manual) << "the result and Go follow the shown page";

    w().NumEdit_ManualRot->setDoubleValue(14.89);
    w().NumEdit_ManualRotExit(w().NumEdit_ManualRot);
    EXPECT_NEAR(w().ArAngle, -10.0, 0.01);
    EXPECT_EQ(w().Label_ManualArSideValue->Caption(), QStringLiteral("Back"));
    EXPECT_EQ(w().RadioGroup_SideSelect->ItemIndex(), 1);
}

TEST_F(ArAngle, AnAngleNoRotationReachesIsRefusedAndGoMovesNothing)
{
    autoAngle(10.0, 0, false, 47.5);
    const QString shown = w().Label_DeltaRotValue->Caption();
    // A registered home away from the origin rules out the home as the reason for a refusal. What
    // is left to stop Go is the invalid target.
    w().HomeX = 5.0;
    w().HomeY = 5.0;
    w().HomeRegistered = true;
    // sin 30 is 0.5 and cos 80 is about 0.174. Their quotient is near 2.9, and no angle has such a
    // sine.
    autoAngle(30.0, 0, false, 80.0); // sin 30 is beyond cos 80
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_EQ(w().Label_DeltaRotValue->Caption(), shown) << "the shown values stay";
    EXPECT_FALSE(w().TargetValid());
    sim().clearCalls();
    w().KyrBtn_GoClick(nullptr);
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(ArAngle, GoWrapsTheRotationLimitsTheTiltAndKeepsTheTiltAxis)
{
    KyrCom->MoveStageAll(0.0, 0.0, 0.0, 0.0, 0.0, 1);
    // Registering marks the home as known, which Go asks for. The fields are then overwritten,
    // giving a home rotation of 350 without turning the stage there.
    w().KyrBtn_RegPositionClick(nullptr);
    ASSERT_TRUE(w().HomeRegistered);
    w().HomeRotation = 350.0;
    w().HomeX = w().HomeY = 0.0;
    w().DeltaRotation = 20.0;
    w().DeltaTilt = 70.0;
    sim().clearCalls();
    w().KyrBtn_GoClick(nullptr);
    const std::vector<SimCall> calls = sim().callsTo(SockServer::Stage);
    ASSERT_FALSE(calls.empty());
    // Go may send other stage calls first, so the last one is taken as the move. Angles travel in
    // thousandths of a degree: 10 degrees is 10000.
    const SimCall& move = calls.back();
    // X, Y, Z, T, R then the five selectors.
    EXPECT_NEAR(move.args.value(4).toDouble(), 10000.0, 1e-6) << "350 + 20 wraps to 10 degrees";
    EXPECT_NEAR(move.args.value(3).toDouble(), 55000.0, 1e-6) << "the tilt is limited to 55";
    EXPECT_EQ(move.args.value(8).toInt(), 2) << "the tilt axis stays";
}

TEST_F(ArAngle, FarFromHomeComparesWithTheHomeCarriedToThePresentRotation)
{
    w().HomeX = 2.0;
    w().HomeY = 1.0;
    w().HomeZ = 0.5;
    w().HomeRotation = 0.0;
    double x = 0.0;
    double y = 0.0;
    double dz = 0.0;
    // Works out where the home point (2.0, 1.0), stored at rotation 0, lies once the stage has
    // turned to 30 degrees. The last two rows are judged against that point.
    TStageRotInputDlg::CalcRotatedPos(x, y, dz, 2.0, 1.0, 0.0, 30.0);
    // The first row is off by 0.1 in X and Y, a distance of 0.141 and within the limit of 0.2, and
    // by 0.05 in Z. The next two exceed one limit each: 0.25 in X, then 0.15 in Z.
    const struct {
        double x, y, z, r;
        bool far;
    } cases[] = {
        { 2.1, 1.1, 0.55, 0.004, false },
        { 2.25, 1.0, 0.5, 0.0, true },
        { 2.0, 1.0, 0.65, 0.0, true },
        { x + 0.1, y - 0.1, 0.5, 30.0, false },
        { 2.0, 1.0, 0.5, 30.0, std::hypot(x - 2.0, y - 1.0) > 0.2 },
    };
    for (const auto& c : cases) {
        KyrCom->MoveStageAll(c.x * 1000.0, c.y * 1000.0, c.z * 1000.0, 0.0, c.r * 1000.0, 1);
        EXPECT_EQ(w().IsFarFromHome(), c.far) << c.x << "," << c.y << "," << c.z << " R " << c.r;
    }
}

TEST_F(ArAngle, AfterASampleChangeBothMovesRefuseUntilAHomeIsRegistered)
{
    w().HomeX = 3.0;
    w().HomeY = 4.0;
    // The global option pointer is swapped for this test and put back below, before the local
    // TOption goes out of scope. The checks in between are EXPECT, not ASSERT, so a failure cannot
    // skip the restore.
    TOption* const kept = KyrOption;
    KyrOption = nullptr;
    // Without the option the home stays.
    w().ClearHome();
    EXPECT_DOUBLE_EQ(w().HomeX, 3.0);

    // The option counts as the main window read it.
    testenv::writeFile(QStringLiteral("Data/Option.ini"), "[KYR OPTION]\r\nAr Ion Gun=1\r\n");
    w().ClearHome();
    EXPECT_DOUBLE_EQ(w().HomeX, 3.0) << "an option file nobody read installs nothing";
    // Constructing the object reads the option file written above. From here on the gun counts as
    // installed and ClearHome() takes effect.
    TOption options(ColumnsHomePath());
    KyrOption = &options;
    w().HomeRegistered = true;
    w().ClearHome();
    KyrOption = kept;
    EXPECT_DOUBLE_EQ(w().HomeX, 0.0);
    EXPECT_FALSE(w().HomeRegistered);
    IniFile ini(TArData::SettingsFile());
    // The cleared home must reach the settings file too, or the old position would come back when
    // the window is next created.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Ar_Angle"), QStringLiteral("Ar_HomeX"), {}), QStringLiteral("0"));
    sim().clearCalls();
    // The cleared home is at the origin, so both buttons refuse with a plain message instead of a
    // question.
    w().KyrBtn_GoHomeClick(nullptr);
    w().KyrBtn_GoClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(),
        (QStringList { QStringLiteral("Home Position Not Registered."), QStringLiteral("Home Position Not Registered.") }));
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(ArAngle, AnUnconfirmedHomeAwayFromTheOriginIsAskedForOnce)
{
    w().HomeX = 3.0;
    w().HomeY = 4.0;
    w().HomeTilt = 5.0;
    // The answer is queued before the click because the handler asks while it runs. No leaves the
    // home unconfirmed, so the second click asks again; Yes confirms it and moves.
    testenv::dialogs().answer(mrNo);
    w().KyrBtn_GoHomeClick(nullptr);
    EXPECT_TRUE(moves().isEmpty());
    testenv::dialogs().answer(mrYes);
    w().KyrBtn_GoHomeClick(nullptr);
    EXPECT_FALSE(moves().isEmpty());
    EXPECT_TRUE(w().HomeRegistered);
    EXPECT_EQ(testenv::dialogs().texts().value(0), QStringLiteral("Home Position Not Registered. Continue Go Home ?"));
}

TEST_F(ArAngle, TheSavedAngleAndHomeComeBackAtTheNextStart)
{
    autoAngle(12.0, 1, false, 47.5);
    KyrCom->MoveStageAll(1500.0, 2500.0, 100.0, 4000.0, 90000.0, 1);
    w().KyrBtn_RegPositionClick(nullptr);
    // Freeing the window and creating another plays a restart: the new one can show just what was
    // stored. The stage's 1500 comes back as 1.5 and its 90000 as 90 degrees.
    FormArAngle->Free();
    FormArAngle = nullptr;
    CreateForm(FormArAngle);
    EXPECT_DOUBLE_EQ(w().ArAngle, -12.0) << "a back-side angle is stored negative";
    EXPECT_NEAR(w().HomeX, 1.5, 1e-6);
    EXPECT_NEAR(w().HomeRotation, 90.0, 1e-6);
    EXPECT_NEAR(w().HomeTilt, 4.0, 1e-6);
    EXPECT_FALSE(w().HomeRegistered) << "a stored home is confirmed once per run";
}

} // namespace arangleformtest
