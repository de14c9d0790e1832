/*
 * Holds one replaceable provider function and asks it for the home path anew on every call.
 */
#include "foundation/config/HomePath.h"

namespace
{
std::function<QString()>& Provider()
{
    static std::function<QString()> p;
    return p;
}
} // namespace

QString ScreensHomePath()
{
    return Provider() ? Provider()() : QString();
}

void SetScreensHomePathProvider(std::function<QString()> provider)
{
    Provider() = std::move(provider);
}
