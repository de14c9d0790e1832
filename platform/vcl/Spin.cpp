#include "platform/vcl/Spin.h"

#include <algorithm>
#include <limits>

TSpinEdit::TSpinEdit(QWidget* parent)
    : VclControl<QSpinBox>(parent)
{
    applyRange();
    connect(this, &QSpinBox::valueChanged, this, [this](int) {
        if (OnChange)
            OnChange(this);
    });
}

void TSpinEdit::setMinValue(int v)
{
    minValue_ = v;
    applyRange();
}

void TSpinEdit::setMaxValue(int v)
{
    maxValue_ = v;
    applyRange();
}

void TSpinEdit::setValue(int v)
{
    if (minValue_ != maxValue_)
        v = std::clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    QSpinBox::setValue(v);
}

void TSpinEdit::applyRange()
{
    // Equal limits mean no limit in the platform; the arrows then still
    // step, so the box takes the whole integer range.
    if (minValue_ == maxValue_)
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    else
        setRange(std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
}
