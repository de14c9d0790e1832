#pragma once
// The look of a selected frame shape that the operator moves and resizes:
// its grab handles and its two diagonals.

class QColor;
class QPainter;

// The grab handles of a frame of width w and height h, drawn with the
// painter's pen and brush: the corners and the middles of the top and bottom
// edges (w of 10 or more), the middles of the sides (h of 10 or more).
void PaintFrameHandles(QPainter& p, int w, int h);
// The two dotted diagonals of a frame.
void PaintFrameCross(QPainter& p, int w, int h, const QColor& colour);
