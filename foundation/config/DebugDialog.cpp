/*
 * Builds the system configuration window in code and ties its controls to the program's live
 * settings. A handler edits a copy of the live values and stores it back through change(), so the
 * program sees a choice before O.K. is pressed. FormActivate goes the other way and fills the
 * controls from the live values, with showing_ set so that the handlers stay quiet. Confirmed
 * holds the values that Cancel restores and that O.K. compares against to find hardware and
 * grabber changes before saving. The direct drawing switch and colours are not among these values:
 * they stay in their controls and the file.
 */
#include "foundation/config/DebugDialog.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QSpinBox>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/ShellCalls.h"
#include "foundation/link/MainLink.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/OleError.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcDebugDialog, "kyr.foundation.debugdialog")

TDebugDialog* DebugDialog = nullptr;

namespace
{

// KyrSysInfo may still be null, and then the Data folder under the program root is used. Loading,
// saving and the window list take their folder from here, so they agree on the place.
QString homePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
}

// The parent owns the new group, so nobody deletes it by hand. The order of the items matters: the
// handlers store the row number itself as the setting, and a new item belongs at the end if old
// files are to keep their meaning.
TRadioGroup* radioGroup(
    QWidget* parent, const char* name, const QString& caption, const QStringList& items, QRect bounds, int columns = 1)
{
    auto* g = new TRadioGroup(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setTitle(caption);
    g->setItems(items);
    g->setColumns(columns);
    g->setGeometry(bounds);
    return g;
}

TCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, QRect bounds)
{
    auto* c = new TCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(bounds);
    return c;
}

TEdit* edit(QWidget* parent, const char* name, QRect bounds)
{
    auto* e = new TEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(bounds);
    return e;
}

// A colour text that is no whole number takes the fixed fallback; of a
// number only the low byte counts.
uint8_t colourByte(const QString& text, uint8_t fallback)
{
    // The mask wraps instead of limiting: "300" gives 44 and "-1" gives 255. Blanks around the
    // number are ignored, while an empty text takes the fallback.
    int v = 0;
    return TryStrToInt(text.trimmed(), v) ? static_cast<uint8_t>(v & 0xFF) : fallback;
}

// Logs the error and shows it in a message box, then returns normally, so the calling handler goes
// on with its remaining steps.
void reportHardwareError(const EOleError& e)
{
    qCWarning(lcDebugDialog) << e.message();
    MessageDlgPos(e.message(), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}

// Row 0 stands for false and row 1 for true in the four system groups that share this list;
// FormActivate and the row handlers both count on that order.
const QStringList kOsTron = { QStringLiteral("OS9"), QStringLiteral("Tron") };

} // namespace

// Creates the controls at fixed places and leaves them without the stored settings; FormCreate
// loads those later. The OnClick handlers are attached near the end, when the controls they read
// exist.
TDebugDialog::TDebugDialog(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("DebugDialog"));
    setWindowTitle(QStringLiteral("Debug Dialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(305, 702);
    setFont(QFont(QStringLiteral("Arial")));

    RadioGroup_TypeOfModel = radioGroup(this, "RadioGroup_TypeOfModel", QStringLiteral("Type"),
        { QStringLiteral("KYR-C"), QStringLiteral("KYR-B (Without Sub Chamber)"),
            QStringLiteral("KYR-B (With Sub Chamber)"), QStringLiteral("KYR-D"), QStringLiteral("KYR-CE"),
            QStringLiteral("KYR-DE"), QStringLiteral("KYR-G") },
        QRect(8, 4, 289, 150));
    HardRadioGroup = radioGroup(this, "HardRadioGroup", QStringLiteral("Hard"),
        { QStringLiteral("Real"), QStringLiteral("Virtual") }, QRect(8, 158, 140, 44), 2);
    GenesisRadioGroup = radioGroup(this, "GenesisRadioGroup", QStringLiteral("Grabber"),
        { QStringLiteral("Real"), QStringLiteral("Virtual") }, QRect(156, 158, 141, 44), 2);
    RadioGroup_ScanType = radioGroup(this, "RadioGroup_ScanType", QStringLiteral("Scan"),
        { QStringLiteral("4096 dot Type"), QStringLiteral("65536 dot Type") }, QRect(8, 206, 140, 62));
    // The scan type is shown but cannot be chosen: FormActivate selects row 1 whatever is stored,
    // in line with GetScanBoard, which returns 1.
    RadioGroup_ScanType->setEnabled(false);
    LangRadioGroup = radioGroup(this, "LangRadioGroup", QStringLiteral("Language"),
        { QStringLiteral("English"), QStringLiteral("Japanese") }, QRect(156, 206, 141, 62));

    GroupBox_BoardType = new TGroupBox(QStringLiteral("Board Type"), this);
    GroupBox_BoardType->setObjectName(QStringLiteral("GroupBox_BoardType"));
    GroupBox_BoardType->setGeometry(8, 272, 289, 44);
    // The three buttons share one handler, which looks at what is checked rather than at the
    // sender. Having the group box as their common parent makes them exclude each other.
    const auto radio = [this](const char* name, const QString& caption, int left) {
        auto* b = new QRadioButton(caption, GroupBox_BoardType);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 18, 90, 20);
        connect(b, &QRadioButton::clicked, this, [this, b] { RbGenesisClick(b); });
        return b;
    };
    RbGenesis = radio("RbGenesis", QStringLiteral("Genesis"), 8);
    RbMet2 = radio("RbMet2", QStringLiteral("Met II"), 100);
    RbMet2andCamera = radio("RbMet2andCamera", QStringLiteral("Met II , Cam"), 190);

    Label_DebugMode = new TLabel(QStringLiteral("Debug Mode"), this);
    Label_DebugMode->setObjectName(QStringLiteral("Label_DebugMode"));
    Label_DebugMode->move(12, 326);
    DebugModeSpinEdit = new QSpinBox(this);
    DebugModeSpinEdit->setObjectName(QStringLiteral("DebugModeSpinEdit"));
    DebugModeSpinEdit->setRange(0, 20);
    DebugModeSpinEdit->setGeometry(90, 322, 60, 24);
    // Values outside the range of 0 to 20 can still come from the file. They are shown limited,
    // but the live value stays as it was until the user changes the box.
    connect(DebugModeSpinEdit, &QSpinBox::valueChanged, this, [this] { DebugModeSpinEditChange(DebugModeSpinEdit); });
    // The five lines start at 322 and step by 14, so the last one starts at 378 and its row ends
    // at 392, just above the pattern match group at 396. A sixth line would run into that group.
    int labelTop = 322;
    int levelsRight = 0;
    for (const char* text : { "0 : User", "1 : Specisl User", "2 : Developer",
             "3 : AxGen Initialize(Change Genesis Exist)", "10 : Soft Engineer" }) {
        auto* l = new TLabel(QString::fromLatin1(text), this);
        l->move(160, labelTop);
        labelTop += 14;
        levelsRight = std::max(levelsRight, l->geometry().right());
    }
    // The longest level's text reaches past the dialog's width in our face:
    // the dialog widens to show it whole.
    resize(std::max(width(), levelsRight + 9), height());

    MatchingRadioGroup = radioGroup(this, "MatchingRadioGroup", QStringLiteral("Pattern Match"),
        { QStringLiteral("Correlation"), QStringLiteral("Correlation and  GMF(Geometric Model Finder)") },
        QRect(8, 396, 289, 58));
    CheckBoxDDraw = checkBox(this, "CheckBoxDDraw", QStringLiteral("Direct Draw"), QRect(12, 460, 100, 20));
    Label_RGB = new TLabel(QStringLiteral("RGB: "), this);
    Label_RGB->setObjectName(QStringLiteral("Label_RGB"));
    Label_RGB->move(116, 462);
    EditRedKey = edit(this, "EditRedKey", QRect(150, 458, 44, 22));
    EditGreenKey = edit(this, "EditGreenKey", QRect(198, 458, 44, 22));
    EditBlueKey = edit(this, "EditBlueKey", QRect(246, 458, 44, 22));
    CheckBox_ScanEmulation
        = checkBox(this, "CheckBox_ScanEmulation", QStringLiteral("Scan Emulation"), QRect(12, 486, 140, 20));

    GroupBox_DoubleColumn = new TGroupBox(QStringLiteral("FIB-FIB Double Column"), this);
    GroupBox_DoubleColumn->setObjectName(QStringLiteral("GroupBox_DoubleColumn"));
    GroupBox_DoubleColumn->setGeometry(8, 510, 289, 44);
    CheckBox_2ndColumn = checkBox(
        GroupBox_DoubleColumn, "CheckBox_2ndColumn", QStringLiteral("Tilt FIB Column"), QRect(8, 18, 130, 20));
    CheckBox_1stColumn = checkBox(
        GroupBox_DoubleColumn, "CheckBox_1stColumn", QStringLiteral("Upright FIB Column"), QRect(140, 18, 140, 20));

    RGSysIonTron = radioGroup(this, "RGSysIonTron", QStringLiteral("Ion"), kOsTron, QRect(8, 558, 70, 56));
    RGSysStageTron = radioGroup(this, "RGSysStageTron", QStringLiteral("Stage"), kOsTron, QRect(80, 558, 70, 56));
    RGSysVacuumTron = radioGroup(this, "RGSysVacuumTron", QStringLiteral("Vacuum"), kOsTron, QRect(152, 558, 70, 56));
    RGSysHard3Tron = radioGroup(this, "RGSysHard3Tron", QStringLiteral("Hard3"), kOsTron, QRect(224, 558, 73, 56));
    OS9RadioGroup = radioGroup(this, "OS9RadioGroup", QStringLiteral("Local System"),
        { QStringLiteral("Continue"), QStringLiteral("Quit"), QStringLiteral("Reset") }, QRect(8, 618, 289, 40), 3);
    // Selected before any handlers are attached. The choice is not a stored setting;
    // BitBtn_ExitClick alone reads it.
    OS9RadioGroup->setItemIndex(0);

    OKBtn = new TButton(QStringLiteral("O.K."), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(40, 666, 90, 28);
    OKBtn->setDefault(true);
    CancelBtn = new TButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(176, 666, 90, 28);
    BitBtn_Exit = new TButton(QStringLiteral("Exit(&C)"), this);
    BitBtn_Exit->setObjectName(QStringLiteral("BitBtn_Exit"));
    BitBtn_Exit->setGeometry(108, 666, 60, 28);
    // Hidden from the start. It begins at 108 while O.K. reaches to 130, so showing it also means
    // moving the buttons.
    BitBtn_Exit->setVisible(false);

    RadioGroup_TypeOfModel->OnClick = [this](QObject* s) { RadioGroup_TypeOfModelClick(s); };
    HardRadioGroup->OnClick = [this](QObject* s) { HardRadioGroupClick(s); };
    RadioGroup_ScanType->OnClick = [this](QObject* s) { RadioGroup_ScanTypeClick(s); };
    GenesisRadioGroup->OnClick = [this](QObject* s) { GenesisRadioGroupClick(s); };
    LangRadioGroup->OnClick = [this](QObject* s) { LangRadioGroupClick(s); };
    RGSysIonTron->OnClick = [this](QObject* s) { RGSysIonTronClick(s); };
    RGSysStageTron->OnClick = [this](QObject* s) { RGSysStageTronClick(s); };
    RGSysVacuumTron->OnClick = [this](QObject* s) { RGSysVacuumTronClick(s); };
    RGSysHard3Tron->OnClick = [this](QObject* s) { RGSysHard3TronClick(s); };
    MatchingRadioGroup->OnClick = [this](QObject* s) { MatchingRadioGroupClick(s); };
    CheckBox_ScanEmulation->OnClick = [this](QObject* s) { CheckBox_ScanEmulationClick(s); };
    CheckBox_2ndColumn->OnClick = [this](QObject* s) { CheckBox_2ndColumnClick(s); };
    CheckBox_1stColumn->OnClick = [this](QObject* s) { CheckBox_1stColumnClick(s); };
    CheckBoxDDraw->OnClick = [this](QObject* s) { CheckBoxDDrawClick(s); };
    OKBtn->OnClick = [this](QObject* s) { OKBtnClick(s); };
    CancelBtn->OnClick = [this](QObject* s) { CancelBtnClick(s); };
    BitBtn_Exit->OnClick = [this](QObject* s) { BitBtn_ExitClick(s); };

    // The window sees key strokes before its controls.
    watchKeys(this);
}

// Filters just the widgets that exist at the time of the call, at any depth. This is why the
// constructor calls it last; a control added later needs a call of its own.
void TDebugDialog::watchKeys(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

// A true result swallows the key, so "$" never reaches a colour field and Home does not move its
// cursor. The key code is tried before the text, and keys without text, such as the arrows, skip
// the second test.
bool TDebugDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key()))
            return true;
        if (!key->text().isEmpty() && FormKeyPress(key->text().front()))
            return true;
    }
    return TForm::eventFilter(watched, event);
}

bool TDebugDialog::FormKeyDown(int key)
{
    if (key != Qt::Key_Home)
        return false;
    DumpFormList();
    return true;
}

bool TDebugDialog::FormKeyPress(QChar key)
{
    if (key != QLatin1Char('$'))
        return false;
    DumpFormList();
    return true;
}

// Reads the whole set, lets the caller alter it and stores the whole set again. These are separate
// steps, so calls belong on the GUI thread: a store from elsewhere in between would be
// overwritten. While values are being shown nothing is stored, which keeps a limited or
// substituted display value out of the live settings.
void TDebugDialog::change(const std::function<void(debugsettings::Values&)>& edit)
{
    if (showing_)
        return;
    debugsettings::Values v = debugsettings::Live();
    edit(v);
    debugsettings::SetLive(v);
}

// The order matters: IsSecondFIB reads the live values, so the question of the extra panel comes
// after the load. loaded_ stays false until then and holds back the sub chamber call.
void TDebugDialog::FormCreate(QObject*)
{
    loaded_ = false;
    LoadSettings();
    loaded_ = true;
    if (IsSecondFIB() && ShellCalls().MakeSecondFIBPanel)
        ShellCalls().MakeSecondFIBPanel(this);
}

// Each showing refreshes the controls, so live values changed elsewhere since the last time become
// visible.
void TDebugDialog::FormShow(QObject* Sender)
{
    FormActivate(Sender);
}

// Replaces the live values with those of the file and makes them the confirmed ones, so unsaved
// edits are dropped. The file is then opened a second time for the direct drawing entries, which
// debugsettings::Values does not carry.
void TDebugDialog::LoadSettings()
{
    const QString home = homePath();
    LoadDebugSettings(home);
    const IniFile ini(DebugSettingsFile(home));
    const QString s = QString::fromLatin1(kDebugSection);
    // Filling the check box must not count as a click, or CheckBoxDDrawClick would switch the
    // drawing while the colour fields are still being filled.
    showing_ = true;
    MatchingRadioGroup->setItemIndex(debugsettings::Live().patternMatch);
    CheckBoxDDraw->setChecked(ReadBoolSetting(ini, s, QStringLiteral("DDrawEnabled")));
    EditRedKey->setText(ReadTextSetting(ini, s, QStringLiteral("DDrawRed")));
    EditGreenKey->setText(ReadTextSetting(ini, s, QStringLiteral("DDrawGreen")));
    EditBlueKey->setText(ReadTextSetting(ini, s, QStringLiteral("DDrawBlue")));
    showing_ = false;
    // Taken straight after the load, so Cancel returns to the file's values and O.K. sees a
    // difference only for what was changed since.
    Confirmed = debugsettings::Live();
    FormActivate(this);
}

// Copies the live values into the controls without changing them. The direct drawing check box and
// colour texts are left alone, so text typed there outlasts a new showing of the window.
void TDebugDialog::FormActivate(QObject*)
{
    const debugsettings::Values v = debugsettings::Live();
    showing_ = true;
    // A type above 6 has no row and is shown as row 0. The live value remains: a stored 9 shows as
    // KYR-C and O.K. writes 9 again unless the user picks a type.
    RadioGroup_TypeOfModel->setItemIndex(v.machineType <= 6 ? v.machineType : 0);
    HardRadioGroup->setItemIndex(v.hardState);
    RadioGroup_ScanType->setItemIndex(1);
    GenesisRadioGroup->setItemIndex(v.genesis);
    LangRadioGroup->setItemIndex(v.language);
    RbGenesis->setChecked(v.boardType == 0);
    RbMet2->setChecked(v.boardType == 1);
    RbMet2andCamera->setChecked(v.boardType == 2);
    // The box limits what it is given: a live mode of 98 appears as 20. As showing_ is set, the
    // resulting change signal does not store the 20.
    DebugModeSpinEdit->setValue(v.debugMode);
    CheckBox_ScanEmulation->setChecked(v.scanEmulation);
    CheckBox_2ndColumn->setChecked(v.secondFIB);
    CheckBox_1stColumn->setChecked(v.firstFIB);
    RGSysIonTron->setItemIndex(v.ionTron ? 1 : 0);
    RGSysStageTron->setItemIndex(v.stageTron ? 1 : 0);
    RGSysVacuumTron->setItemIndex(v.vacuumTron ? 1 : 0);
    RGSysHard3Tron->setItemIndex(v.hard3Tron ? 1 : 0);
    MatchingRadioGroup->setItemIndex(v.patternMatch);
    showing_ = false;
}

// Tests showing_ itself because the guard inside change() would not stop the sub chamber call
// below it. No selection (-1) is stored as type 0.
void TDebugDialog::RadioGroup_TypeOfModelClick(QObject*)
{
    if (showing_)
        return;
    const int row = RadioGroup_TypeOfModel->ItemIndex();
    const uint8_t type = (row >= 1 && row <= 6) ? static_cast<uint8_t>(row) : 0;
    change([type](debugsettings::Values& v) { v.machineType = type; });
    // Comes after the new type is live, so code called from here already reads it. Only type 1,
    // the model without a sub chamber, passes false.
    if (loaded_ && ShellCalls().ShowSubChamber)
        ShellCalls().ShowSubChamber(type != 1);
}

// Makes one handler per radio group that stores the selected row in the named field. No selection
// (-1) is ignored, since a cast to an 8-bit field would turn it into 255. The cast follows the
// field's own type: with a bool field, row 1 becomes true.
#define KYR_ROW_HANDLER(Handler, Group, Field)                                                                         \
    void TDebugDialog::Handler(QObject*)                                                                               \
    {                                                                                                                  \
        const int row = Group->ItemIndex();                                                                            \
        if (row < 0)                                                                                                   \
            return;                                                                                                    \
        change([row](debugsettings::Values& v) { v.Field = static_cast<decltype(v.Field)>(row); });                    \
    }
KYR_ROW_HANDLER(HardRadioGroupClick, HardRadioGroup, hardState)
KYR_ROW_HANDLER(RadioGroup_ScanTypeClick, RadioGroup_ScanType, scanBoard)
KYR_ROW_HANDLER(GenesisRadioGroupClick, GenesisRadioGroup, genesis)
KYR_ROW_HANDLER(LangRadioGroupClick, LangRadioGroup, language)
KYR_ROW_HANDLER(RGSysIonTronClick, RGSysIonTron, ionTron)
KYR_ROW_HANDLER(RGSysStageTronClick, RGSysStageTron, stageTron)
KYR_ROW_HANDLER(RGSysVacuumTronClick, RGSysVacuumTron, vacuumTron)
KYR_ROW_HANDLER(RGSysHard3TronClick, RGSysHard3Tron, hard3Tron)
KYR_ROW_HANDLER(MatchingRadioGroupClick, MatchingRadioGroup, patternMatch)
#undef KYR_ROW_HANDLER

void TDebugDialog::DebugModeSpinEditChange(QObject*)
{
    const int mode = DebugModeSpinEdit->value();
    change([mode](debugsettings::Values& v) { v.debugMode = mode; });
}

// Asks the buttons in turn: Genesis gives 0, Met II gives 1, and anything else counts as 2.
// FormActivate uses the same numbers.
void TDebugDialog::RbGenesisClick(QObject*)
{
    const uint8_t type = RbGenesis->isChecked() ? 0 : (RbMet2->isChecked() ? 1 : 2);
    change([type](debugsettings::Values& v) { v.boardType = type; });
}

void TDebugDialog::CheckBox_ScanEmulationClick(QObject*)
{
    const bool on = CheckBox_ScanEmulation->Checked();
    change([on](debugsettings::Values& v) { v.scanEmulation = on; });
}

void TDebugDialog::CheckBox_2ndColumnClick(QObject*)
{
    const bool on = CheckBox_2ndColumn->Checked();
    change([on](debugsettings::Values& v) { v.secondFIB = on; });
}

void TDebugDialog::CheckBox_1stColumnClick(QObject*)
{
    const bool on = CheckBox_1stColumn->Checked();
    change([on](debugsettings::Values& v) { v.firstFIB = on; });
}

// Direct drawing does not pass through change(), so the guard against display updates is needed
// here too.
void TDebugDialog::CheckBoxDDrawClick(QObject*)
{
    if (showing_)
        return;
    applyDirectDraw();
}

// Does nothing until the main window is reported as shown. Editing a colour field has no handler,
// so a new colour reaches the display at the next click on the check box or at O.K.
void TDebugDialog::applyDirectDraw()
{
    if (!ShellCalls().MainWindowShown || !ShellCalls().MainWindowShown())
        return;
    // The colour key is handed over before the mode, so it is already set when drawing is switched
    // on. A text that is no number is replaced by 192, 220 or 192 for its own colour only.
    if (Display.SetDdrawColorKey)
        Display.SetDdrawColorKey(colourByte(EditRedKey->Text(), 192), colourByte(EditGreenKey->Text(), 220),
            colourByte(EditBlueKey->Text(), 192));
    if (Display.SetDdrawMode)
        Display.SetDdrawMode(CheckBoxDDraw->Checked());
}

void TDebugDialog::OKBtnClick(QObject*)
{
    Close();
    // One copy serves the comparisons, the confirmed set and the file, so the three cannot differ.
    // The comparisons have to come before Confirmed is overwritten.
    const debugsettings::Values v = debugsettings::Live();
    // Acts on the step from virtual to real alone; other cases make no link call here. Virtual
    // mode is switched off before connecting, so the connection is made for the real hardware. If
    // the link raises an error, it is reported and the grabber step and the save still run.
    if (v.hardState != Confirmed.hardState && v.hardState == kHardReal) {
        try {
            TMainLinkCalls& link = RequireMainLink();
            link.SetVirtualHardware(false);
            link.SetConnect(true);
        } catch (const EOleError& e) {
            reportHardwareError(e);
        }
    }
    // Runs for a change in either direction. Row 0 is Real, so going from 1 to 0 passes true.
    if (v.genesis != Confirmed.genesis && Display.ReinitGrabber)
        Display.ReinitGrabber(v.genesis == 0);
    Confirmed = v;

    // The colours are written as typed, not as the byte used for drawing: "300" is saved as "300"
    // although the display gets 44. A new setting needs an entry in this list and in
    // debugsettings::Read under the same key.
    IniFile ini(DebugSettingsFile(homePath()));
    const QString s = QString::fromLatin1(kDebugSection);
    auto n = [](int value) { return QString::number(value); };
    auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    // One write: a failure leaves the previous file whole instead of half new.
    const bool ok = ini.WriteStrings(s,
        {
            { QStringLiteral("MachineType"), n(v.machineType) },
            { QStringLiteral("HardState"), n(v.hardState) },
            { QStringLiteral("ScanBoard"), n(v.scanBoard) },
            { QStringLiteral("Genesis"), n(v.genesis) },
            { QStringLiteral("Language"), n(v.language) },
            { QStringLiteral("BoardType"), n(v.boardType) },
            { QStringLiteral("DebugMode"), n(v.debugMode) },
            { QStringLiteral("PatternMatch"), n(v.patternMatch) },
            { QStringLiteral("DDrawEnabled"), flag(CheckBoxDDraw->Checked()) },
            { QStringLiteral("DDrawRed"), EditRedKey->Text() },
            { QStringLiteral("DDrawGreen"), EditGreenKey->Text() },
            { QStringLiteral("DDrawBlue"), EditBlueKey->Text() },
            { QStringLiteral("ScanEmulation"), flag(v.scanEmulation) },
            { QStringLiteral("SECOND_FIB"), flag(v.secondFIB) },
            { QStringLiteral("FIRST_FIB"), flag(v.firstFIB) },
            { QStringLiteral("SYSTEM_ION_TRON"), flag(v.ionTron) },
            { QStringLiteral("SYSTEM_STAGE_TRON"), flag(v.stageTron) },
            { QStringLiteral("SYSTEM_VACUUM_TRON"), flag(v.vacuumTron) },
            { QStringLiteral("SYSTEM_HARD3_TRON"), flag(v.hard3Tron) },
        });
    // By now the new values are confirmed and live, so a failed save costs only their return at
    // the next load; the program goes on with them.
    if (!ok)
        MessageDlgPos(QStringLiteral("The system configuration could not be saved in \"%1\".").arg(ini.FileName()),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    applyDirectDraw();
}

// Puts back the whole confirmed set in one call. The controls are not touched here; the next
// FormShow brings them into line.
void TDebugDialog::CancelBtnClick(QObject*)
{
    debugsettings::SetLive(Confirmed);
    Close();
}

void TDebugDialog::BitBtn_ExitClick(QObject*)
{
    Close();
    // Row 1 is Quit. The quit request goes out while the link is still connected, and the main
    // window is closed even if the link raises an error.
    if (OS9RadioGroup->ItemIndex() == 1) {
        try {
            TMainLinkCalls& link = RequireMainLink();
            link.QuitServer();
            link.SetConnect(false);
        } catch (const EOleError& e) {
            reportHardwareError(e);
        }
    }
    if (ShellCalls().CloseMainWindow)
        ShellCalls().CloseMainWindow();
}

// An active, visible window of normal size named DebugDialog gives "DebugDialog,1,0,0,0,1,0,0".
// The order of the fields has to match the heading that DumpFormList writes.
QString TDebugDialog::WriteFormLine(const QWidget* form)
{
    const bool stayOnTop = form->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    int windowState = 0;
    if (form->isMinimized())
        windowState = 1;
    else if (form->isMaximized())
        windowState = 2;
    // Form state, control state and control style have no counterpart in the
    // widgets; they are written as empty sets.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
        .arg(form->objectName())
        .arg(form->isActiveWindow() ? 1 : 0)
        .arg(0)
        .arg(stayOnTop ? 3 : 0)
        .arg(windowState)
        .arg(form->isVisible() ? 1 : 0)
        .arg(0)
        .arg(0);
}

void TDebugDialog::DumpFormList()
{
    static const QStringList kOwners = { QStringLiteral("Form_KyrMain"), QStringLiteral("StartupForm"),
        QStringLiteral("FormLinkageApp"), QStringLiteral("FactoryForm"), QStringLiteral("ViewForm"),
        QStringLiteral("MainteForm"), QStringLiteral("Form_Service") };
    QString text = QStringLiteral("Date : ") + FormatDateTime(QStringLiteral("yy:mm:dd hh:nn:ss"), Now())
        + QStringLiteral("\r\n");
    text += QStringLiteral("Name,Active,FormState,FormStyle,WindowState,Showing,ControlState,ControlStyle\r\n");
    // Windows with a parent are passed over here and listed below their owner instead, so none
    // appears twice. An owner that is hidden is skipped together with its windows.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->parentWidget())
            continue;
        text += WriteFormLine(w) + QStringLiteral("\r\n");
        if (!kOwners.contains(w->objectName()))
            continue;
        // Direct children include ordinary controls; isWindow() keeps just the real windows.
        // Windows deeper down, owned by an owned window, are not listed.
        for (QWidget* owned : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (owned->isWindow() && owned->isVisible())
                text += WriteFormLine(owned) + QStringLiteral("\r\n");
        }
    }
    const QString path = ResolvePath(JoinPath(homePath(), QStringLiteral("FormList.INI")));
    // A failed write is logged without a message box, and the key that started it still counts as
    // taken.
    if (!WriteFileAtomically(path, text.toUtf8()))
        qCWarning(lcDebugDialog) << "cannot write" << path;
}
