/*
 * Drives the auto execution window through its handlers or sent clicks and checks what remains in
 * the tables, the log, the dialogs and the simulated instrument. StartButton puts a recording step
 * into the processing queue: ran shows the order of a run, and step lets a test act in the middle
 * of it. PointClick works over the linkage windows and the simulated stage, and Docking adds the
 * processing view to that. The windows are reached through globals, so the fixtures free theirs
 * before the base fixture's tear down. Plain TEST cases call static functions of TFormAutoProc and
 * need no window.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QListWidget>
#include <QTableView>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/PointGridDelegate.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/Sequencer.h"
#include "foundation/link/KyrCom.h"
#include "linkage/waferinfo/tests/WaferInfoFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/db/TextTable.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"

using autoprocfixture::AutoProcWindow;

namespace autoexecwindowtest
{
// The maintenance window with "Skip Error" ticked.
inline void skipError()
{
    // Overwrites the global without freeing what it held, so a test that calls this more than once
    // deletes MainteForm first. StartButton's TearDown frees the last one.
    MainteForm = new TMainteForm();
    MainteForm->AutoProcPara = std::make_unique<TAutoProcPara>();
    ASSERT_TRUE(MainteForm->AutoProcPara->SetSkipError(true));
    ASSERT_TRUE(MainteForm->IsSkipError());
}

// Positions follow PointFields(), with Status at 25; positions not set stay invalid variants. A
// test that needs more fields, such as PointClick with its stage position, fills them in
// afterwards.
QVariantList pointRecord(int procID, int recipeID, const QString& name, int status)
{
    QVariantList v(autoproclayout::PointFields().size());
    v[0] = procID;
    v[1] = recipeID;
    v[2] = name;
    v[25] = status;
    return v;
}

// The Status of every point, by ProcID.
std::vector<int> statuses()
{
    std::vector<int> out;
    for (const QVariantList& r : autoprocfixture::allPoints({ "Status" }))
        out.push_back(r[0].toInt());
    return out;
}

// Three recipes in the execution list, each with two points (the second of
// the first recipe disabled), and a processing queue of test steps.
class StartButton : public AutoProcWindow
{
protected:
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        for (int r = 0; r < 3; ++r) {
            newRecipe(QStringLiteral("R%1").arg(r));
            // Recipe r gets the ProcIDs 2r and 2r + 1, so R1 owns 2 and 3. The six statuses start
            // as 2, 3, 2, 1, 2, 1: none is 0, so a reset at the start of a run is visible.
            points().AppendRecord(pointRecord(2 * r, r, QStringLiteral("a"), 2));
            points().AppendRecord(pointRecord(2 * r + 1, r, QStringLiteral("b"), r == 0 ? 3 : 1));
            w().AddRecipeToLists(r, QStringLiteral("R%1").arg(r));
        }
        // Only the processing queue receives a step; the other kinds stay empty, so a run needs no
        // real instrument work. The function captures the fixture and may be called only while
        // that lives.
        w().AutoProcSeq->FillQueue = [this](TSequencer& q, TAutoProcSequence::Queue kind) {
            if (kind != TAutoProcSequence::kProcQueue)
                return;
            w().AutoProcSeq->AddStep(q, QStringLiteral("test"), [this] {
                // The names come from the current records of both tables, so an entry such as
                // "R1/b" proves that the run had moved to that recipe and that point before its
                // step began.
                ran.append(recipes().FieldByName(QStringLiteral("Name")).AsString() + QLatin1Char('/')
                    + points().FieldByName(QStringLiteral("Name")).AsString());
                return step ? step() : 1;
            });
        };
        // Tests compare the complete list of dialog texts, so whatever the setup raised is dropped
        // first.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        AutoProcWindow::TearDown();
    }
    static void press()
    {
        // One handler serves both starting and stopping and goes by the button's state, so the
        // button must be down before the handler is called.
        w().KyrBtnStart->setDown(true);
        w().KyrBtnStartClick(w().KyrBtnStart);
    }
    static void skipError()
    {
        autoexecwindowtest::skipError();
    }
    QStringList ran;
    std::function<int32_t()> step;
};
} // namespace autoexecwindowtest

using autoexecwindowtest::StartButton;

TEST_F(StartButton, AnEmptyExecutionListIsRefusedWithItsMessage)
{
    // The recipe table still holds its three recipes; it is the empty lists that make the start
    // refuse.
    for (QListWidget* l : { w().ListBoxPlanRecipe, w().ListBoxExecRecipe, w().ListBoxRevRecipe })
        l->clear();
    press();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Recipe list is nothing. Please load recipe or recipe group." });
    EXPECT_FALSE(w().KyrBtnStart->Down());
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(StartButton, ADeletedRecipeInTheListIsFoundBeforeAnyStatusIsReset)
{
    // Deletes the record and leaves the list entry, so ID 1 points nowhere. It is the middle
    // recipe: R0 ahead of it is still valid, and yet its points must keep their statuses, which
    // shows that the whole list is checked before the first reset.
    recipes().Locate(QStringLiteral("RecipeID"), 1);
    recipes().Delete();
    const auto before = autoexecwindowtest::statuses();
    press();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Cannot find target recipe. Please reconfirm recipe list." });
    EXPECT_FALSE(w().KyrBtnStart->Down());
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(autoexecwindowtest::statuses(), before) << "nothing reset";
    EXPECT_TRUE(w().KyrBtnClose->isEnabled());
    EXPECT_TRUE(w().ListBoxExecRecipe->isEnabled());
}

TEST_F(StartButton, EveryRecipeRunsFromStatusZeroAndDisabledPointsStayDisabled)
{
    // Filled by the first step alone, when the reset is done but no point has a result yet. Later
    // steps would already see the 2 of the points before them.
    std::vector<int> seen;
    step = [&seen] {
        if (seen.empty())
            seen = autoexecwindowtest::statuses();
        return 1;
    };
    skipError();
    press();
    EXPECT_EQ(seen, (std::vector<int> { 0, 3, 0, 0, 0, 0 }));
    // Without a processing view no point can finish: each fails, and with
    // skip error the run goes on with the next point and the next recipe.
    EXPECT_EQ(ran, (QStringList { "R0/a", "R1/a", "R1/b", "R2/a", "R2/b" }));
    // The points that ran went from 0 to 2; the disabled one keeps its 3 and has no "R0/b" entry
    // in ran.
    EXPECT_EQ(autoexecwindowtest::statuses(), (std::vector<int> { 2, 3, 2, 2, 2, 2 }));
    EXPECT_FALSE(w().KyrBtnStart->Down());
    EXPECT_TRUE(w().KyrBtnNewRecipe->isEnabled());
    EXPECT_TRUE(w().DBGridExeSeq->isEnabled());
}

TEST_F(StartButton, ReleasingStartAbortsAtTheNextCheckAndNoFurtherRecipeStarts)
{
    // Acts from inside the first point's step, while the outer press is still running. The step
    // itself returns the usual 1, so it reports no failure of its own.
    step = [] {
        // The operator's second press: the button comes up and its handler runs.
        w().KyrBtnStart->setDown(false);
        w().KyrBtnStartClick(w().KyrBtnStart);
        return 1;
    };
    press();
    EXPECT_EQ(ran, QStringList { "R0/a" });
    EXPECT_FALSE(w().KyrBtnStart->Down());
    EXPECT_TRUE(w().AutoProcSeq->IsAborted());
}

// The log's texts, in order.
QStringList logTexts()
{
    // Opens the log if nothing has opened it yet. A record with fewer than five fields gives an
    // empty text, since value() returns a default for an index out of range.
    TextTable& log = *FormAutoProc->TableAutoProcLog;
    if (!log.Active())
        log.Open();
    QStringList out;
    for (const QStringList& r : log.ReadRecords())
        out << r.value(4).trimmed();
    return out;
}

TEST_F(StartButton, AClickOnStartDuringARunAsksAndOnlyYesStopsIt)
{
    // With No, all five enabled points run; with Yes, the run ends after the point during which
    // the click came. Either answer leaves its own line in the log.
    const struct {
        int answer;
        QStringList ran;
        const char* logged;
    } cases[] = { { mrNo, { "R0/a", "R1/a", "R1/b", "R2/a", "R2/b" }, "*** Start pressed again: the run goes on ***" },
        { mrYes, { "R0/a" }, "*** Start pressed again: stopped by the operator ***" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        ran.clear();
        testenv::dialogs().clear();
        // Skip error is needed for the answer No: without it the first failing point would end the
        // run and look like a stop. The window of the previous pass is freed before a new one is
        // made.
        delete MainteForm;
        skipError();
        bool clicked = false;
        // The step runs once per point, so the flag limits the second click to the first point;
        // otherwise the question would come again for each further point. The lambda refers to
        // this pass's locals, so every pass installs a new one before it clicks.
        step = [&clicked, &c] {
            if (!clicked) {
                clicked = true;
                // The second click of an operator's double click on Start.
                testenv::dialogs().answer(c.answer);
                // The answer is put in place before the click, because the click raises the
                // question while this step is still running.
                userinput::SendClick(w().KyrBtnStart);
            }
            return 1;
        };
        userinput::SendClick(w().KyrBtnStart);
        EXPECT_EQ(testenv::dialogs().texts(),
            QStringList { "Start was pressed again while the auto execution is running.\r\nStop the auto execution?" });
        EXPECT_EQ(ran, c.ran);
        // The log keeps growing over both passes, so the line is looked for among the others and
        // not at a fixed place.
        EXPECT_TRUE(logTexts().contains(QLatin1String(c.logged)));
        EXPECT_FALSE(w().KyrBtnStart->Down());
    }
}

TEST_F(StartButton, ARecipeWithoutPointsIsNamedAndLoggedAndNothingRuns)
{
    newRecipe(QStringLiteral("Empty"));
    // The new recipe is the current record after newRecipe, so its ID is read from the table and
    // not assumed.
    w().AddRecipeToLists(recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger(), QStringLiteral("Empty"));
    press();
    const QString text
        = QStringLiteral("The recipe \"Empty\" has no points. Please make its points or remove it from the recipe list.");
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { text });
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Not started: no points in \"Empty\"")));
    // The three recipes ahead of the empty one have points, but they do not run either: the list
    // is checked as a whole before anything starts.
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(w().KyrBtnStart->Down());
    EXPECT_TRUE(w().KyrBtnClose->isEnabled());
}

TEST_F(StartButton, WithoutSkipErrorAFailingPointEndsTheWholeRun)
{
    press();
    EXPECT_EQ(ran, QStringList { "R0/a" });
    EXPECT_TRUE(w().AutoProcSeq->IsAborted());
    // All enabled points were reset to 0 before the first step, so the 0s are points never reached
    // and the single 2 is the one that failed.
    EXPECT_EQ(autoexecwindowtest::statuses(), (std::vector<int> { 2, 3, 0, 0, 0, 0 }));
}

TEST(AutoExecResults, ProcessingEndsAndMeasurementCodesGiveTheirTextsAndStatuses)
{
    // The state decides first: code 7 with state 3 is a completion, while the same code with state
    // 2 is the O.L. voltage error. States 0 and 1 end as failures too. Codes 0 and 12 have no text
    // of their own and give "Unknown Error".
    const struct {
        uint8_t state, code;
        int status;
        const char* text;
    } procs[] = { { 3, 7, 1, "Completed Sample Processing" },
        { 2, 0, 2, "Sample Processing Failure --- Unknown Error" },
        { 2, 1, 2, "Sample Processing Failure --- Gas Gun Time Out Error" },
        { 2, 2, 2, "Sample Processing Failure --- Drift Correction Error" },
        { 2, 3, 2, "Sample Processing Failure --- Can Not Make Bitmap Data" },
        { 2, 4, 2, "Sample Processing Failure --- Can Not Make Vector Data" },
        { 2, 5, 2, "Sample Processing Failure --- Dwell Time Range Over Error" },
        { 2, 6, 2, "Sample Processing Failure --- Scan Size Error" },
        { 2, 7, 2, "Sample Processing Failure --- O.L. Voltage Error" },
        { 2, 8, 2, "Sample Processing Failure --- SEM Reference Time Out Error" },
        { 0, 9, 2, "Sample Processing Failure --- Beam Condition Change Failure" },
        { 1, 12, 2, "Sample Processing Failure --- Unknown Error" } };
    for (const auto& c : procs) {
        SCOPED_TRACE(c.text);
        // No result uses -1, so a status that was left unwritten would be noticed.
        int status = -1;
        EXPECT_EQ(TFormAutoProc::ProcResultText(c.state, c.code, status), QLatin1String(c.text));
        EXPECT_EQ(status, c.status);
    }
    // Codes 0 and 5 both count as completed, and 6 stands for codes without a named reason. A
    // failed measurement gives status 4, not the 2 of failed processing, so the two can be told
    // apart in the points table.
    const struct {
        uint8_t code;
        int status;
        bool failed;
        const char* text;
    } measures[] = { { 0, 1, false, "Completed Auto Measurement" }, { 5, 1, false, "Completed Auto Measurement" },
        { 1, 4, true, "Measurement Failure (NoFile)" }, { 2, 4, true, "Measurement Failure (MagDifferent)" },
        { 3, 4, true, "Measurement Failure (MatchingError)" }, { 4, 4, true, "Measurement Failure (CalculationError)" },
        { 6, 4, true, "Measurement Failure" } };
    for (const auto& c : measures) {
        SCOPED_TRACE(c.text);
        int status = -1;
        bool failed = false;
        EXPECT_EQ(TFormAutoProc::MeasureResultText(c.code, status, failed), QLatin1String(c.text));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(failed, c.failed);
    }
}

TEST_F(AutoProcWindow, RecordingAPointWritesItsStatusAndOnlyAProcessingFailureAborts)
{
    newRecipe(QStringLiteral("R"));
    // The status starts at 0, so the 1 and then the 2 checked below must each have been written by
    // the call just before. Both calls work on this same point.
    points().AppendRecord(autoexecwindowtest::pointRecord(0, 0, QStringLiteral("p"), 0));
    // No measurement window: result 0, completed.
    w().RecordMeasureResult();
    EXPECT_EQ(points().FieldByName(QStringLiteral("Status")).AsInteger(), 1);
    EXPECT_FALSE(w().AutoProcSeq->IsAborted());
    // No processing view: not completed.
    w().RecordProcResult();
    EXPECT_EQ(points().FieldByName(QStringLiteral("Status")).AsInteger(), 2);
    EXPECT_TRUE(w().AutoProcSeq->IsAborted());
    // The records lie in the order of the calls, measurement first. A completion is logged as
    // "Status " and a failure as "Error  ", both padded to seven characters.
    const auto log = w().TableAutoProcLog->ReadRecords();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0][1], "Status ");
    EXPECT_EQ(log[0][4], "Completed Auto Measurement");
    EXPECT_EQ(log[1][1], "Error  ");
}

TEST_F(AutoProcWindow, PointsAreDrawnInTheirStatusColourAndTheSelectedOneBlackOnItsBackground)
{
    newRecipe(QStringLiteral("R"));
    // The ProcIDs run from 10 to 15 while the rows run from 0 to 5, so a painter that compared the
    // selection with the row number would fail here.
    const int statuses[] = { 0, 1, 2, 3, 4, 5 };
    for (int i = 0; i < 6; ++i)
        points().AppendRecord(autoexecwindowtest::pointRecord(10 + i, 0, QStringLiteral("p%1").arg(i), statuses[i]));
    auto* d = dynamic_cast<PointGridDelegate*>(w().DBGridExeSeq->itemDelegate());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d, w().DBGridPlanSeq->itemDelegate()) << "one painter for the three grids";
    // Status 5 is the one whose two colours differ: white text when not selected, but a lime
    // background when selected.
    const TColor text[] = { clWhite, clLime, clRed, clGray, clYellow, clWhite };
    const TColor back[] = { clWhite, clLime, clRed, clGray, clYellow, clLime };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // With -1 nothing is selected, and the background must then be invalid, which tells paint
        // to use the grid's own.
        w().SelectedProcID = -1;
        EXPECT_EQ(d->ColorsOfRow(i).Text, ColorToQColor(text[i]));
        EXPECT_FALSE(d->ColorsOfRow(i).Back.isValid());
        w().SelectedProcID = 10 + i;
        EXPECT_EQ(d->ColorsOfRow(i).Text, ColorToQColor(clBlack));
        EXPECT_EQ(d->ColorsOfRow(i).Back, ColorToQColor(back[i]));
    }
    // The last point is record 6 with ProcID 15 and status 5. The caption "6" is therefore its
    // place and not its ID.
    points().Last();
    w().ShowPointStatus();
    EXPECT_EQ(w().KyrLabelProcStat->Caption(), "None Exec");
    EXPECT_EQ(w().KyrLabelSeqID->Caption(), "6");
    EXPECT_EQ(w().KyrLabelProcTime->Caption(), " 0:00:00");
}

TEST_F(AutoProcWindow, OnAJapaneseSystemTheRecipeListsTheGroupNameAndThePointGridsTakeTheJapaneseFace)
{
    // A default constructed QLocale takes the current default, which is kept here and restored at
    // the end, because the setting holds for the whole process.
    const QLocale before;
    for (const bool japanese : { false, true }) {
        SCOPED_TRACE(japanese);
        QLocale::setDefault(japanese ? QLocale(QLocale::Japanese, QLocale::Japan) : QLocale(QLocale::English));
        // The window is built again after the default locale has changed, so that its creation
        // runs under the locale being tested.
        delete FormAutoProc;
        FormAutoProc = new TFormAutoProc();
        w().DoCreate();
        std::vector<QWidget*> texts = { w().ListBoxPlanRecipe, w().ListBoxExecRecipe, w().ListBoxRevRecipe,
            w().KyrLabelRecipeGroupName };
        for (QTableView* g : { w().DBGridPlanSeq, w().DBGridExeSeq, w().DBGridRevSeq }) {
            texts.push_back(g);
            // The header is a widget with a font of its own, so a correct face in the grid does
            // not prove one in the header.
            texts.push_back(g->horizontalHeader());
        }
        for (QWidget* t : texts) {
            // Fonts from a style sheet are applied when a widget is polished, which normally waits
            // until it is shown. Without this call font() could still return the earlier face.
            t->ensurePolished();
            const QString face = t->font().families().value(0, t->font().family());
            // Checks both directions: the face must be there on the Japanese system and must be
            // absent on the English one.
            EXPECT_EQ(face == QLatin1String("MS PGothic"), japanese) << qPrintable(t->objectName());
        }
        // The lists keep their bold 16-pixel text in either face.
        EXPECT_TRUE(w().ListBoxPlanRecipe->font().bold());
        EXPECT_EQ(w().ListBoxPlanRecipe->font().pixelSize(), 16);
    }
    QLocale::setDefault(before);
}

TEST(AutoExecPointNames, WaferMapNamesGiveTheirFourNumbersAndBrokenNamesGiveFalse)
{
    // Numbers are stored as they are read, and reading stops at the first bad one. "Die( 3, 5)"
    // leaves 3 and 5 with the other two untouched, while "Die( x, 5)-( 0, 1)" stores nothing, not
    // even the readable 5. 99999999999 does not fit into 32 bits and fails in the same way.
    const struct {
        const char* name;
        bool ok;
        int a, b, c, d;
    } cases[] = { { "Die( 3, 5)-( 0, 1)", true, 3, 5, 0, 1 }, { "Die(12,-4)-(10, 9)", true, 12, -4, 10, 9 },
        { "Die( 3, 5)", false, 3, 5, -1, -1 }, { "Die( x, 5)-( 0, 1)", false, -1, -1, -1, -1 },
        { "Die( 3, 5)-( 0,y)", false, 3, 5, 0, -1 }, { "", false, -1, -1, -1, -1 },
        { ")(,", false, -1, -1, -1, -1 }, { "Die(99999999999, 1)-(0,0)", false, -1, -1, -1, -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t a = -1, b = -1, cc = -1, d = -1;
        EXPECT_EQ(TFormAutoProc::ParsePointName(QLatin1String(c.name), a, b, cc, d), c.ok);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(cc, c.c);
        EXPECT_EQ(d, c.d);
    }
    // Only the last extension is exchanged, so "a.b.prg" becomes "a.b.msp"; a name without an
    // extension gets ".msp" appended.
    const std::pair<const char*, const char*> msp[]
        = { { "/d/a.prg", "/d/a.msp" }, { "/d/a", "/d/a.msp" }, { "/d.x/a.b.prg", "/d.x/a.b.msp" } };
    for (const auto& [in, out] : msp)
        EXPECT_EQ(TFormAutoProc::GetMspFileName(QLatin1String(in)), QLatin1String(out));
}

TEST(AutoExecRecipeFolder, DeletionRemovesOnlyPlainFilesInsideTheRecipesOwnFolder)
{
    // The process ID in the name keeps test programs that run at the same time out of each other's
    // folder. Leftovers under the same name are removed before the test begins.
    const QString root = QDir::temp().filePath(QStringLiteral("kyr-ap2-del-%1").arg(QCoreApplication::applicationPid()));
    QDir(root).removeRecursively();
    const QString folder = JoinPath(root, QStringLiteral("Recipe"));
    QDir().mkpath(JoinPath(folder, QStringLiteral("sub")));
    const auto touch = [](const QString& p) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(JoinPath(folder, QStringLiteral("a.prg")));
    touch(JoinPath(folder, QStringLiteral(".hidden")));
    touch(JoinPath(folder, QStringLiteral("sub/kept.txt")));
    const QString outside = JoinPath(root, QStringLiteral("outside.txt"));
    touch(outside);
    // The link leads to a file outside the recipe folder. Following it on deletion would destroy
    // outside.txt, which is checked separately from the link.
    ASSERT_TRUE(QFile::link(outside, JoinPath(folder, QStringLiteral("link.txt"))));

    TFormAutoProc::RemoveRecipeFolder(folder);
    EXPECT_FALSE(QFileInfo::exists(JoinPath(folder, QStringLiteral("a.prg"))));
    EXPECT_FALSE(QFileInfo::exists(JoinPath(folder, QStringLiteral(".hidden"))));
    // exists() follows a link and reports on its target, so isSymLink() is asked whether the link
    // itself is gone.
    EXPECT_FALSE(QFileInfo(JoinPath(folder, QStringLiteral("link.txt"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside)) << "a link is removed, never followed";
    EXPECT_TRUE(QFileInfo::exists(JoinPath(folder, QStringLiteral("sub/kept.txt")))) << "no recursion";
    EXPECT_TRUE(QFileInfo::exists(folder)) << "a folder that is not empty stays";

    // A folder that is itself a link is left alone.
    const QString linked = JoinPath(root, QStringLiteral("Linked"));
    ASSERT_TRUE(QFile::link(JoinPath(folder, QStringLiteral("sub")), linked));
    // The link leads to "sub", which still holds kept.txt; had the function worked through the
    // link, that file would be gone.
    TFormAutoProc::RemoveRecipeFolder(linked);
    EXPECT_TRUE(QFileInfo::exists(JoinPath(folder, QStringLiteral("sub/kept.txt"))));
    QDir(root).removeRecursively();
}

namespace autoexecwindowtest
{
// The auto execution window over the linkage windows and the simulated stage.
class PointClick : public waferinfo_fixture::WaferInfoWindows
{
protected:
    void SetUp() override
    {
        WaferInfoWindows::SetUp();
        FormAutoProc = new TFormAutoProc();
        ASSERT_TRUE(FormAutoProc->AppendNewRecipe());
        Table& r = *FormAutoProc->TableAutoProcRecipe;
        r.Edit();
        r.FieldByName(QStringLiteral("RecipeType")).SetAsInteger(2);
        r.FieldByName(QStringLiteral("RefPosiZ")).SetAsFloat(1.5);
        r.Post();
        // The X and Y values differ in size and sign, so swapped axes or a lost minus would send
        // the stage to a clearly wrong place. The recipe's RefPosiZ of 1.5 is the height expected
        // after a move.
        QVariantList p = pointRecord(0, 0, QStringLiteral("Die( 3, 5)-( 0, 1)"), 0);
        p[3] = 12.0; // StgX (wafer)
        p[4] = -7.5; // StgY (wafer)
        p[5] = 0.3;
        FormAutoProc->TableAutoProcData->AppendRecord(p);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The auto execution window was made last, over the linkage windows, so it goes before
        // them, and the global is cleared.
        delete FormAutoProc;
        FormAutoProc = nullptr;
        WaferInfoWindows::TearDown();
    }
    static std::array<float, 5> stage()
    {
        // The five axis values are returned together, so two positions can be compared with a
        // single ==. X, Y and Z are in thousandths of the unit used by the point and the recipe,
        // hence the division by 1000 in the tests.
        std::array<float, 5> s {};
        KyrCom->GetStagePosition(s[0], s[1], s[2], s[3], s[4]);
        return s;
    }
};
} // namespace autoexecwindowtest

using autoexecwindowtest::PointClick;

TEST_F(PointClick, AnExeClickNeverMovesTheStageAndAPlanClickWithMovingStageGoesToTheWaferPoint)
{
    TFormAutoProc& w = *FormAutoProc;
    // The plan page's switch is on while the Exe grid is clicked, so a handler that looked at the
    // wrong page's switch would move the stage.
    w.CheckBoxMoveStagePlan->setChecked(true);
    w.CheckBoxMoveStageRev->setChecked(false);
    const auto start = stage();
    w.PageControlFace->setActivePage(w.TabSheetExe);
    w.DBGridCellClick(w.DBGridExeSeq, 0);
    // Lets messages and timers run, so that a move started with a delay would show before the
    // positions are compared.
    WaitWithMessages(5000);
    EXPECT_EQ(stage(), start);
    EXPECT_EQ(w.SelectedProcID, 0);

    w.PageControlFace->setActivePage(w.TabSheetPlan);
    w.DBGridCellClick(w.DBGridPlanSeq, 0);
    WaitWithMessages(60000);
    double sx = 0, sy = 0;
    // The expected place comes from the same wafer link that the window is to use, so the test
    // does not depend on the alignment set by the fixture.
    ASSERT_TRUE(FormLinkageApp->StageLink.WaferToStage(12.0, -7.5, sx, sy));
    const auto s = stage();
    EXPECT_NEAR(s[0] / 1000.0, sx, 0.002);
    EXPECT_NEAR(s[1] / 1000.0, sy, 0.002);
    EXPECT_NEAR(s[2] / 1000.0, 1.5, 0.002) << "the reference height without Z maps";
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(PointClick, APlanClickOnAJTypeColumnMovesWithKindTwoAndPutsTheAfcFocusIntoTheObjectiveLens)
{
    SimInstrument& sim = SimInstrument::instance();
    SimConfig cfg = sim.config();
    cfg.machineKind = 1;
    sim.setConfig(cfg);
    KyrCom->SetSemConstInt(0, 1);
    KyrCom->SetSemConstInt(1, 1);
    KyrCom->SetSemConstInt(37, 1);
    KyrCom->SetSemAfcOLRate(0.5);
    KyrCom->SetJSemOL(40.0);
    KyrCom->SetJSemAFC(25.0);
    TFormAutoProc& w = *FormAutoProc;
    w.CheckBoxMoveStagePlan->setChecked(true);
    w.PageControlFace->setActivePage(w.TabSheetPlan);
    // The setup has already used the instrument, so its calls are forgotten and those counted
    // below come from the click alone.
    sim.clearCalls();
    w.DBGridCellClick(w.DBGridPlanSeq, 0);
    WaitWithMessages(60000);
    int moves = 0;
    for (const SimCall& c : sim.calls())
        if (c.method == QLatin1String("MoveAll")) {
            ++moves;
            // The last argument of MoveAll is the kind of move.
            EXPECT_EQ(c.args.last().toInt(), 2);
        }
    EXPECT_EQ(moves, 1);
    EXPECT_NEAR(KyrCom->GetJSemAFC(), 0.0, 0.1);
    // The focus value is carried over at the rate set above: 40 + 25 * 0.5 gives 52.5 for the
    // objective lens, while the AFC value returns to 0.
    EXPECT_NEAR(KyrCom->GetJSemOL(), 40.0 + 25.0 * 0.5, 0.1);
}

namespace autoexecwindowtest
{
// The window beside the processing view it docks into.
class Docking : public PointClick
{
protected:
    // The processing view gets a fixed size, because the docked position is checked against its
    // width.
    void SetUp() override
    {
        PointClick::SetUp();
        FactoryForm = new TFactoryForm();
        FactoryForm->resize(1024, 800);
    }
    void TearDown() override
    {
        // The docked window is the view's child: it leaves before the view goes.
        FormAutoProc->setParent(nullptr);
        delete FactoryForm;
        FactoryForm = nullptr;
        PointClick::TearDown();
    }
};
} // namespace autoexecwindowtest

using autoexecwindowtest::Docking;

TEST_F(Docking, DockingPutsTheWindowAtTheViewsRightEdgeAndTheDockButtonSwitchesBetweenTheStates)
{
    TFormAutoProc& w = *FormAutoProc;
    w.DockToProcessView();
    EXPECT_TRUE(w.IsDocked());
    // QRect::right() is the last column inside the rectangle, so for a view 1024 wide it is 1023.
    // With its width of 206 the docked window starts at column 818.
    EXPECT_EQ(w.geometry().right(), FactoryForm->width() - 1);
    EXPECT_EQ(w.width(), 206);
    EXPECT_EQ(w.KyrBtnDock->Caption(), "Undock");
    EXPECT_FALSE(w.isHidden());
    w.KyrBtnDockClick(w.KyrBtnDock);
    EXPECT_FALSE(w.IsDocked());
    // The caption names what the next press will do, so it reads "Docking" while the window is
    // free and "Undock" while it is docked.
    EXPECT_EQ(w.KyrBtnDock->Caption(), "Docking");
    EXPECT_EQ(w.KyrBtnDock->toolTip(), "Docking to Process View");
    EXPECT_EQ(w.width(), 206);
    // Calls the end-of-dock handler directly, which must lead to the same docked state as the
    // button and DockToProcessView.
    w.FormEndDock(&w, FactoryForm);
    EXPECT_TRUE(w.IsDocked());
    EXPECT_EQ(w.KyrBtnDock->toolTip(), "Docking OFF");
}

TEST_F(Docking, APointWithoutItsProgramLeavesTheViewWithoutAreasNotWithTheLastPointsOnes)
{
    ASSERT_NE(FactoryForm->ProcArea, nullptr);
    // The two areas play the part of those left by an earlier point. The program file named below
    // does not exist, so there is nothing to replace them with, and the list must be emptied all
    // the same.
    FactoryForm->ProcArea->KYRProc()->Add();
    FactoryForm->ProcArea->KYRProc()->Add();
    ASSERT_EQ(FactoryForm->ProcArea->KYRProc()->Count(), 2);
    Table& points = *FormAutoProc->TableAutoProcData;
    points.Edit();
    points.FieldByName(QStringLiteral("ProcFile")).SetAsString(testenv::root() + QStringLiteral("/gone.prg"));
    points.Post();
    FormAutoProc->LoadPointFiles();
    EXPECT_EQ(FactoryForm->ProcArea->KYRProc()->Count(), 0);
}

TEST(AutoExecResize, AnEightBitPictureFillsTheDestinationBilinearly)
{
    // Two pixels, 0 and 200, stretched to eight should give a rising ramp. Pixel 3 must lie
    // strictly between 30 and 170; copying the nearest pixel would give it 0 and fail. The outer
    // limits leave room for how the edges are weighted.
    QImage src(2, 1, QImage::Format_Grayscale8);
    src.scanLine(0)[0] = 0;
    src.scanLine(0)[1] = 200;
    QImage dst(8, 4, QImage::Format_Grayscale8);
    dst.fill(7);
    TFormAutoProc::ResizeBitmap(dst, src);
    ASSERT_EQ(dst.size(), QSize(8, 4));
    for (int y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        EXPECT_LE(dst.scanLine(y)[0], 30);
        EXPECT_GE(dst.scanLine(y)[7], 170);
        for (int x = 1; x < 8; ++x)
            EXPECT_GE(dst.scanLine(y)[x], dst.scanLine(y)[x - 1]) << "a ramp, not a step";
    }
    EXPECT_GT(dst.scanLine(0)[3], 30);
    EXPECT_LT(dst.scanLine(0)[3], 170);
}

// The matching template is saved from the resized picture, padding and all:
// the destination's line padding is cleared, not left as the memory was.
TEST(AutoExecResize, TheDestinationsLinePaddingIsCleared)
{
    QImage src(13, 9, QImage::Format_Grayscale8);
    src.fill(90);
    // QImage aligns its lines to four bytes, so a width of 5 takes 8 bytes and leaves three of
    // padding. The assertion makes sure there is padding to test.
    QImage dst(5, 3, QImage::Format_Grayscale8);
    ASSERT_GT(dst.bytesPerLine(), 5);
    for (int y = 0; y < dst.height(); ++y)
        std::fill(dst.scanLine(y), dst.scanLine(y) + dst.bytesPerLine(), uchar { 0xAB });
    // The source is 90 throughout, so any weighting of its pixels gives 90 again, and a 0xAB left
    // anywhere in a line was not written by the resize.
    TFormAutoProc::ResizeBitmap(dst, src);
    for (int y = 0; y < dst.height(); ++y) {
        SCOPED_TRACE(y);
        for (int x = 0; x < dst.width(); ++x)
            EXPECT_EQ(dst.constScanLine(y)[x], 90);
        for (qsizetype x = dst.width(); x < dst.bytesPerLine(); ++x)
            EXPECT_EQ(dst.constScanLine(y)[x], 0) << "padding byte " << x;
    }
}

TEST_F(AutoProcWindow, SavingReviewImagesWithoutAChosenRecipeOnlyWarns)
{
    newRecipe(QStringLiteral("R"));
    // The recipe is listed but its row is not selected, so the handler must stop at the warning;
    // comparing the whole list of texts also rules out a second dialog.
    w().AddRecipeToLists(0, QStringLiteral("R"));
    w().KyrBtnSaveRevImgClick(w().KyrBtnSaveRevImg);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { "None Selecting Target Recipe. Please Select Recipe for Saving Image" });
}
