#pragma once
// The operator's speed button: fixed size presets, and every mouse press on
// it (any mouse button) adds one line to the operation log naming the
// button's caption, its component name and its window.

#include "platform/vcl/Buttons.h"

enum class TKYRButtonHeight { H40, H60, H80 };
enum class TKYRButtonWidth { W40, W60, W80, W120, W160, W240 };

[[nodiscard]] int ButtonHeightPixels(TKYRButtonHeight h);
[[nodiscard]] int ButtonWidthPixels(TKYRButtonWidth w);

// The log line of a press, after the date and time.
[[nodiscard]] QString ClickLogText(const QString& caption, const QString& buttonName, const QString& formName);

class TKYRSpeedButton : public TSpeedButton {
    Q_OBJECT
public:
    explicit TKYRSpeedButton(QWidget* owner = nullptr);

    [[nodiscard]] TKYRButtonHeight ButtonHeight() const { return buttonHeight_; }
    void setButtonHeight(TKYRButtonHeight h);
    [[nodiscard]] TKYRButtonWidth ButtonWidth() const { return buttonWidth_; }
    void setButtonWidth(TKYRButtonWidth w);

    // The window whose name the log line carries: the nearest window the
    // button sits on.
    [[nodiscard]] QString OwnerName() const;

protected:
    void MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

private:
    TKYRButtonHeight buttonHeight_ = TKYRButtonHeight::H40;
    TKYRButtonWidth buttonWidth_ = TKYRButtonWidth::W40;
};
