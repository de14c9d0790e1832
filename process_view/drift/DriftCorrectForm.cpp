/*
 * Sets up the drift-correction window and moves its stored data between files and members: the
 * parameter record, the drift reference and the contrast data. The constructor creates the step
 * timer stopped, then builds the controls and reads the contrast and line data. Parameters are
 * read into a copy and handed over through SetParameters, so the record changes as a whole and a
 * visible window is refreshed. The reference passes through TDriftState in both directions, and
 * FRefExists tells whether one is held. An empty file name selects a default file for the
 * parameters and the contrast data; the reference has no such default.
 */
#include "process_view/drift/DriftCorrectForm.h"

#include <QDir>

#include "foundation/config/KyrSysInfo.h"
#include "measure/MeasureLineControl.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "screens/manager/ScreenManager.h"
#include "processing/ProcIni.h"

TFormDriftCorrect* FormDriftCorrect = nullptr;

TFormDriftCorrect::TFormDriftCorrect(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormDriftCorrect"));
    setWindowTitle(QStringLiteral("Drift Correct"));
    Timer_DriftCorrect = new TTimer(this);
    Timer_DriftCorrect->setObjectName(QStringLiteral("Timer_DriftCorrect"));
    Timer_DriftCorrect->setInterval(100);
    // The timer is created stopped. Its handler advances the sequence one step a tick, so nothing
    // runs until a step is set and the timer is enabled.
    Timer_DriftCorrect->setEnabled(false);
    Timer_DriftCorrect->OnTimer = [this] { Timer_DriftCorrectTimer(); };
    buildWindow();
    SetTag(Timer_DriftCorrect, 0);
    FRefLeft = FRefTop = 350;
    LoadAcbData();
    FContrastWait = 500;
    // -1 stands for no recorded magnification; startMeasurement then accepts whatever
    // magnification the view has.
    FRefMagIndex = -1;
    FRetryCount = 0;
    // Without a screen manager the 12-bit board's 4 steps a pixel are assumed; SetDacStepX and
    // step 1 of the spot sequence replace the value later.
    FRefPixelStep = ScreenManager ? ScreenManager->DacStepX : 4;
    if (KyrSysInfo)
        QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\Temp")));
    LoadLineData(true);
}

TFormDriftCorrect::~TFormDriftCorrect() = default;

namespace driftcorrectform
{
// An empty name selects the common file under the home path. While KyrSysInfo is null the path is
// only a backslash and the file name.
QString ParameterFile(const QString& fileName)
{
    if (!fileName.isEmpty())
        return fileName;
    return (KyrSysInfo ? KyrSysInfo->GetHomePath() : QString()) + QStringLiteral("\\ProcessView.Ini");
}
} // namespace driftcorrectform

// Every read goes into a copy of the record, and only the last line hands it over, so a read that
// throws partway cannot leave Param half changed. Starting from the current record also carries
// over LineLeft, LineTop, LineRight and LineBottom, which have no keys in the file.
void TFormDriftCorrect::LoadParameters(const QString& fileName)
{
    const IniFile ini(driftcorrectform::ParameterFile(fileName));
    const ProcIniReader in(ini);
    const QString s = QStringLiteral("DRIFT_CORRECT");
    TDriftParam p = Param;
    p.SpotBeam = in.Integer(s, QStringLiteral("SPOTBEAM"), 10);
    // The fallbacks are not all equal to the record's initial values: SpotSize starts as 6 in
    // TDriftParam but becomes 1 when its key is absent. Changing one place does not change the
    // other.
    p.SpotSize = in.Integer(s, QStringLiteral("SPOTSIZE"), 1);
    p.RefDwell = in.Number(s, QStringLiteral("REFDWELL"), QStringLiteral("32.0"));
    p.CalcSize = in.Integer(s, QStringLiteral("CALCSIZE"), 80);
    p.AutoContrast = in.Boolean(s, QStringLiteral("AUTOCONTRAST"), true);
    p.ThreshRatio = in.Number(s, QStringLiteral("THRESHRATIO"), QStringLiteral("50.0"));
    p.MaxDiffUm = in.Number(s, QStringLiteral("MAXDIFFUM"), QStringLiteral("0.1"));
    p.MaxDiffDot = in.Number(s, QStringLiteral("MAXDIFFDOT"), QStringLiteral("5.0"));
    p.AcbTarget = in.Integer(s, QStringLiteral("ACBTARGET"), 100);
    p.ExpReduceFilter = in.Boolean(s, QStringLiteral("EXP_REDUCE_FILTER"), true);
    p.LineBeamTime = in.Integer(s, QStringLiteral("LINEBEAMTIME"), 15);
    p.LineHeight = in.Integer(s, QStringLiteral("LINEHEIGHT"), 1);
    p.LineExpand = in.Integer(s, QStringLiteral("LINEEXPAND"), 10);
    p.LineMaxAngle = in.Number(s, QStringLiteral("LINEMAXANGLE"), QStringLiteral("5.0"));
    p.LineMaxDiff = in.Number(s, QStringLiteral("LINEMAXDIFF"), QStringLiteral("20.0"));
    p.TiltStep = in.Integer(s, QStringLiteral("TILTSTEP"), 10);
    p.UseChangeBeam = in.Boolean(s, QStringLiteral("UseChangeBeam"), false);
    p.ChangeLimitCurrent = in.Number(s, QStringLiteral("ChangeLimitCurrent"), QStringLiteral("3000.0"));
    p.SubScanCondButton = static_cast<uint8_t>(in.Integer(s, QStringLiteral("SubScanCondButton"), 1));
    SetParameters(p);
}

// FormShow is called by hand on a visible window so that its edits follow the new record; a hidden
// window is not refreshed here.
void TFormDriftCorrect::SetParameters(const TDriftParam& p)
{
    Param = p;
    if (isVisible())
        FormShow(this);
}

void TFormDriftCorrect::SetDacStepX(int32_t value)
{
    dacStepX_ = value;
    // The reference picture steps one image pixel a point. A reference made
    // after a processing area enters the step machine past the step that
    // takes the board's step: the window is made before the main window
    // chooses the board, and would scan a picture a sixteenth the size.
    FRefPixelStep = value;
}

// The keys are collected in the writer first and reach the file in the final WriteTo. Names and
// types must stay in step with LoadParameters, because a key renamed on one side only would load
// as its default. The line rectangle is left out here as well.
void TFormDriftCorrect::SaveParameters(const QString& fileName)
{
    const TDriftParam& p = Param;
    ProcIniWriter out;
    out.Section(QStringLiteral("DRIFT_CORRECT"));
    out.Integer(QStringLiteral("SPOTBEAM"), p.SpotBeam);
    out.Integer(QStringLiteral("SPOTSIZE"), p.SpotSize);
    out.Number(QStringLiteral("REFDWELL"), p.RefDwell);
    out.Integer(QStringLiteral("CALCSIZE"), p.CalcSize);
    out.Boolean(QStringLiteral("AUTOCONTRAST"), p.AutoContrast);
    out.Number(QStringLiteral("THRESHRATIO"), p.ThreshRatio);
    out.Number(QStringLiteral("MAXDIFFUM"), p.MaxDiffUm);
    out.Number(QStringLiteral("MAXDIFFDOT"), p.MaxDiffDot);
    out.Integer(QStringLiteral("ACBTARGET"), p.AcbTarget);
    out.Boolean(QStringLiteral("EXP_REDUCE_FILTER"), p.ExpReduceFilter);
    out.Integer(QStringLiteral("LINEBEAMTIME"), p.LineBeamTime);
    out.Integer(QStringLiteral("LINEHEIGHT"), p.LineHeight);
    out.Integer(QStringLiteral("LINEEXPAND"), p.LineExpand);
    out.Number(QStringLiteral("LINEMAXANGLE"), p.LineMaxAngle);
    out.Number(QStringLiteral("LINEMAXDIFF"), p.LineMaxDiff);
    out.Integer(QStringLiteral("TILTSTEP"), p.TiltStep);
    out.Boolean(QStringLiteral("UseChangeBeam"), p.UseChangeBeam);
    out.Number(QStringLiteral("ChangeLimitCurrent"), p.ChangeLimitCurrent);
    out.Integer(QStringLiteral("SubScanCondButton"), p.SubScanCondButton);
    IniFile ini(driftcorrectform::ParameterFile(fileName));
    out.WriteTo(ini);
}

void TFormDriftCorrect::GetDriftState(TDriftState& state) const
{
    // The list follows the member order of TDriftState. A member moved there must be moved here
    // too, since neighbouring doubles would swap without a compile error.
    state = { FBestRatio, FCenterX, FCenterY, FOriginX, FOriginY, FSavedContrast, FLineWide };
}

// The centre goes through its setters because they hold the reference window inside the image, so
// a centre near the border may end up changed. Taking a state over also declares that a reference
// exists.
void TFormDriftCorrect::SetDriftState(const TDriftState& state)
{
    FBestRatio = state.BestRatio;
    SetCenterX(state.CenterX);
    SetCenterY(state.CenterY);
    FOriginX = state.OriginX;
    FOriginY = state.OriginY;
    FLineWide = state.LineWide;
    FRefExists = true;
}

void TFormDriftCorrect::SaveDriftStatus(const QString& fileName)
{
    TDriftState st;
    GetDriftState(st);
    ProcIniWriter out;
    out.Section(QStringLiteral("DRIFT_STATUS"));
    out.Number(QStringLiteral("BESTRATIO"), st.BestRatio);
    out.Integer(QStringLiteral("CENTERX"), st.CenterX);
    out.Integer(QStringLiteral("CENTERY"), st.CenterY);
    out.Number(QStringLiteral("ORIGINX"), st.OriginX);
    out.Number(QStringLiteral("ORIGINY"), st.OriginY);
    out.Number(QStringLiteral("CONTRAST"), st.SavedContrast);
    out.Number(QStringLiteral("LINEWIDE"), st.LineWide);
    IniFile ini(fileName);
    out.WriteTo(ini);
}

void TFormDriftCorrect::LoadDriftStatus(const QString& fileName)
{
    const IniFile ini(fileName);
    const ProcIniReader in(ini);
    const QString s = QStringLiteral("DRIFT_STATUS");
    // A file that holds no reference must not make one up: corrections
    // would then run against a mark that was never made.
    if (!ini.SectionExists(s)) {
        // Only the flag is cleared. The centre, origin and ratio keep their earlier values, so
        // FRefExists has to be tested before they are relied on.
        FRefExists = false;
        return;
    }
    // From here the section's presence alone counts as a reference; single missing keys are filled
    // with the defaults below.
    TDriftState st;
    st.BestRatio = in.Number(s, QStringLiteral("BESTRATIO"), QStringLiteral("5.0"));
    st.CenterX = in.Integer(s, QStringLiteral("CENTERX"), 0);
    st.CenterY = in.Integer(s, QStringLiteral("CENTERY"), 0);
    st.OriginX = in.Number(s, QStringLiteral("ORIGINX"), QStringLiteral("0.0"));
    st.OriginY = in.Number(s, QStringLiteral("ORIGINY"), QStringLiteral("0.0"));
    st.SavedContrast = in.Number(s, QStringLiteral("CONTRAST"), QStringLiteral("5.0"));
    st.LineWide = in.Number(s, QStringLiteral("LINEWIDE"), QStringLiteral("0.0"));
    SetDriftState(st);
}

namespace driftcorrectform
{
// The drift correction's contrast data: the brightness factors (a name and a
// value, both numbers, a line each), the contrast step of each grey-level
// error, and the judging points of the ACB score.
const settings::File kAcbDataFile {
    "KYRACBData.INI",
    "TFormDriftCorrect",
    true,
    {
        { "BrightnessAdjust", "*", settings::Type::Float, "0.0", settings::kAnyNumber.min, settings::kAnyNumber.max,
            "", false, "" },
        { "ContrastTable", "0", settings::Type::Float, "0.0", settings::kAnyNumber.min, settings::kAnyNumber.max, "",
            true, "" },
        // The keys "-255" to "255"; a missing one takes its neighbour's
        // value toward "0".
        { "ContrastTable", "*", settings::Type::Float, "0.0", settings::kAnyNumber.min, settings::kAnyNumber.max, "",
            false, "" },
        { "DRIFT PARAMETER", "VeryGoodPoint", settings::Type::Integer, "80", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "", true, "" },
        { "DRIFT PARAMETER", "GoodPoint", settings::Type::Integer, "70", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "", true, "" },
        { "DRIFT PARAMETER", "Slowly K", settings::Type::Float, "0.5", settings::kAnyNumber.min,
            settings::kAnyNumber.max, "", true, "" },
    },
};
// Must stay below kAcbDataFile: objects at namespace scope in one source file are initialised in
// the order of their definition.
const settings::Declare kDeclareAcbDataFile(kAcbDataFile);

// Spaces around the number are allowed. On failure value is not written, so the caller's previous
// content stays.
bool numberOf(const QString& text, float& value)
{
    double v = 0.0;
    if (!TryStrToFloat(text.trimmed(), v))
        return false;
    value = static_cast<float>(v);
    return true;
}
} // namespace driftcorrectform

// A problem does not stop the load: the remaining parts are still read, and one dialog at the end
// shows the last remark noted. FContrastTable is laid out for ContrastStep, which looks up an
// error at index error + 255, so errors -255 to 255 fill its 511 places.
void TFormDriftCorrect::LoadAcbData(const QString& fileName)
{
    const QString file = fileName.isEmpty()
        ? (KyrSysInfo ? KyrSysInfo->GetHomePath() : QString()) + QStringLiteral("\\KYRACBData.INI")
        : fileName;
    // A missing file reads as empty: its section is reported short, as a
    // damaged file is, and the contrast is never stepped (every factor 0).
    const IniFile ini(file);
    QString detail;
    // A separate flag is kept because an empty detail text could not tell a noted problem from
    // none.
    bool noted = false;
    const auto note = [&detail, &noted](const QString& d) {
        detail = d;
        noted = true;
    };
    using driftcorrectform::kAcbDataFile;
    // A value the declaration refuses is noted with the text the file holds.
    const auto read = [&ini, &note](const QString& section, const QString& key) {
        const SettingValue v = ReadSetting(ini, kAcbDataFile, section, key);
        if (v.refused)
            note(ReadFloatChecked(ini, section, key).text);
        return v;
    };
    const QString adjust = QStringLiteral("BrightnessAdjust");
    QStringList names = ini.ReadSection(adjust);
    if (names.isEmpty())
        note(QStringLiteral("No Enough [BrightnessAdust] Section"));
    if (names.size() > 100) {
        note(QStringLiteral("No more [BrightnessAdust] Section"));
        // The brightness and factor arrays have 100 places each; without the cut a longer section
        // would be written past their end.
        names = names.mid(0, 100);
    }
    FAdjustCount = static_cast<int32_t>(names.size());
    for (int i = 0; i < names.size(); ++i) {
        const auto u = static_cast<size_t>(i);
        if (!driftcorrectform::numberOf(names[i], FAdjustBrightness[u]))
            note(names[i]);
        FAdjustFactor[u] = static_cast<float>(read(adjust, names[i]).number);
    }
    const QString table = QStringLiteral("ContrastTable");
    const SettingValue zero = read(table, QStringLiteral("0"));
    // Index 255 is error 0. It has to be filled first because both walks below start from it.
    FContrastTable[255] = static_cast<float>(zero.number);
    // A missing key takes its neighbour toward 0; one refused, too.
    for (const int dir : { 1, -1 }) {
        // Each direction restarts from the value of error 0. With 0 = 0, 1 = 0.2, 2 missing and 3
        // = 0.5, the upward walk leaves 0, 0.2, 0.2 and 0.5 at indexes 255 to 258. The downward
        // walk ends at index 0 for error -255.
        float previous = FContrastTable[255];
        for (int i = dir; std::abs(i) <= 255; i += dir) {
            const SettingValue v = read(table, QString::number(i));
            const float value = v.present && !v.refused ? static_cast<float>(v.number) : previous;
            FContrastTable[static_cast<size_t>(i + 255)] = value;
            previous = value;
        }
    }
    const QString dp = QStringLiteral("DRIFT PARAMETER");
    // The points take their defaults without a note, as the dialog names
    // only what the contrast steps lost.
    FVeryGoodPoint = ReadIntegerSetting(ini, kAcbDataFile, dp, QStringLiteral("VeryGoodPoint"));
    FGoodPoint = ReadIntegerSetting(ini, kAcbDataFile, dp, QStringLiteral("GoodPoint"));
    FSlowlyK = static_cast<float>(read(dp, QStringLiteral("Slowly K")).number);
    // Asked last, when the members are already filled, so the dialog delays only the return.
    if (noted)
        (void)MessageDlg(QStringLiteral("ACBData.INI is corrupt.\"") + detail + QStringLiteral("\""),
            TMsgDlgType::mtError, mbOK);
}
