// A service engineer on one 1920 x 1080 monitor opens the service window and
// the maintenance window and goes through every maintenance page by its tab:
// looking changes no setting and asks nothing, and each page shows its
// controls when its tab brings it up.

#include <map>

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QTabBar>

#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/tests/OperatorDayFixture.h"

namespace operatorservice
{
// The service engineer's word of a machine without registered users.
const QString kServiceWord = QStringLiteral("tavrok");

struct FileState {
    QByteArray content;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

// Every settings file under <root>/Data with its content and time.
std::map<QString, FileState> settingsFiles()
{
    std::map<QString, FileState> files;
    QDirIterator it(testenv::root() + QStringLiteral("/Data"), { QStringLiteral("*.ini"), QStringLiteral("*.INI") },
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = { testenv::readFile(path), QFileInfo(path).lastModified() };
    }
    return files;
}

QStringList changedFiles(const std::map<QString, FileState>& before, const std::map<QString, FileState>& after)
{
    QStringList changed;
    for (const auto& [path, state] : after) {
        const auto was = before.find(path);
        if (was == before.end() || !(was->second == state))
            changed << path;
    }
    for (const auto& [path, state] : before)
        if (!after.count(path))
            changed << path + QStringLiteral(" (gone)");
    return changed;
}
} // namespace operatorservice

using namespace operatorservice;

TEST_F(OperatorDayOn1080, AServiceEngineerLooksThroughServiceAndEveryMaintenancePageAndNothingChanges)
{
    userinput::OnModal([](QWidget* w) {
        if (w->objectName() != QLatin1String("FormPassDlg"))
            return false;
        userinput::Type(userinput::Get(w, QStringLiteral("Password")), kServiceWord);
        userinput::Click(userinput::Get(w, QStringLiteral("OKBtn")));
        return true;
    });
    click(StartupForm, "BtnLogin");
    userinput::ClearModal();
    WaitWithMessages(1000);
    const auto before = settingsFiles();
    testenv::dialogs().clear();

    // Each keeps to the left strip's room, beside the right strip's picture.
    const auto besideTheRightPicture = [](const QWidget* w) {
        const QRect right = Form_KyrMainSub->AppForm ? Form_KyrMainSub->AppForm->frameGeometry() : QRect();
        return QRect(0, 0, 1920, 1080).contains(w->frameGeometry()) && !w->frameGeometry().intersects(right)
            && !w->frameGeometry().intersects(Form_KyrMainSub->frameGeometry());
    };
    click(Form_KyrMain, "SPB_Service");
    WaitWithMessages(3000);
    EXPECT_TRUE(Form_Service->isVisible());
    EXPECT_TRUE(besideTheRightPicture(Form_Service));
    shot(QStringLiteral("pic-s1-service-chosen"));

    click(Form_KyrMain, "SPB_Mainte");
    WaitWithMessages(1000);
    TMainteForm& mainte = *MainteForm;
    ASSERT_TRUE(mainte.isVisible());
    EXPECT_TRUE(besideTheRightPicture(&mainte));
    shot(QStringLiteral("pic-s2-maintenance-chosen"));
    TPageControl& pages = *mainte.PageMainte;
    int visited = 0;
    for (int i = 0; i < pages.PageCount(); ++i) {
        TTabSheet* page = pages.Pages(i);
        if (!page->TabVisible())
            continue;
        SCOPED_TRACE(page->objectName().toStdString());
        ASSERT_TRUE(userinput::ClickTab(&pages, page->TabCaption()));
        WaitWithMessages(1500);
        ASSERT_EQ(pages.ActivePage(), page);
        ++visited;
        // The page brought up by its tab shows its controls.
        bool shown = false;
        for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            shown = shown || child->isVisible();
        EXPECT_TRUE(shown);
        if (page == mainte.TabIon) {
            TActiveIonCtrlX* ion = StartupForm->ActiveIonCtrlX1;
            EXPECT_EQ(ion->parentWidget(), mainte.Control(QStringLiteral("PnlIonActBase")));
            EXPECT_TRUE(ion->isVisible());
            EXPECT_FALSE(ion->findChildren<QWidget*>().isEmpty());
        }
    }
    EXPECT_GE(visited, 8);
    // Leaving the ion page gives the start-up screen its control back.
    EXPECT_EQ(StartupForm->ActiveIonCtrlX1->parentWidget(), StartupForm->Startupper);

    click(Form_KyrMain, "SPB_StartupSp");
    WaitWithMessages(1000);
    EXPECT_TRUE(noMessageShown());
    const QStringList changed = changedFiles(before, settingsFiles());
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char(' ')).toStdString();
}
