#pragma once
// The build whose tests run under the address sanitizer runs a long
// simulated process several times slower than the normal build. A test whose
// cost grows with the points, slices or frames it runs may take fewer of them
// there, so long as the smaller case walks the same paths; the normal build
// keeps the full case. The tests' own code compiles without the sanitizers
// in that build, so the build says so itself (KYR_SANITIZED_BUILD).

namespace testenv
{
#if defined(KYR_SANITIZED_BUILD) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif
} // namespace testenv
