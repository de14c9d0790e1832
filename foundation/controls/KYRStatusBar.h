#pragma once
// A status bar that shows a percentage as up to ten blue blocks.

#include "platform/vcl/ComCtrls.h"

class TKYRStatusBar : public TStatusBar {
    Q_OBJECT
public:
    explicit TKYRStatusBar(QWidget* parent = nullptr);

    [[nodiscard]] int Progress() const { return progress_; }
    // A value in the same tens as the stored one changes nothing, not even the stored value.
    void setProgress(int value);
    // The number of blocks shown.
    [[nodiscard]] int Blocks() const;
    // Block k (1..10) in client coordinates.
    [[nodiscard]] QRect BlockRect(int k) const;

protected:
    void PaintOver(QPainter& painter) override;

private:
    int progress_ = 0;
};
