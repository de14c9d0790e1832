#pragma once
// The processing areas and the control that draws and edits them over the
// ion image of the processing view.
//
// TKYRProcData is one area: its parameter record, its rectangle in control
// pixels, status, progress and pattern. TKYRProc is the collection of areas,
// owned by TKYRProcArea. The control converts every area between micrometres
// of the image and its own pixels, draws the areas in colours of their kind
// and status, and lets the operator draw, select, move and resize them. It
// also shows a position cursor (the double cursor moves it) and a line
// marker, the handle of a whole program layout.
//
// Image coordinates are micrometres from the image centre, X right, Y up;
// control pixels count from the top-left corner. ImageScale is micrometres
// per control pixel.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "processing/ProcLineStyle.h"
#include "processing/ProcParam.h"

class QPainter;
class TKYRProc;
class TKYRProcArea;
class TProcBitmap;

// Handle numbers of an area: corners, edge middles, inside, outline band.
namespace prochandle
{
inline constexpr uint8_t None = 0;
inline constexpr uint8_t TopLeft = 1;
inline constexpr uint8_t TopRight = 2;
inline constexpr uint8_t BottomLeft = 3;
inline constexpr uint8_t BottomRight = 4;
inline constexpr uint8_t LeftMiddle = 5;
inline constexpr uint8_t RightMiddle = 6;
inline constexpr uint8_t TopMiddle = 7;
inline constexpr uint8_t BottomMiddle = 8;
inline constexpr uint8_t Inside = 9;
inline constexpr uint8_t Outline = 10;
} // namespace prochandle

// Drawing and geometry visit at most this many areas.
inline constexpr int kMaxDrawnAreas = 999;

class TKYRProcData
{
public:
    explicit TKYRProcData(TKYRProc* collection);
    ~TKYRProcData();
    TKYRProcData(const TKYRProcData&) = delete;
    TKYRProcData& operator=(const TKYRProcData&) = delete;

    // Copies everything but GroupId and VectorLoaded; the copy gets its own pattern.
    void Assign(const TKYRProcData& source);
    [[nodiscard]] QString GetDisplayName() const;
    [[nodiscard]] int Index() const;
    [[nodiscard]] TKYRProc* Collection() const { return collection_; }

    TProcParam Param;

    // These setters notify the collection for this item when the value changed.
    [[nodiscard]] const QString& Text() const { return text_; }
    void SetText(const QString& value);
    [[nodiscard]] bool Select() const { return select_; }
    void SetSelect(bool value);
    [[nodiscard]] uint8_t Kind() const { return kind_; }
    void SetKind(uint8_t value);
    [[nodiscard]] bool Dragging() const { return dragging_; }
    void SetDragging(bool value);
    // A change also deselects the area.
    [[nodiscard]] bool Locked() const { return locked_; }
    void SetLocked(bool value);
    // Only a change notifies; Enable takes the record's InitPassRatio for a
    // stepped deposition, else restarts the progress.
    [[nodiscard]] uint8_t Status() const { return status_; }
    void SetStatus(uint8_t value);
    // A change redraws every area.
    [[nodiscard]] bool PatternReady() const { return patternReady_; }
    void SetPatternReady(bool value);

    // For a locked area the one handle (5 to 8) it can still be dragged by.
    uint8_t DragHandle = 0;
    bool FixedShape = false;
    uint8_t AreaStyle = procstyle::Rectangle;

    // Control pixels, inclusive corners; storing them redraws nothing.
    int32_t Left = 0;
    int32_t Right = 0;
    int32_t Top = 0;
    int32_t Bottom = 0;
    int32_t ScanLeft = 0;
    int32_t ScanRight = 0;
    int32_t ScanTop = 0;
    int32_t ScanBottom = 0;
    double BeamRadius = 0;
    int32_t ScanPitchX = 4;
    int32_t ScanPitchY = 4;

    // Progress. A new total leaves the count and ratio until RecalcDoneCount.
    [[nodiscard]] int32_t TotalCount() const { return totalCount_; }
    void SetTotalCount(int32_t value) { totalCount_ = value; }
    [[nodiscard]] int32_t DoneCount() const { return doneCount_; }
    void SetDoneCount(int32_t value);
    [[nodiscard]] double ProgressRatio() const { return progressRatio_; }
    void SetProgressRatio(double value);
    void RecalcDoneCount();

    double EstimatedTime = 0;
    bool DriftEnable = false;
    bool CutOn = false;
    std::unique_ptr<TProcBitmap> Pattern;
    bool FrameWaitOn = false;
    double FrameWait = 0;
    int32_t GroupId = 0;
    bool VectorLoaded = false;
    // Microseconds of one pass of the area's vector scan data, and of all its
    // repeats (written when the data is timed); TimeMark tells which areas'
    // times are up to date.
    double VectorFrameTime = 0;
    double VectorTotalTime = 0;
    bool TimeMark = false;
    // Built by the processing view from a program's processes; the program
    // layout takes it away again (ClearProgramAreas).
    bool FromProgram = false;

    [[nodiscard]] double GetLeftUm() const { return Param.Left; }
    [[nodiscard]] double GetTopUm() const { return Param.Top; }
    // Store the record's position; an area with a pattern moves it there.
    void SetLeftUm(double value);
    void SetTopUm(double value);
    // LEFT and TOP of the record; setting one also moves the area's drawn
    // rectangle and its pattern with it.
    [[nodiscard]] double GetPosX() const { return Param.Left; }
    [[nodiscard]] double GetPosY() const { return Param.Top; }
    void SetPosX(double value);
    void SetPosY(double value);
    [[nodiscard]] double GetArrayPitchX() const { return Param.ArrayPitchX; }
    void SetArrayPitchX(double value) { Param.ArrayPitchX = value; }
    [[nodiscard]] double GetArrayPitchY() const { return Param.ArrayPitchY; }
    void SetArrayPitchY(double value) { Param.ArrayPitchY = value; }

    // The pattern in the outline colour of drawing, made again only when the pattern changed.
    [[nodiscard]] const QImage& PatternPicture() const;

private:
    // The editor selects and deselects without a change notice of its own.
    friend class TKYRProcArea;
    void changed();
    // Places the drawn rectangle at the record's position and redraws it.
    void movePlaced();

    TKYRProc* collection_;
    QString text_;
    bool select_ = true;
    bool locked_ = false;
    uint8_t kind_ = pkNone;
    uint8_t status_ = procstatus::Enable;
    bool dragging_ = false;
    bool patternReady_ = false;
    int32_t totalCount_ = 0;
    int32_t doneCount_ = 0;
    double progressRatio_ = 0;
    mutable QImage patternPicture_;
    mutable qint64 patternKey_ = 0;
};

class TKYRProc
{
public:
    explicit TKYRProc(TKYRProcArea* owner = nullptr);
    ~TKYRProc();
    TKYRProc(const TKYRProc&) = delete;
    TKYRProc& operator=(const TKYRProc&) = delete;

    [[nodiscard]] TKYRProcArea* Owner() const { return owner_; }
    // Adds an area and makes it the owner's current area.
    TKYRProcData* Add();
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] TKYRProcData* GetItem(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    [[nodiscard]] TKYRProcData* operator[](int index) const { return GetItem(index); }
    [[nodiscard]] int IndexOf(const TKYRProcData* item) const;
    void Delete(int index);
    // Moves the area at `from` to `to` (both valid), the others keeping
    // their order; the area keeps its record and its own pattern.
    void Move(int from, int to);
    void Clear();
    // Replaces the areas by copies of the source's.
    void Assign(const TKYRProc& source);
    // Change notice: one area (item) or all (nullptr) are drawn again.
    void Update(TKYRProcData* item);

    QColor SelectColor = QColor(255, 255, 0);

private:
    TKYRProcArea* owner_;
    std::vector<std::unique_ptr<TKYRProcData>> items_;
};


class TKYRProcArea : public QWidget
{
    Q_OBJECT
public:
    explicit TKYRProcArea(QWidget* owner = nullptr);
    ~TKYRProcArea() override;

    [[nodiscard]] TKYRProc* KYRProc() const { return proc_.get(); }
    // Copies the given collection into the owned one.
    void SetKYRProc(const TKYRProc& source);

    [[nodiscard]] QColor DragColor() const { return dragColor_; }
    void SetDragColor(const QColor& c);
    [[nodiscard]] QColor DropColor() const { return dropColor_; }
    void SetDropColor(const QColor& c);
    [[nodiscard]] int PenWidth() const { return penWidth_; }
    void SetPenWidth(int w);
    [[nodiscard]] TProcLineStyle LineStyle() const { return lineStyle_; }
    // The fine line makes the marker 1 pixel thick, every other style 5.
    void SetLineStyle(TProcLineStyle s);
    [[nodiscard]] int HandleSize() const { return handleSize_; }
    void SetHandleSize(int n);

    [[nodiscard]] double ImageScale() const { return imageScale_; }
    // A scale of 0 or less is ignored: every conversion divides by it.
    void SetImageScale(double value);

    int32_t CurrentIndex = -1;
    bool NewAreaMode = false;
    bool DragActive = false;
    uint8_t HitCode = 0;
    int32_t DragIndex = -1;
    int32_t DownX = 0;
    int32_t DownY = 0;
    int32_t LastX = 0;
    int32_t LastY = 0;
    int32_t UpX = 0;
    int32_t UpY = 0;
    int32_t GroupCount = 0;
    // Set by a mouse-down that grabs the marker; left set by the mouse-up so
    // that the owner can tell the marker was dragged.
    bool MarkerDragging = false;

    // --- parameter record ---
    void GetProcParam(int index, TProcParam& param) const;
    void SetProcParam(int index, const TProcParam& param);
    void SetBitmapFile(int index, const QString& fileName);

    // --- geometry ---
    void UpdateRectGeometry(int index);
    void RecalcAllGeometry();
    void UmToPixel(double xum, double yum, double& x, double& y) const;
    void PixelToUm(double x, double y, double& xum, double& yum) const;
    [[nodiscard]] int GetMouseX() const;
    [[nodiscard]] int GetMouseY() const;

    // --- selection and deletion ---
    void SelectArea(int index);
    void DeselectArea(int index);
    void SelectAll();
    void DeselectAll();
    void DeselectOthers(int index);
    void SelectLocked();
    void DeselectLocked();
    void DeleteArea(int index);
    void DeleteSelected();
    void DeleteLocked();
    // Also asks the thickness monitor to clear its monitoring data.
    void Clear();

    // --- program layout ---
    // Set while the areas of a program were built on the control; the
    // layout's position and size move with it.
    bool ProgramLayout = false;
    double ProgramPosX = 0;
    double ProgramPosY = 0;
    double ProgramSize = 0;
    // Selects every ungrouped area and the first area of each group,
    // deselects the other members of groups, and repaints.
    void SelectGroupHeads();
    // Ends the program layout: removes the areas it built (with the rest of
    // their groups); the current area becomes none.
    void ClearProgramAreas();

    // --- drawing ---
    // Requests the drawing of one area, or of all areas and the marker.
    void DrawArea(int index);
    void DrawAllAreas();
    void Paint(QPainter& p);
    // How many drawings were requested, for one area and for all.
    int AreaDrawRequests = 0;
    int FullDrawRequests = 0;

    // --- line marker ---
    [[nodiscard]] bool MarkerShown() const { return markerShown_; }
    void SetMarkerShown(bool value);
    [[nodiscard]] uint8_t MarkerMode() const { return markerMode_; }
    void SetMarkerMode(uint8_t value);
    [[nodiscard]] double MarkerX() const { return markerX_; }
    void SetMarkerX(double value);
    [[nodiscard]] double MarkerY() const { return markerY_; }
    void SetMarkerY(double value);
    [[nodiscard]] double MarkerLength() const { return markerLength_; }
    void SetMarkerLength(double value);
    [[nodiscard]] QRect MarkerRect() const { return markerRect_; }

    // --- position cursor (control pixels; a shown cursor repaints when it moves) ---
    [[nodiscard]] bool CursorShown() const { return cursorShown_; }
    void SetCursorShown(bool on);
    void SetCursorX(int x);
    void SetCursorY(int y);
    [[nodiscard]] int CursorX() const { return cursor_.x(); }
    [[nodiscard]] int CursorY() const { return cursor_.y(); }

    // --- mouse (the Qt events call these; the owner's hooks still run) ---
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int, int)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
    std::function<void()> OnDblClick;
    // With Shift held over the current area's pattern: shows the pattern
    // zoom window on the part of the image whose top-left corner is (x, y).
    void ShowPatternZoom(Qt::KeyboardModifiers shift, int x, int y);
    // The zoom window moved the pattern's origin to a scan-DAC point.
    void PatternMoved(int mode, QPoint dac);
    // While a drag holds the mouse, the rectangle the pointer is kept in.
    [[nodiscard]] bool Confined() const { return confined_; }
    [[nodiscard]] QRect ConfineRect() const { return confineRect_; }

    // The hit code of a point against an area's rectangle (tolerance 5 pixels).
    [[nodiscard]] static uint8_t HitTestArea(int left, int top, int right, int bottom, int x, int y);
    [[nodiscard]] uint8_t HitTestMarker(int x, int y) const;
    // The outline colour of an area by its status and kind (invalid: keep the pen's).
    [[nodiscard]] static QColor OutlineColour(uint8_t status, uint8_t kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TKYRProc;
    // outlined false leaves the outline out (a drag's preview strokes it over).
    void paintArea(QPainter& p, int index, bool outlined = true);
    // Which areas a pass draws: all, or during a drag those that stay (kept
    // as a picture for the drag) and those that move.
    enum class AreaLayer { All, Resting, Moving };
    void paintAllAreas(QPainter& p, AreaLayer layer = AreaLayer::All);
    void paintMarker(QPainter& p) const;
    void paintDragPreview(QPainter& p);
    QPen outlinePen(const QColor& colour) const;
    void recalcMarker();
    void applyOutAreaRule(TKYRProcData* d);
    // Whether the area is drawn and edited for its group (ungrouped, or the first of its run).
    [[nodiscard]] bool leadsGroupRun(int index) const;
    void applyDragMove(int dx, int dy);
    void moveMarkerBy(int dx, int dy);
    void startConfinement();
    void endConfinement();
    [[nodiscard]] QPoint confined(int x, int y) const;
    void setHoverCursor(int x, int y);
    void writeBackDragged(TKYRProcData* d);
    bool loadPattern(int index, QPointF& origin);
    void repaintControl();

    std::unique_ptr<TKYRProc> proc_;
    QColor dragColor_ = QColor(255, 0, 0);
    QColor dropColor_ = QColor(0, 0, 0);
    int penWidth_ = 3;
    TProcLineStyle lineStyle_ = TProcLineStyle::plsBoldLine;
    int handleSize_ = 5;
    double imageScale_ = 1.0;
    bool markerShown_ = false;
    uint8_t markerMode_ = 0;
    double markerX_ = 0;
    double markerY_ = 0;
    double markerLength_ = 0;
    QRect markerRect_;
    bool cursorShown_ = false;
    QPoint cursor_ = QPoint(-1, -1);
    bool confined_ = false;
    QRect confineRect_;
    // The areas that stay put during a drag, drawn once when it starts.
    QImage dragLayer_;
};
