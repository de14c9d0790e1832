/*
 * Builds the points of a recipe against a real points table and checks what lands there: order,
 * numbering, stage positions, file names and refusals. The tests share one path: a current recipe,
 * processing records, a selection with one flag per record, a stepping layout and a pressed "new"
 * or "edit" button, after which the build or the position update runs and the rows are read back.
 * That order matters, because the window works on the current recipe and on whichever button is
 * down. Messages are checked through the captured dialogs, so a test that builds twice clears them
 * in between.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>

#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/config/KyrSysInfo.h"
#include "linkage/map/DefectMap.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

using autoprocfixture::AutoProcWindow;

namespace recipepointstest
{
// Typed form of the first eight columns of kFields. Later columns have no member here, and the
// tests take them from the raw rows by index.
struct Point {
    int procID, recipeID;
    QString name;
    double x, y, z;
    int stepX, stepY;
};

// Converts by position, not by field name, so each row must hold at least eight values in the
// order kFields starts with. Further values are ignored.
std::vector<Point> read(const std::vector<QVariantList>& rows)
{
    std::vector<Point> out;
    for (const QVariantList& r : rows)
        out.push_back({ r[0].toInt(), r[1].toInt(), r[2].toString(), r[3].toDouble(), r[4].toDouble(),
            r[5].toDouble(), r[6].toInt(), r[7].toInt() });
    return out;
}

// The order is a contract: read() takes columns 0 to 7, and the tests index the raw rows with 8
// for ScanX, 9 for Status, 10 for Bright and 11 for RevPosiX. Append new fields at the end, or
// those indices shift.
const QStringList kFields
    = { "ProcID", "RecipeID", "Name", "StgX", "StgY", "StgZ", "StepX", "StepY", "ScanX", "Status", "Bright", "RevPosiX" };
} // namespace recipepointstest

TEST_F(AutoProcWindow, StepRepeatWithRelativeMovingRunsOddRowsBackwards)
{
    newRecipe(QStringLiteral("Steps"));
    addProcRecord(7, 0.0, 0.0, 0.0);
    plan().ProcSelected = { true };
    // The nine texts are three x, y, z positions: the first step, the end of the first row and the
    // end of the last row. For 3 by 2 steps the column pitch is (3.0 - 1.0) / 2 = 1.0, the row
    // pitch (4.0 - 2.0) / 1 = 2.0, and z rises by 0.7 - 0.5 = 0.2 per row.
    stepping("3", "2", { "1.0", "2.0", "0.5", "3.0", "2.0", "0.5", "3.0", "4.0", "0.7" });
    ASSERT_TRUE(w().AutoProcPara->SetRelativeMoving(true));
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(1));

    const auto rows = autoprocfixture::allPoints(recipepointstest::kFields);
    const auto pts = recipepointstest::read(rows);
    // Column and row of each point in table order. Row 1 is walked from column 2 back to 0, so the
    // stage goes from (2,0) straight to (2,1) without returning across the row.
    const std::pair<int, int> order[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 0, 1 } };
    ASSERT_EQ(pts.size(), std::size(order));
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto [c, r] = order[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(pts[i].procID, static_cast<int>(i));
        EXPECT_EQ(pts[i].recipeID, 0);
        EXPECT_EQ(pts[i].stepX, c) << "the true column";
        EXPECT_EQ(pts[i].stepY, r);
        // Each number is padded to three places, so the fourth point reads "ProcID:  7 (  2,  1)".
        // The 7 is the processing record's number, not the point's own ProcID, which is 3 there.
        EXPECT_EQ(pts[i].name, QString::asprintf("ProcID:%3d (%3d,%3d)", 7, c, r));
        EXPECT_DOUBLE_EQ(pts[i].x, 1.0 + c * 1.0);
        EXPECT_DOUBLE_EQ(pts[i].y, 2.0 + r * 2.0);
        // Compared with a tolerance because 0.7 - 0.5 is not exactly 0.2 in binary floating point.
        EXPECT_NEAR(pts[i].z, 0.5 + r * 0.2, 1e-9);
        EXPECT_EQ(rows[i][8].toDouble(), 0.0) << "no beam offset for steps";
        EXPECT_EQ(rows[i][9].toInt(), 0);
        EXPECT_EQ(rows[i][10].toDouble(), 40.0);
        EXPECT_EQ(rows[i][11].toDouble(), pts[i].x);
    }
    // A build releases the button that started it, so each further build in these tests has to
    // press it again.
    EXPECT_FALSE(w().KyrBtnNewRecipe->Down());
    EXPECT_TRUE(w().PointsLinked());
}

// The points run in the order the stage moves take them: the maintenance
// window's "Relative Moving", also while its change is not saved.
TEST_F(AutoProcWindow, ThePointsFollowTheMaintenanceWindowsRelativeMoving)
{
    // MainteForm is a global that the window consults, so the test has to delete it and set it
    // back to null at its end. Otherwise later tests would reach a form that no longer exists.
    MainteForm = new TMainteForm();
    MainteForm->CreateAutoExecControls();
    newRecipe(QStringLiteral("Steps"));
    addProcRecord(7, 0.0, 0.0, 0.0);
    plan().ProcSelected = { true };
    stepping("3", "2", { "1.0", "2.0", "0.5", "3.0", "2.0", "0.5", "3.0", "4.0", "0.7" });
    // The stored setting says false while the check box below says true. A backward second row can
    // therefore come only from the unsaved check box.
    ASSERT_TRUE(w().AutoProcPara->SetRelativeMoving(false));
    TCheckBox* relative = MainteForm->ControlAs<TCheckBox>("CkBox_RelativeMoving");
    ASSERT_NE(relative, nullptr);
    relative->setChecked(true);
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(1));
    const auto pts = recipepointstest::read(autoprocfixture::allPoints(recipepointstest::kFields));
    ASSERT_EQ(pts.size(), 6u);
    // Point 3 is the first of row 1. Walking forwards it would have column 0 and point 5 column 2,
    // so these two values tell the directions apart.
    EXPECT_EQ(pts[3].stepX, 2) << "the second row runs backwards";
    EXPECT_EQ(pts[5].stepX, 0);
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(AutoProcWindow, AStepMarkedOnTheStepMapTakesNoProcID)
{
    newRecipe(QStringLiteral("Skips"));
    addProcRecord(2, 0.0, 0.0, 0.0);
    plan().ProcSelected = { true };
    // The third position equals the second, so the row pitch is 0 and both rows lie on the same
    // stage positions. Only StepX and StepY can tell the steps apart, which is why the check at
    // the end compares those.
    stepping("3", "2", { "0", "0", "0", "2", "0", "0", "2", "0", "0" });
    TDefectMap& map = *plan().DieMap;
    map.SetDiePitchX(200.0 / 6);
    map.SetDiePitchY(200.0 / 4);
    // A die that stands for exactly one step, whichever die and step it is.
    int marked = -1;
    std::pair<int, int> skipped;
    // Selects one die at a time and asks the window which of the six steps it would skip. A die
    // that does not fit is deselected again, while the one found stays selected, because the build
    // below has to see that mark.
    for (int d = 0; d < map.GetCountX() * map.GetCountY() && marked < 0; ++d) {
        map.SetDieSelect(d, true);
        std::vector<std::pair<int, int>> steps;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                if (w().IsStepSkipped(c, r))
                    steps.emplace_back(c, r);
        // Step (2,1) is ruled out because it comes last when both rows run forwards. Skipping the
        // last step leaves the numbers 0 to 4 even if a skipped step used up a number, so the test
        // would prove nothing.
        if (steps.size() == 1 && steps[0] != std::pair { 2, 1 }) {
            marked = d;
            skipped = steps[0];
        } else {
            map.SetDieSelect(d, false);
        }
    }
    ASSERT_GE(marked, 0);
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(1));
    const auto pts = recipepointstest::read(autoprocfixture::allPoints(recipepointstest::kFields));
    // Six steps less the marked one.
    ASSERT_EQ(pts.size(), 5u);
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_EQ(pts[i].procID, static_cast<int>(i)) << "the next point takes the next number";
        EXPECT_NE(std::pair(pts[i].stepX, pts[i].stepY), skipped);
    }
}

TEST_F(AutoProcWindow, EachPositionMakesOnePointPerChosenRecordAfterTheHighestProcID)
{
    newRecipe(QStringLiteral("Other"));
    // The link is lifted so that a point of another recipe can be entered with its own keys,
    // ProcID 40 and RecipeID 0. It puts the highest number in the table outside the recipe that is
    // built next.
    w().UnlinkPoints();
    points().AppendRecord({ 40, 0, QStringLiteral("old") });
    newRecipe(QStringLiteral("Each"));
    addProcRecord(4, 1.0, 2.0, 3.0);
    addProcRecord(5, 8.0, 8.0, 8.0);
    addProcRecord(9, 5.0, 6.0, 7.0, { { "Bright", NullVariant() } });
    // One flag per record in table order. Record 5 is left out, so its 8.0 coordinates must not
    // turn up in a point.
    plan().ProcSelected = { true, false, true };
    stepping("1", "1", { "0", "0", "0", "0", "0", "0", "0", "0", "0" });
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(0));

    const auto rows = autoprocfixture::allPoints(recipepointstest::kFields);
    const auto pts = recipepointstest::read(rows);
    // The old point is read back too, because the list covers more than the current recipe: one
    // old and two new rows. This is why the loop below looks at i + 1.
    ASSERT_EQ(pts.size(), 3u);
    // Numbering goes on after 40 although that point belongs to another recipe, so ProcID stays
    // unique over the whole table. Record 9 takes 42 directly, with no gap for the unchosen record
    // 5.
    const struct {
        int procID;
        const char* name;
        double x, y, z;
    } expected[] = { { 41, "ProcID:  4", 1, 2, 3 }, { 42, "ProcID:  9", 5, 6, 7 } };
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pts[i + 1].procID, expected[i].procID);
        EXPECT_EQ(pts[i + 1].recipeID, 1);
        EXPECT_EQ(pts[i + 1].name, expected[i].name);
        EXPECT_DOUBLE_EQ(pts[i + 1].x, expected[i].x);
        EXPECT_DOUBLE_EQ(pts[i + 1].y, expected[i].y);
        EXPECT_DOUBLE_EQ(pts[i + 1].z, expected[i].z);
        EXPECT_EQ(rows[i + 1][8].toDouble(), 12.0) << "the record's beam offset";
    }
    // Without a stored brightness the point takes the present one (no link: 0).
    EXPECT_EQ(rows[2][10].toDouble(), 0.0);
    EXPECT_EQ(recipes().FieldByName("Name").AsString(), "Each") << "the last recipe is current";
}

TEST_F(AutoProcWindow, PatternFilesAreCopiedWithDistinctNamesAndMissingOnesListedOnce)
{
    newRecipe(QStringLiteral("Files"));
    // Two programs share the file name prog.prg but differ in folder and content, so a copy that
    // overwrote the other would show in the text read back. Only the first has a .msp beside it.
    const QString a = testenv::writeFile(QStringLiteral("Work/a/prog.prg"), "areas A");
    testenv::writeFile(QStringLiteral("Work/a/prog.msp"), "scan A");
    const QString b = testenv::writeFile(QStringLiteral("Work/b/prog.prg"), "areas B");
    const QString missing = QDir(testenv::root()).filePath(QStringLiteral("Work/b/gone.bmp"));
    // This record has a coarse template name that is present but empty, while the next one leaves
    // the field out. Both must end as empty names in the point, not as a path to the recipe
    // folder.
    addProcRecord(3, 0, 0, 0, { { "ProcFile", a }, { "CoarseRefImgFile", QStringLiteral("") } });
    addProcRecord(8, 0, 0, 0, { { "ProcFile", b }, { "OrgImgFile", missing } });
    plan().ProcSelected = { true, true };
    stepping("1", "1", { "0", "0", "0", "0", "0", "0", "0", "0", "0" });
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(0));

    const QString folder = w().GetRecipeDataFolder();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("AutoProcData/Files")));
    const auto rows = autoprocfixture::allPoints(
        { "ProcFile", "OrgImgFile", "CoarseRefImgFile", "FineRefImgFile", "DriftParaFile" });
    ASSERT_EQ(rows.size(), 2u);
    // The table holds stored names, so HomeFilePath turns them into full paths before they are
    // compared with the recipe folder.
    const auto file = [&rows](size_t r, int f) { return HomeFilePath(rows[r][f].toString()); };
    EXPECT_EQ(file(0, 0), QDir(folder).filePath("prog.prg"));
    // The first copy keeps its name. The second would collide with it and gets its record's number
    // appended, here 8, giving prog_8.prg.
    EXPECT_EQ(file(1, 0), QDir(folder).filePath("prog_8.prg")) << "no point runs another's program";
    EXPECT_EQ(testenv::readFile(file(0, 0)), "areas A");
    EXPECT_EQ(testenv::readFile(file(1, 0)), "areas B");
    EXPECT_EQ(testenv::readFile(QDir(folder).filePath("prog.msp")), "scan A");
    EXPECT_EQ(file(1, 1), QDir(folder).filePath("gone.bmp")) << "the point still names the file";
    EXPECT_EQ(rows[0][2].toString(), "") << "a present but empty template name";
    EXPECT_EQ(rows[1][2].toString(), "") << "no coarse template: no template names";
    EXPECT_EQ(rows[1][3].toString(), "");
    EXPECT_EQ(rows[0][4].toString(), "") << "no file, no name";
    const QStringList texts = testenv::dialogs().texts();
    // One dialog collects everything that could not be copied: the picture gone.bmp and the .msp
    // that belongs beside the second program.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(missing));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("prog.msp"))) << "b has no companion";
}

// The points keep their files relative to the data location: under a root
// whose path alone nearly fills a file field, every name stays whole, the
// window reads the files back, and a name that cannot fit is refused with
// a message naming field, length and limit.
TEST_F(AutoProcWindow, PointFilesUnderALongDataLocationAreKeptWholeAndReadBack)
{
    // The folder name alone takes 110 characters, so a full path with the recipe folder and a file
    // name goes past the 128 characters of a point's file field. Only a name relative to the home
    // path can fit.
    const QString home = testenv::root() + QLatin1Char('/') + QString(110, QLatin1Char('d'));
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = home;
    const char* const fields[] = { "ProcFile", "DriftParaFile", "DriftStatFile", "OrgImgFile", "RefImgFile",
        "CoarseRefImgFile", "FineRefImgFile" };
    const char* const names[] = { "P1.prc", "P1.dfp", "P1.dfs", "P1OrgImg.bmp", "P1RefImg.bmp", "P1RefImgCoarse.bmp",
        "P1RefImgFine.bmp" };
    // The pictures must be real bitmaps, because the window loads one of them further down and its
    // size is compared.
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QVariantMap pattern;
    std::vector<QByteArray> contents;
    for (size_t i = 0; i < std::size(fields); ++i) {
        const QString file = home + QStringLiteral("/ProcFiles/") + QLatin1String(names[i]);
        // The picture's save call does not create folders, so the folder has to exist before the
        // first bitmap is written.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        if (file.endsWith(QLatin1String(".bmp")))
            ASSERT_TRUE(picture.save(file, "BMP"));
        else
            testenv::writeFile(file.mid(testenv::root().size() + 1), QByteArray("data of ") + names[i]);
        // Read back from disk rather than remembered, so that the bitmaps too can be compared byte
        // for byte with their copies.
        contents.push_back(testenv::readFile(file));
        pattern[QLatin1String(fields[i])] = HomeFileStoredName(file);
    }
    // The .msp belongs beside P1.prc. Without it the build would report it as not found, and the
    // check for no dialogs below would fail.
    testenv::writeFile(QFileInfo(home).fileName() + QStringLiteral("/ProcFiles/P1.msp"), "scan");
    newRecipe(QStringLiteral("Long"));
    addProcRecord(1, 0, 0, 0, pattern);
    plan().ProcSelected = { true };
    stepping("2", "1", { "0", "0", "0", "1", "0", "0", "1", "0", "0" });
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(0));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('\n').toStdString();

    const QString folder = w().GetRecipeDataFolder();
    QStringList wanted;
    for (const char* f : fields)
        wanted << QLatin1String(f);
    const auto rows = autoprocfixture::allPoints(wanted);
    ASSERT_EQ(rows.size(), 2u);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < std::size(fields); ++i) {
            SCOPED_TRACE(std::string(fields[i]) + " of point " + std::to_string(r));
            const QString kept = rows[r][static_cast<qsizetype>(i)].toString();
            EXPECT_LE(kept.size(), 128);
            EXPECT_EQ(HomeFilePath(kept), QDir(folder).filePath(QLatin1String(names[i])));
            EXPECT_EQ(testenv::readFile(HomeFilePath(kept)), contents[i]);
        }
    // The window shows the point's plan picture from its kept name.
    points().First();
    // Cleared first, so that a picture of the right size can come only from the load that follows.
    w().DBImagePlan->clear();
    w().LoadPlanImage();
    EXPECT_EQ(w().DBImagePlan->pixmap().size(), picture.size());

    // A pattern file whose name fits the processing table but whose copy
    // cannot be named within the point's field.
    const QString longName = home + QStringLiteral("/ProcFiles/") + QString(111, QLatin1Char('n')) + ".prc";
    testenv::writeFile(longName.mid(testenv::root().size() + 1), "areas");
    {
        // The block ends the table object's life before the build opens the processing records
        // itself.
        Table proc;
        ASSERT_TRUE(procdata::OpenTable(proc));
        proc.First();
        proc.Edit();
        proc.FieldByName(QStringLiteral("ProcFile")).SetAsString(HomeFileStoredName(longName));
        proc.Post();
    }
    testenv::dialogs().clear();
    recipes().Last();
    plan().ProcSelected = { true };
    w().KyrBtnNewRecipe->setDown(true);
    EXPECT_FALSE(w().BuildRecipePoints(0));
    const QString kept = QStringLiteral("AutoProcData\\Long\\") + QString(111, QLatin1Char('n')) + ".prc";
    const QStringList texts = testenv::dialogs().texts();
    ASSERT_EQ(texts.size(), 1);
    for (const QString& part : { QStringLiteral("ProcFile"), QString::number(kept.size()), QStringLiteral("128") })
        EXPECT_TRUE(texts[0].contains(part)) << texts[0].toStdString() << " lacks " << part.toStdString();
    // The name is refused before the points are touched, so the two from the first build are still
    // there.
    EXPECT_EQ(autoprocfixture::allPoints({ "ProcID" }).size(), 2u) << "the recipe keeps its points";
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}

TEST_F(AutoProcWindow, AnEditRebuildReplacesTheOldPointsOnlyWhenThereIsAPattern)
{
    newRecipe(QStringLiteral("Edit"));
    const QString a = testenv::writeFile(QStringLiteral("Work/p.prg"), "areas");
    testenv::writeFile(QStringLiteral("Work/p.msp"), "scan");
    addProcRecord(6, 1, 1, 1, { { "ProcFile", a } });
    plan().ProcSelected = { true };
    stepping("2", "1", { "0", "0", "0", "1", "0", "0", "1", "0", "0" });
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(0));
    ASSERT_EQ(autoprocfixture::allPoints({ "ProcID" }).size(), 2u);
    testenv::dialogs().clear();

    // Pressing "edit" instead of "new" rebuilds the points of the current recipe, so the recipe
    // has to be made current first.
    recipes().First();
    w().KyrBtnEditRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(0));
    const auto pts = recipepointstest::read(autoprocfixture::allPoints(recipepointstest::kFields));
    ASSERT_EQ(pts.size(), 2u);
    // Numbering continues after the old points 0 and 1 instead of reusing their numbers, so the
    // first rebuilt point is 2.
    EXPECT_EQ(pts[0].procID, 2);
    EXPECT_EQ(pts[0].name, "ProcID:  0 (  0,  0)") << "a rebuild names its points with pattern 0";
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << "the recipe's own copies need no copying";
    EXPECT_FALSE(w().KyrBtnEditRecipe->Down());

    // Without a processing record there is nothing to rebuild from: the points stay.
    Table proc;
    ASSERT_TRUE(procdata::OpenTable(proc));
    // With no records left the build returns false, and it must do so before it deletes anything.
    // The count of two below shows that.
    proc.EmptyTable();
    recipes().First();
    w().KyrBtnEditRecipe->setDown(true);
    EXPECT_FALSE(w().BuildRecipePoints(0));
    EXPECT_EQ(autoprocfixture::allPoints({ "ProcID" }).size(), 2u);
}

TEST_F(AutoProcWindow, ARecipeNameThatCannotBeAFolderIsRefused)
{
    addProcRecord(1, 0, 0, 0);
    plan().ProcSelected = { true };
    // The names cover a step to the parent folder, both kinds of separator, a leading dot and no
    // name at all.
    for (const char* name : { "../up", "a/b", "a\\b", ".hidden", "" }) {
        SCOPED_TRACE(name);
        testenv::dialogs().clear();
        newRecipe();
        recipes().Edit();
        recipes().FieldByName("Name").SetAsString(QLatin1String(name));
        recipes().Post();
        // "None" is the folder function's answer for a name it does not accept, not a folder of
        // that name.
        EXPECT_EQ(w().GetRecipeDataFolder(), "None");
        w().KyrBtnNewRecipe->setDown(true);
        EXPECT_FALSE(w().BuildRecipePoints(0));
        EXPECT_EQ(testenv::dialogs().texts().size(), 1);
        EXPECT_TRUE(autoprocfixture::allPoints({ "ProcID" }).empty());
        EXPECT_FALSE(w().KyrBtnNewRecipe->Down());
    }
    // "../up" below the AutoProcData folder would end in "up" directly under the root, so that is
    // where a folder created by mistake would appear.
    EXPECT_FALSE(QDir(testenv::root()).exists(QStringLiteral("up")));
}

TEST_F(AutoProcWindow, AnUpdateMovesTheStepsAndKeepsTheirNames)
{
    newRecipe(QStringLiteral("Move"));
    addProcRecord(5, 0, 0, 0);
    plan().ProcSelected = { true };
    stepping("2", "2", { "1", "1", "0", "3", "1", "0", "3", "4", "0" });
    w().KyrBtnNewRecipe->setDown(true);
    ASSERT_TRUE(w().BuildRecipePoints(1));

    plan().RadioButtonRowBar->setChecked(true);
    // The same grid moved by 10 in x, with the pitch of 2.0 unchanged. Column 1 goes from 3.0 to
    // 13.0.
    stepping("2", "2", { "11", "1", "0", "13", "1", "0", "13", "4", "0" });
    plan().RefRegistered = true;
    plan().RefTilt = 5.0;
    recipes().Last();
    w().KyrBtnEditRecipe->setDown(true);
    ASSERT_TRUE(w().UpdateStepPositions());
    const auto rows = autoprocfixture::allPoints({ "Name", "StgX", "StepX", "StgT", "RevPosiX", "MeasurePosiX" });
    ASSERT_EQ(rows.size(), 4u);
    // StgX and RevPosiX follow the move, while MeasurePosiX keeps the value of the first build.
    // For column 1 that is 13.0, 13.0 and 3.0.
    for (const QVariantList& r : rows) {
        EXPECT_DOUBLE_EQ(r[1].toDouble(), 11.0 + 2.0 * r[2].toInt());
        EXPECT_DOUBLE_EQ(r[3].toDouble(), 5.0) << "the registered tilt";
        EXPECT_DOUBLE_EQ(r[4].toDouble(), r[1].toDouble());
        EXPECT_DOUBLE_EQ(r[5].toDouble(), 1.0 + 2.0 * r[2].toInt()) << "measure positions stay";
    }
    // The update edits the rows in place, so the name still carries record number 5. A rebuild
    // with "edit" would have named the point with 0.
    EXPECT_EQ(rows[1][0].toString(), "ProcID:  5 (  1,  0)");
    EXPECT_FALSE(w().KyrBtnEditRecipe->Down());
}
