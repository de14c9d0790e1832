/*
 * Turns pairs of brightness readings into a forecast of how many slices remain until the change
 * rate reaches the end ratio. Append stores a pair, derives its ratio, level and rate, refits the
 * line through the latest rates, updates the forecast and end flag, then moves the chart axes.
 * Rebuild replays stored pairs through the same derivation but leaves out the forecast step. The
 * series, the average and the forecast are shared state that Clear resets, so a new run has to
 * start there. The free functions fit the line, convert samples to and from text, and size the
 * search model.
 */
#include "process_view/endpoint/ThicknessModel.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "platform/base/SysUtils.h"

namespace thickness
{

std::optional<Line> FitLine(const Point* points, int count)
{
    if (count <= 0)
        return std::nullopt;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < count; ++i) {
        sx += points[i].x;
        sy += points[i].y;
        sxx += points[i].x * points[i].x;
        sxy += points[i].x * points[i].y;
    }
    const double n = count;
    // Zero when all X are equal, as with a single point, so this test also guards the divisions
    // below. For (1,3), (2,5), (3,7): d = 3*14 - 6*6 = 6, slope = (3*34 - 6*15)/6 = 2, intercept =
    // (14*15 - 6*34)/6 = 1.
    const double d = n * sxx - sx * sx;
    if (std::fabs(d) <= 0.0001)
        return std::nullopt;
    return Line { (n * sxy - sx * sy) / d, (sxx * sy - sx * sxy) / d };
}

ThicknessMonitor::ThicknessMonitor()
{
    Clear();
}

void ThicknessMonitor::Clear()
{
    for (Series* s : { &BrightA, &BrightB, &BrightRatio, &BrightReference, &Offset, &ChangeRate, &LeastSquare })
        s->clear();
    average_ = 0.0;
    BrightLeft = { 0.0, 255.0, false };
    BrightBottom = { 1.0, 5.0, false };
    resetRateLeft();
    // The limits use the settings as they are now: with 5 averaging and 8 fitting points the axis
    // runs from 5, where the first rate appears, to 14.
    RateBottom = { 1.0 * InitialAveragePoints, 1.0 * InitialAveragePoints + FittingPoints + 1, false };
    ProcessEnd = false;
    ForecastSliceCount = kNoForecast;
}

void ThicknessMonitor::ShowAll()
{
    BrightBottom.automatic = true;
    RateBottom.automatic = true;
    RateLeft.automatic = true;
    BrightLeft = { 0.0, 255.0, false };
}

bool ThicknessMonitor::SetProcessEndRatio(double ratio)
{
    if (std::fabs(ratio - ProcessEndRatio) < 0.001)
        return false;
    // Dropping the old forecast also releases the hold in fitAndForecast, so the next sample is
    // judged against the new ratio.
    ForecastSliceCount = kNoForecast;
    ProcessEnd = false;
    ProcessEndRatio = ratio;
    return true;
}

QString ThicknessMonitor::ForecastText() const
{
    // The forecast counts from the next slice: t is one past the last sample fitted.
    const double t = LeastSquare.empty() ? SampleCount() + 1.0 : LeastSquare.back().x;
    // A forecast at or below -t puts the crossing at x = -1 or earlier, before the first sample,
    // so it is shown as unknown.
    if (ForecastSliceCount >= kNoForecast || ForecastSliceCount <= -t)
        return QStringLiteral("Forecast Slice Count: ***");
    return Format(QStringLiteral("Forecast Slice Count: %5.3f"), { ForecastSliceCount });
}

bool ThicknessMonitor::Append(double monit, double ref, QString* why)
{
    // Rejected before anything is stored, so the brightness and ratio series keep equal lengths
    // and sample numbers have no gaps.
    if (ref == 0.0) {
        if (why)
            *why = QStringLiteral("Thickness sample skipped: the reference area's brightness is 0");
        return false;
    }
    const int k = SampleCount() + 1;
    const double ratio = 100.0 * monit / ref;
    BrightA.push_back({ 1.0 * k, monit });
    BrightB.push_back({ 1.0 * k, ref });
    BrightRatio.push_back({ 1.0 * k, ratio });
    addLevelAndRate(k, ratio, why);
    fitAndForecast();
    followAxes();
    return true;
}

// The caller must have pushed the ratio already, because the average reads BrightRatio up to
// sample k. With 5 averaging points, samples 1 to 4 get no rate; the fifth fixes the average and
// fills in the level for 1 to 5. With an average of 80, a ratio of 60 gives offset -20 and rate
// -25.
void ThicknessMonitor::addLevelAndRate(int k, double ratio, QString* why)
{
    const int n = std::max(1, InitialAveragePoints);
    if (k == n) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += BrightRatio[static_cast<size_t>(i)].y;
        average_ = sum / n;
        for (int i = 1; i <= n; ++i)
            BrightReference.push_back({ 1.0 * i, average_ });
    }
    if (k < n)
        return;
    if (k > n)
        BrightReference.push_back({ 1.0 * k, average_ });
    Offset.push_back({ 1.0 * k, ratio - average_ });
    if (average_ == 0.0) {
        if (why)
            *why = Format(QStringLiteral("Thickness sample %d has no change rate: the initial average is 0"), { k });
        return;
    }
    ChangeRate.push_back({ 1.0 * k, 100.0 * (ratio - average_) / average_ });
}

std::optional<Line> ThicknessMonitor::fitLast() const
{
    const int n = FittingPoints;
    if (n <= 0 || static_cast<int>(ChangeRate.size()) < n)
        return std::nullopt;
    return FitLine(ChangeRate.data() + (ChangeRate.size() - static_cast<size_t>(n)), n);
}

void ThicknessMonitor::fitAndForecast()
{
    if (static_cast<int>(ChangeRate.size()) < FittingPoints)
        return;
    // Once the forecast says the next slice ends it, the line and the flag
    // stay until the data are cleared or the ratio changes.
    if (ForecastSliceCount >= 0.0 && ForecastSliceCount <= 1.0)
        return;
    const std::optional<Line> line = fitLast();
    if (!line)
        return;
    Slope = line->slope;
    Intercept = line->intercept;
    const double t = ChangeRate.back().x + 1.0;
    LeastSquare = { { 0.0, Intercept }, { t, Slope * t + Intercept } };
    // A nearly flat line would put the crossing absurdly far away or divide by zero; 100000 lands
    // beyond kNoForecast instead.
    const double x = std::fabs(Slope) < 0.001 ? 100000.0 : (ProcessEndRatio - Intercept) / Slope;
    // Counted from the last sample, which is t - 1: with the last sample at 12, t is 13, and a
    // crossing at x = 15 gives 3 slices.
    ForecastSliceCount = x - t + 1.0;
    const double y = Slope * t + Intercept;
    // The sign of the end ratio gives the direction: at -20 the flag rises once the line's value
    // at t is -20 or lower.
    ProcessEnd = ProcessEndRatio >= 0.0 ? y >= ProcessEndRatio : y <= ProcessEndRatio;
}

void ThicknessMonitor::resetRateLeft()
{
    RateLeft = ProcessEndRatio >= 0.0 ? Axis { 0.0, 1.1 * ProcessEndRatio, false }
                                      : Axis { 1.1 * ProcessEndRatio, 0.0, false };
}

void ThicknessMonitor::followAxes()
{
    const double n = SampleCount();
    if (n >= BrightBottom.max) {
        BrightBottom.max += 1.0;
        BrightBottom.min = BrightBottom.max - 5.0;
    }
    // Scrolls one step early to leave room for the fitted line, which ends one past the last
    // sample.
    if (n >= RateBottom.max - 1.0) {
        RateBottom.max += 1.0;
        RateBottom.min = RateBottom.max - FittingPoints - 1.0;
    }
    double ymax = -1e300, ymin = 1e300;
    for (const Series* s : { &BrightA, &BrightB })
        for (const Point& p : *s) {
            ymax = std::max(ymax, p.y);
            ymin = std::min(ymin, p.y);
        }
    if (BrightLeft.max <= ymax)
        BrightLeft.max = 1.1 * ymax;
    if (BrightLeft.min >= ymin)
        BrightLeft.min = 0.9 * ymin;
    // Applied with each sample, so a changed end ratio reaches this axis here, and an automatic
    // range set by ShowAll ends.
    resetRateLeft();
}

void ThicknessMonitor::Rebuild(const std::vector<double>& monit, const std::vector<double>& ref, QStringList* why)
{
    Clear();
    const size_t n = std::min(monit.size(), ref.size());
    for (size_t i = 0; i < n; ++i) {
        QString reason;
        if (ref[i] == 0.0) {
            if (why)
                why->append(Format(QStringLiteral("Thickness sample %d skipped: the reference area's brightness is 0"),
                    { static_cast<int>(i + 1) }));
            continue;
        }
        // Numbers count kept pairs only: if the third pair is skipped, the fourth becomes sample
        // 3.
        const int k = SampleCount() + 1;
        const double ratio = 100.0 * monit[i] / ref[i];
        BrightA.push_back({ 1.0 * k, monit[i] });
        BrightB.push_back({ 1.0 * k, ref[i] });
        BrightRatio.push_back({ 1.0 * k, ratio });
        addLevelAndRate(k, ratio, &reason);
        if (why && !reason.isEmpty())
            why->append(reason);
    }
    LeastSquare.clear();
    // Uses fitLast directly, so loaded samples never raise the end flag.
    if (const std::optional<Line> line = fitLast()) {
        Slope = line->slope;
        Intercept = line->intercept;
        const double t = ChangeRate.back().x + 1.0;
        LeastSquare = { { 0.0, Intercept }, { t, Slope * t + Intercept } };
    }
    ShowAll();
}

QString SamplesToCsv(const Series& monit, const Series& ref)
{
    const auto line = [](const Series& s) {
        QStringList values;
        values.reserve(static_cast<qsizetype>(s.size()));
        for (const Point& p : s)
            values.append(FloatToStr(p.y));
        return values.join(QLatin1Char(','));
    };
    return line(monit) + QStringLiteral("\r\n") + line(ref) + QStringLiteral("\r\n");
}

bool SamplesFromCsv(const QString& text, std::vector<double>& monit, std::vector<double>& ref)
{
    monit.clear();
    ref.clear();
    // The two-character break comes first in the pattern; otherwise "\r\n" would split twice and
    // leave an empty second line.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.size() < 2)
        return false;
    const QStringList a = lines[0].split(QLatin1Char(','));
    const QStringList b = lines[1].split(QLatin1Char(','));
    if (a.size() != b.size() || lines[1].trimmed().isEmpty())
        return false;
    // Parsed into locals, so a bad value midway leaves both outputs empty rather than half filled.
    std::vector<double> m, r;
    for (qsizetype i = 0; i < a.size(); ++i) {
        double x = 0.0, y = 0.0;
        if (!TryStrToFloat(a[i].trimmed(), x) || !TryStrToFloat(b[i].trimmed(), y))
            return false;
        m.push_back(x);
        r.push_back(y);
    }
    monit = std::move(m);
    ref = std::move(r);
    return true;
}

std::optional<QSize> ModelSize(QSize templateSize, double templateFov, double fov)
{
    // A zero fov also yields nullopt, which keeps the division below defined. Otherwise a 100 x 80
    // template stored at 50 becomes 50 x 40 at 100.
    if (std::fabs(fov - templateFov) < 0.001 || fov == 0.0)
        return std::nullopt;
    const double scale = templateFov / fov;
    return QSize(static_cast<int>(Round(templateSize.width() * scale)),
        static_cast<int>(Round(templateSize.height() * scale)));
}

} // namespace thickness
