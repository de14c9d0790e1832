#pragma once
// What every harness shares: a working root of its own on a memory file
// system, an application for the platform, a dialog service that
// answers every question with its first button, quiet logging, and the seed
// inputs a harness writes for itself when asked (KYR_FUZZ_SEEDS=<folder>).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QString>

namespace kyrfuzz
{

// A seed: its file name and bytes.
struct Seed {
    const char* name;
    QByteArray bytes;
};

// The harness's working root ($KYR_ROOT), made at start-up.
[[nodiscard]] QString Root();
// Writes the bytes to a file under the root (a relative path, folders made).
QString WriteUnderRoot(const QString& relative, const QByteArray& bytes);
// The input as bytes.
[[nodiscard]] QByteArray Bytes(const uint8_t* data, size_t size);

// The input as a file of a name never used before in this process, in a
// folder under the root, removed again when this goes. A settings file
// rewritten within one tick of the file clock at the same size could
// otherwise be read from the parse of the input before.
class InputFile
{
public:
    // "<folder>/Fuzz<n><suffix>" under the root; `folder` is relative.
    InputFile(const QString& folder, const QString& suffix, const QByteArray& bytes);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The base name, without folder and suffix.
    [[nodiscard]] const QString& Name() const { return name_; }
    // The absolute folder and path.
    [[nodiscard]] const QString& Folder() const { return folder_; }
    [[nodiscard]] const QString& Path() const { return path_; }

private:
    QString name_;
    QString folder_;
    QString path_;
};
// Sets up the process: called from LLVMFuzzerInitialize with the seeds of the
// harness; writes them to $KYR_FUZZ_SEEDS when set, and the application the
// harness needs (widgets when `widgets`).
void Initialize(int* argc, char*** argv, const std::vector<Seed>& seeds, bool widgets = false);
// A fault the sanitizers cannot see (a broken property of the reader).
[[noreturn]] void Fault(const char* what);

// What a picture reader gave: a picture within the bound, or a refusal with
// a reason. Anything else is a fault.
void CheckPictureReading(bool read, const QImage& picture, const QString& why);

} // namespace kyrfuzz
