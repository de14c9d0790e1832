// Setting up the scan boards hands the maintenance window's pattern-matching
// setting on: with GMF matching its scan control takes the GMF acceptance.
#include <gtest/gtest.h>

#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/FormScanInfo.h"
#include "shell/main/KyrMainForm.h"

namespace maintematchingtest
{
class MainteMatching : public MainteWindowFixture
{
protected:
    // The boards' set-up makes the scan report window when there is none.
    void TearDown() override
    {
        delete FormScanInfo;
        FormScanInfo = nullptr;
        MainteWindowFixture::TearDown();
    }
};
} // namespace maintematchingtest

using maintematchingtest::MainteMatching;

TEST_F(MainteMatching, WithGMFTheBoardsSetUpGivesTheWindowsScanControlTheGMFAcceptance)
{
    testenv::writeFile(QStringLiteral("Data/GMFparam.ini"), "[GMF_PARAM]\r\nAcceptance=75\r\n");
    patternMatch(1);
    make();
    Form_KyrMain->SetupScanBoards();
    auto* scan = MainteForm->findChild<TAxScanForm*>(QStringLiteral("AxGen_Mainte"));
    ASSERT_NE(scan, nullptr) << "the boards' set-up hosts the window's scan control";
    EXPECT_DOUBLE_EQ(scan->MatchingPassLevel, 75.0);
    EXPECT_TRUE(IsVclVisible(MainteForm->PanelGMFParam));
}
