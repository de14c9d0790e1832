/*
 * Plays click sequences and checks the order of the records and, where it matters, the returned
 * flag.
 */
#include <gtest/gtest.h>

#include "screens/browser/ImageSelection.h"

namespace
{

TEST(ImageSelection, ShiftClicksSelectARangeFromTheAnchor)
{
    ImageSelection s;
    s.Click(4, Qt::NoModifier);
    s.Click(9, Qt::ShiftModifier);
    EXPECT_EQ(s.Records, (QList<int> { 4, 5, 6, 7, 8, 9 }));
    // The anchor is still 4, so the earlier range up to 9 is dropped, not extended.
    s.Click(2, Qt::ShiftModifier);
    EXPECT_EQ(s.Records, (QList<int> { 4, 2, 3 }));
    // A Shift-click on the anchor itself leaves the anchor alone.
    s.Click(4, Qt::ShiftModifier);
    EXPECT_EQ(s.Records, (QList<int> { 4 }));

    ImageSelection empty;
    EXPECT_TRUE(empty.Click(3, Qt::ShiftModifier));
    EXPECT_EQ(empty.Records, (QList<int> { 1, 2, 3 }));
}

TEST(ImageSelection, CtrlClicksToggleAndOnlyAnAddedRecordIsShown)
{
    ImageSelection s;
    s.Click(5, Qt::NoModifier);
    EXPECT_TRUE(s.Click(7, Qt::ControlModifier));
    EXPECT_EQ(s.Records, (QList<int> { 5, 7 }));
    // Taking out 5 leaves 7 first, which makes it the anchor of a later Shift-click.
    EXPECT_FALSE(s.Click(5, Qt::ControlModifier));
    EXPECT_EQ(s.Records, (QList<int> { 7 }));
    // Ctrl wins over Shift.
    EXPECT_TRUE(s.Click(9, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(s.Records, (QList<int> { 7, 9 }));
    EXPECT_TRUE(s.Click(2, Qt::NoModifier));
    EXPECT_EQ(s.Records, (QList<int> { 2 }));
}

} // namespace
