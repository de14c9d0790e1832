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

namespace alignsequence_test
{
class AlignTables : public ::testing::Test
{
protected:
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
        cx = KyrCom->GetRotCenterX();
        cy = KyrCom->GetRotCenterY();
    }
    void TearDown() override
    {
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
        for (int i = 0; i < coarsePoints; ++i)
            c.AppendRecord({ false, true, 0.0, 0.0, 10.0 * i, 5.0 });
        c.Close();
        Table f(dbFile(QStringLiteral("FineAlignData.db")));
        TAlignSequence::DefineFineTable(f);
        f.CreateTable();
        f.Open();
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
    stageLink().AddPoint(0.0, 0.0, 1.0, 1.0);
    seq->LoadAlignTables();
    EXPECT_FALSE(coarse().Active());
    EXPECT_FALSE(fine().Active());
    makeTables(5, {});
    QFile::remove(dbFile(QStringLiteral("CoarseAlignData200Flat.db")));
    seq->LoadAlignTables();
    EXPECT_FALSE(fine().Active());
    EXPECT_EQ(stageLink().GetCount(), 1);
    EXPECT_EQ(coarse().TableName(), QStringLiteral("CoarseAlignData200Flat.db"));
}

TEST_F(AlignTables, TwoFinePairsComeBackAsTheLinkAndEnterItOnlyOnce)
{
    makeTables(5,
        { { true, true, 0.0, 0.0, 100.0, 100.0 }, { true, true, 10.0, 0.0, 110.0, 100.0 },
            { false, false, 20.0, 0.0, 0.0, 0.0 } });
    stageLink().AddPoint(0.0, 0.0, 1.0, 1.0);
    seq->LoadAlignTables();
    ASSERT_TRUE(fine().Active());
    EXPECT_EQ(stageLink().GetCount(), 2);
    double sx = 0.0;
    double sy = 0.0;
    ASSERT_TRUE(stageLink().WaferToStage(5.0, 0.0, sx, sy));
    EXPECT_NEAR(sx, 105.0, 1e-9);
    EXPECT_NEAR(sy, 100.0, 1e-9);
    EXPECT_EQ(FormLinkageApp->StatusFineLinkage->SimpleText(),
        QStringLiteral("Fine Linkage Status:  Completed Fine Alignment"));
    EXPECT_EQ(seq->StepFinishFineAlign(), 1);
    EXPECT_EQ(stageLink().GetCount(), 2);
    const auto flags = fine().ReadRecords({ QStringLiteral("AlignFlag") });
    ASSERT_EQ(flags.size(), 3);
    EXPECT_TRUE(flags[0][0].toBool());
    EXPECT_FALSE(flags[2][0].toBool());
}

TEST_F(AlignTables, OneFineRecordRebuildsTheCoarseLinkFromAWaferOnTheRotationCentre)
{
    // Three stored coarse points: the finish fills all five with the default wafer.
    makeTables(3, { { true, false, 0.0, 0.0, 100.0, 100.0 } });
    seq->LoadAlignTables();
    EXPECT_EQ(stageLink().GetCount(), 0);
    const auto rows = coarse().ReadRecords(
        { QStringLiteral("AlignFlag"), QStringLiteral("LinkAddrX"), QStringLiteral("LinkAddrY") });
    ASSERT_EQ(rows.size(), 5);
    const double expected[5][2] = { { cx - cx / 2, cy }, { cx, cy - cy / 2 }, { cx + cx / 2, cy }, { cx, cy - cy / 2 },
        { cx - 1.0, cy - cy / 2 } };
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(rows[i][0].toBool()) << i;
        EXPECT_DOUBLE_EQ(rows[i][1].toDouble(), expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(rows[i][2].toDouble(), expected[i][1]) << i;
    }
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
    coarse().SetRecNo(4);
    coarse().Edit();
    coarse().FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(false);
    coarse().Post();
    seq->Aborted = false;
    EXPECT_EQ(seq->StepFinishCoarseAlign(), 0);
    EXPECT_TRUE(seq->Aborted);
}

TEST_F(AlignTables, OpeningTheFineTableForARunEmptiesItAndResetsTheLink)
{
    makeTables(5, { { true, true, 0.0, 0.0, 100.0, 100.0 } });
    stageLink().AddPoint(0.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(seq->StepOpenFineTable(), 1);
    EXPECT_TRUE(fine().Active());
    EXPECT_TRUE(fine().IsEmpty());
    EXPECT_EQ(stageLink().GetCount(), 0);
    EXPECT_EQ(seq->StepOpenCoarseTable(), 1);
    EXPECT_EQ(coarse().RecordCount(), 5);
}
