#pragma once
// Opening a table that the program makes itself when it is missing. A table
// file that is there but holds no readable table is never overwritten: it is
// moved aside as "<file>.bad", with a message saying so, and a fresh table
// takes its place.

#include <functional>

class Table;

// define sets the table's field and index definitions; it runs before the
// table is opened and again before a fresh one is made. False, with a
// message, when the table can be neither opened nor made.
[[nodiscard]] bool OpenOrMakeTable(Table& table, const std::function<void(Table&)>& define);
