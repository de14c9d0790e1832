#pragma once
// The operator button used on nearly every window: a logging speed button
// that paints its caption in relief (lit green while down, grey while
// disabled) and can blink while the long operation it started is running.

#include "foundation/controls/KYRSpeedButton.h"

class TTimer;

class TKyrBtn : public TKYRSpeedButton {
    Q_OBJECT
public:
    explicit TKyrBtn(QWidget* owner = nullptr);
    ~TKyrBtn() override;

    // Starts the busy blink of a down, visible button that is not blinking yet.
    void StartBlink();
    void StopBlink();

    [[nodiscard]] bool Blinking() const { return blinking_; }
    // On during the short dark phase of the blink.
    [[nodiscard]] bool BlinkPhase() const { return blinkPhase_; }
    [[nodiscard]] TTimer* BlinkTimer() const { return blinkTimer_; }
    // The timer's handler; public so that tests and windows can step it.
    void BlinkTick();

    // The shadow and text colours of the caption in the current state.
    [[nodiscard]] std::pair<TColor, TColor> CaptionColors() const;

protected:
    void Paint(QPainter& painter) override;

private:
    void endBlink();
    TTimer* blinkTimer_ = nullptr;
    bool blinking_ = false;
    bool blinkPhase_ = false;
};
