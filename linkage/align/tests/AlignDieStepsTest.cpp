/*
 * Drives the alignment steps of the linkage window by hand on a simulated instrument and checks
 * what each leaves behind. A test places the stage, chooses a wafer target, runs a step and
 * presses "Set"; the step then pairs the wafer position with the stage position in a record of the
 * fine table. A finished step returns 1, while a waiting or stopped one returns 0, and Aborted
 * tells a stop from a wait. Two tests run a whole sequence from the start button and check that
 * the fitted link converts wafer to stage positions within 0.001 mm. Window, sequence and
 * simulator are shared, so the cases of a loop reset what the previous case changed.
 */
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace aligndie_test
{
// The linkage window on a 200 mm wafer with 10 mm dies, its map 401 pixels
// square, the fine table open and empty.
class AlignDie : public taughtwafer::WindowOnStage
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because everything after it works on the window and the
        // sequence.
        WindowOnStage::SetUp();
        app().DefectMap->resize(401, 401);
        app().DefectMap->SetDiePitchX(10.0);
        app().DefectMap->SetDiePitchY(10.0);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // fine table that did not open.
        ASSERT_EQ(seq().StepOpenFineTable(), 1);
    }
    static Table& fine() { return *FormLinkageApp->TableFineAlignData; }
    // The stage in mm and degrees.
    static void standAt(double x, double y, double r = 90.0)
    {
        // The simulator counts in thousandths: 12.0 mm becomes 12000 on axis 0, and 90.5 degrees
        // becomes 90500 on axis 4. Axis 2, the height, is not touched here; a test that needs it
        // sets it directly.
        SimInstrument& sim = SimInstrument::instance();
        sim.setAxisPosition(0, x * 1000.0);
        sim.setAxisPosition(1, y * 1000.0);
        sim.setAxisPosition(4, r * 1000.0);
    }
    static void manualFine()
    {
        // Both buttons are set, so the mode does not depend on one button releasing the other.
        app().BtnFineManu->setDown(true);
        app().BtnFineAuto->setDown(false);
    }
    // The step run once without "Set" (it must wait) and once with it.
    static int afterSet(int (TAlignSequence::*step)())
    {
        // -1 is neither of the two results the tests expect, so a step that fails to wait is
        // caught by the caller's comparison with 0 or 1.
        if ((seq().*step)() != 0)
            return -1;
        app().BtnFinePosiSet->setDown(true);
        const int r = (seq().*step)();
        // The step has to release "Set" itself, also when it stops the run; otherwise the next
        // step would take the same press as its own and record the point without waiting.
        EXPECT_FALSE(app().BtnFinePosiSet->Down());
        return r;
    }
    // One record of the fine table, with wafer and stage positions in mm. regist is set once a
    // step has recorded the pair; align is still false at that point and is true for the records
    // after a completed run.
    struct Pair {
        bool regist = false, align = false;
        double wx = 0, wy = 0, sx = 0, sy = 0;
    };
    static Pair record(int n)
    {
        Table& t = fine();
        // Record numbers count from 1. Reading moves the table's current record, so code that
        // edits a record afterwards selects it again.
        t.SetRecNo(n);
        const auto f = [&](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsFloat(); };
        return { t.FieldByName(QStringLiteral("RegistFlag")).AsBoolean(), t.FieldByName(QStringLiteral("AlignFlag")).AsBoolean(),
            f("WaferAddrX"), f("WaferAddrY"), f("StageAddrX"), f("StageAddrY") };
    }
    // Defects (ID, wafer mm, PosiZ mm) in the table and the map.
    static void listDefects(std::initializer_list<std::tuple<int, double, double, double>> rows)
    {
        Table& d = *app().TableDefectData;
        for (const auto& [id, x, y, z] : rows)
            d.AppendRecord({ id, x, y, z, 1.0, 1.0, QStringLiteral("    1") });
        // The map is loaded after the last row has been appended, so that it takes in the whole
        // list; selecting a defect or asking for its position goes through the map.
        app().DefectMap->LoadDefects();
    }
};
} // namespace aligndie_test

using aligndie_test::AlignDie;

TEST_F(AlignDie, DieReferenceStepsWaitForSetAndKeepOnlyTheirOwnCoordinate)
{
    app().SetEquipment(7);
    standAt(12.0, -3.0);
    EXPECT_EQ(seq().StepGetDieRefOffsetX(), 0);
    EXPECT_TRUE(app().BtnCoarseManu->Down());
    EXPECT_EQ(app().StatusCoarseLinkage->Panels()[5].Text, QStringLiteral("Get Die Reference for OffsetX"));
    app().BtnCoarsePosiSet->setDown(true);
    EXPECT_EQ(seq().StepGetDieRefOffsetX(), 1);
    EXPECT_FALSE(app().BtnCoarsePosiSet->Down());
    standAt(40.0, 7.5);
    app().BtnCoarsePosiSet->setDown(true);
    EXPECT_EQ(seq().StepGetDieRefOffsetY(), 1);
    EXPECT_DOUBLE_EQ(seq().DieRefStageX, 12.0);
    EXPECT_DOUBLE_EQ(seq().DieRefStageY, 7.5);
    EXPECT_EQ(app().StatusCoarseLinkage->Panels()[5].Text, QStringLiteral("Get Die Reference for OffsetY"));
    // Data that does not count from a die reference passes at once.
    app().SetEquipment(5);
    // Auto is pressed before the steps run, so finding Manual up afterwards shows that a step with
    // nothing to do does not switch the mode. The stage still stands at X 40.0, and the stored
    // 12.0 must survive.
    app().BtnCoarseAuto->setDown(true);
    EXPECT_EQ(seq().StepGetDieRefOffsetX(), 1);
    EXPECT_EQ(seq().StepGetDieRefOffsetY(), 1);
    EXPECT_FALSE(app().BtnCoarseManu->Down());
    EXPECT_DOUBLE_EQ(seq().DieRefStageX, 12.0);
}

TEST_F(AlignDie, AnAlignmentDieRecordsTheMarkedDieAndTheMatchCorrectedStage)
{
    manualFine();
    // The marker picks a die, not a point: with 10 mm dies, (25, -15) lies in the die whose lower
    // left corner is (20, -20). The reference offsets 0.5 and -0.25 are added to that corner,
    // which gives the wafer position (20.5, -20.25).
    app().DefectMap->ShowDieMarkerAt(25.0, -15.0);
    app().EditRefOffsetX->setText(QStringLiteral("0.5"));
    app().EditRefOffsetY->setText(QStringLiteral("-0.25"));
    seq().MatchOffsetX = 12.0; // um
    seq().MatchOffsetY = -4.0;
    standAt(30.0, 40.0, 90.5);
    EXPECT_EQ(afterSet(&TAlignSequence::StepGetAlignDie1), 1);
    EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QStringLiteral("Get 1st Alignment Die Position."));
    ASSERT_EQ(fine().RecordCount(), 1);
    const auto r1 = record(1);
    EXPECT_TRUE(r1.regist);
    EXPECT_FALSE(r1.align);
    EXPECT_DOUBLE_EQ(r1.wx, 20.5);
    EXPECT_DOUBLE_EQ(r1.wy, -20.25);
    // The match offset is in um and the stage in mm: 30.0 + 12 / 1000 = 30.012 and 40.0 - 4 / 1000
    // = 39.996.
    EXPECT_NEAR(r1.sx, 30.012, 1e-9);
    EXPECT_NEAR(r1.sy, 39.996, 1e-9);
    EXPECT_DOUBLE_EQ(appvalues::AlignAngle(), 90.5);
    // Die 3 reached with one record: the pair still lands in record 3, and
    // only die 1 sets the align angle.
    standAt(50.0, 40.0, 91.0);
    EXPECT_EQ(afterSet(&TAlignSequence::StepGetAlignDie3), 1);
    // The record number follows the die number and not the order of recording. Record 2 is
    // therefore created as a gap and must stay unregistered, so that it does not count as a
    // measured point.
    ASSERT_EQ(fine().RecordCount(), 3);
    EXPECT_FALSE(record(2).regist);
    EXPECT_TRUE(record(3).regist);
    EXPECT_NEAR(record(3).sx, 50.012, 1e-9);
    EXPECT_DOUBLE_EQ(appvalues::AlignAngle(), 90.5);
    // Without a die under the marker the run stops before the record is written.
    app().DefectMap->ShowDieMarkerAt(-115.0, 0.0);
    seq().Aborted = false;
    EXPECT_EQ(afterSet(&TAlignSequence::StepGetAlignDie4), 0);
    EXPECT_TRUE(seq().Aborted);
    // The fourth record exists although the step stopped, so the number of records does not tell
    // how many pairs are valid; RegistFlag does.
    ASSERT_EQ(fine().RecordCount(), 4);
    EXPECT_FALSE(record(4).regist);
}

// Manual mode is not asked for by the test, so the pressed button at the end comes from the step.
// A pitch of 0 gives no die to compute a corner from, and the step returns 0 without adding a
// record.
TEST_F(AlignDie, ADieGridThatCannotBeUsedSendsTheDieStepToManualMode)
{
    app().BtnFineAuto->setDown(false);
    app().DefectMap->SetDiePitchX(0.0);
    EXPECT_EQ(seq().StepGetAlignDie2(), 0);
    EXPECT_TRUE(app().BtnFineManu->Down());
    EXPECT_EQ(fine().RecordCount(), 0);
}

TEST_F(AlignDie, SlantAnglesAreTheDeviationFromTheNearerAxisFoldedIntoPlusMinus45)
{
    const double a = std::atan2(-0.5, 10.0) * 180.0 / std::numbers::pi;
    const struct {
        double dx, dy, angle;
    } cases[] = {
        { 0.5, 10.0, a }, // upwards, leaning left
        { 10.0, 0.5, -a }, // to the right, rising
        { -10.0, -0.5, -a }, // drawn right to left
        { -10.0, 0.5, a },
        { 0.5, -10.0, -a }, // drawn downwards
        { -10.0, 10.0, -45.0 }, // 135 folds to -45
        { -10.0, -10.0, 45.0 }, // -135 folds to 45
        { 10.0, 10.0, 45.0 },
        { 0.0, 0.0, 0.0 },
    };
    EXPECT_NEAR(a, -2.862, 0.0005);
    for (const auto& c : cases) {
        const double got = TAlignSequence::SlantAngle(c.dx, c.dy);
        EXPECT_NEAR(got, c.angle, 1e-9) << c.dx << ", " << c.dy;
        // The bound is checked apart from the value because an angle beyond 45 degrees would mean
        // that the farther axis was taken.
        EXPECT_LE(std::fabs(got), 45.0);
    }
}

TEST_F(AlignDie, OneDieRecordsItsCornerAndTheNextDieAlongTheSlantLine)
{
    // With one die, the second pair is computed rather than measured. The stage goes from (10, 10)
    // to (10.5, 20) along a nearly vertical edge, which slants by -2.862 degrees; the same slant
    // is then applied to the horizontal step of one die pitch, from wafer (0, 0) to (10, 0).
    manualFine();
    app().AlignType = 2;
    app().BareFine = true;
    app().DefectMap->ShowDieMarkerAt(5.0, 5.0);
    const double orgX = app().DefectMap->OrgOffsetX();
    standAt(10.0, 10.0);
    EXPECT_EQ(afterSet(&TAlignSequence::StepGetAlignPosition1), 1);
    EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QStringLiteral("Get 1st Alignment Die Position."));
    standAt(10.5, 20.0);
    EXPECT_EQ(afterSet(&TAlignSequence::StepGetAlignPosition2), 1);
    EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QStringLiteral("Get the Slant Line Position."));
    const auto r1 = record(1);
    const auto r2 = record(2);
    EXPECT_EQ(QPointF(r1.wx, r1.wy), QPointF(0.0, 0.0));
    EXPECT_EQ(QPointF(r1.sx, r1.sy), QPointF(10.0, 10.0));
    // The slant is written here with three decimals. The 0.0004 degrees lost shift the point by
    // about 0.00007 mm over 10 mm, which the tolerance of 0.0001 covers.
    const double a = -2.862 * std::numbers::pi / 180.0;
    EXPECT_TRUE(r2.regist);
    EXPECT_EQ(QPointF(r2.wx, r2.wy), QPointF(10.0, 0.0));
    // Ten mm along the slant from (10, 10) end near (19.9875, 9.5007), not at the second place the
    // stage stood on.
    EXPECT_NEAR(r2.sx, 10.0 + 10.0 * std::cos(a), 1e-4);
    EXPECT_NEAR(r2.sy, 10.0 + 10.0 * std::sin(a), 1e-4);
    EXPECT_FALSE(app().BareFine);
    // One die keeps the map's origin.
    EXPECT_DOUBLE_EQ(app().DefectMap->OrgOffsetX(), orgX);
}

TEST_F(AlignDie, TheFirstDefectTargetStoresTheDataOffsetsOfItsCodeItsHeightOffsetAndMovesTheOrigin)
{
    manualFine();
    app().AlignType = 1;
    listDefects({ { 1, 5.0, 0.0, 0.0 }, { 2, 0.0, 5.0, 0.0 }, { 3, -5.0, 0.0, 0.2 } });
    // The three cases separate two independent conditions: the equipment code decides about the X
    // and Y offsets, and a height other than 0 in the defect's row decides about Z.
    const struct {
        int code;
        int defect;
        bool offsetsXY;
        bool offsetZ;
    } cases[] = {
        { 98, 3, true, true },
        { 5, 3, false, true }, // other data keep the X and Y offsets; a height sets Z all the same
        { 97, 1, true, false }, // PosiZ 0 leaves OffsetZ
    };
    for (const auto& c : cases) {
        // The fine table opens emptied and with the link reset.
        ASSERT_EQ(seq().StepOpenFineTable(), 1);
        // The link is fitted after the fine table is opened, since opening resets it. The fit
        // places wafer (0, 0) at stage (10, 20), the base of the positions below.
        linkagestagefixture::FitWaferLink(app().StageLink);
        // -7 cannot result from any of the cases, so finding it afterwards proves that the step
        // left the offset alone.
        appvalues::SetOffsetX(-7.0);
        appvalues::SetOffsetY(-7.0);
        appvalues::SetOffsetZ(-7.0);
        // Each case moves the origin by (0.2, -0.1). Without the reset a later case would start
        // from the moved origin and its expected values would no longer hold.
        app().DefectMap->SetOrgOffsetX(0.0);
        app().DefectMap->SetOrgOffsetY(0.0);
        app().SetEquipment(c.code);
        app().DefectMap->SetSelectedID(c.defect);
        double wx = 0.0;
        double wy = 0.0;
        // The position is looked up by index from 0, while the selection takes the ID; the IDs in
        // this list run from 1 in order, so the index is the ID less 1.
        ASSERT_TRUE(app().DefectMap->GetDefectPosition(c.defect - 1, wx, wy));
        // The link puts the defect 0.2 mm left of and 0.1 mm above where it is.
        standAt(10.0 + wx + 0.2, 20.0 + wy - 0.1);
        SimInstrument::instance().setAxisPosition(2, 1500.0);
        EXPECT_EQ(afterSet(&TAlignSequence::StepGetAlignPosition1), 1) << c.code;
        EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QStringLiteral("Get 1st Alignment Position."));
        const auto r1 = record(1);
        EXPECT_EQ(QPointF(r1.wx, r1.wy), QPointF(wx, wy)) << c.code;
        // The data offset is the stage position less the wafer position: 10 + wx + 0.2 - wx =
        // 10.2, and likewise 19.9 in Y. For Z it is the stage height less PosiZ, 1.5 - 0.2 = 1.3
        // mm.
        EXPECT_NEAR(appvalues::OffsetX(), c.offsetsXY ? 10.2 : -7.0, 1e-9) << c.code;
        EXPECT_NEAR(appvalues::OffsetY(), c.offsetsXY ? 19.9 : -7.0, 1e-9) << c.code;
        EXPECT_NEAR(appvalues::OffsetZ(), c.offsetZ ? 1.3 : -7.0, 1e-9) << c.code;
        // The origin moves by what the link was wrong at this defect, in every case of the table,
        // whether or not the code stores data offsets.
        EXPECT_NEAR(app().DefectMap->OrgOffsetX(), 0.2, 1e-9) << c.code;
        EXPECT_NEAR(app().DefectMap->OrgOffsetY(), -0.1, 1e-9) << c.code;
        EXPECT_EQ(app().EditOrgOffsetX->text(), QStringLiteral("   0.20000")) << c.code;
        EXPECT_EQ(app().EditOrgOffsetY->text(), QStringLiteral("  -0.10000")) << c.code;
    }
}

TEST_F(AlignDie, DefectTargetsWithoutASelectedDefectStopTheRunUnrecorded)
{
    manualFine();
    app().AlignType = 1;
    listDefects({ { 1, 5.0, 0.0, 0.0 }, { 2, 0.0, 5.0, 0.0 } });
    const struct {
        int n;
        int (TAlignSequence::*step)();
        const char* text;
    } cases[] = {
        { 2, &TAlignSequence::StepGetAlignPosition2, "Get 2nd Alignment Position." },
        { 3, &TAlignSequence::StepGetAlignPosition3, "Get 3rd Alignment Position." },
        { 4, &TAlignSequence::StepGetAlignPosition4, "Get 4th Alignment Position." },
    };
    for (const auto& c : cases) {
        // Each step first succeeds with a defect selected. This shows that the later stop comes
        // from the missing selection and not from the step or the table.
        app().DefectMap->SetSelectedID(2);
        standAt(3.0 * c.n, 1.0);
        EXPECT_EQ(afterSet(c.step), 1) << c.n;
        EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QString::fromLatin1(c.text));
        const auto r = record(c.n);
        EXPECT_EQ(QPointF(r.wx, r.wy), QPointF(0.0, 5.0)) << c.n;
        EXPECT_EQ(QPointF(r.sx, r.sy), QPointF(3.0 * c.n, 1.0)) << c.n;
        app().DefectMap->SetSelectedID(-1);
        fine().SetRecNo(c.n);
        fine().Edit();
        // The flag left by the successful pass is cleared, since otherwise the last check could
        // not tell an old registration from one made by the stopped step.
        fine().FieldByName(QStringLiteral("RegistFlag")).SetAsBoolean(false);
        fine().Post();
        seq().Aborted = false;
        EXPECT_EQ(afterSet(c.step), 0) << c.n;
        EXPECT_TRUE(seq().Aborted) << c.n;
        EXPECT_FALSE(record(c.n).regist) << c.n;
    }
}

TEST_F(AlignDie, MicroscopePointsAreTheOriginAndTheListsFirstTwoPoints)
{
    app().SetEquipment(99);
    listDefects({ { 1, 5.0, 0.0, 0.0 }, { 2, 0.0, 5.0, 0.0 } });
    const struct {
        int (TAlignSequence::*step)();
        double wx, wy;
    } cases[] = { { &TAlignSequence::StepGetOmPosition1, 0.0, 0.0 }, { &TAlignSequence::StepGetOmPosition2, 5.0, 0.0 },
        { &TAlignSequence::StepGetOmPosition3, 0.0, 5.0 } };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        // Manual is released before each point, so that each of the three steps has to press it
        // again itself.
        app().BtnFineManu->setDown(false);
        // Position and angle differ for each point. The angles are 91, 92 and 93 degrees, and the
        // 91 expected at the end shows that points 2 and 3 do not overwrite the align angle of
        // point 1.
        standAt(n, 2.0 * n, 90.0 + n);
        EXPECT_EQ(afterSet(c.step), 1) << n;
        EXPECT_TRUE(app().BtnFineManu->Down());
        EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QStringLiteral("Get OM Alignment Position %1").arg(n));
        const auto r = record(n);
        EXPECT_TRUE(r.regist);
        EXPECT_EQ(QPointF(r.wx, r.wy), QPointF(c.wx, c.wy)) << n;
        EXPECT_EQ(QPointF(r.sx, r.sy), QPointF(n, 2.0 * n)) << n;
    }
    EXPECT_DOUBLE_EQ(appvalues::AlignAngle(), 91.0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(AlignDie, AMicroscopeListOfOnePointStopsTheRunBeforePointTwoWithAMessage)
{
    app().SetEquipment(99);
    listDefects({ { 1, 5.0, 0.0, 0.0 } });
    linkagestagefixture::FitWaferLink(app().StageLink);
    const QString text
        = QStringLiteral("The OM alignment needs two points in the data list.\r\n\r\n Please read the OM data again.");
    // Both the move to point 2 and its recording check the list. "Set" is already pressed, so a 0
    // here is a stop and not a wait for the operator.
    for (auto step : { &TAlignSequence::StepMoveToOmPosition2, &TAlignSequence::StepGetOmPosition2 }) {
        testenv::dialogs().clear();
        seq().Aborted = false;
        app().BtnFinePosiSet->setDown(true);
        EXPECT_EQ((seq().*step)(), 0);
        EXPECT_TRUE(seq().Aborted);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { text });
    }
    EXPECT_TRUE(linkagestagefixture::StageMoves().isEmpty());
    EXPECT_EQ(fine().RecordCount(), 0);
}

TEST_F(AlignDie, AMicroscopeRunPutsTheWaferOriginOnItsFirstPointAndFitsTheListedPoints)
{
    app().SetEquipment(99);
    listDefects({ { 1, 30.0, 10.0, 0.0 }, { 2, -20.0, 40.0, 0.0 } });
    app().OmCvt->Count = 2;
    app().OmCvt->Z = { 0.0, 0.0 };
    // Where the microscope's points really lie on the stage: the wafer
    // origin at (0.4, -0.3) mm, the wafer turned by 0.2 degrees.
    const double turn = 0.2 * std::numbers::pi / 180.0;
    // Turns a wafer position and then shifts it to its place on the stage; wafer (30, 10), for
    // example, lies at about (30.365, 9.805).
    const auto truth = [&](double x, double y) {
        return QPointF(0.4 + std::cos(turn) * x - std::sin(turn) * y, -0.3 + std::sin(turn) * x + std::cos(turn) * y);
    };
    const QPointF points[] = { truth(0.0, 0.0), truth(30.0, 10.0), truth(-20.0, 40.0) };
    // The run keeps its real order of steps, and single steps are replaced by name: image and
    // closing steps pass at once, the recording steps get the operator's part put before them, and
    // the others run unchanged.
    seq().WrapStep = [&](const QString& name, TSequencer::TStep step) -> TSequencer::TStep {
        if (taughtwafer::IsImageOrClosingStep(name))
            return [] { return 1; };
        if (!name.startsWith(QLatin1String("StepGetOmPosition")))
            return step;
        // The operator centres the point and presses "Set".
        return [step, at = points[name.right(1).toInt() - 1]] {
            standAt(at.x(), at.y());
            app().BtnFinePosiSet->setDown(true);
            return step();
        };
    };
    app().BtnFineStartAuto->setDown(true);
    app().BtnFineStartAuto->Click();
    ASSERT_EQ(seq().Result(TAlignRun::Om).Outcome, TAlignOutcome::Completed)
        << seq().Result(TAlignRun::Om).Step.toStdString();
    EXPECT_EQ(fine().RecordCount(), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(record(n).align) << n;
    // The origin offset moved the wafer origin onto the first point.
    const TDefectMap& map = *app().DefectMap;
    EXPECT_NE(map.OrgOffsetX(), 0.0);
    EXPECT_EQ(app().EditOrgOffsetX->text(), QStringLiteral("%1").arg(map.OrgOffsetX(), 10, 'f', 5));
    // The first three are the recorded points. (50, -60) was not part of the fit and lies away
    // from them, so it shows that shift and turn are right and not merely the recorded pairs.
    const QPointF wafer[] = { { 0.0, 0.0 }, { 30.0, 10.0 }, { -20.0, 40.0 }, { 50.0, -60.0 } };
    for (const QPointF& w : wafer) {
        double sx = 0.0;
        double sy = 0.0;
        ASSERT_TRUE(app().StageLink.WaferToStage(w.x(), w.y(), sx, sy));
        const QPointF t = truth(w.x(), w.y());
        EXPECT_NEAR(sx, t.x(), 0.001) << w.x() << ", " << w.y();
        EXPECT_NEAR(sy, t.y(), 0.001) << w.x() << ", " << w.y();
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(AlignDie, AFineRunRegistersTheFourDieReferencesWhereAMatchFoundThemAndShowsTheWafersTurn)
{
    taughtwafer::DieReferenceWafer w;
    const bool created = w.Create();
    w.StubMatches(seq());
    if (created) {
        app().BtnFineStartAuto->setDown(true);
        app().BtnFineStartAuto->Click();
    }
    // The wafer information form is a global that would outlive the test. It is deleted before the
    // first ASSERT, because a failing one leaves the test at once and would hand the form on to
    // the next test.
    delete FormWaferInfo;
    FormWaferInfo = nullptr;
    ASSERT_TRUE(created);
    ASSERT_EQ(seq().Result(TAlignRun::Fine).Outcome, TAlignOutcome::Completed)
        << seq().Result(TAlignRun::Fine).Step.toStdString();
    ASSERT_EQ(fine().RecordCount(), 4);
    for (int k = 0; k < 4; ++k) {
        const auto r = record(k + 1);
        EXPECT_TRUE(r.regist && r.align) << k;
        EXPECT_EQ(QPointF(r.wx, r.wy), w.refs[k]) << k;
        // Each die reference converts to where it lies.
        double sx = 0.0;
        double sy = 0.0;
        // The recorded pairs could be right while the fit is not, so each reference is also
        // converted through the link and compared with its true place.
        ASSERT_TRUE(app().StageLink.WaferToStage(w.refs[k].x(), w.refs[k].y(), sx, sy));
        EXPECT_NEAR(sx, w.truth(w.refs[k]).x(), 0.001) << k;
        EXPECT_NEAR(sy, w.truth(w.refs[k]).y(), 0.001) << k;
    }
    EXPECT_EQ(app().KyrLabelCurrentSlantOffsetValue->text(), QStringLiteral("  0.200"));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}
