#pragma once
// The login dialog: a user chosen in the list and a password give a user
// level, written into the start-up screen (LabelUser, LoginUserId,
// LoginLevel). Only the chosen row's password is tried. Stored passwords
// are salted hashes and are checked in constant time; the service
// engineer's password is a hashed setting of its own, outside the user
// table. Only a user table that is really empty lets anybody in (as
// "TempStaff"); one that cannot be read lets in nobody but the service
// engineer and says why. Wrong passwords in a row make the dialog answer later each time;
// the program goes on meanwhile (the wait runs on the clock's timer).

#include <cstdint>

#include <QString>

#include "platform/vcl/Forms.h"

class QKeyEvent;
class QTableView;
class TableModel;
class TButton;
class TEdit;
class TGroupBox;
class TTimer;

class TFormPassDlg : public TForm
{
    Q_OBJECT
public:
    explicit TFormPassDlg(QWidget* parent = nullptr);
    ~TFormPassDlg() override;

    QTableView* DBGridUser;
    TGroupBox* GroupBoxPassword;
    TEdit* Password;
    TButton* OKBtn;
    TButton* CancelBtn;

    // The verdict of the last OK (also written into the start-up screen).
    QString ResultName;
    int32_t ResultUserId = 0;
    uint8_t ResultLevel = 0;
    // Wrong passwords since the last accepted one.
    int FailedAttempts = 0;

    // Holds back the answer to a wrong password (see FailureDelayMs).
    TTimer* TimerRefuse = nullptr;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    void OKBtnClick(QObject* Sender);
    void DBGridUserCellClick(QObject* Sender);

    // The built-in identities.
    static constexpr const char* kServiceName = "WYX Engineer";
    static constexpr const char* kTempStaffName = "TempStaff";
    // Where the service engineer's password hash is kept: "AccessCtrl.ini"
    // of the common data location, section "LOGIN", key "ServicePassword".
    // A missing value stands for the factory word and is written back as its
    // hash; a value still in clear is replaced by its hash.
    [[nodiscard]] static QString ServicePasswordHash();
    // Whether the password is the service engineer's.
    [[nodiscard]] static bool IsServicePassword(const QString& password);
    // The wait after the n-th wrong password in a row (n >= 1): none for
    // the first, then one second doubling up to 16 seconds.
    [[nodiscard]] static int64_t FailureDelayMs(int failures);
    // A wrong password waits for its answer: the controls are disabled and
    // the window cannot be closed until TimerRefuse has run out.
    [[nodiscard]] bool AnswerWaiting() const { return answerWaiting_; }

protected:
    // This window is no QDialog, where Qt's default button would act: Enter
    // presses the focused button, else OK; Esc presses Cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void giveResult(const QString& name, int32_t userId, uint8_t level);
    void refuse();
    void setAnswerWaiting(bool waiting);
    bool answerWaiting_ = false;
    // What the refusal of the last OK says.
    QString refusal_;
    TableModel* model_ = nullptr;
};

extern TFormPassDlg* FormPassDlg;
