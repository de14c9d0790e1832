/*
 * Gives any Qt widget the platform's tag, caption and state queries. Tags, and captions of widgets
 * with no text of their own, live in dynamic properties on the object and go with it. GetCaption
 * and SetCaption test the widget types in the same order, so that one reads what the other wrote.
 */
#include "platform/vcl/Controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include "platform/base/Dialogs.h"

namespace {
constexpr const char* kTagProperty = "vclTag";
constexpr const char* kCaptionProperty = "Caption";
}  // namespace

TMouseButton ToMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    // Extra buttons, such as back and forward, count as left.
    default: return TMouseButton::mbLeft;
    }
}

QString OutOfRangeMessage(long long low, long long high)
{
    return QStringLiteral("Value must be between %1 and %2").arg(low).arg(high);
}

void HandleException(const std::exception& error)
{
    QString text;
    if (auto* e = dynamic_cast<const EInvalidOperation*>(&error))
        text = e->text;
    else
        text = QString::fromStdString(error.what());
    MessageBox(text, QApplication::applicationName(), MB_OK | MB_ICONERROR);
}

std::intptr_t GetTag(const QObject* object)
{
    // An object never tagged has no such property; the invalid QVariant converts to 0.
    return static_cast<std::intptr_t>(object->property(kTagProperty).toLongLong());
}

void SetTag(QObject* object, std::intptr_t tag)
{
    object->setProperty(kTagProperty, QVariant::fromValue<qlonglong>(tag));
}

QString GetCaption(const QWidget* widget)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(widget))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(widget))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(widget))
        return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(widget))
        return e->text();
    // Tested after the types above, so a label shown as its own window answers with its text, not
    // its title.
    if (widget->isWindow())
        return widget->windowTitle();
    return widget->property(kCaptionProperty).toString();
}

void SetCaption(QWidget* widget, const QString& caption)
{
    // A caption set to what the control already shows changes nothing: the
    // control is neither sized nor painted again (a monitor pass sets many
    // labels twice a second, most of them to the text they show).
    if (GetCaption(widget) == caption)
        return;
    if (auto* b = qobject_cast<QAbstractButton*>(widget))
        b->setText(caption);
    else if (auto* l = qobject_cast<QLabel*>(widget))
        l->setText(caption);
    else if (auto* g = qobject_cast<QGroupBox*>(widget))
        g->setTitle(caption);
    else if (auto* e = qobject_cast<QLineEdit*>(widget))
        e->setText(caption);
    else if (widget->isWindow())
        widget->setWindowTitle(caption);
    else
        widget->setProperty(kCaptionProperty, caption);
    // CaptionAware is no QObject, hence dynamic_cast; the new text is already stored when
    // CaptionChanged runs.
    if (auto* aware = dynamic_cast<CaptionAware*>(widget))
        aware->CaptionChanged();
    widget->update();
}

bool IsVclVisible(const QWidget* widget)
{
    if (widget->isWindow() || !widget->parentWidget())
        return widget->isVisible();
    // True for a child not hidden itself, even while its parent is hidden.
    return widget->isVisibleTo(widget->parentWidget());
}

bool IsVclEnabled(const QWidget* widget)
{
    // Qt sets this attribute on an explicit setEnabled(false), not on children disabled through
    // their parent, which therefore still count as enabled.
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}
