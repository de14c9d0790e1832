// The monitoring SEM's optics files (".sem"): one section "SEM_OPTICS".
#include <functional>
#include <optional>
#include <vector>

#include "columns/ColumnFile.h"
#include "columns/sem/SEMData.h"
#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "screens/semcond/SemColumns.h"

namespace semdatafiles
{

const QString kSection = QStringLiteral("SEM_OPTICS");
const QString kCreateTimeDefault = QStringLiteral("01/04/09 00:00:00");

// The key tables in this namespace run parallel to the setter tables below and to the getter
// arrays in SaveToFile: entry i of each means the same value. Reordering one alone would load or
// save values under the wrong key without any error.
const char* const kStigmaKKeys[] = { "SEM_Stigma_K1", "SEM_Stigma_K2", "SEM_Stigma_K3", "SEM_Stigma_K4" };
const char* const kAlign1Keys[] = { "SEM_Align1_ShiftX", "SEM_Align1_ShiftY", "SEM_Align1_TiltX", "SEM_Align1_TiltY" };
const char* const kAlign1KKeys[] = { "SEM_Align1_ShiftX_K", "SEM_Align1_ShiftY_K", "SEM_Align1_TiltX_K",
    "SEM_Align1_TiltY_K" };
const char* const kAlign2Keys[] = { "SEM_Align2_ShiftX", "SEM_Align2_ShiftY", "SEM_Align2_TiltX", "SEM_Align2_TiltY" };
const char* const kAlign2KKeys[] = { "SEM_Align2_ShiftX_K", "SEM_Align2_ShiftY_K", "SEM_Align2_TiltX_K",
    "SEM_Align2_TiltY_K" };
// The shift factors default to 1, the tilt factors to 3.
const double kAlignKDefaults[] = { 1.0, 1.0, 3.0, 3.0 };
const char* const kDefKeys[] = { "SEM_DVX_K", "SEM_DVY_K", "SEM_DGX_K", "SEM_DGY_K", "SEM_DRX_K", "SEM_DRY_K",
    "SEM_FSX_K", "SEM_FSY_K" };
// Indexed like kDefKeys: entries 4 and 5, the two DR factors, default to 0 and the other six to 1.
const double kDefDefaults[] = { 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0 };

using Setter = void (TSEMData::*)(double);
// Member pointers let LoadFromFile walk keys, defaults and setters with one index. Entry i must be
// the setter for key i of the matching key table.
const Setter kStigmaKSetters[] = { &TSEMData::SetStigmaK1, &TSEMData::SetStigmaK2, &TSEMData::SetStigmaK3,
    &TSEMData::SetStigmaK4 };
const Setter kAlign1Setters[] = { &TSEMData::SetAlign1ShiftX, &TSEMData::SetAlign1ShiftY, &TSEMData::SetAlign1TiltX,
    &TSEMData::SetAlign1TiltY };
const Setter kAlign1KSetters[] = { &TSEMData::SetAlign1ShiftXK, &TSEMData::SetAlign1ShiftYK,
    &TSEMData::SetAlign1TiltXK, &TSEMData::SetAlign1TiltYK };
const Setter kAlign2Setters[] = { &TSEMData::SetAlign2ShiftX, &TSEMData::SetAlign2ShiftY, &TSEMData::SetAlign2TiltX,
    &TSEMData::SetAlign2TiltY };
const Setter kAlign2KSetters[] = { &TSEMData::SetAlign2ShiftXK, &TSEMData::SetAlign2ShiftYK,
    &TSEMData::SetAlign2TiltXK, &TSEMData::SetAlign2TiltYK };
// The loops over the deflection factors run to a literal 8, so a new factor needs an entry in
// kDefKeys, kDefDefaults and here, a getter in SaveToFile, and both loop bounds raised.
const Setter kDefSetters[] = { &TSEMData::SetDVXK, &TSEMData::SetDVYK, &TSEMData::SetDGXK, &TSEMData::SetDGYK,
    &TSEMData::SetDRXK, &TSEMData::SetDRYK, &TSEMData::SetFSXK, &TSEMData::SetFSYK };

QString key(const char* name) { return QString::fromLatin1(name); }

} // namespace semdatafiles

// Works in two passes: the reader's values are queued as small functions in "apply", and the queue
// is run only after the last key has been read. A key that throws therefore leaves both the column
// and this object untouched. A new key must be read before the queue runs, or that guarantee is
// lost.
void TSEMData::LoadFromFile(const QString& name, bool KeepImageSettings)
{
    namespace f = semdatafiles;
    const ColumnFileReader r(name, f::kSection);
    // Everything is read and checked before the first value goes out; the
    // values then go to their setters in the order of the file.
    std::vector<std::function<void()>> apply;
    // Reads now, sends later. The setter and the value are captured by copy because the parameters
    // of this lambda are gone by the time the queue runs.
    auto number = [&](const char* k, double def, f::Setter set) {
        const double v = r.Number(f::key(k), def);
        apply.push_back([this, set, v] { (this->*set)(v); });
    };
    // For members without a setter. The captured reference is bound to the member itself, not to
    // the parameter, so it is still valid when the queue runs.
    auto stored = [&](const char* k, double def, double& into) {
        const double v = r.Number(f::key(k), def);
        apply.push_back([&into, v] { into = v; });
    };
    auto storedInt = [&](const char* k, int32_t& into) {
        const int32_t v = r.Integer(f::key(k), 0);
        apply.push_back([&into, v] { into = v; });
    };

    // Kept in a local and copied to the members only after the last read, because a later key can
    // still refuse the file.
    const ColumnFileHeader header = r.Header(f::kCreateTimeDefault);
    // The second monitoring SEM has one working distance only.
    if (semcolumns::OptionInstalled(QStringLiteral("Monitoring SEM 2"))) {
        // SEM_WD is not read at all in this case, so its content does not matter. Index 2 selects
        // 6.5 mm.
        apply.push_back([this] { SetWD(2); });
    } else {
        const auto wd = static_cast<uint8_t>(r.Integer(f::key("SEM_WD"), 0));
        apply.push_back([this, wd] { SetWD(wd); });
    }
    // A condition without its acceleration or condenser lens is no
    // monitoring-SEM condition (the J-type SEM's files share the section):
    // it is refused rather than completed with defaults.
    const double acc = r.Number(f::key("SEM_Acc"));
    apply.push_back([this, acc] { SetAcc(acc); });
    stored("SEM_Ip", 0.0, Ip);
    stored("SEM_BeamSize", 100.0, BeamSize);
    const double cl = r.Number(f::key("SEM_CL"));
    apply.push_back([this, cl] { SetCL(cl); });
    number("SEM_OL_Coarse", 5.0, &TSEMData::SetOLCoarse);
    number("SEM_OL_Fine", 5.0, &TSEMData::SetOLFine);
    number("SEM_OL_SuperFine", 5.0, &TSEMData::SetOLSuperFine);
    number("SEM_Stigma_X", 0.0, &TSEMData::SetStigmaX);
    number("SEM_Stigma_Y", 0.0, &TSEMData::SetStigmaY);
    for (int i = 0; i < 4; ++i)
        number(f::kStigmaKKeys[i], 1.0, f::kStigmaKSetters[i]);
    for (int i = 0; i < 4; ++i)
        number(f::kAlign1Keys[i], 0.0, f::kAlign1Setters[i]);
    for (int i = 0; i < 4; ++i)
        number(f::kAlign1KKeys[i], f::kAlignKDefaults[i], f::kAlign1KSetters[i]);
    for (int i = 0; i < 4; ++i)
        number(f::kAlign2Keys[i], 0.0, f::kAlign2Setters[i]);
    for (int i = 0; i < 4; ++i)
        number(f::kAlign2KKeys[i], f::kAlignKDefaults[i], f::kAlign2KSetters[i]);
    // These come after the aligner-2 values on purpose of order: each of these setters rewrites
    // the aligner-2 outputs, which by then are worked out from the new shifts, tilts and factors.
    for (int i = 0; i < 8; ++i)
        number(f::kDefKeys[i], f::kDefDefaults[i], f::kDefSetters[i]);
    number("SEM_VBLK", 12.0, &TSEMData::SetVBLK);
    // With KeepImageSettings the three keys are not even read, so a bad value in one of them does
    // not refuse the file.
    if (!KeepImageSettings) {
        number("SEM_Contrast", 5.0, &TSEMData::SetContrast);
        number("SEM_Brightness", 5.0, &TSEMData::SetBrightness);
        stored("SEM_SCANROT_OFFSET", 0.0, ScanRotOffset);
    }
    stored("SEM_SHIFT_OFFSETX", 0.0, ShiftOffsetX);
    stored("SEM_SHIFT_OFFSETY", 0.0, ShiftOffsetY);
    storedInt("SEM_AP_NUMBER", ApNumber);
    storedInt("SEM_AP_POSITIONX", ApPositionX);
    storedInt("SEM_AP_POSITIONY", ApPositionY);
    const double coilX = r.Number(f::key("SEM_CoilX"), 0.0);
    const double coilY = r.Number(f::key("SEM_CoilY"), 0.0);
    const bool coilOn = r.Integer(f::key("SEM_Coil_On"), 0) != 0;
    // The coil values must be stored before the switch is set, since switching on sends whatever X
    // and Y are stored. With SEM_Coil_On at 0 the values are still kept for a later switch-on,
    // while the coil is centred.
    apply.push_back([this, coilX, coilY, coilOn] {
        StoreCoil(coilX, coilY);
        SetCoilOn(coilOn);
    });

    // The last key has been read, so the file can no longer be refused and the object may change
    // from here on.
    Author = header.Author;
    CreateTime = header.CreateTime;
    Comment = header.Comment;
    // Some twenty of the values are coefficients the link keeps in a file of
    // its own: that file is written once for the whole condition.
    std::optional<TMonitoringSEMData::TCoefficientBatch> coefficients;
    // The batch has to exist before the first setter runs and is committed after the last one.
    // Without a link there is no batch, and the setters are still called.
    if (KyrCom)
        coefficients.emplace(KyrCom->MonitoringSEMData());
    // Runs in the order of queuing, which is the order of the reads above. Moving a read therefore
    // also moves the moment its value is sent.
    for (const auto& a : apply)
        a();
    if (coefficients)
        coefficients->Commit();
    // Set last, so a setter that throws leaves the previous name in place.
    FileName = name;
}

// Collects the condition through the getters and hands over the target name only in Save, so the
// file is not touched while the column is still being asked. The header gets the current author
// and time, but the Author and CreateTime members keep what they held.
void TSEMData::SaveToFile(const QString& name)
{
    namespace f = semdatafiles;
    ColumnFileWriter w(f::kSection);
    w.Header(ColumnFileAuthor(), Now(), Comment);
    // GetWD turns the measured distance back into the index that SetWD takes: 10 mm gives 1, 6.5
    // mm gives 2 and 5 mm gives 0.
    w.Integer(f::key("SEM_WD"), GetWD());
    w.Number(f::key("SEM_Acc"), GetAcc());
    w.Number(f::key("SEM_Ip"), Ip);
    w.Number(f::key("SEM_BeamSize"), BeamSize);
    w.Number(f::key("SEM_CL"), GetCL());
    w.Number(f::key("SEM_OL_Coarse"), GetOLCoarse());
    w.Number(f::key("SEM_OL_Fine"), GetOLFine());
    w.Number(f::key("SEM_OL_SuperFine"), GetOLSuperFine());
    w.Number(f::key("SEM_Stigma_X"), GetStigmaX());
    w.Number(f::key("SEM_Stigma_Y"), GetStigmaY());
    // A braced list is evaluated from left to right, so the column is asked in the order written.
    // That order must match the key tables, because the loops below pair them by index.
    const double stigmaK[] = { GetStigmaK1(), GetStigmaK2(), GetStigmaK3(), GetStigmaK4() };
    const double align1[] = { GetAlign1ShiftX(), GetAlign1ShiftY(), GetAlign1TiltX(), GetAlign1TiltY() };
    const double align1K[] = { GetAlign1ShiftXK(), GetAlign1ShiftYK(), GetAlign1TiltXK(), GetAlign1TiltYK() };
    const double align2[] = { GetAlign2ShiftX(), GetAlign2ShiftY(), GetAlign2TiltX(), GetAlign2TiltY() };
    const double align2K[] = { GetAlign2ShiftXK(), GetAlign2ShiftYK(), GetAlign2TiltXK(), GetAlign2TiltYK() };
    const double def[] = { GetDVXK(), GetDVYK(), GetDGXK(), GetDGYK(), GetDRXK(), GetDRYK(), GetFSXK(), GetFSYK() };
    for (int i = 0; i < 4; ++i)
        w.Number(f::key(f::kStigmaKKeys[i]), stigmaK[i]);
    for (int i = 0; i < 4; ++i)
        w.Number(f::key(f::kAlign1Keys[i]), align1[i]);
    for (int i = 0; i < 4; ++i)
        w.Number(f::key(f::kAlign1KKeys[i]), align1K[i]);
    for (int i = 0; i < 4; ++i)
        w.Number(f::key(f::kAlign2Keys[i]), align2[i]);
    for (int i = 0; i < 4; ++i)
        w.Number(f::key(f::kAlign2KKeys[i]), align2K[i]);
    for (int i = 0; i < 8; ++i)
        w.Number(f::key(f::kDefKeys[i]), def[i]);
    w.Number(f::key("SEM_VBLK"), GetVBLK());
    w.Number(f::key("SEM_Contrast"), GetContrast());
    w.Number(f::key("SEM_Brightness"), GetBrightness());
    w.Number(f::key("SEM_SHIFT_OFFSETX"), ShiftOffsetX);
    w.Number(f::key("SEM_SHIFT_OFFSETY"), ShiftOffsetY);
    w.Number(f::key("SEM_SCANROT_OFFSET"), ScanRotOffset);
    w.Save(name);
    // Reached only when Save has not thrown, so a failed save does not change the remembered name.
    FileName = name;
}
