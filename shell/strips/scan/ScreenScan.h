#pragma once
// The live image of either screen: the eye button's start and stop, the scan
// start that works out geometry and timing and calls one of the scan
// control's three starts, the stop, and the spot. The main window (screen 1)
// and the side panel (screen 0) run the same routines with their own screen
// number; what differs between the two screens is one table (ScreenTraits).
//
// The start is split in two: PlanStart is plain arithmetic on the values read
// at the moment of the start (so a table of cases checks it without windows),
// and StartScreen reads those values, prepares the beam, runs the plan on the
// scan control and always leaves the window enabled and the ion condition's
// SkipCheck cleared.

#include <cstdint>
#include <vector>

#include <QString>

#include "foundation/windows/ShellTools.h"

class QObject;
class QWidget;
class TScreenTools;

namespace screenscan
{

// What sets the two screens apart.
struct ScreenTraits {
    int screen;
    // The eye refuses to start while processing runs on the beam both
    // screens show and two monitors are connected.
    bool refusesWhileProcessing;
    // The argon beam is switched by the argon adjustment window; otherwise
    // by the argon stop valve.
    bool argonByAdjustWindow;
    // Each start with the process view adds a line to the scan-mode dialog.
    bool scanDebugLine;
    // The eye's stop records the ion condition in the process view.
    bool recordsConditionOnStop;
    // The start marks the sub view's display live and the stop clears it.
    bool marksSubViewLive;
};
[[nodiscard]] const ScreenTraits& TraitsOf(int screen);

// The values one start is worked out from.
struct StartInput {
    int width = 0; // the scan control's size W x H in pixels
    int height = 0;
    int dacStepX = 64;
    int dacStepY = 64;
    int dacCentreX = 32768;
    int dacCentreY = 32768;
    // Reduced scan: the rectangle relative to the image centre, its DAC
    // start and increments.
    bool reduced = false;
    int reduceLeft = 0, reduceTop = 0, reduceRight = 0, reduceBottom = 0;
    int reduceDacStartX = 0, reduceDacStartY = 0;
    int reduceIncX = 64, reduceIncY = 64;
    // The process view's stretch (scan-mode dialog) and scan offsets.
    bool stretch = false;
    int stretchIncX = 0, stretchIncY = 0;
    int offsetX = 0, offsetY = 0;
    // Rapid scan allowed (flag, no photo scan, large view, no reduced scan).
    bool rapid = false;
    bool densityOnce = false;
    int density = 0;
    bool fast = false; // pixel dwell below 0.3 us
    bool integration = false;
    bool movingAverage = false;
    bool photoScan = false;
    bool photoMode = false;
    bool skipCheck = false;
    int oneShotFrames = 0;
    double photoDwell = 0.0; // us
    bool autoFocusRunning = false;
    bool preScanRunning = false;
    int preScanFrames = 0;
    bool restart = true;
    // Timing of the scan control of the screen's beam (fast and add paths).
    bool ionFastFrameSync = false;
    bool fastBlankCtrl = false, fastBlankMain = false;
    int fastBWait = 0, fastSWait = 0, fastSynch = 0, fastDummyRead = 0;
    bool addFrameSync = false, addBlankCtrl = false, addBlankMain = false;
    int addBWait = 0, addSWait = 0, addFWait = 0, addDummy = 0;
    int dwellCount = 0, dwellRange = 0;
    bool lineSync = false;
    int photoAddCount = 1;
};

enum class StartKind { None, EmptyReduceArea, Fast, Add, PhotoAdd };

// The start call and the scan control's timing properties it takes along.
struct StartPlan {
    StartKind kind = StartKind::None;
    int dacStartX = 0, dacStartY = 0; // with the process view's offsets
    int dacStartXBare = 0, dacStartYBare = 0; // before them (the debug line)
    int scanWidth = 0, scanHeight = 0;
    int incX = 0, incY = 0;
    int imageStartX = 0, imageStartY = 0;
    int imageWidth = 0, imageHeight = 0;
    int frameCount = 0;
    bool consumedOneShotFrames = false;
    bool consumedDensity = false;
    // Fast path.
    int FastScanOffBlankCtrl = 0, FastScanOffBlankMain = 0;
    int fastScanB_wait = 0, fastScanS_wait = 0, FastScanSyncH = 0, fastScanDummy = 0;
    int frameSync = 0, movingAverage = 0, integration = 0;
    // Add path.
    int AddScanB_wait = 0, AddScanS_wait = 0, AddScanF_wait = 0, AddScanDummyt = 0, AddScanD_wait = 0;
    int blankCtrl = 0, blankMain = 0, lineSync = 0, dwellRange = 0;
    int addFrames = 0;
    // The start call's arguments in their order.
    [[nodiscard]] std::vector<int> Args(int startMode) const;
    [[nodiscard]] const char* Name() const;
};

[[nodiscard]] StartPlan PlanStart(const StartInput& in);

// The frames an integrating scan takes when no one-shot count is set: the
// photo dwell in units of 0.125 us, the nearest whole number.
[[nodiscard]] int IntegrationFramesOfDwell(double photoDwellUs);

// The routines of a screen's window. Tools is the window's own (the main
// window for 1, the side panel for 0).
bool IsFastScan(int screen);
double PhotoDwell(int screen);
void EyeClick(TScreenTools& tools, int screen);
void StartScreen(TScreenTools& tools, int screen, bool restart);
void StopScreen(TScreenTools& tools, int screen);
void SpotOff(TScreenTools& tools, int screen);
void SpotOn(TScreenTools& tools, int screen);
void SpotSelectClick(TScreenTools& tools, int screen);

// UnblankForStart, the beam preparation of a start: foundation/windows/ShellTools.h.

// The debug line of a start with the process view on screen 1.
[[nodiscard]] QString ScanDebugLine(const StartPlan& plan, int offsetX, int offsetY, int ionIncX, int ionIncY);

} // namespace screenscan
