// A recipe from the planning wizard to its last point on the simulated
// instrument and clock: the process view, the screens and the auto
// execution window as the program makes them, nothing replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "autoproc/sequence/tests/RecipeRunFixture.h"
#include "autoproc/sequence/tests/RelayFixtures.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/testing/SanitizerBuild.h"
#include "platform/testing/TestEnv.h"
#include "process_view/FactoryForm.h"

using autoprocreciperuntest::RecipeRun;

namespace
{
// The points of a planned 3 x 3 grid that a run takes, in the grid's order
// (rows of three). Under the sanitizers, where a point costs several times
// as much, the run takes the grid's diagonal (a step in X and in Y at once,
// the last point last) and the shown recipe's other points are disabled;
// the normal build runs all nine.
std::vector<int> pointsToRun(Table& points)
{
    std::vector<int> run;
    for (int i = 0; i < 9; ++i)
        if (!testenv::kSanitized || i % 4 == 0)
            run.push_back(i);
    int i = 0;
    for (points.First(); !points.Eof(); points.Next(), ++i) {
        if (std::find(run.begin(), run.end(), i) != run.end())
            continue;
        points.Edit();
        points.FieldByName(QStringLiteral("Status")).SetAsInteger(autoproclayout::Disabled);
        points.Post();
    }
    return run;
}
} // namespace

TEST_F(RecipeRun, AThreeByThreeStepRepeatPlannedAtARegisteredPositionIsMadeStartedAndEveryPointFinishes)
{
    const double x = KyrCom->GetStageAxisPosition(0) / 1000.0;
    const double y = KyrCom->GetStageAxisPosition(1) / 1000.0;
    const double z = KyrCom->GetStageAxisPosition(2) / 1000.0;
    addProcRecord(x, y, z, saveEtchProgram());

    ASSERT_NO_FATAL_FAILURE(planGrid(x, y));
    const std::vector<int> run = pointsToRun(points());
    const int ran = static_cast<int>(run.size());
    ASSERT_TRUE(MainteForm->AutoProcPara->SetMatchingRecovery(false));
    SuperFineWatch superFine;
    watchSuperFine(superFine);
    w().KyrBtnStart->setDown(true);
    w().KyrBtnStartClick(w().KyrBtnStart);

    ASSERT_TRUE(w().TableAutoProcLog->Exists());
    const QStringList errors = logErrors();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logCount("Start Sample Processing"), ran);
    EXPECT_EQ(logCount("Completed Sample Processing"), ran);
    for (const char* step : { "Pattern Matching Adjust Position for Coarse",
             "Pattern Matching Adjust Position for Fine", "Pattern Matching Adjust Position for Super Fine",
             "Capturing Review Image" })
        EXPECT_EQ(logCount(step), ran) << step;
    EXPECT_EQ(pointsWithStatus(1), ran);
    EXPECT_EQ(pointsWithStatus(autoproclayout::Disabled), 9 - ran);
    EXPECT_EQ(FactoryForm->FProcState, 3) << "the process view ran the last point to its end";
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(0), (x + 2 * autoprocreciperuntest::kPitchMm) * 1000.0, 2.0);
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(1), (y + 2 * autoprocreciperuntest::kPitchMm) * 1000.0, 2.0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    // Coarse and fine matching centre each point's die within a pixel of
    // the fine image (0.075 um). Super fine matching moves the process areas
    // and the drift mark, never the stage; with the pattern centred the
    // areas move less than a pixel.
    constexpr double kFinePixel = 0.075;
    EXPECT_EQ(superFine.stageCommands, 0);
    ASSERT_EQ(superFine.stageBefore.size(), run.size());
    ASSERT_EQ(superFine.stageAfter.size(), run.size());
    for (size_t i = 0; i < run.size(); ++i) {
        const int point = run[i];
        SCOPED_TRACE("point " + std::to_string(point + 1));
        const double column = static_cast<double>(point % 3) * autoprocreciperuntest::kPitchMm;
        const double row = static_cast<double>(point / 3) * autoprocreciperuntest::kPitchMm;
        EXPECT_NEAR(superFine.stageBefore[i].x(), (x + column) * 1000.0, kFinePixel);
        EXPECT_NEAR(superFine.stageBefore[i].y(), (y + row) * 1000.0, kFinePixel);
        EXPECT_NEAR(superFine.stageAfter[i].x(), superFine.stageBefore[i].x(), 0.01);
        EXPECT_NEAR(superFine.stageAfter[i].y(), superFine.stageBefore[i].y(), 0.01);
        EXPECT_LT(std::hypot(superFine.areaShift[i].x(), superFine.areaShift[i].y()), kFinePixel);
    }
}

TEST_F(RecipeRun, AnAlignmentThatDoesNotCompleteMillsNothingAndWithErrorsSkippedTheNextRecipeRuns)
{
    const double x = KyrCom->GetStageAxisPosition(0) / 1000.0;
    const double y = KyrCom->GetStageAxisPosition(1) / 1000.0;
    addProcRecord(x, y, KyrCom->GetStageAxisPosition(2) / 1000.0, saveEtchProgram());
    ASSERT_NO_FATAL_FAILURE(planGrid(x, y, QStringLiteral("Next")));
    const int32_t next = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
    const std::vector<int> nextRun = pointsToRun(points());
    ASSERT_NO_FATAL_FAILURE(planGrid(x, y, QStringLiteral("Aligned")));
    const int32_t aligned = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
    // The linkage window with its alignment, on a wafer it has no dies of.
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->OpenTables();
    FormLinkageApp->AlignSeq = std::make_unique<TAlignSequence>(FormLinkageApp);
    ASSERT_TRUE(relayfixtures::OpenWaferInfoWithPatternB());
    recipes().Edit();
    recipes().FieldByName(QStringLiteral("AutoAlignEnabled")).SetAsBoolean(true);
    recipes().FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(0);
    recipes().Post();
    w().AddRecipeToLists(next, QStringLiteral("Next"));
    ASSERT_EQ(w().ListBoxExecRecipe->count(), 2);
    ASSERT_TRUE(MainteForm->AutoProcPara->SetSkipError(true));

    w().KyrBtnStart->setDown(true);
    w().KyrBtnStartClick(w().KyrBtnStart);

    EXPECT_TRUE(logErrors().contains(QStringLiteral("ProcID:  1 (  0,  0) Wafer Alignment Failure")))
        << logErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logCount("Start Sample Processing"), static_cast<int>(nextRun.size())) << "only the next recipe's points";
    std::map<int32_t, std::vector<int>> statuses;
    for (const QVariantList& p : autoprocfixture::allPoints({ QStringLiteral("RecipeID"), QStringLiteral("Status") }))
        statuses[p[0].toInt()].push_back(p[1].toInt());
    EXPECT_EQ(statuses[aligned], std::vector<int>(9, 0)) << "no point of the unaligned wafer was run";
    std::vector<int> nextStatuses(9, autoproclayout::Disabled);
    for (int i : nextRun)
        nextStatuses[static_cast<size_t>(i)] = 1;
    EXPECT_EQ(statuses[next], nextStatuses);
    EXPECT_FALSE(w().KyrBtnStart->Down());

    delete FormWaferInfo;
    FormWaferInfo = nullptr;
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
}
