// The image store: registering a 1000 x 1000 picture (8-bit grey work file,
// 200 x 200 thumbnail, the full picture as a quality-100 JPEG, one row written
// in one transaction through the image table's write-ahead log, the log
// copied back into the table every few megabytes) beside the plainest code
// doing the same encode and store: libjpeg-turbo encoding the picture and the
// engine inserting it into a table of the same page size through a log it
// copies back at the same size by itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/ImageStoreValues.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/base/AtomicFile.h"
#include "platform/imaging/JpegCodec.h"
#include "screens/store/ImageIndexForm.h"

namespace image_store_bench
{
namespace
{

// A specimen-like picture: a gradient with fine texture, as a scan gives.
QImage Specimen()
{
    QImage p(1000, 1000, QImage::Format_Grayscale8);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            p.scanLine(y)[x] = static_cast<uchar>((x / 4 + y / 8 + ((x * 7 ^ y * 13) & 15)) & 0xFF);
    return p;
}

} // namespace

static void BM_Register1000_Kyr(benchmark::State& state)
{
    QTemporaryDir root;
    // Each run of the case (the harness runs it more than once) starts afresh.
    for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
        qunsetenv(name);
    SetKyrDataBaseFolder({});
    qputenv("KYR_ROOT", root.path().toLocal8Bit());
    QDir().mkpath(root.filePath("bin"));
    DialogAnswerer answers;
    InstallDialogService(&answers);
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->Login(QStringLiteral("bench"), 1, 3);
    appvalues::SetStoreImageType(imagestore::kStoreJpeg);
    CreateForm(FormImageIndex);
    FormImageIndex->OpenStore();
    const QImage picture = Specimen();
    int n = 0;
    for (auto _ : state) {
        const bool ok
            = FormImageIndex->RegisterImage(QString("Image%1").arg(n++), "2026/12/12 10:00:00", "bench", picture, "SEM",
                "Secondary Electron", 1000, 3, 12.8, 5, 1, 2, 30, 0, 0, 0, 0, 0, "", "", "", 0, 0, "", nullptr, false);
        if (!ok)
            state.SkipWithError("registration failed");
    }
    FreeForms();
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
    InstallDialogService(nullptr);
}
KYR_BENCHMARK(BM_Register1000_Kyr)->Unit(benchmark::kMillisecond);

static void BM_Register1000_Lib(benchmark::State& state)
{
    const QImage picture = Specimen();
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    const QByteArray path = dir.filePath(QStringLiteral("Plain.db")).toLocal8Bit();
    // As the image tables are made: 64 KB pages, a log synced at its copies
    // (or nothing synced where the program syncs nothing), copied back at 4 MB.
    const std::string sync = DiskSyncEnabled() ? "NORMAL" : "OFF";
    const std::string setup = "PRAGMA page_size = 65536; PRAGMA journal_mode = WAL; PRAGMA synchronous = " + sync
        + "; PRAGMA wal_autocheckpoint = 64; PRAGMA journal_size_limit = 4194304;"
          " CREATE TABLE Plain (Title TEXT PRIMARY KEY, JpegImage BLOB)";
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "INSERT INTO Plain VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot make the plain table");
        sqlite3_close(db);
        return;
    }
    int n = 0;
    for (auto _ : state) {
        jpeg_compress_struct cinfo {};
        jpeg_error_mgr err {};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = 1000;
        cinfo.image_height = 1000;
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 100, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(static_cast<int>(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        const std::string title = "Image" + std::to_string(n++);
        sqlite3_bind_text(insert, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, buffer, static_cast<int>(size), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            state.SkipWithError("insert failed");
        sqlite3_reset(insert);
        std::free(buffer);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
KYR_BENCHMARK(BM_Register1000_Lib)->Unit(benchmark::kMillisecond);

// The synced commit alone, as the table layer makes it for tables that keep
// a sync per commit (rollback journal kept between transactions, full sync):
// one row holding the same JPEG and thumbnail, through raw Qt SQL. On a disk
// where a sync costs milliseconds this alone outweighs the encode; the
// image tables commit through a log instead.
static void BM_DurableCommitAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    const QImage picture = Specimen();
    QByteArray jpeg;
    if (!EncodeGrayJpeg(picture, 100, jpeg, nullptr)) {
        state.SkipWithError("encode failed");
        return;
    }
    const QByteArray thumbnail(40000, '\x7f');
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        db.setDatabaseName(dir.filePath(QStringLiteral("Bare.db")));
        if (!db.open()) {
            state.SkipWithError("cannot open");
            return;
        }
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode = PERSIST"));
        q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
        q.exec(QStringLiteral("CREATE TABLE Bare (Title TEXT PRIMARY KEY, Image BLOB, ImgIndex BLOB, JpegImage BLOB)"));
        q.prepare(QStringLiteral("INSERT INTO Bare VALUES (?, ?, ?, ?)"));
        int n = 0;
        for (auto _ : state) {
            db.transaction();
            q.addBindValue(QStringLiteral("Image%1").arg(n++));
            q.addBindValue(thumbnail);
            q.addBindValue(thumbnail);
            q.addBindValue(jpeg);
            if (!q.exec() || !db.commit())
                state.SkipWithError("insert failed");
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
}
KYR_BENCHMARK(BM_DurableCommitAlone)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace image_store_bench
