#include "foundation/controls/KYRStatusBar.h"

#include <algorithm>

#include <QPainter>

TKYRStatusBar::TKYRStatusBar(QWidget* parent) : TStatusBar(parent) {}

void TKYRStatusBar::setProgress(int value)
{
    if (value / 10 == progress_ / 10)
        return;
    progress_ = value;
    update();
}

int TKYRStatusBar::Blocks() const
{
    return std::clamp(progress_ / 10, 0, 10);
}

QRect TKYRStatusBar::BlockRect(int k) const
{
    const int x = (k - 1) * 13 + 3;
    return QRect(x, 4, 10, std::max(0, height() - 3 - 4));
}

void TKYRStatusBar::PaintOver(QPainter& painter)
{
    // Drawn on every paint so that a repaint of the bar never wipes the blocks.
    for (int k = 1; k <= Blocks(); ++k)
        painter.fillRect(BlockRect(k), ColorToQColor(clBlue));
}
