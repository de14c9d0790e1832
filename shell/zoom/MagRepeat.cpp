/*
 * Answers the cursor's Y from one replaceable function, or from the real cursor while that is
 * empty.
 */
#include "shell/zoom/MagRepeat.h"

#include <QCursor>

namespace
{
std::function<int()>& provider()
{
    static std::function<int()> p;
    return p;
}
} // namespace

int CursorY()
{
    return provider() ? provider()() : QCursor::pos().y();
}

void SetCursorYProvider(std::function<int()> p)
{
    provider() = std::move(p);
}
