#pragma once
// The stage software limits. The five axes are kept inside one window that
// is programmed into the stage controller (a lower and an upper limit per
// axis, in thousandths) and confirmed by read-back; the controller refuses
// moves outside it. Several features restrict the stage for their own
// reasons, each as a numbered limit source:
//   0 the stage-limit switch (the user limits of the table)
//   1 high-resolution SEM mode          2 the minus-tilt restriction
//   3 the micro-probing XY lock         4 the HR holder
//   5 the multi-stage limit (holder rows)
//   6 never enabled; RestoreLimitSet(6) re-applies the set of the present mask
// Each enabling records the user limits it brought, so switching a later
// source off returns to the limits of the sources that remain; with no
// source left the machine range is programmed.
//
// The numbers live in the limit table (TStageLimitTable); the settings are
// "StageLimit.ini" in the common data location. The class is split by area:
//   StageLimit.cpp         the table's getters and setters, the file
//   StageLimitSources.cpp  enabling and disabling sources, login
//   StageLimitProgram.cpp  programming and confirming the controller

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/Forms.h"
#include "stage/StageLimitTable.h"

class IniFile;
class TKyrCom;

// One recorded limit set: the mask in force when its source was enabled and
// the ten user limits it brought (lower X..R, then upper X..R).
struct TLimitSet {
    int32_t Mask = 0; // 0: empty
    std::array<double, 2 * kStageAxes> Limits {};
};

#define KYR_STAGE_LIMIT_CELL(stem, letter, axis)                                                                       \
    [[nodiscard]] double Get##stem##letter() const                                                                     \
    {                                                                                                                  \
        return Table->Value(LimitRow::stem, StageAxis::axis);                                                          \
    }                                                                                                                  \
    void Set##stem##letter(double value)                                                                               \
    {                                                                                                                  \
        Table->setValue(LimitRow::stem, StageAxis::axis, value);                                                       \
    }
#define KYR_STAGE_LIMIT_ROW(stem)                                                                                      \
    KYR_STAGE_LIMIT_CELL(stem, X, X)                                                                                   \
    KYR_STAGE_LIMIT_CELL(stem, Y, Y)                                                                                   \
    KYR_STAGE_LIMIT_CELL(stem, Z, Z)                                                                                   \
    KYR_STAGE_LIMIT_CELL(stem, T, T)                                                                                   \
    KYR_STAGE_LIMIT_CELL(stem, R, R)

class TStageLimit : public TForm
{
    Q_OBJECT
public:
    static constexpr int kSources = 7;
    static constexpr int kConfirmTries = 30;
    static constexpr int64_t kConfirmTimeMs = 30000;

    explicit TStageLimit(QWidget* parent = nullptr);
    ~TStageLimit() override;

    // The limit table and the limit-on toggle's state (owned).
    TStageLimitTable* Table;

    int32_t EnableMask = 0;
    std::array<TLimitSet, kSources> LimitSets {};

    KYR_STAGE_LIMIT_ROW(OrgMin)
    KYR_STAGE_LIMIT_ROW(OrgMax)
    KYR_STAGE_LIMIT_ROW(LimMin)
    KYR_STAGE_LIMIT_ROW(LimMax)

    // Opens "StageLimit.ini" in the common data location and writes every
    // missing key with its default.
    void InitFile();
    // Fills the table from "Limit Data" and enables the sources the stored
    // state calls for (after login).
    void LoadLimits();
    // Rows 1 and 2 from the machine type's stage-size section.
    void LoadMachineRange();
    void SaveLimits();
    void WriteEnabledState();

    void EnableLimit(uint8_t source);
    void DisableLimit(uint8_t source);
    // Source 0: whether any source is on; else whether that source is.
    [[nodiscard]] bool IsLimitEnabled(uint8_t source) const;
    // Clipped user limits into rows 3 and 4 (not programmed). The lower R is
    // not clipped: a rotation window may start below the machine's 0.
    void SetLimits(double lowerX, double lowerY, double lowerZ, double lowerT, double lowerR, double upperX,
        double upperY, double upperZ, double upperT, double upperR);
    void SetLimitsAroundPosition(double marginX, double marginY, double marginZ, double marginT, double marginR);
    void RestoreLimitSet(uint8_t source);
    void ResetSources();
    void SelectMultiStageLimit();

    // Program the controller; true when its read-back confirmed the limits.
    bool ApplyUserLimits();
    bool ApplyMachineRange();
    void SendLowerLimits();
    void SendUpperLimits();
    // Waits for the controller to confirm the limits last sent, sending them
    // again every ten tries; false (with a message and a log line) when it
    // has not after 30 tries and 30 s.
    [[nodiscard]] bool VerifyLimits();
    [[nodiscard]] bool CompareLimits();

    // The instrument link the limits are programmed through. Until the
    // start-up window hands over its link, the limits open one of their own.
    void SetLink(TKyrCom* link);
    [[nodiscard]] TKyrCom& Link();

    // What the screen manager tells: whether high-resolution SEM mode and
    // the minus-tilt restriction are on, and how to refresh the limit
    // indicators of the main window and its side panel. Off and nothing
    // until the screen manager installs them.
    std::function<bool()> HRModeOn;
    std::function<bool()> MinusTiltOn;
    std::function<void()> RefreshLimitIndicators;

    // The stage-size section of a machine type; empty for types 5 and 6.
    [[nodiscard]] static QString StageSizeSection(uint8_t machineType);
    // The built-in machine range of a section (lower X..R, then upper X..R).
    [[nodiscard]] static std::array<double, 2 * kStageAxes> BuiltInRange(const QString& section);
    [[nodiscard]] IniFile* SettingsFile() const { return ini_.get(); }

private:
    [[nodiscard]] bool hrMode() const;
    [[nodiscard]] bool minusTilt() const;
    [[nodiscard]] static bool option(const QString& name);
    [[nodiscard]] IniFile& ini();
    void readUserLimits(const QString& section);
    void writeUserLimits(const QString& section);
    [[nodiscard]] std::array<double, 2 * kStageAxes> userLimits() const;
    void setUserLimits(const std::array<double, 2 * kStageAxes>& limits);
    void refreshIndicators();
    // Sends and confirms the given limits, reporting a link failure.
    bool programAndVerify();

    std::unique_ptr<IniFile> ini_;
    TKyrCom* link_ = nullptr;
    std::unique_ptr<TKyrCom> ownLink_;
    std::array<int32_t, kStageAxes> sentLower_ {};
    std::array<int32_t, kStageAxes> sentUpper_ {};
};

#undef KYR_STAGE_LIMIT_ROW
#undef KYR_STAGE_LIMIT_CELL

extern TStageLimit* StageLimit;
