// The J-type adjust window's creation: the record, the column declared to the
// link, the start-up SED check and the high-resolution values.
#include "columns/sem/tests/JSemFixture.h"
#include "platform/vcl/ComCtrls.h"

namespace jsemadjformtest
{
// The first panel of the start-up window's status bar.
QString startupStatus()
{
    // Needs StartupForm to exist, which the fixture's SetUp sees to before the window is created.
    return StartupForm->StsBarStartup->Panels().at(0).Text;
}
} // namespace jsemadjformtest

// Builds on JSemTest and leaves the making of the window to the tests, because creation is what
// they examine. SetUp prepares the start-up window and the two data files; a test may still change
// the files, the options or the simulated column before it creates the form.
class JSemAdjCreation : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        // The check made during creation reports its retries in this window's status bar.
        StartupForm = new TStartupForm();
        // Both files have to be in place before CreateForm, which reads them. Their values, such
        // as 1.5 for K1 and 60 for the ratio, are the ones the tests expect back.
        writeData(QStringLiteral("SEM/SED_FACTOR.ssf"),
            "[SEM_SED_FACTOR]\r\nSEM_SEDK_K1=1.5\r\nSEM_SEDK_K2=0.75\r\nSEM_SEDK_A2=0.25\r\nSEM_SEDK_RATIO=60\r\n");
        writeData(QStringLiteral("KyrMSem.ini"),
            "[SEM_AFC_PARAMETER]\r\nSEM_AFC_OL_RATE=0.2\r\n[SEM_HIGHRESO_PARAMETER]\r\nSEM_HR_deltaZ=1.5\r\n");
    }
    // Creates the window, noting each status the check shows while it waits.
    QStringList createNotingStatus()
    {
        QStringList seen;
        // The timer can fire during creation because the check lets events through while it waits.
        TTimer sampler;
        sampler.setInterval(100);
        sampler.OnTimer = [&] {
            const QString s = jsemadjformtest::startupStatus();
            // A status is noted only if it differs from the one before, so a text seen at several
            // ticks counts once: A, A, B gives A, B.
            if (!s.isEmpty() && (seen.isEmpty() || seen.last() != s))
                seen << s;
        };
        const int64_t start = GetTickCount();
        CreateForm(FormJSemAdj);
        elapsedMs = GetTickCount() - start;
        sampler.setEnabled(false);
        // One more look after creation catches a status set after the last tick.
        const QString last = jsemadjformtest::startupStatus();
        if (!last.isEmpty() && (seen.isEmpty() || seen.last() != last))
            seen << last;
        return seen;
    }
    int64_t elapsedMs = 0;
};

TEST_F(JSemAdjCreation, AColumnThatTakesTheFactorsEndsTheCheckAfterOneWait)
{
    const QStringList seen = createNotingStatus();
    ASSERT_NE(FormJSemAdj->JSEMData, nullptr);
    // The retry text appears only after a pass has failed, so a column that takes the factors at
    // once leaves the bar empty.
    EXPECT_TRUE(seen.isEmpty()) << seen.join('|').toStdString();
    EXPECT_EQ(elapsedMs, TFormJSemAdj::kSedCheckWaitMs);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // The column holds the factors, and the record what it loaded.
    EXPECT_DOUBLE_EQ(KyrCom->GetSedK1(), 1.5);
    EXPECT_DOUBLE_EQ(FormJSemAdj->JSEMData->SedRatioLoaded, 60.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetSemAfcOLRate(), 0.2);
    // The J-type column is declared with its voltage maxima.
    EXPECT_EQ(KyrCom->GetSemType(), 1);
    EXPECT_DOUBLE_EQ(KyrCom->GetSemUeMax(), 15.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetSemUbMax(), 25.0);
    // Then the high-resolution values, which the screen manager now takes.
    EXPECT_DOUBLE_EQ(FormJSemAdj->JSEMData->HRDeltaZ, 1.5);
    // The screen manager's offset length equals the file's SEM_HR_deltaZ of 1.5, so it was passed
    // on during creation.
    EXPECT_DOUBLE_EQ(sm().GetHrOffsetLength(), 1.5);
}

TEST_F(JSemAdjCreation, AColumnThatNeverTakesTheFactorsIsRetriedTenTimesThenTheErrorIsShown)
{
    // Must be set before the window is created, as the check runs inside CreateForm.
    sim().setSedFactorsNeverTaken(true);
    const QStringList seen = createNotingStatus();
    QStringList expected;
    // The retries are numbered from zero: "Set 0" to "Set 9".
    for (int n = 0; n < 10; ++n)
        expected << QStringLiteral("Retry SED Parameter Set %1").arg(n);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Can Not Set SED Parameter. Please Restart KYR Application.") });
    // Every pass costs one full wait, so the whole check takes passes times wait before the
    // message comes.
    EXPECT_EQ(elapsedMs, TFormJSemAdj::kSedCheckPasses * TFormJSemAdj::kSedCheckWaitMs);
    // The window is made all the same and keeps the values as loaded.
    ASSERT_NE(FormJSemAdj->JSEMData, nullptr);
    EXPECT_DOUBLE_EQ(FormJSemAdj->JSEMData->SedK1, 1.5);
    EXPECT_DOUBLE_EQ(FormJSemAdj->JSEMData->HRDeltaZ, 1.5);
}

TEST_F(JSemAdjCreation, ARefusedSedFactorFileIsReportedOnceAndNotRetried)
{
    // Replaces the good file from SetUp; "one" is not a number, so the load refuses it.
    writeData(QStringLiteral("SEM/SED_FACTOR.ssf"), "[SEM_SED_FACTOR]\r\nSEM_SEDK_K1=one\r\n");
    const QStringList seen = createNotingStatus();
    EXPECT_TRUE(seen.isEmpty());
    // An assertion that ends the test, since the next line takes the first text and needs it to be
    // there.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().at(0).contains(QStringLiteral("SEM_SEDK_K1")));
    // No wait at all: after a refused file there are no factors for the column to take. The other
    // file is still read, as HRDeltaZ shows.
    EXPECT_EQ(elapsedMs, 0);
    EXPECT_DOUBLE_EQ(FormJSemAdj->JSEMData->HRDeltaZ, 1.5);
}

TEST_F(JSemAdjCreation, WithoutTheJTypeOptionTheWindowHasNoRecordAndTouchesNothing)
{
    install("JSEM", false);
    // Forgets the earlier link calls, so that the empty list below speaks for the creation alone.
    sim().clearCalls();
    CreateForm(FormJSemAdj);
    EXPECT_EQ(FormJSemAdj->JSEMData, nullptr);
    EXPECT_TRUE(sim().calls().empty());
}

TEST_F(JSemAdjCreation, TheWindowsEndKeepsAMovedSedRatio)
{
    CreateForm(FormJSemAdj);
    // Differs from the 60 in the file, so there is a moved ratio to write when the window ends.
    FormJSemAdj->JSEMData->SetSedRatio(70.0);
    FormJSemAdj->Free();
    // The window is gone after Free; the global pointer must not go on pointing to it.
    FormJSemAdj = nullptr;
    const ColumnFileReader r(TJSEMData::SedFactorPath(), QStringLiteral("SEM_SED_FACTOR"));
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("SEM_SEDK_RATIO")), 70.0);
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("SEM_SEDK_K1")), 1.5) << "the other keys stay";
}

TEST_F(JSemAdjCreation, ReadingTheColumnTakesItsReadBacksOnRealHardware)
{
    CreateForm(FormJSemAdj);
    TJSEMData& d = *FormJSemAdj->JSEMData;
    // Sent to the column without going through the record, so the two differ until a read-back is
    // taken.
    KyrCom->SetJSemOL(37.5);
    FormJSemAdj->ReadColumn();
    EXPECT_DOUBLE_EQ(d.OL, 0.0) << "virtual hardware: the record's values are the column's";
    setHardState(kHardReal);
    FormJSemAdj->ReadColumn();
    // Compared with a tolerance, because a read-back need not return the set value to the last
    // digit.
    EXPECT_NEAR(d.OL, 37.5, 0.01);
}
