#pragma once
// "posmem.tab", the binary table of the position memory: a 32-bit record
// count, then 536-byte records (little-endian) of a thumbnail file name and
// a comment (257 bytes each, zero-terminated, ANSI text read as Latin-1, so a
// table written by the instrument and one written here read alike), two
// bytes of padding and the stage position X, Y, Z (micrometres), T, R
// (millidegrees).

#include <cstdint>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

struct TPosMemRecord {
    TPosMemRecord() = default;
    TPosMemRecord(QString fileName, QString comment, int32_t x, int32_t y, int32_t z, int32_t t, int32_t r)
        : FileName(std::move(fileName))
        , Comment(std::move(comment))
        , X(x)
        , Y(y)
        , Z(z)
        , T(t)
        , R(r)
    {
    }

    QString FileName;
    QString Comment;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    int32_t T = 0;
    int32_t R = 0;
    // The texts as the table held them. While a text is unchanged these
    // bytes are written back as they were, whatever code page wrote them.
    QByteArray FileNameBytes;
    QByteArray CommentBytes;
};

namespace posmemtable
{
inline constexpr int kHeaderSize = 4;
inline constexpr int kRecordSize = 536;
inline constexpr int kTextSize = 257;
inline constexpr int kLongestText = kTextSize - 1;

// Text as it is stored: ANSI as the instrument writes it (here Latin-1, one
// byte a character), a character outside it as '?', cut to 256 bytes.
// *replaced tells whether any character had to be replaced.
[[nodiscard]] QByteArray StoredText(const QString& text, bool* replaced = nullptr);
// The bytes a text is written as: `held` (the bytes read from the table)
// when `text` is still what they read as, else StoredText(text).
[[nodiscard]] QByteArray TextBytes(const QString& text, const QByteArray& held);
// The comment as the record keeps it: what the table can hold.
[[nodiscard]] QString FitComment(const QString& text, bool* replaced = nullptr);

[[nodiscard]] QByteArray Encode(const std::vector<TPosMemRecord>& records);

struct Decoded {
    std::vector<TPosMemRecord> Records;
    int32_t DeclaredCount = 0; // the count the file states
    // The file states more records than it holds (or a negative count):
    // what is there was read, the rest is lost.
    bool Short = false;
};
// False when the file is too short to hold even the count.
[[nodiscard]] bool Decode(const QByteArray& bytes, Decoded& out);

// A thumbnail name that stays inside the list's folder: not empty, no path
// separators, drive colons, control characters or leading dot.
[[nodiscard]] bool IsPlainFileName(const QString& name);
} // namespace posmemtable
