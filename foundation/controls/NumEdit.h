#pragma once
// An edit for one floating value: typing is limited to the characters of a
// number, the value is shown with NumFormat, and leaving the edit with a text
// that is not a number (or, range check on, lies outside MinValue to
// MaxValue) restores the earlier text and raises one message naming the
// field, the text and the range. Nothing is ever replaced by a limit.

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
    // The name the operator knows the edit by ("Depth (um)"), used in the
    // refusal. Typing keeps 'e' and '+', so that "1e308" is checked as typed
    // rather than read as 1308.
    [[nodiscard]] QString FieldCaption() const { return fieldCaption_; }
    void setFieldCaption(const QString& caption) { fieldCaption_ = caption; }
    // The name a refusal gives: the field caption when set, else the text of
    // the label that has the edit as its buddy, else the caption placed just
    // left of it on its row, else the object name without "NumEdit".
    [[nodiscard]] QString FieldName() const;

    // What leaving a modified edit does; raises EDBEditError naming the
    // field, the text and the range for a text it does not take.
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
