/*
 * Checks how the SEM data object stores its optics, factors, aperture tables and beam conditions
 * in INI files and takes them back. Tests write a file through z() or by hand, load it, and then
 * compare the data object, the link can() and the frames at the simulated column. The central rule
 * is that a load takes a file whole or not at all: a bad value raises EColumnFileError before
 * anything is changed or sent. A new TZSEMData reads its start-up files while it is constructed,
 * and there a refusal becomes a dialog and the defaults stay. The last test holds the acceleration
 * limit at the data object and at the link.
 */
#include <limits>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "columns/ColumnFile.h"
#include "columns/asem/tests/ZSEMSequenceFixture.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

class ZSEMDataFiles : public ZSEMSequenceTest
{
protected:
    // The folder in which TZSEMData itself looks for its start-up files, so a file written here is
    // found by the next object constructed.
    static QString home() { return ColumnsHomePath(); }
    static QString file(const QString& name) { return JoinPath(home(), name); }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // test is marked failed but its body goes on.
    static void write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    static QStringList keysOf(const QString& path, const QString& section)
    {
        return IniFile(path).ReadSection(section);
    }
};

TEST_F(ZSEMDataFiles, AnOpticsFileBringsBackTheSameColumnAlignmentUnderTheSameOffsets)
{
    z().GunAlignAtX = 1000;
    z().GunAlignAtY = -200;
    z().ApAlignAtX = 30;
    z().ApAlignAtY = 40;
    z().SetGunAlignXY(123, -45);
    z().SetApAlignXY(7, -8);
    // The link holds alignment plus offset: 1000 + 123 = 1123 and -200 - 45 = -245 for the gun, 37
    // and 32 for the aperture. The load must arrive at these sums again, with the offset added
    // once.
    const int16_t gunX = can().GunAlignX, gunY = can().GunAlignY;
    const int16_t apX = can().ApAlignX, apY = can().ApAlignY;
    const QString path = file(QStringLiteral("SEM/Round.sem"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    z().SaveOpticsFile(path);
    EXPECT_EQ(z().FileName, path);

    // Moves the column away from the saved position; without this the checks after the load would
    // pass even if it did nothing.
    z().SetGunAlignXY(0, 0);
    z().SetApAlignXY(0, 0);
    z().LoadOpticsFile(path);
    EXPECT_EQ(can().GunAlignX, gunX);
    EXPECT_EQ(can().GunAlignY, gunY);
    EXPECT_EQ(can().ApAlignX, apX);
    EXPECT_EQ(can().ApAlignY, apY);
    EXPECT_EQ(z().GunAlignX, 123);
    EXPECT_EQ(z().ApAlignY, -8);
    // The default "-" comes back only if the key is absent or holds that same text.
    EXPECT_EQ(IniFile(path).ReadString(QStringLiteral("SEM_OPTICS"), QStringLiteral("Author"), QStringLiteral("-")),
        QStringLiteral("-"))
        << "the optics file has no author";
}

TEST_F(ZSEMDataFiles, AFactorFileBringsBackCoarseAndMediumButLeavesFineAndTheSecondOrthogonality)
{
    can().SetMagOffsetCoarseX(11);
    can().SetMagOffsetMediumY(-12);
    can().SetMagGainMediumY(800);
    can().SetMagOffsetFineX(5);
    can().SetMagGainFineY(900);
    can().SetOrthogonalCoarse(1200);
    can().SetXYRatio(990);
    z().ShiftK = 1.5;
    const QString path = file(QStringLiteral("SEM/Round.sof"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    z().SaveFactorFile(path);

    // Values the load must restore are overwritten with 0. Those it must leave alone get 77, which
    // differs from what was saved, so both a missed and an unwanted restore show up.
    can().SetMagOffsetCoarseX(0);
    can().SetMagOffsetMediumY(0);
    can().SetMagGainMediumY(0);
    can().SetMagOffsetFineX(77);
    can().SetMagGainFineY(77);
    can().SetOrthogonalCoarse(77);
    can().SetXYRatio(0);
    z().ShiftK = 1.0;
    z().LoadFactorFile(path);
    EXPECT_EQ(can().MagOfsCX, 11);
    EXPECT_EQ(can().MagOfsMY, -12);
    EXPECT_EQ(can().MagGainMY, 800);
    EXPECT_EQ(can().XYRatio, 990);
    EXPECT_DOUBLE_EQ(z().ShiftK, 1.5);
    EXPECT_EQ(can().MagOfsFX, 77);
    EXPECT_EQ(can().MagGainFY, 77);
    EXPECT_EQ(can().OrthogonalCoarse, 77);
    EXPECT_EQ(z().FactorFileName, path);
}

TEST_F(ZSEMDataFiles, EachFactorGroupWritesOnlyItsOwnKeys)
{
    const QStringList header { QStringLiteral("CreateTime"), QStringLiteral("Comment") };
    // Builds the key names for a range of axes; adds("OFS", 0, 6) starts with SEM_MAG_OFS_CX_K and
    // ends with SEM_MAG_OFS_FY_K.
    const auto adds = [](const char* k, int from, int to) {
        // "SEM_MAG_ADJ_%s_K" over CX CY MX MY FX FY.
        static const char* const axes[] = { "CX", "CY", "MX", "MY", "FX", "FY" };
        QStringList out;
        for (int i = from; i < to; ++i)
            out << QStringLiteral("SEM_MAG_%1_%2_K").arg(QLatin1String(k), QLatin1String(axes[i]));
        return out;
    };
    // Groups 0 and 9 have no keys of their own, yet saving them still writes the two header
    // entries.
    const std::pair<int, QStringList> cases[] = {
        { 0, {} },
        { 1, adds("ADJ", 0, 6) },
        { 2, { QStringLiteral("SEM_XYRATIO_K") } },
        { 3, { QStringLiteral("SEM_ORTHOGNAL_K") } },
        { 4, { QStringLiteral("SEM_STAGEANGLE_K") } },
        { 5, adds("OFS", 0, 6) },
        { 6, adds("GAI", 0, 6) },
        { 7, { QStringLiteral("SEM_SHIFT_K"), QStringLiteral("SEM_SHIFT_KY") } },
        { 8, { QStringLiteral("SEM_AFC_TILT_K") } },
        { 9, {} },
    };
    const QString path = file(TZSEMData::kFactorFile);
    for (const auto& [group, keys] : cases) {
        // Starts each group without a file, so the keys found can only come from this one save.
        QFile::remove(path);
        z().SaveFactorGroup(group);
        // The lists are compared in order, so the header has to come first and the keys have to
        // follow in the order given above.
        EXPECT_EQ(keysOf(path, QStringLiteral("SEM_FACTOR")), header + keys) << group;
    }
}

TEST_F(ZSEMDataFiles, SectionNamesCarryOneDigit)
{
    z().SaveLastAPData(file(TZSEMData::kLastAPFile));
    z().SaveBeamConditions();
    const QStringList ap = IniFile(file(TZSEMData::kLastAPFile)).ReadSections();
    // Two modes with six apertures give twelve sections, ordered by mode first and then by
    // aperture.
    EXPECT_EQ(ap.size(), 12);
    EXPECT_EQ(ap.first(), QStringLiteral("SEM_CL_NORMAL_AP_1"));
    EXPECT_EQ(ap.last(), QStringLiteral("SEM_CL_HIGH_AP_6"));
    const QStringList cond = IniFile(file(TZSEMData::kBeamCondFile)).ReadSections();
    // The conditions numbered 10 to 14 in memory are stored as SEM1 to SEM5.
    EXPECT_EQ(cond, (QStringList { "BEAM_CONDITION_SEM1", "BEAM_CONDITION_SEM2", "BEAM_CONDITION_SEM3",
                        "BEAM_CONDITION_SEM4", "BEAM_CONDITION_SEM5" }));
}

TEST_F(ZSEMDataFiles, TheConditionCaptionRunsTheApertureIntoTheMode)
{
    TZSEMBeamCond& c = *z().Condition(12);
    c.EHT = 10000;
    c.ApertureNo = 3;
    c.CLMode = 2;
    // The text is compared exactly, including the missing space between the aperture number and
    // "CL".
    EXPECT_EQ(z().BeamCondCaption(12), QStringLiteral("Acc 10000 V : Ap # 3CL High"));
    c.CLMode = 1;
    EXPECT_EQ(z().BeamCondCaption(12), QStringLiteral("Acc 10000 V : Ap # 3CL Normal"));
    EXPECT_EQ(z().BeamCondCaption(15), QString());
}

TEST_F(ZSEMDataFiles, TablesAndConditionsComeBackFromTheirFiles)
{
    // Uses the last mode and aperture, and further down the last condition, so a loop that stops
    // one record early would be noticed.
    TZSEMApData& r = *z().Aperture(2, 6);
    r.GunAlignX = -321;
    r.BeamShiftY = 1.25;
    r.Contrast = 6.5;
    r.GunAlignAtY = 44;
    z().Condition(14)->EHT = 2000;
    z().Condition(14)->IP = 3.75;
    z().SaveLastAPData(file(TZSEMData::kLastAPFile));
    z().SaveBaseAPData(file(TZSEMData::kBaseAPFile));
    z().SaveBeamConditions();

    // No load is called on this object: its constructor reads the files, so all three must be
    // saved before this line.
    TZSEMData other;
    const TZSEMApData& back = *other.Aperture(2, 6);
    EXPECT_EQ(back.GunAlignX, -321);
    EXPECT_DOUBLE_EQ(back.BeamShiftY, 1.25);
    EXPECT_DOUBLE_EQ(back.Contrast, 6.5);
    EXPECT_EQ(back.GunAlignAtY, 44);
    EXPECT_EQ(other.Condition(14)->EHT, 2000);
    EXPECT_DOUBLE_EQ(other.Condition(14)->IP, 3.75);
}

// A file the load refuses: the message names the file and the key, and the
// values in use stay.
TEST_F(ZSEMDataFiles, ABadValueRefusesTheWholeFileNamingFileAndKey)
{
    struct Case {
        const char* name;
        const char* text;
        const char* key;
        bool optics;
    };
    // Several texts hold a good value before the bad one, such as SEM_Acc=12 before
    // SEM_GUN_ALIGN_X=abc. The acceleration must still be 5.0 afterwards, so values may not be
    // applied while the file is being read. 1e999 is too large for a double, and -30.5 fails
    // because the limit holds for the magnitude.
    const Case cases[] = {
        { "SEM/Bad1.sem", "[SEM_OPTICS]\r\nSEM_Acc=12\r\nSEM_GUN_ALIGN_X=abc\r\n", "SEM_GUN_ALIGN_X", true },
        { "SEM/Bad2.sem", "[SEM_OPTICS]\r\nCreateTime=yesterday\r\nSEM_Acc=12\r\n", "CreateTime", true },
        { "SEM/Bad3.sem", "[SEM_OPTICS]\r\nSEM_Acc=1e999\r\n", "SEM_Acc", true },
        // Past the 30 kV the editor allows: each would reach the supply
        // wrapped in its 16-bit field.
        { "SEM/Acc70.sem", "[SEM_OPTICS]\r\nSEM_Acc=70\r\n", "SEM_Acc", true },
        { "SEM/Acc100.sem", "[SEM_OPTICS]\r\nSEM_Acc=100\r\n", "SEM_Acc", true },
        { "SEM/AccHuge.sem", "[SEM_OPTICS]\r\nSEM_Acc=1e308\r\n", "SEM_Acc", true },
        { "SEM/AccNeg.sem", "[SEM_OPTICS]\r\nSEM_Acc=-30.5\r\n", "SEM_Acc", true },
        { "SEM/Bad4.sof", "[SEM_FACTOR]\r\nSEM_MAG_TO_FOV_K=90\r\nSEM_MAG_GAI_CX_K=7.5x\r\n", "SEM_MAG_GAI_CX_K", false },
        { "SEM/Bad5.sof", "[SEM_FACTOR]\r\nCreateTime=2026/13/40 10:00\r\n", "CreateTime", false },
    };
    z().SetAcc(5.0);
    for (const Case& c : cases) {
        const QString path = file(QLatin1String(c.name));
        write(path, c.text);
        // Cleared for each case, so a frame found after the refusal can only come from this load.
        column().clearReceived();
        try {
            if (c.optics)
                z().LoadOpticsFile(path);
            else
                z().LoadFactorFile(path);
            // Reached only when the load did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.name << " was taken";
        } catch (const EColumnFileError& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.key))) << e.Message().toStdString();
        }
        EXPECT_TRUE(column().received().empty()) << c.name;
        EXPECT_DOUBLE_EQ(z().GetAcc(), 5.0);
        EXPECT_DOUBLE_EQ(z().MagCoef, 85.0);
        // The name is taken over only by a load that succeeds, so after these refusals none is
        // set.
        EXPECT_TRUE(z().FileName.isEmpty());
    }
}

TEST_F(ZSEMDataFiles, ARefusedStartupFileIsReportedAndItsDefaultsStay)
{
    // The bad WorkD stands in the third section, after a valid EHT in the first. That EHT must be
    // dropped too, because the file is refused as a whole.
    write(file(TZSEMData::kBeamCondFile), "[BEAM_CONDITION_SEM1]\r\nEHT=15000\r\n[BEAM_CONDITION_SEM3]\r\nWorkD=far\r\n");
    write(file(TZSEMData::kBaseAPFile), "[SEM_ADJUST]\r\nSEM_BASE_ACC=2000\r\n");
    // Emptied before the object is constructed, since the constructor itself reports the refused
    // file and the count below must be one.
    testenv::dialogs().clear();
    TZSEMData fresh;
    EXPECT_EQ(fresh.Condition(10)->EHT, 10000) << "nothing of the refused file is taken";
    EXPECT_EQ(fresh.BaseAcc, 2000) << "the other files load";
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("WorkD")));
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(TZSEMData::kBeamCondFile));
}

// Damaged files of every kind: the load either takes the file or refuses
// it, never crashes, and a refusal changes nothing.
TEST_F(ZSEMDataFiles, FuzzedFilesNeverCrashAndARefusalKeepsTheValuesInUse)
{
    const QString optics = file(QStringLiteral("SEM/Fuzz.sem"));
    const QString factor = file(QStringLiteral("SEM/Fuzz.sof"));
    QDir().mkpath(QFileInfo(optics).absolutePath());
    z().SetAcc(7.0);
    z().SaveOpticsFile(optics);
    z().SaveFactorFile(factor);
    z().SaveBeamConditions();
    const QString conds = file(TZSEMData::kBeamCondFile);
    // Index 0 is the optics file, 1 the factor file and 2 the conditions. The rounds pick them by
    // round % 3, so 300 rounds give 100 for each.
    QByteArray seeds[3];
    for (int i = 0; i < 3; ++i) {
        QFile f(i == 0 ? optics : i == 1 ? factor : conds);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        seeds[i] = f.readAll();
    }
    // The fixed seed repeats the same edits in each run, so a failing round can be reproduced.
    QRandomGenerator rng(1234);
    // The literal is split before the 9 because a hex escape takes in all hex digits that follow;
    // joined, it would read as \xff9. The final zero byte is left out below by sizeof(noise) - 1.
    const char noise[] = "=[]\r\n,.-+eE x\x01\xff" "9";
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        const int kind = round % 3;
        QByteArray text = seeds[kind];
        const int edits = 1 + rng.bounded(4);
        // Stops once the text is empty, as there is then no position left to pick for an edit.
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const int at = rng.bounded(text.size());
            // An edit overwrites one byte, removes one to eight bytes, or inserts one byte. A
            // removal that reaches past the end just cuts the text there.
            switch (rng.bounded(3)) {
            case 0: text[at] = noise[rng.bounded(static_cast<int>(sizeof(noise) - 1))]; break;
            case 1: text.remove(at, 1 + rng.bounded(8)); break;
            default: text.insert(at, noise[rng.bounded(static_cast<int>(sizeof(noise) - 1))]); break;
            }
        }
        const QString path = kind == 0 ? optics : kind == 1 ? factor : conds;
        write(path, text);
        // Noted anew in each round, because a damaged file that was accepted earlier may have
        // changed these values.
        const double acc = z().GetAcc();
        const double magCoef = z().MagCoef;
        const int32_t eht = z().Condition(11)->EHT;
        column().clearReceived();
        try {
            if (kind == 0)
                z().LoadOpticsFile(path);
            else if (kind == 1)
                z().LoadFactorFile(path);
            else
                z().LoadBeamConditions();
        } catch (const EColumnFileError&) {
            ++refused;
            EXPECT_TRUE(column().received().empty());
            EXPECT_DOUBLE_EQ(z().GetAcc(), acc);
            EXPECT_DOUBLE_EQ(z().MagCoef, magCoef);
            EXPECT_EQ(z().Condition(11)->EHT, eht);
        }
    }
    // Without a single refusal the checks in the handler would not have run and the test would
    // prove nothing about them.
    EXPECT_GT(refused, 0);
}

TEST_F(ZSEMDataFiles, TheSingleRecordWritersIgnoreAModeOrApertureOutsideTheTable)
{
    const std::pair<int, int> outside[] = { { 0, 1 }, { 3, 1 }, { 1, 0 }, { 2, 7 } };
    for (const auto& [mode, ap] : outside) {
        z().SaveLastAlignment(mode, ap);
        z().SaveBaseAlignment(mode, ap);
    }
    // An ignored call must not even leave an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(file(TZSEMData::kLastAPFile)));
    EXPECT_FALSE(QFileInfo::exists(file(TZSEMData::kBaseAPFile)));
    // SaveStigmaBalance is given no mode; it goes by the link's, so that one is put outside the
    // table here.
    can().CLMode = 3;
    z().SaveStigmaBalance(file(TZSEMData::kBaseAPFile));
    EXPECT_FALSE(QFileInfo::exists(file(TZSEMData::kBaseAPFile)));

    z().Aperture(2, 6)->GunAlignX = 12;
    z().SaveLastAlignment(2, 6);
    // The single-record writer adds just its own section with four alignment keys, not the twelve
    // sections of a full save.
    EXPECT_EQ(IniFile(file(TZSEMData::kLastAPFile)).ReadSections(), QStringList { "SEM_CL_HIGH_AP_6" });
    EXPECT_EQ(keysOf(file(TZSEMData::kLastAPFile), QStringLiteral("SEM_CL_HIGH_AP_6")),
        (QStringList { "GUN_ALIGN_X", "GUN_ALIGN_Y", "AP_ALIGN_X", "AP_ALIGN_Y" }));
}

// Every way an acceleration past the supply's range could be asked for is
// refused with a message naming the value and the limit, and nothing reaches
// the column.
TEST_F(ZSEMDataFiles, AnAccelerationPastTheLimitIsRefusedAndNeverSent)
{
    z().SetAcc(5.0);
    const int32_t eht = can().TargetEHT;
    // -31 is refused by its magnitude, although a negative sign alone is accepted and dropped. NaN
    // makes any greater-than comparison false, so a check written only as "above 30" would let it
    // through.
    for (const double kV : { 70.0, 100.0, 1e308, -31.0, std::numeric_limits<double>::quiet_NaN() }) {
        testenv::dialogs().clear();
        column().clearReceived();
        z().SetAcc(kV);
        EXPECT_DOUBLE_EQ(z().GetAcc(), 5.0) << kV;
        EXPECT_EQ(can().TargetEHT, eht) << kV;
        EXPECT_TRUE(column().received().empty()) << kV;
        // Fatal on purpose: first() below must not be called on an empty list.
        ASSERT_EQ(testenv::dialogs().texts().size(), 1) << kV;
        EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("30 kV")))
            << testenv::dialogs().texts().first().toStdString();
    }
    // At the link itself, a set value past the supply's or the field's range.
    for (const int32_t volts : { 30001, 70000, 100000, -1 }) {
        testenv::dialogs().clear();
        column().clearReceived();
        // 70000 does not fit 16 bits and would be left as 70000 - 65536 = 4464, a plausible but
        // wrong voltage. Here -1 is refused too: the link does not drop the sign as SetAcc does.
        can().SetEHTVoltage(volts);
        EXPECT_TRUE(column().received().empty()) << volts;
        ASSERT_EQ(testenv::dialogs().texts().size(), 1) << volts;
        EXPECT_TRUE(testenv::dialogs().texts().first().contains(QString::number(volts)));
        EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("30000")));
    }
    testenv::dialogs().clear();
    // The limit itself is still allowed, while 30001 above is not.
    can().SetEHTVoltage(30000);
    EXPECT_FALSE(column().received().empty());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}
