#pragma once
// Image annotations ("memo"): lines with optional arrow heads, ellipses and
// short texts that an operator draws over an image. TScratchData is one
// annotation, TScratchCtrl the collection with its key=value text form (kept
// with every stored image), TScratchPad the transparent overlay that draws
// them and lets the mouse add, select, move and reshape them.
//
// Item points are pixels relative to the pad's centre, X to the right and Y
// upwards, so that the text of one pad lands at the same relative place on a
// pad of another size.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/vcl/Font.h"
#include "platform/vcl/Graphics.h"
#include "screens/KYRDragLine.h"

class QIODevice;
class QPainter;
class TScratchCtrl;
class TScratchPad;

// ScratchType values.
inline constexpr uint8_t kScratchLine = 0;
inline constexpr uint8_t kScratchEllipse = 1;
inline constexpr uint8_t kScratchText = 2;

// ScratchLineStyle values.
inline constexpr uint8_t kLineBold = 0;
inline constexpr uint8_t kLineFine = 1;
inline constexpr uint8_t kLineDot = 2;
inline constexpr uint8_t kLineDash = 3;
inline constexpr uint8_t kLineInvisible = 4;

// ScratchArrow flags.
inline constexpr uint8_t kArrowStart = 1;
inline constexpr uint8_t kArrowEnd = 2;

// LineLockType values.
inline constexpr uint8_t kLockFree = 0;
inline constexpr uint8_t kLockHorizontal = 1;
inline constexpr uint8_t kLockVertical = 2;

// Grip codes of a hit test.
inline constexpr uint8_t kGripNone = 0;
inline constexpr uint8_t kGripStart = 1;
inline constexpr uint8_t kGripEndXStartY = 2;
inline constexpr uint8_t kGripStartXEndY = 3;
inline constexpr uint8_t kGripEnd = 4;
inline constexpr uint8_t kGripBody = 10;

// At most this many annotations are drawn; the rest stay in the collection
// and in the stored text.
inline constexpr int kMaxDrawnScratchItems = 128;

class TScratchData
{
public:
    explicit TScratchData(TScratchCtrl* owner);

    TScratchCtrl* Owner;
    uint8_t Selected = 1;
    // Being created or moved: the normal drawing leaves it to the drag outline.
    uint8_t Dragging = 0;

    [[nodiscard]] uint8_t ScratchType() const { return scratchType_; }
    void SetScratchType(uint8_t value);
    [[nodiscard]] QPoint StartPoint() const { return startPoint_; }
    void SetStartPoint(QPoint value);
    [[nodiscard]] QPoint EndPoint() const { return endPoint_; }
    void SetEndPoint(QPoint value);
    [[nodiscard]] uint8_t ScratchLineStyle() const { return lineStyle_; }
    void SetLineStyle(uint8_t value);
    [[nodiscard]] uint8_t ScratchArrow() const { return arrows_; }
    void SetArrows(uint8_t flags);
    [[nodiscard]] TColor ScratchColor() const { return color_; }
    void SetColor(TColor value);
    [[nodiscard]] QString Strings() const { return strings_; }
    void SetStrings(const QString& value);
    [[nodiscard]] uint8_t LineLockType() const { return lockType_; }
    // Only lines lock; a horizontal or vertical lock straightens the line
    // about its middle and keeps it at least 5 pixels long.
    void SetLineLockType(uint8_t value);

    int LineArrowSize = 20;
    TFont Font;
    QStringList TextLines;

    // The item's lines of the text form (TextLines, filled).
    const QStringList& ToStrings();
    // Reads the item from its lines, scaled from the pad size they were
    // written on to the present pad. Never raises: an item that cannot be
    // read lands near the pad's centre.
    void FromStrings(const QStringList& lines);

private:
    uint8_t scratchType_ = kScratchLine;
    QPoint startPoint_;
    QPoint endPoint_;
    uint8_t lineStyle_ = kLineBold;
    uint8_t arrows_ = 0;
    uint8_t lockType_ = kLockFree;
    TColor color_ = clBlue;
    QString strings_;
};

class TScratchCtrl
{
public:
    explicit TScratchCtrl(TScratchPad* pad);
    ~TScratchCtrl();
    TScratchCtrl(const TScratchCtrl&) = delete;
    TScratchCtrl& operator=(const TScratchCtrl&) = delete;

    TScratchPad* Pad;
    int Reserved = -1;
    TColor HandleColor = clYellow;
    // The text of the last SaveToStream and the copy LoadFromStream read.
    QByteArray Stream;

    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    // nullptr for an index outside the collection.
    [[nodiscard]] TScratchData* Item(int index) const;
    TScratchData* Add();
    void Delete(int index);
    void Clear();

    // The size of the owning pad (0 × 0 without one).
    [[nodiscard]] int PadWidth() const;
    [[nodiscard]] int PadHeight() const;

    // The text of all items, CR LF line ends.
    const QByteArray& SaveToStream();
    // Appends the items of the remaining content of the source; existing
    // items stay.
    void LoadFromStream(QIODevice& source);
    void LoadFromStream(const QByteArray& source);

private:
    std::vector<std::unique_ptr<TScratchData>> items_;
};

// The transparent overlay. The image window sets its parent and bounds and
// the owner's mouse events: OnMouseDown runs before the pad's own handling of
// a press (so it may start an add mode), OnMouseMove and OnMouseUp after.
class TScratchPad : public QWidget
{
    Q_OBJECT
public:
    explicit TScratchPad(QWidget* owner = nullptr);
    ~TScratchPad() override;

    [[nodiscard]] TColor DragColor() const { return dragColor_; }
    void SetDragColor(TColor c);
    // Kept for the overlay family; the pad's drawing does not use it.
    [[nodiscard]] TColor DropColor() const { return dropColor_; }
    void SetDropColor(TColor c);
    [[nodiscard]] int PenWidth() const { return penWidth_; }
    void SetPenWidth(int w);
    [[nodiscard]] TActionStyle ActionStyle() const { return actionStyle_; }
    void SetActionStyle(TActionStyle s);
    TCenteringType CenteringType = TCenteringType::ctStageOnly;

    const std::unique_ptr<TScratchCtrl> Items;
    int SelectedIndex = -1;
    // 0 editing; 1 the last item is drawn by the next drag; 2 the last item
    // (a text) is placed by the next click.
    uint8_t AddMode = 0;
    bool Dragging = false;
    QPoint DragLast;
    int ActiveIndex = -1;
    uint8_t Grip = kGripNone;
    QPoint DragPos;

    [[nodiscard]] QPoint ItemToScreen(QPoint item) const;
    [[nodiscard]] QPoint ScreenToItem(QPoint pixel) const;

    // Draws one item; a text's end point follows the size of its text.
    void DrawItem(int index, QPainter& canvas);
    // Repaints the pad.
    void DrawAll();
    // Draws the first 128 items onto another canvas (exports).
    void DrawAllTo(QPainter& canvas);

    void SelectItem(int index);
    void DeselectItem(int index);
    void DeselectAllExcept(int index);
    void DeselectAll();
    void DeleteItem(int index);
    void DeleteSelected();
    void ClearItems();

    // Grip code of (x, y) on an item of the given type between s and e, all
    // in pad pixels.
    [[nodiscard]] static uint8_t HitTest(uint8_t type, QPoint s, QPoint e, int x, int y);
    [[nodiscard]] static bool NearPoint(int n, QPoint a, QPoint b);
    // The item-coordinate segments of the arrow heads of a line.
    [[nodiscard]] static std::vector<std::pair<QPoint, QPoint>> ArrowSegments(
        QPoint start, QPoint end, uint8_t arrows, int size);
    // Where the pointer may go while the selected items' body is dragged
    // from (x, y), so that they stay at least 5 pixels inside the pad.
    [[nodiscard]] QRect MoveClipRect(int x, int y) const;
    // True while a body drag keeps the pointer inside MoveClipRect.
    [[nodiscard]] bool Confined() const { return confined_; }

    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int, int)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
    std::function<void()> OnDblClick;

    // Draws the pad's content as a repaint does (the paint event calls it).
    void Paint(QPainter& p);

    // How many repaints the pad asked for (tests read it).
    int RepaintRequests = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Repaint();
    void DrawArrows(const TScratchData& item, QPainter& canvas);
    void DrawHandles(const TScratchData& item, QPainter& canvas);
    void DrawDragOutline(const TScratchData& item, QPainter& canvas);
    void StartEditDrag(int x, int y);
    void MoveSelected(QPoint d);
    void EndConfinement();

    TColor dragColor_ = clWhite;
    TColor dropColor_ = clBlack;
    int penWidth_ = 3;
    TActionStyle actionStyle_ = TActionStyle::maDrag;
    bool confined_ = false;
    QRect clip_;
};
