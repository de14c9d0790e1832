/*
 * Edits the rectangle, in screen pixels, that the Knights window is to take, stores it in an ini
 * file and sends it as a CHWINDOW command. FormCreate loads the values, ApplyEdit brings a typed
 * number into the fields and recomputes the edge or size that depends on it, and saving and
 * aligning work from those fields, not from the edit texts. Loading and editing keep Right = Left
 * + Width - 1 and Bottom = Top + Height - 1, so the edge pixels belong to the window.
 */
#include "linkage/cad/RegistKnightsWindowPosition.h"

#include <QKeyEvent>

#include "linkage/LabelledEdit.h"
#include "linkage/cad/ExtSession.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormRegistKnightsWindowPosition* FormRegistKnightsWindowPosition = nullptr;

namespace
{
// The section names, and the file name in IniPath, are spelled a second time in
// kKnightsWindowFile. Change both together, since a read names its entry by section and key.
const QString kWindowControl = QStringLiteral("Window Control");
const QString kWindowPosition = QStringLiteral("Window Position");

// Where the Knights program's window is placed, in screen pixels; each key
// missing is written with its default when the window is made.
constexpr double kKnightsAnyPixel = settings::kAnyWholeNumber.min;
constexpr double kKnightsAnyPixelMax = settings::kAnyWholeNumber.max;
const settings::File kKnightsWindowFile {
    "KnightsWindowInfo.ini",
    "TFormRegistKnightsWindowPosition",
    false,
    {
        { "Window Control", "Ctrl", settings::Type::Bool, "0" },
        { "Window Position", "Left", settings::Type::Integer, "0", kKnightsAnyPixel, kKnightsAnyPixelMax, "pixels" },
        { "Window Position", "Top", settings::Type::Integer, "0", kKnightsAnyPixel, kKnightsAnyPixelMax, "pixels" },
        { "Window Position", "Width", settings::Type::Integer, "810", kKnightsAnyPixel, kKnightsAnyPixelMax, "pixels" },
        { "Window Position", "Height", settings::Type::Integer, "730", kKnightsAnyPixel, kKnightsAnyPixelMax, "pixels" },
    },
};
// Objects of one source file are initialised from top to bottom, so this has to stay below the
// description it is given.
const settings::Declare kDeclareKnightsWindowFile(kKnightsWindowFile);

TEdit* knightsPositionEdit(QWidget* parent, const char* name, const char* caption, int x, int y)
{
    return LabelledEdit(parent, name, caption, QRect(x, y, 60, 22), QRect(x + 62, y, 70, 22));
}
} // namespace

TFormRegistKnightsWindowPosition::TFormRegistKnightsWindowPosition(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormRegistKnightsWindowPosition"));
    setWindowTitle(QStringLiteral("Register Knights Window Position"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    EditLeft = knightsPositionEdit(this, "EditLeft", "Left", 8, 8);
    EditTop = knightsPositionEdit(this, "EditTop", "Top", 150, 8);
    EditWidth = knightsPositionEdit(this, "EditWidth", "Width", 8, 36);
    EditHeight = knightsPositionEdit(this, "EditHeight", "Height", 150, 36);
    EditRight = knightsPositionEdit(this, "EditRight", "Right", 8, 64);
    EditBottom = knightsPositionEdit(this, "EditBottom", "Bottom", 150, 64);
    CheckBoxAlignWindowPosi = new TCheckBox(this);
    CheckBoxAlignWindowPosi->setObjectName(QStringLiteral("CheckBoxAlignWindowPosi"));
    CheckBoxAlignWindowPosi->setCaption(QStringLiteral("Enabled Window Position Alignment"));
    CheckBoxAlignWindowPosi->setGeometry(8, 94, 270, 22);
    BtnSave = new TButton(QStringLiteral("Save"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setGeometry(8, 122, 100, 26);
    BtnAlign = new TButton(QStringLiteral("Align"), this);
    BtnAlign->setObjectName(QStringLiteral("BtnAlign"));
    BtnAlign->setGeometry(180, 122, 100, 26);
    BtnSave->OnClick = [this](QObject* s) { BtnSaveClick(s); };
    BtnAlign->OnClick = [this](QObject* s) { BtnAlignClick(s); };
    // A typed value is taken over on leaving the edit, or on Enter through eventFilter. The
    // handler captures e by value because the loop variable is gone by the time it runs.
    for (TEdit* e : { EditLeft, EditTop, EditWidth, EditHeight, EditRight, EditBottom }) {
        e->installEventFilter(this);
        e->OnExit = [this, e](QObject*) { ApplyEdit(e); };
    }
    resize(300, 158);
}

TFormRegistKnightsWindowPosition::~TFormRegistKnightsWindowPosition()
{
    if (FormRegistKnightsWindowPosition == this)
        FormRegistKnightsWindowPosition = nullptr;
}

QString TFormRegistKnightsWindowPosition::IniPath()
{
    return JoinPath(TFormExtSession::HomePath(), QStringLiteral("KnightsWindowInfo.ini"));
}

void TFormRegistKnightsWindowPosition::FormCreate(QObject*)
{
    IniFile ini(IniPath());
    const bool ctrl = ReadSettingWriteDefault(ini, kKnightsWindowFile, kWindowControl, QStringLiteral("Ctrl")).on;
    const auto read = [&](const char* key) {
        return ReadSettingWriteDefault(ini, kKnightsWindowFile, kWindowPosition, QLatin1String(key)).integer;
    };
    Left = read("Left");
    Top = read("Top");
    Width = read("Width");
    Height = read("Height");
    // The far edges are not stored but derived, and they count the last pixel: the defaults 0, 0,
    // 810 and 730 give Right 809 and Bottom 729.
    Right = Left + Width - 1;
    Bottom = Top + Height - 1;
    CheckBoxAlignWindowPosi->setChecked(ctrl);
    showValues();
}

bool TFormRegistKnightsWindowPosition::IsAlignEnabled() const { return CheckBoxAlignWindowPosi->Checked(); }

// Rewrites the edit just changed as well, so a text that was no number is replaced by the value
// kept.
void TFormRegistKnightsWindowPosition::showValues()
{
    EditLeft->setText(QString::number(Left));
    EditTop->setText(QString::number(Top));
    EditWidth->setText(QString::number(Width));
    EditHeight->setText(QString::number(Height));
    EditRight->setText(QString::number(Right));
    EditBottom->setText(QString::number(Bottom));
}

// Left and Top move the window: the size stays and the far edge follows. Right and Bottom resize
// it with the near edge fixed. From Left 0 and Width 810, typing 100 in Left gives Right 909;
// typing 999 in Right then gives Width 900. An edit that is none of the first five is taken for
// Bottom, so a further TEdit on this form needs a case of its own.
void TFormRegistKnightsWindowPosition::ApplyEdit(TEdit* edit)
{
    int* field = edit == EditLeft ? &Left
        : edit == EditTop         ? &Top
        : edit == EditWidth       ? &Width
        : edit == EditHeight      ? &Height
        : edit == EditRight       ? &Right
                                  : &Bottom;
    int v = 0;
    // A text that is no whole number keeps the field's value.
    if (TryStrToInt(edit->Text(), v))
        *field = v;
    if (edit == EditLeft || edit == EditWidth)
        Right = Left + Width - 1;
    else if (edit == EditTop || edit == EditHeight)
        Bottom = Top + Height - 1;
    else if (edit == EditRight)
        Width = Right - Left + 1;
    else
        Height = Bottom - Top + 1;
    showValues();
}

bool TFormRegistKnightsWindowPosition::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Applies the value while the edit keeps the focus. Returning true ends the event
            // here, so the key press does not reach the edit itself.
            if (auto* edit = qobject_cast<TEdit*>(watched)) {
                ApplyEdit(edit);
                return true;
            }
        }
    }
    return TForm::eventFilter(watched, event);
}

void TFormRegistKnightsWindowPosition::BtnSaveClick(QObject*)
{
    // A pending edit is applied by leaving it.
    if (auto* edit = qobject_cast<TEdit*>(focusWidget()))
        ApplyEdit(edit);
    // Leaving the edit can run ApplyEdit once more through OnExit; its text equals the field by
    // then, so the numbers stay the same.
    CheckBoxAlignWindowPosi->setFocus();
    IniFile ini(IniPath());
    ini.WriteString(kWindowControl, QStringLiteral("Ctrl"), IsAlignEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
    // Right and Bottom are left out because FormCreate works them out from these four.
    ini.WriteStrings(kWindowPosition, { { QStringLiteral("Left"), QString::number(Left) },
                                          { QStringLiteral("Top"), QString::number(Top) },
                                          { QStringLiteral("Width"), QString::number(Width) },
                                          { QStringLiteral("Height"), QString::number(Height) } });
}

// Gives two corners, not a size: with the default values the text is "CHWINDOW 0, 0, 809, 729".
QString TFormRegistKnightsWindowPosition::WindowCommand() const
{
    return Format(QStringLiteral("CHWINDOW %d, %d, %d, %d"), { Left, Top, Right, Bottom });
}

// Sends the fields as they stand, saved or not, and does not look at the checkbox. Without a
// session form the click does nothing.
void TFormRegistKnightsWindowPosition::BtnAlignClick(QObject*)
{
    if (FormExtSession)
        FormExtSession->SendToKnights(WindowCommand());
}
