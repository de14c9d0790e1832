#pragma once
// The settings files the program reads, each declared once beside its owner
// as a table of its keys: section, key, type, default, range, unit, whether
// the shipped data hold it. An owner declares its file in its own source
// with a `settings::Declare` object; the start-up's check takes its list of
// files and the keys a file may take from its shipped copy from these
// declarations, `ReadSetting` (SettingsReader.h) reads a key through its
// declaration, and "docs/SETTINGS.md" is written from them
// (`SettingsDocument`, printed by `kyr --settings-doc`).

#include <vector>

#include <QString>

namespace settings
{

enum class Type {
    Integer, // a whole number, decimal or "$" hexadecimal
    Float, // a number, "." or "," as decimal separator
    Bool, // a switch: "0" off, any other whole number on (written "1")
    Text, // any text; no range
};

struct Key {
    const char* section;
    // The key as the program writes it; "*" stands for every key of the
    // section that no line of the table names (a section of free keys).
    const char* key;
    Type type;
    // The value used when the key is missing, as text.
    const char* def;
    // The range of Integer and Float keys, both ends included; a switch takes
    // any whole number.
    double min = 0;
    double max = 0;
    const char* unit = "";
    // The shipped copy of the file holds the key.
    bool shipped = false;
    // The class or unit that reads the key, where it is not the file's owner.
    const char* owner = "";
};

// The widest ranges: a key whose owner gives no narrower one takes the
// range of its type (a 32-bit whole number, a finite number).
struct Range {
    double min;
    double max;
};
inline constexpr Range kAnyWholeNumber { -2147483648.0, 2147483647.0 };
inline constexpr Range kAnyNumber { -1.7976931348623157e308, 1.7976931348623157e308 };

struct File {
    // The name as the program spells it; a path below the folder, with "/",
    // for the few kept in a sub-folder. Found without regard to case.
    const char* name;
    // The class or unit that reads it.
    const char* owner;
    // The program cannot start without it: it has no values of its own for
    // what the file holds.
    bool required = false;
    std::vector<Key> keys;
};

// Registers a file's declaration while the program loads; the declaration
// lives as long as the program.
class Declare
{
public:
    explicit Declare(const File& file);
};

// The declared files, in the order of their names (without case).
[[nodiscard]] std::vector<const File*> DeclaredFiles();
// The declaration of a file name (compared without case), or nullptr.
[[nodiscard]] const File* FindDeclaredFile(const QString& name);
// The declaration of the file at a path (a Windows path too): the declared
// name that the path ends in, compared without case; nullptr for none.
[[nodiscard]] const File* FindDeclaredFileOfPath(const QString& path);
// The line of the table that declares the key (section and key compared
// without case and trimmed): its own line, else the section's "*" line;
// nullptr when the file declares neither.
[[nodiscard]] const Key* FindKey(const File& file, const QString& section, const QString& key);

// "a whole number, 0 for off", "a whole number from 0 to 5 mm", "a number from -10 to 10 V",
// "any text": what the key accepts, as the refusal of a value and the
// settings document word it.
[[nodiscard]] QString RangeText(const Key& key);
// Whether the text is a value of the key's type inside its range.
[[nodiscard]] bool InRange(const Key& key, const QString& text);

// "docs/SETTINGS.md": file, section, key, type, default, range, shipped,
// owner, as markdown.
[[nodiscard]] QString SettingsDocument();

} // namespace settings
