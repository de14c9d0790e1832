// Switching limit sources on and off, and the state restored at login.
#include <QLoggingCategory>

#include "platform/base/Dialogs.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "foundation/windows/ShellTools.h"
#include "stage/HolderData.h"
#include "stage/StageControl.h"
#include "stage/StageLimit.h"

Q_DECLARE_LOGGING_CATEGORY(lcStageLimit)

namespace
{

// Source numbers are bit positions in EnableMask, so source 4 stands for the value 16.
constexpr uint8_t kSwitchSource = 0;
constexpr uint8_t kHRSource = 1;
constexpr uint8_t kMinusTiltSource = 2;
constexpr uint8_t kHolderSource = 4;
constexpr uint8_t kMultiStageSource = 5;

// Runs the rest of a scope with the limit-on toggle disabled, and enables
// it again however the scope ends.
class ToggleDisabled
{
public:
    explicit ToggleDisabled(TStageLimitTable& table)
        : table_(table)
    {
        table_.setLimitOnEnabled(false);
    }
    // Enables the toggle without looking at its earlier state, so an inner guard would release it
    // too early. DisableLimit therefore returns through RestoreLimitSet before it makes a guard of
    // its own.
    ~ToggleDisabled() { table_.setLimitOnEnabled(true); }
    // A copy would enable the toggle when it is destroyed, while the first guard is still meant to
    // hold it.
    ToggleDisabled(const ToggleDisabled&) = delete;
    ToggleDisabled& operator=(const ToggleDisabled&) = delete;

private:
    TStageLimitTable& table_;
};

} // namespace

// With mask 18 sources 1 and 4 are on; asking for source 0 then also gives true, although bit 0 is
// clear.
bool TStageLimit::IsLimitEnabled(uint8_t source) const
{
    if (source == 0)
        return EnableMask != 0;
    if (source >= kSources)
        return false;
    return (EnableMask & (1 << source)) != 0;
}

void TStageLimit::refreshIndicators()
{
    if (RefreshLimitIndicators)
        RefreshLimitIndicators();
    // The stage controller's outline follows at once, not only at the next
    // move of the stage.
    if (FormStageControl)
        FormStageControl->UpdateLimitShape();
}

// Programs whatever the user rows hold at this moment, so callers fill LimMin and LimMax first.
void TStageLimit::EnableLimit(uint8_t source)
{
    if (source >= kSources)
        return;
    EnableMask |= 1 << source;
    Table->setLimitOn(true);
    {
        ToggleDisabled busy(*Table);
        (void)ApplyUserLimits();
        WriteEnabledState();
        maintewindow::CheckStageInLimits();
        refreshIndicators();
    }
    // Records the whole mask, not just this source's bit. Source 1 followed by source 4 leaves
    // mask 2 in slot 1 and mask 18 in slot 4, which is how RestoreLimitSet finds the set that was
    // in force before.
    LimitSets[source] = { EnableMask, userLimits() };
}

// Source 0 switches off every source at once and programs the machine range. Another source goes
// alone, and the machine range returns only when it was the last one.
void TStageLimit::DisableLimit(uint8_t source)
{
    if (source >= kSources)
        return;
    if (EnableMask == 0) {
        if (!Table->LimitOn()) {
            // Nothing is on, but the stored flag still says so; it is rewritten because LoadLimits
            // goes by it at the next login.
            if (ReadBoolSetting(ini(), QStringLiteral("Limit Status"), QStringLiteral("LimitEnabled")))
                WriteEnabledState();
            return;
        }
    } else if (source != 0 && (EnableMask & (1 << source)) == 0) {
        return;
    }
    EnableMask &= ~(1 << source);
    // Example: with mask 18, switching source 4 off leaves 2, and RestoreLimitSet(4) brings back
    // the limits recorded in slot 1.
    if (EnableMask != 0 && source != 0) {
        RestoreLimitSet(source);
        return;
    }
    Table->setLimitOn(false);
    ToggleDisabled busy(*Table);
    (void)ApplyMachineRange();
    ResetSources();
    WriteEnabledState();
    refreshIndicators();
}

// Clears the slot of the source that went off, then looks for the record whose mask equals the
// present one.
void TStageLimit::RestoreLimitSet(uint8_t source)
{
    if (source < kSources)
        LimitSets[source].Mask = 0;
    // An empty record (mask 0) is no set to return to: with nothing enabled,
    // matching it would switch source 0 on with limits nobody recorded.
    for (int i = 0; i < kSources; ++i) {
        if (LimitSets[i].Mask != 0 && LimitSets[i].Mask == EnableMask) {
            setUserLimits(LimitSets[i].Limits);
            // Bit i is already in the matching mask, so this leaves EnableMask unchanged; the call
            // serves to program the restored limits and record them again.
            EnableLimit(static_cast<uint8_t>(i));
            return;
        }
    }
}

// Clears the bookkeeping only; nothing is sent to the controller and the table keeps its values.
void TStageLimit::ResetSources()
{
    LimitSets = {};
    EnableMask = 0;
}

// Fills the table in every case, but touches the sources only if limits were stored as enabled.
// The HR holder comes first, then the multi-stage limit, then the plain switch, which is passed
// over while a restriction is active.
void TStageLimit::LoadLimits()
{
    readUserLimits(QStringLiteral("Limit Data"));
    for (LimitRow row : { LimitRow::OrgMin, LimitRow::OrgMax })
        for (int i = 0; i < kStageAxes; ++i) {
            const auto axis = static_cast<StageAxis>(i);
            Table->setValue(row, axis,
                ReadFloatSetting(ini(), QStringLiteral("Limit Data"),
                    TStageLimitTable::RowStem(row) + TStageLimitTable::AxisLetter(axis)));
        }
    if (!ReadBoolSetting(ini(), QStringLiteral("Limit Status"), QStringLiteral("LimitEnabled")))
        return;
    const bool restricted = hrMode() || minusTilt();
    if (option(QStringLiteral("HR Holder"))) {
        THolderData* holder = FormSelectHolderType ? FormSelectHolderType->HolderData : nullptr;
        if (holder && holder->GetHolderType() == 1) {
            ResetSources();
            // SetLimits only fills the user rows; EnableLimit below sends them.
            SetLimits(holder->GetLowerX(), holder->GetLowerY(), holder->GetLowerZ(), holder->GetLowerT(),
                holder->GetLowerR(), holder->GetUpperX(), holder->GetUpperY(), holder->GetUpperZ(), holder->GetUpperT(),
                holder->GetUpperR());
            EnableLimit(kHolderSource);
        } else if (option(QStringLiteral("Multi Stage Limit"))) {
            SelectMultiStageLimit();
        } else if (!restricted) {
            ResetSources();
            if (option(QStringLiteral("Stage Limit")))
                EnableLimit(kSwitchSource);
            else
                DisableLimit(kSwitchSource);
        }
    } else if (option(QStringLiteral("Multi Stage Limit"))) {
        SelectMultiStageLimit();
    } else if (option(QStringLiteral("Stage Limit")) && !restricted) {
        ResetSources();
        EnableLimit(kSwitchSource);
    }
    if (minusTilt())
        DisableLimit(kMinusTiltSource);
    if (hrMode()) {
        // Must come before EnableLimit, which programs and records the rows as they stand.
        readUserLimits(QStringLiteral("SEM HR Limit Data"));
        EnableLimit(kHRSource);
    }
}

// If source 5 is already on, its limits are applied afresh without asking. Otherwise all limits
// are taken off before the user chooses a holder.
void TStageLimit::SelectMultiStageLimit()
{
    if (IsLimitEnabled(kMultiStageSource)) {
        ResetSources();
        maintewindow::ApplyHolderStageLimit();
        EnableLimit(kMultiStageSource);
        return;
    }
    DisableLimit(kSwitchSource);
    // Three outcomes: no value when there is no window to ask in, true to switch source 5 on,
    // false to stay without limits.
    const std::optional<bool> chosen = AskMultiStageHolder();
    if (!chosen) {
        qCWarning(lcStageLimit) << "no holder selection window: the multi-stage limit stays off";
        return;
    }
    if (*chosen)
        EnableLimit(kMultiStageSource);
    else
        DisableLimit(kSwitchSource);
}
