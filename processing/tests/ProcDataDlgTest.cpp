/*
 * Drives the process-data dialog through its own controls and handlers and compares three places:
 * what the page shows, the dialog's working record Param, and the record stored in the area. A
 * test adds areas, opens the dialog on one of them by index, edits, and then leaves a field,
 * applies, confirms or cancels. Edits reach Param first and the area only with Apply or OK.
 * Message boxes are answered from a prepared reply and collected, so an answer has to be set
 * before the action that asks, and the list cleared where only later messages count.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/tests/AreaTestHelpers.h"
#include "processing/tests/ProcDataDlgFixture.h"

namespace procdatadlgtest
{
using procdatadlgfixture::ProcDataDlgTest;

// The captions of the tabs the dialog shows, in order.
QStringList shownTabs()
{
    // Tabs that are switched off still count in the page control, so each index is asked for its
    // visibility.
    QStringList tabs;
    TPageControl* pages = KYRPropertyDlg_ProcessData->PageControl_ProcData;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            tabs << pages->tabText(i);
    return tabs;
}

// Pixels of a picture darker than a grey level (text ink on white).
int inkPixels(const QImage& image, int below)
{
    // The limit itself is not counted: a pixel of grey 0x80 is ink for a limit of 0xF0 but not for
    // 0x70.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < below ? 1 : 0;
    return n;
}
} // namespace procdatadlgtest

using procdatadlgtest::ProcDataDlgTest;

// Each row opens the dialog on a fresh area and names the tabs expected for its kind, style and
// user level, along with the controls that depend on the same three values.
TEST_F(ProcDataDlgTest, TheShownPagesFollowKindStyleAndUserLevel)
{
    const QString vec = vectorFile(QStringLiteral("cut.vec"));
    const QString bmp = testenv::root() + QStringLiteral("/Bitmap/cut.bmp");
    ASSERT_TRUE(SavePicture(bmp, 40, 30, Qt::black));
    struct Case {
        uint8_t kind;
        uint8_t style;
        uint8_t level;
        QStringList tabs;
        bool lineAccum;
    };
    // Level 3 adds the line accumulation box to an etch area and the Ex. Depo page to a deposition
    // area. A bitmap brings Array/Shrink and a vector plain Array; a rectangle has neither.
    const Case cases[] = {
        { pkEtch, procstyle::Rectangle, 1, { "Etch", "Ex. Etch" }, false },
        { pkEtch, procstyle::Rectangle, 3, { "Etch", "Ex. Etch" }, true },
        { pkDepo, procstyle::Rectangle, 2, { "Depo" }, false },
        { pkDepo, procstyle::Rectangle, 3, { "Depo", "Ex. Depo" }, false },
        { pkSlope, procstyle::Rectangle, 1, { "Ex. Slope", "Slope" }, false },
        { pkTrim, procstyle::Rectangle, 1, { "Trim" }, false },
        { pkEtch, procstyle::Bitmap, 1, { "Etch", "Ex. Etch", "Array/Shrink" }, false },
        { pkEtch, procstyle::Vector, 1, { "Etch", "Ex. Etch", "Array" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " style " << int(c.style) << " level " << int(c.level));
        logIn(c.level);
        // Areas pile up from row to row, so the index returned here is used instead of a fixed 0.
        const int i = addArea(c.kind, [&](TProcParam& p) {
            p.Style = c.style;
            p.BitmapFile = c.style == procstyle::Vector ? vec : bmp;
            p.ScanMode = 1; // overlap, which only rectangles keep
        });
        showFor(i);
        // Both lists are sorted, so the test fixes which tabs are shown but not their order.
        QStringList expected = c.tabs;
        QStringList shown = procdatadlgtest::shownTabs();
        expected.sort();
        shown.sort();
        EXPECT_EQ(shown, expected);
        if (c.kind == pkEtch) {
            // isVisibleTo() asks whether the control would show if its sheet did. isVisible()
            // would also be false for a control on a page that is not in front.
            EXPECT_EQ(dlg().CheckBox_LineAccum->isVisibleTo(dlg().PageOf(TProcDataPage::Etch).Sheet), c.lineAccum);
        }
        EXPECT_EQ(dlg().RdBtn_Rect->Checked(), c.style == procstyle::Rectangle);
        const TProcDataPageControls& page = dlg().PageOf(c.kind == pkEtch ? TProcDataPage::Etch
                : c.kind == pkDepo                                        ? TProcDataPage::Depo
                : c.kind == pkSlope                                       ? TProcDataPage::Slope
                                                                          : TProcDataPage::Trim);
        const bool rect = c.style == procstyle::Rectangle;
        EXPECT_EQ(page.Overlap->isVisibleTo(page.Sheet), rect);
        // Not every page has a Y overlap; the pointer is null where it is missing.
        if (page.OverlapY) {
            EXPECT_EQ(page.OverlapY->isVisibleTo(page.Sheet), rect && c.level == 3);
        }
        if (c.style != procstyle::Rectangle) {
            EXPECT_EQ(dlg().Pane_shrink->isVisibleTo(dlg().TabSheet_ArrayProc), c.style == procstyle::Bitmap);
        }
    }
}

// For a vector the depth field holds a number of passes. The record is loaded with a dose
// selection and a scan method that do not fit, to show that the dialog clears them in its working
// copy.
TEST_F(ProcDataDlgTest, AVectorEtchAreaCountsPassesWithoutDoseOrEtchType)
{
    const int i = addArea(pkEtch, [](TProcParam& p) {
        p.Style = procstyle::Vector;
        p.BitmapFile = vectorFile(QStringLiteral("ring.vec"));
        p.Depth = 250.0;
        p.DoseSelect = true;
        p.ScanMethod = 2;
    });
    showFor(i);
    const TProcDataPageControls& etch = dlg().PageOf(TProcDataPage::Etch);
    EXPECT_EQ(etch.RdBtn_Depth->Caption(), QStringLiteral("Count"));
    EXPECT_TRUE(etch.RdBtn_Depth->Checked());
    EXPECT_FALSE(etch.Dose->isVisibleTo(etch.Sheet));
    EXPECT_FALSE(etch.RdBtn_Dose->isVisibleTo(etch.Sheet));
    EXPECT_FALSE(etch.Dwell->isEnabled());
    EXPECT_EQ(etch.Depth->text().trimmed(), QStringLiteral("250"));
    // An index of -1 means that no etch type is chosen.
    EXPECT_EQ(dlg().RdGroup_EtchType->ItemIndex(), -1);
    EXPECT_FALSE(dlg().Param.DoseSelect);
    EXPECT_EQ(dlg().Param.ScanMethod, 0);
    // The count travels in Depth, unchanged: 250 passes are stored as 250.0.
    EXPECT_DOUBLE_EQ(dlg().Param.Depth, 250.0);
    EXPECT_EQ(dlg().RdBtn_Bitmap->Caption(), QStringLiteral("Vector"));
    EXPECT_EQ(dlg().KyrLabel_BitmapName->Caption(), QStringLiteral("ring.vec"));
}

// Covers what the dialog shows without any edit: the status, the number, and the role of an area
// within an advanced group.
TEST_F(ProcDataDlgTest, StatusNumberAndAdvancedRoleShowAsTheAreaHasThem)
{
    const int only = addArea(pkEtch);
    area(only).SetStatus(procstatus::OutArea);
    showFor(only);
    EXPECT_EQ(dlg().CbBox_ProcStatus->Text(), QStringLiteral("OutArea"));
    EXPECT_FALSE(dlg().CbBox_ProcStatus->isEnabled());
    EXPECT_FALSE(dlg().SpinEdit_ProcessID->isEnabled()); // a single area keeps its number

    const int sub = addArea(pkDepo, [](TProcParam& p) {
        p.PvecMarge = procmarge::Sub;
        p.PvecMargeId = 4;
    });
    showFor(sub);
    EXPECT_TRUE(dlg().SpinEdit_ProcessID->isEnabled());
    // The number shown counts from 1 while the index counts from 0, so the second area, index 1,
    // reads 2.
    EXPECT_EQ(dlg().SpinEdit_ProcessID->Value(), 2);
    const TProcDataPageControls& depo = dlg().PageOf(TProcDataPage::Depo);
    EXPECT_TRUE(depo.Inavlidate->isVisibleTo(depo.Sheet));
    EXPECT_EQ(depo.Inavlidate->Caption(), QStringLiteral("Inavlidate"));
    // The Sub role of the record ticks button 3 and leaves it usable, while button 0 is disabled
    // for such an area.
    EXPECT_TRUE(depo.Ad[3]->Checked());
    EXPECT_TRUE(depo.Ad[3]->isEnabled());
    EXPECT_FALSE(depo.Ad[0]->isEnabled());
    EXPECT_TRUE(depo.AdDetail->isEnabled());
}

// Text that is too small and text that is no number go the same way: one message naming the field,
// the old value back in the box, and the record untouched.
TEST_F(ProcDataDlgTest, DwellBelowTheShortestStepOrNoNumberIsRefusedByNameAndKept)
{
    showFor(addArea(pkEtch));
    TComboBox* dwell = dlg().PageOf(TProcDataPage::Etch).Dwell;
    const double kept = dlg().Param.Dwell;
    const QString shown = dwell->Text();
    // Setting the text alone does not leave the field, so the exit handler is called by hand to
    // start the check.
    dwell->setText(QStringLiteral("0.3"));
    dlg().DwellExit(TProcDataPage::Etch);
    EXPECT_DOUBLE_EQ(dlg().Param.Dwell, kept) << "never raised to the shortest step";
    EXPECT_EQ(dwell->Text(), shown);
    dwell->setText(QStringLiteral("fast"));
    dlg().DwellExit(TProcDataPage::Etch);
    EXPECT_DOUBLE_EQ(dlg().Param.Dwell, kept);
    EXPECT_EQ(dwell->Text(), shown);
    // The messages were not cleared in between, so both refusals are expected here, in order.
    EXPECT_EQ(messages(), (QStringList { "Dwell Time (usec): '0.3' is not a number of 0.375 or more.",
                              "Dwell Time (usec): 'fast' is not a number of 0.375 or more." }));
}

// Enters the values by real focus and key events, so the check on leaving runs as it does for an
// operator. 1e308 is a valid double and is refused for its range, not for its form.
TEST_F(ProcDataDlgTest, ADepthOrWidthOutsideItsRangeIsRefusedOnceByNameAndNothingChanges)
{
    showFor(addArea(pkEtch));
    const TProcDataPageControls& etch = dlg().PageOf(TProcDataPage::Etch);
    // Depth has to be the chosen quantity before its field is typed into; the click handler brings
    // the page in line with the button.
    etch.RdBtn_Depth->setChecked(true);
    dlg().DepthSelectClick(TProcDataPage::Etch);
    const struct {
        TNumEdit* edit;
        const char* typed;
        const char* message;
    } cases[] = {
        { etch.Depth, "-1", "Depth (um): '-1' is not a number from 0 to 10000." },
        { etch.Depth, "1e308", "Depth (um): '1e308' is not a number from 0 to 10000." },
        { dlg().NumEdit_XSize, "-5", "Width (um): '-5' is not a number from 0 to 1000." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const TProcParam before = dlg().Param;
        const QString shown = c.edit->text();
        // Clearing for each row lets the comparison below demand exactly one message.
        testenv::dialogs().clear();
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(c.edit, &in);
        // With everything selected, the first key replaces the old text instead of adding to it.
        c.edit->selectAll();
        for (const QChar ch : QString::fromLatin1(c.typed)) {
            // Qt numbers letter keys from Key_A, so 'e' becomes Key_A + 4. For digits and the
            // minus sign the key code equals the character code.
            const int code = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A') : ch.unicode();
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(c.edit, &press);
        }
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(c.edit, &out);
        EXPECT_EQ(messages(), QStringList { QLatin1String(c.message) }) << "one message, no \"Etch Rate Error\"";
        EXPECT_EQ(c.edit->text(), shown);
        // The dose is checked along with the depth because the two are converted into each other:
        // a refused value must not reach the conversion.
        EXPECT_DOUBLE_EQ(dlg().Param.Depth, before.Depth);
        EXPECT_DOUBLE_EQ(dlg().Param.Dose, before.Dose);
    }
}

// Feed and step count describe the same cut: the steps are the sliced length divided by the feed.
// Changing one recalculates the other, with the step count held at 1000 or less.
TEST_F(ProcDataDlgTest, AFeedTooFineForTheWidthHoldsTheStepAtItsMaximum)
{
    showFor(addArea(pkEtch));
    choose(dlg().CbBox_SliceFinishLine, 0); // "Left": the width is sliced
    type(dlg().NumEdit_XSize, QStringLiteral("5"));
    // The new width is taken over before the feed is entered, so the steps are worked out on 5 um.
    dlg().NumEdit_XSize->OnExit(dlg().NumEdit_XSize);
    type(dlg().NumEdit_SliceFeed, QStringLiteral("2"));
    dlg().SliceFeedExit(dlg().NumEdit_SliceFeed);
    // 5 um at 2 nm would be 2500 steps. The count stops at 1000 and the feed grows to match, 5000
    // nm / 1000 = 5 nm.
    EXPECT_DOUBLE_EQ(dlg().NumEdit_SliceScanStep->DoubleValue(), 1000.0);
    EXPECT_DOUBLE_EQ(dlg().NumEdit_SliceFeed->DoubleValue(), 5.0);
    // The step typed gives the feed back; Apply stores both.
    type(dlg().NumEdit_SliceScanStep, QStringLiteral("100"));
    dlg().SliceScanStepExit(dlg().NumEdit_SliceScanStep);
    // 5000 nm / 100 steps = 50 nm.
    EXPECT_DOUBLE_EQ(dlg().NumEdit_SliceFeed->DoubleValue(), 50.0);
    dlg().Btn_ApplyClick(dlg().Btn_Apply);
    EXPECT_EQ(area(0).Param.StepCount, 100);
    EXPECT_DOUBLE_EQ(area(0).Param.SliceFeed, 50.0);
    EXPECT_EQ(area(0).Param.FinishLine, 0);
}

// Two ways in which other values follow a choice: turning overlap mode on makes Y equal to X, and
// choosing a gas setting with a ratio of 100 % or more turns the mode off again.
TEST_F(ProcDataDlgTest, OverlapModeCopiesXToYAndAFullGasRatioScansNormally)
{
    logIn(3);
    // X and Y start out different, 30 and -10, so the copy is visible: Y must end at 30.
    const int i = addArea(pkEtch, [](TProcParam& p) {
        p.OverlapRatio = 30.0;
        p.OverlapRatioY = -10.0;
    });
    showFor(i);
    const TProcDataPageControls& etch = dlg().PageOf(TProcDataPage::Etch);
    EXPECT_FALSE(etch.Overlap->isVisibleTo(etch.Sheet));
    choose(etch.ScanMode, 1);
    EXPECT_EQ(dlg().Param.ScanMode, 1);
    EXPECT_DOUBLE_EQ(dlg().Param.OverlapRatioY, 30.0);
    EXPECT_EQ(etch.OverlapY->Value(), 30);
    EXPECT_TRUE(etch.OverlapY->isVisibleTo(etch.Sheet)); // the Y overlap is the engineer's

    // A deposition setting whose ratio is 100 % or more switches overlap off.
    TGasGunData* c = depo.GetGas(depo.IndexOfGas(QStringLiteral("C")));
    TGasSetting coarse;
    // Index 1 is the setting that the dialog later reports as "Coarse". It is read, changed and
    // written back, so values not named here stay as they were.
    c->GetSetting(1, coarse);
    coarse.LowCurrentOverlapX = 120.0;
    coarse.HighCurrentOverlapX = 120.0;
    coarse.DefaultDwell = 2.0;
    coarse.MinFrameTime = 3000.0;
    c->SetSetting(1, coarse);
    // The area starts with overlap on and both ratios at 40, so the zeros expected below can only
    // come from the setting.
    const int d = addArea(pkDepo, [](TProcParam& p) {
        p.ScanMode = 1;
        p.OverlapRatio = 40.0;
        p.OverlapRatioY = 40.0;
    });
    showFor(d);
    choose(dlg().CbBox_DepoSetting, 1);
    EXPECT_EQ(dlg().Param.Setting, QStringLiteral("Coarse"));
    EXPECT_EQ(dlg().Param.ScanMode, 0);
    EXPECT_DOUBLE_EQ(dlg().Param.OverlapRatio, 0.0);
    EXPECT_DOUBLE_EQ(dlg().Param.OverlapRatioY, 0.0);
    EXPECT_EQ(dlg().PageOf(TProcDataPage::Depo).ScanMode->Text(), QStringLiteral("Normal"));
    EXPECT_DOUBLE_EQ(dlg().Param.Dwell, 2.0);
    // The setting holds microseconds and the field shows milliseconds: 3000 becomes 3.0.
    EXPECT_DOUBLE_EQ(dlg().PageOf(TProcDataPage::Depo).MinFrameTimeEdit->DoubleValue(), 3.0);
}

// One typed value can land in different fields of the record, depending on the kind of area and
// the gas. The table gives the number typed and the three values the area must hold after Apply.
TEST_F(ProcDataDlgTest, ApplyStoresWhatEachKindTakesFromItsPages)
{
    struct Case {
        uint8_t kind;
        const char* gas;
        double typed; // into the depth (thickness) edit
        double depth, sheetR, minFrameTime;
    };
    const Case cases[] = {
        // A sheet-resistance gas stores the thickness edit as SheetR.
        { pkDepo, "W", 12.0, 1.0, 12.0, 2500.0 },
        { pkDepo, "C", 3.0, 3.0, 0.0, 2500.0 },
        { pkEtch, "", 2.0, 2.0, 0.0, 2500.0 },
        // Slope and trim areas keep no minimum frame time.
        { pkSlope, "", 2.0, 2.0, 0.0, 0.0 },
        { pkTrim, "", 2.0, 2.0, 0.0, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.gas);
        // Every area starts with frame time control on and 5000, so a 0 for slope and trim shows
        // that Apply clears the value rather than that it was never set.
        const int i = addArea(c.kind, [&](TProcParam& p) {
            p.DepoGas = QString::fromLatin1(c.gas);
            p.Setting = QStringLiteral("Thin");
            p.SheetRSelect = c.kind == pkDepo && QString::fromLatin1(c.gas) == QStringLiteral("W");
            p.FrameTimeCtrl = true;
            p.MinFrameTime = 5000.0;
        });
        showFor(i);
        // The page values follow this order: 0 etch, 1 deposition, 2 slope, 3 trim.
        const TProcDataPageControls& page = dlg().PageOf(static_cast<TProcDataPage>(
            c.kind == pkEtch ? 0 : c.kind == pkDepo ? 1 : c.kind == pkSlope ? 2 : 3));
        page.RdBtn_Depth->setChecked(true);
        type(page.Depth, QString::number(c.typed));
        // Pages without a minimum frame time have a null pointer here. On the others 2.5 ms is
        // stored as 2500 us.
        if (page.MinFrameTimeEdit)
            type(page.MinFrameTimeEdit, QStringLiteral("2.5"));
        dlg().Btn_ApplyClick(dlg().Btn_Apply);
        EXPECT_DOUBLE_EQ(area(i).Param.Depth, c.depth);
        EXPECT_DOUBLE_EQ(area(i).Param.SheetR, c.sheetR);
        EXPECT_DOUBLE_EQ(area(i).Param.MinFrameTime, c.minFrameTime);
        // Apply also reports the area, and the last index reported must be the one just stored.
        EXPECT_EQ(shownInfo.back(), i);
    }
}

// Entries that make no sense for an array are corrected without a refusal: a negative pitch
// becomes 0 and a count of 0 becomes 1. The valid pitch of 12.25 and the count of 3 pass
// unchanged.
TEST_F(ProcDataDlgTest, ArrayValuesAreStoredAsTheOperatorMayMeanThem)
{
    showFor(addArea(pkEtch));
    type(dlg().ReXPitch, QStringLiteral("-2.5"));
    type(dlg().ReYPitch, QStringLiteral("12.25"));
    type(dlg().IeXNum, QStringLiteral("0"));
    type(dlg().IeYNum, QStringLiteral("3"));
    dlg().CBarrayProc->setChecked(true);
    dlg().Btn_ApplyClick(dlg().Btn_Apply);
    const TProcParam& p = area(0).Param;
    EXPECT_DOUBLE_EQ(p.ArrayPitchX, 0.0);
    EXPECT_DOUBLE_EQ(p.ArrayPitchY, 12.25);
    EXPECT_EQ(p.ArrayNumX, 1);
    EXPECT_EQ(p.ArrayNumY, 3);
    EXPECT_TRUE(p.ArrayProcFlag);
}

// A missing rate does not block the dialog. The failed conversion leaves a dose of zero or less,
// and Apply recognises that dose and complains in its turn.
TEST_F(ProcDataDlgTest, ARateErrorIsKeptAndApplyThenRefusesTheProbeCurrent)
{
    showFor(addArea(pkEtch));
    const TProcDataPageControls& etch = dlg().PageOf(TProcDataPage::Etch);
    // A material with a rate comes first, and its messages are dropped, so the error below belongs
    // to the missing material alone.
    choose(etch.Material, etch.Material->Items().indexOf(QStringLiteral("SiO2")));
    testenv::dialogs().clear();
    // No rate for the typed material: the dose derived is kept as it is.
    etch.Material->setItemIndex(-1);
    dlg().MaterialChange(TProcDataPage::Etch);
    EXPECT_EQ(messages(), QStringList { "Etch Rate Error" });
    EXPECT_LE(dlg().Param.Dose, 0.0);
    dlg().Btn_ApplyClick(dlg().Btn_Apply);
    // Only the last message is compared, since others may come before it.
    EXPECT_EQ(messages().last(), QStringLiteral("Invalid Probe Current. Please Adjust Probe Current."));
    EXPECT_LE(area(0).Param.Dose, 0.0);
}

// Confirming a finished area makes it ready to run again, and a new number moves it within the
// list while the areas it passes shift back by one.
TEST_F(ProcDataDlgTest, OkEnablesAFinishedAreaAndMovesItToItsNewNumber)
{
    addArea(pkEtch);
    addArea(pkDepo);
    const int moved = addArea(pkSlope);
    area(moved).SetStatus(procstatus::Finished);
    showFor(moved);
    EXPECT_EQ(dlg().CbBox_ProcStatus->Text(), QStringLiteral("Finished"));
    // The question comes up as soon as the number changes, not at OK, so the answer has to be
    // waiting before setValue().
    testenv::dialogs().answer(mrYes);
    dlg().SpinEdit_ProcessID->setValue(1);
    EXPECT_TRUE(dlg().OrderConfirmed);
    dlg().Btn_OKClick(dlg().Btn_OK);
    // A single message shows that OK relies on OrderConfirmed and does not ask a second time.
    EXPECT_EQ(messages(), QStringList { "Would you like to change the Proccessing Order ?" });
    // Etch, deposition, slope becomes slope, etch, deposition. The dialog follows its area to
    // index 0, which the view shows as number 1.
    EXPECT_EQ(area(0).Param.Kind, pkSlope);
    EXPECT_EQ(area(0).Status(), procstatus::Enable);
    EXPECT_EQ(area(1).Param.Kind, pkEtch);
    EXPECT_EQ(area(2).Param.Kind, pkDepo);
    EXPECT_EQ(dlg().AreaIndex, 0);
    EXPECT_EQ(viewNumber.Value(), 1);
    EXPECT_FALSE(dlg().isVisible());
}

// Answering no restores the old number, 2, at once. OK then finds nothing to move, asks nothing
// more and leaves the area at index 1.
TEST_F(ProcDataDlgTest, AnOrderChangeRefusedPutsTheNumberBack)
{
    addArea(pkEtch);
    showFor(addArea(pkEtch));
    testenv::dialogs().answer(mrNo);
    dlg().SpinEdit_ProcessID->setValue(1);
    EXPECT_EQ(dlg().SpinEdit_ProcessID->Value(), 2);
    EXPECT_FALSE(dlg().OrderConfirmed);
    dlg().Btn_OKClick(dlg().Btn_OK);
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(dlg().AreaIndex, 1);
}

// Areas with the same GroupId form one 3D set. Agreeing at OK gives the edited record to the whole
// set, position included, except for the bitmap file that tells the slices apart.
TEST_F(ProcDataDlgTest, OkCopiesTheRecordToThe3DGroupKeepingEachSliceBitmap)
{
    for (int k = 0; k < 3; ++k) {
        const int i = addArea(pkEtch, [k](TProcParam& p) {
            p.BitmapFile = QStringLiteral("slice-%1.bmp").arg(k);
            p.Left = k;
        });
        area(i).GroupId = 7;
    }
    // This area lies outside the group and must keep its depth of 1.0.
    const int other = addArea(pkEtch);
    showFor(1);
    type(dlg().PageOf(TProcDataPage::Etch).Depth, QStringLiteral("3"));
    type(dlg().NumEdit_XPos, QStringLiteral("-4"));
    testenv::dialogs().answer(mrYes);
    dlg().Btn_OKClick(dlg().Btn_OK);
    EXPECT_EQ(messages(), QStringList { "Would you like to copy the Properties to all other 3D Data ?" });
    // Index 1 is the area being edited, so 0 and 2 are the ones reached only by the copy. Their
    // Left values were 0 and 2 before.
    for (int k : { 0, 2 }) {
        EXPECT_DOUBLE_EQ(area(k).Param.Depth, 3.0);
        EXPECT_DOUBLE_EQ(area(k).Param.Left, -4.0);
        EXPECT_EQ(area(k).Param.BitmapFile, QStringLiteral("slice-%1.bmp").arg(k));
    }
    EXPECT_DOUBLE_EQ(area(other).Param.Depth, 1.0);
}

// Apply is not final: Cancel puts back the record and status from the time the dialog was opened,
// both in the area and in the dialog.
TEST_F(ProcDataDlgTest, CancelAfterApplyRestoresRecordAndStatus)
{
    const int i = addArea(pkEtch);
    area(i).SetStatus(procstatus::Aborted);
    const TProcParam before = area(i).Param;
    showFor(i);
    type(dlg().PageOf(TProcDataPage::Etch).Depth, QStringLiteral("9"));
    // The status value serves as the item index, so the list has to keep the order of the status
    // values.
    choose(dlg().CbBox_ProcStatus, procstatus::Disable);
    dlg().Btn_ApplyClick(dlg().Btn_Apply);
    // Both asserts make sure that Apply really changed the area; without them the restore below
    // could pass with nothing to undo.
    ASSERT_DOUBLE_EQ(area(i).Param.Depth, 9.0);
    ASSERT_EQ(area(i).Status(), procstatus::Disable);
    dlg().Btn_CancelClick(dlg().Btn_Cancel);
    EXPECT_EQ(area(i).Param, before);
    EXPECT_EQ(area(i).Status(), procstatus::Aborted);
    EXPECT_EQ(dlg().Param, before);
}

// The condition list is drawn item by item, and the tests count dark pixels to tell grey, plain
// and bold text apart. A condition counts as usable while its frame lasts at least the minimum
// time.
TEST_F(ProcDataDlgTest, AConditionNeedingAFrameWaitIsDrawnGreyAndNotBold)
{
    // Item 3 is drawn below, so the ion beam must offer four conditions or more.
    ASSERT_GE(fib().GetConditionNames().size(), 4);
    const int i = addArea(pkEtch, [](TProcParam& p) {
        p.GaeOnOff = true;
        p.GaeGas = QStringLiteral("XeF2");
        p.FrameTimeCtrl = true;
        p.MinFrameTime = 2500.0; // the first two conditions' frames are shorter
    });
    showFor(i);
    TComboBox* list = dlg().PageOf(TProcDataPage::Etch).CondName;
    const int before = areas().Count();
    const QImage waiting = renderItem(list, 0);
    const QImage plain = renderItem(list, 3);
    EXPECT_EQ(areas().Count(), before); // the timed copies are gone again
    EXPECT_EQ(view->area.CurrentIndex, i);
    EXPECT_EQ(procdatadlgtest::inkPixels(waiting, 0x70), 0); // grey: nothing darker than $808080
    EXPECT_GT(procdatadlgtest::inkPixels(waiting, 0xF0), 0);
    EXPECT_GT(procdatadlgtest::inkPixels(plain, 0x40), 0);
    EXPECT_FALSE(dlg().SelectedConditionUsable(TProcDataPage::Etch));

    // A wider area scans longer frames: the selected condition needs no wait
    // any more and is drawn bold.
    type(dlg().NumEdit_XSize, QStringLiteral("20"));
    EXPECT_TRUE(dlg().SelectedConditionUsable(TProcDataPage::Etch));
    const QImage bold = renderItem(list, 0);
    EXPECT_GT(procdatadlgtest::inkPixels(bold, 0x40), 0);
    // Bold strokes cover more pixels than normal ones, so the same text must leave more ink than
    // it did in grey.
    EXPECT_GT(procdatadlgtest::inkPixels(bold, 0xF0), procdatadlgtest::inkPixels(waiting, 0xF0));

    // Without G.A.E. every etch condition is usable.
    dlg().PageOf(TProcDataPage::Etch).GAE->setChecked(false);
    // Back at 5 um the condition would need its wait again, so only the unticked G.A.E. can make
    // it usable.
    type(dlg().NumEdit_XSize, QStringLiteral("5"));
    EXPECT_TRUE(dlg().SelectedConditionUsable(TProcDataPage::Etch));
}
