// The tool windows that have no Close or Cancel button of their own close
// with Escape and with their close box, and asking them to go asks nothing.

#include <gtest/gtest.h>

#include "linkage/FormMoveByWaferCoordinates.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "screens/store/ImageIndexForm.h"
#include "shell/startup/MainBlock.h"
#include "shell/startup/tests/StartupTestFixture.h"
#include "stage/StageControl.h"

TEST_F(StartupTest, EachToolWindowWithoutACloseButtonClosesWithEscapeOrItsCloseBoxAndAsksNothing)
{
    CreateApplicationWindows({});
    const struct {
        const char* caption;
        TForm* window;
        const char* control;  // where the operator's focus is when Escape comes
    } windows[] = {
        { "Stage Controller", FormStageControl, "CbBox_Yaddr" },
        { "Move stage by the wafer coordinates", FormMoveByWaferCoordinates, "EditX" },
        { "Image Index", FormImageIndex, "BtnSave" },
    };
    for (const auto& w : windows) {
        ASSERT_NE(w.window, nullptr) << w.caption;
        EXPECT_EQ(w.window->windowTitle(), QLatin1String(w.caption));
        const Qt::WindowFlags flags = w.window->windowFlags();
        EXPECT_TRUE(!flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowCloseButtonHint))
            << w.caption << ": no close box";

        for (const bool byKey : { true, false }) {
            w.window->Show();
            ASSERT_TRUE(w.window->isVisible()) << w.caption;
            const QRect at = w.window->geometry();
            testenv::dialogs().clear();
            if (byKey)
                userinput::Key(userinput::Get(w.window, QLatin1String(w.control)), Qt::Key_Escape);
            else
                w.window->close();  // what its close box does
            EXPECT_FALSE(w.window->isVisible()) << w.caption << (byKey ? ", Escape" : ", close box");
            EXPECT_TRUE(testenv::dialogs().requests.empty()) << w.caption << ": "
                                                             << testenv::dialogs().texts().join('|').toStdString();
            // Shown again, it stands where it stood.
            w.window->Show();
            EXPECT_EQ(w.window->geometry(), at) << w.caption;
            w.window->Hide();
        }
    }
}
