#pragma once
// The automatic-processing parameters ("AutoProcPara.ini" in the common data
// location): a thin typed view of the file, every value read when it is
// asked for and written at once. Exactly one instance lives in the auto
// execution window; the maintenance window edits the same file.

#include <QString>

class IniFile;

class TAutoProcPara
{
public:
    // Opens the file in the common data location (a folder given, in that
    // folder) and writes the keys that are written at start with their
    // defaults where they are missing.
    explicit TAutoProcPara(const QString& homePath = QString());
    ~TAutoProcPara();
    TAutoProcPara(const TAutoProcPara&) = delete;
    TAutoProcPara& operator=(const TAutoProcPara&) = delete;

    [[nodiscard]] QString FileName() const;

    // "ACB Parameter" and "Pattern Matching Parameter".
    [[nodiscard]] double GetBrightnessValue() const;
    bool SetBrightnessValue(double v);
    [[nodiscard]] double GetAcbTargetValue() const;
    bool SetAcbTargetValue(double v);
    [[nodiscard]] double GetAcbEvaluationScore() const;
    bool SetAcbEvaluationScore(double v);
    [[nodiscard]] double GetMatchingEvaluationScore() const;
    bool SetMatchingEvaluationScore(double v);
    // "DIE Posi Threshold" (mm); changed only by editing the file.
    [[nodiscard]] double GetDiePosiThresholdX() const;
    [[nodiscard]] double GetDiePosiThresholdY() const;
    // "Auto Exec Option".
    [[nodiscard]] bool GetPreSmoothing() const;
    bool SetPreSmoothing(bool v);
    [[nodiscard]] bool GetSkipError() const;
    bool SetSkipError(bool v);
    [[nodiscard]] bool GetMatchingRecovery() const;
    bool SetMatchingRecovery(bool v);
    [[nodiscard]] bool GetUseBaseHeight() const;
    bool SetUseBaseHeight(bool v);
    [[nodiscard]] bool GetUseBaseBrightness() const;
    bool SetUseBaseBrightness(bool v);
    // Cassette slots; character n of the map is slot n ("1" run, "0" skip).
    // The count is changed only by editing the file.
    [[nodiscard]] int GetSlotCount() const;
    [[nodiscard]] QString GetSlotMapInfo() const;
    bool SetSlotMapInfo(const QString& v);
    // "Step Repeat Option", "Gas Injector Ctrl".
    [[nodiscard]] bool GetRelativeMoving() const;
    bool SetRelativeMoving(bool v);
    [[nodiscard]] bool GetOnTimeCtrl() const;
    bool SetOnTimeCtrl(bool v);
    // "Slant Offset Option".
    [[nodiscard]] bool GetUseSlantOffsetForAll() const;
    bool SetUseSlantOffsetForAll(bool v);
    [[nodiscard]] bool GetNotUseSlantOffsetForAll() const;
    bool SetNotUseSlantOffsetForAll(bool v);
    [[nodiscard]] bool GetFollowWaferInfo() const;
    bool SetFollowWaferInfo(bool v);
    [[nodiscard]] double GetSlantOffsetValue() const;
    bool SetSlantOffsetValue(double v);
    // "Relay Point Parameter".
    [[nodiscard]] QString GetRelayPointFov() const;
    bool SetRelayPointFov(const QString& v);
    [[nodiscard]] double GetAcbTargetSIM() const;
    bool SetAcbTargetSIM(double v);
    [[nodiscard]] double GetAcbTargetSEM() const;
    bool SetAcbTargetSEM(double v);
    [[nodiscard]] int GetScanSpeedSIM() const;
    bool SetScanSpeedSIM(int v);
    [[nodiscard]] int GetScanSpeedSEM() const;
    bool SetScanSpeedSEM(int v);
    [[nodiscard]] int GetFrameCountSIM() const;
    bool SetFrameCountSIM(int v);
    [[nodiscard]] int GetFrameCountSEM() const;
    bool SetFrameCountSEM(int v);
    [[nodiscard]] double GetAdjustHeightLengthMax() const;
    bool SetAdjustHeightLengthMax(double v);
    [[nodiscard]] bool GetMultiPointRelay() const;
    bool SetMultiPointRelay(bool v);

    [[nodiscard]] const QString& Path() const { return path_; }

private:
    QString path_;
};

// The common data location, where "AutoProcPara.ini" and the recipe data
// folders lie (KyrHomeFolder). The thickness-recipe folder is kept in the
// recipe table as the point files are: HomeFileStoredName / HomeFilePath.
[[nodiscard]] QString AutoProcHomeFolder();
