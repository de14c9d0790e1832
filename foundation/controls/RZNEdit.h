#pragma once
// Edits that check every keystroke, paste, cut and delete against the text
// that would result, so that the edit only ever holds a number in progress,
// and clamp the value to a range with a warning colour.

#include "platform/vcl/StdCtrls.h"

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TCommonEdit : public TEdit {
    Q_OBJECT
public:
    explicit TCommonEdit(QWidget* parent = nullptr);

    [[nodiscard]] QString FormatString() const { return formatString_; }
    void setFormatString(const QString& format);
    [[nodiscard]] bool Validate() const { return validate_; }
    void setValidate(bool on);
    [[nodiscard]] TAlignment Alignment() const { return alignment_; }
    void setAlignment(TAlignment alignment);
    [[nodiscard]] TColor ColorNormal() const { return colorNormal_; }
    void setColorNormal(TColor c) { colorNormal_ = c; }
    [[nodiscard]] TColor ColorWarning() const { return colorWarning_; }
    void setColorWarning(TColor c) { colorWarning_ = c; }
    [[nodiscard]] bool AutoSelect() const { return autoSelect_; }
    void setAutoSelect(bool on) { autoSelect_ = on; }
    // Typed letters become capitals.
    [[nodiscard]] bool UpperCase() const { return upperCase_; }
    void setUpperCase(bool on) { upperCase_ = on; }

    TNotifyEvent OnOverflow;
    TNotifyEvent OnUnderflow;

    // Whether a typed character may go in: builds the candidate text and asks IsValidText.
    [[nodiscard]] virtual bool IsValidKey(QChar key);
    // 0: a character to insert, 1: an editing key (backspace), 2: refused.
    [[nodiscard]] virtual int GetCharKind(QChar c) const;
    // Rewrites the shown text from the value.
    virtual void FormatText() {}
    // Whether the candidate text is acceptable.
    [[nodiscard]] virtual bool IsValidText() const { return true; }

    // The text the edit would hold after the pending key.
    [[nodiscard]] QString Candidate() const { return candidate_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QString candidate_;

    // The value the edit shows: with Validate on, held to [min, max], shown
    // in the warning colour and reported through OnUnderflow/OnOverflow.
    template <class T>
    [[nodiscard]] T LimitForDisplay(T v, T min, T max)
    {
        SetFontColor(this, ColorNormal());
        if (!Validate())
            return v;
        if (v < min) {
            SetFontColor(this, ColorWarning());
            if (OnUnderflow)
                OnUnderflow(this);
            return min;
        }
        if (v > max) {
            SetFontColor(this, ColorWarning());
            if (OnOverflow)
                OnOverflow(this);
            return max;
        }
        return v;
    }

private:
    [[nodiscard]] bool candidateOk(const QString& candidate);
    void paste();
    void cut();
    QString formatString_;
    bool validate_ = false;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TColor colorNormal_ = clBlack;
    TColor colorWarning_ = clRed;
    bool autoSelect_ = true;
    bool upperCase_ = false;
    bool mouseHeld_ = false;
};

class TRealEdit : public TCommonEdit {
    Q_OBJECT
public:
    explicit TRealEdit(QWidget* parent = nullptr);

    [[nodiscard]] double MinValue() const { return minValue_; }
    void setMinValue(double v) { minValue_ = v; }
    [[nodiscard]] double MaxValue() const { return maxValue_; }
    void setMaxValue(double v) { maxValue_ = v; }
    // 0 for an empty text, MinValue for a text that is not a number.
    [[nodiscard]] double Value() const;
    void setValue(double v);

    int GetCharKind(QChar c) const override;
    void FormatText() override;
    bool IsValidText() const override;

private:
    double minValue_ = 0;
    double maxValue_ = 0;
};

class TIntegerEdit : public TCommonEdit {
    Q_OBJECT
public:
    explicit TIntegerEdit(QWidget* parent = nullptr);

    [[nodiscard]] int MinValue() const { return minValue_; }
    void setMinValue(int v) { minValue_ = v; }
    [[nodiscard]] int MaxValue() const { return maxValue_; }
    void setMaxValue(int v) { maxValue_ = v; }
    // 0 for an empty text, MinValue for a text that is not a number.
    [[nodiscard]] int Value() const;
    void setValue(int v);

    int GetCharKind(QChar c) const override;
    void FormatText() override;
    bool IsValidText() const override;

private:
    int minValue_ = 0;
    int maxValue_ = 0;
};
