/*
 * Runs gas data through real INI files and gas lists. A gas is added to a TGasGunCtrl, filled by
 * hand or loaded from its file, changed and saved, and a separate IniFile then shows what reached
 * the disk. Refusals are checked through the recorded dialog texts, which a test clears when it
 * needs a fresh count. The pointers from AddGas stay with their list; the tests never delete them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/base/IniFile.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

class GasDataTest : public TransferTest
{
protected:
    static QString gasFile(const QString& name) { return TGasGunData::GasFilePath(name); }
    // The gas folder may not exist yet, so it is made first. The bytes go out unchanged, which
    // lets a test write malformed text and compare it byte for byte later.
    static void writeGas(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(gasFile(name)).absolutePath());
        QFile f(gasFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Each name becomes a key with its position as the value, the form SaveList also writes: C and
    // Pt give C=0 and Pt=1.
    static void listGases(const char* section, const QStringList& names)
    {
        IniFile ini(TGasGunCtrl::InitDataPath());
        for (int i = 0; i < names.size(); ++i)
            ASSERT_TRUE(ini.WriteInteger(QLatin1String(section), names[i], i));
    }
};

TEST_F(GasDataTest, ANewGasWritesItsHundredHoursButAFileWithoutLifeTimeReadsOneHourAndTheStartTimeKeepsMinutes)
{
    // The 42 seconds make the rounding visible: the file holds 10:17 and the reloaded time is
    // 10:17:00.
    testenv::clock().setNow(QDateTime(QDate(2026, 3, 4), QTime(10, 17, 42)));
    TGasGunCtrl list;
    TGasGunData* gas = list.AddGas();
    ASSERT_TRUE(gas->SetGasName(QStringLiteral("W(CO)6")));
    ASSERT_TRUE(gas->SaveToFile());
    const IniFile ini(gasFile(QStringLiteral("W(CO)6")));
    EXPECT_EQ(ini.ReadString("HEADER", "LIFE_TIME", {}), QStringLiteral("100"));
    EXPECT_EQ(ini.ReadString("HEADER", "START_TIME", {}), QStringLiteral("2026/03/04 10:17"));
    EXPECT_EQ(ini.ReadString("HEADER", "GUN_PORT", {}), QStringLiteral("-1"));

    // A second list with a new gas, so the values checked below can come only from the file.
    TGasGunCtrl other;
    TGasGunData* back = other.AddGas();
    ASSERT_TRUE(back->LoadFromFile(QStringLiteral("W(CO)6")));
    EXPECT_EQ(back->GasName, QStringLiteral("W(CO)6"));
    // Loading also enters the name from the file into the list's index.
    EXPECT_EQ(other.NameIndex, QStringList { "W(CO)6" });
    EXPECT_EQ(back->StartTime, QDateTime(QDate(2026, 3, 4), QTime(10, 17, 0)));
    EXPECT_DOUBLE_EQ(back->LifeTime, 100.0);

    // This file holds nothing but the name, so the checks below show the defaults used for missing
    // keys. They differ from those of a new gas: 1 hour here against 100 above.
    writeGas(QStringLiteral("Pt"), "[HEADER]\r\nGAS_NAME=Pt\r\n");
    TGasGunData* pt = other.AddGas();
    ASSERT_TRUE(pt->LoadFromFile(QStringLiteral("Pt")));
    EXPECT_DOUBLE_EQ(pt->LifeTime, 1.0);
    EXPECT_EQ(pt->StartTime, QDateTime(QDate(1998, 1, 1), QTime(0, 0)));
    EXPECT_EQ(pt->MGSValveNo, 1);
    EXPECT_DOUBLE_EQ(pt->DefaultDwell, 0.5);
    EXPECT_DOUBLE_EQ(pt->DegasFlow1Rate, 1.0);
    // Missing keys are no error and raise no dialog.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(GasDataTest, AValueThatIsNoNumberRefusesTheFileWithFileAndKeyAndALaterSaveLeavesItAsItIs)
{
    listGases("GASGUN_DEPO", { "C", "Pt" });
    // The life time has a letter O in the middle, so it is no number, while the DELTA_X after it
    // is well formed.
    const QByteArray operatorText = "[HEADER]\r\nGAS_NAME=C\r\nLIFE_TIME=1O0\r\nDELTA_X=2.5\r\n";
    writeGas(QStringLiteral("C"), operatorText);
    writeGas(QStringLiteral("Pt"), "[HEADER]\r\nGAS_NAME=Pt\r\nGUN_PORT=2\r\n");
    TGasGunCtrl list;
    // The kind of list decides which section the names come from, so it is set before LoadAll.
    list.SetEtch(false);
    list.LoadAll();
    // The refused gas keeps its place in the list, with the values of a new gas.
    ASSERT_EQ(list.GetGasNames(), (QStringList { "C", "Pt" }));
    // Nothing of the refused file is taken, not even its good values.
    EXPECT_DOUBLE_EQ(list.GetGas(0)->LifeTime, 100.0);
    EXPECT_DOUBLE_EQ(list.GetGas(0)->DeltaX, 0.0);
    // One refused file does not stop the loading: Pt comes after C and is still read.
    EXPECT_EQ(list.GetGas(1)->GunPort, 2);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(gasFile("C")));
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains("LIFE_TIME=1O0"));

    // Cleared so that the single dialog expected below belongs to the save and not to the load.
    testenv::dialogs().clear();
    // The save reports failure because of C, whose file must keep the operator's text to the byte.
    EXPECT_FALSE(list.SaveAllGases());
    EXPECT_EQ(testenv::readFile(gasFile("C")), operatorText);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(gasFile("C")));
    // The list of names is saved separately and does not suffer from the refused gas file.
    EXPECT_TRUE(list.SaveList());
    EXPECT_EQ(IniFile(TGasGunCtrl::InitDataPath()).ReadSection("GASGUN_DEPO"), (QStringList { "C", "Pt" }));

    // Once the operator has mended the text, the file is read and written again.
    writeGas(QStringLiteral("C"), "[HEADER]\r\nGAS_NAME=C\r\nLIFE_TIME=100\r\nDELTA_X=2.5\r\n");
    ASSERT_TRUE(list.GetGas(0)->LoadFromFile(QStringLiteral("C")));
    EXPECT_DOUBLE_EQ(list.GetGas(0)->DeltaX, 2.5);
    EXPECT_TRUE(list.GetGas(0)->SaveToFile());
}

TEST_F(GasDataTest, ACountAboveTwentyReadsAndWritesTwentySettings)
{
    QByteArray text = "[HEADER]\r\nGAS_NAME=C\r\nDEPOSETCOUNT=25\r\n";
    // Section numbers have two digits: i = 3 gives [SETTING_DATA_03] with SET_NAME=S3, and the
    // last one is 24.
    for (int i = 0; i < 25; ++i)
        text += QStringLiteral("[SETTING_DATA_%1]\r\nSET_NAME=S%2\r\n").arg(i, 2, 10, QLatin1Char('0')).arg(i).toUtf8();
    writeGas(QStringLiteral("C"), text);
    TGasGunCtrl list;
    TGasGunData* gas = list.AddGas();
    ASSERT_TRUE(gas->LoadFromFile(QStringLiteral("C")));
    EXPECT_EQ(gas->SettingCount, 20);
    EXPECT_EQ(gas->Settings[19].SetName, QStringLiteral("S19"));
    gas->Settings[19].SetName = QStringLiteral("changed");
    ASSERT_TRUE(gas->SaveToFile());
    const IniFile ini(gasFile("C"));
    // The header count comes down from 25 to 20, while the section numbered 20 keeps its text.
    EXPECT_EQ(ini.ReadString("HEADER", "DEPOSETCOUNT", {}), QStringLiteral("20"));
    EXPECT_EQ(ini.ReadString("SETTING_DATA_19", "SET_NAME", {}), QStringLiteral("changed"));
    EXPECT_EQ(ini.ReadString("SETTING_DATA_20", "SET_NAME", {}), QStringLiteral("S20")) << "beyond 20 is left alone";
}

TEST_F(GasDataTest, SettingsAreAddedCopiedCappedDeletedAndLookedUp)
{
    TGasGunCtrl list;
    TGasGunData* gas = list.AddGas();
    // Rates are held as name=value texts. The first setting takes its thickness and sheet rates
    // from here, later ones copy the setting before them.
    gas->ProcRates = QStringList { "Thickness=0.25", "Sheet R=4" };
    gas->DefaultDwell = 0.7;
    // The result is the number of settings after the call, not an index: 1 here, 2 for the next,
    // and still 20 when a full gas refuses one.
    EXPECT_EQ(gas->AddSetting(QStringLiteral("First"), 1), 1);
    EXPECT_EQ(gas->Settings[0].BeamType, 0) << "the first setting is an ion-beam one whatever was asked";
    EXPECT_DOUBLE_EQ(gas->Settings[0].ThickRate, 0.25);
    EXPECT_DOUBLE_EQ(gas->Settings[0].SheetRRate, 4.0);
    EXPECT_DOUBLE_EQ(gas->Settings[0].DefaultDwell, 0.7);
    EXPECT_EQ(gas->AddSetting(QStringLiteral("Second"), 1), 2);
    EXPECT_EQ(gas->Settings[1].BeamType, 1);
    EXPECT_DOUBLE_EQ(gas->Settings[1].ThickRate, 0.25) << "copied from the last";
    gas->AddSetting(QStringLiteral("Third"), 0);

    TGasSetting s;
    // Index 7 is past the three settings, so the last one is given.
    gas->GetSetting(7, s);
    EXPECT_EQ(s.SetName, QStringLiteral("Third"));
    EXPECT_EQ(gas->IndexOfSetting(QStringLiteral("second")), -1) << "exact names only";

    ASSERT_TRUE(gas->SetGasName(QStringLiteral("G")));
    ASSERT_TRUE(gas->SaveToFile());
    // The later settings move down, so Second is now at 0 and Third at 1.
    gas->DeleteSetting(0);
    EXPECT_EQ(gas->SettingCount, 2);
    EXPECT_EQ(gas->GetSettingNames(), (QStringList { "Second", "Third" }));
    ASSERT_TRUE(gas->SaveToFile());
    // The second save wrote two sections, 00 and 01. Section 02 still holds Third from the first
    // save, because saving does not remove surplus sections; the header count decides how many are
    // read.
    EXPECT_EQ(IniFile(gasFile("G")).ReadString("SETTING_DATA_02", "SET_NAME", {}), QStringLiteral("Third"));

    // Two settings are left, so the first 18 of these calls fill the gas and the other 12 change
    // nothing.
    for (int i = 0; i < 30; ++i)
        gas->AddSetting(QStringLiteral("More"), 0);
    EXPECT_EQ(gas->SettingCount, 20);
    EXPECT_EQ(gas->AddSetting(QStringLiteral("Extra"), 0), 20);
    EXPECT_EQ(gas->IndexOfSetting(QStringLiteral("Extra")), -1);

    TGasGunData fresh(&list);
    // A gas to which no setting was added still answers with one of its own.
    EXPECT_EQ(fresh.GetSettingNames(), QStringList { "NewData" });
    EXPECT_EQ(fresh.SettingCount, 1);
}

TEST_F(GasDataTest, NamesThatCouldLeaveTheFolderOrBreakTheListAreRefused)
{
    TGasGunCtrl list;
    TGasGunData* gas = list.AddGas();
    // Loading applies the same name rule as renaming. Two dots are refused even inside a name, as
    // in x..y, and a name of blanks counts as empty.
    for (const char* bad : { "a/b", "a\\b", "..", "x..y", "C:x", "a=b", "[x]", "tab\tname", "", "  " }) {
        testenv::dialogs().clear();
        EXPECT_FALSE(gas->SetGasName(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(testenv::dialogs().texts().size(), 1) << bad;
        EXPECT_FALSE(gas->LoadFromFile(QString::fromUtf8(bad))) << bad;
    }
    EXPECT_EQ(gas->GasName, QStringLiteral("New Gas Data"));
    EXPECT_TRUE(gas->SetGasName(QStringLiteral("W(CO)6 #2")));

    TGasGunData loose;
    EXPECT_FALSE(loose.SetGasName(QStringLiteral("Other")));
    EXPECT_EQ(loose.GasName, QStringLiteral("New Gas Data")) << "a gas of no list keeps its name";
}

TEST_F(GasDataTest, RatesGiveMinusOneForAGasNotInTheListOrAnUnusableRate)
{
    TGasGunCtrl depo;
    depo.SetEtch(false);
    TGasGunData* c = depo.AddGas();
    ASSERT_TRUE(c->SetGasName(QStringLiteral("C")));
    // The sheet rate has a name but no value; it reads as 0.0 further down.
    c->ProcRates = QStringList { "Thickness=0.5", "Sheet R=" };
    c->AddSetting(QStringLiteral("Zero"), 0);
    c->Settings[0].ThickRate = 0.0;
    TGasGunCtrl etch;
    etch.SetEtch(true);
    etch.MaterialRates = QStringList { "Si=2" };

    // With a rate the value is multiplied, per rate it is divided: 3 * 2 = 6 for Si, and 3 / 0.5 =
    // 6 for C. Rate over value gives 0.5 / 0.25 = 2. A setting that is not found falls back to the
    // Thickness rate of the gas. The lower-case c still finds the gas, so that -1 comes from the
    // zero rate of the setting. A missing etch material counts as rate 0, giving 0 when multiplied
    // and -1 when divided.
    const struct {
        const char* what;
        double got;
        double want;
    } cases[] = {
        { "depo with rate, unknown gas", depo.CalcWithRate("Pt", "Zero", 3), -1.0 },
        { "depo per rate, unknown gas", depo.CalcPerRate("Pt", "Zero", 3), -1.0 },
        { "depo per rate, zero setting rate", depo.CalcPerRate("c", "Zero", 3), -1.0 },
        { "depo per rate, setting missing: Thickness", depo.CalcPerRate("C", "None", 3), 6.0 },
        { "depo rate over, zero value", depo.CalcRateOver("C", "None", 0), -1.0 },
        { "depo rate over", depo.CalcRateOverChecked("C", "None", 0.25), 2.0 },
        { "etch without gas, material missing", etch.CalcWithRate("", "GaAs", 3), 0.0 },
        { "etch without gas", etch.CalcWithRate("", "Si", 3), 6.0 },
        { "etch per rate, missing material", etch.CalcPerRate("", "GaAs", 3), -1.0 },
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(k.got, k.want) << k.what;
    EXPECT_DOUBLE_EQ(c->GetProcRate(QStringLiteral("Sheet R")), 0.0);
    // With this set, a missing setting falls back to the Sheet R rate instead of Thickness.
    c->SheetRSelect = true;
    EXPECT_DOUBLE_EQ(c->GetRate(QStringLiteral("None")), 0.0);
}

TEST_F(GasDataTest, MaterialsReachEveryGasAndTheListKeepsItsNamesInOrder)
{
    TGasGunCtrl etch;
    etch.SetEtch(true);
    for (const char* name : { "XeF2", "Cl2", "I2" })
        ASSERT_TRUE(etch.AddGas()->SetGasName(QLatin1String(name)));
    // The gases are in the list already, so the new material has to be handed to each of them as
    // well as to the list.
    etch.AddMaterial(QStringLiteral("Si"), 0.5);
    EXPECT_EQ(etch.MaterialRates, QStringList { "Si=0.5" });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(etch.GetGas(i)->ProcRates, QStringList { "Si=0.5" });
    // Gas names are found without regard to case, unlike the setting names.
    EXPECT_EQ(etch.IndexOfGas(QStringLiteral("cl2")), 1);
    // Selecting an unknown gas leaves no gas current: index -1 and a null pointer.
    EXPECT_EQ(etch.SelectGas(QStringLiteral("Ar")), nullptr);
    EXPECT_EQ(etch.CurrentIndex, -1);
    EXPECT_EQ(etch.GetCurrentGas(), nullptr);

    // Removing Cl2 moves I2 from position 2 to 1, so the saved positions have no gap.
    ASSERT_TRUE(etch.DeleteGas(1));
    ASSERT_TRUE(etch.SaveList());
    const IniFile ini(TGasGunCtrl::InitDataPath());
    EXPECT_EQ(ini.ReadSectionValues("GASGUN_ETCH"), (QStringList { "XeF2=0", "I2=1" }));
    // The material rates go to a file of their own, apart from the gas names.
    EXPECT_EQ(IniFile(TGasGunCtrl::NonGasPath()).ReadString("ETCH_PROC_RATE", "Si", {}), QStringLiteral("0.5"));
}

} // namespace
