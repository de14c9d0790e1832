#pragma once
// "ACB Target": the target intensities of the automatic contrast and
// brightness, per beam, as percentages. The targets (0..255, index 0 the ion
// beam, 1 the electron beam) live with the screen manager.

#include <cstdint>

#include "platform/vcl/Forms.h"

class TButton;
class TLabel;
class TRealEdit;

class TFormACBTaget : public TForm
{
    Q_OBJECT
public:
    explicit TFormACBTaget(QWidget* parent = nullptr);

    TLabel* Label_FIB;
    TLabel* Label_EB;
    TRealEdit* AcbTargetFIB;
    TRealEdit* AcbTargetEB;
    TButton* BtnOK;
    TButton* BtnApply;
    TButton* BtnCancel;

    // The targets as they were at the show or the last Apply.
    int32_t KeptFib = 0;
    int32_t KeptEb = 0;

    // Shows the window and gives the FIB box the focus.
    void ShowAndFocus();

    void FormShow(QObject* Sender) override;
    void BtnApplyClick(QObject* Sender);
    void BtnOKClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);

    [[nodiscard]] static double TargetToPercent(int32_t target);
    [[nodiscard]] static int32_t PercentToTarget(double percent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] static bool monitoringSem();
};

extern TFormACBTaget* FormACBTaget;
