#include "shell/login/PasswordForm.h"
#include "foundation/windows/ShellTools.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTableView>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/PasswordHash.h"
#include "foundation/config/ServicePassword.h"
#include "foundation/controls/InputDialogs.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/windows/StartupScreen.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"
#include "shell/startup/StartupMainForm.h"

Q_LOGGING_CATEGORY(lcLogin, "kyr.shell.login")

TFormPassDlg* FormPassDlg = nullptr;

namespace
{
constexpr int kSoftwareEngineerMode = 10;

std::atomic<TFormPassDlg::CheckHook> g_checkHook { nullptr };

QString HomeFolder()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
}

Table* Users()
{
    Table* t = MainteForm ? MainteForm->UserTable : nullptr;
    return t && t->Active() ? t : nullptr;
}

// Why no user can be checked against the user table: it is not open (it
// exists but cannot be read, or it could not be made).
QString UsersFault()
{
    const QString why = MainteForm ? MainteForm->UserTableFault : QString();
    return why.isEmpty() ? QStringLiteral("the user table is not open") : why;
}

constexpr const char* kIncorrectPassword = "Incorrect Password !";
} // namespace

TFormPassDlg::TFormPassDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormPassDlg"));
    setWindowTitle(QStringLiteral("Login Dialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(393, 433);
    Position = TPosition::poScreenCenter;
    DBGridUser = new QTableView(this);
    DBGridUser->setObjectName(QStringLiteral("DBGridUser"));
    DBGridUser->setGeometry(8, 8, 377, 300);
    DBGridUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridUser->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridUser->verticalHeader()->hide();
    // The chosen row shows black on lime, also while the password has the focus.
    DBGridUser->setStyleSheet(QStringLiteral("QTableView { selection-background-color: lime; selection-color: black; }"));
    model_ = new TableModel(nullptr, this);
    model_->SetFieldNames({ QStringLiteral("UserName") });
    model_->SetTitle(QStringLiteral("UserName"), QStringLiteral("Entry User"));
    DBGridUser->setModel(model_);
    DBGridUser->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    connect(DBGridUser, &QTableView::clicked, this, [this](const QModelIndex& index) {
        model_->SetCurrentRow(index.row());
        DBGridUserCellClick(DBGridUser);
    });
    connect(model_, &TableModel::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            DBGridUser->selectRow(row);
    });

    GroupBoxPassword = new TGroupBox(QStringLiteral("Password"), this);
    GroupBoxPassword->setObjectName(QStringLiteral("GroupBoxPassword"));
    GroupBoxPassword->setGeometry(8, 316, 377, 60);
    Password = new TEdit(GroupBoxPassword);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setGeometry(12, 22, 353, 26);
    Password->setEchoMode(QLineEdit::Password);

    OKBtn = new TButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(96, 392, 90, 30);
    OKBtn->setDefault(true);
    OKBtn->OnClick = [this](QObject* s) { OKBtnClick(s); };
    CancelBtn = new TButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(206, 392, 90, 30);
    CancelBtn->setModalResult(mrCancel);

    TimerRefuse = new TTimer(this);
    TimerRefuse->setObjectName(QStringLiteral("TimerRefuse"));
    TimerRefuse->setEnabled(false);
    TimerRefuse->OnTimer = [this] { refuse(); };

    TimerCheck = new TTimer(this);
    TimerCheck->setObjectName(QStringLiteral("TimerCheck"));
    TimerCheck->setInterval(kCheckPollMs);
    TimerCheck->setEnabled(false);
    TimerCheck->OnTimer = [this] { TimerCheckTimer(); };
}

TFormPassDlg::~TFormPassDlg()
{
    // The check in progress ends before the window goes; its verdict, kept
    // by the checking thread, goes unread.
    pending_.reset();
    joinChecker();
}

void TFormPassDlg::FormCreate(QObject*)
{
    QFont f = DBGridUser->font();
    SetLocaleFont(f);
    DBGridUser->setFont(f);
}

void TFormPassDlg::FormShow(QObject*)
{
    model_->SetTable(Users());
    DBGridUser->setColumnWidth(0, 320);
    if (model_->CurrentRow() >= 0)
        DBGridUser->selectRow(model_->CurrentRow());
    Password->clear();
    Password->setFocus();
    // A result left from the last showing must not end this one, nor the
    // verdict of a check it still waited for.
    setModalResult(mrNone);
    dropCheck();
}

void TFormPassDlg::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = !answerWaiting_;
}

void TFormPassDlg::FormHide(QObject*)
{
    // A verdict that comes after the window was closed decides nothing.
    dropCheck();
}

void TFormPassDlg::keyPressEvent(QKeyEvent* event)
{
    // Only keys that no control of the dialog took arrive here; the password
    // field and the grid leave Enter and Esc to the window.
    TButton* target = nullptr;
    if (event->key() == Qt::Key_Escape) {
        target = CancelBtn;
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<TButton*>(QApplication::focusWidget());
        target = focused && focused->window() == this ? focused : OKBtn;
    }
    if (!target || !target->isEnabled()) {
        TForm::keyPressEvent(event);
        return;
    }
    event->accept();
    target->click();
}

void TFormPassDlg::DBGridUserCellClick(QObject*)
{
    Password->setFocus();
}

int64_t TFormPassDlg::FailureDelayMs(int failures)
{
    if (failures <= 1)
        return 0;
    return std::min<int64_t>(int64_t { 1000 } << std::min(failures - 2, 4), 16000);
}

void TFormPassDlg::SetCheckHook(CheckHook hook)
{
    g_checkHook.store(hook);
}

bool TFormPassDlg::IsLocked(const QString& userName) const
{
    const auto it = tries_.constFind(userName);
    return it != tries_.constEnd() && GetTickCount() < it->lockedUntil;
}

// What the GUI thread read for one OK: the checking thread touches no table,
// file or widget.
struct TFormPassDlg::Attempt {
    enum class Users { Unreadable, Empty, Row };
    Users users = Users::Unreadable;
    QString typed;
    ServicePasswordSetting service;
    // The chosen row.
    QString userName;
    int32_t userId = 0;
    uint8_t level = 0;
    QString stored;
    QString defaultWord;
};

struct TFormPassDlg::Verdict {
    bool service = false;
    bool user = false;
    // The hash that replaces a service word found in clear in the setting.
    QString serviceHash;
    bool failed = false; // the check itself could not run
};

void TFormPassDlg::giveResult(const QString& name, int32_t userId, uint8_t level)
{
    ResultName = name;
    ResultUserId = userId;
    ResultLevel = level;
    FailedAttempts = 0;
    tries_.remove(name);
    SetStartupUser(name, userId, level);
    setModalResult(mrOk);
}

void TFormPassDlg::OKBtnClick(QObject*)
{
    if (checking_ || answerWaiting_)
        return;
    Attempt a;
    a.typed = Password->Text();
    // The typed word is not kept in the window once it was taken.
    Password->clear();
    refusal_ = QLatin1String(kIncorrectPassword);
    try {
        Table* users = Users();
        // The developers' bypass is for machines without an instrument.
        if (users && !users->IsEmpty() && GetDebugMode() >= kSoftwareEngineerMode && GetHardState() == kHardVirtual) {
            giveResult(QLatin1String(kServiceName), 0, 3);
            return;
        }
        a.service = ReadServicePasswordSetting(HomeFolder());
        if (!users) {
            a.users = Attempt::Users::Unreadable;
            a.userName = QLatin1String(kServiceName);
        } else if (users->IsEmpty()) {
            a.users = Attempt::Users::Empty;
            a.userName = QLatin1String(kTempStaffName);
        } else {
            a.users = Attempt::Users::Row;
            a.userName = users->FieldByName(QStringLiteral("UserName")).AsString();
            a.userId = users->RecNo();
            a.level = static_cast<uint8_t>(users->FieldByName(QStringLiteral("UserLevel")).AsInteger());
            a.stored = users->FieldByName(QStringLiteral("Password")).AsString();
            if (a.typed.isEmpty())
                a.defaultWord = TFormUserEntryDlg::DefaultPassword();
        }
    } catch (const std::exception& e) {
        qCWarning(lcLogin) << "the password could not be checked:" << e.what();
        countWrongTry(QString());
        return;
    }
    const auto lock = tries_.constFind(a.userName);
    if (lock != tries_.constEnd() && GetTickCount() < lock->lockedUntil) {
        // Nothing is checked for a locked user.
        const QString until = FormatDateTime(QStringLiteral("hh:nn:ss"), Now().addMSecs(lock->lockedUntil - GetTickCount()));
        WriteOperationLogEntry(OperationLogKind::Message,
            QStringLiteral("Login refused: the user \"%1\" is locked until %2").arg(a.userName, until));
        MessageBox(QStringLiteral("The user \"%1\" is locked after %2 wrong passwords in a row.\nPlease try again at %3.")
                       .arg(a.userName)
                       .arg(kTriesBeforeLock)
                       .arg(until),
            QString(), MB_OK);
        setModalResult(mrCancel);
        return;
    }
    startCheck(std::move(a));
}

struct TFormPassDlg::Pending {
    Attempt attempt;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Verdict verdict;
};

void TFormPassDlg::startCheck(Attempt attempt)
{
    joinChecker();
    auto pending = std::make_shared<Pending>();
    pending->attempt = std::move(attempt);
    pending_ = pending;
    setChecking(true);
    checker_ = std::thread([pending] {
        if (const CheckHook hook = g_checkHook.load())
            hook();
        Verdict v;
        const Attempt& a = pending->attempt;
        try {
            // The user's own password first: the common case costs one check.
            if (a.users == Attempt::Users::Row)
                v.user = VerifyPassword(a.stored, a.typed)
                    || (a.typed.isEmpty() && !a.defaultWord.isEmpty() && VerifyPassword(a.stored, a.defaultWord));
            if (!v.user)
                v.service = ServicePasswordMatches(a.service, a.typed);
            if (v.service && a.service.kind == ServicePasswordSetting::Kind::ClearWord)
                v.serviceHash = HashPassword(a.typed);
        } catch (const std::exception& e) {
            qCWarning(lcLogin) << "the password could not be checked:" << e.what();
            v = Verdict {};
            v.failed = true;
        }
        const std::lock_guard lock(pending->mutex);
        pending->verdict = v;
        pending->finished = true;
        pending->done.notify_all();
    });
    TimerCheck->setEnabled(true);
}

void TFormPassDlg::TimerCheckTimer()
{
    const std::shared_ptr<Pending> pending = pending_;
    if (!pending || !checking_) {
        TimerCheck->setEnabled(false);
        return;
    }
    {
        std::unique_lock lock(pending->mutex);
        // On a simulated clock the check takes no time of its own: time moves
        // only when the program waits, so the wait for the verdict holds the
        // clock (at most a minute of real time) instead of letting it run
        // past a check that has not ended.
        if (!pending->finished && KyrClock().drivesTimers())
            pending->done.wait_for(lock, std::chrono::minutes(1), [&] { return pending->finished; });
        if (!pending->finished)
            return;
    }
    TimerCheck->setEnabled(false);
    pending_.reset();
    checkDone(pending->attempt, pending->verdict);
}

void TFormPassDlg::checkDone(const Attempt& a, const Verdict& v)
{
    setChecking(false);
    if (v.service) {
        if (!v.serviceHash.isEmpty()) {
            // A word the installation wrote in clear is kept only as its hash.
            QString why;
            if (!StoreServicePasswordHash(HomeFolder(), v.serviceHash, &why))
                qCWarning(lcLogin) << "the service password's hash could not be stored:" << why;
        } else if (a.service.kind == ServicePasswordSetting::Kind::Factory) {
            WriteBackFactoryServicePasswordHash(HomeFolder());
        }
        giveResult(QLatin1String(kServiceName), 0, 3);
        return;
    }
    if (v.user) {
        giveResult(a.userName, a.userId, a.level);
        return;
    }
    const bool serviceRefused = a.service.kind == ServicePasswordSetting::Kind::Refused;
    if (serviceRefused)
        WriteOperationLogEntry(OperationLogKind::Message,
            QStringLiteral("Service login refused: %1").arg(a.service.refusal.section(QLatin1Char('\n'), 0, 0)));
    if (v.failed) {
        countWrongTry(a.userName);
        return;
    }
    switch (a.users) {
    case Attempt::Users::Empty:
        // Nobody can be locked out by an empty user table; the log keeps
        // that somebody came in without an account. A service login the
        // setting refuses is told, so that the engineer knows why the level
        // is not the engineer's.
        if (serviceRefused)
            MessageBox(QStringLiteral("The service login is refused.\n%1").arg(a.service.refusal), QString(), MB_OK);
        WriteOperationLogEntry(OperationLogKind::Message,
            QStringLiteral("Login without registered users: admitted as TempStaff (level 2)"));
        giveResult(QLatin1String(kTempStaffName), 0, 2);
        return;
    case Attempt::Users::Unreadable:
        // A table that cannot be read is never taken for an empty one.
        refusal_ = QStringLiteral("The user table cannot be read (%1).\nNobody can log in with a user's password "
                                  "until it is repaired.")
                       .arg(UsersFault());
        WriteOperationLogEntry(OperationLogKind::Message, QStringLiteral("Login refused: the user table cannot be read"));
        break;
    case Attempt::Users::Row:
        break;
    }
    if (serviceRefused)
        refusal_ += QStringLiteral("\n\nThe service login is refused.\n") + a.service.refusal;
    countWrongTry(a.userName);
}

void TFormPassDlg::countWrongTry(const QString& userName)
{
    ++FailedAttempts;
    // Every wrong password is logged with the user it was typed for and the
    // time (the log's own), never the word.
    WriteOperationLogEntry(OperationLogKind::Message, QStringLiteral("Wrong password for the user \"%1\"").arg(userName));
    if (!userName.isEmpty()) {
        Tries& t = tries_[userName];
        if (++t.inARow >= kTriesBeforeLock) {
            t.inARow = 0;
            t.lockedUntil = GetTickCount() + kLockMs;
            const QString until = FormatDateTime(QStringLiteral("hh:nn:ss"), Now().addMSecs(kLockMs));
            WriteOperationLogEntry(OperationLogKind::Message,
                QStringLiteral("The user \"%1\" is locked until %2 after %3 wrong passwords in a row")
                    .arg(userName, until)
                    .arg(kTriesBeforeLock));
            refusal_ = QStringLiteral("%1\nThe user \"%2\" is locked after %3 wrong passwords in a row.\n"
                                      "Please try again at %4.")
                           .arg(refusal_, userName)
                           .arg(kTriesBeforeLock)
                           .arg(until);
        }
    }
    // Guessing is made slow: the dialog answers later after each wrong word.
    // The wait runs on a timer, so that the status timers and the hardware
    // events go on meanwhile.
    const int64_t wait = FailureDelayMs(FailedAttempts);
    if (wait <= 0) {
        refuse();
        return;
    }
    setAnswerWaiting(true);
    TimerRefuse->setInterval(static_cast<int>(wait));
    TimerRefuse->setEnabled(true);
}

void TFormPassDlg::refuse()
{
    TimerRefuse->setEnabled(false);
    setAnswerWaiting(false);
    MessageBox(refusal_, QString(), MB_OK);
    setModalResult(mrCancel);
}

void TFormPassDlg::setChecking(bool checking)
{
    checking_ = checking;
    for (QWidget* w : { static_cast<QWidget*>(DBGridUser), static_cast<QWidget*>(Password),
             static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn) })
        w->setEnabled(!checking);
    GroupBoxPassword->setCaption(checking ? QStringLiteral("Password: checking ...") : QStringLiteral("Password"));
    if (checking)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    if (!checking)
        Password->setFocus();
}

void TFormPassDlg::dropCheck()
{
    pending_.reset();
    TimerCheck->setEnabled(false);
    if (checking_)
        setChecking(false);
}

void TFormPassDlg::joinChecker()
{
    if (checker_.joinable())
        checker_.join();
}
void TFormPassDlg::setAnswerWaiting(bool waiting)
{
    answerWaiting_ = waiting;
    for (QWidget* w : { static_cast<QWidget*>(DBGridUser), static_cast<QWidget*>(Password),
             static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn) })
        w->setEnabled(!waiting);
    if (!waiting)
        Password->setFocus();
}

std::optional<uint8_t> AskLoginPassword()
{
    if (!FormPassDlg)
        CreateForm(FormPassDlg);
    if (FormPassDlg->ShowModal() != mrOk)
        return std::nullopt;
    return FormPassDlg->ResultLevel;
}
