#pragma once
// Version resources of program files. The running executable carries the
// record the build embeds (version from the build's project version); other
// files have one only when the program registers it (the platform has no
// resource section in its executables).

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

#include <QString>

#include "platform/base/Exceptions.h"

struct FileVersionResource {
    uint16_t language = 0x0409;  // the first entry of the translation table
    uint16_t codePage = 0x04B0;
    // "CompanyName", "FileVersion", ...: the string values that exist.
    std::map<QString, QString> strings;
};

// The record the build embeds in every executable linked with the platform.
[[nodiscard]] FileVersionResource EmbeddedVersionResource();
// The version resource of a file, if it has one.
[[nodiscard]] std::optional<FileVersionResource> GetFileVersionResource(const QString& fileName);
// Gives a file a version resource (a program file installed beside ours).
void RegisterFileVersionResource(const QString& fileName, const FileVersionResource& resource);
void UnregisterFileVersionResource(const QString& fileName);

// The size of a file opened for reading, shared with other programs. Raises
// EFOpenError when it cannot be opened.
[[nodiscard]] int64_t SharedFileSize(const QString& fileName);
