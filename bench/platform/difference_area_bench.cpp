// The two searches of the Rad & Idu utility and the position check on
// 800 x 800 pictures, each beside the library calls it stands on:
// - the milled area between a reference and a progress picture
//   (FindDifferenceArea: both files read, smoothed, differenced, and the
//   window of the expected size with the largest change found) beside the
//   same reads, blurs and difference with the window sums of a box filter
//   and their maximum;
// - the masked search (a base and a mask file taken as one model, then
//   searched over the whole picture) beside the same reads, the comparison
//   that makes the mask and the masked normalised correlation with its
//   maximum.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPoint>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/axscan/AxScanForm.h"

namespace difference_area_bench
{
namespace
{

constexpr int kSize = 800;
constexpr int kAreaW = 120;
constexpr int kAreaH = 70;
constexpr int kBase = 160;

struct Pictures {
    QTemporaryDir dir;
    QString reference;
    QString progress;
    QString base;
    QString mask;
    QImage scene;
};

cv::Mat Texture(int seed)
{
    cv::Mat m(kSize, kSize, CV_8U);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 60, 200);
    cv::blur(m, m, cv::Size(5, 5));
    return m;
}

QImage ImageOf(const cv::Mat& m)
{
    return QImage(m.data, m.cols, m.rows, static_cast<int>(m.step), QImage::Format_Grayscale8).copy();
}

const Pictures& Files()
{
    static Pictures p = [] {
        Pictures q;
        const cv::Mat before = Texture(5);
        cv::Mat after = before.clone();
        after(cv::Rect(300, 420, kAreaW, kAreaH)).setTo(25); // milled away
        q.reference = q.dir.filePath(QStringLiteral("ReferenceImage.bmp"));
        q.progress = q.dir.filePath(QStringLiteral("ProgressImage.bmp"));
        ImageOf(before).save(q.reference, "BMP");
        ImageOf(after).save(q.progress, "BMP");
        // The position model: a part of the picture, its middle blanked in the mask.
        const cv::Mat base = before(cv::Rect(200, 200, kBase, kBase)).clone();
        cv::Mat masked = base.clone();
        masked(cv::Rect(kBase / 4, kBase / 4, kBase / 2, kBase / 2)).setTo(0);
        q.base = q.dir.filePath(QStringLiteral("BaseImageSDC.bmp"));
        q.mask = q.dir.filePath(QStringLiteral("MaskImageSDC.bmp"));
        ImageOf(base).save(q.base, "BMP");
        ImageOf(masked).save(q.mask, "BMP");
        q.scene = ImageOf(before);
        return q;
    }();
    return p;
}

cv::Mat ReadGrey(const QString& file)
{
    const QImage image = QImage(file).convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(image.height(), image.width(), CV_8U, const_cast<uchar*>(image.constBits()),
        static_cast<size_t>(image.bytesPerLine()))
        .clone();
}

void BM_DifferenceArea_Kyr(benchmark::State& state)
{
    const Pictures& p = Files();
    TAxScanForm scan;
    QPoint corners[4];
    for (auto _ : state) {
        const int found = scan.FindDifferenceArea(p.reference, p.progress, false, kAreaW, kAreaH, 90.0, corners);
        if (found != 1)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(corners);
    }
}

void BM_DifferenceArea_Lib(benchmark::State& state)
{
    const Pictures& p = Files();
    for (auto _ : state) {
        cv::Mat a, b, diff, sums;
        cv::GaussianBlur(ReadGrey(p.reference), a, cv::Size(0, 0), 2.0);
        cv::GaussianBlur(ReadGrey(p.progress), b, cv::Size(0, 0), 2.0);
        cv::absdiff(a, b, diff);
        cv::boxFilter(diff, sums, CV_32F, cv::Size(kAreaW, kAreaH), cv::Point(0, 0), false, cv::BORDER_CONSTANT);
        double best = 0.0;
        cv::Point at;
        cv::minMaxLoc(sums(cv::Rect(0, 0, kSize - kAreaW + 1, kSize - kAreaH + 1)), nullptr, &best, nullptr, &at);
        benchmark::DoNotOptimize(at);
    }
}

void BM_MaskedSearch_Kyr(benchmark::State& state)
{
    const Pictures& p = Files();
    TAxScanForm scan;
    scan.SetImage(p.scene);
    for (auto _ : state) {
        if (!scan.LoadSearchModel(1, p.base, p.mask))
            state.SkipWithError("no model");
        double x = 0.0;
        double y = 0.0;
        if (scan.SearchModel(0, 0, kSize, kSize, 1, x, y) != 1)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(x);
    }
}

void BM_MaskedSearch_Lib(benchmark::State& state)
{
    const Pictures& p = Files();
    const QImage scene = p.scene;
    const cv::Mat image(scene.height(), scene.width(), CV_8U, const_cast<uchar*>(scene.constBits()),
        static_cast<size_t>(scene.bytesPerLine()));
    for (auto _ : state) {
        const cv::Mat base = ReadGrey(p.base);
        cv::Mat keep, res;
        cv::compare(base, ReadGrey(p.mask), keep, cv::CMP_EQ);
        cv::matchTemplate(image, base, res, cv::TM_CCOEFF_NORMED, keep);
        double best = 0.0;
        cv::Point at;
        cv::minMaxLoc(res, nullptr, &best, nullptr, &at);
        benchmark::DoNotOptimize(at);
    }
}

} // namespace

KYR_BENCHMARK(BM_DifferenceArea_Kyr)->Unit(benchmark::kMillisecond);
KYR_BENCHMARK(BM_DifferenceArea_Lib)->Unit(benchmark::kMillisecond);
KYR_BENCHMARK(BM_MaskedSearch_Kyr)->Unit(benchmark::kMillisecond);
KYR_BENCHMARK(BM_MaskedSearch_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace difference_area_bench
