#pragma once
// The ion-column control: the operation panel of the ion source that the
// start-up screen carries and that the maintenance and service windows borrow
// by giving it a new parent. It connects to the ion-column controller at
// ipAddress/Port (the simulated one; "0.0.0.0" leaves it offline), runs the
// source through its stages, shows the state with its own buttons and
// acceleration list, and tells its host through seven events what it needs:
// a button changed, the acceleration list changed, the ion-gun chamber state
// or a chamber action, an error raised or withdrawn, a warning, a request to
// switch the column supplies off, and a controller request (supplies on, a
// condenser-lens voltage).
//
// Boolean arguments of the events are the control's word booleans: true or
// false here. Properties that callers read by number: 38 the status word,
// 47 the status code; 49 the acceleration voltage (AccKV).

#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/ioncolumn/IonSource.h"

class ISockOptics;
class QComboBox;
class QLabel;
class QPushButton;
class TTimer;

class TActiveIonCtrlX : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStatusWordProperty = 38;
    static constexpr int kStatusCodeProperty = 47;
    static constexpr int kAutoFlushOnProperty = 48;
    static constexpr int kHoursToFlushProperty = 45;
    static constexpr int kPollMs = 200;
    // The acceleration list: item i is kAccItemsKV[i] kV.
    static constexpr double kAccItemsKV[5] = { 10.0, 15.0, 20.0, 25.0, 30.0 };

    explicit TActiveIonCtrlX(QWidget* parent = nullptr);
    ~TActiveIonCtrlX() override;

    // -- Connection and data paths
    QString ipAddress = QStringLiteral("0.0.0.0");
    QString Port = QStringLiteral("10030");
    QString LocalDataPath;
    QString RemoteDataPath;

    // Connects to the controller and starts following it. Offline (no
    // commands, status beam off) when the address is "0.0.0.0" or the
    // controller cannot be reached.
    void StartControl();
    [[nodiscard]] bool Online() const { return online_; }

    // -- Properties
    // Reading: the beam is on. Writing true starts the source up to the
    // beam; false takes the whole source down.
    [[nodiscard]] bool BeamON() const;
    void setBeamON(bool on);
    // 0 operator (the panel's own buttons locked), 1 staff, 2 engineer.
    [[nodiscard]] int UserLevel() const { return userLevel_; }
    void setUserLevel(int level);
    // The ion-gun chamber as the host reports it: 3 evacuated, else not ready.
    int ChamberState = 0;
    [[nodiscard]] double AccKV() const { return source_.accKV(); }
    // Property 49: a new acceleration voltage. With the beam on the source
    // takes a while to get there and reports the change meanwhile (status
    // 1022); the list shows the voltage when it holds it.
    void setAccKV(double kV);
    [[nodiscard]] int StatusCode() const;
    [[nodiscard]] int StatusWord() const;
    // Integer properties by number (38 status word, 47 status code; 0 otherwise).
    [[nodiscard]] int IntProperty(int number) const;
    // Boolean property 48: the automatic flush is on; false otherwise.
    [[nodiscard]] bool BoolProperty(int number) const;
    // Real property 45: hours until the automatic flush next runs; 0 otherwise.
    [[nodiscard]] double DoubleProperty(int number) const;
    // Something is on its way on or off.
    [[nodiscard]] bool IsBeamChanging() const;

    // -- Flushing
    // Property 53: set while an automatic run goes on (the host defers the
    // automatic beam-off until it ends).
    bool PendingAutoOff = false;
    // Non-zero while the source flushes.
    [[nodiscard]] int IsFlushing() const { return source_.flushing() ? 1 : 0; }
    // The automatic flush locked (false) or freed (true) again, as the
    // control's own call reads; 0 when done, non-zero when the controller refused.
    int LockAutoFlush(bool release) { return source_.lockAutoFlush(!release) ? 0 : 1; }

    // -- Operations
    // 0 emission on/off, 2 high voltage on/off, 3 beam start/stop, 4 heat
    // then start; any other number is ignored.
    void ButtonCommand(int command);
    // Item 0..4 of the acceleration list; any other is ignored.
    void SelectAcc(int item);
    // true while another window borrows the panel: it then shows its title.
    void SetDisplayFlag(bool borrowed);
    // The layout of the host: 0 the start-up screen, 1 the maintenance page
    // (readings and the gun-chamber buttons), -1 back to the plain panel.
    void SetView(int view);
    [[nodiscard]] int View() const { return view_; }
    // Moves the panel into host: filling it (alignClient) or at its top left
    // in its own size.
    void MoveToHost(QWidget* host, bool alignClient);

    // -- Events
    std::function<void(int BtnId, bool Down, bool Blink, bool Enable)> OnChangeBtn;
    std::function<void(int itemNo, bool Enable)> OnKyrComboChg;
    std::function<void(int reqType, int reqParam1)> OnChamberReq;
    std::function<void(int ErrorType)> OnError;
    std::function<void(int WarnType)> OnWarning;
    std::function<void()> OnPowerOffReq;
    std::function<void(int requestType, double Value)> OnSetOS9Req;

    // Follows the controller: stages, errors, warnings, button states.
    void TimerPollTimer();

    // The controller's own state, for the simulated controller's settings.
    [[nodiscard]] IonSource& Source() { return source_; }

    // The panel's widgets.
    QLabel* LabelTitle;
    QLabel* LabelStatus;
    QLabel* LabelAcc;
    QLabel* LabelEmission;
    QPushButton* BtnEmission;
    QPushButton* BtnHv;
    QPushButton* BtnBeam;
    QComboBox* CbAcc;
    QPushButton* BtnGunEvac;
    QPushButton* BtnGunVent;
    TTimer* TimerPoll;

    static constexpr int kButtonIds[3] = { 0, 2, 3 };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ButtonState {
        bool down = false;
        bool blink = false;
        bool enable = false;
        bool operator==(const ButtonState&) const = default;
    };
    [[nodiscard]] ButtonState buttonState(int id) const;
    [[nodiscard]] bool ionGunSupplyOn();
    // The checks before the source is started: the chamber is asked for and
    // the supplies are asked to come on. False (with the error raised) when
    // the start cannot go on.
    [[nodiscard]] bool readyToStart();
    void raiseError(IonSourceError error);
    void follow();
    void refreshPanel();
    void buildPanel();
    void layoutPanel();

    IonSource source_;
    std::shared_ptr<ISockOptics> optics_;
    bool online_ = false;
    int userLevel_ = 0;
    int view_ = 0;
    bool borrowed_ = false;
    bool blinkPhase_ = false;
    ButtonState shown_[3];
    bool beamWasOn_ = false;
    bool warned_ = false;
    IonSourceError raised_ = IonSourceError::None;
    QPointer<QWidget> host_;
    bool alignClient_ = false;
};
