#pragma once
// A progress gauge drawn by itself: text, horizontal or vertical bar, pie or
// needle, with an inverted percentage text and optional quarter ticks.

#include <QImage>

#include "platform/vcl/Controls.h"

enum class TKYRGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
enum class TBorderStyle { bsNone, bsSingle };

class TKYRGauge : public VclControl<QWidget> {
    Q_OBJECT
public:
    explicit TKYRGauge(QWidget* parent = nullptr);

    [[nodiscard]] TKYRGaugeKind Kind() const { return kind_; }
    void setKind(TKYRGaugeKind kind);
    [[nodiscard]] bool ShowText() const { return showText_; }
    void setShowText(bool on);
    [[nodiscard]] bool ShowGrid() const { return showGrid_; }
    void setShowGrid(bool on);
    [[nodiscard]] TBorderStyle BorderStyle() const { return borderStyle_; }
    void setBorderStyle(TBorderStyle style);
    [[nodiscard]] TColor ForeColor() const { return foreColor_; }
    void setForeColor(TColor color);
    [[nodiscard]] TColor BackColor() const { return backColor_; }
    void setBackColor(TColor color);
    [[nodiscard]] int MinValue() const { return minValue_; }
    // Raises EInvalidOperation when the value would pass MaxValue.
    void setMinValue(int value);
    [[nodiscard]] int MaxValue() const { return maxValue_; }
    // Raises EInvalidOperation when the value would fall below MinValue.
    void setMaxValue(int value);
    [[nodiscard]] int FontSize() const { return fontSize_; }
    void setFontSize(int size);
    [[nodiscard]] int Progress() const { return progress_; }
    // Kept within MinValue..MaxValue.
    void setProgress(int value);
    void AddProgress(int delta) { setProgress(progress_ + delta); }

    // The shown percentage, truncated; 0 for an empty range.
    [[nodiscard]] int PercentDone() const;
    // The gauge as it is painted.
    [[nodiscard]] QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TKYRGaugeKind kind_ = TKYRGaugeKind::gkHorizontalBar;
    bool showText_ = true;
    bool showGrid_ = true;
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    TColor foreColor_ = clBlack;
    TColor backColor_ = clWhite;
    int minValue_ = 0;
    int maxValue_ = 100;
    int fontSize_ = 0;
    int progress_ = 0;
};
