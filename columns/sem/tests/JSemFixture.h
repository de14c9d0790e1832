#pragma once
// The J-type SEM column as the program has it: the screen manager, the main
// window's option "JSEM", the maintenance window and the J-type adjust window
// with its condition record, on the simulated instrument and the simulated
// clock, with a common data location of the test's own.

#include <functional>

#include <QApplication>
#include <QDir>

#include "columns/ColumnFile.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/startup/StartupMainForm.h"

namespace jsemfixture
{
// A file under the test's "Data" folder.
inline QString writeData(const QString& name, const QByteArray& content)
{
    return testenv::writeFile(QStringLiteral("Data/") + name, content);
}
// The link's calls one piece of work makes, the simulator's log cleared around it.
template <class Work> QStringList callsOf(SimInstrument& sim, Work work)
{
    sim.clearCalls();
    work();
    QStringList out;
    for (const SimCall& c : sim.calls()) {
        QStringList args;
        for (const QVariant& a : c.args)
            args << a.toString();
        out << c.method + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    sim.clearCalls();
    return out;
}
} // namespace jsemfixture

class JSemTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        QDir().mkpath(testenv::root() + QStringLiteral("/KYR/DATA"));
        KyrOption = new TOption(home);
        install("JSEM");
        Form_TimeWaitMessage = new TForm_TimeWaitMessage();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        delete FormSEMOpTable;
        FormSEMOpTable = nullptr;
        if (FormJSemAdj)
            FormJSemAdj->Free();
        FormJSemAdj = nullptr;
        if (MainteForm)
            MainteForm->Free();
        MainteForm = nullptr;
        delete StartupForm;
        StartupForm = nullptr;
        delete Form_TimeWaitMessage;
        Form_TimeWaitMessage = nullptr;
        ScreenManagerTest::TearDown();
    }

    // Creates the adjust window as the program does: record, SEM type, SED
    // check, high-resolution values.
    void createWindow()
    {
        CreateForm(FormJSemAdj);
        ASSERT_NE(FormJSemAdj->JSEMData, nullptr);
        sim().clearCalls();
    }
    TJSEMData& data() { return *FormJSemAdj->JSEMData; }
    QString semFolder() const { return QDir(home).filePath(QStringLiteral("SEM")); }
    static QString writeData(const QString& name, const QByteArray& content)
    {
        return jsemfixture::writeData(name, content);
    }
    static void install(const char* option, bool on = true)
    {
        KyrOption->SetOption(QString::fromLatin1(option), on);
    }
    static void setHardState(uint8_t state)
    {
        debugsettings::Values v = debugsettings::Live();
        v.hardState = state;
        debugsettings::SetLive(v);
    }
};

// The adjust window shown and active, with the SED factors the column takes.
class JSemWindowTest : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        writeData(QStringLiteral("SEM/SED_FACTOR.ssf"),
            "[SEM_SED_FACTOR]\r\nSEM_SEDK_K1=1\r\nSEM_SEDK_K2=1\r\nSEM_SEDK_A2=0\r\nSEM_SEDK_RATIO=50\r\n");
    }
    TFormJSemAdj& w() { return *FormJSemAdj; }
    // Creates and shows the window as the active one, so focus moves as
    // the operator's do.
    void showWindow()
    {
        createWindow();
        data().Acc = 10.0;
        w().Show();
        QApplication::setActiveWindow(&w());
        QApplication::processEvents();
        sim().clearCalls();
    }
    QStringList calls(const std::function<void()>& work) { return jsemfixture::callsOf(sim(), work); }
    void press(TNumEdit* edit)
    {
        char key = 13;
        w().NumEdit_KeyPress(edit, key);
        EXPECT_EQ(key, 0) << "Enter is swallowed";
        QApplication::processEvents();
    }
    void type(TNumEdit* edit, const QString& text)
    {
        edit->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        edit->setText(text);
        edit->setModified(true);
    }
    static void clickToggle(TKyrBtn* b, bool down)
    {
        b->setDown(down);
        b->OnClick(b);
    }
};
