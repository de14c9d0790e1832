// "SEM Calibration", the A-type SEM scan calibration wizard, made by the
// adjustment window against the simulated column, with an information
// overlay standing in for the processing view's: the show, the frames each
// step sends, the ranges following the magnification, saving per step, at
// Finish and never at Abort, Undo, and the grid given back.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>

#include "columns/ColumnFile.h"
#include "columns/asem/ASEMCalibForm.h"
#include "columns/asem/ZSemAlignAdjustDlg.h"
#include "columns/asem/tests/ZSemAdjFixture.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/imaging/CvImage.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/manager/ScreenManager.h"

using zsemadjformtest::ZSemAdjWindow;

namespace asemcalibformtest
{
using W = TFormASEMCalibration;

// Fixture that adds an overlay and the screen manager to the adjustment window's fixture. Tests
// drive the wizard through its own button handlers and compare the frames that reached the
// simulated column, the link's values and the factor file.
class ASEMCalib : public ZSemAdjWindow
{
protected:
    void SetUp() override
    {
        ZSemAdjWindow::SetUp();
        overlay_ = std::make_unique<TKYRDispInfo>();
        // A grid unlike the wizard's in size, colour and pen width, so the tests can tell whether
        // the wizard's grid is showing or this one was given back.
        overlay_->SetGridSize(TGridSizeType::G10Pixel);
        overlay_->SetGridColor(QColor(0, 128, 0));
        overlay_->SetGridPenWidth(2);
        ProcessViewAccess a;
        // Hands out a plain pointer; the fixture keeps ownership, so the access must be withdrawn
        // before the overlay is destroyed.
        a.DispInfo = [this] { return overlay_.get(); };
        SetProcessViewAccess(a);
    }
    void TearDown() override
    {
        // The order matters: the access goes first so nothing can fetch the overlay any more, then
        // the forms, then the screen manager, and the overlay after them.
        SetProcessViewAccess({});
        FreeForms();
        delete ScreenManager;
        ScreenManager = nullptr;
        overlay_.reset();
        ZSemAdjWindow::TearDown();
    }
    // The wizard shown by the adjustment window's button, at its Start page.
    TFormASEMCalibration& shown()
    {
        // A test that needs link values in place before the show calls create() itself, sets them
        // and then comes here.
        if (!FormZSemAdj)
            create();
        // Made after the adjustment window, whose start-up would otherwise
        // drive screens that were never made.
        if (!ScreenManager)
            ScreenManager = new TScreenManager();
        w().KyrBtn_ShowCalibration->OnClick(w().KyrBtn_ShowCalibration);
        return *FormASEMCalibration;
    }
    static TZSEMData& z() { return *FormZSemAdj->ZSEMData; }
    // Presses the button of the page now showing. The step is looked up for both the button and
    // its argument before the handler runs, so a change of step inside the handler does no harm.
    static void next(W& c) { c.KyrBtn_Next[c.CurrentStep()]->OnClick(c.KyrBtn_Next[c.CurrentStep()]); }
    static void prev(W& c) { c.KyrBtn_Prev[c.CurrentStep()]->OnClick(c.KyrBtn_Prev[c.CurrentStep()]); }
    static void abort(W& c) { c.KyrBtn_Abort[c.CurrentStep()]->OnClick(c.KyrBtn_Abort[c.CurrentStep()]); }
    static void undo(W& c) { c.KyrBtn_Undo[c.CurrentStep()]->OnClick(c.KyrBtn_Undo[c.CurrentStep()]); }
    // Enters one step from Start as a selected procedure.
    static void single(W& c, int step)
    {
        // The procedure list has no entry for Start, hence step - 1. The wizard must be at Start,
        // because next() presses the current page's button; loops therefore go back with prev()
        // after each step.
        c.RdGroup_FullSelect->setItemIndex(1);
        c.RdGroup_ProcedureSelect->setItemIndex(step - 1);
        next(c);
    }
    // The frames the work sent, as "539 1", "517 120,300", ...
    std::vector<std::string> frames(const std::function<void()>& work)
    {
        // Drops whatever the column received earlier, so the result holds the frames of this work
        // alone, in order of arrival and with repeats kept.
        column().clearReceived();
        work();
        std::vector<std::string> out;
        for (const TCanObject& f : column().received()) {
            char id[8];
            std::snprintf(id, sizeof id, "%X ", f.Id);
            std::string s = id;
            // Each identifier is decoded by its payload: one byte, one 32-bit value, or one, two
            // or four 16-bit values. An identifier without a case is read as two 16-bit values, so
            // a frame of another layout needs its own case.
            switch (f.Id) {
            case 0x539:
                s += std::to_string(CanU8(f, 0));
                break;
            case 0x554:
                s += std::to_string(CanI32(f, 0));
                break;
            case 0x50B:
            case 0x530:
                s += std::to_string(CanI16(f, 0));
                break;
            case 0x544:
                s += std::to_string(CanI16(f, 0)) + ',' + std::to_string(CanI16(f, 2)) + ','
                    + std::to_string(CanI16(f, 4)) + ',' + std::to_string(CanI16(f, 6));
                break;
            default:
                s += std::to_string(CanI16(f, 0)) + ',' + std::to_string(CanI16(f, 2));
                break;
            }
            out.push_back(s);
        }
        return out;
    }
    static QString factorFile() { return JoinPath(ColumnsHomePath(), TZSEMData::kFactorFile); }
    static QStringList factorKeys()
    {
        // The two descriptive entries are left out and the rest sorted, so expected lists must be
        // written in alphabetical order.
        QStringList keys = IniFile(factorFile()).ReadSection(QStringLiteral("SEM_FACTOR"));
        keys.removeAll(QStringLiteral("CreateTime"));
        keys.removeAll(QStringLiteral("Comment"));
        keys.sort();
        return keys;
    }
    // A file that is already absent is fine; the result is not looked at.
    static void removeFactorFile() { QFile::remove(factorFile()); }

    std::unique_ptr<TKYRDispInfo> overlay_;
};

// The working distance frame as frames() writes it; several steps send it on entry.
const std::string kWD = "554 " + std::to_string(TFormZSemAdj::kStartWD);
} // namespace asemcalibformtest

using asemcalibformtest::ASEMCalib;
using asemcalibformtest::W;

// The link's values are first moved off neutral, so the check on 1000, 1000, 1000 and 0 proves
// that the show itself reset them, in the link only.
TEST_F(ASEMCalib, ShowStartsAtStartWithTheOrthogonalitySetNeutralAndSendsNothing)
{
    create();
    TCANCom& c = can();
    c.OrthogonalCoarse = 900;
    c.OrthogonalMedium = 800;
    c.OrthogonalFine = 700;
    c.StageAngleNew = 55;
    W* wiz = nullptr;
    // The adjustment window already exists here, so its start-up frames are not counted and an
    // empty list speaks for the show alone.
    const std::vector<std::string> sent = frames([&] { wiz = &shown(); });
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(std::vector<int32_t>({ c.OrthogonalCoarse, c.OrthogonalMedium, c.OrthogonalFine, c.StageAngleNew }),
        std::vector<int32_t>({ 1000, 1000, 1000, 0 }));
    ASSERT_TRUE(wiz->isVisible());
    EXPECT_EQ(wiz->windowTitle(), QStringLiteral("SEM Calibration"));
    EXPECT_EQ(wiz->CurrentStep(), W::kStart);
    EXPECT_EQ(wiz->PageControl_Calib->ActivePage(), wiz->TabSheet[W::kStart]);
    // The last step's page is included, as kSteps is itself a valid page index.
    for (int s = W::kMagAdjust; s <= W::kSteps; ++s)
        EXPECT_FALSE(wiz->TabSheet[static_cast<size_t>(s)]->TabVisible()) << s;
    EXPECT_FALSE(wiz->KyrBtn_Prev[W::kStart]->isVisibleTo(wiz));
    EXPECT_EQ(wiz->KyrBtn_Next[W::kBeamShift]->Caption(), QStringLiteral("Finish"));
    EXPECT_EQ(wiz->Label_Prompt[W::kStageAngle]->Caption(),
        QStringLiteral("Adjust Stage Angle\r\n  so that stage movement is correct.\r\n"
                       "(i.e. the image moves vertically when the stage is moved in the Y direction)."));
    EXPECT_FALSE(wiz->RdGroup_ProcedureSelect->isVisibleTo(wiz));
    // The procedure list appears only once "selected procedure" is chosen instead of the full run.
    wiz->RdGroup_FullSelect->setItemIndex(1);
    EXPECT_TRUE(wiz->RdGroup_ProcedureSelect->isVisibleTo(wiz));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

// The refusal leaves the form made but hidden, which is why shown() can still return it. One error
// message appears and no frame goes out.
TEST_F(ASEMCalib, WithoutTheProcessingViewsOverlayItRefusesToStart)
{
    SetProcessViewAccess({});
    create();
    const std::vector<std::string> sent = frames([&] { shown(); });
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(
        testenv::dialogs().requests[0].text, QStringLiteral("Can not start Calibration !! Change Another Window."));
    EXPECT_EQ(testenv::dialogs().requests[0].type, TMsgDlgType::mtError);
    EXPECT_FALSE(FormASEMCalibration->isVisible());
    EXPECT_TRUE(sent.empty());
}

TEST_F(ASEMCalib, EachStepSendsItsFramesInOrderAndShowsItsGrid)
{
    namespace t = asemcalibformtest;
    create();
    // Values the column runs with, unsent: the steps send them again.
    can().Orthogonal = 120;
    // Written straight to the members, which sends nothing. With 120 and 300 the two halves of
    // frame 517 can be told apart: "517 120,0" means the stage angle was taken out while the
    // orthogonality stayed.
    can().StageAngle = 300;
    W& wiz = shown();
    struct Case {
        int step;
        std::vector<std::string> frames;
        TGridSizeType grid;
        int magIndex; // -1: left alone
    };
    // The lists are compared whole, so a repeated frame counts as much as its place. The stage
    // angle step is the one among the first four that keeps 300 in frame 517, since that is the
    // value being adjusted.
    const Case cases[] = {
        { W::kMagAdjust,
            { "517 120,300", t::kWD, "539 0", "517 120,0", t::kWD, "539 1", "50B 0", "530 0", "544 1000,1000,1000,0",
                "50F 0,0", "50F 0,0", "539 1", "539 1" },
            TGridSizeType::G4Equal, W::kCoarseMagIndex },
        { W::kXYRatio, { "517 120,300", t::kWD, "539 0", "517 120,0", "50B 0", "530 0", t::kWD, "539 1" },
            TGridSizeType::G4Equal, -1 },
        { W::kOrthogonality, { "517 120,300", t::kWD, "539 0", "517 120,0", "50B 0", "530 0", t::kWD },
            TGridSizeType::G4Equal, W::kOrthoMagIndex },
        { W::kStageAngle, { "517 120,300", "517 120,300", t::kWD, "539 0", "50B 0", "530 0", t::kWD },
            TGridSizeType::G4Equal, -1 },
        { W::kMagOffset, { "517 120,300", t::kWD, "539 0", "50F 0,0" }, TGridSizeType::G8Radial, W::kFineMagIndex },
        { W::kMagGain, { "517 120,300", t::kWD, "539 0", "50F 2047,2047" }, TGridSizeType::G8Radial, W::kFineMagIndex },
        { W::kBeamShift, { "50F 0,0", "50F 0,0" }, TGridSizeType::G4Equal, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A known index before each step: steps marked -1 must leave it at 9, the others must
        // replace it with their own.
        KyrCom->SetSignalInput1(9);
        EXPECT_EQ(frames([&] { single(wiz, c.step); }), c.frames);
        EXPECT_EQ(wiz.CurrentStep(), c.step);
        EXPECT_EQ(wiz.PageControl_Calib->ActivePage(), wiz.StepPage(c.step));
        EXPECT_TRUE(wiz.StepPage(c.step)->TabVisible());
        EXPECT_FALSE(wiz.TabSheet[W::kStart]->TabVisible());
        EXPECT_TRUE(overlay_->DispGrid());
        EXPECT_EQ(overlay_->GridSize(), c.grid);
        EXPECT_EQ(overlay_->GridColor(), QColor(0, 255, 255));
        EXPECT_EQ(overlay_->GridPenWidth(), 1);
        EXPECT_EQ(int(KyrCom->GetMagIndex2()), c.magIndex < 0 ? 9 : c.magIndex);
        // The monitor timer runs only on the four steps named here and must be off on the rest.
        EXPECT_EQ(wiz.Timer_CalibMonitor->enabled(),
            c.step == W::kMagAdjust || c.step == W::kMagOffset || c.step == W::kMagGain || c.step == W::kBeamShift);
        // Back at Start the column gets the offset mode and its stage angle
        // again, and the overlay its own grid; nothing is saved.
        EXPECT_EQ(frames([&] { prev(wiz); }), (std::vector<std::string> { "539 0", "517 120,300" }));
        EXPECT_EQ(wiz.CurrentStep(), W::kStart);
        EXPECT_FALSE(overlay_->DispGrid());
        EXPECT_EQ(overlay_->GridSize(), TGridSizeType::G10Pixel);
        EXPECT_EQ(overlay_->GridColor(), QColor(0, 128, 0));
        EXPECT_EQ(overlay_->GridPenWidth(), 2);
    }
    // Seven steps were entered and left by Prev, and none of them may have written factors.
    EXPECT_FALSE(QFile::exists(factorFile()));
    // The column keeps what it was sent.
    const SimACanColumn::State s = column().state();
    EXPECT_EQ(s.orthogonal, 120);
    EXPECT_EQ(s.stageAngle, 300);
    // Set by the frame 544 of the first step and not touched by the later ones.
    EXPECT_EQ(s.orthogonalSet, (std::array<int16_t, 4> { 1000, 1000, 1000, 0 }));
    EXPECT_EQ(s.rotateMode, 0);
    EXPECT_EQ(s.wd, TFormZSemAdj::kStartWD);
}

TEST_F(ASEMCalib, TheMagnificationPicksTheRangeAndItsBarFollows)
{
    W& wiz = shown();
    // Medium and fine get values of their own beside the coarse 1000, so the bar's position shows
    // which range is selected.
    can().SetMagAdjustMediumX(1100);
    can().SetMagAdjustFineX(900);
    single(wiz, W::kMagAdjust);
    EXPECT_TRUE(wiz.KyrBtn_Mag_Coarse->Down());
    EXPECT_TRUE(wiz.KyrBtn_Mag_CalibX->Down());
    EXPECT_EQ(wiz.Label_MagAdjustType->Caption(), QStringLiteral("X Coarse :"));
    // The indices sit on both sides of each limit: 5 is coarse, 6 and 14 are medium, 15 is fine.
    // The last case goes back to coarse, which the Y checks after the loop rely on.
    struct Case {
        int32_t index;
        TKyrBtn* W::*button;
        int range;
        int32_t bar;
        const char* type;
    };
    // Each new range sets its own calibration step, as its button does.
    for (const Case c : { Case { 5, &W::KyrBtn_Mag_Coarse, W::kCoarse, 1000, "X Coarse :" },
             Case { 6, &W::KyrBtn_Mag_Medium, W::kMedium, 1100, "X Medium :" },
             Case { 14, &W::KyrBtn_Mag_Medium, W::kMedium, 1100, "X Medium :" },
             Case { 15, &W::KyrBtn_Mag_Fine, W::kFine, 900, "X Fine :" },
             Case { 4, &W::KyrBtn_Mag_Coarse, W::kCoarse, 1000, "X Coarse :" } }) {
        SCOPED_TRACE(c.index);
        KyrCom->SetSignalInput1(c.index);
        // The timer's handler is called by hand, so the test does not wait for an interval.
        wiz.Timer_CalibMonitorTimer();
        EXPECT_TRUE((wiz.*c.button)->Down());
        EXPECT_EQ(wiz.CurrentRange(), c.range);
        EXPECT_EQ(wiz.ScrollBar_MagAdjust->Position(), c.bar);
        EXPECT_EQ(wiz.Label_MagAdjustType->Caption(), QLatin1String(c.type));
        // A blank, then the value padded to four places: 900 reads "  900" and 1000 reads " 1000".
        EXPECT_EQ(wiz.Label_MagAdjustValue->Caption(), QStringLiteral(" %1").arg(c.bar, 4));
    }
    // Calibrate Y turns the column to its Y mode and the bar to the Y value;
    // the bar moves that value alone.
    wiz.KyrBtn_Mag_CalibY->setDown(true);
    // Setting the button down does not stand for a click, so the handler is called as well. Mode 2
    // is Y, where entering the step sent mode 1 for X.
    EXPECT_EQ(frames([&] { wiz.KyrBtn_Mag_XYClick(wiz.KyrBtn_Mag_CalibY); }), std::vector<std::string> { "539 2" });
    EXPECT_EQ(wiz.Label_MagAdjustType->Caption(), QStringLiteral("Y Coarse :"));
    // The coarse frame carries X and Y together; X must go out again unchanged at 1000.
    EXPECT_EQ(frames([&] { wiz.ScrollBar_MagAdjust->Scroll(TScrollCode::scTrack, 1040); }),
        std::vector<std::string> { "534 1000,1040" });
    EXPECT_EQ(wiz.NumEdit_MagAdjust[1]->DoubleValue(), 1040);
    EXPECT_EQ(column().state().magAdjust[1], 1040);
}

// Both range pages open in the fine range, where the values can be seen but not changed, and
// become editable when the magnification moves to the medium range.
TEST_F(ASEMCalib, RangePagesFollowTheMagnificationAndShowTheFineRangeOnly)
{
    W& wiz = shown();
    can().SetMagOffsetMediumY(-40);
    for (const int step : { W::kMagOffset, W::kMagGain }) {
        SCOPED_TRACE(step);
        single(wiz, step);
        // The offset and gain pages share one structure, so the same checks serve both.
        W::TRangePage& page = step == W::kMagOffset ? wiz.MagOffset : wiz.MagGain;
        EXPECT_TRUE(page.Fine->Down());
        EXPECT_FALSE(page.BarX->isEnabled());
        EXPECT_FALSE(page.BarY->isEnabled());
        // The edits are ordered coarse, medium, fine with X before Y, so 4 and 5 are the fine
        // pair.
        EXPECT_FALSE(page.Edits[4]->isEnabled());
        EXPECT_TRUE(page.Edits[5]->ReadOnly());
        EXPECT_EQ(page.TypeY->Caption(), QStringLiteral("Y Fine :"));
        KyrCom->SetSignalInput1(8);
        wiz.Timer_CalibMonitorTimer();
        EXPECT_TRUE(page.Medium->Down());
        // Whichever medium index was picked, here 8, the instrument must end at the medium range's
        // own calibration index.
        EXPECT_EQ(int(KyrCom->GetMagIndex2()), W::kMediumMagIndex);
        EXPECT_TRUE(page.BarX->isEnabled());
        EXPECT_EQ(page.TypeX->Caption(), QStringLiteral("X Medium :"));
        if (step == W::kMagOffset) {
            EXPECT_EQ(page.BarY->Position(), -40);
            EXPECT_EQ(page.ValueY->Caption(), QStringLiteral("  -40"));
        } else {
            // The gain was not set by this test; 750 is the value the link already holds.
            EXPECT_EQ(page.BarY->Position(), 750);
        }
        prev(wiz);
    }
}

TEST_F(ASEMCalib, ValueControlsSendTheirFactorsAndAnOrthogonalityBelowZeroGoesRound)
{
    W& wiz = shown();
    single(wiz, W::kOrthogonality);
    // The orthogonality wraps at 3600: -100 becomes 3500. The stage angle shares the frame and is
    // read from the link, as it is not under test here.
    EXPECT_EQ(frames([&] { wiz.ScrollBar_OrthogonalScroll(-100); }),
        std::vector<std::string> { "517 3500," + std::to_string(can().StageAngle) });
    EXPECT_EQ(can().Orthogonal, 3500);
    EXPECT_EQ(wiz.NumEdit_Orthogonal->DoubleValue(), 3500);
    EXPECT_EQ(wiz.Label_OrthoValue->Caption(), QStringLiteral(" 3500"));
    // A typed value goes out whole when the edit is left.
    wiz.NumEdit_Orthogonal->setText(QStringLiteral("1234.4"));
    wiz.NumEdit_Orthogonal->ValidateEdit();
    // Leaving the edit is played by hand: the text is validated first, then the exit handler takes
    // the value over, rounding 1234.4 to 1234.
    wiz.NumEdit_OrthogonalExit(wiz.NumEdit_Orthogonal);
    EXPECT_EQ(can().Orthogonal, 1234);
    EXPECT_EQ(wiz.ScrollBar_Orthogonal->Position(), 1234);
    prev(wiz);

    single(wiz, W::kXYRatio);
    // A half is rounded up, so 1011.5 is sent as 1012 and the bar moves there too.
    wiz.NumEdit_XYRatio->setDoubleValue(1011.5);
    EXPECT_EQ(frames([&] { wiz.NumEdit_XYRatioExit(wiz.NumEdit_XYRatio); }), std::vector<std::string> { "518 1012,0" });
    EXPECT_EQ(wiz.ScrollBar_XYRatio->Position(), 1012);
    EXPECT_EQ(column().state().xyRatio, 1012);
    prev(wiz);

    single(wiz, W::kMagOffset);
    // The step opens in the fine range, whose bars are disabled, so coarse is chosen before the
    // bar is moved.
    wiz.KyrBtn_MagOffset_RangeClick(wiz.MagOffset.Coarse);
    // Coarse offsets travel in frame 51E with both axes; medium ones have their own frame, 51D, as
    // the edit below shows.
    EXPECT_EQ(frames([&] { wiz.MagOffset.BarY->Scroll(TScrollCode::scTrack, -250); }),
        std::vector<std::string> { "51E 0,-250" });
    EXPECT_EQ(wiz.MagOffset.Edits[1]->DoubleValue(), -250);
    // An edit of another range changes that range only; the bars stay.
    wiz.MagOffset.Edits[2]->setDoubleValue(33);
    EXPECT_EQ(
        frames([&] { wiz.NumEdit_MagOffsetExit(wiz.MagOffset.Edits[2]); }), std::vector<std::string> { "51D 33,0" });
    EXPECT_EQ(wiz.MagOffset.BarX->Position(), 0);
    // In the order coarse X, Y, medium X, Y, fine X, Y: just the two values changed above are not
    // zero.
    EXPECT_EQ(column().state().magOffset, (std::array<int16_t, 6> { 0, -250, 33, 0, 0, 0 }));
    prev(wiz);

    // The coefficient re-applies the present shift with itself.
    single(wiz, W::kBeamShift);
    z().SetBeamShiftX(2.0);
    // The frame holds shift times coefficient: 2.0 um x 300 = 600, with Y still at 0.
    EXPECT_EQ(frames([&] { wiz.ScrollBar_BeamShiftKX->Scroll(TScrollCode::scTrack, 300); }),
        std::vector<std::string> { "50F 600,0" });
    EXPECT_EQ(z().ShiftK, 300.0);
    EXPECT_EQ(wiz.NumEdit_ShiftCoefX->Text().trimmed(), QStringLiteral("300.0"));
    wiz.NumEdit_BeamShiftY->setDoubleValue(-1.5);
    // The typed shift is taken over by the Set button; Clear on the other axis brings its label
    // back to 0.00um and does not need an edit.
    wiz.KyrBtn_SEMShiftSetClick(wiz.KyrBtn_SEMShiftYSet);
    EXPECT_EQ(wiz.Label_ShiftYValue->Caption(), QStringLiteral(" -1.50um"));
    wiz.KyrBtn_SEMShiftSetClick(wiz.KyrBtn_SEMShiftXClear);
    EXPECT_EQ(wiz.Label_ShiftXValue->Caption(), QStringLiteral("  0.00um"));
}

// Next on a selected procedure saves that step and goes back to Start with the wizard still open,
// whereas Finish of a full run closes it.
TEST_F(ASEMCalib, ASelectedProcedureSavesOnlyItsOwnFactorsAndReturnsToStart)
{
    W& wiz = shown();
    // Coarse, fine, medium is the alphabetical order that factorKeys() returns; %1 takes the word
    // for the adjustment, the offset or the gain.
    const QStringList six
        = { "SEM_%1_CX_K", "SEM_%1_CY_K", "SEM_%1_FX_K", "SEM_%1_FY_K", "SEM_%1_MX_K", "SEM_%1_MY_K" };
    const auto keys = [&](const char* word) {
        QStringList out;
        for (const QString& k : six)
            out << k.arg(QLatin1String(word));
        return out;
    };
    struct Case {
        int step;
        QStringList keys;
    };
    // The names are compared exactly as the factor file spells them, SEM_ORTHOGNAL_K included.
    const Case cases[] = {
        { W::kMagAdjust, keys("MAG_ADJ") },
        { W::kXYRatio, { "SEM_XYRATIO_K" } },
        { W::kOrthogonality, { "SEM_ORTHOGNAL_K" } },
        { W::kStageAngle, { "SEM_STAGEANGLE_K" } },
        { W::kMagOffset, keys("MAG_OFS") },
        { W::kMagGain, keys("MAG_GAI") },
        { W::kBeamShift, { "SEM_SHIFT_K", "SEM_SHIFT_KY" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Starts each step without a file, so that keys from the step before cannot be mistaken
        // for this one's.
        removeFactorFile();
        single(wiz, c.step);
        next(wiz);
        EXPECT_EQ(factorKeys(), c.keys);
        EXPECT_EQ(wiz.CurrentStep(), W::kStart);
        EXPECT_EQ(wiz.PageControl_Calib->ActivePage(), wiz.TabSheet[W::kStart]);
        EXPECT_FALSE(wiz.Timer_CalibMonitor->enabled());
        EXPECT_FALSE(overlay_->DispGrid());
        EXPECT_TRUE(wiz.isVisible());
    }
}

// Returning to Start sends the stage angle again. After a save that must be the new 420 and not
// the 300 held at the show, or the column would lose the angle just calibrated.
TEST_F(ASEMCalib, AStageAngleSavedAloneIsTheOneTheColumnKeepsAtStart)
{
    create();
    can().StageAngle = 300;
    W& wiz = shown();
    single(wiz, W::kStageAngle);
    // Moved outside frames(), so the frames of the adjustment itself are not part of the list
    // checked next.
    wiz.ScrollBar_StageAngleScroll(420);
    EXPECT_EQ(frames([&] { next(wiz); }), (std::vector<std::string> { "539 0", "517 0,420" }));
    EXPECT_EQ(IniFile(factorFile()).ReadString(QStringLiteral("SEM_FACTOR"), QStringLiteral("SEM_STAGEANGLE_K"), {}),
        QStringLiteral("420"));
    EXPECT_EQ(column().state().stageAngle, 420);
}

// Goes through three runs of the same wizard: a full one saved at Finish, one saved per step and
// then aborted, and one closed by its window frame.
TEST_F(ASEMCalib, AFullCalibrationSavesPerStepOrAllAtFinishAndAbortSavesNothing)
{
    W& wiz = shown();
    // Without per-step saving nothing is written until Finish.
    wiz.CheckBox_StepSave->setChecked(false);
    next(wiz);
    ASSERT_EQ(wiz.CurrentStep(), W::kMagAdjust);
    // A value changed in the first step, to prove that Finish also saves steps left long before.
    wiz.ScrollBar_MagAdjust->Scroll(TScrollCode::scTrack, 1010);
    // Six presses lead from the first step to beam shift, and no file may appear on the way.
    for (int s = W::kMagAdjust; s < W::kBeamShift; ++s) {
        next(wiz);
        EXPECT_EQ(wiz.CurrentStep(), s + 1);
        EXPECT_FALSE(QFile::exists(factorFile())) << s;
    }
    // Prev goes one step back.
    prev(wiz);
    EXPECT_EQ(wiz.CurrentStep(), W::kMagGain);
    next(wiz);
    // This second press is Finish: it writes the factors and hides the wizard.
    next(wiz);
    EXPECT_FALSE(wiz.isVisible());
    EXPECT_EQ(IniFile(factorFile()).ReadString(QStringLiteral("SEM_FACTOR"), QStringLiteral("SEM_MAG_ADJ_CX_K"), {}),
        QStringLiteral("1010"));
    // A sample from several steps, plus SEM_MAG_TO_FOV_K, which is in none of the lists saved by a
    // single procedure.
    for (const char* k :
        { "SEM_MAG_TO_FOV_K", "SEM_XYRATIO_K", "SEM_MAG_GAI_MY_K", "SEM_SHIFT_KY", "SEM_STAGEANGLE_K" })
        EXPECT_TRUE(factorKeys().contains(QLatin1String(k))) << k;
    EXPECT_FALSE(overlay_->DispGrid());

    // With per-step saving the first Next writes the first step's factors.
    removeFactorFile();
    // Showing it again begins at Start, so the first Next enters the first step and the second one
    // leaves it, saving its six factors.
    wiz.Show();
    wiz.CheckBox_StepSave->setChecked(true);
    next(wiz);
    next(wiz);
    EXPECT_EQ(wiz.CurrentStep(), W::kXYRatio);
    EXPECT_EQ(factorKeys().size(), 6);
    EXPECT_TRUE(factorKeys().contains(QStringLiteral("SEM_MAG_ADJ_FY_K")));

    // Abort leaves what the column got and writes nothing.
    removeFactorFile();
    wiz.ScrollBar_XYRatioScroll(950);
    abort(wiz);
    EXPECT_FALSE(wiz.isVisible());
    EXPECT_FALSE(QFile::exists(factorFile()));
    // The ratio stays at 950 in both the column and the link: Abort does not put earlier values
    // back, which is what Undo is for.
    EXPECT_EQ(column().state().xyRatio, 950);
    EXPECT_EQ(can().XYRatio, 950);
    EXPECT_FALSE(overlay_->DispGrid());
    EXPECT_EQ(overlay_->GridSize(), TGridSizeType::G10Pixel);

    // Closed by its window frame in a step, it gives the grid back too.
    wiz.Show();
    next(wiz);
    // Asserted first, because the checks after Close would prove nothing if the grid had never
    // been on.
    ASSERT_TRUE(overlay_->DispGrid());
    wiz.Close();
    EXPECT_FALSE(overlay_->DispGrid());
    EXPECT_EQ(overlay_->GridColor(), QColor(0, 128, 0));
    EXPECT_FALSE(wiz.Timer_CalibMonitor->enabled());
}

// Undo goes back to what the values were when the wizard was shown, so they are set before shown()
// and differ from those the steps change them to.
TEST_F(ASEMCalib, UndoGivesBackTheValuesOfTheShowButNotTheFineRange)
{
    create();
    can().SetMagAdjustCoarseY(1020);
    can().SetXYRatio(990);
    can().SetOrthogonal(15);
    can().SetStageAngle(25);
    can().SetMagOffsetCoarseX(5);
    can().SetMagOffsetFineX(7);
    can().SetMagGainMediumY(760);
    z().ShiftK = 410.0;
    W& wiz = shown();
    struct Case {
        int step;
        std::function<void()> change;
        std::function<void()> check;
    };
    // Each case changes a value through the step's own handler, presses Undo and then checks the
    // link and, for some steps, the controls as well.
    const Case cases[] = {
        { W::kMagAdjust,
            [&] {
                // With Y selected the bar changes the coarse Y factor. Undo must restore 1020 and
                // also put the selection back to X.
                wiz.KyrBtn_Mag_CalibY->setDown(true);
                wiz.ScrollBar_MagAdjustScroll(1300);
            },
            [&] {
                EXPECT_EQ(can().MagAdjCY, 1020);
                EXPECT_EQ(wiz.NumEdit_MagAdjust[1]->DoubleValue(), 1020);
                EXPECT_TRUE(wiz.KyrBtn_Mag_CalibX->Down());
            } },
        { W::kXYRatio, [&] { wiz.ScrollBar_XYRatioScroll(1100); },
            [&] {
                EXPECT_EQ(can().XYRatio, 990);
                EXPECT_EQ(wiz.ScrollBar_XYRatio->Position(), 990);
            } },
        { W::kOrthogonality, [&] { wiz.ScrollBar_OrthogonalScroll(40); }, [&] { EXPECT_EQ(can().Orthogonal, 15); } },
        { W::kStageAngle, [&] { wiz.ScrollBar_StageAngleScroll(90); },
            [&] {
                EXPECT_EQ(can().StageAngle, 25);
                EXPECT_EQ(wiz.NumEdit_StageAngle->DoubleValue(), 25);
            } },
        { W::kMagOffset,
            [&] {
                // Set through the link because the fine range cannot be edited on the page. It
                // stays at 70 after Undo, while the coarse value goes from 300 back to 5.
                can().SetMagOffsetFineX(70);
                wiz.KyrBtn_MagOffset_RangeClick(wiz.MagOffset.Coarse);
                wiz.ScrollBar_MagOffsetCoarseScroll(wiz.MagOffset.BarX, 300);
            },
            [&] {
                EXPECT_EQ(can().MagOfsCX, 5);
                EXPECT_EQ(can().MagOfsFX, 70) << "the fine range is not restored";
                // The page also returns to the fine range in which the step was opened.
                EXPECT_TRUE(wiz.MagOffset.Fine->Down());
            } },
        { W::kMagGain,
            [&] {
                wiz.KyrBtn_MagGain_RangeClick(wiz.MagGain.Medium);
                wiz.ScrollBar_MagGainCoarseScroll(wiz.MagGain.BarY, 600);
            },
            [&] { EXPECT_EQ(can().MagGainMY, 760); } },
        { W::kBeamShift, [&] { wiz.ScrollBar_BeamShiftKScroll(wiz.ScrollBar_BeamShiftKX, 100); },
            [&] {
                // The coefficient belongs to the adjustment window's data and not to the link, so
                // it is checked there and on its bar.
                EXPECT_EQ(z().ShiftK, 410.0);
                EXPECT_EQ(wiz.ScrollBar_BeamShiftKX->Position(), 410);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        single(wiz, c.step);
        c.change();
        undo(wiz);
        // Undo stays on the step; the prev() after the check leads back to Start, where single()
        // has to begin.
        EXPECT_EQ(wiz.CurrentStep(), c.step);
        c.check();
        prev(wiz);
    }
    EXPECT_FALSE(QFile::exists(factorFile()));
}
