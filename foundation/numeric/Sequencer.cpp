#include "foundation/numeric/Sequencer.h"

#include "platform/base/Clock.h"

TSequencer::TSequencer(QObject* owner)
    : QObject(owner)
{
}

uint32_t TSequencer::AddStep(TStep step)
{
    if (count_ >= kMaxSteps)
        return 0;
    steps_[count_] = std::move(step);
    return count_++;
}

void TSequencer::Clear()
{
    ++generation_;
    for (uint32_t i = 0; i < count_; ++i)
        steps_[i] = nullptr;
    count_ = 0;
    index_ = 0;
}

void TSequencer::Reset()
{
    index_ = 0;
}

void TSequencer::SetIndex(uint32_t index)
{
    index_ = index < count_ ? index : 0;
}

int32_t TSequencer::GetLastIndex() const
{
    return static_cast<int32_t>(count_) - 1;
}

int32_t TSequencer::Next(uint32_t intervalMs)
{
    if (index_ >= count_)
        return 0;
    // The step runs from a copy: a step (or a timer during its wait) may clear
    // or rebuild this sequencer, which must not destroy the running step. A
    // sequencer rebuilt meanwhile starts its new steps from where it was put.
    const uint64_t generation = generation_;
    const TStep step = steps_[index_];
    const int32_t result = step ? step() : 0;
    ProcessMessages();
    if (generation == generation_)
        ++index_;
    if (result != 0)
        Sleep(intervalMs);
    return result;
}

int32_t TSequencer::Retry(uint32_t intervalMs)
{
    if (index_ > 0)
        --index_;
    return Next(intervalMs);
}
