/*
 * Checks the scan mode dialog on its own: who may collect debug lines, what Cancel restores, and
 * how the areas of the processing view become a bitmap and then vectors. The dialog reaches the
 * processing view through registered access functions, and the bitmap tests register a small
 * substitute there. They press the real buttons and then read the files back from the test folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/RZNEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/bvect/Bvect.h"
#include "platform/testing/TestEnv.h"
#include "processing/FormBvect.h"
#include "processing/KYRProcArea.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/scanmode/ScanModeSetDlg.h"

namespace
{
// Creates only the user data and the dialog. The conversion window is left to the test that needs
// it, because its absence is a case of its own.
class ScanModeDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        CreateForm(ScanModeSetDlg);
    }
    void TearDown() override
    {
        // The registered functions point into an object local to the test body, which is already
        // gone here; they are cleared before the forms are freed.
        SetProcessViewAccess({});
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
};
} // namespace

TEST_F(ScanModeDialog, DebugLinesReachTheMemoOnlyWhileShownToAnEngineer)
{
    TScanModeSetDlg& d = *ScanModeSetDlg;
    struct Case {
        int level;
        bool shown;
        bool kept;
    };
    // The level must be exactly 3: level 5 is refused just like level 2, and level 3 itself gets
    // nothing while the dialog is hidden.
    for (const Case& c : { Case { 3, true, true }, Case { 3, false, false }, Case { 2, true, false },
             Case { 5, true, false } }) {
        KyrSysInfo->UserLevel = static_cast<uint8_t>(c.level);
        d.setVisible(c.shown);
        // Emptied for each case, so one line means that this call was kept.
        d.Memo_ScanDebug->Clear();
        d.AddScanDebugText(QStringLiteral("L 0;T 0;W 10;H 10;"));
        EXPECT_EQ(d.Memo_ScanDebug->Lines().size() == 1, c.kept) << c.level << c.shown;
    }
}

TEST_F(ScanModeDialog, CancelPutsTheIncrementsOfTheLastShowBack)
{
    TScanModeSetDlg& d = *ScanModeSetDlg;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Property"));
    d.show();
    // One increment of each scan is changed after the show, and both must return to the 4 they had
    // then.
    d.SpinEdit_ScanIncX->setValue(9);
    d.SpinEdit_ScanIncYStretch->setValue(2);
    d.CancelBtnClick(nullptr);
    EXPECT_EQ(d.SpinEdit_ScanIncX->Value(), 4);
    EXPECT_EQ(d.SpinEdit_ScanIncYStretch->Value(), 4);
    EXPECT_FALSE(d.isVisible());
}

namespace scan_mode_dialog_test
{
// The processing view as the dialog sees it: its areas (pixel rectangles)
// and its area number.
struct ViewDouble {
    TKYRProcArea control;
    TSpinEdit processId;
    ViewDouble()
    {
        // Area numbers count from 1; the range starts at 0 so that "no area" can be set as well.
        processId.setMinValue(0);
        processId.setMaxValue(999);
        ProcessViewAccess access;
        // The functions hold this object's address, so it must stay in place and outlive their
        // use.
        access.ProcArea = [this] { return &control; };
        access.ProcessID = [this] { return &processId; };
        SetProcessViewAccess(access);
    }
    TKYRProcData* add(QRect pixels)
    {
        TKYRProcData* d = control.KYRProc()->Add();
        d->Left = pixels.left();
        // QRect's right and bottom are the last pixels inside, so an area from 10 to 19 is ten
        // pixels wide.
        d->Top = pixels.top();
        d->Right = pixels.right();
        d->Bottom = pixels.bottom();
        // Starts as loaded so that a test can see the conversion clear it.
        d->VectorLoaded = true;
        return d;
    }
};
} // namespace scan_mode_dialog_test

TEST_F(ScanModeDialog, AllDrawsTheUnionWhiteOnBlackAndConvertsItWithTheFirstArea)
{
    scan_mode_dialog_test::ViewDouble view;
    TKYRProcData* first = view.add(QRect(QPoint(10, 10), QPoint(19, 19)));
    view.add(QRect(QPoint(30, 5), QPoint(39, 14)));
    first->Param.BitmapShrink = -4;
    first->Param.Dwell = 0.5;
    KyrSysInfo->HomePath = testenv::root();
    CreateForm(Bmp2Vec);
    Bmp2Vec->RadioSurfaceScan->setItemIndex(1);
    ScanModeSetDlg->KyrBtn_ConvBMPAll->Click();

    QImage picture(testenv::root() + QStringLiteral("/BinBitmapTmp.bmp"));
    // The union runs from 10 to 39 across and from 5 to 19 down, both ends included: 30 by 15
    // pixels.
    ASSERT_EQ(picture.size(), QSize(30, 15));
    EXPECT_EQ(picture.depth(), 1);
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Positions count from the union's corner (10, 5). The first area therefore lies at x
            // 0 to 9 and y 5 to 14, the second at x 20 to 29 and y 0 to 9; the rest stays black.
            const bool white = (x < 10 && y >= 5) || (x >= 20 && y < 10);
            ASSERT_EQ(picture.pixelColor(x, y) == Qt::white, white) << x << "," << y;
        }
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join("|").toStdString();
    EXPECT_FALSE(first->VectorLoaded);
    // The first area's shrink of -4 arrives as scale 16, and its dwell of 0.5 as 500.
    EXPECT_EQ(Bmp2Vec->IeScale->Value(), 16);
    EXPECT_EQ(Bmp2Vec->IeBeamTime->Value(), 500);
    // One point a white pixel, at 16 DAC units.
    QFile vec(testenv::root() + QStringLiteral("/BinBitmapTmp.vec"));
    ASSERT_TRUE(vec.open(QIODevice::ReadOnly));
    const QByteArray data = vec.readAll();
    size_t points = 0;
    for (const bvect::Stroke& s : bvect::ReadStrokes(reinterpret_cast<const uint8_t*>(data.constData()), data.size())) {
        points += s.Points.size();
        for (const QPoint& p : s.Points)
            EXPECT_EQ((p.x() + 32768) % 16, 0);
    }
    // Two areas of 10 by 10 pixels give 200 points; the black ones add none.
    EXPECT_EQ(points, 200u);
}

TEST_F(ScanModeDialog, OneDrawsTheCurrentAreaWholeAndNothingForNoArea)
{
    scan_mode_dialog_test::ViewDouble view;
    view.add(QRect(QPoint(10, 10), QPoint(19, 19)));
    TKYRProcData* second = view.add(QRect(QPoint(30, 5), QPoint(33, 6)));
    KyrSysInfo->HomePath = testenv::root();
    const QString file = testenv::root() + QStringLiteral("/BinBitmapTmp.bmp");
    // 0 names no area and 3 lies past the two that exist: neither a file nor a message may appear.
    for (const int n : { 0, 3 }) {
        view.processId.setValue(n);
        ScanModeSetDlg->KyrBtn_ConvBMPOne->Click();
        EXPECT_FALSE(QFile::exists(file)) << n;
        EXPECT_TRUE(testenv::dialogs().requests.empty()) << n;
    }
    // Without the conversion window the conversion fails, and says so.
    view.processId.setValue(2);
    ScanModeSetDlg->KyrBtn_ConvBMPOne->Click();
    const QImage picture(file);
    // Columns 30 to 33 and rows 5 to 6 make 4 by 2 pixels, white throughout because the picture is
    // just this area.
    ASSERT_EQ(picture.size(), QSize(4, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(picture.pixelColor(x, y), QColor(Qt::white));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Fail to convert Bitmap to Vector !!") });
    // The flag is cleared even though the conversion failed.
    EXPECT_FALSE(second->VectorLoaded);
}

TEST_F(ScanModeDialog, TheFirstShowSetsTheStretchRangeOfTheBoardAndCancelKeepsTheChecks)
{
    TScanModeSetDlg& d = *ScanModeSetDlg;
    d.show();
    EXPECT_EQ(d.SpinEdit_ScanIncXStretch->maximum(), 80);
    d.SpinEdit_ScanIncXStretch->setValue(64);
    // 64 is kept unclipped because it lies below the maximum of 80.
    EXPECT_EQ(d.SpinEdit_ScanIncXStretch->Value(), 64);
    d.OKBtnClick(nullptr);
    // This show takes the 64 as the value to go back to, so the Cancel below undoes only the 8.
    d.show();
    d.SpinEdit_ScanIncX->setValue(8);
    d.CheckBox_Manual->setChecked(true);
    d.CancelBtnClick(nullptr);
    EXPECT_EQ(d.SpinEdit_ScanIncX->Value(), 4);
    EXPECT_EQ(d.SpinEdit_ScanIncXStretch->Value(), 64) << "kept from the last show";
    // Cancel covers the four increments; the check boxes keep what was set.
    EXPECT_TRUE(d.CheckBox_Manual->Checked());
}
