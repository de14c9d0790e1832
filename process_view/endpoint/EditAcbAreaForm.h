#pragma once
// The editor of the ACB area and of the masking area: it shows the part of
// the processing view's image under the selected processing area and lets
// the operator draw one rectangle on it. In ACB mode the rectangle is where
// the automatic contrast and brightness runs and the brightness monitor
// measures, and a change restarts the ACB at once; in masking mode it is the
// area the view paints into its masks. The rectangle is kept only here, in
// pixels of the area's part of the image, for the whole run of the program.

#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "process_view/endpoint/AcbFrameGeometry.h"

class QAction;
class QLabel;
class QMenu;

// The rectangle: a lime outline with eight grips and, when asked, its diagonals.
class TAcbFrame : public TShape
{
    Q_OBJECT
public:
    explicit TAcbFrame(QWidget* parent = nullptr);
    bool ShowHandles = false;
    bool ShowCross = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFormEditAcbArea : public TForm
{
    Q_OBJECT
public:
    explicit TFormEditAcbArea(QWidget* parent = nullptr);
    ~TFormEditAcbArea() override;

    // 0 the ACB area, 1 the masking area.
    uint8_t EditMode = 0;
    QLabel* ImageProcessArea = nullptr;
    TAcbFrame* AcbFrame = nullptr;
    QMenu* PopupMenuEditAcbArea = nullptr;
    QAction* MenuGetCurrentImage = nullptr;

    void FormShow(QObject* Sender) override;

    // "Edit ACB Area", shown afresh (hidden first when it is visible).
    void ShowEditAcbArea();
    // "Edit Masking Area", shown afresh.
    void ShowEditMaskingArea();
    // The selected processing area's part of the view's image; false (and
    // reported) without areas or without a selected one.
    bool LoadProcessAreaImage();
    void MenuGetCurrentImageClick(QObject* Sender);
    [[nodiscard]] int GetAcbLeft() const { return AcbFrame->x(); }
    [[nodiscard]] int GetAcbTop() const { return AcbFrame->y(); }
    [[nodiscard]] int GetAcbWidth() const { return AcbFrame->width(); }
    [[nodiscard]] int GetAcbHeight() const { return AcbFrame->height(); }
    [[nodiscard]] QSize ImageSize() const { return imageSize_; }

    // The mouse on the image or the frame, in frame pixels, with the screen point.
    void FrameMouseDown(QPoint frame, QPoint screen);
    void FrameMouseMove(QPoint frame, QPoint screen);
    void FrameMouseUp(QPoint frame, QPoint screen);
    [[nodiscard]] bool Dragging() const { return dragging_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFrame(const QRect& r);
    bool dragging_ = false;
    QPoint pressPoint_;
    QPoint pressScreen_;
    QSize imageSize_ { 0, 0 };
    QRect boundsAtPress_;
    QRect boundsBefore_;
    acbframe::Zone dragZone_ = acbframe::Zone::Outside;
};

extern TFormEditAcbArea* FormEditAcbArea;
