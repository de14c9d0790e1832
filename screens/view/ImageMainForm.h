#pragma once
// The large view ("View"): a borderless window that holds screen 1's scan
// control at 1000 x 1000 and lays over it the information overlay, the
// annotation pad and the drag line. A finished drag becomes an instrument
// action by the mouse action of the window's screen; the pop-up menu switches
// the information items, filters and zooms the image, stores the stage
// position, exports, imports and appends the image to a defect.

#include <cstdint>
#include <memory>

#include <QPoint>
#include <QString>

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
class TShape;
enum class TDispSwitch : uint8_t;

class TViewForm : public TForm, public TScreenFrameHost
{
    Q_OBJECT
public:
    explicit TViewForm(QWidget* parent = nullptr);
    ~TViewForm() override;

    // While set, position (move) and size changes of the window are refused.
    uint8_t MoveLocked = 0;
    uint8_t SizeLocked = 0;
    TScratchPad* ScratchPad = nullptr;
    std::unique_ptr<TImageInfo> ImageInfo;
    TKYRDispInfo* DispInfo = nullptr;
    TKYRDragLine* DragLine = nullptr;

    TPanel* ViewBasePanel1;
    TPanel* ViewBasePanel2P;
    TPanel* ViewBasePanel;
    TAxScanForm* AxGenA1_org;
    TShape* Shape_ReduceArea;

    QMenu* PopupMenuView;
    QMenu* MenuDispInfo;
    QAction* MenuCrossMark;
    QAction* MenuMicronBar;
    QAction* MenuCoordinate;
    QAction* MenuOptics;
    QAction* MenuDateTime;
    QAction* MenuUserName;
    QAction* MenuTitle;
    QAction* MenuMemo;
    QAction* Properties;
    QAction* DigitalZoom;
    QMenu* MenuUnsharp;
    QAction* UnsharpApply;
    QAction* UnsharpPara;
    QAction* GammaCaribration;
    QAction* RefreshImage1;
    QAction* MenuSavePosition;
    QAction* MenuExportImage;
    QAction* MenuImportImage;
    QAction* MenuAppendImageToKRF;
    TOpenDialog OpenImageDialog;

    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;

    // "Properties" hidden for levels 1 and 2, shown for 3 and 4, else untouched.
    void ApplyUserLevel(int level);
    void ShowScreenActive() override;
    void ShowScreenInactive() override;

    // The layers' events (x, y in the layer's pixels).
    void DragLineMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void DragLineDblClick();
    void ScratchPadMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ScratchPadMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    // The pop-up menu.
    void PopupMenuViewPopup();
    void MenuCrossMarkClick();
    void MenuMicronBarClick();
    void MenuCoordinateClick();
    void MenuOpticsClick();
    void MenuDateTimeClick();
    void MenuUserNameClick();
    void MenuTitleClick();
    void MenuMemoClick();
    void PropertiesClick();
    void DigitalZoomClick();
    void UnsharpApplyClick();
    void UnsharpParaClick();
    void GammaCaribrationClick();
    void RefreshImage1Click();
    void MenuSavePositionClick();
    void MenuExportImageClick();
    void MenuImportImageClick();
    void MenuAppendImageToKRFClick();
    // A double click on the frame makes the cross mark red.
    void FormDblClick();

    // Level 3: 1 with "Unsharp Mask", "Apply", "Parameter"; else 0 with
    // "Edge Empasis", "Normal", "Hard".
    void SetUnsharpCaptions();
    [[nodiscard]] uint8_t UnsharpMode() const { return unsharpMode_; }

    // The frame grabber became real or virtual: the view's control stops,
    // closes its board and opens it again from the board file.
    void ReinitGrabber(bool real);
    int GrabberReinits = 0;

    // Hands the view's control and layers to screen 1 as the image
    // application's, as the main window's selection of the large view does.
    void AttachToScreen();
    // Starts (restart: starts again) the live scan of the screen on the
    // view's control: the whole image at the screen's scan speed.
    void StartViewScan(bool restart);
    // The control in the form the screen manager would select (nullptr with
    // the virtual frame grabber or without a screen manager).
    [[nodiscard]] TAxScanForm* ScanControl();

    // The length of the last "Measure" drag, in the drag line's units.
    double MeasuredLength = 0.0;

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void toggleInfoItem(TDispSwitch item, bool (TKYRDispInfo::*get)() const, void (TKYRDispInfo::*set)(bool));
    [[nodiscard]] bool infoItemState(TDispSwitch item, bool (TKYRDispInfo::*get)() const) const;
    [[nodiscard]] int userLevel() const;

    [[nodiscard]] QPoint lockedPos() const { return lockedPos_; }

    uint8_t unsharpMode_ = 0;
    bool placing_ = false;
    QPoint lockedPos_;
};

extern TViewForm* ViewForm;

// Connects the large view to windows made after it: the memo tools work on
// the view's pad while its screen is in memo mode and send the screen back
// to "Measure" when they close. Run once every window exists.
void InstallViewHooks();
