#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/base/ChangeNotices.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/KyrApplication.h"
#include "platform/shm/RunNames.h"
#include "platform/testing/TestEnv.h"

namespace
{

std::map<QString, testenv::HelperMain>& helpers()
{
    static std::map<QString, testenv::HelperMain> h;
    return h;
}

std::unique_ptr<SimClock> g_clock;
DialogAnswerer g_dialogs;
std::unique_ptr<QTemporaryDir> g_root;
QProcessEnvironment g_startEnvironment;

// The program exports folders and settings to its own environment (for the
// programs it starts); a test that ran earlier in this process must not hand
// them on, so every test starts from the environment the process started with.
void restoreStartEnvironment()
{
    const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
    for (const QString& name : now.keys()) {
        if (!g_startEnvironment.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    }
    for (const QString& name : g_startEnvironment.keys()) {
        const QString value = g_startEnvironment.value(name);
        if (now.value(name) != value || !now.contains(name))
            qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
    }
}

// Gives each test a fresh root, a fresh simulated clock and an empty answerer.
class FreshEnvironment : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        restoreStartEnvironment();
        g_root = std::make_unique<QTemporaryDir>();
        qputenv("KYR_ROOT", g_root->path().toUtf8());
        g_clock = std::make_unique<SimClock>();
        InstallClock(g_clock.get());
        g_dialogs.clear();
        InstallDialogService(&g_dialogs);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Objects a test left behind may still post events; let them run
        // while the clock and the answerer are still in place.
        QCoreApplication::processEvents();
    }
};

// True when the test written in `file` lives in the tests/ folder that the
// program name `name` stands for: platform/base/tests/X.cpp belongs to
// "platform_base_tests". The file's path may be absolute, and from another
// checkout, so any tail of its folders may make the name.
bool writtenInFolder(const std::string& file, const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : file) {
        if (c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.empty() || parts.back() != "tests")
        return false;
    std::string tail = "tests";
    for (auto it = parts.rbegin() + 1; it != parts.rend() && tail.size() < name.size(); ++it)
        tail = *it + "_" + tail;
    return tail == name;
}

// The tests of a subsystem are linked into one program, "<subsystem>_all_tests",
// and each tests/ folder is a link to it under the folder's own name. Started
// under a folder's name, the program runs that folder's tests only, within
// whatever --gtest_filter asks. Returns false when no test belongs to the name.
bool keepOnlyFolderTests(const char* argv0)
{
    std::string name = argv0;
    if (const auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::string whole = "_all_tests";
    if (name.size() >= whole.size() && name.compare(name.size() - whole.size(), whole.size(), whole) == 0)
        return true;
    const auto* unit = ::testing::UnitTest::GetInstance();
    std::string others;
    int kept = 0;
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const auto* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const auto* test = suite->GetTestInfo(j);
            if (writtenInFolder(test->file(), name)) {
                ++kept;
            } else {
                others += ':';
                others += suite->name();
                others += '.';
                others += test->name();
            }
        }
    }
    if (kept == 0) {
        std::fprintf(stderr, "%s: no test is written in the folder this name stands for\n", name.c_str());
        return false;
    }
    if (others.empty())
        return true;
    std::string filter = GTEST_FLAG_GET(filter);
    if (filter.empty())
        filter = "*";
    // Gtest's filter is "positive patterns[-negative patterns]"; the other
    // folders' tests join the negative side.
    filter += filter.find('-') == std::string::npos ? "-" + others.substr(1) : others;
    GTEST_FLAG_SET(filter, filter);
    return true;
}

// The default result printer notes the filter in force at the start of a
// run. A folder's program filters out every other folder's tests, a note of
// several kilobytes; it prints the filter the user gave instead (none for
// "*"), and the whole one when KYR_SHOW_FILTER is set.
class FolderFilterPrinter : public ::testing::TestEventListener
{
public:
    FolderFilterPrinter(::testing::TestEventListener* printer, std::string userFilter)
        : printer_(printer)
        , userFilter_(std::move(userFilter))
    {
    }

    void OnTestProgramStart(const ::testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
    void OnTestIterationStart(const ::testing::UnitTest& u, int iteration) override
    {
        // The tests to run were chosen before the first iteration; the flag
        // is read here only for the note.
        const std::string inForce = GTEST_FLAG_GET(filter);
        GTEST_FLAG_SET(filter, userFilter_);
        printer_->OnTestIterationStart(u, iteration);
        GTEST_FLAG_SET(filter, inForce);
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const ::testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    // The default printer still writes its suite lines from these.
    void OnTestCaseStart(const ::testing::TestCase& s) override { printer_->OnTestCaseStart(s); }
    void OnTestCaseEnd(const ::testing::TestCase& s) override { printer_->OnTestCaseEnd(s); }
#endif
    void OnTestStart(const ::testing::TestInfo& t) override { printer_->OnTestStart(t); }
    void OnTestDisabled(const ::testing::TestInfo& t) override { printer_->OnTestDisabled(t); }
    void OnTestPartResult(const ::testing::TestPartResult& r) override { printer_->OnTestPartResult(r); }
    void OnTestEnd(const ::testing::TestInfo& t) override { printer_->OnTestEnd(t); }
    void OnTestSuiteEnd(const ::testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const ::testing::UnitTest& u, int iteration) override
    {
        printer_->OnTestIterationEnd(u, iteration);
    }
    void OnTestProgramEnd(const ::testing::UnitTest& u) override { printer_->OnTestProgramEnd(u); }

private:
    std::unique_ptr<::testing::TestEventListener> printer_;
    std::string userFilter_;
};

// Puts the folder's note printer in place of the default one.
void NoteOnlyTheUsersFilter(const std::string& userFilter)
{
    if (qEnvironmentVariableIsSet("KYR_SHOW_FILTER"))
        return;
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.default_result_printer();
    if (!printer)
        return;
    listeners.Release(printer);
    listeners.Append(new FolderFilterPrinter(printer, userFilter));
}

} // namespace

namespace testenv
{

SimClock& clock()
{
    return *g_clock;
}
DialogAnswerer& dialogs()
{
    return g_dialogs;
}
QString root()
{
    return g_root ? g_root->path() : qEnvironmentVariable("KYR_ROOT");
}

QString writeFile(const QString& relativePath, const QByteArray& content)
{
    const QString path = QDir(root()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(content);
    f.close();
    // A test's file stands for a change by hand that the program would see
    // once its notice arrived; the test reads at once, so it announces the
    // change as a program write does.
    changenotices::Announce();
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool registerHelper(const QString& name, HelperMain main)
{
    helpers()[name] = std::move(main);
    return true;
}

QString programPath()
{
    return QCoreApplication::applicationFilePath();
}

QStringList helperArguments(const QString& name, const QStringList& args)
{
    return QStringList { QStringLiteral("--kyr-helper=") + name } + args;
}

int runHelper(const QString& name, const QStringList& args, int timeoutMs, QByteArray* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programPath(), helperArguments(name, args));
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool ForkedChildExited()
{
    const pid_t child = fork();
    if (child == 0)
        std::exit(0);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child;
}

FileSizeLimit::FileSizeLimit(long long bytes)
{
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    soft_ = old.rlim_cur;
    hard_ = old.rlim_max;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit { static_cast<rlim_t>(bytes), old.rlim_max };
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit old { static_cast<rlim_t>(soft_), static_cast<rlim_t>(hard_) };
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler_);
}

} // namespace testenv

// The font library keeps what it read in caches it never frees; a test that
// draws text with a font not used before would otherwise fail the leak check
// at exit for memory that is not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// How the address sanitizer manages its own memory; what it detects stays
// the same. The tests allocate and free picture buffers of megabytes at every
// frame, and this program runs threads (the image library's workers, Qt's):
// - the shadow of a freed buffer is cleared by writing zeros rather than by
//   mapping fresh pages over it, whose every mapping stops all the process's
//   threads to flush their address caches and whose next use faults each
//   page in again;
// - freed small blocks are kept for reuse rather than handed back to the
//   system every few seconds, for the same reason.
// Together about a quarter less CPU time in the long recipe runs, for some 6%
// more peak memory. A variable ASAN_OPTIONS still overrides either.
extern "C" const char* __asan_default_options()
{
    return "clear_shadow_mmap_threshold=1073741824:allocator_release_to_os_interval_ms=-1";
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A test never loses power, so waiting for the disk at each settings write
    // and table commit buys it nothing (it was most of a test run's time);
    // KYR_TEST_DISK_SYNC=1 keeps the program's syncs.
    SetDiskSyncEnabled(qEnvironmentVariableIntValue("KYR_TEST_DISK_SYNC") != 0);
    // What killed or crashed runs left in shared memory goes first; the names
    // of this process stay apart from every other test process's.
    kyrshm::RemoveNamesOfGoneRuns();
    const bool ownPrefix = qEnvironmentVariableIsEmpty("KYR_SHM_PREFIX");
    if (ownPrefix)
        qputenv("KYR_SHM_PREFIX", kyrshm::RunPrefix("kyrt"));

    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--kyr-helper="))) {
            // A helper started by hand (the picture scripts) gets a root of its
            // own: the default root of a program in the build folder is the
            // source tree, whose shipped data must stay as they are.
            QTemporaryDir helperRoot;
            if (qEnvironmentVariableIsEmpty("KYR_ROOT"))
                qputenv("KYR_ROOT", helperRoot.path().toUtf8());
            QApplication app(argc, argv);
            const QString name = a.mid(13);
            QStringList rest;
            for (int j = i + 1; j < argc; ++j)
                rest << QString::fromLocal8Bit(argv[j]);
            auto it = helpers().find(name);
            if (it == helpers().end())
                return 127;
            return it->second(rest);
        }
    }

    ::testing::InitGoogleTest(&argc, argv);
    const std::string userFilter = GTEST_FLAG_GET(filter);
    if (!keepOnlyFolderTests(argv[0]))
        return 1;
    NoteOnlyTheUsersFilter(userFilter);
    // The program's application object, so that events reach handlers as
    // they do in the program.
    TKyrApplication app(argc, argv);
    g_startEnvironment = QProcessEnvironment::systemEnvironment();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEnvironment);
    const int result = RUN_ALL_TESTS();
    InstallClock(nullptr);
    InstallDialogService(nullptr);
    // Shared-memory objects outlive the processes that made them: the blocks,
    // their mutexes and the settings files' change counter of this process's
    // prefix would pile up in /dev/shm run after run.
    if (ownPrefix)
        kyrshm::RemoveNamesWithPrefix(qgetenv("KYR_SHM_PREFIX"));
    return result;
}
