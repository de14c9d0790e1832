/*
 * Makes and checks password hashes through libsodium, which both paths start first with
 * ensureSodium. A hash string carries its own salt and cost, so the two cost globals matter only
 * when a hash is made. The user name check at the end is independent of the hashing.
 */
#include "foundation/config/PasswordHash.h"

#include <stdexcept>

#include <sodium.h>

namespace
{
// These have no lock: change them only while no other thread is hashing.
unsigned long long g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
std::size_t g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void ensureSodium()
{
    // The static runs sodium_init once even when threads arrive together. A negative result is
    // kept, so each later call throws as well.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("the password hashing library cannot start");
}
} // namespace

QString HashPassword(const QString& password)
{
    ensureSodium();
    const QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.constData(), static_cast<unsigned long long>(clear.size()),
            g_opsLimit, g_memLimit)
        != 0)
        throw std::runtime_error("the password could not be hashed");
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& hash, const QString& password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    // A value too long for libsodium's string buffer, terminator included, counts as no match and
    // is not passed on.
    if (!IsPasswordHash(hash) || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray clear = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), clear.constData(), static_cast<unsigned long long>(clear.size()))
        == 0;
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

void SetPasswordHashCost(unsigned long long opsLimit, std::size_t memLimit)
{
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

void SetCheapPasswordHashForTests()
{
    SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}

bool IsSafeUserName(const QString& name)
{
    // A name of blanks alone counts as empty, and the dot test also stops "." and "..".
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
