#pragma once
// A status lamp: a coloured box with a fixed word (" OFF", " ON", " GOOD",
// " WARNING", " ERROR", ...) or, for the plain colour states, the caption the
// window gave it.

#include "platform/vcl/StdCtrls.h"

enum class TKYRStatus {
    ssOff, ssOn, ssGood, ssWarning, ssError, ssCond, ssFlash, ssDown, ssStart, ssEvac, ssVent,
    ssRED, ssBLUE, ssYELLOW, ssGREEN
};

struct StatusLook {
    TColor color;
    QString caption;  // empty: the caption stays as the window set it
    TColor fontColor;
};
[[nodiscard]] StatusLook StatusLookOf(TKYRStatus state);

class TKYRStatusLabel : public TLabel {
    Q_OBJECT
public:
    explicit TKYRStatusLabel(QWidget* parent = nullptr);

    [[nodiscard]] TKYRStatus State() const { return state_; }
    void setState(TKYRStatus state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TKYRStatus state_ = TKYRStatus::ssOff;
};
