/*
 * Turns magnification steps into pixel pitches, and pitches or field widths back into steps, for
 * two sets of steps chosen by UseMagTableB at each call. The pitches come from magsteps, while the
 * box texts are fixed lists here. A width is looked up by building the texts of its list mode and
 * taking the first that fits, so the lists must run from wide to narrow. On one ion column the
 * three widest steps of set A are replaced by the fourth unless the wide view is on.
 */
#include "foundation/link/InstrumentLink.h"
#include "screens/manager/ViewTables.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/MagnificationSteps.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace
{
using magsteps::MagTable;
// The factor of a step is the pitch of its pixels (micrometres), the one
// table the scan controller and the simulated column use.
constexpr int kStepsA = magsteps::kStepCountA;
constexpr int kStepsB = magsteps::kStepCountB;
// This value lies inside both tables, so a no-match answer used as an index still gives a real
// step.
constexpr int kNoMatch = 10;

// The texts are the system's own; a few differ slightly from base x factor.
const char* const kTextsA[4][kStepsA] = {
    { "750", "468.625", " 375", "250", "187.5", "125", "75", "46.8625", "37.5", "25", "18.75", "12.5", "7.5", "4.68625",
        "3.75", "2.5", "1.875", "1.25", "0.75", "0.468625", "0.375", "0.25", "0.1875", "0.125" },
    { "1500", "937.5", "750", "500", "375", "250", "150", "93.75", "75", "50", "37.5", "25", "15", "9.375", "7.5",
        "5.0", "3.75", "2.5", "1.5", "0.938", "0.75", "0.5", "0.375", "0.25" },
    { "2400", "1500", "1200", "800", "600", "400", "240", "150", "120", "80", "60", "40", "24", "15", "12", "8.0",
        "6.0", "4.0", "2.4", "1.5", "1.2", "0.8", "0.6", "0.4" },
    { "3000", "1875", "1500", "1000", "750", "500", "300", "187.5", "150", "100", "75", "50", "30", "18.75", "15", "10",
        "7.5", "5.0", "3.0", "1.875", "1.5", "1.0", "0.75", "0.5" },
};

// Each list below must have exactly 50 texts: a shorter one still compiles and ends in null
// pointers.
constexpr int kTextsPerModeB = 50;
const char* const kTextsB01[kTextsPerModeB] = { "3000", "2500", "2000", "1500", "1250", "1000", "750", "625", "500",
    "375", "300", "250", "200", "150", "125", "100", "75", "62.5", "50", "37.5", "30", "25", "20", "15", "12.5", "10",
    "7.5", "6.25", "5.0", "3.75", "3.0", "2.5", "2.0", "1.5", "1.25", "1.0", "0.75", "0.625", "0.5", "0.375", "0.3",
    "0.25", "0.2", "0.15", "0.125", "0.1", "0.075", "0.063", "0.05", "0.038" };
// Each text is the one of the list above times 1.6, rounded where needed: 3000 becomes 4800 and
// 62.5 becomes 100.
const char* const kTextsB2[kTextsPerModeB] = { "4800", "4000", "3200", "2400", "2000", "1600", "1200", "1000", "800",
    "600", "480", "400", "320", "240", "200", "160", "120", "100", "80", "60", "48", "40", "32", "24", "20", "16", "12",
    "10", "8.0", "6.0", "4.8", "4.0", "3.2", "2.4", "2.0", "1.6", "1.2", "1.0", "0.8", "0.6", "0.48", "0.4", "0.32",
    "0.24", "0.2", "0.16", "0.12", "0.1", "0.08", "0.06" };
const char* const kTextsB3[kTextsPerModeB] = { "6000", "5000", "4000", "3000", "2500", "2000", "1500", "1250", "1000",
    "750", "600", "500", "400", "300", "250", "200", "150", "125", "100", "75", "60", "50", "40", "30", "25", "20",
    "15", "12.5", "10", "7.5", "6.0", "5.0", "4.0", "3.0", "2.5", "2.0", "1.5", "1.25", "1.0", "0.75", "0.6", "0.5",
    "0.4", "0.3", "0.25", "0.2", "0.15", "0.125", "0.1", "0.075" };

// On the IOS2 ion column the three widest fields need the wide view.
bool ionWideFieldsLocked()
{
    if (!KyrCom)
        return false;
    const bool wideView = ScreenManager && ScreenManager->GetFibScanCtrl()->WideViewOn;
    return !wideView && KyrCom->GetIosType() == 1;
}

int firstMatchingText(const QStringList& texts, double width)
{
    // A slightly wider text may match: in set A, mode 0, a width of 460 takes 468.625 at index 1,
    // while 300 takes 250 at index 3, the first not above it. A width of 0 or less matches none of
    // the texts.
    for (int i = 0; i < texts.size(); ++i) {
        const double v = StrToFloatDef(texts[i].trimmed(), 0.0);
        if (std::fabs(v - width) < 0.1 * width || v <= width)
            return i;
    }
    return kNoMatch;
}
} // namespace

bool UseMagTableB()
{
    return MainModelTableB();
}

double GetFovFactorA(uint8_t kind, int index)
{
    // Electron and argon steps below 0 become the widest field. An ion step below 3 becomes 3
    // while the wide fields are locked, and that includes negative ones: -1 gives step 3 then and
    // step 23 otherwise.
    if (kind == beamkind::Eb || kind == beamkind::Ar) {
        index = std::max(index, 0);
    } else if (index < 3 && ionWideFieldsLocked()) {
        index = 3;
    }
    // A negative ion step is the smallest field, not the widest.
    return magsteps::PixelPitchUm(MagTable::A, index >= 0 ? index : kStepsA - 1);
}

double GetFovFactorB(uint8_t, int index)
{
    return magsteps::PixelPitchUm(MagTable::B, index);
}

double GetFovFactor(uint8_t kind, int index)
{
    return UseMagTableB() ? GetFovFactorB(kind, index) : GetFovFactorA(kind, index);
}

int GetMagIndexOfFactorA(uint8_t kind, double factor)
{
    if (!(factor >= 5e-05))
        return kNoMatch;
    // While the wide fields are locked, steps 0 to 2 give the factor of step 3, so a search from 0
    // would answer 0 for it instead of 3.
    const int first = kind != beamkind::Eb && KyrCom && KyrCom->GetIosType() == 1 ? 3 : 0;
    for (int i = first; i < kStepsA; ++i) {
        // The tolerance is relative: a pitch of 1.0 is found for 1.00004 but not for 1.0001.
        if (std::fabs(GetFovFactorA(kind, i) / factor - 1.0) < 5e-05)
            return i;
    }
    return kNoMatch;
}

int GetMagIndexOfFactorB(uint8_t, double factor)
{
    if (!(factor > 0.0))
        return kNoMatch;
    for (int i = 0; i < kStepsB; ++i) {
        if (std::fabs(magsteps::PixelPitchUm(MagTable::B, i) / factor - 1.0) < 5e-05)
            return i;
    }
    return kNoMatch;
}

int GetMagIndexOfFactor(uint8_t kind, double factor)
{
    return UseMagTableB() ? GetMagIndexOfFactorB(kind, factor) : GetMagIndexOfFactorA(kind, factor);
}

int GetMagIndexFromFovA(int mode, double width)
{
    QStringList texts;
    MakeMagListA(texts, mode);
    // A mode outside 0 to 3 leaves the list empty, and the search then answers kNoMatch.
    return firstMatchingText(texts, width);
}

int GetMagIndexFromFovB(int mode, double width)
{
    QStringList texts;
    MakeMagListB(texts, mode);
    // In mode 0 a width of 0.05 matches the text at index 48 and is answered as 47.
    const int i = firstMatchingText(texts, width);
    // The last two texts have no factor of their own: they stand for the
    // smallest field there is.
    return i == kNoMatch ? i : std::min(i, kStepsB - 1);
}

int GetMagIndexFromFov(int mode, double width)
{
    return UseMagTableB() ? GetMagIndexFromFovB(mode, width) : GetMagIndexFromFovA(mode, width);
}

void MakeMagListA(QStringList& list, int mode)
{
    if (mode < 0 || mode > 3)
        return;
    for (const char* text : kTextsA[mode])
        list << QLatin1String(text);
}

void MakeMagListB(QStringList& list, int mode)
{
    if (mode < 0 || mode > 3)
        return;
    const char* const* texts = mode <= 1 ? kTextsB01 : mode == 2 ? kTextsB2 : kTextsB3;
    for (int i = 0; i < kTextsPerModeB; ++i)
        list << QLatin1String(texts[i]);
}

void MakeMagList(QStringList& list, int mode)
{
    if (UseMagTableB())
        MakeMagListB(list, mode);
    else
        MakeMagListA(list, mode);
}

void ReloadMagList(QStringList& list, int mode)
{
    // MakeMagList only appends, so the old texts must go first. A mode outside 0 to 3 leaves the
    // list empty.
    list.clear();
    MakeMagList(list, mode);
}

QStringList MakeMouseActionItems()
{
    return { QStringLiteral("Measure"), QStringLiteral("Stage Rotation"), QStringLiteral("Scan Rotation"),
        QStringLiteral("Zoom In"), QStringLiteral("Scan Area"), QStringLiteral("Memo") };
}

QStringList MakeDirectionItems()
{
    return { QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Right"), QStringLiteral("Bottom") };
}

QStringList MakeOrientationItems()
{
    return { QStringLiteral("Vertical"), QStringLiteral("Horizon") };
}
