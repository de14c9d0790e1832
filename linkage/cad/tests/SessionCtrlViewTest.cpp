// The CAD commands as they reach the screens: text handed to the session
// window runs the session controller's handlers against a screen manager,
// the processing view and the simulated stage.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "foundation/link/KyrCom.h"
#include "linkage/FormMatchExtOrigin.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/cad/ExtSession.h"
#include "linkage/cad/MagAdjustManager.h"
#include "linkage/cad/RegistKnightsWindowPosition.h"
#include "linkage/cad/SessionCtrl.h"
#include "linkage/cad/tests/ExtSessionFixture.h"
#include "platform/testing/LocalFtpServer.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "processing/ProcParam.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "shell/main/KyrMainForm.h"
#include "screens/manager/ViewTables.h"
#include "platform/tiffbmp/TiffBmp.h"
#include "tools/peers/cad_nav_sim/CadNavPeer.h"

namespace sessionctrlviewtest
{

class SessionCtrlView : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        // The application window of screen 1 (on the second monitor), its
        // scan control and image information, with the processing view there too.
        host.setGeometry(1300, 0, 1000, 1000);
        view().move(1300, 0);
        scan.resize(1000, 1000);
        info.Pitch = 0.25;
        Form_KyrMain->AppForm = &host;
        Form_KyrMain->AppScanControl = &scan;
        Form_KyrMain->AppImageInfo = &info;
        ScreenManager->Screen1->ImageForm = &host;
        ScreenManager->Screen1->ScanCtrl = &scan;
        ScreenManager->Screen1->BeamKind = beamkind::Fib;
        ScreenManager->ActiveScreen = 1;
        // The real frame grabber, so that the screen's scan control is used.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        QDir().mkpath(TFormExtSession::HomePath());
        QDir().mkpath(KyrDataBaseFolder());
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenTables();
        CreateForm(MagAdjustManager);
        CreateForm(FormExtSession);
        CreateForm(FormSessionCtrl);
        FormSessionCtrl->InitFovTable();
        testenv::dialogs().clear();
        SimInstrument::instance().clearCalls();
    }
    void TearDown() override
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        ScreenManager->Screen1->ScanCtrl = nullptr;
        ScreenManager->Screen1->ImageForm = nullptr;
        Form_KyrMain->AppForm = nullptr;
        Form_KyrMain->AppScanControl = nullptr;
        Form_KyrMain->AppImageInfo = nullptr;
        FactoryViewFixture::TearDown();
    }
    static TFormSessionCtrl& ctrl() { return *FormSessionCtrl; }
    static TFormExtSession& session() { return *FormExtSession; }
    // A whole line of the peer, processed as the listening side does.
    static void receive(int kind, const QByteArray& line)
    {
        session().SetSessionKind(kind);
        session().ReceiveText(nullptr, line);
    }
    static void placeStage(double x, double y)
    {
        SimInstrument::instance().setAxisPosition(0, x);
        SimInstrument::instance().setAxisPosition(1, y);
    }
    static TProcParam lastArea()
    {
        TProcParam p;
        view().ProcArea->GetProcParam(areas() - 1, p);
        return p;
    }
    static QWidget* active() { return ScreenManager->GetActiveImageForm(); }
    static double fovOf(int step) { return GetFovFactor(ScreenManager->GetBeamKindOfForm(active()), step) * 800.0; }

    QWidget host;
    TAxScanForm scan;
    TImageInfo info;
};

TEST_F(SessionCtrlView, ChangeViewCentresUnderTheBeamShiftAndTakesTheNarrowestCoveringStep)
{
    KyrCom->SetBeamShiftX(40.0);
    KyrCom->SetBeamShiftY(-25.0);
    double ox = 0.0, oy = 0.0;
    ScreenManager->GetRotatedBeamShift(ox, oy);
    ASSERT_TRUE(ox != 0.0 || oy != 0.0) << "the case needs a beam shift";
    ASSERT_NE(active(), nullptr);
    const int last = TFormSessionCtrl::kFovSteps - 1;
    // Each width between two steps, just at one, and beyond both ends.
    const double between = (fovOf(5) + fovOf(6)) / 2.0;
    const struct {
        double width;
        int step;
    } cases[] = { { between, 5 }, { fovOf(9), 9 }, { fovOf(0) * 2.0, 0 }, { fovOf(last) / 2.0, last } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SimInstrument::instance().clearCalls();
        // A view 2w wide and 0 high is w wide on average, centred at (w, 100).
        const QByteArray line = "CHVIEW 0, 0, 100, " + QByteArray::number(2.0 * c.width, 'f', 6) + ", 100\n";
        receive(TFormExtSession::kKnights, line);
        const QStringList moves = callsOf("MoveXY");
        ASSERT_EQ(moves.size(), 1);
        const QStringList xy = moves[0].split(QLatin1Char(','));
        EXPECT_NEAR(xy[0].toDouble(), c.width + ox, 0.01);
        EXPECT_NEAR(xy[1].toDouble(), 100.0 - oy, 0.01);
        EXPECT_EQ(ScreenManager->GetMagIndexOfForm(active()), c.step);
        // The peer is told the field of view of the table's row for the step.
        EXPECT_DOUBLE_EQ(session().ImageSize(), MagAdjustManager->GetAdjustedFov(c.step));
    }
}

TEST_F(SessionCtrlView, MagnifyStepsTheActiveScreenWithinItsConditionsOwnRange)
{
    // A machine of 48 magnification steps.
    TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    ASSERT_NE(fib, nullptr);
    fib->MagIndexMin = 0;
    fib->MagIndexMax = 47;
    ScreenManager->SetFibMagIndex(23);
    ctrl().KniMagnify(nullptr, true);
    EXPECT_EQ(ScreenManager->GetFibMagIndex(), 24);
    EXPECT_EQ(Form_KyrMain->CbBox_Mag->ItemIndex(), 24) << "the screen's box follows";
    ScreenManager->SetFibMagIndex(47);
    ctrl().KniMagnify(nullptr, true);
    EXPECT_EQ(ScreenManager->GetFibMagIndex(), 47);
    ctrl().KniMagnify(nullptr, false);
    EXPECT_EQ(ScreenManager->GetFibMagIndex(), 46);
    EXPECT_FALSE(Form_KyrMain->Timer_MagCtrl->enabled()) << "one step, no repeat";
}

TEST_F(SessionCtrlView, EtchFramesLandInTheProcessingViewInPixelsOrAroundTheViewCentre)
{
    view().ProcArea->SetImageScale(1.0);
    placeStage(1000.0, 2000.0);
    receive(TFormExtSession::kKnights, "ETCH 2, 10, 20, 30, 5\n");
    ASSERT_EQ(areas(), 1);
    TProcParam p = lastArea();
    EXPECT_EQ(p.Kind, pkEtch);
    EXPECT_DOUBLE_EQ(p.Left, 10.0);
    EXPECT_DOUBLE_EQ(p.Top, -5.0);
    EXPECT_DOUBLE_EQ(p.Width, 20.0);
    EXPECT_DOUBLE_EQ(p.Height, 15.0);
    // Stage micrometres: the frame's centre (20, 12.5) taken from the view's (1000, 2000).
    receive(TFormExtSession::kKnights, "DEPO 0, 10, 20, 30, 5\n");
    ASSERT_EQ(areas(), 2);
    p = lastArea();
    EXPECT_EQ(p.Kind, pkDepo);
    EXPECT_DOUBLE_EQ(p.Left, 20.0 - 1000.0 - 10.0);
    EXPECT_DOUBLE_EQ(p.Top, 12.5 - 2000.0 + 7.5);
    // Coordinate type 1 is refused with a message and adds nothing.
    receive(TFormExtSession::kKnights, "ETCH 1, 10, 20, 30, 5\n");
    EXPECT_EQ(areas(), 2);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Please Change Coordinate Type to KYR STAGE or Pixel." });
}

TEST_F(SessionCtrlView, DoseGivesTheDepthOfTheFramesThatFollowThroughTheWaferLink)
{
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    placeStage(10000.0, 20000.0);
    receive(TFormExtSession::kAdvantest, "DOSE(0.5);");
    receive(TFormExtSession::kAdvantest, "BM_DEFINE(1000, 2000, 20, 10, 0, 1);");
    ASSERT_EQ(areas(), 1);
    const TProcParam p = lastArea();
    EXPECT_EQ(p.Kind, pkEtch);
    EXPECT_DOUBLE_EQ(p.Depth, 0.5);
    EXPECT_FALSE(p.DoseSelect);
    // Wafer (1, 2) mm lies 1 mm and 2 mm from the wafer origin on the stage.
    EXPECT_NEAR(p.Left, 1000.0 - 10.0, 1e-6);
    EXPECT_NEAR(p.Top, 2000.0 + 5.0, 1e-6);
    EXPECT_DOUBLE_EQ(p.Width, 20.0);
    EXPECT_DOUBLE_EQ(p.Height, 10.0);
}

TEST_F(SessionCtrlView, TheMarkedOriginOffsetsTheFramesThatFollow)
{
    TAxScanForm* scan = view().FImageView;
    ASSERT_NE(scan, nullptr);
    const TImageInfo* info = view().ImageInfo();
    ASSERT_NE(info, nullptr);
    const double pitch = info->GetDispPitch();
    ASSERT_GT(pitch, 0.0);
    // The view shows a picture of its own scan size: a gradient, so that
    // the copy can be told from a blank one.
    QImage shown(scan->ImageWidth(), scan->ImageHeight(), QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            shown.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    scan->SetImage(shown);
    const int cx = scan->ImageWidth() / 2;
    const int cy = scan->ImageHeight() / 2;
    const struct {
        int x, y;
        double offsetX, offsetY;
    } cases[] = { { cx, cy, 0.0, 0.0 }, { cx + 10, cy - 5, 10.0 * pitch, 5.0 * pitch } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        testenv::dialogs().onModal = [&c](QWidget* w) {
            auto* origin = qobject_cast<TFormMatchExtOrigin*>(w);
            if (!origin)
                return int(mrCancel);
            origin->LoadViewImage();
            origin->LayerMouseDown(c.x, c.y);
            origin->LayerMouseUp(c.x, c.y);
            return int(mrOk);
        };
        receive(TFormExtSession::kAdvantest, "ORIGIN(123, 456);");
        testenv::dialogs().onModal = nullptr;
        EXPECT_DOUBLE_EQ(ctrl().MatchOffsetX, c.offsetX);
        EXPECT_DOUBLE_EQ(ctrl().MatchOffsetY, c.offsetY);
    }
    // The window showed the view's whole picture, taken through "TempImg.bmp".
    const QImage taken(QDir(TFormExtSession::HomePath()).filePath(QStringLiteral("TempImg.bmp")));
    EXPECT_EQ(taken.size(), QSize(scan->ImageWidth(), scan->ImageHeight()));
    EXPECT_EQ(FormMatchExtOrigin->Picture.convertToFormat(QImage::Format_Grayscale8),
        shown.convertToFormat(QImage::Format_Grayscale8));
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    placeStage(10000.0, 20000.0);
    receive(TFormExtSession::kAdvantest, "BM_DEFINE(0, 0, 20, 10, 0, 1);");
    ASSERT_EQ(areas(), 1);
    EXPECT_NEAR(lastArea().Left, 10.0 * pitch - 10.0, 1e-6);
    EXPECT_NEAR(lastArea().Top, 5.0 * pitch + 5.0, 1e-6);
}

TEST_F(SessionCtrlView, SyncSendsTheViewWhenItChangedAndTheWindowWhenItStayed)
{
    CreateForm(FormRegistKnightsWindowPosition);
    FormRegistKnightsWindowPosition->CheckBoxAlignWindowPosi->setChecked(true);
    ASSERT_TRUE(FormRegistKnightsWindowPosition->IsAlignEnabled());
    session().SetSessionKind(TFormExtSession::kKnights);
    ctrl().BtnSyncView->setDown(true);
    const QString window = FormRegistKnightsWindowPosition->WindowCommand() + QLatin1Char('\n');
    // A view that stayed where it was last sent: the window position.
    ctrl().SyncMonitTimer();
    EXPECT_EQ(session().EditSendReq->Text(), window);
    // The view moved: the view, once.
    info.PosiX += 0.5;
    ctrl().SyncMonitTimer();
    EXPECT_TRUE(session().EditSendReq->Text().startsWith(QStringLiteral("CHVIEW 0,")))
        << session().EditSendReq->Text().toStdString();
    ctrl().SyncMonitTimer();
    EXPECT_EQ(session().EditSendReq->Text(), window);
    // Without window alignment a view that stayed sends nothing.
    FormRegistKnightsWindowPosition->CheckBoxAlignWindowPosi->setChecked(false);
    session().EditSendReq->setText(QString());
    ctrl().SyncMonitTimer();
    EXPECT_TRUE(session().EditSendReq->Text().isEmpty());
    EXPECT_TRUE(ctrl().SyncMonit->enabled()) << "the watch goes on while the button is down";
    ctrl().BtnSyncView->setDown(false);
    ctrl().SyncMonitTimer();
    EXPECT_FALSE(ctrl().SyncMonit->enabled());
}

TEST_F(SessionCtrlView, AnOverlayKnightsNamesIsFetchedFromItsHostAndShownOnTheActiveScreen)
{
    cadftptest::LocalFtpServer ftp;
    QString why;
    if (!ftp.Start(testenv::root() + QStringLiteral("/ftp"), why))
        GTEST_SKIP() << why.toStdString();
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    const QString made = testenv::root() + QStringLiteral("/made.tif");
    ASSERT_TRUE(tiffbmp::WriteTiff(picture, made));
    const QByteArray bytes = testenv::readFile(made);
    // Received lines are upper-cased, names included (the peers' own FTP
    // servers compare names without case).
    ASSERT_TRUE(ftp.Serve(QStringLiteral("CAD/VIEW_1.TIF"), bytes));
    ASSERT_TRUE(IniFile(TFormExtSession::SettingsPath()).WriteInteger(QStringLiteral("Session"), QStringLiteral("FtpPort"), ftp.port));
    session().SetSessionKind(TFormExtSession::kKnights);
    const quint16 port = extsessionfixture::freePortPair();
    session().EditPort->setText(QString::number(port));
    session().ActivateServer();
    ASSERT_TRUE(session().ServerActive());
    CadNavPeer peer(CadNavPeer::Kind::Knights);
    ASSERT_TRUE(peer.Start(QStringLiteral("127.0.0.1"), port));
    ASSERT_TRUE(extsessionfixture::waitReal([&] { return peer.Connected(); }));
    // The connection's first request: its sender is the host to fetch from.
    peer.Send("OVERLAY 0, /cad/view_1.tif\n");
    ASSERT_TRUE(extsessionfixture::waitReal([&] { return !scan.OverlayImage().isNull(); }, 20000))
        << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(testenv::readFile(QDir(TFormExtSession::HomePath()).filePath(QStringLiteral("ReceiveImage.tif"))), bytes);
    EXPECT_EQ(scan.OverlayImage().size(), QSize(64, 32));
    EXPECT_EQ(scan.OverlayImage().pixel(3, 3), qRgb(255, 0, 0));
}

} // namespace sessionctrlviewtest
