#pragma once
// The settings files the program reads from its data folders, kept in one
// list, and the shipped copy of each: the start-up's check reads this list
// (never every file that merely ends in ".ini"), and a key missing from one
// of these files takes the value its shipped copy holds. The list is the
// declared files (SettingsDeclarations.h) and the few whose owners still
// read their keys by hand.
//
// The shipped copies are the repository's default data ("data/Data"), which
// the build installs read-only beside the program as "<program folder>/
// Shipped/Data"; $KYR_SHIPPED_DATA names another folder.

#include <QString>
#include <vector>

struct SettingsFileEntry {
    // The name as the program spells it; a path below the folder, with "/",
    // for the few kept in a sub-folder. Found without regard to case.
    const char* name;
    // The program cannot start without it: it has no values of its own for
    // what the file holds.
    bool required = false;
};

// Every settings file the program reads from its data folders (the local
// data folder and the common data location), in the order of their names.
[[nodiscard]] const std::vector<SettingsFileEntry>& SettingsFileList();
// The files of that list that have no declaration: their owners read their
// keys by hand. The list only shrinks.
[[nodiscard]] const std::vector<SettingsFileEntry>& SettingsFilesReadByHand();

// The entry of a file name (compared without case), or nullptr when the
// program reads no settings file of that name.
[[nodiscard]] const SettingsFileEntry* FindSettingsFile(const QString& name);

// The folder of the shipped copies: $KYR_SHIPPED_DATA when set, else
// "Shipped/Data" in the program folder.
[[nodiscard]] QString ShippedSettingsFolder();
// The shipped copy of a listed file, found without regard to case; empty when
// none is shipped.
[[nodiscard]] QString ShippedSettingsFile(const QString& name);
