#pragma once
// The simulated instrument's transfer world: where each sample and the
// holder are, in a small shared-memory block ("KYR_TRANSFER", with the
// KYR_SHM_PREFIX of the process) that the simulated instrument and the
// simulated peers in tools/ (the robot loader) all attach to. Every field is
// a lock-free atomic word, so a peer in another process reads and changes it
// without a mutex.
//
// The vacuum words follow it: 6.3 (holder location) is the instrument's own
// and is copied here, and a peer's change of it is taken over by the
// instrument at its next refresh; 6.17 (cassette folder sensed) and 6.23 /
// 6.24 (sample on the robot hand / on the aligner) are read from here.

#include <atomic>
#include <cstdint>

#include "platform/shm/SharedMemory.h"

struct TransferWorldData {
    std::atomic<int32_t> magic;
    std::atomic<int32_t> cassetteSensed;  // 1 while the cassette folder stands in the robot loader
    std::atomic<int32_t> holderLocation;  // 1 sub chamber, 2 on the arm, 3 main chamber, 0 none
    std::atomic<int32_t> peerHolderChange;  // a peer changed holderLocation (1) and the instrument has not taken it yet
    std::atomic<int32_t> hand;     // sample on the robot hand
    std::atomic<int32_t> aligner;  // sample on the aligner
    std::atomic<int32_t> slotCount;
    std::atomic<int32_t> slot[25];  // sample in cassette slot index i
    // The wafer-robot system (two outside controllers). While waferActive is
    // set, 6.23 is a sample on the holder in the sub (IO) chamber and 6.24
    // the holder in the sub chamber, as that system's sensors report them.
    std::atomic<int32_t> waferActive;
    std::atomic<int32_t> podPresent[2];   // P1 open cassette, P2 FOUP
    std::atomic<int32_t> podSize[2];      // 0 200 mm, 1 300 mm, 2 none
    std::atomic<int32_t> podOpen[2];
    std::atomic<int32_t> podSlot[2][25];  // sample in pod slot index i
    std::atomic<int32_t> waferAligner;    // sample on the wafer aligner
    std::atomic<int32_t> arm[2];          // sample on the air robot's arm 1 / arm 2
    std::atomic<int32_t> holderAtPort;    // the holder stands at the holder port
    std::atomic<int32_t> holderSize;      // 0 200 mm, 1 300 mm, 2 none
    std::atomic<int32_t> holderSample;    // a sample lies on the holder
    // The attachments now, one slot each holding its process's id (0: free).
    // The last to leave removes the block's name; a slot whose process has
    // died (killed, never detached) is freed by the next attacher, so a
    // killed process keeps the name only until the next one leaves.
    static constexpr int kAttachSlots = 32;
    std::atomic<int32_t> attachedPid[kAttachSlots];
};
static_assert(std::atomic<int32_t>::is_always_lock_free);

class TransferWorld
{
public:
    // Attaches the block of this process's prefix, creating it when missing.
    // The last of the attached processes to detach removes its name, so
    // nothing is left in shared memory once all of them are gone; one that
    // was killed leaves the name to the next one that attaches and leaves.
    TransferWorld();
    ~TransferWorld();
    TransferWorld(const TransferWorld&) = delete;
    TransferWorld& operator=(const TransferWorld&) = delete;
    [[nodiscard]] bool IsOpen() const { return data_ != nullptr; }
    [[nodiscard]] TransferWorldData* operator->() { return data_; }
    [[nodiscard]] TransferWorldData& Data() { return *data_; }
    // A peer puts the holder somewhere (the instrument takes it over).
    void PeerSetHolder(int32_t location);
    // Back to a folder of 25 slots with samples in none, nothing on the hand or the aligner, cassette sensed.
    void Reset();
    // The wafer-robot system switched on: both pods present with 200 mm
    // samples in none of their slots, nothing on the arms or the aligner,
    // a 200 mm holder without a sample (where the instrument says).
    void ResetWafer();
    static constexpr const char* kName = "KYR_TRANSFER";
    // The attachments of living processes now.
    [[nodiscard]] int AttachedCount() const;

private:
    void detach();
    // Frees the slots of processes that no longer run.
    void freeDeadSlots() const;
    // A forced end's question (from a signal handler): this attachment
    // leaves, and the name goes when no living process is attached.
    static bool leaveAtForcedEnd(void* world);
    int slot_ = -1;

    kyrshm::SharedMapping map_;
    TransferWorldData* data_ = nullptr;
};
