/*
 * Checks what the sample position view draws from the loader's slots and the chamber state. A test
 * starts the robot, lets the loader window initialize and sizes the grid with SetupGrid before it
 * selects a cell; the chamber picture needs only the robot and an explicit update. Row and slot
 * run in opposite directions, slot 1 being the bottom row.
 */
#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/robot/tests/RobotFixture.h"

using SamplePositionView = RobotTest;

// The slot count is changed on the device before FirstShowInit and SetupGrid, so the grid is built
// for five slots.
TEST_F(SamplePositionView, AFolderOfFiveSlotsStillShowsTwelveRowsWithTheRestGrey)
{
    startRobot(1, 2);
    device_->SetSlotCount(5);
    RobotLoaderControl->FirstShowInit();
    FormSamplePositionView->SetupGrid(RobotLoaderControl->GetSlotCount());
    TStringGrid* g = FormSamplePositionView->StringGridSampleMap;
    ASSERT_EQ(g->RowCount(), 12);
    EXPECT_EQ(g->Cells(0, 11), QStringLiteral("1"));  // slot 1 at the bottom
    for (int row = 0; row < 12; ++row) {
        // Row 11 is slot 1 and row 7 is slot 5, the last one that exists; rows 6 to 0 are slots 6
        // to 12 and must be grey. Comparing the two conditions also fails a grey row among the
        // first five.
        const int slot = 12 - row;
        EXPECT_EQ(g->item(row, 0)->background().color() == QColor(Qt::gray), slot > 5) << "slot " << slot;
    }
}

TEST_F(SamplePositionView, DecliningTheScanClearsTheCassetteChangedFlag)
{
    startRobot();
    RobotLoaderControl->FirstShowInit();
    RobotLoaderControl->CassetteChanged = true;
    FormSamplePositionView->SetupGrid(RobotLoaderControl->GetSlotCount());
    // The answer is set before the cell is selected, because the question comes up inside
    // SelectCell. Saying no must still select the slot and leave loading enabled.
    testenv::dialogs().answer(mrNo);
    FormSamplePositionView->SelectCell(FormSamplePositionView->StringGridSampleMap->RowCount() - 1);
    EXPECT_FALSE(RobotLoaderControl->IsCassetteChanged());
    EXPECT_EQ(GetCaption(FormSamplePositionView->LblSlotNo), QStringLiteral("Slot No. 1"));
    EXPECT_TRUE(FormSamplePositionView->BtnLoad->isEnabled());
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].text, QStringLiteral("The state of slots may be updated. Slot Scan OK ?"));
}

TEST_F(SamplePositionView, TheChosenSlotKeepsItsSampleColourAndGetsARaisedFrame)
{
    startRobot(1, 3);
    RobotLoaderControl->FirstShowInit();
    FormSamplePositionView->SetupGrid(RobotLoaderControl->GetSlotCount());
    TStringGrid* g = FormSamplePositionView->StringGridSampleMap;
    const int bottom = g->RowCount() - 1;
    FormSamplePositionView->SelectCell(bottom - 1);  // slot 2
    // Slots 1 to 3 all hold samples, so the three bottom rows must share one colour; only the
    // chosen one may carry a positive frame value in its item data.
    for (int row = bottom - 2; row <= bottom; ++row) {
        QTableWidgetItem* item = g->item(row, 0);
        EXPECT_EQ(item->background().color(), g->item(bottom, 0)->background().color()) << row;
        EXPECT_EQ(item->data(Qt::UserRole + 1).toInt() > 0, row == bottom - 1) << row;
    }
    // Painted: the frame's top edge is lime, its bottom edge green.
    g->resize(g->size());
    const QImage shot = g->grab().toImage();
    // visualItemRect counts from the viewport, but the picture was grabbed from the whole grid, so
    // the cell is shifted by the viewport's position. The pixels are taken at mid-width, away from
    // the frame's side edges.
    const QRect cell = g->visualItemRect(g->item(bottom - 1, 0)).translated(g->viewport()->pos());
    EXPECT_EQ(QColor(shot.pixel(cell.center().x(), cell.top())), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(QColor(shot.pixel(cell.center().x(), cell.bottom())), QColor(0x00, 0x80, 0x00));
}

TEST_F(SamplePositionView, TheChamberPictureFollowsTheHolder)
{
    startRobot();
    struct Case {
        int holder;
        int valve;
        bool sub, main, arm;
    };
    // Holder 1 shows the sub chamber, 3 the main chamber, 2 with valve state 2 the arm, and 0 none
    // of them.
    for (const Case c : { Case{ 1, 0, true, false, false }, Case{ 3, 0, false, true, false },
                          Case{ 2, 2, false, false, true }, Case{ 0, 0, false, false, false } }) {
        // The holder goes into both the vacuum status and the world, so the two agree when the
        // instrument is refreshed.
        sim().setVacuumStatus(3, c.holder);
        world_->Data().holderLocation = c.holder;
        sim().setValveState(9, c.valve);
        sim().refresh();
        FormSamplePositionView->UpdateChamberView();
        // The form is not shown in this test, so isVisible would be false for every label;
        // isVisibleTo asks whether the label would appear together with the form.
        EXPECT_EQ(FormSamplePositionView->LblSubChamber->isVisibleTo(FormSamplePositionView), c.sub);
        EXPECT_EQ(FormSamplePositionView->ShapeMainChamber->BrushColor() == 0x00FF00u, c.main);
        EXPECT_EQ(FormSamplePositionView->ShapeWaferUpper->BrushStyle(),
                  c.main ? TBrushStyle::bsCross : TBrushStyle::bsClear);
        EXPECT_EQ(FormSamplePositionView->ShapeLoadingArm->Shape() == TShapeType::stEllipse, c.arm);
    }
}
