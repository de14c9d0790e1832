/*
 * Lets the operator switch the gamma correction, set its value with a bar or one of two presets,
 * and store the current value in a preset. Changes go to the instrument through KyrCom at once, so
 * OK concerns the stored presets and Cancel takes nothing back. The presets are loaded when the
 * form is created, which lets the menu operations apply them while the window is hidden. A gamma
 * of g stands at bar position 10 g and is shown as that many percent. Without a link the controls
 * still work, but nothing is sent and the gamma reads as 0.0.
 */
#include "foundation/link/InstrumentLink.h"
#include "screens/gamma/GammaCorrectDlg.h"

#include <cmath>

#include <QLoggingCategory>
#include <QScrollBar>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"

Q_LOGGING_CATEGORY(lcGamma, "kyr.screens.gamma")

TGammaCorrectDlg* GammaCorrectDlg = nullptr;

namespace
{
const QString kGammaCorrectDlgSection = QStringLiteral("GAMMA_CORRECT");

// The path is worked out anew on each call, with the home path of KyrSysInfo taking precedence
// once that object exists. Loading and saving both come through here, so they follow the same
// rule.
QString initFile()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : ScreensHomePath();
    return JoinPath(home, QStringLiteral("KYRInitData.INI"));
}

// A preset that is no number, or no gamma of the bar's range, is refused
// with its file, key and range and reads as 0.0: sent to the instrument as it
// stood, it would set a gamma the dialog cannot show.
double readPreset(const IniFile& ini, const QString& key)
{
    return ReadFloatSetting(ini, kGammaCorrectDlgSection, key);
}
} // namespace

TGammaCorrectDlg::TGammaCorrectDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("GammaCorrectDlg"));
    setWindowTitle(QStringLiteral("2 Contrast"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setFixedSize(293, 178);
    KyrBtn_GammaOnOff = new TKyrBtn(this);
    KyrBtn_GammaOnOff->setObjectName(QStringLiteral("KyrBtn_GammaOnOff"));
    KyrBtn_GammaOnOff->setCaption(QStringLiteral("Correct"));
    KyrBtn_GammaOnOff->setGroupIndex(1);
    // Alone in its group, the button could not be raised again by a click if the group did not
    // allow all buttons up.
    KyrBtn_GammaOnOff->setAllowAllUp(true);
    KyrBtn_GammaOnOff->setGeometry(12, 12, 80, 28);
    KyrBtn_GammaOnOff->OnClick = [this](QObject* s) { KyrBtn_GammaOnOffClick(s); };
    ScrollBar_Gamma = new QScrollBar(Qt::Horizontal, this);
    ScrollBar_Gamma->setObjectName(QStringLiteral("ScrollBar_Gamma"));
    ScrollBar_Gamma->setRange(0, 100);
    ScrollBar_Gamma->setPageStep(5);
    ScrollBar_Gamma->setGeometry(12, 52, 180, 18);
    // valueChanged also fires when code moves the bar, not just the operator. Code that must not
    // send the bar's rounded value has to block the signal, as RdGroup_GammaSelectClick does.
    // Connecting after setRange keeps the construction itself from sending.
    connect(ScrollBar_Gamma, &QScrollBar::valueChanged, this, [this] { ScrollBar_GammaChange(ScrollBar_Gamma); });
    Label_GammaValue = new TLabel(this);
    Label_GammaValue->setObjectName(QStringLiteral("Label_GammaValue"));
    Label_GammaValue->move(200, 52);
    RdGroup_GammaSelect = new TRadioGroup(this);
    RdGroup_GammaSelect->setObjectName(QStringLiteral("RdGroup_GammaSelect"));
    RdGroup_GammaSelect->setItems({ QStringLiteral("Preset 1"), QStringLiteral("Preset 2") });
    RdGroup_GammaSelect->setColumns(2);
    RdGroup_GammaSelect->setGeometry(12, 82, 268, 44);
    RdGroup_GammaSelect->OnClick = [this](QObject* s) { RdGroup_GammaSelectClick(s); };
    OKBtn = new TButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(60, 140, 75, 26);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(OKBtn); });
    CancelBtn = new TButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(158, 140, 75, 26);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(CancelBtn); });
}

void TGammaCorrectDlg::FormCreate(QObject*)
{
    LoadPresets();
}

void TGammaCorrectDlg::LoadPresets()
{
    const IniFile ini(initFile());
    Preset1 = readPreset(ini, QStringLiteral("GAMMA_PRESET1"));
    Preset2 = readPreset(ini, QStringLiteral("GAMMA_PRESET2"));
}

// Writes both presets in one call, including one that has not changed. On false the values in
// memory are still the new ones and stay in use until the program ends or LoadPresets runs.
bool TGammaCorrectDlg::SavePresets() const
{
    IniFile ini(initFile());
    return ini.WriteStrings(kGammaCorrectDlgSection, { { QStringLiteral("GAMMA_PRESET1"), FloatToStr(Preset1) },
                                          { QStringLiteral("GAMMA_PRESET2"), FloatToStr(Preset2) } });
}

double TGammaCorrectDlg::instrumentGamma() const
{
    return KyrCom ? KyrCom->GetGammaValue() : 0.0;
}

void TGammaCorrectDlg::FormShow(QObject*)
{
    const bool on = KyrCom && KyrCom->GetGammaOn() != 0;
    KyrBtn_GammaOnOff->setDown(on);
    const double g = instrumentGamma();
    // Gamma 0 to 10 is shown as 0 to 100 percent, so 4.5 appears as 45.0 %.
    Label_GammaValue->setCaption(Format(QStringLiteral("%5.1f %%"), { g * 10.0 }));
    ScrollBar_Gamma->setValue(static_cast<int>(Round(g * 10.0)));
    const int match = MatchPreset();
    if (match != RdGroup_GammaSelect->ItemIndex()) {
        // Showing reflects the instrument; it must not send a preset back.
        auto handler = std::move(RdGroup_GammaSelect->OnClick);
        // Setting the index runs OnClick just as a choice by the operator does, hence the handler
        // is moved out for this one assignment. It has to be put back afterwards, or later choices
        // of a preset would do nothing.
        RdGroup_GammaSelect->setItemIndex(match);
        RdGroup_GammaSelect->OnClick = std::move(handler);
    }
}

void TGammaCorrectDlg::KyrBtn_GammaOnOffClick(QObject*)
{
    if (!KyrCom)
        return;
    try {
        // By the time OnClick runs the button has taken its new state, so Down is the state wanted
        // and not the one before the click.
        KyrCom->SetGammaOn(KyrBtn_GammaOnOff->Down());
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TGammaCorrectDlg::ScrollBar_GammaChange(QObject*)
{
    // Position 73 is sent as 7.3. The label is written after the try block, so it follows the bar
    // even when the instrument refuses the value.
    const int p = ScrollBar_Gamma->value();
    try {
        if (KyrCom)
            KyrCom->SetGammaValue(p / 10.0);
    } catch (const Exception& e) {
        HandleException(e);
    }
    Label_GammaValue->setCaption(Format(QStringLiteral("%5.1f %%"), { static_cast<double>(p) }));
}

void TGammaCorrectDlg::RdGroup_GammaSelectClick(QObject*)
{
    const int i = RdGroup_GammaSelect->ItemIndex();
    // The index is -1 while no preset is selected, and there is then nothing to apply.
    if (i < 0 || i > 1)
        return;
    const double preset = i == 0 ? Preset1 : Preset2;
    {
        // The preset is sent exactly, not as the bar's rounded position.
        const QSignalBlocker block(ScrollBar_Gamma);
        // The bar has whole positions only: a preset of 4.56 puts it at 46. Unblocked, that would
        // send 4.6 before the exact 4.56 below.
        ScrollBar_Gamma->setValue(static_cast<int>(Round(preset * 10.0)));
    }
    try {
        if (KyrCom)
            KyrCom->SetGammaValue(preset);
    } catch (const Exception& e) {
        HandleException(e);
    }
    Label_GammaValue->setCaption(Format(QStringLiteral("%5.1f %%"), { preset * 10.0 }));
}

void TGammaCorrectDlg::OKBtnClick(QObject*)
{
    // Stores what the instrument reports rather than the bar position, so a preset finer than a
    // tenth is not rounded by pressing OK. With no preset selected, the two are written back as
    // they were.
    const double g = instrumentGamma();
    if (RdGroup_GammaSelect->ItemIndex() == 0)
        Preset1 = g;
    else if (RdGroup_GammaSelect->ItemIndex() == 1)
        Preset2 = g;
    if (!SavePresets())
        qCWarning(lcGamma) << "cannot write the gamma presets";
    Close();
}

void TGammaCorrectDlg::CancelBtnClick(QObject*)
{
    Close();
}

void TGammaCorrectDlg::selectPreset(int index)
{
    // Applies the gamma through RdGroup_GammaSelectClick, but just when the index changes;
    // choosing the selected preset again sends no value. It stands before SetGammaOn so that the
    // correction comes on with the new gamma already set.
    RdGroup_GammaSelect->setItemIndex(index);
    try {
        if (KyrCom)
            KyrCom->SetGammaOn(true);
    } catch (const Exception& e) {
        HandleException(e);
    }
    KyrBtn_GammaOnOff->setDown(true);
}

void TGammaCorrectDlg::SelectPreset1()
{
    selectPreset(0);
}

void TGammaCorrectDlg::SelectPreset2()
{
    selectPreset(1);
}

// Leaves the gamma and the selected preset alone, so switching on again resumes with the same
// value.
void TGammaCorrectDlg::SwitchOff()
{
    try {
        if (KyrCom)
            KyrCom->SetGammaOn(false);
    } catch (const Exception& e) {
        HandleException(e);
    }
    KyrBtn_GammaOnOff->setDown(false);
}

// Preset 1 is tested first and wins when both lie close enough. With presets 2.0 and 4.5, an
// instrument gamma of 4.508 gives 1, while 4.52 gives -1.
int TGammaCorrectDlg::MatchPreset() const
{
    const double g = instrumentGamma();
    if (std::fabs(g - Preset1) < 0.01)
        return 0;
    if (std::fabs(g - Preset2) < 0.01)
        return 1;
    return -1;
}
