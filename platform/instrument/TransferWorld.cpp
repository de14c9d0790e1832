#include "platform/instrument/TransferWorld.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int32_t kMagic = 0x4B545257;  // "KTRW"
}

// The worlds this process is attached to. Each is detached at the process's
// exit even when it ends without destroying them (a lost display ends the
// program through exit() from inside the toolkit), so the block's count of
// attachers stays true and the last one out removes its name. A forked child
// leaves them to the process that attached.
class AttachedWorlds
{
public:
    static AttachedWorlds& instance()
    {
        // Made once and never destroyed: the exit handler finds it whole.
        static AttachedWorlds* worlds = [] {
            auto* w = new AttachedWorlds;
            std::atexit([] { AttachedWorlds::instance().detachAll(); });
            return w;
        }();
        return *worlds;
    }

    void add(TransferWorld* world)
    {
        std::lock_guard lock(mutex_);
        worlds_.push_back(world);
    }

    void remove(TransferWorld* world)
    {
        std::lock_guard lock(mutex_);
        worlds_.erase(std::remove(worlds_.begin(), worlds_.end(), world), worlds_.end());
    }

private:
    AttachedWorlds() : pid_(getpid()) { }

    void detachAll()
    {
        std::vector<TransferWorld*> left;
        {
            std::lock_guard lock(mutex_);
            if (getpid() != pid_)
                return;
            left.swap(worlds_);
        }
        for (TransferWorld* world : left)
            world->detach();
    }

    std::mutex mutex_;
    std::vector<TransferWorld*> worlds_;
    pid_t pid_;
};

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
    AttachedWorlds::instance().add(this);
}

TransferWorld::~TransferWorld()
{
    if (!data_)
        return;
    AttachedWorlds::instance().remove(this);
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
