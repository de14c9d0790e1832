/*
 * Checks how the scan controls load their settings from INI files and store them again, with one
 * file per beam and a common seed file. A test prepares files in its own Data folder, or leaves it
 * empty, then constructs a TScanCtrl or TBeamCtrl, which reads its settings during construction.
 * The save tests change members, call the save and look at the outcome through a second control,
 * an IniFile or the raw bytes. Whatever steers the reading, such as a prepared file or an option,
 * has to be in place before the control is constructed.
 */
#include <QFile>

#include "platform/base/Clock.h"
#include "screens/conditions/tests/BeamCtrlFixture.h"

namespace
{
const char* const kBeamFiles[]
    = { "KYRScanData_FIB.ini", "KYRScanData_EB.ini", "KYRScanData_OM.ini", "KYRScanData_ARB.ini" };

// Returns the raw bytes, so comparing two results also covers line ends, key order and sections
// that no control reads.
QByteArray contentOf(const QString& path)
{
    return testenv::readFile(path);
}
} // namespace

class BeamConditionFiles : public BeamConditionTest
{
};

TEST_F(BeamConditionFiles, EachBeamHasItsOwnFileAndBackupName)
{
    const TScanCtrl fib(nullptr, beamkind::Fib);
    const TScanCtrl eb(nullptr, beamkind::Eb);
    const TScanCtrl om(nullptr, beamkind::Om);
    const TScanCtrl ar(nullptr, beamkind::Ar);
    // 7 is none of the four kinds; such a control falls back to the file name of the Fib kind.
    const TScanCtrl other(nullptr, 7);
    EXPECT_EQ(fib.GetFileName(), file("KYRScanData_FIB.ini"));
    EXPECT_EQ(eb.GetFileName(), file("KYRScanData_EB.ini"));
    EXPECT_EQ(om.GetFileName(), file("KYRScanData_OM.ini"));
    EXPECT_EQ(ar.GetFileName(), file("KYRScanData_ARB.ini"));
    EXPECT_EQ(other.GetFileName(), file("KYRScanData_FIB.ini"));
    EXPECT_EQ(ar.GetBackupFileName(), file("KYRScanData_ARB.bak"));
}

TEST_F(BeamConditionFiles, FirstStartWithOnlyTheSeedCreatesTheFourBeamFilesAndSavesLeaveTheSeedAlone)
{
    // Aperture 6 differs from the 4 that a start without files gives, so finding 6 in a control
    // proves that it came from the seed.
    writeCommon("[VIEW_SETTING]\r\nAPERTURE=6\r\n[__SCAN_SPEED]\r\nSPEED_BUTTON2=20\r\n"
                "[__ACC_WAITTIME]\r\nACC_WAITTIME_20KV=90\r\n");
    // Taken before the controls exist, so the comparison at the end covers their construction as
    // well as the save.
    const QByteArray seed = contentOf(file("KYRScanData.ini"));

    TBeamCtrl beams(nullptr);

    for (const char* name : kBeamFiles)
        EXPECT_TRUE(QFile::exists(file(QLatin1String(name)))) << name;
    for (TScanCtrl* c :
        { beams.FibScanCtrl.get(), beams.EbScanCtrl.get(), beams.ArScanCtrl.get(), beams.OmScanCtrl.get() }) {
        EXPECT_EQ(c->GetCondition(0)->Aperture, 6) << int(c->Kind);
        // SPEED_BUTTON2 lands at index 1: the key numbers start at one, the array at zero.
        EXPECT_DOUBLE_EQ(c->SpeedDwell[1], 20.0) << int(c->Kind);
    }
    // Changes one beam only. After the joint save the EB file must say 2 and the FIB file still 6,
    // which shows that the controls share neither conditions nor files.
    beams.EbScanCtrl->GetCondition(0)->Aperture = 2;
    ASSERT_TRUE(beams.SaveScanData());

    EXPECT_EQ(contentOf(file("KYRScanData.ini")), seed);
    // The fallback of -1 is no expected value, so a key that was never written cannot pass the
    // check.
    EXPECT_EQ(IniFile(file("KYRScanData_EB.ini")).ReadInteger("VIEW_SETTING", "APERTURE", -1), 2);
    EXPECT_EQ(IniFile(file("KYRScanData_FIB.ini")).ReadInteger("VIEW_SETTING", "APERTURE", -1), 6);
}

TEST_F(BeamConditionFiles, FirstStartWithoutAnyFileReadsDefaultsAndTheIonBeamWritesTheSettleTimesIntoTheSeed)
{
    // The data folder is empty here, so the values checked below are built-in defaults, and the
    // seed file read next was made by this construction.
    TBeamCtrl beams(nullptr);

    const IniFile seed(file("KYRScanData.ini"));
    EXPECT_EQ(seed.ReadInteger("__ACC_WAITTIME", "ACC_WAITTIME_20KV", -1), 90);
    EXPECT_EQ(seed.ReadInteger("__ACC_WAITTIME", "ACC_WAITTIME_10KV", -1), 30);
    EXPECT_EQ(seed.ReadInteger("__ACC_WAITTIME", "ACC_WAITTIME_05KV", -1), 10);
    // The other three beams keep the settle times in their own files. Only the presence of the
    // section is checked for them, not its values.
    for (const char* name : { "KYRScanData_EB.ini", "KYRScanData_OM.ini", "KYRScanData_ARB.ini" })
        EXPECT_TRUE(IniFile(file(QLatin1String(name))).SectionExists("__ACC_WAITTIME")) << name;

    const TScanData& view = *beams.FibScanCtrl->GetCondition(0);
    EXPECT_EQ(view.Aperture, 4);
    EXPECT_EQ(view.Comment, QStringLiteral("View"));
    // 7 is no button index; it stands for keeping the present speed.
    EXPECT_EQ(view.DefaultSpeed, 7);
    EXPECT_EQ(view.CreateTime, QDateTime(QDate(2002, 1, 11), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(beams.FibScanCtrl->GetCondition(2)->CLVolt, 30.0);
    EXPECT_EQ(beams.FibScanCtrl->GetCondition(9)->Comment, QStringLiteral("Wide View Setting"));
    // Index 6 is the entry behind the six buttons 0 to 5. Its dwell of 1.0 goes with range 2 and
    // count 5, the same code that the dwell table of the timing tests expects for 1.0.
    EXPECT_DOUBLE_EQ(beams.EbScanCtrl->SpeedDwell[6], 1.0);
    EXPECT_EQ(beams.EbScanCtrl->SpeedRange[6], 2);
    EXPECT_EQ(beams.EbScanCtrl->SpeedCount[6], 5);
    EXPECT_TRUE(beams.OmScanCtrl->PhotoLineSync);
    EXPECT_EQ(beams.ArScanCtrl->AddLimitSync, 1000);
}

TEST_F(BeamConditionFiles, TronControllerDefaultsForTheBlankingWaits)
{
    // Has to come before the control is made: the waits get their defaults during construction,
    // and this object is const afterwards.
    useTron();
    const TScanCtrl c(nullptr, beamkind::Fib);
    EXPECT_EQ(c.FastBWait, 430);
    EXPECT_EQ(c.AddBWait, 380);
    EXPECT_EQ(c.FpBWait, 320);
    EXPECT_DOUBLE_EQ(c.FastBWaitAccK, 269.1);
    EXPECT_DOUBLE_EQ(c.AddBWaitAccK, 269.1);
    EXPECT_DOUBLE_EQ(c.FpBWaitAccK, 281.4);
}

TEST_F(BeamConditionFiles, AStoredDwellBelowOneMicrosecondReadsAsTheFastestScan)
{
    // PICT_BUTTON1 fills index 5 and PICT_BUTTON_SEM index 6, behind the five speed buttons. A
    // decimal comma is accepted, so 2,5 reads as 2.5, while the word fast is no number and leaves
    // index 6 at 1.0.
    testenv::writeFile(QStringLiteral("Data/KYRScanData_FIB.ini"),
        "[__SCAN_SPEED]\r\nSPEED_BUTTON1=0.5\r\nSPEED_BUTTON2=0.375\r\nSPEED_BUTTON3=0\r\n"
        "SPEED_BUTTON4=0.1\r\nSPEED_BUTTON5=1\r\nPICT_BUTTON1=2,5\r\nPICT_BUTTON_SEM=fast\r\n");
    const TScanCtrl c(nullptr, beamkind::Fib);
    // 0.5 and 0.375 are dwells the processing dialogs offer: from the file
    // they are the fastest scan all the same.
    const double expected[kSpeedButtons] = { 0.1, 0.1, 0.1, 0.1, 1.0, 2.5, 1.0 };
    for (int i = 0; i < kSpeedButtons; ++i) {
        EXPECT_DOUBLE_EQ(c.SpeedDwell[static_cast<size_t>(i)], expected[i]) << i;
        int32_t range = 0;
        int32_t count = 0;
        // The expected code is computed with the same function from the corrected dwell, so this
        // checks that range and count follow the value in use (0.1) and not the one in the file
        // (0.5). The codes themselves are pinned down in the timing tests.
        TScanCtrl::DwellToScanCode(expected[i], range, count);
        EXPECT_EQ(c.SpeedRange[static_cast<size_t>(i)], range) << i;
        EXPECT_EQ(c.SpeedCount[static_cast<size_t>(i)], count) << i;
    }
}

TEST_F(BeamConditionFiles, DefaultSpeedAboveTheFiveButtonsMeansKeepThePresentSpeed)
{
    // Valid buttons are 0 to 4. The values 5, 6 and -1 all read as 7, and so does the sixth
    // condition, whose section is absent from this file; 3 and 0 pass unchanged.
    testenv::writeFile(QStringLiteral("Data/KYRScanData_FIB.ini"),
        "[VIEW_SETTING]\r\nDEFALTSPEED=5\r\n[UFINE_SETTING]\r\nDEFALTSPEED=6\r\n[FINE_SETTING]\r\nDEFALTSPEED=3\r\n"
        "[MID_SETTING]\r\nDEFALTSPEED=0\r\n[ROUGH_SETTING]\r\nDEFALTSPEED=-1\r\n");
    const TScanCtrl c(nullptr, beamkind::Fib);
    const int expected[] = { 7, 7, 3, 0, 7, 7 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.GetCondition(i)->DefaultSpeed, expected[i]) << i;
}

// Values the control keeps in a byte are refused past 255 and read as their
// defaults, not wrapped into the byte.
TEST_F(BeamConditionFiles, AByteValuePastTheByteIsRefusedAndReadAsItsDefault)
{
    // Wrapped into a byte, 300 would become 44 and -1 would become 255; both must read as 0
    // instead. 255 is the largest value accepted, and 9999999999 does not even fit into 32 bits.
    testenv::writeFile(QStringLiteral("Data/KYRScanData_FIB.ini"),
        "[VIEW_SETTING]\r\nDEFALTCPD=300\r\nDEFALTNEUTRA=255\r\n[FINE_SETTING]\r\nDEFALTCPD=-1\r\n"
        "[__PARAMETER]\r\nPHOTO_SCAN_ADDNUM=256\r\nPHOTO_ACCUMUTYPE=2\r\nPHOTO_SCAN_DENSITY=9999999999\r\n");
    const TScanCtrl c(nullptr, beamkind::Fib);
    EXPECT_EQ(c.GetCondition(0)->DefaultCPD, 0);
    EXPECT_EQ(c.GetCondition(0)->DefaultNeutra, 255);
    EXPECT_EQ(c.GetCondition(2)->DefaultCPD, 0);
    EXPECT_EQ(c.PhotoScanAddNum, 0);
    EXPECT_EQ(c.PhotoAccumuType, 2);
    EXPECT_EQ(c.PhotoScanDensity, 0);
}

TEST_F(BeamConditionFiles, ASaveKeepsThePreviousFileAsBackup)
{
    TScanCtrl c(nullptr, beamkind::Om);
    c.GetCondition(1)->Aperture = 11;
    ASSERT_TRUE(c.SaveToFile());
    // Read between the two saves: this content is what the second save has to move into the
    // backup.
    const QByteArray first = contentOf(c.GetFileName());
    c.GetCondition(1)->Aperture = 12;
    ASSERT_TRUE(c.SaveToFile());

    EXPECT_EQ(contentOf(c.GetBackupFileName()), first);
    EXPECT_EQ(IniFile(c.GetFileName()).ReadInteger("UFINE_SETTING", "APERTURE", -1), 12);
}

TEST_F(BeamConditionFiles, EveryWrittenKeyReadsBackTheSame)
{
    // Needed before both controls are made, since the user conditions get their names from this
    // option during construction.
    expandConditions();
    TScanCtrl c(nullptr, beamkind::Eb);
    // These dwells are all 1.0 or more and so survive reading. A value such as 0.5 would come back
    // as 0.1, which is why the one fast button is set to exactly 0.1.
    for (int i = 0; i < kSpeedButtons; ++i)
        c.SpeedDwell[static_cast<size_t>(i)] = 2.5 + i;
    c.SpeedDwell[0] = 0.1;
    for (int i = 0; i < kConditionItems; ++i) {
        TScanData& d = *c.GetCondition(i);
        d.Author = QStringLiteral("author %1").arg(i);
        // Ten conditions give the days 1 to 10 March, each a valid date, with a time in whole
        // seconds.
        d.CreateTime = QDateTime(QDate(2025, 3, 1 + i), QTime(13, 4, 5));
        d.Comment = QStringLiteral("comment %1").arg(i);
        d.Aperture = 20 + i;
        d.CLVolt = 1.25 * i;
        d.OLDeltaVolt = -0.5 * i;
        // The remainder keeps the index within the nine known voltages; index 9 would give the 30
        // kV fallback.
        d.AccVolt = AccIndexToKV(i % 9);
        // Stays within 0 to 4, because a larger speed would be read back as 7.
        d.DefaultSpeed = static_cast<uint8_t>(i % 5);
        d.DefaultCPD = 1;
        d.DefaultNeutra = 2;
        d.NeutralizeFile = QStringLiteral("neutral%1.dat").arg(i);
    }
    // The numbers compared together further down all differ from one another, so two keys mixed up
    // between save and load would be noticed.
    c.FastSynch = 11, c.FastBWait = 12, c.FastBWaitAccK = 1.5, c.FastSWait = 13, c.FastDummyRead = 14;
    c.FastFrameSync = c.FastBlankCtrl = c.FastBlankMain = true;
    c.AddBWait = 15, c.AddBWaitAccK = 2.5, c.AddSWait = 16, c.AddFWait = 17, c.AddLimitSync = 18;
    c.AddFrameSync = c.AddLineSync = c.AddBlankCtrl = c.AddBlankMain = true;
    c.AddDummyTime = 3.5;
    c.FpBWait = 19, c.FpBWaitAccK = 4.5, c.FpSWait = 20, c.FpFWait = 21, c.FpDummyTime = 5.5;
    c.FpFrameSync = c.FpLineSync = c.FpBlankCtrl = c.FpBlankMain = true;
    // The line sync flag is true by default, so it is set to false here; a true would also be read
    // back if the key were never written.
    c.PhotoLineSync = c.PhotoFrameSync = false;
    c.PhotoAccumuType = 2, c.PhotoPreScan = true, c.PhotoScanDensity = 3, c.PhotoScanAddNum = 1;
    c.AsemBpOffsetX = 0.25, c.AsemBpOffsetY = -0.75;
    ASSERT_TRUE(c.SaveToFile());
    // SaveToFile leaves the two offsets out, so they need this second call to reach the file.
    ASSERT_TRUE(c.SaveAsemBpOffset());

    // A fresh control of the same kind reads the same file, so each value compared below has made
    // the way through the disk.
    const TScanCtrl r(nullptr, beamkind::Eb);
    EXPECT_EQ(r.SpeedDwell, c.SpeedDwell);
    for (int i = 0; i < kConditionItems; ++i) {
        const TScanData& a = *c.GetCondition(i);
        const TScanData& b = *r.GetCondition(i);
        EXPECT_EQ(b.Name, a.Name) << i;
        EXPECT_EQ(b.Author, a.Author) << i;
        EXPECT_EQ(b.CreateTime, a.CreateTime) << i;
        EXPECT_EQ(b.Comment, a.Comment) << i;
        EXPECT_EQ(b.Aperture, a.Aperture) << i;
        EXPECT_DOUBLE_EQ(b.CLVolt, a.CLVolt) << i;
        // The wide view condition does not keep this voltage: it was set to a non-zero value above
        // and still reads back as 0.
        EXPECT_DOUBLE_EQ(b.OLDeltaVolt, i == kWideViewIndex ? 0.0 : a.OLDeltaVolt) << i;
        EXPECT_EQ(b.AccVolt, a.AccVolt) << i;
        EXPECT_EQ(b.DefaultSpeed, a.DefaultSpeed) << i;
        EXPECT_EQ(b.DefaultCPD, a.DefaultCPD) << i;
        EXPECT_EQ(b.DefaultNeutra, a.DefaultNeutra) << i;
        EXPECT_EQ(b.NeutralizeFile, a.NeutralizeFile) << i;
    }
    EXPECT_EQ(std::tie(r.FastSynch, r.FastBWait, r.FastSWait, r.FastDummyRead),
        std::tie(c.FastSynch, c.FastBWait, c.FastSWait, c.FastDummyRead));
    EXPECT_EQ(std::tie(r.FastFrameSync, r.FastBlankCtrl, r.FastBlankMain), std::make_tuple(true, true, true));
    EXPECT_EQ(std::tie(r.AddBWait, r.AddSWait, r.AddFWait, r.AddLimitSync),
        std::tie(c.AddBWait, c.AddSWait, c.AddFWait, c.AddLimitSync));
    EXPECT_EQ(std::tie(r.AddFrameSync, r.AddLineSync, r.AddBlankCtrl, r.AddBlankMain),
        std::make_tuple(true, true, true, true));
    EXPECT_EQ(std::tie(r.FpBWait, r.FpSWait, r.FpFWait), std::tie(c.FpBWait, c.FpSWait, c.FpFWait));
    EXPECT_EQ(
        std::tie(r.FpFrameSync, r.FpLineSync, r.FpBlankCtrl, r.FpBlankMain), std::make_tuple(true, true, true, true));
    EXPECT_EQ(std::tie(r.FastBWaitAccK, r.AddBWaitAccK, r.FpBWaitAccK, r.AddDummyTime, r.FpDummyTime),
        std::tie(c.FastBWaitAccK, c.AddBWaitAccK, c.FpBWaitAccK, c.AddDummyTime, c.FpDummyTime));
    EXPECT_EQ(std::tie(r.PhotoLineSync, r.PhotoFrameSync, r.PhotoPreScan), std::make_tuple(false, false, true));
    EXPECT_EQ(std::tie(r.PhotoAccumuType, r.PhotoScanDensity, r.PhotoScanAddNum),
        std::tie(c.PhotoAccumuType, c.PhotoScanDensity, c.PhotoScanAddNum));
    EXPECT_EQ(std::tie(r.AsemBpOffsetX, r.AsemBpOffsetY), std::tie(c.AsemBpOffsetX, c.AsemBpOffsetY));

    const IniFile ini(c.GetFileName());
    // Read as text, to fix the stored form of a flag as the digit 1 and not a word such as true.
    EXPECT_EQ(ini.ReadString("__PARAMETER", "FAST_BLANKCTRL", {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadSection("USER3_SETTING").size(), 11) << "the electron beam writes view-style sections too";
}

TEST_F(BeamConditionFiles, KeysTheSaveDoesNotWriteSurviveIt)
{
    testenv::writeFile(QStringLiteral("Data/KYRScanData_FIB.ini"),
        "[__PARAMETER]\r\nDEFOCUS_PROC=2\r\nASEM_BP_OFFSET_X=1.5\r\n[__EXTRA_DOT]\r\nEXTRA_DOT_OF_0375=7\r\n"
        "[__ACC_WAITTIME]\r\nACC_WAITTIME_20KV=45\r\n");
    // Keys absent from the file keep their defaults next to the ones given: ExtraDot0500 stays 2
    // and the 10 kV settle time 30.
    TScanCtrl c(nullptr, beamkind::Fib);
    EXPECT_TRUE(c.DefocusProc) << "any non-zero number is true";
    EXPECT_DOUBLE_EQ(c.AsemBpOffsetX, 1.5);
    EXPECT_EQ(c.ExtraDot0375, 7);
    EXPECT_EQ(c.ExtraDot0500, 2);
    EXPECT_EQ(c.AccWaitTime20kV, 45);
    EXPECT_EQ(c.AccWaitTime10kV, 30);
    // Changed in memory only. The file has to keep 1.5, because SaveToFile does not write the
    // offsets.
    c.AsemBpOffsetX = 9.0;
    ASSERT_TRUE(c.SaveToFile());

    const TScanCtrl r(nullptr, beamkind::Fib);
    EXPECT_TRUE(r.DefocusProc);
    EXPECT_DOUBLE_EQ(r.AsemBpOffsetX, 1.5) << "the offsets have a save of their own";
    EXPECT_EQ(r.ExtraDot0375, 7);
    EXPECT_EQ(r.AccWaitTime20kV, 45);
}

TEST_F(BeamConditionFiles, NumbersAreWrittenWithAPointWhateverTheLocale)
{
    // German writes a decimal comma, so a conversion that follows the default locale would store
    // 12,5. TearDown puts the C locale back for the following tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TScanCtrl c(nullptr, beamkind::Fib);
    c.GetCondition(0)->CLVolt = 12.5;
    // The save writes this dwell as it stands; the replacement of values below 1.0 by 0.1 takes
    // place on reading.
    c.SpeedDwell[2] = 0.375;
    c.AddDummyTime = 7.25;
    ASSERT_TRUE(c.SaveToFile());

    const QByteArray text = contentOf(c.GetFileName());
    EXPECT_TRUE(text.contains("CLVOLT=12.5\r\n"));
    EXPECT_TRUE(text.contains("SPEED_BUTTON3=0.375\r\n"));
    EXPECT_TRUE(text.contains("ADD_DUMMYTIME=7.25\r\n"));
    EXPECT_FALSE(text.contains("12,5"));
}

TEST_F(BeamConditionFiles, AFileThatCannotBeWrittenMakesTheSaveFail)
{
    TScanCtrl c(nullptr, beamkind::Ar);
    QDir().mkpath(c.GetFileName()); // a folder where the file should be
    EXPECT_FALSE(c.SaveToFile());
    TBeamCtrl beams(nullptr);
    // One beam file that cannot be written is enough to make the joint save report failure.
    EXPECT_FALSE(beams.SaveScanData());
}
