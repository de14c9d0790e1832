#pragma once
// A pressure or power reading in scientific notation: the mantissa followed
// by "x10", a raised exponent and the unit ("5.1x10" "-5" "Pa"), or "*****"
// when there is no valid reading.

#include "platform/vcl/StdCtrls.h"

class TPowerLabel : public TLabel {
    Q_OBJECT
public:
    explicit TPowerLabel(QWidget* parent = nullptr);

    [[nodiscard]] TColor BorderColor() const { return borderColor_; }
    void setBorderColor(TColor color);
    [[nodiscard]] int BorderWidth() const { return borderWidth_; }
    void setBorderWidth(int width);
    [[nodiscard]] TPenStyle Borderpenstyle() const { return borderPenStyle_; }
    void setBorderpenstyle(TPenStyle style);
    [[nodiscard]] bool ShowBorder() const { return showBorder_; }
    void setShowBorder(bool on);
    [[nodiscard]] bool WakuDef() const { return wakuDef_; }
    void setWakuDef(bool on);
    [[nodiscard]] double VacData() const { return vacData_; }
    void setVacData(double value);
    [[nodiscard]] QString UnitTitle() const { return unitTitle_; }
    void setUnitTitle(const QString& unit);
    [[nodiscard]] QString UnitForm() const { return unitForm_; }
    void setUnitForm(const QString& format);
    [[nodiscard]] bool PermitMinus() const { return permitMinus_; }
    void setPermitMinus(bool on);

    // What the reading shows: mantissa with "x10", exponent and unit, or
    // "*****" alone as the mantissa when there is no reading.
    struct Reading {
        QString mantissa;
        QString exponent;
        QString unit;
        bool valid = false;
    };
    [[nodiscard]] Reading CurrentReading() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    // The size the drawn reading needs (width from the last text, height from the font).
    [[nodiscard]] QSize readingSize() const;
    TColor borderColor_ = clBlack;
    int borderWidth_ = 1;
    TPenStyle borderPenStyle_ = TPenStyle::psSolid;
    bool showBorder_ = true;
    bool wakuDef_ = true;
    double vacData_ = 5.1e-5;
    QString unitTitle_ = QStringLiteral("Pa");
    QString unitForm_ = QStringLiteral("%3.1e");
    bool permitMinus_ = false;
};
