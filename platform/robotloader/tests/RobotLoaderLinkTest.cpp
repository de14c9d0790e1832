#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/base/IniFile.h"
#include "platform/robotloader/RobotLoaderDevice.h"
#include "platform/robotloader/RobotLoaderLink.h"
#include "platform/testing/TestEnv.h"

namespace
{
struct Bench {
    std::shared_ptr<RobotLoaderDevice> device = std::make_shared<RobotLoaderDevice>();
    RobotLoaderDeviceServer server{ device };
    RobotLoaderLink link{ 300 };
    Bench()
    {
        EXPECT_TRUE(server.Listen());
        EXPECT_TRUE(link.Connect(QStringLiteral("127.0.0.1"), server.Port()));
    }
};
} // namespace

TEST(RobotLoaderLink, OperationsMoveASampleFromTheCassetteToTheAlignerAndBack)
{
    Bench b;
    b.device->SetSample(4, true);
    EXPECT_FALSE(b.link.Pick(1, 5));  // not initialised yet
    EXPECT_EQ(b.link.RobotError(), 1);
    ASSERT_TRUE(b.link.Initialize1());
    ASSERT_TRUE(b.link.Initialize2());
    EXPECT_EQ(b.link.RobotError(), 0);
    EXPECT_EQ(b.link.SlotOccupied(4), 1);
    EXPECT_TRUE(b.link.Pick(1, 5));
    EXPECT_TRUE(b.link.HandHolding());
    EXPECT_TRUE(b.link.Place(2, 1));
    EXPECT_TRUE(b.link.AlignerHolding());
    EXPECT_TRUE(b.link.Align());
    EXPECT_TRUE(b.link.PickFromAligner(2));
    EXPECT_TRUE(b.link.Place(1, 5));
    EXPECT_EQ(b.link.SlotOccupied(4), 1);
    EXPECT_EQ(b.link.SlotCount(), 25);
}

TEST(RobotLoaderLink, InjectedFaultsAndSilenceBecomeRobotErrors)
{
    Bench b;
    ASSERT_TRUE(b.link.Initialize1());
    b.device->Fault(QStringLiteral("MAP"), 12);
    EXPECT_FALSE(b.link.Map(1));
    EXPECT_EQ(b.link.RobotError(), 12);
    b.device->Stall(QStringLiteral("HAND?"));
    EXPECT_FALSE(b.link.HandHolding());  // no answer within the bound
    EXPECT_EQ(b.link.RobotError(), RobotLoaderLink::kLinkError);
    EXPECT_FALSE(b.link.Connected());
}

TEST(RobotLoaderLink, TheAddressOfAPortComesFromItsSettingLoopbackByDefault)
{
    const QString ini = testenv::root() + QStringLiteral("/RobotPara.ini");
    QString host;
    quint16 port = 0;
    RobotLoaderLink::AddressOf(ini, 3, host, port);
    EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, RobotLoaderLink::kBasePort + 3);
    EXPECT_EQ(IniFile(ini).ReadString(QStringLiteral("ROBOT_ADDRESS"), QStringLiteral("COM3"), {}),
              QStringLiteral("127.0.0.1:14003"));
    ASSERT_TRUE(IniFile(ini).WriteString(QStringLiteral("ROBOT_ADDRESS"), QStringLiteral("COM4"),
                                         QStringLiteral("10.1.2.3:5000")));
    RobotLoaderLink::AddressOf(ini, 4, host, port);
    EXPECT_EQ(host, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(port, 5000);
}

TEST(RobotLoaderLink, AnUnreachableDeviceIsALinkError)
{
    RobotLoaderDeviceServer server(std::make_shared<RobotLoaderDevice>());
    ASSERT_TRUE(server.Listen());
    const quint16 port = server.Port();
    server.Close();
    RobotLoaderLink link(300);
    EXPECT_FALSE(link.Connect(QStringLiteral("127.0.0.1"), port));
    EXPECT_EQ(link.RobotError(), RobotLoaderLink::kLinkError);
}
