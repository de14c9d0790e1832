#include "foundation/controls/NumEdit.h"

#include <QKeyEvent>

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
    if (v == doubleValue_ && !isModified())
        return;
    setText(formatted(v));
    setModified(true);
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
    QMetaObject::invokeMethod(this, [this] { setFocus(); }, Qt::QueuedConnection);
}

void TNumEdit::ValidateEdit()
{
    double v = 0;
    if (!fieldCaption_.isEmpty()) {
        QString refused;
        const bool taken = rangeCheck_
            ? TryFieldValue(fieldCaption_, text().trimmed(), minValue_, maxValue_, v, refused)
            : TryStrToCheckedFloat(text(), v);
        if (!taken) {
            if (refused.isEmpty())
                refused = QStringLiteral("%1: '%2' is not a number.").arg(fieldCaption_, text().trimmed());
            setText(enteredText_);
            takeFocusBack();
            unsetCursor();
            Beep();
            throw EDBEditError(refused);
        }
        setDoubleValue(v);
        return;
    }
    // The value goes to the instrument as a Single: one that is not finite there is no number.
    if (!TryStrToCheckedFloat(text(), v)) {
        setText(enteredText_);
        takeFocusBack();
        unsetCursor();
        Beep();
        throw EDBEditError(QStringLiteral("Input Error"));
    }
    if (!rangeCheck_) {
        setDoubleValue(v);
        return;
    }
    if (v > maxValue_) {
        setDoubleValue(maxValue_);
        Beep();
        takeFocusBack();
    } else if (v < minValue_) {
        setDoubleValue(minValue_);
        Beep();
        takeFocusBack();
    } else {
        setDoubleValue(v);
    }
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
        setModified(false);
        event->accept();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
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
    const bool exponent = !fieldCaption_.isEmpty()
        && (c == QLatin1Char('e') || c == QLatin1Char('E') || c == QLatin1Char('+'));
    if (exponent || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('\b')
        || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
        TEdit::keyPressEvent(event);
        return;
    }
    Beep();
    event->accept();
}
