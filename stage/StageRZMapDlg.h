#pragma once
// The stage RZ map: the height error of the rotation. At stage points
// registered at rotation 0 it keeps the focus Z at 0 and at 180 degrees and
// fits half their difference as a plane over the offset from the rotation
// centre; ObliqueZ gives from it the Z change a rotation causes at a stage
// position. The rows are kept in the map's table, which its grid shows; it
// holds at most 1000 rows, as many as the fit takes.

#include <array>

#include "platform/vcl/Forms.h"
#include "stage/CorrectionMaps.h"

class QAction;
class QMenu;
class TButton;
class TEdit;
class TFormZmap;
class TKyrBtn;
class TMapTable;
class TRealEdit;
class TStringGrid;

class TFormRZmap : public TForm
{
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 1000;

    explicit TFormRZmap(QWidget* parent = nullptr);

    TStringGrid* StrGCorrect;
    TKyrBtn* KyrBtnDelete;
    TKyrBtn* KyrBtnClose;
    TKyrBtn* KyrBtnRegist0;
    TEdit* Edit1;
    TButton* Button1;
    TKyrBtn* KyrBtnRegist180;
    QMenu* PopupRZmap;
    QAction* GoXY;
    TRealEdit* ReX;
    TRealEdit* ReY;
    TRealEdit* ReZ;
    TRealEdit* ReR;
    TButton* BtnMoveStg;

    // Columns 1 X, 2 Y, 3 Z1 (R=0), 4 Z2 (R=180), 5 (Z2-Z1)/2 (mm, 4 decimals).
    TMapTable* Table;

    QString DataDir = QStringLiteral("c:");
    std::array<double, 3> Coef {};
    int32_t PointCount = 0;
    TStagePositionEvent OnGetPosition = SimGetPosition;
    TStageMoveEvent OnMoveStage = SimMoveStage;
    double RotCenterX = 100.0;
    double RotCenterY = 100.0;
    bool Loaded = false;
    bool CorrectWhenMove = false;
    TFormZmap* LinkedZmap = nullptr;

    void SetDataDir(const QString& dir) { DataDir = dir; }
    void LoadData();
    void SaveData();
    // False, with a message and the table left as it was, when a cell is no number.
    bool Recalculate();
    void Apply();
    void LoadAndShow();
    void GetStagePosition(double& x, double& y, double& z, double& t, double& r);
    // (Z2 - Z1) / 2 of a table row; 0 when a cell is no number.
    [[nodiscard]] double CalcHalfDiff(int row) const;
    // The change of the fitted half-difference at (x, y) when the stage
    // turns from ra to rb degrees.
    [[nodiscard]] double ObliqueZ(double x, double y, double ra, double rb);
    void CalcRotationDeltaZ(double& deltaZ, double x, double y, double ra, double rb);
    void CalcMoveDeltaZ(double& deltaZ, double x1, double y1, double r1, double x2, double y2, double r2);
    // False when the linked Z map refused the move (after its message).
    [[nodiscard]] bool PrepareMove(double& x, double& y, double& z, double& t, double& r, double& deltaZ);
    void MoveStage(double x, double y, double z, double t, double r);
    [[nodiscard]] bool GetCorrectWhenMove();
    void SetCorrectWhenMove(bool on);

    void KyrBtnRegist0Click(QObject* Sender);
    void KyrBtnRegist180Click(QObject* Sender);
    void KyrBtnDeleteClick(QObject* Sender);
    void KyrBtnCloseClick(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void GoXYClick(QObject* Sender);
    void BtnMoveStgClick(QObject* Sender);
    void Button1Click(QObject* Sender);

private:
    [[nodiscard]] QString mapFile() const;
};

extern TFormRZmap* FormRZmap;
