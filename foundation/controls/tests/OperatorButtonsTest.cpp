/*
 * Checks the operator buttons in three respects: a press writes a line to the operation log, the
 * button's state decides the caption colours, and a button that is down can blink. FactoryForm
 * supplies the buttons and sends the log to the test root. Presses are sent as mouse events, while
 * blinking is driven by advancing the test clock, so no test waits in real time. Blink tests must
 * show the form and put the button down before starting.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

// Both events hit the same point inside the button. The release names the button that changed but
// reports none as still held, as Qt does for a real click.
void press(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint at(5, 5);
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// Drops the empty piece after the closing CRLF, so the size is the number of entries.
QStringList logLines()
{
    QStringList lines = QString::fromUtf8(testenv::readFile(OperationLogPath())).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The panel is declared before the button it holds because members are constructed in that order.
// On destruction they go in reverse, before the TForm base, so each has left its Qt parent and is
// not deleted a second time.
struct FactoryForm : TForm {
    TKyrBtn KyrBtnStart{this};
    TPanel Panel1{this};
    TKyrBtn KyrBtnInPanel{&Panel1};
    FactoryForm()
    {
        setObjectName("FactoryForm");
        KyrBtnStart.setObjectName("KyrBtnStart");
        KyrBtnStart.setCaption("Start");
        // The group matters for the caption colours test, where a button cannot simply be released
        // while its group forbids all up.
        KyrBtnStart.setGroupIndex(1);
        KyrBtnInPanel.setObjectName("KyrBtnInPanel");
        qunsetenv("KyrDataPath");
        SetOperationLogFolder({});
    }
};

}  // namespace

TEST(OperatorButton, APressLogsTheCaptionTheButtonAndItsWindow)
{
    FactoryForm form;
    press(&form.KyrBtnStart);
    press(&form.KyrBtnInPanel, Qt::RightButton);  // any mouse button, any parent on the window
    // A button without a caption is logged with asterisks in its place. The form's name is found
    // although the second button's direct parent is the panel.
    EXPECT_EQ(logLines(), (QStringList{
                              "2026-01-05 09:00:00 Start is Clicked. --- KyrBtnStart button in FactoryForm form",
                              "2026-01-05 09:00:00 ********** is Clicked. --- KyrBtnInPanel button in FactoryForm form",
                          }));
    EXPECT_EQ(OperationLogPath(), QDir(testenv::root()).filePath("OperationLog.txt"));
}

TEST(OperatorButton, PressesRollTheLogOverAtAThousandLines)
{
    FactoryForm form;
    QByteArray old;
    for (int i = 0; i < 999; ++i)
        old += "earlier\r\n";
    testenv::writeFile("OperationLog.txt", old);
    press(&form.KyrBtnStart);
    EXPECT_EQ(logLines().size(), 1000);
    EXPECT_FALSE(QFile::exists(OperationLogBackupPath()));
    press(&form.KyrBtnStart);
    EXPECT_EQ(logLines().size(), 1);
    EXPECT_EQ(QString::fromUtf8(testenv::readFile(OperationLogBackupPath())).count("\r\n"), 1000);
}

TEST(OperatorButton, SizePresetsSetTheSizeOnlyWhenTheyChange)
{
    FactoryForm form;
    TKYRSpeedButton& b = form.KyrBtnStart;
    EXPECT_EQ(b.size(), QSize(40, 40));
    b.setButtonWidth(TKYRButtonWidth::W240);
    b.setButtonHeight(TKYRButtonHeight::H60);
    EXPECT_EQ(b.size(), QSize(240, 60));
    // Setting the width directly leaves the preset at W240. Setting W240 again is then no change,
    // so the 97 stays.
    b.setWidth(97);
    b.setButtonWidth(TKYRButtonWidth::W240);
    EXPECT_EQ(b.Width(), 97);
}

TEST(OperatorButton, TheCaptionColoursFollowTheButtonState)
{
    FactoryForm form;
    TKyrBtn& b = form.KyrBtnStart;
    EXPECT_EQ(b.CaptionColors(), std::pair(clWhite, clBlack));
    b.setDown(true);
    EXPECT_EQ(b.CaptionColors(), std::pair(clGreen, clLime));
    b.setEnabled(false);
    EXPECT_EQ(b.CaptionColors(), std::pair(clLime, clGreen));
    b.setDown(false);  // a group that may not be all up keeps it down
    // The request to release the button just above had no effect, so it has to be repeated once
    // the group allows all its buttons up.
    form.KyrBtnStart.setAllowAllUp(true);
    b.setDown(false);
    EXPECT_EQ(b.CaptionColors(), std::pair(clWhite, clGray));
}

TEST(OperatorButton, ADownButtonIsPaintedWithALimeCaption)
{
    FactoryForm form;
    TKyrBtn& b = form.KyrBtnStart;
    b.resize(120, 40);
    b.setCaption("START");
    QFont f = b.font();
    f.setPointSize(14);
    f.setBold(true);
    b.setFont(f);
    // Counts only exact lime. Smoothed glyph edges are blends and do not match, so the large bold
    // font is there to give strokes with fully coloured pixels.
    auto limePixels = [&] {
        const QImage img = b.grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == QColor(0, 255, 0);
        return n;
    };
    EXPECT_EQ(limePixels(), 0);
    b.setDown(true);
    EXPECT_GT(limePixels(), 10);
}

TEST(OperatorButton, BlinkRunsOnlyOnAVisibleDownButtonWithOneTimer)
{
    FactoryForm form;
    form.show();
    TKyrBtn& b = form.KyrBtnStart;
    b.StartBlink();
    EXPECT_FALSE(b.Blinking());  // up
    b.setDown(true);
    b.StartBlink();
    TTimer* timer = b.BlinkTimer();
    // A second start while blinking must keep the running timer; two timers would both switch the
    // phase.
    b.StartBlink();
    EXPECT_TRUE(b.Blinking());
    EXPECT_EQ(b.BlinkTimer(), timer);
    EXPECT_EQ(timer->interval(), 1000);

    // The blink is uneven: 1000 ms in the normal colours, then 200 ms in the blink colours. Each
    // tick sets the interval for the phase that follows.
    testenv::clock().advance(1000);
    EXPECT_TRUE(b.BlinkPhase());
    EXPECT_EQ(b.CaptionColors(), std::pair(clBlack, clGreen));
    EXPECT_EQ(timer->interval(), 200);
    testenv::clock().advance(200);
    EXPECT_FALSE(b.BlinkPhase());
    EXPECT_EQ(timer->interval(), 1000);

    b.StopBlink();
    EXPECT_FALSE(b.Blinking());
    EXPECT_EQ(b.BlinkTimer(), nullptr);
}

TEST(OperatorButton, ABlinkStartedAgainBlinksAndManyBlinksHoldOneTimer)
{
    FactoryForm form;
    form.show();
    TKyrBtn& b = form.KyrBtnStart;
    b.setDown(true);
    // Without an event loop running, as inside a long operation's own waits.
    for (int k = 0; k < 100; ++k) {
        b.StartBlink();
        b.StopBlink();
    }
    EXPECT_LE(b.findChildren<TTimer*>().size(), 1);
    b.StartBlink();
    EXPECT_FALSE(b.BlinkPhase());
    testenv::clock().advance(1000);
    EXPECT_TRUE(b.BlinkPhase());
    testenv::clock().advance(200);
    EXPECT_FALSE(b.BlinkPhase());
    b.StopBlink();
    // A full interval after the stop changes nothing, so no tick outlives StopBlink().
    testenv::clock().advance(1000);
    EXPECT_FALSE(b.BlinkPhase());
}

TEST(OperatorButton, DisablingABlinkingButtonStopsTheBlinkAtTheNextRepaint)
{
    FactoryForm form;
    form.show();
    TKyrBtn& b = form.KyrBtnStart;
    b.setDown(true);
    b.StartBlink();
    // Disabling alone leaves the blink running; it is the painting that notices the state and
    // stops it. grab() renders the button at once and so forces that step.
    b.setEnabled(false);
    EXPECT_TRUE(b.Blinking());
    b.grab();  // the next paint
    EXPECT_FALSE(b.Blinking());
}
