// The operator on one monitor of 1920 x 1080 opens the stage windows, and
// types a stage address past the stage's limit into the stage controller and
// presses Go.

#include <array>

#include <QGuiApplication>
#include <QScreen>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/RaiseOrder.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/tests/OperatorDayFixture.h"
#include "stage/PmemPanel.h"
#include "stage/StageControl.h"
#include "stage/StageSearch.h"

TEST_F(OperatorDayOn1080, AStageMovePastALimitMovesNoAxisAndTheMessageStandsCentredInFront)
{
    login();
    SimInstrument& sim = SimInstrument::instance();
    std::array<double, 5> before {};
    for (int axis = 0; axis < 5; ++axis)
        before[axis] = sim.axisPosition(axis);
    const double pastX = sim.stageAxis(0).upper / 1000.0 + 20.0;

    RaiseOrder order;
    TFormStageControl& stage = *FormStageControl;
    // "Stage Controller (F5)".
    userinput::Key(Form_KyrMain, Qt::Key_F5);
    ASSERT_TRUE(stage.isVisible());
    // The window in front: it stays on top of the program's other windows.
    EXPECT_TRUE(stage.StayOnTop());
    // X past its limit, Y a little further on: one move of both.
    ASSERT_TRUE(userinput::Retype(stage.CbBox_Xaddr, QString::number(pastX, 'f', 3)));
    ASSERT_TRUE(userinput::Retype(stage.CbBox_Yaddr, QStringLiteral("+5")));
    ASSERT_TRUE(userinput::Click(stage.Btn_StageGo));

    TFormShowMessage& message = *FormShowMessage;
    ASSERT_TRUE(waitUntil([&] { return message.isVisible(); }, 2000)) << "no message: the refusal went unseen";
    EXPECT_EQ(message.KyrLabelMessage->Caption(), QStringLiteral("Stage Limit Over !"));
    EXPECT_FALSE(stage.Btn_StageGo->Down()) << "the refused move ends the Go";
    // In front: staying on top as the stage controller does, and raised
    // after it was shown, the last window brought forward.
    EXPECT_TRUE(message.StayOnTop());
    EXPECT_EQ(order.top(), &message);
    // Centred on its screen (offscreen, the one screen Qt knows) and whole on
    // the operator's monitor.
    const QRect frame = message.frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    ASSERT_NE(screen, nullptr);
    // (within the width of a window frame, not known before the first showing)
    EXPECT_LE((frame.center() - screen->geometry().center()).manhattanLength(), 8);
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(frame)) << frame.x() << "," << frame.y();
    shot(QStringLiteral("1080-stage-limit-over"), { &stage, &message });

    // Shown for its time, then gone; no axis has moved, none moves.
    EXPECT_TRUE(waitUntil([&] { return !message.isVisible(); }, 2500));
    WaitWithMessages(2000);
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_FALSE(sim.axisMoving(axis)) << "axis " << axis;
        EXPECT_DOUBLE_EQ(sim.axisPosition(axis), before[axis]) << "axis " << axis;
    }
    EXPECT_TRUE(noMessageShown());
}

TEST_F(OperatorDayOn1080, EachStageWindowOpensWholeOnTheScreenClearOfBothStripsAndInFront)
{
    login();
    const QRect screen(0, 0, 1920, 1080);
    const auto whole = [&](QWidget* w) -> testing::AssertionResult {
        const QRect f = w->frameGeometry();
        if (!w->isVisible())
            return testing::AssertionFailure() << w->objectName().toStdString() << " not shown";
        if (!screen.contains(f))
            return testing::AssertionFailure() << w->objectName().toStdString() << " past the screen at " << f.x()
                                               << "," << f.y() << " " << f.width() << "x" << f.height();
        // (the strips' and the window's contents; offscreen frames are a few pixels wide)
        for (QWidget* strip : { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub) })
            if (w->geometry().intersects(strip->geometry()))
                return testing::AssertionFailure() << w->objectName().toStdString() << " over "
                                                   << strip->objectName().toStdString();
        return testing::AssertionSuccess();
    };
    RaiseOrder order;
    TFormStageControl& stage = *FormStageControl;
    // "Stage Controller Open (F5)".
    userinput::Key(Form_KyrMain, Qt::Key_F5);
    EXPECT_TRUE(whole(&stage));
    EXPECT_TRUE(order.inFrontOf(&stage, StartupForm)) << "the start-up screen covers the stage controller";
    // F5 again puts it away; the Status page's "Stage Ctrl." Open brings it back at the same place.
    const QPoint placed = stage.pos();
    userinput::Key(Form_KyrMain, Qt::Key_F5);
    ASSERT_FALSE(stage.isVisible());
    ASSERT_TRUE(userinput::ClickTab(Form_KyrMain->PageCtrl_MultiOp, QStringLiteral("Status")));
    click(Form_KyrMain, "BtnOpenStgCtrl");
    EXPECT_TRUE(whole(&stage));
    EXPECT_EQ(stage.pos(), placed);
    EXPECT_TRUE(order.inFrontOf(&stage, StartupForm));
    // "Stage Search Open (F6)" beside it, not over it; the position memory (F7).
    userinput::Key(Form_KyrMain, Qt::Key_F6);
    EXPECT_TRUE(whole(Form_Search));
    EXPECT_FALSE(Form_Search->frameGeometry().intersects(stage.frameGeometry()));
    userinput::Key(Form_KyrMain, Qt::Key_F7);
    EXPECT_TRUE(whole(PmForm));
    shot(QStringLiteral("1080-stage-windows"), { &stage, Form_Search, PmForm });
    for (const Qt::Key key : { Qt::Key_F7, Qt::Key_F6, Qt::Key_F5 })
        userinput::Key(Form_KyrMain, key);
    EXPECT_TRUE(noMessageShown());
}
