/*
 * Converts the auto-focus record to and from its ini file and keeps the limits for typed, read and
 * stored values. The table kKeys drives defaults, file declarations, loading and saving, and a
 * key's row number is what links it to its record field. Loading starts from the beam's defaults
 * and replaces only the values the file supplies and the settings reader accepts. The editors use
 * a second route by TAutoFocusField, where values are clamped instead of refused. The file ranges
 * are wider than the editors' for the reduced area, because "Read" can store more than a box
 * accepts.
 */
#include "screens/autofocus/AutoFocusParams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "foundation/config/HomePath.h"

Q_LOGGING_CATEGORY(lcAutoFocus, "kyr.screens.autofocus")

namespace
{
// AutoFocusFileOf spells the same section name for the declaration; the two must agree, as
// ReadSetting is given both.
const QString kAutoFocusParamsSection = QStringLiteral("AutoFocus");

// The code tests only for Real and Flag; other kinds are handled as whole numbers. The special
// treatment of the speed hangs on its row number, 4, not on its kind.
enum class Kind { Real, Int, Byte, Speed, Flag };

// Defaults are kept as text, in the form the file uses, so the same string can be parsed into the
// record, written for a missing key and put into the declaration.
struct Key {
    const char* name;
    Kind kind;
    const char* ionDefault;
    const char* semDefault;
};

// Table order is the order of reading and of writing.
constexpr Key kKeys[] = {
    { "SearchStep", Kind::Real, "0.1", "0.002" },
    { "SearchRange", Kind::Real, "2", "0.4" },
    { "SearchInterval", Kind::Int, "400", "200" },
    { "SearchIntervalAvg", Kind::Int, "10", "10" },
    { "Speed", Kind::Speed, "1", "1" },
    { "MovingAvgWeight", Kind::Real, "0.13", "0.13" },
    { "OLdelay", Kind::Int, "200", "50" },
    { "FrameAccumTimes", Kind::Int, "16", "10" },
    { "MovingAvgMode", Kind::Int, "1", "0" },
    { "Reduce", Kind::Flag, "1", "1" },
    { "ReduceX", Kind::Int, "-150", "-150" },
    { "ReduceY", Kind::Int, "-150", "-150" },
    { "ReduceW", Kind::Int, "300", "300" },
    { "ReduceH", Kind::Int, "300", "300" },
    { "Shrink", Kind::Int, "1", "1" },
    { "DotAddSize", Kind::Int, "7", "7" },
    { "CalcType", Kind::Int, "0", "0" },
    { "PreSmooth", Kind::Int, "0", "0" },
    { "AllowFrameAvg", Kind::Int, "0", "0" },
};
// Row of "AllowFrameAvg" in kKeys; it must follow the table when rows are added or moved.
constexpr int kAllowFrameAvgKey = 18;

QString defaultText(const Key& k, int beamFlag)
{
    return QString::fromLatin1(beamFlag == kAutoFocusSem ? k.semDefault : k.ionDefault);
}

// The record's field of key i as a number (Speed as its 1-based number).
double fieldValue(const TAutoFocusParams& p, int i)
{
    // The case numbers are rows of kKeys. Inserting a row in the middle shifts them here and in
    // setField, editorFieldOfKey and fileLimitOfKey.
    switch (i) {
    case 0: return p.SearchStep;
    case 1: return p.SearchRange;
    case 2: return p.SearchInterval;
    case 3: return p.SearchIntervalAvg;
    case 4: return p.Speed + 1;
    case 5: return p.MovingAvgWeight;
    case 6: return p.OLdelay;
    case 7: return p.FrameAccumTimes;
    case 8: return p.MovingAvgMode;
    case 9: return p.Reduce != 0 ? 1 : 0;
    case 10: return p.ReduceX;
    case 11: return p.ReduceY;
    case 12: return p.ReduceW;
    case 13: return p.ReduceH;
    case 14: return p.Shrink;
    case 15: return p.DotAddSize;
    case 16: return p.CalcType;
    case 17: return p.PreSmooth;
    default: return p.AllowFrameAvg;
    }
}

void setField(TAutoFocusParams& p, int i, double v)
{
    // Cuts off any fraction, so whole-number keys must arrive whole and within the range of
    // int32_t.
    const auto n = static_cast<int32_t>(v);
    switch (i) {
    case 0: p.SearchStep = v; break;
    case 1: p.SearchRange = v; break;
    case 2: p.SearchInterval = n; break;
    case 3: p.SearchIntervalAvg = n; break;
    // The file counts speeds from 1 and the record from 0: 1 becomes 0 and 5 becomes 4. fieldValue
    // adds the 1 back.
    case 4: p.Speed = static_cast<uint8_t>(n - 1); break;
    case 5: p.MovingAvgWeight = v; break;
    case 6: p.OLdelay = n; break;
    case 7: p.FrameAccumTimes = n; break;
    case 8: p.MovingAvgMode = n; break;
    case 9: p.Reduce = n != 0 ? 1 : 0; break;
    case 10: p.ReduceX = n; break;
    case 11: p.ReduceY = n; break;
    case 12: p.ReduceW = n; break;
    case 13: p.ReduceH = n; break;
    case 14: p.Shrink = n; break;
    case 15: p.DotAddSize = n; break;
    case 16: p.CalcType = n; break;
    case 17: p.PreSmooth = n; break;
    default: p.AllowFrameAvg = n; break;
    }
}

// Integer keys take whole numbers only (with "$" hex), as StrToInt reads them.
bool parse(const Key& k, const QString& text, double& out)
{
    if (k.kind == Kind::Real)
        return TryStrToFloat(text, out);
    // StrToIntDef reports failure only by returning its default, which could also be the number in
    // the text. Two different defaults settle it: "abc" gives kA and then kB and is rejected,
    // while "-2147483648" gives kA both times and is accepted.
    constexpr int kA = std::numeric_limits<int>::min();
    constexpr int kB = kA + 1;
    const int n = StrToIntDef(text, kA);
    if (n == kA && StrToIntDef(text, kB) == kB)
        return false;
    out = n;
    return true;
}

QString writeText(const Key& k, double v)
{
    if (k.kind == Kind::Real)
        return FloatToStr(v);
    // Going through an integer keeps all digits; QString::number on a double of 1234567 would give
    // "1.23457e+06".
    return QString::number(static_cast<int64_t>(v));
}

// Both ends belong to the range. `whole` tells SetAutoFocusValue to round before storing.
struct Limit {
    double lo;
    double hi;
    bool whole;
};

Limit limitOf(TAutoFocusField f)
{
    switch (f) {
    case TAutoFocusField::SearchStep: return { 0.001, 100, false };
    case TAutoFocusField::SearchRange: return { 0.01, 100, false };
    case TAutoFocusField::MovingAvgWeight: return { 0, 1, false };
    case TAutoFocusField::ReduceX:
    case TAutoFocusField::ReduceY: return { -500, 499, true };
    case TAutoFocusField::ReduceW:
    case TAutoFocusField::ReduceH: return { 0, 1000, true };
    case TAutoFocusField::OLdelay: return { 0, 5000, true };
    case TAutoFocusField::FrameAccumTimes: return { 1, 30, true };
    case TAutoFocusField::SearchInterval:
    case TAutoFocusField::SearchIntervalAvg: return { 1, 5000, true };
    }
    // A field added to the enumeration without a case above would end up here and be clamped to 0.
    return { 0, 0, false };
}

// The editor field of key i, if the key has one.
std::optional<TAutoFocusField> editorFieldOfKey(int i)
{
    // The mapping is spelled out because rows and editor fields are ordered differently: row 2 is
    // SearchInterval, while the third box on the pages is SearchIntervalAvg. Keys edited by
    // buttons, and AllowFrameAvg, have no number box.
    switch (i) {
    case 0: return TAutoFocusField::SearchStep;
    case 1: return TAutoFocusField::SearchRange;
    case 2: return TAutoFocusField::SearchInterval;
    case 3: return TAutoFocusField::SearchIntervalAvg;
    case 5: return TAutoFocusField::MovingAvgWeight;
    case 6: return TAutoFocusField::OLdelay;
    case 7: return TAutoFocusField::FrameAccumTimes;
    case 10: return TAutoFocusField::ReduceX;
    case 11: return TAutoFocusField::ReduceY;
    case 12: return TAutoFocusField::ReduceW;
    case 13: return TAutoFocusField::ReduceH;
    default: return std::nullopt;
    }
}

// The range a value of the file may hold: what an editor or "Read" can
// store. The editors' limits apply to what the operator types; "Read" takes
// the reduced area from a picture up to the widest the scan control scans,
// so its left, top, width and height reach further than the boxes'. The
// scan speed is one of the five the scan control has.
constexpr int kWidestPicture = 4096;
// The reduced-area ranges follow from ReadReducedArea with half a picture h = 2048: left and top
// run from -(h - 1) = -2047 to h - 8 = 2040, and from -2047 to the edge at 2048 the width is at
// most 4095. No result means the key keeps the range of its type.
std::optional<Limit> fileLimitOfKey(int i)
{
    if (i == 4)
        return Limit { 1, 5, true };
    const auto field = editorFieldOfKey(i);
    if (!field)
        return std::nullopt;
    switch (*field) {
    case TAutoFocusField::ReduceX:
    case TAutoFocusField::ReduceY: return Limit { -(kWidestPicture / 2 - 1), kWidestPicture / 2 - 8, true };
    case TAutoFocusField::ReduceW:
    case TAutoFocusField::ReduceH: return Limit { 0, kWidestPicture - 1, true };
    default: return limitOf(*field);
    }
}

// The declaration of a beam's file: each key with that beam's default and
// the range a value of the file may hold.
settings::File AutoFocusFileOf(const char* name, int beamFlag)
{
    settings::File file { name, "TFormAutoFocus", false, {} };
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) {
        const Key& k = kKeys[i];
        settings::Key key { "AutoFocus", k.name, settings::Type::Integer,
            beamFlag == kAutoFocusSem ? k.semDefault : k.ionDefault, settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "", false, "" };
        if (k.kind == Kind::Real) {
            key.type = settings::Type::Float;
            key.min = settings::kAnyNumber.min;
            key.max = settings::kAnyNumber.max;
        } else if (k.kind == Kind::Flag) {
            key.type = settings::Type::Bool;
            key.min = 0;
            key.max = 1;
        }
        // Has to come after the ranges by kind, which it narrows. Keys without a limit of their
        // own, such as Shrink, accept any number of their type.
        if (const auto l = fileLimitOfKey(i)) {
            key.min = l->lo;
            key.max = l->hi;
        }
        file.keys.push_back(key);
    }
    return file;
}
// Defined ahead of the Declare objects that take them, since objects in one source file are
// initialised in the order of their definitions.
const settings::File kAutoFocusIonFile = AutoFocusFileOf("AutoFocus2.ini", kAutoFocusIon);
const settings::File kAutoFocusSemFile = AutoFocusFileOf("AutoFocus2SEM.ini", kAutoFocusSem);
const settings::Declare kDeclareAutoFocusIonFile(kAutoFocusIonFile);
const settings::Declare kDeclareAutoFocusSemFile(kAutoFocusSemFile);
} // namespace

TAutoFocusParams DefaultAutoFocusParams(int beamFlag)
{
    TAutoFocusParams p;
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) {
        double v = 0;
        // The result is not checked, so every default in kKeys must be readable for its kind; an
        // unreadable one would leave v at 0.
        parse(kKeys[i], defaultText(kKeys[i], beamFlag), v);
        setField(p, i, v);
    }
    return p;
}

QString AutoFocusFilePath(const QString& fileName)
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : ScreensHomePath();
    return JoinPath(home, fileName);
}

// Fills the record from the file key by key, on top of the defaults. A missing key and a refused
// one both leave the default in the record, but only the missing one is written to the file.
TAutoFocusParams LoadAutoFocusFile(const QString& fileName, int beamFlag)
{
    IniFile ini(AutoFocusFilePath(fileName));
    const settings::File& file = beamFlag == kAutoFocusSem ? kAutoFocusSemFile : kAutoFocusIonFile;
    TAutoFocusParams p = DefaultAutoFocusParams(beamFlag);
    std::vector<std::pair<QString, QString>> missing;
    QStringList refused;
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) {
        const Key& k = kKeys[i];
        const QString key = QString::fromLatin1(k.name);
        if (!ini.ValueExists(kAutoFocusParamsSection, key)) {
            missing.emplace_back(key, defaultText(k, beamFlag));
            continue;
        }
        // A hand-edited value that the program cannot run with is neither
        // taken nor bent into range: the run uses the default, the
        // operator's text stays in the file, and the operator is told.
        const SettingValue value = ReadSetting(ini, file, kAutoFocusParamsSection, key);
        if (value.refused) {
            refused << value.refusal;
            continue;
        }
        const double v
            = k.kind == Kind::Real ? value.number : (k.kind == Kind::Flag ? (value.on ? 1 : 0) : value.integer);
        setField(p, i, v);
    }
    // Missing keys are written together after the loop. If that fails, the record is still
    // complete, so a warning in the log is enough.
    if (!missing.empty() && !ini.WriteStrings(kAutoFocusParamsSection, missing))
        qCWarning(lcAutoFocus) << "cannot write the defaults into" << ini.FileName();
    // Each refusal is logged where it is read; the operator sees them all
    // in one message.
    if (!refused.isEmpty())
        MessageDlg(refused.join(QLatin1Char('\n')), TMsgDlgType::mtWarning, mbOK);
    return p;
}

bool SaveAutoFocusFile(const QString& fileName, const TAutoFocusParams& params)
{
    IniFile ini(AutoFocusFilePath(fileName));
    std::vector<std::pair<QString, QString>> values;
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) {
        // TForm_AutoFocus sets this field to 1 in memory; leaving it out keeps that 1 from
        // replacing the file's own value.
        if (i == kAllowFrameAvgKey)
            continue;
        values.emplace_back(QString::fromLatin1(kKeys[i].name), writeText(kKeys[i], fieldValue(params, i)));
    }
    const bool ok = ini.WriteStrings(kAutoFocusParamsSection, values);
    if (!ok)
        qCWarning(lcAutoFocus) << "cannot write" << ini.FileName();
    return ok;
}

double ClampAutoFocusValue(TAutoFocusField field, double value)
{
    const Limit l = limitOf(field);
    // std::clamp would hand NaN back unchanged, because every comparison with it is false, and
    // converting NaN to an integer is undefined. It becomes the lower limit instead.
    if (std::isnan(value))
        value = l.lo;
    return std::clamp(value, l.lo, l.hi);
}

double GetAutoFocusValue(const TAutoFocusParams& p, TAutoFocusField field)
{
    switch (field) {
    case TAutoFocusField::SearchStep: return p.SearchStep;
    case TAutoFocusField::SearchRange: return p.SearchRange;
    case TAutoFocusField::SearchIntervalAvg: return p.SearchIntervalAvg;
    case TAutoFocusField::SearchInterval: return p.SearchInterval;
    case TAutoFocusField::OLdelay: return p.OLdelay;
    case TAutoFocusField::FrameAccumTimes: return p.FrameAccumTimes;
    case TAutoFocusField::MovingAvgWeight: return p.MovingAvgWeight;
    case TAutoFocusField::ReduceX: return p.ReduceX;
    case TAutoFocusField::ReduceY: return p.ReduceY;
    case TAutoFocusField::ReduceW: return p.ReduceW;
    case TAutoFocusField::ReduceH: return p.ReduceH;
    }
    return 0;
}

// Stores an editor's value and returns what was really stored, after clamping and rounding.
double SetAutoFocusValue(TAutoFocusParams& p, TAutoFocusField field, double value)
{
    double v = ClampAutoFocusValue(field, value);
    // Rounding after clamping cannot leave the range, because the limits of whole fields are whole
    // themselves: 5000.4 ms is first cut to 5000.
    if (limitOf(field).whole)
        v = Round(v);
    const auto n = static_cast<int32_t>(v);
    switch (field) {
    case TAutoFocusField::SearchStep: p.SearchStep = v; break;
    case TAutoFocusField::SearchRange: p.SearchRange = v; break;
    case TAutoFocusField::SearchIntervalAvg: p.SearchIntervalAvg = n; break;
    case TAutoFocusField::SearchInterval: p.SearchInterval = n; break;
    case TAutoFocusField::OLdelay: p.OLdelay = n; break;
    case TAutoFocusField::FrameAccumTimes: p.FrameAccumTimes = n; break;
    case TAutoFocusField::MovingAvgWeight: p.MovingAvgWeight = v; break;
    case TAutoFocusField::ReduceX: p.ReduceX = n; break;
    case TAutoFocusField::ReduceY: p.ReduceY = n; break;
    case TAutoFocusField::ReduceW: p.ReduceW = n; break;
    case TAutoFocusField::ReduceH: p.ReduceH = n; break;
    }
    return v;
}

// Coordinates count from the middle of the picture, so its edges lie at about -h and h. With
// scanWidth 1024, h is 512: an area from -600 to 599 starts with width 1200, its left moves to
// -511, and the width is then cut to 512 + 511 = 1023.
void ReadReducedArea(TAutoFocusParams& p, int scanWidth, int left, int top, int right, int bottom)
{
    const int h = scanWidth / 2;
    p.ReduceX = left;
    p.ReduceY = top;
    p.ReduceW = std::abs(right - left) + 1;
    p.ReduceH = std::abs(bottom - top) + 1;
    // The start is limited first, since the size checks below depend on it. Stopping at h - 8
    // leaves room for the smallest area.
    for (int32_t* c : { &p.ReduceX, &p.ReduceY }) {
        if (*c > h - 8)
            *c = h - 8;
        if (*c < -(h - 1))
            *c = -h + 1;
    }
    if (p.ReduceX + p.ReduceW > h)
        p.ReduceW = h - p.ReduceX;
    if (p.ReduceY + p.ReduceH > h)
        p.ReduceH = h - p.ReduceY;
    // With the start at h - 8 or less, raising the size to 8 cannot push the area past the edge
    // again.
    p.ReduceW = std::max(p.ReduceW, 8);
    p.ReduceH = std::max(p.ReduceH, 8);
}
