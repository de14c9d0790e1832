#include <gtest/gtest.h>

#include "foundation/config/KyrSysInfo.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/scanmode/ScanModeSetDlg.h"

namespace
{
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
    for (const Case& c : { Case { 3, true, true }, Case { 3, false, false }, Case { 2, true, false },
             Case { 5, true, false } }) {
        KyrSysInfo->UserLevel = static_cast<uint8_t>(c.level);
        d.setVisible(c.shown);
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
    d.SpinEdit_ScanIncX->setValue(9);
    d.SpinEdit_ScanIncYStretch->setValue(2);
    d.CancelBtnClick(nullptr);
    EXPECT_EQ(d.SpinEdit_ScanIncX->Value(), 4);
    EXPECT_EQ(d.SpinEdit_ScanIncYStretch->Value(), 4);
    EXPECT_FALSE(d.isVisible());
}
