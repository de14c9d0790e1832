// The service window's tilt-recovery settings: which of X, Y and R go back
// after a tilt move and from which tilt move length on. The stage
// controller window and the processing view read them after every tilt
// move; "TiltRecoveringState.ini" keeps them between runs.
#include <QFileInfo>

#include "columns/ColumnFile.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/KeyPress.h"

namespace servicetiltrecovery
{
// Loading and saving both name the section through this constant, while the table below spells it
// out again in each row. The two spellings must stay equal, or a key read here no longer matches
// its row.
const QString kServiceTiltRecoverySection = QStringLiteral("Recovery Parameter");
// Stands in when the field's text is not a number. The same half degree is also the default in the
// table and the field's first text, so the three change together.
constexpr double kDefaultRequirement = 0.5;

// Which axes move back after a tilt move, and from which tilt move length on.
const settings::File kTiltRecoveringStateFile {
    "TiltRecoveringState.ini",
    "TForm_Service",
    false,
    {
        { "Recovery Parameter", "AvailableRecoverX", settings::Type::Bool, "1" },
        { "Recovery Parameter", "AvailableRecoverY", settings::Type::Bool, "1" },
        { "Recovery Parameter", "AvailableRecoverR", settings::Type::Bool, "1" },
        { "Recovery Parameter", "RecoveringRequirementTilt", settings::Type::Float, "0.500", settings::kAnyNumber.min,
            settings::kAnyNumber.max, "deg" },
    },
};
// Built during static initialisation. Objects in one source file are initialised in the order they
// are written, so this line has to stay below the table it takes.
const settings::Declare kDeclareTiltRecoveringStateFile(kTiltRecoveringStateFile);
} // namespace servicetiltrecovery

// Creates the controls that the other methods here use without a null check, so it has to run
// before any of them. The values set here matter beyond the screen: when there is no settings
// file, LoadTiltRecoveringState writes these very controls out as the first one.
void TForm_Service::buildTiltRecoveryGroup(QWidget* page)
{
    using namespace servicestage;
    GroupTiltRecovering = group(page, "GroupTiltRecovering", "Tilt Recovering Parameter", 520, 672, 480, 120);
    const char* names[] = { "CheckBox_XRecoverAfterTilt", "CheckBox_YRecoverAfterTilt", "CheckBox_RRecoverAfterTilt" };
    const char* captions[] = { "X Recover AfterTilt", "Y Recover AfterTilt", "R Recover AfterTilt" };
    // Addresses of the members, so that the loop can store each new box in its own field. The
    // three arrays run in parallel in the order X, Y, R.
    TCheckBox** boxes[] = { &CheckBox_XRecoverAfterTilt, &CheckBox_YRecoverAfterTilt, &CheckBox_RRecoverAfterTilt };
    for (int i = 0; i < 3; ++i) {
        *boxes[i] = place(new TCheckBox(QString::fromLatin1(captions[i]), GroupTiltRecovering), names[i], 12,
            22 + 30 * i, 200, 24);
        (*boxes[i])->setChecked(true);
    }
    TGroupBox* requirement
        = group(GroupTiltRecovering, "GroupRecoveringRequirement", "Recovering Requirement", 220, 18, 250, 60);
    // The group's texts take the stage pages' face, which fits its one row.
    const auto smallText = [&requirement](const char* caption, int left, int top) {
        TLabel* l = text(requirement, nullptr, caption, left, top);
        usePageFont(l);
        // The label is sized after its font is set, so that it fits the face really shown.
        l->adjustSize();
    };
    smallText("Tilt Moving Length >= ", 8, 28);
    EditTiltRecoveryRequirement = place(new TEdit(requirement), "EditTiltRecoveryRequirement", 150, 24, 60, 24);
    // Three blanks and five characters, the same eight places that "%8.3f" gives when the field is
    // normalised.
    EditTiltRecoveryRequirement->setText(QStringLiteral("   0.500"));
    EditTiltRecoveryRequirement->OnExit = [this](QObject*) { NormalizeTiltRecoveryRequirement(); };
    // Enter (13) tidies the text just as leaving the field does, without moving the focus.
    SetOnKeyPress(EditTiltRecoveryRequirement, [this](char& key) {
        if (key == 13)
            NormalizeTiltRecoveryRequirement();
    });
    smallText("(deg)", 214, 28);
    KyrBtnTiltRecoveringPara = button(GroupTiltRecovering, "KyrBtnTiltRecoveringPara", "Save", 220, 84, 100);
    KyrBtnTiltRecoveringPara->OnClick = [this](QObject* s) { KyrBtnTiltRecoveringParaClick(s); };
}

// Parses the field at each call and leaves its text alone, so a reader gets a usable length even
// while someone is typing: "abc" gives 0.5.
double TForm_Service::GetTiltRecoveryRequirement() const
{
    double value = 0.0;
    return TryStrToCheckedFloat(EditTiltRecoveryRequirement->Text(), value) ? value
                                                                      : servicetiltrecovery::kDefaultRequirement;
}

// Rewrites the field in its fixed form, so 1.23456 becomes "   1.235" and a text that is no number
// becomes "   0.500". The rounding is lasting, because the text is the only place the window keeps
// the value.
void TForm_Service::NormalizeTiltRecoveryRequirement()
{
    double value = 0.0;
    if (!TryStrToCheckedFloat(EditTiltRecoveryRequirement->Text(), value))
        value = servicetiltrecovery::kDefaultRequirement;
    EditTiltRecoveryRequirement->setText(Format(QStringLiteral("%8.3f"), { value }));
}

QString TForm_Service::TiltRecoveringStateFile()
{
    return JoinPath(ColumnsHomePath(), QStringLiteral("TiltRecoveringState.ini"));
}

void TForm_Service::LoadTiltRecoveringState()
{
    using namespace servicetiltrecovery;
    const QString path = TiltRecoveringStateFile();
    // With no file yet, the controls keep what they show and are written out, so the next run
    // finds a file.
    if (!QFileInfo::exists(path)) {
        SaveTiltRecoveringState();
        return;
    }
    const IniFile ini(path);
    CheckBox_XRecoverAfterTilt->setChecked(ReadBoolSetting(ini, kTiltRecoveringStateFile, kServiceTiltRecoverySection, QStringLiteral("AvailableRecoverX")));
    CheckBox_YRecoverAfterTilt->setChecked(ReadBoolSetting(ini, kTiltRecoveringStateFile, kServiceTiltRecoverySection, QStringLiteral("AvailableRecoverY")));
    CheckBox_RRecoverAfterTilt->setChecked(ReadBoolSetting(ini, kTiltRecoveringStateFile, kServiceTiltRecoverySection, QStringLiteral("AvailableRecoverR")));
    EditTiltRecoveryRequirement->setText(
        ReadTextSetting(ini, kTiltRecoveringStateFile, kServiceTiltRecoverySection, QStringLiteral("RecoveringRequirementTilt")));
    // The text from the file may have any form. This brings it to eight places, or to the default
    // if it is no number.
    NormalizeTiltRecoveryRequirement();
}

// Writes the three flags and the requirement in one call. On failure it tells the user and returns
// false; the two callers here do not use the result.
bool TForm_Service::SaveTiltRecoveringState()
{
    using namespace servicetiltrecovery;
    IniFile ini(TiltRecoveringStateFile());
    const auto flag = [](TCheckBox* box) { return box->Checked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // The requirement is kept as shown, leading blanks and all.
    if (ini.WriteStrings(kServiceTiltRecoverySection, { { QStringLiteral("AvailableRecoverX"), flag(CheckBox_XRecoverAfterTilt) },
                                       { QStringLiteral("AvailableRecoverY"), flag(CheckBox_YRecoverAfterTilt) },
                                       { QStringLiteral("AvailableRecoverR"), flag(CheckBox_RRecoverAfterTilt) },
                                       { QStringLiteral("RecoveringRequirementTilt"),
                                           EditTiltRecoveryRequirement->Text() } }))
        return true;
    ShowMessage(QStringLiteral("Cannot write ") + TiltRecoveringStateFile());
    return false;
}

void TForm_Service::KyrBtnTiltRecoveringParaClick(QObject*)
{
    // Must come before the save, which writes the field's text as it stands and would otherwise
    // store a half-typed entry.
    NormalizeTiltRecoveryRequirement();
    SaveTiltRecoveringState();
}
