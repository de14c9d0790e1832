// Pictures of the session window and the session controller while a Knights
// peer keeps the view synchronised, for the screenshot run:
//   linkage_cad_tests --kyr-helper=cad_session_picture <folder> -platform xcb
#include <QApplication>
#include <QDir>

#include "linkage/cad/SessionCtrl.h"
#include "linkage/cad/tests/ExtSessionFixture.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

// Returns 2 without a folder argument, 1 when the peer does not connect or answer in time or a
// picture cannot be saved, and 0 otherwise.
KYR_TEST_HELPER(cad_session_picture)
{
    if (args.isEmpty())
        return 2;
    QDir().mkpath(args[0]);
    QDir().mkpath(TFormExtSession::HomePath());
    CreateForm(FormExtSession);
    CreateForm(FormSessionCtrl);
    FormExtSession->SetSessionKind(TFormExtSession::kKnights);
    const quint16 port = extsessionfixture::freePortPair();
    FormExtSession->EditPort->setText(QString::number(port));
    FormExtSession->ActivateServer();
    FormExtSession->BtnActivateServer->setDown(true);
    // The server must be listening before the peer starts, and the wait runs the event loop that
    // accepts the connection.
    CadNavPeer peer(CadNavPeer::Kind::Knights);
    if (!peer.Start(QStringLiteral("127.0.0.1"), port) || !extsessionfixture::waitReal([&] { return peer.Connected(); }))
        return 1;
    peer.Send("SYNC 0,1\n");
    // The answer shows that the session has handled the request, so the pictures are taken with
    // the view synchronised.
    if (!extsessionfixture::waitReal([&] { return peer.Received().contains(QStringLiteral("RSYNC 0,1")); }))
        return 1;
    FormSessionCtrl->LabelComStat->show();
    FormSessionCtrl->MovePictTimerTimer();
    FormSessionCtrl->MovePictTimerTimer();
    FormSessionCtrl->MovePictTimerTimer();
    bool saved = true;
    const QList<QPair<QWidget*, QString>> windows { { FormExtSession, QStringLiteral("session-window.png") },
        { FormSessionCtrl, QStringLiteral("session-controller.png") } };
    for (const auto& [w, name] : windows) {
        w->show();
        QApplication::processEvents();
        // save() stands before `&& saved` so that the second picture is still written when the
        // first one failed.
        saved = w->grab().save(QDir(args[0]).filePath(name)) && saved;
    }
    FreeForms();
    return saved ? 0 : 1;
}
