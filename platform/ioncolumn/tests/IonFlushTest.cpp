/*
 * Checks how the control reports a flushing source and passes on a lock of the automatic flush,
 * which the controller may refuse.
 */
#include <gtest/gtest.h>

#include "platform/ioncolumn/ActiveIonCtrlX.h"

TEST(IonSourceFlush, AFlushingSourceIsReportedAndItsAutomaticFlushLocksUnlessRefused)
{
    TActiveIonCtrlX control;
    EXPECT_EQ(control.IsFlushing(), 0);
    control.Source().setFlushing(true);
    EXPECT_NE(control.IsFlushing(), 0);
    control.Source().setFlushing(false);
    EXPECT_EQ(control.IsFlushing(), 0);

    // The argument tells whether automatic flushing is allowed, so false locks it; a return of 0
    // means it was taken.
    EXPECT_EQ(control.LockAutoFlush(false), 0);
    EXPECT_TRUE(control.Source().autoFlushLocked());
    EXPECT_EQ(control.LockAutoFlush(true), 0);
    EXPECT_FALSE(control.Source().autoFlushLocked());
    control.Source().setFlushLockRefused(true);
    EXPECT_NE(control.LockAutoFlush(false), 0) << "the controller refuses the lock";
    EXPECT_FALSE(control.Source().autoFlushLocked());
    EXPECT_EQ(control.LockAutoFlush(true), 0) << "freeing is always taken";
}
