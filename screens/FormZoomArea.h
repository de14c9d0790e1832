#pragma once
// The "Area Zoom" window: an enlarged part of the ion image with the pattern
// of the selected bitmap area on top in yellow. The pattern moves with the
// mouse or the arrow keys; U and D change the enlargement.

#include <functional>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

class TProcBitmap;

class TFormZoomArea : public TForm
{
    Q_OBJECT
public:
    explicit TFormZoomArea(QWidget* parent = nullptr);

    // Point in DAC units; re-zoom true when the enlargement changed.
    using TMoveEvent = std::function<void(QPoint dac, bool rezoom)>;

    TProcBitmap* Bitmap = nullptr; // not owned
    // The enlarged part of the live image the pattern is drawn over.
    QImage Background;
    TMoveEvent OnMove;
    TMoveEvent OnResize;
    void Trace(const QString&) { }

    TPaintBox* Pbox;

    // Handlers (the Qt events call them; tests may too).
    void PboxPaint(QPainter& p);
    void PboxMouseDown(Qt::MouseButton button, int x, int y);
    void PboxMouseMove(int x, int y);
    void PboxMouseUp(Qt::MouseButton button, int x, int y);
    void FormKeyDown(int key);
    void FormResize();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool dragging_ = false;
    QPoint last_;
};

extern TFormZoomArea* FormZoomArea;
