/*
 * Checks the events of the scroll bar, the radio button and the up-down arrows: which handler
 * runs, with what code and in what order. Scroll events are logged as text, so a whole sequence is
 * compared in one step. The rule behind most tests is that actions of the operator raise scroll
 * events, while positions set by the program only raise OnChange.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolButton>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
// Every scroll event as "code@position".
struct ScrollLog {
    QStringList events;
    void attach(TScrollBar& bar)
    {
        // The handler receives the position by reference and could change it; this one only reads
        // it, so the bar moves as it would without the log. The log must outlive the bar's use, as
        // the handler keeps its address.
        bar.OnScroll = [this](QObject*, TScrollCode code, int& pos) {
            events << QStringLiteral("%1@%2").arg(static_cast<int>(code)).arg(pos);
        };
    }
};

// Must build its text exactly as the log does, or equal events would not compare equal.
QString ev(TScrollCode code, int pos)
{
    return QStringLiteral("%1@%2").arg(static_cast<int>(code)).arg(pos);
}

void releaseMouse(QWidget& w)
{
    // Sent directly to the bar at a fixed point, since only the release itself matters: it is what
    // ends a scroll.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &release);
}
} // namespace

TEST(ScrollBar, EachOperatorStepScrollsWithItsCodeAndTheReleaseEndsTheScroll)
{
    TScrollBar bar;
    bar.setMax(4095);
    bar.setLargeChange(100);
    bar.setPosition(2000);
    ScrollLog log;
    log.attach(bar);
    // One single step takes 2000 to 2001, then one page of 100 back gives 1901. The release
    // reports the end at the position reached.
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar.Position(), 1901);
    releaseMouse(bar);
    EXPECT_EQ(log.events, (QStringList { ev(TScrollCode::scLineDown, 2001), ev(TScrollCode::scPageUp, 1901),
                              ev(TScrollCode::scEndScroll, 1901) }));
}

TEST(ScrollBar, EveryDragStepScrollsAndTheDropGivesPositionThenEnd)
{
    TScrollBar bar;
    bar.setMax(4095);
    ScrollLog log;
    log.attach(bar);
    // While the slider is held down, moves are reported as tracking; the release then gives the
    // final position once more and after it the end.
    bar.setSliderDown(true);
    bar.setSliderPosition(100);
    bar.setSliderPosition(250);
    releaseMouse(bar);
    EXPECT_EQ(log.events, (QStringList { ev(TScrollCode::scTrack, 100), ev(TScrollCode::scTrack, 250),
                              ev(TScrollCode::scPosition, 250), ev(TScrollCode::scEndScroll, 250) }));
}

TEST(ScrollBar, PositionSetByTheProgramChangesWithoutScrollingAndStaysInItsRange)
{
    TScrollBar bar;
    bar.setMax(4000);
    ScrollLog log;
    log.attach(bar);
    int changes = 0;
    bar.OnChange = [&](QObject*) { ++changes; };
    // 5000 is cut to the maximum 4000 and -7 to the minimum 0. Each moves the bar, so OnChange
    // runs twice, but nothing is logged as a scroll.
    bar.setPosition(5000);
    EXPECT_EQ(bar.Position(), 4000);
    bar.setPosition(-7);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(log.events.isEmpty());
    // A release without a scroll before it ends nothing.
    releaseMouse(bar);
    EXPECT_TRUE(log.events.isEmpty());
}

TEST(ScrollBar, AScrollEventKeepsThePositionItsHandlerChose)
{
    TScrollBar bar;
    bar.setMax(100);
    // The handler overwrites the 90 it is offered, and the bar takes 10 from the same variable.
    bar.OnScroll = [](QObject*, TScrollCode, int& pos) { pos = 10; };
    bar.Scroll(TScrollCode::scTrack, 90);
    EXPECT_EQ(bar.Position(), 10);
}

TEST(RadioButton, CheckedByTheProgramRunsTheClickOnlyWhenItComesOn)
{
    QWidget parent;
    TRadioButton a(QStringLiteral("A"), &parent);
    TRadioButton b(QStringLiteral("B"), &parent);
    QStringList clicks;
    a.OnClick = [&](QObject*) { clicks << QStringLiteral("a"); };
    b.OnClick = [&](QObject*) { clicks << QStringLiteral("b"); };
    // The second call changes nothing and so runs no click. Checking the other button then
    // switches this one off without a click of its own, which leaves one click for each button.
    a.setChecked(true);
    a.setChecked(true);
    b.setChecked(true);
    EXPECT_FALSE(a.Checked());
    a.setChecked(false);
    EXPECT_EQ(clicks, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
}

TEST(UpDown, TheMouseUpOfAnArrowComesAfterItsStep)
{
    TUpDown updown;
    QStringList order;
    // Every button type other than btNext is logged as "prev", which the down arrow is expected to
    // give.
    updown.OnClick = [&](QObject*, TUDBtnType b) { order << (b == TUDBtnType::btNext ? "next" : "prev"); };
    updown.OnMouseUp = [&](QObject* s) {
        EXPECT_EQ(s, &updown);
        order << "up";
    };
    updown.findChild<QToolButton*>(QStringLiteral("DownButton"))->click();
    // Events are run before the order is read, so a mouse up that comes through the event loop is
    // counted as well.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (QStringList { "prev", "up" }));
}
