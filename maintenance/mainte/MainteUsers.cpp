// The security page's user administration: the users of "KyrUser.db" listed
// under "Entry User", a new user entered with the user-entry dialog, the
// chosen user changed through it, and the chosen user removed. Passwords go
// into the table only as the salted hashes the login checks.
#include <algorithm>
#include <stdexcept>

#include <QAction>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include "foundation/config/HomeFolder.h"
#include "foundation/config/ImageStoreValues.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/PasswordWork.h"
#include "foundation/config/ServicePassword.h"
#include "foundation/controls/InputDialogs.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/windows/MainStrip.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/ServicePasswordDlg.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

// The category for this page's log lines; adding and deleting a user are written to it at info
// level, with the user's name but never a password or its hash.
Q_LOGGING_CATEGORY(lcMainteUsers, "kyr.maintenance.users")

namespace mainteusers
{
// The levels the user-entry dialog gives: 1 operator, 2 staff.
constexpr int kMaxStoredLevel = 2;
// The service login's user, as the login dialog names it.
constexpr const char* kServiceUser = "WYX Engineer";

// Walks the table from its first record and compares names exactly, so "Anna" and "anna" count as
// two users. The walk moves the table's cursor: it ends on the matching record, or past the last
// one when the name is free. An empty table gives false.
bool nameTaken(Table& users, const QString& name)
{
    for (users.First(); !users.Eof(); users.Next())
        if (users.FieldByName(QStringLiteral("UserName")).AsString() == name)
            return true;
    return false;
}

// The present service password, then the new one twice: checked and hashed
// off the GUI thread, stored with the sign that it was changed. A setting
// the login refuses is repaired at the terminal, not here: its present
// word cannot be checked.
void changeServicePassword()
{
    const QString home = KyrHomeFolder();
    const ServicePasswordSetting setting = ReadServicePasswordSetting(home);
    if (setting.kind == ServicePasswordSetting::Kind::Refused) {
        MessageDlg(setting.refusal, TMsgDlgType::mtError, mbOK);
        return;
    }
    // Made once with the window that owns it, and again with a new one.
    static QPointer<TFormServicePasswordDlg> dialog;
    // The QPointer turns null when the maintenance window destroys the dialog as its child, so a
    // reopened window gets a new dialog instead of a dangling pointer.
    if (!dialog)
        dialog = new TFormServicePasswordDlg(MainteForm);
    // The dialog outlives each use, so it is emptied before showing and on both ways out;
    // otherwise typed words would stay in its hidden entries.
    dialog->ClearEntries();
    if (dialog->ShowModal() != mrOk) {
        dialog->ClearEntries();
        return;
    }
    const QString present = dialog->EditPresent->Text();
    const QString fresh = dialog->EditNew->Text();
    const QString again = dialog->EditReconfirm->Text();
    // The three words now live only in the locals, so whichever return follows leaves the dialog
    // empty.
    dialog->ClearEntries();
    // The length and the reconfirmation are tested before the present word is checked, so a
    // mistyped new password costs no hashing and leaves no wrong-password entry in the operation
    // log.
    if (fresh.size() < kServicePasswordMinLength) {
        MessageDlg(QStringLiteral("New Password: the service password must have at least %1 characters; nothing was "
                                  "changed.")
                       .arg(kServicePasswordMinLength),
            TMsgDlgType::mtWarning, mbOK);
        return;
    }
    if (fresh != again) {
        MessageDlg(QStringLiteral("Different Password! The new password and its reconfirmation differ; nothing was "
                                  "changed."),
            TMsgDlgType::mtWarning, mbOK);
        return;
    }
    try {
        // A setting kept as a clear word is compared by ServicePasswordMatches; the kinds left
        // after the Refused return are verified against their hash. Either way a successful change
        // stores a hash.
        const bool right = setting.kind == ServicePasswordSetting::Kind::ClearWord
            ? ServicePasswordMatches(setting, present)
            : VerifyPasswordAside(setting.hash, present);
        if (!right) {
            // The failed try is logged under the service login's name; the word that was typed is
            // not written.
            WriteOperationLogEntry(OperationLogKind::Message,
                QStringLiteral("Wrong password for the user \"%1\" (service password change)").arg(kServiceUser));
            MessageDlg(QStringLiteral("Present Password: Incorrect Password ! Nothing was changed."),
                TMsgDlgType::mtWarning, mbOK);
            return;
        }
        QString why;
        if (!StoreServicePasswordHash(home, HashPasswordAside(fresh), &why)) {
            MessageDlg(QStringLiteral("The service password could not be changed: %1.").arg(why), TMsgDlgType::mtError, mbOK);
            return;
        }
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("The service password could not be changed: %1.").arg(QString::fromLocal8Bit(e.what())),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    // Reached only when the new hash was stored, since each refusal and failure above has
    // returned.
    WriteOperationLogEntry(OperationLogKind::Operation, QStringLiteral("The service password was changed"));
    MessageDlg(QStringLiteral("The service password is changed."), TMsgDlgType::mtInformation, mbOK);
}
} // namespace mainteusers

// Builds the buttons from a table of names, captions and click methods, stores each in its form
// field and hands it to registerControl. Without the security page nothing is made and the fields
// are left as they were.
void TMainteForm::createUserButtons()
{
    QWidget* page = TabSecurity;
    if (!page)
        return;
    struct Spec {
        // The address of the form's own pointer, so that the loop can fill KyrBtnAdd, KyrBtnEdit
        // and KyrBtnDel.
        TKyrBtn** field;
        const char* name;
        const char* caption;
        int x;
        void (TMainteForm::*click)(QObject*);
    };
    const Spec buttons[] = {
        { &KyrBtnAdd, "KyrBtnAdd", "Add", 714, &TMainteForm::KyrBtnAddClick },
        { &KyrBtnEdit, "KyrBtnEdit", "Edit", 714, &TMainteForm::KyrBtnEditClick },
        { &KyrBtnDel, "KyrBtnDel", "Del", 714, &TMainteForm::KyrBtnDelClick },
    };
    // Below the back-up button, beside the grid.
    int y = 48;
    for (const Spec& s : buttons) {
        auto* b = new TKyrBtn(page);
        b->setObjectName(QLatin1String(s.name));
        b->setCaption(QLatin1String(s.caption));
        b->setGeometry(s.x, y, 100, 32);
        // The method pointer is copied out so the lambda holds it by value; a reference to s would
        // dangle once this function returns.
        const auto click = s.click;
        b->OnClick = [this, click](QObject* sender) { (this->*click)(sender); };
        *s.field = b;
        registerControl(b);
        // Add stands at 48, Edit at 88 and Del at 128, which leaves y at 168 for the service
        // password button. A further entry in the table moves that button down by itself.
        y += 40;
    }
    // The engineer's change of the service login's password, below them.
    auto* service = new TKyrBtn(page);
    service->setObjectName(QStringLiteral("KyrBtnServicePassword"));
    service->setCaption(QStringLiteral("Service Password"));
    service->setGeometry(714, y, 160, 32);
    service->OnClick = [this](QObject*) { mainteusers::changeServicePassword(); };
    registerControl(service);
}

// May be called repeatedly: the model, the grid's settings and the connections are made on the
// first call only, and later calls just bind the model to the present UserTable. Making the
// connections again would run their handlers several times for one click.
void TMainteForm::ShowUserGrid()
{
    auto* grid = qobject_cast<QTableView*>(Control(QStringLiteral("DBGridUser")));
    if (!grid)
        return;
    if (!userModel_) {
        userModel_ = new TableModel(nullptr, this);
        userModel_->SetFieldNames({ QStringLiteral("UserName") });
        userModel_->SetTitle(QStringLiteral("UserName"), QStringLiteral("Entry User"));
        grid->setModel(userModel_);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->horizontalHeader()->setStretchLastSection(true);
        // This and the next connection tie the two sides together: a click sets the model's
        // current row, and a change of the model's current row selects that row in the grid.
        connect(grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
            if (userModel_)
                userModel_->SetCurrentRow(index.row());
        });
        connect(userModel_, &TableModel::currentRowChanged, grid, [grid](int row) {
            // A negative row means no current record; the grid then keeps its selection.
            if (row >= 0)
                grid->selectRow(row);
        });
    }
    // UserTable may have been replaced since the last call; when it is the same table, the binding
    // is left alone.
    if (userModel_->GetTable() != UserTable)
        userModel_->SetTable(UserTable);
}

// Works as ShowUserGrid does: the model, the grid's settings and the context menu are made once,
// and the table is bound again only when it has changed.
void TMainteForm::ShowLoginLogGrid()
{
    auto* grid = qobject_cast<QTableView*>(Control(QStringLiteral("DBGridLoginLog")));
    if (!grid)
        return;
    if (!loginLogModel_) {
        loginLogModel_ = new TableModel(nullptr, this);
        // Fields and titles are paired by index, so both lists must keep the same order and
        // length; the loop bound of 4 and the SetFieldNames list go with them.
        const QString fields[] = { QStringLiteral("UserName"), QStringLiteral("LoginTime"),
            QStringLiteral("LogoutTime"), QStringLiteral("PassTime") };
        const QString titles[] = { QStringLiteral("User Name"), QStringLiteral("Login Time"),
            QStringLiteral("Logout Time"), QStringLiteral("Pass Time") };
        loginLogModel_->SetFieldNames({ fields[0], fields[1], fields[2], fields[3] });
        for (int i = 0; i < 4; ++i)
            loginLogModel_->SetTitle(fields[i], titles[i]);
        grid->setModel(loginLogModel_);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        PopupMenuLog = new QMenu(this);
        PopupMenuLog->setObjectName(QStringLiteral("PopupMenuLog"));
        MenuAllClear = PopupMenuLog->addAction(QStringLiteral("All Clear"));
        MenuAllClear->setObjectName(QStringLiteral("MenuAllClear"));
        connect(MenuAllClear, &QAction::triggered, this, [this] { MenuAllClearClick(this); });
        // Qt emits customContextMenuRequested only under this policy.
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area such as a table view the signal's point is in viewport coordinates, so
        // it is mapped through the viewport; mapping it through the grid would shift the menu by
        // the headers' size.
        connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { PopupMenuLog->popup(grid->viewport()->mapToGlobal(at)); });
    }
    if (loginLogModel_->GetTable() != TableLoginLog.get())
        loginLogModel_->SetTable(TableLoginLog.get());
    // Every column as wide as its title and its times.
    grid->resizeColumnsToContents();
}

// Empties the whole log, not just the row under the menu. A closed or absent table is left alone
// without a message, and a failure is reported.
void TMainteForm::MenuAllClearClick(QObject*)
{
    if (!TableLoginLog || !TableLoginLog->Active())
        return;
    try {
        TableLoginLog->EmptyTable();
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("The login log could not be cleared: %1").arg(e.Message()), TMsgDlgType::mtError,
            mbOK);
    }
    // Bound again directly, because ShowLoginLogGrid skips a table the model already has. This is
    // done after a failure too, so the grid is refreshed from whatever the table holds.
    if (loginLogModel_)
        loginLogModel_->SetTable(TableLoginLog.get());
}

// Prepares Edit and Del, which both work on the table's current record: the grid's chosen row is
// made the current one. Returns false when the table is absent, closed or empty. With no row
// chosen it still returns true, and the record the table stands on is used.
bool TMainteForm::selectGridUser()
{
    ShowUserGrid();
    if (!UserTable || !UserTable->Active() || UserTable->IsEmpty())
        return false;
    auto* grid = qobject_cast<QTableView*>(Control(QStringLiteral("DBGridUser")));
    const QModelIndex chosen = grid && grid->selectionModel() ? grid->selectionModel()->currentIndex() : QModelIndex();
    if (userModel_ && chosen.isValid())
        userModel_->SetCurrentRow(chosen.row());
    return true;
}

// The order matters: the name is checked first, so a refused duplicate makes no folder, and every
// path is converted before the record is appended, so one that does not fit leaves no partial
// record.
void TMainteForm::KyrBtnAddClick(QObject*)
{
    using namespace mainteusers;
    ShowUserGrid();
    if (!UserTable || !UserTable->Active() || !FormUserEntryDlg) {
        MessageDlg(QStringLiteral("The user table is not open: no user can be added."), TMsgDlgType::mtError, mbOK);
        return;
    }
    FormUserEntryDlg->ClearOnShow = true;
    if (FormUserEntryDlg->ShowModal() != mrOk)
        return;
    const QString name = FormUserEntryDlg->UserName();
    Table& users = *UserTable;
    try {
        if (nameTaken(users, name)) {
            MessageDlg(QStringLiteral("The user \"%1\" is entered already.").arg(name), TMsgDlgType::mtWarning, mbOK);
            return;
        }
        int32_t id = NewUserID();
        // Draws again until an ID is found that no user has.
        while (!IsUserIDUnused(id))
            id = NewUserID();
        // The folders are kept relative to the root; a path too long for its
        // field refuses the user with a message rather than being cut.
        const QString folder = MakeUserFolder(name);
        const QString imageTable
            = StoredUserPath(users, QStringLiteral("UserImageTable"), appvalues::ImageTable());
        const QString home = StoredUserPath(users, QStringLiteral("ProgDataPath"), KyrHomeFolder());
        QString storedFolder;
        // Three fields hold the same folder, but each is passed through StoredUserPath under its
        // own name, so the limit of each field applies. The value of the last pass is the one
        // stored.
        for (const char* field : { "UserFolderPath", "PosiDataPath", "ImageDataPath" })
            storedFolder = StoredUserPath(users, QLatin1String(field), folder);
        // Caps the level at 2: a dialog level of 3 would be stored as 2, while 1 and 2 pass
        // unchanged.
        const int level = std::min<int>(FormUserEntryDlg->UserLevel, kMaxStoredLevel);
        // The values are given by position, so their order must follow the table's field order; a
        // field added to the table needs its value at the same place here.
        users.AppendRecord({ id, name, FormUserEntryDlg->PasswordHash(), level, 0, imageTable, storedFolder, home,
            storedFolder, storedFolder });
        // Done only when MakeUserFolder gave a folder; an empty path has nowhere to copy to.
        if (!folder.isEmpty())
            BackupMainPositionMemory(folder);
        qCInfo(lcMainteUsers) << "user" << name << "added at level" << level;
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("The user was not added: ") + e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TMainteForm::KyrBtnEditClick(QObject*)
{
    if (!selectGridUser() || !FormUserEntryDlg)
        return;
    try {
        FormUserEntryDlg->EditCurrentUser(UserTable);
    } catch (const Exception& e) {
        // An exception may leave the record half edited; Cancel drops the change and returns the
        // table to browsing before the message is shown.
        if (UserTable && UserTable->State() != TDataSetState::dsBrowse)
            UserTable->Cancel();
        MessageDlg(QStringLiteral("The user was not changed: ") + e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TMainteForm::KyrBtnDelClick(QObject*)
{
    if (!selectGridUser())
        return;
    Table& users = *UserTable;
    // Name and ID are taken before the deletion, because afterwards the table no longer stands on
    // this user.
    const QString name = users.FieldByName(QStringLiteral("UserName")).AsString();
    const int32_t id = users.FieldByName(QStringLiteral("UserID")).AsInteger();
    // Compared by ID, which stays right even if the user's name was changed during the session.
    if (KyrSysInfo && KyrSysInfo->UserId == id) {
        MessageDlg(QStringLiteral("The logged-in user cannot be deleted."), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Delete User \"%1\" ?").arg(name), TMsgDlgType::mtConfirmation, mbOKCancel) != mrOk)
        return;
    try {
        users.Delete();
        qCInfo(lcMainteUsers) << "user" << name << "deleted";
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("The user was not deleted: ") + e.Message(), TMsgDlgType::mtError, mbOK);
    }
}
