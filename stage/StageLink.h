#pragma once
// Converts between wafer coordinates (the frame of a wafer map, inspection
// file or die map) and stage X and Y, both in millimetres. A coarse
// alignment (a circle through edge points plus the flat or the notch) gives
// a rotation about the fitted wafer centre; from two registered pairs of
// (wafer, stage) points on, a fitted affine map replaces it. Two stage
// offsets are added on top of either model.

#include <vector>

// Two stored offsets and nothing else; carried by the linkage window.
class TStageLink
{
public:
    double OffsetX = 0.0;
    double OffsetY = 0.0;
};

class TStageLinkNew
{
public:
    static constexpr int kMaxPoints = 100;

    TStageLinkNew();

    // Offsets and pairs cleared; the coarse alignment stays in force.
    void Reset();
    void ClearOffsets();
    void SetOffsetX(double value) { offsetX_ = value; }
    void SetOffsetY(double value) { offsetY_ = value; }
    [[nodiscard]] double GetOffsetX() const { return offsetX_; }
    [[nodiscard]] double GetOffsetY() const { return offsetY_; }
    // Stores a pair and returns the new count; at 100 pairs nothing is
    // stored and 100 is returned.
    int AddPoint(double waferX, double waferY, double stageX, double stageY);
    [[nodiscard]] int GetCount() const { return PointCount; }

    // Coarse alignment from n edge points and two points on the flat (or
    // the notch); true when the circle fit succeeded. The angle is set
    // either way.
    bool AlignByFlat(int n, const double* edgeX, const double* edgeY, double orgOffsetX, double orgOffsetY,
        const double* flatX, const double* flatY);
    bool AlignByNotch(int n, const double* edgeX, const double* edgeY, double orgOffsetX, double orgOffsetY,
        const double* notchX, const double* notchY);

    // True once a coarse fit found the wafer's circle or two pairs are stored;
    // before that the conversions only shift by the origin.
    [[nodiscard]] bool HasFit() const { return PointCount >= 2 || Radius > 0.0; }
    bool WaferToStage(double waferX, double waferY, double& stageX, double& stageY);
    bool StageToWafer(double stageX, double stageY, double& waferX, double& waferY);

    int PointCount = 0;
    std::vector<double> WaferXs;
    std::vector<double> WaferYs;
    std::vector<double> StageXs;
    std::vector<double> StageYs;
    double CentreX = 0.0;
    double CentreY = 0.0;
    double Radius = 0.0;
    double Angle = 0.0; // radians
    double OriginX = 0.0;
    double OriginY = 0.0;

private:
    enum class Direction { Forward, Inverse };
    // The two triples (a, b, c) of a conversion: out = a x + b y + c.
    void CalcCoefficients(Direction direction, double* first, double* second);
    bool fitEdge(int n, const double* edgeX, const double* edgeY, double orgOffsetX, double orgOffsetY);

    double offsetY_ = 0.0;
    double offsetX_ = 0.0;
};
