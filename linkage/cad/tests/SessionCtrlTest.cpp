/*
 * Runs the session controller against a simulated peer that talks to the session window over a
 * socket. A line from the peer is cut and dispatched by the session window, the controller's
 * handler acts on the simulated instrument or the linkage tables, and the test reads the recorded
 * stage calls, the dialogs or the peer's received text. Most tests first listen for a dialect,
 * then connect the peer, then send. Answers and disconnections arrive through the event loop, so
 * they are waited for.
 */
#include <gtest/gtest.h>

#include <QAbstractSocket>
#include <QDir>
#include <QTcpSocket>

#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/cad/SessionCtrl.h"
#include "linkage/cad/tests/ExtSessionFixture.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "platform/base/Clock.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/Buttons.h"

namespace sessionctrltest
{

using extsessionfixture::waitReal;

class SessionCtrlPeers : public extsessionfixture::ExtSessionPeers
{
protected:
    void SetUp() override
    {
        // The linkage world comes first, then the session window, then the controller that uses
        // both; TearDown goes the opposite way.
        world_.emplace();
        ExtSessionPeers::SetUp();
        CreateForm(FormSessionCtrl);
        // Drops calls made while the forms were set up, so stageCalls() lists only what the test
        // caused.
        SimInstrument::instance().clearCalls();
    }
    void TearDown() override
    {
        delete FormSessionCtrl;
        FormSessionCtrl = nullptr;
        ExtSessionPeers::TearDown();
        world_.reset();
    }
    static TFormSessionCtrl& ctrl() { return *FormSessionCtrl; }
    // The stage calls of the instrument, as "Method a,b,..." with the
    // positions rounded to 0.1 um.
    static QStringList stageCalls()
    {
        QStringList out;
        for (const SimCall& c : SimInstrument::instance().calls()) {
            if (c.method != QLatin1String("MoveXY") && c.method != QLatin1String("MoveAxes"))
                continue;
            QStringList args;
            // Whole numbers print without decimals, and flags come out in the same form as
            // positions. QString::number keeps six significant digits, so 11000 is exact but
            // 123456.7 would read 123457.
            for (const QVariant& a : c.args)
                args << QString::number(std::round(a.toDouble() * 10.0) / 10.0);
            out << c.method + QLatin1Char(' ') + args.join(QLatin1Char(','));
        }
        return out;
    }
    // Sends a line and waits until the session window has processed it.
    void deliver(const QByteArray& line)
    {
        // The empty box is the mark the wait looks for. Without this, the text of the previous
        // line would end the wait at once.
        session().EditRecvReq->setText(QString());
        peer().Send(line);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(waitReal([] { return !session().EditRecvReq->Text().isEmpty(); })) << line.constData();
    }
    // Sets the simulated axes directly, so no move call is recorded.
    static void placeStage(double x, double y, double z)
    {
        const double p[] = { x, y, z, 0.0, 0.0 };
        for (int i = 0; i < 5; ++i)
            SimInstrument::instance().setAxisPosition(i, p[i]);
    }

    // Optional, so that the world is built and destroyed at chosen points of SetUp and TearDown
    // and not with the fixture object.
    std::optional<linkagestagefixture::LinkageStageWorld> world_;
};

TEST_F(SessionCtrlPeers, TheListeningSocketOpensOnlyWithACadLinkageOption)
{
    session().SetSessionKind(TFormExtSession::kKnights);
    session().EditPort->setText(QString::number(extsessionfixture::freePortPair()));
    EXPECT_FALSE(session().ServerActive()) << "no option installed";
    // The option is looked at when the controller is created, so it is set between deleting the
    // old one and creating the new one. The port was entered earlier for the same reason.
    delete FormSessionCtrl;
    FormSessionCtrl = nullptr;
    TOption(TFormExtSession::HomePath()).SetOption(QStringLiteral("CAD Linkage for Knights"), true);
    CreateForm(FormSessionCtrl);
    EXPECT_TRUE(session().ServerActive());
}

TEST_F(SessionCtrlPeers, KnightsMovesReachTheStatedMicrometres)
{
    listen(TFormExtSession::kKnights);
    connectPeer();
    deliver("MOVA 0, 100.0, 200.0, 300.0\n");
    deliver("MOVR 0, 5, -6, 7\n");
    deliver("CHVIEW 0, 0, 0, 100, 50\n");
    deliver("MOVA 2, 1, 2, 3\n");
    // Four lines give three moves. MOVA and MOVR differ in the three values after the five
    // positions, 0 for absolute and 1 for relative. CHVIEW goes to the middle of its rectangle, (0
    // + 100) / 2 and (0 + 50) / 2. Coordinate type 2 moves nothing and raises the message below.
    EXPECT_EQ(stageCalls(), (QStringList { "MoveAxes 100,200,300,0,0,0,0,0,2,2", "MoveAxes 5,-6,7,0,0,1,1,1,2,2",
                                           "MoveXY 50,25" }));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Please Change Coordinate Type to KYR STAGE" });
}

TEST_F(SessionCtrlPeers, AMoveTargetPastTheAxisTravelIsRefusedWithTheTravelNamed)
{
    listen(TFormExtSession::kKnights);
    connectPeer();
    deliver("MOVA 0, 99999999999999999999, 0, 0\n");
    // One axis out of range stops the whole move, although the other two targets are valid.
    EXPECT_EQ(stageCalls(), QStringList {});
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    // The command is in micrometres and the message in millimetres: 1E20 / 1000 = 1E17.
    EXPECT_TRUE(testenv::dialogs().texts().front().startsWith("Stage X: 1E17 mm is outside its travel -327 to 327 mm"))
        << testenv::dialogs().texts().front().toStdString();
    // The session goes on with the next command.
    deliver("MOVA 0, 100.0, 200.0, 300.0\n");
    EXPECT_EQ(stageCalls(), (QStringList { "MoveAxes 100,200,300,0,0,0,0,0,2,2" }));
}

TEST_F(SessionCtrlPeers, InquiryAnswersTheViewCentreAndStageZ)
{
    listen(TFormExtSession::kKnights);
    connectPeer();
    placeStage(1500.0, -2500.0, 3000.0);
    peer().Send("INQ 0\n");
    // The blanks are part of the answer: each number is right-aligned with one decimal.
    ASSERT_TRUE(peerGot(QStringLiteral("RINQ 0,   1500.0,  -2500.0,   3000.0")));
    peer().Send("INQ 2\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RINQ 2,   1500.0,  -2500.0,   3000.0"), 1))
        << "a refused coordinate type answers the values last set";
}

TEST_F(SessionCtrlPeers, SyncFollowsThePeerAndStopsWhenItLeaves)
{
    listen(TFormExtSession::kKnights);
    connectPeer();
    deliver("SYNC 0,1\n");
    EXPECT_TRUE(ctrl().BtnSyncView->Down());
    EXPECT_TRUE(ctrl().SyncMonit->enabled());
    peer().Abort();
    // The controller learns of the lost connection only through the event loop, hence the wait.
    // The timer must already be off when the button is up.
    EXPECT_TRUE(waitReal([] { return !ctrl().BtnSyncView->Down(); }));
    EXPECT_FALSE(ctrl().SyncMonit->enabled());
}

TEST_F(SessionCtrlPeers, AdvantestGotoMovesThroughTheWaferLinkAndClearsTheMatchOffset)
{
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    listen(TFormExtSession::kAdvantest);
    connectPeer();
    // Values other than zero, so that the checks below can tell a cleared offset from one never
    // set.
    ctrl().MatchOffsetX = 7.0;
    ctrl().MatchOffsetY = -3.0;
    deliver("GOTO(CHIP,  1000.000,  2000.000);");
    // The fitted link puts the wafer origin at (10000, 20000) on the stage, so 1000 and 2000 give
    // 11000 and 22000. The old offsets 7 and -3 do not enter the target.
    EXPECT_EQ(stageCalls(), QStringList { "MoveXY 11000,22000" });
    EXPECT_EQ(ctrl().MatchOffsetX, 0.0);
    EXPECT_EQ(ctrl().MatchOffsetY, 0.0);
    EXPECT_TRUE(waitReal([&] { return peer().Requests().size() == 1; })) << "the GOTO is echoed";
}

// A wafer not aligned whose centre lies 4 mm right of and 7.5 mm below a die
// corner: the peer's wafer point lies where the linkage window's own move puts
// it, and the matching view names that point again from there.
TEST_F(SessionCtrlPeers, AdvantestWaferPointsOfAWaferNotAlignedCountFromWhereTheLinkageWindowPutsIt)
{
    // With a fit the position would come from the link, and the map offsets set below would not be
    // what is tested.
    ASSERT_FALSE(FormLinkageApp->StageLink.HasFit());
    FormLinkageApp->DefectMap->SetOrgOffsetX(-4.0);
    FormLinkageApp->DefectMap->SetOrgOffsetY(7.5);
    listen(TFormExtSession::kAdvantest);
    connectPeer();
    deliver("GOTO(CHIP,1000,2000);");
    ASSERT_TRUE(waitReal([&] { return peer().Requests().size() == 1; })) << "the GOTO is echoed";
    // The same point as the GOTO, here in millimetres: 1000 um is 1.0 and 2000 um is 2.0.
    FormLinkageApp->MoveToWaferPoint(1.0, 2.0);
    const QStringList calls = stageCalls();
    ASSERT_EQ(calls.size(), 2) << calls.join(QLatin1Char(';')).toStdString();
    const QStringList cad = calls[0].section(QLatin1Char(' '), 1).split(QLatin1Char(','));
    const QStringList linked = calls[1].section(QLatin1Char(' '), 1).split(QLatin1Char(','));
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("MoveXY ")));
    // Only X and Y are compared, so the two moves may differ in their method and further
    // arguments.
    EXPECT_EQ(cad.mid(0, 2), linked.mid(0, 2));
    // The offsets add to the wafer point: 1.0 - 4.0 = -3.0 mm in X and 2.0 + 7.5 = 9.5 mm in Y,
    // both from the stage centre.
    EXPECT_NEAR(cad[0].toDouble(), (GetStageCenterX() - 3.0) * 1000.0, 0.1);
    EXPECT_NEAR(cad[1].toDouble(), (GetStageCenterY() + 9.5) * 1000.0, 0.1);
    // The peer's answer to the echo closes that connection first.
    ASSERT_TRUE(waitReal([] { return session().Client->state() == QAbstractSocket::UnconnectedState; }));
    placeStage(cad[0].toDouble(), cad[1].toDouble(), 0.0);
    ctrl().BtnMatchViewClick(nullptr);
    EXPECT_TRUE(waitReal([&] { return peer().Requests().size() >= 2; }));
    // value(1) gives an empty string when no second request came, so a failed wait above does not
    // lead to an index out of range.
    EXPECT_EQ(peer().Requests().value(1), QStringLiteral("GOTO(CHIP,  1000.000,  2000.000);"))
        << peer().Requests().join(QLatin1Char('|')).toStdString();
}

TEST_F(SessionCtrlPeers, ChipLockAddsADefectOfTheCadNavigationEquipment)
{
    listen(TFormExtSession::kAdvantest);
    connectPeer();
    // Answers each modal window with OK while the command runs. It is taken away right after the
    // line is processed, so that later windows are not confirmed unseen.
    testenv::dialogs().onModal = [](QWidget*) { return int(mrOk); };
    deliver("CHIP_LOCK(3, 1500, 2500);");
    testenv::dialogs().onModal = nullptr;
    const auto rows = FormLinkageApp->TableDefectData->ReadRecords(
        { QStringLiteral("PosiX"), QStringLiteral("PosiY"), QStringLiteral("SizeX"), QStringLiteral("Class") });
    ASSERT_EQ(rows.size(), 1u);
    // The command's micrometres are stored as millimetres: 1500 becomes 1.5. Its first argument,
    // 3, ends up as the class.
    EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 0.0);
    EXPECT_EQ(rows[0][3].toString().trimmed(), QStringLiteral("3"));
    EXPECT_EQ(FormLinkageApp->InspectionKind, 97);
}

TEST_F(SessionCtrlPeers, DoseIsKeptForTheFollowingFrames)
{
    listen(TFormExtSession::kAdvantest);
    connectPeer();
    deliver("DOSE(0.5);");
    // The value stays in the controller after the command is done, where commands that come later
    // can read it.
    EXPECT_DOUBLE_EQ(ctrl().ProcessValue, 0.5);
}

TEST_F(SessionCtrlPeers, MatchingViewSendsTheViewWithTheAdjustedWidth)
{
    listen(TFormExtSession::kKnights);
    connectPeer();
    // The answered NOP shows that the connection works in both directions before the button is
    // pressed.
    peer().Send("NOP\n");
    ASSERT_TRUE(peerGot(QStringLiteral("RNOP")));
    // The view sent is this centre plus and minus half the width of 3000: X from -500 to 2500 and
    // Y from 500 to 3500. The text is checked without a wait, so the click must not return before
    // the peer has it.
    placeStage(1000.0, 2000.0, 0.0);
    ctrl().BtnMatchViewClick(nullptr);
    // Without a field-of-view table the width is 3000 um.
    EXPECT_TRUE(peer().Received().contains(QStringLiteral("CHVIEW 0,   -500.000,    500.000,   2500.000,   3500.000")));
    EXPECT_FALSE(ctrl().LabelComStat->isVisible());
}

} // namespace sessionctrltest
