#include "platform/db/TextTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/base/AtomicFile.h"
#include "platform/base/Paths.h"
#include "platform/db/DbError.h"

namespace
{

using Kind = EDBEngineError::Kind;

// A file's identity and state as one stat gives them: the same file (device
// and inode), of the same size, last written at the same moment. Read without
// any time-zone work, so looking costs one system call.
struct TextTableStamp {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    int64_t modifiedNs = 0;
    bool operator==(const TextTableStamp& o) const
    {
        return exists == o.exists && regular == o.regular && device == o.device && inode == o.inode && size == o.size
            && modifiedNs == o.modifiedNs;
    }
};

TextTableStamp textTableStampFrom(const struct stat& st)
{
    TextTableStamp s;
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

TextTableStamp textTableStampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return textTableStampFrom(st);
}

TextTableStamp textTableStampOfOpen(const QFile& file)
{
    struct stat st {};
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return {};
    return textTableStampFrom(st);
}

// What this process knows of a table file it last left: its stamp, how many
// records that file holds and whether it ends with a whole line. A file that
// still shows the same stamp needs no counting when it is opened again, and no
// look at its last byte before an append.
struct KnownFile {
    TextTableStamp stamp;
    int64_t records = 0;
    bool endsWithLine = false;
};

std::mutex& knownMutex()
{
    static std::mutex m;
    return m;
}

std::map<QString, KnownFile>& knownFiles()
{
    static std::map<QString, KnownFile> files;
    return files;
}

void remember(const QString& path, const TextTableStamp& stamp, int64_t records, bool endsWithLine)
{
    std::lock_guard lock(knownMutex());
    if (stamp.exists)
        knownFiles()[path] = { stamp, records, endsWithLine };
    else
        knownFiles().erase(path);
}

void forget(const QString& path)
{
    std::lock_guard lock(knownMutex());
    knownFiles().erase(path);
}

bool recall(const QString& path, const TextTableStamp& stamp, int64_t& records, bool* endsWithLine = nullptr)
{
    std::lock_guard lock(knownMutex());
    const auto it = knownFiles().find(path);
    if (!stamp.exists || it == knownFiles().end() || !(it->second.stamp == stamp))
        return false;
    records = it->second.records;
    if (endsWithLine)
        *endsWithLine = it->second.endsWithLine;
    return true;
}

// Schema files found to name a table's fields, with the stamp they had then:
// the same file is not read again at every opening.
struct KnownSchema {
    TextTableStamp stamp;
    QStringList fields;
};

std::map<QString, KnownSchema>& knownSchemas()
{
    static std::map<QString, KnownSchema> schemas;
    return schemas;
}

QStringList fieldNames(const std::vector<TextField>& fields)
{
    QStringList names;
    for (const TextField& f : fields)
        names << f.Name.toLower();
    return names;
}

bool schemaKnown(const QString& path, const TextTableStamp& stamp, const QStringList& fields)
{
    std::lock_guard lock(knownMutex());
    const auto it = knownSchemas().find(path);
    return it != knownSchemas().end() && it->second.stamp == stamp && it->second.fields == fields;
}

void rememberSchema(const QString& path, const TextTableStamp& stamp, const QStringList& fields)
{
    std::lock_guard lock(knownMutex());
    knownSchemas()[path] = { stamp, fields };
}

QString kindName(TextField::Kind kind)
{
    return kind == TextField::Kind::Integer ? QStringLiteral("LONGINT") : QStringLiteral("CHAR");
}

// A record is one line: a line break inside a value (a multi-line comment)
// becomes a space, CR LF as one, before the value is cut to its field's
// width, and the cut never splits a character in two.
QString textTableFieldText(const QString& value, int width)
{
    // Most values fit and hold no line break: they go as they are.
    if (value.size() <= width && (value.isEmpty() || !value.back().isHighSurrogate())
        && value.indexOf(QLatin1Char('\r')) < 0 && value.indexOf(QLatin1Char('\n')) < 0)
        return value;
    QString text;
    text.reserve(std::clamp<qsizetype>(width, 0, value.size()));
    for (qsizetype i = 0; i < value.size() && text.size() < width; ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            text += QLatin1Char(' ');
        } else {
            text += c;
        }
    }
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

// Appends the text in double quotes, a quote inside doubled.
void appendQuoted(QByteArray& line, const QString& text)
{
    line += '"';
    const qsizetype start = line.size();
    line += text.toUtf8();
    if (line.indexOf('"', start) >= 0) {
        QByteArray bytes = line.mid(start);
        bytes.replace('"', "\"\"");
        line.truncate(start);
        line += bytes;
    }
    line += '"';
}

// Lines and an open last line of a file's bytes.
int64_t countRecords(const QByteArray& bytes)
{
    int64_t n = bytes.count('\n');
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        ++n;
    return n;
}

// Writes all of `data` through `fd`; false with errno set when a write fails.
bool writeAllTo(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Every byte of the file open as `fd`, read from its start whatever the
// file position; false with errno set when a read fails.
bool readAllFrom(int fd, QByteArray& bytes)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, n);
    }
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TextTable::TextTable(const QString& filePath, std::vector<TextField> fields)
    : path_(ResolvePath(MapWindowsPath(filePath)))
    , fields_(std::move(fields))
    , lowerNames_(fieldNames(fields_))
{
    const QFileInfo info(path_);
    schemaPath_ = info.dir().filePath(info.completeBaseName() + QStringLiteral(".sch"));
}

TextTable::~TextTable()
{
    closeFile();
}

void TextTable::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool TextTable::Exists() const
{
    return QFileInfo(path_).isFile();
}

void TextTable::requireClosed(const char* what) const
{
    if (active_)
        throw EDatabaseError(QStringLiteral("Cannot %1 an open table: %2").arg(QLatin1String(what), path_));
}

void TextTable::requireOpen(const char* what) const
{
    if (!active_)
        throw EDatabaseError(QStringLiteral("Cannot %1 a closed table: %2").arg(QLatin1String(what), path_));
}

QByteArray TextTable::schemaText() const
{
    // The layout of the platform's ASCII tables: a section named after
    // the table, delimited records, one line per field with its offset.
    QByteArray s;
    s += '[' + QFileInfo(path_).completeBaseName().toUpper().toUtf8() + "]\r\n";
    s += "FILETYPE=VARYING\r\nCHARSET=ascii\r\nDELIMITER=\"\r\nSEPARATOR=,\r\n";
    int offset = 0;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TextField& f = fields_[i];
        s += QStringLiteral("Field%1=%2,%3,%4,00,%5\r\n")
                 .arg(i + 1)
                 .arg(f.Name, kindName(f.DataType))
                 .arg(f.Width, 2, 10, QLatin1Char('0'))
                 .arg(offset, 2, 10, QLatin1Char('0'))
                 .toUtf8();
        offset += f.Width;
    }
    return s;
}

void TextTable::CreateTable()
{
    requireClosed("create");
    QString why;
    if (!WriteFileAtomically(SchemaPath(), schemaText(), &why) || !WriteFileAtomically(path_, QByteArray(), &why))
        throw EDBEngineError(Kind::Other, QStringLiteral("Cannot create %1: %2").arg(path_, why));
    remember(path_, textTableStampOf(path_), 0, true);
}

void TextTable::DeleteTable()
{
    requireClosed("delete");
    forget(path_);
    if (QFileInfo::exists(path_) && !QFile::remove(path_))
        throw EDBEngineError(Kind::Other, QStringLiteral("Cannot delete %1").arg(path_));
    QFile::remove(SchemaPath());
}

QString TextTable::MoveAside(const QString& suffix)
{
    requireClosed("move");
    forget(path_);
    const QString aside = path_ + suffix;
    const QString schemaAside = SchemaPath() + suffix;
    QFile::remove(aside);
    if (!QFile::rename(path_, aside))
        throw EDBEngineError(Kind::Other, QStringLiteral("Cannot move %1 aside").arg(path_));
    if (QFileInfo::exists(SchemaPath())) {
        QFile::remove(schemaAside);
        QFile::rename(SchemaPath(), schemaAside);
    }
    return aside;
}

void TextTable::Rotate(const QString& destinationPath)
{
    requireClosed("rotate");
    const QString dest = MapWindowsPath(destinationPath);
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly))
        throw EDBEngineError(Kind::NoSuchTable, QStringLiteral("Cannot read %1").arg(path_));
    const QByteArray bytes = in.readAll();
    const bool readable = in.error() == QFileDevice::NoError;
    in.close();
    QString why;
    // The old records reach their copy before the table starts afresh.
    if (!readable || !WriteFileAtomically(dest, bytes, &why))
        throw EDBEngineError(Kind::Other, QStringLiteral("Cannot copy %1 to %2: %3").arg(path_, dest, why));
    CreateTable();
}

void TextTable::Open()
{
    if (active_)
        return;
    const TextTableStamp stamp = textTableStampOf(path_);
    if (!stamp.exists || !stamp.regular)
        throw EDBEngineError(Kind::NoSuchTable, QStringLiteral("Table does not exist: %1").arg(path_));
    // A schema that names other fields belongs to another table.
    const QString& schemaPath = schemaPath_;
    const TextTableStamp schemaStamp = textTableStampOf(schemaPath);
    const QStringList& names = lowerNames_;
    if (schemaStamp.exists && !schemaKnown(schemaPath, schemaStamp, names)) {
        QFile schema(schemaPath);
        if (!schema.open(QIODevice::ReadOnly))
            throw EDBEngineError(Kind::NotATable, QStringLiteral("Cannot read the schema of %1").arg(path_));
        const QByteArray text = schema.readAll();
        int found = 0;
        for (QByteArray line : text.split('\n')) {
            line = line.trimmed();
            if (!line.toLower().startsWith("field"))
                continue;
            const int eq = line.indexOf('=');
            const QString name = QString::fromUtf8(line.mid(eq + 1).split(',').value(0)).trimmed();
            if (eq < 0 || found >= static_cast<int>(fields_.size())
                || name.compare(fields_[static_cast<size_t>(found)].Name, Qt::CaseInsensitive) != 0)
                throw EDBEngineError(Kind::NotATable, QStringLiteral("%1 has other fields").arg(path_));
            ++found;
        }
        if (found != static_cast<int>(fields_.size()))
            throw EDBEngineError(Kind::NotATable, QStringLiteral("%1 has other fields").arg(path_));
        rememberSchema(schemaPath, schemaStamp, names);
    }
    int64_t records = 0;
    if (!recall(path_, stamp, records)) {
        QFile in(path_);
        if (!in.open(QIODevice::ReadOnly))
            throw EDBEngineError(Kind::NotATable, QStringLiteral("Cannot read %1").arg(path_));
        // Stamped before the reading: a writer in between makes it stale, not wrong.
        const TextTableStamp read = textTableStampOfOpen(in);
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw EDBEngineError(Kind::NotATable, QStringLiteral("Cannot read %1").arg(path_));
        records = countRecords(bytes);
        if (read.size == bytes.size())
            remember(path_, read, records, bytes.isEmpty() || bytes.endsWith('\n'));
    }
    count_ = records;
    active_ = true;
}

void TextTable::Close()
{
    closeFile();
    active_ = false;
}

int TextTable::RecordCount() const
{
    requireOpen("count");
    return static_cast<int>(count_);
}

QByteArray TextTable::FormatRecord(const QVariantList& values) const
{
    QByteArray line;
    line.reserve(256);
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0)
            line += ',';
        const TextField& f = fields_[i];
        const QVariant v = values.value(static_cast<int>(i));
        if (f.DataType == TextField::Kind::Integer)
            line += QByteArray::number(v.isValid() && !v.isNull() ? v.toLongLong() : 0);
        else
            appendQuoted(line, textTableFieldText(v.toString(), f.Width));
    }
    return line;
}

QStringList TextTable::ParseLine(const QByteArray& raw) const
{
    QByteArray line = raw;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    QStringList out;
    int i = 0;
    const int n = static_cast<int>(line.size());
    while (i <= n && out.size() < static_cast<int>(fields_.size())) {
        QByteArray field;
        if (i < n && line[i] == '"') {
            ++i;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            while (i < n && line[i] != ',')
                ++i;
        } else {
            const int comma = static_cast<int>(line.indexOf(',', i));
            const int end = comma < 0 ? n : comma;
            field = line.mid(i, end - i).trimmed();
            i = end;
        }
        out << QString::fromUtf8(field);
        ++i; // the comma
        if (i > n)
            break;
    }
    while (out.size() < static_cast<int>(fields_.size()))
        out << QString();
    return out;
}

void TextTable::AppendRecord(const QVariantList& values)
{
    requireOpen("append to");
    const FileLock lock(path_);
    if (!lock.held())
        throw EDBEngineError(Kind::Busy, QStringLiteral("%1 is locked by another writer").arg(path_));

    // The file kept open from the last append serves while it is still the one
    // at the path: one replaced or removed behind this table is opened afresh.
    // A file opened here is stamped by what it was opened as.
    TextTableStamp before;
    if (fd_ >= 0) {
        before = textTableStampOf(path_);
        if (!(before.exists && static_cast<uint64_t>(before.device) == fdDevice_
                && static_cast<uint64_t>(before.inode) == fdInode_))
            closeFile();
    }
    if (fd_ < 0) {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0)
            throw EDBEngineError(Kind::Other, QStringLiteral("Cannot write %1: %2").arg(path_, systemError()));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw EDBEngineError(Kind::Other, QStringLiteral("Cannot write %1: not a plain file").arg(path_));
        }
        fd_ = fd;
        fdDevice_ = static_cast<uint64_t>(st.st_dev);
        fdInode_ = static_cast<uint64_t>(st.st_ino);
        before = textTableStampFrom(st);
    }
    qint64 sizeBefore = before.size;
    int64_t records = count_;
    // Another writer may have appended since this table was opened. A file
    // as this process left it ends as it was known to.
    bool endsWithLine = false;
    if (!recall(path_, before, records, &endsWithLine)) {
        QByteArray bytes;
        if (!readAllFrom(fd_, bytes)) {
            const QString why = systemError();
            closeFile();
            throw EDBEngineError(Kind::Other, QStringLiteral("Cannot read %1: %2").arg(path_, why));
        }
        sizeBefore = bytes.size();
        records = countRecords(bytes);
        endsWithLine = bytes.isEmpty() || bytes.endsWith('\n');
    }
    QByteArray data;
    if (!endsWithLine)
        data += "\r\n"; // a line an interrupted write left open is closed first
    data += FormatRecord(values);
    data += "\r\n";
    // Written straight to the system: the line is in the file when this returns.
    if (!writeAllTo(fd_, data)) {
        const QString why = systemError();
        // No part of the record may stay behind.
        (void)::ftruncate(fd_, sizeBefore);
        closeFile();
        forget(path_);
        throw EDBEngineError(Kind::Other, QStringLiteral("Cannot append to %1: %2").arg(path_, why));
    }
    struct stat st {};
    const TextTableStamp after = ::fstat(fd_, &st) == 0 ? textTableStampFrom(st) : TextTableStamp {};
    count_ = records + 1;
    remember(path_, after, count_, true);
}

std::vector<QStringList> TextTable::ReadRecords() const
{
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly))
        throw EDBEngineError(Kind::NotATable, QStringLiteral("Cannot read %1").arg(path_));
    const QByteArray bytes = in.readAll();
    std::vector<QStringList> out;
    int start = 0;
    while (start < bytes.size()) {
        int end = static_cast<int>(bytes.indexOf('\n', start));
        if (end < 0)
            end = static_cast<int>(bytes.size());
        out.push_back(ParseLine(bytes.mid(start, end - start)));
        start = end + 1;
    }
    return out;
}
