#include "fuzz/FuzzEnv.h"

#include <cstdio>

#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QtGlobal>

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/imaging/PictureLimits.h"
#include "platform/shm/RunNames.h"

namespace kyrfuzz
{
namespace
{

QString g_root;
// Made once and never destroyed: the fuzzer ends the process from inside its
// own loop, and an application taken down by the exit handlers after that
// would be torn down twice over.
QGuiApplication* g_app = nullptr;

// Every question gets its first button; nothing blocks a run.
class FuzzDialogs final : public DialogService
{
public:
    int message(const DialogRequest&) override { return mrOk; }
    int messageBox(const DialogRequest&, unsigned) override { return IDOK; }
    bool inputQuery(const DialogRequest&, QString&) override { return false; }
    int showModal(QWidget*) override { return mrCancel; }
    void beep() override { }
};
FuzzDialogs g_dialogs;

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

QString Root()
{
    return g_root;
}

QString WriteUnderRoot(const QString& relative, const QByteArray& bytes)
{
    const QString path = QDir(g_root).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fault("the input could not be written to the working root");
    return path;
}

QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

InputFile::InputFile(const QString& folder, const QString& suffix, const QByteArray& bytes)
{
    static unsigned run = 0;
    name_ = QStringLiteral("Fuzz%1").arg(++run);
    path_ = WriteUnderRoot(folder + QLatin1Char('/') + name_ + suffix, bytes);
    folder_ = QFileInfo(path_).absolutePath();
}

InputFile::~InputFile()
{
    // With the input go the lock and temporary files a save of it left
    // beside it: a folder that fills with them slows every later input.
    QDir folder(folder_);
    const QStringList left = folder.entryList({ QLatin1Char('*') + QFileInfo(path_).fileName() + QLatin1Char('*') },
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : left)
        QFile::remove(folder.filePath(name));
}

void Initialize(int* argc, char*** argv, const std::vector<Seed>& seeds, bool widgets)
{
    if (const char* folder = std::getenv("KYR_FUZZ_SEEDS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        for (const Seed& s : seeds) {
            QFile f(QDir(QString::fromLocal8Bit(folder)).filePath(QLatin1String(s.name)));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(s.bytes);
        }
    }
    const char* base = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/kyr-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        Fault("no working root could be made");
    g_root = QString::fromLocal8Bit(pattern.c_str());
    // The root goes when the fuzzer ends its run; after a crash it stays
    // beside the input that caused it.
    std::atexit([] { QDir(g_root).removeRecursively(); });
    qputenv("KYR_ROOT", pattern.c_str());
    // What crashed or stopped fuzzers left in shared memory goes first.
    kyrshm::RemoveNamesOfGoneRuns();
    qputenv("KYR_SHM_PREFIX", kyrshm::RunPrefix("kyrfuzz"));
    // The fuzzer ends its run through exit(): whatever the harness made in
    // shared memory goes then, the change counter included.
    std::atexit([] { kyrshm::RemoveNamesWithPrefix(qgetenv("KYR_SHM_PREFIX")); });
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(QDir(g_root).filePath(QStringLiteral("Data")));
    QDir().mkpath(QDir(g_root).filePath(QStringLiteral("KYR/Data")));
    qInstallMessageHandler(quietMessages);
    if (widgets)
        g_app = new QApplication(*argc, *argv);
    else
        g_app = new QGuiApplication(*argc, *argv);
    InstallDialogService(&g_dialogs);
    // Every input is a new file: the readers must not keep the last one's.
    IniFile::SetSettleTime(0);
}

void CheckPictureReading(bool read, const QImage& picture, const QString& why)
{
    if (read && (picture.isNull() || !PictureSizeAllowed(picture.width(), picture.height())))
        Fault("a picture was read that no reader may give");
    if (!read && why.isEmpty())
        Fault("a picture was refused without a reason");
}

void Fault(const char* what)
{
    std::fprintf(stderr, "kyr fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

} // namespace kyrfuzz
