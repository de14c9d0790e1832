/*
 * Drives the column record through loading, saving, the wide-view swap and copying, and checks
 * both the values it holds and the calls that reach the simulated instrument. Most tests write the
 * fixture text to a file, load it and then look at the record, at KyrCom or at a file saved from
 * it. The call log is shared, so it is cleared just before a step whose own calls matter. The
 * hardware state decides where values come from: the record's stored ones in virtual mode, the
 * column's readings on real hardware.
 */
#include <random>

#include "columns/fib/tests/FibFixture.h"
#include "foundation/link/KyrCom.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "shell/startup/StartupMainForm.h"

namespace
{
// A condition file with a distinct value at every key that has a setter.
const QByteArray kFixture = "Author=Service\r\n"
                            "CreateTime=2009/04/01 10:20\r\n"
                            "Comment=fixture\r\n"
                            "FIB_WD=12\r\n"
                            "FIB_Acc=15\r\n"
                            "FIB_Ip=45.5\r\n"
                            "FIB_CL=3.111\r\n"
                            "FIB_OL_Coarse=4.222\r\n"
                            "FIB_OL_Fine=5.333\r\n"
                            "FIB_OL_SuperFine=5.444\r\n"
                            "FIB_Stigma_X=1.5\r\n"
                            "FIB_Stigma_Y=-1.25\r\n"
                            "FIB_Align1_ShiftX=0.101\r\n"
                            "FIB_Align1_ShiftY=0.102\r\n"
                            "FIB_Align1_TiltX=0.103\r\n"
                            "FIB_Align1_TiltY=0.104\r\n"
                            "FIB_Align1_ShiftX_K=-0.905\r\n"
                            "FIB_Align1_ShiftY_K=-0.906\r\n"
                            "FIB_Align1_TiltX_K=-0.607\r\n"
                            "FIB_Align1_TiltY_K=-0.608\r\n"
                            "FIB_Align2_ShiftX=0.201\r\n"
                            "FIB_Align2_ShiftY=0.202\r\n"
                            "FIB_Align2_TiltX=0.203\r\n"
                            "FIB_Align2_TiltY=0.204\r\n"
                            "FIB_MAGGainX_K=1.011\r\n"
                            "FIB_MAGGainY_K=1.012\r\n"
                            "FIB_AxisUpX_K=2001\r\n"
                            "FIB_AxisUpY_K=2002\r\n"
                            "FIB_AxisLoX_K=2003\r\n"
                            "FIB_AxisLoY_K=2004\r\n"
                            "FIB_FSX_K=1.101\r\n"
                            "FIB_FSY_K=1.102\r\n"
                            "FIB_Contrast=6.5\r\n"
                            "FIB_SCANROT_OFFSET=2.5\r\n";

// Replaces the value of one key of the fixture.
QByteArray withValue(const QByteArray& key, const QByteArray& value)
{
    // Splitting at the line feed leaves the carriage return on each line, so an untouched line
    // gets back only its line feed and a replaced one gets both. Comparing with the '=' included
    // keeps FIB_Align1_ShiftX from also matching FIB_Align1_ShiftX_K.
    QByteArray out;
    for (const QByteArray& line : kFixture.split('\n')) {
        // The text ends in a line feed, so the split yields an empty last piece, which would
        // otherwise add a blank line.
        if (line.isEmpty())
            continue;
        out += line.startsWith(key + '=') ? key + '=' + value + "\r\n" : line + '\n';
    }
    return out;
}
} // namespace

class FibData : public FibTest
{
};

// The fixture's distinct values let a call be recognised by its argument alone, without naming the
// setter that sent it.
TEST_F(FibData, AFileSendsItsSettersInFileOrderWithDefaultsForTheKeysItLacks)
{
    const QString path = writeFib(QStringLiteral("cond.fib"), kFixture);
    data().LoadFromFile(path);
    const QStringList record = calls();
    // Each value's first appearance on the wire, in the order of the file.
    const char* const sent[] = { "3.111", "4.222", "5.333", "5.444", "0.101", "0.102", "0.103", "0.104", "-0.905",
        "-0.906", "-0.607", "-0.608", "0.201", "0.202", "0.203", "0.204", "1.011", "1.012", "2001", "2002", "2003",
        "2004", "1.101", "1.102", "6.5" };
    // Starting at -1 makes the first value need a real position, since a value that is not found
    // also gives -1 and fails the comparison.
    int previous = -1;
    for (const char* v : sent) {
        int at = -1;
        // The value must stand as a whole last argument, between a bracket or comma and the
        // closing bracket, so that 1.011 is not found inside a longer number.
        for (int i = 0; i < record.size() && at < 0; ++i)
            if (record[i].contains(QLatin1String("(") + QLatin1String(v) + QLatin1String(")"))
                || record[i].contains(QLatin1String(",") + QLatin1String(v) + QLatin1String(")")))
                at = i;
        EXPECT_GT(at, previous) << v << "\n" << record.join('\n').toStdString();
        previous = at;
    }
    // Keys the file lacks take their defaults.
    EXPECT_DOUBLE_EQ(data().GetAlign2ShiftXK(), -0.435);
    // Defaults differ from key to key (-0.435, -1, 1 and 5 here), so a general fallback of zero
    // would fail.
    EXPECT_DOUBLE_EQ(data().GetAlign2TiltYK(), -1.0);
    EXPECT_DOUBLE_EQ(data().GetMagRatioXK(), 1.0);
    EXPECT_DOUBLE_EQ(data().GetBrightness(), 5.0);
    EXPECT_EQ(data().GetWD(), 12);
    EXPECT_DOUBLE_EQ(data().ProbeCurrent, 45.5);
    EXPECT_DOUBLE_EQ(data().ScanRotOffset, 2.5);
    EXPECT_EQ(data().Author, QStringLiteral("Service"));
    EXPECT_EQ(data().CreateTime, QDateTime(QDate(2009, 4, 1), QTime(10, 20)));
    EXPECT_EQ(data().FileName, path);
    // Read from the link and not from the record, which shows that the value arrived there.
    EXPECT_DOUBLE_EQ(KyrCom->GetCLSet(), 3.111);
}

TEST_F(FibData, TheStigmatorIsStoredButNeverSentAndTheColumnsReadingWinsOnRealHardware)
{
    data().LoadFromFile(writeFib(QStringLiteral("cond.fib"), kFixture));
    // firstCall gives -1 when no such call was recorded.
    EXPECT_EQ(firstCall(calls(), QStringLiteral("SetStigmaX")), -1);
    EXPECT_EQ(firstCall(calls(), QStringLiteral("SetStigmaY")), -1);
    EXPECT_DOUBLE_EQ(data().GetStigmaX(), 1.5);
    EXPECT_DOUBLE_EQ(data().GetStigmaY(), -1.25);
    setHardState(kHardReal);
    KyrCom->SetStigmaX(0.75);
    // Compared with what the link reports and not with 0.75, so any rounding done by the link does
    // not matter.
    EXPECT_DOUBLE_EQ(data().GetStigmaX(), KyrCom->GetStigmaXSet());
    setHardState(kHardVirtual);
    // Back in virtual mode the record no longer holds the 1.5 of the file: the reading taken on
    // real hardware has replaced the stored value.
    EXPECT_DOUBLE_EQ(data().GetStigmaX(), KyrCom->GetStigmaXSet());
}

TEST_F(FibData, UnchangedFineLensesAndBeamShiftAreNotSentAgain)
{
    const QString path = writeFib(QStringLiteral("cond.fib"), kFixture);
    data().LoadFromFile(path);
    // Sent once before the log is cleared, so that the same value below is a repeat. The 0.0 for Y
    // has no earlier call in this test and must already count as the current value.
    data().SetBeamShiftX(1.5);
    sim().clearCalls();
    data().LoadFromFile(path);
    data().SetBeamShiftX(1.5);
    data().SetBeamShiftY(0.0);
    const QStringList again = calls();
    for (const char* method : { "SetOLFine", "SetOLSuperFine", "SetBeamShiftX", "SetBeamShiftY" })
        EXPECT_EQ(firstCall(again, QLatin1String(method)), -1) << method;
    // The condenser value and the coarse lens go out on each load even when unchanged. This also
    // shows that the second load did send something.
    EXPECT_GE(firstCall(again, QStringLiteral("SetCL")), 0);
    EXPECT_GE(firstCall(again, QStringLiteral("SetOLCoarse")), 0);
    // A value just read back from the column is not sent either.
    setHardState(kHardReal);
    // Reading on real hardware also refreshes the stored value that the setter compares with, so
    // setting it straight back makes no call.
    const double fine = data().GetOLFine();
    sim().clearCalls();
    data().SetOLFine(fine);
    EXPECT_EQ(firstCall(calls(), QStringLiteral("SetOLFine")), -1);
}

TEST_F(FibData, AFileWithABadOrMissingValueSendsNothingAndChangesNothing)
{
    const QString good = writeFib(QStringLiteral("good.fib"), kFixture);
    data().LoadFromFile(good);
    // Kept from the good load, to show after each refusal that the record still holds it.
    const double cl = data().GetCL();
    const struct {
        const char* name;
        QByteArray body;
        const char* key;
    } cases[] = {
        { "key20.fib", withValue("FIB_Align1_TiltY_K", "-0,6x"), "FIB_Align1_TiltY_K" },
        { "date.fib", withValue("CreateTime", "next week"), "CreateTime" },
        { "axis.fib", withValue("FIB_AxisLoY_K", "2048.5"), "FIB_AxisLoY_K" },
        { "nocl.fib", withValue("FIB_CL", "").replace("FIB_CL=\r\n", ""), "FIB_CL" },
    };
    // The cases cover a number with stray characters, an unreadable date, a fraction where a whole
    // number is needed and a required key whose line is removed. The first sits deep in the file,
    // so a loader that sent while it was still reading would leave calls behind.
    for (const auto& c : cases) {
        const QString path = writeFib(QLatin1String(c.name), c.body);
        sim().clearCalls();
        try {
            data().LoadFromFile(path);
            // Reached only when the load did not throw.
            ADD_FAILURE() << c.name << " was taken";
        } catch (const EColumnFileError& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
            // The message has to name both the file and the key, so that the operator can find the
            // faulty entry.
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.key))) << e.Message().toStdString();
        }
        EXPECT_TRUE(calls().isEmpty()) << c.name << ": " << calls().join(' ').toStdString();
        EXPECT_EQ(data().FileName, good);
        EXPECT_DOUBLE_EQ(data().GetCL(), cl);
        EXPECT_EQ(data().Author, QStringLiteral("Service"));
    }
    // A missing file sends no defaults.
    sim().clearCalls();
    // Keys that are lacking can fall back to defaults, but a file that is lacking must not be read
    // as one with every key absent.
    EXPECT_THROW(data().LoadFromFile(QDir(fibFolder()).filePath(QStringLiteral("gone.fib"))), EColumnFileError);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(FibData, SavingInVirtualModeWritesBackTheLoadedValuesAndTheWideViewCoefficients)
{
    data().LoadFromFile(writeFib(QStringLiteral("cond.fib"), kFixture));
    // Eight different coefficients, so that a mix-up of positions shows: the fourth, 1.4, is
    // expected under FIB_DEF_Vby and the eighth, 0.4, under FIB_DEF_Cby.
    data().WideView.Def = { 1.1, 1.2, 1.3, 1.4, 0.1, 0.2, 0.3, 0.4 };
    const QString out = QDir(fibFolder()).filePath(QStringLiteral("out.fib"));
    data().SaveToFile(out);
    EXPECT_EQ(data().FileName, out);
    const ColumnFileReader r(out, QStringLiteral("FIB_OPTICS"));
    // Both files go through the same reader and are compared as numbers, so a different way of
    // writing the same value does not count.
    const ColumnFileReader in(QDir(fibFolder()).filePath(QStringLiteral("cond.fib")), QStringLiteral("FIB_OPTICS"));
    for (const char* key : { "FIB_WD", "FIB_Acc", "FIB_Ip", "FIB_CL", "FIB_OL_Coarse", "FIB_OL_Fine",
             "FIB_OL_SuperFine", "FIB_Stigma_X", "FIB_Stigma_Y", "FIB_Align1_TiltY_K", "FIB_Align2_TiltY",
             "FIB_MAGGainY_K", "FIB_AxisLoY_K", "FIB_FSY_K", "FIB_Contrast", "FIB_SCANROT_OFFSET" })
        EXPECT_DOUBLE_EQ(r.Number(QLatin1String(key)), in.Number(QLatin1String(key))) << key;
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("FIB_DEF_Vby")), 1.4);
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("FIB_DEF_Cby")), 0.4);
    EXPECT_EQ(r.Text(QStringLiteral("Comment")), QStringLiteral("fixture"));
    // The comment is carried over from the loaded file, but the author is not: "Service" gives way
    // to the name for a new file.
    EXPECT_EQ(r.Text(QStringLiteral("Author")), QStringLiteral("Non Name"));
}

TEST_F(FibData, SavingOnRealHardwareWritesTheColumnsReadBacks)
{
    data().LoadFromFile(writeFib(QStringLiteral("cond.fib"), kFixture));
    // The acceleration comes from the ion-column control on this form, so the form must exist
    // before the save on real hardware.
    StartupForm = new TStartupForm();
    setHardState(kHardReal);
    // Changed through the link, past the record, so that only a read-back can bring these values
    // into the file.
    KyrCom->SetCL(7.25);
    KyrCom->SetFibAlign2ShiftX(-3.5);
    const QString out = QDir(fibFolder()).filePath(QStringLiteral("real.fib"));
    data().SaveToFile(out);
    const ColumnFileReader r(out, QStringLiteral("FIB_OPTICS"));
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("FIB_CL")), KyrCom->GetCLSet());
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("FIB_Align2_ShiftX")), KyrCom->GetFibAlign2ShiftX());
    // Saving also brings the record itself up to date with the column.
    EXPECT_DOUBLE_EQ(data().GetCL(), KyrCom->GetCLSet());
    // The acceleration is the ion-column control's, whatever the file said.
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("FIB_Acc")), StartupForm->ActiveIonCtrlX1->AccKV());
    // Makes sure that the control's value differs from the 15 in the file; if they were equal, the
    // check above could not tell the two sources apart.
    EXPECT_NE(StartupForm->ActiveIonCtrlX1->AccKV(), 15.0);
    delete StartupForm;
    StartupForm = nullptr;
}

TEST_F(FibData, TheWideViewSwapsBothWaysAndKeepsWhatWasChangedInIt)
{
    TFIBData& d = data();
    d.SetMagGainXK(1.0);
    d.SetAxisUpXK(2048);
    d.SetFieldSizeXK(1.0);
    d.ScanRotOffset = 1.5;
    // The defaults bring a gain of 0.2 and a field size of 1.7, both different from the 1.0 set
    // above, so the swap is visible.
    d.WideView = TFIBData::WideViewDefaults();
    d.WideView.ScanRotOffset = -4;
    // Entering puts the current values into NormalView and makes those of WideView current, the
    // scan rotation offset included.
    d.EnterWideView();
    EXPECT_DOUBLE_EQ(d.GetMagGainXK(), 0.2);
    EXPECT_DOUBLE_EQ(d.GetFieldSizeXK(), 1.7);
    EXPECT_DOUBLE_EQ(d.ScanRotOffset, -4);
    EXPECT_DOUBLE_EQ(d.NormalView.MagGainX, 1.0);
    EXPECT_DOUBLE_EQ(d.NormalView.ScanRotOffset, 1.5);
    // An adjustment made in the wide view.
    d.SetMagGainXK(0.3);
    d.SetAxisUpXK(1999);
    // Leaving works the other way round: the current 0.3 and 1999 go into WideView before the
    // normal 1.0 and 2048 return. Without that first step the adjustment would be lost.
    d.LeaveWideView();
    EXPECT_DOUBLE_EQ(d.GetMagGainXK(), 1.0);
    EXPECT_EQ(d.GetAxisUpXK(), 2048);
    EXPECT_DOUBLE_EQ(d.ScanRotOffset, 1.5);
    EXPECT_DOUBLE_EQ(d.WideView.MagGainX, 0.3);
    EXPECT_EQ(d.WideView.AxisUpX, 1999);
    // A second entry shows that the adjusted values are used and not the defaults again.
    d.EnterWideView();
    EXPECT_DOUBLE_EQ(d.GetMagGainXK(), 0.3);
    EXPECT_EQ(d.GetAxisUpXK(), 1999);
    // The file knows nothing of it until the wide view is saved.
    EXPECT_FALSE(QFileInfo::exists(TFIBData::WideViewFileName()));
}

TEST_F(FibData, TheWideViewFileRoundTripsAndItsRatiosCountOnlyOnTheIos2BeamShiftColumn)
{
    TFIBData& d = data();
    d.WideView = TFIBData::WideViewDefaults();
    d.WideView.MagRatioX = 0.75;
    d.WideView.MagRatioY = 0.5;
    d.WideView.AxisLoY = 1000;
    d.WideView.Def[7] = -0.25;
    d.SaveWideViewFile();
    const struct {
        int iosType;
        int revision;
        bool ratios;
    } cases[] = { { 1, 1, true }, { 1, 0, false }, { 0, 1, false } };
    // Only type 1 together with revision 1 takes the ratios; the other two cases each change one
    // of the two conditions.
    for (const auto& c : cases) {
        SimConfig config = sim().config();
        config.iosType = c.iosType;
        sim().setConfig(config);
        sim().setHardwareInfo(6, 5, c.revision);
        // Emptied before each load, so that what is found afterwards comes from the file and a
        // ratio that is passed over stays 0.
        d.WideView = {};
        d.LoadWideViewFile();
        EXPECT_EQ(d.WideView.AxisLoY, 1000);
        EXPECT_DOUBLE_EQ(d.WideView.Def[7], -0.25);
        EXPECT_DOUBLE_EQ(d.WideView.MagRatioX, c.ratios ? 0.75 : 0.0) << c.iosType << "/" << c.revision;
        EXPECT_DOUBLE_EQ(d.WideView.MagRatioY, c.ratios ? 0.5 : 0.0) << c.iosType << "/" << c.revision;
    }
    // A damaged wide-view file leaves the wide view in use as it is.
    testenv::writeFile(QStringLiteral("Data/FIB/WideViewFile.fib"), "[FIB_OPTICS]\r\nFIB_FSX_K=wide\r\n");
    const TFIBViewCondition before = d.WideView;
    // The record must still equal the copy taken before, so the load may not change it until the
    // whole file has been read.
    EXPECT_THROW(d.LoadWideViewFile(), EColumnFileError);
    EXPECT_EQ(d.WideView, before);
}

TEST_F(FibData, AssignCopiesTheStoredValuesWithoutSendingAndTakesANewAuthor)
{
    data().LoadFromFile(writeFib(QStringLiteral("cond.fib"), kFixture));
    // Created before the log is cleared, so that nothing its constructor may send is counted
    // against Assign.
    TFIBData copy;
    sim().clearCalls();
    copy.Assign(data());
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_DOUBLE_EQ(copy.GetCL(), 3.111);
    EXPECT_DOUBLE_EQ(copy.GetStigmaY(), -1.25);
    EXPECT_EQ(copy.GetAxisLoYK(), 2004);
    EXPECT_EQ(copy.Comment, QStringLiteral("fixture"));
    EXPECT_EQ(copy.Author, QStringLiteral("Non Name"));
    // The copy holds the values but is not tied to the file they came from.
    EXPECT_TRUE(copy.FileName.isEmpty());
}

TEST_F(FibData, ALoaderFedMangledFilesEitherTakesThemWholeOrRefusesThemWithoutSending)
{
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(20261214);
    static constexpr char kAlphabet[] = "0123456789.,-+eE =[]\r\n;\"xFIB_OPTICS\x00\xff";
    // Every character of the literal, its NUL included, but not the terminator.
    const QByteArray alphabet(kAlphabet, sizeof(kAlphabet) - 1);
    int taken = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray body = kFixture;
        // One to six edits a round, each overwriting a byte, removing up to eight or inserting
        // one. At most 48 bytes go, far fewer than the fixture has, so the remainder by the body's
        // size is not taken of zero.
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const int at = int(random() % body.size());
            switch (random() % 3) {
            case 0: body[at] = alphabet[int(random() % alphabet.size())]; break;
            case 1: body.remove(at, 1 + int(random() % 8)); break;
            default: body.insert(at, alphabet[int(random() % alphabet.size())]); break;
            }
        }
        const QString path = writeFib(QStringLiteral("fuzz.fib"), body);
        sim().clearCalls();
        try {
            data().LoadFromFile(path);
            // Counted only when the load returned without throwing. An exception of another type
            // is not caught here and fails the test.
            ++taken;
        } catch (const EColumnFileError&) {
            EXPECT_TRUE(calls().isEmpty()) << body.toStdString();
        }
    }
    // If each file were refused, the loop would pass without a single successful load, so at least
    // one must get through.
    EXPECT_GT(taken, 0);
}

TEST_F(FibData, ANewRecordStartsFromTheWideViewDefaultsAndSaysWhenTheFileIsDamaged)
{
    {
        // The inner block ends this record before the damaged file is written. With no wide-view
        // file present, the defaults apply without a message.
        TFIBData fresh;
        EXPECT_EQ(fresh.WideView, TFIBData::WideViewDefaults());
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    }
    testenv::writeFile(QStringLiteral("Data/FIB/WideViewFile.fib"), "[FIB_OPTICS]\r\nFIB_AxisUpX_K=20x8\r\n");
    // The constructor reads the file itself. It reports the bad entry in a message and keeps the
    // defaults, so no exception reaches the caller.
    TFIBData damaged;
    EXPECT_EQ(damaged.WideView, TFIBData::WideViewDefaults());
    // An assertion, because the lines below index the first message and need it to exist.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("\"FIB_AxisUpX_K\"")));
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("WideViewFile.fib")));
}
