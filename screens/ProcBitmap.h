#pragma once
// A milling or deposition pattern given as a picture: the loaded picture as
// inverted grey, the one-bit pattern (bit 1 where the picture is not white),
// transparent masks of it at the area editor's zoom and for the zoom window,
// and its position in image pixels and scan-DAC units. Also the renderer of
// vector scan files.
//
// Masks are one-bit pictures (palette 0 black, 1 white) whose pattern pixels
// are 0; white is transparent. MaskToColour turns one into a picture that
// shows only the pattern, in a colour.

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include "platform/base/Exceptions.h"

// A picture that could not be loaded, or a picture buffer that could not be had.
class EProcBitmapError : public Exception
{
public:
    using Exception::Exception;
};

struct TVectorFrame {
    int32_t MinX = 0;
    int32_t MaxY = 0;
    int32_t MaxX = 0;
    int32_t MinY = 0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
};

struct TAreaRect {
    int32_t Left = 100;
    int32_t Top = 100;
    int32_t Right = 200;
    int32_t Bottom = 200;
};

// Vector files above this size are refused.
constexpr qint64 kMaxVectorFileSize = 16777216;

// Bounds of the points of a vector scan file; false (frame unchanged) when
// the file is missing or too large (the latter reported as "File size over !!").
bool ScanVectorBounds(const QString& fileName, TVectorFrame& frame);
// The transparent mask of the file's points within the frame; null when the
// file is missing or too large.
[[nodiscard]] QImage DrawVectorMask(const QString& fileName, const TVectorFrame& frame);
// Both passes; null when there is nothing to draw.
[[nodiscard]] QImage RenderVectorFile(const QString& fileName, TVectorFrame& frame);

// One bit per pixel, bit 1 exactly where the 8-bit value is at most the threshold.
[[nodiscard]] QImage MakeThresholdMask(const QImage& picture, int threshold);
// 8-bit inverted grey (index i shows 255 − i); the picture is converted to 24 bits first.
[[nodiscard]] QImage MakeInvertedGrey(QImage& picture);
// The pattern pixels (0 bits) of a mask in the colour, everything else transparent.
[[nodiscard]] QImage MaskToColour(const QImage& mask, const QColor& colour);

class TProcBitmap
{
public:
    TProcBitmap();

    // Raises EProcBitmapError when the picture cannot be read; the pattern is then unchanged.
    void LoadFromFile(const QString& fileName);
    // n ≥ 1 enlarges n times, −n reduces n times; 0 counts as 1.
    void SetZoom(int n);
    [[nodiscard]] int Zoom() const { return zoom_; }
    [[nodiscard]] int GetZoomWidth() const { return zoomMask_.width(); }
    [[nodiscard]] int GetZoomHeight() const { return zoomMask_.height(); }
    void SetAreaRect(const TAreaRect& r);
    [[nodiscard]] const TAreaRect& AreaRect() const { return area_; }
    void MoveTo(QPoint dac);
    void SetPosX(double x);
    void SetPosY(double y);
    void GetPos(double& x, double& y) const;
    [[nodiscard]] QPoint PixelPos() const { return pixelPos_; }
    [[nodiscard]] QPoint DacPos() const { return dacPos_; }
    void ChangeStep(int n);
    [[nodiscard]] int Step() const { return step_; }
    void SetStep(int n) { step_ = std::clamp(n, 1, scale_); }
    [[nodiscard]] int GetStepDac() const { return scale_ / step_; }
    [[nodiscard]] int Scale() const { return scale_; }
    // Renders the vector file (updating the frame); the caller owns the picture.
    [[nodiscard]] QImage LoadVectorFile(const QString& fileName);

    [[nodiscard]] const QImage& Pattern() const { return pattern_; }
    [[nodiscard]] const QImage& Source() const { return source_; }
    [[nodiscard]] const QImage& ZoomMask() const { return zoomMask_; }
    [[nodiscard]] const QImage& AreaView() const { return areaView_; }
    TVectorFrame VectorFrame;

private:
    void RebuildZoomMask();
    void RebuildAreaView();

    QImage pattern_;
    int zoom_ = 1;
    int step_ = 1;
    TAreaRect area_;
    QPoint pixelPos_;
    QPoint dacPos_;
    int scale_ = 64;
    QImage zoomMask_;
    QImage source_;
    QImage areaView_;
};
