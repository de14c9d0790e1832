#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

#include "columns/fib/FibAdjForm.h"
#include "columns/fib/OptAdjForm.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/PageControl.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/eds/EDSMessage.h"
#include "screens/gamma/GammaCorrectDlg.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/toolwin/ACBTaget.h"
#include "shell/toolwin/BeamShiftCtrl.h"

namespace
{
class Menus : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        Form_KyrMain->Option = new TOption(home);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        FreeForms();
        AutoFocusSIM = nullptr;
        AutoFocusSEM = nullptr;
        testenv::dialogs().clear();
        ScreenManagerTest::TearDown();
    }
    TForm_KyrMain& main() { return *Form_KyrMain; }
    TForm_KyrMainSub& sub() { return *Form_KyrMainSub; }

    // The adjust menu's changing items of one strip, and its popup.
    struct Strip {
        const char* name;
        QAction* off;
        QAction* preset1;
        QAction* preset2;
        QMenu* contrast;
        QAction* apInit;
        QAction* afSim;
        QAction* afSem;
        std::function<void(QWidget*)> popup;
    };
    std::vector<Strip> strips()
    {
        return {
            { "main", main().Menu_2Contrast_Off, main().Menu_2Contrast_Preset1, main().Menu_2Contrast_Preset2,
                main().Menu_2Contrast, main().Menu_ApInitialize, main().AFsetupSIM, main().AFsetupSEM,
                [this](QWidget* w) { main().PopupMenuOptAdjPopup(w); } },
            { "side panel", sub().Menu_2Contrast_Off, sub().Menu_2Contrast_Preset1, sub().Menu_2Contrast_Preset2,
                sub().Menu_2Contrast, sub().Menu_ApInitialize, sub().AFsetupSIM, sub().AFsetupSEM,
                [this](QWidget* w) { sub().PopupMenuOptAdjPopup(w); } },
        };
    }
};
} // namespace

TEST_F(Menus, TheGammaItemsTickAsTheInstrumentStandsAndAValueOfNoPresetTicksPresetTwo)
{
    CreateForm(GammaCorrectDlg);
    GammaCorrectDlg->Preset1 = 1.5;
    GammaCorrectDlg->Preset2 = 2.5;
    const struct {
        bool on;
        double gamma;
        bool off, preset1, preset2;
    } cases[] = {
        { false, 1.5, true, false, false },
        { true, 1.5, false, true, false },
        { true, 2.5, false, false, true },
        { true, 3.7, false, false, true },
    };
    for (const Strip& s : strips()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << s.name << ": on " << c.on << ", gamma " << c.gamma);
            KyrCom->SetGammaValue(c.gamma);
            KyrCom->SetGammaOn(c.on ? kWordTrue : kWordFalse);
            s.popup(nullptr);
            EXPECT_EQ(s.contrast->menuAction()->isChecked(), c.on);
            EXPECT_EQ(s.off->isChecked(), c.off);
            EXPECT_EQ(s.preset1->isChecked(), c.preset1);
            EXPECT_EQ(s.preset2->isChecked(), c.preset2);
        }
    }
}

TEST_F(Menus, ApertureInitializeIsOfferedOnlyOverTheMaintenanceImageAdjustPanel)
{
    QWidget adjustPanel;
    adjustPanel.setObjectName(QStringLiteral("PnlBaseImgAdjust"));
    for (const Strip& s : strips()) {
        SCOPED_TRACE(s.name);
        s.popup(&adjustPanel);
        EXPECT_TRUE(s.apInit->isVisible());
        s.popup(nullptr);
        EXPECT_FALSE(s.apInit->isVisible());
    }
}

TEST_F(Menus, AnAutoFocusSetupIsHiddenWhereItsWindowDoesNotExist)
{
    for (const Strip& s : strips()) {
        SCOPED_TRACE(s.name);
        s.afSim->setVisible(true);
        s.afSem->setVisible(true);
        s.popup(nullptr);
        EXPECT_FALSE(s.afSim->isVisible());
        EXPECT_FALSE(s.afSem->isVisible());
    }
    CreateForm(AutoFocusSIM);
    CreateForm(AutoFocusSEM);
    for (const Strip& s : strips()) {
        SCOPED_TRACE(s.name);
        s.afSim->setVisible(true);
        s.afSem->setVisible(true);
        s.popup(nullptr);
        EXPECT_TRUE(s.afSim->isVisible());
        EXPECT_TRUE(s.afSem->isVisible());
        s.afSem->trigger();
        EXPECT_TRUE(AutoFocusSEM->isVisible());
        AutoFocusSEM->hide();
    }
}

TEST_F(Menus, EveryAdjustItemOfBothStripsDoesNothingWhileItsWindowDoesNotExist)
{
    for (QMenu* menu : { main().PopupMenuOptAdj, sub().PopupMenuOptAdj }) {
        const QList<QAction*> items = menu->findChildren<QAction*>();
        EXPECT_GE(items.size(), 20);
        for (QAction* a : items)
            if (!a->menu())
                a->trigger();
    }
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

TEST_F(Menus, TheToolItemsShowTheirWindows)
{
    CreateForm(FormBeamShiftCtrl);
    CreateForm(FormACBTaget);
    CreateForm(GammaCorrectDlg);
    const struct {
        QAction* (*item)(TForm_KyrMainSub&);
        QWidget** window;
    } cases[] = {
        { [](TForm_KyrMainSub& p) { return p.FineShiftAdjust; }, reinterpret_cast<QWidget**>(&FormBeamShiftCtrl) },
        { [](TForm_KyrMainSub& p) { return p.ACBinput; }, reinterpret_cast<QWidget**>(&FormACBTaget) },
        { [](TForm_KyrMainSub& p) { return p.Menu_2Contrast_Setting; }, reinterpret_cast<QWidget**>(&GammaCorrectDlg) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item(sub())->objectName().toStdString());
        (*c.window)->hide();
        c.item(sub())->trigger();
        EXPECT_TRUE((*c.window)->isVisible());
        (*c.window)->hide();
        QAction* mainItem = main().findChild<QAction*>(c.item(sub())->objectName());
        ASSERT_NE(mainItem, nullptr);
        mainItem->trigger();
        EXPECT_TRUE((*c.window)->isVisible());
    }
}

TEST_F(Menus, TheFibAndOpticsAdjustItemsOfBothStripsShowTheirWindows)
{
    CreateForm(FormFibAdj);
    CreateForm(FormOptAdj);
    const struct {
        const char* item;
        QWidget* window;
    } cases[] = { { "Menu_FIBAdjust", FormFibAdj }, { "Menu_OptAdj", FormOptAdj } };
    for (const auto& c : cases) {
        for (QWidget* strip : std::initializer_list<QWidget*> { &main(), &sub() }) {
            QAction* a = strip->findChild<QAction*>(QLatin1String(c.item));
            ASSERT_NE(a, nullptr) << c.item;
            // As an engineer's login shows it.
            a->setVisible(true);
            EXPECT_TRUE(a->isEnabled()) << c.item;
            c.window->hide();
            a->trigger();
            EXPECT_TRUE(c.window->isVisible()) << c.item;
        }
        c.window->hide();
    }
}

TEST_F(Menus, TheDefectMenuOffersClassCodesAndKrfExportOnlyWithTheKrfClientTool)
{
    main().PopupMenuDefectMapPopup();
    EXPECT_FALSE(main().MenuEditClassCode->isVisible());
    EXPECT_FALSE(main().MenuExportKrfFile->isVisible());
    EXPECT_TRUE(main().MenuZoomIN->isVisible());
    EXPECT_TRUE(main().MenuAppendDefectData->isVisible());
    main().Option->SetOption(QStringLiteral("KRF Client Tool"), true);
    main().PopupMenuDefectMapPopup();
    EXPECT_TRUE(main().MenuEditClassCode->isVisible());
    EXPECT_TRUE(main().MenuExportKrfFile->isVisible());
}

TEST_F(Menus, TheEdsButtonMakesItsNoticeWindowOnceAndReusesIt)
{
    main().KyrBtn_EDSClick(main().KyrBtn_EDS);
    TForm_EDSMessage* first = Form_EDSMessage;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->hide();
    main().KyrBtn_EDSClick(main().KyrBtn_EDS);
    EXPECT_EQ(Form_EDSMessage, first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(Menus, TheDoubleCursorButtonShowsAndHidesItsManager)
{
    CreateForm(FormDoubleCursorManager);
    sub().KyrBtnDoubleCursor->setDown(true);
    sub().KyrBtnDoubleCursor->Click();
    EXPECT_TRUE(FormDoubleCursorManager->isVisible());
    sub().KyrBtnDoubleCursor->setDown(false);
    sub().KyrBtnDoubleCursor->Click();
    EXPECT_FALSE(FormDoubleCursorManager->isVisible());
}

// Pictures for scripts/screenshot-menus.sh, which runs this test on a
// virtual X display with KYR_SCREENSHOT_DIR set; skipped otherwise.
TEST_F(Menus, PicturesOfTheStripsMenusAndTheDualScanPage)
{
    const QString dir = qEnvironmentVariable("KYR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "pictures only for the screenshot script";
    QDir().mkpath(dir);
    const auto save = [&dir](QWidget* w, const char* name) {
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(dir).filePath(QLatin1String(name)))) << name;
    };
    sub().show();
    sub().PageCtrl_MultiOp->setActivePage(sub().Sheet_SharingScan);
    save(&sub(), "side-panel-dual-scan.png");
    save(sub().Panel_MultiOp, "dual-scan-page.png");
    main().show();
    save(&main(), "main-window.png");
    for (const Strip& s : strips()) {
        s.popup(nullptr);
    }
    sub().PopupMenuOptAdj->popup(sub().mapToGlobal(QPoint(20, 600)));
    save(sub().PopupMenuOptAdj, "side-adjust-menu.png");
    sub().PopupMenuOptAdj->hide();
    main().PopupMenuOptAdj->popup(main().mapToGlobal(QPoint(20, 600)));
    save(main().PopupMenuOptAdj, "main-adjust-menu.png");
    main().PopupMenuOptAdj->hide();
    main().PopupMenuDefectMapPopup();
    main().PopupMenuDefectMap->popup(main().mapToGlobal(QPoint(20, 600)));
    save(main().PopupMenuDefectMap, "defect-map-menu.png");
    main().PopupMenuDefectMap->hide();
}
