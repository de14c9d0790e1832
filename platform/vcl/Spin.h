#pragma once
// The platform's spin edit: an integer edit with arrows between
// MinValue and MaxValue. The limits are kept as given (the platform lets
// MaxValue fall below MinValue); OnChange follows every change of Value, set
// by the program or by the operator.

#include <QSpinBox>

#include "platform/vcl/Controls.h"

class TSpinEdit : public VclControl<QSpinBox>
{
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    [[nodiscard]] int MinValue() const { return minValue_; }
    void setMinValue(int v);
    [[nodiscard]] int MaxValue() const { return maxValue_; }
    void setMaxValue(int v);
    [[nodiscard]] int Value() const { return value(); }
    // Bounded to the limits when they differ, as the platform does.
    void setValue(int v);

    TNotifyEvent OnChange;

private:
    void applyRange();
    int minValue_ = 0;
    int maxValue_ = 0;
};
