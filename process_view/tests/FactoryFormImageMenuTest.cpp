/*
 * Checks the process view's image menu, its key handling and the edit lock, along with their
 * effects on the main window and the dialogs. Areas are added straight to the area control, and
 * the login level, program type and edit state are then varied. Menu states are refreshed by
 * PopupMenu_ImageAreaPopup, so a case has to call it, or open the menu, after changing something
 * and before reading the entries. Some cases call handlers directly, others send real clicks to a
 * shown view. The edit button and the process state are put back where a case leaves them changed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcDataDlg.h"
#include "screens/KYRDragLine.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/scanmode/ScanModeSetDlg.h"
#include "shell/main/KyrMainForm.h"

namespace factoryformimagemenutest
{
class FactoryImageMenuTest : public FactoryViewFixture
{
protected:
    // The new area is made the current one, since key presses act on CurrentIndex. Left is set to
    // a round 100 so that a nudge of one pixel is easy to read.
    static TKYRProcData& addArea()
    {
        TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
        a.Left = 100;
        view().ProcArea->CurrentIndex = view().ProcArea->KYRProc()->Count() - 1;
        return a;
    }
    // Hands the key to the form's handler directly, so neither focus nor a shown window is needed.
    static void press(char key)
    {
        char k = key;
        view().FormKeyPress(k);
    }
};
} // namespace factoryformimagemenutest

using factoryformimagemenutest::FactoryImageMenuTest;

TEST_F(FactoryImageMenuTest, AKeyNudgesTheCurrentAreaOnlyWhileItIsEditedAndNothingRuns)
{
    TKYRProcData& a = addArea();
    press('a');
    // The same key is tried in three states: locked, 100 stays; being edited, 100 becomes 101;
    // being edited while FProcState is 1, 101 stays. Both conditions must hold for a nudge.
    EXPECT_EQ(a.Left, 100) << "the areas are locked";
    view().SPB_EditOnOff->setDown(true);
    press('a');
    EXPECT_EQ(a.Left, 101);
    view().FProcState = 1;
    press('a');
    EXPECT_EQ(a.Left, 101) << "processing runs";
    // The process state goes back to idle before the edit button is released, so the view is not
    // left looking busy.
    view().FProcState = 0;
    view().SPB_EditOnOff->setDown(false);
}

TEST_F(FactoryImageMenuTest, TheMenuOffersWhatTheUserAndTheAreasAllow)
{
    KyrSysInfo->LoggedIn = true;
    KyrSysInfo->UserLevel = 1;
    view().SPB_EditOnOff->setDown(true);
    view().FProgramFile->ProgType = progtype::Normal;
    // Edit mode is on but there is no area, so the entries that need one must be off even here.
    view().PopupMenu_ImageAreaPopup();
    EXPECT_FALSE(view().MI_Property->isEnabled());
    EXPECT_FALSE(view().SaveProcDatas1->isEnabled());
    EXPECT_FALSE(view().PropertyDialog1->menuAction()->isEnabled());

    addArea().SetLocked(true);
    view().PopupMenu_ImageAreaPopup();
    // With an area present, its lock is what blocks a level 1 user; the save entry already shows
    // because the program type is Normal.
    EXPECT_FALSE(view().MI_Property->isEnabled()) << "a locked area at level 1";
    EXPECT_TRUE(view().SaveProcDatas1->isVisible());
    KyrSysInfo->UserLevel = 2;
    // Level and type change together: level 2 may open the locked area's properties, and the Cross
    // type hides the save entry and enables the program's properties.
    view().FProgramFile->ProgType = progtype::Cross;
    view().PopupMenu_ImageAreaPopup();
    EXPECT_TRUE(view().MI_Property->isEnabled());
    EXPECT_FALSE(view().SaveProcDatas1->isVisible());
    EXPECT_TRUE(view().MI_ProgramProperty->isEnabled());
    EXPECT_TRUE(view().PropertyDialog1->menuAction()->isEnabled());

    CreateForm(KYRPropertyDlg_ProcessData);
    // While the process-data dialog is open, areas must not be deleted under it, so both delete
    // entries are disabled.
    KYRPropertyDlg_ProcessData->Show();
    view().PopupMenu_ImageAreaPopup();
    EXPECT_FALSE(view().MI_DeleteProcessData->isEnabled());
    EXPECT_FALSE(view().MI_AllDeleteProcessData->isEnabled());
    KYRPropertyDlg_ProcessData->Hide();
    view().SPB_EditOnOff->setDown(false);
}

TEST_F(FactoryImageMenuTest, TheLineStyleAndTheDisplaySwitchesAreTheMainWindows)
{
    // The entries are in the order of the style numbers: index 2 gives the dotted line and the
    // main window stores 2, so the choice is not private to this view.
    view().LineStyleItems.at(2)->trigger();
    EXPECT_EQ(view().ProcArea->LineStyle(), TProcLineStyle::plsDotLine);
    EXPECT_EQ(Form_KyrMain->ProcLineStyle, 2);
    view().LineStyleItems.at(3)->trigger();
    EXPECT_EQ(view().ProcArea->LineStyle(), TProcLineStyle::plsTransparent);
    // The check marks are brought up to date when the menu pops up, not by the trigger, so the
    // handler runs before they are read.
    view().PopupMenu_ImageAreaPopup();
    EXPECT_TRUE(view().LineStyleItems.at(3)->isChecked());
    EXPECT_FALSE(view().LineStyleItems.at(0)->isChecked());

    // The earlier state is read instead of assumed, because the switch belongs to the main window;
    // the case asks only that it flips.
    const bool before = Form_KyrMain->CkBox_CrossMark->Checked();
    view().DispInfoItems.at(0).first->trigger();
    EXPECT_EQ(Form_KyrMain->CkBox_CrossMark->Checked(), !before);
    view().PopupMenu_ImageAreaPopup();
    EXPECT_EQ(view().DispInfoItems.at(0).first->isChecked(), !before);
}

TEST_F(FactoryImageMenuTest, TheProcessKindAndTheProgramFilesDecideTheButtons)
{
    // Setting the index and calling the click handler are separate steps; the handler reads the
    // index just set. Item 1 rules out slopes and item 0 allows them again.
    view().RdGroup_RectBitmap->setItemIndex(1);
    view().RdGroup_RectBitmapClick(view().RdGroup_RectBitmap);
    EXPECT_FALSE(view().SPB_SLOPE->isEnabled());
    view().RdGroup_RectBitmap->setItemIndex(0);
    view().RdGroup_RectBitmapClick(view().RdGroup_RectBitmap);
    EXPECT_TRUE(view().SPB_SLOPE->isEnabled());

    // No program file in the folder: no programs and nothing to lay out.
    view().RadioButtonCommon->setChecked(true);
    // Reads the folder again, and with no file in it the data list is emptied and the program
    // button goes off.
    view().RefreshProgramFile();
    EXPECT_TRUE(view().CbBox_ProgramData->Items().isEmpty());
    EXPECT_FALSE(view().SPB_PROGRAM->isEnabled());
}

TEST_F(FactoryImageMenuTest, AnAreaProgramOfAnMpsFileIsStoredAsTypeFour)
{
    addArea();
    const QString name = QDir(home).filePath(QStringLiteral("Saved.prc"));
    // Mps and Normal are stored unchanged, while a Tem file's areas are stored as Normal.
    for (const auto& [type, stored] : { std::pair { progtype::Mps, progtype::Mps },
             std::pair { progtype::Normal, progtype::Normal }, std::pair { progtype::Tem, progtype::Normal } }) {
        view().FProgramFile->ProgType = type;
        view().SaveProgramData(name);
        TProgramData read;
        read.LoadMultiAreaFile(name);
        EXPECT_EQ(read.ProgType, stored) << int(type);
        // The same file name is written in each pass, so a count of one also shows that saving
        // replaces the old contents instead of adding to them.
        EXPECT_EQ(read.Areas.size(), 1u);
    }
}

TEST_F(FactoryImageMenuTest, StretchModeSettingShowsOperatorsOnlyTheStretchAndDebugPages)
{
    CreateForm(ScanModeSetDlg);
    KyrSysInfo->LoggedIn = true;
    view().show();
    struct Case {
        int level;
        bool servicePages;
    };
    // Level 3 sits between the two operator levels so that the last row proves the service pages
    // are hidden again after having been shown.
    for (const Case& c : { Case { 1, false }, Case { 3, true }, Case { 2, false } }) {
        KyrSysInfo->UserLevel = static_cast<uint8_t>(c.level);
        // The request goes through the drag line as user input, which covers the whole way from
        // the image to the menu entry.
        ASSERT_TRUE(userinput::ContextMenuAt(view().DragLine, view().DragLine->rect().center()));
        QMenu* menu = userinput::ShownMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(userinput::ClickMenuItem(menu, QStringLiteral("Stretch Mode Setting")));
        TScanModeSetDlg& d = *ScanModeSetDlg;
        EXPECT_TRUE(d.isVisible());
        // The dialog must open on the stretch page whatever the level; the page that starts active
        // is one operators can see.
        EXPECT_EQ(d.PageControl_ScanMode->ActivePage(), d.TabSheet_StretchSetting);
        EXPECT_TRUE(d.TabSheet_StretchSetting->TabVisible()) << c.level;
        EXPECT_TRUE(d.TabSheet_ScanDebug->TabVisible()) << c.level;
        for (TTabSheet* page : { d.TabSheet_OverlapSet, d.TabSheet_SectionDisp, d.TabSheet_BlankingSetting })
            EXPECT_EQ(page->TabVisible(), c.servicePages) << c.level << " " << page->TabCaption().toStdString();
        // Closed after each row so that the next visibility check speaks for that row's menu
        // click.
        d.Close();
    }
}

// Unlocking the areas takes the mouse-action choice from the main window and
// the memo's dialog away; locking them gives both back.
TEST_F(FactoryImageMenuTest, TheEditLockTakesTheMouseActionAndTheMemoAwayWhileAreasAreEdited)
{
    CreateForm(KYRPropertyDlg_Scratch);
    view().show();
    TRadioGroup* action = Form_KyrMain->RdGroup_MouseAction;
    ASSERT_NE(action, nullptr);
    // Gives this view a mouse action of its own before the edit lock takes the choice away.
    sm().SetMouseActionOfForm(&view(), 5);
    KYRPropertyDlg_Scratch->show();
    // Confirms that the choice starts out available; without this, the disabled state below would
    // prove nothing.
    ASSERT_TRUE(action->isEnabled());

    ASSERT_TRUE(userinput::Click(view().SPB_EditOnOff));
    EXPECT_TRUE(view().SPB_EditOnOff->Down());
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(KYRPropertyDlg_Scratch->isVisible());

    ASSERT_TRUE(userinput::Click(view().SPB_EditOnOff));
    EXPECT_FALSE(view().SPB_EditOnOff->Down());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(KYRPropertyDlg_Scratch->isVisible());

    // Creating an area unlocks them as well.
    view().SetProcEditMode(true);
    // The programmatic way into edit mode must have the same effect on the main window as the
    // button.
    EXPECT_FALSE(action->isEnabled());
    view().SetProcEditMode(false);
    EXPECT_TRUE(action->isEnabled());
    KYRPropertyDlg_Scratch->hide();
}

// The SEM pans over the argon gun's spot even without areas.
TEST_F(FactoryImageMenuTest, TheSemPansOverAreasAndOverTheArgonGunsSpotOrScan)
{
    // One area is enough to switch the SEM centring mode to 1.
    addArea();
    view().UpdateProcCount(true);
    EXPECT_EQ(sm().SemCenteringMode, 1);
    view().ProcArea->Clear();
    // With the areas cleared, the argon spot button alone must keep the mode at 1.
    view().KyrBtn_ArSpot->setDown(true);
    view().UpdateProcCount(false);
    EXPECT_EQ(sm().SemCenteringMode, 1);
    view().KyrBtn_ArSpot->setDown(false);
    // An area is added and counted once more with the spot off, then removed, so the final 0 comes
    // from the count dropping to nothing and not from the spot button.
    view().ProcArea->KYRProc()->Add();
    view().UpdateProcCount(false);
    view().ProcArea->Clear();
    view().UpdateProcCount(false);
    EXPECT_EQ(sm().SemCenteringMode, 0);
}
