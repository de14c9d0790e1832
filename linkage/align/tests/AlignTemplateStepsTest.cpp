// The pattern steps of the fine alignment on the linkage window's screen: the
// reference pictures of the wafer information become search models, and a
// search in a known picture gives the offset of the pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include "autoproc/sequence/tests/RelayFixtures.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/DBImage.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/manager/ViewTables.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"

namespace aligntemplatesteps_test
{
// The picture size fixes the centre pixel at (200, 150). The expected panel texts, the cross
// offsets in pixels and the patch that Scene makes symmetric all depend on it.
constexpr int kW = 400;
constexpr int kH = 300;
constexpr int kHalf = 20; // a 41 x 41 pattern

// Noise over the whole picture; about the centre pixel (200, 150) the picture
// is point-symmetric, so that a pattern cut there has its best score exactly
// on that pixel.
QImage Scene(quint32 seed)
{
    // One byte a pixel, so x indexes a row directly. The fixed seed gives the same noise on each
    // run, and another seed gives a picture that shares no pattern with it.
    QImage img(kW, kH, QImage::Format_Grayscale8);
    QRandomGenerator random(seed);
    for (int y = 0; y < kH; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < kW; ++x)
            row[x] = static_cast<uchar>(random.bounded(256));
    }
    // The symmetric patch reaches 8 pixels past the pattern's half width, so a search window
    // shifted by up to 8 pixels from the centre still lies within it.
    constexpr int reach = kHalf + 8;
    // The upper half of the patch and the left half of its middle row are copied through the
    // centre: (172, 122) goes to (228, 178) and (199, 150) to (201, 150). The condition skips the
    // centre pixel and the right half of the middle row, which are targets and must not be read as
    // sources.
    for (int y = kH / 2 - reach; y <= kH / 2; ++y)
        for (int x = kW / 2 - reach; x <= kW / 2 + reach; ++x)
            if (y < kH / 2 || x < kW / 2)
                img.scanLine(kH - y)[kW - x] = img.scanLine(y)[x];
    return img;
}

// The 41 x 41 pattern centred on pixel (cx, cy) of the picture.
QImage Cut(const QImage& scene, int cx, int cy)
{
    // The centre pixel has 20 pixels on either side: a cut at (260, 110) covers columns 240 to 280
    // and rows 90 to 130. The centre must stay at least 20 pixels inside the picture, because
    // QImage::copy fills what lies outside with blank pixels.
    return scene.copy(cx - kHalf, cy - kHalf, 2 * kHalf + 1, 2 * kHalf + 1);
}

// Builds a linkage window, a sequence working on it and the global wafer information. A test
// stores pictures with references(), lets a template step read them, sets the picture of the scan
// control and calls a match step. The results are then read from the sequence's public fields, the
// status panel, the pending crosses and the recorded dialogs.
class AlignTemplateSteps : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        useMonitors(oneMonitor);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0; // the real frame grabber: the screen has its scan control
        debugsettings::SetLive(v);
        CreateForm(ViewForm);
        QDir().mkpath(QDir(home).filePath(QStringLiteral("DBase")));
        app = new TFormLinkageApp();
        app->CreateImageOverlays();
        seq = std::make_unique<TAlignSequence>(app);
        control = sm().GetScanControlOfForm(app);
        // A failed ASSERT leaves SetUp at once, and gtest then skips the test body but still runs
        // TearDown. The members therefore start as null, so that a half-built fixture can be taken
        // down.
        ASSERT_NE(control, nullptr);
        FormWaferInfo = new TFormWaferInfo();
        ASSERT_TRUE(FormWaferInfo->TableWaferInfo->Active());
        // The button is set down and then clicked so that its handler runs too; the check below
        // proves that manual mode has been left.
        app->BtnFineAuto->setDown(true);
        app->BtnFineAuto->Click();
        ASSERT_FALSE(app->BtnFineManu->Down());
        scene = Scene(7);
        control->SetImage(scene);
        // Dialogs raised while the windows were built are dropped, since the tests check that the
        // list is empty or holds an exact number.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The sequence was built on the window's pointer, so it goes before the window.
        seq.reset();
        delete app;
        delete FormWaferInfo;
        // These globals outlive the fixture; they are nulled so that the next test does not meet a
        // dangling pointer.
        FormWaferInfo = nullptr;
        if (ViewForm)
            ViewForm->Free();
        ViewForm = nullptr;
        ScreenManagerTest::TearDown();
    }
    // One wafer-information record with these reference pictures (a null
    // picture leaves its field empty).
    static void references(
        const QImage& coarse, const QImage& fine, const QImage& tiltCoarse = {}, const QImage& tiltFine = {})
    {
        // The table keeps a single record: the first call appends it and later calls edit it. On
        // an edit, a null picture leaves the field as the earlier call filled it.
        Table& info = *FormWaferInfo->TableWaferInfo;
        if (info.IsEmpty()) {
            info.Append();
            info.FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(0);
            info.FieldByName(QStringLiteral("Pattern Name")).SetAsString(QStringLiteral("w"));
        } else {
            info.First();
            info.Edit();
        }
        const auto put = [&info](const char* field, const QImage& img) {
            if (!img.isNull())
                info.FieldByName(QString::fromLatin1(field)).SetAsBytes(relayfixtures::BmpBytes(img));
        };
        put("ImgA", coarse);
        put("ImgB", fine);
        put("TiltImgA", tiltCoarse);
        put("TiltImgB", tiltFine);
        info.Post();
    }
    QString templateFile(bool fine) const
    {
        return QDir(TFormLinkageApp::HomePath())
            .filePath(fine ? QStringLiteral("TempImgFine.bmp") : QStringLiteral("TempImgCoarse.bmp"));
    }
    // Micrometres per pixel at the window's present beam and magnification. The match offsets are
    // in micrometres, so expected pixel distances are multiplied by this.
    double pixelUm() { return GetFovFactor(sm().GetBeamKindOfForm(app), sm().GetMagIndexOfForm(app)); }
    QString panel() const { return app->StatusFineLinkage->Panels()[4].Text; }
    const std::vector<TKYRDispInfo::PendingCross>& crosses() const { return app->DispInfo->PendingCrosses(); }
    // Axis 3 counts in thousandths of a degree: 30 degrees are set as 30000.
    static void tiltStage(double degrees) { SimInstrument::instance().setAxisPosition(3, degrees * 1000.0); }

    TFormLinkageApp* app = nullptr;
    std::unique_ptr<TAlignSequence> seq;
    TAxScanForm* control = nullptr;
    QImage scene;
};

// Member pointers let one test body run the coarse and the fine steps alike. The panel text is
// what a match step leaves when it has found nothing or did not search.
struct ModelSteps {
    const char* name;
    int (TAlignSequence::*getTemplate)();
    int (TAlignSequence::*match)();
    bool fine;
    const char* panel;
};
// Coarse must stay first: the centred-pattern test rewrites the record in its fine turn, which
// would spoil a coarse turn after it.
const ModelSteps kModels[] = {
    { "coarse", &TAlignSequence::StepGetCoarseTemplate, &TAlignSequence::StepMatchCoarse, false,
        "Matching... Coarse Image." },
    { "fine", &TAlignSequence::StepGetFineTemplate, &TAlignSequence::StepMatchFine, true, "Matching... Fine Image." },
};
} // namespace aligntemplatesteps_test

using aligntemplatesteps_test::AlignTemplateSteps;
using aligntemplatesteps_test::Cut;
using aligntemplatesteps_test::kModels;
using aligntemplatesteps_test::ModelSteps;
using aligntemplatesteps_test::Scene;

// The sharp result rests on the symmetric patch in the scene: the best score falls exactly on the
// centre pixel, which allows a tolerance of 1e-6 on the offsets.
TEST_F(AlignTemplateSteps, ACentredPatternGivesNoOffsetAYellowCrossAtTheCentreAndThePixelInThePanel)
{
    // The coarse and fine pictures differ, so each step must take its own.
    references(Cut(scene, 200, 150), Cut(scene, 200, 150).mirrored(true, false));
    for (const ModelSteps& m : kModels) {
        SCOPED_TRACE(m.name);
        if (m.fine) {
            // Model 1 now holds another pattern: the fine match must search model 2.
            references(Cut(scene, 60, 60), Cut(scene, 200, 150));
            ASSERT_EQ(seq->StepGetCoarseTemplate(), 1);
        }
        EXPECT_EQ((seq.get()->*m.getTemplate)(), 1);
        const QImage written(templateFile(m.fine));
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.size(), QSize(41, 41));
        // QImage compares unequal when the formats differ, so the file's picture is brought to the
        // scene's grey format before the pixels are compared.
        EXPECT_EQ(written.convertToFormat(QImage::Format_Grayscale8), Cut(scene, 200, 150));
        // Stale values are planted so that a zero afterwards proves the match step wrote it. The
        // same trick serves in the tests below.
        seq->MatchOffsetX = seq->MatchOffsetY = 3.0;
        const size_t before = crosses().size();
        EXPECT_EQ((seq.get()->*m.match)(), 1);
        EXPECT_NEAR(seq->MatchOffsetX, 0.0, 1e-6);
        EXPECT_NEAR(seq->MatchOffsetY, 0.0, 1e-6);
        ASSERT_EQ(crosses().size(), before + 1);
        const auto& cross = crosses().back();
        EXPECT_EQ(cross.dx, 0);
        EXPECT_EQ(cross.dy, 0);
        EXPECT_EQ(cross.half, 60);
        EXPECT_EQ(cross.color, QColor(255, 255, 0));
        // The panel names the matched pixel in the picture, hence (200.0, 150.0) although the
        // offset is zero.
        EXPECT_EQ(panel(), QStringLiteral("Offset XY = (200.0, 150.0)"));
        EXPECT_FALSE(app->BtnFineManu->Down());
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

// A tilted surface looks shortened along one axis, so the true distance is the seen one divided by
// the cosine. At 30 degrees (cosine 0.866) 40 pixels become about 46.2 and 60 become about 69.3.
// Direction 0 stretches Y and direction 1 stretches X; the sign of the tilt makes no difference.
TEST_F(AlignTemplateSteps, TheOffsetComponentAlongTheTiltGrowsByOneOverTheCosineOfTheTilt)
{
    // 60 pixels right of the centre and 40 up.
    const QImage pattern = Cut(scene, 260, 110);
    // The tilted pictures are used from 5 degrees on: give both views the pattern.
    references(pattern, pattern, pattern, pattern);
    const double f = pixelUm();
    // With a factor of zero the expected offsets and their tolerances would all be zero, and the
    // cases would prove nothing.
    ASSERT_GT(f, 0.0);
    const double c30 = std::cos(30.0 * std::numbers::pi / 180.0);
    struct Case {
        double tilt;
        uint8_t direc;
        double x, y; // um
    } cases[] = {
        { 0.0, 0, 60.0 * f, 40.0 * f },
        { 30.0, 0, 60.0 * f, 40.0 * f / c30 },
        { 30.0, 1, 60.0 * f / c30, 40.0 * f },
        { -30.0, 0, 60.0 * f, 40.0 * f / c30 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.tilt << " direction " << int(k.direc));
        // The tilt is set before the template step because that step chooses between the flat and
        // tilted pictures by it.
        tiltStage(k.tilt);
        sm().GetImageInfoOfForm(app)->TiltDirec = k.direc;
        EXPECT_EQ(seq->StepGetFineTemplate(), 1);
        EXPECT_EQ(seq->StepMatchFine(), 1);
        // This pattern comes from outside the symmetric patch, so its score peak may lie slightly
        // off the pixel; a twentieth of a pixel is allowed.
        EXPECT_NEAR(seq->MatchOffsetX, k.x, 0.05 * f);
        EXPECT_NEAR(seq->MatchOffsetY, k.y, 0.05 * f);
        // The cross stays in picture pixels and is not stretched for the tilt, so it is (60, 40)
        // in each case.
        EXPECT_EQ(crosses().back().dx, 60);
        EXPECT_EQ(crosses().back().dy, 40);
        // The panel tells the pixel of the match, not the offset.
        EXPECT_EQ(panel(), QStringLiteral("Offset XY = (260.0, 110.0)"));
    }
}

// Both steps still return 1 here, so the sequence goes on. The match step sets the offsets to
// zero, which keeps an earlier result from being applied.
TEST_F(AlignTemplateSteps, ByHandOrWithoutAScanBoardNoTemplateIsWrittenAndNothingSearched)
{
    references(Cut(scene, 200, 150), Cut(scene, 200, 150));
    struct Case {
        const char* name;
        bool manual;
        int debugMode;
    } cases[] = { { "manual", true, 0 }, { "software engineer", false, 10 } };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setDebugMode(k.debugMode);
        (k.manual ? app->BtnFineManu : app->BtnFineAuto)->setDown(true);
        for (const ModelSteps& m : kModels) {
            SCOPED_TRACE(m.name);
            // A file left by an earlier pass would hide whether this step wrote one.
            QFile::remove(templateFile(m.fine));
            EXPECT_EQ((seq.get()->*m.getTemplate)(), 1);
            EXPECT_FALSE(QFile::exists(templateFile(m.fine)));
            seq->MatchOffsetX = seq->MatchOffsetY = 3.0;
            EXPECT_EQ((seq.get()->*m.match)(), 1);
            EXPECT_EQ(seq->MatchOffsetX, 0.0);
            EXPECT_EQ(seq->MatchOffsetY, 0.0);
            EXPECT_EQ(panel(), QLatin1String(m.panel));
        }
        // Skipping the search must not change the mode: without the board the automatic button
        // stays in force.
        EXPECT_EQ(app->BtnFineManu->Down(), k.manual);
    }
    EXPECT_TRUE(crosses().empty());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(AlignTemplateSteps, ThePatternViewFollowsTheViewInclinationAndAMissingPictureHandsOverToTheOperator)
{
    // Flat pictures only.
    references(Cut(scene, 200, 150), Cut(scene, 200, 150));
    // For the ion beam the inclination is the stage tilt, and 5 degrees is the first value taken
    // as tilted. For the electron beam the cases fit an angle counted from 55 degrees: a stage at
    // 55 is seen flat, while one at 49 is 6 degrees off and counts as tilted.
    struct Case {
        double tilt;
        bool electron;
        bool tiltView;
    } cases[] = {
        { 0.0, false, false },
        { 4.999, false, false },
        { -4.999, false, false },
        { 55.0, true, false },
        { 5.0, false, true },
        { -5.0, false, true },
        { 0.0, true, true },
        { 49.0, true, true },
    };
    ASSERT_NE(Form_KyrMain->KyrBtn_EB, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.tilt << (k.electron ? " electron" : " ion"));
        // A tilted case ends in manual mode, so automatic mode is restored before the next one.
        app->BtnFineAuto->setDown(true);
        tiltStage(k.tilt);
        Form_KyrMain->KyrBtn_EB->setDown(k.electron);
        EXPECT_EQ(seq->StepSetPatternTemplate(), 1);
        EXPECT_EQ(panel(), QStringLiteral("Set Pattern Template"));
        EXPECT_EQ(app->KyrBtnTiltView->Down(), k.tiltView);
        EXPECT_EQ(app->KyrBtnFlatView->Down(), !k.tiltView);
        EXPECT_EQ(app->DBImageFine->DataField(), k.tiltView ? QStringLiteral("TiltImgB") : QStringLiteral("ImgB"));
        // No tilted pictures: the operator aligns by hand.
        EXPECT_EQ(app->BtnFineManu->Down(), k.tiltView);
    }
    // The template step in automatic mode chooses the view first.
    app->BtnFineAuto->setDown(true);
    Form_KyrMain->KyrBtn_EB->setDown(false);
    tiltStage(10.0);
    QFile::remove(templateFile(false));
    // At 10 degrees the ion view needs the tilted picture, which the record lacks. The step
    // switches to manual and writes no file, yet returns 1 so that the sequence goes on to the
    // operator.
    EXPECT_EQ(seq->StepGetCoarseTemplate(), 1);
    EXPECT_TRUE(app->BtnFineManu->Down());
    EXPECT_FALSE(QFile::exists(templateFile(false)));
}

TEST_F(AlignTemplateSteps, APatternNotFoundHandsThePointToTheOperatorWithTheMessage)
{
    references(Cut(scene, 200, 150), Cut(scene, 200, 150));
    for (const ModelSteps& m : kModels) {
        SCOPED_TRACE(m.name);
        app->BtnFineAuto->setDown(true);
        // The previous turn left the other picture in the control, so the known scene is put back
        // first.
        control->SetImage(scene);
        EXPECT_EQ((seq.get()->*m.getTemplate)(), 1);
        // Another picture: the pattern is nowhere in it.
        control->SetImage(Scene(8));
        testenv::dialogs().clear();
        seq->MatchOffsetX = seq->MatchOffsetY = 3.0;
        EXPECT_EQ((seq.get()->*m.match)(), 1);
        EXPECT_EQ(seq->MatchOffsetX, 0.0);
        EXPECT_EQ(seq->MatchOffsetY, 0.0);
        EXPECT_TRUE(app->BtnFineManu->Down());
        EXPECT_EQ(panel(), QLatin1String(m.panel));
        // Checked fatally because the next line takes the first request, which an empty list does
        // not have.
        ASSERT_EQ(testenv::dialogs().requests.size(), 1U);
        const DialogRequest& r = testenv::dialogs().requests.front();
        EXPECT_EQ(
            r.text, QStringLiteral("Could not find the reference pattern.\r\n\r\n Please specify by the manual."));
        EXPECT_EQ(r.type, TMsgDlgType::mtError);
        EXPECT_EQ(r.buttons, mbOK);
        EXPECT_EQ(r.x, 400);
        EXPECT_EQ(r.y, 400);
    }
}

// The three tries share MatchFailed. A failed try sets it, a successful one clears it, and later
// tries do nothing once it is clear. In the "third try" case it is true after tries 1 and 2 and
// false after try 3.
TEST_F(AlignTemplateSteps, AtDieReference3OnlyAFailedTryIsRepeatedAndTheLastHandsOverWithoutAMessage)
{
    references(Cut(scene, 200, 150), Cut(scene, 260, 110));
    // The template is read once and serves all the cases, as the tries search with the model
    // already loaded.
    ASSERT_EQ(seq->StepGetFineTemplate(), 1);
    const QImage elsewhere = Scene(8);
    int (TAlignSequence::*const tries[])() = { &TAlignSequence::StepMatchFineTry1, &TAlignSequence::StepMatchFineTry2,
        &TAlignSequence::StepMatchFineTry3 };
    // found[i]: the pattern is in the picture at try i + 1.
    struct Case {
        const char* name;
        bool found[3];
        bool failed; // MatchFailed after the three tries
        bool manual;
    } cases[] = {
        { "first try", { true, false, false }, false, false },
        { "second try", { false, true, false }, false, false },
        { "third try", { false, false, true }, false, false },
        { "none", { false, false, false }, true, true },
    };
    const double f = pixelUm();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        app->BtnFineAuto->setDown(true);
        // The first try has to start from a cleared flag, and the button above from automatic
        // mode, since the "none" case leaves both changed.
        seq->MatchFailed = false;
        int found = 0;
        for (int i = 0; i < 3; ++i) {
            control->SetImage(k.found[i] ? scene : elsewhere);
            const QString panelBefore = panel();
            EXPECT_EQ((seq.get()->*tries[i])(), 1);
            if (found) {
                // A try after a success changes nothing.
                EXPECT_EQ(panel(), panelBefore);
            } else {
                EXPECT_EQ(seq->MatchFailed, !k.found[i]);
                if (k.found[i])
                    found = i + 1;
            }
        }
        EXPECT_EQ(seq->MatchFailed, k.failed);
        EXPECT_EQ(app->BtnFineManu->Down(), k.manual);
        EXPECT_NEAR(seq->MatchOffsetX, k.failed ? 0.0 : 60.0 * f, 0.05 * f);
        EXPECT_NEAR(seq->MatchOffsetY, k.failed ? 0.0 : 40.0 * f, 0.05 * f);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        // The report speaks only of a failure, and clears what the search left.
        seq->MatchOffsetX = 1.0;
        EXPECT_EQ(seq->StepReportMatchFailure(), 1);
        EXPECT_EQ(testenv::dialogs().texts().size(), k.failed ? 1 : 0);
        // The planted 1.0 survives when the match succeeded and is cleared when it failed.
        // MatchFailed itself is left as it was by the report.
        EXPECT_EQ(seq->MatchOffsetX, k.failed ? 0.0 : 1.0);
        EXPECT_EQ(seq->MatchFailed, k.failed);
        testenv::dialogs().clear();
    }
    // Without a scan board the first try counts as failed and the others do nothing.
    setDebugMode(10);
    app->BtnFineAuto->setDown(true);
    seq->MatchFailed = false;
    for (auto t : tries)
        EXPECT_EQ((seq.get()->*t)(), 1);
    EXPECT_TRUE(seq->MatchFailed);
    // Unlike three failed searches, a missing board does not hand over to the operator: the flag
    // is set but automatic mode stays.
    EXPECT_FALSE(app->BtnFineManu->Down());
}

TEST_F(AlignTemplateSteps, TheWaitForTheStageEndsWithTheOpticsSelectedOnceItStands)
{
    KyrCom->MoveStageAll(30000.0, 20000.0, 0.0, 0.0, 0.0, 0);
    ASSERT_TRUE(app->IsStageMoving());
    // Calls recorded while the move was started are dropped, so the count below covers the wait
    // step alone.
    sim().clearCalls();
    const auto opticsSelects = [this] {
        int n = 0;
        for (const SimCall& c : sim().calls())
            if (c.method == QLatin1String("SetOpticsSelect") && argsOf(c) == QLatin1String("0"))
                ++n;
        return n;
    };
    // A return of 0 means not finished: the step is to be called again, and the optics are not yet
    // selected.
    EXPECT_EQ(seq->StepWaitStageStopped(), 0);
    EXPECT_EQ(opticsSelects(), 0);
    // The wait is bounded at 120000 ms in slices of 100, at most 1200 turns, so a stage that never
    // stops fails the check below instead of hanging the test.
    for (int waited = 0; waited < 120000 && app->IsStageMoving(); waited += 100)
        WaitWithMessages(100);
    ASSERT_FALSE(app->IsStageMoving());
    EXPECT_EQ(seq->StepWaitStageStopped(), 1);
    EXPECT_EQ(opticsSelects(), 1);
}

TEST_F(AlignTemplateSteps, DieReference3WithoutItsPatternShiftsTheSecondDieAndBackThenWaitsForTheOperatorsSet)
{
    // The die grid: 10 mm across, 5 mm up (the finer pitch, along which the
    // neighbouring dies are tried).
    TDefectMap& map = *app->DefectMap;
    map.resize(401, 401);
    map.SetWaferSize(200.0);
    map.SetDiePitchX(10.0);
    map.SetDiePitchY(5.0);
    // The marker lies in the die from 20 to 30 mm across and from -15 to -10 mm up. Its lower left
    // corner (20, -15) is the wafer address expected in the third record at the end.
    map.ShowDieMarkerAt(25.0, -12.0);
    ASSERT_EQ(seq->StepOpenFineTable(), 1);
    Table& fine = *app->TableFineAlignData;
    fine.AppendRecord({ true, false, 0.0, 0.0, 10.0, 20.0 });
    fine.AppendRecord({ true, false, 30.0, 15.0, 40.0, 35.0 });
    // Reading the value moves the table to record 2 and leaves it there.
    const auto secondDieY = [&] {
        fine.SetRecNo(2);
        return fine.FieldByName(QStringLiteral("WaferAddrY")).AsFloat();
    };
    references(Cut(scene, 200, 150), Cut(scene, 260, 110));
    ASSERT_EQ(seq->StepGetFineTemplate(), 1);
    control->SetImage(Scene(8)); // the pattern is at none of the three places
    seq->MatchFailed = false;
    // The die-reference-3 part of the fine queue, moves and scans aside.
    const struct {
        int (TAlignSequence::*step)();
        // The shifts go by one die pitch of 5 mm from the taught place: plus gives 20, minus then
        // takes two pitches and gives 10, and the last plus returns to 15. The second die must end
        // where it began, or the next use of the record would start one die off.
        double secondDieY; // after the step
    } part[] = {
        { &TAlignSequence::StepMatchFineTry1, 15.0 },
        { &TAlignSequence::StepShiftAlignDiePlus, 20.0 },
        { &TAlignSequence::StepMatchFineTry2, 20.0 },
        { &TAlignSequence::StepShiftAlignDieMinus, 10.0 },
        { &TAlignSequence::StepMatchFineTry3, 10.0 },
        { &TAlignSequence::StepShiftAlignDiePlus, 15.0 },
    };
    for (const auto& s : part) {
        EXPECT_EQ((seq.get()->*s.step)(), 1);
        EXPECT_NEAR(secondDieY(), s.secondDieY, 1e-9);
    }
    EXPECT_TRUE(seq->MatchFailed);
    EXPECT_TRUE(app->BtnFineManu->Down());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // The third try switches to manual silently; the message comes from this step, after the die
    // has been shifted back.
    EXPECT_EQ(seq->StepReportMatchFailure(), 1);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Could not find the reference pattern.\r\n\r\n Please specify by the manual.") });
    // The acquisition waits for the operator, who centres the die and presses Set.
    SimInstrument::instance().setAxisPosition(0, 52000.0);
    SimInstrument::instance().setAxisPosition(1, 21000.0);
    // Without the Set button the step returns 0 however often it is called, and adds no record.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(seq->StepGetAlignDie3(), 0);
    EXPECT_EQ(fine.RecordCount(), 2);
    app->BtnFinePosiSet->setDown(true);
    // One call with Set pressed takes the point and releases the button, so the same press cannot
    // serve a second time.
    EXPECT_EQ(seq->StepGetAlignDie3(), 1);
    EXPECT_FALSE(app->BtnFinePosiSet->Down());
    ASSERT_EQ(fine.RecordCount(), 3);
    fine.SetRecNo(3);
    EXPECT_TRUE(fine.FieldByName(QStringLiteral("RegistFlag")).AsBoolean());
    // The stage address is the axis position in mm, 52000 um giving 52.0, while the wafer address
    // comes from the marked die and not from the stage.
    EXPECT_NEAR(fine.FieldByName(QStringLiteral("StageAddrX")).AsFloat(), 52.0, 1e-6);
    EXPECT_NEAR(fine.FieldByName(QStringLiteral("StageAddrY")).AsFloat(), 21.0, 1e-6);
    EXPECT_NEAR(fine.FieldByName(QStringLiteral("WaferAddrX")).AsFloat(), 20.0, 1e-9);
    EXPECT_NEAR(fine.FieldByName(QStringLiteral("WaferAddrY")).AsFloat(), -15.0, 1e-9);
}
