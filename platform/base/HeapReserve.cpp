#include "platform/base/HeapReserve.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = false;
#else
constexpr bool kOwnAllocator = true;
#endif
#else
constexpr bool kOwnAllocator = true;
#endif

constexpr std::uintptr_t kHugePage = std::uintptr_t { 2 } << 20;
// Pieces below the allocator's mapping threshold come from the heap.
constexpr std::size_t kPiece = 64 * 1024;
// The largest piece the allocator maps on its own instead of taking from the
// heap: the bound its own adaptive threshold reaches on a 64-bit system.
// Fixed here because setting the other bounds stops that adaptation.
constexpr int kMapThreshold = 32 << 20;
// How much the heap grows at a time after the reserve.
constexpr int kLaterGrowth = 2 << 20;
// The C library's own bound on the free top of the heap it keeps.
constexpr int kLibraryTrimThreshold = 128 * 1024;

} // namespace

HeapReserve ReserveHeap(std::size_t bytes)
{
    HeapReserve result;
    // Twice the reserve must fit the library's int setting below.
    if (!kOwnAllocator || bytes == 0 || bytes > (std::size_t { 1 } << 29))
        return result;
    // Freed memory stays in the heap up to twice the reserve.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    // The next growth of the heap carries the whole reserve: pieces are taken
    // until it grows (the top of the heap holds at most a few of them).
    auto* const before = static_cast<char*>(sbrk(0));
    std::vector<void*> held;
    held.reserve(64);
    while (static_cast<char*>(sbrk(0)) == before && held.size() < 64) {
        void* piece = std::malloc(kPiece);
        if (!piece)
            break;
        held.push_back(piece);
    }
    auto* const after = static_cast<char*>(sbrk(0));
    for (void* piece : held)
        std::free(piece);
    mallopt(M_TOP_PAD, kLaterGrowth);
    if (after <= before)
        return result;
    result.grown = true;
    result.bytes = static_cast<std::size_t>(after - before);
    // Only whole huge pages that nothing has touched yet can be backed by
    // one; the pieces taken above touched the first pages of the growth.
    const auto touched = reinterpret_cast<std::uintptr_t>(before) + held.size() * (kPiece + 64);
    const std::uintptr_t from = (touched + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
    if (to > from)
        result.hugePages = madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
    return result;
}

void EndHeapReserve()
{
    if (kOwnAllocator)
        mallopt(M_TRIM_THRESHOLD, kLibraryTrimThreshold);
}
