#pragma once
// The stage R map: at stage rotation angles, the rotation error — how far a
// reference mark seen from the rotation centre lies off the direction an
// exact rotation would give. GetRCorrection returns the error registered at
// the nearest angle (0 when rotation 0 itself is nearer). The rows are kept
// in the map's table, which its grid shows.

#include "platform/vcl/Forms.h"
#include "stage/CorrectionMaps.h"

class TEdit;
class TKyrBtn;
class TMapTable;
class TStringGrid;

class TFormRmap : public TForm
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 100;
    static constexpr int kMaxEntries = 99;

    explicit TFormRmap(QWidget* parent = nullptr);

    TStringGrid* StrGCorrect;
    TKyrBtn* KyrBtnApply;
    TKyrBtn* KyrBtnClose;
    TEdit* Edit1;
    TKyrBtn* KyrBtnCalcCorr;
    TKyrBtn* KyrBtnDel;

    // Column 1 Angle, 2 Delta (degrees, 4 decimals); row 0 headers.
    TMapTable* Table;

    QString DataDir = QStringLiteral("c:");
    int32_t DataNum = 0;
    TStagePositionEvent OnGetPosition = SimGetPosition;
    TStageMoveEvent OnMoveStage = SimMoveStage;
    double RotCenterX = 100.0;
    double RotCenterY = 100.0;
    double RefX = 0.0;
    double RefY = 0.0;
    bool Loaded = false;
    bool CorrectWhenMove = false;

    void SetDataDir(const QString& dir) { DataDir = dir; }
    void LoadData();
    void SaveData();
    // False, with a message and the table left as it was, when a cell is no number.
    bool Recalculate();
    void LoadAndShow();
    void GetStagePosition(double& x, double& y, double& z, double& t, double& r);
    void SetRefPoint(double x, double y);
    // The rotation error at R for the stage at (x, y), within (-180, 180].
    [[nodiscard]] double CalcDelta(double r, double x, double y) const;
    [[nodiscard]] double GetRCorrection(double r);
    [[nodiscard]] bool GetCorrectWhenMove();
    void SetCorrectWhenMove(bool on);

    void KyrBtnCalcCorrClick(QObject* Sender);
    void KyrBtnDelClick(QObject* Sender);
    void KyrBtnApplyClick(QObject* Sender);
    void KyrBtnCloseClick(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action) override;

private:
    [[nodiscard]] QString mapFile() const;
};

extern TFormRmap* FormRmap;
