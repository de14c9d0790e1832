#pragma once
// The standard controls with the platform's members: label, edit, memo,
// check box, group box and combo box.

#include <functional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "platform/vcl/Controls.h"

enum class TTextLayout { tlTop, tlCenter, tlBottom };

// A label. With AutoSize (the default) it takes the size of its text whenever
// the caption changes; unless Transparent it fills itself with its Color.
class TLabel : public VclControl<QLabel>, public CaptionAware {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    TLabel(const QString& caption, QWidget* parent);

    [[nodiscard]] bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    [[nodiscard]] bool Transparent() const { return transparent_; }
    void setTransparent(bool on);
    [[nodiscard]] TTextLayout Layout() const { return layout_; }
    void setLayout(TTextLayout layout);
    void setColor(TColor color);
    void CaptionChanged() override;

private:
    void applyAlignment();
    bool autoSize_ = true;
    bool transparent_ = false;
    TTextLayout layout_ = TTextLayout::tlTop;
};

// A one-line edit. OnChange follows every change of the text, typed or set;
// Modified is the platform's mark of a user edit.
class TEdit : public VclControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    [[nodiscard]] QString Text() const { return text(); }
    void setText(const QString& text);
    [[nodiscard]] bool ReadOnly() const { return isReadOnly(); }
    [[nodiscard]] bool Modified() const { return isModified(); }
    void setModified(bool on) { QLineEdit::setModified(on); }
    void SelectAll() { selectAll(); }

    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A multi-line text. Lines are the paragraphs of the text.
class TMemo : public VclControl<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    [[nodiscard]] QStringList Lines() const;
    void setLines(const QStringList& lines);
    [[nodiscard]] QString Text() const { return toPlainText(); }
    void setText(const QString& text) { setPlainText(text); }
    [[nodiscard]] bool ReadOnly() const { return isReadOnly(); }
    void Clear() { clear(); }

    TNotifyEvent OnChange;

private:
    // The lines last set and the text's revision just after: a log that
    // drops its oldest lines and adds new ones is edited in place rather
    // than laid out afresh whole, as long as nothing else changed the text.
    QStringList setLines_;
    const QTextDocument* setDocument_ = nullptr;
    int setRevision_ = -1;
};

// A check box whose Checked, set by the program as by the user, runs OnClick
// when it changes, as the platform's does.
class TCheckBox : public VclControl<QCheckBox> {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    TCheckBox(const QString& caption, QWidget* parent);

    [[nodiscard]] bool Checked() const { return isChecked(); }
    void setChecked(bool checked);

    TNotifyEvent OnClick;
};

// A radio button. Checked set by the program to true runs OnClick, as a
// click does (the platform's radio buttons do); the other buttons of
// the same parent go off.
class TRadioButton : public VclControl<QRadioButton> {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent = nullptr);
    TRadioButton(const QString& caption, QWidget* parent);

    [[nodiscard]] bool Checked() const { return isChecked(); }
    void setChecked(bool checked);

    TNotifyEvent OnClick;
};

// A group box drawn as the platform draws it: an etched frame with the
// caption at (8, 0) on the box's own colour.
class TGroupBox : public VclControl<QGroupBox> {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);
    TGroupBox(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The frame and caption as the platform's group box paints them.
    void paintGroupBox(QPainter& painter);
};

enum class TComboBoxStyle { csDropDown, csDropDownList };

// A combo box. ItemIndex set by the program does not run OnChange; a choice by
// the user does.
//
// An editable box makes its edit field, and with it the drop-down list Qt
// builds for it, when first needed: when it is shown, takes the focus, is
// clicked, wheeled or typed into, or its edit field or an edit text is asked
// for. Until then its text is always its current item's, as the edit field's
// would be, so nothing can tell the difference; windows that are never opened
// do not pay for them.
class TComboBox : public VclControl<QComboBox> {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

    [[nodiscard]] bool isEditable() const { return editPending_ || QComboBox::isEditable(); }
    void setEditable(bool editable);
    // The edit field of an editable box (made now if it is not yet), else null.
    [[nodiscard]] QLineEdit* lineEdit() const;
    void setEditText(const QString& text);
    void setCurrentText(const QString& text);
    // Runs when the operator leaves the edit field or presses Enter in it.
    void OnEditingFinished(std::function<void()> handler);

    [[nodiscard]] QStringList Items() const;
    void setItems(const QStringList& items);
    [[nodiscard]] int ItemIndex() const { return currentIndex(); }
    void setItemIndex(int index);
    [[nodiscard]] QString Text() const { return currentText(); }
    void setText(const QString& text);
    [[nodiscard]] TComboBoxStyle Style() const;
    void setStyle(TComboBoxStyle style);

    TNotifyEvent OnChange;

protected:
    bool event(QEvent* e) override;

private:
    void makeEditField() const;
    void buildEditField();

    bool settingByProgram_ = false;
    mutable bool editPending_ = false;
    std::vector<std::function<void()>> editingFinished_;
};

enum class TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

// A scroll bar with the platform's scroll events: every step the
// operator makes (arrow, page, each drag step, the drop of the thumb) runs
// OnScroll with its code and the new position, and the release of the mouse
// button ends the scroll with scEndScroll at the position reached. Position
// set by the program runs OnChange only.
class TScrollBar : public VclControl<QScrollBar> {
    Q_OBJECT
public:
    explicit TScrollBar(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

    [[nodiscard]] int Min() const { return minimum(); }
    void setMin(int v) { setMinimum(v); }
    [[nodiscard]] int Max() const { return maximum(); }
    void setMax(int v) { setMaximum(v); }
    [[nodiscard]] int Position() const { return value(); }
    // Limited to Min..Max, as the platform limits it.
    void setPosition(int v);
    [[nodiscard]] int LargeChange() const { return pageStep(); }
    void setLargeChange(int v) { setPageStep(v); }
    [[nodiscard]] int SmallChange() const { return singleStep(); }
    void setSmallChange(int v) { setSingleStep(v); }

    // Acts as the operator's scroll event: moves to the position (limited to
    // Min..Max) and runs OnScroll with the code; a position the handler
    // changes is the one kept.
    void Scroll(TScrollCode code, int position);

    std::function<void(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos)> OnScroll;
    TNotifyEvent OnChange;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void action(int action);
    bool scrolling_ = false;
};
