#pragma once
// The wafer alignment of the linkage window: the measured points live in the
// coarse table (edges and orientation points) and in "FineAlignData.db"
// (wafer and stage pairs), so that the wafer-to-stage link survives a
// restart. This object owns no component: every table, button and status
// bar it uses is the window's.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/numeric/Sequencer.h"

class QImage;
class TFormLinkageApp;
class Table;

// The four alignment procedures, each a queue of the window.
enum class TAlignRun : uint8_t { Coarse = 0, Fine = 1, BareFine = 2, Om = 3 };

// How the last run of a procedure ended: all its steps done; stopped from
// outside (a start button released, the window's stop, another start); one
// step kept asking to run again until its retries were used up; a step
// failed.
enum class TAlignOutcome : uint8_t { None, Completed, Stopped, OutOfRetries, Failed };

struct TAlignRunResult {
    TAlignOutcome Outcome = TAlignOutcome::None;
    // The step at which the run ended (empty when completed or never run).
    QString Step;
};

// Where the alignment's messages open on the screen (pixels from the top left).
inline constexpr int kAlignMsgX = 400;
inline constexpr int kAlignMsgY = 400;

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

    // A step that failed: every run in progress ends after its current step.
    void Abort();
    // A stop from outside (start buttons, the window's stop): the same, but
    // the runs end as stopped rather than failed.
    void Stop();
    // Waits in slices of 100 ms that let pending messages run.
    void WaitSeconds(double seconds);
    // Binds both tables and rebuilds the link from them: the fine pairs when
    // the fine table holds two or more, else the coarse fit. With either
    // table file missing nothing is opened and the link stays as it is.
    void LoadAlignTables();

    // --- Queues and runs (AlignQueues.cpp) ---
    // Each build empties the window's queue and fills it in the order the
    // procedure takes; the fine queue gains the relay-height blocks while the
    // automatic Start button is down.
    void BuildCoarseSequence();
    void BuildFineSequence();
    void BuildBareFineSequence();
    void BuildOmSequence();
    // Build the queue and run it to its end; return when the run is over.
    // The result is kept (Result), shown in the alignment's status text and
    // logged; no dialog.
    void RunCoarseAlign();
    void RunFineAlign();
    void RunBareFineAlign();
    void RunOmAlign();
    // A step that keeps returning 0 is run again once a second this many times.
    static constexpr int kRetryLimit = 602;
    [[nodiscard]] const TAlignRunResult& Result(TAlignRun run) const
    {
        return results_[static_cast<size_t>(run)];
    }
    // For a caller that pressed a start button: how many runs have ended so
    // far, and the result of the one that ended last (the outermost run of
    // a press ends after any run nested in it).
    [[nodiscard]] uint32_t FinishedRuns() const { return finishedRuns_; }
    [[nodiscard]] const TAlignRunResult& LastResult() const { return Result(lastRun_); }
    // The names of a queue's steps in order, as last built.
    [[nodiscard]] QStringList StepNames(const TSequencer& queue) const;
    // While set, every step a build adds passes through it by name, and the
    // queue holds what it returns.
    std::function<TSequencer::TStep(const QString& name, TSequencer::TStep step)> WrapStep;

    // Steps (1 done, 0 run again).
    // Run preparation: align angle, Z map cleared, status texts, set buttons up.
    int StepStart();
    int StepOpenCoarseTable();
    int StepOpenFineTable();

    // --- Moves and operator prompts (AlignMoves.cpp) ---
    int StepRotateWafer();
    int StepMoveToEdge1();
    int StepMoveToEdge2();
    int StepMoveToEdge3();
    int StepMoveToOrientation1();
    int StepMoveToOrientation2();
    int StepMoveToDieRefOffsetX();
    int StepMoveToDieRefOffsetY();
    int StepMoveToDieReference1();
    int StepMoveToDieReference2();
    int StepMoveToDieReference3();
    int StepMoveToDieReference4();
    int StepRetryMoveToDieReference3A();
    int StepRetryMoveToDieReference3B();
    int StepPromptAlignTarget1();
    int StepPromptAlignTarget2();
    int StepPromptAlignTarget3();
    int StepPromptAlignTarget4();
    int StepMoveToOmPosition1();
    int StepMoveToOmPosition2();
    int StepMoveToOmPosition3();
    int StepAdjustPosition();
    // A manual coarse run: its manual start and mode buttons both down.
    [[nodiscard]] bool IsManualCoarseRun() const;
    [[nodiscard]] bool IsManualFineRun() const;

    // --- Results and the stage-link fit (AlignResults.cpp, AlignSequence.cpp) ---
    // The inspection tools (equipment codes 6 to 9) whose coordinates start
    // at a die reference, which the coarse run then teaches.
    [[nodiscard]] static bool CountsFromDieReference(int equipmentCode);
    int StepApplyDieRefOffset();
    int StepShiftAlignDiePlus();
    int StepShiftAlignDieMinus();
    int StepFinishOmAlign();
    int StepShowSlantOffset();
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

    // Template, die-reference, point and relay-height steps
    int StepSetPatternTemplate();
    int StepGetCoarseTemplate();
    int StepGetFineTemplate();
    int StepMatchCoarse();
    int StepMatchFine();
    int StepWaitStageStopped();
    int StepMatchFineTry1();
    int StepMatchFineTry2();
    int StepMatchFineTry3();
    int StepReportMatchFailure();
    int StepGetDieRefOffsetX();
    int StepGetDieRefOffsetY();
    int StepGetAlignDie1();
    int StepGetAlignDie2();
    int StepGetAlignDie3();
    int StepGetAlignDie4();
    int StepGetAlignPosition1();
    int StepGetAlignPosition2();
    int StepGetAlignPosition3();
    int StepGetAlignPosition4();
    int StepGetOmPosition1();
    int StepGetOmPosition2();
    int StepGetOmPosition3();
    int StepMatchHeightFirst();
    int StepSelectSemBeam();
    int StepSetMagB();
    int StepSetRelayAcbTarget();
    int StepRestoreAcbTarget();
    int StepSetRelayScanSpeedSem();
    int StepMatchHeightSecond();
    int StepAdjustHeight();
    int StepSelectFibBeam();
    int StepSetAlignScanSpeed();

    // Die reference, point and relay-height steps
    // Finds pattern B of the wafer information in the linkage screen's last
    // image of beam kind 0 (ion) or 1 (electron, the model shortened for the
    // inclined view); X, Y the offset from the image centre in um, both 0 and
    // HeightMatchError set when it is not found. Always 1.
    int MatchAlignTemplate(uint8_t kind, double& X, double& Y);
    // The slant of the line from the first to the second point of a one-die
    // alignment (stage mm differences): its deviation from the nearer stage
    // axis in degrees, counter-clockwise positive, always within [-45, 45].
    [[nodiscard]] static double SlantAngle(double dx, double dy);
    // True only while the relay block registers its Z-map point: the Z map's
    // reading of the stage position then carries the block's ion-image offset
    // and height correction; every other reading is the stage's own.
    [[nodiscard]] bool IsRegisteringRelayPoint() const { return registeringRelayPoint_; }

    // The names of the two tables in the database folder.
    [[nodiscard]] static QString FineTableName();

    // The six fields of each table, for a table made afresh.
    static void DefineCoarseTable(Table& t);
    static void DefineFineTable(Table& t);

private:
    int getWaferEdge(int n);
    // The coarse or fine reference picture as search model 1 or 2.
    int getTemplate(bool fine);
    // One search of the model: found, the offsets, the cross and the pixel
    // position in the step panel; false when not found or no scan control.
    bool searchPattern(int model);
    // The plain coarse and fine matches: not found hands the point to the operator with a message.
    int matchPattern(int model, const QString& panel);
    // Try 1 to 3 at die reference 3: a failure only sets MatchFailed (the third also hands over).
    int matchFineTry(int attempt);
    // A template picture as a bitmap file; false when it cannot be written.
    static bool writeTemplateBitmap(const QImage& image, const QString& file);
    // A manual alignment started from the manual group: the image steps leave the screen to the operator.
    [[nodiscard]] bool operatorMode() const;
    void showStepText(const QString& text);
    void takeOneFrame();
    // The coarse table's name for the window's wafer size and orientation mark.
    [[nodiscard]] QString coarseTableName() const;
    void bindCoarse();
    void bindFine();
    // The link reset and every registered pair of the fine table entered afresh.
    void refitFinePairs();
    // A run in progress; runs nest when a start handler runs inside a step.
    struct RunFrame {
        bool aborted = false;
        bool stopped = false;
    };
    struct TNamedStep {
        const char* name;
        int (TAlignSequence::*step)();
    };
    void addStep(TSequencer& queue, const char* name, TSequencer::TStep step);
    void addNamed(TSequencer& queue, const TNamedStep& step);
    // The queue emptied, then the run preparation and the scan stopped.
    void beginQueue(TSequencer& queue);
    void addFineOpening(TSequencer& queue);
    void addImageBlock(TSequencer& queue, bool singleScan);
    void addRelayBlock(TSequencer& queue);
    void run(TAlignRun kind);
    void finishRun(TAlignRun kind, TAlignOutcome outcome, const QString& step);
    [[nodiscard]] TSequencer& queueOf(TAlignRun kind) const;
    // The coarse table open and on record k (from 1), appended when short;
    // false when it cannot be opened.
    bool selectCoarseRecord(int k);
    int moveToCoarsePoint(int record, const QString& panel, const QString& missing, bool orientation);
    int moveToDieRefOffset(bool yMember);
    int moveToDieReference(int member, bool retry);
    int promptAlignTarget(int member);
    int moveToOmPosition(int member);
    int shiftAlignDie(double factor);
    // Die references, alignment dies, targets and microscope points (AlignDieSteps.cpp).
    // The fine manual mode switched on as its button would.
    void forceFineManual();
    // False while the manual fine mode waits for "Set"; a pressed "Set" is released.
    bool waitForFineSet();
    // The fine table on record n, appended up to it; false (run aborted) when not open.
    bool selectFineRecord(int n);
    // The current fine record registered with the pair, not yet in the link.
    void registerFinePair(double wx, double wy, double sx, double sy);
    // The corner (smallest X and Y, wafer mm) of the die under the map's die
    // marker; false (run aborted) without one.
    bool markedDieCorner(double& wx, double& wy);
    // The index of the map's selected defect and its position; -1 (run aborted) without one.
    int selectedDefect(double& wx, double& wy);
    // False (message shown, run aborted) when the list lacks the second microscope point.
    bool omPointsListed();
    int getDieRefOffset(bool yMember);
    int getAlignDie(int n);
    int getAlignPosition(int n);
    int getOmPosition(int n);
    std::vector<RunFrame*> runs_;
    std::array<TAlignRunResult, 4> results_ {};
    TAlignRun lastRun_ = TAlignRun::Fine;
    uint32_t finishedRuns_ = 0;
    std::map<const TSequencer*, QStringList> names_;
    // The scan speed of the linkage screen (a speed number from 1), moving
    // average off, integration with that many frames of a beam kind when
    // the speed is a fast one.
    void setRelayScanSpeed(int speedNo, int frames, int kind);
    bool registeringRelayPoint_ = false;
    // The optical microscope's Z base is read once per run.
    bool omZBaseRead_ = false;
};
