#pragma once
// The scan-and-capture control that sits in each window showing a live
// image. Every control drives the one scan chain of the instrument (the
// boards, shared by all controls; a display id tells them apart): it starts
// and stops scans, collects the frames the chain delivers into the shown
// image, lends parts of that image, saves and loads it raw with its 48-byte
// description, runs automatic contrast and brightness and auto focus through
// the chain's set-external and get-external requests, and processes the
// shown image for display (levels, filter, zoom, gamma, edge emphasis,
// pattern search).
//
// Frames are rendered off the GUI thread by the chain's worker; the control
// takes the newest on its timer, and any reading of the scan state or of the
// image first brings the frames due by the clock in. Frame timing follows
// the clock: a frame takes its pixel count times the pixel dwell.
//
// The slot numbers of the control's interface are noted where the callers
// rely on them.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "platform/base/Exceptions.h"
#include "platform/imaging/CvForward.h"

class QPaintDevice;
class TTimer;

namespace specimen
{
struct SpecimenView;
}

// A failing control call, as the safe-call check raises it.
class EAxScanError : public Exception
{
public:
    using Exception::Exception;
};

// Kinds of scan, as the start-and-stop event reports them.
enum class AxScanType {
    None = 0,
    Fast = 1,
    Add = 2,
    PhotoAdd = 3,
    Camera = 4,
    Window = 5,
    LineAccum = 6,
    Bitmap = 7,
    Vector = 8,
    SpotExposure = 9,
    Method3 = 10,
};

// The start-and-stop event's trigger.
constexpr int kAxScanStarted = 1;
constexpr int kAxScanStopped = 2;
// Status word: the camera image runs.
constexpr int kAxStatusCamera = 0x8000;
constexpr int kAxStatusScanning = 0x0001;
// Requests of the automatic functions (set-external and get-external).
constexpr int kAxInfoBrightness = 12;
constexpr int kAxInfoContrast = 13;
constexpr int kAxInfoObjectiveFine = 19;
// The raw image holds 16-bit intensities: a frame's grey g is g x 128.5, so
// the default gain of 200 % shows it as it came.
constexpr double kAxRawPerGrey = 128.5;
// The least grey step (levels of 0..255) the wafer-edge search takes for an edge.
constexpr double kAxEdgeMinStep = 20.0;
// Size of the image description handed out and taken back.
constexpr int kAxImageRecordSize = 48;

class TAxScanForm : public QWidget
{
    Q_OBJECT
public:
    explicit TAxScanForm(QWidget* parent = nullptr);
    ~TAxScanForm() override;

    // ---------------------------------------------------------------- identity and board
    [[nodiscard]] int ActiveBoardId() const { return activeBoardId_; }
    // Boards 0 (ion, optical, argon) and 1 (electron) exist; others are refused.
    void SetActiveBoardId(int id);
    [[nodiscard]] int ActiveDispId() const { return activeDispId_; }
    void SetActiveDispId(int id) { activeDispId_ = id; }
    [[nodiscard]] int DisplayId() const { return displayId_; }
    void SetDisplayId(int id) { displayId_ = id; }
    [[nodiscard]] int BoardId() const { return activeBoardId_; }
    void SetBoardId(int id) { SetActiveBoardId(id); }
    // Property 95: the board kind (0: the frame grabber shows on this control).
    [[nodiscard]] int BoardKind() const { return 0; }
    // Property 188: the board can be targeted (open).
    [[nodiscard]] bool BoardAvailable() const { return !closed_; }
    // The status word: kAxStatusScanning while scanning, kAxStatusCamera while the camera runs.
    [[nodiscard]] int StatusWord();
    // Initialises the boards of the chain from the board file with the flags
    // (ScanChain::Init); 0, or -1 when the file is missing or broken and the
    // boards keep their defaults.
    int InitBoard(int flags, const QString& file, const QString& file2);
    // Closes this control's board: its scan stops and no scan starts until InitBoard.
    int CloseBoard();
    bool DAC16bit = false;
    bool DdrawMode = false;
    bool WindowMove = false;
    // The answer to the last get-external request (slot 143), shared by the chain.
    [[nodiscard]] double RequestedValue() const;
    void SetRequestedValue(double value);

    // ---------------------------------------------------------------- scanning
    // Start mode, DAC start, scan size, increments, image start, image size,
    // 0, frame count (0: until stopped), frame-sync, moving-average and integration flags.
    int16_t StartFastScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight, int incX,
        int incY, int imageStartX, int imageStartY, int imageWidth, int imageHeight, int reserved, int frameCount,
        int frameSync, int movingAverage, int integration);
    // Start mode, DAC start, scan size, done count, target count,
    // increments, dwell range (the count is AddScanD_wait), frame-sync,
    // blank-control, blank-main and line-sync flags, image start and size.
    // The frame counter starts at the done count and the scan ends when it
    // reaches the target (0: until stopped).
    int16_t StartAddScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight, int reserved,
        int frameCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain, int lineSync,
        int imageStartX, int imageStartY, int imageWidth, int imageHeight);
    // As StartAddScan (frame count 1), then the number of frames added into the photo.
    int16_t StartPhotoAddScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight, int reserved,
        int frameCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain, int lineSync,
        int imageStartX, int imageStartY, int imageWidth, int imageHeight, int addFrames);
    // The chamber camera's image of the source size, shown at the given size.
    int16_t StartCamera(int sourceWidth, int sourceHeight, int width, int height);
    // A processing raster in the fast mode: start mode, DAC start, scan size,
    // done count, target count, increments, four flags, image start and size;
    // the dwell is the fast count AddScanD_wait on the board's clock.
    int16_t StartFastScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight, int doneCount,
        int targetCount, int incX, int incY, int frameSync, int blankCtrl, int blankMain, int lineSync, int imageStartX,
        int imageStartY, int imageWidth, int imageHeight);
    // As StartAddScan, each line scanned lineAccum times at the dwell divided by that.
    int16_t StartLineAccumScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight,
        int doneCount, int targetCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain,
        int lineSync, int imageStartX, int imageStartY, int imageWidth, int imageHeight, int lineAccum);
    // An area scan of the focus and stigma checks: the DAC rectangle from
    // (dacStartX, dacStartY), scanWidth x scanHeight points incX, incY DAC
    // units apart, is scanned with the add-scan timing (dwell range and
    // AddScanD_wait, the flags as StartAddScan takes them) and painted into
    // the shown image at (imageStartX, imageStartY), imageWidth x
    // imageHeight; the rest of the image stays as it is, so areas scanned
    // one after another build one picture of several parts. The image keeps
    // its size, and the increments are taken as the DAC's standard step.
    // The start flag (first argument) asks the board to begin a fresh area
    // list; a simulated board starts each area on its own and ignores it.
    // doneCount and targetCount count the frames as in StartAddScan: the
    // checkers pass 0 and 1, one frame of the area, after which the scan
    // ends by itself. Result: 0 when the area scan started, -1 when the
    // image rectangle is empty or does not lie inside the shown image
    // (nothing is scanned).
    int16_t AddScanArea(int startFlag, int dacStartX, int dacStartY, int scanWidth, int scanHeight, int doneCount,
        int targetCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain, int lineSync,
        int imageStartX, int imageStartY, int imageWidth, int imageHeight);
    // A fast scan of a window of the image (the drift reference): the
    // arguments of StartFastScan; the frame count 20000 runs until stopped in practice.
    int16_t StartWindowFastScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight, int stepX,
        int stepY, int imageStartX, int imageStartY, int imageWidth, int imageHeight, int reserved, int frameCount,
        int frameSync, int movingAverage, int integration);
    // Scans the white pixels of a one-bit pattern bitmap file (its rows padded
    // to 32 pixels, the width handed over is that padded width) at the image
    // rectangle; the dwell is the bitmap count AddScanD_wait of the range.
    // -1 when the file cannot be read.
    int16_t StartBitmapScan(int dacStartX, int dacStartY, int width32, int height, int doneCount, int targetCount,
        int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain, int lineSync, int imageStartX,
        int imageStartY, int imageWidth, int imageHeight, const QString& file);
    // Scans the strokes of a vector scan data file (empty: the data given
    // last); -1 when there is none or it cannot be read. Points are DAC units
    // from the DAC centre, Y upwards, moved by the vector DA offsets.
    int16_t StartVectorScan(int reserved1, int reserved2, int doneCount, int targetCount, const QString& file);
    // Takes vector scan data for the next vector scan; the time of one pass
    // in milliseconds (with the VecScan waits), -1 for data over 8 MiB (refused).
    double SetVectorScanData(int byteCount, const uint8_t* bytes);
    // The method-3 raster of a processing area, placed by its DAC start alone.
    int16_t StartMethod3Scan(int dacStartX, int dacStartY, int scanWidth, int scanHeight, int doneCount,
        int targetCount, int incX, int incY, int reserved1, int reserved2);
    // The search window's area scans: width x height points from the DAC
    // start (left, top), step DAC units apart, shown as a width x height
    // image; they run until stopped. The start value is the search window's
    // (the scan-condition check is skipped, or the settle it asks for) and
    // changes nothing here. ADD takes the dwell of the range and
    // AddScanD_wait, FAST the board's fast dwell.
    int16_t StartAreaAddScan(int left, int top, int width, int height, int stepX, int stepY, int frameSync,
        int blankCtrl, int blankMain, int lineSync, int startValue, int dwellRange);
    int16_t StartAreaFastScan(int left, int top, int width, int height, int stepX, int stepY, int frameSync,
        int movingAverage, int integration, int startValue);
    // Parks the beam on a DAC position for the time in tenths of a second; it
    // counts as scanning until the time is over or the scan is stopped.
    int16_t StartSpotExposure(int dacX, int dacY, int tenthsOfSecond);
    // The DAC of the scan: its centre and its step per image pixel (16-bit: 32768 and 64; else 2048 and 4).
    [[nodiscard]] int DacCentre() const { return DAC16bit ? 32768 : 2048; }
    [[nodiscard]] int DacStep() const { return DAC16bit ? 64 : 4; }
    [[nodiscard]] cv::Point2d DacToPixel(double dacX, double dacY) const;
    // Slot 47: halts the scan at once.
    virtual void StopScanning();
    // Stops at the end of the current frame; EndScan halts at once.
    void StopScan();
    void EndScan() { StopScanning(); }
    // Slot 80: non-zero while scanning.
    [[nodiscard]] virtual int16_t IsScanning();
    // Parks the beam on image pixel (x, y); the spot ends with the next start or stop.
    int16_t SetSpot(int x, int y, int mode);
    [[nodiscard]] bool IsSpotOn() const;
    // A hardware event code: a changed stage, magnification or image
    // condition makes averaging start afresh.
    void NotifyEvent(int code);
    // Property 144: frames delivered since the scan started.
    [[nodiscard]] int FrameCount();
    // Frames counted since the last reset.
    [[nodiscard]] int FrameCalculateCount();
    void ResetFrameCalculateCount();
    // Timing properties a scan start takes with it.
    int FastScanOffBlankCtrl = 0;
    int FastScanOffBlankMain = 0;
    int fastScanB_wait = 0;
    int fastScanS_wait = 0;
    int FastScanSyncH = 0;
    int fastScanDummy = 0;
    int AddScanB_wait = 0;
    int AddScanS_wait = 0;
    int AddScanD_wait = 5;
    int AddScanF_wait = 0;
    int AddScanDummyt = 0;
    int VectorDAOffsetX = 0;
    int VectorDAOffsetY = 0;
    int VectorPosDAOffsetX = 0;
    int VectorPosDAOffsetY = 0;
    // Default blank (units of 103 clocks), settle (clocks) and frame (units of 1003 clocks) waits of vector scans.
    int VecScanB_wait = 0;
    int VecScanS_wait = 0;
    int VecScanF_wait = 0;
    // Frames averaged by an accumulating scan (1: none).
    int AddScanFrameAvgMax = 16;
    // Time sharing of the two beams: 0 off, 1 whole frames (Ts_frame_num
    // each), 2 lines (Ts_line_num each); this board's frames come at half the rate.
    int Ts_dual_flag = 0;
    int Ts_frame_num = 1;
    int Ts_line_num = 1;
    // The pixel dwell of the running scan, microseconds.
    [[nodiscard]] double PixelDwellUs() const;
    // Pixel dwell of a dwell range and count on the board's 12.5 ns clock.
    // A range outside 0..24 or a count outside 1..16383 is no value of the
    // board's fields: EAxScanError names the value and the range, and the
    // scan that would take it does not start.
    [[nodiscard]] static double DwellOfCode(int range, int count);
    // The same for the bitmap, fast and method-3 counts.
    [[nodiscard]] static double BitmapDwellOfCode(int range, int count);
    [[nodiscard]] static double FastDwellOfCount(int count);
    [[nodiscard]] static double Method3DwellOfCount(int count);
    // The time of one pass of vector scan data in milliseconds with the
    // default waits (blank, settle, frame); -1 for data over 8 MiB.
    [[nodiscard]] static double VectorPassMs(const uint8_t* data, size_t size, int blank, int settle, int frame);

    // ---------------------------------------------------------------- images
    // The shown image (8-bit grey); its size is the scan's image size.
    void SetImage(const QImage& image);
    [[nodiscard]] const QImage& Image() const { return image_; }
    [[nodiscard]] int ImageWidth() const;
    [[nodiscard]] int ImageHeight() const;
    // Lends a copy of the rectangle of the shown image until it is given back.
    [[nodiscard]] intptr_t GetImageHandle(int left, int top, int width, int height);
    bool ReleaseImageHandle(intptr_t handle);
    [[nodiscard]] intptr_t GetImageBitmap(int left, int top, int width, int height)
    {
        return GetImageHandle(left, top, width, height);
    }
    bool ReleaseImageBitmap(intptr_t handle) { return ReleaseImageHandle(handle); }
    [[nodiscard]] intptr_t GetImageRect(int left, int top, int width, int height)
    {
        return GetImageHandle(left, top, width, height);
    }
    bool ReleaseImageRect(intptr_t handle) { return ReleaseImageHandle(handle); }
    // The image a lent handle stands for (null for an unknown handle).
    [[nodiscard]] QImage ImageOfHandle(intptr_t handle) const;
    [[nodiscard]] int LentHandles() const { return static_cast<int>(lent_.size()); }
    // Raw image data (16 bits a pixel, little-endian, rows from the top) and its description.
    [[nodiscard]] bool SaveImageData(const QString& file);
    [[nodiscard]] bool LoadImageData(const QString& file);
    void GetImageRecord(uint8_t* record);
    // Refuses a description whose image size is not plausible.
    void SetImageRecord(const uint8_t* record);
    [[nodiscard]] bool SaveAreaImage(const QString& file, int left, int top, int width, int height);
    // Draws the region (x, y, width x height) of the shown image, enlarged
    // zoom times, at the target's top-left corner (a zoom window calls it
    // from its paint handler). 0; 1 when nothing was copied: no target, a
    // zoom below 1, or a region that runs past the image.
    int CopyRegion(int x, int y, int width, int height, int zoom, QPaintDevice* target);
    // Writes the rectangle (left, top, sourceWidth x sourceHeight) of the
    // shown image, scaled to thumbWidth x thumbHeight without keeping its
    // aspect, as a bitmap file; false when there is nothing to take or the
    // file cannot be written (nothing is left half written).
    [[nodiscard]] bool SaveThumbnail(
        const QString& file, int left, int top, int sourceWidth, int sourceHeight, int thumbWidth, int thumbHeight);
    // Shows a bitmap file at (left, top) of the shown image.
    [[nodiscard]] bool LoadImageFile(const QString& file, int left = 0, int top = 0);
    void RedrawImage() { update(); }
    // The still cover: the shown image stays while the scan goes on underneath.
    void CoverOn(int a = 0, int b = 0, int c = 0);
    void CoverOff();
    bool showCover = false;

    // ---------------------------------------------------------------- automatic functions
    // ACB target intensity of the active board (grey 0..255, 128 until set).
    [[nodiscard]] int ACBTargetIntensity() const { return acbTarget_[static_cast<size_t>(activeBoardId_)]; }
    // A value outside 0..255 is refused with a warning; the target stays.
    void SetACBTargetIntensity(int value);
    // Contrast and brightness follow the rectangle's mean towards the target; 0, or -1 when
    // the chain cannot read the present values.
    int16_t StartAcb(int left, int top, int width, int height);
    void StopAcb();
    [[nodiscard]] bool IsAcbRunning() const;
    // Property 79: 100 at the target, less by two per grey level away.
    [[nodiscard]] int AcbScore() const { return acbScore_; }
    // Property 80: the rectangle's last mean grey.
    [[nodiscard]] double AcbAverage() const { return acbAverage_; }
    // The objective lens is stepped through the search range around its
    // present value, the sharpest setting is refined and set. Arguments in
    // the order the callers hand them over. 0, or -1 when not scanning or the
    // lens cannot be read.
    int16_t StartAutoFocus(int interval, int frameAccumTimes, int calcType, int preSmooth, int dotAddSize, int shrink,
        int olDelay, double searchRange, double searchStep);
    void StopAutoFocus();
    [[nodiscard]] bool IsAutoFocusBusy();
    // Told never to finish (a specimen without contrast, a stuck lens): the
    // auto focus starts its search again after each pass and stays busy, the
    // ACB never comes nearer its target than half the score.
    bool AutoFocusNeverEnds = false;
    bool AcbNeverEnds = false;
    // Weight of the newest frame in the moving average (0 < w <= 1).
    void SetMovingAverageWeight(double weight);
    [[nodiscard]] double MovingAverageWeight() const { return movingAverageWeight_; }

    // ---------------------------------------------------------------- display processing
    // Slot 51: keeps the shown image as the base of the processing that
    // follows and of RestoreImage (mode 1).
    virtual int16_t PrepareFilter(int mode);
    // Slot 52: grey levels raised to the power gamma.
    int16_t ApplyGamma(int mode, double gamma);
    // Slots 58 and 114: edge emphasis over the rectangle (left, top, right, bottom).
    int16_t EdgeEmphasis(int mode, int left, int top, int right, int bottom);
    int16_t EdgeEmphasisHard(int mode, int left, int top, int right, int bottom);
    // Slot 59: digital zoom by the factor around (x, y); the factor is at least 1.
    int16_t ZoomAt(int x, int y, double factor);
    int16_t ZoomAtPoint(int x, int y, double factor) { return ZoomAt(x, y, factor); }
    // The image window's form: a mode (0) before the factor.
    int16_t ZoomAt(int x, int y, int, double factor) { return ZoomAt(x, y, factor); }
    // Slot 60: repaints the shown image.
    int16_t RefreshDisplay();
    // Slot 269: back to the image kept by PrepareFilter.
    void RestoreImage();
    // Slot 267: unsharp mask over the rectangle: image + effect × (image −
    // Gaussian blur of the radius), where the difference exceeds the threshold.
    virtual void UnsharpMask(int left, int top, int right, int bottom, double radius, double effect, double threshold);
    // Length of the line in pitch units.
    [[nodiscard]] double MeasureLine(int x1, int y1, int x2, int y2, double pitch) const;
    // The display filter: an n × n integer kernel (row order, weights
    // divided by their sum) over the region, applied to every shown frame
    // until mode 0 takes it away.
    int16_t DisplayFilter(int mode, int left, int top, int width, int height, int size, const int32_t* kernel);
    // Counts of the 16-bit intensities of the image (65536 of them).
    void GetHistogram(uint32_t* counts);
    // Display levels: gain and offset in percent of the 16-bit range, and gamma;
    // ApplyDisplayLevel shows the image through them.
    void SetDisplayLevel(double gainPercent, double offsetPercent, double gamma);
    void ApplyDisplayLevel();
    [[nodiscard]] double GetAreaBrightness(int left, int top, int width, int height);

    // ---------------------------------------------------------------- analysis of the shown image
    // The wafer-edge search: the strongest grey step along the line through
    // the picture's centre (width / 2, height / 2) in the direction (degrees
    // counter-clockwise from +x; the picture's y grows downwards), from the
    // border behind the centre to the border ahead, since a wafer lying off
    // its taught place may put its edge on either side. The direction points
    // outwards from the wafer, which is brighter than its holder, so the
    // step is a fall of the grey along the direction. The grey is averaged
    // across a band of the line and over a few pixels each side of a step,
    // so a speck of the pattern or the noise does not count as an edge.
    // 1 with the edge pixel (x, y), sub-pixel; 0 when no step reaches
    // kAxEdgeMinStep grey levels (no edge in view), (x, y) then the centre.
    // The two leading arguments are reserved (0); width and height are the
    // picture the caller measures in (the shown image is clipped to them).
    int16_t SearchWaferEdge(int reserved1, int reserved2, int width, int height, double directionDeg, double& x,
        double& y);
    // The same search on an 8-bit grey picture.
    [[nodiscard]] static std::optional<cv::Point2d> EdgeAlongLine(const cv::Mat& grey, double directionDeg);
    // Column sums of the shown image over the crop height (rows centred on
    // the image; 0 or more than the height: every row) into values[0..n-1],
    // the number of rows summed at values[n]; n is the image width (at most
    // 4095, values holds at most 4096). 0 without an image.
    int GetProjectionProfile(int cropHeight, int32_t* values);
    // Counts of the 256 grey levels of the rectangle of the shown image.
    void GetWindowHistogram(int left, int top, int width, int height, int32_t* counts);
    // The rectangle thresholded into a 100 x 100 byte image (row stride 100,
    // at most 100 x 100 taken): grey below the threshold 0, else 255.
    void BinarizeWindow(
        uint8_t* image, int left, int top, int width, int height, int mode, int threshold, int reserved);
    // A median of size x size (odd, 3..7) over the rectangle of the shown image.
    int16_t MedianFilter(int mode, int left, int top, int width, int height, int size);
    // Once, over the rectangle of the shown image: the mean of the size x size
    // pixels around each pixel (an all-ones kernel, odd size 3..15).
    int16_t SmoothImageWindow(int left, int top, int width, int height, int size);
    // Compares two pictures of the same scene (reference before, progress
    // after a change) and finds the width x height area that changed most;
    // ratio (percent) is the share of that area expected to have changed.
    // 1 with the area's corners (top left, top right, bottom right, bottom
    // left) in pixels of the pictures; 0 when no area changed clearly, -1 when
    // a picture cannot be read or the two differ in size. With debug on, the
    // difference map is written beside the progress picture ("_diff.bmp").
    int FindDifferenceArea(const QString& referenceFile, const QString& progressFile, bool debug, int width, int height,
        double ratio, QPoint corners[4]);
    // Property 111: an image-library buffer holding a copy of the shown
    // image, refreshed on every read (8 bits; 0 without an image).
    [[nodiscard]] int32_t ImageBufferId();
    // The overlay shown over the live image (a CAD view, a template): pixels
    // of the colour key are transparent. Empty name or a bad file: none.
    bool LoadOverlayImage(const QString& file);
    void ClearOverlayImage();
    [[nodiscard]] const QImage& OverlayImage() const { return overlay_; }
    // The viewer's display mode: direct drawing (the image at one screen
    // pixel per image pixel, centred, instead of stretched to the control),
    // the colour key as 0xRRGGBB (-1 keeps the present one) and the
    // overlay's opacity in percent (-1 keeps it).
    void SetDisplayMode(int directDraw, int colorKey, int overlayOpacity);
    void SetDdrawColorKey(int red, int green, int blue);
    [[nodiscard]] QRgb DdrawColorKey() const { return colorKey_; }
    [[nodiscard]] int OverlayOpacity() const { return overlayOpacity_; }

    // ---------------------------------------------------------------- pattern search
    [[nodiscard]] bool LoadSearchModel(int model, const QString& file);
    [[nodiscard]] bool LoadModel(int model, const QString& file) { return LoadSearchModel(model, file); }
    // The model as seen on a surface tilted by the angle (shortened across the tilt axis).
    [[nodiscard]] bool LoadModelTilted(int model, const QString& file, double angleDeg, bool direction, bool flag);
    // A base image and its mask image (the base blanked outside the part
    // that counts) as one model: only the pixels the mask image keeps equal
    // to the base take part in the search. False when a file cannot be read,
    // the two differ in size or the mask keeps nothing.
    [[nodiscard]] bool LoadSearchModel(int model, const QString& baseFile, const QString& maskFile);
    // Searches the model in the rectangle: 1 and the centre of the best match in image pixels when
    // its score (0..100) reaches MatchingPassLevel, else 0. The search-complete event follows.
    int SearchModel(int left, int top, int width, int height, int count, double& x, double& y);
    double MatchingPassLevel = 60.0;

    // ---------------------------------------------------------------- events
    // Board, trigger (kAxScanStarted / kAxScanStopped), scan type, display
    // id; every control of the chain hears the boards' events.
    std::function<void(int board, int trigger, int scanType, int displayId)> OnScanStartStop;
    std::function<void(int board, int dio, int error)> OnDspIrq;
    std::function<void(int board, int infoType, double value)> OnSetExternal;
    std::function<void(int board, int infoType1, int infoType2)> OnGetExternalReq;
    std::function<void(double score, double level)> OnSearchComplete;

    // The scan timer's handler: takes in the frames that are ready.
    void Timer_ScanTimer();

    // How often each slot was called (the windows' tests read them).
    int StopRequests = 0;
    int ScanningQueries = 0;
    // The last live-image start (StartFastScan, StartAddScan or
    // StartPhotoAddScan) with its arguments in their order, and how many
    // such starts there were: the windows' tests check what they asked.
    struct StartCall {
        const char* name = "";
        std::vector<int> args;
    };
    StartCall LastStart;
    int StartCalls = 0;
    // The last processing start (the area, bitmap, vector and method-3
    // scans) with its arguments in their order, and the file it named.
    StartCall LastProcessStart;
    QString LastProcessFile;
    // One frame of a processing raster in microseconds on the board's clock:
    // per line the settling wait (S wait, 3 clocks a count) and its fixed
    // overhead and a dwell per point, per frame the frame wait (F wait; with
    // bit 15 in units of 100 us) and its overhead.
    [[nodiscard]] static double ProcessFrameUs(bool fast, int points, int lines, double dwellUs, int sWait, int fWait);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool scanning_ = false;

private:
    // The values held in OpenCV types, and the kinds of them, are defined in
    // AxScanState.h: only the control's own sources work with them.
    struct Run;
    struct Spot;
    struct Acb;
    struct Filter;
    struct State;
    struct AutoFocus {
        int olDelay = 0;
        int calcType = 0;
        bool preSmooth = false;
        int dotAdd = 1;
        int shrink = 1;
        double step = 0.0;
        std::vector<double> positions;
        std::vector<double> scores;
        size_t next = 0;
        int pass = 0;
        int64_t settleUntil = 0;
    };
    friend class ScanChain;

    // Scanning (AxScanScan.cpp).
    // done: the frame counter's start; target: where the scan ends (0: until stopped).
    int16_t Start(AxScanType type, cv::Rect area, double dwellUs, int64_t done, int64_t target, int addFrames,
        bool movingAverage, bool integration, cv::Mat mask);
    // The same over every pixel of the area.
    int16_t Start(AxScanType type, cv::Rect area, double dwellUs, int64_t done, int64_t target, int addFrames,
        bool movingAverage, bool integration);
    void CheckOpen() const;
    // The values a scan start hands the board: DAC start, points per line
    // and lines, increments; done and target frame counts. One outside its
    // field is refused (EAxScanError naming the value and its range).
    static void CheckRaster(int dacStartX, int dacStartY, int scanWidth, int scanHeight, int incX, int incY);
    static void CheckCounts(int done, int target);
    // Processing starts (start mode -1, and the pattern scans) expose the
    // specimen with the beam; imaging scans leave it as it is.
    void MarkProcessing(int startMode = -1);
    void Advance(bool wait);
    // A processing raster's frame period (us) for the next Start; 0: points x dwell.
    double processFrameUs_ = 0.0;
    // Lets the scan timer fire when the last frame of a counted scan is due.
    void ScheduleLastFrame();
    // At the end of the timer's pass: on a simulated clock, the ticks before
    // the scan's next frame or exposure are passed over.
    void SkipIdleTicks();
    void Submit(int64_t index);
    // Makes the running scan an area scan of the part of the field (shown as
    // `field` pixels) that its DAC start, points and steps cover.
    void PlaceArea(cv::Size field, int left, int top, int width, int height, int stepX, int stepY);
    [[nodiscard]] cv::Size AreaField() const;
    // The view of the running scan's beam now (an area scan's part of the field).
    [[nodiscard]] specimen::SpecimenView RunView();
    // The view of the beam a board scans, for a whole picture of the given size.
    [[nodiscard]] static specimen::SpecimenView BoardView(int board, double dwellUs, cv::Size full);
    // Hands the passes scanned by now to the specimen; all of them when final,
    // else only after a while, so that the picture is not rebuilt every frame.
    void Expose(bool final);
    void TakeFrame(const cv::Mat& frame, int64_t submitTick);
    void Finish(bool raiseEvent);
    void EndSpot();
    void ChainStopped();
    [[nodiscard]] cv::Size FullSize() const;
    // Images (AxScanImages.cpp).
    // Shows the average of the scanned area; frame: the frame in grey when
    // the average is that frame alone (else null: the average in acc_).
    void ShowAccumulated(const cv::Mat* frame = nullptr);
    // Shows the part of the raw image through the display levels and filter.
    void ShowRaw(const cv::Rect& area);
    void BuildLevelLut();
    void ApplyDisplayFilter(QImage& img) const;
    // Automatic functions (AxScanAuto.cpp).
    void StepAcb(int64_t submitTick);
    void StepAutoFocus(int64_t submitTick);
    [[nodiscard]] double FocusScore() const;
    void MoveLens(double value);

    [[nodiscard]] QRect Clipped(int left, int top, int right, int bottom) const;
    int16_t Sharpen(const int32_t* kernel, int left, int top, int right, int bottom);

    std::unique_ptr<State> d_;
    int activeBoardId_ = 0;
    int activeDispId_ = 0;
    int displayId_ = 0;
    bool closed_ = false;
    QImage image_;
    QImage prepared_;
    TTimer* timer_ = nullptr;
    int64_t frameCount_ = 0;
    int64_t frameCalc_ = 0;
    int64_t frameCalcBase_ = 0;
    double movingAverageWeight_ = 0.25;
    std::array<int, 2> acbTarget_ { 128, 128 };
    int acbScore_ = 0;
    double acbAverage_ = 0.0;
    std::optional<AutoFocus> af_;
    // Display levels.
    double gainPercent_ = 200.0;
    double offsetPercent_ = 0.0;
    double gamma_ = 1.0;
    std::vector<uint8_t> levelLut_;
    std::map<intptr_t, QImage> lent_;
    intptr_t nextHandle_ = 0x1000;
    std::array<uint8_t, kAxImageRecordSize> record_ {};
    bool recordSet_ = false;
    QImage overlay_;
    QRgb colorKey_ = 0xFFC0DCC0; // the direct-draw key: red 192, green 220, blue 192
    int overlayOpacity_ = 100;
    int32_t bufferId_ = 0;
    // Set while an area scan starts: the image keeps its size and content.
    bool keepImage_ = false;
    // Vector scan data given last.
    std::vector<uint8_t> vectorData_;
};
