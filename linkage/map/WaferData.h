#pragma once
// The geometric model of one wafer as the defect map shows it: size, shape,
// orientation mark, die pitch and origin offset, the grid of dies laid over it
// with an inside flag and a selected flag per die, and the conversion between
// wafer millimetres and pixels of the map's drawing rectangle.
//
// Die coordinates: X right, Y up, (0, 0) the lower-left corner of the origin
// die; the wafer centre lies at (-OrgOffsetX, -OrgOffsetY). Die index =
// row * CountX + column, row 0 at the bottom. A die row j covers Y from
// (StartY + j - 1) to (StartY + j) pitches: stored die maps and the windows
// that read them rely on that offset, so it stays.

#include <cstdint>
#include <vector>

#include <QRect>

enum class TWaferType : std::uint8_t { wtCircle = 0, wtSquare = 1 };
enum class TOrientType : std::uint8_t { otFlat = 0, otNotch = 1, otUnKnown = 2 };
enum class TOrientDirec : std::uint8_t { odBottom = 0, odRight = 1, odTop = 2, odLeft = 3, odFree = 4 };

// A rectangle of the platform: Right and Bottom are coordinates, not sizes.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
    [[nodiscard]] QRect toQRect() const { return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)); }
};

struct TDieData {
    bool EnableFlag = false; // inside the wafer (the map and its users may overwrite it)
    bool SelectFlag = false;
    double X1 = 0.0; // left edge, mm
    double Y1 = 0.0; // top edge, mm
    double X2 = 0.0; // right edge
    double Y2 = 0.0; // bottom edge
};

class TWaferData
{
public:
    TRect DrawRect;
    TWaferType WaferType = TWaferType::wtCircle;
    double WaferSize = 0.0;
    double DiePitchX = 0.0;
    double DiePitchY = 0.0;
    double SubDiePitchX = 0.0;
    double SubDiePitchY = 0.0;
    double OrgOffsetX = 0.0;
    double OrgOffsetY = 0.0;
    double ScaleX = 0.0; // mm per pixel
    double ScaleY = 0.0;
    TOrientType OrientType = TOrientType::otFlat;
    TOrientDirec OrientDirec = TOrientDirec::odBottom;
    int CountX = 0;
    int CountY = 0;
    int SubCountX = 0;
    int SubCountY = 0;
    int StartX = 0;
    int StartY = 0;

    // The collection of dies. It may hold items from an earlier build while
    // CountX * CountY is 0 (a build that found no dies keeps them).
    [[nodiscard]] int Count() const { return static_cast<int>(dies_.size()); }
    // The die at the index; an index outside the collection raises std::out_of_range.
    [[nodiscard]] TDieData& Items(int index) { return dies_.at(static_cast<size_t>(index)); }
    [[nodiscard]] const TDieData& Items(int index) const { return dies_.at(static_cast<size_t>(index)); }

    bool SetCount(int count);
    // Stores every argument and rebuilds the grid; false only when resizing fails.
    bool Build(TWaferType waferType, const TRect& rect, double waferSize, double diePitchX, double diePitchY,
        double orgOffsetX, double orgOffsetY, double subDiePitchX, double subDiePitchY);
    // Build with the stored values while they make a wafer; otherwise nothing.
    void Rebuild();
    // Stores the rectangle and recomputes the scales; the dies stay.
    void SetDrawRect(const TRect& rect);

    bool WaferToPixel(double x, double y, int& px, int& py) const;
    bool PixelToWafer(int px, int py, double& x, double& y) const;
    // The die's pixel rectangle; the result is its inside flag.
    bool GetDieRect(int column, int row, TRect& rect) const;
    // The first die (rows upwards, columns rightwards) containing the point;
    // -1 and the rectangle untouched when none.
    [[nodiscard]] int FindDieAt(double x, double y, TRect& rect) const;
    [[nodiscard]] int FindDieAt(double x, double y) const;
    [[nodiscard]] bool InsideWafer(const TRect& rect) const;
    // Quarter and half turns counter-clockwise about the die origin; any other
    // angle rebuilds nothing but still moves the orientation side.
    void Rotate(int angle);

    // The angle as a rotation takes it: remainder of 360, negatives made positive.
    [[nodiscard]] static int ReduceAngle(int angle);

private:
    std::vector<TDieData> dies_;
};
