/*
 * Checks the way from conversion settings to a vector file: the condition text a record writes,
 * the window controls, the ini file that keeps them and the converter run as a program. The window
 * tests share a fixture that creates the global Bmp2Vec form before each test and frees it
 * afterwards. Files go below testenv::root(), and messages are read back from the recorded
 * dialogs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "foundation/controls/RZNEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/bvect/Bvect.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "processing/FormBvect.h"
#include "screens/ProcBitmap.h"

namespace bvect_window_test
{

class BvectWindow : public ::testing::Test
{
protected:
    void SetUp() override { CreateForm(Bmp2Vec); }
    void TearDown() override
    {
        FreeForms();
        // The callbacks are global and can refer to locals of a test, such as the radio group in
        // the shrink test, so they must not stay set for the next one.
        SetProcessViewAccess({});
    }

    // A folder of the root whose name holds blanks and shell characters.
    static QString awkwardFolder()
    {
        // The trailing slash matters: callers append file names to the returned folder directly.
        const QString dir = testenv::root() + QStringLiteral("/my pats; $(touch x) & 'q'/");
        QDir().mkpath(dir);
        return dir;
    }

    // A stand-in converter: a shell script named bvect in a folder of its own.
    static QString fakeConverter(const QByteArray& body)
    {
        const QString dir = testenv::root() + QStringLiteral("/fake");
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/bvect"));
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        // Closed before anyone runs it: the script must be complete on disk, and Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        // Without the execute permission the script could not be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return dir;
    }

    // The folder must end with a slash. The name is fixed, so a conversion's result is pattern.vec
    // in the same folder.
    static QString whiteRectangle(const QString& folder, int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QString file = folder + QStringLiteral("pattern.bmp");
        EXPECT_TRUE(picture.save(file, "BMP"));
        return file;
    }
};

} // namespace bvect_window_test

using namespace bvect_window_test;

TEST(BvectConditionRecord, WritesTheConditionTextOfItsFields)
{
    TVecterCondData d;
    EXPECT_EQ(d.Name, QStringLiteral("cond3"));
    EXPECT_EQ(d.FileName, QStringLiteral("C:\\Temp\\cond3.txt"));
    EXPECT_EQ(d.ConditionLines(),
        QStringList({ "SCALE = 64;", "DOT_INTERVAL = 64;", "PLACEMENT_X = -32768;", "PLACEMENT_Y = 32767;",
            "AREA_JUMP_MODE = OFF;", "SURFACE_SCAN_MODE = OFF;", "SURFACE_SCAN_DIRECTION = CLOCKWISE;",
            "SURFACE_START = OUTSIDE;", "PRIMARY_SCAN_DIRECTION = +X;", "SECONDARY_SCAN_DIRECTION = -Y;",
            "SERPENTINE_MODE = ON;", "INTERLACE_NUMBER = 1;", "INTERLACE_DIRECTION = OPPOSITE;",
            "DENSITY_THRESHOLD = 0.5;", "MAX_FILE_SIZE = 8M;", "VECTOR_FIELD_SIZE = 65536;", "BLANK_BIT_MODE = ON;",
            "BLANKING_ENABLE_DISTANCE = 10;", "BEAM_TIME = 1000000;", "B_WAIT = 0;", "S_WAIT = 0;",
            "PROCESS_BIT = ON;" }));

    struct Case {
        bool interlaceOn;
        int interlace;
        int blanking;
        const char* line;
    };
    // A blanking distance below the interlace number is replaced by that number plus one: 3 with
    // interlace 4 gives 5. One that reaches the number is kept, so 4 with 4 stays 4. The first two
    // cases show the same replacement with interlacing off.
    for (const Case& c : { Case { false, 1, 0, "BLANKING_ENABLE_DISTANCE = 2;" },
             Case { false, 4, 0, "BLANKING_ENABLE_DISTANCE = 5;" }, Case { true, 4, 3, "BLANKING_ENABLE_DISTANCE = 5;" },
             Case { true, 4, 4, "BLANKING_ENABLE_DISTANCE = 4;" } }) {
        TVecterCondData r(QStringLiteral("p"));
        r.InterlaceOn = c.interlaceOn;
        r.InterlaceNumber = c.interlace;
        r.BlankingDistance = c.blanking;
        EXPECT_TRUE(r.ConditionLines().contains(QLatin1String(c.line))) << c.line;
    }

    TVecterCondData r(QStringLiteral("p"));
    // A direction code without a name drops its line instead of writing a wrong one, which leaves
    // 21 of the 22 lines.
    r.PrimaryDirection = 5;
    // A thousand times 0.0005 is 0.5, exactly between two whole numbers; rounding half up would
    // write 1 here.
    r.BeamTime = 0.0005;
    EXPECT_EQ(r.ConditionLines().size(), 21);
    EXPECT_FALSE(r.ConditionLines().join(QString()).contains(QLatin1String("PRIMARY_SCAN_DIRECTION")));
    EXPECT_TRUE(r.ConditionLines().contains(QStringLiteral("BEAM_TIME = 0;"))) << "half rounds to even";

    // Each pair is primary, then secondary direction. One is always 0 or 1 (an X direction) and
    // the other 2 or 3 (a Y direction), so a code never puts both on one axis.
    const uint8_t dirs[4][2] = { { 3, 1 }, { 0, 2 }, { 3, 0 }, { 0, 3 } };
    for (uint8_t code = 0; code < 4; ++code) {
        r.SetScanDirection(code);
        EXPECT_EQ(r.PrimaryDirection, dirs[code][0]);
        EXPECT_EQ(r.SecondaryDirection, dirs[code][1]);
        EXPECT_EQ(r.DirectionCode, code);
    }
    // The written text is what the converter reads.
    bvect::Conditions parsed;
    QString error;
    // Joined with CR LF, the text has to pass the converter's own parser, which ties the names and
    // number formats of both sides together.
    EXPECT_TRUE(bvect::ParseConditions(d.ConditionLines().join(QStringLiteral("\r\n")), parsed, error));
    EXPECT_EQ(parsed.BeamTime, 1000000u);
}

TEST_F(BvectWindow, ShrinkBeamTimeAndDirectionsSetTheControls)
{
    TBmp2Vec& w = *Bmp2Vec;
    ProcessViewAccess access;
    access.UmToDacX = [](double um) { return um * 6400.0; }; // 0.01 um -> 64 steps
    SetProcessViewAccess(access);
    struct Case {
        int shrink;
        int scale;
        int blanking;
    };
    // A negative shrink divides the 64 steps: -4 gives scale 64 / 4 = 16 and blanking distance 64
    // / 16 = 4. Zero and positive shrinks keep scale 64 with distance 1, and -100 gives no less
    // than -64 does, a scale of 1.
    for (const Case& c : { Case { -4, 16, 4 }, Case { -64, 1, 64 }, Case { 0, 64, 1 }, Case { 3, 64, 1 },
             Case { -100, 1, 64 } }) {
        w.SetScaleFromShrink(c.shrink);
        EXPECT_EQ(w.IeScale->Value(), c.scale) << c.shrink;
        EXPECT_EQ(w.DotItvl->Value(), c.scale) << c.shrink;
        EXPECT_EQ(w.IeBlkDist->Value(), c.blanking) << c.shrink;
    }
    // The control holds the time in thousandths of the argument's unit: 0.4 becomes 400.
    w.SetBeamTime(0.4);
    EXPECT_EQ(w.IeBeamTime->Value(), 400);

    w.RadioPrimaryDir->setItemIndex(0);
    w.RadioSecondaryDir->setItemIndex(3);
    // The indices run +X, -X, +Y, -Y. When both groups land on one axis, the group that was not
    // just set gives way: it moves two indices to the other axis and keeps its sign, so 3 becomes
    // 1 here and 2 becomes 0 further down.
    w.RadioPrimaryDir->setItemIndex(2); // "+Y" beside "-Y"
    EXPECT_EQ(w.RadioSecondaryDir->ItemIndex(), 1) << "-Y becomes -X";
    w.RadioSecondaryDir->setItemIndex(0); // "+X" beside "+Y": fine
    EXPECT_EQ(w.RadioPrimaryDir->ItemIndex(), 2);
    w.RadioSecondaryDir->setItemIndex(3); // "-Y" beside "+Y"
    EXPECT_EQ(w.RadioPrimaryDir->ItemIndex(), 0) << "+Y becomes +X";

    // Surface scan off locks the area jump off and frees the raster settings.
    w.RadioAreaJump->setItemIndex(0);
    w.RadioSurfaceScan->setItemIndex(1);
    EXPECT_EQ(w.RadioAreaJump->ItemIndex(), 1);
    EXPECT_FALSE(w.RadioAreaJump->isEnabled());
    EXPECT_TRUE(w.RadioPrimaryDir->isEnabled());
    w.RadioSurfaceScan->setItemIndex(0);
    // With surface scan on the roles swap: the area jump can be chosen again and the interlace
    // number is locked.
    EXPECT_TRUE(w.RadioAreaJump->isEnabled());
    EXPECT_FALSE(w.SpinEdit_InterlaseNumber->isEnabled());

    // The scan method names the view's bitmap kind.
    TRadioGroup kinds;
    kinds.setItems({ "Rect", "BMP", "Vector", "3D" });
    access.RectBitmap = [&kinds] { return &kinds; };
    SetProcessViewAccess(access);
    // Only the label of entry 1 follows the scan method; it has to change back when raster is
    // chosen again.
    w.RGrasterVector->setItemIndex(1);
    EXPECT_EQ(kinds.Items()[1], QStringLiteral("BMPVec"));
    w.RGrasterVector->setItemIndex(0);
    EXPECT_EQ(kinds.Items()[1], QStringLiteral("BMP"));
}

TEST_F(BvectWindow, SettingsAreSeededWithDefaultsAndSavedByOK)
{
    TBmp2Vec& w = *Bmp2Vec;
    w.SettingsFolder = testenv::root();
    // The folder has no ini file yet, so loading writes the defaults to it and sets the controls
    // from them.
    w.LoadSettings();
    IniFile ini(testenv::root() + QStringLiteral("/DataBmp2Vec.ini"));
    EXPECT_EQ(ini.ReadString("Bvect", "B_WAIT", ""), QStringLiteral("20"));
    EXPECT_EQ(ini.ReadString("Bvect", "MAX_FILE_SIZE", ""), QStringLiteral("8M"));
    EXPECT_EQ(w.IeVecBwait->Value(), 20);
    EXPECT_EQ(w.IeBeamTime->Value(), 10);
    // Both stored as "+X": setting the secondary runs its click, which turns
    // the primary to "+Y", so the converter gets two axes.
    EXPECT_EQ(w.RadioPrimaryDir->ItemIndex(), 2);
    EXPECT_EQ(w.RadioSecondaryDir->ItemIndex(), 0);
    w.SpinEdit_InterlaseNumber->setValue(7);
    w.CheckBox_InterlaseDirec->setChecked(true);
    w.ButtonConvertClick(nullptr);
    // A second reader opened after the click, so the values come from the file as it was saved and
    // not from the first reader.
    IniFile again(testenv::root() + QStringLiteral("/DataBmp2Vec.ini"));
    EXPECT_EQ(again.ReadString("Bvect", "INTERLACE_NUMBER", ""), QStringLiteral("7"));
    EXPECT_EQ(again.ReadString("Bvect", "INTERLACE_DIRECTION", ""), QStringLiteral("1"));
}

TEST_F(BvectWindow, NamesWithoutFolderOrKnownExtensionConvertNothing)
{
    TBmp2Vec& w = *Bmp2Vec;
    // A name that already ends in .vec comes back unchanged; the file need not exist.
    EXPECT_EQ(w.ConvertBitmapToVector(QStringLiteral("C:\\data\\pattern.vec"), true), QStringLiteral("C:\\data\\pattern.vec"));
    EXPECT_EQ(w.ConvertBitmapToVector(QStringLiteral("pattern.bmp"), true), QString());
    EXPECT_EQ(w.ConvertBitmapToVector(QStringLiteral("C:\\data\\pattern"), true), QString());
    EXPECT_EQ(w.ConvertBitmapToVector(QStringLiteral("C:\\data\\pattern.png"), true), QString());
    // The refused names are reported by the empty result alone, without a message box.
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

// The converter runs as a program with its names as arguments: blanks and
// shell characters stay part of the names, the dialog's condition file is
// used, a stale error file goes, and the vector file renders as the picture.
TEST_F(BvectWindow, ConvertsAWhiteRectangleThatRendersAsTheSameMask)
{
    TBmp2Vec& w = *Bmp2Vec;
    const QString dir = awkwardFolder();
    const QString bitmap = whiteRectangle(dir, 100, 50);
    // writeFile takes a path relative to the root, so the root and the slash after it are cut off.
    testenv::writeFile(dir.mid(testenv::root().size() + 1) + QStringLiteral("error.txt"), "stale text\r\n");
    w.RadioSurfaceScan->setItemIndex(1);
    w.RadioGroup_Serpentine->setItemIndex(0);
    w.IeBeamTime->setValue(1000);
    w.ReDensThres->setValue(0.5);
    EXPECT_EQ(w.ConvertBitmapToVector(bitmap, false), dir + QStringLiteral("pattern.vec"));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("cond2.txt")));

    QFile vec(dir + QStringLiteral("pattern.vec"));
    ASSERT_TRUE(vec.open(QIODevice::ReadOnly));
    const QByteArray data = vec.readAll();
    const auto strokes = bvect::ReadStrokes(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
    ASSERT_EQ(strokes.size(), 1u);
    // One point for each pixel, 100 x 50 = 5000, all in a single stroke; the dwell time is the
    // 1000 set in IeBeamTime above.
    EXPECT_EQ(strokes[0].Points.size(), 5000u);
    EXPECT_EQ(strokes[0].DwellNs, 1000u);

    TProcBitmap pattern;
    const QImage rendered = pattern.LoadVectorFile(dir + QStringLiteral("pattern.vec"));
    ASSERT_FALSE(rendered.isNull());
    // The rendered drawing goes through a bitmap file because LoadFromFile takes a file name.
    ASSERT_TRUE(rendered.save(dir + QStringLiteral("VectorTemp.bmp"), "BMP"));
    pattern.LoadFromFile(dir + QStringLiteral("VectorTemp.bmp"));
    // The drawing is rendered four times as large as the bitmap, so a zoom of -4 brings it back to
    // 100 x 50 pixels.
    pattern.SetZoom(-4);
    const QImage& mask = pattern.ZoomMask();
    ASSERT_EQ(mask.size(), QSize(100, 50));
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            ASSERT_EQ(mask.pixelIndex(x, y), 0) << x << "," << y;
}

TEST_F(BvectWindow, AConverterThatFailsGivesNoNameAndSaysWhy)
{
    TBmp2Vec& w = *Bmp2Vec;
    const QString dir = awkwardFolder();
    const QString bitmap = whiteRectangle(dir, 4, 4);
    struct Case {
        QByteArray script; // empty: no converter in the folder
        const char* shown;
        // Cases that list two values keep this limit; only the sleeping script sets a short one.
        int limitMs = 30000;
    };
    const std::vector<Case> cases {
        { "echo 'Cannot read the bitmap'; exit 1", "Cannot read the bitmap" },
        { "exit 3", "exit code 3" },
        { "kill -SEGV $$", "abnormally" },
        { "exec sleep 5", "did not finish", 20 },
        { "", "Cannot start" },
        { "exit 0", "wrote no vector file" },
    };
    for (const Case& c : cases) {
        // The vector file of an earlier conversion goes first, so it is never
        // taken for this one's.
        testenv::writeFile(dir.mid(testenv::root().size() + 1) + QStringLiteral("pattern.vec"), "earlier result");
        // Each case must show exactly one message, so those of the case before are dropped.
        testenv::dialogs().clear();
        if (c.script.isEmpty())
            w.ConverterFolder = testenv::root() + QStringLiteral("/nowhere");
        else
            w.ConverterFolder = fakeConverter(c.script);
        // The 20 ms case runs out long before the script's 5 seconds. Its exec replaces the shell
        // by sleep, so ending the process leaves no child behind.
        w.ConvertTimeLimitMs = c.limitMs;
        const QString result = w.ConvertBitmapToVector(bitmap, true);
        EXPECT_EQ(result, QString()) << c.shown;
        // ASSERT, because the next check reads element 0.
        ASSERT_EQ(testenv::dialogs().texts().size(), 1) << c.shown;
        EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QLatin1String(c.shown)))
            << testenv::dialogs().texts()[0].toStdString();
        // Holds even for the converter that cannot start: the earlier file goes before the program
        // is run.
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("pattern.vec"))) << c.shown;
    }
}
