/*
 * Stores one entry per identifier under a mutex, without a queue: a new frame replaces the old one
 * even if that was not read.
 */
#include "platform/can/CanMailbox.h"

void CanMailbox::post(const TCanObject& obj)
{
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[obj.Id];
    entry.frame = obj;
    entry.unread = true;
}

uint8_t CanMailbox::status(uint32_t id, TCanStatus& status) const
{
    std::lock_guard lock(mutex_);
    status = {};
    status.Id = static_cast<uint16_t>(id);
    // find() adds no entry, so polling identifiers that never arrive does not grow the map.
    const auto it = entries_.find(id);
    if (it != entries_.end() && it->second.unread)
        status.Flag = 0x01;
    return kCanOk;
}

uint8_t CanMailbox::take(uint32_t id, TCanObject& obj)
{
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) {
        obj = {};
        obj.Id = static_cast<uint16_t>(id);
        return kCanNoFrame;
    }
    obj = it->second.frame;
    // The entry stays, so a second take returns the same frame with kCanOk; the unread flag is
    // what tells new from old.
    it->second.unread = false;
    return kCanOk;
}

void CanMailbox::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}
