#pragma once
// What the thickness monitor knows, without a window: the samples of the
// monitoring and reference areas, their ratio against the average ratio of
// the first samples (the change rate), the straight line fitted to the
// latest change rates and the forecast of the slices still needed before the
// change rate reaches the end ratio. The monitor's charts only show these
// series; the processing reads the end flag and the forecast.

#include <optional>
#include <vector>

#include <QSize>
#include <QString>
#include <QStringList>

namespace thickness
{

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};
using Series = std::vector<Point>;

// An axis of a chart: its limits, or automatic (it follows the data).
struct Axis {
    double min = 0.0;
    double max = 0.0;
    bool automatic = false;
    bool operator==(const Axis&) const = default;
};

// A straight line y = slope * x + intercept fitted by least squares.
struct Line {
    double slope = 0.0;
    double intercept = 0.0;
};
// Fails (nullopt) for no points or when the points' X values do not spread
// (|n Sxx - Sx^2| <= 0.0001).
[[nodiscard]] std::optional<Line> FitLine(const Point* points, int count);

// The forecast meaning "no end in sight".
inline constexpr double kNoForecast = 1000.0;

class ThicknessMonitor
{
public:
    int InitialAveragePoints = 5;
    int FittingPoints = 8;
    double ProcessEndRatio = -20.0;

    double Slope = 0.0;
    double Intercept = 0.0;
    bool ProcessEnd = false;
    double ForecastSliceCount = kNoForecast;

    // M(k), R(k), Q(k) = 100 M/R, the initial average level A, Q - A, the
    // change rate 100 (Q - A)/A, and the fitted line's two points.
    Series BrightA;
    Series BrightB;
    Series BrightRatio;
    Series BrightReference;
    Series Offset;
    Series ChangeRate;
    Series LeastSquare;

    // The brightness chart's axes and the change-rate chart's axes.
    Axis BrightBottom;
    Axis BrightLeft;
    Axis RateBottom;
    Axis RateLeft;

    ThicknessMonitor();

    [[nodiscard]] int SampleCount() const { return static_cast<int>(BrightA.size()); }
    // The initial average level A (0 before it is known).
    [[nodiscard]] double Average() const { return average_; }

    // Takes one sample: the mean brightness of the monitoring area and of
    // the reference area. A reference of 0 has no ratio: the sample is not
    // taken and why is given back. With an initial average of 0 the sample
    // is kept but has no change rate (and why is given back).
    bool Append(double monit, double ref, QString* why = nullptr);
    // Empties every series, resets the axes, the end flag and the forecast.
    void Clear();
    // Both bottom axes and the change-rate axis follow the data; the
    // brightness axis shows 0 to 255.
    void ShowAll();
    // A ratio differing by 0.001 or more is taken and resets the end flag
    // and the forecast; true when it was taken.
    bool SetProcessEndRatio(double ratio);
    void SetInitialAveragePoints(int n) { InitialAveragePoints = n; }
    void SetFittingPoints(int n) { FittingPoints = n; }

    // "Forecast Slice Count: ***" or the forecast with three decimals.
    [[nodiscard]] QString ForecastText() const;

    // Clears and rebuilds the data from the two value lists (the sample
    // file's lines): the samples, levels and change rates, and the line
    // fitted over the last points; the forecast and the end flag stay.
    // Samples without a ratio are left out, each with a line in why.
    void Rebuild(const std::vector<double>& monit, const std::vector<double>& ref, QStringList* why = nullptr);

private:
    void addLevelAndRate(int k, double ratio, QString* why);
    void fitAndForecast();
    [[nodiscard]] std::optional<Line> fitLast() const;
    void followAxes();
    void resetRateLeft();
    double average_ = 0.0;
};

// The sample file: the monitoring values on line 1, the reference values
// on line 2, comma separated, numbers with up to 15 significant digits.
[[nodiscard]] QString SamplesToCsv(const Series& monit, const Series& ref);
// False (and nothing read) for fewer than two lines, lines of different
// lengths or a value that is not a number.
[[nodiscard]] bool SamplesFromCsv(const QString& text, std::vector<double>& monit, std::vector<double>& ref);

// The size of the search model made from a template stored at the field
// measure templateFov for an image of the field measure fov: nullopt when
// the two agree within 0.001 (the template itself is the model), otherwise
// the template scaled by templateFov / fov.
[[nodiscard]] std::optional<QSize> ModelSize(QSize templateSize, double templateFov, double fov);

} // namespace thickness
