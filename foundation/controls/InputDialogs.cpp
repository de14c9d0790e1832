/*
 * Builds three stay-on-top dialogs in code and handles what is typed into them. The address window
 * acts by itself: Retry sends the address and asks for a reconnect, Cancel calls the shell's
 * cancel callback. The probe current dialog leaves the range to its number edit and ends through
 * its buttons' modal results. The user dialog accepts its entries only in OKBtnClick; a caller
 * then reads UserName, PasswordHash and UserLevel before the next showing clears the edits, while
 * EditCurrentUser runs the whole round and writes the table record itself.
 */
#include "foundation/controls/InputDialogs.h"

#include <QHostAddress>
#include <QKeyEvent>

#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/MainLink.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/config/PasswordHash.h"
#include "foundation/config/PasswordWork.h"
#include "foundation/config/ShellCalls.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/db/Table.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"

// The constructors do not set these pointers; whoever creates a dialog has to assign its pointer.
TIpAdrsSetupForm* IpAdrsSetupForm = nullptr;
TProbeCurrentInputDlg* ProbeCurrentInputDlg = nullptr;
TFormUserEntryDlg* FormUserEntryDlg = nullptr;

namespace
{

TLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* l = new TLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(left, top);
    return l;
}

// The modal result decides what a click does to a modal dialog: mrOk or mrCancel ends it with that
// value, mrNone leaves it open so that a click handler can decide.
TButton* button(QWidget* parent, const char* name, const QString& caption, QRect bounds, int modalResult)
{
    auto* b = new TButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(bounds);
    b->setModalResult(modalResult);
    return b;
}

} // namespace

// ---- TIpAdrsSetupForm

TIpAdrsSetupForm::TIpAdrsSetupForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("IpAdrsSetupForm"));
    setStayOnTop(true);
    resize(330, 230);
    Header = label(this, "Header", QStringLiteral("Network Connection Error:"), 16, 12);
    Message1 = label(this, "Message1", QString(), 16, 36);
    // Auto-sizing goes off before the bounds are set, so that the label keeps its 298 by 40 field
    // even while its caption is empty.
    Message1->setAutoSize(false);
    Message1->setGeometry(16, 36, 298, 40);
    Message1->setColor(clBlack);
    Message1->setFontColor(clLime);
    IPSetBox = new TGroupBox(QStringLiteral("IP Address Setting"), this);
    IPSetBox->setObjectName(QStringLiteral("IPSetBox"));
    IPSetBox->setGeometry(16, 86, 298, 60);
    // The edit is a child of the group box, so its position counts from the box: 16, 24 here is
    // 32, 110 in the window.
    IpAdrs = new TEdit(IPSetBox);
    IpAdrs->setObjectName(QStringLiteral("IpAdrs"));
    IpAdrs->setGeometry(16, 24, 266, 24);
    BtnRetry = new TKYRSpeedButton(this);
    BtnRetry->setObjectName(QStringLiteral("BtnRetry"));
    BtnRetry->setCaption(QStringLiteral("Retry"));
    BtnRetry->setButtonWidth(TKYRButtonWidth::W120);
    BtnRetry->move(30, 162);
    BtnRetry->OnClick = [this](QObject* s) { BtnRetryClick(s); };
    BtnCancel = new TKYRSpeedButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setCaption(QStringLiteral("Cancel"));
    BtnCancel->setButtonWidth(TKYRButtonWidth::W120);
    BtnCancel->move(176, 162);
    BtnCancel->OnClick = [this](QObject* s) { BtnCancelClick(s); };
}

void TIpAdrsSetupForm::FormCreate(QObject*)
{
    move(50, 50);
}

void TIpAdrsSetupForm::BtnRetryClick(QObject*)
{
    const QString address = IpAdrs->Text().trimmed();
    const QHostAddress parsed(address);
    // Text that cannot be parsed gives a null address, but an IPv6 address parses well, so the
    // protocol is tested too. On refusal the window stays open with the typed text still in the
    // edit.
    if (parsed.isNull() || parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        MessageDlgPos(
            QStringLiteral("\"%1\" is not an IP address (four numbers 0 to 255 separated by dots).").arg(address),
            TMsgDlgType::mtWarning, mbOK, 0, kMessageX, kMessageY);
        return;
    }
    try {
        // The address is sent before the reconnect is asked for, in the normal form that the
        // parser gives back. An EOleError from either step is shown and leaves the window open for
        // another try. Without a Reconnect callback the window closes once the address is sent.
        RequireMainLink().SetIpAddress(parsed.toString());
        if (ShellCalls().Reconnect)
            ShellCalls().Reconnect();
    } catch (const EOleError& e) {
        MessageDlgPos(e.message(), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return;
    }
    Close();
}

void TIpAdrsSetupForm::BtnCancelClick(QObject*)
{
    // The callback is optional; the window closes with or without it.
    if (ShellCalls().CancelConnect)
        ShellCalls().CancelConnect();
    Close();
}

// ---- TProbeCurrentInputDlg

TProbeCurrentInputDlg::TProbeCurrentInputDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("ProbeCurrentInputDlg"));
    setWindowTitle(QStringLiteral("Probe Current"));
    setStayOnTop(true);
    resize(260, 120);
    Label1 = label(this, "Label1", QStringLiteral("Probe Current (pA)"), 16, 20);
    NumEdit_ProbeCurrent = new TNumEdit(this);
    NumEdit_ProbeCurrent->setObjectName(QStringLiteral("NumEdit_ProbeCurrent"));
    NumEdit_ProbeCurrent->setGeometry(140, 16, 100, 24);
    // The accepted range is 0.1 to 10.0 pA, and the dialog starts at 1.0. Range checking has to be
    // on for the two limits to be enforced by the edit.
    NumEdit_ProbeCurrent->setMinValue(0.1);
    NumEdit_ProbeCurrent->setMaxValue(10.0);
    NumEdit_ProbeCurrent->setRangeCheck(true);
    NumEdit_ProbeCurrent->setFieldCaption(QStringLiteral("Probe Current (pA)"));
    NumEdit_ProbeCurrent->setNumFormat(QStringLiteral(" %5.2f"));
    NumEdit_ProbeCurrent->setDoubleValue(1.0);
    // Enter in the edit moves the focus to OK.
    SetOnKeyPress(NumEdit_ProbeCurrent, [this](char& Key) {
        if (Key == 13) {
            OKBtn->setFocus();
            Key = 0;
        }
    });
    OKBtn = button(this, "OKBtn", QStringLiteral("OK"), QRect(30, 70, 90, 28), mrOk);
    CancelBtn = button(this, "CancelBtn", QStringLiteral("Cancel"), QRect(140, 70, 90, 28), mrCancel);
}

void TProbeCurrentInputDlg::FormShow(QObject*)
{
    NumEdit_ProbeCurrent->setFocus();
}

// ---- TFormUserEntryDlg

TFormUserEntryDlg::TFormUserEntryDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormUserEntryDlg"));
    setWindowTitle(QStringLiteral("User Entry Form"));
    setStayOnTop(true);
    resize(300, 240);
    RadioGroupOpeMode = new TRadioGroup(this);
    RadioGroupOpeMode->setObjectName(QStringLiteral("RadioGroupOpeMode"));
    RadioGroupOpeMode->setTitle(QStringLiteral("Operation Mode"));
    // The order matters: OKBtnClick and EditCurrentUser rely on index 0 being Staff and index 1
    // being Operator. The preset index 1 agrees with the initial UserLevel of 1.
    RadioGroupOpeMode->setItems({ QStringLiteral("Staff"), QStringLiteral("Operator") });
    RadioGroupOpeMode->setColumns(2);
    RadioGroupOpeMode->setGeometry(16, 8, 268, 44);
    RadioGroupOpeMode->setItemIndex(1);
    // Makes one entry line of at most 32 characters; with secret set, the typed characters are
    // masked.
    const auto edit = [this](const char* name, int top, bool secret) {
        auto* e = new TEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(110, top, 174, 24);
        e->setMaxLength(32);
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    label(this, "LabelName", QStringLiteral("Name"), 16, 68);
    EditUserName = edit("EditUserName", 64, false);
    label(this, "LabelPass1", QStringLiteral("Password"), 16, 102);
    MaskEditPass1 = edit("MaskEditPass1", 98, true);
    label(this, "LabelPass2", QStringLiteral("Reconfirm"), 16, 136);
    MaskEditPass2 = edit("MaskEditPass2", 132, true);
    // OK ends the dialog only after its checks.
    OKBtn = button(this, "OKBtn", QStringLiteral("OK"), QRect(40, 190, 90, 28), mrNone);
    OKBtn->setDefault(true);
    OKBtn->OnClick = [this](QObject* s) { OKBtnClick(s); };
    CancelBtn = button(this, "CancelBtn", QStringLiteral("Cancel"), QRect(170, 190, 90, 28), mrCancel);
}

QString TFormUserEntryDlg::DefaultPassword()
{
    // The same fallback word serves when there is no system information to locate the settings
    // file and when the setting is missing or empty, so the result is not empty in either case.
    if (!KyrSysInfo)
        return QStringLiteral("Gulm");
    const IniFile ini(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("AccessCtrl.ini")));
    const QString word = ReadTextSetting(ini, QStringLiteral("USER_ENTRY"), QStringLiteral("DefaultPassword"));
    return word.isEmpty() ? QStringLiteral("Gulm") : word;
}

void TFormUserEntryDlg::FormCreate(QObject*)
{
    // The name can hold local characters, so its edit gets the locale font; the password edits
    // keep theirs.
    QFont f = EditUserName->font();
    SetLocaleFont(f);
    EditUserName->setFont(f);
    EditUserName->clear();
    MaskEditPass1->clear();
    MaskEditPass2->clear();
    ClearOnShow = true;
}

void TFormUserEntryDlg::FormShow(QObject*)
{
    // EditCurrentUser switches ClearOnShow off around its ShowModal, since clearing here would
    // wipe the user name it has just filled in.
    if (!ClearOnShow)
        return;
    EditUserName->clear();
    MaskEditPass1->clear();
    MaskEditPass2->clear();
}

void TFormUserEntryDlg::OKBtnClick(QObject*)
{
    const auto warn = [](const char* text) { MessageBox(QString::fromLatin1(text), QStringLiteral("Warning"), MB_OK); };
    const char* kDifferent = "Different Password! Please Retry Enter Password.";
    // Comparing lengths first also catches one empty and one filled entry, before the default
    // password could come into play.
    if (MaskEditPass1->Text().size() != MaskEditPass2->Text().size()) {
        warn(kDifferent);
        return;
    }
    const bool bothEmpty = MaskEditPass1->Text().isEmpty() && MaskEditPass2->Text().isEmpty();
    // Two empty entries mean the default password for a new user, but "keep the old one" while
    // EditCurrentUser is running. In that second case they stay empty, pass the comparison below
    // and reach the caller as an empty password.
    if (bothEmpty && !keepPassword_) {
        MaskEditPass1->setText(DefaultPassword());
        MaskEditPass2->setText(DefaultPassword());
    }
    if (MaskEditPass1->Text() != MaskEditPass2->Text()) {
        warn(kDifferent);
        return;
    }
    if (EditUserName->Text().isEmpty()) {
        warn("None Entry Name! Please Retry Enter Entry Name.");
        return;
    }
    // The name becomes the user's folder: it may not climb out of it.
    if (!IsSafeUserName(EditUserName->Text())) {
        warn("This name cannot be used (no \\ / : or leading dot). Please Retry Enter Entry Name.");
        return;
    }
    // The list index and the stored level run in opposite directions: index 1 (Operator) gives
    // level 1, index 0 (Staff) gives level 2. With no item selected, UserLevel keeps its former
    // value.
    if (RadioGroupOpeMode->ItemIndex() == 1)
        UserLevel = 1;
    else if (RadioGroupOpeMode->ItemIndex() == 0)
        UserLevel = 2;
    // Reached only when every check has passed; this is what ends the modal dialog, as the button
    // itself carries mrNone.
    setModalResult(mrOk);
}

QString TFormUserEntryDlg::UserName() const
{
    return EditUserName->Text();
}

QString TFormUserEntryDlg::PasswordHash() const
{
    // Hashes whatever the first password edit holds at the moment of the call, so call it after OK
    // and before the edits are cleared. After EditCurrentUser they are already empty.
    return HashPasswordAside(MaskEditPass1->Text());
}

void TFormUserEntryDlg::EditCurrentUser(Table* users)
{
    if (!users || !users->Active() || users->IsEmpty())
        return;
    // Reverses the mapping in OKBtnClick: level 1 selects index 1, level 2 selects index 0. Any
    // other level leaves the selection as it was.
    const int level = users->FieldByName(QStringLiteral("UserLevel")).AsInteger();
    if (level == 1)
        RadioGroupOpeMode->setItemIndex(1);
    else if (level == 2)
        RadioGroupOpeMode->setItemIndex(0);
    EditUserName->setText(users->FieldByName(QStringLiteral("UserName")).AsString());
    // The stored password is a hash and is never shown back; empty entries
    // keep it.
    MaskEditPass1->clear();
    MaskEditPass2->clear();
    ClearOnShow = false;
    // Set only while the dialog runs, so that a later showing for a new user treats empty entries
    // as the default password again.
    keepPassword_ = true;
    const int result = ShowModal();
    keepPassword_ = false;
    if (result == mrOk) {
        const QString password = MaskEditPass1->Text();
        // The record is touched only after OK. The password field is written only when something
        // was typed, and then as a hash; name and level are written each time, between Edit and
        // Post.
        users->Edit();
        users->FieldByName(QStringLiteral("UserName")).SetAsString(EditUserName->Text());
        if (!password.isEmpty())
            users->FieldByName(QStringLiteral("Password")).SetAsString(HashPasswordAside(password));
        users->FieldByName(QStringLiteral("UserLevel")).SetAsInteger(UserLevel);
        users->Post();
    }
    // The typed password does not stay in the edits after the dialog, whether it ended with OK or
    // Cancel, and the next showing starts empty again.
    MaskEditPass1->clear();
    MaskEditPass2->clear();
    ClearOnShow = true;
}
