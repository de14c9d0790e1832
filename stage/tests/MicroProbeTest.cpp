/*
 * Drives a TFormMPS window by calling its handlers or sending it key events, then checks the stage
 * commands, table records and dialog texts that come out. Each test gets a fresh form and a fresh
 * global StageLimit from the fixture, and addPosition puts records straight into the form's table.
 * The simulator logs stage calls as comma-separated strings, so tests that read the log clear it
 * just before the action they measure. An answer to a dialog must be queued before the handler
 * that asks.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QListWidget>
#include <QScatterSeries>

#include "foundation/controls/KyrBtn.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/MicroProbe.h"
#include "stage/StageLimit.h"
#include "stage/tests/StageWindowFixture.h"

namespace
{

class MicroProbeTest : public StageWindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the objects made here live
        // wholly inside its lifetime.
        StageWindowTest::SetUp();
        SetKyrDataBaseFolder(QDir(testenv::root()).filePath(QStringLiteral("DBase")));
        KyrSysInfo->Login(QStringLiteral("eve"), 7, 3);
        StageLimit = new TStageLimit();
        StageLimit->SetLink(KyrCom);
        StageLimit->InitFile();
        mps = new TFormMPS();
        mps->DoCreate();
        // Drops the calls made while the form was created, so tests see their own calls alone.
        sim().clearCalls();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the form goes while StageLimit still exists, and the global is
        // nulled so that later code does not meet a dangling pointer.
        delete mps;
        delete StageLimit;
        StageLimit = nullptr;
        SetKyrDataBaseFolder({});
        StageWindowTest::TearDown();
    }
    void addPosition(const QString& title, double x, double y)
    {
        Table& t = *mps->TableMesh;
        // The values are positional, so their order must follow the table's fields. The append
        // goes past the form, hence the RefreshMesh after it.
        t.AppendRecord({ title, QStringLiteral("eve"), QDateTime::currentDateTime(), x, y, 1.0, 0.0, 0.0, false });
        mps->RefreshMesh();
    }
    TFormMPS* mps = nullptr;
};

TEST_F(MicroProbeTest, TheLockNarrowsXYToAThousandthAroundThePositionAndLeavesTheRest)
{
    placeStage(10000, 20000, 3000, 0, 0);
    const double zLow = StageLimit->GetLimMinZ(), zHigh = StageLimit->GetLimMaxZ();
    // The handler is called directly, so the button's state must be set by hand first, here and
    // again for the release.
    mps->KyrBtnLockON->setDown(true);
    mps->KyrBtnLockONClick(mps->KyrBtnLockON);
    // The stage is placed in thousandths of a millimetre and the limits are read in millimetres: X
    // 10000 is 10 mm, so the lock leaves 9.999 to 10.001.
    EXPECT_NEAR(StageLimit->GetLimMinX(), 9.999, 1e-9);
    EXPECT_NEAR(StageLimit->GetLimMaxX(), 10.001, 1e-9);
    EXPECT_NEAR(StageLimit->GetLimMinY(), 19.999, 1e-9);
    EXPECT_NEAR(StageLimit->GetLimMaxY(), 20.001, 1e-9);
    EXPECT_DOUBLE_EQ(StageLimit->GetLimMinZ(), zLow);
    EXPECT_DOUBLE_EQ(StageLimit->GetLimMaxZ(), zHigh);
    EXPECT_TRUE(StageLimit->IsLimitEnabled(3));
    mps->KyrBtnMoveStageClick(nullptr);
    EXPECT_EQ(testenv::dialogs().requests.back().text,
        QStringLiteral("Aborted moving stage because XY stage is locked."));
    mps->KyrBtnLockON->setDown(false);
    mps->KyrBtnLockONClick(mps->KyrBtnLockON);
    EXPECT_FALSE(StageLimit->IsLimitEnabled(3));
}

// An empty target means that no move may happen; otherwise it is the axis and the absolute
// position as the simulator logs them.
struct StepCase {
    bool up;
    int answer;
    QString target;
};

class ZStep : public MicroProbeTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(ZStep, AStepMovesZAtTheTrackBarSpeedAndPutsTheSpeedBackWhateverTheAnswer)
{
    const StepCase c = GetParam();
    placeStage(0, 0, 18456, 0, 0);
    // Plants a speed unlike the track bar's 400, so that a restored 123 can be told from a
    // leftover.
    double speed = 123.0;
    com().StageParam(7, 2, speed, 1, 0);
    sim().clearCalls();
    mps->ComboBoxStepMoveLength->setItemIndex(1);
    mps->TrackBarSpeedZ->setPosition(400);
    testenv::dialogs().answer(c.answer);
    if (c.up)
        mps->KyrBtnStepUpClick(nullptr);
    else
        mps->KyrBtnStepDownClick(nullptr);
    EXPECT_EQ(callsOf("MoveAxis"), c.target.isEmpty() ? QStringList {} : QStringList { c.target });
    QStringList writes;
    // Keeps the writes to 7,2 and takes their third field: section counts from zero, so index 2 is
    // the value.
    for (const QString& p : callsOf("Param"))
        if (p.startsWith(QLatin1String("7,2,")))
            writes << p.section(',', 2, 2);
    // This holds for a refused step too, so even a step without a move has to end by writing the
    // old speed.
    EXPECT_EQ(writes.last(), QStringLiteral("123"));
    if (!c.target.isEmpty()) {
        EXPECT_EQ(writes.first(), QStringLiteral("400"));
    }
    EXPECT_TRUE(mps->KyrBtnStepUp->isEnabled());
}

// From Z 18456 the chosen step of 500 gives 18956 up and 17956 down. The answer No stops the
// upward step, while the downward one goes ahead with it.
INSTANTIATE_TEST_SUITE_P(Steps, ZStep,
    ::testing::Values(StepCase { true, mrYes, "2,18956" }, StepCase { true, mrNo, "" },
        StepCase { false, mrNo, "2,17956" }));

TEST_F(MicroProbeTest, TheTableIsCreatedWithUniqueTitlesAndADuplicateIsRefusedWithAMessage)
{
    ASSERT_TRUE(mps->TableMesh->Active());
    addPosition(QStringLiteral("A"), 1, 1);
    addPosition(QStringLiteral("B"), 2, 2);
    mps->DBEditTitleEnter();
    mps->DBEditTitle->setText(QStringLiteral("A"));
    char key = '\r';
    mps->DBEditTitleKeyPress(key);
    EXPECT_EQ(testenv::dialogs().requests.back().text, QStringLiteral("Existing same Title ! Please change Title."));
    // Discards the refused edit, so the next title is tried on an unedited record.
    mps->TableMesh->Cancel();
    mps->DBEditTitle->setText(QStringLiteral("C"));
    key = '\n';
    mps->DBEditTitleKeyPress(key);
    // Finds the record by its new title and compares its X with that of the current record. Both
    // positions have a non-zero X, so a lookup that yields 0 fails.
    EXPECT_EQ(mps->TableMesh->Lookup(QStringLiteral("Title"), { QStringLiteral("C") }, QStringLiteral("Xmm")).toDouble(),
        mps->TableMesh->FieldByName(QStringLiteral("Xmm")).AsFloat());
}

TEST_F(MicroProbeTest, EnterInTheTitleEditPostsTheTitleAndOtherKeysReachTheEdit)
{
    addPosition(QStringLiteral("A"), 1, 1);
    mps->DBEditTitleEnter();
    mps->DBEditTitle->setText(QStringLiteral("D"));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("E"));
    // setText leaves the cursor at the end, so the letter turns D into DE.
    QApplication::sendEvent(mps->DBEditTitle, &letter);
    EXPECT_EQ(mps->DBEditTitle->Text(), QStringLiteral("DE"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(mps->DBEditTitle, &enter));
    EXPECT_EQ(mps->TableMesh->FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("DE"));
    EXPECT_EQ(mps->TableMesh->State(), TDataSetState::dsBrowse);
}

TEST_F(MicroProbeTest, ANewPositionTakesTheStagePositionInMillimetres)
{
    placeStage(1500, 2500, 3500, 4500, 5500);
    mps->KyrBtnNewPosiClick(nullptr);
    ASSERT_EQ(mps->TableMesh->RecordCount(), 1);
    EXPECT_TRUE(mps->TableMesh->FieldByName(QStringLiteral("Title")).AsString().startsWith(QLatin1String("New ")));
    EXPECT_EQ(mps->TableMesh->FieldByName(QStringLiteral("Owner")).AsString(), QStringLiteral("eve"));
    // 5500 thousandths are stored as 5.5, and the move below has to turn the stored values back
    // into the same integers.
    EXPECT_DOUBLE_EQ(mps->TableMesh->FieldByName(QStringLiteral("Rdeg")).AsFloat(), 5.5);
    sim().clearCalls();
    mps->KyrBtnMoveStageClick(nullptr);
    EXPECT_EQ(callsOf("MoveAll"), QStringList { "1500,2500,3500,4500,5500,4" });
}

TEST_F(MicroProbeTest, AMapClickSelectsTheFirstRecordWithinAThousandthAndColoursIt)
{
    addPosition(QStringLiteral("A"), 5.0, 5.0);
    addPosition(QStringLiteral("B"), 10.0, 10.0);
    addPosition(QStringLiteral("C"), 10.0005, 10.0);
    // Starts on A, so the click itself has to bring the current record to B.
    mps->TableMesh->First();
    mps->MeshMapClickPointer(QPointF(10.0, 10.0));
    EXPECT_EQ(mps->TableMesh->FieldByName(QStringLiteral("Title")).AsString(), QStringLiteral("B"));
    EXPECT_EQ(mps->DBGridMeshPosiData->currentRow(), 1);
    const auto colour = [this](int i) {
        return mps->MeshPoints->pointConfiguration(i).value(QXYSeries::PointConfiguration::Color).value<QColor>();
    };
    EXPECT_EQ(colour(0), QColor(255, 0, 0));
    EXPECT_EQ(colour(1), QColor(0, 255, 0));
    // C is 0.0005 from the clicked point, so it is coloured as well, though the selection stays on
    // B, the earlier record.
    EXPECT_EQ(colour(2), QColor(0, 255, 0));
}

TEST_F(MicroProbeTest, DeletingAsksWithTheTitleInQuotes)
{
    addPosition(QStringLiteral("Probe 1"), 1, 1);
    testenv::dialogs().answer(mrYes);
    mps->KyrBtnDeletePosiClick(nullptr);
    EXPECT_EQ(testenv::dialogs().requests.back().text, QStringLiteral("Delete \"Probe 1\" ?"));
    EXPECT_EQ(mps->TableMesh->RecordCount(), 0);
}

} // namespace
