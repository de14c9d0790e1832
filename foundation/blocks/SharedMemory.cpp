/*
 * Maps a named block and copies bytes at a stream position that each successful copy moves on; a
 * block that could not be opened leaves the object usable, with reads and writes answering -1. The
 * mutex part wraps one bounded wait around a callback and does not itself tie the mutex to any
 * block.
 */
#include "foundation/blocks/SharedMemory.h"

#include <cstring>

#include <QCoreApplication>

#include "platform/base/Dialogs.h"

TSharedMemory::TSharedMemory(const QString& name, int size, bool master) : size_(size), name_(name)
{
    const kyrshm::OpenStatus status = mapping_.open(name, size, master);
    if (status == kyrshm::OpenStatus::Ok) {
        // An object shorter than the block is only readable as far as it goes.
        size_ = mapping_.size();
    } else if (status == kyrshm::OpenStatus::Failed) {
        MessageBox(master ? QStringLiteral("Shared Memmory Failed (Master)")
                          : QStringLiteral("Shared Memmory Failed (Slave)"),
                   QString(), 0);
    }
    // NotFound: no server is running; the block simply stays without a view.
    position_ = 0;
}

TSharedMemory::~TSharedMemory()
{
    // An exception leaving a destructor would end the process.
    try {
        CloseMapping();
    } catch (const EStreamError&) {
        // Nothing sensible is left to do for a view that will not go away.
    }
}

// With 4 bytes left, a request for 10 returns 4, whereas Write refuses it with -1 and leaves the
// position alone.
int TSharedMemory::Read(void* buffer, int count)
{
    if (!HasView())
        return -1;
    return CopyOut(buffer, count);
}

int TSharedMemory::Write(const void* buffer, int count)
{
    if (!HasView())
        return -1;
    return CopyIn(buffer, count);
}

// Origin 2 takes a negative offset to land inside: -4 in 228 bytes gives 224. An unknown origin
// leaves the position unchanged.
int TSharedMemory::Seek(int offset, int origin)
{
    switch (origin) {
    case 0: position_ = offset; break;
    case 1: position_ += offset; break;
    case 2: position_ = size_ + offset; break;
    default: break;
    }
    return position_;
}

void TSharedMemory::CloseMapping()
{
    if (!HasView())
        return;
    mapping_.close();
    if (mapping_.lastError() != 0)
        throw EStreamError(QStringLiteral("Error unmapping view\r\nCode %1").arg(mapping_.lastError()));
}

// ---------------------------------------------------------------- TMutex

void TMutex::SetName(const QString& name)
{
    name_ = name.isEmpty() ? QCoreApplication::applicationName() + QLatin1Char('_') : name;
    name_.truncate(99);
}

bool TMutex::Open() { return handle_.open(name_) == kyrshm::OpenStatus::Ok; }

void TMutex::Close() { handle_.close(); }

TMutexResult TMutex::Execute()
{
    // `hold` lives until the return, so the callback runs entirely under the mutex.
    kyrshm::MutexHold hold(handle_, timeout_);
    if (hold.held()) {
        if (OnExecute)
            OnExecute(this);
    } else if (OnTimeout) {
        OnTimeout(this);
    }
    return hold.result();
}
