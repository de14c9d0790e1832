/*
 * Tests the sub-die flags of a die, the text file that stores them for a whole wafer, and the
 * tagged files with one die flag per line. Both formats are written and read back, then fed with
 * input that breaks their rules. A sub-die list must then stay as it was, with a reason if the
 * file is refused, while a tagged file keeps the values read before its first bad line.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "linkage/waferinfo/DieSelectFiles.h"
#include "linkage/waferinfo/SubDieMap.h"
#include "platform/testing/TestEnv.h"

TEST(SubDieMapList, ActiveMapLinesListTheActiveSubDiesOrNoneAndReadBack)
{
    TSubDieMapList list;
    ASSERT_TRUE(list.SetSize(9, 3, 2));
    // Set out of order, yet the file line gives the count and then the indexes rising: 3,0,1,5.
    for (int j : { 5, 0, 1 })
        list.Items[7].SetActive(j, true);
    QStringList lines;
    QString why;
    const QString path = QDir(testenv::root()).filePath(QStringLiteral("Prod.sdi"));
    ASSERT_TRUE(list.SaveToFile(lines, path, why)) << why.toStdString();
    EXPECT_EQ(lines.mid(0, 4),
        QStringList({ QStringLiteral("DieCount=9"), QStringLiteral("SubDieCount=6"), QStringLiteral("SubDieCountX=3"),
            QStringLiteral("SubDieCountY=2") }));
    // Four count lines come first and then one line for each die in order, so die 7 is at 4 + 7.
    EXPECT_EQ(lines[4 + 7], QStringLiteral("ActiveMap=7:, 3,0,1,5,;"));
    EXPECT_EQ(lines[4 + 6], QStringLiteral("ActiveMap=6:, 0,;"));

    // A file of another die count sizes the list by the file.
    TSubDieMapList read;
    // Sized differently beforehand, so the counts checked below must come from the file.
    ASSERT_TRUE(read.SetSize(100, 1, 1));
    ASSERT_EQ(read.LoadFromFile(lines, path, why), TSubDieMapList::LoadResult::Loaded);
    EXPECT_EQ(read.DieCount, 9);
    EXPECT_EQ(read.SubDieCountX, 3);
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(read.Items[7].GetActive(j), j == 0 || j == 1 || j == 5) << j;
    EXPECT_EQ(read.Items[6].ActiveCount(), 0);
    EXPECT_EQ(read.Items[8].DieIndex, 8);
    // In a 3 x 2 grid the first cell of the top row is x 0, y 1.
    EXPECT_EQ(read.GetSubX(3), 0);
    EXPECT_EQ(read.GetSubY(3), 1);
    EXPECT_TRUE(read.Items[7].GetActiveAt(2, 1));
    EXPECT_EQ(read.GetSubX(6), 0);
}

TEST(SubDieMapList, FilesOutsideTheRulesLeaveOrRefuseAndIndexesOutsideAreIgnored)
{
    struct Case {
        QByteArray text;
        TSubDieMapList::LoadResult result;
        // -1 where the file is not loaded; the loop moves on before using it.
        int activeOfDie1;
    };
    // Mixes upper and lower case and both kinds of line end; the reader must take them all.
    const QByteArray counts = "dIeCoUnT=2\r\nSubDieCount=4\nSubDieCountX=2\nSubDieCountY=2\n";
    // The refused counts, 1000001 and 10001, are one above kMaxDies and kMaxSubDies. In the first
    // loaded case the leading 3 is the count, and of 3, 4, -1 and x only index 3 lies in the 2 x 2
    // grid, so die 1 ends with one active sub-die.
    const Case cases[] = {
        { "", TSubDieMapList::LoadResult::Left, -1 },
        { "SubDieCount=4\nSubDieCountX=2\nSubDieCountY=2\n", TSubDieMapList::LoadResult::Left, -1 },
        { "DieCount=0\nSubDieCount=4\nSubDieCountX=2\nSubDieCountY=2\n", TSubDieMapList::LoadResult::Left, -1 },
        { "DieCount=1000001\nSubDieCount=4\nSubDieCountX=2\nSubDieCountY=2\n", TSubDieMapList::LoadResult::Refused, -1 },
        { "DieCount=2\nSubDieCount=10001\nSubDieCountX=10001\nSubDieCountY=1\n", TSubDieMapList::LoadResult::Refused,
            -1 },
        // Names without case, indexes past the grid or the list and text are ignored.
        { counts + "ActiveMap=1:, 3,3,4,-1,x,;\nActiveMap=5:, 1,0,;\n", TSubDieMapList::LoadResult::Loaded, 1 },
        // A count of 0 sets nothing; ";" ends the indexes.
        { counts + "ActiveMap=1:, 0,1,;\nActiveMap=0:, 2,0,;,1\n", TSubDieMapList::LoadResult::Loaded, 0 },
    };
    for (const Case& c : cases) {
        TSubDieMapList list;
        ASSERT_TRUE(list.SetSize(3, 1, 1));
        QStringList lines;
        QString why;
        EXPECT_EQ(list.LoadFromText(c.text, lines, why), c.result) << c.text.toStdString();
        if (c.result != TSubDieMapList::LoadResult::Loaded) {
            EXPECT_EQ(list.DieCount, 3);
            EXPECT_EQ(c.result == TSubDieMapList::LoadResult::Refused, !why.isEmpty());
            continue;
        }
        EXPECT_EQ(list.DieCount, 2);
        EXPECT_EQ(list.Items[1].ActiveCount(), c.activeOfDie1) << c.text.toStdString();
    }
}

TEST(SubDieMap, CopiesTakeSizeAndFlagsAndAnUnsizedSourceCopiesNothing)
{
    TSubDieMap work;
    work.SetSize(3, 2);
    work.SetActiveAt(1, 1, true);
    // Without a check of x, 0 * 3 + 3 would hit index 3, which is the cell at x 0, y 1.
    work.SetActiveAt(3, 0, true); // outside
    EXPECT_EQ(work.ActiveCount(), 1);
    EXPECT_TRUE(work.GetActive(4));
    TSubDieMap item;
    item.DieIndex = 5;
    // work still has its initial DieIndex of -1; CopyAs takes the index separately from the
    // source, so item keeps 5.
    TSubDieMap::CopyAs(item.DieIndex, work, item);
    EXPECT_EQ(item.DieIndex, 5);
    EXPECT_TRUE(item.GetActiveAt(1, 1));
    TSubDieMap unsized;
    // A width of 0 leaves Count at 0, so Copy must not touch item and its six sub-dies.
    unsized.SetSize(0, 4);
    TSubDieMap::Copy(unsized, item);
    EXPECT_EQ(item.Count, 6);
    EXPECT_FALSE(unsized.GetActive(0));
}

TEST(DieSideFiles, LinesCarryTheTagTheIndexAndTheFlagAndReadBackLineByLine)
{
    const QByteArray text = dieselect::Format(dieselect::kDispTag, { 1, 0, 1 });
    EXPECT_EQ(text, QByteArray("DISP_DIE        0 = 1\r\nDISP_DIE        1 = 0\r\nDISP_DIE        2 = 1\r\n"));
    const dieselect::ReadOutcome r = dieselect::Parse("DISP_DIE", text);
    EXPECT_EQ(r.kind, dieselect::ReadOutcome::Kind::Read);
    EXPECT_EQ(r.values, std::vector<int>({ 1, 0, 1 }));
    EXPECT_EQ(r.tagMissingLines, 0);

    struct Case {
        QByteArray line;
        int value;
        bool tagMissing;
        bool ok;
    };
    const Case cases[] = {
        { "REF_DIE       12 =   1", 1, false, true },
        // The index after the tag is not read back.
        { "REF_DIE 99999 = 0", 0, false, true },
        { "DISP_DIE 0 = 1", 0, true, true },
        { "REF_DIE 0 = " + QByteArray(250, ' ') + "1", 0, false, true },
        { "REF_DIE 0 = x", 0, false, false },
        { "REF_DIE 0 1", 0, false, false },
        { "REF_DIE 0 = +-1", 0, false, false },
        { "REF_DIE 0 = +1", 1, false, true },
    };
    for (const Case& c : cases) {
        // Both start as a well-formed line should leave them. The value alone cannot tell the
        // cases apart: 0 comes back for a 0 that was read, a missing tag and a bad number alike.
        bool missing = false;
        bool ok = true;
        EXPECT_EQ(dieselect::GetTagValue("REF_DIE", c.line, missing, ok), c.value) << c.line.toStdString();
        EXPECT_EQ(missing, c.tagMissing) << c.line.toStdString();
        EXPECT_EQ(ok, c.ok) << c.line.toStdString();
    }
    // Reading stops at the y of the second line: the 1 before it is kept and the third line adds
    // nothing.
    const dieselect::ReadOutcome bad = dieselect::Parse("REF_DIE", "REF_DIE 0 = 1\nREF_DIE 1 = y\nREF_DIE 2 = 1\n");
    EXPECT_EQ(bad.kind, dieselect::ReadOutcome::Kind::Refused);
    EXPECT_EQ(bad.values, std::vector<int>({ 1 }));
    EXPECT_EQ(dieselect::Read(QDir(testenv::root()).filePath(QStringLiteral("none.dsi")), dieselect::kRefTag).kind,
        dieselect::ReadOutcome::Kind::Missing);
}
