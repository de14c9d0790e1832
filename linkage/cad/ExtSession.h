#pragma once
// "External Session": the TCP text session with a CAD navigation program.
// A Knights program connects to the listening socket and commands the
// instrument; an Advantest program connects there too and is also reached
// as a client on the service port minus 1, for the instrument's own
// commands and answers. Each connection's text is framed into lines of its
// own, so two peers' pieces never join into one command; a line is
// answered on the connection it came from. Received lines are cut into
// tokens, checked and raised as typed events that the session controller
// installs; the window only answers. The listening address and the peers
// allowed to connect are settings ("ExtSession.ini" in the common data
// location, [Session]), loopback by default; other peers are refused and
// logged and shown in the window's status with the peer's address.
// "MaxConnections" (default 8, 1 to 64) bounds the connections held at once.
// A connection counts as idle until it completes a line: bytes without a
// line end are no sign of life. When the bound is reached, the connection
// idle longest gives way to the new one, those that never completed a line
// first; one that completed a line within kGiveWayIdleSeconds never does, and
// the new connection is refused then. "IdleSeconds" (default 3600, 10 to
// 86400) closes a connection that has completed no line and was sent nothing
// for that long.

#include <cstdint>
#include <functional>

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

#include "linkage/cad/ExtSessionText.h"
#include "platform/vcl/Forms.h"

class QTcpServer;

class TButton;
class TComboBox;
class TEdit;
class TKyrBtn;
class TLabel;
class TSpeedButton;
class TTimer;

// 0 stage coordinates (µm), 2 image pixels.
using TCoordType = int;
using TImageFormat = int;

using TKniMoveStageEvent = std::function<void(QObject* Sender, TCoordType CoordType, double X, double Y, double Z)>;
using TKniChangeViewEvent
    = std::function<void(QObject* Sender, TCoordType CoordType, double X0, double Y0, double X1, double Y1)>;
using TKniGetCoordEvent = std::function<void(QObject* Sender, TCoordType CoordType)>;
using TKniSendImageEvent = std::function<void(QObject* Sender, TImageFormat ImgFmt, const QString& FileName)>;
using TKniSetProcFrameEvent = TKniChangeViewEvent;
using TKniSyncViewEvent = std::function<void(QObject* Sender, TCoordType CoordType, bool Enabled)>;
using TKniScanBeamEvent = std::function<void(QObject* Sender, bool Enabled)>;
using TKniMagnifyEvent = std::function<void(QObject* Sender, bool MagUp)>;
using TAdtMoveStageEvent = std::function<void(QObject* Sender, double X, double Y)>;
using TAdtSetAlignPosiEvent = std::function<void(QObject* Sender, int ID, double X, double Y)>;
using TAdtSetOriginOffsetEvent = TAdtMoveStageEvent;
using TAdtSetProgParaEvent = std::function<void(QObject* Sender, double ProgVal)>;
using TAdtSetFrameEvent
    = std::function<void(QObject* Sender, double X, double Y, double W, double H, double Angle, int ID)>;
using TAdtSetImageSizeEvent = std::function<void(QObject* Sender, double ImgSize)>;
using TAdtSetViewEvent = std::function<void(QObject* Sender)>;
using TAdtFitViewEvent = TAdtMoveStageEvent;
using TAdtRotateEvent = std::function<void(QObject* Sender, double R)>;
using TAdtScanCtrlEvent = std::function<void(QObject* Sender, int ScanCtrl)>;
using TAdtScreenCopyEvent = TAdtSetViewEvent;

class TFormExtSession : public TForm
{
    Q_OBJECT
public:
    enum : int { kNoSession = 0, kKnights = 1, kAdvantest = 2 };
    static constexpr int kReplyRounds = 600;
    static constexpr int kConnectRounds = 300;
    // An Advantest client connection waiting longer for its answer is closed,
    // so that the next answer can go out on a fresh one.
    static constexpr int kClientWaitMs = 30000;
    // The settings' defaults and ranges for the accepted connections.
    static constexpr int kDefaultMaxConnections = 8;
    static constexpr int kMaxConnectionsLimit = 64;
    static constexpr int kDefaultIdleSeconds = 3600;
    static constexpr int kMinIdleSeconds = 10;
    static constexpr int kMaxIdleSeconds = 86400;
    // A connection that completed a line this recently keeps its place when
    // the bound is reached.
    static constexpr int kGiveWayIdleSeconds = 10;

    explicit TFormExtSession(QWidget* parent = nullptr);
    ~TFormExtSession() override;
    // The session kind from the installed CAD linkage options.
    void FormCreate(QObject* Sender) override;

    TEdit* EditAddr;
    TEdit* EditTarget;
    TEdit* EditPort;
    TEdit* EditSendReq;
    TEdit* EditRecvReq;
    TEdit* EditReply;
    TLabel* ClientStat;
    TLabel* ServerStat;
    TComboBox* ComboBoxSessionType;
    TSpeedButton* BtnActivateServer;
    TSpeedButton* BtnConnectTotarget;
    TButton* BtnSendReq;
    TKyrBtn* KyrBtnOpenKnightsPara;
    QTcpServer* Server;
    QTcpSocket* Client;
    TTimer* ClientWaitTimer;
    // Closes the accepted connections that have been idle too long.
    TTimer* PeerIdleTimer;

    TKniMoveStageEvent OnKniAbsoluteMoveStage;
    TKniMoveStageEvent OnKniRelativeMoveStage;
    TKniChangeViewEvent OnKniChangeView;
    TKniGetCoordEvent OnKniGetCoordinate;
    TKniSendImageEvent OnKniSendImage;
    TKniSetProcFrameEvent OnKniSetEtchFrame;
    TKniSetProcFrameEvent OnKniSetDepoFrame;
    TKniSetProcFrameEvent OnKniSetTrimFrame;
    TKniSyncViewEvent OnKniSyncView;
    TKniScanBeamEvent OnKniScanBeam;
    TKniMagnifyEvent OnKniMagnify;
    TAdtMoveStageEvent OnAdtMoveStage;
    TAdtSetAlignPosiEvent OnAdtSetAlignPosi;
    TAdtSetOriginOffsetEvent OnAdtSetOriginOffset;
    TAdtSetProgParaEvent OnAdtSetProgPara;
    TAdtSetFrameEvent OnAdtSetEtchFrame;
    TAdtSetFrameEvent OnAdtSetSlopeFrame;
    TAdtSetFrameEvent OnAdtSetDepoFrame;
    TAdtSetImageSizeEvent OnAdtSetImageSize;
    TAdtSetViewEvent OnAdtSetView;
    TAdtFitViewEvent OnAdtFitView;
    TAdtRotateEvent OnAdtRotate;
    TAdtScanCtrlEvent OnAdtScanCtrl;
    TAdtScreenCopyEvent OnAdtScreenCopy;
    // The session has lost its peer (socket error, Knights peer gone): the
    // synchronised view stops.
    std::function<void()> OnSyncLost;

    void ActivateServer();
    void CloseServer();
    void SendToKnights(const QString& text);
    void SendToAdvantest(const QString& text);
    void SetInqX(double v) { inqX_ = v; }
    void SetInqY(double v) { inqY_ = v; }
    void SetInqZ(double v) { inqZ_ = v; }
    [[nodiscard]] double ImageSize() const { return imageSize_; }
    void SetImageSize(double v) { imageSize_ = v; }
    [[nodiscard]] int SessionKind() const;
    void SetSessionKind(int kind);

    int GetServicePort();
    QString GetTargetHost();
    [[nodiscard]] QString GetTargetAddress() const;
    // False when the connection could not be made.
    bool ConnectToTarget();
    void DisconnectTarget();

    void BtnActivateServerClick(QObject* Sender);
    void BtnConnectTotargetClick(QObject* Sender);
    void BtnSendReqClick(QObject* Sender);
    void ClientWaitTimerTimer();
    void PeerIdleTimerTimer();

    // Text that arrived from a peer of the listening socket.
    void ReceiveText(QTcpSocket* from, const QByteArray& bytes);

    [[nodiscard]] bool ServerActive() const;
    [[nodiscard]] quint16 ServerPort() const;
    [[nodiscard]] QTcpSocket* ReplySocket() const { return replySocket_; }
    // The connection whose request is being carried out (null between requests).
    [[nodiscard]] QTcpSocket* RequestSocket() const { return requestSocket_; }
    [[nodiscard]] const extsession::TokenSlots& Tokens() const { return tokens_; }
    [[nodiscard]] int LastKnightsCommand() const { return lastKnights_; }
    [[nodiscard]] int LastAdvantestCommand() const { return lastAdvantest_; }
    // The text of this connection still waiting for its line end.
    [[nodiscard]] QByteArray ReceiveBuffer(const QTcpSocket* from) const { return peers_.value(from).buffer; }
    // The bytes waiting for their line end, over every connection.
    [[nodiscard]] qsizetype PendingBytes() const;
    // The accepted connections held now.
    [[nodiscard]] int PeerCount() const;
    // The common data location, where the session's files live.
    [[nodiscard]] static QString HomePath();
    // The settings file and its values.
    [[nodiscard]] static QString SettingsPath();
    [[nodiscard]] QHostAddress ListenAddress() const;
    [[nodiscard]] QList<QHostAddress> AllowedPeers() const;
    [[nodiscard]] int MaxConnections() const;
    [[nodiscard]] int IdleSeconds() const;

private:
    void acceptPeers();
    void watchPeer(QTcpSocket* peer);
    // Carries out one complete received line (with its line end).
    void processLine(QTcpSocket* from, const QByteArray& text);
    // Raises the command's event; false (with the reason) when the line was
    // refused: too few arguments or one that is no number.
    bool dispatch(extsession::Dialect dialect, uint8_t index, int tokenCount, QString& refusal);
    void clientError();
    void releaseConnectButton();
    void pollSockets(int round, QTcpSocket* socket);
    void showServerState(const QString& text);

    // What each connection (and the text handed in without one) has sent
    // towards its next line end; when it last completed a line or was sent
    // to (its connection at first), and whether it ever completed a line.
    struct Peer {
        QByteArray buffer;
        int64_t lastActive = 0;
        bool completedLine = false;
    };
    void touch(const QTcpSocket* peer);
    // The connection that gives way to a new one when the bound is reached,
    // or null when none may.
    [[nodiscard]] QTcpSocket* peerGivingWay() const;
    void showRefusal(const QHostAddress& from, const QString& why);
    QHash<const QTcpSocket*, Peer> peers_;
    extsession::TokenSlots tokens_;
    uint8_t lastKnights_ = 11;
    uint8_t lastAdvantest_ = 13;
    QPointer<QTcpSocket> replySocket_;
    QPointer<QTcpSocket> requestSocket_;
    bool replyArrived_ = false;
    double inqX_ = 0.0;
    double inqY_ = 0.0;
    double inqZ_ = 0.0;
    double imageSize_ = 2400.0;
    int servicePort_ = 0;
    QString targetHost_;
    bool connectFailed_ = false;
};

extern TFormExtSession* FormExtSession;
