/*
 * Reads the engine's image parameters and a stored line set from ini files, and writes the line
 * set back. The parameter keys stand once in a table with their defaults; loading asks for a key
 * through that table and turns its text into a number with the prefix parsers. The line set is a
 * count followed by that many numbered lines, and saving writes the same layout through a staging
 * file. Number text that is refused raises EConvertError out of either load.
 */
#include "measure/engine/MeasureParams.h"

#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include "measure/engine/MeasureLog.h"
#include "measure/engine/ParamText.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"

TMParam* MParam = nullptr;

namespace measureparams
{

const QString kImageParameter = QStringLiteral("ImageParameter");

constexpr settings::Key ImageKey(const char* key, const char* def)
{
    return { "ImageParameter", key, settings::Type::Text, def };
}

// The engine's image parameters. Each is kept as text and read by its
// leading number ("12.5 mm" is 12.5; an empty whole number is 2147483647),
// so the declaration takes any text; a missing key is written with its
// default.
const settings::File kMparaFile {
    "Mpara.ini",
    "TMParam",
    false,
    {
        ImageKey("edgeThreshold", "0"),
        ImageKey("projWidth", "10"),
        ImageKey("projHeight", "50"),
        ImageKey("projStep", "3"),
        ImageKey("filterFreq", "0.1"),
        ImageKey("pixelSize", "1"),
        ImageKey("imageFile", "sokucho.tif"),
        ImageKey("rejectDistance", "5"),
        ImageKey("EdgeDetectType", "1"),
        ImageKey("SlopeRegion", "21"),
        ImageKey("FittingLevelLow", "30"),
        ImageKey("FittingLevelHigh", "80"),
        ImageKey("EdgeDetectLevel", "50"),
        ImageKey("ApproximateArea", "3"),
        ImageKey("PeakRecognizeCount", "3"),
        ImageKey("EdgeThresholdAutoLevel", "40"),
        ImageKey("PeakDeviationCoefficient", "1"),
    },
};
// Must stay below kMparaFile: objects in one source file are initialised in the order written, so
// placed higher it would be given a table not yet constructed.
const settings::Declare kDeclareMparaFile(kMparaFile);

} // namespace measureparams

TMParam::TMParam(const QString& fileName)
    : FileName(fileName)
{
}

// Defaulted here rather than in the header, where IniFile is only declared: the unique_ptr needs
// the complete type to delete it.
TMParam::~TMParam() = default;

void TMParam::Load()
{
    // The file object is made on the first load and kept for later ones, so changing FileName
    // after that has no effect on what is read.
    if (!Ini)
        Ini = std::make_unique<IniFile>(FileName);
    IniFile& ini = *Ini;
    const QString& section = measureparams::kImageParameter;
    // A key asked for here needs its row in kMparaFile, since the default comes from there.
    const auto text = [&](const char* key) {
        return ReadSettingWriteDefault(ini, measureparams::kMparaFile, section, QLatin1String(key)).text;
    };
    const auto real = [&](const char* key) {
        return ParamPrefixFloat(text(key), { &ini, section, QLatin1String(key) });
    };
    const auto whole = [&](const char* key) {
        return ParamPrefixInt(text(key), { &ini, section, QLatin1String(key) });
    };
    // Members are set one by one, so a refused key leaves a mix: with a bad projStep,
    // EdgeThreshold, ProjWidth and ProjHeight are new while ProjStep and those after it keep their
    // former values.
    EdgeThreshold = real("edgeThreshold");
    ProjWidth = whole("projWidth");
    ProjHeight = whole("projHeight");
    ProjStep = whole("projStep");
    FilterFreq = real("filterFreq");
    PixelSize = real("pixelSize");
    ImageFile = text("imageFile");
    RejectDistance = whole("rejectDistance");
    EdgeDetectType = whole("EdgeDetectType");
    SlopeRegion = whole("SlopeRegion");
    FittingLevelLow = real("FittingLevelLow");
    FittingLevelHigh = real("FittingLevelHigh");
    EdgeDetectLevel = real("EdgeDetectLevel");
    ApproximateArea = real("ApproximateArea");
    PeakRecognizeCount = whole("PeakRecognizeCount");
    EdgeThresholdAutoLevel = real("EdgeThresholdAutoLevel");
    PeakDeviationCoefficient = real("PeakDeviationCoefficient");
}

TMLineInfo::TMLineInfo(const QString& fileName)
    : FileName(fileName)
    , LineList(std::make_unique<TStdSegmentList>())
{
}

TMLineInfo::~TMLineInfo() = default;

void TMLineInfo::Load()
{
    // The former list is destroyed before the file is opened, so a pointer to it taken earlier is
    // dead even when this load fails.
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
    // A zero or negative count skips the loop and leaves the list empty. A line joins the list
    // only after both its settings and its points are read, so an exception part-way adds no
    // half-read line.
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
    // The staging file sits in the target's own folder because a rename can replace a file only
    // within one file system.
    const QString staging = target.absoluteFilePath() + QStringLiteral(".saving");
    // A leftover from an interrupted save is removed first, so that its entries can't mix with the
    // new ones.
    QFile::remove(staging);
    bool written = false;
    {
        // The inner block destroys the IniFile before the rename, so the object no longer exists
        // when its file is moved.
        IniFile ini(staging);
        written
            = ini.WriteString(QStringLiteral("LineInfo"), QStringLiteral("Number"), QString::number(LineList->Count()));
        // The first failed write ends the loop, and the result then keeps the rename from running.
        for (int n = 0; written && n < LineList->Count(); ++n) {
            const TStdSegment* line = LineList->Items(n);
            written = line->SaveSettings(ini, n) && line->SavePoints(ini, n);
        }
    }
    // For a target "LineInfo.ini" this is ".LineInfo.ini.saving.lock", removed whether or not the
    // writing worked.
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
