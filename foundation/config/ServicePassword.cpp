/*
 * Decides what a typed service password is checked against, and keeps a changed installation from
 * falling back to the factory hash. ReadServicePasswordSetting turns the settings file and the
 * sign file into one of four kinds, and ServicePasswordMatches acts on that kind. Storing and
 * repairing both write the sign before the hash, so the order of these writes must stay. Storing
 * turns a damaged settings file away; the repair rebuilds it from what can still be read.
 */
#include "foundation/config/ServicePassword.h"

#include <mutex>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include "foundation/config/PasswordHash.h"
#include "platform/base/AsideName.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/ChangeNotices.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"

namespace
{
constexpr const char* kLoginSection = "LOGIN";
constexpr const char* kHashKey = "ServicePassword";
constexpr const char* kMarkerKey = "ServicePasswordChanged";

// The factory word's salted hash (Argon2id at the interactive cost); the
// word itself is in no file of the program.
constexpr const char* kFactoryHash
    = "$argon2id$v=19$m=65536,t=2,p=1$f/mBSwX0u4KIAnzyojx/Bw$zYNL/zsrSbItNulAnfpmU8ozSvgMrEki3TiXQPaq36k";

// Guards g_factoryForTests, which one thread may replace while another reads the setting.
std::mutex g_factoryMutex;
QString g_factoryForTests;

QString factoryHash()
{
    std::lock_guard lock(g_factoryMutex);
    return g_factoryForTests.isEmpty() ? QString::fromLatin1(kFactoryHash) : g_factoryForTests;
}

QString section() { return QString::fromLatin1(kLoginSection); }
QString hashKey() { return QString::fromLatin1(kHashKey); }
QString markerKey() { return QString::fromLatin1(kMarkerKey); }

// The folder may be given as the system information keeps it (a Windows
// path): the files are looked up where it maps.
QString settingFile(const QString& home) { return JoinPath(MapWindowsPath(home), QString::fromLatin1(kServicePasswordFile)); }
QString signFile(const QString& home) { return JoinPath(MapWindowsPath(home), QString::fromLatin1(kServicePasswordSign)); }

QString repairHint()
{
    return QStringLiteral("The service login is refused until the service password is set again (%1).")
        .arg(QString::fromLatin1(kServicePasswordCommand));
}

ServicePasswordSetting refused(const QString& why)
{
    // The hash and the clear word stay empty. The refusal has two parts on separate lines: the
    // reason, then the repair command.
    ServicePasswordSetting s;
    s.kind = ServicePasswordSetting::Kind::Refused;
    s.refusal = why + QLatin1Char('\n') + repairHint();
    return s;
}

bool writeSign(const QString& home, QString* error)
{
    const QByteArray text = QStringLiteral("The service password of this installation was changed on %1.\r\n"
                                           "Without its hash in %2 the service login stays refused.\r\n")
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                    QString::fromLatin1(kServicePasswordFile))
                                .toUtf8();
    // Only the existence of this file is evaluated by ReadServicePasswordSetting; its text is
    // there for people.
    return WriteFileAtomically(signFile(home), text, error);
}

// A name or value carried out of a damaged file, without the bytes no
// settings text holds (a stray byte stays in the file kept beside).
QString textOnly(QString text)
{
    // Line breaks are removed as well, so a damaged value cannot spill over into a line of its own
    // in the rebuilt file. A tab inside the text stays.
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t'); });
    return text.trimmed();
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
} // namespace

ServicePasswordSetting ReadServicePasswordSetting(const QString& homeFolder)
{
    const QString path = settingFile(homeFolder);
    const QString name = QString::fromLatin1(kServicePasswordFile);
    const IniFile ini(path);
    // Damage is judged before any key is read, so even a hash that is still legible in a damaged
    // file is refused.
    const QString damage = ini.Damage();
    if (!damage.isEmpty())
        return refused(QStringLiteral("\"%1\" is damaged: %2.").arg(name, damage));
    const QString stored = ReadTextSetting(ini, section(), hashKey());
    const bool marked = ReadTextSetting(ini, section(), markerKey()) == QLatin1String("1");
    const bool signed_ = QFileInfo::exists(signFile(homeFolder));
    // Either trace is enough: the marker disappears together with a lost settings file, while the
    // sign is a separate file and remains.
    const bool changed = marked || signed_;
    ServicePasswordSetting s;
    // Only the prefix is tested here. A hash counts with or without the traces of a change, so
    // after WriteBackFactoryServicePasswordHash has filled the key, the setting reads as Hash and
    // no longer as Factory.
    if (IsPasswordHash(stored)) {
        s.kind = ServicePasswordSetting::Kind::Hash;
        s.hash = stored;
        return s;
    }
    // A changed installation without a usable hash is refused in each case; the branches differ
    // only in the reason given: the file is missing, the key is empty, or its value is no hash.
    if (changed) {
        if (!QFileInfo::exists(path))
            return refused(QStringLiteral("\"%1\" is missing, but the service password of this installation was "
                                          "changed.")
                               .arg(name));
        if (stored.isEmpty())
            return refused(QStringLiteral("\"%1\" holds no service password hash (section [%2], key %3), but the "
                                          "service password of this installation was changed.")
                               .arg(name, section(), hashKey()));
        return refused(QStringLiteral("\"%1\" holds no valid service password hash (section [%2], key %3).")
                           .arg(name, section(), hashKey()));
    }
    // Neither marker nor sign was found at this point, so an empty key, or a missing file, means
    // that the password was never changed.
    if (stored.isEmpty()) {
        s.kind = ServicePasswordSetting::Kind::Factory;
        s.hash = factoryHash();
        return s;
    }
    // A value that starts as a hash does but is none is a damaged hash,
    // never a word to be taken as the password.
    if (stored.startsWith(QLatin1Char('$')))
        return refused(QStringLiteral("\"%1\" holds no valid service password hash (section [%2], key %3).")
                           .arg(name, section(), hashKey()));
    // What remains is a plain word on an unchanged installation.
    s.kind = ServicePasswordSetting::Kind::ClearWord;
    s.clearWord = stored;
    return s;
}

bool ServicePasswordMatches(const ServicePasswordSetting& setting, const QString& typed)
{
    switch (setting.kind) {
    case ServicePasswordSetting::Kind::Factory:
    case ServicePasswordSetting::Kind::Hash:
        return VerifyPassword(setting.hash, typed);
    case ServicePasswordSetting::Kind::ClearWord: {
        // sodium_memcmp compares a given number of bytes, so the sizes must agree first. They are
        // counted in UTF-8 bytes, where "ä" takes two.
        const QByteArray a = setting.clearWord.toUtf8();
        const QByteArray b = typed.toUtf8();
        // The same time whichever byte differs.
        return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
    }
    case ServicePasswordSetting::Kind::Refused:
        // A refused setting matches no word, whatever was typed.
        break;
    }
    return false;
}

bool StoreServicePasswordHash(const QString& homeFolder, const QString& hash, QString* error)
{
    // Tested before anything is written, so a word in clear neither reaches the file nor leaves a
    // sign behind.
    if (!IsPasswordHash(hash)) {
        setError(error, QStringLiteral("no password hash was given"));
        return false;
    }
    IniFile ini(settingFile(homeFolder));
    const QString damage = ini.Damage();
    if (!damage.isEmpty()) {
        setError(error, QStringLiteral("\"%1\" is damaged: %2; %3 repairs it")
                            .arg(QString::fromLatin1(kServicePasswordFile), damage,
                                QString::fromLatin1(kServicePasswordCommand)));
        return false;
    }
    // The sign first: a kill between the two writes leaves a refusal, never
    // the factory word.
    QString why;
    if (!writeSign(homeFolder, &why)) {
        setError(error, QStringLiteral("\"%1\" cannot be written: %2").arg(QString::fromLatin1(kServicePasswordSign), why));
        return false;
    }
    // The hash and the marker go out in one call. If it fails, the sign is already there, so a
    // file still without a hash is refused instead of read as Factory.
    if (!ini.WriteStrings(section(), { { hashKey(), hash }, { markerKey(), QStringLiteral("1") } })) {
        setError(error, QStringLiteral("\"%1\" cannot be written").arg(QString::fromLatin1(kServicePasswordFile)));
        return false;
    }
    return true;
}

void WriteBackFactoryServicePasswordHash(const QString& homeFolder)
{
    // A stored hash, a word in clear and a refused setting are all left as they are. The result of
    // the write is dropped because an empty key still reads as Factory and the login works the
    // same.
    if (ReadServicePasswordSetting(homeFolder).kind != ServicePasswordSetting::Kind::Factory)
        return;
    IniFile ini(settingFile(homeFolder));
    (void)ini.WriteString(section(), hashKey(), factoryHash());
}

bool RepairServicePassword(const QString& homeFolder, const QString& hash, QString* error)
{
    const QString path = settingFile(homeFolder);
    const IniFile damaged(path);
    // An undamaged file needs no rebuilding, so the call becomes a plain store, which does its own
    // check of the hash.
    if (damaged.Damage().isEmpty())
        return StoreServicePasswordHash(homeFolder, hash, error);
    if (!IsPasswordHash(hash)) {
        setError(error, QStringLiteral("no password hash was given"));
        return false;
    }
    // What can still be read goes into a fresh file, written whole with the
    // new hash; the damaged one stays beside it.
    QByteArray fresh;
    bool loginWritten = false;
    // Appends the new hash and the marker to the section being built, so its header must already
    // be in the text. The flag tells the code after the loop that no extra section is needed.
    const auto loginKeys = [&] {
        fresh += QStringLiteral("%1=%2\r\n%3=1\r\n").arg(hashKey(), hash, markerKey()).toUtf8();
        loginWritten = true;
    };
    for (const QString& name : damaged.ReadSections()) {
        const QString cleanName = textOnly(name);
        if (cleanName.isEmpty())
            continue;
        // The cleaned name is compared without regard to case, so a section "[login]" receives the
        // new keys itself and no second one is added.
        const bool login = cleanName.compare(section(), Qt::CaseInsensitive) == 0;
        fresh += QStringLiteral("[%1]\r\n").arg(cleanName).toUtf8();
        for (const QString& key : damaged.ReadSection(name)) {
            const QString cleanKey = textOnly(key);
            // In the login section the old hash and marker are dropped, since loginKeys writes
            // their replacements after the remaining keys. Keys of the same names in other
            // sections are carried over.
            if (cleanKey.isEmpty()
                || (login
                    && (cleanKey.compare(hashKey(), Qt::CaseInsensitive) == 0
                        || cleanKey.compare(markerKey(), Qt::CaseInsensitive) == 0)))
                continue;
            // The value is looked up under the section and key names exactly as they were read,
            // and only written under the cleaned ones; a lookup by the cleaned name could miss it.
            fresh += QStringLiteral("%1=%2\r\n").arg(cleanKey, textOnly(damaged.ReadString(name, key, QString()))).toUtf8();
        }
        if (login)
            loginKeys();
    }
    // No login section could be recovered, for example because its header was destroyed, so one is
    // added at the end.
    if (!loginWritten) {
        fresh += QStringLiteral("[%1]\r\n").arg(section()).toUtf8();
        loginKeys();
    }
    QString why;
    // The sign first: a kill before the new file leaves a refusal, never
    // the factory word.
    if (!writeSign(homeFolder, &why)) {
        setError(error, QStringLiteral("\"%1\" cannot be written: %2").arg(QString::fromLatin1(kServicePasswordSign), why));
        return false;
    }
    // The copy must come before the overwrite below. If it fails, the repair stops with the
    // damaged file still in place, and the login stays refused.
    const QString aside = AsideName(path);
    if (!QFile::copy(path, aside)) {
        setError(error, QStringLiteral("the damaged \"%1\" cannot be kept beside as \"%2\"")
                            .arg(QString::fromLatin1(kServicePasswordFile), QFileInfo(aside).fileName()));
        return false;
    }
    if (!WriteFileAtomically(path, fresh, &why)) {
        setError(error, QStringLiteral("\"%1\" cannot be written: %2").arg(QString::fromLatin1(kServicePasswordFile), why));
        return false;
    }
    // Readers of the settings in this process see the new file at once.
    changenotices::Announce();
    return true;
}

void SetFactoryServicePasswordHashForTests(const QString& hash)
{
    std::lock_guard lock(g_factoryMutex);
    // An empty text makes factoryHash return the built-in hash again.
    g_factoryForTests = hash;
}
