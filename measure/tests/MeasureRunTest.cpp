/*
 * Runs whole measurements through the view's start button on a rendered picture of a specimen bar
 * whose width is known. The fixture renders the picture, gives it to the scan control and sets
 * matching pitches; each test then places lines, adds procedures that refer to them by index, and
 * calls run(). Results are read back from the grid, the result file, the calculation records, the
 * engine and the painted edge marks. Other tests cover the ways a run is refused, replayed or
 * cleared.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <opencv2/core.hpp>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureCorrectDlg.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/ResultSave.h"
#include "measure/SetStandard.h"
#include "measure/engine/LineCalc.h"
#include "measure/tests/MeasurePointViewFixture.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"


namespace
{

// Lines are addressed by their index in LineCtrl and procedures by their row in the grid, so the
// order in which a test adds them matters. The view, the scan control and the grabber switch come
// from the base fixture, whose SetUp has to run first.
class MeasureRunView : public measurepointview::Fixture
{
protected:
    specimen::SpecimenView sv;
    cv::Rect2d feature;
    double pixelUm = 0;

    void SetUp() override
    {
        Fixture::SetUp();
        view->MeasureIDs = { "Prod", "L1", "M1", "3", "", "" };
        view->AxGen_Measure = &scan;
        // A vertical bar of the simulated specimen, 25 um across the picture.
        feature = specimen::SpecimenModel::Feature("CrossV").rect;
        sv.fieldOfViewUm = 25.0;
        sv.stageX = feature.x + feature.width / 2;
        sv.stageY = feature.y + feature.height / 2;
        const auto model = std::make_shared<specimen::SpecimenModel>();
        specimen::SpecimenRenderer renderer(model);
        cv::Mat m;
        renderer.Render(sv, cv::Size(800, 800), 7).convertTo(m, CV_8U);
        QImage picture(800, 800, QImage::Format_Grayscale8);
        // Copied row by row because a QImage scan line and a cv::Mat row need not have the same
        // stride.
        for (int y = 0; y < 800; ++y)
            std::copy_n(m.ptr<uchar>(y), 800, picture.scanLine(y));
        scan.SetImage(picture);
        pixelUm = specimen::ViewGeometry(sv, cv::Size(800, 800)).pixelUm;
        // Picture and recipe get the same pitch, so a run sees no difference in magnification.
        // With 25 um over 800 pixels that is 0.03125 um a pixel. Tests that want a mismatch change
        // ZoomRatio instead.
        view->ImageInfo->Pitch = pixelUm;
        view->MeasureRecipe.Pitch = pixelUm;
    }
    // A line along x (micrometres across the view's centre), 300 pixels long, in the view's centre frame.
    int line(double xUm)
    {
        // ToPixel counts from the picture's corner while lines count from its centre, so half of
        // the 800 pixels is taken off: pixel 400 becomes 0 and pixel 300 becomes -100.
        const specimen::ViewGeometry g(sv, cv::Size(800, 800));
        const int x = static_cast<int>(std::lround(g.ToPixel({ xUm, sv.stageY }).x)) - 400;
        TMLineData* l = view->MeasureArea->LineCtrl->Add();
        l->SetStartPoint({ x, -150 });
        l->SetEndPoint({ x, 150 });
        l->Param = TStdSegment::DefaultSettings();
        l->Param.EdgeSearchType = 0;
        l->Param.ProjHeight = 40;
        return view->MeasureArea->LineCtrl->Count() - 1;
    }
    // Lines 0 and 1 on the bar's sides, 2 on a flat stretch beside it.
    void barLines()
    {
        // Procedures refer to these lines as 0, 1 and 2, which holds only if LineCtrl was empty
        // before. The third lies 4 um beside the bar, 128 pixels at this pitch, where there is no
        // edge to find; procedures on it end in "Calc Error".
        line(feature.x);
        line(feature.x + feature.width);
        line(feature.x - 4.0);
    }
    TMProcedureData* procedure(uint8_t type, int a, int b, int c = 0, int d = 0)
    {
        TMProcedureData* p = view->MeasureArea->ProcedureCtrl->AddProcedure(type, { a, b, c, d, 0, 0, 0, 0 });
        p->ProcedureName = QStringLiteral("P%1").arg(view->MeasureArea->ProcedureCtrl->Count());
        return p;
    }
    void run()
    {
        // The handler is called directly, so the button is pressed by hand first. However the run
        // ends, refused and failed ones included, the handler has to leave it up again.
        view->KyrBtn_MeasureStart->setDown(true);
        view->KyrBtn_MeasureStartClick(view->KyrBtn_MeasureStart);
        EXPECT_FALSE(view->KyrBtn_MeasureStart->Down());
    }
    // Row 0 is the heading, so procedure i stands in row i + 1.
    QString cell(int row) const { return view->StringGrid_MeasureResult->Cells(1, row); }
    QString csv() const { return QString::fromUtf8(testenv::readFile(JoinPath(view->ResultFolder, view->ResultFileName))); }
};

} // namespace

TEST_F(MeasureRunView, ABarOfTheSpecimenMeasuresItsTrueWidthInTheGridsFormat)
{
    barLines();
    procedure(mkLineToLine, 0, 0, 1);
    run();
    EXPECT_EQ(view->Status, 0);
    const QString shown = cell(1);
    ASSERT_TRUE(shown.endsWith(" um")) << shown.toStdString();
    // Eight characters of number and three of " um" make 11, which is why left(8) below is the
    // number alone. The width may be off by one pixel.
    EXPECT_EQ(shown.size(), 11);
    EXPECT_NEAR(shown.left(8).toDouble(), feature.width, pixelUm);
    EXPECT_EQ(view->StringGrid_MeasureResult->Cells(0, 1), "1");
    EXPECT_NEAR(view->MeasureArea->ProcedureCtrl->GetItem(0)->ResultValue, feature.width, pixelUm);
    // The found edges are shown on their lines.
    const TMLineData* left = view->MeasureArea->LineCtrl->GetItem(0);
    EXPECT_NEAR(left->ResultPoint1.x(), left->GetStartPoint().x(), 3);
    EXPECT_TRUE(csv().contains(",DATA,L1,3,") || csv().contains("\r\nDATA,L1,3,"));
    EXPECT_EQ(view->StringGrid_MeasureResult->RowCount(), 25);
    // The view's engine is the program's: the image browser measures with it.
    EXPECT_EQ(MeasureEngine, view->Engine());
    // Destroying the view must also clear the global pointer, or the image browser would be left
    // with a dangling engine.
    view.reset();
    EXPECT_EQ(MeasureEngine, nullptr);
}

// The view's status is the last procedure's (after a magnification mismatch
// in an automatic mode, 2 until a procedure runs); every procedure's own
// status stays in its calculation record and in the result file's line.
TEST_F(MeasureRunView, TheStatusIsTheLastProceduresAndEachOneStaysOnRecord)
{
    barLines();
    // The cells hold the expected ending of each result cell, an empty string meaning an empty
    // cell. The recorded list has one status for each procedure, in the order they were added.
    struct Case {
        const char* what;
        uint8_t mode;
        bool pitchDiffers;
        std::vector<std::array<int, 3>> procedures; // type, slot 0, slot 2
        uint8_t status;
        QStringList cells;
        std::vector<uint8_t> recorded;
    };
    const Case cases[] = {
        { "good", 0, false, { { mkLineToLine, 0, 1 } }, 0, { "um" }, { 0 } },
        { "magnification differs in mode 1, then two good ones", 1, true,
            { { mkLineToLine, 0, 1 }, { mkLineToLine, 0, 1 } }, 0, { "um", "um" }, { 0, 0 } },
        { "magnification differs in mode 2 without procedures", 2, true, {}, 2, {}, {} },
        { "a missing line, then a calculation error", 1, false, { { mkLineToLine, 0, 7 }, { mkLineToLine, 0, 2 } }, 4,
            { "No Line", "Calc Error" }, { 5, 4 } },
        { "a calculation error, then a good one", 2, false, { { mkLineToLine, 2, 1 }, { mkLineToLine, 0, 1 } }, 0,
            { "Calc Error", "um" }, { 4, 0 } },
        { "a good one, then a missing line", 1, false, { { mkLineToLine, 0, 1 }, { mkLineToLine, 9, 1 } }, 5,
            { "um", "No Line" }, { 0, 5 } },
        { "an offset kind is not measured", 0, false, { { mkAngle, 0, 1 }, { mkOffset, 0, 1 } }, 0, { "deg", "" },
            { 0, TMeasureForm::kNotMeasured } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->MeasureArea->ProcedureCtrl->Clear();
        for (const auto& p : c.procedures)
            procedure(static_cast<uint8_t>(p[0]), p[1], 0, p[2]);
        view->SetMeasureMode(c.mode);
        view->ImageInfo->ZoomRatio = c.pitchDiffers ? 2.0 : 1.0;
        // The view is shared by all cases, so the previous status is wiped; otherwise the case
        // without procedures could pass or fail on a leftover value.
        view->Status = 0;
        run();
        EXPECT_EQ(view->Status, c.status);
        for (int i = 0; i < c.cells.size(); ++i)
            if (c.cells[i].isEmpty())
                EXPECT_EQ(cell(i + 1), QString());
            else
                EXPECT_TRUE(cell(i + 1).endsWith(c.cells[i])) << i << " [" << cell(i + 1).toStdString() << "]";
        // The calculation records keep every procedure's status, through a
        // save and a load of the result files.
        const QString base = JoinPath(testenv::root(), QStringLiteral("calc"));
        ASSERT_TRUE(view->ResultSave->SaveCalc(base));
        // A separate object does the loading, so the statuses compared below come from the files
        // and not from the run's own memory. The base name is the same for each case, so a save
        // must also replace the earlier records.
        TResultSave loaded;
        ASSERT_TRUE(loaded.LoadCalc(base));
        std::vector<uint8_t> recorded;
        TResultArea area {};
        bool success = false;
        uint8_t status = 0xff;
        while (loaded.ReadCalcRecord(area, success, &status))
            recorded.push_back(status);
        EXPECT_EQ(recorded, c.recorded);
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // A failed procedure's value is missing in the result file's line.
    EXPECT_TRUE(csv().contains(",Error    ,  "));
    // The identifiers stay the same, so the runs of all cases share one result file. The check
    // above wants an error followed by another value, this one an error that ends its line.
    EXPECT_TRUE(csv().contains(QStringLiteral(",Error    \r\n")));
}

TEST_F(MeasureRunView, AManualRunAsksAboutAnotherMagnificationAndNoChangesNothing)
{
    barLines();
    procedure(mkLineToLine, 0, 0, 1);
    view->ImageInfo->ZoomRatio = 2.0;
    testenv::dialogs().answer(mrNo);
    run();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Different Magnification. Continue?" });
    EXPECT_EQ(cell(1), QString());
    // The question comes before the engine is made, so answering No leaves neither an engine nor a
    // result.
    EXPECT_EQ(view->Engine(), nullptr);
    testenv::dialogs().answer(mrYes);
    run();
    EXPECT_TRUE(cell(1).endsWith(" um"));
}

TEST_F(MeasureRunView, ANewRecipeWithoutAReferenceImageIsRefusedWithWhatItNeeds)
{
    barLines();
    procedure(mkLineToLine, 0, 0, 1);
    view->MeasureRecipe.RecipeName = QStringLiteral("Fresh");
    // A pitch of zero means the magnification is unknown. The run is refused before it makes the
    // engine or writes the file, unlike a mismatch, which the user may accept.
    view->MeasureRecipe.Pitch = 0.0;
    run();
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { "The measurement recipe \"Fresh\" has no reference image, so its magnification is not known.\r\n"
                      "Take one with \"Reference Image\" before measuring." });
    EXPECT_EQ(cell(1), QString()) << "no \"Calc Error\"";
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(JoinPath(view->ResultFolder, view->ResultFileName)));
}

TEST_F(MeasureRunView, TheGridGrowsPastTwentyFourProcedures)
{
    barLines();
    for (const int count : { 3, 30 }) {
        view->MeasureArea->ProcedureCtrl->Clear();
        for (int i = 0; i < count; ++i)
            procedure(mkAngle, 0, 0, 1);
        run();
        // One heading row plus one for each procedure, but never fewer than 25 rows: 3 procedures
        // keep 25 and 30 need 31.
        EXPECT_EQ(view->StringGrid_MeasureResult->RowCount(), count < 25 ? 25 : count + 1);
    }
}

TEST_F(MeasureRunView, TheImageIsCopiedAndSavedOnlyWithTheRealFrameGrabber)
{
    barLines();
    procedure(mkLineToLine, 0, 0, 1);
    view->AddImage = true;
    // The order matters: the run with 1 must find no image file, and the run with 0 leaves one
    // behind.
    for (const uint8_t genesis : { 1, 0 }) {
        SCOPED_TRACE(int(genesis));
        grabber(genesis);
        run();
        const QString image = JoinPath(view->ResultFolder, "L1_3_0_0_0_0.BMP");
        EXPECT_EQ(QFileInfo::exists(image), genesis == 0);
        const cv::Mat copied = ImageLibrary::instance().mat(view->Engine()->ImageId);
        EXPECT_EQ(cv::countNonZero(copied) > 0, genesis == 0);
        // Without the copy the engine's image stays blank, so no edge is found and the procedure
        // ends as a calculation error.
        EXPECT_EQ(view->Status, genesis == 0 ? 0 : 4);
    }
}

TEST_F(MeasureRunView, AReplayFillsTheGridFromTheStoredFilesWithoutTheEngine)
{
    barLines();
    procedure(mkLineToLine, 0, 0, 1);
    procedure(mkLineToLine, 0, 0, 7);
    run();
    const QString measured = cell(1);
    ASSERT_TRUE(measured.endsWith(" um"));
    ASSERT_FALSE(view->SaveCalcFiles().isEmpty());
    // A black picture: the engine could find nothing.
    scan.SetImage(QImage(800, 800, QImage::Format_Grayscale8));
    // The cell and the found point are wiped so that the values seen after the replay can only
    // have come from the stored files.
    view->StringGrid_MeasureResult->setCells(1, 1, QString());
    view->MeasureArea->LineCtrl->GetItem(0)->ResultPoint1 = {};
    view->Replay = true;
    run();
    EXPECT_EQ(cell(1), measured);
    EXPECT_EQ(cell(2), "No Line");
    // The engine object still exists from the first run, but an empty result list shows that it
    // measured nothing.
    EXPECT_EQ(view->Engine()->Results->Count(), 0);
    EXPECT_NE(view->MeasureArea->LineCtrl->GetItem(0)->ResultPoint1, QPoint());
    EXPECT_TRUE(view->Replay);

    // Files that cannot be loaded end the run and the replay; so does a fault on the way.
    view->base = testenv::root() + "/none";
    run();
    EXPECT_FALSE(view->Replay);
    view->Replay = true;
    view->fail = true;
    run();
    // One text for two ended replays: files that cannot be loaded end the run silently, and only
    // the fault is reported.
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "the point's folder is gone" });
}

TEST_F(MeasureRunView, TheHostedDisplayShowsTheMatchingScoreAndTheRunsEdgeMarks)
{
    view->HostDisplayControl(&scan);
    EXPECT_EQ(scan.DisplayId(), 259);
    EXPECT_EQ(scan.parentWidget(), view->Panel_ImageArea);
    scan.OnSearchComplete(87.5, 60);
    EXPECT_EQ(view->KYRStatusBar_Measure->Panels()[2].Text, "Matching Score= 87.50% (Level=60.00%)");

    barLines();
    procedure(mkLineToLine, 0, 0, 1);
    // Grabbing the paint box draws it anew, so changes to the display settings show in the count
    // without a repaint request. Only pure red counts, the colour of the edge marks.
    const auto redPixels = [this] {
        const QImage marks = view->PaintBox_EdgeMark->grab().toImage();
        int n = 0;
        for (int y = 0; y < marks.height(); ++y)
            for (int x = 0; x < marks.width(); ++x)
                n += marks.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        return n;
    };
    run();
    ASSERT_TRUE(view->ShowAllResults);
    ASSERT_EQ(view->Status, 0);
    // The measured segment between the two edges, with a ring at each end.
    EXPECT_GT(redPixels(), 60);
    view->ShowAllResults = false;
    // With all results off, only the selected procedure is marked. An index of -1 selects none, so
    // nothing red may remain, while index 0 brings the marks back.
    view->MeasureArea->ProcedureCtrl->ItemIndex = -1;
    EXPECT_EQ(redPixels(), 0);
    view->MeasureArea->ProcedureCtrl->ItemIndex = 0;
    EXPECT_GT(redPixels(), 60);
}

TEST_F(MeasureRunView, ClearingResultsAndReleasingTheEngineLeaveNothingToPaint)
{
    barLines();
    procedure(mkLineToLine, 0, 0, 1);
    view->KyrBtn_ProfileClick(nullptr); // no engine yet: only makes it
    ASSERT_NE(view->Engine(), nullptr);
    EXPECT_FALSE(view->Engine()->LengthForm->isVisible());
    view->KyrBtn_ProfileClick(nullptr);
    EXPECT_TRUE(view->Engine()->LengthForm->isVisible());
    run();
    ASSERT_EQ(view->Engine()->Results->Count(), 1);
    view->ClearResults();
    EXPECT_EQ(view->Engine()->Results->Count(), 0);
    const QImage marks = view->PaintBox_EdgeMark->grab().toImage();
    int red = 0;
    for (int y = 0; y < marks.height(); ++y)
        for (int x = 0; x < marks.width(); ++x)
            red += marks.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    EXPECT_EQ(red, 0);
    // A login comes first because the release answers with the current user's level, which the
    // next line compares.
    KyrSysInfo->Login(QStringLiteral("bob"), 3, 1);
    EXPECT_EQ(view->ReleaseMeasureEngine(), KyrSysInfo->GetUserLevel());
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_EQ(MeasureEngine, nullptr);
}

TEST_F(MeasureRunView, RunsOfAutomaticProcessingShowThePatternAndPointNamesAndManualOnesHideThem)
{
    barLines();
    procedure(mkLineToLine, 0, 0, 1);
    // The automatic mode goes first, so the manual run has to hide labels that were showing.
    for (const uint8_t mode : { 2, 0 }) {
        SCOPED_TRACE(mode);
        view->SetMeasureMode(mode);
        run();
        for (TLabel* label : { view->Label_WaferInfoTitle, view->Label_WaferInfo, view->Label_SeqTitle, view->Label_Sequence })
            EXPECT_EQ(label->isHidden(), mode == 0) << label->objectName().toStdString();
    }
    // Without automatic processing its getters answer "None".
    EXPECT_EQ(view->Label_WaferInfo->Caption(), QStringLiteral("None"));
    EXPECT_EQ(view->Label_Sequence->Caption(), QStringLiteral("None"));
}
