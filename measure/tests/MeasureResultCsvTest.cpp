/*
 * Checks the result CSV and the names built from the measurement identifiers without measuring:
 * procedures get their result values by hand and the writer is called directly. SetUp fixes the
 * home path and the clock, then derives the result folder and file name from MeasureIDs. The tests
 * read the file back or check that none was written. A test that changes MeasureIDs calls
 * SetMeasureIDs again before it looks at the names.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "foundation/config/KyrSysInfo.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/ResultSave.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"

namespace
{

class MeasureResultCsv : public ::testing::Test
{
protected:
    std::unique_ptr<TMeasureForm> view;

    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
        // The DATE column stops at minutes, so 21:40:17 is written as 21:40 and a minute later as
        // 21:41.
        testenv::clock().setNow(QDateTime(QDate(2026, 12, 10), QTime(21, 40, 17)));
        view = std::make_unique<TMeasureForm>();
        view->MeasureRecipe.RecipeName = "Gate";
        view->MeasureRecipe.Pitch = 0.0125;
        // In order: product, lot, measure, slot and comment. A comma in the comment would split
        // its field, so the file is expected to hold "first_ second".
        view->MeasureIDs = { "Prod", "L1", "M7", "3", "first, second", "" };
        view->SetMeasureIDs();
    }
    void TearDown() override
    {
        view.reset();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    TMProcedureData* add(const char* name, uint8_t type, double value, uint8_t missing = 0)
    {
        TMProcedureData* p = view->MeasureArea->ProcedureCtrl->AddProcedure(type, {});
        p->ProcedureName = QString::fromLatin1(name);
        p->ResultValue = value;
        p->ResultMissing = missing;
        return p;
    }
    QStringList lines() const
    {
        const QString text = QString::fromUtf8(testenv::readFile(JoinPath(view->ResultFolder, view->ResultFileName)));
        // A final line break makes split return an empty last element: "a\r\nb\r\n" gives "a", "b"
        // and "". Only that element may be dropped, hence this check ahead of removeLast.
        EXPECT_TRUE(text.endsWith("\r\n"));
        QStringList out = text.split("\r\n");
        out.removeLast();
        return out;
    }
};

} // namespace

TEST_F(MeasureResultCsv, ANewFileHasItsHeaderUnitAndLabelLinesThenOneDataLineARun)
{
    EXPECT_EQ(view->ResultFolder, testenv::root() + "/Measure_Result/Prod");
    EXPECT_EQ(view->ResultFileName, "L1_M7_3.CSV");
    add("W1", mkLineToLine, 1.5);
    add("A1", mkAngle, 45);
    ASSERT_TRUE(view->WriteResultCsv(false));
    // Procedures added later change neither the header nor the columns.
    add("W,2", mkLineToLine, 2.25, 4);
    testenv::clock().advance(60'000);
    // An error line keeps the eight leading fields and carries the text in place of the values.
    ASSERT_TRUE(view->WriteResultError("Coarse Pattern Matching Failure"));
    ASSERT_TRUE(view->WriteResultCsv(false));
    // Values are padded to eight characters with three decimals. The third procedure has a
    // non-zero missing code, so the last line shows "Error    " instead of 2.25, one field beyond
    // the label line.
    const QStringList expected {
        "Recipe Name,Gate",
        "ProductID,Prod",
        "LotID,L1",
        "MeasureID,M7",
        "SlotID,3",
        "Comment,first_ second",
        "Image Size,  10.000",
        "UNIT,LotNo,WaferNo,DATE,DieX,DieY,SubDieX,SubDieY,um,deg",
        "LABEL,LotNo,WaferNo,DATE,DieX,DieY,SubDieX,SubDieY,W1,A1",
        "DATA,L1,3,2026 Dec 10 21:40,0,0,0,0,   1.500,  45.000",
        "DATA,L1,3,2026 Dec 10 21:41,0,0,0,0,Coarse Pattern Matching Failure",
        "DATA,L1,3,2026 Dec 10 21:41,0,0,0,0,   1.500,  45.000,Error    ",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(MeasureResultCsv, InAutomaticModesTheLabelLineAndDataLinesCarryTheTwoNames)
{
    add("W1", mkLineToLine, 1.5);
    for (const uint8_t mode : { 1, 2 }) {
        SCOPED_TRACE(mode);
        // The heading lines go only into a new file, so without this removal the second mode would
        // append to the first one's file.
        QFile::remove(JoinPath(view->ResultFolder, view->ResultFileName));
        view->SetMeasureMode(mode);
        ASSERT_TRUE(view->WriteResultCsv(false));
        const QStringList l = lines();
        // Seven heading lines, UNIT, LABEL and one DATA line make ten. With one procedure UNIT has
        // 8 commas and LABEL 10, because the two names have no unit.
        ASSERT_EQ(l.size(), 10);
        EXPECT_EQ(l[8].count(','), l[7].count(',') + 2);
        EXPECT_TRUE(l[8].endsWith(",W1,WAFER INFO NAME,SEQUENCE NAME"));
        EXPECT_EQ(l[9], "DATA,L1,3,2026 Dec 10 21:40,0,0,0,0,   1.500,None,None");
    }
}

TEST_F(MeasureResultCsv, NothingIsWrittenWithTheCsvBoxUnticked)
{
    add("W1", mkLineToLine, 1.5);
    view->CkBox_CSVFile->setChecked(false);
    // Having nothing to write counts as success, so a true result does not prove that a file
    // exists.
    EXPECT_TRUE(view->WriteResultCsv(false));
    EXPECT_FALSE(QFileInfo::exists(JoinPath(view->ResultFolder, view->ResultFileName)));
}

TEST_F(MeasureResultCsv, IdentifiersCannotLeaveTheResultFolderAndAnUnreadableFileIsKept)
{
    view->MeasureIDs = { "../../etc", "a/b", "M", "1", "", "" };
    view->SetMeasureIDs();
    EXPECT_EQ(view->ResultFolder, testenv::root() + "/Measure_Result/.._.._etc");
    EXPECT_EQ(view->ResultFileName, "a_b_M_1.CSV");
    // A folder where the file should be: the run reports it and changes nothing.
    ASSERT_TRUE(QDir().mkpath(JoinPath(view->ResultFolder, view->ResultFileName)));
    EXPECT_FALSE(view->WriteResultCsv(false));
    EXPECT_TRUE(QFileInfo(JoinPath(view->ResultFolder, view->ResultFileName)).isDir());
}

TEST_F(MeasureResultCsv, TheBaseNameOfThePointsFilesKeepsToItsFolder)
{
    const QString folder = testenv::root() + "/AutoProcData/Recipe 1";
    struct Case {
        const char *pattern, *point, *name;
    };
    // Colons and both kinds of slash become underscores, and one more underscore joins the two
    // names.
    const Case cases[] = {
        { "P:1", "R:2", "P_1_R_2" },
        { "../..", "x", ".._.._x" },
        { "a\\b", "c/d", "a_b_c_d" },
    };
    for (const Case& c : cases) {
        const QString base = TMeasureForm::ResultBaseName(folder, c.pattern, c.point);
        EXPECT_EQ(base, folder + "/" + c.name);
        EXPECT_EQ(QFileInfo(base).absolutePath(), folder);
    }
    // Without an automatic-processing recipe nothing is saved or loaded.
    EXPECT_EQ(view->ResultBaseName(), QString());
    EXPECT_EQ(view->SaveCalcFiles(), QString());
    EXPECT_EQ(view->SaveMatchFiles(), QString());
    EXPECT_FALSE(view->LoadCalcFiles());
}
