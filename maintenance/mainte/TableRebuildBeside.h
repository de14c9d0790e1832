#pragma once
// Rebuilding a table whose rows must survive any interruption (the users).
// The fresh table is filled in a folder beside the old file, under the same
// file name, and only a complete, committed fresh table is renamed over the
// old one: a process killed midway leaves the old table and every row in it.

#include <functional>

class Table;

namespace tablerebuild
{

// Closes `table`, makes a fresh table of the same name in a folder beside it
// (`define` sets its fields and indexes), lets `fill` add the rows, and
// renames the fresh file over the old. `table` is left closed. Any failure,
// in `fill` or in the rename, leaves the old file as it was, removes the
// fresh one and raises the failure.
void ReplaceTableBeside(
    Table& table, const std::function<void(Table&)>& define, const std::function<void(Table& fresh)>& fill);

// Where a test may stop the rebuilding process: after each row carried into
// the fresh table (its count), and once after the fresh table was committed
// and closed, just before the rename (-1).
using StepHook = void (*)(int carried);
void SetStepHook(StepHook hook);
void ReportStep(int carried);

} // namespace tablerebuild
