#pragma once
// The secondary view: the borderless image window of the side window's
// screen (screen 0). Over its scan control it lays the information overlay,
// the annotation pad, the drag line, three movable reference frames that the
// processing view's thickness monitor evaluates, and the strip of stored
// monitoring-SEM images. Its drag line also feeds the double cursor.

#include <cstdint>
#include <memory>

#include <QPoint>
#include <QRect>
#include <QString>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Forms.h"
#include "screens/ScreenFrameHost.h"

class QAction;
class QMenu;
class TAxScanForm;
class TImageInfo;
class TKYRDispInfo;
class TKYRDragLine;
class TPanel;
class TScratchPad;
class TSEMMonitor;
enum class TDispSwitch : uint8_t;

// A frame marking an area of the image; the selected one shows its handles.
class TReferenceFrame : public TShape
{
    Q_OBJECT
public:
    explicit TReferenceFrame(QWidget* owner = nullptr);

    bool Selected = false;
    bool ShowCross = true;
    QString Caption;

    // Frame pixels.
    std::function<void(Qt::MouseButton, int, int)> OnMouseDown;
    std::function<void(int, int)> OnMouseMove;
    std::function<void(Qt::MouseButton, int, int)> OnMouseUp;

    virtual void Paint(QPainter& p);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TViewFormSub : public TForm, public TScreenFrameHost
{
    Q_OBJECT
public:
    explicit TViewFormSub(QWidget* parent = nullptr);
    ~TViewFormSub() override;

    static constexpr int kImageSize = 1000;
    // How near the outline a press must be to take a frame, and how small a
    // frame may become.
    static constexpr int kBorderReach = 20;
    static constexpr int kMinFrame = 20;

    TPanel* ViewBasePanel1;
    TPanel* ViewBasePanel2P;
    TPanel* ViewBasePanel;
    TAxScanForm* AxGenA1_org;
    // The image-display control shows a live image: set by screen 0's scan
    // start, cleared when that scan stops.
    bool DisplayLive = false;
    TShape* Shape_ReduceArea;

    QMenu* PopupMenuView;
    QMenu* ImageInformation1;
    QAction* MenuCrossMark;
    QAction* MenuMicronBar;
    QAction* MenuCoordinate;
    QAction* MenuOptics;
    QAction* MenuDateTime;
    QAction* MenuUserName;
    QAction* MenuTitle;
    QAction* MenuMemo;
    QAction* DigitalZoom;
    QMenu* unsharpMask;
    QAction* UnsharpApply;
    QAction* UnsharpParam;
    QAction* GammaCaribration;
    QAction* RefreshImage1;
    QAction* N1;
    QAction* MenuSavePosition;
    QAction* MenuExportImage;
    QAction* MenuImportImage;
    QAction* N2;
    QAction* MenuAppendImageToKRF;
    TOpenDialog OpenImageDialog;

    // Reached directly by other windows.
    QPoint FDownScreenPoint;
    QPoint FGrabPoint;
    bool FFrameDragging = false;
    QRect FDownBounds;
    bool FLockPosition = false;
    bool FLockSize = false;
    TAxScanForm* FScanControl = nullptr;
    TScratchPad* FScratchPad = nullptr;
    std::unique_ptr<TImageInfo> FImageInfo;
    TSEMMonitor* FSEMMonitor = nullptr;
    TReferenceFrame* FMonitFrame = nullptr;
    TReferenceFrame* FRefFrame = nullptr;
    TReferenceFrame* FTemplateFrame = nullptr;
    TKYRDispInfo* FDispInfo = nullptr;
    TKYRDragLine* FDragLine = nullptr;

    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    void FormDblClick();

    void MarkActive();
    void MarkInactive();
    void ShowScreenActive() override { MarkActive(); }
    void ShowScreenInactive() override { MarkInactive(); }
    void ShowReferenceFrames();
    void HideReferenceFrames();

    // Drag line and pad events (x, y in the layer's pixels).
    void DragLineMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void DragLineMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void DragLineMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void DragLineDblClick();
    void ScratchPadMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ScratchPadMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    // Frame events (x, y in the frame's pixels).
    void MonitFrameMouseDown(Qt::MouseButton button, int x, int y);
    void RefFrameMouseDown(Qt::MouseButton button, int x, int y);
    void TemplateFrameMouseDown(Qt::MouseButton button, int x, int y);
    void MonitFrameMouseMove(int x, int y);
    void RefFrameMouseMove(int x, int y);
    void TemplateFrameMouseMove(int x, int y);
    void MonitFrameMouseUp(Qt::MouseButton button, int x, int y);
    void RefFrameMouseUp(Qt::MouseButton button, int x, int y);
    void TemplateFrameMouseUp(Qt::MouseButton button, int x, int y);

    [[nodiscard]] static bool IsOnFrameBorder(const TReferenceFrame* frame, int x, int y);
    void TrackFrame(TReferenceFrame* frame, int x, int y, bool resizeZones);
    void KeepFrameInImage(TReferenceFrame* frame);

    // The pop-up menu.
    void PopupMenuViewPopup();
    void SetUnsharpMenuCaptions();
    void MenuCrossMarkClick();
    void MenuMicronBarClick();
    void MenuCoordinateClick();
    void MenuOpticsClick();
    void MenuDateTimeClick();
    void MenuUserNameClick();
    void MenuTitleClick();
    void MenuMemoClick();
    void DigitalZoomClick();
    void UnsharpApplyClick();
    void UnsharpParaClick();
    void GammaCaribrationClick();
    void RefreshImage1Click();
    void MenuSavePositionClick();
    void MenuExportImageClick();
    void MenuImportImageClick();
    void MenuAppendImageToKRFClick();

    // Hands the view's control and layers to screen 0, as the main window
    // does when the side window shows this view.
    void AttachToScreen();

    double MeasuredLength = 0.0;

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void framePress(TReferenceFrame* received, int x, int y);
    void frameMove(TReferenceFrame* received, int x, int y);
    [[nodiscard]] QPoint toFrame(const QWidget* from, QPoint at, const TReferenceFrame* to) const;
    void toggleSideBox(TDispSwitch item);
    [[nodiscard]] bool sideBoxChecked(TDispSwitch item) const;
    [[nodiscard]] int userLevel() const;
    [[nodiscard]] TAxScanForm* scanControl();
    bool placing_ = false;
    QPoint lockedPos_;
    QSize lockedSize_;
};

extern TViewFormSub* ViewFormSub;
