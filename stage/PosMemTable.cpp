/*
 * Converts the position memory between its records and the bytes of the table. Decode keeps a text
 * both as characters and as the raw bytes it read; Encode writes those bytes back while the text
 * is unchanged and otherwise takes the result of StoredText. FitComment uses StoredText as well,
 * so a comment it returns reads the same after a save and a load.
 */
#include "stage/PosMemTable.h"

#include <algorithm>

#include <QList>
#include <QString>
#include <QtEndian>


namespace posmemtable
{
namespace
{
constexpr int kCommentOffset = kTextSize;
// Two texts of 257 bytes end at 514; two bytes of padding bring the numbers to 516, and five of 4
// bytes end the record at 536.
constexpr int kPositionOffset = 516;

void putText(char* at, const QString& text, const QByteArray& held)
{
    // No terminator is written: at most 256 bytes go into a 257-byte field that Encode has filled
    // with zeros, so a zero remains after the text.
    const QByteArray bytes = TextBytes(text, held);
    std::copy(bytes.begin(), bytes.end(), at);
}

QByteArray takeBytes(const char* at)
{
    int n = 0;
    // The limit ends a field that has no zero in it, so the scan cannot run into the next field.
    while (n < kLongestText && at[n] != '\0')
        ++n;
    return QByteArray(at, n);
}
} // namespace

QByteArray StoredText(const QString& text, bool* replaced)
{
    QByteArray bytes;
    bool any = false;
    // Whole characters, so that one outside the basic plane is one '?', not two.
    for (const char32_t c : text.toUcs4()) {
        if (bytes.size() >= kLongestText)
            break;
        // A zero would end the text early in the table.
        const bool fits = c != 0 && c <= 0xFF;
        any = any || !fits;
        bytes.append(fits ? static_cast<char>(c) : '?');
    }
    if (replaced)
        *replaced = any;
    return bytes;
}

QByteArray TextBytes(const QString& text, const QByteArray& held)
{
    // Comparing the held bytes with the text reveals an edit: after "A" becomes "B" they no longer
    // match and the new text is encoded.
    if (!held.isEmpty() && held.size() <= kLongestText && !held.contains('\0') && QString::fromLatin1(held) == text)
        return held;
    return StoredText(text);
}

QString FitComment(const QString& text, bool* replaced)
{
    return QString::fromLatin1(StoredText(text, replaced));
}

QByteArray Encode(const std::vector<TPosMemRecord>& records)
{
    QByteArray out(kHeaderSize + kRecordSize * static_cast<int>(records.size()), '\0');
    qToLittleEndian<int32_t>(static_cast<int32_t>(records.size()), out.data());
    for (size_t i = 0; i < records.size(); ++i) {
        char* r = out.data() + kHeaderSize + kRecordSize * static_cast<int>(i);
        const TPosMemRecord& rec = records[i];
        putText(r, rec.FileName, rec.FileNameBytes);
        putText(r + kCommentOffset, rec.Comment, rec.CommentBytes);
        const int32_t values[] = { rec.X, rec.Y, rec.Z, rec.T, rec.R };
        for (int k = 0; k < 5; ++k)
            qToLittleEndian<int32_t>(values[k], r + kPositionOffset + 4 * k);
    }
    return out;
}

bool Decode(const QByteArray& bytes, Decoded& out)
{
    out = {};
    if (bytes.size() < kHeaderSize)
        return false;
    out.DeclaredCount = qFromLittleEndian<int32_t>(bytes.constData());
    const int present = static_cast<int>((bytes.size() - kHeaderSize) / kRecordSize);
    int count = out.DeclaredCount;
    // A count of 10 with 3 whole records present reads 3; a count of -1 reads none. Both set Short
    // and still return true.
    if (count < 0 || count > present) {
        out.Short = true;
        count = std::max(0, std::min(count, present));
    }
    for (int i = 0; i < count; ++i) {
        const char* r = bytes.constData() + kHeaderSize + kRecordSize * i;
        TPosMemRecord rec;
        rec.FileNameBytes = takeBytes(r);
        rec.CommentBytes = takeBytes(r + kCommentOffset);
        rec.FileName = QString::fromLatin1(rec.FileNameBytes);
        rec.Comment = QString::fromLatin1(rec.CommentBytes);
        rec.X = qFromLittleEndian<int32_t>(r + kPositionOffset);
        rec.Y = qFromLittleEndian<int32_t>(r + kPositionOffset + 4);
        rec.Z = qFromLittleEndian<int32_t>(r + kPositionOffset + 8);
        rec.T = qFromLittleEndian<int32_t>(r + kPositionOffset + 12);
        rec.R = qFromLittleEndian<int32_t>(r + kPositionOffset + 16);
        out.Records.push_back(rec);
    }
    return true;
}

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    return true;
}
} // namespace posmemtable
