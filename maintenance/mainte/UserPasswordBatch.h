#pragma once
// The passwords a user table still holds in clear (rows written by hand, or
// by an earlier program) replaced by their salted hashes at the start. A
// hash costs seconds, so the hashing runs on a worker thread while the GUI
// thread writes each row as soon as its hash is done and tells the progress;
// a stop asked for ends the batch at the next row, leaving the rest for the
// next start. The worker is joined before the function returns, whichever
// way it returns, so the table it was given outlives it.

#include <functional>

class Table;

namespace userpasswords
{

struct BatchResult {
    int total = 0; // rows that held a password in clear
    int written = 0; // rows now holding the hash
    bool stopped = false; // a stop ended the batch before its end
};

// Told on the GUI thread after each row written: rows written, rows in all.
using Progress = std::function<void(int written, int total)>;
// Asked on the GUI thread between rows: whether the batch is to end.
using StopAsked = std::function<bool()>;

// Runs the batch over the open table; the table's current row is kept. A
// row that cannot be written raises, after the worker was joined.
BatchResult HashClearPasswords(Table& users, const Progress& progress, const StopAsked& stopAsked);

// Called on the worker before each row (its index), for tests that pace it.
using RowHook = void (*)(int row);
void SetRowHook(RowHook hook);

} // namespace userpasswords
