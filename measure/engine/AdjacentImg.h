#pragma once
// The edge finder of one measurement line: cuts the line's neighbourhood out
// of the measurement image, turns it so that the line lies horizontally,
// projects windows of it step by step along the line into profiles across
// the line, filters them and finds the wanted edge on each profile.

#include <array>
#include <cstdint>
#include <memory>

#include "measure/engine/ProfileFilter.h"
#include "measure/engine/ProfileSegment.h"
#include "screens/MilManage.h"

class TMeasureSink;

// The largest h with 2h + 1 <= k.
[[nodiscard]] int32_t HalfWindow(int32_t k);

class TAdjacentImg
{
public:
    static constexpr int kProfileCapacity = 1500;

    TAdjacentImg(const TStdSegment& line, TMilManage* mil, MIL_ID sourceImage, int32_t projHeight,
        int32_t projWidth, int32_t projStep, TMeasureSink* sink = nullptr);
    ~TAdjacentImg();
    TAdjacentImg(const TAdjacentImg&) = delete;
    TAdjacentImg& operator=(const TAdjacentImg&) = delete;

    // false when the line's region leaves the image.
    bool Prepare();
    // The profile of step i, filtered; false past the end of the line.
    bool Next(int32_t step, double filterFreq);

    double DetectPeakEdge(int32_t edgePosition, int32_t searchType, double threshold, bool fit,
        double approximateArea, int32_t peakRecognizeCount, double autoLevel, double deviationCoe,
        double noiseLevel);
    double DetectSlopeEdge(int32_t edgePosition, int32_t searchType, double threshold, bool guide,
        int32_t slopeRegion, double fitLow, double fitHigh, double detectLevel, bool fit, double approximateArea,
        int32_t peakRecognizeCount, double autoLevel, double deviationCoe, double noiseLevel);
    double DetectExtremumSlopeEdge(int32_t edgePosition, int32_t searchType, double threshold, bool guide,
        int32_t slopeRegion, double fitLow, double fitHigh, double detectLevel, bool fit, double approximateArea,
        int32_t peakRecognizeCount, double autoLevel, double deviationCoe, double noiseLevel);
    // The detector the line's EdgeDetectType names with the line's settings,
    // wanted edge number edgePosition; 0 for an unknown type.
    double DetectByType(int32_t edgePosition, bool guide);

    // Searches from now on with these settings (the line's place stays).
    void UseSettings(const TMLineParam& settings) { line_.SetSettings(settings); }

    [[nodiscard]] double StepX(int32_t step) const;
    [[nodiscard]] double ProfileY(double position) const;
    [[nodiscard]] TDoublePoint BufferCentre() const { return { c_, c_ }; }
    [[nodiscard]] TDoublePoint RegionCentre() const;
    void Reverse();
    [[nodiscard]] double DeepestValley() const;
    [[nodiscard]] double EdgeStrength() const;
    // Series 0 the raw profile, 1 the filtered one, to the sink's chart.
    void ShowProfile(int which) const;

    bool ShowMessages = true;

    [[nodiscard]] const TStdSegment& Line() const { return line_; }
    [[nodiscard]] int32_t ProfileLength() const { return n_; }
    [[nodiscard]] const double* RawProfile() const { return raw_.data(); }
    [[nodiscard]] const double* FilteredProfile() const { return filtered_.data(); }
    [[nodiscard]] TProfileRange Range() const { return range_; }
    [[nodiscard]] bool Reversed() const { return reversed_; }
    struct Rect {
        int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    [[nodiscard]] Rect Region() const { return region_; }
    [[nodiscard]] int32_t LastEdgeIndex() const { return lastEdge_; }

private:
    struct PeakRecord {
        int32_t Start = 0, End = 0, Centre = 0;
    };
    struct SearchArgs {
        int32_t Position = 0;
        int32_t SearchType = 0;
        TProfileRange Range;
        double Noise = 0;
        double Deviation = 0;
        double AutoPercent = 0;
        int32_t MinCount = 0;
        double FitWidth = 0;
        bool Fit = false;
        double Threshold = 0;
    };
    void BuildRegion();
    void Filter(double freq);
    void ComputeVarianceProfile();
    [[nodiscard]] bool NoSignal(double noisePercent) const;
    [[nodiscard]] double SignalThreshold(
        const TProfileRange& r, int polarity, double threshold, double deviation, double autoPercent) const;
    double FindPeak(const SearchArgs& a);
    double FindExtremum(const SearchArgs& a);
    double FindShapedPeak(const SearchArgs& a);
    double SlopeEdge(int type, const SearchArgs& a, bool guide, int32_t slopeRegion, double fitLow,
        double fitHigh, double detectLevel);
    [[nodiscard]] TProfileRange SearchRange() const;
    [[nodiscard]] double MapPosition(double p) const;
    void Say(const QString& text) const;

    MIL_ID source_ = 0;
    int32_t projHeight_ = 0;
    int32_t projWidth_ = 1;
    int32_t projStep_ = 1;
    TMilManage* mil_ = nullptr;
    MIL_ID rotated_ = 0;
    bool reversed_ = false;
    TProfileRange range_;
    int32_t n_ = 0;
    std::array<double, kProfileCapacity> raw_ {};
    std::array<double, kProfileCapacity> filtered_ {};
    TStdSegment line_;
    Rect region_;
    Rect window_;
    TSegment regionBox_;
    PeakRecord lastPeak_;
    int32_t lastEdge_ = 0;
    int32_t h_ = 0; // band half-width
    double length_ = 0;
    double c_ = 0;
    int32_t x0_ = 0, y0_ = 0;
    TMeasureSink* sink_;
};
