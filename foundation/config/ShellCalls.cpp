#include "foundation/config/ShellCalls.h"

TShellCalls& ShellCalls()
{
    // Made on first use: the owners register from their own units' static
    // set-up, in an order the language does not fix.
    static TShellCalls calls;
    return calls;
}
