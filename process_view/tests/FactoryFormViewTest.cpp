/*
 * Tests the process view form itself: its defaults, drift arithmetic, adding and deleting of
 * areas, the scan starts it derives from an area, its time and dose inputs, and the controls it
 * offers. The fixture creates the view on top of the screen manager and the tests call its methods
 * directly. Scan tests lend a local scan control to both screens, describe an area in pixels, ask
 * the view for its scan data and read the recorded start call. Many collaborators are global
 * pointers, so a test that installs a local object has to take it out again.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QAction>
#include <QGroupBox>
#include <QImage>

#include "columns/sem/SEMOpTableForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "foundation/controls/RZNEdit.h"
#include "screens/ImageInfo.h"
#include "screens/ProcBitmap.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "processing/FormBvect.h"
#include "processing/ProgramPropertyDlg.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace factoryformviewtest
{

class FactoryViewTest : public ScreenManagerTest
{
protected:
    // The system information exists before the base set-up and is deleted after the base teardown,
    // so it outlives whatever the base creates. The folder of the bitmap scan file is made here
    // because the bitmap test expects the view to write into it.
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        QDir().mkpath(QFileInfo(TFactoryForm::BmpScanDataFile()).absolutePath());
        CreateForm(FactoryForm);
    }
    void TearDown() override
    {
        // Objects local to a test body are already destroyed when this runs. The dialog hook and
        // both scan control pointers are therefore cleared before the view is deleted, so that
        // nothing reaches a dead scan control. Deleting a null view is harmless for tests that end
        // without one.
        testenv::dialogs().onModal = nullptr;
        sm().Screen1->ScanCtrl = nullptr;
        sm().Screen0->ScanCtrl = nullptr;
        delete FactoryForm;
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static TFactoryForm& view() { return *FactoryForm; }
    static int areas() { return view().ProcArea->KYRProc()->Count(); }
    // Each notice of a clamped drift is one line of the memo, so this count tells how often the
    // operator was told.
    static int overLines()
    {
        return static_cast<int>(view().Memo_DriftInfo->Lines().count(QStringLiteral("Drift Range Over")));
    }
    // The 16-bit scan board: 64 DAC units a pixel from 7168, centre 32768.
    // The 16-bit board's control as the view's screen control.
    void useSixteenBitBoard(TAxScanForm& scan)
    {
        useSixteenBitBoard();
        scan.DAC16bit = true;
        // The screens borrow the caller's object and do not own it; TearDown takes the pointers
        // out again.
        sm().Screen1->ScanCtrl = &scan;
        sm().Screen0->ScanCtrl = &scan;
    }
    void useSixteenBitBoard()
    {
        // The real frame grabber: the scans go to the scan control.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        sm().DacStepX = sm().DacStepY = 64;
        sm().DacSizeMiddle = 7168;
        sm().DacCentreX = sm().DacCentreY = 32768;
    }
    // An area of the control at (left, top) whose record lies where its pixels are.
    static TKYRProcData& pixelArea(int left, int top, int right, int bottom)
    {
        // The edges are inclusive: 100 to 199 is 100 pixels. The record is measured from the
        // centre pixel (400, 400) with Y pointing up, so pixel (100, 100) lies at -300 and +300
        // pitches. Without image information the pitch is 0 and the record falls on the centre.
        TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
        a.Left = left;
        a.Top = top;
        a.Right = right;
        a.Bottom = bottom;
        const TImageInfo* info = ProcessViewImageInfo();
        const double pitch = info ? info->GetDispPitch() : 0.0;
        a.Param.Left = (left - 400) * pitch;
        a.Param.Top = (400 - top) * pitch;
        return a;
    }
    // The operator picks a file in the next open dialog.
    static void pickFile(const QString& path)
    {
        // The path is captured by value because the hook runs after this function has returned. A
        // dialog that is not a file dialog is cancelled, and the casts give both returns the same
        // type, as the lambda's deduced result requires.
        testenv::dialogs().onModal = [path](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            if (!fd)
                return static_cast<int>(mrCancel);
            fd->selectFile(path);
            return static_cast<int>(mrOk);
        };
    }
};

} // namespace factoryformviewtest

using factoryformviewtest::FactoryViewTest;

TEST_F(FactoryViewTest, TheViewStartsWithItsFieldDefaults)
{
    EXPECT_EQ(view().windowTitle(), QStringLiteral("Process View"));
    EXPECT_DOUBLE_EQ(view().FProgSizeA, -1.0);
    EXPECT_DOUBLE_EQ(view().FProgSizeB, -1.0);
    EXPECT_EQ(view().FStageOwnerKey, -1);
    // Areas are numbered from 0 in the list, so -1 cannot be confused with the first one.
    EXPECT_EQ(view().FCurAreaIndex, -1);
    EXPECT_EQ(view().FProcState, 0);
    EXPECT_EQ(view().FStartMode, 0);
    EXPECT_EQ(view().FAbortCode, 0);
    EXPECT_EQ(view().FMonitoringInterval, 30);
    EXPECT_EQ(view().RdGroup_RectBitmap->Items(), (QStringList { "Rect", "BMP", "Vector", "3D" }));
    EXPECT_EQ(view().RdGroup_RectBitmap->ItemIndex(), 0);
    EXPECT_EQ(view().RdGroup_RectBitmap->Columns(), 2);
    EXPECT_EQ(view().SpinEdit_ProcessID->MaxValue(), 0);
    EXPECT_FALSE(view().SpinEdit_ProcessID->isEnabled());
    EXPECT_EQ(view().Label_TotalData->Caption(), QStringLiteral("Total:  0"));
}

TEST_F(FactoryViewTest, TheProgramTypesOfferMicroProbeOnlyWithItsOption)
{
    const QStringList base { "Section", "Normal", "TEM", "Rad & Idu" };
    EXPECT_EQ(TFactoryForm::ProgramTypes(false), base);
    EXPECT_EQ(TFactoryForm::ProgramTypes(true), base + QStringList { "MPS" });
    EXPECT_EQ(view().FProgramTypeList, base);
}

TEST_F(FactoryViewTest, ADriftBeyondTheRangeIsClampedAndToldOnce)
{
    const double f = view().DriftFovFactor();
    // A factor of zero would make both clamped values zero and let the comparisons below pass
    // without testing anything.
    ASSERT_GT(f, 0.0);
    view().SetDriftDotX(200);
    EXPECT_DOUBLE_EQ(view().FDriftX, 110 * f);
    EXPECT_EQ(overLines(), 1);
    view().SetDriftDotX(-200);
    EXPECT_DOUBLE_EQ(view().FDriftX, -110 * f);
    // 50 + 30 = 80 stays inside the limit of 110 and adds no notice. The next 100 would give 180,
    // which is clamped and brings the third line after those for 200 and -200.
    view().SetDriftDotY(50);
    view().AddDriftDotY(30);
    EXPECT_NEAR(view().GetDriftDotY(), 80.0, 1e-9);
    view().AddDriftDotY(100);
    EXPECT_NEAR(view().GetDriftDotY(), 110.0, 1e-9);
    EXPECT_EQ(overLines(), 3);
}

TEST_F(FactoryViewTest, TheDriftInDacUnitsStaysWithinTheRangeTheDummyReadsLeave)
{
    useSixteenBitBoard();
    // The limit of 110 dots is 110 x 64 = 7040 DAC units. Three dummy reads take 3 x 64 = 192 from
    // the negative X side, leaving -6848; the other three limits keep the full 7040.
    sm().GetFibScanCtrl()->FastDummyRead = 3;
    for (double dots : { -1000.0, -110.0, 0.0, 110.0, 1000.0 }) {
        view().SetDriftDotX(dots);
        view().SetDriftDotY(dots);
        EXPECT_GE(view().GetDriftDacX(), -6848) << dots;
        EXPECT_LE(view().GetDriftDacX(), 7040) << dots;
        EXPECT_GE(view().GetDriftDacY(), -7040) << dots;
        EXPECT_LE(view().GetDriftDacY(), 7040) << dots;
    }
    view().SetDriftDotX(-110);
    EXPECT_EQ(view().GetDriftDacX(), -6848);
    view().SetDriftDotY(-110);
    EXPECT_EQ(view().GetDriftDacY(), -7040);
}

TEST_F(FactoryViewTest, DriftTotalsAddTheOffsetsSinceTheLastResetOrStart)
{
    view().SetDriftDotX(10);
    // The reset makes the present 10 dots the base, so moving to 30 counts as 20. Starting again
    // at 30 makes that the new base, and the move to 35 adds 5 to the total, giving 25.
    view().ResetDriftTotal();
    view().SetDriftDotX(30);
    view().StopDriftTotal();
    EXPECT_NEAR(view().GetDriftTotalX(), 20 * view().DriftFovFactor(), 1e-12);
    view().StartDriftTotal();
    view().SetDriftDotX(35);
    view().StopDriftTotal();
    EXPECT_NEAR(view().GetDriftTotalX(), 25 * view().DriftFovFactor(), 1e-12);
}

TEST_F(FactoryViewTest, TheEtchButtonAddsOneNewAreaAndItsReleaseAddsNone)
{
    // The handler is called directly, so the button state it works from has to be set first. Down
    // adds an area and up withdraws it.
    view().SPB_ETCH->setDown(true);
    view().SPB_ETCHClick(view().SPB_ETCH);
    ASSERT_EQ(areas(), 1);
    EXPECT_EQ(view().ProcArea->KYRProc()->GetItem(0)->Status(), procstatus::New);
    EXPECT_TRUE(view().ProcArea->NewAreaMode);
    EXPECT_TRUE(view().SPB_EditOnOff->Down());
    EXPECT_EQ(view().Label_TotalData->Caption(), QStringLiteral("Total:  1"));
    // Released before the area was drawn: the undrawn area goes and none comes.
    view().SPB_ETCH->setDown(false);
    view().SPB_ETCHClick(view().SPB_ETCH);
    EXPECT_EQ(areas(), 0);
    EXPECT_FALSE(view().ProcArea->NewAreaMode);
    EXPECT_FALSE(view().SpinEdit_ProcessID->isEnabled());
}

TEST_F(FactoryViewTest, AThreeDStackAddsTheSlicesThatExistAsOneGroupInIndexOrder)
{
    const QString dir = QDir(testenv::root()).filePath(QStringLiteral("stack"));
    QDir().mkpath(dir);
    QImage slice(8, 8, QImage::Format_RGB32);
    slice.fill(Qt::black);
    for (const char* name : { "cut-01-12.bmp", "cut-02-12.bmp", "cut-05-12.bmp", "cut-12-12.bmp" })
        ASSERT_TRUE(slice.save(QDir(dir).filePath(QLatin1String(name))));
    view().RdGroup_RectBitmap->setItemIndex(view().F3DItemIndex);
    // Slice 03 is not on disk. The picked name supplies just the stem, the numbering and the count
    // of 12, and the names built from it are then tried one by one, which is why gaps in the stack
    // do no harm.
    pickFile(QDir(dir).filePath(QStringLiteral("cut-03-12.bmp")));
    view().SPB_ETCH->setDown(true);
    view().SPB_ETCHClick(view().SPB_ETCH);
    ASSERT_EQ(areas(), 4);
    QStringList files;
    for (int i = 0; i < areas(); ++i) {
        const TKYRProcData& a = *view().ProcArea->KYRProc()->GetItem(i);
        files << QFileInfo(a.Param.BitmapFile).fileName();
        EXPECT_EQ(a.GroupId, 1);
        EXPECT_EQ(a.Param.Style, procstyle::Bitmap);
    }
    EXPECT_EQ(files, (QStringList { "cut-01-12.bmp", "cut-02-12.bmp", "cut-05-12.bmp", "cut-12-12.bmp" }));
    // A stack is complete once its files are found, with nothing left to draw, so the button comes
    // up by itself.
    EXPECT_FALSE(view().SPB_ETCH->Down());
}

TEST_F(FactoryViewTest, SliceNamesFollowTheCountsDigitsAndProbeAtMost999)
{
    // The width of the number comes from the count, not from the picked index: a count of 5 gives
    // one digit and a count of 5000 gives four. Position 4 of the list is slice 5, as slices count
    // from 1.
    EXPECT_EQ(TFactoryForm::SliceFileNames(QStringLiteral("/d/a-3-5.bmp"))->at(4), QStringLiteral("/d/a-5-5.bmp"));
    const QStringList many = *TFactoryForm::SliceFileNames(QStringLiteral("/d/a-0007-5000.bmp"));
    EXPECT_EQ(many.size(), 999);
    EXPECT_EQ(many.front(), QStringLiteral("/d/a-0001-5000.bmp"));
    // A count that is not a number yields no list at all, which callers must tell apart from a
    // list of names.
    EXPECT_FALSE(TFactoryForm::SliceFileNames(QStringLiteral("/d/a-3-x.bmp")).has_value());
}

TEST_F(FactoryViewTest, TheViewHandsItsAreaNumberKindChoiceAndScaleToTheConverter)
{
    EXPECT_EQ(ProcessViewProcessID(), view().SpinEdit_ProcessID);
    EXPECT_EQ(ProcessViewRectBitmap(), view().RdGroup_RectBitmap);
    const std::optional<double> dac = ProcessViewUmToDacX(2.0);
    ASSERT_TRUE(dac.has_value());
    // The factor is micrometres per dot, so 2.0 divided by it gives dots, and the DAC step turns
    // dots into DAC units. The next check runs the same value backwards.
    EXPECT_NEAR(*dac, 2.0 * sm().DacStepX / view().DriftFovFactor(), 1e-9);
    EXPECT_NEAR(view().DacToUmX(*dac), 2.0, 1e-12);

    // The converter's raster/vector choice renames the view's bitmap item.
    CreateForm(Bmp2Vec);
    Bmp2Vec->RGrasterVector->setItemIndex(1);
    Bmp2Vec->RGrasterVectorClick(Bmp2Vec->RGrasterVector);
    EXPECT_EQ(view().RdGroup_RectBitmap->Items().at(1), QStringLiteral("BMPVec"));
    // Its blanking distance in dots comes from the view's micrometres-to-DAC scale.
    Bmp2Vec->ReBlkDist->setValue(1.0);
    Bmp2Vec->SetScaleFromShrink(1);
    // Adding 0.5 before cutting off the fraction rounds a positive distance to the nearest dot:
    // 2.6 becomes 3 and 2.4 becomes 2.
    EXPECT_EQ(Bmp2Vec->IeBlkDist->Value(), static_cast<int>(std::trunc(view().UmToDacX(1.0) / 64 + 0.5)));
    delete Bmp2Vec;
    Bmp2Vec = nullptr;
    // With the view gone, its accessors must answer with null or an empty optional instead of a
    // stale widget. The pointer is cleared by hand because the accessors and TearDown still look
    // at it.
    delete FactoryForm;
    FactoryForm = nullptr;
    EXPECT_EQ(ProcessViewProcessID(), nullptr);
    EXPECT_FALSE(ProcessViewUmToDacX(1.0).has_value());
}

// An etch of 100 x 50 pixels at 0.5 us on the 16-bit board, 32 scans due.
TEST_F(FactoryViewTest, AFastAreaStartsAtItsDacWindowWithTheExtraPointsAndEndsAfterItsScans)
{
    TAxScanForm scan;
    useSixteenBitBoard(scan);
    sm().TimeSharingEnabled = false; // the ion beam alone on the board
    TScanCtrl& ion = *sm().GetFibScanCtrl();
    ion.FpSWait = 100;
    ion.FpFWait = 1;
    TKYRProcData& a = pixelArea(100, 100, 199, 149);
    a.Param.Dwell = 0.5;
    a.Param.FinishLine = 0;
    a.SetTotalCount(32);
    view().SetDriftDotX(0);
    view().MakeAreaScanData(0);
    ASSERT_STREQ(scan.LastProcessStart.name, "StartFastScan");
    // The order of the arguments is the contract with the scan control: start X and Y in DAC units
    // at 1 and 2, points a line at 3, lines at 4 and the scan count to reach at 6. Pixel 100
    // starts at 7168 + 100 x 64 = 13568.
    const std::vector<int>& args = scan.LastProcessStart.args;
    EXPECT_EQ(args[0], -1);
    EXPECT_EQ(args[1], a.ScanLeft + view().GetDriftDacX());
    EXPECT_EQ(a.ScanLeft, 13568);
    EXPECT_EQ(args[2], 13568 + view().GetDriftDacY());
    EXPECT_EQ(args[3], 100 + ion.ExtraDot0500);
    EXPECT_EQ(args[4], 50);
    EXPECT_EQ(args[5], 0);
    EXPECT_EQ(args[6], 32);
    EXPECT_EQ(scan.AddScanS_wait, 100);
    EXPECT_EQ(scan.AddScanF_wait, 1);
    const int64_t start = testenv::clock().tickCount();
    // The simulated clock moves just when it is advanced here. The limit of 1000 ticks turns a
    // scan that does not end into a failed check instead of an endless loop.
    while (scan.IsScanning() != 0 && testenv::clock().tickCount() - start < 1000)
        testenv::clock().advance(1);
    EXPECT_EQ(scan.FrameCount(), 32);
    // The tolerance is one percent of the expected time.
    EXPECT_NEAR(static_cast<double>(testenv::clock().tickCount() - start), 95.3, 0.953);
}

TEST_F(FactoryViewTest, RasterStartsFollowTheDwellDirectionAndShape)
{
    TAxScanForm scan;
    useSixteenBitBoard(scan);
    const TScanCtrl& ion = *sm().GetFibScanCtrl();
    TKYRProcData& a = pixelArea(10, 10, 19, 19);
    a.SetTotalCount(1);
    struct Case {
        double dwell;
        const char* start;
        int extra;
    };
    // The extra points of a line depend on the dwell. The boundary at 0.45 belongs to the longer
    // setting: 0.45 takes ExtraDot0500 and 0.449 already takes ExtraDot0375, though both use the
    // fast scan.
    const Case cases[] = {
        { 1.0, "StartAddScan", ion.ExtraDot1000 },
        { 0.45, "StartFastScan", ion.ExtraDot0500 },
        { 0.449, "StartFastScan", ion.ExtraDot0375 },
    };
    for (const Case& c : cases) {
        a.Param.Dwell = c.dwell;
        view().MakeAreaScanData(0);
        EXPECT_STREQ(scan.LastProcessStart.name, c.start) << c.dwell;
        EXPECT_EQ(scan.LastProcessStart.args[3], 10 + c.extra) << c.dwell;
    }
    // Bottom to top starts at the top line's DAC Y + IncY x H - 1 and steps up.
    a.Param.Dwell = 1.0;
    a.Param.ScanDirec = 2;
    view().MakeAreaScanData(0);
    EXPECT_EQ(scan.LastProcessStart.args[2], a.ScanTop + 64 * 10 - 1);
    EXPECT_EQ(scan.LastProcessStart.args[8], -64);
}

TEST_F(FactoryViewTest, LineAccumulationScansEachLineOfAPlainEtchAtAShareOfTheDwell)
{
    TAxScanForm scan;
    useSixteenBitBoard(scan);
    TKYRPropertyDlg_ProcessData dialog;
    // The view reads the line accumulation setting through this global pointer. It is set back to
    // null at the end of the test, before the dialog on the stack is destroyed.
    KYRPropertyDlg_ProcessData = &dialog;
    dialog.CheckBox_LineAccum->setChecked(true);
    dialog.SpinEdit_LineAccum->setValue(4);
    TKYRProcData& a = pixelArea(10, 10, 19, 19);
    a.SetTotalCount(1);
    a.Param.Dwell = 8.0;
    struct Case {
        uint8_t kind;
        uint8_t method;
        const char* start;
    };
    const Case cases[] = {
        { pkEtch, 0, "StartLineAccumScan" },
        { pkEtch, 1, "StartAddScan" }, // a slicing cut keeps its whole dwell
        { pkDepo, 0, "StartAddScan" },
    };
    for (const Case& c : cases) {
        a.Param.Kind = c.kind;
        a.Param.ScanMethod = c.method;
        view().MakeAreaScanData(0);
        EXPECT_STREQ(scan.LastProcessStart.name, c.start) << int(c.kind) << " " << int(c.method);
    }
    a.Param.Kind = pkEtch;
    a.Param.ScanMethod = 0;
    view().MakeAreaScanData(0);
    // The size is asserted before indexing, since this start has more arguments than the checks
    // above needed. The last one, at 18, is the number of passes over each line.
    ASSERT_EQ(scan.LastProcessStart.args.size(), 19u);
    EXPECT_EQ(scan.LastProcessStart.args[18], 4);
    int32_t range = 0;
    int32_t count = 0;
    (void)TScanCtrl::DwellToScanCode(2.0, range, count);
    EXPECT_EQ(scan.LastProcessStart.args[9], range); // the code of 8 us / 4
    // The count of 4 is still in the spin box, so this shows that the tick alone decides.
    dialog.CheckBox_LineAccum->setChecked(false);
    view().MakeAreaScanData(0);
    EXPECT_STREQ(scan.LastProcessStart.name, "StartAddScan");
    KYRPropertyDlg_ProcessData = nullptr;
}

TEST_F(FactoryViewTest, ABitmapAreaIsHandedOverInWholeWordsAndAVectorFileOnlyOnce)
{
    TAxScanForm scan;
    useSixteenBitBoard(scan);
    const QString picture = QDir(testenv::root()).filePath(QStringLiteral("p33.bmp"));
    // A width of 33 is not a multiple of the word size, so the row is padded and handed over as 64
    // points. A width that already fitted would not show the padding.
    QImage src(33, 4, QImage::Format_RGB32);
    src.fill(Qt::black);
    ASSERT_TRUE(src.save(picture));
    TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
    a.AreaStyle = procstyle::Bitmap;
    a.Pattern = std::make_unique<TProcBitmap>();
    a.Pattern->LoadFromFile(picture);
    a.Pattern->SetZoom(1);
    // The area spans 33 by 4 pixels, edges included, which matches the picture at zoom 1.
    a.Left = a.Top = 10;
    a.Right = 42;
    a.Bottom = 13;
    a.SetTotalCount(2);
    view().MakeAreaScanData(0);
    ASSERT_STREQ(scan.LastProcessStart.name, "StartBitmapScan");
    EXPECT_EQ(scan.LastProcessStart.args[2], 64);
    EXPECT_EQ(scan.LastProcessFile, TFactoryForm::BmpScanDataFile());
    EXPECT_TRUE(QFile::exists(TFactoryForm::BmpScanDataFile()));

    // An unwritable bitmap stops the run with code 3, silently in automatic mode.
    QFile::remove(TFactoryForm::BmpScanDataFile());
    QDir().mkpath(TFactoryForm::BmpScanDataFile()); // a folder in the file's place
    view().FStartMode = 2;
    testenv::dialogs().clear();
    view().MakeAreaScanData(0);
    EXPECT_EQ(view().FAbortCode, 3);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // Start mode 0 is the attended case: the same failure now also tells the operator.
    view().FStartMode = 0;
    view().MakeAreaScanData(0);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Proccessing STOP!! Can not Make Bitmap Data." });
}

TEST_F(FactoryViewTest, SteppedAreasResumeInTheirStepAndEndStepsAtTheirTargets)
{
    TAxScanForm scan;
    useSixteenBitBoard(scan);
    TKYRProcData& a = pixelArea(10, 10, 49, 29);
    // The kind is set through SetKind and in the parameter record as well, so the two agree.
    a.SetKind(pkSlope);
    a.Param.Kind = pkSlope;
    a.Param.ScanMethod = 1;
    a.Param.StepCount = 4;
    a.Param.Dwell = 1.0;
    a.SetTotalCount(100);
    // A slope slicing cut of 100 scans in 4 steps: the targets of the triangle.
    std::vector<int> targets;
    for (int k = 1; k <= 4; ++k) {
        // The counters are set again for each step so that every target is worked out from the
        // same state, not from what the previous call left.
        view().ScanCount = 0;
        int32_t step = k;
        view().StepTotal = 4;
        view().ScanTarget = 100;
        view().MakeSlopeScanData(step, 0);
        targets.push_back(view().StepTarget);
    }
    // The steps take shares of 1, 2, 3 and 4 tenths. Summed over 100 scans that is 10, 30, 60 and
    // 100, and each target is one more than its sum.
    EXPECT_EQ(targets, (std::vector<int> { 11, 31, 61, 101 }));
    // An etch slicing cut stopped at 50 of 100 goes on in step 3 of 4.
    a.SetKind(pkEtch);
    a.Param.Kind = pkEtch;
    // Four equal steps of 100 scans are 25 each. With 50 done two steps are complete, so the
    // passed step changes from 0 to 3 and its end target is 3 x 25 = 75.
    a.SetDoneCount(50);
    int32_t step = 0;
    view().MakeStepScanData(step, 0);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(view().StepTotal, 4);
    EXPECT_EQ(view().Label_SliceCount->Caption(), QStringLiteral("  3/  4"));
    ASSERT_STREQ(scan.LastProcessStart.name, "StartAddScan");
    EXPECT_EQ(scan.LastProcessStart.args[6], 75);
}

TEST_F(FactoryViewTest, TheViewsThicknessControlAloneStopsASlicedAreaAtTheForecast)
{
    CreateForm(FormThicknessAnalizer);
    CreateForm(FormMSEMImage);
    // Deleting the windows in a destructor also covers the early return of a failed ASSERT.
    struct Free {
        ~Free()
        {
            delete FormMSEMImage;
            delete FormThicknessAnalizer;
        }
    } freeWindows;
    TAxScanForm scan;
    useSixteenBitBoard(scan);
    TKYRProcData& a = pixelArea(10, 10, 49, 29);
    a.SetKind(pkEtch);
    a.Param.Kind = pkEtch;
    a.Param.ScanMethod = 1;
    a.Param.StepCount = 4;
    a.Param.FinishLine = 0;
    a.Param.Dwell = 1.0;
    // The area's own thickness monitoring is off, so a stop can only come from the view's check
    // box.
    a.Param.ThickMonit = false;
    a.SetTotalCount(100);
    view().CheckBoxThicknessCtrl->setChecked(true);
    view().ScanTarget = 100;
    view().StepTotal = 4;
    // The forecast says the wall is reached within this slice: the slice
    // is cut short and the stop armed.
    FormThicknessAnalizer->ProcessEnd = true;
    FormThicknessAnalizer->ForecastSliceCount = 0.4;
    // 30 scans lie inside the second step, which runs from 25 to 50. This slice still starts,
    // because the stop is armed first and takes effect at the next step.
    view().ScanCount = 30;
    int32_t step = 2;
    view().MakeStepScanData(step, 0);
    ASSERT_STREQ(scan.LastProcessStart.name, "StartAddScan");
    EXPECT_TRUE(view().FThicknessStopArmed);
    // The slice's feed reached the slice imaging, in pixels of the image,
    // and moves its Y position.
    const double feed = FormMSEMImage->SliceFeed;
    EXPECT_GT(feed, 0.0);
    EXPECT_LE(feed, 40.0);
    EXPECT_NE(FormMSEMImage->CalcYShift(0.0, 0.01), 0.0);
    // The next step ends the area without a start.
    scan.LastProcessStart = {};
    view().ScanCount = 50;
    step = 3;
    view().MakeStepScanData(step, 0);
    // The target is pulled down from 100 to the 50 scans already done, which is how the area
    // counts as finished.
    EXPECT_EQ(view().ScanTarget, 50);
    EXPECT_TRUE(scan.LastProcessStart.args.empty());
    EXPECT_DOUBLE_EQ(FormMSEMImage->SliceFeed, feed) << "no start, no feed";
}

TEST_F(FactoryViewTest, ProcessingLocksTheOperationPanelsAndTheAreas)
{
    view().LockOperation();
    // A Qt widget also reports itself disabled when a parent is. The check on Panel_StartBase
    // below therefore shows as well that it lies outside the locked panels.
    for (QWidget* w : std::initializer_list<QWidget*> { Form_KyrMain->Panel_AppSelect, view().Panel_ProgramFileBase,
             view().Panel_EtchDepoBase, view().Panel_Review, view().Panel_GasGunBase, view().Panel_ProcStatus,
             view().ProcArea })
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(view().Panel_StartBase->isEnabled());
    view().UnlockOperation();
    EXPECT_TRUE(Form_KyrMain->Panel_AppSelect->isEnabled());
    EXPECT_TRUE(view().ProcArea->isEnabled());
}

TEST_F(FactoryViewTest, DeleteAllWhileTheProgramPropertiesAreOpenDeletesNothing)
{
    // Three areas 20 pixels wide with gaps of 10, starting at 10, 40 and 70.
    for (int i = 0; i < 3; ++i)
        pixelArea(10 + 30 * i, 10, 30 + 30 * i, 30);
    CreateForm(KYRPropertyDlg_ProgProperty);
    KYRPropertyDlg_ProgProperty->show();
    testenv::dialogs().clear();
    view().MI_AllDeleteProcessDataClick(nullptr);
    EXPECT_EQ(areas(), 3);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Can not Delete Process Data" });
    // Hiding is enough to lift the block; the dialog object still exists when the deletion is
    // tried again.
    KYRPropertyDlg_ProgProperty->hide();
    // The auto bitmap generator runs for the areas being deleted: it stops.
    TFormSkeletonProcManager generator;
    // The local generator is installed for the one call that needs it and taken out straight
    // afterwards. Its buttons can still be read, as the object itself lives on.
    FormSkeletonProcManager = &generator;
    generator.KyrBtnMakeSkeletonProcPattern->setDown(true);
    generator.KyrBtnIntervalExecSwitch->setDown(true);
    view().MI_AllDeleteProcessDataClick(nullptr);
    FormSkeletonProcManager = nullptr;
    EXPECT_EQ(areas(), 0);
    EXPECT_EQ(view().Label_TotalData->Caption(), QStringLiteral("Total:  0"));
    EXPECT_FALSE(view().SpinEdit_ProcessID->isEnabled());
    EXPECT_FALSE(generator.KyrBtnMakeSkeletonProcPattern->Down());
    EXPECT_FALSE(generator.KyrBtnIntervalExecSwitch->Down());
    delete KYRPropertyDlg_ProgProperty;
    KYRPropertyDlg_ProgProperty = nullptr;
}

// The monitor review's image time: x1/x4/x16 of 160 ms below 1 us a point,
// else the speed's dwell a point of a million; with frame accumulation each
// frame at 0.1 us and 20 ms more.
TEST_F(FactoryViewTest, AMonitoringImageLastsWhatTheMonitorReviewsScanTakes)
{
    CreateForm(FormMSEMImage);
    // A reference, not a copy, so the values set in the loop are the ones the view reads.
    TSliceImagingParam& r = FormMSEMImage->Param;
    TScanCtrl& sem = *sm().GetEbScanCtrl();
    struct Case {
        uint8_t density;
        bool accumulate;
        double speedDwell;
        int32_t frames;
        double expected;
    };
    // Times are in microseconds. Density 1 at a short dwell gives 4 x 160000 = 640000, and density
    // 2 at 2.0 gives 2.0 x 1000000 x 16 = 32000000. Density 7 is outside the known values and
    // counts as x1. With accumulation the dwell of 2.0 is ignored: (640000 + 20000) x 10 =
    // 6600000. The 10 frames in the other rows have no effect.
    for (const Case& c : { Case { 0, false, 0.5, 10, 160000.0 }, Case { 1, false, 0.5, 10, 640000.0 },
             Case { 2, false, 2.0, 10, 32000000.0 }, Case { 7, false, 2.0, 10, 2000000.0 },
             Case { 1, true, 2.0, 10, (640000.0 + 20000.0) * 10 } }) {
        r.ScanDensity = c.density;
        r.UseFrameAccum = c.accumulate;
        r.FrameAccumCount = c.frames;
        // The dwell belongs to a speed of the electron scan control, so it is stored under the
        // speed the imaging parameters have selected.
        sem.SetSpeedDwell(r.ScanSpeed, c.speedDwell);
        EXPECT_DOUBLE_EQ(view().MonitorImageTime(), c.expected) << int(c.density) << c.accumulate;
    }
    // A beam-size slice that monitors adds one such image to each step.
    TKYRProcData& a = pixelArea(300, 300, 339, 319);
    a.Param.ScanMethod = 6;
    a.Param.MonitorSemOn = true;
    // Without this check the equality below would also hold if both times were zero.
    EXPECT_GT(view().AreaTimeInputs(a).MonitorImageTime, 0.0);
    EXPECT_DOUBLE_EQ(view().AreaTimeInputs(a).MonitorImageTime, view().MonitorImageTime());
}

// An area milled with the electron beam takes its current from its
// condition's row of the SEM optics table, not from an ion aperture.
TEST_F(FactoryViewTest, AnElectronBeamAreasDoseComesFromItsConditionsSemOpticsRow)
{
    auto table = std::make_unique<TFormSEMOpTable>();
    // The view finds the optics table through this global pointer, while the unique_ptr keeps
    // ownership; the pointer is cleared before the table goes.
    FormSEMOpTable = table.get();
    const TScanCtrl& sem = *sm().GetEbScanCtrl();
    // value(1) gives an empty string when there are fewer than two conditions, and the next line
    // catches that. The row is then looked up by name, the same key the area carries in
    // ScanCondName.
    const QString name = sem.GetConditionNames().value(1);
    ASSERT_FALSE(name.isEmpty());
    TSEMOpticsRecord* row = FormSEMOpTable->ConditionRecord(sem.GetConditionIndexByName(name));
    ASSERT_NE(row, nullptr);
    // An unusual current, so a match can hardly come from a default or from an ion aperture.
    row->IP = 321.5;
    TKYRProcData& a = pixelArea(300, 300, 339, 319);
    a.Param.BeamType = 1;
    a.Param.ScanCondName = name;
    EXPECT_DOUBLE_EQ(view().AreaTimeInputs(a).ProbeCurrent, 321.5);
    FormSEMOpTable = nullptr;
}

// The process-data dialog edits one of the areas: neither Delete button
// takes any area away while it is open.
TEST_F(FactoryViewTest, TheDeleteButtonsDeleteNothingWhileTheProcessDataDialogIsOpen)
{
    for (int i = 0; i < 3; ++i)
        pixelArea(10 + 30 * i, 10, 30 + 30 * i, 30);
    // Exactly one area is left selected, so the final Delete must take the count from 3 to 2. A
    // leftover selection would remove more.
    view().ProcArea->DeselectAll();
    view().ProcArea->SelectArea(1);
    // Real mouse clicks are simulated here instead of calling the handlers, so the view has to be
    // on screen.
    view().show();
    CreateForm(KYRPropertyDlg_ProcessData);
    KYRPropertyDlg_ProcessData->show();
    // Beside the view, where it covers none of its buttons.
    KYRPropertyDlg_ProcessData->move(view().frameGeometry().right() + 20, 0);
    for (TKyrBtn* button : { view().KyrBtn_Delete, view().KyrBtn_DeleteAll }) {
        testenv::dialogs().clear();
        ASSERT_TRUE(userinput::Click(button)) << button->objectName().toStdString();
        EXPECT_EQ(areas(), 3) << button->objectName().toStdString();
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Can not Delete Process Data" });
    }
    KYRPropertyDlg_ProcessData->hide();
    // The same click works once the dialog is hidden, which shows that the refusals above came
    // from the open dialog and not from a dead button.
    ASSERT_TRUE(userinput::Click(view().KyrBtn_Delete));
    EXPECT_EQ(areas(), 2);
}

// What the view offers follows the installed options and the ion columns,
// as its creation finds them.
TEST_F(FactoryViewTest, TheMonitoringSemArgonAndColumnControlsFollowTheOptionsAndTheColumns)
{
    TOption option(home);
    // The options object is local to the test. The pointer is cleared before the last view is
    // created, so that view cannot pick it up.
    KyrOption = &option;
    struct Case {
        bool monitoringSem;
        bool argon;
        bool secondFib;
        bool firstFib;
    };
    // The rows switch the options on singly and together, then each ion column setting, so a
    // control tied to the wrong condition differs in at least one row.
    for (const Case& c : { Case { true, false, false, false }, Case { false, true, false, false },
             Case { true, true, true, false }, Case { false, false, false, true } }) {
        option.SetOption(QStringLiteral("Monitoring SEM"), c.monitoringSem);
        option.SetOption(QStringLiteral("Ar Ion Gun"), c.argon);
        debugsettings::Values v = debugsettings::Live();
        v.secondFIB = c.secondFib;
        v.firstFIB = c.firstFib;
        debugsettings::SetLive(v);
        // The view reads options and columns while it is being created, so a change needs a new
        // view; altering the settings under the old one would leave its controls as they were.
        delete FactoryForm;
        FactoryForm = nullptr;
        CreateForm(FactoryForm);
        TFactoryForm& f = view();
        const std::string what = std::to_string(c.monitoringSem) + std::to_string(c.argon) + std::to_string(c.secondFib)
            + std::to_string(c.firstFib);
        EXPECT_EQ(f.RdButton_SEMSelect->Checked(), c.monitoringSem) << what;
        EXPECT_EQ(f.RdButton_SIMSelect->Checked(), !c.monitoringSem) << what;
        // The view has not been shown, and isVisible would be false for every widget in it.
        // isHidden reports whether the widget itself was hidden. The menu actions further down can
        // use isVisible, as an action does not depend on its window.
        for (QWidget* w : std::initializer_list<QWidget*> { f.RdButton_SEMSelect, f.RdButton_SIMSelect, f.SPB_SEMMagdown,
                 f.SPB_SEMMagUp, f.Label_SEMMag, f.KyrBtnDispPara })
            EXPECT_EQ(!w->isHidden(), c.monitoringSem) << what << " " << w->objectName().toStdString();
        EXPECT_EQ(f.Menu_ArIonController->isVisible(), c.argon) << what;
        EXPECT_EQ(f.Menu_ArIonStatus->isVisible(), c.argon) << what;
        for (QWidget* w : std::initializer_list<QWidget*> { f.KyrLabel_GasGun, f.CbBox_GasSelect, f.SPB_GGUp,
                 f.SPB_GGDown, f.SPB_Back, f.SPB_Review })
            EXPECT_EQ(w->isHidden(), c.secondFib) << what << " " << w->objectName().toStdString();
        EXPECT_EQ(f.Menu_Degas->isVisible(), !c.secondFib) << what;
        EXPECT_EQ(f.Menu_HardMonitor->isVisible(), !c.secondFib) << what;
        // The deposition button is disabled where its neighbours are hidden, so it is tested for a
        // different state.
        EXPECT_EQ(f.SPB_DEPO->isEnabled(), !c.secondFib) << what;
        // Either column setting hides these two, while the controls above react to secondFIB
        // alone.
        for (QWidget* w : std::initializer_list<QWidget*> { f.KyrBtn_ReviewOpen, f.RadioGroup_SEMDivNum })
            EXPECT_EQ(w->isHidden(), c.secondFib || c.firstFib) << what << " " << w->objectName().toStdString();
    }
    // The debug settings are shared by the whole process, so both flags are put back before the
    // next test. The view is built anew to match them and to give TearDown a view to delete.
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = v.firstFIB = false;
    debugsettings::SetLive(v);
    delete FactoryForm;
    FactoryForm = nullptr;
    KyrOption = nullptr;
    CreateForm(FactoryForm);
}

// After a login the thickness control's group is there to be used.
TEST_F(FactoryViewTest, TheThicknessControlGroupIsShownAfterALogin)
{
    // The group is looked up by its object name, so renaming it in the form makes the search
    // return null and stops the test here.
    auto* group = view().findChild<QGroupBox*>(QStringLiteral("GroupBoxThicknessCtrl"));
    ASSERT_NE(group, nullptr);
    // Hidden first, so that the check proves the call shows the group and not merely that it was
    // visible from the start.
    group->hide();
    view().ApplyUserFolder();
    EXPECT_FALSE(group->isHidden());
}
