#pragma once
// What the brightness monitor knows, without a window: the sampling curve
// (seconds since the start against the sampled value), the time axes of its
// own chart and of the processing view's small copy as they follow the
// samples, the ticks skipped after a pause, and the two tables that keep
// the reference curve and the sampling curve's source.

#include <functional>
#include <memory>
#include <vector>

#include <QPointF>
#include <QRect>
#include <QString>

#include "process_view/endpoint/ThicknessModel.h"

class Table;

namespace endpoint
{

using Axis = thickness::Axis;

class BrightnessSampler
{
public:
    // Milliseconds between two ticks of the sampling timer.
    int IntervalMs = 100;
    int SampleCount = 0;
    int SkipCount = 0;
    std::vector<QPointF> Curve;
    // The time axis of the monitor's chart and of the processing view's.
    Axis OwnTime { 0.0, 60.0, false };
    Axis ViewTime { 0.0, 20.0, false };

    // Empties the curve, puts both time axes back and counts from 0.
    void Start();
    // The first 5 ticks after the resume add nothing.
    void Pause() { SkipCount = 5; }
    // One tick of the timer: the value is asked for only when a sample is
    // due; true when one was added.
    bool Tick(const std::function<double()>& value);
};

// The rectangle (left, top, right, bottom) of two corners in any order.
[[nodiscard]] QRect NormalisedArea(int x1, int y1, int x2, int y2);

// The rectangle (left, top, width, height) the monitor measures over while a
// processing area is monitored: the ACB frame moved by the area's
// top-left when the frame belongs to that area and the area is wider (or
// higher) than 4 pixels, else the area itself.
[[nodiscard]] QRect MeasureRect(const QRect& area, bool frameLoaded, const QRect& frame);

// The value a tick samples. With the main window's ACB on, or nobody logged
// in, the negated contrast (a random one without a real frame grabber);
// otherwise 0 without a real frame grabber or a scan control, else the
// mean brightness the caller measures.
struct SampleSource {
    bool acbDown = false;
    int userLevel = 0;
    bool realGrabber = true;
    bool hasScanControl = true;
    std::function<double()> contrast;
    std::function<double()> random01;
    std::function<double()> brightness;
};
[[nodiscard]] double SampleValue(const SampleSource& s);

// The two tables of the monitor, "EndPointBase" (the reference curve) and
// "EndPointTemp", under "KyrDataBase": fields "Time" and "Bright" (floats,
// required), the primary index on "Time" and the secondary indexes "Time"
// and "Bright". A table file that is there but cannot be opened is moved
// aside as "<file>.bad" (with a message) before a fresh one is made.
class EndPointTables
{
public:
    EndPointTables();
    ~EndPointTables();
    // Opens or makes both; false when one could be neither (reported).
    bool Open();
    [[nodiscard]] bool Opened() const { return opened_; }
    // Empties the sampling curve's table.
    void EmptyTemp();
    // The reference curve becomes the points, in one batch; false (reported)
    // when the table could not take them.
    bool SaveReference(const std::vector<QPointF>& points);
    // The reference curve in time order.
    [[nodiscard]] std::vector<QPointF> LoadReference();
    [[nodiscard]] Table& Base() { return *base_; }
    [[nodiscard]] Table& Temp() { return *temp_; }
    static void Define(Table& table, const char* name);

private:
    std::unique_ptr<Table> base_;
    std::unique_ptr<Table> temp_;
    bool opened_ = false;
};

} // namespace endpoint
