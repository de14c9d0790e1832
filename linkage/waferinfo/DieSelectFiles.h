#pragma once
// The die side files of a wafer information record: ".ddi" (which dies are
// part of the wafer, "DISP_DIE %8d = %d") and ".dsi" (which dies are
// reference dies, "REF_DIE %8d = %d"), one line per die in die-index order.
// Line i gives die i; the index written after the tag is not read back.

#include <vector>

#include <QByteArray>
#include <QString>

namespace dieselect
{

inline constexpr char kDispTag[] = "DISP_DIE";
inline constexpr char kRefTag[] = "REF_DIE";
// More lines than any wafer has dies refuse the file.
inline constexpr int kMaxDies = 1000000;

// The value of a line: 0 for a line of 255 characters or more or one
// without the tag (tagMissing then set); otherwise the whole number after
// the first '=' (leading blanks allowed), ok false when it is none.
[[nodiscard]] int GetTagValue(QByteArrayView tag, QByteArrayView line, bool& tagMissing, bool& ok);

// The file's text for the flags.
[[nodiscard]] QByteArray Format(const char* tag, const std::vector<char>& flags);
// Writes the flags whole or not at all; false with the reason.
bool Write(const QString& fileName, const char* tag, const std::vector<char>& flags, QString& error);

struct ReadOutcome {
    enum class Kind { Read, Missing, Refused } kind = Kind::Read;
    std::vector<int> values; // one per line read
    int tagMissingLines = 0; // lines that lacked the tag (their dies got 0)
    QString error; // Refused: why
};
// The values of the file's lines; a value that is no whole number ends the
// reading there (Refused with the conversion's message).
[[nodiscard]] ReadOutcome Parse(QByteArrayView tag, const QByteArray& text);
[[nodiscard]] ReadOutcome Read(const QString& fileName, const char* tag);

} // namespace dieselect
