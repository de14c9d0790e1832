#pragma once
// The condition-change overlay: a borderless navy panel "Beam Condition is
// Changing" laid over the image tools while the ion column changes its
// aperture and acceleration voltage (shown modally by the ion condition
// switch) or the SEM changes its gun voltage (shown modelessly). A 100 ms
// timer watches the column; the window ends itself when the change has
// settled or when it gives up, or on Cancel. While a watch is pending nothing
// else closes it.

#include <cstdint>

#include "platform/vcl/Forms.h"

class QObject;
class TButton;
class TLabel;
class TPanel;
class TTimer;

class TForm_OverlayMessage : public TForm
{
    Q_OBJECT
public:
    // How the last aperture watch ended.
    enum class TWatchEnd { None, Arrived, GaveUp, Cancelled };

    static constexpr int kTickMs = 100;
    static constexpr int kApertureGiveUpS = 60;
    static constexpr int kSemGiveUpS = 35;
    static constexpr int kFailureMessageS = 3;
    // The ion-column control's status code while it changes the acceleration voltage.
    static constexpr int kChangingAccStatus = 1022;

    explicit TForm_OverlayMessage(QWidget* parent = nullptr);

    TPanel* Panel_MessageBase;
    TLabel* Label_Message;
    TLabel* Label_Debug;
    TButton* Btn_Cancel;
    TTimer* Timer_ApertureCheck;

    bool WatchSem = false;
    bool WatchAperture = false;
    // Seconds to wait after the aperture arrived, for a risen acceleration voltage.
    int32_t AccWaitTime = 0;
    TWatchEnd ApertureWatchEnd = TWatchEnd::None;

    // 1 the SEM watch, any other value the aperture watch. Call before showing.
    void StartWatch(uint8_t kind);
    // Shows the window modally: 1 when the watch ended (settled or given
    // up; ApertureWatchEnd tells which), 2 on Cancel.
    [[nodiscard]] int ShowModal();

    // The aperture drive stands within 5 steps of the target row's address.
    [[nodiscard]] bool IsApertureInPlace();
    // True while the lenses have not settled on their targets.
    [[nodiscard]] bool CheckLensesSettled();

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);
    void Timer_ApertureCheckTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void semTick();
    void apertureTick();
    // Settling after an arrival, or the end of the aperture watch.
    void apertureArrived();
    void endSemWatch();
    // Ends the window with the result once no watch is pending.
    void requestEnd(int result);
    void tryEnd();
    void placeOver(const QWidget* window);
    [[nodiscard]] int32_t targetApNo() const;
    [[nodiscard]] static int64_t elapsedSeconds(int64_t start);

    bool modal_ = false;
    int pendingResult_ = 0;
    int64_t semStart_ = 0;
    bool semSettleStarted_ = false;
    int64_t semSettleStart_ = 0;
    bool apertureFirstTick_ = false;
    int64_t apertureStart_ = 0;
    bool accSettling_ = false;
    int64_t accSettleStart_ = 0;
};

extern TForm_OverlayMessage* Form_OverlayMessage;

// The timed message window without Cancel, shown modally for some seconds;
// only logged while that window does not exist.
void ShowTimedMessage(const QString& text, int seconds);
