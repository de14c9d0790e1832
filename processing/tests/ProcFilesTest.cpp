/*
 * Checks how area records, cross-section data, multi-area data and program files travel to and
 * from INI text. A test typically writes a file by hand or saves one, loads it, and compares the
 * fields or the exact bytes. The fixture ties a TProgramFile to the Program folder under the test
 * root, and the data object it reaches through that file shares the folder. A second theme is
 * failure: after a load that throws, the tests look for the earlier contents in the object, and
 * after a killed or failed save for the earlier file on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "processing/ProcControl.h"

namespace
{

// A record with a value of its own in every field.
TProcParam DistinctRecord()
{
    // Booleans that read as true when their key is missing (Enable, DoseSelect,
    // PvecInterlaceOpposite, PvecBlankOn) are false here, and ReferenceMode is 0 against a default
    // of 1. A key dropped by the writer or the reader would therefore come back as its default and
    // break the comparison.
    TProcParam p;
    // Fourteen significant digits, with very small and very large values in Height and Dose, so
    // that the text form of a number is tested beyond a few decimals.
    p.Left = -12.345678901234;
    p.Top = 7.25;
    p.Width = 3.5;
    p.Height = 1e-7;
    p.Kind = pkSlope;
    p.Style = procstyle::Vector;
    p.BeamType = 1;
    p.BitmapFile = "C:\\KYR\\Data\\Bitmap\\a.vec";
    p.ScanCondName = "30kV 100pA";
    p.Material = "SiO2";
    p.ScanDirec = 3;
    p.ScanMode = 1;
    p.OverlapRatio = -50.5;
    p.OverlapRatioY = 25.0;
    p.ScanMethod = 6;
    p.FinishLine = 2;
    p.FinishType = 1;
    p.StepCount = 77;
    p.SliceFeed = 12.5;
    p.SpreadAngle = 4.5;
    p.DoseSelect = false;
    p.Depth = 2.25;
    p.SheetR = 33.0;
    p.Dose = 1.5e16;
    p.Dwell = 0.3;
    p.GaeOnOff = true;
    p.GaeGas = "XeF2";
    p.DepoGas = "W";
    p.Setting = "Fine";
    p.DriftOnOff = true;
    p.DriftInt = 120;
    p.Enable = false;
    p.SheetRSelect = true;
    p.EpmOn = true;
    p.ProfileOn = true;
    p.TiltOn = true;
    p.TiltOffset = -2.5;
    p.DriftDownStep = 3;
    p.MonitorSemOn = true;
    p.MonitorSemTimeSelect = true;
    p.MonitorSemInt = 900;
    p.FrameTimeCtrl = true;
    p.MinFrameTime = 1500.0;
    p.UseDriftReference = true;
    p.ReferenceMode = 0;
    p.ProcTime = 42.0;
    p.ProcTimeSelect = true;
    p.ConfirmPosiEnabled = true;
    p.ConfirmPosiScanSpeed = 4;
    p.SemRefGetEnabled = true;
    p.SemPosSetEnabled = true;
    p.SlopeDepo = true;
    p.InitPassRatio = 0.35;
    p.BitmapShrink = -8;
    p.ArrayProcFlag = true;
    p.ArrayNumX = 4;
    p.ArrayNumY = 5;
    p.ArrayPitchX = 2.5;
    // The pitches are written with three decimals, so a round trip gives back the same value only
    // if it fits them: 0.125 does, 0.0625 would not.
    p.ArrayPitchY = 0.125;
    p.ThickMonit = true;
    p.ProcEndRatio = 85.5;
    p.UsePer = true;
    p.PvecMarge = 3;
    p.PvecMargeId = 12;
    p.PvecScanType = 2;
    p.PvecInterlaceNum = 16;
    p.PvecInterlaceOpposite = false;
    p.PvecBlankOn = false;
    p.PvecBlankDistance = 300;
    return p;
}

QString ProgramFolder()
{
    // Has to stay the folder that the tests reach as "Program/..." through writeFile; otherwise
    // the loads would look elsewhere than where the input was put.
    return testenv::root() + "/Program";
}

} // namespace

// DistinctRecord sets 69 fields and the section must hold 69 keys. A new stored field needs a
// value in DistinctRecord as well as a new count here, or its round trip goes unchecked.
TEST(AreaSection, EverySixtyNineKeysRoundTrip)
{
    IniFile ini(testenv::root() + "/areas.ini");
    const TProcParam written = DistinctRecord();
    WriteProcAreaParam("PROC_0", written, ini);
    EXPECT_EQ(ini.ReadSection("PROC_0").size(), 69);
    EXPECT_EQ(ini.ReadString("PROC_0", "ARRAY_PITCH_Y", ""), "0.125");
    TProcParam read;
    ReadProcAreaParam("PROC_0", read, ini);
    EXPECT_EQ(read, written);
}

// Writing rounds the pitches to a fixed three decimals, so 1.23456 becomes "1.235" and is read
// back as 1.235, while 1.0 is padded to "1.000". The loss happens in the file, not in the record
// that was written.
TEST(AreaSection, ArrayPitchesKeepThreeDecimals)
{
    IniFile ini(testenv::root() + "/areas.ini");
    TProcParam p = DistinctRecord();
    p.ArrayPitchX = 1.23456;
    p.ArrayPitchY = 1.0;
    WriteProcAreaParam("A", p, ini);
    EXPECT_EQ(ini.ReadString("A", "ARRAY_PITCH_X", ""), "1.235");
    EXPECT_EQ(ini.ReadString("A", "ARRAY_PITCH_Y", ""), "1.000");
    TProcParam read;
    ReadProcAreaParam("A", read, ini);
    EXPECT_DOUBLE_EQ(read.ArrayPitchX, 1.235);
}

TEST(AreaSection, AnEmptySectionGivesTheDefaults)
{
    const IniFile ini(testenv::writeFile("empty.ini", "[ETCH_DEFAULT]\r\n"));
    // Starts from odd values instead of a new record, so a field that the reader fails to set
    // keeps its old value and shows up in the comparison.
    TProcParam read = DistinctRecord();
    ReadProcAreaParam("ETCH_DEFAULT", read, ini);
    // Fields not listed below must come out as a new TProcParam has them; the list holds the
    // defaults that the reader supplies itself.
    TProcParam expected;
    expected.Enable = true;
    expected.DoseSelect = true;
    expected.OverlapRatioY = 100.0;
    expected.StepCount = 10;
    expected.SliceFeed = 10.0;
    expected.Width = 5.0;
    expected.Height = 5.0;
    expected.Depth = 5.0;
    expected.Dose = 5.0;
    expected.Dwell = 4.0;
    expected.SheetR = 1.0;
    expected.DepoGas = "C";
    expected.Setting = "New Setting";
    expected.ReferenceMode = 1;
    expected.ConfirmPosiScanSpeed = 2;
    expected.BitmapShrink = 1;
    expected.ArrayNumX = 1;
    expected.ArrayNumY = 1;
    expected.ArrayPitchX = 1.0;
    expected.ArrayPitchY = 1.0;
    expected.PvecInterlaceNum = 1;
    expected.PvecInterlaceOpposite = true;
    expected.PvecBlankOn = true;
    expected.PvecBlankDistance = 20;
    EXPECT_EQ(read, expected);
}

// Two policies meet here. A malformed DWELL, HEIGHT or WIDTH throws and leaves the record
// untouched, while malformed integers, booleans and PROCENDRATIO quietly take a default.
TEST(AreaSection, ValuesThatAreNoNumberFailWholeOrFallBack)
{
    struct Case {
        const char* line;
        bool fails;
    };
    const Case cases[] = {
        { "DWELL=fast", true },
        { "HEIGHT=", true },
        { "WIDTH=1.5x", true },
        { "STEPCOUNT=many", false },  // integers fall back
        { "PROCENDRATIO=?", false },  // a lenient number falls back
        { "ENABLE=yes", false },      // booleans fall back
        { "KIND=260", false },        // a byte keeps its low eight bits
        { "OVERLAPRATIO=2,5", false }, // a comma is a decimal separator too
    };
    for (const Case& c : cases) {
        // LEFT=1 stands before the tested line and differs from the Left in DistinctRecord. A
        // reader that stored values as it went, instead of after the last check, would be caught
        // by the comparison after the throw.
        const QString file = testenv::writeFile("bad.ini", QByteArray("[P]\r\nLEFT=1\r\n") + c.line + "\r\n");
        const IniFile ini(file);
        TProcParam read = DistinctRecord();
        if (c.fails) {
            try {
                ReadProcAreaParam("P", read, ini);
                ADD_FAILURE() << c.line;
            } catch (const EProcFileError& e) {
                EXPECT_TRUE(e.Message().contains("bad.ini")) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains("[P]")) << e.Message().toStdString();
                // Takes the text before the equals sign, so for "DWELL=fast" the message has to
                // name DWELL besides the file and the section.
                const QString key = QString(c.line).section('=', 0, 0);
                EXPECT_TRUE(e.Message().contains(key)) << e.Message().toStdString();
            }
            EXPECT_EQ(read, DistinctRecord()) << c.line; // nothing taken over
        } else {
            EXPECT_NO_THROW(ReadProcAreaParam("P", read, ini)) << c.line;
            EXPECT_DOUBLE_EQ(read.Left, 1.0);
        }
    }
    // Pins the values that the lenient cases end with: 260 - 256 = 4 for the byte, the default 10
    // for the step count, and 2.5 for the number with a comma.
    const IniFile ini(testenv::writeFile("odd.ini", "[P]\r\nKIND=260\r\nSTEPCOUNT=many\r\nOVERLAPRATIO=2,5\r\n"));
    TProcParam read;
    ReadProcAreaParam("P", read, ini);
    EXPECT_EQ(read.Kind, 4);
    EXPECT_EQ(read.StepCount, 10);
    EXPECT_DOUBLE_EQ(read.OverlapRatio, 2.5);
}

// --- multi-area data ---

namespace
{
// gtest builds a new fixture for each test, so no areas or names carry over from one to the next.
// The folder is set before the test body runs, because loads and saves find their files through
// it. data() dereferences GetCurrentData() and so needs current data to exist.
struct ProgramFixture : ::testing::Test {
    TProgramFile file;
    ProgramFixture() { file.SetFolder(ProgramFolder()); }
    TProgramData& data() { return *file.GetCurrentData(); }
    QString path(const QString& name) const { return ProgramFolder() + "/" + name; }
};
} // namespace

// The file holds three area sections but counts two. The count wins and PROC_2 is ignored, which
// is what lets a shorter save leave old sections behind.
TEST_F(ProgramFixture, ProcCountDecidesHowManyAreaSectionsAreRead)
{
    testenv::writeFile("Program/Two.spn",
        "[GENERAL]\r\nDATA_NAME=Two\r\nPROC_COUNT=2\r\n[PROC_0]\r\nLEFT=1\r\n[PROC_1]\r\nLEFT=2\r\n[PROC_2]\r\nLEFT=3\r\n");
    data().LoadMultiArea("Two");
    ASSERT_EQ(data().Areas.size(), 2u);
    EXPECT_DOUBLE_EQ(data().Areas[1].Left, 2.0);
    EXPECT_EQ(data().Name, "Two");
    EXPECT_DOUBLE_EQ(data().Size, 5.0); // the file's default, not the object's
}

TEST_F(ProgramFixture, AnAreaCountWithoutItsSectionsIsRefusedBeforeAnyAreaIsMade)
{
    testenv::writeFile("Program/Two.spn",
        "[GENERAL]\r\nDATA_NAME=Two\r\nPROC_COUNT=2\r\n[PROC_0]\r\nLEFT=1\r\n[PROC_1]\r\nLEFT=2\r\n");
    // A good load first gives the object two known areas, so the refusals below can be seen to
    // leave them in place.
    data().LoadMultiArea("Two");
    ASSERT_EQ(data().Areas.size(), 2u);
    // The second text has four area headings for a count of 3, but PROC_1 appears twice and PROC_7
    // lies outside 0 to 2. Comparing the number of headings with the count would let it through;
    // PROC_2 itself has to be there.
    for (const QByteArray& text : { QByteArray("[GENERAL]\r\nPROC_COUNT=9999\r\n"),
             QByteArray("[GENERAL]\r\nPROC_COUNT=3\r\n[PROC_0]\r\n[PROC_1]\r\n[PROC_1]\r\n[PROC_7]\r\n") }) {
        testenv::writeFile("Program/Many.spn", text);
        try {
            data().LoadMultiArea("Many");
            ADD_FAILURE() << "taken: " << text.constData();
        } catch (const EProcFileError& e) {
            EXPECT_TRUE(e.Message().contains("PROC_COUNT")) << e.Message().toStdString();
        }
        EXPECT_EQ(data().Areas.size(), 2u);
        EXPECT_DOUBLE_EQ(data().Areas[1].Left, 2.0);
    }
}

TEST_F(ProgramFixture, AbsurdAreaValuesAreRefusedNamingTheValueAndTheLimit)
{
    // The blank in "HEIGHT =" is deliberate input: the key must still be recognised, or HEIGHT
    // would take its default and the load would succeed. Each value is kept apart from its line
    // because the message must quote it as the file spells it.
    const struct {
        const char* line;
        const char* value;
    } cases[] = { { "WIDTH=1e308", "1e308" }, { "WIDTH=1e9", "1e9" }, { "HEIGHT =-1e9", "-1e9" }, { "LEFT=inf", "inf" },
        { "DOSE=1e300", "1e300" }, { "DEPTH=nan", "nan" }, { "STEPCOUNT=2147483647", "2147483647" },
        { "STEPCOUNT=-200", "-200" }, { "DWELL=1e20", "1e20" }, { "DWELL=-1", "-1" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        testenv::writeFile("Program/Odd.spn",
            QByteArray("[GENERAL]\r\nPROC_COUNT=1\r\n[PROC_0]\r\n") + c.line + "\r\n");
        try {
            data().LoadMultiArea("Odd");
            ADD_FAILURE() << "taken";
        } catch (const EProcFileError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.value), Qt::CaseInsensitive)) << e.Message().toStdString();
            // Either wording will do, since inf and nan may be turned down as numbers or as values
            // beyond a limit.
            EXPECT_TRUE(e.Message().contains("out of range") || e.Message().contains("not a valid"))
                << e.Message().toStdString();
        }
    }
    // The other side of the limits: 1000 for a width and for a step count must still load, so a
    // limit drawn too tightly fails here.
    testenv::writeFile("Program/Odd.spn", "[GENERAL]\r\nPROC_COUNT=1\r\n[PROC_0]\r\nWIDTH=1000\r\nSTEPCOUNT=1000\r\n");
    data().LoadMultiArea("Odd");
    ASSERT_EQ(data().Areas.size(), 1u);
    EXPECT_EQ(data().Areas[0].StepCount, 1000);
}

// An area file cut inside a line is refused by name: the areas and keys the
// cut took are never loaded as their defaults.
TEST_F(ProgramFixture, AnAreaFileCutInsideALineIsRefusedNamingTheFile)
{
    // The fifth line has no line end, which is the only sign of the cut: "DWELL=5" is a valid
    // number by itself and could be the start of 50 or 500.
    const QString path = testenv::writeFile("Program/Cut.spn",
        "[GENERAL]\r\nPROC_COUNT=1\r\n[PROC_0]\r\nWIDTH=1000\r\nDWELL=5");
    try {
        data().LoadMultiArea("Cut");
        ADD_FAILURE() << "taken";
    } catch (const EProcFileError& e) {
        EXPECT_TRUE(e.Message().contains("Cut.spn is damaged: it ends inside line 5")) << e.Message().toStdString();
    }
    EXPECT_TRUE(data().Areas.empty());
}

// Five areas are saved, then three under the same name. PROC_3 and PROC_4 stay in the file, and
// PROC_COUNT alone keeps them from being loaded as areas.
TEST_F(ProgramFixture, SavingFewerAreasLeavesTheTrailingSectionsAndLoadsTheNewCount)
{
    data().Name = "Grid";
    for (int i = 0; i < 5; ++i) {
        TProcParam p = DistinctRecord();
        p.Left = i;
        data().AddArea(p);
    }
    data().SaveMultiArea();
    data().ClearAreas();
    for (int i = 0; i < 3; ++i) {
        TProcParam p = DistinctRecord();
        p.Left = 10 + i;
        data().AddArea(p);
    }
    data().SaveMultiArea();
    const IniFile ini(path("Grid.spn"));
    EXPECT_TRUE(ini.SectionExists("PROC_3"));
    EXPECT_TRUE(ini.SectionExists("PROC_4"));
    EXPECT_EQ(ini.ReadInteger("GENERAL", "PROC_COUNT", -1), 3);
    // A second data object on the same program file, and so the same folder, makes the result come
    // from disk and not from the areas still held in memory.
    TProgramData other(&file);
    other.LoadMultiArea("Grid");
    ASSERT_EQ(other.Areas.size(), 3u);
    EXPECT_DOUBLE_EQ(other.Areas[2].Left, 12.0);
    // The third area of the second save has Left = 10 + 2 = 12, where the first save had put 2 in
    // PROC_2. A section that was not overwritten would show the old number.
    TProcParam expected = DistinctRecord();
    expected.Left = 12.0;
    EXPECT_EQ(other.Areas[2], expected);
}

TEST_F(ProgramFixture, AnAreaCountOutOfRangeIsRefusedAndTheAreasStay)
{
    for (const char* count : { "-1", "10000" }) {
        // Each count starts again from one area and a known name, so a change left by the first
        // refusal cannot hide in the second.
        data().ClearAreas();
        data().AddArea(DistinctRecord());
        data().Name = "Kept";
        testenv::writeFile("Program/Bad.spn", QByteArray("[GENERAL]\r\nDATA_NAME=Bad\r\nPROC_COUNT=") + count + "\r\n");
        try {
            data().LoadMultiArea("Bad");
            ADD_FAILURE() << count;
        } catch (const EProcFileError& e) {
            EXPECT_TRUE(e.Message().contains("PROC_COUNT")) << e.Message().toStdString();
        }
        EXPECT_EQ(data().Areas.size(), 1u) << count;
        EXPECT_EQ(data().Name, "Kept") << count;
    }
}

// Loading and saving must both apply the name check, for data and for program files alike. The
// list covers parent steps, both kinds of slash, a leading dot, a drive prefix, a control
// character and the empty name.
TEST_F(ProgramFixture, DataNamesThatWouldLeaveTheProgramFolderAreRefused)
{
    const QString names[] = { "../outside", "sub/name", "sub\\name", ".hidden", "a..b", "C:evil", "tab\tname", "" };
    for (const QString& name : names) {
        EXPECT_THROW(data().LoadMultiArea(name), EProcFileError) << name.toStdString();
        EXPECT_THROW(data().LoadFromFile(progtype::Cross, name), EProcFileError) << name.toStdString();
        // The save calls take their file name from this field, so the name has to be planted here
        // instead of being passed in.
        data().Name = name;
        EXPECT_THROW(data().SaveMultiArea(), EProcFileError) << name.toStdString();
        EXPECT_THROW(data().SaveToFile(progtype::Cross), EProcFileError) << name.toStdString();
        EXPECT_THROW(file.LoadFromFile(name), EProcFileError) << name.toStdString();
    }
    // From the Program folder, "../outside" leads to the test root, so that is where a
    // cross-section save that got through would have left its file.
    EXPECT_FALSE(QFile::exists(testenv::root() + "/outside.spc"));
    EXPECT_TRUE(QDir(ProgramFolder()).entryList(QDir::Files).isEmpty());
}

// --- program data ---

TEST(ProgramData, ANewOneHasTheCrossSectionDefaults)
{
    TProgramData d;
    EXPECT_EQ(d.ProgType, progtype::Cross);
    EXPECT_EQ(d.Name, "NewData");
    EXPECT_EQ(d.Material, "Si");
    EXPECT_EQ(d.Author, "Non Name");
    EXPECT_DOUBLE_EQ(d.Window, 40.0);
    // A new object has Size and Depth 1, while a load without those keys gives 5. The two sets of
    // defaults are separate, and changing one does not change the other.
    EXPECT_DOUBLE_EQ(d.Size, 1.0);
    EXPECT_DOUBLE_EQ(d.Depth, 1.0);
    EXPECT_DOUBLE_EQ(d.Angle, 60.0);
    EXPECT_EQ(d.Direc, 1);
    EXPECT_DOUBLE_EQ(d.PeakThresh, 80.0);
    EXPECT_DOUBLE_EQ(d.TailThresh, 5.0);
    EXPECT_DOUBLE_EQ(d.Leave, 1.0);
    EXPECT_DOUBLE_EQ(d.LeaveExtra3, 0.1);
    EXPECT_FALSE(d.MarkOn || d.DepoOn || d.RoughOn || d.FinishOn || d.SliceOn || d.LineMarkOn);
    EXPECT_TRUE(d.Areas.empty());
}

// Assign copies the contents but not the authorship: Author and CreateTime are not taken from the
// source.
TEST(ProgramData, AnAssignedCopyIsTheCurrentUsersAndOwnsItsAreas)
{
    TProgramData source;
    source.Name = "Src";
    source.Author = "someone";
    source.CreateTime = QDateTime(QDate(2001, 2, 3), QTime(4, 5));
    source.Finish2.Width = 3.25;
    source.AddArea(DistinctRecord());
    TProgramData copy;
    // An area already in the target checks that Assign replaces the list; appending would leave
    // two areas.
    copy.AddArea(TProcParam());
    copy.Assign(source);
    EXPECT_EQ(copy.Name, "Src");
    EXPECT_EQ(copy.Author, "Non Name");
    EXPECT_NE(copy.CreateTime, source.CreateTime);
    EXPECT_DOUBLE_EQ(copy.Finish2.Width, 3.25);
    ASSERT_EQ(copy.Areas.size(), 1u);
    // Changing the copy and then looking at the source shows that the areas were copied and are
    // not shared.
    copy.Areas[0].Left = 99;
    EXPECT_DOUBLE_EQ(source.Areas[0].Left, DistinctRecord().Left);
}

// A file that does not exist is no error for this load. It resets the data to the format's
// defaults, takes the type asked for and sets a fixed creation time.
TEST_F(ProgramFixture, AMissingCrossSectionFileGivesTheDefaults)
{
    data().Window = 1;
    data().LoadFromFile(progtype::Tem, "Nothing");
    // Name ends up as the full path with a backslash before the file name, not as the bare name.
    // It contains separators that a save refuses, so a bare name must be set before saving.
    EXPECT_EQ(data().Name, ProgramFolder() + "\\Nothing.spt");
    EXPECT_EQ(data().ProgType, progtype::Tem);
    EXPECT_EQ(data().CreateTime, QDateTime(QDate(1999, 12, 31), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(data().Window, 40.0);
    EXPECT_DOUBLE_EQ(data().Size, 5.0);
    EXPECT_DOUBLE_EQ(data().Mark.Distance, 2.0);
    EXPECT_DOUBLE_EQ(data().Mark.Height, 0.1); // the mark's size
    EXPECT_EQ(data().Mark.ThinOut, 4);
    EXPECT_DOUBLE_EQ(data().LineMark.Distance, 5.0);
    EXPECT_DOUBLE_EQ(data().LineMark.Dwell, 100.0);
    EXPECT_TRUE(data().BottomCut.TiltOnOff);
    EXPECT_DOUBLE_EQ(data().BottomCut.TiltAngle, 20.0);
    // The tilt defaults differ by section: the side cut steps down by 0 and the slice by 2, and
    // the bottom cut alone among those checked starts tilted, at 20. One shared set of defaults
    // would not do.
    EXPECT_EQ(data().SideCut.TiltDownStep, 0);
    EXPECT_EQ(data().Slice.TiltDownStep, 2);
    EXPECT_EQ(data().Depo.Setting, "New Setting");
    EXPECT_DOUBLE_EQ(data().Extra3.Width, 2.0);
}

// Besides the dwell named in the title, two other values change on the way: CreateTime loses its
// seconds, and a condition name of 50 characters comes back with 40.
TEST_F(ProgramFixture, ACrossSectionRoundTripChangesOnlyTheLineMarkDwell)
{
    TProgramData& d = data();
    d.Name = "Cut";
    d.Comment = "two finishes";
    d.CreateTime = QDateTime(QDate(2024, 5, 6), QTime(10, 31, 59));
    d.XPos = 1.5;
    d.FinishOn = d.Extra3On = d.LineMarkOn = true;
    d.Mark.Height = 0.7;
    d.Rough.ProcEndRatio = 12.5;
    d.Rough.SlopeCube = true;
    d.Extra2.TiltAngle = 7.5;
    d.Extra3.UsePer2nd = true;
    d.BottomCut.WallHeight = 6.0;
    d.SideCut.Position = 2.0;
    d.LineMark.Dwell = 3.0;
    d.LineMark.ConfirmPosiScanSpeed = 3;
    d.Depo.ScanCondName = QString(50, 'c');
    d.SaveToFile(progtype::Cross);

    TProgramData back(&file);
    back.LoadFromFile(progtype::Cross, "Cut");
    EXPECT_EQ(back.CreateTime, QDateTime(QDate(2024, 5, 6), QTime(10, 31))); // to the minute
    // The writer puts no DWELL into the line mark section, so the 3.0 set above is lost and the
    // reader supplies its default of 100.
    EXPECT_DOUBLE_EQ(back.LineMark.Dwell, 100.0);
    EXPECT_EQ(back.Depo.ScanCondName, QString(40, 'c'));
    EXPECT_EQ(back.Name, "Cut");
    EXPECT_EQ(back.Comment, "two finishes");
    EXPECT_DOUBLE_EQ(back.XPos, 1.5);
    EXPECT_TRUE(back.FinishOn && back.Extra3On && back.LineMarkOn);
    EXPECT_FALSE(back.Finish2On);
    // The sections are compared as whole records. Depo is left out because its shortened condition
    // name would make the records differ.
    EXPECT_EQ(back.Mark, d.Mark);
    EXPECT_EQ(back.Rough, d.Rough);
    EXPECT_EQ(back.Finish, d.Finish);
    EXPECT_EQ(back.Finish2, d.Finish2);
    EXPECT_EQ(back.Extra2, d.Extra2);
    EXPECT_EQ(back.Extra3, d.Extra3);
    EXPECT_EQ(back.Slice, d.Slice);
    EXPECT_EQ(back.BottomCut, d.BottomCut);
    EXPECT_EQ(back.SideCut, d.SideCut);
    // The expected line mark is the saved one with only the dwell replaced, so its other fields
    // must still survive the trip.
    TLineMarkParam lineMark = d.LineMark;
    lineMark.Dwell = 100.0;
    EXPECT_EQ(back.LineMark, lineMark);
}

TEST_F(ProgramFixture, CrossSectionKeysReadAsTheFormatSays)
{
    testenv::writeFile("Program/Odd.spc",
        "[GENERAL]\r\nWINDOW=12.5\r\nPROGTYPE=3\r\n[MARK]\r\nSIZE=0.4\r\nTHINOUT=x\r\n"
        "[LINEMARK_SECTION]\r\nDWELL=50\r\n");
    data().LoadFromFile(progtype::Cross, "Odd");
    EXPECT_DOUBLE_EQ(data().Window, 12.5); // the key without its trailing blank
    EXPECT_EQ(data().ProgType, progtype::Cross); // the caller's type, not the file's
    // SIZE sets Mark.Height when the file has no HEIGHT key; a written file carries both keys.
    EXPECT_DOUBLE_EQ(data().Mark.Height, 0.4);
    EXPECT_EQ(data().Mark.ThinOut, 4);
    // DWELL is honoured here when a file has it, although the writer leaves it out.
    EXPECT_DOUBLE_EQ(data().LineMark.Dwell, 50.0);
}

TEST_F(ProgramFixture, ACrossSectionValueThatIsNoNumberLeavesTheDataAsItWas)
{
    // An empty number, a word for a number and a word for a date, spread over three sections, so a
    // fault found late in the load must still leave the earlier fields alone.
    const char* files[] = { "[MARK]\r\nHEIGHT=\r\n", "[FINISH2]\r\nDWELL=slow\r\n", "[GENERAL]\r\nCREATETIME=yesterday\r\n" };
    for (const char* text : files) {
        testenv::writeFile("Program/Bad.spc", text);
        data().Name = "Before";
        data().Window = 3.0;
        EXPECT_THROW(data().LoadFromFile(progtype::Cross, "Bad"), EProcFileError) << text;
        EXPECT_EQ(data().Name, "Before") << text;
        EXPECT_DOUBLE_EQ(data().Window, 3.0) << text;
        // A new object has 0 here and the format's default is 2, so 0 shows that not even defaults
        // were stored before the throw.
        EXPECT_DOUBLE_EQ(data().Mark.Distance, 0.0) << text;
    }
}

// The file name comes from Name at the moment of saving. A new name therefore makes a second file;
// it does not rename the first.
TEST_F(ProgramFixture, SavingUnderANewNameLeavesTheOldFile)
{
    data().Name = "First";
    data().SaveToFile(progtype::RadIdu);
    data().Name = "Second";
    data().SaveToFile(progtype::RadIdu);
    EXPECT_TRUE(QFile::exists(path("First.sps")));
    EXPECT_TRUE(QFile::exists(path("Second.sps")));
}

// --- program file ---

TEST(ProgramFile, TypeOfANameIsExact)
{
    EXPECT_EQ(TProgramFile::ProgTypeOfName("Section"), progtype::Cross);
    // Case counts: "section" is not "Section" and falls to Normal, as does a name that is not
    // known at all.
    EXPECT_EQ(TProgramFile::ProgTypeOfName("section"), progtype::Normal);
    EXPECT_EQ(TProgramFile::ProgTypeOfName("TEM"), progtype::Tem);
    EXPECT_EQ(TProgramFile::ProgTypeOfName("Rad & Idu"), progtype::RadIdu);
    EXPECT_EQ(TProgramFile::ProgTypeOfName("MPS"), progtype::Mps);
    EXPECT_EQ(TProgramFile::ProgTypeOfName("Mine"), progtype::Normal);
}

TEST_F(ProgramFixture, DefaultIndexIsClampedToTheDataNames)
{
    struct Case {
        int names;
        int stored;
        int read;
    };
    // The result is the smaller of the stored index and the last index. 7 with three names gives
    // 2, and no names give -1, meaning no entry. There is no lower bound, so -2 passes through
    // unchanged.
    const Case cases[] = { { 3, 7, 2 }, { 3, 3, 2 }, { 3, 1, 1 }, { 0, 0, -1 }, { 3, -2, -2 } };
    for (const Case& c : cases) {
        file.DataNames.clear();
        for (int i = 0; i < c.names; ++i)
            file.DataNames << QString("D%1").arg(i);
        file.DefaultN = c.stored;
        EXPECT_EQ(file.GetDefaultN(), c.read) << c.names << " " << c.stored;
    }
    // With a repeated name the first position is returned, and the search is case-sensitive.
    file.DataNames = QStringList { "A", "B", "A" };
    EXPECT_EQ(file.IndexOfDataName("A"), 0);
    EXPECT_EQ(file.IndexOfDataName("a"), -1);
}

TEST_F(ProgramFixture, SetDefaultNWritesOnlyThatKeyAndOnlyOnAChange)
{
    file.Name = "Mine";
    file.DefaultN = 2;
    // The index already is 2, so nothing is written and no file appears.
    file.SetDefaultN(2);
    EXPECT_FALSE(QFile::exists(path("Mine.prf")));
    // The file says 0 while the object holds 2. The change is judged against the object, and only
    // the DEFAULTN line may differ afterwards, even though the object never loaded this file.
    testenv::writeFile("Program/Mine.prf", "[GENERAL]\r\nCOMMENT=kept\r\nDEFAULTN=0\r\n[DATA_LIST]\r\nA=0\r\n");
    file.SetDefaultN(1);
    EXPECT_EQ(testenv::readFile(path("Mine.prf")), QByteArray("[GENERAL]\r\nCOMMENT=kept\r\nDEFAULTN=1\r\n[DATA_LIST]\r\nA=0\r\n"));
}

TEST_F(ProgramFixture, AProgramFileRoundTripsItsSettingsAndItsDataList)
{
    file.Name = "Mine";
    file.AutoGunOn = true;
    file.DriftCorrOn = true;
    file.TiltAngle = 45.0;
    file.PreSpeedNo = 4;
    // Not in alphabetical order, so a list that was sorted on the way would be noticed.
    file.DataNames = QStringList { "Second", "First" };
    file.SaveToFile();
    // The blank before the equals sign belongs to the written key and has to stay.
    EXPECT_TRUE(testenv::readFile(path("Mine.prf")).contains("DRIFTCORRCOND =\r\n"));

    TProgramFile back;
    back.SetFolder(ProgramFolder());
    back.LoadFromFile("Mine");
    EXPECT_TRUE(back.AutoGunOn);
    EXPECT_TRUE(back.DriftCorrOn);
    EXPECT_DOUBLE_EQ(back.TiltAngle, 45.0);
    EXPECT_EQ(back.PreSpeedNo, 4);
    EXPECT_EQ(back.DataNames, (QStringList { "Second", "First" }));

    // Removing the first name must drop its key from the section and move "First" up to index 0; a
    // save that only added or updated keys would leave "Second" behind.
    back.DataNames.removeFirst();
    back.SaveToFile();
    const IniFile ini(path("Mine.prf"));
    EXPECT_EQ(ini.ReadSection("DATA_LIST"), QStringList { "First" });
    EXPECT_EQ(ini.ReadInteger("DATA_LIST", "First", -1), 0);
}

TEST_F(ProgramFixture, AProgramFileIsSavedInOneReplacementOfTheFile)
{
    file.Name = "Mine";
    file.DataNames = QStringList { "A", "B" };
    file.SaveToFile();
    file.DataNames = QStringList { "C" };
    // Clearing the old list and writing the new one must reach the disk as a single file write.
    // With separate writes, an interruption could leave the file with its list half replaced.
    EXPECT_EQ(testenv::FilesWrittenBy([&] { file.SaveToFile(); }), 1);
    const IniFile ini(path("Mine.prf"));
    EXPECT_EQ(ini.ReadSection("DATA_LIST"), QStringList { "C" });
    file.DataNames.clear();
    file.SaveToFile();
    EXPECT_FALSE(IniFile(path("Mine.prf")).SectionExists("DATA_LIST"));
}

TEST_F(ProgramFixture, AProgramSaveKilledAtAnyStepLeavesTheLastCompletedSaveWhole)
{
    file.Name = "Mine";
    // Number n fixes both the comment and the list, which has n % 4 + 1 names. For n = 206 that is
    // three names, ending in Area206_2, so a mix of two saves can be told apart.
    const auto save = [&](int n) {
        file.Comment = QString::number(n);
        file.DataNames = QStringList();
        for (int i = 0; i <= n % 4; ++i)
            file.DataNames << QStringLiteral("Area%1_%2").arg(n).arg(i);
        file.SaveToFile();
    };
    // Reads through a new TProgramFile, so only the disk counts. The ASSERT leaves just this
    // lambda when it fails, but it does so before last() could be called on an empty list.
    const auto expectSaved = [&](int n, int kill) {
        TProgramFile back;
        back.SetFolder(ProgramFolder());
        back.LoadFromFile("Mine");
        EXPECT_EQ(back.Comment, QString::number(n)) << "kill " << kill;
        ASSERT_EQ(back.DataNames.size(), n % 4 + 1) << "kill " << kill;
        EXPECT_EQ(back.DataNames.last(), QStringLiteral("Area%1_%2").arg(n).arg(n % 4)) << "kill " << kill;
    };
    save(1);
    int saved = 1;
    // The old contents are expected even after a kill at Closed, so the new file may take the
    // place of the old one only after that step.
    constexpr AtomicWriteStep kSteps[]
        = { AtomicWriteStep::Created, AtomicWriteStep::Written, AtomicWriteStep::Flushed, AtomicWriteStep::Closed };
    // Every ordered pair of steps follows one another once; a completed save
    // comes between some of them.
    constexpr int kOrder[] = { 0, 0, 1, 0, 2, 0, 3, 1, 1, 2, 1, 3, 2, 2, 3, 3, 0 };
    int kill = 0;
    for (int k : kOrder) {
        // The interrupted save carries a number of its own, 100 + kill, so any part of it that
        // reached the real file would show in the comparison. Remains of one killed save must not
        // hinder the next.
        ASSERT_TRUE(testenv::SaveKilledAt(kSteps[k], [&] { save(100 + kill); })) << kill;
        expectSaved(saved, kill);
        // Completed saves follow kills 2, 5, 8, 11 and 14. They prove that saving still works
        // after interruptions and move the expected contents on.
        if (kill % 3 == 2) {
            saved = 200 + kill;
            save(saved);
            expectSaved(saved, kill);
        }
        ++kill;
    }
}

TEST_F(ProgramFixture, AProgramSaveOnAFullDiskLeavesTheOldFileAndSaysSo)
{
    file.Name = "Mine";
    file.DataNames = QStringList { "A", "B" };
    file.SaveToFile();
    const QByteArray before = testenv::readFile(path("Mine.prf"));
    // Each added name is over 30 characters long, so 200 of them far exceed the 100 spare bytes
    // allowed below.
    for (int i = 0; i < 200; ++i)
        file.DataNames << QStringLiteral("Another_area_with_a_long_name_%1").arg(i);
    {
        // The limit object lives only to the end of this block, so it is gone before the file is
        // read back.
        testenv::FileSizeLimit full(before.size() + 100);
        try {
            file.SaveToFile();
            ADD_FAILURE() << "the save reported success";
        } catch (const EProcFileError& e) {
            EXPECT_TRUE(e.Message().contains("Mine.prf")) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(testenv::readFile(path("Mine.prf")), before);
}

TEST_F(ProgramFixture, LoadingTakesTheNameAndTypeOfTheNameAskedFor)
{
    // DATA_NAME and PROGTYPE in the file contradict the name asked for and must lose to it, while
    // COMMENT is taken from the file.
    testenv::writeFile("Program/Section.prf", "[GENERAL]\r\nDATA_NAME=Other\r\nPROGTYPE=4\r\nCOMMENT=x\r\n");
    file.LoadFromFile("Section");
    EXPECT_EQ(file.Name, "Section");
    EXPECT_EQ(file.ProgType, progtype::Cross);
    EXPECT_EQ(file.Comment, "x");
    EXPECT_EQ(file.EpmInterval, 1000);
    EXPECT_DOUBLE_EQ(file.TiltAngle, 60.0);

    // A missing program file is treated differently from missing cross-section data: the data list
    // is emptied and Name changes, but the other settings, here the comment, stay as they were.
    file.DataNames = QStringList { "A" };
    file.Comment = "kept";
    file.LoadFromFile("Nowhere");
    EXPECT_TRUE(file.DataNames.isEmpty());
    EXPECT_EQ(file.Comment, "kept");
    EXPECT_EQ(file.Name, "Nowhere");
}

TEST_F(ProgramFixture, ABadProgramFileKeepsItsSettingsButTakesTheName)
{
    // A valid comment stands before the bad angle, so storing settings one by one would leave
    // "new" in the object.
    testenv::writeFile("Program/TEM.prf", "[GENERAL]\r\nCOMMENT=new\r\nTILTANGLE=steep\r\n[DATA_LIST]\r\nX=0\r\n");
    file.Comment = "old";
    file.DataNames = QStringList { "Y" };
    EXPECT_THROW(file.LoadFromFile("TEM"), EProcFileError);
    EXPECT_EQ(file.Comment, "old");
    EXPECT_EQ(file.DataNames, QStringList { "Y" });
    // Name and type are already those of the requested file when the exception arrives. A caller
    // that catches it holds the old settings under the new name.
    EXPECT_EQ(file.Name, "TEM");
    EXPECT_EQ(file.ProgType, progtype::Tem);
}

TEST_F(ProgramFixture, LoadingAProgramFileLoadsTheDriftParametersItNames)
{
    TFormDriftCorrect drift;
    // The load hands the drift parameters to the form behind this global pointer, so it must be
    // set before LoadFromFile is called.
    FormDriftCorrect = &drift;
    const QString dpf = testenv::writeFile("Program/Drift/Fine.dpf", "[DRIFT_CORRECT]\r\nSPOTBEAM=42\r\nREFDWELL=8\r\n");
    testenv::writeFile("Program/Mine.prf", ("[GENERAL]\r\nDRIFTCORRCOND =" + dpf + "\r\n").toUtf8());
    file.LoadFromFile("Mine");
    EXPECT_EQ(drift.Param.SpotBeam, 42);
    EXPECT_DOUBLE_EQ(drift.Param.RefDwell, 8.0);
    EXPECT_EQ(drift.Param.SpotSize, 1); // missing keys take their defaults
    // drift is a local object, so the global pointer has to be cleared before it goes out of
    // scope, or later loads would follow a dangling pointer.
    FormDriftCorrect = nullptr;
}

TEST_F(ProgramFixture, AWrittenCrossSectionFileIsExactlyTheFormatsText)
{
    data().LoadFromFile(progtype::Cross, "Cut"); // no file: every default of the format
    // Must come after the load, which leaves a full path in Name.
    data().Name = "Cut";
    data().Author = "Operator";
    data().Comment = "first";
    // The 59 seconds must be cut off, not rounded: the expected text has 10:31.
    data().CreateTime = QDateTime(QDate(2024, 5, 6), QTime(10, 31, 59));
    data().SaveToFile(progtype::Cross);

    // These blocks are shared by several sections, and the order of keys inside them counts
    // because the whole file is compared as text. The line mark section spells out its own keys,
    // as it has neither DWELL nor SCANMETHOD.
    const QString scan = "DWELL=4\nSCANCONDNAME=\nSCANDIREC=0\nSCANMODE=0\nOVERLAPRATIO=0\nTHINOUT=4\nSCANMETHOD=0\n";
    const QString gasDrift = "GAEON=0\nGAEGAS=\nDRIFTONOFF=0\nDRIFTINT=0\n";
    const QString finish = "WIDTH=2\nWIDEN=1\nDEPTHFACT=100\n" + scan
        + "STEPCOUNT=10\nSLICEFEED=10\nTHICK_MONIT_1ST=0\nTHICK_MONIT_2ND=0\nPROC_END_RATIO_1ST=0\n"
          "PROC_END_RATIO_2ND=0\nUSE_PER_1ST=0\nUSE_PER_2ND=0\nFINISHTYPE=0\n"
        + gasDrift + "TILTONOFF=0\nTILTANGLE=0\nTILT_DOWN_STEP=2\n";
    // The key spellings are part of the format, including the blank after WINDOW, the mixed case
    // of Extra2 and Extra3, and LINEMAEKON. Tidying one of them in the writer fails this test.
    QString text = "[GENERAL]\nDATA_NAME=Cut\nPROGTYPE=1\nAUTHOR=Operator\nCREATETIME=2024/05/06 10:31\nCOMMENT=first\n"
                   "WINDOW =40\nXPOS=0\nYPOS=0\nSIZE=5\nDEPTH=5\nANGLE=60\nDIREC=1\nMATERIAL=Si\nCROSSTYPE=0\n"
                   "PEAKTHRESH=80\nTAILTHRESH=5\nLEAVE=1\nLEAVEFINISH2=0.1\nLEAVEExtra2=0.1\nLEAVEExtra3=0.1\n"
                   "MARKON=0\nDEPOON=0\nROUGHON=0\nFINISHON=0\nFINISH2ON=0\nExtra2ON=0\nExtra3ON=0\nSLICEON=0\n"
                   "BOTTOMCUTON=0\nSIDECUTON=0\nLINEMAEKON=0\n";
    text += "[MARK]\nDISTANCE=2\nSIZE=0.1\nHEIGHT=0.1\nDEPTH=1\n" + scan + gasDrift;
    text += "[DEPO]\nWIDTH=5\nWIDEN=1\nTHICKNESS=1\n" + scan
        + "DEPOGAS=C\nSETTING=New Setting\nDRIFTONOFF=0\nDRIFTINT=0\nSEM_REF_GET_ENABLED=0\n";
    text += "[ROUGH]\nMERGIN=1\nWIDEN=1\nDEPTHFACT=100\n" + scan
        + "STEPCOUNT=10\nSLICEFEED=10\nTHICK_MONIT=0\nPROC_END_RATIO=0\nUSE_PER=0\nFINISHTYPE=0\nSPREADANGLE=0\n" + gasDrift
        + "SLOPECUBE=0\n";
    text += "[FINISH]\n" + finish + "[FINISH2]\n" + finish + "[Extra2]\n" + finish + "[Extra3]\n" + finish;
    text += "[SLICE]\nWIDTH=2\nWIDEN=1\nDEPTHFACT=100\n" + scan + "SLICEFEED=10\nFINISHTYPE=0\n" + gasDrift
        + "TILTONOFF=0\nTILTANGLE=0\nTILT_DOWN_STEP=2\n";
    text += "[BOTTOM_CUT]\nWIDTH=0.5\nWIDEN=1\nWALL_HEIGHT=5\nDEPTH=0.5\n" + scan + gasDrift
        + "TILTONOFF=1\nTILTANGLE=20\nTILT_DOWN_STEP=2\n";
    text += "[SIDE_CUT]\nWIDTH=0.5\nHEIGHT=0.5\nPOSITION=1\nDEPTH=1\n" + scan + gasDrift
        + "TILTONOFF=0\nTILTANGLE=0\nTILT_DOWN_STEP=0\n";
    text += "[LINEMARK_SECTION]\nDISTANCE=5\nOFFSET=0\nWIDTH=3\nPROCTIME=20\nPOS_LEFTTOP=0\nCONFIRMPOSIENABLED=0\n"
            "CONFIRMPOSISCANSPEED=2\nSCANCONDNAME=\nSCANDIREC=0\nSCANMODE=0\nOVERLAPRATIO=0\nTHINOUT=4\n";
    // The text is built with bare line feeds and converted once, so this has to follow the last
    // append; a section added after it would lack the carriage returns.
    text.replace("\n", "\r\n");
    EXPECT_EQ(QString::fromUtf8(testenv::readFile(path("Cut.spc"))), text);
}
