#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QtEndian>
#include <QMouseEvent>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>

#include <opencv2/core.hpp>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "process_view/run/BitmapSteps.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/run/AreaScanTime.h"
#include "processing/FormBvect.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/controls/RZNEdit.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProgramPropertyDlg.h"
#include "processing/SkeletonProcManagerForm.h"
#include "processing/VectorScanTime.h"
#include "screens/ScreenCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "process_view/tests/FactoryViewFixture.h"

namespace processingtoolstest
{

// Counts the sleeps and message rounds asked of the clock it stands in front of.
class CountingClock : public Clock
{
public:
    explicit CountingClock(Clock& inner)
        : inner_(inner)
    {
    }
    int64_t tickCount() override { return inner_.tickCount(); }
    QDateTime now() override { return inner_.now(); }
    void sleep(int64_t ms) override
    {
        ++sleeps;
        inner_.sleep(ms);
    }
    void processMessages() override
    {
        ++rounds;
        inner_.processMessages();
    }
    void waitWithMessages(int64_t ms) override
    {
        ++rounds;
        inner_.waitWithMessages(ms);
    }
    int sleeps = 0;
    int rounds = 0;

private:
    Clock& inner_;
};

class ProcessingToolsTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        CreateForm(FormSkeletonProcManager);
        CreateForm(Bmp2Vec);
    }
    static TKYRProcData& area(int i) { return *view().ProcArea->KYRProc()->GetItem(i); }
    // A rectangle of control pixels, selected or not.
    static TKYRProcData& addArea(int left, int top, int right, int bottom, bool selected = true)
    {
        TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
        a.Left = left;
        a.Top = top;
        a.Right = right;
        a.Bottom = bottom;
        // The record says the same in micrometres from the image centre.
        const double pitch = view().ProcArea->ImageScale();
        a.Param.Left = (left - view().ProcArea->width() / 2) * pitch;
        a.Param.Top = (view().ProcArea->height() / 2 - top) * pitch;
        a.Param.Width = (right - left + 1) * pitch;
        a.Param.Height = (bottom - top + 1) * pitch;
        a.Param.Enable = true;
        a.SetSelect(selected);
        a.Param.Dwell = 1.0;
        return a;
    }
    static TFormSkeletonProcManager& generator() { return *FormSkeletonProcManager; }
    // A 32 x 32 bitmap area at (100, 100) whose picture is all of one grey
    // (black: every pixel is pattern; white: none is); its record.
    static TProcParam bitmapArea(uint8_t grey)
    {
        addArea(100, 100, 131, 131);
        QImage picture(32, 32, QImage::Format_Grayscale8);
        picture.fill(grey);
        const QString file = QDir(testenv::root()).filePath(QStringLiteral("picture%1.bmp").arg(grey));
        EXPECT_TRUE(picture.save(file, "BMP"));
        TProcParam p = area(0).Param;
        p.Style = procstyle::Bitmap;
        p.BitmapFile = file;
        return p;
    }
};

// A grey bitmap of the given size whose first `count` pixels (row by row) are
// `value` and the rest `rest`.
cv::Mat levels(int w, int h, int count, uint8_t value, uint8_t rest)
{
    cv::Mat m(h, w, CV_8UC1, cv::Scalar(rest));
    for (int i = 0; i < count; ++i)
        m.at<uint8_t>(i / w, i % w) = value;
    return m;
}

// One stroke of vector scan data: `points` points at dwellNs, starting with
// a blanking move that takes the default waits when `blanking`.
QByteArray vectorStroke(uint32_t points, uint32_t dwellNs, bool blanking)
{
    QByteArray one(16 + 4 * static_cast<int>(points), '\0');
    auto* p = reinterpret_cast<uint8_t*>(one.data());
    const uint16_t words[] = { 0x4949, static_cast<uint16_t>(points >> 16), static_cast<uint16_t>(points & 0xFFFF),
        static_cast<uint16_t>(dwellNs >> 16), static_cast<uint16_t>(dwellNs & 0xFFFF), uint16_t(blanking ? 1 : 0), 0,
        0 };
    for (int i = 0; i < 8; ++i)
        qToLittleEndian<uint16_t>(words[i], p + 2 * i);
    return one;
}

} // namespace processingtoolstest

using processingtoolstest::CountingClock;
using processingtoolstest::levels;
using processingtoolstest::vectorStroke;
using processingtoolstest::ProcessingToolsTest;

TEST_F(ProcessingToolsTest, AutomaticBinarisationFindsItsThresholdOrTakesTheManualOne)
{
    struct Case {
        const char* name;
        cv::Mat image;
        bool automatic;
        int manual;
        bool reverse;
        int shownThreshold; // the generator's threshold afterwards
        uint8_t firstPixel; // pixel 0 afterwards
        uint8_t lastPixel; // the last pixel afterwards
    };
    const Case cases[] = {
        // No pixel below the mean of a uniform image: nothing is processed.
        { "uniform 100", levels(100, 100, 0, 0, 100), true, 0, false, 100, 0, 0 },
        { "uniform 100, reversed", levels(100, 100, 0, 0, 100), true, 0, true, 100, 255, 255 },
        { "uniform 0", levels(100, 100, 0, 0, 0), true, 0, false, 0, 0, 0 },
        { "uniform 255", levels(100, 100, 0, 0, 255), true, 0, false, 255, 0, 0 },
        // Two flat peaks: the mean lies in the valley between them.
        { "peaks 50 and 200", levels(100, 100, 5000, 50, 200), true, 0, false, 125, 255, 0 },
        // The mean on the rising side of a peak walks down off it.
        { "walks down", levels(100, 100, 1000, 10, 110), true, 0, false, 98, 255, 0 },
        // The mean on the falling side of a peak walks up off it.
        { "walks up", levels(100, 100, 1000, 109, 99), true, 0, false, 102, 0, 255 },
        { "manual", levels(100, 100, 5000, 50, 200), false, 150, false, 150, 255, 0 },
        { "manual, reversed", levels(100, 100, 5000, 50, 200), false, 150, true, 150, 0, 255 },
        { "manual below both", levels(100, 100, 5000, 50, 200), false, 40, false, 40, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        generator().SetAutoThreshold(c.automatic);
        generator().SetThresholdValue(c.manual);
        generator().ReversePattern = c.reverse;
        cv::Mat bitmap = c.image.clone();
        view().AutoBinarize(bitmap);
        EXPECT_EQ(generator().ThresholdValue, c.shownThreshold);
        EXPECT_EQ(bitmap.at<uint8_t>(0, 0), c.firstPixel);
        EXPECT_EQ(bitmap.at<uint8_t>(99, 99), c.lastPixel);
        EXPECT_EQ(cv::countNonZero((bitmap != 0) & (bitmap != 255)), 0) << "two values only";
    }
}

TEST_F(ProcessingToolsTest, TheHistogramMarksTheGreyLevelsTheBinarisationMills)
{
    const auto* series = qobject_cast<QBarSeries*>(generator().ChartBrightness->chart()->series().first());
    ASSERT_NE(series, nullptr);
    const QBarSet* bars = series->barSets().first();
    generator().SetAutoThreshold(false);
    generator().SetThresholdValue(150);
    for (const bool reverse : { false, true }) {
        generator().ReversePattern = reverse;
        cv::Mat bitmap = levels(100, 100, 5000, 50, 200);
        view().AutoBinarize(bitmap);
        // The peak at 50 becomes pattern (255) unless reversed; its bar says so.
        EXPECT_EQ(bitmap.at<uint8_t>(0, 0) == 255, bars->isBarSelected(50)) << reverse;
        EXPECT_EQ(bitmap.at<uint8_t>(99, 99) == 255, bars->isBarSelected(200)) << reverse;
        EXPECT_NE(bars->isBarSelected(149), bars->isBarSelected(150)) << reverse;
    }
}

TEST_F(ProcessingToolsTest, TheThresholdWalkStaysWithinTheGreyScale)
{
    // Steep slopes at both ends push the walk towards and past the edges.
    for (const int at : { 0, 1, 2, 5, 250, 253, 254, 255 }) {
        for (const int other : { 0, 12, 243, 255 }) {
            bitmapsteps::Histogram h {};
            h[static_cast<size_t>(at)] = 9000;
            h[static_cast<size_t>(other)] += 1000;
            const int t = bitmapsteps::AutoThreshold(h, 10000);
            EXPECT_GE(t, 0) << at << " " << other;
            EXPECT_LE(t, 255) << at << " " << other;
        }
    }
    EXPECT_EQ(bitmapsteps::AutoThreshold(bitmapsteps::Histogram {}, 0), 0);
}

TEST_F(ProcessingToolsTest, FringeClippingReplicatesTheBorderOnlyWhenItFits)
{
    struct Case {
        int w, h, f;
        bool changes;
    };
    for (const Case& c : { Case { 30, 30, 15, false }, Case { 30, 30, 0, false }, Case { 30, 12, 6, false },
             Case { 30, 30, 14, true }, Case { 7, 5, 2, true } }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " f " << c.f);
        cv::Mat m(c.h, c.w, CV_8UC1);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                m.at<uint8_t>(y, x) = static_cast<uint8_t>(10 * y + x);
        const cv::Mat before = m.clone();
        EXPECT_EQ(bitmapsteps::ClipFringe(m, c.f), c.changes);
        if (!c.changes) {
            EXPECT_EQ(cv::countNonZero(m != before), 0);
            continue;
        }
        // Every pixel takes the value of the nearest pixel of the inner part.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int sy = std::clamp(y, c.f, c.h - c.f - 1);
                const int sx = std::clamp(x, c.f, c.w - c.f - 1);
                ASSERT_EQ(m.at<uint8_t>(y, x), before.at<uint8_t>(sy, sx)) << x << "," << y;
            }
    }
}

TEST_F(ProcessingToolsTest, TheMaskFillsOnlyARectangleInsideTheBitmapAndTheOutsideIsMarked)
{
    struct Case {
        QRect mask;
        int filled;
    };
    for (const Case& c : { Case { QRect(2, 3, 4, 2), 8 }, Case { QRect(0, 0, 10, 8), 80 }, Case { QRect(0, 0, 0, 3), 0 },
             Case { QRect(7, 0, 4, 2), 0 }, Case { QRect(0, 7, 2, 2), 0 }, Case { QRect(-1, 0, 3, 3), 0 },
             Case { QRect(10, 0, 1, 1), 0 } }) {
        cv::Mat m = cv::Mat::zeros(8, 10, CV_8UC1);
        bitmapsteps::ApplyMask(m, c.mask);
        EXPECT_EQ(cv::countNonZero(m), c.filled) << c.mask.x() << "," << c.mask.y();
    }

    // Inside the rectangle's rows its pixels are cleared; zero pixels
    // elsewhere become 2, others keep their value.
    cv::Mat m = levels(6, 4, 12, 0, 200); // rows 0 and 1 are zero, rows 2 and 3 200
    TFactoryForm::MarkOutsideRect(m, 1, 1, 3, 2);
    const uint8_t expected[4][6] = {
        { 2, 2, 2, 2, 2, 2 },
        { 2, 0, 0, 0, 2, 2 },
        { 200, 0, 0, 0, 200, 200 },
        { 200, 200, 200, 200, 200, 200 },
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(m.at<uint8_t>(y, x), expected[y][x]) << x << "," << y;
    EXPECT_DOUBLE_EQ(TFactoryForm::ZeroPixelPercent(m), 25.0);
    EXPECT_DOUBLE_EQ(TFactoryForm::ZeroPixelPercent(cv::Mat()), 0.0);
}

TEST_F(ProcessingToolsTest, TheSliceDriftRectanglesComeFromTheirSettingsFileWrittenWithDefaults)
{
    const QString file
        = QDir(MapWindowsPath(KyrSysInfo->GetDataPath())).filePath(QStringLiteral("SDC_Parameter.ini"));
    QFile::remove(file);
    EXPECT_DOUBLE_EQ(view().GetSDCTemplateSizeRatio(), 0.8);
    EXPECT_DOUBLE_EQ(view().GetSDCMaskSizeRatio(), 1.5);
    ASSERT_TRUE(QFile::exists(file));
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("SDC_PARAMETER"), QStringLiteral("SDC_TEMPLATE_SIZE_RATIO"), QString()),
        QStringLiteral("0.8"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SDC_PARAMETER"), QStringLiteral("SDC_MASK_SIZE_RATIO"), QString()),
        QStringLiteral("1.5"));

    // 800 x 800 at 0.8: the middle 640 from 80; a 30 x 20 area around a
    // 20 x 20 mark at (300, 200): 30 x 20 enlarged 1.5 times about its
    // centre, its left 207.5 rounding to the even 208.
    struct Case {
        QSize image;
        QSize area;
        QRect mark;
        double t, r;
        QRect templ, mask;
    };
    for (const Case& c : {
             Case { QSize(800, 800), QSize(30, 20), QRect(300, 200, 20, 20), 0.8, 1.5, QRect(80, 80, 640, 640),
                 QRect(208, 115, 45, 30) },
             // An area smaller than the mark leaves the mark's box; ratio 1.
             Case { QSize(1000, 500), QSize(10, 10), QRect(100, 50, 40, 30), 0.5, 1.0, QRect(250, 125, 500, 250),
                 QRect(100 - 250, 50 - 125, 40, 30) },
         }) {
        EXPECT_EQ(bitmapsteps::SdcTemplateRect(c.image, c.t), c.templ);
        EXPECT_EQ(bitmapsteps::SdcMaskRect(c.image, c.area, c.mark, c.t, c.r), c.mask);
    }
    // The view reads its ratios from the file once kept.
    ini.WriteFloat(QStringLiteral("SDC_PARAMETER"), QStringLiteral("SDC_TEMPLATE_SIZE_RATIO"), 0.5);
    int32_t l = 0, t = 0, w = 0, h = 0;
    view().GetSDCTemplateRect(l, t, w, h);
    const QSize image = view().ProcArea->size();
    EXPECT_EQ(QRect(l, t, w, h), bitmapsteps::SdcTemplateRect(image, 0.5));
}

TEST_F(ProcessingToolsTest, TheWaitSleepsInTenthsWithoutMessagesAndTheStepClockCrossesMidnight)
{
    CountingClock counting(testenv::clock());
    InstallClock(&counting);
    struct Case {
        double seconds;
        int sleeps;
    };
    for (const Case& c : { Case { 0.04, 0 }, Case { 0.25, 2 }, Case { 1.0, 10 }, Case { -1.0, 0 } }) {
        counting.sleeps = counting.rounds = 0;
        view().WaitSeconds(c.seconds);
        EXPECT_EQ(counting.sleeps, c.sleeps) << c.seconds;
        EXPECT_EQ(counting.rounds, 0) << c.seconds;
    }
    InstallClock(&testenv::clock());

    testenv::clock().setNow(QDateTime(QDate(2026, 1, 5), QTime(23, 59, 59, 500)));
    view().StartStepClock();
    testenv::clock().advance(1200);
    EXPECT_EQ(view().StepClockElapsed(), 1200);
}

TEST_F(ProcessingToolsTest, TheAreaCaptureNeedsAnAreaAndTakesItsSize)
{
    cv::Mat bitmap;
    EXPECT_FALSE(view().CaptureAreaImage(bitmap));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Process data is not exist." });
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(QPoint(testenv::dialogs().requests[0].x, testenv::dialogs().requests[0].y), QPoint(400, 400));
}

TEST_F(ProcessingToolsTest, VectorPatternNamesHaveAtLeastThreeDigits)
{
    EXPECT_EQ(TFactoryForm::RectToVecName(7), QStringLiteral("RectToVec007"));
    EXPECT_EQ(TFactoryForm::RectToVecName(1234), QStringLiteral("RectToVec1234"));
    EXPECT_EQ(TFactoryForm::RectToVecName(0), QStringLiteral("RectToVec000"));
}

TEST_F(ProcessingToolsTest, TrimMergesTheSelectedAreasLedByTheLastOne)
{
    addArea(10, 10, 20, 20, false);
    addArea(30, 10, 40, 20);
    view().SPB_TRIM->Click();
    EXPECT_EQ(area(0).Param.PvecMarge, procmarge::None);
    EXPECT_EQ(area(1).Param.PvecMarge, procmarge::Solo);
    EXPECT_NE(area(1).Param.PvecMargeId, 0);

    view().ProcArea->KYRProc()->Clear();
    addArea(10, 10, 20, 20);
    addArea(30, 10, 40, 20, false);
    addArea(50, 10, 60, 20);
    addArea(70, 10, 80, 20).Param.FrameTimeCtrl = true;
    view().SPB_TRIM->Click();
    const uint8_t roles[] = { procmarge::Sub, procmarge::None, procmarge::Sub, procmarge::Main };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(area(i).Param.PvecMarge, roles[i]) << i;
    const int32_t id = area(3).Param.PvecMargeId;
    EXPECT_NE(id, 0);
    EXPECT_EQ(area(0).Param.PvecMargeId, id);
    EXPECT_EQ(area(2).Param.PvecMargeId, id);
    EXPECT_FALSE(area(3).Param.FrameTimeCtrl);
}

TEST_F(ProcessingToolsTest, AMergedGroupBecomesOneVectorPatternAndItsFrameTimeAtLeastOne)
{
    TKYRProcData& member = addArea(100, 100, 119, 109);
    TKYRProcData& head = addArea(140, 100, 159, 119);
    view().SPB_TRIM->Click();
    head.Param.MinFrameTime = 0.5;
    head.SetTotalCount(3);
    ASSERT_TRUE(view().PrepareRectToVector(1)) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(head.Param.MinFrameTime, 1.0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_EQ(view().ScanTarget, 3);
    // The group's picture, white on black in the common data location: both
    // rectangles in their box.
    const QImage picture(QDir(MapWindowsPath(KyrSysInfo->GetHomePath())).filePath(QStringLiteral("RectToVec002.bmp")));
    ASSERT_FALSE(picture.isNull());
    const QRect m(QPoint(member.Left, member.Top), QPoint(member.Right, member.Bottom));
    const QRect h(QPoint(head.Left, head.Top), QPoint(head.Right, head.Bottom));
    const QRect box = m | h;
    EXPECT_EQ(picture.size(), box.size());
    const auto grey = [&](QPoint at) { return qGray(picture.pixel(at - box.topLeft())); };
    EXPECT_EQ(grey(m.center()), 255);
    EXPECT_EQ(grey(h.center()), 255);
    EXPECT_EQ(grey(QPoint(m.center().x(), m.bottom() + 2)), 0) << "below the member";
    EXPECT_EQ(grey(QPoint((m.right() + h.left()) / 2, m.center().y())), 0) << "between them";
    EXPECT_TRUE(QFile::exists(QDir(MapWindowsPath(KyrSysInfo->GetHomePath())).filePath(QStringLiteral("RectToVec002.vec"))));
}

TEST_F(ProcessingToolsTest, ABitmapConverterGivingNoPatternLeavesTheAreaWithTheMessage)
{
    // A bitmap area in convert mode whose picture is all white: it has no
    // pattern pixel, and the converter finds nothing to scan.
    TProcParam p = bitmapArea(255);
    TKYRProcData& a = area(0);
    p.Dose = 1.0;
    view().ProcArea->SetProcParam(0, p);
    ASSERT_EQ(a.AreaStyle, procstyle::Bitmap);
    a.EstimatedTime = 1e6;
    Bmp2Vec->RGrasterVector->setItemIndex(Bmp2Vec->FBmpItemIndex);
    testenv::dialogs().clear();
    int32_t repeat = 0;
    EXPECT_FALSE(view().PrepareBitmapArea(0, repeat));
    ASSERT_FALSE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(testenv::dialogs().texts().last(), QStringLiteral("Fail to convert Bitmap to Vector !!"));
    EXPECT_FALSE(a.PatternReady());
}

// After a restart the conversion window has its defaults until the view is
// shown: showing the view reads the saved settings, so a bitmap area saved
// for vector scanning is converted and the vector waits are the saved ones.
TEST_F(ProcessingToolsTest, ShowingTheViewReadsTheSavedConversionSettings)
{
    const QString home = MapWindowsPath(KyrSysInfo->GetHomePath());
    {
        IniFile ini(QDir(home).filePath(QStringLiteral("DataBmp2Vec.ini")));
        ASSERT_TRUE(ini.WriteString(QStringLiteral("Bvect"), QStringLiteral("RasterVector"), QStringLiteral("1")));
        ASSERT_TRUE(ini.WriteString(QStringLiteral("Bvect"), QStringLiteral("B_WAIT"), QStringLiteral("33")));
    }
    ASSERT_EQ(Bmp2Vec->RGrasterVector->ItemIndex(), 0);
    view().show();
    EXPECT_EQ(Bmp2Vec->RGrasterVector->ItemIndex(), 1);
    EXPECT_EQ(Bmp2Vec->IeVecBwait->Value(), 33);
    EXPECT_EQ(view().RdGroup_RectBitmap->Items().value(view().FBmpItemIndex), QStringLiteral("BMP Vector"));

    TProcParam p = bitmapArea(0);
    p.Dose = 1.0;
    view().ProcArea->SetProcParam(0, p);
    area(0).EstimatedTime = 1e6;
    QFile::remove(QDir(home).filePath(QStringLiteral("BinBitmapTmp.vec")));
    int32_t repeat = 0;
    EXPECT_TRUE(view().PrepareBitmapArea(0, repeat)) << testenv::dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(QFile::exists(QDir(home).filePath(QStringLiteral("BinBitmapTmp.vec")))) << "scanned as vectors";
}

TEST_F(ProcessingToolsTest, AnInterruptedArrayResumesInTheCopyItStoppedIn)
{
    TProcParam p = bitmapArea(0);
    TKYRProcData& a = area(0);
    p.ArrayProcFlag = true;
    p.ArrayNumX = 3;
    p.ArrayNumY = 1;
    view().ProcArea->SetProcParam(0, p);
    struct Case {
        int total, done, repeat;
    };
    // An area without a count stands at its last copy.
    for (const Case& c : { Case { 12, 0, 1 }, Case { 12, 5, 2 }, Case { 12, 11, 3 }, Case { 0, 0, 3 } }) {
        a.SetTotalCount(c.total);
        a.SetDoneCount(c.done);
        int32_t repeat = 0;
        EXPECT_TRUE(view().PrepareBitmapArea(0, repeat));
        EXPECT_EQ(repeat, c.repeat) << c.done << "/" << c.total;
        if (c.total > 0) {
            EXPECT_EQ(view().StepTarget, 4 * c.repeat) << "the copy's scans end there";
        }
    }
    // Without an array the area is one scan of its whole count.
    p.ArrayProcFlag = false;
    view().ProcArea->SetProcParam(0, p);
    a.SetTotalCount(12);
    int32_t repeat = 0;
    EXPECT_TRUE(view().PrepareBitmapArea(0, repeat));
    EXPECT_EQ(repeat, 1);
    EXPECT_EQ(view().StepTarget, 12);
}

TEST_F(ProcessingToolsTest, TheConverterAndGeneratorAreReachedFromTheViewsMenuAndStartPanel)
{
    Bmp2Vec->hide();
    view().SetBMPToVector->trigger();
    EXPECT_TRUE(Bmp2Vec->isVisible());
    EXPECT_EQ(Bmp2Vec->SettingsFolder.left(KyrSysInfo->GetHomePath().size()), KyrSysInfo->GetHomePath());
    generator().hide();
    view().MenuSkeletonProcManager->trigger();
    EXPECT_TRUE(generator().isVisible());
    generator().hide();
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(view().Panel_StartBase, &twice);
    EXPECT_TRUE(generator().isVisible());
}

TEST_F(ProcessingToolsTest, RebuildingTheGroupsKeepsWhatTheLockedAreasHaveDone)
{
    TKYRProcData& locked = addArea(10, 10, 20, 20);
    locked.SetLocked(true);
    locked.SetStatus(procstatus::Finished);
    locked.SetProgressRatio(0.75);
    TKYRProcData& first = addArea(30, 10, 40, 20, false);
    TKYRProcData& second = addArea(50, 10, 60, 20, false);
    first.GroupId = second.GroupId = 4;
    view().ProcArea->CurrentIndex = 2;
    view().RebuildAreaGroups();
    EXPECT_EQ(locked.Status(), procstatus::Finished);
    EXPECT_DOUBLE_EQ(locked.ProgressRatio(), 0.75);
    EXPECT_TRUE(first.Select()) << "the head of its group";
    EXPECT_FALSE(second.Select());
    EXPECT_EQ(view().ProcArea->CurrentIndex, -1);
}

TEST_F(ProcessingToolsTest, TheProgramWindowsRebuildTheGroupsAndTheProgramTakesItsPlaceOnTheAreas)
{
    CreateForm(KYRPropertyDlg_ProgProperty);
    TKYRProcData& first = addArea(30, 10, 40, 20, false);
    TKYRProcData& second = addArea(50, 10, 60, 20, true);
    first.GroupId = second.GroupId = 9;
    view().ProcArea->CurrentIndex = 1;
    // The program laid out on the area control, its window since moved.
    view().FProgramFile->ProgType = progtype::Cross;
    view().FProgramData->ProgType = progtype::Cross;
    view().ProcArea->ProgramLayout = true;
    view().ProcArea->ProgramPosX = 1.5;
    view().ProcArea->ProgramPosY = -2.0;
    view().ProcArea->ProgramSize = 7.0;
    KYRPropertyDlg_ProgProperty->Show();
    ASSERT_TRUE(KYRPropertyDlg_ProgProperty->isVisible());
    view().ProcArea->ProgramPosX = 2.5;

    // What the program windows call once they changed the view's areas.
    ProcessViewRebuildAreaGroups();
    EXPECT_TRUE(first.Select());
    EXPECT_FALSE(second.Select());
    EXPECT_EQ(view().ProcArea->CurrentIndex, -1);
    EXPECT_DOUBLE_EQ(view().FProgramData->XPos, 2.5);
    EXPECT_DOUBLE_EQ(view().FProgramData->YPos, -2.0);
    EXPECT_DOUBLE_EQ(view().FProgramData->Size, 7.0);
    EXPECT_DOUBLE_EQ(KYRPropertyDlg_ProgProperty->NumEdit_XPosCross->DoubleValue(), 2.5) << "the open window shows it";

    // Without a laid-out program the program keeps its own place.
    view().ProcArea->ProgramLayout = false;
    view().ProcArea->ProgramPosX = 4.0;
    view().RebuildAreaGroups();
    EXPECT_DOUBLE_EQ(view().FProgramData->XPos, 2.5);
}

// A vector area is timed with the bitmap-to-vector converter's blank, settle
// and frame waits: 1,000 points at 1 us with a frame wait of 1 take
// (1003 + 2 + 54 + 80,000 + 8) clocks of 12.5 ns a pass, 1,013.3375 us.
TEST_F(ProcessingToolsTest, AVectorAreaIsTimedWithTheConvertersWaits)
{
    constexpr double kClockUs = 0.0125;
    struct Case {
        const char* what;
        bool blanking;
        int blank, settle, frame;
        double passClocks;
    };
    const Case cases[] = {
        { "the frame wait of 1", false, 20, 5, 1, 1003 + 2 + 54 + 80000 + 8 },
        { "no frame wait", false, 20, 5, 0, 2 + 54 + 80000 + 8 },
        { "a blanking move takes the blank and settle waits", true, 2, 5, 1,
            1003 + 2 + 54 + 80000 + 2 * 103 + 5 + 5 + 8 },
    };
    for (const Case& c : cases) {
        const QString file = testenv::writeFile(QStringLiteral("Bitmap/pattern.vec"), vectorStroke(1000, 1000, c.blanking));
        TKYRProcData& a = addArea(100, 100, 131, 131);
        a.AreaStyle = procstyle::Vector;
        a.Param.Style = procstyle::Vector;
        a.Param.BitmapFile = file;
        a.SetTotalCount(3);
        Bmp2Vec->IeVecBwait->setValue(c.blank);
        Bmp2Vec->IeVecSwait->setValue(c.settle);
        Bmp2Vec->IeVecFwait->setValue(c.frame);
        const double passUs = c.passClocks * kClockUs;
        EXPECT_NEAR(areatime::ScanTime(a, 3, true, TAreaTimeInputs {}), 3 * passUs, 1e-9) << c.what;
        EXPECT_NEAR(a.VectorFrameTime, passUs, 1e-9) << c.what;
    }
}

// A bitmap area scanned as vectors hands its converted pattern to the scan
// control with the converter's waits, and its frame count is its time over
// the pass those waits give.
TEST_F(ProcessingToolsTest, AConvertedBitmapGoesToTheScanControlWithTheConvertersWaits)
{
    TProcParam p = bitmapArea(0);
    p.Dose = 1.0;
    view().ProcArea->SetProcParam(0, p);
    TKYRProcData& a = area(0);
    Bmp2Vec->RGrasterVector->setItemIndex(Bmp2Vec->FBmpItemIndex);
    Bmp2Vec->IeVecBwait->setValue(33);
    Bmp2Vec->IeVecSwait->setValue(7);
    Bmp2Vec->IeVecFwait->setValue(40);
    // The real frame grabber; the view's screens show one scan control.
    const uint8_t grabber = debugsettings::Live().genesis;
    setGenesis(0);
    TAxScanForm control;
    ScreenManager->Screen1->ScanCtrl = &control;
    ScreenManager->Screen0->ScanCtrl = &control;
    TAxScanForm* scan = ScreenManager->GetScanControlOfForm(&view());
    a.EstimatedTime = 5e6;
    int32_t repeat = 0;
    const bool prepared = view().PrepareBitmapArea(0, repeat);
    ScreenManager->Screen1->ScanCtrl = nullptr;
    ScreenManager->Screen0->ScanCtrl = nullptr;
    setGenesis(grabber);
    ASSERT_EQ(scan, &control);
    ASSERT_TRUE(prepared) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_EQ(control.VecScanB_wait, 33);
    EXPECT_EQ(control.VecScanS_wait, 7);
    EXPECT_EQ(control.VecScanF_wait, 40);

    QFile vector(QDir(MapWindowsPath(KyrSysInfo->GetHomePath())).filePath(QStringLiteral("BinBitmapTmp.vec")));
    ASSERT_TRUE(vector.open(QIODevice::ReadOnly));
    double firstDwell = 0.0;
    const double passUs = CalcVectorScanTime(vector, 33, 40, 7, firstDwell) * 1000.0;
    ASSERT_GT(passUs, 0.0);
    EXPECT_NEAR(a.VectorTotalTime, passUs, 1e-9);
    EXPECT_EQ(a.TotalCount(), static_cast<int32_t>(std::trunc(5e6 / passUs + 0.5)));
}

// The generator's noise reduction and outline expansion hand the bitmap to
// the image filters as the files "NoiseReductionProcess" and
// "ExpandOutLineProcess" of the common data location and take it back.
TEST_F(ProcessingToolsTest, NoiseReductionAndOutlineExpansionWorkThroughTheirFiles)
{
    const QDir home(MapWindowsPath(KyrSysInfo->GetHomePath()));
    cv::Mat speck(20, 20, CV_8UC1, cv::Scalar(0));
    speck.at<uint8_t>(10, 10) = 255;
    view().ReduceNoise(speck);
    EXPECT_EQ(cv::countNonZero(speck), 0) << "a lone bright pixel is opened away";
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("NoiseReductionProcess"))));

    cv::Mat square(20, 20, CV_8UC1, cv::Scalar(0));
    square(cv::Rect(5, 5, 10, 10)).setTo(255);
    view().ExpandOutline(square);
    EXPECT_EQ(cv::countNonZero(square), 8 * 8) << "the black outline grows one pixel into the pattern";
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("ExpandOutLineProcess"))));
}
