#pragma once
// An edit for one floating value: typing is limited to digits, '-' and '.',
// the value is shown with NumFormat, and leaving the edit with a text that is
// not a number restores the earlier text and raises "Input Error".

#include <stdexcept>

#include "platform/base/Exceptions.h"
#include "platform/vcl/StdCtrls.h"

class TNumEdit : public TEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    [[nodiscard]] double MaxValue() const { return maxValue_; }
    void setMaxValue(double v) { maxValue_ = v; }
    [[nodiscard]] double MinValue() const { return minValue_; }
    void setMinValue(double v) { minValue_ = v; }
    [[nodiscard]] double DoubleValue() const { return doubleValue_; }
    void setDoubleValue(double v);
    [[nodiscard]] QString NumFormat() const { return numFormat_; }
    void setNumFormat(const QString& format);
    [[nodiscard]] bool RangeCheck() const { return rangeCheck_; }
    void setRangeCheck(bool on) { rangeCheck_ = on; }
    // The name the operator knows the edit by ("Depth (um)"). With one, a
    // text that is no number, or (range check on) a value outside MinValue
    // to MaxValue, is refused with one message naming it, the text and the
    // range: the earlier text comes back and the focus stays; nothing is
    // replaced by a limit. Typing keeps 'e' and '+', so that "1e308" is
    // checked as typed rather than read as 1308.
    [[nodiscard]] QString FieldCaption() const { return fieldCaption_; }
    void setFieldCaption(const QString& caption) { fieldCaption_ = caption; }

    // What leaving a modified edit does; raises EDBEditError ("Input Error")
    // for a text that is not a number.
    void ValidateEdit();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QString formatted(double v) const;
    void takeFocusBack();
    double maxValue_ = 0;
    double minValue_ = 0;
    double doubleValue_ = 0;
    QString numFormat_;
    bool rangeCheck_ = false;
    QString fieldCaption_;
    QString enteredText_;
};
