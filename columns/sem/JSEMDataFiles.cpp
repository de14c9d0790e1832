// The J-type record's files: the optics file ".sem" (section "SEM_OPTICS"),
// the factor file ".sof" ("SEM_FACTOR"), the SED factor file
// ("SEM_SED_FACTOR") and the sections "SEM_AFC_PARAMETER" and
// "SEM_HIGHRESO_PARAMETER" of "KyrMSem.ini". Each load reads and checks every
// value first and then hands them to the setters in the column's order, so a
// refused file sends nothing.
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "columns/ColumnFile.h"
#include "columns/sem/JSEMData.h"
#include "columns/sem/JSEMDataLink.h"
#include "foundation/link/InstrumentLink.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "screens/semcond/SemColumns.h"

namespace jsemdatafiles
{

// The load and the save of a file use the same section constant, so what was written is found
// again.
const QString kOpticsSection = QStringLiteral("SEM_OPTICS");
const QString kFactorSection = QStringLiteral("SEM_FACTOR");
const QString kSedSection = QStringLiteral("SEM_SED_FACTOR");
const QString kAfcSection = QStringLiteral("SEM_AFC_PARAMETER");
const QString kHighResoSection = QStringLiteral("SEM_HIGHRESO_PARAMETER");
const QString kCreateTimeDefault = QStringLiteral("01/04/09 00:00:00");
// Shared by the two saves that write the ratio. LoadSedFactorFile spells the key out itself, so a
// change here must be made there too.
const QString kRatioKey = QStringLiteral("SEM_SEDK_RATIO");
// The settings file keeps at most this high-resolution step.
constexpr double kSettingsDeltaZLimit = 2.0;

// Builds a numeric key that accepts any number. The limit on the high-resolution step is therefore
// not part of the declaration; LoadHighResoParameters applies it. The defaults are text here and
// are repeated as numbers in the load methods, so the two must be changed together, such as "0.1"
// and 0.1 for SEM_AFC_OL_RATE.
constexpr settings::Key MSemNumber(const char* section, const char* key, const char* def, const char* unit = "",
    const char* owner = "")
{
    return { section, key, settings::Type::Float, def, settings::kAnyNumber.min, settings::kAnyNumber.max, unit, false,
        owner };
}

// The J-type column's settings: the SEM tilt offset of the window, and the
// AFC and high-resolution parameters, each section loaded all or nothing
// (ColumnFile.h). A high-resolution step above 2 mm is held at 2 mm.
const settings::File kMSemFile {
    "KyrMSem.ini",
    "TJSEMData",
    false,
    {
        MSemNumber("GENERAL", "SEM_TILT_OFFSET", "55", "deg", "TFormSemAdj"),
        MSemNumber("SEM_AFC_PARAMETER", "SEM_AFC_OL_RATE", "0.1"),
        MSemNumber("SEM_AFC_PARAMETER", "SEM_AFC_TILT_K", "0.1"),
        MSemNumber("SEM_AFC_PARAMETER", "SEM_AFCDEFXK", "0.0"),
        MSemNumber("SEM_AFC_PARAMETER", "SEM_AFCDEFYK", "0.0"),
        MSemNumber("SEM_AFC_PARAMETER", "SEM_AFCStigXK", "0.0"),
        MSemNumber("SEM_AFC_PARAMETER", "SEM_AFCStigYK", "0.0"),
        { "SEM_AFC_PARAMETER", "SEM_AFC_BIPOLAR", settings::Type::Bool, "0" },
        MSemNumber("SEM_HIGHRESO_PARAMETER", "SEM_HR_deltaZ", "2.0", "mm", "TJSEMData, TScreenManager"),
        MSemNumber("SEM_HIGHRESO_PARAMETER", "SEM_HR_TiltDeltaY", "0.0", "mm"),
        MSemNumber("SEM_HIGHRESO_PARAMETER", "SEM_HR_MinTilt", "15.0", "deg"),
        MSemNumber("SEM_HIGHRESO_PARAMETER", "SEM_HR_MaxTilt", "55.0", "deg"),
    },
};
// Must stay below kMSemFile: objects at namespace scope in one source file are initialised from
// top to bottom, and this one is built from the table above it.
const settings::Declare kDeclareMSemFile(kMSemFile);

using Setter = void (TJSEMData::*)(double);
using Getter = double (TJSEMData::*)() const;

// One value of a file: its key, its default and the record's setter and getter.
struct Item {
    // Plain Latin-1 text, turned into a QString only when a value is read or written.
    const char* key;
    // Used as it stands when there is no reader, and otherwise passed to the reader as the
    // default.
    double def;
    // Loads go through the setter and not the field, so that whatever else the setter does, such
    // as sending to the link or marking a factor, happens on a load too.
    Setter set;
    Getter get;
};

// Ties a key to both accessors by one name: JSEM_ITEM("SEM_OL", 0.0, OL) takes &TJSEMData::SetOL
// and &TJSEMData::GetOL. A missing accessor stops the build.
#define JSEM_ITEM(key, def, Name) Item { key, def, &TJSEMData::Set##Name, &TJSEMData::Get##Name }
// The suffix comes twice, once as text for the key and once as a token for the method names.
// JSEM_ALIGN_ITEMS(1, "_UK", UK, 1.0) starts with the key "SEM_Align1_ShiftX_UK" and the setter
// SetAlign1ShiftXUK. The plain aligner values pass "" and an empty argument, which leaves both
// names without a suffix.
#define JSEM_ALIGN_ITEMS(N, suffix, Suffix, def)                                                          \
    JSEM_ITEM("SEM_Align" #N "_ShiftX" suffix, def, Align##N##ShiftX##Suffix),                            \
        JSEM_ITEM("SEM_Align" #N "_ShiftY" suffix, def, Align##N##ShiftY##Suffix),                        \
        JSEM_ITEM("SEM_Align" #N "_TiltX" suffix, def, Align##N##TiltX##Suffix),                          \
        JSEM_ITEM("SEM_Align" #N "_TiltY" suffix, def, Align##N##TiltY##Suffix)

// The order of a table is the order in which its setters run on a load, so moving an entry changes
// the sequence in which the column receives its values.
const Item kLenses[] = { JSEM_ITEM("SEM_VInt", 0.0, VInt), JSEM_ITEM("SEM_Stigma_X", 0.0, StigmaX),
    JSEM_ITEM("SEM_Stigma_Y", 0.0, StigmaY), JSEM_ITEM("SEM_AFC", 0.0, AFC), JSEM_ITEM("SEM_OL", 0.0, OL),
    JSEM_ITEM("SEM_VS", 0.0, VS) };
const Item kAlign1[] = { JSEM_ALIGN_ITEMS(1, "", , 50.0) };
// Loaded only with the NEW SEM option, but saved always.
const Item kAlign2[] = { JSEM_ITEM("SEM_Align2_X", 50.0, Align2X), JSEM_ITEM("SEM_Align2_Y", 50.0, Align2Y) };
const Item kAlign3[] = { JSEM_ALIGN_ITEMS(3, "", , 50.0) };
const Item kAlign4[] = { JSEM_ALIGN_ITEMS(4, "", , 50.0) };
const Item kLevels[] = { JSEM_ITEM("SEM_Contrast", 5.0, Contrast), JSEM_ITEM("SEM_Brightness", 0.0, Brightness),
    JSEM_ITEM("SEM_Contrast_L", 5.0, ContrastL), JSEM_ITEM("SEM_Brightness_L", 0.0, BrightnessL),
    JSEM_ITEM("SEM_Contrast_R", 5.0, ContrastR), JSEM_ITEM("SEM_Brightness_R", 0.0, BrightnessR),
    JSEM_ITEM("SEM_Contrast_W", 5.0, ContrastW), JSEM_ITEM("SEM_Brightness_W", 0.0, BrightnessW) };

const Item kAlign1K[] = { JSEM_ALIGN_ITEMS(1, "_UK", UK, 1.0), JSEM_ALIGN_ITEMS(1, "_LK", LK, 1.0) };
const Item kAlign3K[] = { JSEM_ALIGN_ITEMS(3, "_UK", UK, 1.0), JSEM_ALIGN_ITEMS(3, "_LK", LK, 1.0) };
const Item kAlign4K[] = { JSEM_ALIGN_ITEMS(4, "_UK", UK, 1.0), JSEM_ALIGN_ITEMS(4, "_LK", LK, 1.0) };
const Item kFieldSize[] = { JSEM_ITEM("SEM_FSXX_K", 1.0, FSXXK), JSEM_ITEM("SEM_FSXY_K", 1.0, FSXYK),
    JSEM_ITEM("SEM_FSYX_K", 0.0, FSYXK), JSEM_ITEM("SEM_FSYY_K", 1.0, FSYYK) };
const Item kMag[] = { JSEM_ITEM("SEM_MAGX_K", 1.0, MagXK), JSEM_ITEM("SEM_MAGY_K", 1.0, MagYK),
    JSEM_ITEM("SEM_MAGRatioX_K", 1.0, MagRatioXK), JSEM_ITEM("SEM_MAGRatioY_K", 1.0, MagRatioYK) };
// The getters of these factors return the stored values, so a save writes what the record holds.
const Item kDeflection[] = { JSEM_ITEM("SEM_Vax", 1.0, Vax), JSEM_ITEM("SEM_Vay", 1.0, Vay),
    JSEM_ITEM("SEM_Vbx", 1.0, Vbx), JSEM_ITEM("SEM_Vby", 1.0, Vby), JSEM_ITEM("SEM_Cax", 0.0, Cax),
    JSEM_ITEM("SEM_Cay", 0.0, Cay), JSEM_ITEM("SEM_Cbx", 0.0, Cbx), JSEM_ITEM("SEM_Cby", 0.0, Cby) };

// Split from kSedRest because the load sets the ratio between the two groups. The save writes the
// ratio after both, which makes no difference to the load, since values are looked up by key.
const Item kSedFirst[] = { JSEM_ITEM("SEM_SEDK_K1", 1.0, SedK1), JSEM_ITEM("SEM_SEDK_K2", 1.0, SedK2) };
const Item kSedRest[] = { JSEM_ITEM("SEM_SEDK_K3", 1.0, SedK3), JSEM_ITEM("SEM_SEDK_K4", 1.0, SedK4),
    JSEM_ITEM("SEM_SEDK_A1", 0.0, SedA1), JSEM_ITEM("SEM_SEDK_A2", 0.0, SedA2), JSEM_ITEM("SEM_SEDK_A3", 0.0, SedA3),
    JSEM_ITEM("SEM_SEDK_A4", 0.0, SedA4) };

const Item kAfcFactors[] = { JSEM_ITEM("SEM_AFCDEFXK", 0.0, AfcDefXK), JSEM_ITEM("SEM_AFCDEFYK", 0.0, AfcDefYK),
    JSEM_ITEM("SEM_AFCStigXK", 0.0, AfcStigXK), JSEM_ITEM("SEM_AFCStigYK", 0.0, AfcStigYK) };

#undef JSEM_ALIGN_ITEMS
#undef JSEM_ITEM

// The high-resolution values both the factor file and "KyrMSem.ini" carry.
struct HighResoKey {
    const char* key;
    double def;
    // The value is written straight into the record, with no setter in between, so a load of these
    // four sends nothing by itself.
    double TJSEMData::*field;
};
const HighResoKey kHighReso[] = { { "SEM_HR_deltaZ", 0.0, &TJSEMData::HRDeltaZ },
    { "SEM_HR_TiltDeltaY", 0.0, &TJSEMData::HRTiltDeltaY }, { "SEM_HR_MinTilt", 15.0, &TJSEMData::HRMinTilt },
    { "SEM_HR_MaxTilt", 55.0, &TJSEMData::HRMaxTilt } };

// The SED operation modes the link knows: 0 and 1 as such, anything else 2.
uint8_t sedMode(int32_t value)
{
    // The comparison comes before the cast to eight bits. Cast first, 257 would wrap round to 1
    // and pass for a known mode; here it gives 2, as does -1.
    return value == 0 || value == 1 ? static_cast<uint8_t>(value) : 2;
}

// A section of a settings-like file, where a missing file or section reads
// as all defaults; a file that is there but cannot be read is refused.
std::optional<ColumnFileReader> openSettings(const QString& path, const QString& section)
{
    // Returns no reader when defaults are to be used, which the callers turn into a null pointer
    // for Staged.
    const QString resolved = ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        return std::nullopt;
    QFile probe(resolved);
    // The section is looked up only if the file opens. A file that cannot be opened falls through
    // to the reader below, so that it is not taken for one that merely lacks the section.
    if (probe.open(QIODevice::ReadOnly) && !IniFile(resolved).SectionExists(section))
        return std::nullopt;
    return std::make_optional<ColumnFileReader>(path, section);
}

// The values of one load: every value is read and checked as it is staged,
// and nothing reaches the record before Apply.
class Staged
{
public:
    // r may be null, and then every value is its default. The record and the reader are held by
    // reference and pointer and must outlive this object. Steps staged by Set and Header capture
    // this, so the object must stay where it is until Apply has run.
    Staged(TJSEMData& d, const ColumnFileReader* r) : d_(d), r_(r) { }

    [[nodiscard]] double Number(const char* key, double def) const
    {
        return r_ ? r_->Number(QString::fromLatin1(key), def) : def;
    }
    [[nodiscard]] int32_t Integer(const char* key, int32_t def) const
    {
        return r_ ? r_->Integer(QString::fromLatin1(key), def) : def;
    }
    // Reads the value now and puts off the setter call. The setter pointer is copied out because
    // the item may be a temporary, as in LoadOpticsFile, which passes braced items that are gone
    // before Apply runs.
    void Set(const Item& item)
    {
        const double v = Number(item.key, item.def);
        const Setter set = item.set;
        steps_.push_back([this, set, v] { (d_.*set)(v); });
    }
    template <size_t N>
    void SetAll(const Item (&items)[N])
    {
        for (const Item& item : items)
            Set(item);
    }
    // For values with a plain field and no setter to call. The step keeps a reference to the
    // target, so it must still exist at Apply; the callers pass fields of the record.
    void Store(const char* key, double def, double& into)
    {
        const double v = Number(key, def);
        steps_.push_back([&into, v] { into = v; });
    }
    // Queues work that fits no table, such as a call with two values or one straight to the link.
    // Anything it needs from the file should be read before the call and captured by value, so
    // that reading is over when the first step runs.
    void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
    // Needs a reader, unlike Number and Integer, which fall back to the default without one. A
    // load that may have no reader has to test for it first.
    void Header()
    {
        const ColumnFileHeader h = r_->Header(kCreateTimeDefault);
        Then([this, h] {
            d_.Author = h.Author;
            d_.CreateTime = h.CreateTime;
            d_.Comment = h.Comment;
        });
    }
    // Runs the steps in the order they were staged. The list is not emptied, so a second call
    // would send everything again.
    void Apply()
    {
        for (const auto& step : steps_)
            step();
    }

private:
    TJSEMData& d_;
    const ColumnFileReader* r_;
    std::vector<std::function<void()>> steps_;
};

// Reads each value through its getter, so a value with a link getter is saved as linkValue returns
// it and not necessarily as the field holds it.
void writeItems(ColumnFileWriter& w, const TJSEMData& d, const Item* items, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        w.Number(QString::fromLatin1(items[i].key), (d.*items[i].get)());
}

// Takes the count from the array itself, so a table can grow without any call being changed.
template <size_t N>
void writeItems(ColumnFileWriter& w, const TJSEMData& d, const Item (&items)[N])
{
    writeItems(w, d, items, N);
}

// Author and time are taken afresh at each save, and only the comment comes from the record. The
// record's own Author and CreateTime are not updated here.
void writeHeader(ColumnFileWriter& w, const TJSEMData& d)
{
    w.Header(ColumnFileAuthor(), Now(), d.Comment);
}

// Decides on a load whether CL3 or ACL is set and whether aligners 2 and 3 are touched. The saves
// do not ask it.
bool newSem()
{
    return semcolumns::OptionInstalled(QStringLiteral("NEW SEM"));
}

// Saves into a fixed file of the column's folder, which is made when missing.
void saveInColumnFolder(const ColumnFileWriter& w, const QString& path)
{
    // Without a common data location the path would be taken from wherever
    // the program was started.
    if (ColumnsHomePath().isEmpty())
        throw EColumnFileError(QStringLiteral("%1: there is no common data location to write it in.").arg(path));
    // absolutePath drops the file name, so for ".../SEM/SED_FACTOR.ssf" only the folder ".../SEM"
    // is made, with any missing parents.
    QDir().mkpath(QFileInfo(path).absolutePath());
    w.Save(path);
}

} // namespace jsemdatafiles

QString TJSEMData::SedFactorPath()
{
    return JoinPath(ColumnFolder(QStringLiteral("SEM")), QStringLiteral("SED_FACTOR.ssf"));
}

QString TJSEMData::LastOpticsPath()
{
    return JoinPath(ColumnFolder(QStringLiteral("SEM")), QStringLiteral("Last.sem"));
}

QString TJSEMData::LastFactorPath()
{
    return JoinPath(ColumnFolder(QStringLiteral("SEM")), QStringLiteral("Last.sof"));
}

// Both the AFC and the high-resolution parameters live in this file, each in its own section.
QString TJSEMData::SettingsPath()
{
    return JoinPath(ColumnsHomePath(), QStringLiteral("KyrMSem.ini"));
}

// ---------------------------------------------------------------- optics file

void TJSEMData::LoadOpticsFile(const QString& path)
{
    namespace f = jsemdatafiles;
    // The reader is made directly and not by openSettings, so the rule that a missing file means
    // all defaults is not applied here.
    const ColumnFileReader r(path, f::kOpticsSection);
    f::Staged s(*this, &r);
    s.Header();
    s.Set({ "SEM_WD", 5.0, &TJSEMData::SetWD, &TJSEMData::GetWD });
    // Read here but not yet staged: it is set together with CL1 in one call below. By the time
    // that step runs, the working distance, Ip and BeamSize are already in the record.
    const double acc = s.Number("SEM_Acc", 5.0);
    s.Store("SEM_Ip", 0.0, Ip);
    s.Store("SEM_BeamSize", 100.0, BeamSize);
    const double cl1 = s.Number("SEM_CL1", 0.0);
    s.Then([this, acc, cl1] { SetAccAndCL1(acc, cl1); });
    s.Set({ "SEM_CL2", 0.0, &TJSEMData::SetCL2, &TJSEMData::GetCL2 });
    // Only the key of the installed variant is read; the other may be in the file and is ignored.
    if (f::newSem())
        s.Set({ "SEM_CL3", 0.0, &TJSEMData::SetCL3, &TJSEMData::GetCL3 });
    else
        s.Set({ "SEM_ACL", 0.0, &TJSEMData::SetACL, &TJSEMData::GetACL });
    s.SetAll(f::kLenses);
    s.SetAll(f::kAlign1);
    // Without the option these aligners keep the values they had before the load.
    if (f::newSem()) {
        s.SetAll(f::kAlign2);
        s.SetAll(f::kAlign3);
    }
    s.SetAll(f::kAlign4);
    s.SetAll(f::kLevels);
    // A missing key gives mode 1, and any value other than 0 or 1 becomes 2, so a 7 in the file is
    // sent as 2.
    const uint8_t opR = f::sedMode(s.Integer("SEM_SED_OPERATION_R", 1));
    const uint8_t opL = f::sedMode(s.Integer("SEM_SED_OPERATION_L", 1));
    const uint8_t opW = f::sedMode(s.Integer("SEM_SED_OPERATION_W", 1));
    // The modes go to the link and are not kept in the record here, which is why the save has to
    // ask the link for them.
    s.Then([opR, opL, opW] {
        jsemdata::send([&](TKyrCom& c) {
            c.SetSedOperationR(opR);
            c.SetSedOperationL(opL);
            c.SetSedOperationW(opW);
        });
    });
    s.Set({ "SEM_SCANROT_OFFSET", 0.0, &TJSEMData::SetScanRotOffset, &TJSEMData::GetScanRotOffset });
    s.Store("SEM_SHIFT_OFFSETX", 0.0, ShiftOffsetX);
    s.Store("SEM_SHIFT_OFFSETY", 0.0, ShiftOffsetY);
    // All reading is done by this point. If a read throws earlier, the record, the column and
    // FileName stay as they were.
    s.Apply();
    FileName = path;
}

void TJSEMData::SaveOpticsFile(const QString& path)
{
    namespace f = jsemdatafiles;
    ColumnFileWriter w(f::kOpticsSection);
    f::writeHeader(w, *this);
    w.Number(QStringLiteral("SEM_WD"), GetWD());
    w.Number(QStringLiteral("SEM_Acc"), GetAcc());
    w.Number(QStringLiteral("SEM_Ip"), Ip);
    w.Number(QStringLiteral("SEM_BeamSize"), BeamSize);
    w.Number(QStringLiteral("SEM_CL1"), GetCL1());
    w.Number(QStringLiteral("SEM_CL2"), GetCL2());
    // Every key is written whatever the column variant.
    w.Number(QStringLiteral("SEM_CL3"), GetCL3());
    // Written next to CL3 so that a file saved on one variant also holds the key the other one
    // reads.
    w.Number(QStringLiteral("SEM_ACL"), GetACL());
    f::writeItems(w, *this, f::kLenses);
    f::writeItems(w, *this, f::kAlign1);
    f::writeItems(w, *this, f::kAlign2);
    f::writeItems(w, *this, f::kAlign3);
    f::writeItems(w, *this, f::kAlign4);
    f::writeItems(w, *this, f::kLevels);
    // Without a link it yields 1, the same mode the load assumes for a missing key.
    const auto op = [](uint8_t (TKyrCom::*get)()) { return KyrCom ? (KyrCom->*get)() : uint8_t(1); };
    w.Integer(QStringLiteral("SEM_SED_OPERATION_R"), op(&TKyrCom::GetSedOperationR));
    w.Integer(QStringLiteral("SEM_SED_OPERATION_L"), op(&TKyrCom::GetSedOperationL));
    w.Integer(QStringLiteral("SEM_SED_OPERATION_W"), op(&TKyrCom::GetSedOperationW));
    w.Number(QStringLiteral("SEM_SHIFT_OFFSETX"), ShiftOffsetX);
    w.Number(QStringLiteral("SEM_SHIFT_OFFSETY"), ShiftOffsetY);
    w.Number(QStringLiteral("SEM_SCANROT_OFFSET"), ScanRotOffset);
    w.Save(path);
    // Set only after Save has returned, so a save that throws leaves the former name in place.
    FileName = path;
}

// ---------------------------------------------------------------- factor file

void TJSEMData::LoadFactorFile(const QString& path)
{
    namespace f = jsemdatafiles;
    const ColumnFileReader r(path, f::kFactorSection);
    f::Staged s(*this, &r);
    s.Header();
    // These tables run the factor setters, so loading a file marks the factors as changed just as
    // setting them one by one does.
    s.SetAll(f::kAlign1K);
    if (f::newSem())
        s.SetAll(f::kAlign3K);
    s.SetAll(f::kAlign4K);
    s.SetAll(f::kFieldSize);
    s.SetAll(f::kMag);
    s.SetAll(f::kDeflection);
    s.Store("SEM_VBLK", 0.0, VBLK);
    // Stored as read, without the 2 mm limit: a step of 5.0 in a factor file stays 5.0, while the
    // same number in "KyrMSem.ini" becomes 2.0.
    for (const f::HighResoKey& k : f::kHighReso)
        s.Store(k.key, k.def, this->*k.field);
    // These two have no field in the record. They are passed on to the link only, and the save
    // reads them back from there.
    const double ue = s.Number("SEM_Ue_MAX", 15.0);
    const double ub = s.Number("SEM_Ub_MAX", 25.0);
    s.Then([ue, ub] {
        jsemdata::send([&](TKyrCom& c) {
            c.SetSemUeMax(ue);
            c.SetSemUbMax(ub);
        });
    });
    s.Apply();
    FactorFileName = path;
}

void TJSEMData::SaveFactorFile(const QString& path)
{
    namespace f = jsemdatafiles;
    ColumnFileWriter w(f::kFactorSection);
    f::writeHeader(w, *this);
    f::writeItems(w, *this, f::kAlign1K);
    // Written even without the NEW SEM option, although the load then skips them.
    f::writeItems(w, *this, f::kAlign3K);
    f::writeItems(w, *this, f::kAlign4K);
    f::writeItems(w, *this, f::kMag);
    f::writeItems(w, *this, f::kDeflection);
    f::writeItems(w, *this, f::kFieldSize);
    w.Number(QStringLiteral("SEM_VBLK"), GetVBLK());
    for (const f::HighResoKey& k : f::kHighReso)
        w.Number(QString::fromLatin1(k.key), this->*k.field);
    // The fallbacks must match the defaults in LoadFactorFile, so that a file saved without a link
    // reads like one lacking these keys.
    w.Number(QStringLiteral("SEM_Ue_MAX"), KyrCom ? KyrCom->GetSemUeMax() : 15.0);
    w.Number(QStringLiteral("SEM_Ub_MAX"), KyrCom ? KyrCom->GetSemUbMax() : 25.0);
    w.Save(path);
    FactorFileName = path;
}

// ---------------------------------------------------------------- SED factor file

void TJSEMData::LoadSedFactorFile(const QString& path)
{
    namespace f = jsemdatafiles;
    const std::optional<ColumnFileReader> r = f::openSettings(path, f::kSedSection);
    // With no reader the load still runs in full and sets every SED factor to its default, so old
    // values do not survive a missing file.
    f::Staged s(*this, r ? &*r : nullptr);
    if (r)
        s.Header();
    s.SetAll(f::kSedFirst);
    const double ratio = s.Number("SEM_SEDK_RATIO", 50.0);
    s.Then([this, ratio] {
        // The baseline is taken from SedRatio after the setter has run, not from the number in the
        // file. SaveSedRatio thus compares against what the record really holds.
        SetSedRatio(ratio);
        SedRatioLoaded = SedRatio;
    });
    s.SetAll(f::kSedRest);
    s.Apply();
}

void TJSEMData::SaveSedFactorFile(const QString& path)
{
    namespace f = jsemdatafiles;
    ColumnFileWriter w(f::kSedSection);
    f::writeHeader(w, *this);
    f::writeItems(w, *this, f::kSedFirst);
    f::writeItems(w, *this, f::kSedRest);
    w.Number(f::kRatioKey, GetSedRatio());
    f::saveInColumnFolder(w, path);
}

void TJSEMData::SaveSedRatio()
{
    namespace f = jsemdatafiles;
    // A tenth of a percent, allowing for the ratio's binary fraction (50.1 - 50.0 is a hair below 0.1).
    constexpr double kLeastChange = 0.1 - 1e-9;
    // With 50.0 loaded, 50.04 is not written, while 50.1 is, since its difference of just under
    // 0.1 still exceeds the limit. The sign of the change does not matter.
    if (std::abs(SedRatio - SedRatioLoaded) < kLeastChange)
        return;
    // Only the ratio is put in the writer, with no header and none of the other SED factors, so
    // unsaved changes to those are not written along with it.
    ColumnFileWriter w(f::kSedSection);
    w.Number(f::kRatioKey, SedRatio);
    f::saveInColumnFolder(w, SedFactorPath());
}

// ---------------------------------------------------------------- "KyrMSem.ini"

void TJSEMData::LoadAfcParameters()
{
    namespace f = jsemdatafiles;
    // If the file or the section is missing, the steps below still run and put every AFC parameter
    // back to its default.
    const std::optional<ColumnFileReader> r = f::openSettings(SettingsPath(), f::kAfcSection);
    f::Staged s(*this, r ? &*r : nullptr);
    s.Set({ "SEM_AFC_OL_RATE", 0.1, &TJSEMData::SetAfcOLRate, &TJSEMData::GetAfcOLRate });
    s.Store("SEM_AFC_TILT_K", 0.1, AfcTiltK);
    s.SetAll(f::kAfcFactors);
    // Any number other than 0 counts as true; the save writes just 1 or 0.
    const bool bipolar = s.Integer("SEM_AFC_BIPOLAR", 0) != 0;
    s.Then([this, bipolar] { SetAfcBipolar(bipolar); });
    s.Apply();
}

void TJSEMData::SaveAfcParameters()
{
    namespace f = jsemdatafiles;
    ColumnFileWriter w(f::kAfcSection);
    w.Number(QStringLiteral("SEM_AFC_OL_RATE"), GetAfcOLRate());
    w.Number(QStringLiteral("SEM_AFC_TILT_K"), AfcTiltK);
    f::writeItems(w, *this, f::kAfcFactors);
    w.Integer(QStringLiteral("SEM_AFC_BIPOLAR"), AfcBipolar ? 1 : 0);
    w.Save(SettingsPath());
}

void TJSEMData::LoadHighResoParameters()
{
    namespace f = jsemdatafiles;
    const std::optional<ColumnFileReader> r = f::openSettings(SettingsPath(), f::kHighResoSection);
    f::Staged s(*this, r ? &*r : nullptr);
    // Staged by hand and not with Store, because the step needs a different default from the
    // table's 0.0 and a limit. The other three keep the table's defaults, such as 15.0 and 55.0
    // for the tilts.
    for (const f::HighResoKey& k : f::kHighReso) {
        // The settings file's step defaults to, and is held at, 2 mm.
        const bool step = k.field == &TJSEMData::HRDeltaZ;
        double v = s.Number(k.key, step ? f::kSettingsDeltaZLimit : k.def);
        if (step && v > f::kSettingsDeltaZLimit)
            v = f::kSettingsDeltaZLimit;
        // The member pointer is copied so that the step holds its own target and does not refer to
        // the loop variable.
        double TJSEMData::*field = k.field;
        s.Then([this, field, v] { this->*field = v; });
    }
    s.Apply();
}

void TJSEMData::SaveHighResoParameters()
{
    namespace f = jsemdatafiles;
    ColumnFileWriter w(f::kHighResoSection);
    for (const f::HighResoKey& k : f::kHighReso)
        w.Number(QString::fromLatin1(k.key), this->*k.field);
    w.Save(SettingsPath());
}
