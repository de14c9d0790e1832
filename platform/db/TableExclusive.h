#pragma once
// Work that changes a table's structure needs the table to itself: it is
// reopened exclusively for the work and then put back as it was (shared,
// open or closed). When the work fails, the table is still put back and the
// work's error is the one that reaches the caller.

#include <utility>

#include "platform/db/Table.h"

template <class Work> void WithTableExclusive(Table& table, Work&& work)
{
    const bool wasActive = table.Active();
    auto restore = [&] {
        table.Close();
        table.SetExclusive(false);
        table.SetActive(wasActive);
    };
    try {
        table.Close();
        table.SetExclusive(true);
        table.Open();
        std::forward<Work>(work)();
    } catch (...) {
        try {
            restore();
        } catch (...) {
            // The first error is the one the caller needs to see.
        }
        throw;
    }
    restore();
}
