// What other areas read of the linkage window's fine alignment through its
// small header, and the "Next" button they enable.
#include <gtest/gtest.h>

#include <optional>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/LinkageWindow.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/window/LinkageForm.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
class LinkageWindowCalls : public ::testing::Test
{
protected:
    // The world sits in an optional so that a test can tear it down early; resetting it again in
    // TearDown then does nothing.
    void SetUp() override { world.emplace(); }
    void TearDown() override { world.reset(); }
    static TFormLinkageApp& app() { return *FormLinkageApp; }
    std::optional<linkagestagefixture::LinkageStageWorld> world;
};
} // namespace

TEST_F(LinkageWindowCalls, TheFineAlignmentCountsAsStartedByEitherButtonOrByTheAutomaticOneAlone)
{
    // The automatic button alone answers both questions with yes, while the manual one alone
    // counts as started but not as started automatically.
    const struct {
        bool manual, automatic;
        bool started, startedAutomatically;
    } cases[] = { { false, false, false, false }, { true, false, true, false }, { false, true, true, true },
        { true, true, true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.manual << c.automatic);
        app().BtnFineStartManu->setDown(c.manual);
        app().BtnFineStartAuto->setDown(c.automatic);
        EXPECT_EQ(LinkageFineAlignmentStarted(), c.started);
        EXPECT_EQ(LinkageFineAlignmentStarted(true), c.startedAutomatically);
    }
    for (bool on : { false, true }) {
        EnableLinkageFineNext(on);
        EXPECT_EQ(app().BtnFineNext->isEnabled(), on);
    }
}

TEST_F(LinkageWindowCalls, WithoutTheWindowNoAlignmentIsStarted)
{
    // Ending the world here takes the window with it, so the calls below meet a null
    // FormLinkageApp and must cope with that.
    world.reset();
    ASSERT_EQ(FormLinkageApp, nullptr);
    EXPECT_FALSE(LinkageFineAlignmentStarted());
    // There is nothing to check afterwards: the call passes by returning without a window to act
    // on.
    EnableLinkageFineNext(true);
}

TEST_F(LinkageWindowCalls, TheReferenceOffsetIsReadAsTyped)
{
    app().EditRefOffsetX->setText(QStringLiteral(" 1.5"));
    app().EditRefOffsetY->setText(QStringLiteral("-0.25 "));
    // The blanks around the numbers come back too, so trimming and converting are left to the
    // caller.
    const LinkageRefOffsetTexts typed = LinkageRefOffsetText();
    EXPECT_EQ(typed.x, QStringLiteral(" 1.5"));
    EXPECT_EQ(typed.y, QStringLiteral("-0.25 "));
    world.reset();
    EXPECT_TRUE(LinkageRefOffsetText().x.isEmpty());
}
