// The J-type record's files: what a load applies and in which order, what a
// refused file leaves, and what the saves write.
#include <random>

#include <QFile>
#include <QFileInfo>

#include "columns/sem/tests/ColumnFileMutation.h"
#include "columns/sem/tests/JSemFixture.h"
#include "platform/base/IniFile.h"
#include "shell/tests/ShippedData.h"

namespace jsemfilestest
{
// A ".sem" file in the folder "SEM" with the lines given.
QString writeSem(const QString& name, const QByteArray& lines)
{
    // The section head is added here, so callers give only the key lines, each with its own line
    // end.
    return jsemfixture::writeData(QStringLiteral("SEM/") + name, "[SEM_OPTICS]\r\n" + lines);
}
QString writeSof(const QString& name, const QByteArray& lines)
{
    return jsemfixture::writeData(QStringLiteral("SEM/") + name, "[SEM_FACTOR]\r\n" + lines);
}
QString writeSettings(const QByteArray& content)
{
    // Callers write the section heads themselves, because this file holds several sections.
    return jsemfixture::writeData(QStringLiteral("KyrMSem.ini"), content);
}
} // namespace jsemfilestest

namespace jsemfilestest
{
// The place of the first recorded call of the method whose arguments start
// with those given; -1 when there is none.
int firstCall(const char* method, const QVariantList& args)
{
    const std::vector<SimCall> calls = SimInstrument::instance().calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        // Calls with fewer arguments are passed over first, since the comparison below reads as
        // many arguments as were given. Further arguments of a call are ignored.
        if (calls[i].method != QLatin1String(method) || calls[i].args.size() < args.size())
            continue;
        bool same = true;
        // Arguments are compared as numbers and must be exactly equal. One that does not convert
        // to a number counts as 0, so this helper suits numeric arguments only.
        for (qsizetype a = 0; a < args.size(); ++a)
            same = same && calls[i].args.at(a).toDouble() == args.at(a).toDouble();
        if (same)
            return static_cast<int>(i);
    }
    return -1;
}
} // namespace jsemfilestest

using jsemfilestest::firstCall;
using jsemfilestest::writeSem;
using jsemfilestest::writeSof;

// Each test works on the record of a newly created window.
class JSemFiles : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        createWindow();
    }
};

TEST_F(JSemFiles, AMonitoringSemFileGivesTheSharedKeysAndTheDefaultsForTheRest)
{
    // The file gives the acceleration as -3 and the record holds its magnitude. SEM_CL and the
    // coarse and fine objective keys set neither CL1 nor OL, which is why both are expected at 0
    // below.
    const QString file = writeSem(QStringLiteral("monitor.sem"),
        "Author=svc\r\nCreateTime=2024/02/03 04:05\r\nSEM_WD=1\r\nSEM_Acc=-3\r\nSEM_Ip=20\r\nSEM_BeamSize=3\r\n"
        "SEM_CL=-2.5\r\nSEM_OL_Coarse=0.2\r\nSEM_OL_Fine=0.1\r\nSEM_Stigma_X=0.5\r\nSEM_Stigma_Y=-0.5\r\n"
        "SEM_Align1_ShiftX=40\r\nSEM_Align1_TiltY=60\r\nSEM_Contrast=7\r\nSEM_Brightness=1\r\nSEM_VBLK=12\r\n"
        "SEM_SCANROT_OFFSET=12\r\nSEM_SHIFT_OFFSETX=0.25\r\nSEM_SHIFT_OFFSETY=-0.25\r\n");
    // A value other than the default, so that the 0 after loading proves the default was applied
    // and not that the field was left alone.
    data().OL = 33.0;
    data().LoadOpticsFile(file);
    EXPECT_DOUBLE_EQ(data().WD, 1.0);
    EXPECT_DOUBLE_EQ(data().Acc, 3.0);
    EXPECT_DOUBLE_EQ(data().Ip, 20.0);
    EXPECT_DOUBLE_EQ(data().BeamSize, 3.0);
    EXPECT_DOUBLE_EQ(data().StigmaX, 0.5);
    EXPECT_DOUBLE_EQ(data().StigmaY, -0.5);
    EXPECT_DOUBLE_EQ(data().Align1ShiftX, 40.0);
    EXPECT_DOUBLE_EQ(data().Align1TiltY, 60.0);
    EXPECT_DOUBLE_EQ(data().Contrast, 7.0);
    EXPECT_DOUBLE_EQ(data().Brightness, 1.0);
    EXPECT_DOUBLE_EQ(data().ScanRotOffset, 12.0);
    EXPECT_DOUBLE_EQ(data().ShiftOffsetX, 0.25);
    EXPECT_DOUBLE_EQ(data().ShiftOffsetY, -0.25);
    // The rest takes the J-type defaults: the objective lens among them.
    EXPECT_DOUBLE_EQ(data().OL, 0.0);
    EXPECT_DOUBLE_EQ(data().CL1, 0.0);
    EXPECT_DOUBLE_EQ(data().Align1ShiftY, 50.0);
    EXPECT_DOUBLE_EQ(data().Align4TiltX, 50.0);
    EXPECT_DOUBLE_EQ(data().ContrastL, 5.0);
    EXPECT_EQ(KyrCom->GetSedOperationW(), 1);
    EXPECT_EQ(data().Author, QStringLiteral("svc"));
    EXPECT_EQ(data().FileName, file);
}

TEST_F(JSemFiles, AnOpticsFileReachesTheColumnInTheConditionsOrder)
{
    // Each value below is set apart, so that its first call marks its place.
    const QString file = writeSem(QStringLiteral("order.sem"),
        "SEM_SCANROT_OFFSET=7\r\nSEM_Contrast=6.5\r\nSEM_Align4_ShiftX=44\r\nSEM_Align2_X=43\r\n"
        "SEM_Align1_ShiftX=41\r\nSEM_VInt=2.5\r\nSEM_CL2=1\r\nSEM_Acc=5\r\nSEM_WD=4.5\r\n");
    // The same file is loaded in both variants; the option is set before each load because it
    // decides which keys are taken.
    for (const bool newSem : { false, true }) {
        SCOPED_TRACE(newSem);
        install("NEW SEM", newSem);
        sim().clearCalls();
        data().LoadOpticsFile(file);
        // The SetRealConstant and SetContrast calls are found by the file's own value as well, so
        // an earlier call with another value does not count. The two WriteAnalogOutput calls are
        // matched by their first argument alone.
        const int wd = firstCall("SetRealConstant", { 7, 6, 4.5 });
        const int acc = firstCall("SetRealConstant", { 10, 58, 5 });
        const int cl2 = firstCall("WriteAnalogOutput", { 0xA05 });
        const int vint = firstCall("SetRealConstant", { 10, 57, 2.5 });
        const int align1 = firstCall("SetRealConstant", { 10, 6, 41 });
        const int align2 = firstCall("WriteAnalogOutput", { 0xA10 });
        const int align4 = firstCall("SetRealConstant", { 10, 18, 44 });
        const int contrast = firstCall("SetContrast", { 6.5 });
        const int rotation = firstCall("SetRealConstant", { 10, 54, 7 });
        // Only the first place needs this check. Each later one is compared with the place before
        // it, so a call that was not made, with place -1, fails its own comparison.
        ASSERT_GE(wd, 0);
        EXPECT_LT(wd, acc);
        EXPECT_LT(acc, cl2);
        EXPECT_LT(cl2, vint);
        EXPECT_LT(vint, align1);
        if (newSem) {
            EXPECT_LT(align1, align2);
            EXPECT_LT(align2, align4);
        } else {
            EXPECT_EQ(align2, -1) << "aligner 2 belongs to the new column";
        }
        // Checked for both variants, because without the new column there is no aligner 2 to link
        // the two places.
        EXPECT_LT(align1, align4);
        EXPECT_LT(align4, contrast);
        EXPECT_LT(contrast, rotation);
    }
}

TEST_F(JSemFiles, TheNewSemKeysAreReadOnlyWithThatOptionAndTheApertureLensOnlyWithout)
{
    const QByteArray body = "SEM_Acc=5\r\nSEM_CL3=30\r\nSEM_ACL=2\r\nSEM_Align2_X=10\r\nSEM_Align3_TiltY=20\r\n";
    for (const bool newSem : { false, true }) {
        SCOPED_TRACE(newSem);
        install("NEW SEM", newSem);
        // The file holds no -1, so a field still at -1 after the load shows that its key was not
        // read.
        data().CL3 = data().ACL = data().Align2X = data().Align3TiltY = -1.0;
        data().LoadOpticsFile(writeSem(QStringLiteral("n.sem"), body));
        EXPECT_DOUBLE_EQ(data().CL3, newSem ? 30.0 : -1.0);
        EXPECT_DOUBLE_EQ(data().Align2X, newSem ? 10.0 : -1.0);
        EXPECT_DOUBLE_EQ(data().Align3TiltY, newSem ? 20.0 : -1.0);
        EXPECT_DOUBLE_EQ(data().ACL, newSem ? -1.0 : 2.0);
    }
    // Saving writes every key whatever the variant.
    install("NEW SEM", false);
    const QString out = QDir(semFolder()).filePath(QStringLiteral("all.sem"));
    data().SaveOpticsFile(out);
    const ColumnFileReader r(out, QStringLiteral("SEM_OPTICS"));
    for (const char* key : { "SEM_CL3", "SEM_ACL", "SEM_Align2_Y", "SEM_Align3_ShiftX", "SEM_Align4_TiltY" })
        EXPECT_TRUE(r.Has(QLatin1String(key))) << key;
}

TEST_F(JSemFiles, AFactorFileMarksTheFactorsChangedAndSendsTheVoltageMaxima)
{
    // The flag is lowered first, so that it can only have been raised by the load.
    data().FactorChanged = false;
    data().LoadFactorFile(writeSof(QStringLiteral("f.sof"),
        "SEM_Align1_ShiftX_UK=1.25\r\nSEM_Align4_TiltY_LK=0.75\r\nSEM_FSXY_K=0.5\r\nSEM_MAGY_K=0.9\r\n"
        "SEM_Vby=1.1\r\nSEM_Cax=0.2\r\nSEM_VBLK=3\r\nSEM_Ue_MAX=14\r\nSEM_Ub_MAX=24\r\n"));
    EXPECT_TRUE(data().FactorChanged);
    EXPECT_DOUBLE_EQ(data().Align1ShiftXUK, 1.25);
    EXPECT_DOUBLE_EQ(data().Align4TiltYLK, 0.75);
    EXPECT_DOUBLE_EQ(data().FSXYK, 0.5);
    EXPECT_DOUBLE_EQ(data().FSYXK, 0.0) << "the file's default, not the record's";
    EXPECT_DOUBLE_EQ(data().MagYK, 0.9);
    EXPECT_DOUBLE_EQ(data().Vby, 1.1);
    EXPECT_DOUBLE_EQ(data().Cax, 0.2);
    EXPECT_DOUBLE_EQ(data().Cby, 0.0);
    EXPECT_DOUBLE_EQ(data().VBLK, 3.0);
    // The two maxima are looked up in the link, where the acceleration and lens values take their
    // reference from, and not in the record.
    EXPECT_DOUBLE_EQ(KyrCom->GetSemUeMax(), 14.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetSemUbMax(), 24.0);
    EXPECT_TRUE(data().FactorFileName.endsWith(QStringLiteral("f.sof")));
}

TEST_F(JSemFiles, TheHighResolutionStepIsHeldAtTwoFromTheSettingsButNotFromAFactorFile)
{
    jsemfilestest::writeSettings("[SEM_HIGHRESO_PARAMETER]\r\nSEM_HR_deltaZ=3.5\r\nSEM_HR_MinTilt=20\r\n");
    // 3.5 is over the limit and becomes 2.0, and 20 is taken as it stands. SEM_HR_MaxTilt is not
    // in the file and comes out as its default, 55.
    data().LoadHighResoParameters();
    EXPECT_DOUBLE_EQ(data().HRDeltaZ, 2.0);
    EXPECT_DOUBLE_EQ(data().HRMinTilt, 20.0);
    EXPECT_DOUBLE_EQ(data().HRMaxTilt, 55.0);
    // This file names only the step. The step is taken unlimited at 3.5, and the minimum tilt goes
    // from 20 back to its default, 15.
    data().LoadFactorFile(writeSof(QStringLiteral("hr.sof"), "SEM_HR_deltaZ=3.5\r\n"));
    EXPECT_DOUBLE_EQ(data().HRDeltaZ, 3.5);
    EXPECT_DOUBLE_EQ(data().HRMinTilt, 15.0) << "whichever file was read last sets all four";
    // The screen manager's high-resolution moves take the record's step.
    EXPECT_DOUBLE_EQ(sm().GetHrOffsetLength(), 3.5);
}

TEST_F(JSemFiles, ASedOperationOutsideTheModesIsSentAsSubtractionAndATextRefusesTheFile)
{
    // 5 is no mode and is sent as 2, while 0 is a mode and stays. The L operation is not in the
    // file and gets its default, 1.
    data().LoadOpticsFile(writeSem(QStringLiteral("op.sem"), "SEM_SED_OPERATION_W=5\r\nSEM_SED_OPERATION_R=0\r\n"));
    EXPECT_EQ(KyrCom->GetSedOperationW(), 2);
    EXPECT_EQ(KyrCom->GetSedOperationR(), 0);
    EXPECT_EQ(KyrCom->GetSedOperationL(), 1);

    // The file has a good SEM_OL=40 ahead of the bad key. If values were applied while reading, OL
    // would be 40 at the end; 12 shows that the whole file is checked first.
    data().OL = 12.0;
    const QString path = writeSem(QStringLiteral("bad.sem"), "SEM_OL=40\r\nSEM_SED_OPERATION_W=two\r\n");
    // Cleared after the file before has been loaded, so that the list holds only what the refused
    // one sends.
    sim().clearCalls();
    try {
        data().LoadOpticsFile(path);
        FAIL() << "a text as SED operation was taken";
    } catch (const EColumnFileError& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("SEM_SED_OPERATION_W"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(sim().calls().empty());
    EXPECT_DOUBLE_EQ(data().OL, 12.0);
    // The record still names the file loaded before, since its values are still those in use.
    EXPECT_TRUE(data().FileName.endsWith(QStringLiteral("op.sem")));
}

TEST_F(JSemFiles, ARefusedFileChangesNothingAndNamesFileAndKey)
{
    // Each case writes its file, or only names one that does not exist, and runs one loader on it.
    // The loaders of the AFC and high-resolution parameters take no path, as they read the
    // settings file; for them the path serves only to check the name in the message.
    const struct {
        const char* what;
        std::function<QString()> write;
        std::function<void(const QString&)> load;
        const char* key; // named in the message; nullptr for a missing file
    } cases[] = {
        { "a missing optics file", [] { return QDir(testenv::root()).filePath(QStringLiteral("Data/SEM/none.sem")); },
            [this](const QString& p) { data().LoadOpticsFile(p); }, nullptr },
        { "a missing factor file", [] { return QDir(testenv::root()).filePath(QStringLiteral("Data/SEM/none.sof")); },
            [this](const QString& p) { data().LoadFactorFile(p); }, nullptr },
        { "a word as a lens value", [] { return writeSem(QStringLiteral("w.sem"), "SEM_WD=3\r\nSEM_OL=far\r\n"); },
            [this](const QString& p) { data().LoadOpticsFile(p); }, "SEM_OL" },
        { "a date that is none", [] { return writeSem(QStringLiteral("d.sem"), "CreateTime=yesterday\r\n"); },
            [this](const QString& p) { data().LoadOpticsFile(p); }, "CreateTime" },
        { "a word as a factor", [] { return writeSof(QStringLiteral("f.sof"), "SEM_MAGX_K=1\r\nSEM_Ub_MAX=x\r\n"); },
            [this](const QString& p) { data().LoadFactorFile(p); }, "SEM_Ub_MAX" },
        { "a word as an SED gain",
            [] { return jsemfixture::writeData(QStringLiteral("SEM/SED_FACTOR.ssf"), "[SEM_SED_FACTOR]\r\nSEM_SEDK_A4=?\r\n"); },
            [this](const QString& p) { data().LoadSedFactorFile(p); }, "SEM_SEDK_A4" },
        { "a word as the AFC bipolar flag",
            [] { return jsemfilestest::writeSettings("[SEM_AFC_PARAMETER]\r\nSEM_AFC_BIPOLAR=yes\r\n"); },
            [this](const QString&) { data().LoadAfcParameters(); }, "SEM_AFC_BIPOLAR" },
        { "a word as the high-resolution tilt",
            [] { return jsemfilestest::writeSettings("[SEM_HIGHRESO_PARAMETER]\r\nSEM_HR_MaxTilt=steep\r\n"); },
            [this](const QString&) { data().LoadHighResoParameters(); }, "SEM_HR_MaxTilt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.write();
        // Set again for every case, because all cases work on the same record. The values differ
        // from the good ones in the files, such as WD 7 against the file's 3, so a partly applied
        // file would be noticed.
        data().FileName = QStringLiteral("kept.sem");
        data().FactorFileName = QStringLiteral("kept.sof");
        data().WD = 7.0;
        data().MagXK = 0.5;
        data().SedK1 = 1.5;
        data().HRMaxTilt = 50.0;
        data().FactorChanged = false;
        sim().clearCalls();
        try {
            c.load(path);
            // Reports the failure and goes on, so the checks below and the remaining cases still
            // run.
            ADD_FAILURE() << "taken";
        } catch (const EColumnFileError& e) {
            EXPECT_TRUE(e.Message().contains(QFileInfo(path).fileName())) << e.Message().toStdString();
            if (c.key) {
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.key))) << e.Message().toStdString();
            }
        }
        EXPECT_TRUE(sim().calls().empty());
        EXPECT_EQ(data().FileName, QStringLiteral("kept.sem"));
        EXPECT_EQ(data().FactorFileName, QStringLiteral("kept.sof"));
        EXPECT_DOUBLE_EQ(data().WD, 7.0);
        EXPECT_DOUBLE_EQ(data().MagXK, 0.5);
        EXPECT_DOUBLE_EQ(data().SedK1, 1.5);
        EXPECT_DOUBLE_EQ(data().HRMaxTilt, 50.0);
        EXPECT_FALSE(data().FactorChanged);
    }
}

TEST_F(JSemFiles, TheSedRatioIsWrittenBackOnlyWhenItMovedByATenth)
{
    const QString path = TJSEMData::SedFactorPath();
    data().SedRatioLoaded = 50.0;
    // 0.05 away from the loaded ratio is less than a tenth, so no file may appear.
    data().SedRatio = 50.05;
    data().SaveSedRatio();
    EXPECT_FALSE(QFileInfo::exists(path));
    // As doubles, 50.1 - 50.0 comes out slightly above 0.1, so this step lies on the writing side
    // of the limit.
    data().SedRatio = 50.1;
    data().SaveSedRatio();
    ASSERT_TRUE(QFileInfo::exists(path));
    const ColumnFileReader r(path, QStringLiteral("SEM_SED_FACTOR"));
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("SEM_SEDK_RATIO")), 50.1);
    EXPECT_FALSE(r.Has(QStringLiteral("SEM_SEDK_K1"))) << "the ratio alone";
}

TEST_F(JSemFiles, WithoutACommonDataLocationTheFixedFilesAreNotWrittenWhereverTheProgramStarted)
{
    // From here on the common data location is empty, and the paths built on it have no folder to
    // stand in.
    SetScreensHomePathProvider([] { return QString(); });
    ASSERT_TRUE(ColumnsHomePath().isEmpty());
    data().SedRatioLoaded = 50.0;
    // Ten away from the loaded ratio, so SaveSedRatio really gets as far as writing and does not
    // return early for want of a change.
    data().SedRatio = 60.0;
    EXPECT_THROW(data().SaveSedRatio(), EColumnFileError);
    EXPECT_THROW(data().SaveSedFactorFile(TJSEMData::SedFactorPath()), EColumnFileError);
    // The refusal has to come before the file is created; an error raised after that would leave
    // one behind.
    EXPECT_FALSE(QFileInfo::exists(TJSEMData::SedFactorPath()));
}

TEST_F(JSemFiles, ASedFactorFileSetsTheRatioThroughTheMixAndRemembersIt)
{
    // A ratio of 75 gives the first weight 1.6 * 0.75 = 1.2, the same mix that SetSedRatio makes.
    // SEM_SEDK_K3 is missing from the file and gets its default, 1.0.
    data().LoadSedFactorFile(jsemfixture::writeData(QStringLiteral("SEM/s.ssf"),
        "[SEM_SED_FACTOR]\r\nSEM_SEDK_K1=1.2\r\nSEM_SEDK_K2=0.8\r\nSEM_SEDK_A2=0.1\r\nSEM_SEDK_RATIO=75\r\n"));
    EXPECT_DOUBLE_EQ(data().SedRatio, 75.0);
    // The loaded ratio is kept beside the current one because SaveSedRatio measures the change
    // against it.
    EXPECT_DOUBLE_EQ(data().SedRatioLoaded, 75.0);
    EXPECT_NEAR(KyrCom->SedAddK1, 1.2, 1e-12);
    EXPECT_NEAR(KyrCom->GetSedK1(), 1.2, 1e-12);
    EXPECT_NEAR(KyrCom->GetSedA2(), 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(data().SedK3, 1.0);
}

TEST_F(JSemFiles, SavingAndLoadingOnVirtualHardwareGivesBackTheSameValues)
{
    // With this option the load also takes the third condenser lens and aligner 3; without it
    // their values would be saved but not read back.
    install("NEW SEM");
    TJSEMData& d = data();
    d.Comment = QStringLiteral("round trip");
    d.SetWD(4.5);
    d.SetAccValue(5.0);
    // Within the limit of acceleration plus one, 5 + 1 = 6, so the load has no cause to cut it.
    d.CL1 = 4.25;
    d.Ip = 12.5;
    d.BeamSize = 3.0;
    d.SetCL2(1.5);
    d.SetCL3(22.0);
    d.SetVInt(2.0);
    d.SetStigmaX(-0.642);
    d.SetOL(51.25);
    d.SetAlign3TiltX(47.5);
    d.SetAlign4ShiftY(52.5);
    d.SetContrastW(6.5);
    d.SetScanRotOffset(-12.5);
    d.ShiftOffsetY = 0.125;
    const QString optics = QDir(semFolder()).filePath(QStringLiteral("trip.sem"));
    // The folder is made before the first save into it.
    QDir().mkpath(semFolder());
    d.SaveOpticsFile(optics);
    d.SetAlign1ShiftXUK(1.125);
    d.SetFSYXK(0.25);
    d.SetCby(0.5);
    d.HRTiltDeltaY = 0.3;
    const QString factors = QDir(semFolder()).filePath(QStringLiteral("trip.sof"));
    d.SaveFactorFile(factors);

    TJSEMData copy;
    // Overwrites the condition with that of a fresh record, so that what is compared below has to
    // come from the files.
    FormJSemAdj->JSEMData->Assign(copy); // clear the condition
    // Assign leaves some values of the record alone, the high-resolution step for one, so factors
    // and other values under test are also set to zero by hand.
    d.CL3 = d.OL = d.Align1ShiftXUK = d.FSYXK = d.Cby = d.HRTiltDeltaY = 0.0;
    d.LoadFactorFile(factors);
    d.LoadOpticsFile(optics);
    EXPECT_DOUBLE_EQ(d.WD, 4.5);
    EXPECT_DOUBLE_EQ(d.Acc, 5.0);
    EXPECT_DOUBLE_EQ(d.CL1, 4.25);
    EXPECT_DOUBLE_EQ(d.Ip, 12.5);
    EXPECT_DOUBLE_EQ(d.BeamSize, 3.0);
    EXPECT_DOUBLE_EQ(d.CL2, 1.5);
    EXPECT_DOUBLE_EQ(d.CL3, 22.0);
    EXPECT_DOUBLE_EQ(d.VInt, 2.0);
    EXPECT_DOUBLE_EQ(d.StigmaX, -0.642);
    EXPECT_DOUBLE_EQ(d.OL, 51.25);
    EXPECT_NEAR(d.Align3TiltX, 47.5, 1e-6);
    EXPECT_NEAR(d.Align4ShiftY, 52.5, 1e-6);
    EXPECT_DOUBLE_EQ(d.ContrastW, 6.5);
    EXPECT_DOUBLE_EQ(d.ScanRotOffset, -12.5);
    EXPECT_DOUBLE_EQ(d.ShiftOffsetY, 0.125);
    EXPECT_EQ(d.Comment, QStringLiteral("round trip"));
    EXPECT_NEAR(d.Align1ShiftXUK, 1.125, 1e-6);
    EXPECT_NEAR(d.FSYXK, 0.25, 1e-6);
    EXPECT_DOUBLE_EQ(d.Cby, 0.5);
    EXPECT_DOUBLE_EQ(d.HRTiltDeltaY, 0.3);
    EXPECT_EQ(d.FileName, optics);
    EXPECT_EQ(d.FactorFileName, factors);
}

TEST_F(JSemFiles, TheAfcParametersGoToTheColumnAndComeBackFromTheSettings)
{
    // The GENERAL section belongs to another user of the same file and is there to show that the
    // saves below keep it.
    jsemfilestest::writeSettings("[GENERAL]\r\nSEM_TILT_OFFSET=2\r\n[SEM_AFC_PARAMETER]\r\nSEM_AFC_OL_RATE=0.25\r\n"
                                 "SEM_AFC_TILT_K=0.5\r\nSEM_AFCDEFXK=0.125\r\nSEM_AFC_BIPOLAR=1\r\n");
    data().LoadAfcParameters();
    EXPECT_DOUBLE_EQ(KyrCom->GetSemAfcOLRate(), 0.25);
    EXPECT_DOUBLE_EQ(data().AfcTiltK, 0.5);
    EXPECT_DOUBLE_EQ(data().AfcDefXK, 0.125);
    EXPECT_TRUE(KyrCom->IsSemAfcBipolar());
    // Two values are changed after the load, so the file must show the new ones and not those it
    // was written with.
    data().SetAfcOLRate(0.3);
    data().SetAfcBipolar(false);
    data().HRMinTilt = 18.0;
    // Both saves go into one settings file, each to its own section, so neither may drop what the
    // other wrote.
    data().SaveAfcParameters();
    data().SaveHighResoParameters();
    const IniFile ini(TJSEMData::SettingsPath());
    // The raw text is compared here, which fixes the written form too: a real without padding,
    // 0.3, and the flag as 0 and not as a word.
    EXPECT_EQ(ini.ReadString(QStringLiteral("SEM_AFC_PARAMETER"), QStringLiteral("SEM_AFC_OL_RATE"), {}),
        QStringLiteral("0.3"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SEM_AFC_PARAMETER"), QStringLiteral("SEM_AFC_BIPOLAR"), {}),
        QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SEM_HIGHRESO_PARAMETER"), QStringLiteral("SEM_HR_MinTilt"), {}),
        QStringLiteral("18"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GENERAL"), QStringLiteral("SEM_TILT_OFFSET"), {}), QStringLiteral("2"))
        << "the monitoring SEM's section stays";
}

TEST_F(JSemFiles, TheShippedLastFilesAreAFiveKilovoltConditionTheColumnAccepts)
{
    const QString shipped = shippeddata::Folder();
    ASSERT_FALSE(shipped.isEmpty());
    QDir().mkpath(semFolder());
    // QFile::copy does not overwrite, so a file of that name already in the folder also stops the
    // test here.
    for (const char* name : { "Last.sem", "Last.sof", "SED_FACTOR.ssf" })
        ASSERT_TRUE(QFile::copy(QDir(shipped).filePath(QStringLiteral("Data/SEM/") + QLatin1String(name)),
            QDir(semFolder()).filePath(QLatin1String(name))))
            << name;
    data().LoadFactorFile(TJSEMData::LastFactorPath());
    data().LoadOpticsFile(TJSEMData::LastOpticsPath());
    data().LoadSedFactorFile(TJSEMData::SedFactorPath());
    EXPECT_DOUBLE_EQ(data().GetAcc(), 5.0);
    // The limit SetCL1 applies; a shipped value above it would be cut to the limit.
    EXPECT_LE(data().CL1, data().Acc + 1.0);
    // 50 is the default of the aligners, so a good alignment is expected between 40 and 60.
    for (const double al : { data().Align1ShiftX, data().Align1TiltY, data().Align4ShiftX, data().Align4TiltY })
        EXPECT_NEAR(al, 50.0, 10.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetSemUeMax(), 15.0);
    // Nothing in the shipped files may bring up a message for the user.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(JSemFiles, FuzzedFilesOfTheFiveLoadersNeverCrashAndARefusedOneSendsNothing)
{
    // Each entry holds a small good file and the loader that reads it. The last two share the
    // settings file but use different sections, so each writes its own content before loading.
    const struct {
        const char* file;
        QByteArray good;
        std::function<void(const QString&)> load;
    } loaders[] = {
        { "SEM/fuzz.sem",
            "[SEM_OPTICS]\r\nAuthor=x\r\nCreateTime=2020/01/02 03:04\r\nSEM_WD=4\r\nSEM_Acc=5\r\nSEM_CL1=4\r\n"
            "SEM_OL=50\r\nSEM_Align1_ShiftX=50\r\nSEM_Contrast=5\r\nSEM_SED_OPERATION_W=1\r\nSEM_SCANROT_OFFSET=3\r\n",
            [this](const QString& p) { data().LoadOpticsFile(p); } },
        { "SEM/fuzz.sof",
            "[SEM_FACTOR]\r\nComment=c\r\nSEM_Align1_ShiftX_UK=1\r\nSEM_FSXX_K=1\r\nSEM_Vax=1\r\nSEM_HR_deltaZ=2\r\n"
            "SEM_Ue_MAX=15\r\nSEM_Ub_MAX=25\r\n",
            [this](const QString& p) { data().LoadFactorFile(p); } },
        { "SEM/SED_FACTOR.ssf", "[SEM_SED_FACTOR]\r\nSEM_SEDK_K1=1\r\nSEM_SEDK_A2=0\r\nSEM_SEDK_RATIO=50\r\n",
            [this](const QString& p) { data().LoadSedFactorFile(p); } },
        { "KyrMSem.ini", "[SEM_AFC_PARAMETER]\r\nSEM_AFC_OL_RATE=0.1\r\nSEM_AFCDEFXK=0\r\nSEM_AFC_BIPOLAR=0\r\n",
            [this](const QString&) { data().LoadAfcParameters(); } },
        { "KyrMSem.ini", "[SEM_HIGHRESO_PARAMETER]\r\nSEM_HR_deltaZ=2\r\nSEM_HR_MaxTilt=55\r\n",
            [this](const QString&) { data().LoadHighResoParameters(); } },
    };
    // Mixes the characters that give the format its structure with digits, signs and letters found
    // in keys and in words such as nan. The bytes ff and c3 do not form valid UTF-8 by themselves,
    // and the literal macro takes its length from the array, so the zero byte does not cut it
    // short.
    const QByteArray alphabet = QByteArrayLiteral("[]=\r\n;.,-+eE0123456789 \"'\t\xff\xc3\x00SEM_abcnNaI");
    // The fixed seed makes every run draw the same damage. One generator serves all loaders, so
    // changing an entry or the number of rounds also changes what the later entries get.
    std::mt19937 rng(20261214);
    for (const auto& l : loaders) {
        SCOPED_TRACE(l.file);
        int refused = 0;
        int loaded = 0;
        for (int i = 0; i < 300; ++i) {
            // The damage starts from the good file each time and does not build up, which keeps
            // many bodies close enough to a valid file to be loaded.
            const QByteArray body = columnfilemutation::Mutated(l.good, alphabet, rng);
            const QString path = jsemfixture::writeData(QString::fromLatin1(l.file), body);
            sim().clearCalls();
            try {
                l.load(path);
                ++loaded;
            } catch (const EColumnFileError&) {
                // This is the only exception a loader may raise for a bad file; another type is
                // not caught here and fails the test.
                ++refused;
                // Stops at the first call sent and prints the damaged bytes, so that the case can
                // be repeated.
                ASSERT_TRUE(sim().calls().empty()) << body.toStdString();
            }
        }
        // Guards the loop itself: if nearly all bodies were refused, or nearly all loaded, one of
        // the two paths would go almost untested.
        EXPECT_GT(refused, 3);
        EXPECT_GT(loaded, 3);
    }
}
