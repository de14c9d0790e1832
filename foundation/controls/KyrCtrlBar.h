#pragma once
// A set-point control: a name, a value display, a unit and two track bars,
// a coarse one (50 steps over the range) and a fine one (50 steps over five
// coarse steps). Detector pages ramp voltages with it.

#include <functional>

#include "foundation/controls/Compound.h"
#include "platform/vcl/ComCtrls.h"

class TEdit;
class TLabel;

class TKyrCtrlBarForm : public TCompoundForm {
    Q_OBJECT
public:
    explicit TKyrCtrlBarForm(QWidget* parent = nullptr);

    TLabel* FCtrlName;
    TLabel* FBar1Name;
    TLabel* FBar2Name;
    TEdit* FValueAreaInput;
    TTrackBar* FCtrlBar1;
    TTrackBar* FCtrlBar2;
    TLabel* FUnitName;
    TLabel* FValueArea;

    double DMin = 0;
    double DMax = 0;
    std::function<void(double)> OnValueChange;
    bool ValueChangeSet = false;
    bool ShowMinus = false;

    // The shared change handler of both bars: reads the value back, shows it
    // and hands it to the value-change handler.
    void FCtrlBar1Change(QObject* Sender);

    // The value the bars stand for, limited to DMax.
    [[nodiscard]] double ReadValue() const;
    // Places the bars for a value; a value outside DMin..DMax is ignored.
    void SetValue(double v);
    void ShowValue();
    void PlaceValueArea();
    void PlaceBars();
};

class TKyrCtrlBar : public TCompoundPanel {
    Q_OBJECT
public:
    explicit TKyrCtrlBar(QWidget* parent = nullptr);

    [[nodiscard]] TKyrCtrlBarForm* CtrlBarForm() const { return form_; }

    [[nodiscard]] QString CtrlName() const;
    void setCtrlName(const QString& name);
    [[nodiscard]] QString UintName() const;
    void setUintName(const QString& name);
    [[nodiscard]] QString Bar1Name() const;
    void setBar1Name(const QString& name);
    [[nodiscard]] QString Bar2Name() const;
    void setBar2Name(const QString& name);
    [[nodiscard]] double DMin() const { return form_->DMin; }
    // Only below DMax; the value is kept when it lies in the new range.
    void setDMin(double v);
    [[nodiscard]] double DMax() const { return form_->DMax; }
    // Only above DMin; the value is kept when it lies in the new range.
    void setDMax(double v);
    [[nodiscard]] bool Bar2Disabled() const;
    void setBar2Disabled(bool disabled);
    [[nodiscard]] double Value() const { return form_->ReadValue(); }
    void setValue(double v) { form_->SetValue(v); }
    [[nodiscard]] bool ShowMinus() const { return form_->ShowMinus; }
    void setShowMinus(bool on);

    void SetOnValueChange(std::function<void(double)> handler);

private:
    TKyrCtrlBarForm* form_;
};
