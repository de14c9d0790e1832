/*
 * Checks the pages of the program property dialog against the program held by the view double. The
 * fixture sets the program type, then creates and shows the dialog. Tests either fill the pages
 * from the program with ShowPages or imitate an operator's entry, then compare the program, the
 * controls and the messages. Several handlers are called directly with their control as sender,
 * because no real focus change or mouse click takes place. Heights are in micrometres and feeds in
 * nanometres, which explains the factor of 1000 in the step counts.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>

#include "foundation/controls/NumEdit.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/ProcessPages.h"
#include "processing/ProgramPropertyDlg.h"
#include "processing/tests/ProgramEditorFixture.h"

namespace processpagestest
{
class ProcessPagesTest : public programeditorfixture::ProgramEditorTest
{
protected:
    void SetUp() override
    {
        // Must run first: it creates the view double, the gas lists and the ion conditions that
        // the lines below and the dialog use.
        ProgramEditorTest::SetUp();
        // The type is kept in three places, the shown program, the program file and the file's
        // current entry, and they are set alike before the dialog is created.
        view->program.ProgType = progtype::Tem;
        view->file.ProgType = progtype::Tem;
        view->file.GetCurrentData()->ProgType = progtype::Tem;
        view->area.ProgramLayout = true;
        CreateForm(KYRPropertyDlg_ProgProperty);
        dlg().show();
    }
    // Looks the dialog up through its global on each call, so it is valid only between SetUp and
    // the FreeForms call in TearDown.
    static TKYRPropertyDlg_ProgProperty& dlg() { return *KYRPropertyDlg_ProgProperty; }
    static TProcessPages& pages() { return *KYRPropertyDlg_ProgProperty->Pages; }
    // The very object that the ProgramData callback hands to the pages, so their writes are
    // visible here without any saving.
    TProgramData& prog() { return view->program; }
    // The operator types into an edit and leaves it.
    static void type(TNumEdit* edit, const QString& text)
    {
        edit->setText(text);
        // Set after the text, since setText on a Qt line edit clears the modified flag and the
        // entry would look untouched.
        edit->setModified(true);
        edit->OnExit(edit);
    }
    static void typeDwell(TComboBox* box, const QString& text)
    {
        box->setEditText(text);
    }
};
} // namespace processpagestest

using processpagestest::ProcessPagesTest;

TEST_F(ProcessPagesTest, ADwellBelowTheShortestStepOrNoNumberIsRefusedByNameAndKept)
{
    struct Case {
        TBeamPage page;
        const char* typed;
        double stored;
        bool error;
    };
    // The limit itself, 0.375, is accepted. Refused are a smaller number, text, an empty box,
    // infinity, a huge negative number, and 1e39, which is a finite double but beyond the largest
    // float of about 3.4e38.
    const Case cases[] = {
        { TBeamPage::Rough, "0.2", 7.5, true },
        { TBeamPage::Depo, "abc", 7.5, true },
        { TBeamPage::Slice, "1.5", 1.5, false },
        { TBeamPage::Extra2, "0.375", 0.375, false },
        { TBeamPage::Mark, "", 7.5, true },
        { TBeamPage::Slice, "1e39", 7.5, true },
        { TBeamPage::Rough, "-1e308", 7.5, true },
        { TBeamPage::Depo, "inf", 7.5, true },
        { TBeamPage::Extra2, "3.5", 3.5, false },
    };
    for (const Case& c : cases) {
        const TBeamPanel& b = pages().BeamOf(c.page);
        // Binds to the member behind the page under test; a page not named here falls through to
        // Mark, the one case left in the table.
        double& dwell = c.page == TBeamPage::Rough ? prog().Rough.Dwell
            : c.page == TBeamPage::Depo            ? prog().Depo.Dwell
            : c.page == TBeamPage::Slice           ? prog().Slice.Dwell
            : c.page == TBeamPage::Extra2          ? prog().Extra2.Dwell
                                                   : prog().Mark.Dwell;
        // The value a refused entry must fall back to; it differs from every accepted entry in the
        // table.
        dwell = 7.5;
        // This has to reset the beeps too, or the accepted 1.5 would still see the beep of the
        // refused entry before it.
        testenv::dialogs().clear();
        b.CbBox_Dwell->setEditText(QString::fromLatin1(c.typed));
        pages().DwellExit(c.page);
        EXPECT_DOUBLE_EQ(dwell, c.stored) << c.typed;
        // The box is rewritten from the stored value in both outcomes, so a refused text does not
        // stay on screen.
        EXPECT_EQ(b.CbBox_Dwell->Text(), ProgNumberText(c.stored)) << c.typed;
        // The message quotes the text as typed, not a parsed number, and comparing the whole list
        // also rules out a second message.
        const QStringList said = c.error
            ? QStringList { QStringLiteral("Dwell Time (usec): '%1' is not a number of 0.375 or more.")
                                  .arg(QLatin1String(c.typed)) }
            : QStringList {};
        EXPECT_EQ(messages(), said) << c.typed;
        EXPECT_EQ(testenv::dialogs().beeps > 0, c.error) << c.typed;
    }
}

TEST_F(ProcessPagesTest, AnExtraPageTiesHeightFeedAndScanStep)
{
    // Extra[0] edits Finish2; further down, Extra[1] goes with Extra2 and Extra[2] with Extra3.
    const TExtraPage& e = pages().Extra[0];
    type(e.Feed, "20");
    type(e.Width, "2");
    // Height over feed: 2 um is 2000 nm, and 2000 / 20 = 100 steps.
    EXPECT_EQ(prog().Finish2.StepCount, 100);
    EXPECT_EQ(e.Step->text().trimmed(), QStringLiteral("100"));
    type(e.Step, "40");
    EXPECT_EQ(prog().Finish2.StepCount, 40);
    // Entering the step count works backwards and changes the feed, not the height: 2000 / 40 = 50
    // nm.
    EXPECT_DOUBLE_EQ(prog().Finish2.SliceFeed, 50.0);
    EXPECT_EQ(e.Feed->text().trimmed(), QStringLiteral("50"));
    type(e.Feed, "25");
    // A new feed recomputes the count again, 2000 / 25 = 80, replacing the 40 entered before.
    EXPECT_EQ(prog().Finish2.StepCount, 80);
}

TEST_F(ProcessPagesTest, AStoredFeedOfZeroIsShownAndBecomesOneNanometre)
{
    prog().Extra3.Width = 2.0;
    prog().Extra3.SliceFeed = 0.0;
    pages().ShowPages(prog());
    const TExtraPage& e = pages().Extra[2];
    EXPECT_DOUBLE_EQ(e.Feed->DoubleValue(), 0.0);
    // Filling replaces the stored zero by 1 nm, so the count is 2000 / 1 = 2000 rather than a
    // division by zero, while the edit still shows 0.
    EXPECT_DOUBLE_EQ(prog().Extra3.SliceFeed, 1.0);
    EXPECT_EQ(prog().Extra3.StepCount, 2000);
    type(e.Width, "3");
    // The first entry on the page brings the edit into line with the stored feed; 3000 nm at 1 nm
    // then give 3000 steps.
    EXPECT_DOUBLE_EQ(e.Feed->DoubleValue(), 1.0);
    EXPECT_EQ(prog().Extra3.StepCount, 3000);
}

TEST_F(ProcessPagesTest, TheSliceCountIsOneMoreAfterFillingThanAfterAnEntry)
{
    prog().Slice.Width = 2.0;
    prog().Slice.SliceFeed = 20.0;
    pages().ShowPages(prog());
    // Filling shows 2000 / 20 + 1 = 101, the number padded to six places.
    EXPECT_EQ(pages().Label_SliceCount->Caption(), QStringLiteral("(   101 Slices)"));
    type(pages().NumEdit_SliceFeed, "20");
    // The same feed typed in gives the plain quotient of 100, so the caption depends on the path
    // taken and not just on the values.
    EXPECT_EQ(pages().Label_SliceCount->Caption(), QStringLiteral("(   100 Slices)"));
    type(pages().NumEdit_SliceHeight, "4");
    // The height edit writes to Width; 4000 / 20 then gives 200.
    EXPECT_DOUBLE_EQ(prog().Slice.Width, 4.0);
    EXPECT_EQ(pages().Label_SliceCount->Caption(), QStringLiteral("(   200 Slices)"));
}

TEST_F(ProcessPagesTest, CutTypeGroupsStoreAndShowTheirPairs)
{
    // A click stores the pair of the item.
    const std::pair<uint8_t, uint8_t> pairs[] = { { 1, 1 }, { 2, 1 }, { 0, 1 }, { 0, 0 } };
    for (int item = 0; item < 4; ++item) {
        // Setting the index is enough to store the pair; no handler is called by hand here.
        pages().RdGroup_SlopeTypeFCFinish->setItemIndex(item);
        EXPECT_EQ(std::make_pair(prog().Finish.ScanMethod, prog().Finish.FinishType), pairs[item]) << item;
    }
    pages().Extra[1].Type->setItemIndex(1);
    EXPECT_EQ(std::make_pair(prog().Extra2.ScanMethod, prog().Extra2.FinishType), pairs[1]);

    // Filling selects by the pair, with three or four items.
    struct Shown {
        uint8_t method, type;
        int items, item;
    };
    // Methods 1 and 2 select items 0 and 1; (2, 0) shows that the type does not matter for method
    // 2. The pair (0, 0) selects the fourth item where there is one and otherwise falls back to
    // item 2, and the unknown method 6 with type 1 lands on item 2 as well.
    const Shown shown[] = { { 1, 1, 4, 0 }, { 2, 0, 3, 1 }, { 0, 1, 4, 2 }, { 0, 0, 4, 3 }, { 0, 1, 3, 2 },
        { 0, 0, 3, 2 }, { 6, 1, 4, 2 } };
    for (const Shown& s : shown)
        EXPECT_EQ(TProcessPages::CutTypeItem(s.method, s.type, s.items), s.item) << int(s.method) << int(s.type);

    // "Widening Cut" on F.Rough stores (0, 0); with the Slope box off a
    // stored (0, 1) reads "Normal (Raster Scan)" and is not rewritten.
    pages().CkBox_SlopeTem->setChecked(true);
    pages().RdGroup_SlopeTypeFCRough->setItemIndex(3);
    EXPECT_EQ(std::make_pair(prog().Rough.ScanMethod, prog().Rough.FinishType), std::make_pair(uint8_t(0), uint8_t(0)));
    // Written straight into the program, bypassing the group, to make a stored pair that the next
    // redraw has to show.
    prog().Rough.FinishType = 1;
    pages().CkBox_SlopeTem->setChecked(false);
    EXPECT_FALSE(prog().Rough.SlopeCube);
    EXPECT_EQ(pages().RdGroup_SlopeTypeFCRough->Caption(), QStringLiteral("Rough Type"));
    const int item = pages().RdGroup_SlopeTypeFCRough->ItemIndex();
    // Guards the at() call below, which needs a valid index.
    ASSERT_GE(item, 0);
    EXPECT_EQ(pages().RdGroup_SlopeTypeFCRough->Items().at(item), QStringLiteral("Normal (Raster Scan)"));
    EXPECT_EQ(std::make_pair(prog().Rough.ScanMethod, prog().Rough.FinishType), std::make_pair(uint8_t(0), uint8_t(1)));
}

TEST_F(ProcessPagesTest, TheDepoConditionRuleUsesTheCurrentDensityAndTheGas)
{
    const TComboBox* list = pages().BeamOf(TBeamPage::Depo).CbBox_CondName;
    ASSERT_GE(list->count(), 2);
    const QString name = list->itemText(1);
    // Read from the condition itself, so the sizes below work for whatever current the screen
    // manager's fixture provides.
    const double current = fib().GetConditionByName(name)->GetProbeCurrent();
    ASSERT_GT(current, 0.0);
    // Height 1 um, no widening: the General size sets the density.
    double size = 0;
    // The callback refers to the local variable, so changing size steers the next density. It must
    // not be called once this test body has ended.
    pages().GeneralSize = [&size] { return size; };
    ShowNumEdit(pages().NumEdit_DepoWiden, 0.0);
    ShowNumEdit(pages().NumEdit_DepoWidth, 1.0);
    struct Case {
        const char* gas;
        double density;
        bool usable;
    };
    // These values put the limits of C between 0.9 and 1.1 and between 19.5 and 20.5, and the
    // upper limit of W between 9.5 and 10.5. Lower-case c counts as C.
    const Case cases[] = {
        { "C", 15.0, true },
        { "W", 15.0, false },
        { "C", 20.5, false },
        { "c", 19.5, true },
        { "W", 9.5, true },
        { "W", 10.5, false },
        { "C", 0.9, false },
        { "C", 1.1, true },
    };
    for (const Case& c : cases) {
        pages().CbBox_GasDepo->setItems({ QString::fromLatin1(c.gas) });
        pages().CbBox_GasDepo->setItemIndex(0);
        // At a height of 1 um the density is current / size, so the size is solved for the wanted
        // density: a current of 30 at density 15 would need a size of 2.
        size = current / c.density;
        EXPECT_EQ(pages().IsDepoConditionUsable(1), c.usable) << c.gas << " " << c.density;
    }
    // Height 0 greys every condition; "Wide View" and rows past the conditions stay usable.
    ShowNumEdit(pages().NumEdit_DepoWidth, 0.0);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_FALSE(pages().IsDepoConditionUsable(i)) << i;
    // The height is still 0 here, so the two rows below are usable because of their text or
    // position and not because of a density.
    QStringList items = list->Items();
    items[0] = QStringLiteral("Wide View");
    pages().BeamOf(TBeamPage::Depo).CbBox_CondName->setItems(items);
    EXPECT_TRUE(pages().IsDepoConditionUsable(0));
    // The index equal to the number of conditions is the first row past them.
    EXPECT_TRUE(pages().IsDepoConditionUsable(static_cast<int>(fib().GetConditionNames().size())));
    // An empty gas makes a condition that reaches the density test unusable.
    pages().CbBox_GasDepo->setItems({});
    ShowNumEdit(pages().NumEdit_DepoWidth, 1.0);
    // Density 15 was accepted for C above, which leaves the missing gas as the cause of the
    // refusal.
    size = current / 15.0;
    EXPECT_FALSE(pages().IsDepoConditionUsable(1));
}

TEST_F(ProcessPagesTest, TheSideCutDownStepSwitchesItsTilt)
{
    TSpinEdit* step = pages().BeamOf(TBeamPage::SCut).SpinEdit_DownStep;
    // Ends on 0 again to show that the tilt is also switched off, not just on.
    for (int v : { 0, 1, 3, 0 }) {
        step->setValue(v);
        pages().SideCutChange(step);
        EXPECT_EQ(prog().SideCut.TiltDownStep, v);
        EXPECT_EQ(prog().SideCut.TiltOnOff, v > 0) << v;
    }
}

TEST_F(ProcessPagesTest, ALeaveOfZeroOrLessAsksAndCancelPutsTheStoredValueBack)
{
    prog().LeaveExtra2 = 0.3;
    pages().ShowPages(prog());
    TNumEdit* leave = pages().Extra[1].Leave;
    testenv::dialogs().answer(mrCancel);
    type(leave, "-0.1");
    EXPECT_TRUE(messages().contains(QStringLiteral("Leave is Minus Quantity O.K.?")));
    // Refusing has to restore both sides, the program and the edit, or the next exit would offer
    // the rejected number again.
    EXPECT_DOUBLE_EQ(prog().LeaveExtra2, 0.3);
    EXPECT_DOUBLE_EQ(leave->DoubleValue(), 0.3);
    testenv::dialogs().answer(mrOk);
    type(leave, "-0.1");
    EXPECT_DOUBLE_EQ(prog().LeaveExtra2, -0.1);
    // Drops the earlier questions so that the check below sees only what the positive entry
    // raises.
    testenv::dialogs().clear();
    type(leave, "0.2");
    EXPECT_DOUBLE_EQ(prog().LeaveExtra2, 0.2);
    EXPECT_TRUE(messages().isEmpty());
    // Leaving without a change asks nothing.
    leave->OnExit(leave);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ProcessPagesTest, ChangingTheDepoGasOffersItsSettingsAndKeepsTheStoredSetting)
{
    prog().Depo.DepoGas = QStringLiteral("W");
    prog().Depo.Setting = QStringLiteral("Thin");
    pages().ShowPages(prog());
    // The fixture gives W the single setting Thin and C the settings Fine and Coarse.
    EXPECT_EQ(pages().CbBox_DepoSetting->Items(), QStringList { QStringLiteral("Thin") });
    EXPECT_EQ(pages().CbBox_DepoSetting->Text(), QStringLiteral("Thin"));
    pages().CbBox_GasDepo->setItemIndex(pages().CbBox_GasDepo->Items().indexOf(QStringLiteral("C")));
    pages().DepoChange(pages().CbBox_GasDepo);
    EXPECT_EQ(prog().Depo.DepoGas, QStringLiteral("C"));
    EXPECT_EQ(pages().CbBox_DepoSetting->Items(), (QStringList { QStringLiteral("Fine"), QStringLiteral("Coarse") }));
    // The list now offers Fine, yet the program keeps Thin, a setting of the old gas, until the
    // operator picks one.
    EXPECT_EQ(pages().CbBox_DepoSetting->ItemIndex(), 0);
    EXPECT_EQ(prog().Depo.Setting, QStringLiteral("Thin"));
    pages().CbBox_DepoSetting->setItemIndex(1);
    pages().CbBox_DepoSettingChange(pages().CbBox_DepoSetting);
    EXPECT_EQ(prog().Depo.Setting, QStringLiteral("Coarse"));
}

TEST_F(ProcessPagesTest, AnUnknownDepoGasShowsNoSettingsAndKeepsSetting)
{
    // A gas the fixture does not register, as a program from elsewhere might name.
    prog().Depo.DepoGas = QStringLiteral("Pt");
    prog().Depo.Setting = QStringLiteral("Old Setting");
    pages().ShowPages(prog());
    EXPECT_EQ(pages().CbBox_DepoSetting->count(), 0);
    EXPECT_EQ(pages().CbBox_GasDepo->ItemIndex(), -1);
    // Filling must not write the empty selection back, or opening the dialog would erase the
    // stored names.
    EXPECT_EQ(prog().Depo.Setting, QStringLiteral("Old Setting"));
    EXPECT_EQ(prog().Depo.DepoGas, QStringLiteral("Pt"));
}

TEST_F(ProcessPagesTest, BoxesEnableTheControlsThatDependOnThemWhenFilledAndClicked)
{
    prog().Mark.GaeOn = true;
    prog().Mark.GaeGas = QStringLiteral("XeF2");
    prog().Finish.TiltOnOff = false;
    prog().Finish2.ThickMonit1st = true;
    prog().Finish2.UsePer1st = true;
    prog().LineMark.ConfirmPosiEnabled = true;
    prog().LineMark.ConfirmPosiScanSpeed = 3;
    prog().Rough.ScanMode = 1;
    // Chosen to tell rounding from truncation: the spin edit must show -50, not -49.
    prog().Rough.OverlapRatio = -49.6;
    pages().ShowPages(prog());
    const TBeamPanel& mark = pages().BeamOf(TBeamPage::Mark);
    EXPECT_TRUE(mark.CbBox_GAE->isEnabled());
    EXPECT_EQ(mark.CbBox_GAE->Text(), QStringLiteral("XeF2"));
    EXPECT_FALSE(pages().BeamOf(TBeamPage::Finish).NumEdit_TiltOffset->isEnabled());
    EXPECT_TRUE(pages().Extra[0].ProcEndRatio1st->isEnabled());
    // Only the first monitor is on in Finish2, so the controls of the second stay disabled.
    EXPECT_FALSE(pages().Extra[0].ProcEndRatio2nd->isEnabled());
    EXPECT_FALSE(pages().Extra[0].UsePER2nd->isEnabled());
    EXPECT_TRUE(pages().ComboBoxScanSpeedSDC->isEnabled());
    EXPECT_EQ(pages().ComboBoxScanSpeedSDC->ItemIndex(), 3);
    const TBeamPanel& rough = pages().BeamOf(TBeamPage::Rough);
    // Asks for the explicit hidden state, because isVisible would also be false for a control on a
    // page that is not in front.
    EXPECT_FALSE(rough.SpinEdit_Overlap->isHidden());
    EXPECT_EQ(rough.SpinEdit_Overlap->Value(), -50);

    pages().Extra[0].ThickMonit1st->setChecked(false);
    EXPECT_FALSE(prog().Finish2.ThickMonit1st);
    // Unticking the monitor disables the whole chain below it, although UsePer1st was set to true
    // before.
    EXPECT_FALSE(pages().Extra[0].UsePER1st->isEnabled());
    EXPECT_FALSE(pages().Extra[0].ProcEndRatio1st->isEnabled());
    mark.CkBox_GAE->setChecked(false);
    EXPECT_FALSE(prog().Mark.GaeOn);
    EXPECT_FALSE(mark.CbBox_GAE->isEnabled());
    rough.CbBox_ScanMode->setItemIndex(0);
    pages().RoughChange(rough.CbBox_ScanMode);
    EXPECT_TRUE(rough.SpinEdit_Overlap->isHidden());
    pages().RdButton_LinePosLeft->setChecked(true);
    EXPECT_TRUE(prog().LineMark.PosLeftTop);
}

TEST_F(ProcessPagesTest, WithoutAProgramEveryHandlerLeavesThingsAlone)
{
    // Withdraws the program while the dialog stays open; the handlers must cope with getting none.
    SetProcessViewAccess({});
    const TExtraPage& e = pages().Extra[0];
    type(e.Width, "3");
    pages().DwellExit(TBeamPage::Rough);
    pages().CkBox_SlopeTem->setChecked(!pages().CkBox_SlopeTem->Checked());
    pages().Extra[1].ThickMonit1st->setChecked(true);
    // Nothing is compared: reaching this point without a crash is the result.
    SUCCEED();
}
