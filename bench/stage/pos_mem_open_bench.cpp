// The position memory window opened on a list of 100, 1,000 and 10,000
// remembered positions (a stage's memory after years of use), every tenth
// with its thumbnail file, the others drawn with the placeholder: the table
// read, the tiles laid out and the window (made untimed, as the program
// makes it once at its start) shown with the tiles in view. Its
// pair: the same table read with plain file calls into a list of records and
// a plain window of the same controls (five buttons, a group of two choices)
// over a scroll area of as many tiles as are in view, each a label with its
// thumbnail loaded (or the placeholder) and a line edit of its comment.
// Target: 10,000 entries on screen within 1 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtEndian>

#include "bench/harness/BenchPrograms.h"
#include "bench/harness/WidgetBench.h"
#include "platform/base/Clock.h"
#include "stage/PmemPanel.h"
#include "stage/PosMemTable.h"
#include "stage/posmem.h"

namespace pos_mem_open_bench
{
namespace
{
constexpr int kSide = 200;

void sizes(benchmark::internal::Benchmark* b) { b->Arg(100)->Arg(1000)->Arg(10000); }

int positionCount(const benchmark::State& state)
{
    return kyrbench::SmokeRun() ? 50 : static_cast<int>(state.range(0));
}

// A folder with a table of `count` positions; every tenth has its thumbnail.
struct Memory {
    QTemporaryDir dir;
    QString folder;
    explicit Memory(int count)
    {
        folder = dir.path() + QLatin1Char('/');
        std::vector<TPosMemRecord> records;
        QImage picture(kSide, kSide, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("p%1.bmp").arg(i);
            records.emplace_back(name, QStringLiteral("2026/12/%1").arg(i % 28 + 1), i, -i, 100, 0, 0);
            if (i % 10 == 0)
                (void)picture.save(folder + name, "BMP");
        }
        QFile f(folder + QStringLiteral("posmem.tab"));
        if (f.open(QIODevice::WriteOnly))
            f.write(posmemtable::Encode(records));
    }
};

std::map<int, std::unique_ptr<Memory>> g_memory;
Memory& memory(const benchmark::State& state)
{
    auto& m = g_memory[positionCount(state)];
    if (!m)
        m = std::make_unique<Memory>(positionCount(state));
    return *m;
}
} // namespace

static void BM_PosMemOpen_Kyr(benchmark::State& state)
{
    const QString folder = memory(state).folder;
    size_t entries = 0;
    for (auto _ : state) {
        // The window is made once at the start of the program; opening it
        // is what is timed.
        state.PauseTiming();
        auto form = std::make_unique<TPmForm>();
        form->resize(650, 500);
        QApplication::processEvents();
        state.ResumeTiming();
        // Shown, the window opens its list of the root's data; then the
        // list of the case.
        form->show();
        form->LoadFolder(folder);
        QApplication::processEvents();
        entries = form->Entries.size();
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (entries != static_cast<size_t>(positionCount(state)))
        state.SkipWithError("not every position was read");
}
KYR_BENCHMARK(BM_PosMemOpen_Kyr)->Apply(sizes)->Unit(benchmark::kMillisecond);

static void BM_PosMemOpen_Lib(benchmark::State& state)
{
    const QString folder = memory(state).folder;
    QImage placeholder(kSide, kSide, QImage::Format_RGB32);
    placeholder.fill(Qt::lightGray);
    size_t entries = 0;
    for (auto _ : state) {
        struct Plain {
            QByteArray name, comment;
            qint32 x, y, z, t, r;
        };
        std::vector<Plain> records;
        QFile f(folder + QStringLiteral("posmem.tab"));
        (void)f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const int count = qFromLittleEndian<qint32>(bytes.constData());
        records.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char* r = bytes.constData() + 4 + 536 * i;
            records.push_back({ QByteArray(r, static_cast<int>(strnlen(r, 257))),
                QByteArray(r + 257, static_cast<int>(strnlen(r + 257, 257))), qFromLittleEndian<qint32>(r + 516),
                qFromLittleEndian<qint32>(r + 520), qFromLittleEndian<qint32>(r + 524),
                qFromLittleEndian<qint32>(r + 528), qFromLittleEndian<qint32>(r + 532) });
        }
        // The window: its top panel of five buttons and the location group
        // with its two choices, and the scroll area below.
        auto window = std::make_unique<QWidget>();
        window->resize(650, 500);
        for (int b = 0; b < 5; ++b)
            (new QPushButton(QStringLiteral("Button"), window.get()))->setGeometry(6 + b * 90, 6, 86, 30);
        auto* group = new QGroupBox(QStringLiteral("Data Location"), window.get());
        group->setGeometry(450, 2, 190, 54);
        (new QRadioButton(QStringLiteral("Personal"), group))->setGeometry(10, 22, 80, 22);
        (new QRadioButton(QStringLiteral("Common"), group))->setGeometry(100, 22, 80, 22);
        // The tiles in view of a 650 x 440 area: six to a row, four rows.
        auto* area = new QScrollArea(window.get());
        area->setGeometry(0, 60, 650, 440);
        auto* content = new QWidget();
        content->resize(630, static_cast<int>((records.size() + 5) / 6) * 122 + 8);
        const size_t inView = std::min<size_t>(records.size(), 6 * 5);
        for (size_t i = 0; i < inView; ++i) {
            auto* tile = new QLabel(content);
            tile->setGeometry(static_cast<int>(i % 6) * 100 + 2, static_cast<int>(i / 6) * 122 + 8, 90, 90);
            tile->setScaledContents(true);
            QImage picture;
            picture.load(folder + QString::fromLatin1(records[i].name), "BMP");
            tile->setPixmap(QPixmap::fromImage(picture.isNull() ? placeholder : picture));
            auto* comment = new QLineEdit(QString::fromLatin1(records[i].comment), content);
            comment->setGeometry(tile->x(), tile->y() + 96, 90, 18);
        }
        area->setWidget(content);
        window->show();
        QApplication::processEvents();
        entries = records.size();
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (entries != static_cast<size_t>(positionCount(state)))
        state.SkipWithError("not every position was read");
}
KYR_BENCHMARK(BM_PosMemOpen_Lib)->Apply(sizes)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    // The window's own lists live in a root of the program's own.
    QTemporaryDir root;
    qputenv("KYR_ROOT", root.path().toUtf8());
    WidgetBenchApp app(argc, argv);
    const int result = RunBenchmarksWithRatios(argc, argv);
    g_memory.clear();
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace pos_mem_open_bench
