#pragma once
// The stage Z map: at registered XY points of a sample, the stage Z at which
// the surface is in focus, and from them a height anywhere on the sample —
// a fitted plane ("Flat") or the plane plus an inverse-distance blend of the
// residuals that passes through every point ("Spline"). With its correction
// on, a move through the map changes Z by the height difference between
// target and origin, so the surface stays in focus.
//
// The points are kept in the map's table (StrGCorrect shows it), in the
// frame of rotation 0. The class is split by area:
//   StageZMapDlg.cpp      the window, its handlers and the map file
//   StageZMapSurface.cpp  recalculation, heights and corrected moves

#include <array>
#include <vector>

#include "platform/vcl/Forms.h"
#include "stage/CorrectionMaps.h"

class QAction;
class QMenu;
class TButton;
class TFormZMapTopo;
class TKyrBtn;
class TMapTable;
class TRadioGroup;
class TStringGrid;

class TFormZmap : public TForm
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 1000;
    static constexpr int kMaxPoints = 999;

    explicit TFormZmap(QWidget* parent = nullptr);
    TFormZmap(QWidget* parent, const QString& fileName);

    TStringGrid* StrGCorrect;
    TKyrBtn* KyrBtnClose;
    TKyrBtn* KyrBtnRegist;
    TButton* Button1;
    TKyrBtn* KyrBtnDelete;
    TButton* Button2;
    QMenu* PopupZmap;
    QAction* GoXY;
    TRadioGroup* RadioSurfaceType;
    QAction* ShowTopo;
    QAction* MenuLoadData;
    QAction* MenuSaveData;

    // The points: column 1 X, 2 Y, 3 Z (mm, 4 decimals); row 0 headers.
    TMapTable* Table;

    QString DataDir = QStringLiteral("c:");
    std::array<double, 3> Coef {};
    std::array<double, 3> CoefWork {};
    int32_t DataNum = 0;
    TStagePositionEvent OnGetPosition = SimGetPosition;
    TStageMoveEvent OnMoveStage = SimMoveStage;
    double RotCenterX = 100.0;
    double RotCenterY = 100.0;
    bool Loaded = false;
    bool CorrectWhenMove = false;
    TFormZMapTopo* Topography = nullptr;
    std::vector<double> X, Y, Z;
    int32_t PointCount = 0;
    QString FileName = QStringLiteral("\\StageCorrection.ini");

    void SetDataDir(const QString& dir) { DataDir = dir; }
    void LoadData();
    void SaveData();
    void LoadAndShow();
    // Rebuilds the arrays from the table and fits the plane into Coef.
    // False, with a message and the table left as it was, when a cell is no
    // number or a point lies outside the stage's Z range.
    bool Recalculate();
    void RegistCurrent();
    void RegistAt(double x, double y, double z, double t, double r);
    void GetStagePosition(double& x, double& y, double& z, double& t, double& r);

    [[nodiscard]] double PlaneZ(double x, double y);
    [[nodiscard]] double ResidualZ(double x, double y);
    [[nodiscard]] double LocalBlendZ(double x, double y);
    // 0 for an empty map.
    [[nodiscard]] double MeanZ() const;
    // The map height under stage position (x, y) at rotation r.
    [[nodiscard]] double ZAt(double x, double y, double r);

    // The stage's Z range (mm): the limit manager's machine range, or the
    // built-in one of the machine type while there is none.
    [[nodiscard]] std::array<double, 2> ZRange() const;
    // Axes below 0 keep the current position. The resulting Z is the
    // current Z plus the correction: a requested Z plays no part. A
    // corrected Z below the stage's range stops at its bottom; one above it
    // is refused with a message (false), and nothing may be commanded.
    [[nodiscard]] bool PrepareMove(double& x, double& y, double& z, double& t, double& r, double& deltaZ);
    void MoveStage(double x, double y, double z, double t, double r);
    void CalcMoveDeltaZ(double& deltaZ, double x1, double y1, double r1, double x2, double y2, double r2);

    [[nodiscard]] bool GetCorrectWhenMove();
    void SetCorrectWhenMove(bool on);
    [[nodiscard]] int GetSurfaceType() const;
    void SetSurfaceType(int index);
    [[nodiscard]] int GetDataNum() const { return PointCount; }
    void ClearAll();
    void ShowTopography();

    void KyrBtnRegistClick(QObject* Sender);
    void KyrBtnDeleteClick(QObject* Sender);
    void KyrBtnCloseClick(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void KyrBtnApplyClick(QObject* Sender);
    void GoXYClick(QObject* Sender);
    void ShowTopoClick(QObject* Sender);
    void MenuLoadDataClick(QObject* Sender);
    void MenuSaveDataClick(QObject* Sender);
    void PopupZmapPopup(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);

private:
    [[nodiscard]] QString mapFile() const;
    // Writes a point into the last row and adds a new empty row below it.
    void registRow(double x, double y, double z);
    [[nodiscard]] double localPlaneZ(int i, double qx, double qy) const;
};

extern TFormZmap* FormZmap;
