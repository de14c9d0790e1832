/*
 * Checks the SEM condition record TSEMData against a simulated instrument: which values its
 * setters send, how readings map back, and how it loads and saves .sem files. The tests drive the
 * record from the fixture or local ones, then look at two places, the KyrCom link, which holds
 * what was sent, and the simulator's call log and outputs. All records share that one link, so a
 * test that counts calls clears the log after its own preparations. File tests write a small ini
 * file, load it and compare the record with the link. The last test damages a good file at random
 * with a fixed seed.
 */
#include <random>

#include "columns/sem/tests/ColumnFileMutation.h"
#include "columns/sem/tests/SemFixture.h"
#include "platform/base/IniFile.h"

namespace semdatatest
{
// The value the column received as beam shift X (the block keeps the value sent).
double sentShiftX() { return KyrCom->GetMSemBeamShiftX(); }
} // namespace semdatatest

using semdatatest::sentShiftX;

class SemData : public SemAdjTest
{
};

// The column is sent the negated sum of beam and pan shift, limited to 20 either way. The limit
// acts on what is sent, so a beam shift keeps its full value, while a pan shift set past the limit
// is stored as whatever room the beam leaves.
TEST_F(SemData, TheColumnGetsTheNegatedSumHeldWithinTwentyAndThePanShiftGivesWay)
{
    // Second row: beam 15 plus pan 10 makes 25, so -20 goes out and the pan is cut to 20 - 15 = 5.
    // Third row: a beam of 25 is already past the limit, so a requested pan of 0 becomes -5. In
    // the first row the beam is set last, and there the pan stays at 10 although the sum is the
    // same 25.
    const struct {
        const char* what;
        double beam, pan;     // set before, without limits involved
        bool setPan;          // the operation: SetPanShiftX (else SetBeamShiftX)
        double value;
        double sent, beamAfter, panAfter;
    } cases[] = {
        { "beam 15 with pan 10", 0, 10, false, 15, -20, 15, 10 },
        { "pan 10 with beam 15", 15, 0, true, 10, -20, 15, 5 },
        { "pan 0 with beam 25", 25, 3, true, 0, -20, 25, -5 },
        { "a sum of exactly -20", 0, 0, false, -20, 20, -20, 0 },
        { "a sum of exactly 20 by the pan", 12, 0, true, 8, -20, 12, 8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSEMData d;
        // The pan goes first because setting the beam does not trim it. The other way round, the
        // third row's starting pan of 3 would already be cut to -5 by the beam of 25.
        d.SetPanShiftX(c.pan);
        d.SetBeamShiftX(c.beam);
        if (c.setPan)
            d.SetPanShiftX(c.value);
        else
            d.SetBeamShiftX(c.value);
        EXPECT_DOUBLE_EQ(sentShiftX(), c.sent);
        EXPECT_DOUBLE_EQ(d.GetBeamShiftX(), c.beamAfter);
        EXPECT_DOUBLE_EQ(d.GetPanShiftX(), c.panAfter);
    }
    // Y works alike on its own axis.
    data().SetBeamShiftY(15);
    data().SetPanShiftY(10);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemBeamShiftY(), -20.0);
    EXPECT_DOUBLE_EQ(data().GetPanShiftY(), 5.0);
}

// The setter takes an index and the getter returns one, but the link holds millimetres, so the two
// directions use different rules: a fixed distance per index going out, a range of distances
// coming back.
TEST_F(SemData, TheWorkingDistanceIsSentAsThreeDistancesAndReadBackByBands)
{
    // Indexes 2 and 3 both send 6.5 mm, so a 3 cannot be told from a 2 once it has been sent.
    for (const auto& [index, mm] : { std::pair<uint8_t, double> { 0, 5.0 }, { 1, 10.0 }, { 2, 6.5 }, { 3, 6.5 } }) {
        data().SetWD(index);
        EXPECT_DOUBLE_EQ(KyrCom->GetMSemWD(), mm) << int(index);
    }
    // The upper edge belongs to the band: up to 6.0 mm reads as 0, above that and up to 9.0 as 2,
    // and anything tried beyond 9.0 as 1. The pairs 6.0 and 6.01, 9.0 and 9.01 pin those edges.
    for (const auto& [mm, index] :
        { std::pair<double, uint8_t> { 9.0, 2 }, { 9.01, 1 }, { 6.0, 0 }, { 6.01, 2 }, { 10.0, 1 } }) {
        KyrCom->SetMSemWD(mm);
        EXPECT_EQ(data().GetWD(), index) << mm;
    }
}

TEST_F(SemData, TheSecondMonitoringSemLoadsEveryFileAtSixAndAHalfMillimetres)
{
    const QString file = writeSem(QStringLiteral("a.sem"), "SEM_WD=1\r\n");
    data().LoadFromFile(file, false);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemWD(), 10.0);
    // The option is switched on between two loads of the same file into the same record, so it
    // must be looked up during the load. SEM_WD=1 gives 10 mm before it and 6.5 mm after it.
    install("Monitoring SEM 2");
    data().LoadFromFile(file, false);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemWD(), 6.5);
}

// The second argument of LoadFromFile is the keep flag. It holds back the image settings only:
// SEM_SHIFT_OFFSETX from the same file is still taken over.
TEST_F(SemData, KeepingTheImageSettingsLeavesContrastBrightnessAndRotationOffsetAlone)
{
    const QString file = writeSem(QStringLiteral("n.sem"),
        "SEM_Contrast=7\r\nSEM_Brightness=3\r\nSEM_SCANROT_OFFSET=12.5\r\nSEM_SHIFT_OFFSETX=0.25\r\n");
    data().ScanRotOffset = 4.0;
    data().LoadFromFile(file, true);
    EXPECT_DOUBLE_EQ(data().ScanRotOffset, 4.0);
    EXPECT_DOUBLE_EQ(data().ShiftOffsetX, 0.25);
    EXPECT_TRUE(callsOf("SetContrast").isEmpty());
    data().LoadFromFile(file, false);
    EXPECT_DOUBLE_EQ(data().ScanRotOffset, 12.5);
    EXPECT_EQ(callsOf("SetContrast"), QStringList { QStringLiteral("7") });
}

TEST_F(SemData, AFileWithoutApertureAndCoilKeysLoadsThemAsZeroAndSwitchesTheCoilOff)
{
    data().ApNumber = 3;
    data().StoreCoil(0.1, -0.1);
    data().SetCoilOn(true);
    const QString saved = QDir(semFolder()).filePath(QStringLiteral("new.sem"));
    QDir().mkpath(semFolder());
    // Aperture 3 and a lit coil are set beforehand, so the keys missing from the new file show
    // that SaveToFile does not write them, rather than that there was nothing to write.
    data().SaveToFile(saved);
    const IniFile ini(saved);
    for (const char* key : { "SEM_AP_NUMBER", "SEM_AP_POSITIONX", "SEM_CoilX", "SEM_CoilY", "SEM_Coil_On" })
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("SEM_OPTICS"), QLatin1String(key))) << key;
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("SEM_OPTICS"), QStringLiteral("SEM_SCANROT_OFFSET")));

    // Loading the record's own saved file therefore loses the aperture and coil it had: absent
    // keys count as zero and do not leave the old values standing.
    data().LoadFromFile(saved, false);
    EXPECT_EQ(data().ApNumber, 0);
    EXPECT_DOUBLE_EQ(data().StoredCoilX(), 0.0);
    EXPECT_FALSE(data().CoilOn());
    EXPECT_EQ(sim().analogOutput(0x718), 2048);
    EXPECT_EQ(sim().analogOutput(0x719), 2048);
    // Keys the file already holds stay when it is saved again.
    testenv::writeFile(QStringLiteral("Data/SEM/kept.sem"), "[SEM_OPTICS]\r\nSEM_AP_NUMBER=7\r\n[OTHER]\r\na=1\r\n");
    // Saving merges into an existing file. The aperture key stays 7 although the record's own
    // number is 0 by now, and a foreign section survives as well.
    const QString kept = QDir(semFolder()).filePath(QStringLiteral("kept.sem"));
    data().SaveToFile(kept);
    EXPECT_EQ(IniFile(kept).ReadInteger(QStringLiteral("SEM_OPTICS"), QStringLiteral("SEM_AP_NUMBER"), 0), 7);
    EXPECT_EQ(IniFile(kept).ReadString(QStringLiteral("OTHER"), QStringLiteral("a"), {}), QStringLiteral("1"));
}

TEST_F(SemData, ALoadSendsEveryValueAndSavesWhatTheColumnReports)
{
    const QString file = writeSem(QStringLiteral("full.sem"),
        "Author=Eng\r\nCreateTime=2024/05/06 07:08\r\nComment=aligned\r\nSEM_WD=0\r\nSEM_Ip=12.5\r\n"
        "SEM_OL_Coarse=0.25\r\nSEM_Stigma_X=1.5\r\nSEM_Stigma_K3=0.75\r\nSEM_Align1_TiltY=-2\r\n"
        "SEM_Align2_ShiftX_K=0.5\r\nSEM_DGX_K=2\r\nSEM_DRY_K=-0.03\r\nSEM_FSX_K=1.5\r\nSEM_VBLK=8\r\n"
        "SEM_AP_NUMBER=4\r\nSEM_CoilX=0.125\r\nSEM_Coil_On=1\r\n");
    data().LoadFromFile(file, false);
    EXPECT_EQ(data().FileName, file);
    EXPECT_EQ(data().Comment, QStringLiteral("aligned"));
    EXPECT_EQ(data().CreateTime, QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
    // The text above names no acceleration, and a file without SEM_Acc is refused, so the -3 comes
    // from what writeSem puts in front of the text.
    EXPECT_DOUBLE_EQ(data().GetAcc(), -3.0);
    EXPECT_DOUBLE_EQ(data().Ip, 12.5);
    EXPECT_DOUBLE_EQ(data().BeamSize, 100.0);
    EXPECT_DOUBLE_EQ(data().GetOLSuperFine(), 5.0);
    EXPECT_EQ(sim().analogOutput(0x708), 2048); // -2.5 V
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemStigmaX(), 1.5);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemStigmaK3(), 0.75);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemAlign1TiltY(), -2.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemAlign2ShiftXK(), 0.5);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemDgxK(), 2.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemDryK(), -0.03);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemVblk(), 8.0);
    EXPECT_EQ(data().ApNumber, 4);
    // GetCoilX follows the coil output, which moves in steps, so it is compared within a
    // tolerance; StoredCoilX returns the number as it was set.
    EXPECT_NEAR(data().GetCoilX(), 0.125, 0.001);
    // Compared with the link's own reading rather than the 0.25 in the file, because the record
    // reports what the column holds.
    EXPECT_DOUBLE_EQ(data().GetOLCoarse(), KyrCom->GetMSemOLCoarse());

    const QString copy = QDir(semFolder()).filePath(QStringLiteral("copy.sem"));
    data().SaveToFile(copy);
    const IniFile ini(copy);
    const QString s = QStringLiteral("SEM_OPTICS");
    // The file's author Eng is not carried into the copy.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Author"), {}), QStringLiteral("Non Name"));
    // The distance is saved as its index again: 0 was sent as 5.0 mm, which lies in the band up to
    // 6.0 and reads back as 0.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("SEM_WD"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("SEM_Acc"), {}), QStringLiteral("-3"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("SEM_DRY_K"), {}), QStringLiteral("-0.03"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Comment"), {}), QStringLiteral("aligned"));
    // Saving under a new name also makes that file the record's current one.
    EXPECT_EQ(data().FileName, copy);
}

TEST_F(SemData, TheAccelerationLeavesTheColumnInNormalScanMode)
{
    KyrCom->SetMSemScanModeCLAlign();
    // Guards the check below: without alignment mode really on, finding it off after SetAcc would
    // prove nothing.
    ASSERT_TRUE(KyrCom->IsMSemCLAlignMode());
    data().SetAcc(-3.75);
    EXPECT_FALSE(KyrCom->IsMSemCLAlignMode());
    EXPECT_EQ(sim().outputPort(0x700) & 0x7, 0x5);
    EXPECT_EQ(sim().analogOutput(0x700), 3072);
    EXPECT_DOUBLE_EQ(data().GetAcc(), -3.75);
}

TEST_F(SemData, TheCoilIsSentOnlyWhileOnAndSwitchingItOnSendsXThenY)
{
    data().SetCoilX(0.1);
    data().SetCoilY(-0.05);
    // While the coil is off its setters only store the numbers, which go out when it is switched
    // on.
    EXPECT_TRUE(callsOf("WriteAnalogOutput").isEmpty());
    data().SetCoilOn(true);
    QStringList writes = callsOf("WriteAnalogOutput");
    // Fatal, since the next lines index both entries.
    ASSERT_EQ(writes.size(), 2);
    EXPECT_TRUE(writes[0].startsWith(QString::number(0x718) + ',')) << writes[0].toStdString();
    EXPECT_TRUE(writes[1].startsWith(QString::number(0x719) + ',')) << writes[1].toStdString();
    EXPECT_NEAR(data().GetCoilX(), 0.1, 0.001);
    EXPECT_NEAR(data().GetCoilY(), -0.05, 0.001);
    data().SetCoilOn(false);
    EXPECT_NEAR(data().GetCoilX(), 0.0, 1e-9);
    // Switching off brings the output to zero but keeps the stored 0.1, so the setting is not
    // lost.
    EXPECT_DOUBLE_EQ(data().StoredCoilX(), 0.1);
}

TEST_F(SemData, AssignCopiesTheStoredConditionWithoutSendingOrTouchingFileAndCoil)
{
    TSEMData other;
    other.SetCL(-1.0);
    other.Comment = QStringLiteral("from the other");
    other.Ip = 3.0;
    other.StoreCoil(0.2, 0.2);
    other.FileName = QStringLiteral("other.sem");
    // The setters on the other record send through the shared link too, so the log is emptied
    // before Assign is judged.
    sim().clearCalls();
    data().FileName = QStringLiteral("mine.sem");
    data().Assign(other);
    EXPECT_TRUE(sim().calls().empty());
    EXPECT_DOUBLE_EQ(data().GetCL(), -1.0);
    EXPECT_DOUBLE_EQ(data().Ip, 3.0);
    EXPECT_EQ(data().Comment, QStringLiteral("from the other"));
    EXPECT_EQ(data().Author, QStringLiteral("Non Name"));
    EXPECT_EQ(data().FileName, QStringLiteral("mine.sem"));
    EXPECT_DOUBLE_EQ(data().StoredCoilX(), 0.0);
}

// A refusal must leave no half-applied condition. The message has to name the file and the
// offending key or section, so that an operator can find the fault.
TEST_F(SemData, AMissingOrBadFileIsRefusedNamingFileAndKeyAndSendsNothing)
{
    data().FileName = QStringLiteral("before.sem");
    const struct {
        const char* what;
        QString path;
        const char* named;
    } cases[] = {
        { "missing", QDir(semFolder()).filePath(QStringLiteral("Temp.sem")), "does not exist" },
        { "no number", writeSem(QStringLiteral("bad.sem"), "SEM_Align2_TiltY=1.2.3\r\n"), "SEM_Align2_TiltY" },
        { "no acceleration", testenv::writeFile(QStringLiteral("Data/SEM/j.sem"), "[SEM_OPTICS]\r\nSEM_CL=-1\r\n"),
            "SEM_Acc" },
        { "no integer", writeSem(QStringLiteral("wd.sem"), "SEM_WD=ten\r\n"), "SEM_WD" },
        { "no date", writeSem(QStringLiteral("d.sem"), "CreateTime=yesterday\r\n"), "CreateTime" },
        { "other section", testenv::writeFile(QStringLiteral("Data/SEM/f.sem"), "[FIB_OPTICS]\r\nFIB_Acc=30\r\n"),
            "SEM_OPTICS" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim().clearCalls();
        try {
            data().LoadFromFile(c.path, false);
            ADD_FAILURE() << "loaded";
        } catch (const EColumnFileError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.named))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QFileInfo(c.path).fileName())) << e.Message().toStdString();
        }
        // Holds wherever the bad key stands in the file, so the values must be read and checked
        // before the first one is sent.
        EXPECT_TRUE(sim().calls().empty());
        EXPECT_EQ(data().FileName, QStringLiteral("before.sem"));
    }
}

// Random damage to a good file: every load either succeeds or is refused
// with EColumnFileError having sent nothing; nothing else escapes.
TEST_F(SemData, FuzzedFilesNeverCrashAndARefusedOneSendsNothing)
{
    const QByteArray good = "[SEM_OPTICS]\r\nAuthor=x\r\nCreateTime=2020/01/02 03:04\r\nSEM_WD=1\r\nSEM_Acc=-3\r\n"
                            "SEM_CL=-2\r\nSEM_OL_Coarse=0.2\r\nSEM_Stigma_X=0.5\r\nSEM_Align1_ShiftX_K=1\r\n"
                            "SEM_DRX_K=0.01\r\nSEM_VBLK=12\r\nSEM_Contrast=5\r\nSEM_AP_NUMBER=2\r\nSEM_CoilX=0.1\r\n"
                            "SEM_Coil_On=1\r\n";
    const QByteArray alphabet = QByteArrayLiteral("[]=\r\n;.,-+eE0123456789 \"'\t\xff\xc3\x00ASEM_abc");
    // The fixed seed makes a failing run repeatable. The damage and the keep flag draw from the
    // same generator, so adding or moving a draw changes the files that follow.
    std::mt19937 rng(20240611);
    int refused = 0;
    int loaded = 0;
    for (int i = 0; i < 400; ++i) {
        const QByteArray body = columnfilemutation::Mutated(good, alphabet, rng);
        const QString path = testenv::writeFile(QStringLiteral("Data/SEM/fuzz.sem"), body);
        // One record takes all 400 loads, so the log is emptied each time to tie any call to the
        // present file.
        sim().clearCalls();
        try {
            data().LoadFromFile(path, (rng() & 1) != 0);
            ++loaded;
        } catch (const EColumnFileError&) {
            ++refused;
            ASSERT_TRUE(sim().calls().empty()) << body.toStdString();
        }
    }
    // The damage reaches both outcomes.
    EXPECT_GT(refused, 20);
    // Guards the test itself: if the damage were too heavy or too light, one of the two paths
    // would hardly be run.
    EXPECT_GT(loaded, 20);
}
