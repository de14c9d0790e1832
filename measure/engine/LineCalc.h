#pragma once
// The line-measurement engine: the 800 x 800 measurement image, the
// measurement lines placed on it, the calibration of the image (pixel size,
// rotation, tilt, gains and offsets) and the geometric results of the last
// measurements. Each line becomes a fitted edge line from the edge points the
// edge finder gives step by step along it; procedures combine edge lines
// into distances, angles, cross points, widths and centre lines. Drawing and
// the guide's texts go to a sink, so the engine also runs without windows.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>

#include "measure/engine/ProfileSegment.h"
#include "screens/MilManage.h"

class TMeasureSink;
class TMParam;
class TMLineInfo;
class TMLengthForm;

// The geometry of one measurement: the fitted edge lines in the order
// measured and the segments that show what was measured.
class TResultInfoSub
{
public:
    std::vector<TSegment> EdgeLines;
    std::vector<TSegment> Segments;
};

class TResultInfo
{
public:
    [[nodiscard]] int Count() const { return static_cast<int>(Items_.size()); }
    // None when the index is not below the count.
    [[nodiscard]] TResultInfoSub* Items(int index) const;
    TResultInfoSub* Start();
    TResultInfoSub* Current = nullptr;

private:
    std::vector<std::unique_ptr<TResultInfoSub>> Items_;
};

// Filled by the width and down-up measurements.
struct TEdgePairRecord {
    double CentreX = 0, CentreY = 0;
    double Width = 0;
    double Angle1 = 0, Angle2 = 0;
    double Length1 = 0, Length2 = 0;
    double FirstX = 0, FirstY = 0, LastX = 0, LastY = 0;
    double MidX = 0, MidY = 0;
    // The two edges found by the width measurement (x1, y1, x2, y2).
    std::array<double, 4> Edge1 {};
    std::array<double, 4> Edge2 {};
};

struct TCrossPointRecord {
    double X = 0, Y = 0;
};

// A distance in calibrated units and its x and y components.
struct TDistanceResult {
    double Distance = 0, X = 0, Y = 0;
};

class TLineCalc
{
public:
    // With a data folder the engine reads "Mpara.ini" and "LineInfo.ini"
    // there and publishes its parameter record; without one it measures with
    // pixel size 1 and keeps no files. In a program with windows it makes the
    // standard-length window (shown when asked), whose overlay shows what it
    // finds; without windows it runs headless.
    explicit TLineCalc(const QString& dataFolder = QString(), bool showLengthForm = false, bool unused = false);
    virtual ~TLineCalc();
    TLineCalc(const TLineCalc&) = delete;
    TLineCalc& operator=(const TLineCalc&) = delete;

    // Reads a picture file into the measurement image (its top-left 800 x
    // 800 pixels, grey; the rest black); false when it cannot be read.
    virtual bool LoadImageFile(const QString& FileName);
    // The standard-length commands: clear its surface; distance of lines 0
    // and 1; distance of the cross points (0, 3) and (1, 2). The distances
    // go to the guide memo; false when nothing was measured.
    virtual void ClearLengthForm();
    void ShowLengthForm();
    virtual bool MeasureAll();
    virtual bool MeasureCrossAll();

    // The picture last loaded or set, as an 8-bit grey image.
    QImage Image;
    // Copies a picture into the measurement image as LoadImageFile does.
    void SetImage(const QImage& picture);
    void CopyImage(MIL_ID source);

    void ClearLines();
    void AddLine(const TStdSegment& line);
    void SetLines(const TStdSegmentList& lines);
    void SetPixelSize(double size);
    [[nodiscard]] double PixelSize() const;
    void SetTiltAngle(double angle);
    [[nodiscard]] TStdSegmentList* GetFoundLines() const { return FoundLines.get(); }

    bool MeasureLineToLine(TDistanceResult& result, int a, int b, uint8_t mode);
    bool MeasurePointToPoint(TDistanceResult& result, int a, int b, int c, int d);
    bool MeasurePointToLine(TDistanceResult& result, int a, int b, int c);
    bool MeasureAngle(double& result, int a, int b);
    bool MeasureCrossPoint(TCrossPointRecord& result, int a, int b);
    bool MeasureLineWidth(TEdgePairRecord& result, int line);
    bool MeasureDownUpLine(TEdgePairRecord& result, int a, int b);

    std::unique_ptr<TpeakSegment> MeasureEdgeLine(const TStdSegment& line, uint8_t guide = 0, int32_t guideStep = 0);
    std::unique_ptr<TPeakSegmentList> MeasureEdgePair(const TStdSegment& line, uint8_t guide = 0, int32_t guideStep = 0);
    std::unique_ptr<TpeakSegment> MeasureDownUpCentre(
        const TStdSegment& a, const TStdSegment& b, uint8_t guide = 0, int32_t guideStep = 0);

    // Repositioning: the model is taught from an image file and searched in
    // the measurement image; lines move from the reference copy by the
    // model's displacement.
    bool SetModel(const QString& fileName, double x, double y);
    bool FindModel(double& x, double& y);
    void StoreReferenceLines();
    bool RepositionLines();

    QString DataPath;
    double ModelX = 0, ModelY = 0;
    std::unique_ptr<TStdSegmentList> ReferenceLines;
    double CentreX = 399.5, CentreY = 399.5;
    bool TiltFromVertical = false;
    bool TiltOnY = false;
    double TiltAngle = 0;
    double Rotation = 0;
    std::unique_ptr<TStdSegmentList> Lines;
    std::unique_ptr<TStdSegmentList> FoundLines;
    TMilDispIds DisplayIds;
    MIL_ID DisplayId = 0, ImageId = 0;
    std::unique_ptr<TMilManage> Mil;
    uint8_t ErrorCode = 0;
    MIL_ID ModelBuffer = 0, Model = 0, ModelResult = 0;
    bool ShowDiagnostics = true;
    double OffsetX = 0, GainX = 1, OffsetY = 0, GainY = 1;
    std::unique_ptr<TResultInfo> Results;
    std::unique_ptr<TMLineInfo> LineInfo; // the standard-length window's line set
    std::unique_ptr<TMLengthForm> LengthForm; // none without windows
    // Where drawings and guide texts go; a silent sink unless set.
    TMeasureSink* Sink;

private:
    void SetError(uint8_t code);
    void StoreFound(const TStdSegment* line, int index, const TSegment& found);
    [[nodiscard]] int IndexOf(const TStdSegment& line) const;
    // Measures line i with its offset applied; none (and false overall) when not found.
    bool EdgeWithOffset(int index, TSegment& out);
    bool StartLinePair(int a, int b, TSegment& ea, TSegment& eb);
    void ToSample(TSegment& s);
    void FromSample(TSegment& s);
    [[nodiscard]] TDistanceResult Calibrated(double dx, double dy) const;
    [[nodiscard]] bool ValidIndex(std::initializer_list<int> indices) const;

    std::unique_ptr<TMParam> Param_;
    double pixelSize_ = 1.0;
};

// The engine of the measurement window; none until that window makes one.
extern TLineCalc* MeasureEngine;
