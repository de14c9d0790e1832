/*
 * Writes coarse and fine alignment tables to disk, has the sequence load them, and checks the
 * wafer-to-stage link that is fitted from them. LoadAlignTables() comes first in most tests; the
 * finish, shift and offset steps then work on the tables it opened and on the one link held by the
 * form. Two or more registered fine pairs give the link directly, while a single one sends the
 * load back to the coarse circle fit. The flags in the records tell which points have been
 * measured or entered, so the tests check them along with the link.
 */
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace alignsequence_test
{
class AlignTables : public ::testing::Test
{
protected:
    // The world has to exist before anything else here, since the form and the link used by the
    // next lines belong to it. Size 200 and type Flat select the table name that makeTables()
    // writes.
    void SetUp() override
    {
        world.emplace();
        FormLinkageApp->DefectMap->SetWaferSize(200.0);
        FormLinkageApp->DefectMap->SetOrientType(TOrientType::otFlat);
        FormLinkageApp->DefectMap->SetOrientDirec(TOrientDirec::odBottom);
        seq = std::make_unique<TAlignSequence>(FormLinkageApp);
        // The link keeps the rotation centre in the instrument's data folder.
        QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
        KyrCom->SetRotCenterX(102.5);
        KyrCom->SetRotCenterY(102.5);
        // Read back instead of reusing 102.5, so that expected values are worked out from the
        // centre the sequence itself will get.
        cx = KyrCom->GetRotCenterX();
        cy = KyrCom->GetRotCenterY();
    }
    void TearDown() override
    {
        // The sequence holds a pointer to the form, so it goes before the world that the form
        // lives in.
        seq.reset();
        world.reset();
    }
    static QString dbFile(const QString& name) { return QDir(KyrDataBaseFolder()).filePath(name); }
    // A coarse table with n measured points and a fine table with the pairs given.
    static void makeTables(int coarsePoints, const QList<QVariantList>& fine)
    {
        Table c(dbFile(QStringLiteral("CoarseAlignData200Flat.db")));
        TAlignSequence::DefineCoarseTable(c);
        c.CreateTable();
        c.Open();
        // Columns are registered flag, measured flag, taught X and Y, then measured stage X and Y.
        // The points are marked as measured but not as taught.
        for (int i = 0; i < coarsePoints; ++i)
            c.AppendRecord({ false, true, 0.0, 0.0, 10.0 * i, 5.0 });
        // Both tables are closed again so that the sequence can open the files itself and finds
        // the records on disk.
        c.Close();
        Table f(dbFile(QStringLiteral("FineAlignData.db")));
        TAlignSequence::DefineFineTable(f);
        f.CreateTable();
        f.Open();
        // Each row holds the registered flag, the entered flag, the wafer X and Y and the stage X
        // and Y in mm.
        for (const QVariantList& r : fine)
            f.AppendRecord(r);
        f.Close();
    }
    static Table& coarse() { return *FormLinkageApp->TableCoarseAlignData; }
    static Table& fine() { return *FormLinkageApp->TableFineAlignData; }
    static TStageLinkNew& stageLink() { return FormLinkageApp->StageLink; }
    std::optional<linkagestagefixture::LinkageStageWorld> world;
    std::unique_ptr<TAlignSequence> seq;
    double cx = 0.0;
    double cy = 0.0;
};
} // namespace alignsequence_test

using alignsequence_test::AlignTables;

TEST_F(AlignTables, WithATableFileMissingNothingOpensAndTheLinkKeepsItsPoints)
{
    // One marker point in the link: a count still at 1 afterwards shows that the load neither
    // cleared the link nor added to it.
    stageLink().AddPoint(0.0, 0.0, 1.0, 1.0);
    seq->LoadAlignTables();
    EXPECT_FALSE(coarse().Active());
    EXPECT_FALSE(fine().Active());
    makeTables(5, {});
    // Now the fine table exists and the coarse one does not. The load needs both files and must
    // not open just the one it finds.
    QFile::remove(dbFile(QStringLiteral("CoarseAlignData200Flat.db")));
    seq->LoadAlignTables();
    EXPECT_FALSE(fine().Active());
    EXPECT_EQ(stageLink().GetCount(), 1);
    // The name is set from the wafer data even when the file is missing and the table stays
    // closed.
    EXPECT_EQ(coarse().TableName(), QStringLiteral("CoarseAlignData200Flat.db"));
}

TEST_F(AlignTables, TwoFinePairsComeBackAsTheLinkAndEnterItOnlyOnce)
{
    makeTables(5,
        { { true, true, 0.0, 0.0, 100.0, 100.0 }, { true, true, 10.0, 0.0, 110.0, 100.0 },
            { false, false, 20.0, 0.0, 0.0, 0.0 } });
    // This point must be gone after the load: a count of 2 means the link was reset first, 3 would
    // mean the pairs were added to it.
    stageLink().AddPoint(0.0, 0.0, 1.0, 1.0);
    seq->LoadAlignTables();
    ASSERT_TRUE(fine().Active());
    EXPECT_EQ(stageLink().GetCount(), 2);
    double sx = 0.0;
    double sy = 0.0;
    // Both pairs shift the wafer by 100 mm in X and Y, so wafer (5, 0) must come out at stage
    // (105, 100).
    ASSERT_TRUE(stageLink().WaferToStage(5.0, 0.0, sx, sy));
    EXPECT_NEAR(sx, 105.0, 1e-9);
    EXPECT_NEAR(sy, 100.0, 1e-9);
    EXPECT_EQ(FormLinkageApp->StatusFineLinkage->SimpleText(),
        QStringLiteral("Fine Linkage Status:  Completed Fine Alignment"));
    // The load has already entered the pairs. Finishing again must not enter them a second time,
    // so the count stays at 2.
    EXPECT_EQ(seq->StepFinishFineAlign(), 1);
    EXPECT_EQ(stageLink().GetCount(), 2);
    const auto flags = fine().ReadRecords({ QStringLiteral("AlignFlag") });
    ASSERT_EQ(flags.size(), 3);
    EXPECT_TRUE(flags[0][0].toBool());
    // The third record was never registered, so the finish leaves its flag off.
    EXPECT_FALSE(flags[2][0].toBool());
}

TEST_F(AlignTables, ARefitEntersOnlyRegisteredPairsOfTheFirstFourRecordsWhateverTheFlagsSaid)
{
    // Registered or not, entered or not, and a fifth registered record the fit never takes.
    makeTables(5,
        { { true, false, 0.0, 0.0, 100.0, 100.0 }, { true, true, 10.0, 0.0, 110.0, 100.0 },
            { false, true, 20.0, 0.0, 0.0, 0.0 }, { true, true, 0.0, 10.0, 100.0, 110.0 },
            { true, true, 30.0, 0.0, 0.0, 0.0 } });
    // The second load finds the tables open on the same files and reads them as they are.
    for (int load = 0; load < 2; ++load) {
        // Both passes must give the same result; points left over from the first would raise the
        // count above 3 in the second.
        SCOPED_TRACE(load);
        seq->LoadAlignTables();
        ASSERT_TRUE(fine().Active());
        ASSERT_TRUE(coarse().Active());
        // Records 1, 2 and 4. The third is not registered and the fifth lies beyond the four that
        // are used.
        EXPECT_EQ(stageLink().GetCount(), 3);
        double sx = 0.0;
        double sy = 0.0;
        // The three pairs agree on a shift of 100 mm. Had record 3 or 5, both with stage (0, 0),
        // entered the fit, this point would be off.
        ASSERT_TRUE(stageLink().WaferToStage(5.0, 5.0, sx, sy));
        EXPECT_NEAR(sx, 105.0, 1e-9);
        EXPECT_NEAR(sy, 105.0, 1e-9);
        const auto flags = fine().ReadRecords({ QStringLiteral("AlignFlag") });
        ASSERT_EQ(flags.size(), 5);
        // The flags are rewritten, not just added to: record 1 gains its flag, while records 3 and
        // 5 lose the one they were stored with.
        const bool expected[5] = { true, true, false, true, false };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(flags[i][0].toBool(), expected[i]) << "record " << i + 1;
    }
}

TEST_F(AlignTables, OneFineRecordRebuildsTheCoarseLinkFromAWaferOnTheRotationCentre)
{
    // Three stored coarse points: the finish fills all five with the default wafer.
    makeTables(3, { { true, false, 0.0, 0.0, 100.0, 100.0 } });
    seq->LoadAlignTables();
    // One pair cannot fix both position and angle, so the fine link stays empty and the coarse fit
    // takes over.
    EXPECT_EQ(stageLink().GetCount(), 0);
    const auto rows = coarse().ReadRecords(
        { QStringLiteral("AlignFlag"), QStringLiteral("LinkAddrX"), QStringLiteral("LinkAddrY") });
    ASSERT_EQ(rows.size(), 5);
    // With the centre at 102.5 the edges are (51.25, 102.5), (102.5, 51.25) and (153.75, 102.5), a
    // circle of radius 51.25. The last two points share one Y below the centre, which is a flat at
    // the bottom.
    const double expected[5][2] = { { cx - cx / 2, cy }, { cx, cy - cy / 2 }, { cx + cx / 2, cy }, { cx, cy - cy / 2 },
        { cx - 1.0, cy - cy / 2 } };
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(rows[i][0].toBool()) << i;
        EXPECT_DOUBLE_EQ(rows[i][1].toDouble(), expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(rows[i][2].toDouble(), expected[i][1]) << i;
    }
    // The default orientation points lie at the bottom, as the wafer data say, so nothing is
    // turned.
    EXPECT_EQ(seq->WaferAngle, 0.0);
    EXPECT_NEAR(stageLink().CentreX, 102.5, 1e-6);
    EXPECT_NEAR(stageLink().CentreY, 102.5, 1e-6);
    EXPECT_NEAR(stageLink().Radius, 51.25, 1e-6);
    EXPECT_EQ(FormLinkageApp->StatusCoarseLinkage->SimpleText(),
        QStringLiteral("Coarse Linkage Status:  Completed Coarse Alignment"));
}

TEST_F(AlignTables, AnUnmeasuredCoarsePointStopsTheFinish)
{
    makeTables(5, {});
    seq->LoadAlignTables();
    // Edit() and SetAsBoolean() act on the current record, so the cursor goes to the fourth point,
    // the first of the two orientation points.
    coarse().SetRecNo(4);
    coarse().Edit();
    coarse().FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(false);
    coarse().Post();
    // Cleared after the load, so that the flag checked below can only come from the finish step.
    seq->Aborted = false;
    EXPECT_EQ(seq->StepFinishCoarseAlign(), 0);
    EXPECT_TRUE(seq->Aborted);
}

TEST_F(AlignTables, OpeningTheFineTableForARunEmptiesItAndResetsTheLink)
{
    makeTables(5, { { true, true, 0.0, 0.0, 100.0, 100.0 } });
    stageLink().AddPoint(0.0, 0.0, 1.0, 1.0);
    // A new run starts without old pairs: the record written above goes, and so does the link
    // point.
    EXPECT_EQ(seq->StepOpenFineTable(), 1);
    EXPECT_TRUE(fine().Active());
    EXPECT_TRUE(fine().IsEmpty());
    EXPECT_EQ(stageLink().GetCount(), 0);
    EXPECT_EQ(seq->StepOpenCoarseTable(), 1);
    // The coarse table keeps its records when it is opened for a run, because the taught positions
    // in it are needed again.
    EXPECT_EQ(coarse().RecordCount(), 5);
}

namespace alignsequence_test
{
// The coarse table "CoarseAlignData200Flat.db" with five measured points (mm).
void makeCoarse(const std::array<std::pair<double, double>, 5>& points)
{
    // The name is fixed, so this fits only the 200 mm flat wafer chosen in SetUp().
    Table c(QDir(KyrDataBaseFolder()).filePath(QStringLiteral("CoarseAlignData200Flat.db")));
    TAlignSequence::DefineCoarseTable(c);
    c.CreateTable();
    c.Open();
    for (const auto& [x, y] : points)
        c.AppendRecord({ false, true, 0.0, 0.0, x, y });
    c.Close();
}
} // namespace alignsequence_test

TEST_F(AlignTables, OrientationPointsOnTheOtherSideTurnEveryPointBeforeTheFit)
{
    // Edges of a wafer 5 mm right of the rotation centre; the flat measured
    // on the right while the data say bottom.
    makeTables(0, { { true, false, 0.0, 0.0, 1.0, 1.0 } });
    // makeTables() is needed for the fine table but writes an empty coarse table too; that file is
    // removed so that makeCoarse() can create its own.
    QFile::remove(dbFile(QStringLiteral("CoarseAlignData200Flat.db")));
    // Left, top and right edge of a circle with radius 50 about (cx + 5, cy), then two orientation
    // points with the same X, 48 mm right of the rotation centre, which make an upright flat on
    // the right.
    alignsequence_test::makeCoarse({ { { cx + 5.0 - 50.0, cy }, { cx + 5.0, cy + 50.0 }, { cx + 5.0 + 50.0, cy },
        { cx + 48.0, cy - 10.0 }, { cx + 48.0, cy + 10.0 } } });
    seq->LoadAlignTables();
    // The flat was found on the right, at 0 degrees, and belongs at the bottom, at 270, so all
    // points are turned by 270 degrees before the fit.
    EXPECT_EQ(seq->WaferAngle, 270.0);
    // Turned by 270 degrees about the rotation centre the wafer lies below it.
    EXPECT_NEAR(stageLink().CentreX, cx, 1e-6);
    // The turn takes the wafer's offset from (5, 0) to (0, -5).
    EXPECT_NEAR(stageLink().CentreY, cy - 5.0, 1e-6);
    EXPECT_NEAR(stageLink().Radius, 50.0, 1e-6);
    // After the turn the flat lies where the data put it, so no angle is left; the remainder also
    // accepts a whole number of full turns.
    EXPECT_NEAR(std::remainder(stageLink().Angle, 2.0 * std::numbers::pi), 0.0, 1e-9);
}

TEST_F(AlignTables, AnUnknownOrientationTypeStopsTheCoarseFinishInsteadOfReportingIt)
{
    makeTables(5, {});
    seq->LoadAlignTables();
    FormLinkageApp->StatusCoarseLinkage->setSimpleText(QStringLiteral("before"));
    // Changed after the load, because the type also selects the table file and the load has to
    // find the Flat one.
    FormLinkageApp->DefectMap->SetOrientType(TOrientType::otUnKnown);
    seq->Aborted = false;
    EXPECT_EQ(seq->StepFinishCoarseAlign(), 0);
    EXPECT_TRUE(seq->Aborted);
    // The marker text survives, so the step stopped before it reported a completed alignment.
    EXPECT_EQ(FormLinkageApp->StatusCoarseLinkage->SimpleText(), QStringLiteral("before"));
}

TEST_F(AlignTables, AFailedMatchShiftsTheSecondPointAlongTheFinerPitchAndRefits)
{
    TDefectMap& map = *FormLinkageApp->DefectMap;
    const struct {
        const char* name;
        // In mm. A sub-die pitch of 0 means that the wafer has none, and the die pitch is used for
        // that axis.
        double subX, pitchX, pitchY;
        double plusX, plusY;
    } cases[] = {
        { "sub-die pitch X 2.5 under die pitch Y 10", 2.5, 10.0, 10.0, 12.5, 20.0 },
        { "the smaller die pitch Y", 0.0, 10.0, 5.0, 10.0, 25.0 },
        { "equal pitches keep X", 0.0, 5.0, 5.0, 15.0, 20.0 },
    };
    // The second point starts at (10, 20) and moves along the axis with the smaller pitch: 10 +
    // 2.5 = 12.5 in X, 20 + 5 = 25 in Y, and with equal pitches 10 + 5 = 15 in X.
    for (const auto& c : cases) {
        makeTables(5, { { true, true, 0.0, 0.0, 100.0, 100.0 }, { true, true, 10.0, 20.0, 110.0, 120.0 } });
        seq->LoadAlignTables();
        map.SetSubDiePitchX(c.subX);
        map.SetSubDiePitchY(0.0);
        map.SetDiePitchX(c.pitchX);
        map.SetDiePitchY(c.pitchY);
        // The shift steps act only after a failed match; with the flag off they return 1 and
        // change nothing.
        seq->MatchFailed = true;
        EXPECT_EQ(seq->StepShiftAlignDiePlus(), 1) << c.name;
        const auto rows = fine().ReadRecords({ QStringLiteral("WaferAddrX"), QStringLiteral("WaferAddrY"),
            QStringLiteral("AlignFlag") });
        ASSERT_EQ(rows.size(), 2);
        EXPECT_DOUBLE_EQ(rows[1][0].toDouble(), c.plusX) << c.name;
        EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), c.plusY) << c.name;
        // Moving the point makes the old link invalid, so the pairs are entered again and both
        // flags have to be set afterwards.
        EXPECT_TRUE(rows[0][2].toBool() && rows[1][2].toBool()) << c.name;
        // Plus, minus, plus: back where it began, the pairs entered once.
        EXPECT_EQ(seq->StepShiftAlignDieMinus(), 1);
        EXPECT_EQ(seq->StepShiftAlignDiePlus(), 1);
        fine().SetRecNo(2);
        EXPECT_DOUBLE_EQ(fine().FieldByName(QStringLiteral("WaferAddrX")).AsFloat(), 10.0) << c.name;
        EXPECT_DOUBLE_EQ(fine().FieldByName(QStringLiteral("WaferAddrY")).AsFloat(), 20.0) << c.name;
        EXPECT_EQ(stageLink().GetCount(), 2) << c.name;
        // The tables are closed and their files deleted so that the next makeTables() can create
        // them anew.
        fine().Close();
        coarse().Close();
        QFile::remove(dbFile(QStringLiteral("FineAlignData.db")));
        QFile::remove(dbFile(QStringLiteral("CoarseAlignData200Flat.db")));
    }
    // A match that succeeded shifts nothing; without a second point the run stops.
    makeTables(5, { { true, true, 0.0, 0.0, 100.0, 100.0 } });
    seq->LoadAlignTables();
    seq->MatchFailed = false;
    seq->Aborted = false;
    EXPECT_EQ(seq->StepShiftAlignDiePlus(), 1);
    EXPECT_FALSE(seq->Aborted);
    seq->MatchFailed = true;
    // The shift needs the second record, and this table has only one, so the step aborts.
    EXPECT_EQ(seq->StepShiftAlignDieMinus(), 0);
    EXPECT_TRUE(seq->Aborted);
}

TEST_F(AlignTables, TheDieReferenceOffsetMovesTheOriginOnlyForToolsCountingFromIt)
{
    makeTables(5, {});
    seq->LoadAlignTables();
    ASSERT_EQ(seq->StepFinishCoarseAlign(), 1);
    const double centreX = stageLink().CentreX;
    const double centreY = stageLink().CentreY;
    // Places the die reference 7.5 mm right of the wafer centre and 2.5 mm below it; the origin
    // offset should come out as just that difference.
    seq->DieRefStageX = centreX + 7.5;
    seq->DieRefStageY = centreY - 2.5;
    // Equipment 5 does not use the offset: the step passes and the origin stays at 0, although a
    // reference position is set.
    FormLinkageApp->SetEquipment(5);
    EXPECT_EQ(seq->StepApplyDieRefOffset(), 1);
    EXPECT_EQ(FormLinkageApp->DefectMap->OrgOffsetX(), 0.0);
    FormLinkageApp->SetEquipment(7);
    EXPECT_EQ(seq->StepApplyDieRefOffset(), 1);
    EXPECT_NEAR(seq->DieRefOriginX, centreX, 1e-9);
    EXPECT_NEAR(FormLinkageApp->DefectMap->OrgOffsetX(), 7.5, 1e-9);
    EXPECT_NEAR(FormLinkageApp->DefectMap->OrgOffsetY(), -2.5, 1e-9);
    // The field shows three decimals in a width of eight characters, hence the three leading
    // blanks.
    EXPECT_EQ(FormLinkageApp->EditOrgOffsetX->Text(), QStringLiteral("   7.500"));
}

TEST_F(AlignTables, TheMicroscopeOffsetMovesTheOriginByWhatTheLinkMissedAtPointOne)
{
    const struct {
        // The stage position recorded for point 1 and the origin offset it should lead to, in mm.
        // The link puts the wafer centre at 102.5, so 103.5 gives 1.0 and 102.0 gives -0.5.
        double stageX, stageY, offsetX, offsetY;
    } cases[] = { { 102.5, 102.5, 0.0, 0.0 }, { 103.5, 102.0, 1.0, -0.5 } };
    for (const auto& c : cases) {
        makeTables(3, { { true, false, 0.0, 0.0, c.stageX, c.stageY } });
        seq->LoadAlignTables();
        // The map keeps its offset from one case to the next, so both values start again from 0.
        FormLinkageApp->DefectMap->SetOrgOffsetX(0.0);
        FormLinkageApp->DefectMap->SetOrgOffsetY(0.0);
        // The coarse finish supplies the link against which StepFinishOmAlign() measures the miss,
        // so it has to succeed first.
        ASSERT_EQ(seq->StepFinishCoarseAlign(), 1);
        EXPECT_EQ(seq->StepFinishOmAlign(), 1);
        EXPECT_NEAR(FormLinkageApp->DefectMap->OrgOffsetX(), c.offsetX, 1e-9);
        EXPECT_NEAR(FormLinkageApp->DefectMap->OrgOffsetY(), c.offsetY, 1e-9);
        fine().Close();
        coarse().Close();
        QFile::remove(dbFile(QStringLiteral("FineAlignData.db")));
        QFile::remove(dbFile(QStringLiteral("CoarseAlignData200Flat.db")));
    }
}
