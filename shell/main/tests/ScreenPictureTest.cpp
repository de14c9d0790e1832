#include <gtest/gtest.h>

#include <QDir>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/MessageWindows.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/store/FormDeleteDB.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"

namespace
{
// One monitor, a real frame grabber, "alice" logged in, the wafer-map window
// with its defect table, and an image store whose title dialog the operator
// confirms with OK.
class ScreenPicture : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        useMonitors(oneMonitor);
        KyrOption = new TOption(home);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->Login(QStringLiteral("alice"), 7, 1);
        CreateForm(FormLinkageApp);
        FormLinkageApp->OpenDefectTable(QDir(home).filePath(QStringLiteral("Defects.db")));
        Table& t = *FormLinkageApp->TableDefectData;
        for (int i = 1; i <= 3; ++i)
            t.AppendRecord({ i * 10, double(i), -1.0, 0.5, 1.0, 1.0, QStringLiteral("    1") });
        t.First();
        FormLinkageApp->DefectMap->LoadDefects(t);
        CreateForm(FormWaitMessage);
        CreateForm(FormSaveImage);
        CreateForm(FormDeleteDB);
        CreateForm(FormImageIndex);
        FormImageIndex->OpenStore();
        testenv::dialogs().clear();
        testenv::dialogs().onModal = [](QWidget* w) {
            if (w == FormSaveImage) {
                FormSaveImage->FormShow(FormSaveImage);
                FormSaveImage->OKBtnClick(FormSaveImage->OKBtn);
            }
            return static_cast<int>(mrOk);
        };
    }
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        delete FactoryForm;
        FactoryForm = nullptr;
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        delete KyrOption;
        KyrOption = nullptr;
        ScreenManagerTest::TearDown();
    }
};
} // namespace

// The wafer map titles the picture of its chosen defect "lot_wafer_defect":
// the large view's, the sub view's, the process view's and its own image
// information take the title.
TEST_F(ScreenPicture, ADefectChosenOnTheWaferMapTitlesTheImageOfEveryImageWindow)
{
    CreateForm(ViewForm);
    CreateForm(ViewFormSub);
    FactoryForm = new TFactoryForm();
    // The process view is screen 1's application, as its button makes it.
    Form_KyrMain->AppForm = FactoryForm;
    Form_KyrMain->AppImageInfo = FactoryForm->FImageInfo.get();
    TDefectMap& map = *FormLinkageApp->DefectMap;
    map.LotID = QStringLiteral("LOT7");
    map.WaferID = QStringLiteral("W03");
    map.SetSelectedID(20);
    const struct {
        const char* window;
        const TImageInfo* info;
    } cases[] = { { "large view", ViewForm->ImageInfo.get() }, { "sub view", ViewFormSub->FImageInfo.get() },
        { "process view", FactoryForm->FImageInfo.get() }, { "wafer map", FormLinkageApp->ImageInfo.get() } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_NE(c.info, nullptr);
        EXPECT_EQ(c.info->Title, QStringLiteral("LOT7_W03_20"));
    }
    Form_KyrMain->AppForm = nullptr;
    Form_KyrMain->AppImageInfo = nullptr;
}

// A screen's picture is stored under the wafer of the defect map its strip
// goes with: the main window's own "Map" page, the wafer-map window's for the
// side panel. The title typed stays that picture's own.
TEST_F(ScreenPicture, AScreensPictureIsStoredUnderTheWaferOfItsStripsDefectMap)
{
    Form_KyrMain->DefectMap->WaferID = QStringLiteral("W-MAIN");
    FormLinkageApp->DefectMap->WaferID = QStringLiteral("W-LINK");
    QImage picture(64, 48, QImage::Format_Grayscale8);
    picture.fill(90);
    const struct {
        TScreenTools* strip;
        const char* title;
        const char* wafer;
    } cases[] = { { Form_KyrMain, "screen one", "W-MAIN" }, { Form_KyrMainSub, "screen zero", "W-LINK" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TImageInfo info;
        info.Title = QLatin1String(c.title);
        TAxScanForm scan;
        scan.SetImage(picture);
        c.strip->AppImageInfo = &info;
        c.strip->AppScanControl = &scan;
        EXPECT_TRUE(c.strip->RegisterScreenImage());
        c.strip->AppImageInfo = nullptr;
        c.strip->AppScanControl = nullptr;
        Table& t = *FormImageIndex->TableImageIndex;
        ASSERT_TRUE(t.Locate(QStringLiteral("Title"), QString::fromLatin1(c.title)));
        EXPECT_EQ(t.FieldByName("WaferID").AsString(), QLatin1String(c.wafer));
        EXPECT_EQ(t.FieldByName("LotID").AsString(), QStringLiteral("LotID"));
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}
