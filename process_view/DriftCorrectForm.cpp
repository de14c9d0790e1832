/*
 * Holds the drift correction settings and fills them from an ini file. Loading reads the
 * DRIFT_CORRECT section key by key, with a default for each, into a copy of the current settings,
 * and puts the copy in place at the end.
 */
#include "process_view/DriftCorrectForm.h"

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "processing/ProcIni.h"

// Starts as null and is not set by the constructor, so whoever creates the form must assign it.
TFormDriftCorrect* FormDriftCorrect = nullptr;

TFormDriftCorrect::TFormDriftCorrect(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormDriftCorrect"));
    setWindowTitle(QStringLiteral("Drift Correct"));
}

void TFormDriftCorrect::LoadParameters(const QString& fileName)
{
    QString file = fileName;
    // An empty name means ProcessView.Ini in the home path. Without a KyrSysInfo object the path
    // part is empty and only the backslash and file name remain.
    if (file.isEmpty())
        file = (KyrSysInfo ? KyrSysInfo->GetHomePath() : QString()) + QStringLiteral("\\ProcessView.Ini");
    const IniFile ini(file);
    const ProcIniReader in(ini);
    const QString s = QStringLiteral("DRIFT_CORRECT");
    // Starting from the present settings keeps the value of any field that is not read below. As
    // Param is only assigned after the last key, an exception on the way leaves the old settings
    // whole.
    TDriftParam p = Param;
    p.SpotBeam = in.Integer(s, QStringLiteral("SPOTBEAM"), 10);
    p.SpotSize = in.Integer(s, QStringLiteral("SPOTSIZE"), 1);
    // Defaults of the fractional settings are handed over as text, so "32.0" here stands where an
    // integer setting has a plain number.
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
    Param = p;
}

void TFormDriftCorrect::SetDacStepX(int32_t value)
{
    if (value != dacStepX_)
        dacStepX_ = value;
}
