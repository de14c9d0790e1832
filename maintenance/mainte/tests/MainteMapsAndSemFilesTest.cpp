// The maintenance window's buttons that open other windows: the stage
// correction maps beside their switches, and the SEM optics base page's file
// bar and table button, each clicked as an engineer clicks it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "columns/sem/JSEMData.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/controls/MessageWindows.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "stage/StageRMapDlg.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageZMapDlg.h"

namespace
{

class MainteOpenButtons : public MainteWindowFixture
{
protected:
    void TearDown() override
    {
        userinput::ClearModal();
        freeWindow();
        delete FormZmap;
        FormZmap = nullptr;
        delete FormRmap;
        FormRmap = nullptr;
        delete FormRZmap;
        FormRZmap = nullptr;
        if (FormJSemAdj)
            FormJSemAdj->Free();
        FormJSemAdj = nullptr;
        delete FormSEMOpTable;
        FormSEMOpTable = nullptr;
        delete Form_TimeWaitMessage;
        Form_TimeWaitMessage = nullptr;
        MainteWindowFixture::TearDown();
    }
};

TEST_F(MainteOpenButtons, EachMapButtonBesideItsSwitchOpensItsMapLoadedFromItsFile)
{
    CreateForm(FormZmap);
    CreateForm(FormRmap);
    CreateForm(FormRZmap);
    const QString home = KyrSysInfo->GetHomePath();
    FormZmap->SetDataDir(home);
    FormRmap->SetDataDir(home);
    FormRZmap->SetDataDir(home);
    // A map saved with one point, then emptied in memory: the button's
    // window shows what the file holds.
    FormZmap->RegistAt(10.0, 20.0, 1.5, 0.0, 0.0);
    FormZmap->SaveData();
    FormZmap->ClearAll();
    ASSERT_EQ(FormZmap->GetDataNum(), 0);

    TMainteForm& m = make();
    login(3);
    m.Show();
    ASSERT_TRUE(userinput::ClickTab(m.PageMainte, QStringLiteral("Stage")));
    ASSERT_TRUE(userinput::ClickTab(w("PageMainteStage"), QStringLiteral("Init. Data")));
    const struct {
        const char* button;
        const char* caption;
        QWidget* window;
    } cases[] = { { "KyrBtn_Zmap", "Zmap", FormZmap }, { "KyrBtn_Rmap", "Rmap", FormRmap },
        { "KyrBtn_RZmap", "RZmap", FormRZmap } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(GetCaption(w(c.button)), QLatin1String(c.caption));
        ASSERT_FALSE(c.window->isVisible());
        ASSERT_TRUE(userinput::Click(w(c.button)));
        EXPECT_TRUE(c.window->isVisible());
    }
    EXPECT_EQ(FormZmap->GetDataNum(), 1);
    EXPECT_EQ(FormZmap->StrGCorrect->Cells(1, 1).trimmed(), QStringLiteral("10.0000"));
}

TEST_F(MainteOpenButtons, TheSemBasePageFileBarRunsTheJTypeOpticsFileCommandsAndShowsTheTable)
{
    options({ "Monitoring SEM", "JSEM" });
    Form_TimeWaitMessage = new TForm_TimeWaitMessage();
    CreateForm(FormJSemAdj);
    CreateForm(FormSEMOpTable);
    TMainteForm& m = make();
    login(3);
    m.Show();
    ASSERT_TRUE(userinput::ClickTab(m.PageMainte, QStringLiteral("SEM Optics")));
    ASSERT_TRUE(userinput::ClickTab(w("PageControl_SEMOptics"), QStringLiteral("Base Adjust")));

    // "Save" of a condition without a file asks for a name as "Save As" does
    // and writes the file under the name it proposes; "Save As" always asks, "Load" asks for a
    // file to open (both answered with Cancel here).
    QString chosen;
    QStringList asked;
    bool accept = true;
    userinput::OnModal([&](QWidget* dlg) {
        auto* fd = qobject_cast<QFileDialog*>(dlg);
        if (!fd)
            return false;
        asked << fd->windowTitle() + (fd->acceptMode() == QFileDialog::AcceptSave ? QStringLiteral(" save") : QString());
        if (accept) {
            // The name proposed: "SEM" and today's date as yymmdd.
            chosen = QDir::cleanPath(fd->directory().absoluteFilePath(
                QStringLiteral("SEM") + Now().toString(QStringLiteral("yyMMdd")) + QStringLiteral(".sem")));
            QMetaObject::invokeMethod(fd, "accept");
        } else {
            fd->reject();
        }
        return true;
    });
    FormJSemAdj->JSEMData->FileName.clear();
    ASSERT_TRUE(userinput::Click(w("KyrBtn_Save")));
    EXPECT_EQ(FormJSemAdj->JSEMData->FileName.toStdString(), chosen.toStdString());
    EXPECT_TRUE(QFileInfo::exists(chosen)) << qPrintable(chosen);
    EXPECT_EQ(GetCaption(w("KyrLabel_FileName")).toStdString(), chosen.toStdString());
    accept = false;
    ASSERT_TRUE(userinput::Click(w("KyrBtn_SaveAs")));
    ASSERT_TRUE(userinput::Click(w("KyrBtn_Load")));
    EXPECT_EQ(asked, (QStringList { QStringLiteral("SEM OPtics Data Files save"),
                         QStringLiteral("SEM OPtics Data Files save"), QStringLiteral("SEM OPtics Data Files") }));

    ASSERT_FALSE(FormSEMOpTable->isVisible());
    ASSERT_TRUE(userinput::Click(w("KyrBtn_BaseAdjustTableOpen")));
    EXPECT_TRUE(FormSEMOpTable->isVisible());
    EXPECT_EQ(FormSEMOpTable->windowTitle(), QStringLiteral("SEM Optics Table"));
}

} // namespace
