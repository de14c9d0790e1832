#pragma once
// The strip of stored monitoring-SEM images laid over the secondary view: a
// ring of the 16 newest images shown one at a time or as a 2 x 2 or 4 x 4
// grid, or one stand-alone image. A double click on a grid cell zooms into
// that image; a double click on the zoomed image returns to the grid.

#include <array>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QRect>

#include "platform/vcl/ExtCtrls.h"

class TSEMMonitor : public TPaintBox
{
    Q_OBJECT
public:
    static constexpr int kRingSize = 16;

    // Without an owner the strip goes onto the secondary view's image.
    explicit TSEMMonitor(QWidget* owner = nullptr);

    // The newest image carries the given number.
    void AddImage(int32_t number, const QImage& image);
    void ShowSingleImage(int32_t number, const QImage& image);
    // 0 the stand-alone image, 1 one ring image, 4 a 2 x 2 grid, 16 a 4 x 4 grid.
    void SetDisplayMode(int32_t mode);
    void SetWanted(bool wanted);
    void SetSuppressed(bool suppressed);
    void UpdateVisible();

    [[nodiscard]] static int RingIndex(int index) { return ((index % kRingSize) + kRingSize) % kRingSize; }
    // The ring index under a point of the strip in the present mode.
    [[nodiscard]] int ImageIndexAt(int x, int y) const;
    virtual void DblClick(int x, int y);

    // What a paint draws: each picture's place, its ring index (-1 for the
    // stand-alone image) and the number written on it.
    struct Cell {
        QRect rect;
        int index = -1;
        int number = 0;
    };
    [[nodiscard]] std::vector<Cell> Layout() const;
    void Paint(QPainter& p);

    [[nodiscard]] int32_t Mode() const { return FMode; }
    [[nodiscard]] int32_t Base() const { return FBase; }
    [[nodiscard]] int32_t Last() const { return FLast; }
    [[nodiscard]] int32_t Current() const { return FCurrent; }
    [[nodiscard]] int32_t PrevMode() const { return FPrevMode; }
    [[nodiscard]] int32_t SingleNumber() const { return FSingleNumber; }
    [[nodiscard]] bool Wanted() const { return FWanted; }
    [[nodiscard]] bool Suppressed() const { return FSuppressed; }
    [[nodiscard]] const QImage& RingImage(int slot) const { return ring_.at(static_cast<size_t>(slot)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] int firstShown(int n) const;

    std::array<QImage, kRingSize> ring_;
    QImage single_;
    int32_t FMode = 1;
    int32_t FBase = 0;
    int32_t FLast = -1;
    int32_t FCurrent = 0;
    int32_t FPrevMode = 1;
    int32_t FSingleNumber = 0;
    bool FSuppressed = false;
    bool FWanted = false;
};
