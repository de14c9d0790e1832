#pragma once
// The hardware-error window ("Error Message"): lists the text of every active
// hardware error, writes each to the operation log as an alarm when the set
// of active errors changes, beeps every 500 ms while any is listed and closes
// by itself when none is left. "CLOSE" asks the servers to clear the errors.

#include <array>
#include <memory>

#include "platform/vcl/Forms.h"

class TErrMsgDataBase;
class THardwareErrorLink;
class TKyrBtn;
class TKyrLabel;
class TMemo;
class TPanel;
class TTimer;

class TFormErrMsg : public TForm
{
    Q_OBJECT
public:
    explicit TFormErrMsg(QWidget* parent = nullptr);
    ~TFormErrMsg() override;

    TPanel* PnlBase;
    TKyrLabel* LblMachineType;
    TKyrLabel* LblErr;
    TMemo* MemoErr;
    TKyrBtn* BtnClose;
    TTimer* TimerMonitor;

    // The window's own link to the hardware servers.
    std::unique_ptr<THardwareErrorLink> KyrCom;
    std::unique_ptr<TErrMsgDataBase> ErrMsgDataBase;

    // Creates the error-message store and labels the window with the machine
    // family, "KYR" (true) or "PYX" (false); run once at the end of start-up.
    void OpenErrorStore(bool IsKyr);

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormDestroy(QObject* Sender) override;
    void TimerMonitorTimer();
    void BtnCloseClick(QObject* Sender);

    bool GetFirstError(QString& text);
    bool GetNextError(QString& text);
    // Takes the current set of active errors; true when it differs from the
    // set taken before.
    bool ErrorsChanged();

private:
    void check();
    [[nodiscard]] QString textOf(int number);
    std::array<bool, 152> errors_ {}; // numbers 1 to 151
    bool changed_ = false;
};

extern TFormErrMsg* FormErrMsg;
