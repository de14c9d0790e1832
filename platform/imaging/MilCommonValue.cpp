/*
 * Stores an id and a count independently; callers keep the two in step.
 */
#include "platform/imaging/MilCommonValue.h"

namespace
{
int32_t g_appId = 0;
int32_t g_count = 0;
} // namespace

int32_t GetMilAppAllocVal()
{
    return g_appId;
}
void SetMilAppAllocVal(int32_t id)
{
    g_appId = id;
}
void SetAppAllocCount(int32_t count)
{
    g_count = count;
}
int32_t IncAppAllocCount(int32_t delta)
{
    // From 1, a delta of -1 returns 0 and leaves g_appId set.
    g_count += delta;
    return g_count;
}
