#pragma once
// A login test: the main window (system information, options, the database
// alias), the maintenance window with its user table and login log, and the
// login dialog, with cheap password hashes.

#include <QFile>

#include <gtest/gtest.h>

#include "foundation/config/PasswordHash.h"
#include "foundation/config/tests/FactoryServiceWord.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/db/Table.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/login/MemberMessage.h"
#include "shell/login/PasswordForm.h"

class LoginTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        SetCheapPasswordHashForTests();
        UseCheapFactoryServiceHash();
        SimInstrument::instance().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
    }
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        ConfigurationTest::TearDown();
        MainteForm = nullptr;
        FormPassDlg = nullptr;
        SetFactoryServicePasswordHashForTests({});
        FormDispMessage = nullptr;
        FormMakeMessage = nullptr;
        blocks_.reset();
        SimInstrument::instance().reset();
    }
    // The main window and the maintenance window with this configuration.
    void start(const QByteArray& debug = "HardState=1\r\n", bool withStartup = false)
    {
        testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\n" + debug);
        CreateForm(Form_KyrMain);
        CreateForm(MainteForm);
        if (withStartup)
            CreateForm(StartupForm);
        CreateForm(FormPassDlg);
    }
    static Table& users() { return *MainteForm->TableUser; }
    static Table& loginLog() { return *MainteForm->TableLoginLog; }
    // Appends a user whose password is stored as its hash.
    static void addUser(int32_t id, const QString& name, const QString& password, int level)
    {
        users().AppendRecord({ id, name, HashPassword(password), level, 0, QString(), QString(), QString(), QString(),
            QString() });
    }
    // The login dialog, shown modally, gets this password for the row at
    // recNo (0: the table's current row) and is confirmed with OK.
    static void answerLogin(const QString& password, int recNo = 0)
    {
        testenv::dialogs().onModal = [password, recNo](QWidget* w) {
            auto* dlg = qobject_cast<TFormPassDlg*>(w);
            if (!dlg)
                return static_cast<int>(mrOk);
            dlg->FormShow(dlg);
            if (recNo > 0)
                users().SetRecNo(recNo);
            dlg->Password->setText(password);
            dlg->OKBtnClick(dlg);
            waitForAnswer(*dlg);
            return dlg->ModalResult();
        };
    }
    // The check of the password ends on its thread; the dialog takes its
    // verdict at its next look, on the program's clock.
    static void waitForCheck(TFormPassDlg& dlg)
    {
        for (int i = 0; i < 100 && dlg.Checking(); ++i)
            WaitWithMessages(TFormPassDlg::kCheckPollMs);
        ASSERT_FALSE(dlg.Checking()) << "the password check did not end";
    }
    // The verdict, and a wrong password's answer once the dialog's wait
    // has run out.
    static void waitForAnswer(TFormPassDlg& dlg)
    {
        waitForCheck(dlg);
        if (dlg.AnswerWaiting())
            testenv::clock().advance(TFormPassDlg::FailureDelayMs(dlg.FailedAttempts));
    }
    static int showLogin(const QString& password, int recNo = 0)
    {
        answerLogin(password, recNo);
        return FormPassDlg->ShowModal();
    }
    std::unique_ptr<SimSharedBlocks> blocks_;
};
