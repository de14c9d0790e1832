#pragma once
// What every control of the platform has and the program's windows rely
// on: Tag, Caption, Enabled, Visible, bounds, colours and the notification
// event type. The free functions work on any widget; VclControl<Base> gives a
// Qt widget class the same members under the platform's names.

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>

#include <QString>
#include <QWidget>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Graphics.h"

class QObject;

// The platform's TNotifyEvent: a handler that is told who sent it.
using TNotifyEvent = std::function<void(QObject* Sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
[[nodiscard]] TMouseButton ToMouseButton(Qt::MouseButton button);

// The message of the platform's out-of-range error.
[[nodiscard]] QString OutOfRangeMessage(long long low, long long high);

// What the platform's application does with an exception that leaves an
// event handler: shows its message in an error box and carries on.
void HandleException(const std::exception& error);

// Tag: a free integer every control carries for its window's own use.
[[nodiscard]] std::intptr_t GetTag(const QObject* object);
void SetTag(QObject* object, std::intptr_t tag);

// A control that reacts when its caption is set through SetCaption (a label
// that sizes itself to its text, a panel that repaints it).
class CaptionAware {
public:
    virtual ~CaptionAware() = default;
    virtual void CaptionChanged() = 0;
};

// Caption: the button text, label text, group title, edit text or window
// title, whichever the widget shows.
[[nodiscard]] QString GetCaption(const QWidget* widget);
void SetCaption(QWidget* widget, const QString& caption);

// The platform's Visible and Enabled are the control's own flags, not
// whether an ancestor happens to be hidden or disabled.
[[nodiscard]] bool IsVclVisible(const QWidget* widget);
[[nodiscard]] bool IsVclEnabled(const QWidget* widget);

template <class Base>
class VclControl : public Base {
public:
    using Base::Base;

    [[nodiscard]] std::intptr_t Tag() const { return GetTag(this); }
    void setTag(std::intptr_t tag) { SetTag(this, tag); }
    [[nodiscard]] QString Caption() const { return GetCaption(this); }
    void setCaption(const QString& caption) { SetCaption(this, caption); }
    [[nodiscard]] bool Enabled() const { return IsVclEnabled(this); }
    [[nodiscard]] bool Visible() const { return IsVclVisible(this); }
    [[nodiscard]] QString Name() const { return this->objectName(); }

    [[nodiscard]] int Left() const { return this->x(); }
    [[nodiscard]] int Top() const { return this->y(); }
    [[nodiscard]] int Width() const { return this->width(); }
    [[nodiscard]] int Height() const { return this->height(); }
    void setLeft(int v) { this->move(v, this->y()); }
    void setTop(int v) { this->move(this->x(), v); }
    void setWidth(int v) { this->resize(v, this->height()); }
    void setHeight(int v) { this->resize(this->width(), v); }
    void setBounds(int left, int top, int width, int height) { this->setGeometry(left, top, width, height); }

    [[nodiscard]] TColor Color() const { return ControlColor(this); }
    void setColor(TColor color) { SetControlColor(this, color); }
    [[nodiscard]] TColor FontColor() const { return ::FontColor(this); }
    void setFontColor(TColor color) { SetFontColor(this, color); }
};
