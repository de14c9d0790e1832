// The tests' code is the same object code in both builds, so the smaller
// long-run cases of the sanitizer build hang on the test main's answer: it
// must say "sanitized" exactly when the address sanitizer's runtime is in the
// program.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "platform/testing/SanitizerBuild.h"

TEST(SanitizerBuild, SaysSanitizedExactlyWhenTheRuntimeIsThere)
{
    const bool runtime = dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
    EXPECT_EQ(testenv::kSanitized, runtime);
    EXPECT_EQ(testenv::SanitizedBuild(), runtime);
}
