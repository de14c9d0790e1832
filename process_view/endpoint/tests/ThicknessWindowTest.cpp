/*
 * Runs the thickness monitor window inside the processing view, from grey values painted into the
 * scan picture to charts, captions, files and the slice being milled. AppendSampling reads the
 * mean brightness under the monitoring and reference frames, hands it to the model and redraws the
 * series. Other tests type settings through the buttons, take sample and parameter files through a
 * save and a load, and scale a stored template for the position search. The last ones call
 * thicknessSlice on the factory form, which reads the monitor's flag and forecast to shorten the
 * next slice, end the area or let the slice run. Scripted dialog answers must be queued before the
 * action that asks.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QXYSeries>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/IniFile.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/endpoint/tests/MonitorWindowFixture.h"

namespace thicknesswindowtest
{

using monitorwindows::MonitorWindowTest;

// Brings the monitor window together with a painted picture whose brightness is known under both
// frames. The base fixture supplies the 400 x 300 scan that the screens share.
class ThicknessWindowTest : public MonitorWindowTest
{
protected:
    static TFormThicknessAnalizer& monitor() { return *FormThicknessAnalizer; }
    // The monitoring frame over the left half (grey 200), the reference over
    // the right half (grey 100).
    void twoHalves()
    {
        paint(QColor(100, 100, 100), [](QPainter& p) { p.fillRect(0, 0, 200, 300, QColor(200, 200, 200)); });
        // Both frames lie wholly inside their half, X 20 to 119 and 250 to 349 with the border at
        // 200, so each mean is one pure grey without mixing.
        ViewFormSub->FMonitFrame->setGeometry(20, 20, 100, 100);
        ViewFormSub->FRefFrame->setGeometry(250, 20, 100, 100);
    }
    QString csv(const QByteArray& text)
    {
        return testenv::writeFile(QStringLiteral("graph.csv"), text);
    }
};

TEST_F(ThicknessWindowTest, ASampleTakesTheMeanBrightnessOfBothFramesAndTheChartsShowIt)
{
    twoHalves();
    monitor().AppendSampling();
    ASSERT_EQ(monitor().GetSampleCount(), 1);
    EXPECT_DOUBLE_EQ(monitor().Model.BrightA[0].y, 200.0);
    EXPECT_DOUBLE_EQ(monitor().Model.BrightB[0].y, 100.0);
    // The ratio is a percentage: 200 / 100 x 100 = 200.
    EXPECT_DOUBLE_EQ(monitor().Model.BrightRatio[0].y, 200.0);
    ASSERT_EQ(monitor().SeriesBrightRatio->count(), 1);
    EXPECT_EQ(monitor().SeriesBrightRatio->at(0), QPointF(1.0, 200.0));
    // Eleven more make twelve samples, the first count with eight change rates and therefore with
    // a fitted line of two points.
    for (int i = 0; i < 11; ++i)
        monitor().AppendSampling();
    EXPECT_EQ(monitor().SeriesChangeRate->count(), 8);
    EXPECT_EQ(monitor().SeriesLeastSquare->count(), 2);
    // Equal samples keep the rate at 0, so the line never nears the end ratio and the label shows
    // stars instead of a number.
    EXPECT_EQ(monitor().KyrLabelForecastCount->text(), QStringLiteral("Forecast Slice Count: ***"));
}

TEST_F(ThicknessWindowTest, ABlackReferenceFrameTakesNoSample)
{
    // Only the left half is light, so the reference frame measures 0 and no ratio can be formed.
    paint(QColor(0, 0, 0), [](QPainter& p) { p.fillRect(0, 0, 200, 300, QColor(200, 200, 200)); });
    ViewFormSub->FMonitFrame->setGeometry(20, 20, 100, 100);
    ViewFormSub->FRefFrame->setGeometry(250, 20, 100, 100);
    monitor().AppendSampling();
    EXPECT_EQ(monitor().GetSampleCount(), 0);
}

TEST_F(ThicknessWindowTest, LoadingAsksBeforeClearingAndACancelLoadsNothing)
{
    twoHalves();
    for (int i = 0; i < 3; ++i)
        monitor().AppendSampling();
    // One row holds the monitoring brightness and the next the reference; the two must be equally
    // long.
    const QString file = csv("10,20,30,40,50\r\n100,100,100,100,100\r\n");
    struct Case {
        int answer;
        int samples;
        double first;
    };
    // The cancelled round has to come first, while the three sampled values are still there to be
    // kept; the second round replaces them.
    for (const Case c : { Case { mrCancel, 3, 200.0 }, Case { mrOk, 5, 10.0 } }) {
        testenv::dialogs().clear();
        testenv::dialogs().answer(c.answer);
        monitor().LoadGraphData(file);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Clear Thickness Monitoring Data, OK ?") });
        EXPECT_EQ(monitor().GetSampleCount(), c.samples) << c.answer;
        EXPECT_DOUBLE_EQ(monitor().Model.BrightA[0].y, c.first) << c.answer;
    }
    // Samples numbered from 1 once, and the level from the file's first five.
    EXPECT_DOUBLE_EQ(monitor().Model.BrightA.back().x, 5.0);
    // The file's ratios are 10 to 50 percent, with a mean of 30; samples left over from before
    // would have pulled it towards 200.
    EXPECT_DOUBLE_EQ(monitor().Model.Average(), 30.0);
}

TEST_F(ThicknessWindowTest, ABadSampleFileLeavesTheDataClearedAndEmpty)
{
    // The first text lacks the reference row, and the second has rows of unequal length.
    for (const QByteArray& text : { QByteArray("1,2,3\r\n"), QByteArray("1,2,3\r\n4,5\r\n") }) {
        twoHalves();
        // Takes one sample in each round so that there is something to clear; the confirmed
        // clearing stands even though the file is then rejected.
        monitor().AppendSampling();
        testenv::dialogs().answer(mrOk);
        monitor().LoadGraphData(csv(text));
        EXPECT_EQ(monitor().GetSampleCount(), 0) << text.constData();
        EXPECT_EQ(monitor().SeriesBrightA->count(), 0);
    }
}

TEST_F(ThicknessWindowTest, SampleFilesRoundTripUnderTheCsvExtension)
{
    twoHalves();
    for (int i = 0; i < 6; ++i)
        monitor().AppendSampling();
    // Another extension is given on purpose: saving replaces it with .csv, and loading by the same
    // name finds that file.
    const QString name = QDir(testenv::root()).filePath(QStringLiteral("run.dat"));
    monitor().SaveGraphData(name);
    const QString written = QDir(testenv::root()).filePath(QStringLiteral("run.csv"));
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_EQ(testenv::readFile(written), QByteArray("200,200,200,200,200,200\r\n100,100,100,100,100,100\r\n"));
    testenv::dialogs().answer(mrOk);
    monitor().LoadGraphData(name);
    EXPECT_EQ(monitor().GetSampleCount(), 6);
    // Six samples give rates for the fifth and the sixth only.
    EXPECT_EQ(monitor().Model.ChangeRate.size(), 2u);
}

TEST_F(ThicknessWindowTest, ParametersGoToTheirFileAndComeBackIntoFramesAndSettings)
{
    // Each number is used once, so a side stored under the wrong key or read back into the wrong
    // place would show.
    ViewFormSub->FMonitFrame->setGeometry(11, 12, 13, 14);
    ViewFormSub->FTemplateFrame->setGeometry(31, 32, 33, 34);
    monitor().SetFittingPoints(6);
    monitor().SetProcessEndRatio(-12.5);
    monitor().TempImageFOV = 2.25;
    const QString file = QDir(testenv::root()).filePath(QStringLiteral("p.ini"));
    monitor().SaveParameter(file);
    IniFile ini(file);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Parameter")).first(), QStringLiteral("BrightMonitAreaLEFT"));
    // The MaskImageArea keys hold the template frame, whose top is 32.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Parameter"), QStringLiteral("MaskImageAreaTOP"), {}), QStringLiteral("32"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Parameter"), QStringLiteral("ProcessEndRatio"), {}), QStringLiteral("-12.5"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Parameter"), QStringLiteral("MaskImageInArea"), {}), QStringLiteral("1"));

    // Everything saved is moved away first, so that matching values afterwards must come from the
    // file.
    ViewFormSub->FMonitFrame->setGeometry(0, 0, 50, 50);
    monitor().SetFittingPoints(9);
    monitor().SetProcessEndRatio(-30.0);
    monitor().TempImageFOV = 0.0;
    monitor().LoadParameter(file);
    EXPECT_EQ(ViewFormSub->FMonitFrame->geometry(), QRect(11, 12, 13, 14));
    EXPECT_EQ(monitor().FittingPoints, 6);
    EXPECT_EQ(monitor().SpeedButtonCalcRequire->text(), QStringLiteral("6"));
    EXPECT_EQ(monitor().SpeedButtonTargetChangeRate->text(), QStringLiteral("-12.5"));
    EXPECT_DOUBLE_EQ(monitor().TempImageFOV, 2.25);
    // The loaded parameters become the current ones.
    EXPECT_EQ(IniFile(TFormThicknessAnalizer::GetDefaultParameterFileName())
                  .ReadString(QStringLiteral("Parameter"), QStringLiteral("FittingPoints"), {}),
        QStringLiteral("6"));

    // A missing file changes nothing and writes nothing.
    QFile::remove(MapWindowsPath(TFormThicknessAnalizer::GetDefaultParameterFileName()));
    // The current parameter file was removed just before, so its absence afterwards shows that a
    // failed load does not write it.
    monitor().LoadParameter(QDir(testenv::root()).filePath(QStringLiteral("missing.ini")));
    EXPECT_EQ(monitor().FittingPoints, 6);
    EXPECT_FALSE(QFileInfo::exists(MapWindowsPath(TFormThicknessAnalizer::GetDefaultParameterFileName())));
}

TEST_F(ThicknessWindowTest, ASettingOutsideItsRangeIsRefusedByNameAndTheValueInForceStays)
{
    monitor().show();
    // The rows run in order on one window, so a refused entry must show the caption left by the
    // last accepted one. A null message means that no dialog may appear.
    const struct {
        const char *button, *typed, *caption, *message;
    } cases[] = {
        { "SpeedButtonReferenceRequire", "7", "7", nullptr },
        { "SpeedButtonReferenceRequire", "0", "7", "Initial Average Points: '0' is not a whole number from 1 to 2147483647." },
        { "SpeedButtonReferenceRequire", "2.5", "7",
            "Initial Average Points: '2.5' is not a whole number from 1 to 2147483647." },
        { "SpeedButtonCalcRequire", "1", " 8", "Fitting Points: '1' is not a whole number from 3 to 2147483647." },
        { "SpeedButtonCalcRequire", "1e30", " 8", "Fitting Points: '1e30' is not a whole number from 3 to 2147483647." },
        { "SpeedButtonCalcRequire", "6", "6", nullptr },
        { "SpeedButtonTargetChangeRate", "15.04", "15.0", nullptr },
        { "SpeedButtonTargetChangeRate", "abc", "15.0", "Process End Ratio (%): 'abc' is not a number." },
        { "SpeedButtonTargetChangeRate", "1e308", "15.0", "Process End Ratio (%): '1e308' is not a number." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.typed);
        testenv::dialogs().clear();
        testenv::dialogs().answerInput(QLatin1String(c.typed));
        auto* button = static_cast<TSpeedButton*>(userinput::Get(&monitor(), QLatin1String(c.button)));
        ASSERT_TRUE(userinput::Click(button));
        // Captions are rounded and padded for display: 15.04 appears as 15.0, and the untouched
        // fitting points as 8 with a leading space.
        EXPECT_EQ(button->text(), QLatin1String(c.caption));
        EXPECT_EQ(testenv::dialogs().texts(), c.message ? QStringList { QLatin1String(c.message) } : QStringList {});
    }
    EXPECT_EQ(monitor().Model.InitialAveragePoints, 7);
    EXPECT_EQ(monitor().Model.FittingPoints, 6);
    // Only the caption was rounded; the ratio in force keeps its second decimal.
    EXPECT_DOUBLE_EQ(monitor().ProcessEndRatio, 15.04);

    // A percentage outside 0 to 100 is refused, never limited and sent.
    const struct {
        const char* button;
        // The lambdas capture nothing, so they convert to plain function pointers and read KyrCom
        // at the time of the call.
        double (*sent)();
        const char* field;
    } levels[] = {
        { "SpeedButtonBrightVal", [] { return KyrCom->GetBrightness(); }, "Brightness Value" },
        { "SpeedButtonContrastVal", [] { return KyrCom->GetContrast(); }, "Contrast Value" },
    };
    for (const auto& l : levels) {
        for (const char* typed : { "120", "-1", "x" }) {
            SCOPED_TRACE(std::string(l.button) + " " + typed);
            // Read anew for each entry, so the comparison does not depend on what brightness or
            // contrast starts with.
            const double before = l.sent();
            testenv::dialogs().clear();
            testenv::dialogs().answerInput(QLatin1String(typed));
            ASSERT_TRUE(userinput::Click(userinput::Get(&monitor(), QLatin1String(l.button))));
            EXPECT_EQ(testenv::dialogs().texts(),
                QStringList { QStringLiteral("%1: '%2' is not a number from 0 to 100.")
                                  .arg(QLatin1String(l.field), QLatin1String(typed)) });
            EXPECT_EQ(l.sent(), before);
        }
    }
}

TEST_F(ThicknessWindowTest, ATemplateFromAFourTimesWiderFieldIsEnlargedFourTimesForTheSearch)
{
    // The dark square sits off centre in the light bar, so the pattern has no symmetry that would
    // let it match when mirrored.
    paint(QColor(60, 60, 60), [](QPainter& p) {
        p.fillRect(100, 100, 20, 10, QColor(250, 250, 250));
        p.fillRect(105, 103, 4, 4, QColor(0, 0, 0));
    });
    ViewFormSub->FTemplateFrame->setGeometry(90, 90, 40, 30);
    ViewFormSub->FImageInfo->Pitch = 0.4;
    ViewFormSub->FImageInfo->Width = 400.0;
    monitor().StoreTemplate();
    // The field width is pitch times picture width, 0.4 x 400 = 160, and it is stored with the
    // template for later scaling.
    EXPECT_DOUBLE_EQ(monitor().TempImageFOV, 0.4 * 400.0);
    ASSERT_TRUE(QImage(MapWindowsPath(TFormThicknessAnalizer::GetTemplateFileName())).size() == QSize(40, 30));

    // The image of screen 0 now shows a field a quarter as wide.
    TImageInfo* info = sm().GetImageInfo(0);
    ASSERT_NE(info, nullptr);
    // The field is now 0.1 x 400 = 40 at zoom 1, so the 40 x 30 template grows by 160 / 40 = 4 to
    // 160 x 120.
    info->Pitch = 0.1;
    info->Width = 400.0;
    info->ZoomRatio = 1.0;
    // Kept for the comparison at the end, since the search works on the picture of the shared scan
    // control.
    const QImage before = scan->Image();
    monitor().AdjustPosition(0, 2);
    EXPECT_EQ(QImage(MapWindowsPath(TFormThicknessAnalizer::GetModelFileName())).size(), QSize(160, 120));
    // The searched picture is back as it was.
    EXPECT_EQ(scan->Image(), before);
}

} // namespace thicknesswindowtest

namespace thicknesswindowtest
{

TEST_F(ThicknessWindowTest, TheEndFlagShortensTheLastSliceToTheForecastOnTheFinishLineSide)
{
    TKYRProcData& area = addArea(100, 50, 199, 99);
    area.ScanPitchX = 4;
    area.ScanPitchY = 4;
    // The slice starts at (1000, 2000) with 10 points in X and 50 lines in Y; at a pitch of 4 it
    // spans 40 by 200 DAC steps.
    areatime::TStepRect slice;
    slice.X0 = 1000;
    slice.Y0 = 2000;
    slice.NX = 10;
    slice.NY = 50;
    struct Case {
        uint8_t finishLine;
        QPoint start;
    };
    // 0.6 of the slice's 10 points (or 50 lines) of 4 DAC steps lies in what is milled already.
    const Case cases[] = { { 0, QPoint(1024, 2000) }, { 1, QPoint(1000, 2120) }, { 2, QPoint(976, 2000) },
        { 3, QPoint(1000, 1880) } };
    for (const Case& c : cases) {
        area.Param.FinishLine = c.finishLine;
        // Raised again in every round, because thicknessSlice takes the flag down when it uses it.
        monitor().ProcessEnd = true;
        monitor().ForecastSliceCount = 0.4;
        FactoryForm->FThicknessStopArmed = false;
        // A fresh copy, since the call moves the start of the rectangle it is given.
        areatime::TStepRect r = slice;
        EXPECT_TRUE(FactoryForm->thicknessSlice(area, 7, r));
        EXPECT_EQ(QPoint(r.X0, r.Y0), c.start) << int(c.finishLine);
        EXPECT_FALSE(monitor().ProcessEnd);
        EXPECT_TRUE(FactoryForm->FThicknessStopArmed);
        // The slice passed is step 7, and the stop is set for the step after it.
        EXPECT_EQ(FactoryForm->FThicknessStopStep, 8);
    }
}

TEST_F(ThicknessWindowTest, AForecastWithinOneSliceWithoutTheFlagEndsTheAreaAndNoneStartsTheSlice)
{
    TKYRProcData& area = addArea(100, 50, 199, 99);
    struct Case {
        bool flag;
        double forecast;
        bool starts;
    };
    // The three cases are a forecast below one slice without the flag, the starting forecast of
    // 1000, and a flag whose forecast of 3 is still more than one slice.
    for (const Case c : { Case { false, 0.5, false }, Case { false, 1000.0, true }, Case { true, 3.0, true } }) {
        monitor().ProcessEnd = c.flag;
        monitor().ForecastSliceCount = c.forecast;
        // Armed beforehand so that the check shows the call disarms a stop left from an earlier
        // slice.
        FactoryForm->FThicknessStopArmed = true;
        FactoryForm->ScanCount = 12;
        FactoryForm->ScanTarget = 40;
        areatime::TStepRect r;
        r.X0 = 1000;
        EXPECT_EQ(FactoryForm->thicknessSlice(area, 3, r), c.starts) << c.forecast;
        // The start stays put in all three cases; only a raised flag together with a forecast
        // under one slice, as in the test before, moves it.
        EXPECT_EQ(r.X0, 1000);
        EXPECT_FALSE(FactoryForm->FThicknessStopArmed);
        // Ending the area pulls the target of 40 down to the 12 scans already done, which leaves
        // nothing to scan; otherwise the target is untouched.
        EXPECT_EQ(FactoryForm->ScanTarget, c.starts ? 40 : 12);
    }
}

} // namespace thicknesswindowtest
