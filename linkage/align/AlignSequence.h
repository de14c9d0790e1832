#pragma once
// The wafer alignment of the linkage window: the measured points live in the
// coarse table (edges and orientation points) and in "FineAlignData.db"
// (wafer and stage pairs), so that the wafer-to-stage link survives a
// restart. This object owns no component: every table, button and status
// bar it uses is the window's.

#include <QString>

class TFormLinkageApp;
class Table;

class TAlignSequence
{
public:
    explicit TAlignSequence(TFormLinkageApp* owner);

    TFormLinkageApp* Owner;
    bool Aborted = false;
    double MatchOffsetX = 0.0; // um
    double MatchOffsetY = 0.0;
    bool HeightMatchError = false;
    double WaferAngle = 0.0; // degrees
    double DieRefOriginX = 0.0; // mm
    double DieRefOriginY = 0.0;
    double DieRefStageX = 0.0; // mm
    double DieRefStageY = 0.0;
    unsigned char SavedScanSpeed = 0;
    bool MatchFailed = false;
    double HeightMatchX1 = 0.0; // um
    double HeightMatchY1 = 0.0;
    double HeightMatchX2 = 0.0;
    double HeightMatchY2 = 0.0;
    double AdjustHeight = 0.0; // um
    bool ContrastChanged = false;
    int SavedAcbTarget = 0;

    // Marks the run to end after its current step.
    void Abort() { Aborted = true; }
    // Waits in slices of 100 ms that let pending messages run.
    void WaitSeconds(double seconds);
    // Binds both tables and rebuilds the link from them: the fine pairs when
    // the fine table holds two or more, else the coarse fit. With either
    // table file missing nothing is opened and the link stays as it is.
    void LoadAlignTables();

    // Steps (1 done, 0 run again).
    int StepOpenCoarseTable();
    int StepOpenFineTable();
    // The coarse fit of the link from the five coarse points; a table short
    // of points is completed with a wafer centred on the rotation centre.
    int StepFinishCoarseAlign();
    // Enters every measured, not yet entered pair of the first four fine
    // records into the link.
    int StepFinishFineAlign();

    // Edge, orientation, scan and contrast steps
    // Edge point N (1 to 3 on the circle, 4 and 5 on the flat or notch) into
    // record N of the coarse table: found in the image along the direction
    // of the point, or, by hand (and for a notch always), the stage position
    // once the operator pressed "Set". An edge search that finds nothing
    // ends the run.
    int StepGetWaferEdge1();
    int StepGetWaferEdge2();
    int StepGetWaferEdge3();
    int StepGetWaferEdge4();
    int StepGetWaferEdge5();
    // The search direction of edge point n (degrees counter-clockwise from
    // the stage's +X) at the stage position (mm).
    [[nodiscard]] double EdgeSearchDirection(int n, double stageXmm, double stageYmm) const;
    // The live scan of the window's screen, one frame, scan speed and
    // contrast around the measured frame; the two closing steps.
    int StepStartScan();
    int StepStopScan();
    int StepSingleScan();
    int StepSingleScanOnRetryA();
    int StepSingleScanOnRetryB();
    int StepRescanAfterContrast();
    int StepSaveScanSpeed();
    int StepRestoreScanSpeed();
    int StepAdjustContrast();
    int StepAdjustFocus();
    int StepComplete();
    int StepFinish();

    // The names of the two tables in the database folder.
    [[nodiscard]] static QString FineTableName();

    // The six fields of each table, for a table made afresh.
    static void DefineCoarseTable(Table& t);
    static void DefineFineTable(Table& t);

private:
    int getWaferEdge(int n);
    // A manual alignment started from the manual group: the image steps leave the screen to the operator.
    [[nodiscard]] bool operatorMode() const;
    void showStepText(const QString& text);
    void takeOneFrame();
    void bindCoarse();
    void bindFine();
};
