#pragma once
// The receive side of a CAN driver: the last frame of each identifier with
// its unread mark, as the column link polls them. Safe for several threads.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/can/CanTypes.h"

class CanMailbox
{
public:
    // Keeps the frame as its identifier's last one and marks it unread.
    void post(const TCanObject& obj);
    // Fills the status of an identifier (flag bit 0 while a frame is unread).
    uint8_t status(uint32_t id, TCanStatus& status) const;
    // The identifier's last frame, now read; kCanNoFrame when none ever came.
    uint8_t take(uint32_t id, TCanObject& obj);
    void clear();

private:
    struct Entry {
        TCanObject frame;
        bool unread = false;
    };
    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, Entry> entries_;
};
