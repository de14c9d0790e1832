// The automatic-execution page: the automatic-processing parameters of
// "AutoProcPara.ini" shown in their controls, each change written back at
// once through the parameters' setters.

#include <functional>

#include <QLoggingCategory>

#include "autoproc/window/AutoProcPara.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageZSettings.h"

// Keeps the automatic-execution page, the stored parameters and the shared stage Z settings in
// step. Tables tie each control's name to a getter and a setter of TAutoProcPara;
// CreateAutoExecControls builds the page from them and ShowAutoProcParameters fills it from them.
// The query methods prefer what the page shows and fall back on the stored value. The base height
// has its own ini file and reaches the shared settings through its edit. The controls must exist
// before AttachStageZSettings runs, because it finds them by name and takes its starting values
// from them.
Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace mainteautoexec
{
// One parameter: its control, how it is shown and how a change is stored.
struct FloatParam {
    // Becomes the widget's object name, by which ControlAs finds it again. The query methods
    // further down repeat these names as literals, so a rename has to be made in both places.
    const char* control;
    const char* caption;
    // A printf format that must take exactly one double, since it is passed to asprintf together
    // with the getter's result.
    const char* format;
    double (TAutoProcPara::*get)() const;
    // A false result means the value was not stored; the page then logs it and shows the stored
    // values again.
    bool (TAutoProcPara::*set)(double);
};
struct BoolParam {
    const char* control;
    const char* caption;
    bool (TAutoProcPara::*get)() const;
    bool (TAutoProcPara::*set)(bool);
};
struct IntParam {
    const char* control;
    const char* caption;
    int (TAutoProcPara::*get)() const;
    bool (TAutoProcPara::*set)(int);
};

// The order of the entries is the order of the rows on the page. The handlers keep references to
// single entries for as long as the controls live, so the tables must stay static and not become
// locals.
const FloatParam kFloats[] = {
    { "Edit_BrightnessValue", "Brightness Value", "%5.1f", &TAutoProcPara::GetBrightnessValue,
        &TAutoProcPara::SetBrightnessValue },
    { "Edit_AcbTargetValue", "ACB Target Value", "%5.1f", &TAutoProcPara::GetAcbTargetValue,
        &TAutoProcPara::SetAcbTargetValue },
    { "Edit_AcbEvaluationScore", "ACB Evaluation Score", "%5.1f", &TAutoProcPara::GetAcbEvaluationScore,
        &TAutoProcPara::SetAcbEvaluationScore },
    { "Edit_MatchingEvaluationScore", "Matching Evaluation Score", "%5.1f",
        &TAutoProcPara::GetMatchingEvaluationScore, &TAutoProcPara::SetMatchingEvaluationScore },
    { "Edit_SlantOffsetValue", "Slant Offset Value", "%7.3f", &TAutoProcPara::GetSlantOffsetValue,
        &TAutoProcPara::SetSlantOffsetValue },
    { "Edit_AcbTargetSIM", "ACB Target SIM", "%5.1f", &TAutoProcPara::GetAcbTargetSIM,
        &TAutoProcPara::SetAcbTargetSIM },
    { "Edit_AcbTargetSEM", "ACB Target SEM", "%5.1f", &TAutoProcPara::GetAcbTargetSEM,
        &TAutoProcPara::SetAcbTargetSEM },
    { "Edit_AdjustHeightLengthMax", "Adjust Height Length MAX", "%5.1f", &TAutoProcPara::GetAdjustHeightLengthMax,
        &TAutoProcPara::SetAdjustHeightLengthMax },
};
const BoolParam kBools[] = {
    { "CkBox_PreSmoothing", "Pre-Smoothing", &TAutoProcPara::GetPreSmoothing, &TAutoProcPara::SetPreSmoothing },
    { "CkBox_SkipError", "Skip Error", &TAutoProcPara::GetSkipError, &TAutoProcPara::SetSkipError },
    { "CkBox_MatchingRecovery", "Matching Recovery", &TAutoProcPara::GetMatchingRecovery,
        &TAutoProcPara::SetMatchingRecovery },
    { "CkBox_UseBaseHeight", "Use Base Height", &TAutoProcPara::GetUseBaseHeight, &TAutoProcPara::SetUseBaseHeight },
    { "CkBox_UseBaseBrightness", "Use Base Brightness", &TAutoProcPara::GetUseBaseBrightness,
        &TAutoProcPara::SetUseBaseBrightness },
    { "CkBox_RelativeMoving", "Relative Moving", &TAutoProcPara::GetRelativeMoving,
        &TAutoProcPara::SetRelativeMoving },
    { "CkBox_OnTimeCtrl", "On-time Ctrl", &TAutoProcPara::GetOnTimeCtrl, &TAutoProcPara::SetOnTimeCtrl },
    { "CkBox_UseSlantOffsetForAll", "Use Slant Offset for All", &TAutoProcPara::GetUseSlantOffsetForAll,
        &TAutoProcPara::SetUseSlantOffsetForAll },
    { "CkBox_NotUseSlantOffsetForAll", "Not Use Slant Offset for All", &TAutoProcPara::GetNotUseSlantOffsetForAll,
        &TAutoProcPara::SetNotUseSlantOffsetForAll },
    { "CkBox_FollowWaferInfo", "Follow Setting of Wafer Info.", &TAutoProcPara::GetFollowWaferInfo,
        &TAutoProcPara::SetFollowWaferInfo },
    { "CkBox_MultiPointRelay", "Multi Point Relay", &TAutoProcPara::GetMultiPointRelay,
        &TAutoProcPara::SetMultiPointRelay },
};
const IntParam kInts[] = {
    { "Edit_ScanSpeedSIM", "Scan Speed SIM", &TAutoProcPara::GetScanSpeedSIM, &TAutoProcPara::SetScanSpeedSIM },
    { "Edit_ScanSpeedSEM", "Scan Speed SEM", &TAutoProcPara::GetScanSpeedSEM, &TAutoProcPara::SetScanSpeedSEM },
    { "Edit_FrameCountSIM", "Frame Count SIM", &TAutoProcPara::GetFrameCountSIM, &TAutoProcPara::SetFrameCountSIM },
    { "Edit_FrameCountSEM", "Frame Count SEM", &TAutoProcPara::GetFrameCountSEM, &TAutoProcPara::SetFrameCountSEM },
};
} // namespace mainteautoexec

// Lays out two columns with rows 32 pixels apart from 80 down: labels and edits on the left,
// checkboxes on the right. The eight float rows and four integer rows put the relay point row at
// 80 + 12 * 32 = 464. The values are not filled in here; ShowAutoProcParameters does that.
void TMainteForm::CreateAutoExecControls()
{
    using namespace mainteautoexec;
    if (!AutoProcPara)
        AutoProcPara = std::make_unique<TAutoProcPara>();
    QWidget* page = TabSheet_AutoExec;
    int top = 80;
    const auto label = [&](const char* caption) {
        auto* l = new TLabel(QLatin1String(caption), page);
        l->setGeometry(8, top, 280, 24);
    };
    // An edit stores its text when the focus leaves it; a text that is no
    // number is not stored and the page shows the file again.
    const auto edit = [&](const char* name, const char* caption, std::function<bool(const QString&)> store) {
        label(caption);
        auto* e = new TEdit(page);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(296, top, 110, 26);
        // The handler outlives this method, so it copies the edit's pointer, the caption and the
        // store function instead of referring to the locals.
        e->OnExit = [this, e, caption, store](QObject*) {
            if (!store(e->text().trimmed())) {
                qCWarning(lcMainte) << "the automatic-processing parameter was not saved:" << caption;
                // Refills every control of the page, not just the rejected edit.
                ShowAutoProcParameters();
            }
        };
        registerControl(e);
        top += 32;
    };
    for (const FloatParam& p : kFloats)
        edit(p.control, p.caption, [this, &p](const QString& text) {
            double v = 0.0;
            // The setter runs only when the text was parsed, so a bad entry never reaches the
            // parameters.
            return TryStrToCheckedFloat(text, v) && ((*AutoProcPara).*p.set)(v);
        });
    for (const IntParam& p : kInts)
        edit(p.control, p.caption, [this, &p](const QString& text) {
            bool ok = false;
            // Accepts whole numbers only: "12" is stored, while "12.5" or an empty text leaves ok
            // false and is rejected.
            const int v = text.toInt(&ok);
            return ok && ((*AutoProcPara).*p.set)(v);
        });
    // The text is passed on unparsed; whether it is acceptable is up to the setter alone.
    edit("Edit_RelayPointFov", "Relay Point FOV",
        [this](const QString& text) { return AutoProcPara->SetRelayPointFov(text); });
    top = 80;
    for (const BoolParam& p : kBools) {
        auto* c = new TCheckBox(QLatin1String(p.caption), page);
        c->setObjectName(QLatin1String(p.control));
        c->setGeometry(500, top, 400, 26);
        c->OnClick = [this, &p, c](QObject*) {
            // Stands before the loading check on purpose: the shared stage Z settings must learn
            // of the new state even when the page is only being filled, while writing to the
            // parameters is then skipped.
            if (p.get == &TAutoProcPara::GetUseBaseHeight)
                stagezsettings::SetUseBaseHeight(c->isChecked());
            if (loadingAutoExec_)
                return;
            if (!((*AutoProcPara).*p.set)(c->isChecked()))
                qCWarning(lcMainte) << "the automatic-processing parameter was not saved:" << p.caption;
        };
        registerControl(c);
        top += 32;
    }
}

void TMainteForm::ShowAutoProcParameters()
{
    using namespace mainteautoexec;
    if (!AutoProcPara)
        AutoProcPara = std::make_unique<TAutoProcPara>();
    // Setting a checkbox from code can run its OnClick. While this flag is set the handler does
    // not write the value back, so showing the parameters does not store them one by one. It must
    // be cleared again before the method ends, or later clicks would no longer be saved.
    loadingAutoExec_ = true;
    const TAutoProcPara& p = *AutoProcPara;
    for (const FloatParam& f : kFloats)
        if (auto* e = ControlAs<TEdit>(f.control))
            e->setText(QString::asprintf(f.format, (p.*f.get)()));
    for (const IntParam& i : kInts)
        if (auto* e = ControlAs<TEdit>(i.control))
            e->setText(QString::number((p.*i.get)()));
    if (auto* e = ControlAs<TEdit>("Edit_RelayPointFov"))
        e->setText(p.GetRelayPointFov());
    for (const BoolParam& b : kBools)
        if (auto* c = ControlAs<TCheckBox>(b.control))
            c->setChecked((p.*b.get)());
    loadingAutoExec_ = false;
    // Needed even though the checkbox handler reports the same value: a box that already had the
    // right state does not change, and there may be no box at all.
    stagezsettings::SetUseBaseHeight(IsUseBaseHeight());
}

namespace mainteautoexec
{
// A value of the page as it shows it; the stored value when the text is no number.
double shownFloat(const TMainteForm& w, const char* control, double (TAutoProcPara::*get)() const,
    const TAutoProcPara* para)
{
    // Serves both as the default for unreadable text and as the result when the control does not
    // exist; without parameters it is 0.
    const double stored = para ? (para->*get)() : 0.0;
    // Text still being edited counts at once, before leaving the edit has stored it.
    if (auto* e = w.ControlAs<TEdit>(control))
        return StrToCheckedFloatDef(e->text().trimmed(), stored);
    return stored;
}

bool shownBool(const TMainteForm& w, const char* control, bool (TAutoProcPara::*get)() const,
    const TAutoProcPara* para)
{
    // The box wins over the stored value, so a click counts even when saving it failed. With
    // neither box nor parameters the answer is false.
    if (auto* c = w.ControlAs<TCheckBox>(control))
        return c->isChecked();
    return para && (para->*get)();
}

int32_t greyLevel(double percent)
{
    // Maps 0 to 100 percent onto 0 to 255: 40 percent gives 40 * 255 / 100 = 102. Nothing is
    // clamped here, so 120 percent would give 306.
    return static_cast<int32_t>(Round(percent * 255.0 / 100.0));
}

// The base height the automatic execution's points may use, written
// "%7.3f" by the maintenance window.
const settings::File kBaseHeightFile {
    "BaseHeight.ini",
    "TMainteForm",
    false,
    {
        { "BASE_HEIGHT", "HeightValue", settings::Type::Float, "0.000", settings::kAnyNumber.min,
            settings::kAnyNumber.max, "mm" },
    },
};
const settings::Declare kDeclareBaseHeightFile(kBaseHeightFile);

QString baseHeightFile()
{
    const QString home = KyrHomeFolder();
    return JoinPath(home, QStringLiteral("BaseHeight.ini"));
}
} // namespace mainteautoexec

double TMainteForm::GetAcbAdmissionLevel() const
{
    return mainteautoexec::shownFloat(
        *this, "Edit_AcbEvaluationScore", &TAutoProcPara::GetAcbEvaluationScore, AutoProcPara.get());
}

int32_t TMainteForm::GetMatchingAdmissionLevel() const
{
    // The score may be typed with decimals but is handed out whole: 70.4 becomes 70. The ACB level
    // above keeps its decimals.
    return static_cast<int32_t>(Round(mainteautoexec::shownFloat(
        *this, "Edit_MatchingEvaluationScore", &TAutoProcPara::GetMatchingEvaluationScore, AutoProcPara.get())));
}

int32_t TMainteForm::GetAcbTarget() const
{
    return mainteautoexec::greyLevel(mainteautoexec::shownFloat(
        *this, "Edit_AcbTargetValue", &TAutoProcPara::GetAcbTargetValue, AutoProcPara.get()));
}

int32_t TMainteForm::GetRelayPointAcbTargetSIM() const
{
    return mainteautoexec::greyLevel(
        mainteautoexec::shownFloat(*this, "Edit_AcbTargetSIM", &TAutoProcPara::GetAcbTargetSIM, AutoProcPara.get()));
}

int32_t TMainteForm::GetRelayPointAcbTargetSEM() const
{
    return mainteautoexec::greyLevel(
        mainteautoexec::shownFloat(*this, "Edit_AcbTargetSEM", &TAutoProcPara::GetAcbTargetSEM, AutoProcPara.get()));
}

bool TMainteForm::IsSkipError() const
{
    return mainteautoexec::shownBool(*this, "CkBox_SkipError", &TAutoProcPara::GetSkipError, AutoProcPara.get());
}

bool TMainteForm::IsMatchingRecovery() const
{
    return mainteautoexec::shownBool(
        *this, "CkBox_MatchingRecovery", &TAutoProcPara::GetMatchingRecovery, AutoProcPara.get());
}

bool TMainteForm::IsRelativeMoving() const
{
    return mainteautoexec::shownBool(
        *this, "CkBox_RelativeMoving", &TAutoProcPara::GetRelativeMoving, AutoProcPara.get());
}

bool TMainteForm::IsOnTimeCtrl() const
{
    return mainteautoexec::shownBool(*this, "CkBox_OnTimeCtrl", &TAutoProcPara::GetOnTimeCtrl, AutoProcPara.get());
}

bool TMainteForm::IsUseBaseBrightness() const
{
    return mainteautoexec::shownBool(
        *this, "CkBox_UseBaseBrightness", &TAutoProcPara::GetUseBaseBrightness, AutoProcPara.get());
}

double TMainteForm::GetBaseBrightness() const
{
    // Yields a tenth of the number on the page: 80 becomes 8.0. Unlike the ACB targets, it is not
    // turned into a grey level.
    return mainteautoexec::shownFloat(
               *this, "Edit_BrightnessValue", &TAutoProcPara::GetBrightnessValue, AutoProcPara.get())
        * 10.0 / 100.0;
}

bool TMainteForm::IsUseBaseHeight() const
{
    // Also the source from which ShowAutoProcParameters and AttachStageZSettings set the shared
    // value.
    return mainteautoexec::shownBool(
        *this, "CkBox_UseBaseHeight", &TAutoProcPara::GetUseBaseHeight, AutoProcPara.get());
}

double TMainteForm::GetBaseHeight() const
{
    const auto* e = ControlAs<TEdit>("EditBaseHeightValue");
    // A text that is no number counts as 0, and so does a missing edit; there is no fallback to
    // the ini file as with the other values.
    return e ? StrToCheckedFloatDef(e->text().trimmed(), 0.0, 1.0, kMillimetreLimit) : 0.0;
}

void TMainteForm::LoadBaseHeight()
{
    IniFile ini(mainteautoexec::baseHeightFile());
    const QString section = QStringLiteral("BASE_HEIGHT");
    const QString key = QStringLiteral("HeightValue");
    // Only a missing key is written, so an existing height is never overwritten. The text is what
    // "%7.3f" makes of 0, seven characters wide. This comes before ShowBaseHeight, which opens the
    // file afresh and so finds the new key. A failed write is only logged, and the value is shown
    // all the same.
    if (!ReadSetting(ini, mainteautoexec::kBaseHeightFile, section, key).present
        && !ini.WriteString(section, key, QStringLiteral("  0.000")))
        qCWarning(lcMainte) << "the base height cannot be written to" << ini.FileName();
    ShowBaseHeight();
}

void TMainteForm::ShowBaseHeight()
{
    const IniFile ini(mainteautoexec::baseHeightFile());
    // Trimming removes the padding of the stored form, so "  0.000" appears as "0.000".
    SetCaption(Control(QStringLiteral("EditBaseHeightValue")),
        ReadTextSetting(ini, mainteautoexec::kBaseHeightFile, QStringLiteral("BASE_HEIGHT"), QStringLiteral("HeightValue"))
            .trimmed());
}

void TMainteForm::AttachStageZSettings()
{
    // Follows each change of the text, not only the end of editing, so a half-typed entry that is
    // no number passes on 0 for the moment. With this window as the context, Qt drops the
    // connection when the window is destroyed.
    if (auto* e = ControlAs<TEdit>("EditBaseHeightValue"))
        connect(e, &QLineEdit::textChanged, this, [this] { stagezsettings::SetBaseHeight(GetBaseHeight()); });
    stagezsettings::Attach(this, [this] { FollowStageZSettings(); });
    // From here on the window's own values are put into the shared settings, so what its controls
    // show at this point is the starting state. The controls must therefore be filled before this
    // method is called.
    stagezsettings::SetUseBaseHeight(IsUseBaseHeight());
    stagezsettings::SetBaseHeight(GetBaseHeight());
    stagezsettings::SetZWarning(CkBox_ZWarning->Checked());
}

void TMainteForm::FollowStageZSettings()
{
    // Each control runs its own handler as it follows, as an operator's
    // change would: the Z warning starts or stops the search panel's watch
    // and "Use Base Height" is stored with the automatic-processing values.
    CkBox_ZWarning->setChecked(stagezsettings::ZWarning());
    const bool use = stagezsettings::UseBaseHeight();
    if (auto* c = ControlAs<TCheckBox>("CkBox_UseBaseHeight"))
        c->setChecked(use);
    else if (AutoProcPara && AutoProcPara->GetUseBaseHeight() != use && !AutoProcPara->SetUseBaseHeight(use))
        qCWarning(lcMainte) << "the automatic-processing parameter was not saved: Use Base Height";
    const double height = stagezsettings::BaseHeight();
    auto* e = ControlAs<TEdit>("EditBaseHeightValue");
    // Compares numbers, not texts: with "1.5" in the edit and a shared height of 1.5 nothing is
    // touched. Without this test the text would turn into "1.500" under the operator's hands, and
    // each rewrite would send the height back through textChanged. A height that does differ is
    // shown rounded to three decimals.
    if (e && GetBaseHeight() != height)
        e->setText(Format(QStringLiteral("%.3f"), { height }));
}
