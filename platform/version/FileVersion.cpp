/*
 * Answers which version record a program file has, and reads file sizes. Records registered by the
 * program are kept in one map for the whole process, keyed by the resolved path and guarded by one
 * mutex. A lookup tries that map first, then the running executable's embedded record, and
 * otherwise reports none.
 */
#include "platform/version/FileVersion.h"

#include <mutex>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/base/Paths.h"

namespace {

std::mutex& registryMutex()
{
    // Created at first use, so a registration made while other static objects are still being set
    // up finds the lock ready.
    static std::mutex m;
    return m;
}
std::map<QString, FileVersionResource>& registry()
{
    static std::map<QString, FileVersionResource> map;
    return map;
}

QString canonical(const QString& fileName)
{
    const QString mapped = ResolvePath(fileName);
    // The canonical path is empty for a file that does not exist; the absolute path then serves as
    // key, so such a file can be registered too.
    const QString c = QFileInfo(mapped).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(mapped).absoluteFilePath() : c;
}

}  // namespace

FileVersionResource EmbeddedVersionResource()
{
    // Four-part file version as the program's file versions always had: the
    // project version and a build number of 0.
    const QString version = QStringLiteral(KYR_VERSION);
    FileVersionResource r;
    r.strings = {
        {"FileDescription", "Dual-beam instrument operator program"},
        {"FileVersion", version + ".0"},
        {"InternalName", "kyr"},
        {"OriginalFilename", "kyr"},
        {"ProductName", "kyr"},
        {"ProductVersion", version},
    };
    return r;
}

std::optional<FileVersionResource> GetFileVersionResource(const QString& fileName)
{
    const QString path = canonical(fileName);
    {
        // The lock covers only the search and the copying of the record; the caller gets a copy
        // that later registrations do not touch.
        std::lock_guard lock(registryMutex());
        const auto it = registry().find(path);
        if (it != registry().end())
            return it->second;
    }
    // The path of the executable is only asked for when an application object exists, as Qt needs
    // one to tell it.
    if (QCoreApplication::instance() && path == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return EmbeddedVersionResource();
    return std::nullopt;
}

void RegisterFileVersionResource(const QString& fileName, const FileVersionResource& resource)
{
    std::lock_guard lock(registryMutex());
    // A second registration of the same file replaces the first.
    registry()[canonical(fileName)] = resource;
}

void UnregisterFileVersionResource(const QString& fileName)
{
    std::lock_guard lock(registryMutex());
    registry().erase(canonical(fileName));
}

int64_t SharedFileSize(const QString& fileName)
{
    QFile file(ResolvePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + file.errorString());
    return file.size();
}
