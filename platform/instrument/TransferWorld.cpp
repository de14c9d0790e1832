#include "platform/instrument/TransferWorld.h"

#include <new>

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
    data_->attached.fetch_add(1);
    // Detached at this process's exit even when it is never destroyed, so the
    // count of attachers stays true and the last one out removes the name.
    kyrshm::AtProcessExit(this, [this] { detach(); });
}

TransferWorld::~TransferWorld()
{
    if (!data_)
        return;
    kyrshm::WithdrawAtProcessExit(this);
    detach();
}

void TransferWorld::detach()
{
    if (!data_)
        return;
    const bool last = data_->attached.fetch_sub(1) == 1;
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
    data_->peerHolderChange = 1;
}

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
