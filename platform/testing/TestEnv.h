#pragma once
// What every test program gets from the shared test main: an offscreen
// QApplication, the simulated clock, the dialog answerer, a fresh temporary
// KYR_ROOT for each test and a shared-memory prefix of its own.

#include <functional>

#include <QString>
#include <QStringList>

#include "platform/base/AtomicFile.h"

class SimClock;
class DialogAnswerer;

namespace testenv
{

SimClock& clock();
DialogAnswerer& dialogs();
// The current test's root folder.
QString root();
// Writes a file under the root (folders created), returns its full path.
QString writeFile(const QString& relativePath, const QByteArray& content);
QByteArray readFile(const QString& path);

// A helper process is this same test program started with --kyr-helper=NAME;
// it runs the registered function and exits with its result.
using HelperMain = std::function<int(const QStringList& args)>;
bool registerHelper(const QString& name, HelperMain main);
// Runs a helper to completion (at most timeoutMs of real time); returns its exit code, -1 on failure.
int runHelper(const QString& name, const QStringList& args, int timeoutMs = 30000, QByteArray* output = nullptr);
// The command line that starts a helper, for tests that drive the process themselves.
QStringList helperArguments(const QString& name, const QStringList& args);
QString programPath();

// Forks a child that ends at once through exit(), running the exit handlers
// it took over from this process, and waits for it; false when the fork or
// the wait failed.
bool ForkedChildExited();

// While it lives, no file of this process may grow beyond `bytes`: a write
// past the limit fails with EFBIG (the signal the limit would raise is
// ignored), as on a full disk. The previous limit comes back afterwards.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long soft_ = 0, hard_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

// Runs `save` in a child process, a fork of this one, that kills itself with
// SIGKILL when the atomic file write number `write` (counted from 1) reaches
// `step`, as a power cut or kill -9 there would. True when it died so; false
// when the save ended without reaching that write.
bool SaveKilledAt(AtomicWriteStep step, const std::function<void()>& save, int write = 1);
// How many files `save` replaces (atomic writes begun), run in this process.
int FilesWrittenBy(const std::function<void()>& save);

} // namespace testenv

#define KYR_TEST_HELPER(name)                                                                                          \
    static int kyrHelper_##name(const QStringList& args);                                                              \
    static const bool kyrHelperRegistered_##name = testenv::registerHelper(#name, kyrHelper_##name);                   \
    static int kyrHelper_##name(const QStringList& args)
