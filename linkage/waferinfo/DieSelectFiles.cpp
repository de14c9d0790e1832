/*
 * Writes per-die flags as tagged text lines and reads them back as integers. Write formats the
 * whole text first and hands it to the atomic file writer. Read loads the file and passes it to
 * Parse, which takes it line by line through GetTagValue and stops at the first bad value or at
 * the die limit.
 */
#include "linkage/waferinfo/DieSelectFiles.h"

#include <charconv>
#include <cstdio>

#include <QFile>

#include "platform/base/AtomicFile.h"

namespace dieselect
{

int GetTagValue(QByteArrayView tag, QByteArrayView line, bool& tagMissing, bool& ok)
{
    ok = true;
    // An overlong line counts as 0 with ok still true and tagMissing left alone, so Parse neither
    // refuses nor counts it.
    if (line.size() >= 255)
        return 0;
    if (line.indexOf(tag) < 0) {
        tagMissing = true;
        return 0;
    }
    const qsizetype eq = line.indexOf('=');
    // Without an '=' the view stays empty, and ok then ends up false.
    QByteArrayView v = eq < 0 ? QByteArrayView() : line.sliced(eq + 1);
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.chop(1);
    const char* first = v.data();
    const char* last = first + v.size();
    // One sign only: "+-5" is no number.
    if (first != last && *first == '+' && !(last - first > 1 && first[1] == '-'))
        ++first;
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // from_chars stops at the first character it can't use, so "1x" converts but leaves end short
    // of last. An overflowing number fails through ec.
    ok = first != last && ec == std::errc() && end == last;
    return ok ? value : 0;
}

QByteArray Format(const char* tag, const std::vector<char>& flags)
{
    QByteArray out;
    // A DISP_DIE line takes 8 + 1 + 8 + 3 + 1 + 2 = 23 bytes, so 24 a line avoids regrowing.
    out.reserve(static_cast<qsizetype>(flags.size()) * 24);
    char line[64];
    for (size_t i = 0; i < flags.size(); ++i) {
        const int n = std::snprintf(line, sizeof line, "%s %8d = %d\r\n", tag, static_cast<int>(i), flags[i] ? 1 : 0);
        out.append(line, n);
    }
    return out;
}

bool Write(const QString& fileName, const char* tag, const std::vector<char>& flags, QString& error)
{
    return WriteFileAtomically(fileName, Format(tag, flags), &error);
}

ReadOutcome Parse(QByteArrayView tag, const QByteArray& text)
{
    ReadOutcome out;
    qsizetype from = 0;
    const qsizetype size = text.size();
    while (from < size) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = size;
        QByteArrayView line(text.constData() + from, end - from);
        // A newline at the very end of the text adds no extra die, while a blank line in between
        // still takes up an index with value 0.
        from = end + 1;
        if (static_cast<int>(out.values.size()) >= kMaxDies) {
            out.kind = ReadOutcome::Kind::Refused;
            out.error = QStringLiteral("more than %1 dies").arg(kMaxDies);
            out.values.clear();
            return out;
        }
        bool ok = true;
        bool missing = false;
        const int v = GetTagValue(tag, line, missing, ok);
        if (missing)
            ++out.tagMissingLines;
        if (!ok) {
            out.kind = ReadOutcome::Kind::Refused;
            // With no '=' indexOf gives -1, so the slice starts at 0 and the message quotes the
            // whole line. The values read before this line stay in the outcome.
            out.error = QStringLiteral("'%1' is not a valid integer value")
                            .arg(QString::fromUtf8(line.sliced(line.indexOf('=') + 1).toByteArray().trimmed()));
            return out;
        }
        out.values.push_back(v);
    }
    return out;
}

ReadOutcome Read(const QString& fileName, const char* tag)
{
    QFile f(fileName);
    ReadOutcome out;
    if (!f.exists()) {
        out.kind = ReadOutcome::Kind::Missing;
        return out;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        out.kind = ReadOutcome::Kind::Refused;
        out.error = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString());
        return out;
    }
    out = Parse(QByteArrayView(tag), f.readAll());
    if (out.kind == ReadOutcome::Kind::Refused)
        out.error = QStringLiteral("%1: %2").arg(fileName, out.error);
    return out;
}

} // namespace dieselect
