#pragma once
// The small dialogs that ask the operator for one value: the controller's
// network address after a connection error, a probe current, and a user's
// name, password and level.

#include <cstdint>

#include "platform/vcl/Forms.h"

class Table;
class QLineEdit;
class TButton;
class TEdit;
class TGroupBox;
class TKYRSpeedButton;
class TLabel;
class TNumEdit;
class TRadioGroup;

// Shown (not modally) by the start-up window when the ion-column control
// reports a network error.
class TIpAdrsSetupForm : public TForm
{
    Q_OBJECT
public:
    explicit TIpAdrsSetupForm(QWidget* parent = nullptr);

    TLabel* Header;
    TLabel* Message1;
    TGroupBox* IPSetBox;
    TEdit* IpAdrs;
    TKYRSpeedButton* BtnRetry;
    TKYRSpeedButton* BtnCancel;

    void FormCreate(QObject* Sender) override;
    // Sends the typed address to the controller (a valid IPv4 address only),
    // then lets the start-up window reconnect.
    void BtnRetryClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);
};

class TProbeCurrentInputDlg : public TForm
{
    Q_OBJECT
public:
    explicit TProbeCurrentInputDlg(QWidget* parent = nullptr);

    TLabel* Label1;
    TNumEdit* NumEdit_ProbeCurrent;
    TButton* OKBtn;
    TButton* CancelBtn;

    void FormShow(QObject* Sender) override;
};

// A user's entry. Passwords are never shown back: editing a user leaves the
// password as it is unless a new one is typed, and the caller stores only
// PasswordHash().
class TFormUserEntryDlg : public TForm
{
    Q_OBJECT
public:
    explicit TFormUserEntryDlg(QWidget* parent = nullptr);

    TRadioGroup* RadioGroupOpeMode;
    TEdit* EditUserName;
    TEdit* MaskEditPass1;
    TEdit* MaskEditPass2;
    TButton* OKBtn;
    TButton* CancelBtn;

    bool ClearOnShow = true;
    uint8_t UserLevel = 1; // 1 operator, 2 staff

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void OKBtnClick(QObject* Sender);
    // Edits the current record of the user table (the maintenance
    // application's); nothing without an open, non-empty table.
    void EditCurrentUser(Table* users);

    // A salted hash of the password accepted by OK.
    [[nodiscard]] QString PasswordHash() const;
    // The name typed, as the dialog was closed.
    [[nodiscard]] QString UserName() const;
    // The password word that two empty entries stand for: the setting
    // "DefaultPassword" of section "USER_ENTRY" in "AccessCtrl.ini" of the
    // common data location, "Gulm" when it is not set.
    [[nodiscard]] static QString DefaultPassword();

private:
    bool keepPassword_ = false; // editing a user without typing a new password
};

extern TIpAdrsSetupForm* IpAdrsSetupForm;
extern TProbeCurrentInputDlg* ProbeCurrentInputDlg;
extern TFormUserEntryDlg* FormUserEntryDlg;
