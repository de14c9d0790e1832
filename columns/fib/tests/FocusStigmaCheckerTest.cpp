// The focus and stigma checker: the step scan's area scans and the picture
// they build on the simulated specimen, the picks of its three pages, the
// aperture-table write of the spot page and the refusals of a start.
#include <cmath>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "columns/fib/tests/CheckerFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/db/Table.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"

namespace focusstigmacheckertest
{

// A field of 150 um: the die's cross and its bars in view, 0.3 um a pixel.
constexpr int32_t kMagIndex = 6;

class FocusStigmaCheckerTest : public CheckerTest
{
protected:
    void SetUp() override
    {
        CheckerTest::SetUp();
        dlg().FTargetCond = 16;
        dlg().FCheckCond = 16;
    }
    static TFocusStigCheckDlg& dlg() { return *FocusStigCheckDlg; }
    // Lets the step scan run until its Start button comes up, collecting
    // the area scans it starts.
    std::vector<std::vector<int>> runStepScan()
    {
        std::vector<std::vector<int>> starts;
        TFocusStigCheckDlg& d = dlg();
        for (int i = 0; i < 20000 && d.KyrBtn_StartStepScanFS->Down(); ++i) {
            const int before = scan.StartCalls;
            testenv::clock().advance(10);
            if (scan.StartCalls != before)
                starts.push_back(scan.LastStart.args);
        }
        return starts;
    }
    // The sharpness of each of n stripes of the shown picture: the mean
    // squared gradient after a light smoothing that takes the noise away.
    std::vector<double> stripeSharpness(int n)
    {
        const QImage img = scan.Image().convertToFormat(QImage::Format_Grayscale8);
        cv::Mat m(img.height(), img.width(), CV_8U, const_cast<uchar*>(img.constBits()), img.bytesPerLine());
        cv::Mat f;
        m.convertTo(f, CV_32F);
        cv::GaussianBlur(f, f, cv::Size(0, 0), 1.0);
        cv::Mat gx, gy;
        cv::Sobel(f, gx, CV_32F, 1, 0);
        cv::Sobel(f, gy, CV_32F, 0, 1);
        cv::Mat e = gx.mul(gx) + gy.mul(gy);
        std::vector<double> out;
        const int h = img.height() / n;
        for (int k = 0; k < n; ++k)
            out.push_back(cv::mean(e(cv::Rect(0, k * h + 2, img.width(), h - 4)))[0]);
        return out;
    }
};

} // namespace focusstigmacheckertest

using focusstigmacheckertest::FocusStigmaCheckerTest;

TEST_F(FocusStigmaCheckerTest, AFiveStripeFocusScanScansTheCentreStripeFiveTimesIntoItsOwnPlaces)
{
    TFocusStigCheckDlg& d = dlg();
    d.RdGroup_StepScanCountFocus->setItemIndex(1);
    ASSERT_EQ(d.FStepCount, 5);
    KyrCom->SetOLFine(5.0);
    sim().clearCalls();
    press(d.KyrBtn_StartStepScanFS);
    ASSERT_TRUE(d.KyrBtn_StartStepScanFS->Down());
    const std::vector<std::vector<int>> starts = runStepScan();

    // 500 x 500 pixels: the picture starts 250 pixels of 4 DAC units past
    // the origin 48; each stripe is 100 lines of the centre stripe.
    const TScanCtrl& ion = *sm().GetFibScanCtrl();
    const uint8_t speed = sm().GetScanSpeedOfForm(&host);
    ASSERT_EQ(starts.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        const std::vector<int> expected { 1, 1048, 1048 + 2 * 100 * 4, 500, 100, 0, 1, 4, 4, ion.GetDwellRange(speed),
            ion.AddFrameSync, ion.AddBlankCtrl, ion.AddBlankMain, ion.UseAddLineSync(speed), 0, k * 100, 500, 100 };
        EXPECT_EQ(starts[k], expected) << k;
    }
    // Focus 10 % of full scale over five stripes: 0.25 apart around 5.0.
    QStringList focus;
    for (const QString& c : calls())
        if (c.startsWith(QLatin1String("SetOLFine(")))
            focus << c;
    EXPECT_EQ(focus, (QStringList { "SetOLFine(4.5)", "SetOLFine(4.75)", "SetOLFine(5)", "SetOLFine(5.25)",
                         "SetOLFine(5.5)", "SetOLFine(5)" }));
    EXPECT_FALSE(d.KyrBtn_StartStepScanFS->Down());
    EXPECT_TRUE(d.KyrBtn_AdjustStepScanFS->Down()) << "the pick is awaited";
    EXPECT_TRUE(d.FAdjusting);
}

TEST_F(FocusStigmaCheckerTest, TheSharpestStripeLiesNearestBestFocusAndTwoPicksEndWithinOneStepOfIt)
{
    TFocusStigCheckDlg& d = dlg();
    sim().setAxisPosition(0, -50.0); // the cross and squares of the die lie in view
    sm().SetFibMagIndex(focusstigmacheckertest::kMagIndex);
    d.RdGroup_StepScanCountFocus->setItemIndex(1);
    // The lens value that focuses the surface where the stage stands: the
    // focal plane lies 1000 um off per unit of the fine value.
    KyrCom->SetOLFine(5.0);
    const double best = 5.0 - sim().specimenView(specimen::Beam::Ion, 1.0, 500).defocusUm / 1000.0;
    KyrCom->SetOLFine(best + 0.6);
    const int n = 5;
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            press(d.KyrBtn_StartStepScanFS);
        runStepScan();
        ASSERT_TRUE(d.FAdjusting) << round;
        const std::vector<double> sharp = stripeSharpness(n);
        const int k = static_cast<int>(std::max_element(sharp.begin(), sharp.end()) - sharp.begin());
        // The stripe of the value nearest the best focus.
        int nearest = 0;
        for (int i = 0; i < n; ++i) {
            const double v = d.FCenterFocus + (i - n / 2) * d.FFocusStep;
            if (std::abs(v - best) < std::abs(d.FCenterFocus + (nearest - n / 2) * d.FFocusStep - best))
                nearest = i;
        }
        EXPECT_EQ(k, nearest) << "round " << round;
        // A pick in the middle of that stripe.
        const int dy = 250 - (k * 100 + 50);
        EXPECT_TRUE(fibcheckers::TakePick(0, dy));
        EXPECT_TRUE(d.KyrBtn_StartStepScanFS->Down()) << "the step scan runs again around the pick";
    }
    EXPECT_LE(std::abs(KyrCom->GetOLFSet() - best), d.FFocusStep + 1e-9);
    release(d.KyrBtn_StartStepScanFS);
}

TEST_F(FocusStigmaCheckerTest, TenPercentInThreeStepsMakesAFocusStepOfAHalfAndPicksOutsideTheLensAreRefused)
{
    TFocusStigCheckDlg& d = dlg();
    d.RdGroup_StepScanCountFocus->setItemIndex(0);
    d.CbBox_StepFocus->setItemIndex(3);
    d.CbBox_StepChange(d.CbBox_StepFocus);
    EXPECT_DOUBLE_EQ(d.FFocusRange, 1.0);
    EXPECT_DOUBLE_EQ(d.FFocusStep, 0.5);
    struct Case {
        double centre;
        int dy;
        double sent; // 0: nothing sent
        QString message;
    };
    // The 500-pixel picture covers 1.5: its top edge lies 0.75 below the centre.
    const Case cases[] = {
        { 5.0, 250, 4.25, QString() },
        { 9.25, -250, 0.0, QStringLiteral("Focus Range Over Error") },
        { 0.75, 250, 0.0, QStringLiteral("Focus Range Over Error") },
    };
    for (const Case& c : cases) {
        KyrCom->SetOLFine(2.0);
        testenv::dialogs().clear();
        d.FCenterFocus = c.centre;
        press(d.KyrBtn_AdjustStepScanFS);
        EXPECT_TRUE(fibcheckers::TakePick(0, c.dy));
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList { c.message });
        EXPECT_NEAR(KyrCom->GetOLFSet(), c.sent > 0.0 ? c.sent : 2.0, 1e-9) << c.centre;
        // Adjusting ends either way and the step scan starts again.
        EXPECT_FALSE(d.KyrBtn_AdjustStepScanFS->Down());
        EXPECT_TRUE(d.KyrBtn_StartStepScanFS->Down());
        release(d.KyrBtn_StartStepScanFS);
    }
}

TEST_F(FocusStigmaCheckerTest, ASpotPickIsWrittenIntoTheTargetsApertureRowAndSentOnlyAtTheNextStart)
{
    TFocusStigCheckDlg& d = dlg();
    const TScanCtrl& ion = *sm().GetFibScanCtrl();
    const TScanData* target = ion.GetCondition(0);
    ASSERT_NE(target, nullptr);
    MainteForm->SelectApTable(target->GetAccIndex());
    ASSERT_TRUE(MainteForm->Table_ApData);
    Table& t = *MainteForm->Table_ApData;
    t.Append();
    t.FieldByName(QStringLiteral("AP-No")).SetValue(target->GetApTableNo());
    t.FieldByName(QStringLiteral("O.L.F")).SetValue(1.0);
    t.FieldByName(QStringLiteral("StigmaX")).SetValue(0.0);
    t.FieldByName(QStringLiteral("StigmaY")).SetValue(0.0);
    t.Post();
    const auto row = [&](const char* field) {
        MainteForm->SelectApTable(target->GetAccIndex());
        Table& a = *MainteForm->Table_ApData;
        EXPECT_TRUE(a.Locate(QStringLiteral("AP-No"), target->GetApTableNo()));
        return a.FieldByName(QLatin1String(field)).AsFloat();
    };
    d.FTargetCond = 0;
    d.FSpotCount = 3;
    d.FSpotFocusRange = 1.0;
    d.FSpotStigmaRange = 2.0;
    d.FSpotCenterFocus = 5.0;
    d.FSpotCenterStigmaX = 0.1;
    d.FSpotCenterStigmaY = -0.1;
    sim().clearCalls();

    d.FSpotMode = 0;
    press(d.KyrBtn_AdjustSpot);
    EXPECT_TRUE(fibcheckers::TakePick(0, 125));
    EXPECT_NEAR(row("O.L.F"), 5.0 - 0.375, 1e-9);
    d.FSpotMode = 1;
    press(d.KyrBtn_AdjustSpot);
    EXPECT_TRUE(fibcheckers::TakePick(125, -250));
    EXPECT_NEAR(row("StigmaX"), 0.1 + 0.75, 1e-9);
    EXPECT_NEAR(row("StigmaY"), -0.1 + 1.5, 1e-9);
    EXPECT_NEAR(row("O.L.F"), 5.0 - 0.375, 1e-9) << "a stigma pick leaves the focus";
    EXPECT_FALSE(d.KyrBtn_AdjustSpot->Down());
    EXPECT_TRUE(calls().filter(QStringLiteral("SetOLFine")).isEmpty());
    EXPECT_TRUE(calls().filter(QStringLiteral("SetStigma")).isEmpty());

    // Checked with the target itself, the next start begins from the picks.
    d.FTargetCond = 16;
    d.FCheckCond = 16;
    press(d.KyrBtn_StartSpot);
    ASSERT_TRUE(d.KyrBtn_StartSpot->Down());
    const QStringList sent = calls().filter(QRegularExpression(QStringLiteral("^Set(OLFine|Stigma)")));
    EXPECT_EQ(sent.mid(0, 3), (QStringList { "SetStigmaX(0.85)", "SetStigmaY(1.4)", "SetOLFine(4.625)" }));
    release(d.KyrBtn_StartSpot);
}

TEST_F(FocusStigmaCheckerTest, StartsAreRefusedInTheWideViewAndSpotsWithTheElectronBeamAndItsDynamicScanIsFocusOnly)
{
    TFocusStigCheckDlg& d = dlg();
    sm().GetFibScanCtrl()->WideViewOn = true;
    for (TKyrBtn* b : { d.KyrBtn_StartStepScanFS, d.KyrBtn_StartDynamicFS, d.KyrBtn_StartSpot }) {
        testenv::dialogs().clear();
        press(b);
        EXPECT_FALSE(b->Down()) << b->objectName().toStdString();
        EXPECT_EQ(messages(), QStringList { QStringLiteral("Now Wide View Mode. Please Change Beam Condition") });
    }
    sm().GetFibScanCtrl()->WideViewOn = false;

    ASSERT_TRUE(Form_KyrMain->KyrBtn_EB);
    Form_KyrMain->KyrBtn_EB->setDown(true);
    testenv::dialogs().clear();
    press(d.KyrBtn_StartSpot);
    EXPECT_FALSE(d.KyrBtn_StartSpot->Down());
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Now SEM Mode. Please Change SIM Mode") });
    Form_KyrMain->KyrBtn_EB->setDown(false);

    sm().RecordOf(1)->BeamKind = beamkind::Eb;
    d.RdGroup_DynamicFocusStigSelect->setItemIndex(1);
    EXPECT_EQ(d.RdGroup_DynamicFocusStigSelect->ItemIndex(), 0);
    EXPECT_EQ(d.FDynamicMode, 0);
    sm().RecordOf(1)->BeamKind = beamkind::Fib;
    d.RdGroup_DynamicFocusStigSelect->setItemIndex(1);
    EXPECT_EQ(d.FDynamicMode, 1);
}

// An amplitude the scan-area register cannot take is refused by the link
// with its limit; the dynamic run does not start and the scan mode goes back.
TEST_F(FocusStigmaCheckerTest, ADynamicAmplitudeBeyondTheScanAreaRegisterStopsTheStartInOrder)
{
    TFocusStigCheckDlg& d = dlg();
    d.RdGroup_DynamicFocusStigSelect->setItemIndex(1);
    ASSERT_EQ(d.FDynamicMode, 1);
    d.CbBox_DynamicStigma->setItems({ QStringLiteral("150") });
    d.CbBox_DynamicStigma->setItemIndex(0);
    com().SetScanAreaReg(0x12);
    sim().clearCalls();
    testenv::dialogs().clear();

    press(d.KyrBtn_StartDynamicFS);

    EXPECT_FALSE(d.KyrBtn_StartDynamicFS->Down());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QLatin1String("382")) && messages()[0].contains(QLatin1String("0 to 255")))
        << messages()[0].toStdString();
    EXPECT_EQ(com().ReadOutputReg(0x317), 0x1212);
    const QStringList modes = callsOf("SetScanMode");
    ASSERT_FALSE(modes.isEmpty());
    EXPECT_EQ(modes.last(), QStringLiteral("1")) << "the release puts the normal scan mode back";
}

TEST_F(FocusStigmaCheckerTest, TheMenuItemsOfBothStripsShowTheChecker)
{
    Form_KyrMain->CreateMenus();
    Form_KyrMainSub->CreateMenus();
    for (QAction* item : { Form_KyrMain->Menu_FocusStigma, Form_KyrMainSub->Menu_FocusStigma }) {
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isEnabled());
        dlg().hide();
        item->trigger();
        EXPECT_TRUE(dlg().isVisible());
    }
    dlg().hide();
}
