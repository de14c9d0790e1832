#pragma once
// The start-up of the program allocates some tens of megabytes in tens of
// thousands of small pieces while it builds its windows. Grown a few pages at
// a time, the heap takes one page fault per 4 KiB page, and a fault is dear
// on a virtual machine. ReserveHeap grows the heap once by `bytes`, asks the
// kernel to back that range with huge pages where it can, and keeps freed
// memory in the heap instead of handing it back, so that the windows are
// built in memory that is already there.

#include <cstddef>

struct HeapReserve {
    bool grown = false; // the heap grew by the reserve
    bool hugePages = false; // the kernel took the huge-page advice for it
    std::size_t bytes = 0; // how far the heap grew
};

// Call once, first thing in main. Under a sanitizer, whose allocator is not
// the C library's, it does nothing; nor for none or more than 512 MiB.
HeapReserve ReserveHeap(std::size_t bytes);
// Once the start-up is done: what is freed at the top of the heap from now on
// goes back to the system again, as it did before the reserve.
void EndHeapReserve();
