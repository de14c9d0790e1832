/*
 * These tests drive one area record at a time through its setters and read back what the setter
 * changed besides its own value: the enable flag, the done count, the selection and the draw
 * counters of the editor that holds the record. The records come from the editor's own list,
 * because their notifications end up in AreaDrawRequests and FullDrawRequests there. Status
 * changes and progress are tied together, so the order in which a test sets status, total and
 * count matters. The last tests cover copying a record, outline colours, and the conversion from
 * micrometres to pixels.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/testing/TestEnv.h"
#include "processing/KYRProcArea.h"
#include "screens/ProcBitmap.h"

namespace
{

// GoogleTest builds a new fixture for each test, so the areas and draw counters of one test do not
// reach the next. The size of 800 by 800 puts the middle of the control at pixel 400, which the
// pixel position test relies on.
struct AreaFixture : ::testing::Test {
    TKYRProcArea editor;
    AreaFixture() { editor.resize(800, 800); }
    TKYRProcData* add(uint8_t kind = pkEtch)
    {
        TKYRProcData* d = editor.KYRProc()->Add();
        d->SetKind(kind);
        return d;
    }
};

} // namespace

TEST_F(AreaFixture, ANewAreaIsSelectedOfNoKindEnabledAndBecomesCurrent)
{
    // Two areas are added so that CurrentIndex has to move on to 1; with a single area, a current
    // index stuck at 0 would look the same.
    editor.KYRProc()->Add();
    TKYRProcData* d = editor.KYRProc()->Add();
    EXPECT_TRUE(d->Select());
    EXPECT_EQ(d->Kind(), pkNone);
    EXPECT_EQ(d->Status(), procstatus::Enable);
    EXPECT_EQ(d->DoneCount(), 0);
    EXPECT_EQ(d->ProgressRatio(), 0.0);
    EXPECT_EQ(editor.CurrentIndex, 1);
}

// Each status, set on an area that is halfway done, with and without a stepped deposition.
TEST_F(AreaFixture, StatusTableSetsEnableFlagAndProgress)
{
    struct Case {
        uint8_t status;
        bool slopeDepo;
        bool enable;
        int done;
        double ratio;
    };
    // Only Enable touches the progress: it restarts at 0, or at InitPassRatio when SlopeDepo is
    // set, here 100 x 0.25 = 25. The other statuses keep the 50 of 100 already done, and only
    // Disable clears the enable flag.
    const Case cases[] = {
        { procstatus::Enable, false, true, 0, 0.0 },
        { procstatus::Enable, true, true, 25, 0.25 },
        { procstatus::Disable, false, false, 50, 0.5 },
        { procstatus::Aborted, false, true, 50, 0.5 },
        { procstatus::Finished, true, true, 50, 0.5 },
        { procstatus::OutArea, false, true, 50, 0.5 },
    };
    for (const Case& c : cases) {
        TKYRProcData* d = add();
        // A new area is already Enable, and setting a status it already has does nothing. Leaving
        // Enable first makes the Enable rows a real change.
        d->SetStatus(procstatus::Aborted);
        d->SetTotalCount(100);
        d->SetDoneCount(50);
        d->Param.SlopeDepo = c.slopeDepo;
        d->Param.InitPassRatio = 0.25;
        // Starts the flag at the opposite of the expected value, so it has to be written by
        // SetStatus for the check to pass.
        d->Param.Enable = !c.enable;
        if (c.status == procstatus::Aborted)
            d->SetStatus(procstatus::Finished); // so that Aborted is a change
        d->SetStatus(c.status);
        EXPECT_EQ(d->Param.Enable, c.enable) << int(c.status);
        EXPECT_EQ(d->DoneCount(), c.done) << int(c.status) << c.slopeDepo;
        EXPECT_DOUBLE_EQ(d->ProgressRatio(), c.ratio) << int(c.status) << c.slopeDepo;
    }
}

TEST_F(AreaFixture, TheSameStatusTwiceNotifiesNothing)
{
    TKYRProcData* d = add();
    d->SetStatus(procstatus::Finished);
    // Read after the first change to Finished, since that change asks for a drawing itself.
    const int before = editor.AreaDrawRequests;
    d->SetStatus(procstatus::Finished);
    EXPECT_EQ(editor.AreaDrawRequests, before);
    d->SetStatus(procstatus::Aborted);
    EXPECT_EQ(editor.AreaDrawRequests, before + 1);
}

TEST_F(AreaFixture, ProgressFollowsTheTotalOnlyWhenAskedAndRoundsHalvesToEven)
{
    TKYRProcData* d = add();
    d->SetTotalCount(0);
    d->SetDoneCount(3);
    EXPECT_EQ(d->ProgressRatio(), 0.0); // no division by a zero total
    d->SetTotalCount(10);
    // 10 x 0.25 is exactly 2.5, as 0.25 has an exact binary form. Together with the 7.5 below it
    // tells the rounding apart: always up would give 3 and 8, always down 2 and 7.
    d->SetProgressRatio(0.25);
    EXPECT_EQ(d->DoneCount(), 2); // 2.5 to the even neighbour
    d->SetTotalCount(30);
    EXPECT_EQ(d->DoneCount(), 2); // a new total leaves the count ...
    d->SetProgressRatio(0.25);
    EXPECT_EQ(d->DoneCount(), 2); // ... and the same ratio recomputes nothing
    // This is the way to bring the count in line after a new total: 30 x 0.25 = 7.5.
    d->RecalcDoneCount();
    EXPECT_EQ(d->DoneCount(), 8); // 7.5 to the even neighbour
    // The count is held at 0 instead of becoming 30 x -0.5 = -15.
    d->SetProgressRatio(-0.5);
    EXPECT_EQ(d->DoneCount(), 0);
}

TEST_F(AreaFixture, RectangleChangesDrawNothingButPatternReadyDrawsEveryArea)
{
    TKYRProcData* d = add();
    // Both counters are read after the area has been added, so only the writes below are measured.
    const int one = editor.AreaDrawRequests;
    const int all = editor.FullDrawRequests;
    d->Left = 10;
    d->Right = 20;
    d->Top = 30;
    d->Bottom = 40;
    EXPECT_EQ(editor.AreaDrawRequests, one);
    EXPECT_EQ(editor.FullDrawRequests, all);
    d->SetPatternReady(true);
    EXPECT_EQ(editor.FullDrawRequests, all + 1);
}

TEST_F(AreaFixture, LockingDeselects)
{
    // A new area starts out selected, so the cleared selection below comes from the lock.
    TKYRProcData* d = add();
    d->SetLocked(true);
    EXPECT_TRUE(d->Locked());
    EXPECT_FALSE(d->Select());
}

TEST_F(AreaFixture, AnAssignedCopyOwnsItsOwnPatternAndLeavesGroupAndVectorFlag)
{
    const QString file = testenv::root() + "/pattern.bmp";
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(3, 3, qRgb(0, 0, 0));
    ASSERT_TRUE(picture.save(file, "BMP"));

    TKYRProcData* source = add(pkDepo);
    source->Param.Dose = 7.5;
    source->SetText("Mark A");
    source->SetStatus(procstatus::Aborted);
    // Group and vector flag get values other than those of a new area, so that copying them by
    // mistake would show.
    source->GroupId = 3;
    source->VectorLoaded = true;
    source->Pattern = std::make_unique<TProcBitmap>();
    source->Pattern->LoadFromFile(file);

    TKYRProcData* copy = add();
    copy->Assign(*source);
    EXPECT_EQ(copy->Param, source->Param);
    EXPECT_EQ(copy->Text(), "Mark A");
    EXPECT_EQ(copy->GetDisplayName(), "Mark A");
    EXPECT_EQ(copy->Kind(), pkDepo);
    EXPECT_EQ(copy->Status(), procstatus::Aborted);
    EXPECT_EQ(copy->GroupId, 0);
    EXPECT_FALSE(copy->VectorLoaded);
    ASSERT_TRUE(copy->Pattern);
    EXPECT_NE(copy->Pattern.get(), source->Pattern.get());
    // Different pointers alone would not prove that the two bitmaps share no state. Zooming the
    // copy must give 16 x 3 = 48 there and leave 16 in the source.
    copy->Pattern->SetZoom(3);
    EXPECT_EQ(source->Pattern->GetZoomWidth(), 16);
    EXPECT_EQ(copy->Pattern->GetZoomWidth(), 48);
}

TEST_F(AreaFixture, OutlineColoursFollowStatusThenKind)
{
    struct Case {
        uint8_t status;
        uint8_t kind;
        QColor colour;
    };
    // Disable, Finished and OutArea decide the colour whatever the kind; Enable and Aborted leave
    // it to the kind. An area of no kind gets an invalid QColor.
    const Case cases[] = {
        { procstatus::Disable, pkEtch, QColor(255, 255, 255) },
        { procstatus::Finished, pkDepo, QColor(128, 0, 0) },
        { procstatus::OutArea, pkTrim, QColor(255, 0, 0) },
        { procstatus::Enable, pkEtch, QColor(0, 0, 128) },
        { procstatus::Aborted, pkDepo, QColor(255, 0, 255) },
        { procstatus::Enable, pkTrim, QColor(128, 0, 128) },
        { procstatus::Enable, pkSlope, QColor(0, 255, 0) },
        { procstatus::Enable, pkNone, QColor() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKYRProcArea::OutlineColour(c.status, c.kind), c.colour) << int(c.status) << int(c.kind);
}

// A pattern area placed partly off the control's top-left edge keeps the
// nearest pixel position there as it does inside.
TEST_F(AreaFixture, APatternAreasPixelPositionIsTheNearestPixelAlsoLeftOfAndAboveTheControl)
{
    editor.SetImageScale(1.0);
    TKYRProcData* d = add(pkDepo);
    d->Pattern = std::make_unique<TProcBitmap>();
    // The control is 800 wide and high: pixel x = Left + 400, y = 400 - Top.
    const std::pair<double, int> cases[] = { { 1.4, 1 }, { 1.5, 2 }, { -0.4, 0 }, { -1.2, -1 }, { -1.7, -2 }, { -2.5, -2 } };
    for (const auto& c : cases) {
        // With the scale 1.0 both axes come back to the case's own number: x = (c - 400) + 400 and
        // y = 400 - (400 - c). Negative values are the point here: adding 0.5 and truncating would
        // turn -1.7 into -1 instead of -2.
        d->SetLeftUm(c.first - 400);
        d->SetTopUm(400 - c.first);
        EXPECT_EQ(d->Left, c.second) << c.first;
        EXPECT_EQ(d->Top, c.second) << c.first;
    }
}
