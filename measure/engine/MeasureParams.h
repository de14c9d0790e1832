#pragma once
// The engine's own settings files: "Mpara.ini", the program-wide image
// parameters, and "LineInfo.ini", the line set of the standard-length window.
// Every key that is missing is written with its default when it is read.

#include <cstdint>
#include <memory>

#include <QString>

#include "measure/engine/ProfileSegment.h"

class IniFile;

class TMParam
{
public:
    explicit TMParam(const QString& fileName);
    ~TMParam();
    TMParam(const TMParam&) = delete;
    TMParam& operator=(const TMParam&) = delete;

    // Reads every key of "ImageParameter". A number part that is no number
    // raises EConvertError naming the file and key; the values read before
    // it stay.
    void Load();

    QString FileName;
    double EdgeThreshold = 0;
    int32_t ProjWidth = 0;
    int32_t ProjHeight = 0;
    int32_t ProjStep = 0;
    int32_t RejectDistance = 0;
    double FilterFreq = 0;
    double PixelSize = 0;
    QString ImageFile;
    int32_t EdgeDetectType = 0;
    int32_t SlopeRegion = 0;
    double FittingLevelLow = 0;
    double FittingLevelHigh = 0;
    double EdgeDetectLevel = 0;
    double ApproximateArea = 0;
    int32_t PeakRecognizeCount = 0;
    double EdgeThresholdAutoLevel = 0;
    double PeakDeviationCoefficient = 0;

private:
    std::unique_ptr<IniFile> Ini;
};

class TMLineInfo
{
public:
    // A "Number" above this refuses the file.
    static constexpr int32_t kMaxLines = 10000;

    explicit TMLineInfo(const QString& fileName);
    ~TMLineInfo();
    TMLineInfo(const TMLineInfo&) = delete;
    TMLineInfo& operator=(const TMLineInfo&) = delete;

    // Replaces LineList with the file's lines. Raises EConvertError for a
    // value that is no number and for a "Number" beyond kMaxLines (the list
    // is then empty or holds the lines read before the fault).
    void Load();
    // Rewrites the file from LineList; false when it could not be written.
    [[nodiscard]] bool Save();

    QString FileName;
    std::unique_ptr<TStdSegmentList> LineList;
};

// The program-wide parameter record the engine publishes; none until the
// engine makes it.
extern TMParam* MParam;
