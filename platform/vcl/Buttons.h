#pragma once
// Buttons with the platform's behaviour: the speed button (grouped,
// latching, drawn by itself, never takes the focus) and the push button with a
// modal result.

#include <functional>

#include <QAbstractButton>
#include <QPushButton>

#include "platform/vcl/Controls.h"

class QPainter;

enum class TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

using TMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;

class QFontMetrics;

// How a button draws its caption: centred, and broken between words when it
// is wider than the button (a 60-pixel "Process View").
[[nodiscard]] int CaptionTextFlags(const QFontMetrics& metrics, const QString& caption, int buttonWidth);

// Speed buttons of one parent with the same GroupIndex (above 0) form a group
// of which at most one is Down; with AllowAllUp the Down one may also be
// released. GroupIndex 0 is a plain push button that never stays down.
class TSpeedButton : public VclControl<QAbstractButton> {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    [[nodiscard]] int GroupIndex() const { return groupIndex_; }
    void setGroupIndex(int index);
    [[nodiscard]] bool AllowAllUp() const { return allowAllUp_; }
    void setAllowAllUp(bool allow);
    // Hides QAbstractButton's pressed look: Down is the latched state.
    [[nodiscard]] bool Down() const { return down_; }
    void setDown(bool down);
    [[nodiscard]] bool Flat() const { return flat_; }
    void setFlat(bool flat);
    [[nodiscard]] TButtonState State() const;

    // Runs OnClick as a click on the button would (without changing Down).
    virtual void Click();

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    // The platform's mouse handling; derived buttons extend these.
    virtual void MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // Draws face and caption; derived buttons draw over it.
    virtual void Paint(QPainter& painter);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;

private:
    void updateExclusive();
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool down_ = false;
    bool flat_ = false;
    bool dragging_ = false;
    TButtonState state_ = TButtonState::bsUp;
};

// The push button. A ModalResult other than mrNone ends the modal window the
// button sits on with that result when it is clicked.
class TButton : public VclControl<QPushButton> {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    TButton(const QString& caption, QWidget* parent);

    [[nodiscard]] int ModalResult() const { return modalResult_; }
    void setModalResult(int result) { modalResult_ = result; }
    // Runs OnClick as a click would.
    void Click();

    TNotifyEvent OnClick;

private:
    int modalResult_ = 0;
};
