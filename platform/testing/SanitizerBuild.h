#pragma once
// The build whose tests run under the address sanitizer runs a long
// simulated process several times slower than the normal build. A test whose
// cost grows with the points, slices or frames it runs may take fewer of them
// there, so long as the smaller case walks the same paths; the normal build
// keeps the full case. The tests' own code is the same object code in both
// builds (the sanitizer build links the normal build's test code), so it
// cannot tell the builds apart by a macro: the test main, which each build
// compiles for itself, says which one it is.

namespace testenv
{
bool SanitizedBuild();
inline const bool kSanitized = SanitizedBuild();
} // namespace testenv
