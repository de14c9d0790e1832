#pragma once
// The login dialog: a user chosen in the list and a password give a user
// level, written into the start-up screen (LabelUser, LoginUserId,
// LoginLevel). Only the chosen row's password is tried. Stored passwords
// are salted hashes, checked off the GUI thread (a check costs seconds):
// the dialog shows that it checks and the program goes on meanwhile. The
// service engineer's password is a hashed setting of its own, outside the
// user table (foundation/config/ServicePassword.h). Only a user table that
// is really empty lets anybody in (as "TempStaff"); one that cannot be read
// lets in nobody but the service engineer and says why. Every wrong password
// is written to the operation log with the user's name (never the word);
// wrong passwords in a row make the dialog answer later each time, and five
// in a row lock the user for a minute.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <QHash>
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
    // Looks for the verdict of the check while it runs, every kCheckPollMs
    // of the program's clock.
    TTimer* TimerCheck = nullptr;
    static constexpr int kCheckPollMs = 50;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    void FormHide(QObject* Sender) override;
    void OKBtnClick(QObject* Sender);
    void DBGridUserCellClick(QObject* Sender);

    // The built-in identities.
    static constexpr const char* kServiceName = "WYX Engineer";
    static constexpr const char* kTempStaffName = "TempStaff";
    // The wait after the n-th wrong password in a row (n >= 1): none for
    // the first, then one second doubling up to 16 seconds.
    [[nodiscard]] static int64_t FailureDelayMs(int failures);
    // A wrong password waits for its answer: the controls are disabled and
    // the window cannot be closed until TimerRefuse has run out.
    [[nodiscard]] bool AnswerWaiting() const { return answerWaiting_; }
    // A typed password is being checked on the checking thread; the
    // controls wait for the verdict.
    [[nodiscard]] bool Checking() const { return checking_; }
    // Wrong passwords in a row that lock a user, and for how long (on the
    // program's clock).
    static constexpr int kTriesBeforeLock = 5;
    static constexpr int64_t kLockMs = 60000;
    [[nodiscard]] bool IsLocked(const QString& userName) const;
    // Called on the checking thread before each check, for tests that hold
    // it there.
    using CheckHook = void (*)();
    static void SetCheckHook(CheckHook hook);

protected:
    // This window is no QDialog, where Qt's default button would act: Enter
    // presses the focused button, else OK; Esc presses Cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Attempt;
    struct Verdict;
    void giveResult(const QString& name, int32_t userId, uint8_t level);
    void refuse();
    void setAnswerWaiting(bool waiting);
    void setChecking(bool checking);
    void startCheck(Attempt attempt);
    void checkDone(const Attempt& attempt, const Verdict& verdict);
    void TimerCheckTimer();
    void countWrongTry(const QString& userName);
    void joinChecker();
    void dropCheck();
    bool answerWaiting_ = false;
    bool checking_ = false;
    // What the refusal of the last OK says.
    QString refusal_;
    TableModel* model_ = nullptr;
    // The thread of the last check.
    std::thread checker_;
    // What the checking thread hands back, and the attempt it checks; let
    // go when the showing ends, so that a late verdict decides nothing.
    struct Pending;
    std::shared_ptr<Pending> pending_;
    struct Tries {
        int inARow = 0;
        int64_t lockedUntil = 0; // tick of the program's clock
    };
    QHash<QString, Tries> tries_;
};

extern TFormPassDlg* FormPassDlg;
