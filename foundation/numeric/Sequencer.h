#pragma once
// A long operation as a list of steps, run one step per call, so that a form
// timer or a loop that keeps the user interface alive can drive it. What a
// step's result means is agreed between the steps and the code that drives
// the sequencer; the sequencer only runs them in order.

#include <array>
#include <cstdint>
#include <functional>

#include <QObject>

class TSequencer : public QObject
{
    Q_OBJECT
public:
    using TStep = std::function<int32_t()>;
    static constexpr uint32_t kMaxSteps = 257;

    explicit TSequencer(QObject* owner = nullptr);

    // Stores the step at the end and returns its index; a full table stores
    // nothing and returns 0.
    uint32_t AddStep(TStep step);
    // Forgets every step.
    void Clear();
    // Back to the first step; the steps stay.
    void Reset();
    // Jumps to an index below the step count, else to 0.
    void SetIndex(uint32_t index);
    // Step count - 1 (-1 when empty).
    [[nodiscard]] int32_t GetLastIndex() const;
    [[nodiscard]] uint32_t Index() const { return index_; }
    [[nodiscard]] uint32_t Count() const { return count_; }

    // Runs the current step, lets pending messages be processed, advances, and
    // waits `intervalMs` only when the step returned a value other than 0.
    // Past the end nothing runs and the result is 0. An exception from a step
    // reaches the caller with the index not advanced. A step during which the
    // sequencer was cleared (and perhaps rebuilt) finishes safely and leaves
    // the index where the clear put it.
    int32_t Next(uint32_t intervalMs);
    // Steps the index back by one (not below 0), then does what Next does.
    int32_t Retry(uint32_t intervalMs);

private:
    std::array<TStep, kMaxSteps> steps_;
    uint32_t count_ = 0;
    uint32_t index_ = 0;
    uint64_t generation_ = 0; // counts Clear calls
};
