/*
 * Exercises the memo tools dialog together with a real scratch pad: button clicks and direct mouse
 * calls go in, and the resulting items, selection and dialog controls are checked. A shared
 * fixture ties the pad's mouse callbacks to the dialog and hands it the pad through a pointer that
 * a test may clear or swap. Modal dialogs are answered through testenv::dialogs(), so a test sets
 * the reply before it clicks. Expected positions rest on the pad being 200 × 200, which puts item
 * (0, 0) at pixel (100, 100).
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QRadioButton>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/annotation/KYRScratchPad.h"

namespace
{

// Counts the key presses that reach one widget itself.
struct KeyCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++presses;
        // False lets the event go on to the widget, so counting does not alter what is tested.
        return false;
    }
};

// The dialog working on a 200 × 200 pad whose window passes its left presses
// and releases to it, as an image window in Memo mode does.
struct MemoFixture : ::testing::Test {
    MemoFixture()
    {
        pad.resize(200, 200);
        // The lambda reads memoPad at each call, so a test can take the pad away or put another in
        // its place after the dialog is created.
        dlg.MemoPadSource = [this] { return memoPad; };
        dlg.DoCreate();
        pad.OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
            if (b == Qt::LeftButton)
                dlg.PadMouseDown(&pad, &pad);
        };
        pad.OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
            if (b == Qt::LeftButton)
                dlg.PadMouseUp(&pad, &pad);
        };
    }
    // The live debug settings outlast the fixture; putting defaults back keeps a mode set by one
    // test out of the next.
    ~MemoFixture() override { debugsettings::SetLive({}); }

    // The operator's click on a tool button (a grouped one latches down).
    void click(TKyrBtn* b)
    {
        // The button goes down before Click, so the click handler already finds the new state.
        if (b->GroupIndex() > 0)
            b->setDown(true);
        b->Click();
    }
    // Calls the pad's own mouse methods, so the pad need not be shown. With from equal to to it is
    // a plain click.
    void drag(QPoint from, QPoint to)
    {
        pad.MouseDown(Qt::LeftButton, {}, from.x(), from.y());
        pad.MouseMove({}, to.x(), to.y());
        pad.MouseUp(Qt::LeftButton, {}, to.x(), to.y());
    }
    TScratchData* item(int i) { return pad.Items->Item(i); }
    // The operator's choice in a line-type box.
    void chooseLineType(TComboBox* box, int index)
    {
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // sent by hand.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // A line drawn and picked through the dialog.
    TScratchData* drawLine(QPoint from, QPoint to)
    {
        click(dlg.KyrBtn_LineAdd);
        drag(from, to);
        return item(pad.Items->Count() - 1);
    }
    TScratchData* placeText(const QString& text, QPoint at)
    {
        dlg.Edit_StringInput->setText(text);
        click(dlg.KyrBtn_StringAdd);
        drag(at, at);
        return item(pad.Items->Count() - 1);
    }

    // Members are destroyed in reverse order, so the dialog goes before the pad it works on.
    TScratchPad pad;
    TScratchPad* memoPad = &pad;
    TKYRPropertyDlg_Scratch dlg;
};

} // namespace

TEST_F(MemoFixture, TheWindowStartsInEditModeWithTheFourLineTypesAndBlueForNewItems)
{
    EXPECT_EQ(dlg.windowTitle(), "Memo  Tools");
    EXPECT_EQ(dlg.pos(), QPoint(920, 220));
    EXPECT_EQ(dlg.size(), QSize(348, 165));
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dlg.KyrBtn_Edit->Down());
    EXPECT_TRUE(dlg.Closed());
    // The order counts: other tests pass kLineDash, kLineDot or kLineFine as the box's index and
    // expect the item to get that same style.
    const QStringList types = { "Bold Line", "Fine Line", "Dot Line", "Dash Line" };
    EXPECT_EQ(dlg.CbBox_LineSelect->Items(), types);
    EXPECT_EQ(dlg.CbBox_LineSelectEllipse->Items(), types);
    EXPECT_EQ(dlg.CbBox_LineSelect->ItemIndex(), 0);
    EXPECT_EQ(dlg.CurrentColor(), clBlue);
    EXPECT_EQ(dlg.DefaultFont().Color, clBlue);
    EXPECT_EQ(dlg.FontDialog_Scratch.Font, dlg.DefaultFont());
    EXPECT_FALSE(dlg.TabSheet_Status->TabVisible());
    EXPECT_EQ(dlg.KyrBtn_Delete->toolTip(), "Delete Select Object");
}

TEST_F(MemoFixture, TheStatusTabShowsOnlyAboveDebugModeOne)
{
    // Mode 0 comes after 2 on purpose: it shows that a tab once made visible is hidden again, not
    // just left hidden from the start.
    for (auto [mode, shown] : { std::pair { 1, false }, { 2, true }, { 0, false } }) {
        debugsettings::Values v;
        v.debugMode = mode;
        debugsettings::SetLive(v);
        dlg.FormShow(&dlg);
        EXPECT_EQ(dlg.TabSheet_Status->TabVisible(), shown) << mode;
    }
}

TEST_F(MemoFixture, DrawingANewLineTakesTheChosenArrowsTypeAndLockAndShowsItForEditing)
{
    dlg.CkBox_ArrowEnd->setChecked(true);
    dlg.CbBox_LineSelect->setItemIndex(kLineDash);
    // The options are set before the line exists, so what the checks find on it was taken over
    // when it was added.
    dlg.RdButton_LockHorizon->setChecked(true);
    const TScratchData* line = drawLine({ 20, 50 }, { 120, 60 });

    ASSERT_EQ(pad.Items->Count(), 1);
    EXPECT_EQ(line->ScratchType(), kScratchLine);
    EXPECT_EQ(line->ScratchColor(), clBlue);
    EXPECT_EQ(line->ScratchArrow(), kArrowEnd);
    EXPECT_EQ(line->ScratchLineStyle(), kLineDash);
    EXPECT_EQ(line->LineLockType(), kLockHorizontal);
    // The pointer ended at (120, 60), but the horizontal lock keeps the end at the start's height
    // of 50.
    EXPECT_EQ(pad.ItemToScreen(line->EndPoint()), QPoint(120, 50));
    EXPECT_EQ(pad.AddMode, 0);

    EXPECT_TRUE(dlg.KyrBtn_Edit->Down());
    EXPECT_FALSE(dlg.KyrBtn_LineAdd->Down());
    EXPECT_TRUE(dlg.TabSheet_Line->TabVisible());
    EXPECT_FALSE(dlg.TabSheet_Ellipse->TabVisible());
    EXPECT_FALSE(dlg.TabSheet_String->TabVisible());
    EXPECT_EQ(dlg.PageControl_ScratchCtrl->ActivePage(), dlg.TabSheet_Line);
    // The number shown counts from 1, so item 0 is 1. The positions are item points: pixel x 20 is
    // 20 - 100 = -80, and pixel y 50 is 100 - 50 = 50.
    EXPECT_EQ(dlg.SpinEdit_LineID->Value(), 1);
    EXPECT_DOUBLE_EQ(dlg.NumEdit_XPos->DoubleValue(), -80);
    EXPECT_DOUBLE_EQ(dlg.NumEdit_YEnd->DoubleValue(), 50);
    EXPECT_TRUE(dlg.CkBox_ArrowEnd->Checked());
    EXPECT_TRUE(dlg.GpBox_LineLockType->isEnabled());
    EXPECT_FALSE(dlg.Closed());
}

TEST_F(MemoFixture, EllipsesTakeTheEllipseLineTypeAndTextsTheFontAndTextOfTheDialog)
{
    dlg.CbBox_LineSelectEllipse->setItemIndex(kLineDot);
    click(dlg.KyrBtn_EllipseAdd);
    drag({ 30, 30 }, { 90, 70 });
    ASSERT_EQ(pad.Items->Count(), 1);
    EXPECT_EQ(item(0)->ScratchType(), kScratchEllipse);
    EXPECT_EQ(item(0)->ScratchLineStyle(), kLineDot);
    EXPECT_TRUE(dlg.TabSheet_Ellipse->TabVisible());
    EXPECT_FALSE(dlg.GpBox_LineLockType->isEnabled());

    // Set without running the font dialog: a new text takes whatever font the dialog component
    // holds at the time.
    dlg.FontDialog_Scratch.Font.Height = -30;
    const TScratchData* text = placeText("Void", { 40, 150 });
    ASSERT_EQ(pad.Items->Count(), 2);
    EXPECT_EQ(text->ScratchType(), kScratchText);
    EXPECT_EQ(text->Strings(), "Void");
    EXPECT_EQ(text->Font.Height, -30);
    EXPECT_EQ(pad.ItemToScreen(text->StartPoint()), QPoint(40, 150));
    EXPECT_EQ(item(0)->Selected, 0) << "a new item clears the selection";
    EXPECT_EQ(dlg.PageControl_ScratchCtrl->ActivePage(), dlg.TabSheet_String);
    EXPECT_EQ(dlg.SpinEdit_LineID->Value(), 2);
}

TEST_F(MemoFixture, TheLineTabChangesArrowsTypeAndLockOfThePickedLine)
{
    // The line leans by 4 pixels, so the vertical lock below has something to straighten.
    TScratchData* line = drawLine({ 20, 20 }, { 24, 120 });
    dlg.CkBox_ArrowStart->setChecked(true);
    EXPECT_EQ(line->ScratchArrow(), kArrowStart);
    chooseLineType(dlg.CbBox_LineSelect, kLineFine);
    EXPECT_EQ(line->ScratchLineStyle(), kLineFine);
    dlg.RdButton_LockVertical->click();
    EXPECT_EQ(line->LineLockType(), kLockVertical);
    EXPECT_EQ(line->StartPoint().x(), line->EndPoint().x()) << "the pad straightens a locked line";
}

TEST_F(MemoFixture, AConfirmedColourBecomesTheItemsAndTheNextItemsColour)
{
    drawLine({ 20, 20 }, { 120, 20 });
    // Runs in place of the modal loop: it sets the colour as a user would, and the mrOk it returns
    // confirms the choice.
    testenv::dialogs().onModal = [](QWidget* w) {
        EXPECT_EQ(w->objectName(), "ColorDialog_Scratch");
        qobject_cast<QColorDialog*>(w)->setCurrentColor(Qt::red);
        return int(mrOk);
    };
    click(dlg.KyrBtn_ColorSet);
    EXPECT_EQ(item(0)->ScratchColor(), clRed);
    EXPECT_EQ(dlg.CurrentColor(), clRed);
    // No colour is chosen for this line; it must come from the colour confirmed for the first one.
    drawLine({ 20, 80 }, { 120, 80 });
    EXPECT_EQ(item(1)->ScratchColor(), clRed);
}

TEST_F(MemoFixture, DialogsThatFailShowTheirMessageAndLeaveTheItem)
{
    drawLine({ 20, 20 }, { 120, 20 });
    // Stands for a dialog that cannot open. The exception must end in a message and not leave the
    // click handler.
    testenv::dialogs().onModal = [](QWidget*) -> int { throw std::runtime_error("no display"); };
    click(dlg.KyrBtn_ColorSet);
    click(dlg.KyrBtn_FontSet);
    EXPECT_EQ(testenv::dialogs().texts(),
        (QStringList { "Color selection dialog failed to load", "Font selection dialog failed to load" }));
    EXPECT_EQ(item(0)->ScratchColor(), clBlue);
}

TEST_F(MemoFixture, TheFontDialogStartsWithTheItemsFontAndEnterAppliesTheTextOnlyToATextItem)
{
    TScratchData* text = placeText("first", { 40, 40 });
    text->Font.Name = QStringLiteral("Noto Sans");
    text->Font.Style.Underline = true;
    testenv::dialogs().onModal = [](QWidget* w) {
        auto* d = qobject_cast<QFontDialog*>(w);
        // The underline was set on the item only, so finding it here shows that the dialog was
        // opened with the item's font.
        EXPECT_TRUE(d->currentFont().underline());
        QFont f = d->currentFont();
        f.setPointSize(18);
        d->setCurrentFont(f);
        return int(mrOk);
    };
    click(dlg.KyrBtn_FontSet);
    // 18 points at 96 dots per inch are 18 * 96 / 72 = 24 pixels; the height is negative, as
    // Windows does for a character height.
    EXPECT_EQ(text->Font.Height, -24);

    dlg.Edit_StringInput->setText("second");
    EXPECT_TRUE(dlg.Edit_StringInputKeyDown(Qt::Key_Return));
    EXPECT_EQ(text->Strings(), "second");

    // The new line takes over the selection. Enter is still reported as handled, yet neither the
    // line nor the text item, which is no longer selected, may change.
    TScratchData* line = drawLine({ 20, 150 }, { 120, 150 });
    dlg.Edit_StringInput->setText("third");
    EXPECT_TRUE(dlg.Edit_StringInputKeyDown(Qt::Key_Enter));
    EXPECT_TRUE(line->Strings().isEmpty());
    EXPECT_EQ(text->Strings(), "second");
}

TEST_F(MemoFixture, FunctionKeysTypedInTheTextEditDoNotReachTheWindow)
{
    KeyCounter counter;
    dlg.installEventFilter(&counter);
    // Qt offers a key that a child ignores to its parent, where the counter sits. A count of 0
    // therefore means that the edit kept the function keys to itself.
    for (int key : { int(Qt::Key_F1), int(Qt::Key_F5), int(Qt::Key_F24) }) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dlg.Edit_StringInput, &press);
        EXPECT_TRUE(dlg.Edit_StringInputKeyUp(key)) << key;
    }
    EXPECT_EQ(counter.presses, 0);
    // The counterpart: without a key that does get through, a counter that never counts would pass
    // as well.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dlg.Edit_StringInput, &escape);
    EXPECT_EQ(counter.presses, 1) << "other keys the edit leaves pass on";
    EXPECT_FALSE(dlg.Edit_StringInputKeyDown(Qt::Key_A));
}

TEST_F(MemoFixture, WithoutAPadOrOutsideEditModeOrWithoutASelectionNothingChanges)
{
    TScratchData* line = drawLine({ 20, 20 }, { 120, 20 });
    // The whole item list as bytes, so that a change to any saved property shows in one
    // comparison.
    const QByteArray before = pad.Items->SaveToStream();
    testenv::dialogs().onModal = [](QWidget* w) {
        if (auto* c = qobject_cast<QColorDialog*>(w))
            c->setCurrentColor(Qt::red);
        return int(mrOk);
    };
    // The item edits, then (when asked) the deletions and the load.
    const auto tryEverything = [&](bool removals) {
        // Each step asks for something other than the present state, so an edit that slipped
        // through would show. The line type moves on by one and wraps from 3 to 0.
        dlg.CkBox_ArrowStart->setChecked(!dlg.CkBox_ArrowStart->Checked());
        chooseLineType(dlg.CbBox_LineSelect, (dlg.CbBox_LineSelect->ItemIndex() + 1) % 4);
        dlg.RdButton_LockHorizon->click();
        dlg.KyrBtn_ColorSet->Click();
        dlg.KyrBtn_FontSet->Click();
        dlg.Edit_StringInputKeyDown(Qt::Key_Return);
        if (removals) {
            dlg.KyrBtn_Delete->Click();
            dlg.KyrBtn_DeleteAll->Click();
            dlg.KyrBtn_LoadStream->Click();
        }
    };

    memoPad = nullptr;
    tryEverything(true);
    EXPECT_EQ(pad.Items->SaveToStream(), before) << "no pad in Memo mode";
    EXPECT_TRUE(testenv::dialogs().requests.empty());

    memoPad = &pad;
    // setDown without Click takes the dialog out of edit mode but does not run the button's
    // handler. The line is still selected, so only the mode can hold the edits back.
    dlg.KyrBtn_LineAdd->setDown(true);
    tryEverything(false);
    EXPECT_EQ(pad.Items->SaveToStream(), before) << "Edit is not down";

    dlg.KyrBtn_Edit->setDown(true);
    pad.DeselectAll();
    // Delete is tried by itself here, since with nothing selected it must leave the line in place;
    // Delete All does not depend on a selection.
    dlg.KyrBtn_Delete->Click();
    tryEverything(false);
    ASSERT_EQ(pad.Items->Count(), 1);
    EXPECT_EQ(line->ScratchColor(), clBlue) << "nothing selected";
    EXPECT_EQ(line->LineLockType(), kLockFree);
    EXPECT_EQ(line->ScratchArrow(), 0);
}

TEST_F(MemoFixture, DeleteRemovesTheSelectedItemsAndDeleteAllAsksFirst)
{
    drawLine({ 20, 20 }, { 120, 20 });
    drawLine({ 20, 60 }, { 120, 60 });
    drawLine({ 20, 100 }, { 120, 100 });
    // Each newly drawn line clears the earlier selection, so only the third is selected and two
    // remain.
    click(dlg.KyrBtn_Delete);
    ASSERT_EQ(pad.Items->Count(), 2);
    EXPECT_FALSE(dlg.TabSheet_Line->TabVisible()) << "nothing is selected any more";

    testenv::dialogs().answer(mrCancel);
    click(dlg.KyrBtn_DeleteAll);
    EXPECT_EQ(testenv::dialogs().requests.back().text, "Delete All Memo O.K.?");
    EXPECT_EQ(testenv::dialogs().requests.back().type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(testenv::dialogs().requests.back().buttons, mbOK | mbCancel);
    EXPECT_EQ(pad.Items->Count(), 2);

    testenv::dialogs().answer(mrOk);
    click(dlg.KyrBtn_DeleteAll);
    EXPECT_EQ(pad.Items->Count(), 0);

    // Drops the recorded questions, so that the check below sees only what the last click asks.
    testenv::dialogs().clear();
    click(dlg.KyrBtn_DeleteAll);
    EXPECT_TRUE(testenv::dialogs().requests.empty()) << "an empty pad asks nothing";
}

TEST_F(MemoFixture, ChoosingANumberStoresTheEditedPositionAndSelectsThatItem)
{
    drawLine({ 20, 20 }, { 120, 20 });
    drawLine({ 20, 60 }, { 120, 60 });
    ASSERT_EQ(pad.SelectedIndex, 1);
    // The halves show the rounding to even: -10.5 becomes -10 and 11.5 becomes 12, while 30.4 and
    // -2.6 go to the nearest, 30 and -3.
    dlg.NumEdit_XPos->setDoubleValue(-10.5);
    dlg.NumEdit_YPos->setDoubleValue(11.5);
    dlg.NumEdit_XEnd->setDoubleValue(30.4);
    dlg.NumEdit_YEnd->setDoubleValue(-2.6);
    // Number 1 is item 0. The change must first store the edited values in item 1, which was shown
    // until now, and only then show item 0.
    dlg.SpinEdit_LineID->setValue(1);
    EXPECT_EQ(item(1)->StartPoint(), QPoint(-10, 12));
    EXPECT_EQ(item(1)->EndPoint(), QPoint(30, -3));
    EXPECT_EQ(pad.SelectedIndex, 0);
    EXPECT_EQ(item(0)->Selected, 1);
    EXPECT_EQ(item(1)->Selected, 0);
    EXPECT_DOUBLE_EQ(dlg.NumEdit_XPos->DoubleValue(), -80) << "the dialog shows the first item";
}

TEST_F(MemoFixture, SaveAndLoadCopyTheMemoOfOneScreenToAnother)
{
    drawLine({ 20, 20 }, { 120, 20 });
    placeText("note", { 50, 150 });
    click(dlg.KyrBtn_SaveStream);

    TScratchPad other;
    // Half the first pad's size, so pixel (20, 20) there must show at (10, 10) here, the same
    // place within the picture.
    other.resize(100, 100);
    // An item already present shows that loading replaces the list: the count must become 2, not
    // 3.
    other.Items->Add();
    memoPad = &other;
    click(dlg.KyrBtn_LoadStream);
    ASSERT_EQ(other.Items->Count(), 2);
    EXPECT_EQ(other.Items->Item(1)->Strings(), "note");
    EXPECT_EQ(other.ItemToScreen(other.Items->Item(0)->StartPoint()), QPoint(10, 10)) << "scaled to the other pad";
    EXPECT_EQ(other.SelectedIndex, -1);
    EXPECT_EQ(other.Items->Item(0)->Selected, 0);
}

TEST_F(MemoFixture, ClosingClearsThePadsSelectionAndReturnsItsWindowToMeasure)
{
    int returned = 0;
    dlg.ReturnToMeasure = [&] { ++returned; };
    drawLine({ 20, 20 }, { 120, 20 });
    // The dialog is shown first, so that close() acts on an open window.
    dlg.show();
    EXPECT_FALSE(dlg.Closed());
    dlg.close();
    EXPECT_TRUE(dlg.Closed());
    EXPECT_EQ(pad.SelectedIndex, -1);
    EXPECT_EQ(item(0)->Selected, 0);
    // Exactly once: closing must not hand the window back to measuring twice.
    EXPECT_EQ(returned, 1);
}

TEST_F(MemoFixture, TheAddButtonsShowTheirTabAndPutThePadIntoAddMode)
{
    struct Case {
        TKyrBtn* button;
        TTabSheet* tab;
    };
    for (const Case& c :
        { Case { dlg.KyrBtn_LineAdd, dlg.TabSheet_Line }, Case { dlg.KyrBtn_EllipseAdd, dlg.TabSheet_Ellipse },
            Case { dlg.KyrBtn_StringAdd, dlg.TabSheet_String } }) {
        // Cleared each round, so that the 1 checked below comes from this button and not from the
        // one before.
        pad.AddMode = 0;
        click(c.button);
        EXPECT_EQ(pad.AddMode, 1);
        EXPECT_EQ(dlg.PageControl_ScratchCtrl->ActivePage(), c.tab);
        for (TTabSheet* t : { dlg.TabSheet_Line, dlg.TabSheet_Ellipse, dlg.TabSheet_String })
            EXPECT_EQ(t->TabVisible(), t == c.tab);
    }
}
