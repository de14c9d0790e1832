// The alignment-points window and its table, the points it adds after an
// inspection list, and the move by wafer coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <QDir>

#include "linkage/FormEditAlignPoints.h"
#include "linkage/FormMatchExtOrigin.h"
#include "linkage/FormMoveByWaferCoordinates.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

namespace linkagesmallwindowstest
{

// Opens the alignment-points window on a table in the test's data folder. The tests work its
// buttons or write to the table directly, and read the result back through the window's own point
// functions.
class AlignPointsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder has to exist before the window is created, because the window brings its
        // table with it.
        QDir().mkpath(KyrDataBaseFolder());
        testenv::dialogs().clear();
        CreateForm(FormEditAlignPoints);
    }
    void TearDown() override
    {
        delete FormEditAlignPoints;
        // The global pointer is cleared along with the window, so nothing finds a deleted one
        // through it.
        FormEditAlignPoints = nullptr;
    }
    static TFormEditAlignPoints& win() { return *FormEditAlignPoints; }
    static Table& table() { return *FormEditAlignPoints->TableAlignPoints; }
    static QStringList points()
    {
        QStringList out;
        // Points are numbered from 1, so the count itself is the last valid number. An empty
        // column reads as 0 here and cannot be told from a stored zero.
        for (int i = 1; i <= win().GetPointCount(); ++i)
            out << QStringLiteral("%1 %2").arg(win().GetPointX(i)).arg(win().GetPointY(i));
        return out;
    }
};

TEST_F(AlignPointsWindow, AddAndDeleteWorkOnlyWhileEditIsDown)
{
    EXPECT_FALSE(win().BtnAdd->isEnabled());
    EXPECT_FALSE(win().BtnDelete->isEnabled());
    // Setting the button down from code does not stand for a click, so its handler is called by
    // hand after each change.
    win().BtnEdit->setDown(true);
    win().BtnEditClick(win().BtnEdit);
    EXPECT_TRUE(win().BtnAdd->isEnabled());
    EXPECT_TRUE(win().BtnDelete->isEnabled());
    win().BtnAdd->Click();
    win().BtnAdd->Click();
    EXPECT_EQ(points(), QStringList({ "0 0", "0 0" }));
    // Gives the first row values of its own, so the check after the deletion can tell which of the
    // two rows went.
    table().First();
    table().Edit();
    table().FieldByName(QStringLiteral("Xmm")).SetAsFloat(12.5);
    table().FieldByName(QStringLiteral("Ymm")).SetAsFloat(-3.25);
    table().Post();
    // Delete works on the table's current record, so the cursor is first moved to the row that
    // should go.
    table().Last();
    win().BtnDelete->Click();
    EXPECT_EQ(points(), QStringList { "12.5 -3.25" });
    win().BtnEdit->setDown(false);
    win().BtnEditClick(win().BtnEdit);
    EXPECT_FALSE(win().BtnAdd->isEnabled());
    EXPECT_FALSE(win().BtnDelete->isEnabled());
    // The points outlive the window.
    delete FormEditAlignPoints;
    // A new window on the same folder must find the point again, which shows that it was stored on
    // disk and not held in the window.
    CreateForm(FormEditAlignPoints);
    EXPECT_EQ(points(), QStringList { "12.5 -3.25" });
}

TEST_F(AlignPointsWindow, LeavingEditModeDeletesEveryRowEmptyInBothColumns)
{
    const QVariant none = NullVariant();
    // Two empty rows stand side by side and another is the last. A sweep that steps on after a
    // deletion would skip the second of the pair, and the last one checks the end of the table.
    const std::vector<QVariantList> rows { { 1.0, 2.0 }, { none, none }, { none, none }, { none, 4.0 }, { 5.0, 6.0 },
        { none, none } };
    // Written straight to the table before edit mode begins; the clean-up comes when the Edit
    // button goes up.
    for (const QVariantList& r : rows)
        table().AppendRecord(r);
    win().BtnEdit->setDown(true);
    win().BtnEditClick(win().BtnEdit);
    win().BtnEdit->setDown(false);
    win().BtnEditClick(win().BtnEdit);
    EXPECT_EQ(points(), QStringList({ "1 2", "0 4", "5 6" })) << "a half-filled row stays";
    // The clean-up walks the table, and afterwards the cursor must rest on the first record.
    EXPECT_EQ(table().RecNo(), 1);
}

TEST_F(AlignPointsWindow, RowsOutsideTheTableAndAClosedTableGiveZero)
{
    table().AppendRecord({ 7.0, 8.0 });
    const struct {
        int row;
        // With one record in the table, row 1 is the only valid one. Rows 0 and -1 lie before it
        // and row 2 just past it.
        double x, y;
    } cases[] = { { 0, 0.0, 0.0 }, { 1, 7.0, 8.0 }, { 2, 0.0, 0.0 }, { -1, 0.0, 0.0 } };
    for (const auto& c : cases) {
        EXPECT_EQ(win().GetPointX(c.row), c.x) << c.row;
        EXPECT_EQ(win().GetPointY(c.row), c.y) << c.row;
    }
    table().Close();
    EXPECT_EQ(win().GetPointCount(), 0);
    EXPECT_EQ(win().GetPointX(1), 0.0);
    // With the table closed, Edit, Add and Delete must all do nothing: none of them may throw or
    // open the table again.
    win().BtnEdit->setDown(true);
    win().BtnEditClick(win().BtnEdit);
    win().BtnAdd->Click();
    win().BtnDelete->Click();
    EXPECT_FALSE(table().Active());
}

TEST_F(AlignPointsWindow, AnInspectionListIsFollowedByTheAlignmentPoints)
{
    // Both points have to be stored before the list is read, since reading is what appends them.
    table().AppendRecord({ 1.5, 2.5 });
    table().AppendRecord({ -3.0, 4.0 });
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->OpenTables();
    // A list with a single defect: number 1 at (10, 20), X size 3, class 6.
    const QString list = testenv::writeFile(QStringLiteral("W5.ldf"),
        "LotID LOT7\nWaferID W5\nSampleSize 150\nInspectionDataList\n1 10 20 0 0 0 3 4 6\n;\n");
    const bool read = FormLinkageApp->ReadDefectFile(list);
    QStringList rows;
    for (const QVariantList& r : FormLinkageApp->TableDefectData->ReadRecords({ QStringLiteral("ID"),
             QStringLiteral("PosiX"), QStringLiteral("PosiY"), QStringLiteral("SizeX"), QStringLiteral("Class") }))
        rows << QStringLiteral("%1 %2 %3 %4 [%5]")
                    .arg(r[0].toInt())
                    .arg(r[1].toDouble())
                    .arg(r[2].toDouble())
                    .arg(r[3].toDouble())
                    .arg(r[4].toString());
    // The window is deleted before the assertion, which would otherwise leave the test early with
    // the global pointer still set.
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
    ASSERT_TRUE(read);
    // The points follow with the next free numbers, 2 and 3, at size 0 and class 255. The class is
    // text padded on the left to five characters.
    EXPECT_EQ(rows, QStringList({ "1 10 20 3 [    6]", "2 1.5 2.5 0 [  255]", "3 -3 4 0 [  255]" }));
}

// Runs the window against a simulated stage. The stage world is built before the window and torn
// down after it, so the window always has a stage to talk to.
class MoveByWaferWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.emplace();
        CreateForm(FormMoveByWaferCoordinates);
    }
    void TearDown() override
    {
        delete FormMoveByWaferCoordinates;
        FormMoveByWaferCoordinates = nullptr;
        world.reset();
    }
    static TFormMoveByWaferCoordinates& win() { return *FormMoveByWaferCoordinates; }
    // The stage XY of each move sent, um rounded to 0.1.
    static QStringList moves()
    {
        QStringList out;
        // Other instrument calls are recorded in the same list, so they are left out by name.
        // Rounding to 0.1 um hides the small errors of the conversion from wafer to stage.
        for (const SimCall& c : SimInstrument::instance().calls())
            if (c.method == QLatin1String("MoveAxes"))
                out << QStringLiteral("%1,%2")
                           .arg(std::round(c.args[0].toDouble() * 10.0) / 10.0)
                           .arg(std::round(c.args[1].toDouble() * 10.0) / 10.0);
        return out;
    }
    std::optional<linkagestagefixture::LinkageStageWorld> world;
};

TEST_F(MoveByWaferWindow, MovesToTheTypedWaferPositionOrByItFromTheStagePosition)
{
    // With this fit, stage = 10000 + 1000 * x and 20000 + 1000 * y in um, so wafer (2, -3) is
    // 12000,17000. A relative (0.5, 1) from wafer (1, 3) ends at (1.5, 4), which is 11500,24000. A
    // relative move of zero is still sent, and a comma is read as a decimal point.
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    const struct {
        bool relative;
        const char* x;
        const char* y;
        const char* move;
    } cases[] = { { false, "2", "-3", "12000,17000" }, { true, " 0.0", " 0.0", "11000,23000" },
        { true, "0.5", "1", "11500,24000" }, { false, "1,5", "0", "11500,20000" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        // The stage stands at wafer (1, 3), the move before stopped.
        KyrCom->StopStageAll();
        SimInstrument::instance().setAxisPosition(0, 11000.0);
        SimInstrument::instance().setAxisPosition(1, 23000.0);
        // Cleared after the stage is placed, so the list holds just the move that the button
        // sends.
        SimInstrument::instance().clearCalls();
        (c.relative ? win().RadioButtonRelative : win().RadioButtonAbsolute)->setChecked(true);
        win().EditX->setText(QString::fromLatin1(c.x));
        win().EditY->setText(QString::fromLatin1(c.y));
        win().BtnMove->Click();
        EXPECT_EQ(moves(), QStringList { QString::fromLatin1(c.move) });
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
}

// A wafer not aligned whose centre lies 4 mm right of and 7.5 mm below a die
// corner: a relative move goes by the typed amount from where the stage stands.
TEST_F(MoveByWaferWindow, ARelativeMoveOnAWaferNotAlignedGoesByTheTypedAmount)
{
    // Checks the premise: with a fit in place this test would go through the aligned conversion
    // and show nothing new.
    ASSERT_FALSE(FormLinkageApp->StageLink.HasFit());
    // Offsets far larger than the typed move. If either were counted in, the target would be off
    // by 4000 or 7500 um instead of being 11000 + 500 and 23000 + 1000.
    FormLinkageApp->DefectMap->SetOrgOffsetX(-4.0);
    FormLinkageApp->DefectMap->SetOrgOffsetY(7.5);
    SimInstrument::instance().setAxisPosition(0, 11000.0);
    SimInstrument::instance().setAxisPosition(1, 23000.0);
    SimInstrument::instance().clearCalls();
    win().RadioButtonRelative->setChecked(true);
    win().EditX->setText(QStringLiteral("0.5"));
    win().EditY->setText(QStringLiteral("1"));
    win().BtnMove->Click();
    EXPECT_EQ(moves(), QStringList { QStringLiteral("11500,24000") });
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(MoveByWaferWindow, EachRefusalSaysWhyAndMovesNothing)
{
    const struct {
        const char* name;
        bool relative;
        bool moving;
        const char* x;
        const char* message;
    } cases[] = { { "not a number", false, false, "1.2.3", "Invalid Coordinates! Cannot Move." },
        { "thousandths past a Single", false, false, "1e36", "Invalid Coordinates! Cannot Move." },
        { "past a double's range by the sum", true, false, "-1e308", "Invalid Coordinates! Cannot Move." },
        { "no finite number", false, false, "inf", "Invalid Coordinates! Cannot Move." },
        { "a stage still moving", true, true, "1", "Moving Stage... Please Wait." } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::dialogs().clear();
        SimInstrument::instance().clearCalls();
        if (c.moving) {
            // The axis is made to stick before it is told to move, so the move is still unfinished
            // when the button is pressed.
            SimInstrument::instance().stickAxis(2);
            KyrCom->MoveStageAxis(2, 1000.0f);
            // The test's own axis move must not be taken for one sent by the window.
            SimInstrument::instance().clearCalls();
        }
        (c.relative ? win().RadioButtonRelative : win().RadioButtonAbsolute)->setChecked(true);
        win().EditX->setText(QString::fromLatin1(c.x));
        win().BtnMove->Click();
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QString::fromLatin1(c.message) });
        // Exactly one message is required before its position is read, as an empty list has no
        // first entry.
        ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
        EXPECT_EQ(testenv::dialogs().requests[0].x, 400);
        EXPECT_EQ(testenv::dialogs().requests[0].y, 400);
        EXPECT_TRUE(moves().isEmpty());
        if (c.moving) {
            KyrCom->StopStage(2);
            // The simulated instrument is shared between tests, so the axis is released again for
            // those that follow.
            SimInstrument::instance().stickAxis(2, false);
        }
    }
}

TEST_F(MoveByWaferWindow, AnAppliedCoordinateIsRewrittenAsItsNumberOrReplacedByZero)
{
    const struct {
        const char* typed;
        const char* shown;
        bool message;
    } cases[] = { { "1.50", " 1.5", false }, { " -0.25 ", " -0.25", false }, { "2,5", " 2.5", false },
        { "1e-3", " 0.001", false }, { "abc", " 0", true }, { "", " 0", true }, { "1e36", " 0", true },
        { "-1e308", " 0", true }, { "nan", " 0", true }, { "3e35", " 3E35", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        testenv::dialogs().clear();
        win().EditY->setText(QString::fromLatin1(c.typed));
        // The return value tells whether the text was accepted; the field is rewritten either way,
        // so it ends up holding a usable number.
        EXPECT_EQ(win().ApplyCoordinate(win().EditY), !c.message);
        EXPECT_EQ(win().EditY->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(testenv::dialogs().texts(),
            c.message ? QStringList { QStringLiteral("Invalid Coordinate! Please Retry.") } : QStringList());
    }
}

// The origin window's paint layer is made at its first picture or mark, not
// at its creation; whichever comes first, it holds the mark alone.
TEST(MatchExtOriginWindow, ThePaintLayerIsMadeAtTheFirstPictureOrMark)
{
    const struct {
        const char* first;
        bool picture;
    } cases[] = { { "picture taken", true }, { "mark placed", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        CreateForm(FormMatchExtOrigin);
        TFormMatchExtOrigin& w = *FormMatchExtOrigin;
        // No layer may exist yet, otherwise the two orders tried here would not differ.
        EXPECT_TRUE(w.Layer.isNull());
        if (c.picture)
            w.LoadViewImage();
        // Releasing the button is what sets the mark, at the point of release.
        w.LayerMouseUp(100, 200);
        // Ends the test if the layer has another size, because the pixels read below have to lie
        // inside it.
        ASSERT_EQ(w.Layer.size(), QSize(TFormMatchExtOrigin::kImageSide, TFormMatchExtOrigin::kImageSide));
        EXPECT_EQ(qAlpha(w.Layer.pixel(100, 200)), 255) << "the mark's centre";
        // In the first case a picture has been loaded, and this spot being transparent shows that
        // it was not painted into the layer.
        EXPECT_EQ(qAlpha(w.Layer.pixel(300, 300)), 0) << "clear elsewhere";
        // Pressing already clears the layer, before any release sets the next mark.
        w.LayerMouseDown(0, 0);
        EXPECT_EQ(qAlpha(w.Layer.pixel(100, 200)), 0) << "a new mark clears the old";
        delete FormMatchExtOrigin;
        FormMatchExtOrigin = nullptr;
    }
}

} // namespace linkagesmallwindowstest
