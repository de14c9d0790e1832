#pragma once
// The check both maintenance-side windows share: created at the top left,
// 1024 pixels square, locked there; only the shell's placement moves them.

#include <gtest/gtest.h>

#include <QWidget>

#include "shell/strips/AppSelect.h"

namespace windowlockcheck
{
template <class Window> void ExpectLockedAtTopLeft(Window& w)
{
    w.show();
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_EQ(w.size(), QSize(1024, 1024));
    EXPECT_TRUE(w.LockPosition);
    EXPECT_TRUE(w.LockSize);
    w.move(120, 40);
    w.resize(800, 600);
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_EQ(w.size(), QSize(1024, 1024));
    unsigned flags = 0;
    w.WMWindowPosChanging(flags);
    EXPECT_EQ(flags, 3u);
    // The main window's placement moves it and locks it again.
    appsel::PlaceAndLock(&w, 1280);
    EXPECT_EQ(w.pos(), QPoint(1280, 0));
    EXPECT_TRUE(w.LockPosition);
    w.move(0, 0);
    EXPECT_EQ(w.pos(), QPoint(1280, 0));
}
} // namespace windowlockcheck
