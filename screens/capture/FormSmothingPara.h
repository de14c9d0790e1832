#pragma once
// The "Smoothing Parameter" window: the square integer kernel (3, 5, 7 or 9
// cells a side) that pre-smoothing applies to pictures taken for matching
// and measurement, and the routines that apply it: to a picture in memory, to
// a region convolution, or as the display filter of a screen's scan control.
// Whether pre-smoothing is on is an automatic-processing parameter; with it
// off the routines leave pictures as they are. The kernel lives only in the
// window: every run starts with the 5 × 5 box.

#include <cstdint>
#include <vector>

#include <Qt>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

class QImage;
class QWidget;
class TComboBox;
class TLabel;
class TStringGrid;

class TFormSmothingPara : public TForm
{
    Q_OBJECT
public:
    explicit TFormSmothingPara(QWidget* parent = nullptr);

    TLabel* Label1;
    TComboBox* SmoothingLevel; // "3", "5", "7", "9": the kernel's side
    TStringGrid* SmoothingPara; // n × n cells of whole numbers

    void FormCreate(QObject* Sender) override;
    // Sizes the grid to the level and fills every cell with "1".
    void SmoothingLevelChange(QObject* Sender);
    // Left button adds one to the cell under the mouse, right button takes one.
    void SmoothingParaMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // The kernel's side n.
    [[nodiscard]] int Level() const;
    // The n × n kernel in row order; an empty cell is 0. Raises EConvertError
    // for a cell that is no whole number.
    [[nodiscard]] std::vector<int32_t> Kernel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TFormSmothingPara* FormSmothingPara;

// Screen 1's scan control takes the kernel as its display filter.
void ApplyPreSmoothingToScreen1();
// The scan control of screen 0 or 1 (any other number: screen 1) takes the
// kernel as its display filter over its whole image; nothing while
// pre-smoothing is off or without a control.
void ApplyScreenSmoothing(int screen);
// The scan control of the window's screen takes a size × size box filter
// over the rectangle, whatever the pre-smoothing setting.
void ApplyBoxFilter(QWidget* window, int left, int top, int width, int height, int size);
// Smooths an 8-bit picture in place and cuts off the border where the kernel
// does not fit (see SmoothInterior). Nothing while pre-smoothing is off, or
// for a picture too small for the kernel. False when the picture was left.
bool PreSmoothBitmap(QImage& bitmap);
// The region (x0, y0, w, h) of source convolved with the kernel into dest;
// with pre-smoothing off, with the one-cell kernel 1 (a copy).
void ConvolveWithKernel(const QImage& source, int x0, int y0, QImage& dest, int w, int h);
