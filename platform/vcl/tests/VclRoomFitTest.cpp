/*
 * Checks how a window laid out for a fixed size is fitted into a smaller room. When the room is
 * too narrow, the window takes its width and the controls move onto a page inside a scroll area,
 * keeping their design positions; when the room is large enough, the window has its design size.
 * Fitting can be repeated with other rooms, so the tests call it several times on one window and
 * check that controls, design size and scroll place survive.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "platform/vcl/RoomFit.h"

namespace
{
// An application window of the design: 1024 x 1024, controls placed at
// absolute positions up to its right and bottom edges.
struct DesignWindow {
    QWidget window;
    // The window is the parent of both buttons and deletes them with itself.
    QPushButton* farRight = new QPushButton(QStringLiteral("Start"), &window);
    QPushButton* hiddenOne = new QPushButton(QStringLiteral("Hidden"), &window);
    DesignWindow()
    {
        window.setGeometry(256, 0, 1024, 1024);
        farRight->setObjectName(QStringLiteral("Start"));
        // Its right and bottom edges lie at 1020, just inside the 1024 design size, so a narrower
        // room is sure to cut it.
        farRight->setGeometry(930, 990, 90, 30);
        hiddenOne->setGeometry(10, 10, 90, 30);
        // Hidden before the window is shown, so it counts as hidden by the program and must stay
        // so when its parent changes.
        hiddenOne->hide();
        window.show();
    }
};

// 320 pixels narrower than the design but 56 higher, so only the width has to scroll.
const QSize kStripRoomOn1080(704, 1080);
} // namespace

TEST(RoomFit, AWindowWiderThanItsRoomTakesTheRoomsWidthAndScrollsToEveryControl)
{
    DesignWindow d;
    FitWindowToRoom(&d.window, kStripRoomOn1080);
    EXPECT_EQ(d.window.width(), kStripRoomOn1080.width());
    EXPECT_LE(d.window.height(), kStripRoomOn1080.height());
    // The design size outlives the fitting; without it a later, larger room could not restore the
    // window.
    EXPECT_EQ(DesignSizeOf(&d.window), QSize(1024, 1024));
    // Found by its name as before, in its design place on the page.
    ASSERT_EQ(d.window.findChild<QPushButton*>(QStringLiteral("Start")), d.farRight);
    EXPECT_EQ(d.farRight->geometry(), QRect(930, 990, 90, 30));
    EXPECT_TRUE(d.farRight->isVisible());
    EXPECT_TRUE(d.hiddenOne->isHidden()) << "a hidden control stays hidden";
    auto* scroll = d.window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The page's height fits: only the width scrolls.
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    scroll->ensureWidgetVisible(d.farRight);
    // The button's own geometry is relative to the page, so its place must be mapped to the window
    // before it is compared with the viewport.
    const QRect inWindow(d.farRight->mapTo(&d.window, QPoint(0, 0)), d.farRight->size());
    EXPECT_TRUE(scroll->viewport()->geometry().contains(inWindow));
}

TEST(RoomFit, AWindowTheRoomHoldsStaysAsItIsAndAFittedOneReturnsToItsDesignSize)
{
    DesignWindow d;
    FitWindowToRoom(&d.window, QSize(1280, 1440));
    EXPECT_EQ(d.window.size(), QSize(1024, 1024));
    // A window that fits gets no scroll area, and its controls remain its direct children.
    EXPECT_EQ(d.window.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(d.farRight->parentWidget(), &d.window);

    FitWindowToRoom(&d.window, kStripRoomOn1080);
    FitWindowToRoom(&d.window, QSize(1280, 1440));
    EXPECT_EQ(d.window.size(), QSize(1024, 1024));
    // Compared in window coordinates, so the check holds whether or not the button still sits on
    // the page.
    EXPECT_EQ(d.farRight->mapTo(&d.window, QPoint(0, 0)), QPoint(930, 990));
}

TEST(RoomFit, AControlTheWindowTookOnSinceMovesOntoThePage)
{
    DesignWindow d;
    FitWindowToRoom(&d.window, kStripRoomOn1080);
    // Created as a child of the window, beside the scroll area and not on the page. The next fit
    // moves it over, even though the room is the same as before.
    auto* later = new QPushButton(QStringLiteral("Later"), &d.window);
    later->setGeometry(900, 100, 80, 30);
    later->show();
    FitWindowToRoom(&d.window, kStripRoomOn1080);
    EXPECT_EQ(later->parentWidget(), d.farRight->parentWidget());
    EXPECT_EQ(later->geometry(), QRect(900, 100, 80, 30));
}

TEST(RoomFit, AWindowWhoseFirstControlsStandAtItsRightShowsThatSideUntilTheOperatorScrolls)
{
    DesignWindow d;
    // Asked for before the first fit, so that the scroll area starts at its right end.
    ShowRightSideFirst(&d.window);
    FitWindowToRoom(&d.window, kStripRoomOn1080);
    auto* scroll = d.window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const auto shown = [&] {
        const QRect inWindow(d.farRight->mapTo(&d.window, QPoint(0, 0)), d.farRight->size());
        return scroll->viewport()->geometry().contains(inWindow);
    };
    EXPECT_TRUE(shown()) << "the right side is shown first";
    // Refitted (a frame added, a show), it keeps that side.
    FitWindowToRoom(&d.window, kStripRoomOn1080 - QSize(10, 30));
    // The room is now 694 wide, so the right end lies at a larger scroll value; keeping the old
    // value would not keep the right side in view.
    EXPECT_TRUE(shown());
    // Once the operator scrolls, a refit leaves the place chosen.
    scroll->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    FitWindowToRoom(&d.window, kStripRoomOn1080 - QSize(20, 30));
    // The button starts at 930, beyond the 684 pixels of this room, so at scroll value 0 it must
    // be out of view.
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(shown());
}
