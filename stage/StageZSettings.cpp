/*
 * Keeps three values in one function-local static shared by all callers, and runs the attached
 * callback after a setter changes one. Setting an equal value does nothing, so a callback that
 * writes the new value back ends there instead of looping. Detach resets the values without
 * running the callback.
 */
#include "stage/StageZSettings.h"

#include <utility>

namespace stagezsettings
{
namespace
{
struct Values {
    bool useBaseHeight = false;
    double baseHeight = 0.0;
    bool zWarning = false;
};

struct Store {
    Values values;
    const void* owner = nullptr;
    std::function<void()> follow;
};

Store& store()
{
    static Store s;
    return s;
}

// Tells the owner, whose controls then show the new value.
template <typename T> void change(T& field, T value)
{
    if (field == value)
        return;
    // Stored before the callback runs, so a read from inside it already gives the new value.
    field = value;
    if (store().follow) {
        // A copy: the owner may attach or detach while it follows.
        const std::function<void()> follow = store().follow;
        follow();
    }
}
} // namespace

bool UseBaseHeight()
{
    return store().values.useBaseHeight;
}

double BaseHeight()
{
    return store().values.baseHeight;
}

std::optional<double> BaseHeightInUse()
{
    const Values& v = store().values;
    if (!v.useBaseHeight)
        return std::nullopt;
    return v.baseHeight;
}

void SetUseBaseHeight(bool use)
{
    change(store().values.useBaseHeight, use);
}

void SetBaseHeight(double mm)
{
    change(store().values.baseHeight, mm);
}

bool ZWarning()
{
    return store().values.zWarning;
}

void SetZWarning(bool on)
{
    change(store().values.zWarning, on);
}

void Attach(const void* owner, std::function<void()> follow)
{
    store().owner = owner;
    store().follow = std::move(follow);
}

void Detach(const void* owner)
{
    Store& s = store();
    // An owner that a later Attach has replaced cannot clear its successor's callback or values.
    if (s.owner != owner)
        return;
    s.owner = nullptr;
    s.follow = nullptr;
    s.values = Values {};
}

} // namespace stagezsettings
