/*
 * Answers at compile time, from GCC's macro or Clang's feature test, whether this file is
 * sanitized.
 */
#include "platform/testing/SanitizerBuild.h"

namespace testenv
{
bool SanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}
} // namespace testenv
