#include "measure/engine/MeasureParams.h"

#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include "measure/engine/MeasureLog.h"
#include "measure/engine/ParamText.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

TMParam* MParam = nullptr;

namespace measureparams
{

const QString kImageParameter = QStringLiteral("ImageParameter");

} // namespace measureparams

TMParam::TMParam(const QString& fileName)
    : FileName(fileName)
{
}

TMParam::~TMParam() = default;

void TMParam::Load()
{
    if (!Ini)
        Ini = std::make_unique<IniFile>(FileName);
    IniFile& ini = *Ini;
    const QString& section = measureparams::kImageParameter;
    const auto text = [&](const char* key, const char* def) {
        return ParamReadSeeded(ini, section, QLatin1String(key), QLatin1String(def));
    };
    const auto real = [&](const char* key, const char* def) {
        return ParamPrefixFloat(text(key, def), { &ini, section, QLatin1String(key) });
    };
    const auto whole = [&](const char* key, const char* def) {
        return ParamPrefixInt(text(key, def), { &ini, section, QLatin1String(key) });
    };
    EdgeThreshold = real("edgeThreshold", "0");
    ProjWidth = whole("projWidth", "10");
    ProjHeight = whole("projHeight", "50");
    ProjStep = whole("projStep", "3");
    FilterFreq = real("filterFreq", "0.1");
    PixelSize = real("pixelSize", "1");
    ImageFile = text("imageFile", "sokucho.tif");
    RejectDistance = whole("rejectDistance", "5");
    EdgeDetectType = whole("EdgeDetectType", "1");
    SlopeRegion = whole("SlopeRegion", "21");
    FittingLevelLow = real("FittingLevelLow", "30");
    FittingLevelHigh = real("FittingLevelHigh", "80");
    EdgeDetectLevel = real("EdgeDetectLevel", "50");
    ApproximateArea = real("ApproximateArea", "3");
    PeakRecognizeCount = whole("PeakRecognizeCount", "3");
    EdgeThresholdAutoLevel = real("EdgeThresholdAutoLevel", "40");
    PeakDeviationCoefficient = real("PeakDeviationCoefficient", "1");
}

TMLineInfo::TMLineInfo(const QString& fileName)
    : FileName(fileName)
    , LineList(std::make_unique<TStdSegmentList>())
{
}

TMLineInfo::~TMLineInfo() = default;

void TMLineInfo::Load()
{
    LineList = std::make_unique<TStdSegmentList>();
    IniFile ini(FileName);
    const QString section = QStringLiteral("LineInfo");
    const QString key = QStringLiteral("Number");
    const QString text = ParamReadSeeded(ini, section, key, QStringLiteral("0"));
    const int32_t number = ParamPrefixInt(text, { &ini, section, key });
    // A count without digits reads as 2147483647: no true count, so the file
    // is refused rather than read for ever.
    if (number > kMaxLines)
        throw EConvertError(QStringLiteral("%1: the line count %2 is above %3; the file is refused")
                                .arg(ini.FileName(), text)
                                .arg(kMaxLines));
    for (int n = 0; n < number; ++n) {
        auto line = std::make_unique<TStdSegment>();
        line->LoadSettings(ini, n);
        line->LoadPoints(ini, n);
        LineList->AddUnique(std::move(line));
    }
}

bool TMLineInfo::Save()
{
    // The set is written whole into a file beside the old one and renamed
    // over it, so a failed save leaves the lines saved before.
    const QFileInfo target(ResolvePath(MapWindowsPath(FileName)));
    const QString staging = target.absoluteFilePath() + QStringLiteral(".saving");
    QFile::remove(staging);
    bool written = false;
    {
        IniFile ini(staging);
        written
            = ini.WriteString(QStringLiteral("LineInfo"), QStringLiteral("Number"), QString::number(LineList->Count()));
        for (int n = 0; written && n < LineList->Count(); ++n) {
            const TStdSegment* line = LineList->Items(n);
            written = line->SaveSettings(ini, n) && line->SavePoints(ini, n);
        }
    }
    QFile::remove(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".saving.lock"));
    if (!written
        || std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
            != 0) {
        qCWarning(lcMeasure) << "line set not saved:" << target.absoluteFilePath();
        QFile::remove(staging);
        return false;
    }
    return true;
}
