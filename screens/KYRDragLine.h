#pragma once
// The transparent overlay that takes the operator's mouse gestures on an
// image: a measuring line (lengths corrected for the stage tilt), a rectangle
// or a point mark; it also carries the marks other windows drive: a second
// cursor, up to four numbered alignment marks and ten framed rectangles.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "screens/CalSection.h"

class QPainter;
class TImageInfo;

enum class TActionStyle { maDrag, maSinglePoint, maDoublePoint, maSquare };
enum class TCenteringType { ctStageOnly, ctBeamOnly, ctStageBeamBoth };

struct TDispRectangle {
    bool Visible = false;
    QColor Color = QColor(0, 255, 0);
    QString Caption;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TKYRDragLine : public QWidget
{
    Q_OBJECT
public:
    explicit TKYRDragLine(QWidget* owner = nullptr);
    ~TKYRDragLine() override;

    // Published properties.
    [[nodiscard]] QColor DragColor() const { return dragColor_; }
    void SetDragColor(const QColor& c);
    [[nodiscard]] QColor DropColor() const { return dropColor_; }
    void SetDropColor(const QColor& c);
    [[nodiscard]] int PenWidth() const { return penWidth_; }
    void SetPenWidth(int w);
    [[nodiscard]] TActionStyle ActionStyle() const { return actionStyle_; }
    void SetActionStyle(TActionStyle s);
    [[nodiscard]] bool LengthDisp() const { return lengthDisp_; }
    void SetLengthDisp(bool on);
    TImageInfo* ImageInfo = nullptr; // not owned
    TCenteringType CenteringType = TCenteringType::ctStageOnly;

    // Results of the last drag step (µm and degrees).
    double LengthX = 0.0;
    double LengthY = 0.0;
    double SurfaceLength = 0.0;
    double SectionLength = 0.0;
    double Angle = 0.0;

    [[nodiscard]] QPoint StartPoint() const { return start_; }
    [[nodiscard]] QPoint EndPoint() const { return end_; }
    [[nodiscard]] bool LineShown() const { return lineShown_; }
    void SetLineShown(bool on);
    [[nodiscard]] bool Dragging() const { return dragging_; }
    // Forgets a drag begun by a press handed on from an overlay above, whose
    // release this line never sees.
    void CancelDrag() { dragging_ = false; }

    // Every position of the line is a pixel of the picture the overlay lies
    // over, whatever size that picture is shown at (platform/vcl/PictureScale.h):
    // the mouse events are mapped through the scale before the operations.
    [[nodiscard]] int PictureWidth() const;
    [[nodiscard]] int PictureHeight() const;

    // Start and end relative to the picture's centre, right and up positive.
    [[nodiscard]] int GetStartDX() const { return start_.x() - PictureWidth() / 2; }
    [[nodiscard]] int GetStartDY() const { return PictureHeight() / 2 - start_.y(); }
    [[nodiscard]] int GetEndDX() const { return end_.x() - PictureWidth() / 2; }
    [[nodiscard]] int GetEndDY() const { return PictureHeight() / 2 - end_.y(); }
    void GetStartOffsetUm(double& x, double& y) const;
    [[nodiscard]] double GetPitch() const;

    // Point styles only: moves the point mark.
    void SetPoint(int x, int y);
    void CenterPoint() { SetPoint(PictureWidth() / 2, PictureHeight() / 2); }

    // Second cursor: a full-size cross-hair.
    void SetSecondCursorX(int x);
    void SetSecondCursorY(int y);
    void SetShowSecondCursor(bool on) { showSecondCursor_ = on; }
    [[nodiscard]] int SecondCursorX() const { return secondCursor_.x(); }
    [[nodiscard]] int SecondCursorY() const { return secondCursor_.y(); }
    [[nodiscard]] bool ShowSecondCursor() const { return showSecondCursor_; }

    // Alignment marks.
    [[nodiscard]] bool AddAlignMark(double x, double y);
    bool RemoveLastAlignMark();
    bool ClearAlignMarks();
    [[nodiscard]] bool GetAlignMark(int index, double& x, double& y) const;
    void SetShowAlignMarks(bool on) { showAlignMarks_ = on; }
    [[nodiscard]] int AlignMarkCount() const { return alignCount_; }

    // The ten framed rectangles; windows change them through this accessor.
    static constexpr int kDispRectCount = 10;
    [[nodiscard]] TDispRectangle& DispRect(int index) { return rects_.at(static_cast<size_t>(index)); }

    // The mouse operations (the Qt events call them; tests may too).
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    // The owner's mouse events, called after the drag line's own handling of
    // a press and before that of a move, as the platform does.
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int, int)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
    std::function<void()> OnDblClick;

    // Draws the overlay's content as a repaint would (the paint event calls it).
    void Paint(QPainter& p);
    // The length text as the overlay shows it.
    [[nodiscard]] QString LengthText() const;
    // Where a length label of that size is drawn, in the overlay's own
    // pixels: below and right of the line's end as shown, flipped to the
    // other side where it would leave the control.
    [[nodiscard]] QRect LengthLabelRect(const QSize& size) const;

    // The column angles the tilt correction counts from: the stage tilt at
    // which the SEM and the ion beams look straight down on the sample, and
    // the argon column's fixed tilt against it. The main window's option
    // layout writes the machine's own.
    double SEMColumnAngle = 55.0;
    double ArColumnAngle = 55.0;
    double TiltedFibAngle = 0.0;
    // Takes the machine's angles; an angle not given keeps its value.
    void TakeColumnAngles(std::optional<double> semAngle, std::optional<double> arAngle, double tiltedFibAngle);

    // Tilt-correction inputs derived from the attached record.
    [[nodiscard]] double TiltForCorrection() const;
    [[nodiscard]] double RotationForCorrection() const;
    [[nodiscard]] bool VerticalForCorrection() const;

    // How many repaints the overlay asked for (tests read it).
    int RepaintRequests = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Repaint();
    void ComputeResults();
    void DrawPointMark(QPainter& p, QPoint at);

    QColor dragColor_ = QColor(255, 255, 255);
    QColor dropColor_ = QColor(0, 0, 0);
    int penWidth_ = 3;
    TActionStyle actionStyle_ = TActionStyle::maDrag;
    bool lengthDisp_ = false;

    QPoint start_;
    QPoint end_;
    QPoint last_ = QPoint(-1, -1);
    bool dragging_ = false;
    bool lineShown_ = false;
    // A point mark placed directly shows at the next paint even while no
    // line is shown; the paint after that draws only what the state says.
    bool pendingPointMark_ = false;

    QPoint secondCursor_ = QPoint(-1, -1);
    bool showSecondCursor_ = false;

    std::array<double, 4> alignX_ {};
    std::array<double, 4> alignY_ {};
    int alignCount_ = 0;
    bool showAlignMarks_ = false;

    std::array<TDispRectangle, kDispRectCount> rects_ {};

    std::unique_ptr<TCalSection> cal_;
};
