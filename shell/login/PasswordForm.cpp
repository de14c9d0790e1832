#include "shell/login/PasswordForm.h"
#include "foundation/windows/ShellTools.h"

#include <algorithm>
#include <stdexcept>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTableView>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/PasswordHash.h"
#include "foundation/controls/InputDialogs.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/windows/StartupScreen.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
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
// The factory word of the service login; the installation may change it in
// the setting below, where only its hash is kept.
constexpr const char* kFactoryServiceWord = "tavrok";
constexpr const char* kLoginSection = "LOGIN";
constexpr const char* kServiceKey = "ServicePassword";
constexpr int kSoftwareEngineerMode = 10;

QString AccessCtrlFile()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
    return JoinPath(home, QStringLiteral("AccessCtrl.ini"));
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
}

TFormPassDlg::~TFormPassDlg() = default;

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
    // A result left from the last showing must not end this one.
    setModalResult(mrNone);
}

void TFormPassDlg::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = !answerWaiting_;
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

QString TFormPassDlg::ServicePasswordHash()
{
    IniFile ini(AccessCtrlFile());
    const QString section = QLatin1String(kLoginSection);
    const QString key = QLatin1String(kServiceKey);
    const QString stored = ini.ReadString(section, key, QString());
    if (IsPasswordHash(stored))
        return stored;
    const QString word = stored.isEmpty() ? QLatin1String(kFactoryServiceWord) : stored;
    const QString hash = HashPassword(word);
    if (!ini.WriteString(section, key, hash))
        qCWarning(lcLogin) << "the service password's hash could not be written to" << ini.FileName();
    return hash;
}

bool TFormPassDlg::IsServicePassword(const QString& password)
{
    return VerifyPassword(ServicePasswordHash(), password);
}

int64_t TFormPassDlg::FailureDelayMs(int failures)
{
    if (failures <= 1)
        return 0;
    return std::min<int64_t>(int64_t { 1000 } << std::min(failures - 2, 4), 16000);
}

void TFormPassDlg::giveResult(const QString& name, int32_t userId, uint8_t level)
{
    ResultName = name;
    ResultUserId = userId;
    ResultLevel = level;
    FailedAttempts = 0;
    SetStartupUser(name, userId, level);
    setModalResult(mrOk);
}

void TFormPassDlg::OKBtnClick(QObject*)
{
    const QString typed = Password->Text();
    // The typed word is not kept once it has been checked.
    Password->clear();
    refusal_ = QLatin1String(kIncorrectPassword);
    try {
        Table* users = Users();
        // The developers' bypass is for machines without an instrument.
        const bool bypass = users && !users->IsEmpty() && GetDebugMode() >= kSoftwareEngineerMode
            && GetHardState() == kHardVirtual;
        // The service engineer's password lives outside the user table, so
        // it also opens the door while that table cannot be read.
        if (bypass || IsServicePassword(typed)) {
            giveResult(QLatin1String(kServiceName), 0, 3);
            return;
        }
        if (!users) {
            // A table that cannot be read is never taken for an empty one.
            refusal_ = QStringLiteral("The user table cannot be read (%1).\nNobody can log in with a user's password "
                                      "until it is repaired.")
                           .arg(UsersFault());
            WriteOperationLogEntry(OperationLogKind::Message,
                QStringLiteral("Login refused: the user table cannot be read"));
        } else if (users->IsEmpty()) {
            // Nobody can be locked out by an empty user table; the log keeps
            // that somebody came in without an account.
            WriteOperationLogEntry(OperationLogKind::Message,
                QStringLiteral("Login without registered users: admitted as TempStaff (level 2)"));
            giveResult(QLatin1String(kTempStaffName), 0, 2);
            return;
        } else {
            const QString stored = users->FieldByName(QStringLiteral("Password")).AsString();
            const bool match = VerifyPassword(stored, typed)
                || (typed.isEmpty() && VerifyPassword(stored, TFormUserEntryDlg::DefaultPassword()));
            if (match) {
                giveResult(users->FieldByName(QStringLiteral("UserName")).AsString(), users->RecNo(),
                    static_cast<uint8_t>(users->FieldByName(QStringLiteral("UserLevel")).AsInteger()));
                return;
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcLogin) << "the password could not be checked:" << e.what();
    }
    ++FailedAttempts;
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
