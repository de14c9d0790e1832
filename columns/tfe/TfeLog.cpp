#include "columns/tfe/TfeLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <stdio.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include "platform/base/AtomicFile.h"

namespace tfelog_detail
{
// File-local, so that the compiler may inline them into the reader's loop.
namespace
{
constexpr int kMaxItems = 13;
// A first row longer than this is no row of the log.
constexpr qint64 kFirstRowLimit = 4096;

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Splits a row into items at commas and blanks outside double quotes, the
// way the platform's comma text does: blanks around an item go, two
// commas give an empty item, a quoted item is kept whole. False when the
// row has more items than any row of the log.
bool splitRow(std::string_view line, std::array<std::string_view, kMaxItems>& items, int& count,
    std::array<std::string, kMaxItems>& unquoted)
{
    count = 0;
    size_t p = 0;
    const size_t n = line.size();
    const auto skipBlanks = [&] {
        while (p < n && isBlank(line[p]))
            ++p;
    };
    const auto add = [&](std::string_view item) {
        if (count >= kMaxItems)
            return false;
        items[count++] = item;
        return true;
    };
    skipBlanks();
    while (p < n) {
        if (line[p] == '"') {
            std::string& text = unquoted[count < kMaxItems ? count : 0];
            text.clear();
            ++p;
            while (p < n) {
                if (line[p] == '"') {
                    if (p + 1 < n && line[p + 1] == '"') {
                        text += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                text += line[p++];
            }
            if (!add(text))
                return false;
        } else {
            const size_t start = p;
            while (p < n && !isBlank(line[p]) && line[p] != ',')
                ++p;
            if (!add(line.substr(start, p - start)))
                return false;
        }
        skipBlanks();
        if (p < n && line[p] == ',') {
            if (p + 1 == n && !add(std::string_view()))
                return false;
            ++p;
            skipBlanks();
        }
    }
    return true;
}

bool toNumber(std::string_view text, double& value)
{
    // One sign only: "+-5" is no number (the conversion takes a minus).
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// 1 to `maxDigits` digits, the whole text.
bool toPart(std::string_view text, int maxDigits, int& value)
{
    if (text.empty() || static_cast<int>(text.size()) > maxDigits)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "a<sep>b<sep>c" into up to three numbers; `parts` says how many it had.
bool splitParts(std::string_view text, std::string_view separators, int maxDigits, std::array<int, 3>& v, int& parts)
{
    parts = 0;
    size_t start = 0;
    while (true) {
        size_t at = start;
        while (at < text.size() && separators.find(text[at]) == std::string_view::npos)
            ++at;
        if (at == text.size())
            at = std::string_view::npos;
        const std::string_view piece = text.substr(start, at == std::string_view::npos ? at : at - start);
        if (parts >= 3 || !toPart(piece, maxDigits, v[parts]))
            return false;
        ++parts;
        if (at == std::string_view::npos)
            return true;
        start = at + 1;
    }
}

// Local time at the top of the hour, kept for the next row: a log holds
// thousands of rows an hour, and the time-zone work is the slow part.
qint64 hourStartMsecs(const QDate& date, int hour)
{
    thread_local qint64 cachedDay = -1;
    thread_local int cachedHour = -1;
    thread_local qint64 cachedMsecs = 0;
    if (date.toJulianDay() != cachedDay || hour != cachedHour) {
        cachedDay = date.toJulianDay();
        cachedHour = hour;
        cachedMsecs = QDateTime(date, QTime(hour, 0)).toMSecsSinceEpoch();
    }
    return cachedMsecs;
}

bool toMsecs(std::string_view dateText, std::string_view timeText, qint64& msecs)
{
    std::array<int, 3> d {};
    std::array<int, 3> t {};
    int dateParts = 0;
    int timeParts = 0;
    if (!splitParts(dateText, "/-.", 4, d, dateParts) || dateParts != 3)
        return false;
    if (!splitParts(timeText, ":", 2, t, timeParts) || timeParts < 2)
        return false;
    if (timeParts == 2)
        t[2] = 0;
    const QDate date(d[0], d[1], d[2]);
    if (!date.isValid() || d[0] < 100 || t[0] > 23 || t[1] > 59 || t[2] > 59)
        return false;
    msecs = hourStartMsecs(date, t[0]) + (t[1] * 60 + t[2]) * 1000LL;
    return true;
}

// The row as the log's own writer makes it: "yyyy/mm/dd hh:nn:ss", then
// plain decimals ("-12.345") each after one comma, nothing else. Nearly
// every row of a log is such a row; it is read in one pass without being
// cut into items, and its digits give the same doubles as the general
// conversion: a whole number of at most 15 digits and a power of ten up to
// 10^15 are both exact, so their quotient is the correctly rounded value.
// A row of any other shape, or one this pass doubts, is left to the
// general reader, which alone decides that a row is bad.
struct WrittenRowCache {
    // "yyyy/mm/dd hh" of the last row read this way and its hour's start.
    char stamp[13] = {};
    qint64 hourMsecs = 0;
    bool valid = false;
};

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline int twoDigits(const char* p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

bool readWrittenRow(std::string_view line, TTFELogSample& s, qint64& msecs, WrittenRowCache& cache)
{
    static constexpr double kTens[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
        1e14, 1e15 };
    constexpr size_t kStamp = 19;
    const char* const r = line.data();
    const size_t n = line.size();
    if (n <= kStamp || r[4] != '/' || r[7] != '/' || r[10] != ' ' || r[13] != ':' || r[16] != ':'
        || r[kStamp] != ',')
        return false;
    for (const size_t at : { 0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18 })
        if (!isDigit(r[at]))
            return false;
    const int minute = twoDigits(r + 14);
    const int second = twoDigits(r + 17);
    if (minute > 59 || second > 59)
        return false;
    if (!cache.valid || std::memcmp(cache.stamp, r, sizeof cache.stamp) != 0) {
        const int year = twoDigits(r) * 100 + twoDigits(r + 2);
        const int hour = twoDigits(r + 11);
        const QDate date(year, twoDigits(r + 5), twoDigits(r + 8));
        if (year < 100 || hour > 23 || !date.isValid())
            return false;
        cache.hourMsecs = hourStartMsecs(date, hour);
        std::memcpy(cache.stamp, r, sizeof cache.stamp);
        cache.valid = true;
    }
    double* const fields[] = { &s.RAccV, &s.RFilA, &s.RExtV, &s.RSupV, &s.RFilV, &s.REmiA, &s.WAccV, &s.WFilA,
        &s.WExtV, &s.WSupV, &s.RVac };
    size_t p = kStamp;
    int count = 0;
    while (p < n) {
        // p stands on the comma before the next number.
        if (count == 11)
            return false;
        ++p;
        const bool negative = p < n && r[p] == '-';
        p += negative ? 1 : 0;
        uint64_t mantissa = 0;
        int digits = 0;
        int fraction = 0;
        for (; p < n && isDigit(r[p]); ++p, ++digits)
            mantissa = mantissa * 10 + static_cast<uint64_t>(r[p] - '0');
        if (digits == 0)
            return false;
        if (p < n && r[p] == '.') {
            ++p;
            for (; p < n && isDigit(r[p]); ++p, ++fraction)
                mantissa = mantissa * 10 + static_cast<uint64_t>(r[p] - '0');
            if (fraction == 0)
                return false;
        }
        if (digits + fraction > 15 || (p < n && r[p] != ','))
            return false;
        const double v = static_cast<double>(mantissa) / kTens[fraction];
        *fields[count++] = negative ? -v : v;
    }
    if (count < 10)
        return false;
    if (count == 10)
        s.RVac = 0.0;
    msecs = cache.hourMsecs + (minute * 60 + second) * 1000LL;
    return true;
}

QByteArray schemaBytes()
{
    QByteArray out;
    for (const QString& line : TTfeLog::SchemaLines())
        out += line.toLatin1() + "\r\n";
    return out;
}

void appendNumber(QByteArray& out, double value)
{
    // A read-back that is no number is logged as 0, so the row stays a row
    // that every reader of the text table takes.
    if (!std::isfinite(value))
        value = 0.0;
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    out += ',';
    if (ec == std::errc())
        out.append(buf, end - buf);
    else
        out += "0.000";
}
} // namespace
} // namespace tfelog_detail

TTfeLog::TTfeLog(QString homePath)
    : home_(std::move(homePath))
{
}

QString TTfeLog::LogPath() const
{
    return QDir(home_).filePath(QLatin1String(kLogName));
}

QString TTfeLog::SchemaPath() const
{
    return QDir(home_).filePath(QLatin1String(kSchemaName));
}

QString TTfeLog::ArchiveFolderPath() const
{
    return QDir(home_).filePath(QLatin1String(kArchiveFolder));
}

const QStringList& TTfeLog::SchemaLines()
{
    static const QStringList lines {
        QStringLiteral("[TFELOG]"),
        QStringLiteral("Filetype=Varying"),
        QStringLiteral("CharSet=ascii"),
        QStringLiteral("Delimiter="),
        QStringLiteral("Separator=,"),
        QStringLiteral("Field1=MonDateTime,Char,30,00,00"),
        QStringLiteral("Field2=RAccV,Float,10,03,30"),
        QStringLiteral("Field3=RFilA,Float,10,03,30"),
        QStringLiteral("Field4=RExtV,Float,10,03,30"),
        QStringLiteral("Field5=RSupV,Float,10,03,30"),
        QStringLiteral("Field6=RFilV,Float,10,03,30"),
        QStringLiteral("Field7=REmiA,Float,10,03,30"),
        QStringLiteral("Field8=WAccV,Float,10,03,30"),
        QStringLiteral("Field9=WFilA,Float,10,03,30"),
        QStringLiteral("Field10=WExtV,Float,10,03,30"),
        QStringLiteral("Field11=WSupV,Float,10,03,30"),
        QStringLiteral("Field12=RVac,Float,10,03,30"),
    };
    return lines;
}

bool TTfeLog::writeSchema(QString* error) const
{
    return WriteFileAtomically(SchemaPath(), tfelog_detail::schemaBytes(), error);
}

bool TTfeLog::createEmptyLog(QString* error) const
{
    return WriteFileAtomically(LogPath(), QByteArray(), error);
}

QString TTfeLog::freeName(const QString& wanted) const
{
    const QDir folder(ArchiveFolderPath());
    if (!QFileInfo::exists(folder.filePath(wanted)))
        return folder.filePath(wanted);
    const QFileInfo name(wanted);
    for (int k = 2;; ++k) {
        const QString candidate
            = QStringLiteral("%1_%2.%3").arg(name.completeBaseName()).arg(k).arg(name.suffix());
        if (!QFileInfo::exists(folder.filePath(candidate)))
            return folder.filePath(candidate);
    }
}

TTfeLog::Outcome TTfeLog::Prepare()
{
    Outcome o;
    QString why;
    QFile schema(SchemaPath());
    const bool schemaRight = schema.open(QIODevice::ReadOnly) && schema.readAll() == tfelog_detail::schemaBytes();
    schema.close();
    if (!schemaRight && !writeSchema(&why))
        o.Message = QStringLiteral("Cannot write %1: %2").arg(SchemaPath(), why);

    const QFileInfo info(LogPath());
    if (!info.exists() && !info.isSymLink()) {
        if (!createEmptyLog(&why)) {
            o.Ok = false;
            o.Message = QStringLiteral("Cannot create %1: %2").arg(LogPath(), why);
        }
        return o;
    }
    QFile log(LogPath());
    if (info.isFile() && log.open(QIODevice::ReadOnly))
        return o;
    // Kept for whoever can still read it; the gun goes on into a fresh log.
    QString bad = LogPath() + QLatin1String(kBadSuffix);
    for (int k = 2; QFileInfo::exists(bad) || QFileInfo(bad).isSymLink(); ++k)
        bad = LogPath() + QLatin1String(kBadSuffix) + QString::number(k);
    if (!QDir().rename(LogPath(), bad)) {
        o.Ok = false;
        o.Message = QStringLiteral("The gun log %1 cannot be read and cannot be moved aside.").arg(LogPath());
        return o;
    }
    o.MovedTo = bad;
    o.Message = QStringLiteral("The gun log %1 cannot be read; it is kept as %2 and a new log is started.")
                    .arg(LogPath(), bad);
    if (!createEmptyLog(&why)) {
        o.Ok = false;
        o.Message += QStringLiteral(" Cannot create %1: %2").arg(LogPath(), why);
    }
    return o;
}

QDateTime TTfeLog::FirstRowTime(bool* hasRows) const
{
    if (hasRows)
        *hasRows = false;
    QFile in(LogPath());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = in.read(tfelog_detail::kFirstRowLimit);
    qsizetype end = head.indexOf('\n');
    if (end < 0)
        end = head.size();
    QByteArrayView line = QByteArrayView(head).first(end);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return {};
    if (hasRows)
        *hasRows = true;
    TTFELogRecord record;
    if (!ParseRow(line, record))
        return {};
    return QDateTime::fromMSecsSinceEpoch(record.Msecs);
}

TTfeLog::Outcome TTfeLog::ArchiveIfOld(const QDate& today, int minWholeDays)
{
    Outcome o;
    bool hasRows = false;
    const QDateTime first = FirstRowTime(&hasRows);
    // A first row without a valid date counts as written now.
    if (!hasRows || !first.isValid() || first.date().daysTo(today) < minWholeDays)
        return o;
    const auto fail = [&o](const QString& message) {
        o.Ok = false;
        o.Message = message;
        return o;
    };
    if (!QDir().mkpath(ArchiveFolderPath()))
        return fail(QStringLiteral("Cannot create the archive folder %1; the gun log is kept.").arg(ArchiveFolderPath()));
    const QString target = freeName(first.toString(QStringLiteral("MMdd")) + QLatin1String(kLogName));

    const FileLock lock(LogPath());
    if (!lock.held())
        return fail(QStringLiteral("%1 is locked by another writer; the gun log is not archived now.").arg(LogPath()));
    // Moved whole, never over another file: no byte of the log is written
    // again, so a log of years is archived as fast as one of a day.
    const QByteArray from = QFile::encodeName(LogPath());
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error != EXDEV && error != EINVAL && error != ENOSYS)
            return fail(QStringLiteral("Cannot move the gun log to %1 (%2); the gun log is kept.")
                            .arg(target, QString::fromLocal8Bit(std::strerror(error))));
        if (!copyToArchive(target, o))
            return o;
    }
    o.MovedTo = target;
    o.FirstRow = first;
    QString why;
    if (!createEmptyLog(&why))
        return fail(QStringLiteral("The gun log is archived as %1 but %2 cannot be created: %3").arg(target, LogPath(), why));
    if (!writeSchema(&why))
        o.Message = QStringLiteral("Cannot write %1: %2").arg(SchemaPath(), why);
    return o;
}

bool TTfeLog::copyToArchive(const QString& target, Outcome& o) const
{
    const auto fail = [&o](const QString& message) {
        o.Ok = false;
        o.Message = message;
        return false;
    };
    QFile in(LogPath());
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1; the gun log is kept.").arg(LogPath()));
    const QByteArray bytes = in.readAll();
    const bool readAll = in.error() == QFileDevice::NoError;
    in.close();
    if (!readAll)
        return fail(QStringLiteral("Cannot read %1; the gun log is kept.").arg(LogPath()));
    QString why;
    if (!WriteFileAtomically(target, bytes, &why))
        return fail(QStringLiteral("Cannot archive the gun log as %1 (%2); the gun log is kept.").arg(target, why));
    QFile check(target);
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != bytes) {
        check.close();
        QFile::remove(target);
        return fail(QStringLiteral("The archive %1 does not read back as the gun log; the gun log is kept.").arg(target));
    }
    check.close();
    if (!QFile::remove(LogPath())) {
        o.MovedTo = target;
        return fail(QStringLiteral("The gun log is archived as %1 but %2 cannot be deleted.").arg(target, LogPath()));
    }
    return true;
}

QByteArray TTfeLog::FormatRow(const QDateTime& when, const TTFELogSample& s)
{
    const QDate d = when.date();
    const QTime t = when.time();
    char stamp[48];
    const int n = std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
        t.hour(), t.minute(), t.second());
    QByteArray out;
    out.reserve(160);
    out.append(stamp, n);
    for (double v : { s.RAccV, s.RFilA, s.RExtV, s.RSupV, s.RFilV, s.REmiA, s.WAccV, s.WFilA, s.WExtV, s.WSupV, s.RVac })
        tfelog_detail::appendNumber(out, v);
    return out;
}

bool TTfeLog::Append(const QDateTime& when, const TTFELogSample& sample, QString* error)
{
    const auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const FileLock lock(LogPath());
    if (!lock.held())
        return failed(QStringLiteral("%1 is locked by another writer").arg(LogPath()));
    QFile out(LogPath());
    if (!out.open(QIODevice::ReadWrite))
        return failed(QStringLiteral("Cannot write %1: %2").arg(LogPath(), out.errorString()));
    const qint64 before = out.size();
    QByteArray data;
    if (before > 0) {
        char last = '\n';
        if (!out.seek(before - 1) || out.read(&last, 1) != 1)
            return failed(QStringLiteral("Cannot read %1: %2").arg(LogPath(), out.errorString()));
        // A row an interrupted write left open is closed first.
        if (last != '\n')
            data += "\r\n";
    }
    data += FormatRow(when, sample);
    data += "\r\n";
    const bool written = out.seek(before) && out.write(data) == data.size() && out.flush();
    const QString why = out.errorString();
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        // No part of the row may stay behind.
        QFile::resize(LogPath(), before);
        return failed(QStringLiteral("Cannot append to %1: %2").arg(LogPath(), why));
    }
    return true;
}

namespace tfelog_detail
{
namespace
{
// Any row: cut into items as the platform's comma text is, then converted.
bool parseItems(QByteArrayView line, TTFELogRecord& out)
{
    std::array<std::string_view, kMaxItems> items;
    std::array<std::string, kMaxItems> unquoted;
    int count = 0;
    if (!splitRow(std::string_view(line.data(), static_cast<size_t>(line.size())), items, count, unquoted))
        return false;
    if (count != 12 && count != 13)
        return false;
    TTFELogRecord r;
    if (!toMsecs(items[0], items[1], r.Msecs))
        return false;
    TTFELogSample& s = r.Sample;
    double* fields[] = { &s.RAccV, &s.RFilA, &s.RExtV, &s.RSupV, &s.RFilV, &s.REmiA, &s.WAccV, &s.WFilA, &s.WExtV,
        &s.WSupV, &s.RVac };
    for (int i = 2; i < count; ++i)
        if (!toNumber(items[i], *fields[i - 2]))
            return false;
    out = r;
    return true;
}

bool parseRow(QByteArrayView line, TTFELogRecord& out, WrittenRowCache& cache)
{
    TTFELogRecord written;
    if (readWrittenRow(std::string_view(line.data(), static_cast<size_t>(line.size())), written.Sample,
            written.Msecs, cache)) {
        out = written;
        return true;
    }
    return parseItems(line, out);
}
} // namespace
} // namespace tfelog_detail

bool TTfeLog::ParseRow(QByteArrayView line, TTFELogRecord& out)
{
    tfelog_detail::WrittenRowCache cache;
    return tfelog_detail::parseRow(line, out, cache);
}

namespace
{
// Hands `take` each row of the lines in `bytes` (the last one may lack its
// line end); false when an empty line ended the rows.
bool readLines(QByteArrayView bytes, const std::function<void(const TTFELogRecord&)>& take,
    tfelog_detail::WrittenRowCache& cache)
{
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    TTFELogRecord record;
    while (start < n) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = n;
        QByteArrayView line = bytes.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            return false;
        if (tfelog_detail::parseRow(line, record, cache))
            take(record);
        start = end + 1;
    }
    return true;
}
} // namespace

void TTfeLog::ReadBytes(QByteArrayView bytes, const std::function<void(const TTFELogRecord&)>& take)
{
    tfelog_detail::WrittenRowCache cache;
    readLines(bytes, take, cache);
}

void TTfeLog::ReadBytes(QByteArrayView bytes, std::vector<TTFELogRecord>& out)
{
    ReadBytes(bytes, [&out](const TTFELogRecord& r) { out.push_back(r); });
}

bool TTfeLog::ReadFile(const QString& path, const std::function<void(const TTFELogRecord&)>& take, QString* error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, in.errorString());
        return false;
    }
    // Read a block at a time, whole lines handed on and the rest kept for the
    // next block: a log of days is tens of megabytes, and memory of that size
    // taken and given back at every loading costs more than the reading.
    constexpr qsizetype kBlock = qsizetype(1) << 20;
    QByteArray buffer;
    qsizetype kept = 0;
    tfelog_detail::WrittenRowCache cache;
    for (;;) {
        buffer.resize(kept + kBlock);
        const qint64 got = in.read(buffer.data() + kept, kBlock);
        if (got < 0 || in.error() != QFileDevice::NoError) {
            if (error)
                *error = QStringLiteral("Cannot read %1: %2").arg(path, in.errorString());
            return false;
        }
        const qsizetype filled = kept + static_cast<qsizetype>(got);
        if (got == 0) {
            readLines(QByteArrayView(buffer.constData(), kept), take, cache);
            return true;
        }
        const qsizetype lastEnd = QByteArrayView(buffer.constData(), filled).lastIndexOf('\n');
        if (lastEnd < 0) {
            kept = filled; // a line longer than a block: read on
            continue;
        }
        if (!readLines(QByteArrayView(buffer.constData(), lastEnd + 1), take, cache))
            return true;
        kept = filled - (lastEnd + 1);
        std::memmove(buffer.data(), buffer.constData() + lastEnd + 1, static_cast<size_t>(kept));
    }
}

bool TTfeLog::ReadFile(const QString& path, std::vector<TTFELogRecord>& out, QString* error)
{
    return ReadFile(path, [&out](const TTFELogRecord& r) { out.push_back(r); }, error);
}

TTfeLogPieces::TTfeLogPieces(const QStringList& paths)
{
    // In the order of their first rows; a file without a readable first row
    // keeps its place before those that have one.
    std::vector<std::pair<qint64, QString>> ordered;
    ordered.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) {
        qint64 first = std::numeric_limits<qint64>::min();
        QFile in(path);
        if (in.open(QIODevice::ReadOnly)) {
            QByteArray head = in.readLine(tfelog_detail::kFirstRowLimit);
            while (head.endsWith('\n') || head.endsWith('\r'))
                head.chop(1);
            TTFELogRecord record;
            if (!head.isEmpty() && TTfeLog::ParseRow(head, record))
                first = record.Msecs;
        }
        ordered.emplace_back(first, path);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [first, path] : ordered)
        paths_.append(path);
    file_ = static_cast<int>(paths_.size()) - 1;
}

bool TTfeLogPieces::openFile(QString* error)
{
    const QFileInfo info(paths_[file_]);
    QFile in(paths_[file_]);
    if (!info.isFile() || !in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(paths_[file_], in.errorString());
        return false;
    }
    end_ = in.size();
    return true;
}

bool TTfeLogPieces::ReadEarlier(Piece& piece, QString* error, qint64 bytes)
{
    piece = Piece();
    while (file_ >= 0) {
        if (end_ < 0 && !openFile(error)) {
            --file_;
            end_ = -1;
            return true;
        }
        if (end_ == 0) {
            --file_;
            end_ = -1;
            continue;
        }
        QFile in(paths_[file_]);
        if (!in.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("Cannot read %1: %2").arg(paths_[file_], in.errorString());
            --file_;
            end_ = -1;
            return true;
        }
        // Whole lines only: the block starts after the first line end in it
        // unless it starts the file; a line longer than the block widens it.
        qint64 want = std::max<qint64>(bytes, 4096);
        qint64 start = 0;
        QByteArray block;
        qsizetype skip = 0;
        for (;;) {
            start = std::max<qint64>(0, end_ - want);
            if (!in.seek(start)) {
                if (error)
                    *error = QStringLiteral("Cannot read %1: %2").arg(paths_[file_], in.errorString());
                --file_;
                end_ = -1;
                return true;
            }
            block = in.read(end_ - start);
            if (block.size() != end_ - start) {
                if (error)
                    *error = QStringLiteral("Cannot read %1: %2").arg(paths_[file_], in.errorString());
                --file_;
                end_ = -1;
                return true;
            }
            if (start == 0) {
                skip = 0;
                break;
            }
            const qsizetype lineEnd = block.indexOf('\n');
            if (lineEnd >= 0) {
                skip = lineEnd + 1;
                break;
            }
            want *= 2;
        }
        piece.File = file_;
        tfelog_detail::WrittenRowCache cache;
        const QByteArrayView lines = QByteArrayView(block).sliced(skip);
        // A row of the log is some 90 bytes.
        piece.Rows.reserve(static_cast<size_t>(lines.size() / 80 + 1));
        const bool whole = readLines(
            lines, [&piece](const TTFELogRecord& r) { piece.Rows.push_back(r); }, cache);
        if (!whole) {
            // The rows after the first empty line of this piece are no rows;
            // nor are those of the file read before (after it in the file).
            piece.DropLaterRowsOfFile = true;
        }
        end_ = start + skip;
        return true;
    }
    return false;
}
