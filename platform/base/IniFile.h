#pragma once
// Settings files with the semantics of Windows private-profile files: section
// and key names compare without case and trimmed; values are trimmed and lose
// one pair of surrounding quotes; the first match wins; a write changes its
// line in place and keeps every other line, comment and the order; a missing
// file or section is created; lines end in CR LF. Each call sees the file as
// it is on disk, as the Windows calls do: a change made through this class by
// any process at the next call, a change by hand or by another program as soon
// as the system's notice of it arrives (at the next call where the file's
// folder cannot be watched).
//
// A write is a read-modify-write of the whole file under an advisory lock
// beside it, decided on the bytes read under that lock (never on a parse its
// stamp or a change notice vouches for), so writers in several threads or
// processes lose none of each other's keys; the file is replaced atomically only when every byte reached
// the disk, so a failed write leaves it as it was. A value holding a line
// break is stored on one line in an escaped form and reads back whole.
//
// A damaged file refuses every write, so that the values the operator set in
// it are never replaced by the few keys written to it (nor defaults written
// back over a part that was lost); its reads give what it holds, defaults for
// the rest. A file is damaged when
// - it exists but cannot be read (it then reads as defaults throughout);
// - it holds a byte no settings text holds: NUL or another control byte
//   except tab, line ends, form feed and the end-of-file mark 0x1A (lost
//   blocks read as zeros; binary data written over it);
// - a line opens a section ("[...") without its "]";
// - more than half of its non-blank lines are neither a section header, a
//   "key=value" pair nor a comment (";", "#" or "//"): not settings text.
// A last line without its line end is whole (many editors save files so),
// and so is a file that ends in the end-of-file mark, which is no line of
// it. A file cut inside its last key, or exactly at a line end, reads as
// whole without what the cut took: nothing in the bytes tells it from a file
// that never had it. An empty or missing file is whole. `Damage()` says what
// is wrong, so the start-up can report the file by name and let the operator
// choose.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class IniFile
{
public:
    // The path may be a Windows path; it is mapped and looked up without case.
    explicit IniFile(const QString& path);

    [[nodiscard]] const QString& FileName() const { return path_; }

    [[nodiscard]] QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // The platform's readers: a value that does not convert gives the default.
    [[nodiscard]] int ReadInteger(const QString& section, const QString& key, int def) const;
    [[nodiscard]] double ReadFloat(const QString& section, const QString& key, double def) const;
    [[nodiscard]] bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Writers return false when the file could not be written.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteFloat(const QString& section, const QString& key, double value);
    bool WriteBool(const QString& section, const QString& key, bool value);

    [[nodiscard]] bool SectionExists(const QString& section) const;
    [[nodiscard]] bool ValueExists(const QString& section, const QString& key) const;
    // Key names of a section, in file order, first occurrences only.
    [[nodiscard]] QStringList ReadSection(const QString& section) const;
    [[nodiscard]] QStringList ReadSections() const;
    // "key=value" lines of a section (values as read).
    [[nodiscard]] QStringList ReadSectionValues(const QString& section) const;
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    // Writes several keys of one section in one rewrite of the file, in the
    // given order; false when the file could not be written (then none is).
    bool WriteStrings(const QString& section, const std::vector<std::pair<QString, QString>>& values);
    // The same for several sections, in the given order, in one rewrite.
    // The sections named in `replaced` lose every key they held first, so
    // they hold only what is given (one not given at all is removed): a list
    // that shrank is saved in that same one rewrite, never by an erase and a
    // write that a kill or a full disk could part.
    bool WriteSections(const std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>& sections,
                       const QStringList& replaced = {});

    // What makes the file damaged (see above), as a phrase to follow its
    // name, e.g. "line 3 ("[Lim") opens a section without "]""; empty when
    // the file is whole or missing. Of the file's bytes as they are now (of
    // the one reading while holding one).
    [[nodiscard]] QString Damage() const;
    // For a loader of files only this program writes, whose last value cut
    // short would be taken as a whole one: "ends inside line 12
    // ("DWELL=5" has no line end)" when the last line lacks its line end;
    // empty otherwise. Read as Damage() is.
    [[nodiscard]] QString Cut() const;

    // Reads a key and, when it is missing, writes the default back (not into
    // a damaged file: the default is given, nothing written).
    QString ReadStringWriteDefault(const QString& section, const QString& key, const QString& def);

    // From here on the reads of this object come from one reading of the
    // file, taken at the next read, until a write through this object, which
    // makes the read after it take a fresh one: a loader that reads many keys
    // checks and reads the file once and sees one state of it. A change by
    // anyone else meanwhile is not seen by this object; an unreadable or
    // missing file reads as defaults throughout, as it would key by key.
    void HoldOneReading();

    // How long a file must have been left alone before its size, times and
    // identity alone vouch for a parse read earlier (1 s; file times advance
    // in ticks). Tests shorten it to see the reuse without waiting.
    static void SetSettleTime(int64_t nanoseconds);
    // Whether a parse may be reused on the word of change notices alone (on by
    // default); off, every read checks the file on disk. Whether that reuse is
    // running: it needs the shared change counter and the folder watcher.
    static void SetChangeNotices(bool use);
    [[nodiscard]] static bool ChangeNoticesActive();

private:
    // The reading, its cache and the rewrite are the implementation's own
    // (IniFile.cpp, through IniFileAccess), kept out of this declaration so
    // that a change to them rebuilds that source alone.
    friend struct IniFileAccess;
    struct Line;
    struct Parsed;
    struct Cache;
    QString path_;
    QByteArray nativePath_; // path_ as the system calls take it
    bool holding_ = false;
    mutable std::shared_ptr<const Parsed> held_; // the reading kept while holding_
    mutable bool heldReadable_ = true;
};
