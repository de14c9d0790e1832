/*
 * Keeps numbered cursors in one process-wide map that the functions below share.
 */
#include "platform/vcl/Cursors.h"

#include <map>

namespace screencursors
{
namespace
{
std::map<int, QCursor>& table()
{
    static std::map<int, QCursor> cursors;
    return cursors;
}
} // namespace

void Set(int number, const QCursor& cursor)
{
    table()[number] = cursor;
}

QCursor Get(int number)
{
    const auto it = table().find(number);
    // Returned by value, so a later Set or Clear does not change a cursor already taken.
    return it == table().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

bool Registered(int number)
{
    return table().count(number) != 0;
}

void Clear()
{
    table().clear();
}

} // namespace screencursors
