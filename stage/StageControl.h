#pragma once
// The "Stage Controller" window: the five-axis stage's position, a map of
// the stage travel with a marker at the present XY position and the outline
// of the user limits, five address boxes (absolute or relative addresses,
// with history and presets) and a Go button that moves all entered axes in
// one command and watches the move until it has ended. A click on the map
// moves the stage there. The unit also holds the position marker.

#include <array>
#include <cstdint>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

class QAction;
class QMenu;
class TComboBox;
class TFormStageControl;
class TKyrBtn;
class TKyrCom;
class TLabel;
class TTimer;

// The position marker: a lime X of 16 × 16 on the map, outside it until
// the first position arrives. A click on it is a click on the map.
class TPosiMarker : public TPaintBox
{
    Q_OBJECT
public:
    TPosiMarker(TFormStageControl* owner, QWidget* parent);
    // Shows the marker centred on (X, Y) of its parent.
    void MoveTo(int X, int Y);
    void Paint(QPainter& canvas);

private:
    TFormStageControl* owner_;
};

class TFormStageControl : public TForm
{
    Q_OBJECT
public:
    enum Axis : uint8_t { AxisX, AxisY, AxisZ, AxisT, AxisR, kAxes };
    static constexpr int kPresetRows = 6; // X, Y, Z, T, R, SCAN_R
    static constexpr int kPresets = 5;

    explicit TFormStageControl(QWidget* parent = nullptr);

    TPanel* PanelMapArea;
    TShape* ShapeWafer;
    TShape* ShapeStageLimit;
    TPaintBox* PaintBoxMapArea;
    TPanel* PanelText;
    std::array<TLabel*, kAxes> PositionLabels {};
    TLabel* LabelX1;
    TLabel* LabelY1;
    TLabel* LabelZ1;
    TLabel* LabelT1;
    TLabel* LabelR1;
    std::array<TComboBox*, kAxes> AddressBoxes {};
    TComboBox* CbBox_Xaddr;
    TComboBox* CbBox_Yaddr;
    TComboBox* CbBox_Zaddr;
    TComboBox* CbBox_Taddr;
    TComboBox* CbBox_Raddr;
    TKyrBtn* Btn_StageGo;
    QMenu* PopupMenuStage;
    QAction* MenuEucentric;
    QAction* MenuGoFCup;
    QAction* MenuSaveFCup;
    QAction* MenuInitStage;
    QAction* MenuSearch;
    TTimer* Timer_StageMoveCheck;
    TPosiMarker* Marker;

    // Axes with a parsed address (bit per axis), the parsed address per axis
    // in thousandths (after Go the absolute target) and its kind.
    uint8_t EnteredAxes = 0;
    std::array<float, kAxes> AxisTargets {};
    std::array<bool, kAxes> AxisAbsolute {};
    std::array<std::array<QString, kPresets>, kPresetRows> PresetAddresses;
    double MapRangeX = 205.0;
    double MapRangeY = 205.0;
    float TiltStartX = 0.0f;
    float TiltStartY = 0.0f;
    double TiltChange = 0.0;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;

    void UpdateStage();
    void UpdatePositionLabels();
    void UpdateMarker();
    void UpdateLimitShape();
    static bool ParseStageAddress(const QString& Text, QString& Display, float& Value, bool& IsAbsolute);
    void GetPresetAddress(uint8_t Row, int Index, QString& Text) const;
    void SetPresetAddress(uint8_t Row, int Index, const QString& Text);
    void LoadPresets();
    void SavePresets();
    [[nodiscard]] double GetMapRangeX() const { return MapRangeX; }
    [[nodiscard]] double GetMapRangeY() const { return MapRangeY; }
    // The stage's X and Y stroke (mm): the map covers exactly the stroke.
    [[nodiscard]] double GetStageStrokeX() const { return MapRangeX; }
    [[nodiscard]] double GetStageStrokeY() const { return MapRangeY; }

    // Parses an address box into its axis; the X box is parsed only by Go.
    void CbBox_addrSet(QObject* Sender);
    void BtnGoClick(QObject* Sender);
    // The Go button put up and its handler run: a move it started is no
    // longer followed (the stage itself is not stopped).
    void ReleaseGo();
    void Timer_StageMoveCheckTimer();
    void PaintBoxMapAreaPaint(QPainter& canvas);
    void PaintBoxMapAreaMouseUp(Qt::MouseButton Button, int X, int Y);
    void PaintBoxMapAreaClick();
    void PopupMenuStagePopup();
    void MenuSaveFCupClick();

    [[nodiscard]] QPoint StageToMap(double X, double Y) const;
    void MapToStage(int x, int y, double& X, double& Y) const;
    [[nodiscard]] bool IsEntered(Axis axis) const { return (EnteredAxes & (1u << axis)) != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool parseBox(Axis axis, QString* conversionError = nullptr);
    void resetBoxes();
    void stopMoveCheck();
    void recoverAfterTilt();
    [[nodiscard]] static TKyrCom* link();
};

extern TFormStageControl* FormStageControl;
