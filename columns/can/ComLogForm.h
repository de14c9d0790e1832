#pragma once
// The "Communication Log" window: the trace of the CAN frames sent to and
// received from the A-type column. Disp lets lines reach the memo, Clear
// empties it, the Filter menu chooses which calls are traced, Edit > Font
// sets the memo's font. The memo keeps the newest lines only, and a label
// beside the buttons tells whether the column's driver is connected.

#include "platform/vcl/Forms.h"

class QAction;
class QFontDialog;
class QMenuBar;
class TLabel;
class TMemo;
class TPanel;
class TSpeedButton;

class TForm_ComLog : public TForm
{
    Q_OBJECT
public:
    explicit TForm_ComLog(QWidget* parent = nullptr);

    void FormShow(QObject* Sender) override;

    void SpeedButton_DispClick(QObject* Sender);
    void SpeedButton_ClearClick(QObject* Sender);
    void Menu_FontClick(QObject* Sender);
    void Menu_SendClick(QObject* Sender);
    void Menu_RecieveClick(QObject* Sender);
    void Menu_StatusClick(QObject* Sender);
    // Shows the driver's state beside the buttons.
    void RefreshConnection();

    QMenuBar* MainMenu_ComLog;
    QAction* Menu_Save;
    QAction* Menu_Font;
    QAction* Menu_Recieve;
    QAction* Menu_Send;
    QAction* Menu_Status;
    TPanel* ToolBar_ComLog;
    TSpeedButton* SpeedButton_Disp;
    TSpeedButton* SpeedButton_Clear;
    TLabel* Label_Connection;
    TMemo* Memo_ComLog;
    QFontDialog* FontDialog_ComLog;
};

extern TForm_ComLog* Form_ComLog;
