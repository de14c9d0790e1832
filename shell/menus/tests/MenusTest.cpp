/*
 * Checks the commands and menus of the main window and the side panel against the windows and data
 * they act on. The adjust menu is tested on both strips with the same tables, since each strip has
 * its own items but shares the handlers of TScreenTools. Tests open a menu through its popup step,
 * or trigger an item directly, and then look at ticks, visibility and the windows that came up.
 * Dialogs are recorded by the test environment instead of waiting for an answer. The last and
 * longest test follows a picture from a strip's Save button into the image store and back.
 */
#include <algorithm>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

#include "columns/fib/FibAdjForm.h"
#include "columns/fib/OptAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "linkage/window/LinkageForm.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/PageControl.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/eds/EDSMessage.h"
#include "screens/ImageInfo.h"
#include "screens/gamma/GammaCorrectDlg.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"
#include "shell/toolwin/ACBTaget.h"
#include "shell/toolwin/BeamShiftCtrl.h"

namespace
{
// Gives the tests both strips, an option object and an empty dialog record. Windows are not made
// here: most commands must cope with an absent window, so a test creates those it needs.
class Menus : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrOption = new TOption(home);
        // Setting up may itself raise dialogs; tests that count requests must start from none.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        FreeForms();
        // Popup goes by these pointers to know whether the windows exist, so a value left over
        // would make the setups appear in a later test.
        AutoFocusSIM = nullptr;
        AutoFocusSEM = nullptr;
        testenv::dialogs().clear();
        ScreenManagerTest::TearDown();
    }
    TForm_KyrMain& main() { return *Form_KyrMain; }
    TForm_KyrMainSub& sub() { return *Form_KyrMainSub; }

    // The adjust menu's changing items of one strip, and its popup.
    struct Strip {
        // Names the strip in a failure message, since the same checks run for both.
        const char* name;
        QAction* off;
        QAction* preset1;
        QAction* preset2;
        QMenu* contrast;
        QAction* apInit;
        QAction* afSim;
        QAction* afSem;
        // Calls the strip's own popup step with the given source, which updates the items without
        // opening a menu on screen.
        std::function<void(QWidget*)> popup;
    };
    // Built on demand from the strips' current pointers, so it must be called after the menus
    // exist.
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

// In the first case the value 1.5 fits Preset 1, yet just Off is ticked because gamma is off. In
// the last, 3.7 fits neither 1.5 nor 2.5 and Preset 2 takes the tick.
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
        // The cases run one after another on the same items, so a tick that the popup failed to
        // clear from the case before would show.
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

TEST_F(Menus, ARightClickOnEitherStripsSemConditionGroupOpensItsAdjustMenu)
{
    const struct {
        const char* name;
        TScreenTools* tools;
        QMenu* menu;
    } strips[] = { { "main", &main(), main().PopupMenuOptAdj }, { "side panel", &sub(), sub().PopupMenuOptAdj } };
    for (const auto& s : strips) {
        // The strip on screen, as the operator sees it.
        dynamic_cast<QWidget*>(s.tools)->show();
        // CreateMenus attaches the side panel's popup to Panel_ImageCond and not to these groups.
        // The right click has to climb from the group to the panel, which a direct call of the
        // popup step would not test.
        for (QWidget* group : std::initializer_list<QWidget*> { s.tools->GroupBoxBeamConditionForSEM,
                 s.tools->KyrGrBox_BeamCondASEM }) {
            SCOPED_TRACE(testing::Message() << s.name << " " << group->objectName().toStdString());
            const QPoint at(5, 5);
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, group->mapToGlobal(at));
            // Sent to the group itself, with the global position worked out from the local one, as
            // a mouse click would carry both.
            QApplication::sendEvent(group, &e);
            EXPECT_EQ(userinput::ShownMenu(), s.menu);
            // Closed again so that the next group has to open the menu itself.
            s.menu->hide();
        }
        dynamic_cast<QWidget*>(s.tools)->hide();
    }
}

TEST_F(Menus, ApertureInitializeIsOfferedOnlyOverTheMaintenanceImageAdjustPanel)
{
    QWidget adjustPanel;
    // Popup knows the panel by its object name alone, so a bare widget with that name can stand
    // for it.
    adjustPanel.setObjectName(QStringLiteral("PnlBaseImgAdjust"));
    for (const Strip& s : strips()) {
        SCOPED_TRACE(s.name);
        s.popup(&adjustPanel);
        EXPECT_TRUE(s.apInit->isVisible());
        // Run after the panel, so the item has to be hidden again and not merely start hidden.
        s.popup(nullptr);
        EXPECT_FALSE(s.apInit->isVisible());
    }
}

TEST_F(Menus, AnAutoFocusSetupIsHiddenWhereItsWindowDoesNotExist)
{
    for (const Strip& s : strips()) {
        SCOPED_TRACE(s.name);
        // Popup hides a setup but does not show one, so the items are made visible first, as a
        // login with the rights would leave them.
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
        // Needed again: the first round has hidden the items, and the windows' existence alone
        // does not bring them back.
        s.afSim->setVisible(true);
        s.afSem->setVisible(true);
        s.popup(nullptr);
        EXPECT_TRUE(s.afSim->isVisible());
        EXPECT_TRUE(s.afSem->isVisible());
        s.afSem->trigger();
        EXPECT_TRUE(AutoFocusSEM->isVisible());
        // Both strips show the same window, so it is hidden again for the second strip's item to
        // prove itself.
        AutoFocusSEM->hide();
    }
}

TEST_F(Menus, EveryAdjustItemOfBothStripsDoesNothingWhileItsWindowDoesNotExist)
{
    for (QMenu* menu : { main().PopupMenuOptAdj, sub().PopupMenuOptAdj }) {
        // The search goes down into the contrast submenu as well. On the side panel that gives
        // sixteen items of the menu itself and four of the submenu, besides the entries that stand
        // for menus.
        const QList<QAction*> items = menu->findChildren<QAction*>();
        EXPECT_GE(items.size(), 20);
        // Entries that open a menu have no command and are passed over.
        for (QAction* a : items)
            if (!a->menu())
                a->trigger();
    }
    // A command that fails with a message, such as Aperture Initialize when the instrument
    // refuses, would leave a request here.
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

TEST_F(Menus, TheToolItemsShowTheirWindows)
{
    CreateForm(FormBeamShiftCtrl);
    CreateForm(FormACBTaget);
    CreateForm(GammaCorrectDlg);
    const struct {
        // Picks the item out of the side panel. The main window's counterpart is then looked up by
        // the same object name, so the names on the two strips must agree.
        QAction* (*item)(TForm_KyrMainSub&);
        // Points at the global pointer and not at the window, so the window is read when the case
        // runs.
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
        // The window was hidden just before, so what follows is the main window's doing and not
        // left over from the side panel.
        QAction* mainItem = main().findChild<QAction*>(c.item(sub())->objectName());
        ASSERT_NE(mainItem, nullptr);
        mainItem->trigger();
        EXPECT_TRUE((*c.window)->isVisible());
    }
}

TEST_F(Menus, TheFibAndOpticsAdjustItemsOfBothStripsShowTheirWindows)
{
    // Both windows are made before the table, which copies the pointers' values.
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
            // Hidden before each trigger, so that either strip's item has to show it anew.
            c.window->hide();
            a->trigger();
            EXPECT_TRUE(c.window->isVisible()) << c.item;
        }
        c.window->hide();
    }
}

TEST_F(Menus, TheDefectMenuOffersClassCodesAndKrfExportOnlyWithTheKrfClientTool)
{
    // Without the option the two KRF items are hidden while the ordinary ones stay, which shows
    // that the popup does not simply hide everything.
    main().PopupMenuDefectMapPopup();
    EXPECT_FALSE(main().MenuEditClassCode->isVisible());
    EXPECT_FALSE(main().MenuExportKrfFile->isVisible());
    EXPECT_TRUE(main().MenuZoomIN->isVisible());
    EXPECT_TRUE(main().MenuAppendDefectData->isVisible());
    // The popup step has to run again after this, as the items' visibility is settled there and
    // not when the option changes.
    main().Option->SetOption(QStringLiteral("KRF Client Tool"), true);
    main().PopupMenuDefectMapPopup();
    EXPECT_TRUE(main().MenuEditClassCode->isVisible());
    EXPECT_TRUE(main().MenuExportKrfFile->isVisible());

    // The commands are the linkage window's, on its tables.
    QDir().mkpath(KyrDataBaseFolder());
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->OpenTables();
    // Opening the tables may raise dialogs; the count below is to cover the two commands alone.
    testenv::dialogs().clear();
    main().MenuEditClassCode->trigger();
    // The export asks for a StepID. Answering with no value stands for a cancelled input, so the
    // test ends at the question and no file is needed.
    testenv::dialogs().answerInput(std::nullopt);
    main().MenuExportKrfFile->trigger();
    // An ASSERT, because the next checks index both entries: first the message of the class code
    // command, then the input of the export.
    ASSERT_EQ(testenv::dialogs().requests.size(), 2u);
    EXPECT_EQ(testenv::dialogs().requests[0].text, QStringLiteral("None Selecting Defect Data."));
    EXPECT_EQ(testenv::dialogs().requests[1].caption, QStringLiteral("StepID for KRF"));
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
}

TEST_F(Menus, TheEdsButtonMakesItsNoticeWindowOnceAndReusesIt)
{
    main().KyrBtn_EDSClick(main().KyrBtn_EDS);
    TForm_EDSMessage* first = Form_EDSMessage;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Hidden so that the second click has to show it, while the pointer compared below proves that
    // no second window was made.
    first->hide();
    main().KyrBtn_EDSClick(main().KyrBtn_EDS);
    EXPECT_EQ(Form_EDSMessage, first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(Menus, TheDoubleCursorButtonShowsAndHidesItsManager)
{
    CreateForm(FormDoubleCursorManager);
    // Click() runs the handler and leaves the state as set, so the button is put down first, as
    // the handler goes by Down().
    sub().KyrBtnDoubleCursor->setDown(true);
    sub().KyrBtnDoubleCursor->Click();
    EXPECT_TRUE(FormDoubleCursorManager->isVisible());
    sub().KyrBtnDoubleCursor->setDown(false);
    sub().KyrBtnDoubleCursor->Click();
    EXPECT_FALSE(FormDoubleCursorManager->isVisible());
}

namespace
{
// The largest grey difference of two pictures of one size; 256 for two sizes.
int worstGreyDifference(const QImage& a, const QImage& b)
{
    // Grayscale8 has one byte for each pixel, so the scan lines can be indexed by x directly
    // whatever format the pictures came in.
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    // Two 8-bit greys differ by 255 at most, so 256 fails any tolerance a caller may set.
    if (ga.size() != gb.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < ga.height(); ++y)
        for (int x = 0; x < ga.width(); ++x)
            worst = std::max(worst, std::abs(ga.constScanLine(y)[x] - gb.constScanLine(y)[x]));
    return worst;
}
} // namespace

// Each strip's Save button opens the image store for its own screen: on one
// monitor the store's own Save and Load act on it, on two the extra view
// comes up with that screen's button down; either way the picture stored is
// that screen's, with its own beam and time.
TEST_F(Menus, EachStripsSaveButtonStoresThePictureOfItsOwnScreen)
{
    // The settings are shared by all tests, so the whole set is kept and put back at the end.
    const debugsettings::Values before = debugsettings::Live();
    debugsettings::Values v = before;
    v.genesis = 0; // the real frame grabber: the pictures come from the scan controls
    debugsettings::SetLive(v);
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->Login(QStringLiteral("alice"), 7, 1);
    CreateForm(FormWaitMessage);
    CreateForm(FormSaveImage);
    CreateForm(FormImageIndex);
    CreateForm(FormImageIndexExtraView);
    // Two screens showing two different stopped pictures of two beams, taken at two times.
    TAxScanForm scan[2];
    // Both arrays live in this test while the strips and the screen records hold plain pointers to
    // them. Those pointers are cleared again before the arrays go.
    TImageInfo info[2];
    const char* beams[2] = { "SIM", "SEM" };
    for (int screen : { 0, 1 }) {
        QImage picture(64, 48, QImage::Format_Grayscale8);
        // Screen 0 brightens from left to right up to 4 * 63 = 252, screen 1 from top to bottom up
        // to 5 * 47 = 235. Both fit a byte, and at the lower left corner they differ by 235, far
        // beyond the tolerance of 4 used below.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.scanLine(y)[x] = static_cast<uchar>(screen == 0 ? 4 * x : 5 * y);
        scan[screen].SetImage(picture);
        // The stored record's beam name must follow from this: 0 is expected as SIM and 1 as SEM,
        // as in the beams table.
        info[screen].BeamSrc = static_cast<uint8_t>(screen == 0 ? 0 : 1);
        // Gives 09:00:00 for screen 0 and 09:01:00 for screen 1, so a record with the wrong
        // screen's time is noticed.
        info[screen].DateTime = QStringLiteral("2026/01/05 09:0%1:00").arg(screen);
        TScreenTools& tools = screen == 0 ? static_cast<TScreenTools&>(sub()) : main();
        tools.AppScanControl = &scan[screen];
        tools.AppImageInfo = &info[screen];
        ScreenManager->RecordOf(screen)->ScanCtrl = &scan[screen];
    }
    struct Case {
        bool twoMonitors;
        int screen;
    };
    // Numbers the titles from picture 1 to picture 4 in the order of the cases, so each stored
    // record can be found by its own title.
    int n = 0;
    // The title typed for a picture is that picture's alone: the other
    // screen's live picture keeps its own.
    QString titleShown[2] = { info[0].Title, info[1].Title };
    for (const Case c : { Case { false, 0 }, Case { false, 1 }, Case { true, 0 }, Case { true, 1 } }) {
        SetMonitorProvider(c.twoMonitors ? twoMonitors : oneMonitor);
        const QString title = QStringLiteral("picture %1").arg(++n);
        // Stands in for the operator at the save window: it types the title and presses OK. The
        // title is captured by value because the function outlives this round of the loop.
        testenv::dialogs().onModal = [title](QWidget* w) {
            if (auto* dlg = qobject_cast<TFormSaveImage*>(w)) {
                dlg->EditTitle->setText(title);
                dlg->OKBtnClick(dlg->OKBtn);
            }
            return static_cast<int>(mrOk);
        };
        TScreenTools& tools = c.screen == 0 ? static_cast<TScreenTools&>(sub()) : main();
        // Called with the strip's own button, as a click would, so the screen number comes from
        // the strip and not from the test.
        tools.SPB_FileSaveClick(c.screen == 0 ? sub().SPB_FileSave : main().SPB_FileSave);
        EXPECT_EQ(FormImageIndex->TargetScreen, c.screen);
        if (c.twoMonitors) {
            EXPECT_EQ(FormImageIndexExtraView->TargetScreen(), c.screen);
            EXPECT_TRUE(FormImageIndexExtraView->isVisible());
            // On two monitors the save goes through the extra view's button, on one through the
            // store's own. Both must end in the same table with the same content.
            FormImageIndexExtraView->BtnSaveClick(FormImageIndexExtraView->BtnSave);
        } else {
            FormImageIndex->BtnSaveClick(FormImageIndex->BtnSave);
        }
        Table& t = *FormImageIndex->TableImageIndex;
        // An ASSERT, since the checks below read the current record, which would be some other one
        // if the title were not found.
        ASSERT_TRUE(t.Active() && t.Locate(QStringLiteral("Title"), title))
            << n << " " << testenv::dialogs().texts().join('|').toStdString();
        EXPECT_EQ(t.FieldByName(QStringLiteral("Beam")).AsString(), QLatin1String(beams[c.screen])) << n;
        EXPECT_EQ(t.FieldByName(QStringLiteral("DateTime")).AsString(), info[c.screen].DateTime) << n;
        // Noted before the comparison, so the screen just saved is expected to have its new title
        // and the other one its old title.
        titleShown[c.screen] = title;
        EXPECT_EQ(info[0].Title, titleShown[0]) << n;
        EXPECT_EQ(info[1].Title, titleShown[1]) << n;
        // Stored as JPEG: within a few grey levels of the screen's own picture.
        EXPECT_LE(worstGreyDifference(FormImageIndex->ReadCurrentPicture().Picture, scan[c.screen].Image()), 4) << n;
        // Both windows are closed so that the next case has to open the store again by itself.
        FormImageIndexExtraView->hide();
        FormImageIndex->hide();
    }
    // Load, likewise, goes to the screen whose strip opened the store: screen
    // 1's picture onto screen 0.
    SetMonitorProvider(oneMonitor);
    // Kept from before the load, as the reference for both screens: screen 0 must come close to it
    // and screen 1 must still equal it.
    const QImage screen1 = scan[1].Image();
    sub().SPB_FileSaveClick(sub().SPB_FileSave);
    Table& t = *FormImageIndex->TableImageIndex;
    // Picture 2 came from the second case, screen 1 on one monitor, so it is the SEM picture with
    // the vertical gradient.
    ASSERT_TRUE(t.Locate(QStringLiteral("Title"), QStringLiteral("picture 2")));
    FormImageIndex->DBCtrlGridImgIndexClick(t.RecNo(), Qt::NoModifier);
    FormImageIndex->BtnLoadClick(FormImageIndex->BtnLoad);
    // The loaded picture has been through JPEG, hence the tolerance; screen 1 must not have been
    // touched at all, hence the exact comparison after it.
    EXPECT_LE(worstGreyDifference(scan[0].Image(), screen1), 4);
    EXPECT_EQ(scan[1].Image(), screen1);
    EXPECT_EQ(info[0].BeamSrc, 1) << "screen 0 now shows the stored SEM picture's information";

    // Takes the local scan controls and picture information out of the strips before they are
    // destroyed at the end of the test.
    for (TScreenTools* tools : { static_cast<TScreenTools*>(&sub()), static_cast<TScreenTools*>(&main()) }) {
        tools->AppScanControl = nullptr;
        tools->AppImageInfo = nullptr;
    }
    for (int screen : { 0, 1 })
        ScreenManager->RecordOf(screen)->ScanCtrl = nullptr;
    // The function would otherwise answer the save window in later tests too.
    testenv::dialogs().onModal = nullptr;
    // The windows go while KyrSysInfo still exists, and the fixture's own FreeForms then finds
    // none of them left.
    FreeForms();
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
    debugsettings::SetLive(before);
}
