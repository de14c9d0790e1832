/*
 * Lets the operator enter integers and real numbers, testing each edit against the text it would
 * leave. Typing, paste, cut and delete build that text, candidateOk stores it in candidate_, and
 * the subclass judges it in IsValidText. The range plays no part until the operator leaves the
 * edit: FormatText then reads Value and writes it back through setValue, which holds it to the
 * limits if Validate is on. Text set from code does not pass the candidate check.
 */
#include "foundation/controls/RZNEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>

#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"

namespace {

// An empty text or a lone sign is no number yet but has to pass, or "-5" could not be typed and
// the last digit could not be deleted.
bool isInputInProgress(const QString& s)
{
    return s.isEmpty() || s == QLatin1String("-") || s == QLatin1String("+");
}

}  // namespace

// ---- TCommonEdit

TCommonEdit::TCommonEdit(QWidget* parent) : TEdit(parent)
{
    // Every way into the text goes through the candidate check: no context menu, no drops.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

// The text is rewritten at once. The subclass constructors rely on this for their first text: the
// empty text reads as 0, which "%d" shows as "0".
void TCommonEdit::setFormatString(const QString& format)
{
    formatString_ = format;
    FormatText();
}

// Turning this on clamps the present value immediately. Both limits start at 0, so set the range
// first, or the shown value becomes 0.
void TCommonEdit::setValidate(bool on)
{
    validate_ = on;
    FormatText();
}

void TCommonEdit::setAlignment(TAlignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    const Qt::Alignment h = alignment == TAlignment::taLeftJustify    ? Qt::AlignLeft
                            : alignment == TAlignment::taRightJustify ? Qt::AlignRight
                                                                      : Qt::AlignHCenter;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
}

// The base class refuses every typed character; a subclass has to name the ones it takes.
int TCommonEdit::GetCharKind(QChar) const
{
    return 2;
}

bool TCommonEdit::candidateOk(const QString& candidate)
{
    candidate_ = candidate.left(255);
    return IsValidText();
}

// A selection counts as replaced by the key. With "12" and the caret after the 1, '-' gives "1-2",
// which both number edits refuse.
bool TCommonEdit::IsValidKey(QChar key)
{
    const QString t = text();
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLen = hasSelectedText() ? int(selectedText().size()) : 0;
    switch (GetCharKind(key)) {
    case 0: return candidateOk(t.left(selStart) + key + t.mid(selStart + selLen));
    case 1:
        if (selLen > 0)
            return candidateOk(t.left(selStart) + t.mid(selStart + selLen));
        // Backspace at the start removes nothing, so the present text is judged.
        if (selStart == 0)
            return candidateOk(t);
        return candidateOk(t.left(selStart - 1) + t.mid(selStart));
    default: return false;
    }
}

void TCommonEdit::focusInEvent(QFocusEvent* event)
{
    TEdit::focusInEvent(event);
    if (autoSelect_ && !mouseHeld_)
        selectAll();
    SetFontColor(this, colorNormal_);
}

void TCommonEdit::focusOutEvent(QFocusEvent* event)
{
    TEdit::focusOutEvent(event);
    // Formatting may run the OnUnderflow and OnOverflow handlers, and an exception must not leave
    // a Qt event handler.
    try {
        FormatText();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

void TCommonEdit::mousePressEvent(QMouseEvent* event)
{
    mouseHeld_ = true;
    TEdit::mousePressEvent(event);
}

void TCommonEdit::mouseReleaseEvent(QMouseEvent* event)
{
    mouseHeld_ = false;
    TEdit::mouseReleaseEvent(event);
}

void TCommonEdit::paste()
{
    const QString clip = QGuiApplication::clipboard()->text();
    if (clip.isEmpty()) {
        MessageDlg(QStringLiteral("No text on the Clipboard"), TMsgDlgType::mtInformation, mbOK);
        return;
    }
    const QString t = text();
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLen = hasSelectedText() ? int(selectedText().size()) : 0;
    // The clipboard text goes in whole or not at all; a refusal shows no message.
    if (candidateOk(t.left(selStart) + clip + t.mid(selStart + selLen)))
        insert(clip);
}

void TCommonEdit::cut()
{
    if (!hasSelectedText())
        return;
    const QString t = text();
    const int selStart = selectionStart();
    if (!candidateOk(t.left(selStart) + t.mid(selStart + selectedText().size())))
        return;
    // Copy first: del ends the selection.
    QGuiApplication::clipboard()->setText(selectedText());
    del();
}

void TCommonEdit::keyPressEvent(QKeyEvent* event)
{
    // Accepted even if refused below, so that a rejected key does not travel on to the parent
    // widget.
    event->accept();
    if (event->matches(QKeySequence::Copy)) {
        if (hasSelectedText())
            QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        const QString t = text();
        QString candidate;
        if (hasSelectedText())
            candidate = t.left(selectionStart()) + t.mid(selectionStart() + selectedText().size());
        else
            candidate = t.left(cursorPosition()) + t.mid(cursorPosition() + 1);
        if (candidateOk(candidate))
            TEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        if (IsValidKey(QLatin1Char('\b')))
            TEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || (event->modifiers() & Qt::ControlModifier)) {
        // Caret movement and other keys that do not type.
        if (typed.isEmpty())
            TEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed.front();
    // Return and Escape carry control characters, so they stop here and do not reach TEdit.
    if (!c.isPrint())
        return;
    // The key is judged as typed and capitalised afterwards: in a TRealEdit 'e' goes in as 'E'.
    if (IsValidKey(c))
        insert(upperCase_ ? QString(c.toUpper()) : QString(c));
}

// ---- TRealEdit

TRealEdit::TRealEdit(QWidget* parent) : TCommonEdit(parent)
{
    setUpperCase(true);
    setFormatString(QStringLiteral("%g"));
}

double TRealEdit::Value() const
{
    if (text().isEmpty())
        return 0;
    double v = 0;
    return TryStrToCheckedFloat(text(), v) ? v : minValue_;
}

void TRealEdit::setValue(double v)
{
    v = LimitForDisplay(v, minValue_, maxValue_);
    // A left-justified format such as "%-8g" pads on the right, and that padding is cut off;
    // leading spaces stay.
    QString shown = Format(FormatString(), {v});
    while (shown.endsWith(QLatin1Char(' ')))
        shown.chop(1);
    setText(shown);
}

int TRealEdit::GetCharKind(QChar c) const
{
    if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('E')
        || c == QLatin1Char('e'))
        return 0;
    return c == QLatin1Char('\b') ? 1 : 2;
}

void TRealEdit::FormatText()
{
    // The value is read back from the text, so digits the format does not show are lost: under
    // "%.1f", 2.46 becomes 2.5.
    setValue(Value());
}

bool TRealEdit::IsValidText() const
{
    double v = 0;
    // Only the form is judged, not the range. With limits 10 and 20, the "1" on the way to "15"
    // has to get through.
    return isInputInProgress(candidate_) || TryStrToCheckedFloat(candidate_, v);
}

// ---- TIntegerEdit

TIntegerEdit::TIntegerEdit(QWidget* parent) : TCommonEdit(parent)
{
    setFormatString(QStringLiteral("%d"));
}

int TIntegerEdit::Value() const
{
    if (text().isEmpty())
        return 0;
    int v = 0;
    // A lone "-" left in the edit is no integer, so it reads as minValue_ and is replaced by it
    // when the focus leaves.
    return TryStrToInt(text(), v) ? v : minValue_;
}

void TIntegerEdit::setValue(int v)
{
    v = LimitForDisplay(v, minValue_, maxValue_);
    setText(Format(FormatString(), {v}));
}

int TIntegerEdit::GetCharKind(QChar c) const
{
    if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-'))
        return 0;
    return c == QLatin1Char('\b') ? 1 : 2;
}

void TIntegerEdit::FormatText()
{
    setValue(Value());
}

bool TIntegerEdit::IsValidText() const
{
    int v = 0;
    return isInputInProgress(candidate_) || TryStrToInt(candidate_, v);
}
