#pragma once
// The chamber camera view ("Pop View"): the live picture of the infrared
// camera looking into the sample chamber, with a height scale in millimetres,
// the eucentric line and an optional offset line drawn over it. In
// calibration mode a service user drags the lines and calibrates the scale.
// Positions are kept in camera pixels, so they stay on the same spot of the
// picture when the window is resized or zoomed; they live in
// "PopViewPara.ini".

#include <cstdint>

#include "platform/camera/ArtCam.h"
#include "platform/vcl/Forms.h"

class QAction;
class QMenu;
class QPainter;
class TPaintBox;
class TPanel;
class TTimer;

class TFormPopView : public TForm
{
    Q_OBJECT
public:
    explicit TFormPopView(QWidget* parent = nullptr);
    ~TFormPopView() override;

    static constexpr int kLineHeight = 9;

    TPanel* PanelPopViewBase;
    TPaintBox* ScaleSheet;
    TPaintBox* EucentricLine;
    TPaintBox* OffsetLine;
    QWidget* CalibrationCross;
    QMenu* PopupImageMenu;
    QAction* MenuImageCorrection;
    QMenu* MenuDigitalZoom;
    QAction* SubMenuX1;
    QAction* SubMenuX2;
    QMenu* MenuDisplayInfo;
    QAction* SubMenuScale;
    QAction* SubMenuEucentricLine;
    QAction* SubMenuLineCursol;
    QAction* MenuCalibrateMode;
    QAction* MenuCalibrateScale;
    TTimer* TimerResizeMonitor;
    TTimer* TimerDrawScale;

    // The view's own fields, public for the brightness window and tests.
    ArtCamHandle FCamera = 0;
    int FCamWidth = 640;
    int FCamHeight = 480;
    bool FPreviewing = false;
    double FZoom = 1.0;
    bool FScaleDragging = false;
    int FScaleDragX = 0;
    int FScaleDragTop = 0;
    int FScaleLeft = 517;
    int FScaleTop = 91;
    double FScaleWidth = 84.0;
    double FScaleHeight = 240.0;
    bool FCalibrateMode = false;
    double FEucentricPosi = 206.0;
    int FEucentricDragY = 0;
    bool FEucentricDragging = false;
    double FOffsetPosi = 326.0;
    int FOffsetDragY = 0;
    bool FOffsetDragging = false;
    bool FCameraNotInit = true;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormDestroy(QObject* Sender) override;

    void StartPreview();
    void StopPreview();
    void LayoutOverlays();
    void LoadSettings();
    // False, after a message, when the settings file could not be written.
    bool SaveSettings();
    void SetBrightnessPercent(double percent);
    [[nodiscard]] double GetBrightnessPercent() const;
    [[nodiscard]] double GetOffsetLength() const;
    void SetOffsetLength(double mm);
    // Panel pixels per camera pixel.
    [[nodiscard]] double ScaleX() const;
    [[nodiscard]] double ScaleY() const;

    void TimerResizeMonitorTimer();
    void TimerDrawScaleTimer();
    int ScaleDrawings = 0;

    void PopupImageMenuPopup();
    void MenuImageCorrectionClick();
    void SubMenuZoomClick(QObject* Sender);
    void SubMenuScaleClick();
    void SubMenuEucentricLineClick();
    void SubMenuLineCursolClick();
    void MenuCalibrateModeClick();
    void MenuCalibrateScaleClick();

    void ScaleSheetMouseDown(Qt::MouseButton button, int x, int y);
    void ScaleSheetMouseMove(int x, int y);
    void ScaleSheetMouseUp(Qt::MouseButton button, int x, int y);
    void EucentricLineMouseDown(Qt::MouseButton button, int x, int y);
    void EucentricLineMouseMove(int x, int y);
    void EucentricLineMouseUp(Qt::MouseButton button, int x, int y);
    void OffsetLineMouseDown(Qt::MouseButton button, int x, int y);
    void OffsetLineMouseMove(int x, int y);
    void OffsetLineMouseUp(Qt::MouseButton button, int x, int y);

    void ScaleSheetPaint(QPainter& p);
    void LinePaint(QPainter& p, const QColor& color, int width);
    void CrossPaint(QPainter& p);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int penWidth() const;
    [[nodiscard]] int rawUserLevel() const;
    void setZoom(bool two);
    bool resizing_ = false;
};

extern TFormPopView* FormPopView;
