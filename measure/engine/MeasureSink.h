#pragma once
// Where the engine and its edge finder send what they show: the measure
// guide's answer memo, its switches and chart, and the drawing of found
// points and lines on the standard-length window. The defaults show nothing,
// so the engine runs headless.

#include <QString>

#include "platform/vcl/Graphics.h"

struct TDoublePoint;
class TSegment;
class TpeakSegment;
class TStdSegment;

class TMeasureSink
{
public:
    virtual ~TMeasureSink() = default;

    // The guide's "Add Error Print " box: rejection texts only while ticked.
    [[nodiscard]] virtual bool ErrorPrint() const { return false; }
    // The guide's line-roughness box.
    [[nodiscard]] virtual bool ShowLineRoughness() const { return false; }
    // A line of the guide's answer memo.
    virtual void AddAnswer(const QString& text) { (void)text; }
    // The guide's line number and, for a line, the line's settings in its edits.
    virtual void ShowLine(int index, const TStdSegment* line) { (void)index, (void)line; }
    // Chart series 0 (raw profile), 1 (filtered), 2 (fitted slope): replaces
    // the series by the points (x[k], y[k]).
    virtual void ShowSeries(int series, int count, const double* x, const double* y, TColor color)
    {
        (void)series, (void)count, (void)x, (void)y, (void)color;
    }
    virtual void DrawSegment(const TSegment& segment, TColor color) { (void)segment, (void)color; }
    virtual void DrawPoints(const TpeakSegment& points, TColor color) { (void)points, (void)color; }
    // A filled square of side 2 * half + 1 about the point.
    virtual void DrawSquare(const TDoublePoint& centre, int half, TColor color) { (void)centre, (void)half, (void)color; }
};

// A sink that shows nothing.
TMeasureSink& SilentMeasureSink();
