// The service window's probe-current check: the window exists only with
// "PICOAMMETER" installed, and the "Picoammeter" button shows it.
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "maintenance/utility/TestPicoammeter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/picoammeter/AxPicoammeter.h"
#include "platform/vcl/Buttons.h"

class ServicePicoammeter : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        KyrOption = new TOption(home);
    }
    void TearDown() override
    {
        // Without the option there is no such window and the pointer is null, which delete
        // accepts.
        delete Form_Picoammeter;
        delete KyrOption;
        KyrOption = nullptr;
        ServiceWindowTest::TearDown();
    }
};

TEST_F(ServicePicoammeter, TheWindowIsMadeOnlyWithTheOptionAndTheButtonShowsIt)
{
    // The round without the option comes first. The window made in the second round is deleted
    // only in TearDown, and its pointer would spoil a later check for null.
    for (const bool installed : { false, true }) {
        KyrOption->SetOption(QStringLiteral("PICOAMMETER"), installed);
        // The option is looked at when the window is created, so each round needs a new one.
        TForm_Service& s = makeService();
        EXPECT_EQ(Form_Picoammeter != nullptr, installed);
        EXPECT_EQ(s.KyrBtn_PicoShow->isEnabled(), installed);
        // Pressed in both rounds: without the window the handler must do nothing and not fail.
        s.KyrBtn_PicoShowClick(s.KyrBtn_PicoShow);
        if (installed) {
            EXPECT_TRUE(Form_Picoammeter->isVisible());
            EXPECT_EQ(Form_Picoammeter->windowTitle(), QStringLiteral("Check Probe Current"));
            // The window's creation chose model 6485 at its address.
            EXPECT_EQ(Form_Picoammeter->AxPicoAmmeter->Address(), 14);
        }
        delete Form_Service;
        // Cleared so that TearDown does not delete the same window twice.
        Form_Service = nullptr;
    }
}
