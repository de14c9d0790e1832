#pragma once
// The transparent surface the measure view lays over its beam image: it owns
// the recipe's lines and procedures, draws the lines with their handles,
// numbers, direction markers, results and cross points, and lets the operator
// draw, pick, move and stretch lines with the left button while the recipe is
// being edited. It converts between the lines' frame (centre origin, Y up)
// and its own pixels, and rescales the lines when the display scale changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QStaticText>
#include <QWidget>

#include "measure/MeasureLineControl.h"
#include "platform/vcl/Graphics.h"
#include "processing/ProcLineStyle.h"

class QPainter;


// Hit codes of the mouse on a line.
inline constexpr uint8_t kMeasureHitNone = 0;
inline constexpr uint8_t kMeasureHitStart = 1;
inline constexpr uint8_t kMeasureHitEnd = 2;
inline constexpr uint8_t kMeasureHitBody = 10;

// At most this many lines are drawn and rescaled.
inline constexpr int kMaxDrawnMeasureLines = 128;

// Where the infinite lines of two measurement lines cross, in the area's pixels.
struct TMeasureCrossPoint {
    double X = 0;
    double Y = 0;
    int First = 0; // line indices, First < Second
    int Second = 0;
};

class TMeasureArea : public QWidget
{
public:
    explicit TMeasureArea(QWidget* owner = nullptr);
    ~TMeasureArea() override;

    std::unique_ptr<TMLineCtrl> LineCtrl;
    std::unique_ptr<TMProcedureCtrl> ProcedureCtrl;

    [[nodiscard]] TColor DragColor() const { return dragColor_; }
    void SetDragColor(TColor value);
    [[nodiscard]] TColor DropColor() const { return dropColor_; }
    void SetDropColor(TColor value);
    [[nodiscard]] int32_t PenWidth() const { return penWidth_; }
    void SetPenWidth(int32_t value);
    [[nodiscard]] TProcLineStyle LineStyle() const { return lineStyle_; }
    void SetLineStyle(TProcLineStyle value);
    [[nodiscard]] bool ShowNumber() const { return showNumber_; }
    void SetShowNumber(bool value);
    [[nodiscard]] bool ShowDirection() const { return showDirection_; }
    void SetShowDirection(bool value);
    [[nodiscard]] bool ShowCrossPoint() const { return showCrossPoint_; }
    void SetShowCrossPoint(bool value);

    // Set by the measure view while the recipe is edited; without it the
    // mouse changes nothing and no line can be deleted.
    bool EditEnabled = false;
    // The next left-button drag draws the last line (just appended by the view).
    bool NewLineMode = false;
    [[nodiscard]] double Scale() const { return scale_; }
    int32_t SelectedIndex = -1;

    // Drag state.
    bool MouseIsDown = false;
    uint8_t HitCode = kMeasureHitNone;
    int32_t ActiveIndex = -1;
    QPoint DownPoint;
    QPoint CurPoint;

    // Called before the area's own handling of a press and a move, and after
    // that of a release (the release only while editing).
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int, int)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;

    [[nodiscard]] QPoint CentreToControl(const QPoint& p) const;
    [[nodiscard]] QPoint ControlToCentre(const QPoint& p) const;

    // Stores the scale (micrometres per pixel); the lines stay as they are.
    void SetScale(double value);
    // Rescales the lines so that each keeps its place and size in
    // micrometres, then stores the scale. A scale that is not above zero is
    // refused.
    void ChangeScale(double value);

    void SelectLine(int index);
    void DeselectLine(int index);
    void DeselectOthers(int index);
    void SelectAll();
    void DeselectAll();
    void DeleteLine(int index);
    void DeleteSelected();
    void ClearLines();

    void Paint(QPainter& painter);
    void DrawLine(QPainter& painter, int index);
    void DrawLines(QPainter& painter);
    void DrawCrossPoints(QPainter& painter);
    // Where the infinite lines of every pair of lines cross inside the area
    // (at least 2 pixels from its edges), pairs in index order.
    [[nodiscard]] std::vector<TMeasureCrossPoint> CrossPoints() const;

    // 0 nothing, 1 start handle, 2 end handle, 10 body.
    [[nodiscard]] static uint8_t HitTestLine(const QPoint& p1, const QPoint& p2, int x, int y);

    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    // The limits the pointer is held in during a body drag, in area pixels,
    // and whether a drag holds it now.
    [[nodiscard]] QRect Confinement() const { return clip_; }
    [[nodiscard]] bool Confined() const { return confined_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Repaint();
    [[nodiscard]] QPoint StartOnArea(const TMLineData& line) const;
    [[nodiscard]] QPoint EndOnArea(const TMLineData& line) const;
    void DrawDirection(QPainter& painter, const TMLineData& line);
    void DrawDragSegment(QPainter& painter, const TMLineData& line);
    void StartLineDrag(int x, int y);
    void MoveSelectedLines(const QPoint& d);
    [[nodiscard]] QRect DragLimits(int x, int y) const;
    void EndConfinement();

    TColor dragColor_ = clRed;
    TColor dropColor_ = clBlack;
    int32_t penWidth_ = 3;
    TProcLineStyle lineStyle_ = TProcLineStyle::plsBoldLine;
    bool showNumber_ = false;
    bool showDirection_ = false;
    bool showCrossPoint_ = false;
    double scale_ = 1.0;
    QRect clip_;
    bool confined_ = false;
    QHash<quint64, QStaticText> crossLabels_;
};
