/*
 * Gives Qt's label, edit, memo, button, combo and scroll widgets the platform's events and
 * property setters. Constructors connect Qt signals to lambdas that look at the handler member
 * when the signal fires, so a handler may be assigned later or left empty. Where Qt emits nothing
 * for a change by the program, as with a button's clicked, the setter runs the handler itself;
 * where Qt would report too much, a flag or a signal blocker holds it back. TMemo, TComboBox and
 * TScrollBar also keep state between calls: the lines last set, an edit field still to be made, a
 * scroll in progress.
 */
#include "platform/vcl/StdCtrls.h"

#include <algorithm>

#include <QFocusEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// ---- TLabel

TLabel::TLabel(QWidget* parent) : VclControl<QLabel>(parent)
{
    // QLabel starts vertically centred, while layout_ starts at tlTop; this brings the two into
    // line.
    applyAlignment();
}

TLabel::TLabel(const QString& caption, QWidget* parent) : TLabel(parent)
{
    setText(caption);
    CaptionChanged();
}

void TLabel::setAutoSize(bool on)
{
    autoSize_ = on;
    if (on)
        adjustSize();
}

void TLabel::setTransparent(bool on)
{
    transparent_ = on;
    // Being opaque is not enough for a fill: without the vclColor property the label has no colour
    // of its own and stays unfilled.
    setAutoFillBackground(!on && property("vclColor").isValid());
    update();
}

void TLabel::setLayout(TTextLayout layout)
{
    layout_ = layout;
    applyAlignment();
}

void TLabel::setColor(TColor color)
{
    SetControlColor(this, color);
    // A transparent label takes the colour but is not filled with it.
    setAutoFillBackground(!transparent_);
}

void TLabel::CaptionChanged()
{
    if (autoSize_)
        adjustSize();
}

// Rebuilds only the vertical half of the alignment from layout_ and carries the horizontal half
// over: right and centred vertically becomes right and bottom under tlBottom. With no horizontal
// flag set, left is used.
void TLabel::applyAlignment()
{
    const Qt::Alignment h = alignment() & Qt::AlignHorizontal_Mask;
    const Qt::Alignment v = layout_ == TTextLayout::tlTop      ? Qt::AlignTop
                            : layout_ == TTextLayout::tlCenter ? Qt::AlignVCenter
                                                               : Qt::AlignBottom;
    setAlignment((h ? h : Qt::AlignLeft) | v);
}

// ---- TEdit

TEdit::TEdit(QWidget* parent) : VclControl<QLineEdit>(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    // The base class goes first, since entry by Tab selects the text there; a selection made in
    // OnEnter then stands.
    QLineEdit::focusInEvent(event);
    if (OnEnter)
        OnEnter(this);
}

void TEdit::setText(const QString& text)
{
    // A state line set again to what it shows (as a sequence step is, once
    // on its own and once with its log line) is already as setting it would
    // leave it: the same text, the cursor at its end, nothing selected,
    // modified or to undo. Its layout is not made again.
    if (text == QLineEdit::text() && !hasSelectedText() && cursorPosition() == text.size() && !isModified()
        && !isUndoAvailable() && !isRedoAvailable())
        return;
    // Also reached with an equal text when the cursor, selection, modified mark or undo history
    // differs; Qt then resets those without emitting textChanged, so OnChange stays quiet.
    QLineEdit::setText(text);
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (OnExit)
        OnExit(this);
}

// ---- TMemo

TMemo::TMemo(QWidget* parent) : VclControl<QPlainTextEdit>(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

// Reads one line per text block and drops at most one empty block at the end. "a\nb\n" has the
// blocks a, b and an empty one and gives two lines; "a\n\n" gives a and one empty line; an empty
// text, which still has one block, gives an empty list.
QStringList TMemo::Lines() const
{
    QStringList lines;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    // The platform keeps no line after a final line break.
    if (!lines.isEmpty() && lines.last().isEmpty() && (lines.size() > 1 || toPlainText().isEmpty()))
        lines.removeLast();
    return lines;
}

// Replaces the text by the given lines. When they continue the lines last set, only the lines gone
// from the top and those new at the bottom are edited; otherwise the text is set whole.
void TMemo::setLines(const QStringList& lines)
{
    QTextDocument* doc = document();
    // How many of the lines last set go from the top, so that the rest
    // begin the new lines; -1 when the new lines do not continue the old.
    qsizetype dropped = -1;
    // The remembered lines describe the text only while the document is the same object at the
    // same revision; typing or setText in between raises the revision and leads to setting it
    // whole.
    if (doc == setDocument_ && doc->revision() == setRevision_ && !setLines_.isEmpty() && !lines.isEmpty()) {
        const qsizetype old = setLines_.size();
        // Looks for the smallest k at which the old lines from k on begin the new ones, so that
        // the most lines stay. Old a, b, c and new b, c, d: k = 0 fails, k = 1 matches b, c, and
        // dropped is 1. Starting at old minus new size keeps the compared tail no longer than the
        // new list, which std::equal would otherwise read past.
        for (qsizetype k = std::max<qsizetype>(0, old - lines.size()); k < old && dropped < 0; ++k)
            if (std::equal(setLines_.begin() + k, setLines_.end(), lines.begin()))
                dropped = k;
        // The same lines again: set whole, so that the change is still reported.
        if (dropped == 0 && old == lines.size())
            dropped = -1;
    }
    if (dropped < 0) {
        // Every line ends with a break, as the platform's text of a list does.
        setPlainText(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    } else {
        // The same text, the same state as setting it whole: one change
        // reported, no undo kept, the cursor and the view at the top.
        const bool undo = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        QTextCursor edit(doc);
        // Removal and insertion share one edit block, so that OnChange does not run in between on
        // a half-edited text.
        edit.beginEditBlock();
        if (dropped > 0) {
            // From the top, moving on by dropped blocks selects those lines with their breaks: one
            // block of "a\nb\nc\n" leaves "b\nc\n".
            edit.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, static_cast<int>(dropped));
            edit.removeSelectedText();
        }
        // In the example 3 - 1 = 2 lines are kept and lines.mid(2) is d. The text already ends
        // with a break, so "d\n" added at the end starts a line of its own. When the new list is
        // just the old tail, nothing is added.
        const qsizetype kept = setLines_.size() - dropped;
        if (kept < lines.size()) {
            edit.movePosition(QTextCursor::End);
            edit.insertText(lines.mid(kept).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        }
        edit.endEditBlock();
        doc->setUndoRedoEnabled(undo);
        doc->setModified(false);
        setTextCursor(QTextCursor(doc));
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    // Recorded after either path, with the revision read last, so that the edits made here do not
    // count as a foreign change next time.
    setLines_ = lines;
    setDocument_ = doc;
    setRevision_ = doc->revision();
}

// ---- TCheckBox

TCheckBox::TCheckBox(QWidget* parent) : VclControl<QCheckBox>(parent)
{
    // Qt emits clicked for a click but not for setChecked, so this connection and the call in
    // setChecked do not report the same change twice.
    connect(this, &QCheckBox::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : TCheckBox(parent)
{
    setText(caption);
}

void TCheckBox::setChecked(bool checked)
{
    if (checked == isChecked())
        return;
    QCheckBox::setChecked(checked);
    if (OnClick)
        OnClick(this);
}

// ---- TRadioButton

TRadioButton::TRadioButton(QWidget* parent) : VclControl<QRadioButton>(parent)
{
    connect(this, &QRadioButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

TRadioButton::TRadioButton(const QString& caption, QWidget* parent) : TRadioButton(parent)
{
    setText(caption);
}

// Clearing a button runs no handler, and a button that goes off because another came on emits no
// clicked; one choice thus runs one OnClick.
void TRadioButton::setChecked(bool checked)
{
    if (checked == isChecked())
        return;
    QRadioButton::setChecked(checked);
    if (checked && OnClick)
        OnClick(this);
}

// ---- TGroupBox

TGroupBox::TGroupBox(QWidget* parent) : VclControl<QGroupBox>(parent) {}

TGroupBox::TGroupBox(const QString& caption, QWidget* parent) : TGroupBox(parent)
{
    setTitle(caption);
}

void TGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGroupBox(painter);
}

// The frame's top edge runs through the middle of the caption: with a font height of 16 it lies at
// y = 7. The order matters: background, frame, then the caption over it.
void TGroupBox::paintGroupBox(QPainter& painter)
{
    const QFontMetrics fm(font());
    const int th = fm.height();
    QRect frame = rect();
    frame.setTop(th / 2 - 1);
    if (autoFillBackground())
        painter.fillRect(rect(), ColorToQColor(Color()));
    // Etched frame: a shadow line with a highlight line one pixel inside.
    painter.setPen(ColorToQColor(clBtnShadow));
    // drawRect paints one pixel beyond the rectangle's width and height. In a box 100 wide the
    // shadow covers columns 0 to 98 and the highlight 1 to 99, so both stay inside.
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    painter.setPen(ColorToQColor(clBtnHighlight));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    const QString caption = title();
    if (!caption.isEmpty()) {
        const QRect cap(8, 0, fm.horizontalAdvance(caption), th);
        // Blanks the stretch of frame behind the caption, which would otherwise be struck through.
        painter.fillRect(cap, palette().color(QPalette::Window));
        painter.setPen(isEnabled() ? ColorToQColor(FontColor()) : ColorToQColor(clGrayText));
        painter.setFont(font());
        painter.drawText(cap, Qt::AlignLeft | Qt::AlignTop, caption);
    }
}

// ---- TComboBox

TComboBox::TComboBox(QWidget* parent) : VclControl<QComboBox>(parent)
{
    // The box is not visible yet, so this only marks the edit field as pending.
    setStyle(TComboBoxStyle::csDropDown);
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    // Qt reports edit texts set by the program here too. The flag covers the setters below that
    // raise it, and the focus test leaves out changes made while the operator is not in the field.
    // QComboBox::lineEdit() is asked directly so that looking does not make the field.
    connect(this, &QComboBox::editTextChanged, this, [this] {
        QLineEdit* edit = QComboBox::lineEdit();
        if (!settingByProgram_ && OnChange && edit && edit->hasFocus())
            OnChange(this);
    });
}

void TComboBox::setEditable(bool editable)
{
    // isEditable() counts a pending field as editable, so asking again changes nothing.
    if (editable == isEditable())
        return;
    if (editable && !isVisible()) {
        editPending_ = true;
        return;
    }
    // Also withdraws a pending field when the box is made a plain list before it was shown.
    editPending_ = false;
    if (editable)
        buildEditField();
    else
        QComboBox::setEditable(false);
}

// Qt discards the edit field when the box stops being editable, so each new one needs the kept
// handlers connected again.
void TComboBox::buildEditField()
{
    QComboBox::setEditable(true);
    for (const auto& handler : editingFinished_)
        connect(QComboBox::lineEdit(), &QLineEdit::editingFinished, this, handler);
}

void TComboBox::makeEditField() const
{
    if (!editPending_)
        return;
    auto* self = const_cast<TComboBox*>(this);
    // The new field shows the current item's text, which the box already
    // showed: nothing changes that its signals should report.
    const QSignalBlocker block(self);
    // Cleared before building, so that a nested call returns at once.
    editPending_ = false;
    self->buildEditField();
}

QLineEdit* TComboBox::lineEdit() const
{
    makeEditField();
    return QComboBox::lineEdit();
}

// Qt ignores an edit text while there is no edit field, so a pending one is made first.
void TComboBox::setEditText(const QString& text)
{
    makeEditField();
    QComboBox::setEditText(text);
}

// Without the field Qt would treat the box as a plain list and look for a matching item instead of
// taking the text.
void TComboBox::setCurrentText(const QString& text)
{
    makeEditField();
    QComboBox::setCurrentText(text);
}

// Adds a handler beside earlier ones. It is connected to the field if one exists and kept for
// fields made later.
void TComboBox::OnEditingFinished(std::function<void()> handler)
{
    if (QLineEdit* edit = QComboBox::lineEdit())
        connect(edit, &QLineEdit::editingFinished, this, handler);
    editingFinished_.push_back(std::move(handler));
}

// The field is made before the base class handles the event, so that the first key or click
// already meets it.
bool TComboBox::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::FocusIn:
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        makeEditField();
        break;
    default:
        break;
    }
    return VclControl<QComboBox>::event(e);
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TComboBox::setItems(const QStringList& items)
{
    settingByProgram_ = true;
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    // Adding to an empty box makes Qt select the first item; this leaves none chosen.
    setCurrentIndex(-1);
    settingByProgram_ = false;
}

void TComboBox::setItemIndex(int index)
{
    settingByProgram_ = true;
    // An index past the end clears the choice: with three items, 2 takes the last and 3 gives -1.
    setCurrentIndex(index < count() ? index : -1);
    settingByProgram_ = false;
}

// Chooses the first item that equals the text, case included; failing that, an editable box takes
// it as edit text and a plain list keeps its present choice.
void TComboBox::setText(const QString& text)
{
    settingByProgram_ = true;
    const int i = findText(text);
    if (i >= 0)
        setCurrentIndex(i);
    else if (isEditable())
        setEditText(text);
    settingByProgram_ = false;
}

TComboBoxStyle TComboBox::Style() const
{
    return isEditable() ? TComboBoxStyle::csDropDown : TComboBoxStyle::csDropDownList;
}

void TComboBox::setStyle(TComboBoxStyle style)
{
    setEditable(style == TComboBoxStyle::csDropDown);
}

// ---- TScrollBar

TScrollBar::TScrollBar(QWidget* parent, Qt::Orientation orientation) : VclControl<QScrollBar>(orientation, parent)
{
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QAbstractSlider::actionTriggered, this, &TScrollBar::action);
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TScrollBar::setPosition(int v)
{
    setValue(std::clamp(v, minimum(), maximum()));
}

// Moves first, so OnScroll sees the bar already at pos, then compares again because the handler
// may have written to it. With the range 0 to 100, position 130 becomes 100; if the handler writes
// 40, the bar goes on to 40. pos also wins over a move the handler made on the bar itself.
void TScrollBar::Scroll(TScrollCode code, int position)
{
    int pos = std::clamp(position, minimum(), maximum());
    setValue(pos);
    if (OnScroll) {
        OnScroll(this, code, pos);
        if (pos != value())
            setPosition(pos);
    }
}

// Translates Qt's action into a scroll code while Qt is still handling it. Qt afterwards sets the
// value to the slider position, which Scroll has by then brought to the position kept, so a
// handler's change survives.
void TScrollBar::action(int act)
{
    TScrollCode code = TScrollCode::scTrack;
    switch (act) {
    case SliderSingleStepAdd: code = TScrollCode::scLineDown; break;
    case SliderSingleStepSub: code = TScrollCode::scLineUp; break;
    case SliderPageStepAdd: code = TScrollCode::scPageDown; break;
    case SliderPageStepSub: code = TScrollCode::scPageUp; break;
    case SliderToMinimum: code = TScrollCode::scTop; break;
    case SliderToMaximum: code = TScrollCode::scBottom; break;
    case SliderMove: code = TScrollCode::scTrack; break;
    // Other actions neither run OnScroll nor open a scroll that a release would have to end.
    default: return;
    }
    scrolling_ = true;
    // The slider has been told where it goes but not moved yet; the event
    // runs with it standing there.
    Scroll(code, sliderPosition());
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the base class runs, which lets go of the thumb.
    const bool dragged = isSliderDown();
    QScrollBar::mouseReleaseEvent(event);
    // A drag ends with scPosition and then scEndScroll; an arrow or page click with scEndScroll
    // alone. A thumb pressed and released without moving gives scPosition only, as no action set
    // scrolling_.
    if (dragged)
        Scroll(TScrollCode::scPosition, value());
    if (scrolling_) {
        scrolling_ = false;
        Scroll(TScrollCode::scEndScroll, value());
    }
}

// Ends a scroll made by keys; there is no thumb to drop, hence no scPosition.
void TScrollBar::keyReleaseEvent(QKeyEvent* event)
{
    QScrollBar::keyReleaseEvent(event);
    if (scrolling_) {
        // Cleared before the handler runs, so that a further release does not report the end
        // twice.
        scrolling_ = false;
        Scroll(TScrollCode::scEndScroll, value());
    }
}
