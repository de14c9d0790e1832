/*
 * Drives the short message windows and input dialogs as an operator would, on a test clock and
 * with recorded dialogs in place of real waiting. CreateForm fills the global pointer of each
 * window, and a test clears that pointer again before it ends. For a modal showing, the test first
 * installs an onModal function, which ShowModal then runs: runFor lets time pass, typeAndOK fills
 * in the user entry. Windows shown without ShowModal are driven by advancing the clock directly.
 */
#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMouseEvent>

#include "foundation/controls/InputDialogs.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/MainLink.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/config/PasswordHash.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/db/Table.h"
#include "platform/testing/RaiseOrder.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/StdCtrls.h"

namespace
{

using MessageWindowsTest = ConfigurationTest;

// Shows the window as the modal service would and lets time pass until it ends.
std::function<int(QWidget*)> runFor(int64_t ms, std::function<void(QWidget*)> during = {})
{
    return [ms, during](QWidget* w) {
        // A result left from an earlier showing would end the loop below before it began.
        w->setProperty("ModalResult", 0);
        w->show();
        if (during)
            during(w);
        // Time moves in steps of 100 ms and stops as soon as a result is set, so the clock then
        // shows when the window ended, to within one step.
        for (int64_t t = 0; t < ms && w->property("ModalResult").toInt() == mrNone; t += 100)
            testenv::clock().advance(100);
        const int r = w->property("ModalResult").toInt();
        w->hide();
        // A window that set no result within the time counts as cancelled, so expecting mrOk also
        // proves that it ended by itself.
        return r == mrNone ? int(mrCancel) : r;
    };
}

} // namespace

TEST_F(MessageWindowsTest, ATimedMessageShownModallyEndsByItselfOrOnCancel)
{
    CreateForm(Form_TimeWaitMessage);
    Form_TimeWaitMessage->SetMessage("Gas Valve Opening ...");
    Form_TimeWaitMessage->SetWaitTime(3);
    // The limit of 10 s is well above the 3 s wait: the 3000 ms measured below come from the
    // window and not from the limit.
    testenv::dialogs().onModal = runFor(10000);
    const int64_t start = GetTickCount();
    EXPECT_EQ(Form_TimeWaitMessage->ShowModal(), mrOk);
    EXPECT_EQ(GetTickCount() - start, 3000);
    EXPECT_EQ(Form_TimeWaitMessage->Label_Message->Caption(), "Gas Valve Opening ...");

    Form_TimeWaitMessage->SetCancelVisible(true);
    // The click comes before any time passes, so the cancel cannot be confused with the end of the
    // wait.
    testenv::dialogs().onModal = runFor(10000, [](QWidget*) { Form_TimeWaitMessage->Btn_Cancel->Click(); });
    EXPECT_EQ(Form_TimeWaitMessage->ShowModal(), mrCancel);
    Form_TimeWaitMessage->Free();
    Form_TimeWaitMessage = nullptr;
}

TEST_F(MessageWindowsTest, ATimedMessageShownWhileTheCallerWorksStaysUntilClosed)
{
    CreateForm(Form_TimeWaitMessage);
    Form_TimeWaitMessage->SetWaitTime(1);
    Form_TimeWaitMessage->Show();
    // Five times the wait time passes. The wait ends a modal showing only; this one lasts until
    // Close, which also stops the timer.
    testenv::clock().advance(5000);
    EXPECT_TRUE(Form_TimeWaitMessage->isVisible());
    Form_TimeWaitMessage->Close();
    EXPECT_FALSE(Form_TimeWaitMessage->Timer_WaitCheck->enabled());
    Form_TimeWaitMessage->Free();
    Form_TimeWaitMessage = nullptr;
}

TEST_F(MessageWindowsTest, AFlashMessageIsNeverReplacedAndHidesAfterItsOwnTime)
{
    CreateForm(FormShowMessage);
    FormShowMessage->ShowText("Vacuum Ready");
    EXPECT_EQ(FormShowMessage->KyrLabelMessage->FontColor(), clYellow);
    testenv::clock().advance(1000);
    // Comes while the first text is still up, so it is ignored along with its 10 s. Had it been
    // taken, the window would still be visible after the next second.
    FormShowMessage->ShowTextEx("Beam Off", 1, 10);
    EXPECT_EQ(FormShowMessage->KyrLabelMessage->Caption(), "Vacuum Ready");
    testenv::clock().advance(1000);
    EXPECT_FALSE(FormShowMessage->isVisible());

    const struct {
        int kind;
        TColor colour;
    } kinds[] = { { 1, clRed }, { 2, clLime }, { 3, clYellow }, { 7, clWhite } };
    // Kinds 1 to 3 have their own colours, and 7 stands for a number without one, which gives
    // white. Each message has to be gone before the next, or the next would be ignored.
    for (const auto& k : kinds) {
        FormShowMessage->ShowTextEx("x", static_cast<uint8_t>(k.kind), 1);
        EXPECT_EQ(FormShowMessage->KyrLabelMessage->FontColor(), k.colour) << k.kind;
        testenv::clock().advance(1000);
        EXPECT_FALSE(FormShowMessage->isVisible());
    }
    FormShowMessage->Free();
    FormShowMessage = nullptr;
}

TEST_F(MessageWindowsTest, EachShortMessageOpensCentredOnTheScreenInFrontOfTheWindowInFront)
{
    CreateForm(FormShowMessage);
    CreateForm(FormWaitMessage);
    CreateForm(Form_TimeWaitMessage);
    // A window that stays on top stands in front, at the screen's corner.
    TForm front;
    front.setStayOnTop(true);
    front.setGeometry(0, 0, 400, 300);
    front.Show();
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    // The windows are listed with their own ways of showing, because the flash and the busy
    // message are opened through calls that do more than Show.
    const struct {
        const char* name;
        TForm* window;
        std::function<void()> show;
    } messages[] = {
        { "flash", FormShowMessage, [] { FormShowMessage->ShowText("Stage Limit Over !"); } },
        { "busy", FormWaitMessage, [] { ShowWaitMessage(true); } },
        { "timed", Form_TimeWaitMessage, [] { Form_TimeWaitMessage->Show(); } },
    };
    for (const auto& m : messages) {
        // Each time somewhere else at first, as a message left elsewhere would be.
        m.window->move(0, 0);
        // Brings the other window to the front again before each message, so that each has to get
        // past it on its own.
        front.raise();
        RaiseOrder order;
        m.show();
        ASSERT_TRUE(m.window->isVisible()) << m.name;
        EXPECT_EQ(order.top(), m.window) << m.name;
        // Within the width of a window frame, which is not known before the
        // first showing.
        EXPECT_LE((m.window->frameGeometry().center() - centre).manhattanLength(), 8) << m.name;
        // Hidden before the next turn, so that no earlier message stands in front of the one under
        // test.
        m.window->Hide();
    }
    // Each global goes back to null as its window goes.
    for (const auto& m : messages)
        m.window->Free();
}

TEST_F(MessageWindowsTest, TheBusyRequestAlternatesLargeYellowAndItsOwnLook)
{
    CreateForm(FormWaitMessage);
    // Size and place are read before the first blink, as the blink changes both.
    const int size = FontSize(FormWaitMessage->LabelRequest->font());
    const int top = FormWaitMessage->LabelRequest->Top();
    FormWaitMessage->Show();
    testenv::clock().advance(300);
    EXPECT_EQ(FormWaitMessage->LabelRequest->FontColor(), clYellow);
    EXPECT_EQ(FontSize(FormWaitMessage->LabelRequest->font()), 23);
    // The label moves up by half of what it grows, which keeps the text centred on the same line:
    // a size of 15 would move it by (23 - 15) / 2 = 4.
    EXPECT_EQ(FormWaitMessage->LabelRequest->Top(), top - (23 - size) / 2);
    // The first change comes after 300 ms, the later ones every 600 ms.
    EXPECT_EQ(FormWaitMessage->BlinkCaption->interval(), 600);
    testenv::clock().advance(600);
    EXPECT_EQ(FormWaitMessage->LabelRequest->FontColor(), clBlack);
    EXPECT_EQ(FormWaitMessage->LabelRequest->Top(), top);
    QMouseEvent dbl(
        QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A double click on the window dismisses it, and the blinking has to stop with it.
    QApplication::sendEvent(FormWaitMessage, &dbl);
    EXPECT_FALSE(FormWaitMessage->isVisible());
    EXPECT_FALSE(FormWaitMessage->BlinkCaption->enabled());
    FormWaitMessage->Free();
    FormWaitMessage = nullptr;
}

namespace
{

// Stands in for the link to the main program. Commands are written down as text in the order they
// arrive, so a test can compare the whole sequence at once; the two queries give fixed answers and
// leave no entry.
struct MessageWindowLink : TMainLinkCalls {
    QStringList calls;
    void SetVirtualHardware(bool on) override { calls << QString("SetVirtualHardware(%1)").arg(on); }
    void SetConnect(bool on) override { calls << QString("SetConnect(%1)").arg(on); }
    void QuitServer() override { calls << "QuitServer"; }
    uint8_t GetStageType() override { return 1; }
    QString GetIpAddress() override { return "192.168.0.10"; }
    void SetIpAddress(const QString& a) override { calls << "SetIpAddress(" + a + ")"; }
};

} // namespace

TEST_F(MessageWindowsTest, RetrySendsAValidAddressAndReconnectsCancelDropsTheAttempt)
{
    MessageWindowLink link;
    SetMainLink(&link);
    CreateForm(StartupForm);
    CreateForm(IpAdrsSetupForm);
    EXPECT_EQ(IpAdrsSetupForm->pos(), QPoint(50, 50));
    IpAdrsSetupForm->Show();
    // Wrong in two ways: a part above 255 and further text after the address. Nothing may reach
    // the link, the operator gets one message, and the window stays open for a correction.
    IpAdrsSetupForm->IpAdrs->setText("192.168.0.300; reboot");
    IpAdrsSetupForm->BtnRetry->Click();
    EXPECT_TRUE(link.calls.isEmpty());
    EXPECT_TRUE(IpAdrsSetupForm->isVisible());
    EXPECT_EQ(testenv::dialogs().requests.size(), 1u);

    // Spaces around a valid address are removed before it is sent.
    IpAdrsSetupForm->IpAdrs->setText(" 192.168.0.31 ");
    IpAdrsSetupForm->BtnRetry->Click();
    // The order matters: the address has to be set before the connection is tried with it.
    EXPECT_EQ(link.calls, (QStringList { "SetIpAddress(192.168.0.31)", "SetConnect(1)" }));
    EXPECT_TRUE(StartupForm->ConnectPending);
    EXPECT_FALSE(IpAdrsSetupForm->isVisible());

    IpAdrsSetupForm->Show();
    IpAdrsSetupForm->BtnCancel->Click();
    // Retry left the attempt pending, so this shows that Cancel withdraws it.
    EXPECT_FALSE(StartupForm->ConnectPending);
    EXPECT_FALSE(IpAdrsSetupForm->isVisible());
    // The link lives on this test's stack and must not stay registered after it.
    SetMainLink(nullptr);
    IpAdrsSetupForm = nullptr;
}

TEST_F(MessageWindowsTest, EnterInTheProbeCurrentMovesOnAndAValueOutsideItsRangeIsRefusedByName)
{
    CreateForm(ProbeCurrentInputDlg);
    ProbeCurrentInputDlg->Show();
    // Keyboard focus works only in an active window, and the edit needs it for the Enter key.
    QApplication::setActiveWindow(ProbeCurrentInputDlg);
    TNumEdit* edit = ProbeCurrentInputDlg->NumEdit_ProbeCurrent;
    EXPECT_EQ(edit->Text(), "  1.00");
    edit->setFocus();
    edit->setText("20");
    // Text set from code clears the edit's modified flag, so the flag is set by hand to make the
    // 20 count as typed.
    edit->setModified(true);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(edit, &enter)); // taken by the dialog, which moves the focus on
    // 20 lies above the limit of 10. It is refused and the former value returns; it is not cut
    // down to 10, a value the operator did not enter.
    EXPECT_DOUBLE_EQ(edit->DoubleValue(), 1.0) << "never made the limit";
    EXPECT_EQ(edit->Text(), "  1.00");
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Probe Current (pA): '20' is not a number from 0.1 to 10." });
    EXPECT_GE(testenv::dialogs().beeps, 1);
    ProbeCurrentInputDlg = nullptr;
}

namespace
{

// Prepares the main form and the user entry dialog for each test on top of the configuration
// fixture.
class UserEntryTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        CreateForm(Form_KyrMain);
        CreateForm(FormUserEntryDlg);
    }
    void TearDown() override
    {
        FormUserEntryDlg = nullptr;
        // Created by one test only, but cleared here for all of them, so that the pointer does not
        // carry over into the next test.
        MainteForm = nullptr;
        ConfigurationTest::TearDown();
    }
    // The operator types the entries and presses OK.
    static std::function<int(QWidget*)> typeAndOK(QString name, QString pass1, QString pass2)
    {
        // Captures by value, because the function runs later, inside ShowModal, when the arguments
        // are gone.
        return [=](QWidget* w) {
            w->setProperty("ModalResult", 0);
            w->show();
            // A null name leaves the field as the dialog filled it, while an empty one clears it.
            // The editing test depends on the first, the missing name case on the second.
            if (!name.isNull())
                FormUserEntryDlg->EditUserName->setText(name);
            FormUserEntryDlg->MaskEditPass1->setText(pass1);
            FormUserEntryDlg->MaskEditPass2->setText(pass2);
            FormUserEntryDlg->OKBtn->Click();
            const int r = w->property("ModalResult").toInt();
            w->hide();
            // If OK was refused there is no result yet, and that is reported as mrCancel.
            return r == mrNone ? int(mrCancel) : r;
        };
    }
};

} // namespace

TEST_F(UserEntryTest, EmptyPasswordsTakeTheDefaultWordFromItsSetting)
{
    testenv::dialogs().onModal = typeAndOK("alice", "", "");
    EXPECT_EQ(FormUserEntryDlg->ShowModal(), mrOk);
    EXPECT_EQ(FormUserEntryDlg->MaskEditPass1->Text(), "Gulm");
    EXPECT_EQ(FormUserEntryDlg->UserLevel, 1);
    EXPECT_TRUE(VerifyPassword(FormUserEntryDlg->PasswordHash(), "Gulm"));

    // Changed between two showings of the same dialog, to prove that the word is read again each
    // time and not kept from the first.
    IniFile(QDir(testenv::root()).filePath("Data/AccessCtrl.ini"))
        .WriteString("USER_ENTRY", "DefaultPassword", "site-word");
    FormUserEntryDlg->RadioGroupOpeMode->setItemIndex(0);
    EXPECT_EQ(FormUserEntryDlg->ShowModal(), mrOk);
    EXPECT_EQ(FormUserEntryDlg->MaskEditPass1->Text(), "site-word");
    // The first choice in the group means level 2 and the second level 1.
    EXPECT_EQ(FormUserEntryDlg->UserLevel, 2);
}

TEST_F(UserEntryTest, MismatchedPasswordsOrAMissingNameKeepTheDialogOpen)
{
    const struct {
        const char* name;
        const char* p1;
        const char* p2;
        const char* warning;
    } cases[] = {
        { "alice", "abcd", "abce", "Different Password! Please Retry Enter Password." },
        { "alice", "abcd", "abc", "Different Password! Please Retry Enter Password." },
        { "", "abcd", "abcd", "None Entry Name! Please Retry Enter Entry Name." },
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the count of requests below covers this showing alone.
        testenv::dialogs().clear();
        testenv::dialogs().onModal = typeAndOK(c.name, c.p1, c.p2);
        // mrCancel comes from typeAndOK, not from the dialog: OK set no result, so the dialog
        // would have stayed open.
        EXPECT_EQ(FormUserEntryDlg->ShowModal(), mrCancel) << c.name << c.p1 << c.p2;
        ASSERT_EQ(testenv::dialogs().requests.size(), 2u);
        EXPECT_EQ(testenv::dialogs().requests[1].text, c.warning);
        EXPECT_EQ(testenv::dialogs().requests[1].caption, "Warning");
    }
}

TEST_F(UserEntryTest, EditingAUserStoresAHashAndNeverShowsThePasswordBack)
{
    Table users(QDir(testenv::root()).filePath("Data/DBase/Users.db"));
    users.FieldDefs().Add("UserName", TFieldType::ftString, 32);
    users.FieldDefs().Add("Password", TFieldType::ftString, 200);
    users.FieldDefs().Add("UserLevel", TFieldType::ftInteger);
    users.CreateTable();
    users.Open();
    const QString oldHash = HashPassword("secret");
    users.AppendRecord({ "bob", oldHash, 1 });
    // The dialog edits the record the table stands on, so the cursor has to be on the new one.
    users.First();
    CreateForm(MainteForm);
    MainteForm->UserTable = &users;

    // Starts as something other than empty, so that the empty text expected below also proves that
    // the dialog was shown.
    QString shownPassword = "?";
    testenv::dialogs().onModal = [&](QWidget* w) {
        shownPassword = FormUserEntryDlg->MaskEditPass1->Text();
        // Level 1 of the stored record appears as the second choice.
        EXPECT_EQ(FormUserEntryDlg->EditUserName->Text(), "bob");
        EXPECT_EQ(FormUserEntryDlg->RadioGroupOpeMode->ItemIndex(), 1);
        FormUserEntryDlg->RadioGroupOpeMode->setItemIndex(0);
        return typeAndOK(QString(), "", "")(w); // no new password typed
    };
    FormUserEntryDlg->EditCurrentUser(MainteForm->UserTable);
    EXPECT_EQ(shownPassword, "");
    // Empty passwords mean "unchanged" when editing, unlike a new entry, where they take the
    // default word. The new level is stored all the same.
    EXPECT_EQ(users.FieldByName("Password").AsString(), oldHash);
    EXPECT_EQ(users.FieldByName("UserLevel").AsInteger(), 2);
    // After an edit the dialog is again set to clear its fields, as a new entry needs.
    EXPECT_TRUE(FormUserEntryDlg->ClearOnShow);

    testenv::dialogs().onModal = typeAndOK("bobby", "n3w", "n3w");
    FormUserEntryDlg->EditCurrentUser(MainteForm->UserTable);
    EXPECT_EQ(users.FieldByName("UserName").AsString(), "bobby");
    const QString stored = users.FieldByName("Password").AsString();
    // The typed password must not be found in the table as plain text; only a hash that verifies
    // against it may be stored.
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(stored, "n3w"));
    // The table is local to this test, so the form must not keep a pointer to it.
    MainteForm->UserTable = nullptr;
}
