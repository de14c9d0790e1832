#pragma once
// The session window listening on a free loopback port, with a CAD
// navigation peer of either kind on its own thread.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>

#include "linkage/cad/ExtSession.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"
#include "tools/peers/cad_nav_sim/CadNavPeer.h"

namespace extsessionfixture
{

// Waits real time (the peer answers on its own thread) until done().
inline bool waitReal(const std::function<bool()>& done, int boundMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A port p with p - 1 free as well (the Advantest peer listens there).
inline quint16 freePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer a;
        if (!a.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 p = a.serverPort();
        QTcpServer b;
        if (p > 1 && b.listen(QHostAddress::LocalHost, static_cast<quint16>(p - 1)))
            return p;
    }
    return 0;
}

class ExtSessionPeers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(TFormExtSession::HomePath());
        testenv::dialogs().clear();
        FormExtSession = new TFormExtSession();
    }
    void TearDown() override
    {
        peer_.reset();
        delete FormExtSession;
        FormExtSession = nullptr;
    }
    static TFormExtSession& session() { return *FormExtSession; }

    // Opens the listening socket of the kind on a free port.
    void listen(int kind)
    {
        session().SetSessionKind(kind);
        port_ = freePortPair();
        ASSERT_NE(port_, 0);
        session().EditPort->setText(QString::number(port_));
        session().ActivateServer();
        ASSERT_TRUE(session().ServerActive());
    }
    // A peer of the session's kind, connected.
    CadNavPeer& connectPeer()
    {
        const auto kind = session().SessionKind() == TFormExtSession::kAdvantest ? CadNavPeer::Kind::Advantest
                                                                                  : CadNavPeer::Kind::Knights;
        peer_ = std::make_unique<CadNavPeer>(kind);
        EXPECT_TRUE(peer_->Start(QStringLiteral("127.0.0.1"), port_));
        EXPECT_TRUE(waitReal([this] { return peer_->Connected(); }));
        return *peer_;
    }
    CadNavPeer& peer() { return *peer_; }
    // The peer has received the line (after `from` earlier lines).
    bool peerGot(const QString& line, int from = 0)
    {
        return waitReal([&] { return peer_->Received().mid(from).contains(line); });
    }

    quint16 port_ = 0;
    std::unique_ptr<CadNavPeer> peer_;
};

} // namespace extsessionfixture
