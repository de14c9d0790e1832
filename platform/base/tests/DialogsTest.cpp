#include <gtest/gtest.h>

#include <QWidget>

#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"

TEST(DialogAnswerer, RecordsEachRequestAndAnswersAsTheTestChose)
{
    auto& d = testenv::dialogs();
    d.answer(mrNo);
    EXPECT_EQ(MessageDlgPos("Stop now?", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, kMessageX, kMessageY), mrNo);
    // Nothing queued: the harmless button.
    EXPECT_EQ(MessageDlg("Continue?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
    // Nothing is queued here either, but OK is the only button offered, so it is the answer.
    EXPECT_EQ(MessageDlg("Done", TMsgDlgType::mtInformation, mbOK), mrOk);
    ShowMessage("Hello");
    Beep();
    // Two questions, one notice and ShowMessage make four; Beep is counted apart and adds no
    // request.
    ASSERT_EQ(d.requests.size(), 4u);
    EXPECT_EQ(d.requests[0].x, 400);
    EXPECT_EQ(d.requests[0].y, 400);
    EXPECT_EQ(d.requests[0].buttons, mbYes | mbNo);
    EXPECT_EQ(d.texts(), (QStringList{"Stop now?", "Continue?", "Done", "Hello"}));
    EXPECT_EQ(d.beeps, 1);
}

TEST(DialogAnswerer, AnswersMessageBoxesInputsAndModalWindows)
{
    auto& d = testenv::dialogs();
    d.answer(IDYES);
    EXPECT_EQ(MessageBox("Quit?", "KYR", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(d.requests.back().type, TMsgDlgType::mtConfirmation);

    d.answerInput(QString("A123"));
    QString value = "old";
    EXPECT_TRUE(InputQuery("Address", "Controller address", value));
    EXPECT_EQ(value, "A123");
    EXPECT_EQ(InputBox("Address", "Controller address", "keep"), "keep");  // nothing queued: cancel

    QWidget form;
    form.setObjectName("SomeDlg");
    EXPECT_EQ(ShowModal(&form), mrCancel);
    // The hook plays the user: it gets the window itself, may fill it in, and its return value
    // becomes the result of ShowModal.
    d.onModal = [](QWidget* w) {
        w->setProperty("filled", true);
        return int(mrOk);
    };
    EXPECT_EQ(ShowModal(&form), mrOk);
    EXPECT_TRUE(form.property("filled").toBool());
    EXPECT_EQ(d.requests.back().windowName, "SomeDlg");
}

// The result is true only when the call itself set the stay-on-top flag, so a caller knows whether
// it has something to undo.
TEST(ModalInFront, AModalWindowStaysOnTopOnlyWhileAShownWindowDoes)
{
    QWidget dialog;
    EXPECT_FALSE(KeepModalInFront(&dialog));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The start-up splash stays on top of everything.
    QWidget splash(nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    splash.show();
    EXPECT_TRUE(KeepModalInFront(&dialog));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Already lifted: nothing more to take back later.
    EXPECT_FALSE(KeepModalInFront(&dialog));
    splash.hide();
}
