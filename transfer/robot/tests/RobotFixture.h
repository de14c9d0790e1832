#pragma once
// The transfer windows on the simulated instrument: the cassette window, the
// endurance test, the robot loader with its device on loopback, and the
// sample position view, created as the main block creates them.

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStringList>

#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/TransferWorld.h"
#include "platform/net/tests/ScriptedPeer.h"
#include "platform/robotloader/RobotLoaderDevice.h"
#include "transfer/robot/CassetteMainte.h"
#include "transfer/robot/RobotLoaderForm.h"
#include "transfer/robot/SamplePositionViewForm.h"
#include "transfer/robot/TestStage.h"
#include "transfer/tests/TransferFixture.h"

class RobotTest : public TransferTest
{
protected:
    // The Enter key typed into a control, as the keyboard gives it.
    static void typeEnter(QWidget* control)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(control, &press);
    }
    void SetUp() override
    {
        TransferTest::SetUp();
        QDir().mkpath(MapWindowsPath(sim().config().dataPath));
        QDir().mkpath(KyrSysInfo->GetHomePath());
        // Transfer positions: B where the arm hands the cassette over, A beside it.
        KyrCom->SetBPositionX(1.0);
        KyrCom->SetBPositionY(2.0);
        KyrCom->SetBPositionZ(3.0);
        KyrCom->SetBPositionT(0.0);
        KyrCom->SetBPositionR(0.0);
        KyrCom->SetAPositionX(1.0);
        KyrCom->SetAPositionY(2.0);
        KyrCom->SetAPositionZ(1.0);
        KyrCom->SetAPositionT(0.0);
        KyrCom->SetAPositionR(0.0);
        CreateForm(FormTestStage);
        CreateForm(FormCassetteMainte);
    }
    void TearDown() override
    {
        delete FormSamplePositionView;
        if (RobotLoaderControl) {
            RobotLoaderControl->FormDestroy(nullptr);
            delete RobotLoaderControl;
        }
        delete FormCassetteMainte;
        delete FormTestStage;
        server_.reset();
        peer_.reset();
        sim().attachTransferWorld(nullptr);
        world_.reset();
        TransferTest::TearDown();
    }

    // The robot loader and its device on a free loopback port; scripted: the
    // device answers through a peer that mangles the replies a test names.
    void startRobot(int samplesFrom = 1, int samplesTo = 3, bool scripted = false)
    {
        world_ = std::make_unique<TransferWorld>();
        world_->Reset();
        world_->Data().holderLocation = 0;
        sim().setVacuumStatus(3, 0);
        sim().attachTransferWorld(world_.get());
        device_ = std::make_shared<RobotLoaderDevice>();
        for (int n = samplesFrom; n <= samplesTo; ++n)
            device_->SetSample(n - 1, true);
        quint16 port = 0;
        if (scripted) {
            peer_ = std::make_unique<ScriptedPeer>(LineServer::LineEnd::LF, RobotLoaderDevice::Serve(device_));
            ASSERT_TRUE(peer_->Listen());
            port = peer_->Port();
        } else {
            server_ = std::make_unique<RobotLoaderDeviceServer>(device_);
            ASSERT_TRUE(server_->Listen());
            port = server_->Port();
        }
        setMachineType(4, kHardReal);
        testenv::writeFile(QStringLiteral("Data/RobotPara.ini"),
                           QStringLiteral("[ROBOT_PARA]\r\nCOM_ID=3\r\n[ROBOT_ADDRESS]\r\nCOM3=127.0.0.1:%1\r\n")
                               .arg(port)
                               .toUtf8());
        qputenv("KyrDataPath", (testenv::root() + QStringLiteral("/Data")).toUtf8());
        CreateForm(RobotLoaderControl);
        CreateForm(FormSamplePositionView);
    }

    // Advances the simulated clock in steps until done() or the bound.
    bool runUntil(const std::function<bool()>& done, int64_t boundMs, int stepMs = 100)
    {
        for (int64_t t = 0; t < boundMs; t += stepMs) {
            if (done())
                return true;
            testenv::clock().advance(stepMs);
        }
        return done();
    }

    // Waits for a robot loader run on the GUI thread, serving its calls.
    bool waitRobot(TKyrBtn* button, int64_t realBoundMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (button->Down() && t.elapsed() < realBoundMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !button->Down();
    }

    static std::vector<QStringList> records(const QString& path, int fields)
    {
        std::vector<TextField> f;
        for (int i = 0; i < fields; ++i)
            f.push_back(TextField::Text(QStringLiteral("F%1").arg(i), 200));
        TextTable t(path, f);
        std::vector<QStringList> out;
        for (const QByteArray& line : testenv::readFile(path).split('\n'))
            if (!line.trimmed().isEmpty())
                out.push_back(t.ParseLine(line.trimmed()));
        return out;
    }
    static QStringList messages(const QString& path, int field, int fields)
    {
        QStringList out;
        for (const QStringList& r : records(path, fields))
            out << r.value(field);
        return out;
    }
    static QStringList cassetteLog() { return messages(TFormCassetteMainte::LogTablePath(), 2, 3); }
    static QStringList robotLog() { return messages(TRobotLoaderControl::LogTablePath(), 2, 4); }

    std::unique_ptr<TransferWorld> world_;
    std::shared_ptr<RobotLoaderDevice> device_;
    std::unique_ptr<RobotLoaderDeviceServer> server_;
    std::unique_ptr<ScriptedPeer> peer_;
};
