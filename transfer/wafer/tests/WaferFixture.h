/*
 * Sets up a complete wafer transfer environment for tests: one shared world holds pods, holder and
 * samples, and the simulated instrument and two robot peers all act on it. The program's windows
 * reach the peers over loopback ports taken from a settings file written during set-up. Tests then
 * create the windows, press buttons, and compare the world, the peers' command records and the
 * transfer log. Instrument time is simulated and moved by runUntil(), whereas the peers answer in
 * real time.
 */
#pragma once
// The wafer-robot windows on the simulated instrument, with both robot
// controllers as peers on free loopback ports acting on a transfer world
// shared with the instrument.

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Paths.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/TransferWorld.h"
#include "platform/vcl/StdCtrls.h"
#include "tools/peers/wafer_robot_sim/WaferRobotPeer.h"
#include "transfer/tests/TransferFixture.h"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SampleLoaderForm.h"

// Owns the world and both peers and deletes the windows at the end. A derived fixture must call
// this SetUp() before createWindows().
class WaferTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        QDir().mkpath(testenv::root() + QStringLiteral("/Data"));
        QDir().mkpath(MapWindowsPath(sim().config().dataPath));
        QDir().mkpath(KyrSysInfo->GetHomePath());
        qputenv("KyrDataPath", (testenv::root() + QStringLiteral("/Data")).toUtf8());
        KyrCom->SetBPositionX(1.0);
        KyrCom->SetBPositionY(2.0);
        KyrCom->SetBPositionZ(3.0);
        KyrCom->SetBPositionT(0.0);
        KyrCom->SetBPositionR(0.0);
        world_ = std::make_unique<TransferWorld>();
        world_->Reset();
        world_->ResetWafer();
        // The instrument and the peers get plain pointers to the same world, so a change made by
        // one is seen by the others. The fixture keeps ownership.
        sim().attachTransferWorld(world_.get());
        cassette_ = std::make_unique<WaferRobotPeer>(WaferRobotPeer::Controller::Cassette, world_.get());
        holder_ = std::make_unique<WaferRobotPeer>(WaferRobotPeer::Controller::Holder, world_.get());
        ASSERT_TRUE(cassette_->Listen());
        ASSERT_TRUE(holder_->Listen());
        // The port numbers are known only once both peers listen, so the settings are written
        // last.
        writeSettings(QString::number(cassette_->Port()), QString::number(holder_->Port()));
    }
    void TearDown() override
    {
        // The windows go first, in reverse order of creation, while the peers still exist. The
        // world is released last, after the peers are gone and the instrument is detached, because
        // all of them point to it.
        delete FormRobotControllerForRorze;
        delete FormRobotCommander;
        delete FormSampleLoader;
        cassette_.reset();
        holder_.reset();
        sim().attachTransferWorld(nullptr);
        world_.reset();
        qunsetenv("KyrDataPath");
        TransferTest::TearDown();
    }
    static void writeSettings(const QString& cassettePort, const QString& holderPort)
    {
        testenv::writeFile(QStringLiteral("Data/RobotPara.ini"),
                           QStringLiteral("[WAFER_ROBOT]\r\nAddress=127.0.0.1\r\nCassettePort=%1\r\nHolderPort=%2\r\n")
                               .arg(cassettePort, holderPort)
                               .toUtf8());
    }
    // The three windows in the order the program creates them.
    void createWindows()
    {
        CreateForm(FormSampleLoader);
        CreateForm(FormRobotCommander);
        CreateForm(FormRobotControllerForRorze);
    }
    TFormRobotControllerForRorze& link() { return *FormRobotControllerForRorze; }
    TFormRobotCommander& commander() { return *FormRobotCommander; }

    // Advances the simulated clock until done() or the bound.
    static bool runUntil(const std::function<bool()>& done, int64_t boundMs, int stepMs = 200)
    {
        // The condition is tested before every step and once more after the last. The time passed
        // is the bound rounded up to whole steps: 500 ms at 200 ms a step advances 600 ms.
        for (int64_t t = 0; t < boundMs; t += stepMs) {
            if (done())
                return true;
            testenv::clock().advance(stepMs);
        }
        return done();
    }

    // Waits real time (a peer's thread answers in real time) until done().
    static bool waitReal(const std::function<bool()>& done, int boundMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        // Events are processed while waiting, so that socket replies can reach the windows. The
        // simulated clock stands still meanwhile.
        while (!done() && t.elapsed() < boundMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }

    // The transfer log: each record's kind number and line.
    static std::vector<std::pair<int, QString>> logRecords()
    {
        TextTable t(TFormRobotCommander::LogTablePath(),
                    { TextField::Text(QStringLiteral("DateTime"), 20), TextField::Text(QStringLiteral("Type"), 10),
                      TextField::Text(QStringLiteral("LogMessage"), 256), TextField::Integer(QStringLiteral("TypeID")) });
        std::vector<std::pair<int, QString>> out;
        // A missing log counts as empty, so an empty errorLines() can also mean that nothing was
        // logged at all.
        if (!t.Exists())
            return out;
        // Fields are read by position: 3 is the kind number and 2 the text. value() gives an empty
        // string for a missing field, so a short record yields kind 0.
        for (const QStringList& r : t.ReadRecords())
            out.emplace_back(r.value(3).toInt(), r.value(2));
        return out;
    }
    static QStringList logLines(int kind = -1)
    {
        // A negative kind, the default, returns every line; otherwise only lines with that kind
        // number, in file order.
        QStringList out;
        for (const auto& [k, text] : logRecords())
            if (kind < 0 || k == kind)
                out << text;
        return out;
    }
    static QStringList errorLines() { return logLines(TTransferSequence::kError); }

    // A full pod: samples in the given slots of P1, the holder in the sub chamber.
    void podWithHolderInSub(std::initializer_list<int> slotNumbers)
    {
        // Slot numbers count from 1, so slot 3 fills index 2. Slots not named keep their state.
        for (int s : slotNumbers)
            world_->Data().podSlot[0][s - 1] = 1;
        world_->PeerSetHolder(1);
        sim().refresh();
    }

    // Declared before the peers, so it is destroyed after them even if TearDown() has not released
    // them.
    std::unique_ptr<TransferWorld> world_;
    std::unique_ptr<WaferRobotPeer> cassette_;
    std::unique_ptr<WaferRobotPeer> holder_;
};
