#pragma once
// "Robot Controller for Rorze": the two TCP links to the outside wafer-robot
// controllers, channel 0 the "Cassette Loader" (pods, aligner, air robot)
// and channel 1 the "Holder Loader" (holder port, holder robot, vacuum
// robot). Every robot command of the program goes through SendCommand,
// which waits, processing messages, until the controller completes it; the
// replies fill the robot state the commander, the sample loader view and
// the start-up window draw from.
//
// A reply is matched to the command it answers: whatever is waiting before a
// command is sent (a late or doubled reply, the part of a line left by a
// time-out) is discarded, and a reply that names another command never
// completes the waiting one (ReplyFits). Discarded lines are noted in the
// commander's log; a line longer than LineFramer::kMaxLine is refused with an
// error line and the link picks up at the next line end.
//
// The controllers' address and ports come from "RobotPara.ini" [WAFER_ROBOT]
// ("Address", "CassettePort", "HolderPort"; a LAN address and 13000 / 13001
// when missing); the window only reads them.

#include <array>
#include <cstdint>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/net/LineFramer.h"
#include "platform/vcl/Forms.h"

class QTcpSocket;
class TEdit;
class TGroupBox;
class TKyrBtn;
class TMemo;

class TFormRobotControllerForRorze : public TForm
{
    Q_OBJECT
public:
    explicit TFormRobotControllerForRorze(QWidget* parent = nullptr);
    ~TFormRobotControllerForRorze() override;

    static constexpr int kSlots = 26;
    // Reply polls of 100 ms before a command counts as unanswered.
    static constexpr int kPollLimit[2] = { 800, 1200 };
    // Reply polls without a byte that make a channel quiet after a time-out:
    // the controller's late answer to the command that timed out must come
    // and go before the next command, which it would otherwise answer.
    static constexpr int kQuietPolls = 20;
    static constexpr const char* kDefaultAddress = "192.168.0.10";

    // -- controls (index 0 the cassette loader, 1 the holder loader) --
    TGroupBox* GroupBoxLoader[2];
    TEdit* EditTargetIP1;
    TEdit* EditTargetIP2;
    TEdit* EditTargetPort1;
    TEdit* EditTargetPort2;
    TKyrBtn* BtnConnect1;
    TKyrBtn* BtnConnect2;
    TEdit* EditSendCommand1;
    TEdit* EditSendCommand2;
    TKyrBtn* BtnSend1;
    TKyrBtn* BtnSend2;
    TMemo* MemoSockComList1;
    TMemo* MemoSockComList2;
    QTcpSocket* ClientSocket1;
    QTcpSocket* ClientSocket2;

    // -- per channel --
    std::array<LineFramer, 2> Framer{ LineFramer('\r', '\n'), LineFramer('\r', '\n') };
    std::array<bool, 2> Idle{ true, true };
    // The body of the command waiting on each channel ("MAPDT/P1" of
    // "GET:MAPDT/P1;"); empty while none is known, when any reply fits.
    std::array<QByteArray, 2> Pending;
    std::array<bool, 2> Ready{};
    // A command on the channel timed out: its answer may still come.
    std::array<bool, 2> Stale{};
    std::array<bool, 2> InitDone{};
    std::array<bool, 2> OriginDone{};

    // -- robot state, read-only for other windows --
    std::array<std::array<int, kSlots>, 2> SlotMap;
    std::array<int, 2> SelectedSlot{ -1, -1 };
    bool ClampArm1 = false;
    bool ClampArm2 = false;
    bool ClampAligner = false;
    bool OpenCassettePresent = false;  // pod P1
    bool FoupCassettePresent = false;  // pod P2
    std::array<int, 2> PodSize{ 2, 2 };  // 0 200 mm, 1 300 mm, 2 none
    bool HolderAtPort = false;
    int HolderSize = 2;
    bool AlignerHasSample = false;
    bool AirRobotHasSample = false;
    bool LastWasInf = false;

    // -- operations --
    void FormCreate(QObject* Sender) override;
    void SendCommand(int channel, const QString& text);
    void ConnectAll();
    [[nodiscard]] bool IsConnected() const;
    // A command waits for its completion on a channel.
    [[nodiscard]] bool IsBusy() const { return !Idle[0] || !Idle[1]; }
    bool InitializeRobots();
    [[nodiscard]] int GetSlotState(int pod, int slot) const;
    // The mapping of a pod (0 open cassette, 1 FOUP): the number of slots
    // holding a sample, -1 before its map was read and for other sources.
    [[nodiscard]] int GetCassetteState(int pod) const;
    [[nodiscard]] int GetSelectedSlot(int pod) const;
    void SetSelectedSlot(int pod, int slot);
    [[nodiscard]] static QString SettingsPath();

    // -- handlers --
    void BtnConnectClick(int channel);
    void BtnSendClick(int channel);
    void ClientSocketRead(int channel);
    void ClientSocketError(int channel, int error);
    // Bytes as the socket delivers them: cut into lines, each to ReceiveLine.
    void ReceiveBytes(int channel, const QByteArray& bytes);
    // One complete reply line, CR included.
    void ReceiveLine(int channel, const QByteArray& line);
    // The body of a command: between its verb's ":" and its ";".
    [[nodiscard]] static QByteArray CommandBody(const QString& command);
    // The reply line names the command of that body: an ACK repeats the body;
    // an INF begins with the body's first element and holds the others in
    // order ("CLAMP/ARM1" is answered "CLAMP/ON/ARM1"); an error line (NAK,
    // ABS, CAN, ACK:ERR) like an INF, or with no body at all.
    [[nodiscard]] static bool ReplyFits(const QByteArray& body, const QByteArray& line);

    [[nodiscard]] QTcpSocket* Socket(int channel) const { return channel == 0 ? ClientSocket1 : ClientSocket2; }
    [[nodiscard]] TKyrBtn* ConnectButton(int channel) const { return channel == 0 ? BtnConnect1 : BtnConnect2; }
    [[nodiscard]] TMemo* Memo(int channel) const { return channel == 0 ? MemoSockComList1 : MemoSockComList2; }
    [[nodiscard]] TEdit* CommandField(int channel) const { return channel == 0 ? EditSendCommand1 : EditSendCommand2; }

private:
    void parseMap(const QByteArray& line);
    void parseClamp(const QByteArray& line);
    void parseState(const QByteArray& line);
    void parseCancel(const QByteArray& line);
    void appendMemo(int channel, const QString& text);
    void drain(int channel);
    // After a time-out: reads and discards until the channel has been quiet
    // for kQuietPolls polls; false when it never goes quiet within the
    // channel's poll limit.
    bool drainUntilQuiet(int channel);
    std::array<int64_t, 2> received_{};
    // The memos' lines; while bytes are taken (memoBatch_ > 0) the memo is drawn once at the end.
    std::array<QStringList, 2> memoLines_;
    int memoBatch_ = 0;
    static constexpr int kNotedDiscards = 5;
    std::array<int, 2> discarded_{};
    void discard(int channel, const QByteArray& line, const char* why);
    void error(const QString& text);
    void abortSequence();
    void redrawSlots();
    // One reply poll: a short real wait for the socket on the simulated
    // clock (a peer runs in real time), messages, 100 ms.
    void poll(std::initializer_list<int> channels, int index);
};

extern TFormRobotControllerForRorze* FormRobotControllerForRorze;
