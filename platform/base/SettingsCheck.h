#pragma once
// The start-up's check of the settings files. The settings files the program
// reads (SettingsFiles.h: an explicit list, never every file that merely
// ends in ".ini") are read whole in the program's data folders before any
// window reads one. A damaged file (see IniFile) is reported by name with
// what is wrong with it, and the operator chooses, "No" being the answer
// Enter gives:
// - Yes, move aside and go on: each damaged file is kept beside as
//   "<name>.bad" and made again from every key of it that could still be
//   read, the keys it lost taken from its shipped copy (the program's own
//   values only where none is shipped);
// - No: stop, every file left as it is.
// A damaged file that the program cannot run without and of which no copy is
// shipped is reported and the start stops.
//
// Then, at every start, a listed file that exists but lacks a key its shipped
// copy holds (a cut exactly at a line end cannot be told from a whole file)
// takes the shipped value, never the program's widest own one; a file the
// program cannot run without that is missing is made from its shipped copy.
// Each value so taken is written to the file and named, with its file and
// key, in a line for the operation log. For a declared file
// (SettingsDeclarations.h) the keys so taken are those its declaration marks
// as shipped, and each key it holds is read through its declaration: a value
// outside its range gets a line for the operation log in the refusal's one
// wording (SettingsReader.h).

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

struct DamagedSettingsFile {
    QString path;
    QString damage; // as IniFile::Damage gives it
    QString listed; // its name in the list of settings files
};

// Takes one line for the operation log.
using SettingsCheckLog = std::function<void(const QString& line)>;

// The folders the program reads its settings files from: the root's "Data"
// and "KYR/Data", and the local data folder and common data location that
// "KyrSysInfo.ini" names; each once, those that exist.
[[nodiscard]] QStringList SettingsFolders();
// The local data folder (where the operation log is kept): as "KyrSysInfo.ini"
// names it, else the root's "Data".
[[nodiscard]] QString SettingsDataFolder();

// The damaged listed settings files in the folders, in a stable order.
[[nodiscard]] std::vector<DamagedSettingsFile> FindDamagedSettingsFiles(const QStringList& folders);

// Runs the check over SettingsFolders(); true when the program may go on:
// nothing was damaged, or the operator chose to move the damaged files aside
// and each was. False when the operator chose to stop, a file the program
// cannot run without cannot be made again, or a file could not be moved
// aside or written (each said in a message).
[[nodiscard]] bool CheckSettingsFilesAtStart(const SettingsCheckLog& log = {});
