#pragma once
// The service engineer's login password. Its salted hash is kept in
// "AccessCtrl.ini" of the common data location, section "LOGIN", key
// "ServicePassword". Until the installation changes it, the factory word
// stands for it; the program holds only that word's salted hash.
//
// Once the installation has changed it, the setting says so (key
// "ServicePasswordChanged" = 1) and so does a sign file beside it,
// "ServicePassword.sign". From then on the factory word never comes back: a
// damaged "AccessCtrl.ini", or one that lost the hash (the key, the section
// or the whole file, whatever the settings check made of it), refuses the
// service login with the reason until an engineer sets the password again
// (`kyr --set-service-password`, see RepairServicePassword). A damaged file
// refuses it whether or not it was changed: what it held cannot be known.

#include <QString>

struct ServicePasswordSetting {
    enum class Kind {
        Factory, // never changed: the factory word's hash
        Hash, // the installation's hash
        ClearWord, // never changed, but a word written into the key in clear
        Refused, // the login is refused: see refusal
    };
    Kind kind = Kind::Refused;
    // Factory and Hash: what a typed word is checked against.
    QString hash;
    // ClearWord: the word (to be replaced by its hash once it was used).
    QString clearWord;
    // Refused: why, naming the file, and how to repair it.
    QString refusal;
};

// The setting as it stands in the folder (the common data location).
[[nodiscard]] ServicePasswordSetting ReadServicePasswordSetting(const QString& homeFolder);

// Whether a typed word opens the service login under this setting (costs a
// hash check: not for the GUI thread).
[[nodiscard]] bool ServicePasswordMatches(const ServicePasswordSetting& setting, const QString& typed);

// Stores a hash as the installation's service password: key, marker and
// sign. Refused (false, with why) when "AccessCtrl.ini" is damaged: the
// switches the site set in it are never written over.
[[nodiscard]] bool StoreServicePasswordHash(const QString& homeFolder, const QString& hash, QString* error = nullptr);

// The default written back: where the setting is whole and still unchanged
// (Kind::Factory), the factory word's hash goes into the key, so that the
// file shows what the login checks. No marker: it is still the factory word.
void WriteBackFactoryServicePasswordHash(const QString& homeFolder);

// The engineer's repair: a damaged "AccessCtrl.ini" is first kept beside as
// "AccessCtrl.ini.bad" (or ".bad2", ...) and every key still readable in it
// is carried into a fresh file; then the hash is stored as above.
[[nodiscard]] bool RepairServicePassword(const QString& homeFolder, const QString& hash, QString* error = nullptr);

// The file names, for messages and tests.
inline constexpr const char* kServicePasswordFile = "AccessCtrl.ini";
inline constexpr const char* kServicePasswordSign = "ServicePassword.sign";
// The shortest service password taken (the factory word's length).
inline constexpr int kServicePasswordMinLength = 6;
// The command that repairs the setting, as messages name it.
inline constexpr const char* kServicePasswordCommand = "kyr --set-service-password";

// Tests make their password hashes cheap; the factory word's built-in hash
// costs a full check. A test gives a cheap hash of the same word here (the
// word stays in the tests); an empty one restores the built-in hash.
void SetFactoryServicePasswordHashForTests(const QString& hash);
