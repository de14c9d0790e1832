/*
 * Keeps the text of a line edit and one stored double in step. Typed characters pass a key filter
 * but do not reach doubleValue_ until the modified edit is left; ValidateEdit then parses the text
 * and either commits it through setDoubleValue or puts back enteredText_, captured on focus entry.
 * OnExit runs only when that check passed or was not needed.
 */
#include "foundation/controls/NumEdit.h"

#include <limits>

#include <QKeyEvent>
#include <QLabel>

#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"

TNumEdit::TNumEdit(QWidget* parent) : TEdit(parent) {}

QString TNumEdit::formatted(double v) const
{
    // Without a format the value is shown in its shortest form rather than as nothing.
    if (numFormat_.isEmpty())
        return FloatToStr(v);
    try {
        return Format(numFormat_, {v});
    } catch (const EConvertError&) {
        return FloatToStr(v);
    }
}

void TNumEdit::setDoubleValue(double v)
{
    // A modified edit is rewritten even for an equal value, so that typed text still takes on the
    // number format.
    if (v == doubleValue_ && !isModified())
        return;
    setText(formatted(v));
    setModified(true);
    // The value is read back from the shown text so that both agree: with "%.2f", 1.2345 is shown
    // and kept as 1.23. Text that does not parse keeps v.
    doubleValue_ = StrToFloatDef(text(), v);
}

void TNumEdit::setNumFormat(const QString& format)
{
    if (format == numFormat_)
        return;
    numFormat_ = format;
    setText(formatted(doubleValue_));
}

void TNumEdit::takeFocusBack()
{
    // Queued so that the focus change in progress finishes first; the call is dropped if the edit
    // is destroyed before it runs.
    QMetaObject::invokeMethod(this, [this] { setFocus(); }, Qt::QueuedConnection);
}

namespace
{
QString captionText(const QLabel* label)
{
    // "&Depth (um) :" becomes "Depth (um)"; the second trim takes the space left before the colon.
    QString t = label->text().trimmed();
    t.remove(QLatin1Char('&'));
    while (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}
} // namespace

QString TNumEdit::FieldName() const
{
    if (!fieldCaption_.isEmpty())
        return fieldCaption_;
    if (const QWidget* p = parentWidget()) {
        const QLabel* beside = nullptr;
        int gap = std::numeric_limits<int>::max();
        const QRect g = geometry();
        for (const QLabel* l : p->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (l->buddy() == this && !captionText(l).isEmpty())
                return captionText(l);
            const QRect r = l->geometry();
            const int mid = r.center().y();
            // A label counts when it ends left of the edit and its middle lies within the edit's
            // height. With right edges at 60 and 90 and an edit starting at 100, the gap of 10
            // wins.
            if (r.right() >= g.left() || mid < g.top() || mid > g.bottom() || captionText(l).isEmpty())
                continue;
            if (g.left() - r.right() < gap) {
                gap = g.left() - r.right();
                beside = l;
            }
        }
        if (beside)
            return captionText(beside);
    }
    QString name = objectName();
    // The longer prefix comes first, so "NumEdit_Depth" gives "Depth" and not "_Depth".
    for (const QLatin1String prefix : { QLatin1String("NumEdit_"), QLatin1String("NumEdit") })
        if (name.startsWith(prefix) && name.size() > prefix.size()) {
            name.remove(0, prefix.size());
            break;
        }
    return name;
}

void TNumEdit::ValidateEdit()
{
    // The value goes to the instrument as a Single: one that is not finite
    // there is no number. A value outside the range is refused, never
    // replaced by the limit, so the operator knows what is in force.
    double v = 0;
    QString refused;
    const QString typed = text().trimmed();
    const bool taken = rangeCheck_ ? TryFieldValue(FieldName(), typed, minValue_, maxValue_, v, refused)
                                   : TryStrToCheckedFloat(typed, v);
    if (!taken) {
        if (refused.isEmpty())
            refused = FieldNumberMessage(FieldName(), typed);
        setText(enteredText_);
        takeFocusBack();
        unsetCursor();
        Beep();
        throw EDBEditError(refused);
    }
    setDoubleValue(v);
}

void TNumEdit::focusInEvent(QFocusEvent* event)
{
    enteredText_ = text();
    TEdit::focusInEvent(event);
}

void TNumEdit::focusOutEvent(QFocusEvent* event)
{
    // The value is validated before the exit handler runs, so the handler
    // takes what was typed; text that is no number ends the exit there.
    QLineEdit::focusOutEvent(event);
    if (isModified()) {
        try {
            ValidateEdit();
        } catch (const EDBEditError& e) {
            // Handled here because an exception must not leave a Qt event handler; the return
            // skips OnExit.
            HandleException(e);
            return;
        }
    }
    if (OnExit)
        OnExit(this);
}

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        setText(enteredText_);
        // Cleared so that leaving the edit skips validation; typing has not touched doubleValue_.
        setModified(false);
        event->accept();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // With Ctrl held, these keys carry control characters that the filter below would refuse.
    // Pasted text is not filtered here; ValidateEdit checks it on exit.
    if (ctrl && (event->key() == Qt::Key_C || event->key() == Qt::Key_V || event->key() == Qt::Key_X)) {
        TEdit::keyPressEvent(event);
        return;
    }
    const QString t = event->text();
    if (t.isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Tab
        || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        TEdit::keyPressEvent(event);
        return;
    }
    const QChar c = t.front();
    const bool exponent = c == QLatin1Char('e') || c == QLatin1Char('E') || c == QLatin1Char('+');
    if (exponent || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('\b')
        || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
        TEdit::keyPressEvent(event);
        return;
    }
    Beep();
    event->accept();
}
