// The ion column's optics files (".fib") and the wide-view condition file.
#include "columns/fib/FIBData.h"

#include <functional>
#include <vector>

#include <QDir>

#include "columns/ColumnFile.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"

namespace fibdatafiles
{

// Reads and writes two kinds of column file that share one section name and many keys: the optics
// condition and the wide-view condition. LoadFromFile first reads everything into a queue of
// pending steps and then runs them through the setters, so the column receives values only after
// the reading has succeeded. SaveToFile collects the present values through the getters. The
// wide-view pair works on WideView alone and sends nothing. Key tables shared by the load and save
// code are paired with values by index, so their order matters.
const QString kFIBDataFilesSection = QStringLiteral("FIB_OPTICS");
const QString kWideViewName = QStringLiteral("WideViewFile.fib");
// The condition files' and the wide-view file's creation-time defaults.
const QString kCreateTimeDefault = QStringLiteral("01/04/09 00:00:00");

// Index order is shift X, shift Y, tilt X, tilt Y in all four aligner tables. The setter arrays in
// LoadFromFile and the value arrays in SaveToFile must keep it: index 2 here pairs with
// SetAlign1TiltX and GetAlign1TiltX.
const char* const kAlign1Keys[] = { "FIB_Align1_ShiftX", "FIB_Align1_ShiftY", "FIB_Align1_TiltX", "FIB_Align1_TiltY" };
const char* const kAlign1KKeys[] = { "FIB_Align1_ShiftX_K", "FIB_Align1_ShiftY_K", "FIB_Align1_TiltX_K",
    "FIB_Align1_TiltY_K" };
const char* const kAlign2Keys[] = { "FIB_Align2_ShiftX", "FIB_Align2_ShiftY", "FIB_Align2_TiltX", "FIB_Align2_TiltY" };
const char* const kAlign2KKeys[] = { "FIB_Align2_ShiftX_K", "FIB_Align2_ShiftY_K", "FIB_Align2_TiltX_K",
    "FIB_Align2_TiltY_K" };
const char* const kAxisKeys[] = { "FIB_AxisUpX_K", "FIB_AxisUpY_K", "FIB_AxisLoX_K", "FIB_AxisLoY_K" };
// Same order as TFIBViewCondition::Def, so entry 4, FIB_DEF_Cax, belongs to Def[4].
const char* const kDefKeys[] = { "FIB_DEF_Vax", "FIB_DEF_Vay", "FIB_DEF_Vbx", "FIB_DEF_Vby", "FIB_DEF_Cax",
    "FIB_DEF_Cay", "FIB_DEF_Cbx", "FIB_DEF_Cby" };

} // namespace fibdatafiles

void TFIBData::LoadFromFile(const QString& name)
{
    using namespace fibdatafiles;
    const ColumnFileReader f(name, kFIBDataFilesSection);
    // Everything is read and checked before the first value goes out; the
    // values then go to their setters in the order of the file.
    std::vector<std::function<void()>> apply;
    // Reads the value at once, so a bad one stops the load here, and queues the setter call for
    // later. The value is captured by copy because v is gone by the time the queue runs.
    auto number = [&](const char* k, double def, void (TFIBData::*set)(double)) {
        const double v = f.Number(QString::fromLatin1(k), def);
        apply.push_back([this, set, v] { (this->*set)(v); });
    };
    // Passes no default to the reader, unlike number: FIB_Acc, FIB_CL and the three OL values must
    // come from the file.
    auto required = [&](const char* k, void (TFIBData::*set)(double)) {
        const double v = f.Number(QString::fromLatin1(k));
        apply.push_back([this, set, v] { (this->*set)(v); });
    };
    auto integer = [&](const char* k, int32_t def, void (TFIBData::*set)(int32_t)) {
        const int32_t v = f.Integer(QString::fromLatin1(k), def);
        apply.push_back([this, set, v] { (this->*set)(v); });
    };
    // For fields that are kept without being sent. Capturing the reference parameter by reference
    // binds to the member it refers to, which outlives the queue, so the queued step writes the
    // member itself.
    auto stored = [&](const char* k, double def, double& into) {
        const double v = f.Number(QString::fromLatin1(k), def);
        apply.push_back([&into, v] { into = v; });
    };

    // The header is read before the values but held in a local until they have all been read.
    const ColumnFileHeader header = f.Header(kCreateTimeDefault);
    integer("FIB_WD", 10, &TFIBData::SetWD);
    required("FIB_Acc", &TFIBData::SetAcc);
    stored("FIB_Ip", 0.0, ProbeCurrent);
    required("FIB_CL", &TFIBData::SetCL);
    required("FIB_OL_Coarse", &TFIBData::SetOLCoarse);
    required("FIB_OL_Fine", &TFIBData::SetOLFine);
    required("FIB_OL_SuperFine", &TFIBData::SetOLSuperFine);
    // Queued as plain stores, so loading a file does not move the stigmator on the column.
    stored("FIB_Stigma_X", 0.0, stigmaX_);
    stored("FIB_Stigma_Y", 0.0, stigmaY_);
    void (TFIBData::*const align1[])(double) = { &TFIBData::SetAlign1ShiftX, &TFIBData::SetAlign1ShiftY,
        &TFIBData::SetAlign1TiltX, &TFIBData::SetAlign1TiltY };
    void (TFIBData::*const align1K[])(double) = { &TFIBData::SetAlign1ShiftXK, &TFIBData::SetAlign1ShiftYK,
        &TFIBData::SetAlign1TiltXK, &TFIBData::SetAlign1TiltYK };
    void (TFIBData::*const align2[])(double) = { &TFIBData::SetAlign2ShiftX, &TFIBData::SetAlign2ShiftY,
        &TFIBData::SetAlign2TiltX, &TFIBData::SetAlign2TiltY };
    void (TFIBData::*const align2K[])(double) = { &TFIBData::SetAlign2ShiftXK, &TFIBData::SetAlign2ShiftYK,
        &TFIBData::SetAlign2TiltXK, &TFIBData::SetAlign2TiltYK };
    // Fallbacks for missing factor keys, by the same index. Aligner 1 without FIB_Align1_TiltX_K
    // gets -0.642 (index 2), while aligner 2 without its TiltX_K gets -1.0.
    const double align1KDefaults[] = { -1.0, -1.0, -0.642, -0.642 };
    const double align2KDefaults[] = { -0.435, -0.435, -1.0, -1.0 };
    for (int i = 0; i < 4; ++i)
        number(kAlign1Keys[i], 0.0, align1[i]);
    for (int i = 0; i < 4; ++i)
        number(kAlign1KKeys[i], align1KDefaults[i], align1K[i]);
    for (int i = 0; i < 4; ++i)
        number(kAlign2Keys[i], 0.0, align2[i]);
    for (int i = 0; i < 4; ++i)
        number(kAlign2KKeys[i], align2KDefaults[i], align2K[i]);
    // A missing gain or ratio key gives 1.0 here, whereas the wide-view file falls back to 0.2 and
    // 0.0.
    number("FIB_MAGGainX_K", 1.0, &TFIBData::SetMagGainXK);
    number("FIB_MAGGainY_K", 1.0, &TFIBData::SetMagGainYK);
    number("FIB_MAGRatioX_K", 1.0, &TFIBData::SetMagRatioXK);
    number("FIB_MAGRatioY_K", 1.0, &TFIBData::SetMagRatioYK);
    void (TFIBData::*const axis[])(int32_t) = { &TFIBData::SetAxisUpXK, &TFIBData::SetAxisUpYK,
        &TFIBData::SetAxisLoXK, &TFIBData::SetAxisLoYK };
    for (int i = 0; i < 4; ++i)
        integer(kAxisKeys[i], 2048, axis[i]);
    // The deflector coefficients belong to the wide view, not to a condition.
    number("FIB_FSX_K", 1.0, &TFIBData::SetFieldSizeXK);
    number("FIB_FSY_K", 1.0, &TFIBData::SetFieldSizeYK);
    number("FIB_Contrast", 5.0, &TFIBData::SetContrast);
    number("FIB_Brightness", 5.0, &TFIBData::SetBrightness);
    stored("FIB_SCANROT_OFFSET", 0.0, ScanRotOffset);

    // The first change to the record. All reading is done by now, so an exception from the reader
    // has left the record and the column untouched.
    Author = header.Author;
    CreateTime = header.CreateTime;
    Comment = header.Comment;
    // Runs the steps in the order they were queued, which is the order of the calls above; moving
    // a line there changes the order of sending. Setters that send only changes still apply their
    // check, so a fine OL value equal to the stored one is not sent again.
    for (const auto& a : apply)
        a();
    FileName = name;
}

void TFIBData::SaveToFile(const QString& name)
{
    using namespace fibdatafiles;
    ColumnFileWriter w(kFIBDataFilesSection);
    // The header takes the current user and time, but the Author and CreateTime members keep their
    // values.
    w.Header(ColumnFileAuthor(), Now(), Comment);
    // The getters from here on read the column on real hardware, so a save also refreshes the
    // stored copies.
    w.Integer(QString::fromLatin1("FIB_WD"), GetWD());
    w.Number(QString::fromLatin1("FIB_Acc"), GetAcc());
    w.Number(QString::fromLatin1("FIB_Ip"), ProbeCurrent);
    w.Number(QString::fromLatin1("FIB_CL"), GetCL());
    w.Number(QString::fromLatin1("FIB_OL_Coarse"), GetOLCoarse());
    w.Number(QString::fromLatin1("FIB_OL_Fine"), GetOLFine());
    w.Number(QString::fromLatin1("FIB_OL_SuperFine"), GetOLSuperFine());
    w.Number(QString::fromLatin1("FIB_Stigma_X"), GetStigmaX());
    w.Number(QString::fromLatin1("FIB_Stigma_Y"), GetStigmaY());
    const double align1[] = { GetAlign1ShiftX(), GetAlign1ShiftY(), GetAlign1TiltX(), GetAlign1TiltY() };
    const double align1K[] = { GetAlign1ShiftXK(), GetAlign1ShiftYK(), GetAlign1TiltXK(), GetAlign1TiltYK() };
    const double align2[] = { GetAlign2ShiftX(), GetAlign2ShiftY(), GetAlign2TiltX(), GetAlign2TiltY() };
    const double align2K[] = { GetAlign2ShiftXK(), GetAlign2ShiftYK(), GetAlign2TiltXK(), GetAlign2TiltYK() };
    for (int i = 0; i < 4; ++i)
        w.Number(QString::fromLatin1(kAlign1Keys[i]), align1[i]);
    for (int i = 0; i < 4; ++i)
        w.Number(QString::fromLatin1(kAlign1KKeys[i]), align1K[i]);
    for (int i = 0; i < 4; ++i)
        w.Number(QString::fromLatin1(kAlign2Keys[i]), align2[i]);
    for (int i = 0; i < 4; ++i)
        w.Number(QString::fromLatin1(kAlign2KKeys[i]), align2K[i]);
    w.Number(QString::fromLatin1("FIB_MAGGainX_K"), GetMagGainXK());
    w.Number(QString::fromLatin1("FIB_MAGGainY_K"), GetMagGainYK());
    w.Number(QString::fromLatin1("FIB_MAGRatioX_K"), GetMagRatioXK());
    w.Number(QString::fromLatin1("FIB_MAGRatioY_K"), GetMagRatioYK());
    const int32_t axis[] = { GetAxisUpXK(), GetAxisUpYK(), GetAxisLoXK(), GetAxisLoYK() };
    for (int i = 0; i < 4; ++i)
        w.Integer(QString::fromLatin1(kAxisKeys[i]), axis[i]);
    // The coefficients are taken from WideView, not from the column. LoadFromFile does not read
    // these keys back.
    for (int i = 0; i < 8; ++i)
        w.Number(QString::fromLatin1(kDefKeys[i]), WideView.Def[i]);
    w.Number(QString::fromLatin1("FIB_FSX_K"), GetFieldSizeXK());
    w.Number(QString::fromLatin1("FIB_FSY_K"), GetFieldSizeYK());
    w.Number(QString::fromLatin1("FIB_Contrast"), GetContrast());
    w.Number(QString::fromLatin1("FIB_Brightness"), GetBrightness());
    w.Number(QString::fromLatin1("FIB_SCANROT_OFFSET"), ScanRotOffset);
    w.Save(name);
    // Set after Save, so an exception while writing leaves the previous name in place.
    FileName = name;
}

QString TFIBData::WideViewFileName()
{
    // The path is returned unresolved; the constructor passes it through ResolvePath before
    // testing that the file exists.
    return JoinPath(ColumnFolder(QStringLiteral("FIB")), fibdatafiles::kWideViewName);
}

// Used twice: as the starting value of WideView in the constructor, and key by key as fallbacks in
// LoadWideViewFile, so a file with some keys missing still gives a complete condition.
TFIBViewCondition TFIBData::WideViewDefaults()
{
    TFIBViewCondition v;
    v.MagGainX = v.MagGainY = 0.2;
    v.MagRatioX = v.MagRatioY = 0.0;
    v.AxisUpX = v.AxisUpY = v.AxisLoX = v.AxisLoY = 2048;
    // The four V coefficients default to 1 and the four C coefficients to 0.
    v.Def = { 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0 };
    v.FieldSizeX = v.FieldSizeY = 1.7;
    v.ScanRotOffset = 0.0;
    return v;
}

void TFIBData::LoadWideViewFile()
{
    using namespace fibdatafiles;
    const ColumnFileReader f(WideViewFileName(), kFIBDataFilesSection);
    const TFIBViewCondition d = WideViewDefaults();
    // Filled as a local so that an exception halfway through leaves WideView whole instead of half
    // replaced.
    TFIBViewCondition v;
    v.MagGainX = f.Number(QString::fromLatin1("FIB_MAGGainX_K"), d.MagGainX);
    v.MagGainY = f.Number(QString::fromLatin1("FIB_MAGGainY_K"), d.MagGainY);
    // Both ratios are read before the hardware is considered, so the same keys are read on each
    // column.
    const double ratioX = f.Number(QString::fromLatin1("FIB_MAGRatioX_K"), d.MagRatioX);
    const double ratioY = f.Number(QString::fromLatin1("FIB_MAGRatioY_K"), d.MagRatioY);
    // Only the IOS2 column with the beam-shift hardware has ratio factors.
    const bool ios2 = KyrCom && KyrCom->GetIos2Hardware() == 1;
    // No link counts as not IOS2. A ratio of 0.5 in the file thus gives 0.5 on an IOS2 column and
    // 0.0 on another column or without a link.
    v.MagRatioX = ios2 ? ratioX : 0.0;
    v.MagRatioY = ios2 ? ratioY : 0.0;
    v.AxisUpX = f.Integer(QString::fromLatin1(kAxisKeys[0]), d.AxisUpX);
    v.AxisUpY = f.Integer(QString::fromLatin1(kAxisKeys[1]), d.AxisUpY);
    v.AxisLoX = f.Integer(QString::fromLatin1(kAxisKeys[2]), d.AxisLoX);
    v.AxisLoY = f.Integer(QString::fromLatin1(kAxisKeys[3]), d.AxisLoY);
    for (int i = 0; i < 8; ++i)
        v.Def[i] = f.Number(QString::fromLatin1(kDefKeys[i]), d.Def[i]);
    v.FieldSizeX = f.Number(QString::fromLatin1("FIB_FSX_K"), d.FieldSizeX);
    v.FieldSizeY = f.Number(QString::fromLatin1("FIB_FSY_K"), d.FieldSizeY);
    v.ScanRotOffset = f.Number(QString::fromLatin1("FIB_SCANROT_OFFSET"), d.ScanRotOffset);
    WideView = v;
}

void TFIBData::SaveWideViewFile()
{
    using namespace fibdatafiles;
    const QString folder = ColumnFolder(QStringLiteral("FIB"));
    // mkpath also succeeds when the folder already exists, so this throws just when it cannot be
    // made available. It runs before the writer is filled, so a failure leaves an existing file
    // alone.
    if (!QDir().mkpath(ResolvePath(folder)))
        throw EColumnFileError(QStringLiteral("%1: the folder cannot be created.").arg(folder));
    ColumnFileWriter w(kFIBDataFilesSection);
    w.Header(ColumnFileAuthor(), Now(), Comment);
    // Written from memory without asking the column. Adjustments made while the wide view is on
    // reach WideView in LeaveWideView, so a save before that writes the earlier values.
    const TFIBViewCondition& v = WideView;
    w.Number(QString::fromLatin1("FIB_MAGGainX_K"), v.MagGainX);
    w.Number(QString::fromLatin1("FIB_MAGGainY_K"), v.MagGainY);
    w.Number(QString::fromLatin1("FIB_MAGRatioX_K"), v.MagRatioX);
    w.Number(QString::fromLatin1("FIB_MAGRatioY_K"), v.MagRatioY);
    w.Integer(QString::fromLatin1(kAxisKeys[0]), v.AxisUpX);
    w.Integer(QString::fromLatin1(kAxisKeys[1]), v.AxisUpY);
    w.Integer(QString::fromLatin1(kAxisKeys[2]), v.AxisLoX);
    w.Integer(QString::fromLatin1(kAxisKeys[3]), v.AxisLoY);
    for (int i = 0; i < 8; ++i)
        w.Number(QString::fromLatin1(kDefKeys[i]), v.Def[i]);
    w.Number(QString::fromLatin1("FIB_FSX_K"), v.FieldSizeX);
    w.Number(QString::fromLatin1("FIB_FSY_K"), v.FieldSizeY);
    w.Number(QString::fromLatin1("FIB_SCANROT_OFFSET"), v.ScanRotOffset);
    // FileName is left alone, because it names the last optics file and not this one.
    w.Save(WideViewFileName());
}
