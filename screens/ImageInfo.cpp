/*
 * Holds an image's metadata and carries it to and from one section of an ini file. LoadFromIni and
 * SaveToIni go through the same keys in the same order, so each field has its key name in both and
 * a default in the reader. The zoom ratio is part of the record and is stored with it, while
 * width, height and pitch are kept at zoom 1 and divided by the ratio when asked for.
 */
#include "screens/ImageInfo.h"

#include <cmath>

#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"

TImageInfo::TImageInfo(QObject*) { }

void TImageInfo::ZoomBy(double factor)
{
    // From 1.5, a factor of 2 gives 3.0, while a factor of 0.5 would give 0.75 and ends at 1.0.
    const double z = ZoomRatio * factor;
    // "not below 1.0" written so that a NaN product also falls back to 1.0.
    ZoomRatio = (z >= 1.0) ? z : 1.0;
}

void TImageInfo::CopyFrom(const TImageInfo& source)
{
    *this = source;
}

namespace
{

const QString kSec = QString::fromLatin1(TImageInfo::kSection);

// Keeps the lowest eight bits: 260 becomes 4 and -1 becomes 255. The result is not checked against
// the codes the field knows.
uint8_t LowByte(int v)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu);
}

} // namespace

void TImageInfo::LoadFromIni(const QString& fileName)
{
    const IniFile ini(fileName);
    auto str = [&](const char* key, const QString& def) { return ini.ReadString(kSec, QString::fromLatin1(key), def); };
    auto integer = [&](const char* key, int def) { return ini.ReadInteger(kSec, QString::fromLatin1(key), def); };
    // Floats are read as text and converted strictly: a value that is not a
    // number is an error, not a silent default.
    auto flt = [&](const char* key, const char* def) {
        return StrToFloat(ini.ReadString(kSec, QString::fromLatin1(key), QString::fromLatin1(def)));
    };

    // The defaults equal the initial values in the class, so keys missing from the file end up as
    // in a new record, whatever the object held before. Change both together.
    Title = str("TITLE", QStringLiteral("Non Title"));
    UserName = str("USERNAME", QStringLiteral("Unknown User"));
    Memo = str("MEMO", QString());
    DateTime = str("DATETIME", QStringLiteral("Non Date/Time"));
    Acc = flt("ACC", "0.0");
    ApNo = integer("APNO", 0);
    BeamSrc = LowByte(integer("BEAMSRC", 0));
    DetectSrc = LowByte(integer("DETECTSRC", 1));
    CL = flt("CL", "0.0");
    OL = flt("OL", "0.0");
    ProbeCur = flt("PROBECUR", "0.0");
    Width = flt("WIDTH", "2400.0");
    Height = flt("HEIGHT", "2400.0");
    PixelH = integer("PIXELH", 1000);
    PixelV = integer("PIXELV", 1000);
    Pitch = flt("PITCH", "2.4");
    TiltDirec = LowByte(integer("TILTDIREC", 0));
    PosiX = flt("POSIX", "0.0");
    PosiY = flt("POSIY", "0.0");
    PosiZ = flt("POSIZ", "0.0");
    PosiT = flt("POSIT", "0.0");
    PosiR = flt("POSIR", "0.0");
    ScanX = flt("SCANX", "0.0");
    ScanY = flt("SCANY", "0.0");
    ScanR = flt("SCANR", "0.0");
    DefectId = integer("DEFECTID", 0);
    ClassCode = integer("CLASSCODE", 0);
    CcdAngleH = flt("CCDANGLEH", "0.0");
    CcdAngleV = flt("CCDANGLEV", "0.0");
    CcdPitchX = flt("CCDPITCHX", "2.4");
    CcdPitchY = flt("CCDPITCHY", "2.4");
    ZoomRatio = flt("ZOOMRATIO", "1.0");
}

bool TImageInfo::SaveToIni(const QString& fileName) const
{
    // All keys in one write: a side-car is rewritten once, not once per key,
    // and a failed write leaves the previous one whole.
    std::vector<std::pair<QString, QString>> values;
    // One place for each of the 32 keys below. A new field needs a line here and one in
    // LoadFromIni under the same key, or it is lost between saving and loading.
    values.reserve(32);
    auto str = [&](const char* key, const QString& v) { values.emplace_back(QString::fromLatin1(key), v); };
    // The byte fields widen to int in the call, so they are written as digits, not as characters.
    auto integer = [&](const char* key, int v) { str(key, QString::number(v)); };
    auto flt = [&](const char* key, double v) { str(key, FloatToStr(v)); };

    str("TITLE", Title);
    str("USERNAME", UserName);
    str("MEMO", Memo);
    str("DATETIME", DateTime);
    flt("ACC", Acc);
    integer("APNO", ApNo);
    integer("BEAMSRC", BeamSrc);
    integer("DETECTSRC", DetectSrc);
    flt("CL", CL);
    flt("OL", OL);
    flt("PROBECUR", ProbeCur);
    flt("WIDTH", Width);
    flt("HEIGHT", Height);
    integer("PIXELH", PixelH);
    integer("PIXELV", PixelV);
    flt("PITCH", Pitch);
    integer("TILTDIREC", TiltDirec);
    flt("POSIX", PosiX);
    flt("POSIY", PosiY);
    flt("POSIZ", PosiZ);
    flt("POSIT", PosiT);
    flt("POSIR", PosiR);
    flt("SCANX", ScanX);
    flt("SCANY", ScanY);
    flt("SCANR", ScanR);
    integer("DEFECTID", DefectId);
    integer("CLASSCODE", ClassCode);
    flt("CCDANGLEH", CcdAngleH);
    flt("CCDANGLEV", CcdAngleV);
    flt("CCDPITCHX", CcdPitchX);
    flt("CCDPITCHY", CcdPitchY);
    flt("ZOOMRATIO", ZoomRatio);
    return IniFile(fileName).WriteStrings(kSec, values);
}
