/*
 * Keeps a time curve of sampled values, chooses the rectangle and the value to measure, and stores
 * curves in two Paradox tables. After Start, the calls of Tick drive the sampler, which takes its
 * time from the number of samples and not from a clock. The area and value functions keep no
 * state. Both tables share one definition, and database errors in their reading and writing end in
 * the log or a message.
 */
#include "process_view/endpoint/EndPointModel.h"

#include <algorithm>

#include <QLoggingCategory>

#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableOpenOrMake.h"

Q_LOGGING_CATEGORY(lcEndPointModel, "kyr.process.endpoint")

namespace endpoint
{

// Clearing SkipCount drops a pause left from the last run, so the first tick samples at once.
void BrightnessSampler::Start()
{
    Curve.clear();
    OwnTime = { 0.0, 60.0, false };
    ViewTime = { 0.0, 20.0, false };
    SampleCount = 0;
    SkipCount = 0;
}

// Sample n stands at n * IntervalMs / 1000 seconds, so at 100 ms the third one is at 0.2. Skipped
// ticks leave SampleCount alone, and the curve goes on after a pause without a gap.
bool BrightnessSampler::Tick(const std::function<double()>& value)
{
    if (SkipCount > 0) {
        --SkipCount;
        return false;
    }
    const double t = IntervalMs * static_cast<double>(SampleCount) / 1000.0;
    // The -1.0 lets the first sample, at time 0, pass the test below, which keeps the times
    // strictly rising.
    const double last = Curve.empty() ? -1.0 : Curve.back().x();
    const double v = value ? value() : 0.0;
    if (!((t - last) * 1000.0 > 0.0))
        return false;
    Curve.emplace_back(t, v);
    ++SampleCount;
    const double next = IntervalMs * static_cast<double>(SampleCount) / 1000.0;
    // The axis moves before the next sample would fall off it and keeps its length. At 100 ms the
    // sample at 60.0 makes next 60.1, and the axis becomes 0.5 to 60.5.
    if (next > OwnTime.max) {
        OwnTime.min += IntervalMs * 5.0 / 1000.0;
        OwnTime.max += IntervalMs * 5.0 / 1000.0;
    }
    if (next > ViewTime.max) {
        ViewTime.min += IntervalMs * 2.0 / 1000.0;
        ViewTime.max += IntervalMs * 2.0 / 1000.0;
    }
    return true;
}

QRect NormalisedArea(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
}

// Width and height choose their source separately; an area 6 pixels wide passes (6 - 1 > 4), one
// of 5 does not. Left and top are set first because QRect counts the new width and height from
// them.
QRect MeasureRect(const QRect& area, bool frameLoaded, const QRect& frame)
{
    // The area's right and bottom are inclusive pixels (QRect keeps them so).
    QRect r;
    if (frameLoaded && area.width() - 1 > 4) {
        r.setLeft(frame.left() + area.left());
        r.setWidth(frame.width());
    } else {
        r.setLeft(area.left());
        r.setWidth(area.width());
    }
    if (frameLoaded && area.height() - 1 > 4) {
        r.setTop(frame.top() + area.top());
        r.setHeight(frame.height());
    } else {
        r.setTop(area.top());
        r.setHeight(area.height());
    }
    return r;
}

double SampleValue(const SampleSource& s)
{
    if (s.acbDown || s.userLevel == 0) {
        if (!s.realGrabber)
            return -(s.random01 ? s.random01() : 0.0) * 255.0;
        return -(s.contrast ? s.contrast() : 0.0);
    }
    if (!s.realGrabber || !s.hasScanControl)
        return 0.0;
    return s.brightness ? s.brightness() : 0.0;
}

EndPointTables::EndPointTables()
    : base_(std::make_unique<Table>())
    , temp_(std::make_unique<Table>())
{
}

EndPointTables::~EndPointTables() = default;

void EndPointTables::Define(Table& table, const char* name)
{
    table.Close();
    table.SetDatabaseName(QString::fromLatin1(kKyrDataBaseAlias));
    table.SetTableType(TTableType::ttParadox);
    table.SetTableName(QString::fromLatin1(name));
    TFieldDefs& f = table.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("Time"), TFieldType::ftFloat, 0, true);
    f.Add(QStringLiteral("Bright"), TFieldType::ftFloat, 0, true);
    TIndexDefs& i = table.IndexDefs();
    i.Clear();
    i.Add(QString(), QStringLiteral("Time"), ixPrimary | ixUnique);
    i.Add(QStringLiteral("Time"), QStringLiteral("Time"));
    i.Add(QStringLiteral("Bright"), QStringLiteral("Bright"));
}

// Both tables are tried even when the first fails, because the results are joined afterwards.
bool EndPointTables::Open()
{
    const bool base = OpenOrMakeTable(*base_, [](Table& t) { Define(t, "EndPointBase.db"); });
    const bool temp = OpenOrMakeTable(*temp_, [](Table& t) { Define(t, "EndPointTemp.db"); });
    opened_ = base && temp;
    return opened_;
}

void EndPointTables::EmptyTemp()
{
    try {
        if (!temp_->Active())
            temp_->Open();
        if (!temp_->IsEmpty())
            temp_->EmptyTable();
    } catch (const EDatabaseError& e) {
        qCWarning(lcEndPointModel) << "EndPointTemp:" << e.Message();
    }
}

// Commit is reached only when no append threw. The times must differ, since Define makes Time the
// unique primary index.
bool EndPointTables::SaveReference(const std::vector<QPointF>& points)
{
    try {
        if (!base_->Active())
            base_->Open();
        TableBatch batch(*base_);
        if (!base_->IsEmpty())
            base_->EmptyTable();
        for (const QPointF& p : points)
            base_->AppendRecord({ p.x(), p.y() });
        batch.Commit();
        return true;
    } catch (const EDatabaseError& e) {
        MessageDlg(QStringLiteral("The reference data cannot be saved: %1").arg(e.Message()), TMsgDlgType::mtError,
            mbOK);
        return false;
    }
}

// An error is logged, not thrown, and the points read so far are returned, possibly none.
std::vector<QPointF> EndPointTables::LoadReference()
{
    std::vector<QPointF> points;
    try {
        if (!base_->Active())
            base_->Open();
        base_->Refresh();
        for (const QVariantList& row : base_->ReadRecords({ QStringLiteral("Time"), QStringLiteral("Bright") }))
            points.emplace_back(row.value(0).toDouble(), row.value(1).toDouble());
    } catch (const EDatabaseError& e) {
        qCWarning(lcEndPointModel) << "EndPointBase:" << e.Message();
    }
    std::sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return points;
}

} // namespace endpoint
