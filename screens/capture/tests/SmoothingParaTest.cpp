/*
 * Checks the smoothing form and the picture functions driven by it. The tests set a level, which
 * sizes the kernel grid, change cells with synthetic mouse presses, and compare the resulting
 * kernel or the filtered picture. The fixture creates the system information and both forms anew
 * for each test, and the on/off switch reaches the code through an ini file in the home path.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/capture/FormSmothingPara.h"

namespace
{

QImage Ramp(int w, int h)
{
    QImage p(w, h, QImage::Format_Grayscale8);
    // The mask wraps at 256: x = 36, y = 2 gives 258, stored as 2. A symmetric box mean leaves an
    // even slope unchanged, so these jumps give smoothing something to alter.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 3) & 0xFF);
    return p;
}

} // namespace

class SmoothingPara : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        CreateForm(FormSmothingPara);
        // The switch is the auto execution window's parameter.
        CreateForm(FormAutoProc);
    }
    void TearDown() override
    {
        // The forms go first, while the system information they were created under still exists.
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
    }
    static void setPreSmoothing(bool on)
    {
        IniFile ini(QDir(KyrSysInfo->GetHomePath()).filePath("AutoProcPara.ini"));
        ASSERT_TRUE(ini.WriteString("Auto Exec Option", "Pre-Smoothing", on ? "1" : "0"));
    }
    static void level(const char* n)
    {
        FormSmothingPara->SmoothingLevel->setText(n);
        FormSmothingPara->SmoothingLevelChange(nullptr);
    }
    static void click(int col, int row, Qt::MouseButton button)
    {
        TStringGrid* g = FormSmothingPara->SmoothingPara;
        const QPoint p(g->columnViewportPosition(col) + 2, g->rowViewportPosition(row) + 2);
        QMouseEvent press(QEvent::MouseButtonPress, p, g->viewport()->mapToGlobal(p), button, button, Qt::NoModifier);
        // Delivery is synchronous, so the cell already has its new value when this returns.
        QCoreApplication::sendEvent(g->viewport(), &press);
    }
};

TEST_F(SmoothingPara, EveryRunStartsWithTheFiveByFiveBoxAndALevelGivesItsBox)
{
    EXPECT_EQ(FormSmothingPara->SmoothingLevel->Text(), "5");
    EXPECT_EQ(FormSmothingPara->Kernel(), std::vector<int32_t>(25, 1));
    level("9");
    EXPECT_EQ(FormSmothingPara->SmoothingPara->ColCount(), 9);
    // (180 - 9) / 9 - 1 is 18 pixels per column.
    EXPECT_EQ(FormSmothingPara->SmoothingPara->DefaultColWidth(), (180 - 9) / 9 - 1);
    EXPECT_EQ(FormSmothingPara->Kernel(), std::vector<int32_t>(81, 1));
}

TEST_F(SmoothingPara, TheLeftButtonAddsOneToACellAndTheRightButtonTakesOne)
{
    level("3");
    click(1, 1, Qt::RightButton);
    click(1, 1, Qt::RightButton);
    EXPECT_EQ(FormSmothingPara->SmoothingPara->Cells(1, 1), "-1");
    click(0, 2, Qt::LeftButton);
    FormSmothingPara->SmoothingPara->setCells(2, 0, "");
    // The kernel is read row by row, while Cells takes column first. The emptied cell (2, 0) is
    // therefore the third value and counts as 0.
    EXPECT_EQ(FormSmothingPara->Kernel(), std::vector<int32_t>({ 1, 1, 0, 1, -1, 1, 2, 1, 1 }));
    click(2, 0, Qt::MiddleButton);
    EXPECT_EQ(FormSmothingPara->SmoothingPara->Cells(2, 0), "");
}

TEST_F(SmoothingPara, PreSmoothingCutsTheBorderAndRefusesAKernelLargerThanThePicture)
{
    level("3");
    QImage p = Ramp(100, 80);
    ASSERT_TRUE(PreSmoothBitmap(p));
    // Each side loses kernel - 1 pixels: 100 - 2 and 80 - 2.
    EXPECT_EQ(p.size(), QSize(98, 78));

    level("9");
    QImage flat = Ramp(100, 9);
    // A height equal to the kernel is refused, whereas a width equal to it is accepted below.
    EXPECT_FALSE(PreSmoothBitmap(flat));
    EXPECT_EQ(flat.size(), QSize(100, 9));
    QImage narrow = Ramp(8, 100);
    EXPECT_FALSE(PreSmoothBitmap(narrow)) << "no negative width";
    EXPECT_EQ(narrow.size(), QSize(8, 100));
    QImage column = Ramp(9, 100);
    ASSERT_TRUE(PreSmoothBitmap(column)) << "a picture as wide as the kernel keeps one column";
    EXPECT_EQ(column.size(), QSize(1, 92));
}

TEST_F(SmoothingPara, WithPreSmoothingOffPicturesAreLeftAndRegionsCopied)
{
    setPreSmoothing(false);
    level("3");
    QImage p = Ramp(100, 80);
    const QImage before = p;
    EXPECT_FALSE(PreSmoothBitmap(p));
    EXPECT_EQ(p, before);

    QImage dest;
    ConvolveWithKernel(before, 10, 10, dest, 20, 20);
    ASSERT_EQ(dest.size(), QSize(20, 20));
    // The region starts at (10, 10), so its last pixel (19, 19) comes from (29, 29).
    EXPECT_EQ(dest.pixelColor(0, 0), before.pixelColor(10, 10));
    EXPECT_EQ(dest.pixelColor(19, 19), before.pixelColor(29, 29));

    // The forms stay open, so the new setting has to take effect on the next call.
    setPreSmoothing(true);
    QImage smoothed;
    ConvolveWithKernel(before, 10, 10, smoothed, 20, 20);
    EXPECT_NE(smoothed, dest);
}
