#pragma once
// The stage's small jog panel ("Search"): hold-to-move buttons for X and Y
// (with four diagonals), Z, T and R, Fast and Slow with a speed ratio each,
// the guard that stops an upward Z move at the Z warning height and asks
// before going higher, and a 5 × 5 tile grid that steps the stage by about
// one image field around the place of the last Refresh. The eucentric
// window's Z and T jog buttons run through this panel's jog as well.

#include <cstdint>

#include <QString>
#include <QTableWidget>

#include "platform/vcl/Forms.h"

class QAction;
class QMenu;
class TKyrBtn;
class TKyrCom;
class TKyrLabel;
class TPanel;
class TRadioGroup;
class TSpeedButton;
class TTimer;
class TTrackBar;

// The tile grid: 5 × 5 cells of 32 pixels, each filled with its colour.
class TSearchGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TSearchGrid(QWidget* parent = nullptr);
    void FillCell(int col, int row, QColor colour);
    [[nodiscard]] QColor CellColour(int col, int row) const;
    [[nodiscard]] int Col() const { return currentColumn(); }
    [[nodiscard]] int Row() const { return currentRow(); }
    std::function<void(int col, int row)> OnSelectCell;
    std::function<void(Qt::MouseButton button)> OnMouseUp;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TForm_Search : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Search(QWidget* parent = nullptr);

    TPanel* PanelStageCtrl;
    TKyrBtn* BtnDecZ;
    TKyrBtn* BtnIncZ;
    TKyrBtn* BtnDecT;
    TKyrBtn* BtnIncT;
    TKyrBtn* BtnDecR;
    TKyrBtn* BtnIncR;
    TKyrBtn* BtnIncY;
    TKyrBtn* BtnDecX;
    TKyrBtn* BtnDecY;
    TKyrBtn* BtnIncX;
    TPanel* PanelTextInfo;
    TSearchGrid* DrawGrid_Search;
    TKyrBtn* Btn_Refresh;
    QMenu* PopupMenuSerch;
    QAction* StageController;
    QAction* Eucentric;
    QAction* InitStage;
    TTimer* Timer_ZLimitCheck;
    TKyrBtn* BtnFast;
    TKyrBtn* BtnSlow;
    TRadioGroup* RadioGroup_SerchKind;
    TSpeedButton* BtnIncXIncY;
    TSpeedButton* BtnDecXIncY;
    TSpeedButton* BtnDecXDecY;
    TSpeedButton* BtnIncXDecY;
    TTrackBar* TrackBarFastSpeed;
    TTrackBar* TrackBarSlowSpeed;
    TKyrLabel* KyrLabelFastSpeedRatio;
    TKyrLabel* KyrLabelSlowSpeedRatio;

    int TileCol = 2;
    int TileRow = 2;
    float CenterX = 0.0f;
    float CenterY = 0.0f;
    int MagIndex = -1;
    double TilePitch = 0.0;
    bool ZSpeedChanged = false;
    bool ZJogStopped = false;
    bool BeamSearch = false;
    double FastRatio = 1.0;
    double SlowRatio = 1.0;

    // The unit's two flags: the stage may go above the Z warning height, and
    // an upward Z move of this panel is under way.
    static inline bool ZUpAllowed = false;
    static inline bool ZJogUpActive = false;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;

    void StartJog(QObject* Sender);
    void StopJog(QObject* Sender);
    void JogGo(QObject* Sender) { StartJog(Sender); }
    void JogGoUpZ(QObject* Sender);
    void JogGoDownZ(QObject* Sender);
    void JogGoXY(QObject* Sender);
    void JogStop(QObject* Sender) { StopJog(Sender); }
    void JogStopXY(QObject* Sender);
    void BtnFastSlowClick(QObject* Sender);
    // The jog speed chosen as the "Fast" (fast) or "Slow" button does, that
    // button put down first; nothing when it is down already.
    void SetJogSpeed(bool fast);
    void TrackBarFastSpeedChange(QObject* Sender);
    void TrackBarSlowSpeedChange(QObject* Sender);
    void RadioGroup_SerchKindClick(QObject* Sender);
    void Btn_RefreshClick(QObject* Sender);
    void DrawGrid_SearchDrawCell();
    void DrawGrid_SearchSelectCell(int col, int row);
    void DrawGrid_SearchMouseUp(Qt::MouseButton Button);
    void Timer_ZLimitCheckTimer();
    void StartZLimitCheck();
    void StopZLimitCheck();

    // Beam mode (stage/StageSearchBeam.cpp): a tile click scans the tile's
    // area out of a wider field of the active window; the stage stays.
    void BeamSearchMove(int Col, int Row);
    // A sub-area scan on the active window's scan control: DAC start, size
    // in pixels and the DAC step of a pixel.
    void StartAreaScan(int Left, int Top, int Width, int Height, int StepX, int StepY);
    // What a tile works out to: the magnification index of the wider field
    // and the area's DAC start and step. Valid is false when the grid has no
    // field to go by (no image information at the last Refresh).
    struct TBeamTile {
        bool Valid = false;
        int MagIndex = 0;
        int Left = 0;
        int Top = 0;
        int Step = 0;
    };
    [[nodiscard]] static TBeamTile PlanBeamTile(int Col, int Row, int MagIndex, double TilePitch, int Width,
        uint8_t Kind, int ScaleX, int OffsetX, int OffsetY);
    // The trace line of an area scan.
    [[nodiscard]] static QString AreaScanTrace(int Left, int Top, int Width, int Height, int StepX, int StepY);

    // The ratio of a track bar position: 2.0 at the right end down to 0.1.
    [[nodiscard]] static double SpeedRatio(const TTrackBar* bar);

private:
    [[nodiscard]] static TKyrCom* link();
    [[nodiscard]] static bool zWarningOn();
    [[nodiscard]] bool isUpZ(QObject* sender) const;
    [[nodiscard]] int axisOf(QObject* sender) const;
    void moveZUp(TKyrCom& com);
};

extern TForm_Search* Form_Search;
