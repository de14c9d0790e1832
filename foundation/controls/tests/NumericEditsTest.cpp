/*
 * Drives the numeric edits with synthetic key and focus events and checks what is left in the
 * text, the value, the warning colour and the recorded dialogs. Characters go through type() and
 * key() one press at a time, so each meets the edit's own filter, while setText() bypasses that
 * filter to plant text that could not be typed. The TNumEdit refusal tests follow one order: set
 * format and value, enter focus, change the text, leave focus. The dialog record lies outside the
 * edits, so loops that expect exactly one message clear it for each case.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>

#include "foundation/controls/NumEdit.h"
#include "foundation/controls/RZNEdit.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"

namespace {

// sendEvent delivers at once, so the edit has handled the press when key() returns and the caller
// can check the text directly. Delete and the Ctrl shortcuts pass no text, only a key code.
void key(QWidget* w, int code, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, code, mods, text);
    QApplication::sendEvent(w, &e);
}

// A letter gets its key code by its distance from 'A': 'x' becomes Key_A + 23, which is Key_X. For
// digits and signs the Qt key code equals the character code. The text keeps the case that was
// typed.
void type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        const int code = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        key(w, code, QString(c));
    }
}

// Only the event is delivered; the application's focus widget does not change. The edit's focus
// handlers therefore run without a shown or active window.
void focus(QWidget* w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::OtherFocusReason);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(IntegerEdit, RefusesKeysThatWouldNotLeaveANumberInProgress)
{
    TIntegerEdit edit;
    edit.clear();
    type(&edit, "a");
    EXPECT_EQ(edit.text(), "");
    type(&edit, "-");
    EXPECT_EQ(edit.text(), "-");
    type(&edit, "-");
    EXPECT_EQ(edit.text(), "-");  // "--" is no number
    // The refused 'x' is dropped alone and typing goes on after it: "-", "-1", "-12", then "-123".
    type(&edit, "12x3");
    EXPECT_EQ(edit.text(), "-123");
    EXPECT_EQ(edit.Value(), -123);
}

TEST(RealEdit, ChecksTheCandidateAtTheCaret)
{
    TRealEdit edit;
    edit.clear();
    type(&edit, "1e");
    EXPECT_EQ(edit.text(), "1");  // "1e" is no number
    edit.setText("15");
    edit.setCursorPosition(1);
    // The same key refused at the end of "1" is taken here, because the caret between 1 and 5
    // makes the candidate "1e5". The edit shows the exponent in upper case.
    type(&edit, "e");
    EXPECT_EQ(edit.text(), "1E5");
    EXPECT_DOUBLE_EQ(edit.Value(), 1e5);

    edit.setCursorPosition(0);
    key(&edit, Qt::Key_Delete);  // "E5" is no number
    EXPECT_EQ(edit.text(), "1E5");
    edit.setCursorPosition(3);
    key(&edit, Qt::Key_Backspace, "\b");
    EXPECT_EQ(edit.text(), "1E5");  // "1E" is no number
    // The two selected characters are "E5". Removing them together leaves "1", a number, although
    // removing the 5 alone was refused just above.
    edit.setSelection(1, 2);
    key(&edit, Qt::Key_Backspace, "\b");
    EXPECT_EQ(edit.text(), "1");
}

TEST(RealEdit, ClampsToItsRangeWithTheWarningColourWhenValidating)
{
    TRealEdit edit;
    edit.setMinValue(0);
    edit.setMaxValue(10);
    edit.setValidate(true);
    int overflows = 0, underflows = 0;
    edit.OnOverflow = [&](QObject*) { ++overflows; };
    edit.OnUnderflow = [&](QObject*) { ++underflows; };
    // 12.5 lies above 10, so the limit itself is shown, in red, and the overflow handler runs
    // once.
    edit.setValue(12.5);
    EXPECT_EQ(edit.text(), "10");
    EXPECT_EQ(edit.FontColor(), clRed);
    EXPECT_EQ(overflows, 1);
    // A value within the range brings the normal colour back and must not raise either count.
    edit.setValue(5);
    EXPECT_EQ(edit.text(), "5");
    EXPECT_EQ(edit.FontColor(), clBlack);
    edit.setValue(-1);
    EXPECT_EQ(edit.text(), "0");
    EXPECT_EQ(underflows, 1);
}

TEST(RealEdit, ReadsEmptyAsZeroAndNonsenseAsItsMinimum)
{
    TRealEdit edit;
    // A minimum other than zero keeps the two fallbacks apart: empty text reads as 0, unreadable
    // text as -3.
    edit.setMinValue(-3);
    edit.setText("");
    EXPECT_EQ(edit.Value(), 0);
    edit.setText("abc");
    EXPECT_EQ(edit.Value(), -3);
    edit.setText("1e39");  // no Single holds it
    EXPECT_EQ(edit.Value(), -3);
}

TEST(CommonEdit, PasteAndCutKeepTheTextANumber)
{
    TIntegerEdit edit;
    edit.setText("12");
    edit.setCursorPosition(2);
    QClipboard* clip = QGuiApplication::clipboard();

    // The clipboard belongs to the whole application, so whatever an earlier test left there has
    // to go before the paste without text.
    clip->clear();
    key(&edit, Qt::Key_V, {}, Qt::ControlModifier);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList{"No text on the Clipboard"});

    // Pasting here would give "12ab", so the whole paste is refused rather than filtered. "34" at
    // the same caret gives "1234" and is taken.
    clip->setText("ab");
    key(&edit, Qt::Key_V, {}, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "12");
    clip->setText("34");
    key(&edit, Qt::Key_V, {}, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "1234");

    edit.setSelection(0, 2);
    key(&edit, Qt::Key_X, {}, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "34");
    EXPECT_EQ(clip->text(), "12");
}

TEST(NumEdit, ShowsTheValueInItsFormatAndKeepsTheValueAsShown)
{
    TNumEdit edit;
    edit.setNumFormat("%6.2f");
    // "%6.2f" rounds to 1.23 and pads to six characters, hence the two leading spaces. The value
    // read back is the rounded one; the further digits are gone.
    edit.setDoubleValue(1.23456);
    EXPECT_EQ(edit.text(), "  1.23");
    EXPECT_DOUBLE_EQ(edit.DoubleValue(), 1.23);
}

TEST(NumEdit, WithoutACaptionTheLabelBesideItOrItsObjectNameNamesTheRefusal)
{
    // An edit on a window names itself by the caption the operator reads
    // beside it; a value outside the range is refused, never made the limit.
    QWidget window;
    // This label ends at x = 98, left of the edit that starts at 110, and overlaps its height. The
    // "um" label on the right must not be chosen. The message leaves out the caption's closing "
    // :".
    auto* caption = new QLabel(QStringLiteral("X Pos (mm) :"), &window);
    caption->setGeometry(8, 14, 90, 16);
    auto* unit = new QLabel(QStringLiteral("um"), &window);
    unit->setGeometry(220, 14, 30, 16);
    auto* beside = new TNumEdit(&window);
    beside->setGeometry(110, 10, 100, 24);
    auto* buddied = new TNumEdit(&window);
    buddied->setGeometry(110, 100, 100, 24);
    auto* above = new QLabel(QStringLiteral("Gain"), &window);
    above->setGeometry(110, 80, 60, 16);
    // The buddy link ties this label to the edit although it stands above it and not beside it.
    above->setBuddy(buddied);
    auto* alone = new TNumEdit(&window);
    // No label stands near this edit, so its object name serves, without the part up to the
    // underscore: "Offset".
    alone->setObjectName(QStringLiteral("NumEdit_Offset"));
    alone->setGeometry(400, 200, 100, 24);
    const struct {
        TNumEdit* edit;
        const char* typed;
        const char* message;
    } cases[] = {
        { beside, "150", "X Pos (mm): '150' is not a number from 0 to 100." },
        { beside, "1e308", "X Pos (mm): '1e308' is not a number from 0 to 100." },
        { buddied, "-1", "Gain: '-1' is not a number from 0 to 100." },
        { alone, "abc", "Offset: 'abc' is not a number from 0 to 100." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        testenv::dialogs().clear();
        c.edit->setNumFormat("%6.2f");
        c.edit->setRangeCheck(true);
        c.edit->setMinValue(0);
        c.edit->setMaxValue(100);
        // 7 is the accepted value that each refusal has to bring back, shown as "  7.00".
        c.edit->setDoubleValue(7);
        focus(c.edit, QEvent::FocusIn);
        c.edit->clear();
        c.edit->setText(QLatin1String(c.typed));
        // QLineEdit::setText() resets the modified flag, so it has to be set after the text for
        // the edit to treat the text as the operator's change.
        c.edit->setModified(true);
        focus(c.edit, QEvent::FocusOut);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) });
        EXPECT_EQ(c.edit->text(), "  7.00");
        EXPECT_DOUBLE_EQ(c.edit->DoubleValue(), 7);
        EXPECT_EQ(testenv::dialogs().beeps, 1);
    }
}

TEST(NumEdit, WithAFieldCaptionATextOutsideTheRangeIsRefusedByNameNeverClipped)
{
    // The limits 0 and 100 are set in each case but count only with rangeCheck. Without it "-5" is
    // taken, and the refusal of "1-2" names no range.
    const struct {
        bool rangeCheck;
        const char* typed;
        const char* message; // nullptr: taken
    } cases[] = {
        { true, "150", "Depth (um): '150' is not a number from 0 to 100." },
        { true, "-5", "Depth (um): '-5' is not a number from 0 to 100." },
        { true, "1e308", "Depth (um): '1e308' is not a number from 0 to 100." },
        { true, "1e1", nullptr },
        { false, "1-2", "Depth (um): '1-2' is not a number." },
        { false, "-5", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        testenv::dialogs().clear();
        TNumEdit edit;
        edit.setNumFormat("%6.2f");
        edit.setRangeCheck(c.rangeCheck);
        edit.setMinValue(0);
        edit.setMaxValue(100);
        edit.setFieldCaption(QStringLiteral("Depth (um)"));
        edit.setDoubleValue(7);
        int exits = 0;
        edit.OnExit = [&exits](QObject*) { ++exits; };
        focus(&edit, QEvent::FocusIn);
        edit.clear();
        // Typing passes through unfinished texts such as "1e", which this edit must let stand
        // until focus leaves; otherwise "1e308" could never be entered.
        type(&edit, QLatin1String(c.typed));
        EXPECT_EQ(edit.text(), QLatin1String(c.typed)) << "every key of the number kept";
        focus(&edit, QEvent::FocusOut);
        if (c.message) {
            EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) }) << "said once";
            EXPECT_EQ(edit.text(), "  7.00");
            EXPECT_DOUBLE_EQ(edit.DoubleValue(), 7);
            EXPECT_EQ(exits, 0) << "the window never sees the refused value";
        } else {
            EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
            // The expected value comes from the typed text itself: "1e1" gives 10 and "-5" gives
            // -5. OnExit runs only for such accepted values.
            EXPECT_DOUBLE_EQ(edit.DoubleValue(), QString::fromLatin1(c.typed).toDouble());
            EXPECT_EQ(exits, 1);
        }
    }
}

TEST(NumEdit, LeavingWithoutANumberRestoresTheTextAndRaisesTheRefusal)
{
    TNumEdit edit;
    edit.setObjectName(QStringLiteral("NumEdit_Gain"));
    edit.setNumFormat("%6.2f");
    edit.setDoubleValue(7);
    focus(&edit, QEvent::FocusIn);
    edit.setText("abc");
    edit.setModified(true);
    // Called directly, ValidateEdit() throws to its caller, with the old text already restored. On
    // focus out the same refusal ends as a dialog message instead, as the next block checks.
    EXPECT_THROW(edit.ValidateEdit(), EDBEditError);
    EXPECT_EQ(edit.text(), "  7.00");

    // The refusal above put "  7.00" back, so the bad text and the modified flag must be set
    // again.
    edit.setText("abc");
    edit.setModified(true);
    focus(&edit, QEvent::FocusOut);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Gain: 'abc' is not a number." });
    EXPECT_EQ(edit.text(), "  7.00");

    // A number no Single holds is no number for the instrument either.
    for (const char* text : { "1e39", "-1e300" }) {
        // Both texts are valid doubles, but a Single ends near 3.4e38, so they are refused even
        // with no range check set.
        edit.setText(text);
        edit.setModified(true);
        EXPECT_THROW(edit.ValidateEdit(), EDBEditError) << text;
        EXPECT_EQ(edit.text(), "  7.00");
        EXPECT_DOUBLE_EQ(edit.DoubleValue(), 7);
    }
}

TEST(NumEdit, RefusesLettersOtherThanTheExponentAndEscapeRestoresTheEnteredText)
{
    TNumEdit edit;
    edit.setText("5");
    focus(&edit, QEvent::FocusIn);
    edit.setCursorPosition(1);
    // 'x' and '/' are refused with one beep each; the other five characters are taken at the caret
    // after the 5. The result is no number, since keys are filtered here by character only.
    type(&edit, "xe+/.5-");
    EXPECT_EQ(edit.text(), "5e+.5-");
    EXPECT_EQ(testenv::dialogs().beeps, 2);
    // Escape goes back to the text held when focus came in, "5", and clears the modified flag, so
    // leaving the edit has nothing to check.
    key(&edit, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), "5");
    EXPECT_FALSE(edit.isModified());
}
