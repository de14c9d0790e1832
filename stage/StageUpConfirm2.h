#pragma once
// The "Confirmation" window shown before the stage goes above the Z warning
// height. Only a click on "O.K." lets the move go: Esc answers Cancel, and
// no other key confirms a move toward the column.

#include <cstdint>

#include "platform/vcl/Forms.h"

class TButton;
class TLabel;
class TPanel;

class TForm_StageUpConfirm2 : public TForm
{
    Q_OBJECT
public:
    explicit TForm_StageUpConfirm2(QWidget* parent = nullptr);

    TPanel* PanelMessage;
    TLabel* Label_Message;
    TButton* Button_UpOK;
    TButton* Button_UpCancel;
    // The target height in thousandths of a millimetre, set before showing.
    int32_t TargetZ = 0;

    // Writes the message from TargetZ and the present Z.
    void FormShow(QObject* Sender) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TForm_StageUpConfirm2* Form_StageUpConfirm2;
