#pragma once
// The service login's factory word, known to the tests only, and a cheap
// hash of it standing for the program's built-in one (which costs a full
// check each time).

#include <QString>

#include "foundation/config/PasswordHash.h"
#include "foundation/config/ServicePassword.h"

inline QString FactoryServiceWord()
{
    return QStringLiteral("tavrok");
}

// After SetCheapPasswordHashForTests.
inline void UseCheapFactoryServiceHash()
{
    SetFactoryServicePasswordHashForTests(HashPassword(FactoryServiceWord()));
}
