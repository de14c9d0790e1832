#pragma once
// A composite control designed as an ordinary window and used as a panel: the
// panel adopts the window's controls and owns the window from then on.

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

class TCompoundForm : public TForm {
    Q_OBJECT
public:
    explicit TCompoundForm(QWidget* parent = nullptr);

    void SetDesignMode(bool designing) { designing_ = designing; }
    [[nodiscard]] bool DesignMode() const { return designing_; }

private:
    bool designing_ = false;
};

class TCompoundPanel : public TPanel {
    Q_OBJECT
public:
    explicit TCompoundPanel(QWidget* parent = nullptr);
    // Runs the adopted window's close handler with the panel as sender, then frees the window.
    ~TCompoundPanel() override;

    // Takes the window: the panel takes its size, drops its caption and moves
    // every control placed directly on the window into itself, at the same place.
    void SetForm(TForm* form);
    [[nodiscard]] TForm* Form() const { return form_; }

private:
    TForm* form_ = nullptr;
};
