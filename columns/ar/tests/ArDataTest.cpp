// The argon gun's condition record against the simulated instrument: what
// each setter sends, the held-off discharge, ".ar" files, the magnification
// step, the beam shift and the emission-time count.
#include <cmath>
#include <functional>
#include <random>

#include <QDir>
#include <QFileInfo>

#include "columns/ColumnFile.h"
#include "columns/ar/ArData.h"
#include "columns/sem/tests/ColumnFileMutation.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ViewTables.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace ardatatest
{

// The argon DAC writes as "address:code", address in hexadecimal.
QStringList arWrites()
{
    // Lists the writes in the order they were sent, so a comparison checks the sequence as well as
    // the codes. A write of 1024 to address 0x901 becomes "901:1024"; addresses outside 0x900 to
    // 0x90C are left out.
    QStringList out;
    for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::Hard3, 8)) {
        const int address = c.args.value(0).toInt();
        if (address >= 0x900 && address <= 0x90C)
            out << QStringLiteral("%1:%2").arg(address, 0, 16).arg(c.args.value(1).toInt());
    }
    return out;
}

// Fixture with a new record d for each test. Setting up the base class may already have talked to
// the link, so the call log is emptied before the test begins.
class ArRecord : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        sim().clearCalls();
    }
    static void setHardState(uint8_t state)
    {
        // Takes the live debug settings, changes the one field and sets them back, so the other
        // settings stay as they were. The save test uses 1 for virtual hardware and 0 for real.
        debugsettings::Values v = debugsettings::Live();
        v.hardState = state;
        debugsettings::SetLive(v);
    }
    QString writeAr(const QString& name, const QByteArray& body)
    {
        // Adds the section header, so the bodies in the tests hold bare key lines.
        return testenv::writeFile(QStringLiteral("Data/AR/") + name, "[Ar_OPTICS]\r\n" + body);
    }
    TArData d;
};

TEST_F(ArRecord, SettersKeepTheValueGivenAndSendTheOutputsCode)
{
    // The codes have 12 bits. 0.25 of full scale 1 gives 0.25 * 4096 = 1024; a bipolar 20 in
    // -40..40 gives 60 / 80 * 4096 = 3072; full scale would be 4096 and is held to 4095.
    // Magnification is the code itself: 5000 is already cut to 4095 in the record, while -5 is
    // kept and goes out as 0.
    const struct {
        const char* name;
        std::function<void(TArData&)> set;
        std::function<double(const TArData&)> field;
        double stored;
        const char* write;
    } cases[] = {
        { "acc, unipolar", [](TArData& r) { r.SetAcc(0.25); }, [](const TArData& r) { return r.Acc; }, 0.25, "901:1024" },
        { "acc beyond its range: the link limits", [](TArData& r) { r.SetAcc(1.5); },
            [](const TArData& r) { return r.Acc; }, 1.5, "901:4095" },
        { "extractor, negated", [](TArData& r) { r.SetVExt(-0.25); }, [](const TArData& r) { return r.VExt; }, -0.25,
            "902:1024" },
        { "objective fine", [](TArData& r) { r.SetOLF(2.5); }, [](const TArData& r) { return r.OLF; }, 2.5, "907:1024" },
        { "deflector, bipolar", [](TArData& r) { r.SetDefX(20.0); }, [](const TArData& r) { return r.DefX; }, 20.0,
            "908:3072" },
        { "deflector at full scale", [](TArData& r) { r.SetDefY(40.0); }, [](const TArData& r) { return r.DefY; },
            40.0, "909:4095" },
        { "flow", [](TArData& r) { r.SetFlow(25.0); }, [](const TArData& r) { return r.Flow; }, 25.0, "90a:1024" },
        { "magnification above the code", [](TArData& r) { r.SetMagX(5000.0); },
            [](const TArData& r) { return r.MagX; }, 4095.0, "90b:4095" },
        { "negative magnification", [](TArData& r) { r.SetMagY(-5.0); }, [](const TArData& r) { return r.MagY; }, -5.0,
            "90c:0" },
    };
    for (const auto& c : cases) {
        sim().clearCalls();
        c.set(d);
        EXPECT_DOUBLE_EQ(c.field(d), c.stored) << c.name;
        // Comparing the whole list also proves that a setter sends one write and no more.
        EXPECT_EQ(arWrites(), QStringList { QLatin1String(c.write) }) << c.name;
    }
}

TEST_F(ArRecord, AHeldOffDischargeIsKeptAndSentOnRelease)
{
    // Holding off sends a zero at once. Until the release, SetDischarge() changes the record and
    // leaves the output alone.
    d.SetDischargeOff(true);
    EXPECT_EQ(arWrites(), QStringList { QStringLiteral("900:0") });
    sim().clearCalls();
    d.SetDischarge(-0.5);
    EXPECT_TRUE(arWrites().isEmpty());
    EXPECT_DOUBLE_EQ(d.Discharge, -0.5);
    EXPECT_DOUBLE_EQ(d.DischargeSent, 0.0);
    d.SetDischargeOff(false);
    // The output is negated: -0.5 becomes 0.5 * 4096 = 2048.
    EXPECT_EQ(arWrites(), QStringList { QStringLiteral("900:2048") });
    EXPECT_DOUBLE_EQ(d.DischargeSent, 0.0) << "the release sends the value asked for but does not record it as sent";
}

TEST_F(ArRecord, AFileWithOnlyTheAccelerationSendsEveryOtherValueAtItsDefault)
{
    const QString path = writeAr(QStringLiteral("acc.ar"), "Ar_Acc=0.5\r\n");
    // A value set beforehand shows that a key absent from the file resets the field to its default
    // and does not leave the old value standing.
    d.Ip = 12.0;
    d.LoadFromFile(path);
    // In the file's order: acc, extractor, intermediate, CL, OL, CLF, OLF,
    // deflectors, discharge, flow.
    EXPECT_EQ(arWrites(),
        (QStringList { "901:2048", "902:0", "903:0", "904:0", "906:0", "905:2048", "907:2048", "908:2048", "909:2048",
            "900:0", "90a:0" }));
    EXPECT_DOUBLE_EQ(d.CLF, 5.0);
    EXPECT_DOUBLE_EQ(d.OLF, 5.0);
    EXPECT_DOUBLE_EQ(d.Ip, 0.0);
    EXPECT_EQ(d.FileName, path);
    EXPECT_EQ(d.CreateTime.date(), QDate(2003, 4, 9)) << "the default creation time";
}

TEST_F(ArRecord, ARefusedFileSendsNothingAndNamesFileAndKey)
{
    // A good file is loaded first. Its name and its CL of 2 must survive the refusals below, which
    // shows that a failed load leaves the record as it was.
    const QString good = writeAr(QStringLiteral("good.ar"), "Ar_Acc=0.3\r\nAr_CL=2\r\n");
    d.LoadFromFile(good);
    const struct {
        const char* name;
        QByteArray body; // empty: no file at all
        const char* key;
    } cases[] = {
        { "missing.ar", {}, "missing.ar" },
        { "noacc.ar", "Ar_CL=3\r\n", "Ar_Acc" },
        { "letters.ar", "Ar_Acc=0.2\r\nAr_OL=abc\r\n", "Ar_OL" },
    };
    for (const auto& c : cases) {
        // An empty body stands for a file that does not exist, so just the path is made up. The
        // letters.ar row has a valid acceleration before the bad key, so it fails if values are
        // sent while the file is still being read.
        const QString path = c.body.isEmpty() ? QDir(home).filePath(QStringLiteral("AR/") + QLatin1String(c.name))
                                              : writeAr(QLatin1String(c.name), c.body);
        sim().clearCalls();
        try {
            d.LoadFromFile(path);
            // Reached when the load did not throw. The checks after the catch still run for this
            // row.
            ADD_FAILURE() << c.name << " was taken";
        } catch (const EColumnFileError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.key))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.name))) << e.Message().toStdString();
        }
        EXPECT_TRUE(arWrites().isEmpty()) << c.name;
        EXPECT_EQ(d.FileName, good) << c.name;
        EXPECT_DOUBLE_EQ(d.CL, 2.0) << c.name;
    }
}

TEST_F(ArRecord, SavingWritesTheStoredValuesOnVirtualHardwareAndTheReadBacksOnReal)
{
    d.SetCL(2.5);
    d.Ip = 40.0;
    d.SetDischargeOff(true);
    d.SetDischarge(-0.3);
    // This goes to the link directly, so the controller holds 7.5 while the record still holds
    // 2.5. The two saves below differ by which of them they write.
    KyrCom->SetArCL(7.5); // the controller changed behind the record's back
    const QString path = QDir(home).filePath(QStringLiteral("AR/saved.ar"));
    QDir().mkpath(QFileInfo(path).absolutePath());

    // On virtual hardware there is nothing real to read back, so the file gets the record's own
    // 2.5.
    setHardState(1);
    d.SaveToFile(path);
    IniFile virt(path);
    EXPECT_EQ(virt.ReadString(QStringLiteral("Ar_OPTICS"), QStringLiteral("Ar_CL"), {}), QStringLiteral("2.5"));
    EXPECT_EQ(virt.ReadString(QStringLiteral("Ar_OPTICS"), QStringLiteral("Ar_Ip"), {}), QStringLiteral("40"));
    EXPECT_EQ(virt.ReadString(QStringLiteral("Ar_OPTICS"), QStringLiteral("Ar_Discharge"), {}), QStringLiteral("-0.3"))
        << "the discharge asked for, not what the held-off output reads";

    // On real hardware saving reads the controller first, so the same record now writes 7.5 and
    // also takes it over.
    setHardState(0);
    d.SaveToFile(path);
    IniFile real(path);
    EXPECT_NEAR(real.ReadFloat(QStringLiteral("Ar_OPTICS"), QStringLiteral("Ar_CL"), 0.0), 7.5, 0.01);
    EXPECT_NEAR(d.CL, 7.5, 0.01) << "the read-back is stored";
    EXPECT_EQ(d.FileName, path);
}

TEST_F(ArRecord, AssignCopiesTheConditionsButNoFactorsAndSendsNothing)
{
    TArData other;
    // The other record's setters write to the same simulated link. The log is therefore cleared
    // just before Assign(), which is expected to stay silent.
    other.SetAcc(0.7);
    other.SetOL(3.0);
    other.SetMagX(1200.0);
    other.SetDefKX(2.0);
    other.Comment = QStringLiteral("from the other gun");
    other.FileName = QStringLiteral("other.ar");
    // The two records get different factors, 2 and 5, so a factor copied by mistake would show.
    d.SetDefKX(5.0);
    sim().clearCalls();
    d.Assign(other);
    EXPECT_TRUE(arWrites().isEmpty());
    EXPECT_DOUBLE_EQ(d.Acc, 0.7);
    EXPECT_DOUBLE_EQ(d.OL, 3.0);
    EXPECT_DOUBLE_EQ(d.MagX, 1200.0);
    EXPECT_DOUBLE_EQ(d.DefKX, 5.0);
    EXPECT_EQ(d.Comment, other.Comment);
    EXPECT_TRUE(d.FileName.isEmpty());
}

TEST_F(ArRecord, MagnificationStepScalesTheScanByTheFieldAndLimitsItToTheFullCode)
{
    d.SetMagKX(0.01);
    d.SetMagKY(0.02);
    // Index 0 is taken as the widest field. A step's share r is its field divided by this one and
    // is held to 1.
    const double widest = GetFovFactor(beamkind::Ar, 0);
    for (int index : { 0, 5 }) {
        const double r = std::min(GetFovFactor(beamkind::Ar, index) / widest, 1.0);
        d.SetMagIndex(index);
        // The gain is 65536 * r * factor, limited to 4095. At index 0, r is 1, so a factor of 0.01
        // gives 655.36; the link holds a whole number, hence the tolerance of 1 below.
        EXPECT_NEAR(d.MagX, 65536.0 * r * 0.01, 1e-9) << index;
        EXPECT_NEAR(d.MagY, std::min(65536.0 * r * 0.02, 4095.0), 1e-9) << index;
        EXPECT_NEAR(KyrCom->GetArMagGainX(), std::round(65536.0 * r * 0.01), 1.0) << index;
    }
    // With a factor of 1 the product is 65536, far above the largest code, so the limit decides.
    d.SetMagKX(1.0);
    d.SetMagIndex(0);
    EXPECT_DOUBLE_EQ(d.MagX, 4095.0);
}

TEST_F(ArRecord, BeamShiftGoesThroughTheDeflectionFactorsAndAZeroFactorGivesNoShift)
{
    d.SetDefKX(2.0);
    // A shift is multiplied by the factor on its way to the deflector, 3.0 * 2.0 = 6.0, and
    // divided by it on the way back.
    d.SetBeamShiftX(3.0);
    EXPECT_DOUBLE_EQ(d.DefX, 6.0);
    EXPECT_DOUBLE_EQ(d.GetBeamShiftX(), 3.0);
    // Dividing 10.0 by a zero factor has no result, so the shift reads as zero although the
    // deflector is driven.
    d.SetDefKY(0.0);
    d.SetDefY(10.0);
    EXPECT_DOUBLE_EQ(d.GetBeamShiftY(), 0.0);
}

TEST_F(ArRecord, EmissionTimeCountsOnlyWhileOnAndIsWrittenWhenACountStops)
{
    const QString ini = TArData::SettingsFile();
    d.SetTimeCount(false);
    EXPECT_FALSE(QFileInfo::exists(ini)) << "no count ran: the file is not touched";

    d.SetTimeCount(true);
    // The clock is moved in milliseconds while the total is kept in days, hence the factor 86400:
    // 90000 ms reads back as 90 seconds.
    testenv::clock().advance(90'000);
    EXPECT_NEAR(d.GetTotalTime() * 86400.0, 90.0, 1e-6);
    d.SetTimeCount(false);
    // Time that passes after the count was stopped must not be added, neither in memory nor in the
    // file read below.
    testenv::clock().advance(60'000);
    EXPECT_NEAR(d.GetTotalTime() * 86400.0, 90.0, 1e-6);
    IniFile f(ini);
    EXPECT_NEAR(f.ReadFloat(QStringLiteral("__TIME_INFOMATION"), QStringLiteral("TOTAL_TIME"), 0.0) * 86400.0, 90.0, 1e-6);

    d.SetTimeCount(true);
    // Half a minute runs before the reset and half a minute after it. The total is zero at the
    // end, so the reset drops the first and the stopped count ignores the second.
    testenv::clock().advance(30'000);
    d.ResetTotalTime();
    testenv::clock().advance(30'000);
    EXPECT_DOUBLE_EQ(d.GetTotalTime(), 0.0) << "a reset while on stops the count";
    IniFile g(ini);
    EXPECT_EQ(g.ReadString(QStringLiteral("__TIME_INFOMATION"), QStringLiteral("TOTAL_TIME"), {}), QStringLiteral("0"));
    // The bound is loose on purpose: it shows that a real date was stored and not a zero.
    EXPECT_GT(g.ReadFloat(QStringLiteral("__TIME_INFOMATION"), QStringLiteral("RESET_DATE"), 0.0), 40000.0);
}

TEST_F(ArRecord, AnEmissionTimeThatCannotBeWrittenIsReportedWithTheFilesName)
{
    // A folder where the file would be: no write can replace it.
    const QString ini = TArData::SettingsFile();
    ASSERT_TRUE(QDir().mkpath(ini));
    const QString message = ini + QStringLiteral(": the emission time could not be written.");
    // The total in memory stays right for the next write.
    const struct {
        std::function<void()> write;
        double totalSeconds;
    } cases[] = {
        { [&] {
             d.SetTimeCount(true);
             testenv::clock().advance(60'000);
             d.SetTimeCount(false);
         },
            60.0 },
        { [&] { d.ResetTotalTime(); }, 0.0 },
    };
    for (const auto& c : cases) {
        // Clearing per row lets the comparison below demand exactly one message from that row.
        testenv::dialogs().clear();
        c.write();
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { message });
        // ASSERT stops the test here, since back() on an empty list is undefined.
        ASSERT_FALSE(testenv::dialogs().requests.empty());
        EXPECT_EQ(testenv::dialogs().requests.back().type, TMsgDlgType::mtError);
        EXPECT_TRUE(QFileInfo(ini).isDir());
        EXPECT_NEAR(d.GetTotalTime() * 86400.0, c.totalSeconds, 1e-6);
    }
}

TEST_F(ArRecord, DamagedFilesAreLoadedWholeOrRefusedWithNothingSent)
{
    const QByteArray good = "[Ar_OPTICS]\r\nAuthor=x\r\nCreateTime=2026/12/14 09:00\r\nComment=c\r\nAr_Acc=0.5\r\n"
                            "Ar_VExt=-0.3\r\nAr_Ip=50\r\nAr_CL=4.5\r\nAr_OLF=5\r\nAr_DEF_X=-1e3\r\nAr_Discharge=-0.4\r\n"
                            "Ar_Flow=30\r\n";
    const QByteArray alphabet = "0123456789.-+eE=[]_ \r\nArOLxyz,;\"\xff";
    // A fixed seed makes the mutations repeat from run to run, so a failing body can be produced
    // again.
    std::mt19937 rng(1214);
    int refused = 0;
    int loaded = 0;
    for (int i = 0; i < 400; ++i) {
        const QByteArray body = columnfilemutation::Mutated(good, alphabet, rng);
        const QString path = testenv::writeFile(QStringLiteral("Data/AR/fuzz.ar"), body);
        sim().clearCalls();
        // A body either loads or raises EColumnFileError. An exception of another type is not
        // caught here and fails the test.
        try {
            d.LoadFromFile(path);
            ++loaded;
        } catch (const EColumnFileError&) {
            ++refused;
            // Stops at the first refused file that still sent something and prints its text. This
            // is what holds the loader to checking the whole file before it writes.
            ASSERT_TRUE(arWrites().isEmpty()) << body.toStdString();
        }
    }
    // Both outcomes have to occur often enough. Otherwise the loop could pass while trying just
    // one of the two paths.
    EXPECT_GT(refused, 10);
    EXPECT_GT(loaded, 10);
}

} // namespace ardatatest
