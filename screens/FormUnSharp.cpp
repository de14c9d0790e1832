/*
 * Lets the user edit three numbers for the unsharp mask, keeps them in an ini file and runs the
 * mask on a scan control. The edits themselves hold the state: LoadParams fills them from the
 * file, ClampParams writes limited values back into them, and ApplyUnsharp and SaveParams read
 * them through Radius, Effect and Threshold. FormCreate has to run before the file is used, as it
 * sets the folder. Apply runs the mask without saving; OK saves without running it.
 */
#include "screens/FormUnSharp.h"

#include <algorithm>

#include "foundation/controls/RZNEdit.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"

TFormUnSharp* FormUnSharp = nullptr;

namespace
{

const QString kIni = QStringLiteral("UnSharp.ini");
const QString kFormUnSharpSection = QStringLiteral("Para");

// The unsharp mask's parameters; any number is read, and the window clamps
// them to its limits before use (ClampParams).
constexpr settings::Key UnSharpKey(const char* key, const char* def)
{
    return { "Para", key, settings::Type::Float, def, settings::kAnyNumber.min, settings::kAnyNumber.max, "", false,
        "" };
}
// LoadParams repeats these key names and defaults in its own table, and SaveParams repeats the
// names. Change all of them together, or a key is read that is not declared here.
const settings::File kUnSharpFile {
    "UnSharp.ini",
    "TFormUnSharp",
    false,
    { UnSharpKey("Radius", "5"), UnSharpKey("Effect", "1"), UnSharpKey("Threshold", "0") },
};
const settings::Declare kDeclareUnSharpFile(kUnSharpFile);

TLabel* Label(QWidget* parent, const char* name, const char* caption, int top)
{
    auto* l = new TLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setBounds(12, top, 80, 20);
    return l;
}

// Validate stays off: the ranges are kept by ClampParams, not while typing.
TRealEdit* RealEdit(QWidget* parent, const char* name, int top, double minValue, double maxValue, double value)
{
    auto* e = new TRealEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setBounds(100, top, 90, 22);
    e->setFormatString(QStringLiteral("%g"));
    e->setMinValue(minValue);
    e->setMaxValue(maxValue);
    e->setColorNormal(clBlack);
    e->setColorWarning(clRed);
    e->setValidate(false);
    e->setValue(value);
    return e;
}

TButton* Button(QWidget* parent, const char* name, const char* caption, int left)
{
    auto* b = new TButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setBounds(left, 128, 84, 28);
    return b;
}

} // namespace

TFormUnSharp::TFormUnSharp(QWidget* parent)
    : TForm(parent)
{
    // A single fixed border with the minimise box alone, above the image
    // windows; customised so that the window manager adds no other box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint
        | Qt::WindowMinimizeButtonHint);
    setStayOnTop(true);
    setObjectName(QStringLiteral("FormUnSharp"));
    setCaption(QStringLiteral("Unsharp Parameter"));
    setFixedSize(208, 175);
    KyrLabel1 = Label(this, "KyrLabel1", "Filter Size", 16);
    KyrLabel2 = Label(this, "KyrLabel2", "Effect", 48);
    KyrLabel3 = Label(this, "KyrLabel3", "Threshold", 80);
    // The last argument is a starting value that stands until LoadParams replaces it from the
    // file.
    ReSize = RealEdit(this, "ReSize", 14, 1.0, 20.0, 5.0);
    ReEffect = RealEdit(this, "ReEffect", 46, 0.0, 10.0, 2.0);
    ReThres = RealEdit(this, "ReThres", 78, 0.0, 0.0, 0.0);
    BtnApply = Button(this, "BtnApply", "Apply", 12);
    BtnOK = Button(this, "BtnOK", "OK", 108);
    BtnApply->OnClick = [this](QObject* s) { BtnApplyClick(s); };
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
}

void TFormUnSharp::FormCreate(QObject*)
{
    // The folder has to be set first: LoadParams finds the file through GetDataFolder, which turns
    // to the fixed folder while FDataPath is empty.
    FDataPath = ScreensHomePath();
    LoadParams();
}

QString TFormUnSharp::GetDataFolder() const
{
    return FDataPath.isEmpty() ? MapWindowsPath(QStringLiteral("c:\\kyr\\data")) : FDataPath;
}

void TFormUnSharp::LoadParams()
{
    IniFile ini(JoinPath(GetDataFolder(), kIni));
    const struct {
        const char* key;
        const char* def;
        TRealEdit* edit;
    } keys[] = { { "Radius", "5", ReSize }, { "Effect", "1", ReEffect }, { "Threshold", "0", ReThres } };
    for (const auto& k : keys) {
        const QString key = QString::fromLatin1(k.key);
        // A missing key gets its default written; a value that is not a
        // number is refused in the settings' wording and the default used.
        if (!ini.ValueExists(kFormUnSharpSection, key))
            ini.WriteString(kFormUnSharpSection, key, QString::fromLatin1(k.def));
        k.edit->setValue(ReadSetting(ini, kUnSharpFile, kFormUnSharpSection, key).number);
    }
}

// Writes what the edits hold at the moment, without limiting it; BtnOKClick therefore calls
// ClampParams first, and another caller should do the same.
void TFormUnSharp::SaveParams()
{
    IniFile ini(JoinPath(GetDataFolder(), kIni));
    ini.WriteString(kFormUnSharpSection, QStringLiteral("Radius"), FloatToStr(Radius()));
    ini.WriteString(kFormUnSharpSection, QStringLiteral("Effect"), FloatToStr(Effect()));
    ini.WriteString(kFormUnSharpSection, QStringLiteral("Threshold"), FloatToStr(Threshold()));
}

// Puts the limited values back into the edits, so the user sees the numbers that are used. A
// radius of 45 becomes 30 and a threshold of -3 becomes 0.
void TFormUnSharp::ClampParams()
{
    ReSize->setValue(std::clamp(Radius(), 1.0, 30.0));
    ReEffect->setValue(std::clamp(Effect(), 0.0, 255.0));
    ReThres->setValue(std::clamp(Threshold(), 0.0, 255.0));
}

void TFormUnSharp::ApplyUnsharp()
{
    ClampParams();
    // The clamping above has corrected the edits even when there is no target. The pointer is
    // tested for null and nothing more, so whoever sets it must clear it before the scan control
    // is destroyed.
    if (!FScanTarget)
        return;
    FScanTarget->PrepareFilter(1);
    FScanTarget->UnsharpMask(0, 0, 1000, 1000, Radius(), Effect(), Threshold());
}

void TFormUnSharp::BtnApplyClick(QObject*)
{
    ApplyUnsharp();
}

// Hiding keeps the window and its edits alive, so ShowParams brings back the same values without
// reading the file again.
void TFormUnSharp::BtnOKClick(QObject*)
{
    ClampParams();
    SaveParams();
    Hide();
}

double TFormUnSharp::Radius() const
{
    return ReSize->Value();
}
double TFormUnSharp::Effect() const
{
    return ReEffect->Value();
}
double TFormUnSharp::Threshold() const
{
    return ReThres->Value();
}
