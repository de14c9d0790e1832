// Inspection result files (KRF) of 10,000, 100,000 and 1,000,000 defects
// (a bare-wafer inspection gives the last): parsed by the
// conversion library beside reading, splitting and converting its bytes with
// library calls alone, with the bare line-by-line read of the file shown on
// its own as the floor any reader stands on, and
// read into the linkage window's tables in one transaction and loaded into
// its map, beside reading it plainly and storing and selecting the same rows
// through the engine's own API.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "linkage/KrfEditor.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/defectconvert/DefectConvert.h"

namespace krf_read_bench
{
namespace
{
// A smoke run only proves the programs work: a small file keeps it quick.
int defectCount(const benchmark::State& state)
{
    return kyrbench::SmokeRun() ? 2000 : static_cast<int>(state.range(0));
}

// The three sizes every case runs at.
void sizes(benchmark::internal::Benchmark* b) { b->Arg(10000)->Arg(100000)->Arg(1000000); }

struct KrfWorld {
    QTemporaryDir dir;
    QString file;
    explicit KrfWorld(int defects)
    {
        file = QDir(dir.path()).filePath(QStringLiteral("Big%1.krf").arg(defects));
        QByteArray text = "FileVersion 1 1;\nResultTimestamp 03-04-26 09:58:12;\nLotID \"LOT42\";\n"
                          "SampleSize 1 300;\nDiePitch 1.0000000000e+04 1.0000000000e+04;\nDieOrigin 0.0 0.0;\n"
                          "WaferID \"W01\";\nSlot 1;\nSampleCenterLocation 1.5e+05 1.5e+05;\n"
                          "DefectRecordSpec 13 DEFECTID XREL YREL XINDEX YINDEX XSIZE YSIZE DEFECTAREA DSIZE "
                          "CLASSNUMBER TEST CLUSTERNUMBER ROUGHBINNUMBER ;\nDefectList\n";
        text.reserve(static_cast<qsizetype>(defects) * 80);
        for (int i = 1; i <= defects; ++i) {
            text += ' ' + QByteArray::number(i) + ' ' + QByteArray::number((i * 37) % 10000) + ".125 "
                + QByteArray::number((i * 91) % 10000) + ".5 " + QByteArray::number(i % 29 - 14) + ' '
                + QByteArray::number(i % 31 - 15) + " 0." + QByteArray::number(i % 97 + 100) + " 1.25 0.3 1.3 "
                + QByteArray::number(i % 12) + " 1 0 0";
            text += i == defects ? " ;\n" : "\n";
        }
        text += "SummarySpec 2 TESTNO NDEFECT ;\nSummaryList\n 1 " + QByteArray::number(defects) + ";\nEndOfFile;\n";
        QFile f(file);
        (void)f.open(QIODevice::WriteOnly);
        f.write(text);
    }
};

// One file per size, written once and kept to the end of the program.
std::map<int, std::unique_ptr<KrfWorld>> g_krf;
KrfWorld& krfWorld(const benchmark::State& state)
{
    const int defects = defectCount(state);
    auto& world = g_krf[defects];
    if (!world)
        world = std::make_unique<KrfWorld>(defects);
    return *world;
}

struct LinkageWorld {
    QTemporaryDir dir;
    LinkageWorld()
    {
        // The tables in a folder of their own, as in the common data location.
        QDir(dir.path()).mkpath(QStringLiteral("DBase"));
        SetKyrDataBaseFolder(QDir(dir.path()).filePath(QStringLiteral("DBase")));
        FormKrfEditor = new TFormKrfEditor(dir.path());
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->resize(1016, 997);
        FormLinkageApp->OpenTables();
    }
    ~LinkageWorld()
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        delete FormKrfEditor;
        SetKyrDataBaseFolder(QString());
    }
};

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"); -1 when unread.
long long StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The growth of the process's memory while a case runs: the peak of its
// resident set over what it held before, the peak reset first.
class PeakGrowth
{
public:
    PeakGrowth()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        before_ = StatusKb("VmRSS");
    }
    [[nodiscard]] double megabytes() const
    {
        const long long peak = StatusKb("VmHWM");
        return before_ < 0 || peak < 0 ? -1.0 : static_cast<double>(peak - before_) / 1024.0;
    }

private:
    long long before_ = -1;
};

LinkageWorld* g_linkage = nullptr;
LinkageWorld& linkageWorld()
{
    if (!g_linkage)
        g_linkage = new LinkageWorld();
    return *g_linkage;
}
} // namespace

static void krfParseAll(benchmark::State& state)
{
    const QString file = krfWorld(state).file;
    defectconvert::DefectConvertLib lib;
    for (auto _ : state) {
        double sum = 0.0;
        if (lib.PreConvert(file) == 1 && lib.Convert(0) == 1) {
            for (int i = 0; i < lib.GetDefectCnt(); ++i) {
                double x = 0.0;
                double y = 0.0;
                lib.GetDefectPosi(i, &x, &y);
                sum += x + y + lib.GetDefectID(i);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["defects"] = lib.GetDefectCnt();
}

static void BM_KrfParse_Kyr(benchmark::State& state)
{
    krfParseAll(state);
}
KYR_BENCHMARK(BM_KrfParse_Kyr)->Apply(sizes)->Unit(benchmark::kMillisecond);

// A plain reader's pass over the same bytes: the same file through the same
// class, every line found and copied out, so every byte is read and touched
// once, and nothing more is done with them. The byte count checks that the
// whole file went through. It is the floor of any reader, not a pairing: the
// parse once stood beside it as a pair, which weighed splitting and
// converting against reading alone; the parse's fair pair is KrfParse_Lib.
static void BM_KrfReadLinesOnly(benchmark::State& state)
{
    const QString file = krfWorld(state).file;
    qint64 total = 0;
    for (auto _ : state) {
        QFile f(file);
        (void)f.open(QIODevice::ReadOnly);
        char line[4096];
        total = 0;
        for (qint64 n = 0; (n = f.readLine(line, sizeof line)) > 0;)
            total += n;
        benchmark::DoNotOptimize(total);
    }
    if (total != QFileInfo(file).size())
        state.SkipWithError("the file was not read whole");
}
KYR_BENCHMARK(BM_KrfReadLinesOnly)->Apply(sizes)->Unit(benchmark::kMillisecond);

namespace
{
struct Record {
    int id = 0;
    double x = 0.0, y = 0.0;
    int xIndex = 0, yIndex = 0;
    double xSize = 0.0, ySize = 0.0, area = 0.0, dSize = 0.0;
    int classNumber = 0, test = 0, cluster = 0, bin = 0;
};

// The least any reader of the file does with library calls alone: its bytes
// read at once, cut into lines and words, and each defect's thirteen values
// converted with std::from_chars into a record kept in a list.
void readRecords(const QString& file, std::vector<Record>& records)
{
    QFile f(file);
    (void)f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    records.clear();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    bool inList = false;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol)
            eol = end;
        const std::string_view line(p, static_cast<size_t>(eol - p));
        p = eol + 1;
        if (!inList) {
            inList = line.starts_with("DefectList");
            continue;
        }
        if (line.empty() || line.front() != ' ')
            break;
        std::string_view words[13];
        int n = 0;
        for (size_t at = 0; at < line.size() && n < 13;) {
            while (at < line.size() && line[at] == ' ')
                ++at;
            size_t stop = at;
            while (stop < line.size() && line[stop] != ' ')
                ++stop;
            if (stop > at)
                words[n++] = line.substr(at, stop - at);
            at = stop;
        }
        if (n != 13)
            continue;
        const auto get = [&words](int k, auto& out) {
            (void)std::from_chars(words[k].data(), words[k].data() + words[k].size(), out);
        };
        Record r;
        get(0, r.id);
        get(1, r.x);
        get(2, r.y);
        get(3, r.xIndex);
        get(4, r.yIndex);
        get(5, r.xSize);
        get(6, r.ySize);
        get(7, r.area);
        get(8, r.dSize);
        get(9, r.classNumber);
        get(10, r.test);
        get(11, r.cluster);
        get(12, r.bin);
        records.push_back(r);
    }
}
} // namespace

// The parse's pair: the file read into records with library calls alone.
// (This pairing once only read the bytes, which left out the splitting and
// converting any reader does.)
static void BM_KrfParse_Lib(benchmark::State& state)
{
    const QString file = krfWorld(state).file;
    std::vector<Record> records;
    for (auto _ : state) {
        readRecords(file, records);
        double sum = 0.0;
        for (const Record& r : records)
            sum += r.x + r.y + r.id;
        benchmark::DoNotOptimize(sum);
    }
    if (records.size() != static_cast<size_t>(defectCount(state)))
        state.SkipWithError("not every defect was read");
}
KYR_BENCHMARK(BM_KrfParse_Lib)->Apply(sizes)->Unit(benchmark::kMillisecond);

// Read into the tables (one transaction) and loaded into the map.
static void BM_KrfStoreAndMap_Kyr(benchmark::State& state)
{
    const QString file = krfWorld(state).file;
    linkageWorld();
    const PeakGrowth memory;
    for (auto _ : state) {
        const bool read = FormLinkageApp->ReadDefectFile(file);
        benchmark::DoNotOptimize(read);
    }
    state.counters["map"] = FormLinkageApp->DefectMap->DefectData().Count();
    state.counters["peak_growth_mb"] = memory.megabytes();
}
KYR_BENCHMARK(BM_KrfStoreAndMap_Kyr)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file read with library calls alone and its defects stored by
// the engine's own API, as directly as it goes: a table of the defect
// table's fields with its key, the old rows deleted, one prepared insert
// bound and reset per defect in one transaction, the index the list is
// shown in (by ID) made once the rows are in, and the rows selected back in
// key order into a list (the map). As our read, it leaves the indexes of
// the other columns to the first sort by each (BM_DefectSort's first_ms). The insert was once run through Qt SQL's binding, a
// slower pair than the engine's API our path now uses.
static void BM_KrfStoreAndMap_Lib(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = krfWorld(state).file;
    const PeakGrowth memory;
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("Plain.db")).toUtf8();
    sqlite3* db = nullptr;
    const auto run = [&db](const char* sql) { (void)sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    (void)sqlite3_open(path.constData(), &db);
    // The page cache our defect table runs with (a table that holds
    // pictures): with the engine's smaller default the sorts of the indexes
    // would spill to files, a handicap for the pair rather than a saving.
    run("PRAGMA cache_size = -65536");
    run("CREATE TABLE d (ID INT NOT NULL, PosiX FLOAT NOT NULL, PosiY FLOAT NOT NULL, PosiZ FLOAT NOT NULL, "
        "SizeX FLOAT NOT NULL, SizeY FLOAT NOT NULL, Class VARCHAR(5) NOT NULL, Image BLOB, ExtImgA BLOB, "
        "ExtImgB BLOB, ExtImgC BLOB, PRIMARY KEY (ID))");
    // The secondary index of the order the list is shown in.
    static const char* const kIndexes[] = { "CREATE INDEX iID ON d (ID)" };
    struct Shown {
        int id;
        double x, y, sizeX, sizeY;
        std::string cls;
    };
    std::vector<Record> records;
    std::vector<Shown> map;
    for (auto _ : state) {
        readRecords(file, records);
        run("BEGIN IMMEDIATE");
        run("DELETE FROM d");
        for (const char* name : { "iID", "iPosiX", "iPosiY", "iPosiZ", "iSizeX", "iSizeY", "iClass" })
            run(("DROP INDEX IF EXISTS " + std::string(name)).c_str());
        sqlite3_stmt* ins = nullptr;
        (void)sqlite3_prepare_v2(
            db, "INSERT INTO d (ID, PosiX, PosiY, PosiZ, SizeX, SizeY, Class) VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &ins,
            nullptr);
        char cls[16];
        for (const Record& r : records) {
            (void)sqlite3_bind_int(ins, 1, r.id);
            (void)sqlite3_bind_double(ins, 2, std::nearbyint(r.x * 10.0) / 10000.0);
            (void)sqlite3_bind_double(ins, 3, std::nearbyint(r.y * 10.0) / 10000.0);
            (void)sqlite3_bind_double(ins, 4, 0.0);
            (void)sqlite3_bind_double(ins, 5, std::nearbyint(r.xSize * 1000.0) / 1000.0);
            (void)sqlite3_bind_double(ins, 6, std::nearbyint(r.ySize * 1000.0) / 1000.0);
            const int n = std::snprintf(cls, sizeof cls, "%5d", r.classNumber);
            (void)sqlite3_bind_text(ins, 7, cls, n, SQLITE_TRANSIENT);
            (void)sqlite3_step(ins);
            (void)sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        for (const char* sql : kIndexes)
            run(sql);
        run("COMMIT");
        map.clear();
        sqlite3_stmt* sel = nullptr;
        (void)sqlite3_prepare_v2(
            db, "SELECT ID, PosiX, PosiY, SizeX, SizeY, Class FROM d ORDER BY ID", -1, &sel, nullptr);
        while (sqlite3_step(sel) == SQLITE_ROW)
            map.push_back({ sqlite3_column_int(sel, 0), sqlite3_column_double(sel, 1), sqlite3_column_double(sel, 2),
                sqlite3_column_double(sel, 3), sqlite3_column_double(sel, 4),
                reinterpret_cast<const char*>(sqlite3_column_text(sel, 5)) });
        sqlite3_finalize(sel);
        benchmark::DoNotOptimize(map.data());
    }
    sqlite3_close(db);
    if (map.size() != static_cast<size_t>(defectCount(state)))
        state.SkipWithError("not every defect was stored");
    state.counters["peak_growth_mb"] = memory.megabytes();
}
KYR_BENCHMARK(BM_KrfStoreAndMap_Lib)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace
{
// The columns a sort goes through in turn: each click gives a new order.
const char* const kSortColumns[] = { "PosiX", "SizeX", "Class", "PosiY", "SizeY", "ID" };

// The linkage window holding the file of the case's size, read afresh
// (the indexes of its other columns wait to be made).
bool loadForSort(benchmark::State& state)
{
    linkageWorld();
    const QString file = krfWorld(state).file;
    if (!FormLinkageApp->ReadDefectFile(file)) {
        state.SkipWithError("the file was not read");
        return false;
    }
    return true;
}

// One sort by each column, so that every column has been read once.
void sortByEachColumn()
{
    for (const char* column : kSortColumns)
        FormLinkageApp->DBGridDefectDataTitleClick(QString::fromLatin1(column));
}
} // namespace

// A click on a column title of the defect grid: the list in that column's
// order, the first row current and the grid showing it. A read leaves the
// indexes of the other columns to be made when a range first needs one, so
// each click sorts the column in memory; the first click after a read is
// the counter first_ms.
static void BM_DefectSort_Kyr(benchmark::State& state)
{
    if (!loadForSort(state))
        return;
    {
        QElapsedTimer first;
        first.start();
        FormLinkageApp->DBGridDefectDataTitleClick(QString::fromLatin1(kSortColumns[0]));
        state.counters["first_ms"] = static_cast<double>(first.nsecsElapsed()) / 1e6;
        sortByEachColumn();
    }
    size_t k = 0;
    for (auto _ : state) {
        FormLinkageApp->DBGridDefectDataTitleClick(QString::fromLatin1(kSortColumns[k++ % std::size(kSortColumns)]));
        benchmark::DoNotOptimize(FormLinkageApp->TableDefectData->RecNo());
    }
    state.counters["rows"] = FormLinkageApp->TableDefectData->RecordCount();
    FormLinkageApp->DBGridDefectDataTitleClick(QStringLiteral("ID"));
}
KYR_BENCHMARK(BM_DefectSort_Kyr)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(std::size(kSortColumns));

// Its pair: the plainest code doing the same work with the same library.
// The column is read from the same table file through the engine's own API
// with each record's row number, and the row numbers are put in the order
// the click asks for with std::sort (sizes largest first, as their
// indexes give them; equal values by row number, as the engine orders
// them), then kept in a list. (It once read the order through the
// column's index, which a bulk append no longer makes until a range needs
// it: the engine then sorted the column itself, by a slower way than this.)
static void BM_DefectSort_Lib(benchmark::State& state)
{
    if (!loadForSort(state))
        return;
    const QByteArray path = FormLinkageApp->TableDefectData->FilePath().toUtf8();
    sqlite3* db = nullptr;
    (void)sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The page cache the table layer runs with.
    (void)sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    std::vector<std::pair<double, sqlite3_int64>> numbers;
    std::vector<std::pair<std::string, sqlite3_int64>> texts;
    std::vector<sqlite3_int64> rows;
    // Each column's order made once untimed, as ours is, then each once timed.
    const auto sortBy = [&](const std::string& column) {
        const bool descending = column == "SizeX" || column == "SizeY";
        const bool text = column == "Class";
        const std::string sql = "SELECT rowid, " + column + " FROM DefectData";
        sqlite3_stmt* sel = nullptr;
        (void)sqlite3_prepare_v2(db, sql.c_str(), -1, &sel, nullptr);
        numbers.clear();
        texts.clear();
        while (sqlite3_step(sel) == SQLITE_ROW) {
            const sqlite3_int64 row = sqlite3_column_int64(sel, 0);
            if (text)
                texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(sel, 1)), row);
            else
                numbers.emplace_back(sqlite3_column_double(sel, 1), row);
        }
        sqlite3_finalize(sel);
        rows.clear();
        if (text) {
            std::sort(texts.begin(), texts.end());
            for (const auto& [value, row] : texts)
                rows.push_back(row);
        } else {
            std::sort(numbers.begin(), numbers.end(), [descending](const auto& a, const auto& b) {
                if (a.first != b.first)
                    return descending ? a.first > b.first : a.first < b.first;
                return a.second < b.second;
            });
            for (const auto& [value, row] : numbers)
                rows.push_back(row);
        }
    };
    for (const char* column : kSortColumns)
        sortBy(column);
    size_t k = 0;
    for (auto _ : state) {
        sortBy(kSortColumns[k++ % std::size(kSortColumns)]);
        benchmark::DoNotOptimize(rows.data());
    }
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows.size());
}
KYR_BENCHMARK(BM_DefectSort_Lib)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(std::size(kSortColumns));

// The calls that find or place one record in an order whose index waits to
// be made (the list sorted by a column other than ID after a read): a
// FindKey on the column, a Locate by it, and an edit of a record's value in
// it, whose record is placed anew in the order. The first FindKey makes the
// column's index (counter first_findkey_ms); then each call is a counter
// (ms a call), the value sought that of the list's last record. Unpaired:
// no plain code keeps a list in an order while a record of it changes.
static void BM_DefectFindAndEditSorted(benchmark::State& state)
{
    if (!loadForSort(state))
        return;
    Table& t = *FormLinkageApp->TableDefectData;
    FormLinkageApp->DBGridDefectDataTitleClick(QStringLiteral("PosiX"));
    t.Last();
    const double found = t.FieldByName(QStringLiteral("PosiX")).AsFloat();
    t.First();
    QElapsedTimer clock;
    clock.start();
    if (!t.FindKey({ found })) {
        state.SkipWithError("the record was not found");
        return;
    }
    state.counters["first_findkey_ms"] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    double findMs = 0.0, locateMs = 0.0, editMs = 0.0;
    int calls = 0;
    double moved = found;
    for (auto _ : state) {
        t.First();
        clock.restart();
        const bool key = t.FindKey({ found });
        findMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        t.First();
        clock.restart();
        const bool located = t.Locate(QStringLiteral("PosiX"), found);
        locateMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!key || !located) {
            state.SkipWithError("the record was not found");
            return;
        }
        moved -= 0.0001;
        clock.restart();
        t.Edit();
        t.FieldByName(QStringLiteral("PosiX")).SetAsFloat(moved);
        t.Post();
        editMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        t.Edit();
        t.FieldByName(QStringLiteral("PosiX")).SetAsFloat(found);
        t.Post();
        ++calls;
    }
    state.counters["findkey_ms"] = findMs / std::max(calls, 1);
    state.counters["locate_ms"] = locateMs / std::max(calls, 1);
    state.counters["edit_ms"] = editMs / std::max(calls, 1);
    FormLinkageApp->DBGridDefectDataTitleClick(QStringLiteral("ID"));
}
KYR_BENCHMARK(BM_DefectFindAndEditSorted)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(5);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    const int result = RunBenchmarksWithRatios(argc, argv);
    delete g_linkage;
    g_krf.clear();
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace krf_read_bench
