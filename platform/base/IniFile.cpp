#include "platform/base/IniFile.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/base/AtomicFile.h"
#include "platform/base/ChangeNotices.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcIniFile, "kyr.ini")

namespace
{

// A value with a line break would otherwise end its line early and plant the
// rest as lines of their own. Such a value is stored behind this mark with
// backslash escapes; values without the mark are read exactly as they always
// were, so paths with backslashes keep their meaning.
const QString kEscapedMark = QStringLiteral("@lines@");

QString encodeValue(const QString& value)
{
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.startsWith(kEscapedMark))
        return value;
    int keep = static_cast<int>(value.size());
    while (keep > 0 && value[keep - 1].isSpace() && value[keep - 1] != QLatin1Char('\r')
        && value[keep - 1] != QLatin1Char('\n'))
        --keep;
    QString out = kEscapedMark;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (i >= keep) // trailing blanks would be trimmed on reading
            out += c == QLatin1Char('\t') ? QStringLiteral("\\t") : QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString decodeValue(const QString& stored)
{
    if (!stored.startsWith(kEscapedMark))
        return stored;
    QString out;
    out.reserve(stored.size());
    for (int i = static_cast<int>(kEscapedMark.size()); i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c != QLatin1Char('\\') || i + 1 >= stored.size()) {
            out += c;
            continue;
        }
        const QChar e = stored[++i];
        if (e == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (e == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (e == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (e == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (e == QLatin1Char('\\'))
            out += e;
        else
            out += QLatin1Char('\\') + QString(e);
    }
    return out;
}

bool isHeader(const QString& text, QString* name = nullptr)
{
    const QStringView t = QStringView(text).trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    if (name) {
        const int close = t.indexOf(QLatin1Char(']'));
        *name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed().toString();
    }
    return true;
}

bool splitPair(const QString& text, QString* key, QString* value)
{
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (key)
        *key = text.left(eq).trimmed();
    if (value)
        *value = text.mid(eq + 1).trimmed();
    return true;
}

QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The trimmed key of a "key=value" line, without copying; empty view when there is no '='.
std::optional<QStringView> keyOf(const QString& text)
{
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return QStringView(text).left(eq).trimmed();
}

// A new key is written as the caller spells it, trailing blanks included
// (some files carry keys such as "WINDOW "); it still matches trimmed.
QString newKeyText(const QString& key)
{
    QString spelled = key;
    while (!spelled.isEmpty() && spelled.front().isSpace())
        spelled.remove(0, 1);
    return spelled;
}

// A line quoted in a damage report: enough to find it, never a screenful.
QString Quoted(const QString& text)
{
    constexpr int kShown = 40;
    const QString t = text.trimmed();
    return QLatin1Char('"') + (t.size() > kShown ? t.left(kShown) + QStringLiteral("...") : t) + QLatin1Char('"');
}

bool IsCommentLine(QStringView t)
{
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1String("//"));
}

// Bytes no settings text holds: C0 controls other than tab, line ends, form
// feed and the old end-of-file mark. Their presence means the file's blocks
// were lost (zero-filled) or something else was written over it.
bool IsForeignByte(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a) || c == 0x7f;
}

} // namespace

struct IniFile::Line {
    QByteArray raw; // bytes as they stood in the file, without line end
    QString text; // decoded
};

// What the reading and writing share: IniFile's own, out of its declaration.
struct IniFileAccess {
    using Line = IniFile::Line;
    using Parsed = IniFile::Parsed;
    using Cache = IniFile::Cache;

    // The file as it stands on disk; empty when it is missing or cannot be
    // read, and then `readable` (when given) tells the two apart.
    // exact: reads the file's bytes, even where change notices or its stamp vouch for a parse.
    static std::shared_ptr<const std::vector<Line>> load(
        const IniFile& f, bool* readable = nullptr, bool exact = false);
    // The same lines with an index of the sections and their keys.
    static std::shared_ptr<const Parsed> parsed(const IniFile& f, bool* readable = nullptr, bool exact = false);
    static std::shared_ptr<const Parsed> readParsed(const IniFile& f, bool* readable, bool exact);
    // Line of the value of key in section (first section and first key of the
    // name), or -1.
    static int findValue(const Parsed& parsed, const QString& section, const QString& key);
    static bool save(const IniFile& f, const std::vector<Line>& lines);
    // Loads the file under its lock, lets edit change the lines and saves them
    // when edit returns true; a file that cannot be read is never replaced.
    template <typename Edit> static bool modify(IniFile& f, Edit edit);
    static void setValue(std::vector<Line>& lines, const QString& section, const QString& key, const QString& value);
    // Index of the section header, or -1.
    static int findSection(const std::vector<Line>& lines, const QString& section);
    // Index of the key line inside the section starting at header, or -1.
    static int findKey(const std::vector<Line>& lines, int header, const QString& key);
    static int sectionEnd(const std::vector<Line>& lines, int header);
    static QString damageOf(const QByteArray& all, const std::vector<Line>& lines);
};

QString IniFileAccess::damageOf(const QByteArray& all, const std::vector<Line>& lines)
{
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto c = static_cast<unsigned char>(all[i]);
        if (IsForeignByte(c))
            return QStringLiteral("holds a byte that is not text (0x%1 at byte %2)")
                .arg(c, 2, 16, QLatin1Char('0'))
                .arg(i);
    }
    int used = 0;
    int foreign = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QStringView t = QStringView(lines[i].text).trimmed();
        if (t.isEmpty())
            continue;
        ++used;
        if (t.startsWith(QLatin1Char('['))) {
            if (!t.contains(QLatin1Char(']')))
                return QStringLiteral("line %1 (%2) opens a section without \"]\"").arg(i + 1).arg(Quoted(lines[i].text));
        } else if (!IsCommentLine(t) && !t.contains(QLatin1Char('='))) {
            ++foreign;
        }
    }
    if (foreign * 2 > used)
        return QStringLiteral("holds garbage: %1 of its %2 lines are neither a section, a key nor a comment")
            .arg(foreign)
            .arg(used);
    return {};
}

IniFile::IniFile(const QString& path)
    : path_(ResolvePath(path))
    , nativePath_(QFile::encodeName(path_))
{
}

struct IniFile::Parsed {
    std::vector<Line> lines;
    // What makes the file damaged; empty when it is whole.
    QString damage;
    // Where its last line lacks its line end (see Cut()); empty otherwise.
    QString cut;
    // Case-folded names: the first header of each section, and the first key
    // line of each key inside that section.
    std::unordered_map<QString, int> sections;
    std::unordered_map<QString, std::unordered_map<QString, int>> keys;
};

namespace
{

// What identifies one state of a file: a change of its contents changes its
// size, its modification or change time, or (when replaced) its inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
            && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The stamp of the file, or nothing with the system's error in `error` (when given).
std::optional<FileStamp> StampOf(const QByteArray& path, int* error = nullptr)
{
    struct stat st {
    };
    if (::stat(path.constData(), &st) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return FileStamp { st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim };
}

int64_t Nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// File times advance in ticks (coarser still on some file systems): a file
// changed within this span of being read could change again without its
// times moving, so its stamp proves nothing yet.
std::atomic<int64_t> settleNs { 1000000000 };
std::atomic<bool> useNotices { true };

bool Settled(const FileStamp& stamp, int64_t readAtNs)
{
    const int64_t settle = settleNs.load();
    return Nanoseconds(stamp.modified) < readAtNs - settle && Nanoseconds(stamp.changed) < readAtNs - settle;
}

int64_t WallClockNs()
{
    // File times are wall-clock times, so this compares with the real clock,
    // never the program's (possibly simulated) one.
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

} // namespace

// Reading a section key by key would otherwise read, split and decode the
// file once per key. A parse is reused without reading the file while the
// file's identity, size and times are those it had when it was read, and the
// file had been left alone for a while before that read; otherwise the file is
// read and its parse is reused only when the bytes are the same. So a change by
// anyone, by program or by hand, is seen by the next call.
//
// Asking the system for the file's stamp costs more than the rest of a read,
// so a parse whose file is watched is reused without even that while the
// change generations stand still: a program write anywhere moves them before
// it returns, a change by hand or by another program as soon as its notice
// arrives. Where the file cannot be watched, every read checks the stamp.
//
// After a write by this process the bytes need no settling: the writer knows
// them, and the stamp its write left (a new file, so a new identity) vouches
// for them at the first read after it; from then on the change generations
// do, as for any watched file, so the reads right after a write ask the
// system nothing either. Anything else that changes the file moves the stamp
// or the generations.
struct IniFile::Cache {
    struct Entry {
        QByteArray bytes;
        std::shared_ptr<const Parsed> parsed;
        std::optional<FileStamp> settled; // the stamp that proves the bytes unchanged
        // The stamp this process's own write left on the file, with the bytes
        // it wrote: checked at every read, it vouches for them at once, where
        // bytes from anyone else wait to be settled.
        std::optional<FileStamp> own;
        QByteArray native; // the path as the system takes it, for own
        // Whether the parse stands until the generations move, and those it stands for.
        bool trusted = false;
        changenotices::Generations generations;
    };
    static constexpr size_t kMaxFiles = 64;
    std::mutex mutex;
    std::map<QString, Entry> entries;

    // The lines of the bytes with their index of sections and keys.
    static std::shared_ptr<Parsed> parse(const QByteArray& all);

    static Cache& instance()
    {
        // Never destroyed: the change watcher may still call in while the process ends.
        static Cache* made = nullptr;
        static Cache* cache = [] {
            auto* c = new Cache();
            made = c;
            changenotices::SetListener([c](const QString& path) { return c->forget(path); });
            // A child forked while the change watcher held the cache would
            // find it locked for ever: the fork waits until it is free.
            pthread_atfork([] { made->mutex.lock(); }, [] { made->mutex.unlock(); }, [] { made->mutex.unlock(); });
            return c;
        }();
        return *cache;
    }
    // A notice about a file (or, with an empty path, about anything): its parse
    // must prove itself by the bytes again.
    bool forget(const QString& path)
    {
        std::lock_guard lock(mutex);
        if (path.isEmpty()) {
            for (auto& [name, e] : entries) {
                e.trusted = false;
                e.settled.reset();
                e.own.reset();
            }
            return true;
        }
        auto it = entries.find(path);
        if (it == entries.end())
            return false;
        Entry& e = it->second;
        e.trusted = false;
        e.settled.reset();
        // The notice of an own write (or of a change that left the stamp as
        // that write left it) keeps the own stamp; any other change moved it.
        if (e.own && StampOf(e.native) != e.own)
            e.own.reset();
        return true;
    }
    std::shared_ptr<const Parsed> findTrusted(const QString& path, const changenotices::Generations& now)
    {
        std::lock_guard lock(mutex);
        auto it = entries.find(path);
        if (it == entries.end() || !it->second.trusted || !(it->second.generations == now))
            return nullptr;
        return it->second.parsed;
    }
    std::shared_ptr<const Parsed> findByStamp(
        const QString& path, const FileStamp& stamp, bool trust, const changenotices::Generations& at)
    {
        std::lock_guard lock(mutex);
        auto it = entries.find(path);
        if (it == entries.end())
            return nullptr;
        Entry& e = it->second;
        if (e.settled && *e.settled == stamp) {
            e.trusted = trust;
            e.generations = at;
            return e.parsed;
        }
        return nullptr;
    }
    std::shared_ptr<const Parsed> find(const QString& path, const QByteArray& bytes,
        const std::optional<FileStamp>& settled, bool trust, const changenotices::Generations& at)
    {
        std::lock_guard lock(mutex);
        auto it = entries.find(path);
        if (it == entries.end() || it->second.bytes != bytes)
            return nullptr;
        it->second.settled = settled;
        it->second.trusted = trust && settled;
        it->second.generations = at;
        return it->second.parsed;
    }
    bool hasOwn(const QString& path)
    {
        std::lock_guard lock(mutex);
        auto it = entries.find(path);
        return it != entries.end() && it->second.own;
    }
    // The parse of an own write whose stamp the file still bears. Own writes
    // are kept only for watched files, so the parse then stands until the
    // generations move from `at` (taken before the stamp): the reads after
    // it need no stamp.
    std::shared_ptr<const Parsed> findOwn(
        const QString& path, const FileStamp& stamp, const changenotices::Generations& at)
    {
        std::lock_guard lock(mutex);
        auto it = entries.find(path);
        if (it == entries.end() || !it->second.own || !(*it->second.own == stamp))
            return nullptr;
        it->second.trusted = true;
        it->second.generations = at;
        return it->second.parsed;
    }
    // What this process has just written to the file, under the file's lock.
    void putOwn(const QString& path, const QByteArray& native, const QByteArray& bytes,
        std::shared_ptr<const Parsed> parsed, const FileStamp& stamp)
    {
        std::lock_guard lock(mutex);
        if (entries.size() >= kMaxFiles && !entries.count(path))
            entries.clear();
        Entry e;
        e.bytes = bytes;
        e.parsed = std::move(parsed);
        e.own = stamp;
        e.native = native;
        entries[path] = std::move(e);
    }
    void put(const QString& path, const QByteArray& bytes, std::shared_ptr<const Parsed> parsed,
        const std::optional<FileStamp>& settled, bool trust, const changenotices::Generations& at)
    {
        std::lock_guard lock(mutex);
        if (entries.size() >= kMaxFiles && !entries.count(path))
            entries.clear();
        Entry e;
        e.bytes = bytes;
        e.parsed = std::move(parsed);
        e.settled = settled;
        e.trusted = trust && settled;
        e.generations = at;
        entries[path] = std::move(e);
    }
};

std::shared_ptr<const std::vector<IniFile::Line>> IniFileAccess::load(const IniFile& f, bool* readable, bool exact)
{
    std::shared_ptr<const Parsed> p = parsed(f, readable, exact);
    return { p, &p->lines };
}

std::shared_ptr<const IniFile::Parsed> IniFileAccess::parsed(const IniFile& f, bool* readable, bool exact)
{
    if (!f.holding_ || exact)
        return readParsed(f, readable, exact);
    if (!f.held_) {
        // The one reading a loader decides on is taken from the bytes.
        bool ok = true;
        f.held_ = readParsed(f, &ok, true);
        f.heldReadable_ = ok;
    }
    if (readable)
        *readable = f.heldReadable_;
    return f.held_;
}

void IniFile::HoldOneReading()
{
    holding_ = true;
    held_.reset();
}

std::shared_ptr<const IniFile::Parsed> IniFileAccess::readParsed(const IniFile& f, bool* readable, bool exact)
{
    if (readable)
        *readable = true;
    Cache& cache = Cache::instance();
    if (!exact && useNotices.load(std::memory_order_relaxed)) {
        if (auto cached = cache.findTrusted(f.path_, changenotices::Current()))
            return cached;
    }
    // Right after an own write one stat of the file vouches for the parse,
    // and from then on the change generations do, as for any watched file.
    if (!exact && useNotices.load(std::memory_order_relaxed) && cache.hasOwn(f.path_)) {
        const changenotices::Generations at = changenotices::Current();
        if (const std::optional<FileStamp> now = StampOf(f.nativePath_)) {
            if (auto own = cache.findOwn(f.path_, *now, at))
                return own;
        }
    }
    // The folder is watched before the generations are taken, so that every
    // change after them moves them.
    const bool watched = useNotices.load(std::memory_order_relaxed) && changenotices::Watch(f.path_, f.nativePath_);
    const changenotices::Generations generations = changenotices::Current();
    int statError = 0;
    const std::optional<FileStamp> before = StampOf(f.nativePath_, &statError);
    // An exact reading takes the bytes themselves: a file rewritten in place
    // at its size within one tick of the file clock keeps its stamp, and a
    // write or a damage report is never decided on the parse of what it held
    // before.
    if (before && !exact) {
        if (auto cached = cache.findByStamp(f.path_, *before, watched, generations))
            return cached;
    }
    auto out = std::make_shared<Parsed>();
    // A file that does not exist reads as empty, without trying to open it:
    // settings files that are never written are read key by key all the
    // time. Nothing about the absence is kept, so a file that appears by any
    // route is read at the next call. Any other failure of the stamp goes on
    // to the open, which says why the file cannot be read.
    if (!before && statError == ENOENT)
        return out;
    // Taken after the stamp: a stamp older than the settle time before this
    // moment was older still when it was taken.
    const int64_t readAt = WallClockNs();
    QFile file(f.path_);
    auto unreadable = [&] {
        qCWarning(lcIniFile) << "cannot read" << f.path_ << file.errorString();
        if (readable)
            *readable = false;
        out->damage = QStringLiteral("cannot be read (%1)").arg(file.errorString());
        return out;
    };
    if (!file.open(QIODevice::ReadOnly)) {
        if (QFileInfo::exists(f.path_) || file.error() != QFileDevice::OpenError)
            return unreadable();
        return out;
    }
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return unreadable();
    file.close();
    // The stamp vouches for these bytes only when the file did not move while
    // they were read and had been still for a while before.
    std::optional<FileStamp> settled;
    if (before && StampOf(f.nativePath_) == before && Settled(*before, readAt))
        settled = before;
    if (auto cached = cache.find(f.path_, all, settled, watched, generations))
        return cached;
    out = Cache::parse(all);
    cache.put(f.path_, all, out, settled, watched, generations);
    return out;
}

std::shared_ptr<IniFile::Parsed> IniFile::Cache::parse(const QByteArray& all)
{
    auto out = std::make_shared<Parsed>();
    // The end-of-file mark that old editors put after the last line ends the
    // text: it is no line of the file, and a write leaves it out.
    qsizetype size = all.size();
    while (size > 0 && all[size - 1] == '\x1a')
        --size;
    QList<QByteArray> raw = all.left(size).split('\n');
    // The last piece is a line without its line end unless the file ended
    // with one. A CR alone does not end a line (the reader keeps a lone CR
    // inside a value).
    const bool lastLineEnded = raw.isEmpty() || raw.back().isEmpty();
    if (!raw.isEmpty() && raw.back().isEmpty())
        raw.removeLast();
    std::vector<Line>& lines = out->lines;
    lines.reserve(raw.size());
    std::unordered_map<QString, int>* sectionKeys = nullptr;
    QString name;
    for (QByteArray& r : raw) {
        if (r.endsWith('\r'))
            r.chop(1);
        Line line { r, DecodeText(r) };
        if (lines.empty() && line.text.startsWith(QChar(0xFEFF)))
            line.text.remove(0, 1);
        const int at = static_cast<int>(lines.size());
        if (isHeader(line.text, &name)) {
            // Keys count only in the first section of a name.
            const bool first = out->sections.emplace(name.toCaseFolded(), at).second;
            sectionKeys = first ? &out->keys[name.toCaseFolded()] : nullptr;
        } else if (sectionKeys) {
            if (const std::optional<QStringView> k = keyOf(line.text))
                sectionKeys->emplace(k->toString().toCaseFolded(), at);
        }
        lines.push_back(std::move(line));
    }
    out->damage = IniFileAccess::damageOf(all, lines);
    if (!lastLineEnded && !lines.empty() && !lines.back().text.trimmed().isEmpty())
        out->cut = QStringLiteral("ends inside line %1 (%2 has no line end)")
                       .arg(lines.size())
                       .arg(Quoted(lines.back().text));
    return out;
}

void IniFile::SetSettleTime(int64_t nanoseconds)
{
    settleNs.store(nanoseconds);
}

void IniFile::SetChangeNotices(bool use)
{
    useNotices.store(use);
}

bool IniFile::ChangeNoticesActive()
{
    return useNotices.load() && changenotices::Available();
}

int IniFileAccess::findValue(const Parsed& p, const QString& section, const QString& key)
{
    const auto keys = p.keys.find(section.trimmed().toCaseFolded());
    if (keys != p.keys.end()) {
        const auto k = keys->second.find(key.trimmed().toCaseFolded());
        if (k != keys->second.end())
            return k->second;
    }
    // Names the index does not know are looked for line by line, so that the
    // index can only make a lookup faster, never different.
    const int header = findSection(p.lines, section);
    return header < 0 ? -1 : findKey(p.lines, header, key);
}

bool IniFileAccess::save(const IniFile& f, const std::vector<Line>& lines)
{
    QByteArray out;
    for (const Line& l : lines) {
        out += l.raw;
        out += "\r\n";
    }
    if (!WriteFileAtomically(f.path_, out))
        return false;
    // Still under the file's lock: the file holds exactly these bytes, so the
    // reads after this write need not read them back.
    if (useNotices.load(std::memory_order_relaxed) && changenotices::Watch(f.path_, f.nativePath_)) {
        if (const std::optional<FileStamp> stamp = StampOf(f.nativePath_))
            Cache::instance().putOwn(f.path_, f.nativePath_, out, Cache::parse(out), *stamp);
    }
    changenotices::Announce();
    return true;
}

template <typename Edit> bool IniFileAccess::modify(IniFile& f, Edit edit)
{
    // The reading held so far no longer shows the file this write leaves.
    f.held_.reset();
    const FileLock lock(f.path_);
    if (!lock.held())
        return false;
    bool readable = true;
    // Never edit a parse that only the notices vouch for: a change by hand
    // whose notice is still on its way would be written over.
    const auto loaded = parsed(f, &readable, true);
    if (!readable)
        return false;
    if (!loaded->damage.isEmpty()) {
        qCWarning(lcIniFile) << "not written:" << f.path_ << loaded->damage;
        return false;
    }
    std::vector<Line> lines = loaded->lines;
    if (!edit(lines))
        return true;
    return save(f, lines);
}

int IniFileAccess::findSection(const std::vector<Line>& lines, const QString& section)
{
    QString name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isHeader(lines[i].text, &name) && sameName(name, section))
            return static_cast<int>(i);
    }
    return -1;
}

int IniFileAccess::sectionEnd(const std::vector<Line>& lines, int header)
{
    int i = header + 1;
    while (i < static_cast<int>(lines.size()) && !isHeader(lines[i].text))
        ++i;
    return i;
}

int IniFileAccess::findKey(const std::vector<Line>& lines, int header, const QString& key)
{
    const int end = sectionEnd(lines, header);
    for (int i = header + 1; i < end; ++i) {
        const std::optional<QStringView> k = keyOf(lines[i].text);
        if (k && sameName(*k, key))
            return i;
    }
    return -1;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const auto p = IniFileAccess::parsed(*this);
    const int at = IniFileAccess::findValue(*p, section, key);
    if (at < 0)
        return def;
    QString value;
    splitPair(p->lines[at].text, nullptr, &value);
    return decodeValue(unquote(value));
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const QString s = ReadString(section, key, QString());
    return s.isEmpty() ? def : StrToIntDef(s, def);
}

double IniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    const QString s = ReadString(section, key, QString());
    return s.isEmpty() ? def : StrToFloatDef(s, def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFileAccess::setValue(std::vector<Line>& lines, const QString& section, const QString& key, const QString& value)
{
    const QString stored = encodeValue(value);
    const QString text = newKeyText(key) + QLatin1Char('=') + stored;
    const Line newLine { text.toUtf8(), text };
    const int header = IniFileAccess::findSection(lines, section);
    if (header < 0) {
        const QString head = QLatin1Char('[') + section.trimmed() + QLatin1Char(']');
        lines.push_back({ head.toUtf8(), head });
        lines.push_back(newLine);
        return;
    }
    const int at = IniFileAccess::findKey(lines, header, key);
    if (at >= 0) {
        // Keep the key as it is spelled in the file; only the value changes.
        QString existingKey;
        splitPair(lines[at].text, &existingKey, nullptr);
        const QString replaced = existingKey + QLatin1Char('=') + stored;
        lines[at] = { replaced.toUtf8(), replaced };
        return;
    }
    int insertAt = IniFileAccess::sectionEnd(lines, header);
    while (insertAt - 1 > header && lines[insertAt - 1].text.trimmed().isEmpty())
        --insertAt;
    lines.insert(lines.begin() + insertAt, newLine);
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    return IniFileAccess::modify(*this, [&](std::vector<Line>& lines) {
        IniFileAccess::setValue(lines, section, key, value);
        return true;
    });
}

bool IniFile::WriteStrings(const QString& section, const std::vector<std::pair<QString, QString>>& values)
{
    return IniFileAccess::modify(*this, [&](std::vector<Line>& lines) {
        for (const auto& [key, value] : values)
            IniFileAccess::setValue(lines, section, key, value);
        return !values.empty();
    });
}

bool IniFile::WriteSections(const std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>& sections,
                            const QStringList& replaced)
{
    return IniFileAccess::modify(*this, [&](std::vector<Line>& lines) {
        bool any = false;
        for (const auto& entry : sections)
            any = any || !entry.second.empty();
        std::unordered_set<QString> dropped;
        for (const QString& section : replaced)
            dropped.insert(section.trimmed().toCaseFolded());
        // The file as blocks (what precedes the first header, then one block
        // a section), each section found by name at once: a file of a
        // thousand sections is written in one pass rather than one search
        // of the whole file per key.
        std::vector<std::vector<Line>> blocks(1);
        std::unordered_map<QString, size_t> firstBlock;
        QString name;
        bool droppedAny = false;
        bool skipping = false;
        for (Line& line : lines) {
            if (isHeader(line.text, &name)) {
                skipping = dropped.count(name.toCaseFolded()) > 0;
                droppedAny = droppedAny || skipping;
                if (skipping)
                    continue;
                blocks.emplace_back();
                firstBlock.try_emplace(name.toCaseFolded(), blocks.size() - 1);
            }
            if (!skipping)
                blocks.back().push_back(std::move(line));
        }
        if (!any && !droppedAny)
            return false;
        for (const auto& [section, values] : sections) {
            if (values.empty())
                continue;
            const QString folded = section.trimmed().toCaseFolded();
            auto found = firstBlock.find(folded);
            if (found == firstBlock.end()) {
                const QString head = QLatin1Char('[') + section.trimmed() + QLatin1Char(']');
                blocks.push_back({ Line { head.toUtf8(), head } });
                found = firstBlock.emplace(folded, blocks.size() - 1).first;
            }
            std::vector<Line>& block = blocks[found->second];
            std::unordered_map<QString, size_t> keys;
            for (size_t i = 1; i < block.size(); ++i)
                if (const std::optional<QStringView> k = keyOf(block[i].text))
                    keys.try_emplace(k->toString().toCaseFolded(), i);
            for (const auto& [key, value] : values) {
                const QString stored = encodeValue(value);
                const QString foldedKey = key.trimmed().toCaseFolded();
                if (const auto at = keys.find(foldedKey); at != keys.end()) {
                    QString existingKey;
                    splitPair(block[at->second].text, &existingKey, nullptr);
                    const QString replaced = existingKey + QLatin1Char('=') + stored;
                    block[at->second] = { replaced.toUtf8(), replaced };
                    continue;
                }
                const QString text = newKeyText(key) + QLatin1Char('=') + stored;
                size_t insertAt = block.size();
                while (insertAt - 1 > 0 && block[insertAt - 1].text.trimmed().isEmpty())
                    --insertAt;
                block.insert(block.begin() + static_cast<std::ptrdiff_t>(insertAt), Line { text.toUtf8(), text });
                keys.emplace(foldedKey, insertAt);
            }
        }
        lines.clear();
        for (std::vector<Line>& block : blocks)
            for (Line& line : block)
                lines.push_back(std::move(line));
        return true;
    });
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    return WriteString(section, key, FloatToStr(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::SectionExists(const QString& section) const
{
    return IniFileAccess::findSection(*IniFileAccess::load(*this), section) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return IniFileAccess::findValue(*IniFileAccess::parsed(*this), section, key) >= 0;
}

QStringList IniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    const auto loaded = IniFileAccess::load(*this);
    const std::vector<Line>& lines = *loaded;
    const int header = IniFileAccess::findSection(lines, section);
    if (header < 0)
        return keys;
    const int end = IniFileAccess::sectionEnd(lines, header);
    QString k;
    for (int i = header + 1; i < end; ++i) {
        if (splitPair(lines[i].text, &k, nullptr) && !k.isEmpty()) {
            bool seen = false;
            for (const QString& s : keys)
                seen = seen || sameName(s, k);
            if (!seen)
                keys << k;
        }
    }
    return keys;
}

QStringList IniFile::ReadSections() const
{
    QStringList sections;
    QString name;
    const auto loaded = IniFileAccess::load(*this);
    for (const Line& l : *loaded) {
        if (isHeader(l.text, &name)) {
            bool seen = false;
            for (const QString& s : sections)
                seen = seen || sameName(s, name);
            if (!seen)
                sections << name;
        }
    }
    return sections;
}

QStringList IniFile::ReadSectionValues(const QString& section) const
{
    QStringList out;
    const auto loaded = IniFileAccess::load(*this);
    const std::vector<Line>& lines = *loaded;
    const int header = IniFileAccess::findSection(lines, section);
    if (header < 0)
        return out;
    const int end = IniFileAccess::sectionEnd(lines, header);
    QString k, v;
    for (int i = header + 1; i < end; ++i) {
        if (splitPair(lines[i].text, &k, &v) && !k.isEmpty())
            out << k + QLatin1Char('=') + decodeValue(unquote(v));
    }
    return out;
}

bool IniFile::EraseSection(const QString& section)
{
    return IniFileAccess::modify(*this, [&](std::vector<Line>& lines) {
        const int header = IniFileAccess::findSection(lines, section);
        if (header < 0)
            return false;
        lines.erase(lines.begin() + header, lines.begin() + IniFileAccess::sectionEnd(lines, header));
        return true;
    });
}

bool IniFile::DeleteKey(const QString& section, const QString& key)
{
    return IniFileAccess::modify(*this, [&](std::vector<Line>& lines) {
        const int header = IniFileAccess::findSection(lines, section);
        const int at = header < 0 ? -1 : IniFileAccess::findKey(lines, header, key);
        if (at < 0)
            return false;
        lines.erase(lines.begin() + at);
        return true;
    });
}

QString IniFile::Damage() const
{
    return IniFileAccess::parsed(*this, nullptr, !holding_)->damage;
}

QString IniFile::Cut() const
{
    return IniFileAccess::parsed(*this, nullptr, !holding_)->cut;
}

QString IniFile::ReadStringWriteDefault(const QString& section, const QString& key, const QString& def)
{
    if (ValueExists(section, key))
        return ReadString(section, key, def);
    WriteString(section, key, def);
    return def;
}
