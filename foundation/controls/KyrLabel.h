#pragma once
// A label whose caption stands out in relief: a second copy of the text
// offset by a shadow in the complementary colour.

#include "platform/vcl/StdCtrls.h"

class QPainter;

// The text and shadow colours of a relief for a font colour: black text on a
// white shadow for the window-text colours, white on black for the highlight
// colours, otherwise the colour on its complement.
struct ReliefColors {
    TColor text;
    TColor shadow;
    bool blackShadow;  // white text: the shadow takes the offset position
};
[[nodiscard]] ReliefColors ReliefColorsFor(TColor fontColor);
// The shadow's offset in both directions for a font size in points.
[[nodiscard]] int ReliefOffset(int fontPointSize);
// Draws the relief text with its top left at base.
void DrawRelief(QPainter& painter, const QRect& area, int flags, const QString& text,
                const ReliefColors& colors, int offset);

class TKyrLabel : public TLabel {
    Q_OBJECT
public:
    explicit TKyrLabel(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
