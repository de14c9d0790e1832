// The A-type column's files: the optics files (".sem"), the per-aperture
// tables ("LastAPData.ini", "BaseAPData.ini"), the factor files
// ("MConstant_ASEM.ini", ".sof"), the beam conditions ("SEMBeamCond.ini") and
// the SEM condition last selected ("KYRInitData.INI").
#include <functional>
#include <optional>
#include <vector>

#include <QFileInfo>

#include "columns/ColumnFile.h"
#include "columns/asem/ZSEMData.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/StripControls.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

// These strings are built during static initialisation, and the record's constructor reads files
// by these names, so a TZSEMData must not be a global of another source file, where it might be
// constructed first.
const QString TZSEMData::kBaseAPFile = QStringLiteral("BaseAPData.ini");
const QString TZSEMData::kLastAPFile = QStringLiteral("LastAPData.ini");
const QString TZSEMData::kFactorFile = QStringLiteral("MConstant_ASEM.ini");
const QString TZSEMData::kBeamCondFile = QStringLiteral("SEMBeamCond.ini");

namespace zsemfiles
{
const QString kOpticsSection = QStringLiteral("SEM_OPTICS");
const QString kFactorSection = QStringLiteral("SEM_FACTOR");
// Used in two files: the base aperture file keeps the base condition and blanking alignment under
// this section, and the init file keeps the last selected condition under it.
const QString kAdjustSection = QStringLiteral("SEM_ADJUST");
const QString kCreateTimeDefault = QStringLiteral("01/04/09 00:00:00");
const QString kInitFile = QStringLiteral("KYRInitData.INI");
const QString kLastButtonKey = QStringLiteral("SEM_LAST_BUTTON");

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// Only the methods that choose their own file come through here; those that take a name use the
// path as the caller gave it.
QString homeFile(const QString& name)
{
    return JoinPath(ColumnsHomePath(), name);
}

// The section of one condenser mode's aperture: one digit.
QString apSection(int mode, int ap)
{
    // A mode other than 2 gets the normal-mode name, so a wrong mode would land in a real section.
    // Callers therefore look the pair up with Aperture() first or take it from forEachAperture.
    // Mode 2 with aperture 3 gives "SEM_CL_HIGH_AP_3".
    return (mode == TZSEMData::kHighCurrentMode ? QStringLiteral("SEM_CL_HIGH_AP_") : QStringLiteral("SEM_CL_NORMAL_AP_"))
        + QString::number(ap);
}

QString condSection(int index)
{
    // Sections count from 1 while condition indices start at 10: index 10 is "BEAM_CONDITION_SEM1"
    // and index 14 is "BEAM_CONDITION_SEM5".
    return QStringLiteral("BEAM_CONDITION_SEM") + QString::number(index - TZSEMData::kFirstCondition + 1);
}

// One section of a multi-section file whose missing file, section or key
// reads as the default; an unreadable file or a bad value is still refused.
class OptionalSection
{
public:
    // A null ini means that the file does not exist. The ini serves only for the section test; the
    // values come from a reader that gets the path itself.
    OptionalSection(const QString& path, const IniFile* ini, const QString& section)
    {
        // The reader is built only for a section that is there. Otherwise reader_ stays empty and
        // each lookup hands back its default.
        if (ini && ini->SectionExists(section))
            reader_.emplace(path, section);
    }
    [[nodiscard]] int32_t Integer(const char* k, int32_t def) const
    {
        // The default covers an absent section here and an absent key inside the reader, so a
        // partly filled section gives a mix of file values and defaults.
        return reader_ ? reader_->Integer(key(k), def) : def;
    }
    [[nodiscard]] double Number(const char* k, double def) const { return reader_ ? reader_->Number(key(k), def) : def; }

private:
    std::optional<ColumnFileReader> reader_;
};

// The file's sections, or none when the file does not exist. An existing
// file that cannot be read is refused rather than taken as empty.
std::optional<IniFile> openOptional(const QString& path)
{
    const QString resolved = ResolvePath(path);
    // Absence is a normal case: the callers then build a whole table of defaults instead of
    // failing.
    if (!QFileInfo::exists(resolved))
        return std::nullopt;
    // Opened only to find out whether the file can be read; the probe closes when it goes out of
    // scope. The message names the path as the caller gave it, not the resolved one.
    QFile probe(resolved);
    if (!probe.open(QIODevice::ReadOnly))
        throw EColumnFileError(QStringLiteral("%1: the file cannot be read.").arg(path));
    return IniFile(resolved);
}

using Sections = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

void writeSections(const QString& path, const Sections& sections)
{
    // The sections go out in a single call, and its one result decides between success and
    // EColumnFileError, so callers have no half-reported outcome to handle.
    IniFile ini(path);
    if (!ini.WriteSections(sections))
        throw EColumnFileError(QStringLiteral("%1: the file could not be written.").arg(path));
}

// The mode changes fastest: aperture 1 normal, aperture 1 high current, aperture 2 normal and so
// on, twelve calls in all. apertureSections lists its sections in this order.
template <typename Each> void forEachAperture(Each each)
{
    for (int ap = 1; ap <= TZSEMData::kApertures; ++ap)
        for (int mode : { TZSEMData::kNormalMode, TZSEMData::kHighCurrentMode })
            each(mode, ap);
}

// Has the same signature as writeOffsetKeys, so that apertureSections can take either one. The key
// names must match those in LoadLastAPData, or a saved value would read back as its default.
void writeLastKeys(ColumnFileWriter& w, const TZSEMApData& r)
{
    w.Integer(key("GUN_ALIGN_X"), r.GunAlignX);
    w.Integer(key("GUN_ALIGN_Y"), r.GunAlignY);
    w.Integer(key("AP_ALIGN_X"), r.ApAlignX);
    w.Integer(key("AP_ALIGN_Y"), r.ApAlignY);
    w.Integer(key("STIGMA_X"), r.StigmaX);
    w.Integer(key("STIGMA_Y"), r.StigmaY);
    w.Number(key("Beam_Shift_X"), r.BeamShiftX);
    w.Number(key("Beam_Shift_Y"), r.BeamShiftY);
    w.Number(key("Contrast"), r.Contrast);
    w.Number(key("Brightness"), r.Brightness);
}

// Shared by the whole-table save and the save of a single aperture, which keeps their key names
// alike. The stigma balance lives in the same sections but is written by SaveStigmaBalance.
void writeOffsetKeys(ColumnFileWriter& w, const TZSEMApData& r)
{
    w.Integer(key("GUN_ALIGN_ATX"), r.GunAlignAtX);
    w.Integer(key("GUN_ALIGN_ATY"), r.GunAlignAtY);
    w.Integer(key("AP_ALIGN_ATX"), r.ApAlignAtX);
    w.Integer(key("AP_ALIGN_ATY"), r.ApAlignAtY);
}

// The twelve aperture sections, each with the keys one writer gives it.
Sections apertureSections(TZSEMData& z, void (*keys)(ColumnFileWriter&, const TZSEMApData&))
{
    Sections sections;
    forEachAperture([&](int mode, int ap) {
        // The writer only formats the values here: they are taken with Values() and nothing is
        // saved until writeSections gets the full list. Aperture() cannot give nullptr, because
        // the loop stays within modes 1 to 2 and apertures 1 to 6.
        ColumnFileWriter w(apSection(mode, ap));
        keys(w, *z.Aperture(mode, ap));
        sections.emplace_back(apSection(mode, ap), w.Values());
    });
    return sections;
}

// The factor keys the link keeps, with the link's field and setter.
struct LinkFactor {
    // One row ties a file key to the link's field and setter, so loading, saving and group saving
    // all run over the same table. A new factor needs one new row rather than a change in each
    // method.
    const char* key;
    int32_t (*get)(const TCANCom&);
    void (*set)(TCANCom&, int32_t);
    // Has two uses: the value taken when a loaded file lacks the key, and the value written when
    // there is no CAN link to ask.
    int32_t def;
    bool loaded; // read by the factor-file load
    // Groups 1 to 6 are saved separately by SaveFactorGroup. Group 0 belongs to no group, so its
    // keys are written only by SaveFactorFile.
    int group;   // the factor group that writes it
};

// A macro because the field and setter names have to be pasted into the two lambdas, which capture
// nothing and so convert to plain function pointers. The cast narrows to the setter's own type:
// for an int16_t setter a file value of 40000 arrives as -25536.
#define ZSEM_FACTOR(k, field, setter, def, loaded, group, type)                                                      \
    LinkFactor                                                                                                        \
    {                                                                                                                 \
        k, [](const TCANCom& c) -> int32_t { return c.field; },                                                       \
            [](TCANCom& c, int32_t v) { c.setter(static_cast<type>(v)); }, def, loaded, group                         \
    }

// In the order the factor file is written.
const std::vector<LinkFactor>& linkFactors()
{
    // Built once on the first call and never changed after that, so LoadFactorFile can hold
    // pointers to its rows.
    static const std::vector<LinkFactor> factors {
        ZSEM_FACTOR("SEM_ORTHOGNAL_K", Orthogonal, SetOrthogonal, 0, true, 3, int32_t),
        ZSEM_FACTOR("SEM_STAGEANGLE_K", StageAngle, SetStageAngle, 0, true, 4, int32_t),
        ZSEM_FACTOR("SEM_ORTHOGNAL_C_K", OrthogonalCoarse, SetOrthogonalCoarse, 1000, false, 0, int32_t),
        ZSEM_FACTOR("SEM_ORTHOGNAL_M_K", OrthogonalMedium, SetOrthogonalMedium, 1000, false, 0, int32_t),
        ZSEM_FACTOR("SEM_ORTHOGNAL_F_K", OrthogonalFine, SetOrthogonalFine, 1000, false, 0, int32_t),
        ZSEM_FACTOR("SEM_STAGEANGLE_NEW_K", StageAngleNew, SetStageAngleNew, 0, false, 0, int32_t),
        ZSEM_FACTOR("SEM_XYRATIO_K", XYRatio, SetXYRatio, 1000, true, 2, int32_t),
        ZSEM_FACTOR("SEM_MAG_ADJ_CX_K", MagAdjCX, SetMagAdjustCoarseX, 1000, true, 1, int32_t),
        ZSEM_FACTOR("SEM_MAG_ADJ_CY_K", MagAdjCY, SetMagAdjustCoarseY, 1000, true, 1, int32_t),
        ZSEM_FACTOR("SEM_MAG_ADJ_MX_K", MagAdjMX, SetMagAdjustMediumX, 1000, true, 1, int32_t),
        ZSEM_FACTOR("SEM_MAG_ADJ_MY_K", MagAdjMY, SetMagAdjustMediumY, 1000, true, 1, int32_t),
        ZSEM_FACTOR("SEM_MAG_ADJ_FX_K", MagAdjFX, SetMagAdjustFineX, 1000, true, 1, int32_t),
        ZSEM_FACTOR("SEM_MAG_ADJ_FY_K", MagAdjFY, SetMagAdjustFineY, 1000, true, 1, int32_t),
        ZSEM_FACTOR("SEM_MAG_OFS_CX_K", MagOfsCX, SetMagOffsetCoarseX, 0, true, 5, int16_t),
        ZSEM_FACTOR("SEM_MAG_OFS_CY_K", MagOfsCY, SetMagOffsetCoarseY, 0, true, 5, int16_t),
        ZSEM_FACTOR("SEM_MAG_OFS_MX_K", MagOfsMX, SetMagOffsetMediumX, 0, true, 5, int16_t),
        ZSEM_FACTOR("SEM_MAG_OFS_MY_K", MagOfsMY, SetMagOffsetMediumY, 0, true, 5, int16_t),
        ZSEM_FACTOR("SEM_MAG_OFS_FX_K", MagOfsFX, SetMagOffsetFineX, 0, false, 5, int16_t),
        ZSEM_FACTOR("SEM_MAG_OFS_FY_K", MagOfsFY, SetMagOffsetFineY, 0, false, 5, int16_t),
        ZSEM_FACTOR("SEM_MAG_GAI_CX_K", MagGainCX, SetMagGainCoarseX, 750, true, 6, int16_t),
        ZSEM_FACTOR("SEM_MAG_GAI_CY_K", MagGainCY, SetMagGainCoarseY, 750, true, 6, int16_t),
        ZSEM_FACTOR("SEM_MAG_GAI_MX_K", MagGainMX, SetMagGainMediumX, 750, true, 6, int16_t),
        ZSEM_FACTOR("SEM_MAG_GAI_MY_K", MagGainMY, SetMagGainMediumY, 750, true, 6, int16_t),
        ZSEM_FACTOR("SEM_MAG_GAI_FX_K", MagGainFX, SetMagGainFineX, 750, false, 6, int16_t),
        ZSEM_FACTOR("SEM_MAG_GAI_FY_K", MagGainFY, SetMagGainFineY, 750, false, 6, int16_t),
    };
    return factors;
}
#undef ZSEM_FACTOR

TScanCtrl* semScanCtrl()
{
    // Null until the screen manager exists; both callers then return without touching a file.
    return ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
}
} // namespace zsemfiles

using zsemfiles::key;

// ---------------------------------------------------------------- optics file

void TZSEMData::LoadOpticsFile(const QString& name)
{
    using namespace zsemfiles;
    // The reads from here to the last key may throw, so they go into locals only. A new key has to
    // be read in this block too, not among the assignments below, or a refused file would leave
    // the column half changed.
    const ColumnFileReader f(name, kOpticsSection);
    const ColumnFileHeader h = f.Header(kCreateTimeDefault);
    // The acceleration is taken as a magnitude, so its limit holds either way.
    const double acc = f.NumberIn(key("SEM_Acc"), 5.0, -kMaxAccKV, kMaxAccKV);
    const double ip = f.Number(key("SEM_Ip"), 0.0);
    const double beamSize = f.Number(key("SEM_BeamSize"), 100.0);
    const int32_t clMode = f.Integer(key("SEM_CL_MODE"), kNormalMode);
    const int32_t gunX = f.Integer(key("SEM_GUN_ALIGN_X"), 0);
    const int32_t gunY = f.Integer(key("SEM_GUN_ALIGN_Y"), 0);
    const int32_t apX = f.Integer(key("SEM_AP_ALIGN_X"), 0);
    const int32_t apY = f.Integer(key("SEM_AP_ALIGN_Y"), 0);
    const int32_t apNo = f.Integer(key("SEM_AP_Number"), 1);
    const int32_t stigX = f.Integer(key("SEM_Stigma_X"), 0);
    const int32_t stigY = f.Integer(key("SEM_Stigma_Y"), 0);
    const int32_t ol = f.Integer(key("SEM_OL"), 0);
    const int32_t olFine = f.Integer(key("SEM_OL_FINE"), 0);

    Author = h.Author;
    CreateTime = h.CreateTime;
    Comment = h.Comment;
    SetAcc(acc);
    Ip = ip;
    BeamSize = beamSize;
    CLMode = clMode;
    // Mode and aperture number go straight to the field and the link here; SetCLMode and
    // SetApertureNo of this class are not called.
    if (CANCom)
        CANCom->SetCLMode(CLMode);
    showHighCurrent(CLMode);
    SetGunAlignX(gunX);
    SetGunAlignY(gunY);
    ApAlignX = apX;
    ApAlignY = apY;
    ApNo = apNo;
    // Both axes go out in one call together with the aperture number, after all three fields are
    // set. The fields keep the relative values and only the sum is sent: 30000 plus an offset of
    // 5000 is 35000, which becomes the word -30536.
    if (CANCom)
        CANCom->SetApAlign(ApNo, ColumnWord(ApAlignX + ApAlignAtX), ColumnWord(ApAlignY + ApAlignAtY));
    SetStigmaX(stigX);
    SetStigmaY(stigY);
    SetOL(ol);
    SetOLFine(olFine);
    // Set last, so a load that was refused leaves the name of the file whose values are still in
    // use.
    FileName = name;
}

void TZSEMData::SaveOpticsFile(const QString& name)
{
    using namespace zsemfiles;
    ColumnFileWriter w(kOpticsSection);
    // In this format "nn" is the minutes, since "mm" already stands for the month.
    w.Text(key("CreateTime"), FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Now()));
    w.Text(key("Comment"), Comment);
    // Most values come through the read-back getters, which ask the link and keep the answer.
    // Saving therefore also brings the record's own fields up to date with the column.
    w.Integer(key("SEM_WD"), GetWD());
    w.Number(key("SEM_Acc"), GetAcc());
    w.Number(key("SEM_Ip"), Ip);
    w.Number(key("SEM_BeamSize"), BeamSize);
    w.Integer(key("SEM_CL_MODE"), GetCLMode());
    w.Integer(key("SEM_AP_Number"), GetApertureNo());
    w.Integer(key("SEM_VInt"), GetVInt());
    w.Integer(key("SEM_Stigma_X"), GetStigmaX());
    w.Integer(key("SEM_Stigma_Y"), GetStigmaY());
    w.Integer(key("SEM_OL"), GetOL());
    w.Integer(key("SEM_OL_FINE"), GetOLFine());
    w.Integer(key("SEM_GUN_ALIGN_X"), GetGunAlignX());
    w.Integer(key("SEM_GUN_ALIGN_Y"), GetGunAlignY());
    w.Integer(key("SEM_AP_ALIGN_X"), GetApAlignX());
    w.Integer(key("SEM_AP_ALIGN_Y"), GetApAlignY());
    w.Save(name);
    // Reached only when Save did not throw, so FileName does not name a file that failed to be
    // written.
    FileName = name;
}

// ---------------------------------------------------------------- per-aperture tables

void TZSEMData::LoadLastAPData(const QString& name)
{
    using namespace zsemfiles;
    const std::optional<IniFile> ini = openOptional(name);
    // Works on a copy of the whole table. That keeps the base offsets and stigma balance, which
    // share the struct but come from the other file, and it leaves ApData untouched if a later
    // section is refused.
    auto table = ApData;
    forEachAperture([&](int mode, int ap) {
        const OptionalSection s(name, ini ? &*ini : nullptr, apSection(mode, ap));
        // Modes and apertures count from 1 and the arrays from 0: mode 2, aperture 3 is
        // table[1][2].
        TZSEMApData& r = table[static_cast<size_t>(mode - 1)][static_cast<size_t>(ap - 1)];
        r.GunAlignX = s.Integer("GUN_ALIGN_X", 0);
        r.GunAlignY = s.Integer("GUN_ALIGN_Y", 0);
        r.ApAlignX = s.Integer("AP_ALIGN_X", 0);
        r.ApAlignY = s.Integer("AP_ALIGN_Y", 0);
        r.StigmaX = s.Integer("STIGMA_X", 0);
        r.StigmaY = s.Integer("STIGMA_Y", 0);
        r.BeamShiftX = s.Number("Beam_Shift_X", 0.0);
        r.BeamShiftY = s.Number("Beam_Shift_Y", 0.0);
        r.Contrast = s.Number("Contrast", 5.0);
        r.Brightness = s.Number("Brightness", 0.0);
    });
    ApData = table;
}

void TZSEMData::SaveLastAPData(const QString& name)
{
    using namespace zsemfiles;
    // Writes what the table holds; the column is not asked, so values in use must be put into
    // ApData beforehand.
    writeSections(name, apertureSections(*this, writeLastKeys));
}

void TZSEMData::SaveLastAlignment(int mode, int ap)
{
    using namespace zsemfiles;
    const TZSEMApData* r = Aperture(mode, ap);
    // A mode or aperture outside the table is ignored silently; the caller gets no sign that
    // nothing was saved.
    if (!r)
        return;
    // Only the four alignment values of this one section are written. Stigma, beam shift, contrast
    // and brightness wait for SaveLastAPData.
    ColumnFileWriter w(apSection(mode, ap));
    w.Integer(key("GUN_ALIGN_X"), r->GunAlignX);
    w.Integer(key("GUN_ALIGN_Y"), r->GunAlignY);
    w.Integer(key("AP_ALIGN_X"), r->ApAlignX);
    w.Integer(key("AP_ALIGN_Y"), r->ApAlignY);
    w.Save(homeFile(kLastAPFile));
}

void TZSEMData::LoadBaseAPData(const QString& name)
{
    using namespace zsemfiles;
    const std::optional<IniFile> ini = openOptional(name);
    const IniFile* file = ini ? &*ini : nullptr;
    // The mirror of LoadLastAPData: the copy carries the last-used values through, and only
    // offsets and stigma balance are replaced. The two loads can thus run in either order.
    auto table = ApData;
    forEachAperture([&](int mode, int ap) {
        const OptionalSection s(name, file, apSection(mode, ap));
        TZSEMApData& r = table[static_cast<size_t>(mode - 1)][static_cast<size_t>(ap - 1)];
        r.GunAlignAtX = s.Integer("GUN_ALIGN_ATX", 0);
        r.GunAlignAtY = s.Integer("GUN_ALIGN_ATY", 0);
        r.ApAlignAtX = s.Integer("AP_ALIGN_ATX", 0);
        r.ApAlignAtY = s.Integer("AP_ALIGN_ATY", 0);
        r.StigBalXP = s.Integer("Stigma_BalanceXP", 2048);
        r.StigBalYP = s.Integer("Stigma_BalanceYP", 2048);
        r.StigBalXM = s.Integer("Stigma_BalanceXM", 2048);
        r.StigBalYM = s.Integer("Stigma_BalanceYM", 2048);
    });
    // Read before the table is taken over, because a bad value here throws as well and must leave
    // the offsets as they were.
    const OptionalSection adjust(name, file, kAdjustSection);
    const int32_t baseAp = adjust.Integer("SEM_BASE_APNo", 1);
    const int32_t baseAcc = adjust.Integer("SEM_BASE_ACC", 3000);
    const int32_t blkX = adjust.Integer("GUN_ALIGN_BLKX", 22936);
    const int32_t blkY = adjust.Integer("GUN_ALIGN_BLKY", -3276);
    ApData = table;
    BaseApNo = baseAp;
    BaseAcc = baseAcc;
    GunAlignBlkX = blkX;
    GunAlignBlkY = blkY;
    // Comes after the assignments because showBaseData takes its values from the fields.
    showBaseData();
}

void TZSEMData::showBaseData()
{
    maintewindow::ShowASEMBaseCondition(BaseApNo, BaseAcc);
}

void TZSEMData::SaveBaseAPData(const QString& name)
{
    using namespace zsemfiles;
    Sections sections = apertureSections(*this, writeOffsetKeys);
    ColumnFileWriter adjust(kAdjustSection);
    // The link's blanking alignment wins when there is a link; the record's own copy is used only
    // without one.
    adjust.Integer(key("GUN_ALIGN_BLKX"), CANCom ? CANCom->BlankX : GunAlignBlkX);
    adjust.Integer(key("GUN_ALIGN_BLKY"), CANCom ? CANCom->BlankY : GunAlignBlkY);
    sections.emplace_back(kAdjustSection, adjust.Values());
    writeSections(name, sections);
}

void TZSEMData::SaveBaseAlignment(int mode, int ap)
{
    using namespace zsemfiles;
    const TZSEMApData* r = Aperture(mode, ap);
    if (!r)
        return;
    // Replaces the offsets of a single aperture in the common data location, without rewriting the
    // other eleven sections from the table.
    ColumnFileWriter w(apSection(mode, ap));
    writeOffsetKeys(w, *r);
    w.Save(homeFile(kBaseAPFile));
}

void TZSEMData::SaveStigmaBalance(const QString& name)
{
    using namespace zsemfiles;
    if (!CANCom)
        return;
    // The link's mode and aperture select the entry, not the record's CLMode and ApNo, because the
    // balance values copied below are the link's too.
    const int mode = CANCom->CLMode;
    const int ap = CANCom->ApNo;
    TZSEMApData* r = Aperture(mode, ap);
    if (!r)
        return;
    // The table is updated before the file, so it holds the new balance even when Save throws.
    r->StigBalXP = CANCom->StigBalXP;
    r->StigBalYP = CANCom->StigBalYP;
    r->StigBalXM = CANCom->StigBalXM;
    r->StigBalYM = CANCom->StigBalYM;
    ColumnFileWriter w(apSection(mode, ap));
    w.Integer(key("Stigma_BalanceXP"), r->StigBalXP);
    w.Integer(key("Stigma_BalanceYP"), r->StigBalYP);
    w.Integer(key("Stigma_BalanceXM"), r->StigBalXM);
    w.Integer(key("Stigma_BalanceYM"), r->StigBalYM);
    w.Save(name);
}

// ---------------------------------------------------------------- factor files

void TZSEMData::LoadFactorFile(const QString& name)
{
    using namespace zsemfiles;
    const ColumnFileReader f(name, kFactorSection);
    const ColumnFileHeader h = f.Header(kCreateTimeDefault);
    const double magCoef = f.Number(key("SEM_MAG_TO_FOV_K"), 85.0);
    const double shiftK = f.Number(key("SEM_SHIFT_K"), 1.0);
    const double shiftKY = f.Number(key("SEM_SHIFT_KY"), 1.0);
    const double tiltK = f.Number(key("SEM_AFC_TILT_K"), -0.45);
    // The link keeps the fine offsets and gains and the second orthogonality
    // set: the file has them, but they are not read.
    std::vector<std::pair<const LinkFactor*, int32_t>> sends;
    // Values are collected first and sent later: a bad number in the last key then throws before
    // the link has received any of them. Rows with loaded false are skipped here although
    // SaveFactorFile writes them.
    for (const LinkFactor& lf : linkFactors())
        if (lf.loaded)
            sends.emplace_back(&lf, f.Integer(key(lf.key), lf.def));

    Author = h.Author;
    CreateTime = h.CreateTime;
    Comment = h.Comment;
    SetMagCoef(magCoef);
    ShiftK = shiftK;
    ShiftKY = shiftKY;
    AFCTiltK = tiltK;
    // The record has no fields for these factors, so without a link the values read are dropped.
    // The four scalars above are kept either way.
    if (CANCom)
        for (const auto& [lf, v] : sends)
            lf->set(*CANCom, v);
    FactorFileName = name;
}

void TZSEMData::SaveFactorFile(const QString& name)
{
    using namespace zsemfiles;
    ColumnFileWriter w(kFactorSection);
    w.Text(key("CreateTime"), FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Now()));
    w.Text(key("Comment"), Comment);
    w.Number(key("SEM_MAG_TO_FOV_K"), MagCoef);
    w.Number(key("SEM_SHIFT_K"), ShiftK);
    w.Number(key("SEM_SHIFT_KY"), ShiftKY);
    // Runs over every row, including those the load skips and those in group 0, so the table's
    // order is the order in the file.
    for (const LinkFactor& lf : linkFactors())
        w.Integer(key(lf.key), CANCom ? lf.get(*CANCom) : lf.def);
    w.Save(name);
    FactorFileName = name;
}

void TZSEMData::SaveFactorGroup(int group)
{
    using namespace zsemfiles;
    ColumnFileWriter w(kFactorSection);
    w.Text(key("CreateTime"), FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Now()));
    w.Text(key("Comment"), Comment);
    // The lower bound matters: group 0 would otherwise match the rows that belong to no group. A
    // number outside 1 to 8 writes just the time and the comment.
    if (group >= 1 && group <= 6) {
        for (const LinkFactor& lf : linkFactors())
            if (lf.group == group)
                w.Integer(key(lf.key), CANCom ? lf.get(*CANCom) : lf.def);
    } else if (group == 7) {
        // Groups 7 and 8 are kept in this record and not in the link, so they need no table row
        // and are written the same with or without a link.
        w.Number(key("SEM_SHIFT_K"), ShiftK);
        w.Number(key("SEM_SHIFT_KY"), ShiftKY);
    } else if (group == 8) {
        w.Number(key("SEM_AFC_TILT_K"), AFCTiltK);
    }
    // A group always goes to the standard factor file, even when FactorFileName names another one
    // that was loaded.
    w.Save(homeFile(kFactorFile));
}

// ---------------------------------------------------------------- beam conditions

void TZSEMData::LoadBeamConditions()
{
    using namespace zsemfiles;
    const QString name = homeFile(kBeamCondFile);
    const std::optional<IniFile> ini = openOptional(name);
    // Filled as a copy and assigned after the loop, so a bad value in the fifth section does not
    // leave the first four replaced.
    auto conds = BeamCond;
    for (int n = kFirstCondition; n <= kLastCondition; ++n) {
        const OptionalSection s(name, ini ? &*ini : nullptr, condSection(n));
        TZSEMBeamCond& c = conds[static_cast<size_t>(n - kFirstCondition)];
        c.ApertureNo = s.Integer("Aperture_No", 1);
        c.EHT = s.Integer("EHT", 10000);
        c.CLMode = s.Integer("CL_Mode", kNormalMode);
        c.IP = s.Number("IP", 10.0);
        c.BeamSize = s.Number("BeamSize", 10.0);
        c.FocusCoarse = s.Integer("Focus_Coarse", 0);
        c.FocusFine = s.Integer("Focus_Fine", 0);
        c.WorkD = s.Integer("WorkD", 6250000);
        c.GunAlignX = s.Integer("GUN_ALIGN_X", 0);
        c.GunAlignY = s.Integer("GUN_ALIGN_Y", 0);
        c.ApAlignX = s.Integer("AP_ALIGN_X", 0);
        c.ApAlignY = s.Integer("AP_ALIGN_Y", 0);
        c.StigmaX = s.Integer("STIGMA_X", 0);
        c.StigmaY = s.Integer("STIGMA_Y", 0);
        c.BeamShiftX = s.Number("Beam_Shift_X", 0.0);
        c.BeamShiftY = s.Number("Beam_Shift_Y", 0.0);
        c.Contrast = s.Number("Contrast", 5.0);
        c.Brightness = s.Number("Brightness", 0.0);
    }
    BeamCond = conds;
    // The display follows only once all five conditions are in place, since showBeamCondition
    // reads them back from BeamCond.
    for (int n = kFirstCondition; n <= kLastCondition; ++n)
        showBeamCondition(n);
}

void TZSEMData::showBeamCondition(int n)
{
    // Dereferenced without a test, so n must be within 10 to 14, as in the loop that calls it.
    const TZSEMBeamCond& c = *Condition(n);
    // The display rows count from 1: condition 12 is row 3.
    const int row = n - kFirstCondition + 1;
    maintewindow::ShowASEMBeamCondition(row, c.EHT, c.ApertureNo, c.CLMode == kHighCurrentMode);
    SetStripsSemButtonHint(row, true, BeamCondCaption(n));
}

void TZSEMData::SaveBeamConditions()
{
    using namespace zsemfiles;
    Sections sections;
    for (int n = kFirstCondition; n <= kLastCondition; ++n) {
        const TZSEMBeamCond& c = *Condition(n);
        // The keys must stay the same as in LoadBeamConditions: one that is spelt differently
        // would read back as its default without any message.
        ColumnFileWriter w(condSection(n));
        w.Integer(key("Aperture_No"), c.ApertureNo);
        w.Integer(key("EHT"), c.EHT);
        w.Integer(key("CL_Mode"), c.CLMode);
        w.Number(key("IP"), c.IP);
        w.Number(key("BeamSize"), c.BeamSize);
        w.Integer(key("Focus_Coarse"), c.FocusCoarse);
        w.Integer(key("Focus_Fine"), c.FocusFine);
        w.Integer(key("WorkD"), c.WorkD);
        w.Integer(key("GUN_ALIGN_X"), c.GunAlignX);
        w.Integer(key("GUN_ALIGN_Y"), c.GunAlignY);
        w.Integer(key("AP_ALIGN_X"), c.ApAlignX);
        w.Integer(key("AP_ALIGN_Y"), c.ApAlignY);
        w.Integer(key("STIGMA_X"), c.StigmaX);
        w.Integer(key("STIGMA_Y"), c.StigmaY);
        w.Number(key("Beam_Shift_X"), c.BeamShiftX);
        w.Number(key("Beam_Shift_Y"), c.BeamShiftY);
        w.Number(key("Contrast"), c.Contrast);
        w.Number(key("Brightness"), c.Brightness);
        sections.emplace_back(condSection(n), w.Values());
    }
    writeSections(homeFile(kBeamCondFile), sections);
}

void TZSEMData::StoreColumnFocus(TZSEMBeamCond& cond)
{
    // The getters ask the link, so the record's own focus, working distance and stigma are
    // refreshed too. The condition's aperture, voltage, alignment and beam shift are left alone.
    cond.FocusCoarse = GetOL();
    cond.FocusFine = GetOLFine();
    cond.WorkD = GetWD();
    cond.StigmaX = GetStigmaX();
    cond.StigmaY = GetStigmaY();
}

void TZSEMData::SaveCurrentBeamCondition()
{
    using namespace zsemfiles;
    TScanCtrl* sem = semScanCtrl();
    if (!sem)
        return;
    IniFile ini(homeFile(kInitFile));
    // The list index is stored, not the condition index; LoadLastButton turns it back with
    // ToConditionIndex. A failed write throws here, before any condition has been changed.
    if (!ini.WriteInteger(kAdjustSection, kLastButtonKey, sem->ToListIndex(sem->CurrentIndex)))
        throw EColumnFileError(QStringLiteral("%1: the file could not be written.").arg(ini.FileName()));
    const int n = sem->CurrentIndex;
    // With a current index outside 10 to 14 no focus is stored, but the conditions are still saved
    // below.
    if (TZSEMBeamCond* c = Condition(n))
        StoreColumnFocus(*c);
    // Has to come before SaveBeamConditions, so that anything it changes in BeamCond still reaches
    // the file.
    if (ScreenManager)
        ScreenManager->SaveSemSignalLevels(n);
    SaveBeamConditions();
}

void TZSEMData::LoadLastButton()
{
    using namespace zsemfiles;
    TScanCtrl* sem = semScanCtrl();
    if (!sem)
        return;
    const IniFile ini(homeFile(kInitFile));
    int index = sem->ToConditionIndex(ReadIntegerSetting(ini, kAdjustSection, kLastButtonKey));
    // A stored value that leads to no SEM condition falls back to the first one, which also keeps
    // the index small enough for the uint8_t cast below.
    if (index < kFirstCondition || index > kLastCondition)
        index = kFirstCondition;
    // Apertures count from 1, so 0 matches none of them: a condition with an aperture from 1 to 6
    // differs from the current number when SelectCondition runs. It must therefore be cleared
    // before that call.
    ApNo = 0;
    sem->SelectCondition(static_cast<uint8_t>(index));
}

QString TZSEMData::BeamCondCaption(int index) const
{
    const TZSEMBeamCond* c = Condition(index);
    // An index without a condition gives an empty caption rather than an error.
    if (!c)
        return {};
    return Format(QStringLiteral("Acc %d V : Ap # %d"), { c->EHT, c->ApertureNo })
        + (c->CLMode == kHighCurrentMode ? QStringLiteral("CL High") : QStringLiteral("CL Normal"));
}
