/*
 * Exercises the measure line and procedure lists against their INI files: loading, defaults, value
 * conversion, geometry and saving. A typical test writes a small file through testenv, loads it
 * into a TMLineCtrl or TMProcedureCtrl and checks the records, while the save tests read the file
 * back as text, bytes or a fresh list. The last tests interrupt or starve a save and expect the
 * previous file to survive. LineFile and ProcFile use one fixed path each, so a second call in a
 * test replaces the content of the first.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "measure/MeasureLineControl.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"

namespace
{

QString LineFile(const QByteArray& content)
{
    return testenv::writeFile("Data/Measure_Recipe/R1/MesureLine.mli", content);
}

QString ProcFile(const QByteArray& content)
{
    return testenv::writeFile("Data/Measure_Recipe/R1/MesureProcedure.mpi", content);
}

} // namespace

// The return value tells whether default lines were made and written, not whether the list has
// lines: true on the first load with 3, false on the second although three lines come back.
TEST(MeasureLineFiles, AFileWithoutACountGetsDefaultLinesOnlyWhenAskedFor)
{
    const QString path = LineFile("[GENERAL]\r\n");
    TMLineCtrl none(nullptr);
    // A default count of 0 means no lines are made, and the file must keep its exact bytes.
    EXPECT_FALSE(none.LoadFromFileWithDefault(path, 0));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(testenv::readFile(path), QByteArray("[GENERAL]\r\n"));

    TMLineCtrl lines(nullptr);
    EXPECT_TRUE(lines.LoadFromFileWithDefault(path, 3));
    ASSERT_EQ(lines.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TMLineData& l = *lines.GetItem(i);
        EXPECT_EQ(l.GetStartPoint(), QPoint(1, 1));
        EXPECT_EQ(l.LengthX, 1);
        EXPECT_EQ(l.LengthY, 1);
        EXPECT_EQ(l.EdgePosition, 1);
        // The edge position is held twice, in the line and in its Param record, so both copies
        // need the default.
        EXPECT_EQ(l.Param.EdgePosition, 1);
        EXPECT_EQ(l.RePosLine1, 1);
        EXPECT_EQ(l.RePosLine2, 2);
        EXPECT_TRUE(l.Enable);
        EXPECT_EQ(l.SearchSize, 1);
        EXPECT_EQ(l.Param.ProjHeight, 50);
        EXPECT_EQ(l.Param.FilterFreq, 0.1);
        EXPECT_EQ(l.Param.DownToUpWidth, 30);
        EXPECT_EQ(l.Param.ConnectXn, 2);
        EXPECT_EQ(l.Param.EdgeSearchType, 1);
    }
    // Written back: a second load finds three lines and makes none.
    IniFile ini(path);
    // Reading the values as text pins the written form too: 0.1 must appear as "0.1", without
    // extra digits from its binary value.
    EXPECT_EQ(ini.ReadString("GENERAL", "LINECOUNT", ""), "3");
    EXPECT_EQ(ini.ReadString("LINE_2", "FILTERFREQ", ""), "0.1");
    TMLineCtrl again(nullptr);
    EXPECT_FALSE(again.LoadFromFileWithDefault(path, 3));
    EXPECT_EQ(again.Count(), 3);
}

TEST(MeasureLineFiles, TheSettersKeepTheRecordInStepWithTheLine)
{
    // LINE_0 sets the edge and lock keys, LINE_1 leaves out EDGE_POSITION, and LINE_2 also leaves
    // out EDGE_TYPE and holds values that do not fit their fields.
    const QString path = LineFile("[GENERAL]\r\nLINECOUNT=3\r\n"
                                  "[LINE_0]\r\nEDGE_TYPE=1\r\nLOCKTYPE=3\r\nEDGE_POSITION=4\r\nVARIANCEMODE=1\r\n"
                                  "[LINE_1]\r\nEDGE_TYPE=0\r\nLOCKTYPE=2\r\nVARIANCEMODE=7\r\n"
                                  "[LINE_2]\r\nLOCKTYPE=1\r\nPROJWIDTH=twelve\r\nLINE_TYPE=258\r\n");
    TMLineCtrl lines(nullptr);
    lines.LoadFromFile(path);
    ASSERT_EQ(lines.Count(), 3);
    struct Case {
        int index;
        int edgeSearch, lockType, lineLock, variance, edgePosition;
    };
    // EDGE_TYPE 1 becomes search type -1, while 0 or a missing key becomes 1. Lock types 1 and 2
    // pass through to LineLock, but 3 gives 0 there while LockType itself stays 3. VARIANCEMODE 7
    // ends as 0, and a missing EDGE_POSITION as 1.
    const Case cases[] = {
        { 0, -1, 3, 0, 1, 4 },
        { 1, 1, 2, 2, 0, 1 },
        { 2, 1, 1, 1, 0, 1 },
    };
    for (const Case& c : cases) {
        const TMLineData& l = *lines.GetItem(c.index);
        SCOPED_TRACE(c.index);
        EXPECT_EQ(l.Param.EdgeSearchType, c.edgeSearch);
        EXPECT_EQ(l.LockType, c.lockType);
        EXPECT_EQ(l.Param.LineLock, c.lineLock);
        EXPECT_EQ(l.Param.VarianceMode, c.variance);
        EXPECT_EQ(l.Param.EdgePosition, c.edgePosition);
    }
    // An integer that is no number takes its default; a byte keeps its low byte.
    EXPECT_EQ(lines.GetItem(2)->Param.ProjWidth, 10);
    // 258 is 256 + 2, so the low byte is 2.
    EXPECT_EQ(lines.GetItem(2)->LineType, 2);
}

// Angles are in degrees with the sign of LengthY, so (-5, 5) gives 135 and (-5, -5) gives -135.
// Two results differ from a plain atan2: a line without length gives -90 instead of 0, and one
// pointing straight left gives -180 instead of 180.
TEST(MeasureLineFiles, AngleAndEndPointFollowTheLengths)
{
    TMLineData l;
    const struct {
        int lx, ly;
        double angle;
    } cases[] = { { 0, 0, -90 }, { 5, 0, 0 }, { -5, 0, -180 }, { 0, 5, 90 }, { -5, 5, 135 }, { -5, -5, -135 },
        { 5, -5, -45 } };
    for (const auto& c : cases) {
        l.LengthX = c.lx;
        l.LengthY = c.ly;
        EXPECT_NEAR(l.GetAngle(), c.angle, 1e-12) << c.lx << "," << c.ly;
    }
    l.SetStartPoint({ 10, 20 });
    // An end point equal to the start gives lengths of 1, not 0. The loop left 5 and -5 in the
    // fields, so the 1s cannot be leftovers.
    l.SetEndPoint({ 10, 20 });
    EXPECT_EQ(l.LengthX, 1);
    EXPECT_EQ(l.LengthY, 1);
    // From the start (10, 20) this stores lengths 4 and -3, and GetEndPoint adds them back to the
    // start to give (14, 17).
    l.SetEndPoint({ 14, 17 });
    EXPECT_EQ(l.GetEndPoint(), QPoint(14, 17));
    // Writing the field directly bypasses the minimum of 1 seen above, so a zero length puts the
    // end's x back on the start's 10.
    l.LengthX = 0;
    EXPECT_EQ(l.GetEndPoint(), QPoint(10, 17));
}

TEST(MeasureLineFiles, ShownResultsGoOffOnlyWhenTheLineReallyChanges)
{
    TMLineData l;
    l.ResultPoint1 = { 3, 4 };
    l.SetShowResult(true);
    // A fresh line already starts at 0, so this changes nothing and the results stay shown.
    l.SetStartX(0);
    EXPECT_TRUE(l.ShowResult);
    l.SetStartX(1);
    EXPECT_FALSE(l.ShowResult);
    // Hiding the results through a change keeps the result points; SetShowResult(false) at the end
    // of the test is what resets them.
    EXPECT_EQ(l.ResultPoint1, QPoint(3, 4));
    l.SetShowResult(true);
    // Moving the end point leaves the flag on, unlike the start and edge type setters.
    l.SetEndPoint({ 40, 40 });
    EXPECT_TRUE(l.ShowResult);
    l.SetEdgeType(0);
    EXPECT_FALSE(l.ShowResult);
    l.SetShowResult(true);
    l.SetShowResult(false);
    EXPECT_EQ(l.ResultPoint1, QPoint());
}

// Saving over an existing file keeps sections that the new save does not write. LINECOUNT is
// therefore what bounds a load: after the second save it admits LINE_0 and LINE_1, while LINE_2
// still holds 102 from the first.
TEST(MeasureLineFiles, AShorterSaveLeavesStaleSectionsThatNoLoadReads)
{
    const QString path = testenv::root() + "/Data/MesureLine.mli";
    TMLineCtrl five(nullptr);
    for (int i = 0; i < 5; ++i)
        five.Add()->SetStartX(100 + i);
    ASSERT_TRUE(five.SaveToFile(path));
    TMLineCtrl two(nullptr);
    two.Add();
    two.Add();
    ASSERT_TRUE(two.SaveToFile(path));
    IniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("LINE_4"));
    EXPECT_EQ(ini.ReadString("LINE_2", "START_POINT_X", ""), "102");
    TMLineCtrl loaded(nullptr);
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Count(), 2);
}

// Offsets are parsed more loosely than other reals: reading stops at the exponent, so 1.5E-3 gives
// 1.5, not 0.0015.
TEST(MeasureLineFiles, OffsetsReadTheirLeadingNumbers)
{
    const QString path = ProcFile("[GENERAL]\r\nPROCCOUNT=2\r\n"
                                  "[PROCEDURE_0]\r\nOFFSET_NUM=2\r\nOFFSET_LINE0=2.000\r\nOFFSET_ST0=1.5E-3\r\n"
                                  "OFFSET_ED0=-0.250\r\nOFFSET_ST1=\r\n"
                                  "[PROCEDURE_1]\r\nOFFSET_NUM=12\r\nOFFSET_LINE11=3\r\nOFFSET_LINE9=9\r\n");
    TMProcedureCtrl procs(nullptr);
    procs.LoadFromFile(path);
    ASSERT_EQ(procs.Count(), 2);
    const TMProcedureData& p = *procs.GetItem(0);
    EXPECT_EQ(p.OffsetNum, 2);
    EXPECT_EQ(p.OffsetLine[0], 2);
    EXPECT_EQ(p.OffsetSt[0], 1.5);
    EXPECT_EQ(p.OffsetEd[0], -0.25);
    EXPECT_EQ(p.OffsetLine[1], 2147483647);
    EXPECT_EQ(p.OffsetSt[1], 0);
    EXPECT_EQ(p.MeasureType, 0); // missing in the file, whereas a new procedure has 3
    EXPECT_TRUE(p.Enable);
    // More entries than the arrays hold: the first ten are read.
    const TMProcedureData& q = *procs.GetItem(1);
    // OFFSET_NUM=12 is cut to 10, the array size, so code that loops up to OffsetNum stays within
    // the arrays.
    EXPECT_EQ(q.OffsetNum, 10);
    EXPECT_EQ(q.OffsetLine[9], 9);
    EXPECT_EQ(TMProcedureData().MeasureType, 3);
}

TEST(MeasureLineFiles, LinesTheFileDoesNotHoldAreDefaultsBesideTheOnesItDoes)
{
    // Ten thousand lines over a file of one section: a section that is not
    // there gives every key its default, even where another section spells
    // the same keys.
    TMLineCtrl lines(nullptr);
    lines.LoadFromFile(LineFile("[GENERAL]\r\nLINECOUNT=10000\r\n[LINE_7]\r\nSTART_POINT_X=42\r\nSEARCH_SIZE=9\r\n"));
    // 10000 is the highest count a load accepts; the next test shows 10001 refused.
    ASSERT_EQ(lines.Count(), 10000);
    EXPECT_EQ(lines.GetItem(7)->StartX, 42);
    EXPECT_EQ(lines.GetItem(7)->SearchSize, 9);
    // Checks both neighbours of the section that exists, plus the first and last line, to catch
    // values leaking from LINE_7.
    for (const int i : { 0, 6, 8, 9999 }) {
        EXPECT_EQ(lines.GetItem(i)->StartX, 1) << i;
        EXPECT_EQ(lines.GetItem(i)->SearchSize, 1) << i;
    }
}

TEST(MeasureLineFiles, CountsBeyondTenThousandAndBadRealsRefuseTheFile)
{
    TMLineCtrl lines(nullptr);
    try {
        lines.LoadFromFile(LineFile("[GENERAL]\r\nLINECOUNT=10001\r\n"));
        // Reached when the load does not throw; without it, a missing exception would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("LINECOUNT")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("MesureLine.mli")) << e.Message().toStdString();
    }
    // The count is checked before a line is added, so a refused count leaves the list empty.
    EXPECT_EQ(lines.Count(), 0);

    TMProcedureCtrl procs(nullptr);
    EXPECT_THROW(procs.LoadFromFile(ProcFile("[GENERAL]\r\nPROCCOUNT=99999\r\n")), EConvertError);
    EXPECT_EQ(procs.Count(), 0);
    // Loose parsing has a limit: the letter A after the 1 makes the offset an error, whereas the
    // exponent in 1.5E-3 is simply cut off.
    EXPECT_THROW(procs.LoadFromFile(ProcFile("[GENERAL]\r\nPROCCOUNT=1\r\n[PROCEDURE_0]\r\nOFFSET_NUM=1\r\n"
                                             "OFFSET_LINE0=1A\r\n")),
        EConvertError);

    // The lines read before a bad real stay.
    try {
        lines.LoadFromFile(LineFile("[GENERAL]\r\nLINECOUNT=3\r\n[LINE_1]\r\nFILTERFREQ=0.1.2\r\n"));
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("[LINE_1] FILTERFREQ")) << e.Message().toStdString();
    }
    // The count includes LINE_1, which was already in the list when its FILTERFREQ failed, but not
    // LINE_2. After an exception a caller can thus hold a partly filled list.
    EXPECT_EQ(lines.Count(), 2);
}

// A line or procedure file cut inside a line is refused by name before a
// line is made: the lines the cut took are never read as defaults.
TEST(MeasureLineFiles, AFileCutInsideALineIsRefusedByName)
{
    TMLineCtrl lines(nullptr);
    try {
        // The text stops at FILT without a line end, and that is the sixth line. LINECOUNT=2 is
        // intact, so without the check LINE_1 would load with default values and no error.
        lines.LoadFromFile(LineFile("[GENERAL]\r\nLINECOUNT=2\r\n[LINE_0]\r\nFILTERFREQ=0.1\r\n[LINE_1]\r\nFILT"));
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("MesureLine.mli is damaged: it ends inside line 6")) << e.Message().toStdString();
    }
    EXPECT_EQ(lines.Count(), 0);
    TMProcedureCtrl procs(nullptr);
    EXPECT_THROW(procs.LoadFromFile(ProcFile("[GENERAL]\r\nPROCCOUNT=1\r\n[PROCEDURE_0]\r\nOFFSET_N")), EConvertError);
    EXPECT_EQ(procs.Count(), 0);
}

TEST(MeasureLineFiles, LineProcedureAndParameterFilesRoundTripByteForByte)
{
    TMLineCtrl lines(nullptr);
    for (int i = 0; i < 4; ++i) {
        TMLineData* l = lines.Add();
        // Start points and lengths mix positive and negative values, so signs have to survive the
        // file.
        l->SetStartPoint({ -100 + 37 * i, 50 - 11 * i });
        l->SetLengthX(i % 2 ? -40 : 60);
        l->SetLengthY(3 * i - 4);
        l->SetEdgeType(static_cast<uint8_t>(i % 2));
        l->SetLockType(static_cast<uint8_t>(i % 3));
        l->SetEdgePosition(i);
        l->Enable = i != 2;
        l->RePosUse = i == 1;
        l->RePosOffsetX = 0.125 * i;
        l->Param.FilterFreq = 0.0875;
        l->Param.EdgeThreshold = 12.5;
        // Small enough that number formatting commonly switches to an exponent, so this real has
        // to survive that form too.
        l->Param.DownToUpWidth = 1e-5;
    }
    TMProcedureCtrl procs(nullptr);
    for (int i = 0; i < 3; ++i) {
        TMProcedureData* p = procs.AddProcedure(static_cast<uint8_t>(i * 2), { 0, 1, 2, 3, 0, 1, 2, 3 });
        p->ProcedureName = QStringLiteral("Width %1").arg(QChar('A' + i));
        p->CalibrationFile = "CalibrationTypeA";
        p->Component = static_cast<uint8_t>(i);
        // The procedures hold zero, one and two offsets, which covers the empty case as well.
        p->OffsetNum = i;
        for (int k = 0; k < i; ++k) {
            p->OffsetLine[static_cast<size_t>(k)] = k + 1;
            p->OffsetSt[static_cast<size_t>(k)] = 0.125 * (k + 1);
            p->OffsetEd[static_cast<size_t>(k)] = -1234.5678;
        }
    }
    const QString mli = testenv::root() + "/Data/R/MesureLine.mli";
    const QString mpi = testenv::root() + "/Data/R/MesureProcedure.mpi";
    ASSERT_TRUE(lines.SaveToFile(mli));
    ASSERT_TRUE(procs.SaveToFile(mpi));
    EXPECT_EQ(IniFile(mpi).ReadString("PROCEDURE_2", "OFFSET_LINE1", ""), "2.000");
    // Offsets are written with three decimals, so -1234.5678 is rounded on the first save. The
    // bytes still match later, because -1234.568 formats to itself. The start offsets are
    // multiples of 0.125 and lose nothing.
    EXPECT_EQ(IniFile(mpi).ReadString("PROCEDURE_2", "OFFSET_ED1", ""), "-1234.568");
    const QByteArray mliBytes = testenv::readFile(mli);
    const QByteArray mpiBytes = testenv::readFile(mpi);

    TMLineCtrl lines2(nullptr);
    lines2.LoadFromFile(mli);
    TMProcedureCtrl procs2(nullptr);
    procs2.LoadFromFile(mpi);
    ASSERT_EQ(lines2.Count(), 4);
    EXPECT_EQ(lines2.GetItem(1)->Param, lines.GetItem(1)->Param);
    EXPECT_EQ(lines2.GetItem(3)->GetEndPoint(), lines.GetItem(3)->GetEndPoint());
    EXPECT_EQ(procs2.GetItem(2)->OffsetSt[1], 0.25);
    EXPECT_EQ(procs2.GetItem(1)->ProcedureName, "Width B");
    // Saved again, to the same files and to fresh ones, the bytes are the same.
    ASSERT_TRUE(lines2.SaveToFile(mli));
    ASSERT_TRUE(procs2.SaveToFile(mpi));
    EXPECT_EQ(testenv::readFile(mli), mliBytes);
    EXPECT_EQ(testenv::readFile(mpi), mpiBytes);
    ASSERT_TRUE(lines2.SaveToFile(mli + "2"));
    ASSERT_TRUE(procs2.SaveToFile(mpi + "2"));
    EXPECT_EQ(testenv::readFile(mli + "2"), mliBytes);
    EXPECT_EQ(testenv::readFile(mpi + "2"), mpiBytes);

    // The default records: read (defaults for a missing file), saved, read, saved.
    TMLineCtrl params(nullptr);
    EXPECT_EQ(params.NormalParam.ProjHeight, 50);
    EXPECT_EQ(params.NormalParam.EdgePosition, 1);
    EXPECT_EQ(params.NormalParam.PixelSize, 0);
    params.VarianceParam.VarianceMode = 1;
    params.VarianceParam.FittingLevelLow = 22.5;
    ASSERT_TRUE(params.SaveParameters());
    const QByteArray paramBytes = testenv::readFile(TMLineCtrl::ParameterFileName());
    // No load call follows: the constructor itself reads the parameter file, so this object has to
    // be created after SaveParameters.
    TMLineCtrl params2(nullptr);
    EXPECT_EQ(params2.VarianceParam, params.VarianceParam);
    // A new line starts with the list's NormalParam, not with the changed VarianceParam.
    EXPECT_EQ(params2.Add()->Param, params.NormalParam);
    ASSERT_TRUE(params2.SaveParameters());
    EXPECT_EQ(testenv::readFile(TMLineCtrl::ParameterFileName()), paramBytes);
    EXPECT_EQ(IniFile(TMLineCtrl::ParameterFileName()).ReadSection("NORMAL_MODE").size(), 20);
}

TEST(MeasureLineFiles, TheDriftWindowKeepsThreeDefaultLinesInItsOwnFile)
{
    TMLineCtrl drift(nullptr);
    // True because the file does not exist yet: the three lines are made and written. The second
    // list finds them and returns false.
    EXPECT_TRUE(LoadDriftLineData(drift));
    EXPECT_EQ(drift.Count(), 3);
    EXPECT_TRUE(DriftLineDataFile().endsWith("Data/Program/Drift/DriftLineData.Ini"));
    EXPECT_TRUE(QFile::exists(DriftLineDataFile()));
    TMLineCtrl again(nullptr);
    EXPECT_FALSE(LoadDriftLineData(again));
    EXPECT_EQ(again.Count(), 3);
}

TEST(MeasureLineFiles, ProceduresClearAndDescribeTheirKinds)
{
    TMProcedureCtrl procs(nullptr);
    procs.Add();
    procs.AddProcedure(mkOffset, { 1, 2, 3, 4, 5, 6, 7, 8 });
    EXPECT_EQ(procs.GetItem(1)->Lines[7], 8);
    // Adding procedures does not select one; -1 means no selection.
    EXPECT_EQ(procs.ItemIndex, -1);
    procs.Clear();
    EXPECT_EQ(procs.Count(), 0);
    EXPECT_EQ(TMProcedureData::TypeShortName(mkPointToLine), "D(P-L)");
    EXPECT_EQ(TMProcedureData::TypeCaption(mkAngle), "Angle      (Line And Line) ");
    // The slots are indexes into a procedure's Lines. A point to point measurement can be offset
    // at its first four, an offset procedure at none.
    EXPECT_EQ(TMProcedureData::OffsetSlots(mkPointToPoint), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_TRUE(TMProcedureData::OffsetSlots(mkOffset).empty());
}

TEST(MeasureLineFiles, DefaultLinesThatCannotBeWrittenAreNotReportedAsMade)
{
    const QString path = LineFile("");
    TMLineCtrl lines(nullptr);
    {
        // The limit lasts as long as this object, and 16 bytes are too few for three lines.
        const testenv::FileSizeLimit full(16);
        EXPECT_FALSE(lines.LoadFromFileWithDefault(path, 3));
    }
    // The three default lines stay usable in memory although the call returned false. False alone
    // therefore does not tell a failed write from lines already found in the file.
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(testenv::readFile(path), QByteArray());
}

namespace
{

// A save of `count` lines whose start points tell the save they belong to.
void SaveLines(const QString& path, int save, int count)
{
    TMLineCtrl lines(nullptr);
    for (int i = 0; i < count; ++i)
        lines.Add()->SetStartX(save * 100 + i);
    ASSERT_TRUE(lines.SaveToFile(path));
}

void ExpectLinesOf(const QString& path, int save, int count, int kill)
{
    TMLineCtrl loaded(nullptr);
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Count(), count) << "kill " << kill;
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(loaded.GetItem(i)->StartX, save * 100 + i) << "kill " << kill << " line " << i;
}

} // namespace

TEST(MeasureLineFiles, ALineSaveKilledAtAnyStepLeavesTheLastCompletedSaveWhole)
{
    const QString path = testenv::root() + "/Data/R/MesureLine.mli";
    // Gives 1 to 5 lines depending on the save number, so a mix of two saves tends to show in the
    // count as well.
    const auto countOf = [](int save) { return 1 + save % 5; };
    SaveLines(path, 1, countOf(1));
    // Number of the last save that completed, which is the one the file must hold after each kill.
    int saved = 1;
    // A save counts as one written file. It uses 4 lines where countOf(2) would give 3, hence the
    // special case for save 2 in the loop.
    EXPECT_EQ(testenv::FilesWrittenBy([&] { SaveLines(path, 2, 4); }), 1);
    saved = 2;
    constexpr AtomicWriteStep kSteps[]
        = { AtomicWriteStep::Created, AtomicWriteStep::Written, AtomicWriteStep::Flushed, AtomicWriteStep::Closed };
    // Indexes into kSteps, ordered so that each of the 16 pairs of successive steps occurs once,
    // including a step followed by itself. What one kill leaves behind is thus met by a kill at
    // every step. Reordering or shortening the list loses pairs.
    constexpr int kOrder[] = { 0, 0, 1, 0, 2, 0, 3, 1, 1, 2, 1, 3, 2, 2, 3, 3, 0 };
    int kill = 0;
    for (int k : kOrder) {
        // Killed saves are numbered 10 to 26 and completed ones from 51 up, so their start points
        // cannot be confused.
        ASSERT_TRUE(testenv::SaveKilledAt(kSteps[k], [&] { SaveLines(path, 10 + kill, countOf(10 + kill)); })) << kill;
        // Even a kill after the new data is closed must leave the old content, as the new file has
        // not yet taken its place.
        ExpectLinesOf(path, saved, saved == 2 ? 4 : countOf(saved), kill);
        // After kills 1, 4, 7 and so on a save runs to its end, which shows that leftovers do not
        // block it and gives later kills a new content to preserve.
        if (kill % 3 == 1) {
            saved = 50 + kill;
            SaveLines(path, saved, countOf(saved));
        }
        ++kill;
    }
}

TEST(MeasureLineFiles, LineAndProcedureSavesOnAFullDiskLeaveTheOldFiles)
{
    const QString lines = testenv::root() + "/Data/R/MesureLine.mli";
    const QString procs = testenv::root() + "/Data/R/MesureProcedure.mpi";
    SaveLines(lines, 1, 2);
    TMProcedureCtrl two(nullptr);
    two.Add();
    two.Add();
    ASSERT_TRUE(two.SaveToFile(procs));
    const QByteArray linesBefore = testenv::readFile(lines);
    const QByteArray procsBefore = testenv::readFile(procs);
    TMLineCtrl many(nullptr);
    TMProcedureCtrl more(nullptr);
    // Forty records against two make the new files far larger than the old ones.
    for (int i = 0; i < 40; ++i) {
        many.Add()->SetStartX(i);
        more.Add();
    }
    {
        // The limit sits 64 bytes above the larger old file, so the old contents would fit but the
        // forty records do not.
        testenv::FileSizeLimit full(std::max(linesBefore.size(), procsBefore.size()) + 64);
        EXPECT_FALSE(many.SaveToFile(lines));
        EXPECT_FALSE(more.SaveToFile(procs));
    }
    EXPECT_EQ(testenv::readFile(lines), linesBefore);
    EXPECT_EQ(testenv::readFile(procs), procsBefore);
    // With the limit gone the same list saves normally, so the failed attempt has left nothing
    // that blocks a retry.
    EXPECT_EQ(testenv::FilesWrittenBy([&] { EXPECT_TRUE(more.SaveToFile(procs)); }), 1);
}
