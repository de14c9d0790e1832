/*
 * Checks what the drift window reads from and writes to its parameter, status and contrast files,
 * including empty, faulty and missing ones. The fixture points the common data location at a test
 * directory, and each test writes the files it needs there. The window reads the contrast data
 * while it is being constructed, so that file has to exist before the window does. Messages are
 * collected by the test dialogs and compared as text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "processing/ProcIni.h"

namespace driftfilestest
{

// The drift window alone, with a common data location of its own.
class DriftFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be in place before a test constructs a window, which looks up its contrast data
        // under HomePath.
        KyrSysInfo = new TKyrSysInfo();
        home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        KyrSysInfo->HomePath = home;
        // Drops messages left by earlier tests, so the exact comparisons below see just those of
        // the current one.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    QString file(const QString& name, const QString& text) const
    {
        // Replaces a file of the same name. The QFile closes when the function returns, so the
        // text is on disk before the caller opens the path.
        const QString path = QDir(home).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    QString home;
};

TEST_F(DriftFiles, AnEmptyParameterFileGivesTheFileDefaultsNotTheCreationValues)
{
    TFormDriftCorrect w;
    // Copied before loading, because LoadParameters overwrites w.Param.
    const TDriftParam created = w.Param;
    w.LoadParameters(file(QStringLiteral("empty.dpf"), QString()));
    struct Row {
        const char* key;
        double created;
        double loaded;
    };
    const Row rows[] = {
        { "SPOTBEAM", double(created.SpotBeam), double(w.Param.SpotBeam) },
        { "SPOTSIZE", double(created.SpotSize), double(w.Param.SpotSize) },
        { "REFDWELL", created.RefDwell, w.Param.RefDwell },
        { "CALCSIZE", double(created.CalcSize), double(w.Param.CalcSize) },
        { "THRESHRATIO", created.ThreshRatio, w.Param.ThreshRatio },
        { "ACBTARGET", double(created.AcbTarget), double(w.Param.AcbTarget) },
        { "TILTSTEP", double(created.TiltStep), double(w.Param.TiltStep) },
        { "EXP_REDUCE_FILTER", double(created.ExpReduceFilter), double(w.Param.ExpReduceFilter) },
    };
    // Same order as the rows above. Five of the eight values differ between the two sets, for
    // example SPOTSIZE with 6 at creation and 1 after loading, so a missing key does not mean that
    // the old value stays.
    const double expectedCreated[] = { 10, 6, 32.0, 80, 30.0, 60, 5, 0 };
    const double expectedLoaded[] = { 10, 1, 32.0, 80, 50.0, 100, 10, 1 };
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].created, expectedCreated[i]) << rows[i].key;
        EXPECT_EQ(rows[i].loaded, expectedLoaded[i]) << rows[i].key;
    }
}

TEST_F(DriftFiles, AValueThatIsNoNumberKeepsEveryOldValueAndNamesTheKey)
{
    TFormDriftCorrect w;
    // Differs from the 7 in the file. SPOTBEAM stands before the faulty REFDWELL, so finding 33
    // afterwards shows that the good values read first were not taken over either.
    w.Param.SpotBeam = 33;
    const TDriftParam before = w.Param;
    const QString f = file(QStringLiteral("bad.dpf"),
        QStringLiteral("[DRIFT_CORRECT]\r\nSPOTBEAM=7\r\nREFDWELL=fast\r\nCALCSIZE=60\r\n"));
    try {
        w.LoadParameters(f);
        FAIL() << "a bad number was read";
    } catch (const EProcFileError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("REFDWELL"))) << e.Message().toStdString();
    }
    EXPECT_EQ(w.Param, before);
}

TEST_F(DriftFiles, AStatusFileWithoutAReferenceMakesNone)
{
    TFormDriftCorrect w;
    // Set beforehand to show that loading takes an existing reference away and does not merely
    // fail to add one.
    w.FRefExists = true;
    w.LoadDriftStatus(file(QStringLiteral("none.dfs"), QStringLiteral("[OTHER]\r\nX=1\r\n")));
    EXPECT_FALSE(w.FRefExists);

    // A reference round trip: the window keeps its own saved contrast.
    w.FBestRatio = 0.125;
    w.FCenterX = 40;
    w.FCenterY = -30;
    w.FOriginX = 1.5;
    w.FOriginY = -0.25;
    w.FSavedContrast = 7.5;
    w.FLineWide = 12.0;
    const QString saved = QDir(home).filePath(QStringLiteral("ref.dfs"));
    w.SaveDriftStatus(saved);
    TFormDriftCorrect other;
    // Unlike the 7.5 being saved, so the result tells whose contrast survived: the loading window
    // keeps 3.0, although the file does hold 7.5.
    other.FSavedContrast = 3.0;
    other.LoadDriftStatus(saved);
    TDriftState st;
    other.GetDriftState(st);
    EXPECT_EQ(st, (TDriftState { 0.125, 40, -30, 1.5, -0.25, 3.0, 12.0 }));
    EXPECT_TRUE(other.FRefExists);
    EXPECT_EQ(IniFile(saved).ReadString(QStringLiteral("DRIFT_STATUS"), QStringLiteral("CONTRAST"), {}),
        QStringLiteral("7.5"));
}

TEST_F(DriftFiles, ContrastDataFillsMissingKeysFromTheirNeighbourTowardZero)
{
    // Written before the window is constructed. GoodPoint and the slow factor are left out on
    // purpose and must come out as 70 and 0.5.
    file(QStringLiteral("KYRACBData.INI"),
        QStringLiteral("[BrightnessAdjust]\r\n0=1.0\r\n50=2.0\r\n[ContrastTable]\r\n0=0.0\r\n10=1.0\r\n"
                       "[DRIFT PARAMETER]\r\nVeryGoodPoint=85\r\n"));
    TFormDriftCorrect w;
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(w.FAdjustCount, 2);
    EXPECT_EQ(w.FVeryGoodPoint, 85);
    EXPECT_EQ(w.FGoodPoint, 70);
    EXPECT_FLOAT_EQ(w.FSlowlyK, 0.5f);
    // With entries for 0 and 10 only, a missing key takes the value of the next one toward zero: 9
    // falls back to 0 and gives 0.0, while 255 falls back to 10 and gives 1.0. There is no
    // interpolation.
    for (int e : { 1, 9, -1, -255 })
        EXPECT_FLOAT_EQ(w.ContrastStep(e), 0.0f) << e;
    for (int e : { 10, 11, 255 })
        EXPECT_FLOAT_EQ(w.ContrastStep(e), 1.0f) << e;
}

TEST_F(DriftFiles, AMissingContrastDataFileIsReportedAndTheDefaultsStayInUse)
{
    // A file left in the shared directory would make the test meaningless, so it stops here in
    // that case.
    ASSERT_FALSE(QFile::exists(QDir(home).filePath(QStringLiteral("KYRACBData.INI"))));
    TFormDriftCorrect w;
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("ACBData.INI is corrupt.\"No Enough [BrightnessAdust] Section\"") });
    EXPECT_EQ(w.FAdjustCount, 0);
    EXPECT_EQ(w.FVeryGoodPoint, 80);
    EXPECT_EQ(w.FGoodPoint, 70);
    EXPECT_FLOAT_EQ(w.FSlowlyK, 0.5f);
    for (int e : { -255, -1, 0, 1, 255 })
        EXPECT_FLOAT_EQ(w.ContrastStep(e), 0.0f) << e;
    // Reading it wrote nothing: the file is still missing for its owner to make.
    EXPECT_FALSE(QFile::exists(QDir(home).filePath(QStringLiteral("KYRACBData.INI"))));
}

TEST_F(DriftFiles, ManyBrightnessLinesUseTheFirstHundredWithOneDialog)
{
    QString text = QStringLiteral("[BrightnessAdjust]\r\n");
    for (int i = 0; i < 150; ++i)
        text += QString::number(i) + QStringLiteral("=") + QString::number(i * 0.01) + QStringLiteral("\r\n");
    file(QStringLiteral("KYRACBData.INI"), text);
    TFormDriftCorrect w;
    EXPECT_EQ(w.FAdjustCount, 100);
    // The array holds the keys and not the values: the hundredth line is 99=0.99, and 99.0 is
    // expected.
    EXPECT_FLOAT_EQ(w.FAdjustBrightness[99], 99.0f);
    // Fifty lines are too many, but they are reported together in one message.
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("ACBData.INI is corrupt.\"No more [BrightnessAdust] Section\"") });
}

} // namespace driftfilestest
