/*
 * Keeps a shared-memory block of sample and holder positions that several processes read and
 * change through atomic words. Construction maps the block, claims a process-id slot and registers
 * two ways out: detach for an ordinary exit and leaveAtForcedEnd for a forced one. Both clear the
 * slot and then look for living attachers, since the block's name may go only with the last. The
 * setters and resets do nothing when the mapping failed.
 */
#include "platform/instrument/TransferWorld.h"

#include <cerrno>
#include <new>

#include <signal.h>
#include <unistd.h>

namespace
{
constexpr int32_t kMagic = 0x4B545257;  // "KTRW"
}

TransferWorld::TransferWorld()
{
    if (map_.open(QString::fromLatin1(kName), static_cast<int>(sizeof(TransferWorldData)), true)
        != kyrshm::OpenStatus::Ok)
        return;
    // A fresh object is zero-filled; atomics of int32_t are plain words, so
    // the mapping is usable as it is. The first attacher sets the defaults.
    data_ = reinterpret_cast<TransferWorldData*>(map_.data());
    int32_t expected = 0;
    if (data_->magic.compare_exchange_strong(expected, kMagic)) {
        data_->cassetteSensed = 1;
        data_->slotCount = 25;
    }
    // Runs before the claim below, so that a dead process's slot can be taken at once.
    freeDeadSlots();
    const auto self = static_cast<int32_t>(::getpid());
    for (int i = 0; i < TransferWorldData::kAttachSlots && slot_ < 0; ++i) {
        int32_t free = 0;
        if (data_->attachedPid[i].compare_exchange_strong(free, self))
            slot_ = i;
    }
    // Detached at this process's exit even when it is never destroyed, so the
    // count of attachers stays true and the last one out removes the name.
    kyrshm::AtProcessExit(this, [this] { detach(); });
    kyrshm::OwnName(QString::fromLatin1(kName), &TransferWorld::leaveAtForcedEnd, this);
}

TransferWorld::~TransferWorld()
{
    if (!data_)
        return;
    kyrshm::WithdrawAtProcessExit(this);
    detach();
}

void TransferWorld::freeDeadSlots() const
{
    for (auto& slot : data_->attachedPid) {
        int32_t pid = slot.load();
        // Signal 0 only probes the process. ESRCH alone means it is gone; EPERM would mean it
        // lives under another user. The exchange clears the slot only while it still holds that
        // dead id.
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            slot.compare_exchange_strong(pid, 0);
    }
}

int TransferWorld::AttachedCount() const
{
    if (!data_)
        return 0;
    freeDeadSlots();
    int n = 0;
    for (const auto& slot : data_->attachedPid)
        n += slot.load() != 0 ? 1 : 0;
    return n;
}

bool TransferWorld::leaveAtForcedEnd(void* world)
{
    auto* self = static_cast<TransferWorld*>(world);
    TransferWorldData* data = self->data_;
    if (!data)
        return false;
    if (self->slot_ >= 0)
        data->attachedPid[self->slot_].store(0);
    // Dead processes' slots are passed over here, not freed.
    for (const auto& slot : data->attachedPid) {
        const int32_t pid = slot.load();
        if (pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH))
            return false;
    }
    return true;
}

void TransferWorld::detach()
{
    if (!data_)
        return;
    kyrshm::DisownName(QString::fromLatin1(kName));
    if (slot_ >= 0)
        data_->attachedPid[slot_].store(0);
    slot_ = -1;
    // Counted after the own slot is cleared and before data_ is nulled: with a null data_
    // AttachedCount returns 0, and every detach would look like the last.
    const bool last = AttachedCount() == 0;
    data_ = nullptr;
    map_.close();
    if (last)
        kyrshm::RemoveObject(QString::fromLatin1(kName));
}

void TransferWorld::PeerSetHolder(int32_t location)
{
    if (!data_)
        return;
    data_->holderLocation = location;
    // Set after the location, so a reader that sees the flag finds the new place.
    data_->peerHolderChange = 1;
}

// Leaves holderLocation and the wafer-robot words as they are.
void TransferWorld::Reset()
{
    if (!data_)
        return;
    data_->cassetteSensed = 1;
    data_->peerHolderChange = 0;
    data_->hand = 0;
    data_->aligner = 0;
    data_->slotCount = 25;
    for (auto& s : data_->slot)
        s = 0;
}

void TransferWorld::ResetWafer()
{
    if (!data_)
        return;
    for (int p = 0; p < 2; ++p) {
        data_->podPresent[p] = 1;
        data_->podSize[p] = 0;
        data_->podOpen[p] = 0;
        data_->arm[p] = 0;
        for (auto& s : data_->podSlot[p])
            s = 0;
    }
    data_->waferAligner = 0;
    data_->holderAtPort = 0;
    data_->holderSize = 0;
    data_->holderSample = 0;
    data_->waferActive = 1;
}
