// The installed-options tab: the password before editing, the switch of a
// status cell into "Option.ini", and the re-apply when editing ends.
#include <gtest/gtest.h>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/login/PasswordForm.h"

// Gives each test a known option file, the store read from it and a window built on both, in that
// order. The password dialog is replaced by a canned answer.
class ServiceOptionsTab : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        // Must be on disk before TOption is made. CPD off and JSEM on are the states the tests
        // start from.
        testenv::writeFile(QStringLiteral("Data/Option.ini"), "[KYR OPTION]\r\nCPD=0\r\nJSEM=1\r\n");
        KyrOption = new TOption(home);
        makeService();
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is removed before anything is torn down.
        testenv::dialogs().onModal = {};
        delete FormPassDlg;
        FormPassDlg = nullptr;
        delete KyrOption;
        KyrOption = nullptr;
        ServiceWindowTest::TearDown();
    }
    // The password dialog answers with result and leaves the user level.
    void answerPassword(int result, uint8_t level)
    {
        ++asked;
        // Answers whichever modal window opens, without looking at it. Result and level are
        // captured by value, since the handler runs after this method has returned.
        testenv::dialogs().onModal = [this, result, level](QWidget*) {
            // Counts the dialogs really opened, which is how a test proves that the password was
            // asked again.
            ++shown;
            if (StartupForm)
                StartupForm->LoginLevel = level;
            // The level is written to both forms, each only if it exists, so the answer holds
            // wherever the window looks for it.
            if (FormPassDlg)
                FormPassDlg->ResultLevel = level;
            return result;
        };
    }
    void chooseOptionTab()
    {
        TForm_Service& s = *Form_Service;
        // The tab is hidden until it is asked for, so it is made visible before it is chosen.
        s.TabSheetOption->setTabVisible(true);
        s.PageControlService->setActivePage(s.TabSheetOption);
        s.PageControlServiceChange(s.PageControlService);
    }
    // Finds a row by the exact text in its name column, or gives -1. A test that blanks the name
    // has to look the row up first.
    int rowOf(const QString& name) const
    {
        const TStringGrid* g = Form_Service->GridOption;
        for (int r = 0; r < g->RowCount(); ++r)
            if (g->Cells(0, r) == name)
                return r;
        return -1;
    }
    void selectCell(int col, int row)
    {
        // Starts as false, so the handler itself must allow the selection, even for a cell that
        // changes nothing.
        bool can = false;
        Form_Service->GridOptionSelectCell(Form_Service->GridOption, col, row, can);
        EXPECT_TRUE(can);
    }
    int asked = 0;
    int shown = 0;
};

TEST_F(ServiceOptionsTab, ChoosingTheTabAsksThePasswordEachTime)
{
    TForm_Service& s = *Form_Service;
    answerPassword(mrOk, 3);
    chooseOptionTab();
    EXPECT_TRUE(s.PanelOption->isVisibleTo(&s));
    EXPECT_TRUE(s.KyrBtnEditOption->Down());
    s.PageControlService->setActivePage(s.TabPower);
    s.PageControlServiceChange(s.PageControlService);
    EXPECT_FALSE(s.PanelOption->isVisibleTo(&s));
    chooseOptionTab();
    // Leaving the tab ended the editing, so the second visit had to open the dialog again.
    EXPECT_EQ(shown, 2);
}

TEST_F(ServiceOptionsTab, ACancelOrLevelBelow3ReleasesTheButtonAndShowsNoList)
{
    TForm_Service& s = *Form_Service;
    // Each case fails for one reason alone: a cancel despite level 5, and an OK with level 2, one
    // below what is needed.
    const struct {
        int result;
        uint8_t level;
    } cases[] = { { mrCancel, 5 }, { mrOk, 2 } };
    for (const auto& c : cases) {
        answerPassword(c.result, c.level);
        chooseOptionTab();
        EXPECT_FALSE(s.KyrBtnEditOption->Down()) << c.result << ' ' << int(c.level);
        EXPECT_FALSE(s.PanelOption->isVisibleTo(&s)) << c.result << ' ' << int(c.level);
    }
}

TEST_F(ServiceOptionsTab, AStatusCellTogglesTheKeyAtOnceAndTheRowTurnsLime)
{
    TForm_Service& s = *Form_Service;
    const int cpd = rowOf(QStringLiteral("CPD"));
    ASSERT_GE(cpd, 0);
    EXPECT_EQ(s.GridOption->Cells(1, cpd), QStringLiteral("Disable"));
    // Not editing: nothing changes.
    selectCell(1, cpd);
    // The password has not been given yet, so a click on the status cell is ignored.
    EXPECT_FALSE(KyrOption->IsOption(QStringLiteral("CPD")));

    answerPassword(mrOk, 3);
    chooseOptionTab();
    selectCell(0, cpd); // the name column changes nothing
    EXPECT_FALSE(KyrOption->IsOption(QStringLiteral("CPD")));
    selectCell(1, cpd);
    EXPECT_EQ(s.GridOption->Cells(1, cpd), QStringLiteral("Enable"));
    // item() takes row then column, while Cells() takes column then row.
    EXPECT_EQ(s.GridOption->item(cpd, 0)->background().color(), QColor(0x00, 0xFF, 0x00));
    // The file is read afresh rather than through KyrOption, which proves that the change is
    // written at once.
    const IniFile file(KyrOption->FileName());
    EXPECT_TRUE(file.ReadBool(QStringLiteral("KYR OPTION"), QStringLiteral("CPD"), false));
    selectCell(1, cpd);
    // The default is the opposite of the expected value here and above, so a missing key cannot
    // pass for a written one.
    EXPECT_FALSE(IniFile(KyrOption->FileName()).ReadBool(QStringLiteral("KYR OPTION"), QStringLiteral("CPD"), true));
    EXPECT_EQ(s.GridOption->item(cpd, 1)->background().color(), QColor(Qt::white));
}

TEST_F(ServiceOptionsTab, ARowWithoutANameKeepsShowingItsState)
{
    TForm_Service& s = *Form_Service;
    const int row = rowOf(QStringLiteral("JSEM"));
    ASSERT_GE(row, 0);
    // With the name gone there is no key to switch, so the click must leave both the cell and the
    // option as they are.
    s.GridOption->setCells(0, row, QString());
    answerPassword(mrOk, 3);
    chooseOptionTab();
    selectCell(1, row);
    EXPECT_EQ(s.GridOption->Cells(1, row), QStringLiteral("Enable"));
    EXPECT_TRUE(KyrOption->IsOption(QStringLiteral("JSEM")));
}

TEST_F(ServiceOptionsTab, ReleasingEditStatusReappliesTheOptions)
{
    TForm_Service& s = *Form_Service;
    testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"), "[POWER]\r\nCPD=NONE\r\n");
    // The window was made in SetUp, before this power file existed, so it has to read the file
    // now. CPD starts at NONE, mode 0.
    s.LoadPowerRecover();
    answerPassword(mrOk, 3);
    chooseOptionTab();
    selectCell(1, rowOf(QStringLiteral("CPD")));
    // The button is put up first and then clicked, so its handler finds it released, as at the end
    // of editing.
    s.KyrBtnEditOption->setDown(false);
    s.KyrBtnEditOption->Click();
    // The layout's detector rule has run: with "CPD" its row comes back by itself.
    EXPECT_EQ(s.PowerRecover[5], 2);
}
