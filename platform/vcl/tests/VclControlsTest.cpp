/*
 * Checks how the Qt widgets with VCL-style properties and handlers behave, from grouped buttons,
 * grids and memos to the placing, closing and raising of windows. The tests drive them in two
 * ways: through setters, as the program does, and through clicks or events sent by press and
 * sendKey, as the operator does; counters in the handlers tell which of the two ran a handler.
 * Sent events are handled before the call returns, so results are checked at once without an event
 * loop. Where parent and children both live on the stack, the parent is declared first, so that
 * the children are gone before it would delete them. Qt needs a QApplication to exist before these
 * widgets are made.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QScreen>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>

#include "platform/base/Dialogs.h"
#include "platform/testing/RaiseOrder.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/CaptionLines.h"
#include "platform/vcl/TextFit.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Placement.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Sends a press and its release straight to w, so the widget need not be shown or lie under the
// pointer. The default point is inside the 40 by 40 buttons of Group.
void press(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPoint at = {5, 5})
{
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    // The last button argument is what is still held after the event: the button itself on the
    // press, nothing on the release.
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// Three buttons under one parent sharing a group index, with one counter for the clicks of all
// three. The handlers capture this, so a Group has to stay where it was built.
struct Group {
    QWidget parent;
    TSpeedButton a{&parent}, b{&parent}, c{&parent};
    int clicks = 0;
    Group(int index, bool allowAllUp)
    {
        for (TSpeedButton* s : {&a, &b, &c}) {
            s->setGroupIndex(index);
            s->resize(40, 40);
            s->OnClick = [this](QObject*) { ++clicks; };
        }
        // Set on one button only, once the three have joined the group; the others take it from
        // there.
        a.setAllowAllUp(allowAllUp);
    }
};

}  // namespace

// The count is 2 for two presses: the release of a, caused by pressing b, is not a click of a. A
// button held down by its group reports bsExclusive.
TEST(SpeedButton, PressingOneButtonOfAGroupReleasesTheOther)
{
    Group g(1, false);
    press(&g.a);
    EXPECT_TRUE(g.a.Down());
    press(&g.b);
    EXPECT_FALSE(g.a.Down());
    EXPECT_TRUE(g.b.Down());
    EXPECT_EQ(g.b.State(), TButtonState::bsExclusive);
    EXPECT_EQ(g.clicks, 2);
}

// With all-up forbidden, a second press on the down button leaves it down; with it allowed, the
// second press lets it up.
TEST(SpeedButton, TheDownButtonStaysDownUnlessAllMayBeUp)
{
    Group keep(1, false);
    press(&keep.a);
    press(&keep.a);
    EXPECT_TRUE(keep.a.Down());
    EXPECT_EQ(keep.clicks, 2);  // the click still runs
    // The rule binds the program as well: clearing the only down button is refused, since the
    // group would be left with none.
    keep.a.setDown(false);
    EXPECT_TRUE(keep.a.Down());

    Group toggle(1, true);
    EXPECT_TRUE(toggle.c.AllowAllUp());  // the group shares the setting
    press(&toggle.c);
    press(&toggle.c);
    EXPECT_FALSE(toggle.c.Down());
}

// Group index 0 means no group. Down cannot be set then, and a press runs the click once and
// leaves the button up after the release.
TEST(SpeedButton, WithoutAGroupTheButtonNeverStaysDown)
{
    Group g(0, false);
    g.a.setDown(true);
    EXPECT_FALSE(g.a.Down());
    press(&g.a);
    EXPECT_FALSE(g.a.Down());
    EXPECT_EQ(g.a.State(), TButtonState::bsUp);
    EXPECT_EQ(g.clicks, 1);
}

// setDown keeps the same one-down rule as a press but leaves OnClick alone, so restoring a state
// from the program does not run the button's command.
TEST(SpeedButton, DownSetByTheProgramReleasesTheGroupWithoutAClick)
{
    Group g(3, false);
    g.a.setDown(true);
    g.b.setDown(true);
    EXPECT_FALSE(g.a.Down());
    EXPECT_TRUE(g.b.Down());
    EXPECT_EQ(g.clicks, 0);
}

// The handler for mouse presses sees the right button too, while the down state and OnClick answer
// to the left one only. The count of 1 also shows that the release is not reported as a press.
TEST(SpeedButton, OnlyTheLeftButtonPressesButEveryButtonReportsMouseDown)
{
    Group g(1, false);
    int downs = 0;
    g.a.OnMouseDown = [&](QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    press(&g.a, Qt::RightButton);
    EXPECT_EQ(downs, 1);
    EXPECT_FALSE(g.a.Down());
    EXPECT_EQ(g.clicks, 0);
}

// A directly sent event still arrives at a disabled widget, so the refusal has to come from the
// button's own event handling.
TEST(SpeedButton, ADisabledButtonIgnoresPresses)
{
    Group g(1, false);
    g.a.setEnabled(false);
    press(&g.a);
    EXPECT_FALSE(g.a.Down());
    EXPECT_EQ(g.a.State(), TButtonState::bsDisabled);
    EXPECT_FALSE(g.a.Enabled());
}

// Unlike setDown on a speed button, setChecked does run OnClick, but only when the value changes:
// true, true gives one click, and the user's click back to false makes it two.
TEST(CheckBox, CheckedSetByTheProgramRunsTheClickHandlerOnlyOnAChange)
{
    QWidget parent;
    TCheckBox box(QStringLiteral("Gas"), &parent);
    int clicks = 0;
    box.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &box);
        ++clicks;
    };
    box.setChecked(true);
    box.setChecked(true);
    EXPECT_EQ(clicks, 1);
    box.click();  // as the user does
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks, 2);
}

// A new index set by the program and a click on a button both run OnClick once; setting the
// present index again does not.
TEST(RadioGroup, ItemIndexSetByTheProgramRunsTheClickAndAClickSetsItemIndex)
{
    QWidget parent;
    TRadioGroup group(&parent);
    group.setItems({"View", "Fine", "Coarse"});
    int clicks = 0;
    group.OnClick = [&](QObject*) { ++clicks; };
    EXPECT_EQ(group.ItemIndex(), -1);
    group.setItemIndex(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(group.Button(1)->isChecked());
    group.setItemIndex(1);
    EXPECT_EQ(clicks, 1);
    group.Button(2)->click();
    EXPECT_EQ(group.ItemIndex(), 2);
    EXPECT_FALSE(group.Button(1)->isChecked());
    EXPECT_EQ(clicks, 2);
    // Index -1 clears the choice and, unlike a move to another item, runs no click: the count
    // stays at 2.
    group.setItemIndex(-1);
    EXPECT_FALSE(group.Button(2)->isChecked());
    EXPECT_EQ(clicks, 2);
    group.setItemIndex(7);  // past the end: the last item
    EXPECT_EQ(group.ItemIndex(), 2);
}

// Cells takes the column first and the row second, counted from 0. A write outside the grid is
// dropped without enlarging it, and Cols returns one text for each row, empty ones included.
TEST(StringGrid, CellsHoldTextsByColumnAndRow)
{
    TStringGrid grid;
    grid.setColCount(3);
    grid.setRowCount(4);
    grid.setCells(0, 0, "No.");
    grid.setCells(2, 3, "12.5");
    grid.setCells(5, 5, "outside");  // ignored
    EXPECT_EQ(grid.Cells(0, 0), "No.");
    EXPECT_EQ(grid.Cells(2, 3), "12.5");
    EXPECT_EQ(grid.Cells(1, 1), "");
    EXPECT_EQ(grid.Cols(2), (QStringList{"", "", "", "12.5"}));
    // Cutting the grid to two rows puts row 3 outside it, and reading there gives an empty text
    // instead of failing.
    grid.setRowCount(2);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(2, 3), "");
}

// Visible and Enabled give the control's own setting, where Qt's isVisible and isEnabled also
// depend on the parents. Code that asks whether a control was switched off must use the former.
TEST(Controls, EveryControlCarriesTagCaptionAndItsOwnVisibleAndEnabled)
{
    QWidget form;
    TLabel label(QStringLiteral("Vacuum"), &form);
    TPanel panel(&form);
    TButton button(QStringLiteral("OK"), &form);
    TGroupBox box(QStringLiteral("Stage"), &form);
    label.setTag(7);
    panel.setCaption("Ready");
    EXPECT_EQ(label.Tag(), 7);
    EXPECT_EQ(panel.Tag(), 0);
    EXPECT_EQ(label.Caption(), "Vacuum");
    EXPECT_EQ(panel.Caption(), "Ready");
    EXPECT_EQ(button.Caption(), "OK");
    EXPECT_EQ(box.Caption(), "Stage");
    EXPECT_TRUE(label.Visible());  // the form itself is not shown yet
    label.setVisible(false);
    EXPECT_FALSE(label.Visible());
    // Disabling the form makes isEnabled false for the button in it, while the button's own
    // Enabled stays true.
    form.setEnabled(false);
    EXPECT_TRUE(button.Enabled());
    EXPECT_FALSE(button.isEnabled());
}

// A log memo set line list after line list (older lines dropped, new ones
// added, or anything else) holds exactly the lines set, reports one change a
// setting and is left at its top with nothing to undo, also after its text
// was changed by other means in between.
TEST(Memo, LinesSetInTurnShowExactlyTheLastListWithOneChangeEach)
{
    TMemo memo;
    memo.resize(200, 60);
    int changes = 0;
    memo.OnChange = [&](QObject*) { ++changes; };
    const auto numbered = [](int from, int to) {
        QStringList l;
        for (int i = from; i <= to; ++i)
            l << QStringLiteral("line %1").arg(i);
        return l;
    };
    // One setting of the memo. The steps build on each other, because the memo still holds the
    // list of the step before, so changing their order changes what they test.
    struct Step {
        const char* what;
        QStringList lines;
        QString typedBefore; // set as the text before the lines, when not empty
    };
    const Step steps[] = {
        { "first lines", numbered(1, 3), {} },
        { "lines added", numbered(1, 5), {} },
        { "oldest dropped, new added", numbered(3, 8), {} },
        { "oldest dropped only", numbered(6, 8), {} },
        { "the same lines again", numbered(6, 8), {} },
        { "a line repeated", QStringList { "line 8", "line 8", "x" }, {} },
        { "no continuation", QStringList { "other" }, {} },
        { "after a change by other means", QStringList { "other", "more" }, QStringLiteral("typed\n") },
        { "emptied", QStringList {}, {} },
        { "after emptying", numbered(1, 2), {} },
    };
    for (const Step& s : steps) {
        if (!s.typedBefore.isEmpty())
            memo.setText(s.typedBefore);
        // Reset after the typed text is put in, so that only the change made by setLines is
        // counted.
        changes = 0;
        memo.setLines(s.lines);
        EXPECT_EQ(memo.Lines(), s.lines) << s.what;
        EXPECT_EQ(memo.Text(), s.lines.isEmpty() ? QString() : s.lines.join('\n') + '\n') << s.what;
        // Exactly one change is reported even when the lines are the same as before or the list is
        // empty.
        EXPECT_EQ(changes, 1) << s.what;
        EXPECT_EQ(memo.textCursor().position(), 0) << s.what;
        EXPECT_FALSE(memo.document()->isUndoAvailable()) << s.what;
    }
}

// A colour set again unchanged (as a monitor pass does) sends the control no
// palette change; a new colour, or one whose palette was changed by other
// means, is set; an edit takes it for its field too.
TEST(Controls, AColourSetAgainUnchangedLeavesThePaletteAlone)
{
    // Counts the palette changes a widget receives; the comparison adds 0 or 1. Returning false
    // lets the event go on to the widget, so that watching does not alter its behaviour. Declared
    // before the label it watches, it also outlives it.
    struct PaletteChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            count += e->type() == QEvent::PaletteChange;
            return false;
        }
    } changes;
    TLabel label;
    TEdit edit;
    label.installEventFilter(&changes);
    label.setColor(clRed);
    EXPECT_EQ(changes.count, 1);
    label.setColor(clRed);
    EXPECT_EQ(changes.count, 1);
    label.setColor(clLime);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(label.palette().color(QPalette::Window), ColorToQColor(clLime));
    QPalette other = label.palette();
    other.setColor(QPalette::Window, Qt::blue);
    label.setPalette(other);
    // The label was last given this very colour, but its palette was turned blue since. A
    // remembered colour alone would call this unchanged and leave it blue; the palette itself has
    // to be compared.
    label.setColor(clLime);
    EXPECT_EQ(label.palette().color(QPalette::Window), ColorToQColor(clLime));
    SetControlColor(&edit, clRed);
    QPalette field = edit.palette();
    // Qt paints an edit's field from the Base role, not from Window. Only Base is changed here, so
    // the next setting has to notice a difference in that role too.
    field.setColor(QPalette::Base, Qt::white);
    edit.setPalette(field);
    SetControlColor(&edit, clRed);
    EXPECT_EQ(edit.palette().color(QPalette::Base), ColorToQColor(clRed));
}

namespace {
// Sends the key to w itself, whichever widget has the focus. The text matters as much as the key
// code, since a Qt edit field inserts the event's text.
void sendKey(QWidget* w, int key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}
} // namespace

// An editable combo box in a window not yet shown behaves as one that is
// shown: its text, its style, what is typed into it and the leaving of its
// edit field; one set to a drop-down list has no edit field.
TEST(ComboBox, AnEditableBoxBehavesAlikeBeforeAndAfterItsWindowIsShown)
{
    QWidget window;
    TComboBox box(&window);
    TComboBox typed(&window);
    TComboBox list(&window);
    list.setStyle(TComboBoxStyle::csDropDownList);
    int changes = 0;
    int left = 0;
    box.OnChange = [&changes](QObject*) { ++changes; };
    // Registered before the window is shown, and expected to work on the edit field found after
    // showing.
    box.OnEditingFinished([&left] { ++left; });
    box.setItems({"10", "20", "30"});
    EXPECT_EQ(box.Style(), TComboBoxStyle::csDropDown);
    EXPECT_TRUE(box.isEditable());
    EXPECT_EQ(box.Text(), "");
    box.setItemIndex(1);
    EXPECT_EQ(box.Text(), "20");
    // currentText is not virtual, so the call through the base class checks that Qt code working
    // with a plain QComboBox reads the same text.
    EXPECT_EQ(static_cast<QComboBox&>(box).currentText(), "20");
    // "25" is not among the items. The text changes, yet the item index stays at 1 and is not
    // reset to -1.
    box.setText("25");
    EXPECT_EQ(box.Text(), "25");
    EXPECT_EQ(box.ItemIndex(), 1);
    EXPECT_EQ(changes, 0) << "the program's settings are not the operator's choices";

    // Keys typed into the box reach its edit field.
    typed.setItems({"a", "b"});
    // Sent to the box, not to an edit field, and before the window is shown.
    sendKey(&typed, Qt::Key_5, "5");
    EXPECT_EQ(typed.Text(), "5");

    window.show();
    ASSERT_NE(box.lineEdit(), nullptr);
    EXPECT_EQ(box.lineEdit()->text(), "25");
    EXPECT_EQ(list.lineEdit(), nullptr);
    EXPECT_EQ(list.Style(), TComboBoxStyle::csDropDownList);
    sendKey(box.lineEdit(), Qt::Key_Return, "\r");
    // Only that the handler ran is required, not how often, as one Return may end the editing more
    // than once.
    EXPECT_GT(left, 0);
    const int before = left;

    // Made a drop-down list and editable again, the new field is left as the first.
    box.setStyle(TComboBoxStyle::csDropDownList);
    box.setStyle(TComboBoxStyle::csDropDown);
    // Qt discards the edit field when a box stops being editable, so the pointer has to be fetched
    // again and the handler has to be attached to the new field.
    ASSERT_NE(box.lineEdit(), nullptr);
    sendKey(box.lineEdit(), Qt::Key_Return, "\r");
    EXPECT_GT(left, before);
}

// An edit's text set by the program leaves it as the text set afresh does,
// also when the text is the one it shows: cursor at the end, nothing
// selected, not modified, nothing to undo.
TEST(Edit, TextSetAgainLeavesTheStateOfAFreshSetting)
{
    TEdit edit;
    // The state expected after each setting; position 6 is the end of the six characters of "step
    // 1".
    const auto fresh = [&edit](const char* after) {
        EXPECT_EQ(edit.Text(), "step 1") << after;
        EXPECT_EQ(edit.cursorPosition(), 6) << after;
        EXPECT_FALSE(edit.hasSelectedText()) << after;
        EXPECT_FALSE(edit.isModified()) << after;
        EXPECT_FALSE(edit.isUndoAvailable()) << after;
    };
    edit.setText("step 1");
    fresh("first setting");
    edit.setText("step 1");
    fresh("the same text");
    edit.setSelection(0, 4);
    edit.setText("step 1");
    fresh("a selection");
    edit.setCursorPosition(2);
    edit.setText("step 1");
    fresh("the cursor moved");
    // Typing x and deleting it restores the text but leaves the edit modified and with something
    // to undo, so a setter that skips equal texts must still clear both.
    edit.insert("x");
    edit.backspace();
    edit.setText("step 1");
    fresh("typed and taken back");
}

// AutoSize is on from the start and the width follows each caption. Once it is off, the width of
// 20 set by the program survives a longer caption.
TEST(Label, AutoSizeFollowsTheCaption)
{
    TLabel label;
    label.setCaption("A");
    const int narrow = label.Width();
    label.setCaption("A much longer caption");
    EXPECT_GT(label.Width(), narrow);
    label.setAutoSize(false);
    label.setWidth(20);
    label.setCaption("Another long caption here");
    EXPECT_EQ(label.Width(), 20);
}

// In steps of 2 within 0 to 3, the position goes 0, 2, 3: the second step would reach 4 and stops
// at the maximum. The edit shows each result.
TEST(UpDown, ArrowsStepThePositionWithinTheRangeAndShowItInTheEdit)
{
    QLineEdit edit;
    TUpDown updown;
    updown.setMin(0);
    updown.setMax(3);
    updown.setIncrement(2);
    updown.setAssociate(&edit);
    int clicks = 0;
    updown.OnClick = [&](QObject*, TUDBtnType) { ++clicks; };
    updown.Click(TUDBtnType::btNext);
    updown.Click(TUDBtnType::btNext);
    EXPECT_EQ(updown.Position(), 3);
    EXPECT_EQ(edit.text(), "3");
    updown.setWrap(true);
    // With wrapping on, a step up from 3 lands on the minimum, not on the part of the step left
    // over.
    updown.Click(TUDBtnType::btNext);
    EXPECT_EQ(updown.Position(), 0);
    updown.OnChanging = [](QObject*, bool& allow) { allow = false; };
    updown.Click(TUDBtnType::btNext);
    EXPECT_EQ(updown.Position(), 0);
    // Four arrow clicks, four OnClick calls: the one refused by OnChanging still counts, although
    // it left the position at 0.
    EXPECT_EQ(clicks, 4);
}

// 20 is a change, 20 again is not, and 60 is cut to the maximum of 50 and is the second change.
TEST(TrackBar, ChangeRunsForEveryNewPosition)
{
    TTrackBar bar;
    bar.setMax(50);
    int changes = 0;
    bar.OnChange = [&](QObject*) { ++changes; };
    bar.setPosition(20);
    bar.setPosition(20);
    bar.setPosition(60);
    EXPECT_EQ(bar.Position(), 50);
    EXPECT_EQ(changes, 2);
}

TEST(Shape, PaintsItsBrushInsideItsPen)
{
    TShape shape;
    shape.resize(40, 40);
    shape.setShape(TShapeType::stCircle);
    shape.setBrushColor(clLime);
    shape.setPenColor(clBlack);
    const QImage img = shape.grab().toImage();
    EXPECT_EQ(img.pixelColor(20, 20), QColor(0, 255, 0));
    // The corner point lies about 27 pixels from the centre, beyond the radius of 20, so it must
    // not have the brush colour.
    EXPECT_NE(img.pixelColor(1, 1), QColor(0, 255, 0));  // outside the circle
}

// grab paints the widget into a pixmap without showing it, which is what runs OnPaint. Mouse
// positions arrive in the box's own coordinates, and the 2 in the trace is the value of
// Qt::RightButton.
TEST(PaintBox, HandsItsCanvasAndMousePositionsToTheOwner)
{
    TPaintBox box;
    box.resize(30, 20);
    box.OnPaint = [](QPainter& canvas) { canvas.fillRect(0, 0, 30, 20, Qt::red); };
    EXPECT_EQ(box.grab().toImage().pixelColor(15, 10), QColor(255, 0, 0));

    QString trace;
    box.OnMouseDown = [&](Qt::MouseButton b, int x, int y) { trace += QString("d%1,%2,%3 ").arg(int(b)).arg(x).arg(y); };
    box.OnMouseUp = [&](Qt::MouseButton, int x, int y) { trace += QString("u%1,%2").arg(x).arg(y); };
    press(&box, Qt::RightButton, {7, 9});
    EXPECT_EQ(trace, "d2,7,9 u7,9");
}

TEST(StatusBar, OwnerDrawnPanelsArePaintedByTheHandler)
{
    TStatusBar bar;
    bar.resize(200, 20);
    bar.setPanels({{"Ready", 80, TStatusPanelStyle::psText}, {"", 50, TStatusPanelStyle::psOwnerDraw}});
    int drawn = -1;
    // Keeps the index of the latest panel handed over; it starts at -1 so that a handler that did
    // not run cannot pass for panel 0.
    bar.OnDrawPanel = [&](QObject*, QPainter&, int panel, const QRect&) { drawn = panel; };
    bar.grab();
    EXPECT_EQ(drawn, 1);
    // The second panel starts one pixel after the 80 of the first: 80 + 1 = 81.
    EXPECT_EQ(bar.PanelRect(1).left(), 81);
}

namespace {

// A form that writes down its handler calls in order and lets the test choose the answers:
// allowClose decides whether closing may go on, action what FormClose asks for.
struct HookForm : TForm {
    QStringList calls;
    bool allowClose = true;
    TCloseAction action = TCloseAction::caHide;
    void FormCreate(QObject*) override { calls << "create"; }
    void FormShow(QObject*) override { calls << "show"; }
    void FormHide(QObject*) override { calls << "hide"; }
    void FormCloseQuery(QObject*, bool& canClose) override
    {
        calls << "closequery";
        canClose = allowClose;
    }
    void FormClose(QObject*, TCloseAction& a) override
    {
        calls << "close";
        a = action;
    }
    void FormDestroy(QObject*) override { calls << "destroy"; }
};

// Filled by CreateForm; the form is deleted by FreeForms, not by the test.
HookForm* g_hookForm = nullptr;

}  // namespace

// Close asks in stages. A refused query ends it after "closequery"; caNone gets as far as "close"
// but keeps the window; only caHide goes on to "hide". The list of calls shows the three attempts
// one after another.
TEST(Form, HandlersRunAtTheMatchingMoments)
{
    QStringList calls;
    CreateForm(g_hookForm);
    HookForm& f = *g_hookForm;
    EXPECT_EQ(f.calls, QStringList{"create"});
    EXPECT_FALSE(f.Visible());
    f.Show();
    EXPECT_TRUE(f.Visible());
    f.allowClose = false;
    f.Close();
    EXPECT_TRUE(f.isVisible());
    f.allowClose = true;
    f.action = TCloseAction::caNone;
    f.Close();
    EXPECT_TRUE(f.isVisible());
    f.action = TCloseAction::caHide;
    f.Close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.calls, (QStringList{"create", "show", "closequery", "closequery", "close", "closequery", "close", "hide"}));
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching the freed form.
    QPointer<TForm> alive(&f);
    FreeForms();
    EXPECT_TRUE(alive.isNull());
}

TEST(Form, AButtonWithAModalResultEndsTheModalWindow)
{
    TForm form;
    form.setObjectName("FormAsk");
    TButton ok(QStringLiteral("OK"), &form);
    ok.setModalResult(mrOk);
    // Called in place of a wait for the operator: it clicks the button, which sets the form's
    // ModalResult, and what it returns becomes the result of ShowModal.
    testenv::dialogs().onModal = [&](QWidget* w) {
        EXPECT_EQ(w, &form);
        ok.click();
        return static_cast<TForm*>(w)->ModalResult();
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(testenv::dialogs().requests.back().windowName, "FormAsk");
}

TEST(Form, ACentredWindowAppearsInTheMiddleOfTheScreenEachTimeItIsShown)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    TForm designed;
    designed.setGeometry(10, 20, 200, 100);
    TForm centred;
    centred.Position = TPosition::poScreenCenter;
    centred.setGeometry(10, 20, 200, 100);
    // The second round starts from the corner the window was moved to, so it passes only if
    // centring happens at each showing. The designed window, with Position left alone, keeps its
    // place in both.
    for (int round = 0; round < 2; ++round) {
        designed.Show();
        centred.Show();
        EXPECT_EQ(designed.geometry().topLeft(), QPoint(10, 20));
        // Within the width of a window frame, which is not known before the
        // first showing.
        EXPECT_LE((centred.geometry().center() - screen.center()).manhattanLength(), 8) << round;
        centred.Hide();
        designed.Hide();
        centred.move(0, 0);
    }
}

TEST(Form, ADialogOpensBesideItsOpenerWholeOnTheScreen)
{
    const QRect screen(0, 0, 2560, 1440);
    // Right of the first opener is 100 + 800 = 900. The second would need 2000 + 500 + 360 = 2860
    // of 2560 pixels, so it goes to 2000 - 360 = 1640. The third is centred on (1279, 719), the
    // middle as QRect rounds it: 1279 - 180 = 1099 and 719 - 65 = 654. The fourth is lifted to
    // 1440 - 130 = 1310.
    const struct {
        QRect opener;
        QSize dialog;
        QPoint at;
    } cases[] = {
        { { 100, 200, 800, 600 }, { 360, 130 }, { 900, 200 } },    // to its right
        { { 2000, 200, 500, 600 }, { 360, 130 }, { 1640, 200 } },  // no room right: to its left
        { { 0, 0, 2560, 1440 }, { 360, 130 }, { 1099, 654 } },     // no room either side: over its middle
        { { 100, 1380, 800, 60 }, { 360, 130 }, { 900, 1310 } },   // kept whole on the screen
        { { 0, 0, 2560, 1440 }, { 3000, 1500 }, { 0, 0 } },        // larger than the screen: top left on it
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceBeside(c.opener, c.dialog, screen), c.at) << c.opener.x() << "," << c.opener.y();
}

TEST(Form, AModalWindowNeverPlacedOpensBesideTheActiveWindowAndAPlacedOneWhereItWasPut)
{
    TForm opener;
    opener.setGeometry(40, 60, 300, 200);
    opener.Show();
    opener.activateWindow();
    // The place depends on which window is active, so the test is skipped where activation has no
    // effect.
    QApplication::setActiveWindow(&opener);
    if (QApplication::activeWindow() != &opener)
        GTEST_SKIP() << "this platform does not activate windows";
    TForm dialog;
    // Only the size is set; a resize does not count as placing the window, whereas the setGeometry
    // used further down does.
    dialog.resize(120, 80);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.Show();
    // QRect's right is the last column inside the rectangle, so one more is the first free column
    // beside the frame.
    EXPECT_EQ(dialog.frameGeometry().left(), opener.frameGeometry().right() + 1);
    EXPECT_EQ(dialog.frameGeometry().top(), opener.frameGeometry().top());
    dialog.Hide();

    TForm placed;
    placed.setGeometry(400, 400, 120, 80);
    placed.setWindowModality(Qt::ApplicationModal);
    placed.Show();
    EXPECT_EQ(placed.geometry().topLeft(), QPoint(400, 400));
    placed.Hide();
    opener.Hide();
}

TEST(Form, ADialogWithItsOpenerNamedOpensBesideItEachTimeWhicheverWindowIsActive)
{
    TForm opener;
    opener.setGeometry(40, 60, 300, 200);
    opener.Show();
    TForm other;
    other.setGeometry(420, 300, 200, 150);
    other.Show();
    TForm dialog;
    dialog.resize(120, 80);
    // The named opener takes precedence over the active window. No skip is needed here, because
    // the expected place is the same whether or not activation works.
    SetOpener(&dialog, &opener);
    dialog.setWindowModality(Qt::ApplicationModal);
    for (QWidget* active : { static_cast<QWidget*>(&other), static_cast<QWidget*>(&opener),
             static_cast<QWidget*>(&other) }) {
        active->activateWindow();
        QApplication::setActiveWindow(active);
        dialog.Show();
        EXPECT_EQ(dialog.frameGeometry().topLeft(), QPoint(opener.frameGeometry().right() + 1, opener.frameGeometry().top()))
            << "active: " << (active == &other ? "another window" : "the opener");
        dialog.Hide();
    }
    other.Hide();
    opener.Hide();
}

TEST(Form, EscapeClosesAWindowThatAsksForItFromAnyOfItsControlsAndNoOther)
{
    for (const bool escapeCloses : { true, false }) {
        TForm form;
        if (escapeCloses)
            CloseOnEscape(&form);
        form.resize(200, 100);
        auto* edit = new TEdit(&form);
        auto* button = new TButton(QStringLiteral("Go"), &form);
        button->move(0, 40);
        // Each key goes directly to one target: a field that handles keys itself, a button, and
        // the form. The form is shown again for each, since the Escape before may have closed it.
        for (QWidget* target : { static_cast<QWidget*>(edit), static_cast<QWidget*>(button),
                 static_cast<QWidget*>(&form) }) {
            form.Show();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            EXPECT_EQ(form.isVisible(), !escapeCloses) << target->metaObject()->className();
        }
        form.Show();
        QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
        QApplication::sendEvent(edit, &shifted);
        EXPECT_TRUE(form.isVisible()) << "Shift+Escape is another key";
    }
}

// Each run of spaces becomes one line break, and spaces at either end are dropped: " Flat View "
// shows as "Flat" over "View". Only the shown text changes; Caption still returns what was set,
// spaces included.
TEST(SpeedButton, WordWrapShowsOneWordALineAndKeepsTheCaption)
{
    TSpeedButton b;
    b.resize(94, 32);
    b.setCaption(QStringLiteral("U       P"));
    EXPECT_EQ(ShownCaption(&b), QStringLiteral("U       P")) << "one line until asked";
    SetCaptionWordWrap(&b, true);
    const struct {
        const char* caption;
        const char* shown;
    } cases[] = { { "U       P", "U\nP" }, { "DO  WN", "DO\nWN" }, { "Start", "Start" }, { " Flat View ", "Flat\nView" },
        { "", "" } };
    for (const auto& c : cases) {
        b.setCaption(QLatin1String(c.caption));
        EXPECT_EQ(b.Caption(), QLatin1String(c.caption));
        EXPECT_EQ(ShownCaption(&b), QLatin1String(c.shown)) << c.caption;
    }
    // Two lines of the face fit the 32-pixel button.
    b.setCaption(QStringLiteral("DO  WN"));
    EXPECT_TRUE(TextFitsControl(&b));
}

// Wrapping needs both a caption too wide for the button and a space to break at. "Maintenance" is
// too wide for 60 pixels but is one word, so it stays on one line.
TEST(SpeedButton, ACaptionWiderThanItsButtonBreaksBetweenWordsOnly)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    const struct {
        const char* caption;
        int width;
        bool wraps;
    } cases[] = { { "Process View", 60, true }, { "Scan", 60, false }, { "Process View", 200, false },
        { "Maintenance", 60, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const int flags = CaptionTextFlags(metrics, QLatin1String(c.caption), c.width);
        EXPECT_EQ((flags & Qt::TextWordWrap) != 0, c.wraps);
        // AlignCenter combines two flags, horizontal and vertical. Comparing with the whole value
        // fails if either is lacking, which a test for non-zero would let pass.
        EXPECT_EQ(flags & Qt::AlignCenter, Qt::AlignCenter);
    }
}

// A window opened by a command comes to the front even when it was already
// shown under another: a program window as any other.
TEST(FrontWindow, AWindowAlreadyShownUnderAnotherComesToTheFront)
{
    TForm form;
    QWidget plain;
    // Both kinds of window go through the same steps, each with a new covering window that is
    // destroyed at the end of its round.
    for (QWidget* under : { static_cast<QWidget*>(&form), &plain }) {
        SCOPED_TRACE(under == &form ? "a TForm" : "a plain window");
        QWidget over;
        under->setGeometry(10, 10, 200, 150);
        over.setGeometry(60, 40, 200, 150);
        under->show();
        over.show();
        // Made before the raise it has to record.
        RaiseOrder order;
        over.raise();
        // Confirms that the window really is covered first; otherwise the checks after ShowInFront
        // would prove nothing, so the test stops here if not.
        ASSERT_EQ(order.top(), &over);
        ShowInFront(under);
        EXPECT_TRUE(under->isVisible());
        EXPECT_EQ(order.top(), under);
        EXPECT_TRUE(order.inFrontOf(under, &over));
    }
}
