#pragma once
// The start-up's check of the settings files. Every settings file ("*.ini",
// any case) in the root and the three folder levels below it, and in the
// common data location when "KyrSysInfo.ini" puts it outside the root, is
// read whole before any window reads one. A damaged file (see IniFile) is
// reported by name with what is wrong with it, and the operator chooses: go
// on with the shipped defaults, each damaged file kept beside as
// "<name>.bad" and the program starting as without it, or stop with every
// file left as it is. Nothing the operator set is replaced without that
// choice.

#include <QString>
#include <QStringList>
#include <vector>

struct DamagedSettingsFile {
    QString path;
    QString damage; // as IniFile::Damage gives it
};

// The damaged settings files under the folders (each searched `depth` folder
// levels down), in a stable order.
[[nodiscard]] std::vector<DamagedSettingsFile> FindDamagedSettingsFiles(const QStringList& folders, int depth);

// Runs the check over the root (and the common data location); true when the
// program may go on: nothing was damaged, or the operator chose the defaults
// and every damaged file was moved aside. False when the operator chose to
// stop or a file could not be moved aside (then said in a message).
[[nodiscard]] bool CheckSettingsFilesAtStart();
