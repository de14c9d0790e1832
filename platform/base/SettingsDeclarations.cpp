/*
 * Keeps one process-wide list of pointers to the declared settings files and answers from it which
 * declaration a name, path or key belongs to and which values a key accepts. Declare objects fill
 * the list, and later lookups either walk it under its lock or work on a sorted copy. RangeText
 * words the same bounds that InRange tests, so the two must change together. SettingsDocument
 * combines the declarations with SettingsFileList, which itself asks DeclaredFiles, so the lock
 * must not be held around that call.
 */
#include "platform/base/SettingsDeclarations.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/base/SettingsFiles.h"
#include "platform/base/SysUtils.h"

namespace settings
{
namespace
{

// Holds the addresses in the order of registration and owns none of them. The mutex is not
// recursive, so code that holds it must not call DeclaredFiles or another function that locks it.
struct Registry {
    std::mutex lock;
    std::vector<const File*> files;
};

// The registry is made at the first call. Declare objects in other source files may be constructed
// before this file's own globals, and a plain global here might not exist yet when they register.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Trims both sides as well as ignoring case, so " Main " and "main" are one name.
bool SameName(const char* a, const QString& b)
{
    return QString::fromUtf8(a).trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString NumberText(double v)
{
    return FloatToStr(v);
}

QString TypeName(Type type)
{
    switch (type) {
    case Type::Integer:
        return QStringLiteral("integer");
    case Type::Float:
        return QStringLiteral("number");
    case Type::Bool:
        return QStringLiteral("boolean");
    case Type::Text:
        return QStringLiteral("text");
    }
    return {};
}

} // namespace

Declare::Declare(const File& file)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.lock);
    // Only the address is kept, so the File must outlive every lookup; a temporary would leave a
    // dangling pointer in the list.
    registry.files.push_back(&file);
}

std::vector<const File*> DeclaredFiles()
{
    Registry& registry = TheRegistry();
    std::vector<const File*> files;
    {
        // Copied under the lock and sorted after its release, so callers can loop over the result
        // while calling functions that lock again.
        const std::lock_guard<std::mutex> hold(registry.lock);
        files = registry.files;
    }
    // Registration order depends on how the program's sources are initialised; sorting makes the
    // result independent of it.
    std::sort(files.begin(), files.end(), [](const File* a, const File* b) {
        return QString::fromUtf8(a->name).compare(QString::fromUtf8(b->name), Qt::CaseInsensitive) < 0;
    });
    return files;
}

const File* FindDeclaredFile(const QString& name)
{
    // Declared names use "/" for sub-folders, so "Sub\A.ini" has to become "Sub/A.ini" before it
    // can match. The whole name is compared here; a full path finds nothing.
    const QString wanted = name.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const File* file : DeclaredFiles()) {
        if (SameName(file->name, wanted))
            return file;
    }
    return nullptr;
}

const File* FindDeclaredFileOfPath(const QString& path)
{
    const QString wanted = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.lock);
    for (const File* file : registry.files) {
        const QString name = QString::fromUtf8(file->name);
        // The slash put before the name makes the match start at a folder boundary:
        // "D:/Data/A.ini" ends in "/A.ini", but "D:/Data/BA.ini" does not.
        if (wanted.compare(name, Qt::CaseInsensitive) == 0
            || wanted.endsWith(QLatin1Char('/') + name, Qt::CaseInsensitive))
            return file;
    }
    return nullptr;
}

const Key* FindKey(const File& file, const QString& section, const QString& key)
{
    const Key* other = nullptr;
    for (const Key& k : file.keys) {
        if (!SameName(k.section, section))
            continue;
        // The "*" line is only remembered while the loop goes on, so a line naming the key wins
        // even when it stands further down the table.
        if (qstrcmp(k.key, "*") == 0)
            other = &k;
        else if (SameName(k.key, key))
            return &k;
    }
    return other;
}

QString RangeText(const Key& key)
{
    // The unit brings its own leading space, so the texts below join it directly: "from 0 to 5"
    // and " mm", or nothing at all for an empty unit.
    const QString unit = *key.unit ? QLatin1Char(' ') + QString::fromUtf8(key.unit) : QString();
    switch (key.type) {
    case Type::Bool:
        return QStringLiteral("a whole number, 0 for off");
    case Type::Integer:
        // Bounds are left out only when both reach the limits of the type. With one end narrower,
        // such as 0 to 2147483647, both are printed.
        if (key.min <= kAnyWholeNumber.min && key.max >= kAnyWholeNumber.max)
            return QStringLiteral("a whole number%1").arg(unit);
        return QStringLiteral("a whole number from %1 to %2%3").arg(NumberText(key.min), NumberText(key.max), unit);
    case Type::Float:
        if (key.min <= kAnyNumber.min && key.max >= kAnyNumber.max)
            return QStringLiteral("a number%1").arg(unit);
        return QStringLiteral("a number from %1 to %2%3").arg(NumberText(key.min), NumberText(key.max), unit);
    case Type::Text:
        return QStringLiteral("any text");
    }
    return {};
}

bool InRange(const Key& key, const QString& text)
{
    switch (key.type) {
    case Type::Bool:
    case Type::Integer: {
        int v = 0;
        if (!TryStrToInt(text, v))
            return false;
        // A switch is read as the class library reads one: any whole number
        // but 0 is on.
        return key.type == Type::Bool || (v >= key.min && v <= key.max);
    }
    case Type::Float: {
        double v = 0;
        // The finite test turns away infinity and NaN whatever bounds the key declares.
        return TryStrToFloat(text, v) && std::isfinite(v) && v >= key.min && v <= key.max;
    }
    case Type::Text:
        return true;
    }
    return false;
}

QString SettingsDocument()
{
    QString doc = QStringLiteral(
        "# Settings files\n\n"
        "Written by `kyr --settings-doc` from the declarations (`settings::File`) that each owner keeps beside its "
        "code; the docs check compares this page with what the program prints. Each file lies in the common data "
        "location unless its owner says otherwise. A missing key takes its default; a key the shipped copy holds "
        "(column \"shipped\") takes the shipped value at the start instead. A value outside its range is refused "
        "in one wording, naming file, section, key, value and range, and the default is used.\n");
    for (const File* file : DeclaredFiles()) {
        doc += QStringLiteral("\n## \"%1\"\n\nOwner: `%2`%3.\n\n")
                   .arg(QString::fromUtf8(file->name), QString::fromUtf8(file->owner),
                       file->required ? QStringLiteral("; the program cannot start without it") : QString());
        doc += QStringLiteral("| section | key | type | default | range | shipped | read by |\n"
                              "|---|---|---|---|---|---|---|\n");
        // Each row must fill the seven columns of the heading above, in the same order. Rows keep
        // the order of the declaration's table.
        for (const Key& key : file->keys) {
            const QString name = qstrcmp(key.key, "*") == 0 ? QStringLiteral("any other key")
                                                             : QStringLiteral("\"%1\"").arg(QString::fromUtf8(key.key));
            // A key's own reader is shown where one is given, else the owner of the file.
            const char* owner = *key.owner ? key.owner : file->owner;
            doc += QStringLiteral("| \"%1\" | %2 | %3 | \"%4\" | %5 | %6 | `%7` |\n")
                       .arg(QString::fromUtf8(key.section), name, TypeName(key.type), QString::fromUtf8(key.def),
                           RangeText(key), key.shipped ? QStringLiteral("yes") : QStringLiteral("no"),
                           QString::fromUtf8(owner));
        }
    }
    QStringList byHand;
    for (const SettingsFileEntry& entry : SettingsFileList()) {
        // SettingsFileList holds declared files too; those have had their tables above, so only
        // names without a declaration are gathered.
        if (!FindDeclaredFile(QString::fromUtf8(entry.name)))
            byHand << QStringLiteral("\"%1\"").arg(QString::fromUtf8(entry.name));
    }
    if (!byHand.isEmpty()) {
        doc += QStringLiteral("\n## Files whose keys their owners read by hand\n\n"
                              "Checked at the start for damage and for keys their shipped copies hold, but not "
                              "declared key by key: ");
        doc += byHand.join(QStringLiteral(", ")) + QStringLiteral(".\n");
    }
    return doc;
}

} // namespace settings
