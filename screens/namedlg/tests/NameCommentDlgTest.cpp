/*
 * Checks the name dialog's OK rule and its keyboard handling. The fixture makes the global dialog
 * for each test and frees it afterwards. Modal runs use a hook in place of a real modal loop, so a
 * test can press keys while the dialog counts as open and then read its result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/namedlg/NameCommentDlg.h"

namespace
{
class NameDialog : public ::testing::Test
{
protected:
    void SetUp() override { CreateForm(NameCommentDlg); }
    void TearDown() override { FreeForms(); }
    // Sends the key to the dialog itself and not to the focused edit, so the dialog's own key
    // handling is what gets tested.
    static void press(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(NameCommentDlg, &e);
    }
    // Runs the dialog modally; `inside` acts on it while it is up.
    static int run(const std::function<void()>& inside)
    {
        // The hook shows the dialog, runs the test's actions and hands back the modal result they
        // left, which ShowModal then returns.
        testenv::dialogs().onModal = [inside](QWidget* w) {
            w->show();
            inside();
            return static_cast<TForm*>(w)->ModalResult();
        };
        return NameCommentDlg->ShowModal();
    }
};
} // namespace

TEST_F(NameDialog, OkIsPossibleExactlyWhileThereIsAName)
{
    TNameCommentDlg& d = *NameCommentDlg;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Name"));
    EXPECT_FALSE(d.CheckBox_Item->isVisibleTo(&d));
    d.show();
    EXPECT_FALSE(d.OKBtn->isEnabled());
    d.Edit_Name->setText(QStringLiteral(" ")); // one blank is a name
    EXPECT_TRUE(d.OKBtn->isEnabled());
    d.Edit_Name->clear();
    EXPECT_FALSE(d.OKBtn->isEnabled());
    d.hide();
    d.Edit_Name->setText(QStringLiteral("Depo1"));
    // Forced into the wrong state on purpose: only a fresh look at the name during showing can
    // enable the button again.
    d.OKBtn->setEnabled(false);
    d.show(); // showing looks at the name again
    EXPECT_TRUE(d.OKBtn->isEnabled());
}

TEST_F(NameDialog, EnterPressesOkOnlyWhileItIsEnabledAndEscapeAlwaysCancels)
{
    NameCommentDlg->Edit_Name->clear();
    int result = run([] {
        press(Qt::Key_Return); // nothing: OK is off
        EXPECT_EQ(NameCommentDlg->ModalResult(), mrNone);
        press(Qt::Key_Escape);
    });
    EXPECT_EQ(result, mrCancel);

    NameCommentDlg->Edit_Name->setText(QStringLiteral("Program A"));
    NameCommentDlg->Edit_Comment->setText(QStringLiteral("first try"));
    result = run([] { press(Qt::Key_Enter); });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(NameCommentDlg->Edit_Name->Text(), QStringLiteral("Program A"));
}
