/*
 * Turns size presets into pixel sizes and writes an operation log line for each mouse press. A
 * press runs through MouseDown, which collects the caption, the object name and the name found by
 * OwnerName, has ClickLogText join them, and appends the result to the log. The setters store a
 * preset before resizing and skip one already held.
 */
#include "foundation/controls/KYRSpeedButton.h"

#include "foundation/controls/OperationLog.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Forms.h"

int ButtonHeightPixels(TKYRButtonHeight h)
{
    switch (h) {
    case TKYRButtonHeight::H40: return 40;
    case TKYRButtonHeight::H60: return 60;
    case TKYRButtonHeight::H80: return 80;
    }
    return 40;
}

int ButtonWidthPixels(TKYRButtonWidth w)
{
    switch (w) {
    case TKYRButtonWidth::W40: return 40;
    case TKYRButtonWidth::W60: return 60;
    case TKYRButtonWidth::W80: return 80;
    case TKYRButtonWidth::W120: return 120;
    case TKYRButtonWidth::W160: return 160;
    case TKYRButtonWidth::W240: return 240;
    }
    return 40;
}

QString ClickLogText(const QString& caption, const QString& buttonName, const QString& formName)
{
    // An empty caption logs as ten asterisks: button B1 on form F gives "********** is Clicked.
    // --- B1 button in F form".
    return (caption.isEmpty() ? QStringLiteral("**********") : caption) + QStringLiteral(" is Clicked. ")
           + Format(QStringLiteral("--- %s button in %s form"), {buttonName, formName});
}

TKYRSpeedButton::TKYRSpeedButton(QWidget* owner) : TSpeedButton(owner)
{
    // The setters ignore the preset already held, so the default 40 by 40 size has to be applied
    // here.
    resize(ButtonWidthPixels(buttonWidth_), ButtonHeightPixels(buttonHeight_));
    update();
}

void TKYRSpeedButton::setButtonHeight(TKYRButtonHeight h)
{
    if (h == buttonHeight_)
        return;
    buttonHeight_ = h;
    setHeight(ButtonHeightPixels(h));
    update();
}

void TKYRSpeedButton::setButtonWidth(TKYRButtonWidth w)
{
    if (w == buttonWidth_)
        return;
    buttonWidth_ = w;
    setWidth(ButtonWidthPixels(w));
    update();
}

QString TKYRSpeedButton::OwnerName() const
{
    // The form owns the button even when a panel or group box is its parent.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // A TForm embedded in another window ends the walk too, so its name wins over the outer
        // window's.
        if (qobject_cast<TForm*>(w) || w->isWindow())
            return w->objectName();
    }
    return {};
}

void TKYRSpeedButton::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    TSpeedButton::MouseDown(button, shift, x, y);
    AppendOperationLog(ClickLogText(text(), objectName(), OwnerName()));
}
