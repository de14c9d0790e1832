#pragma once
// "Auto Die Shift Execution": runs the auto execution window's list again and
// again, moving the selected sub-dies of every wafer one index on between
// passes, optionally saving the review images of each pass to the image
// index. The pass number names the saved images.

#include "platform/vcl/Forms.h"

class TCheckBox;
class TEdit;
class TKyrBtn;
class TLabel;
class TUpDown;

class TFormAutoShiftDieNumber : public TForm
{
    Q_OBJECT
public:
    explicit TFormAutoShiftDieNumber(QWidget* parent = nullptr);
    ~TFormAutoShiftDieNumber() override;

    TLabel* LabelShiftNumber;
    TEdit* EditShiftNumber;
    TUpDown* UpDownShiftNumber;
    TCheckBox* CheckBoxSaveImage;
    TKyrBtn* KyrBtnStartAutoDieShiftExecution;
    TLabel* LabelStatus;

    bool StopRequested = false;
    int CurrentShiftNo = 1;

    void FormShow(QObject* Sender) override;
    void KyrBtnStartAutoDieShiftExecutionClick(QObject* Sender);

    // True while the passes run (the auto execution window asks).
    [[nodiscard]] bool Running() const;

private:
    void runPasses();
    bool running_ = false;
};

extern TFormAutoShiftDieNumber* FormAutoShiftDieNumber;
