/*
 * Drives TFormMeasCorrect through its grid and checks the straight-line fit it computes from
 * measured lengths in column 0 and standard lengths in column 1. The fixture makes a new form for
 * each test and points it at the test folder; fill writes one column, and the first test compares
 * offset, gain and formula text. The second saves the table, then follows Active through unsaved
 * edits, the question on closing, the calibration tick and a second form that reloads the file.
 */
#include <gtest/gtest.h>

#include "measure/MeasureCorrectDlg.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

namespace
{

class MeasureCorrectTest : public ::testing::Test
{
protected:
    TFormMeasCorrect form;
    void SetUp() override { form.SetDataFolder(testenv::root()); }
    void fill(int col, std::initializer_list<const char*> cells)
    {
        // Row 0 is left alone, so the first text lands in row 1. Rows past the end of the list
        // keep what they had; a shorter list does not clear a longer one.
        int r = 1;
        for (const char* c : cells)
            form.StrGCorrect->setCells(col, r++, QString::fromLatin1(c));
    }
};

} // namespace

TEST_F(MeasureCorrectTest, TheFitOfEachAxisAndItsFormula)
{
    struct Case {
        std::initializer_list<const char*> measured, standard;
        double offset, gain;
        const char* formula;
    };
    // With two pairs the line runs through both: (20.22 - 10.095) / (20 - 10) = 1.0125, and 10.095
    // - 10 * 1.0125 = -0.03. A single pair fixes only the gain, 10.5 / 10 = 1.05, with offset 0.
    const Case cases[] = {
        { {}, {}, 0, 1, "X(Result) = 1.0000 X + 0.0000" },
        { { "10" }, { "10.5" }, 0, 1.05, "X(Result) = 1.0500 X + 0.0000" },
        // A single pair measured as 0 defines no gain.
        { { "0" }, { "10.5" }, 0, 1, "X(Result) = 1.0000 X + 0.0000" },
        { { "10", "20" }, { "10.095", "20.22" }, -0.03, 1.0125, "X(Result) = 1.0125 X - 0.0300" },
        // Rows without both numbers drop out.
        { { "10", "5", "abc", "20" }, { "10.095", "", "7", "20.22" }, -0.03, 1.0125, "X(Result) = 1.0125 X - 0.0300" },
        // Two pairs at the same measured length give no line.
        { { "10", "10" }, { "11", "12" }, 0, 1, "X(Result) = 1.0000 X + 0.0000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        for (int col = 0; col < 4; ++col)
            for (int r = 1; r <= 10; ++r)
                form.StrGCorrect->setCells(col, r, QString());
        fill(0, c.measured);
        fill(1, c.standard);
        const TMeasCorrection k = form.ComputeCorrection();
        EXPECT_NEAR(k.OffsetX, c.offset, 1e-9);
        EXPECT_NEAR(k.GainX, c.gain, 1e-9);
        EXPECT_EQ(k.GainY, 1.0);
        EXPECT_EQ(form.EdCorrectCoefficientX->text(), QString::fromLatin1(c.formula));
    }
    // The dropped rows are gone and the rest moved up.
    EXPECT_EQ(form.StrGCorrect->Cells(0, 2), QStringLiteral("10"));
    EXPECT_EQ(form.StrGCorrect->Cells(1, 2), QStringLiteral("12"));
    EXPECT_EQ(form.StrGCorrect->Cells(0, 3), QString());
}

TEST_F(MeasureCorrectTest, SavingLoadingAndClosingWithoutSaving)
{
    fill(0, { "10" });
    fill(1, { "10.5" });
    form.KyrBtnSaveClick(nullptr);
    EXPECT_DOUBLE_EQ(form.Active.GainX, 1.05);
    const QByteArray file = testenv::readFile(form.FileName());
    EXPECT_TRUE(file.contains("[Value]"));
    EXPECT_TRUE(file.contains("0=10\r\n") || file.contains("0=10\n"));
    EXPECT_TRUE(file.contains("10=10.5"));

    // A change that leaves the coefficients as they were closes without asking.
    fill(0, { "10.0" });
    EXPECT_TRUE(form.ConfirmClose());
    EXPECT_TRUE(testenv::dialogs().requests.empty());

    // A real change asks; No keeps the window, Yes brings back the file's table.
    fill(1, { "11" });
    // 11 / 10 gives a gain of 1.1 against the saved 1.05, so the question comes. The answer has to
    // be queued before ConfirmClose asks for it.
    testenv::dialogs().answer(mrNo);
    EXPECT_FALSE(form.ConfirmClose());
    ASSERT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Calibration is not saved.  Really quit?") });
    testenv::dialogs().answer(mrYes);
    EXPECT_TRUE(form.ConfirmClose());
    EXPECT_EQ(form.StrGCorrect->Cells(1, 1), QStringLiteral("10.5"));
    EXPECT_DOUBLE_EQ(form.Active.GainX, 1.05);

    // Unticked, the measurement is uncorrected.
    form.CBCalibration->setChecked(false);
    form.CBCalibrationClick(nullptr);
    EXPECT_EQ(form.Active, TMeasCorrection {});
    form.CBCalibration->setChecked(true);
    form.CBCalibrationClick(nullptr);
    EXPECT_DOUBLE_EQ(form.Active.GainX, 1.05);

    TFormMeasCorrect again;
    again.SetDataFolder(testenv::root());
    // Reading the table and computing from it are separate steps: LoadTable fills the grid, then
    // ApplyCorrection sets Active.
    again.LoadTable();
    again.ApplyCorrection();
    EXPECT_DOUBLE_EQ(again.Active.GainX, 1.05);
}
