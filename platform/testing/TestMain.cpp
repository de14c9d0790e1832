#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Shared-memory names of this process stay apart from every other test process.
    const bool ownPrefix = qEnvironmentVariableIsEmpty("KYR_SHM_PREFIX");
    if (ownPrefix)
        qputenv("KYR_SHM_PREFIX", QByteArray("kyrt") + QByteArray::number(getpid()) + "_");

    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--kyr-helper="))) {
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
    QApplication app(argc, argv);
    g_startEnvironment = QProcessEnvironment::systemEnvironment();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEnvironment);
    const int result = RUN_ALL_TESTS();
    InstallClock(nullptr);
    InstallDialogService(nullptr);
    // Shared-memory objects outlive the processes that made them: the blocks,
    // their mutexes and the settings files' change counter of this process's
    // prefix would pile up in /dev/shm run after run.
    if (ownPrefix) {
        const QString prefix = QString::fromLocal8Bit(qgetenv("KYR_SHM_PREFIX"));
        const QDir shm(QStringLiteral("/dev/shm"));
        for (const QString& name : shm.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
            if (name.startsWith(prefix))
                shm_unlink(('/' + name).toLocal8Bit().constData());
        }
    }
    return result;
}
