#pragma once
// The processing-area control laid over the ion image of the processing
// view. So far it carries the position marker that the double cursor moves:
// a small cross at an image pixel, drawn while the marker is shown.

#include <QPoint>
#include <QWidget>

class QPainter;

class TKYRProcArea : public QWidget
{
    Q_OBJECT
public:
    explicit TKYRProcArea(QWidget* owner = nullptr);

    // Image pixels; a shown marker repaints when it moves.
    void SetCursorX(int x);
    void SetCursorY(int y);
    [[nodiscard]] int CursorX() const { return cursor_.x(); }
    [[nodiscard]] int CursorY() const { return cursor_.y(); }
    void SetShowCursor(bool on);
    [[nodiscard]] bool ShowCursor() const { return showCursor_; }

    void Paint(QPainter& p);
    int RepaintRequests = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void repaintMarker();
    QPoint cursor_ = QPoint(-1, -1);
    bool showCursor_ = false;
};
