/*
 * Simulates a sample-handling robot that answers text requests and can be told to fail or stay
 * silent. Handle takes off a request's number, counts the request, applies a scripted stall or
 * fault and passes the rest to handleLocked, which checks and changes the hand, slot and aligner
 * flags. One mutex guards that state, so requests and the setters may come from different threads.
 * Successful moves are copied to the transfer world when it is open. The server class feeds lines
 * from a TCP port into the same Handle.
 */
#include "platform/robotloader/RobotLoaderDevice.h"

#include <vector>

#include <QStringList>

#include "platform/instrument/TransferWorld.h"
#include "platform/net/LineServer.h"

namespace
{
// Robot error codes the device reports.
constexpr int kErrNotInitialised = 1;
constexpr int kErrHandBusy = 2;
constexpr int kErrNoSample = 3;
constexpr int kErrBadStation = 4;

// A value of 0 still goes out as OK: "OK PICK 0" says the pick was not done, and ERROR? then tells
// why.
QString ok(const QString& op, int v)
{
    return QStringLiteral("OK %1 %2").arg(op).arg(v);
}
} // namespace

RobotLoaderDevice::RobotLoaderDevice() = default;

void RobotLoaderDevice::SetSlotCount(int count)
{
    std::lock_guard lock(mutex_);
    // The count may exceed the 25 stored slots, so code that indexes slots_ must limit it again;
    // with 30 set, COUNT? answers 30 but slot 26 cannot be picked.
    count_ = std::clamp(count, 0, 99);
}

void RobotLoaderDevice::SetSample(int slotIndex, bool present)
{
    std::lock_guard lock(mutex_);
    if (slotIndex >= 0 && slotIndex < 25)
        slots_[slotIndex] = present;
}

bool RobotLoaderDevice::Sample(int slotIndex) const
{
    std::lock_guard lock(mutex_);
    return slotIndex >= 0 && slotIndex < 25 && slots_[slotIndex];
}

bool RobotLoaderDevice::Hand() const
{
    std::lock_guard lock(mutex_);
    return hand_;
}

bool RobotLoaderDevice::Aligner() const
{
    std::lock_guard lock(mutex_);
    return aligner_;
}

int RobotLoaderDevice::Error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

void RobotLoaderDevice::SetHand(bool holding)
{
    std::lock_guard lock(mutex_);
    hand_ = holding;
}

void RobotLoaderDevice::SetAligner(bool holding)
{
    std::lock_guard lock(mutex_);
    aligner_ = holding;
}

void RobotLoaderDevice::Fault(const QString& op, int code)
{
    std::lock_guard lock(mutex_);
    // Handle compares against an upper-cased operation word, so the name is stored that way. A new
    // fault replaces one still pending.
    faultOp_ = op.toUpper();
    faultCode_ = code;
}

void RobotLoaderDevice::Stall(const QString& op)
{
    std::lock_guard lock(mutex_);
    stallOp_ = op.toUpper();
}

int RobotLoaderDevice::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

QString RobotLoaderDevice::Handle(const QString& line)
{
    QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A request's number ("#12", its last word) ends its reply, so the
    // caller tells the answer to this request from a late one to an earlier.
    if (parts.size() > 1 && parts.back().startsWith(QLatin1Char('#'))) {
        const QString tag = parts.takeLast();
        // The inner call must come before the lock below: it takes the same non-recursive mutex
        // itself and would deadlock if this call already held it.
        const QString reply = Handle(parts.join(QLatin1Char(' ')));
        return reply.isEmpty() ? reply : reply + QLatin1Char(' ') + tag;
    }
    if (parts.isEmpty())
        return QStringLiteral("NG - empty");
    const QString op = parts.takeFirst().toUpper();
    std::lock_guard lock(mutex_);
    ++requests_;
    if (op == QLatin1String("FAULT") && parts.size() == 2) {
        faultOp_ = parts[0].toUpper();
        faultCode_ = parts[1].toInt();
        return ok(op, 1);
    }
    if (op == QLatin1String("STALL") && parts.size() == 1) {
        stallOp_ = parts[0].toUpper();
        return ok(op, 1);
    }
    // The stall is looked at before the fault, so if both name PICK, the first PICK is silent and
    // the second fails. Either way the operation is not carried out, and the script is used up.
    if (!stallOp_.isEmpty() && op == stallOp_) {
        stallOp_.clear();
        return {};
    }
    if (!faultOp_.isEmpty() && op == faultOp_) {
        faultOp_.clear();
        // The code stays readable through ERROR? until INIT1, INIT2 or RESET clears it or another
        // failure replaces it; a later successful move does not clear it.
        error_ = faultCode_;
        return ok(op, 0);
    }
    return handleLocked(op, parts);
}

QString RobotLoaderDevice::handleLocked(const QString& op, const QStringList& args)
{
    // A missing argument becomes -1 and an unreadable one 0; neither is a valid station or a valid
    // cassette slot for PICK and PLACE.
    auto arg = [&](int i) { return i < args.size() ? args[i].toInt() : -1; };
    TransferWorld world;  // the sub chamber's holder is the instrument's
    // Copies the whole state rather than one change, so it has to run after the flags are updated.
    auto publish = [&] {
        if (!world.IsOpen())
            return;
        world->hand = hand_ ? 1 : 0;
        world->aligner = aligner_ ? 1 : 0;
        world->slotCount = count_;
        for (int i = 0; i < 25; ++i)
            world->slot[i] = slots_[i] ? 1 : 0;
    };
    auto refuse = [&](int code) {
        error_ = code;
        return ok(op, 0);
    };
    if (op == QLatin1String("PORT")) {
        port_ = arg(0);
        return ok(op, 1);
    }
    if (op == QLatin1String("INIT1") || op == QLatin1String("INIT2")) {
        initialised_ = true;
        error_ = 0;
        publish();
        return ok(op, 1);
    }
    if (op == QLatin1String("RESET")) {
        error_ = 0;
        return ok(op, 1);
    }
    if (op == QLatin1String("ERROR?"))
        return ok(op, error_);
    if (op == QLatin1String("HAND?"))
        return ok(op, hand_ ? 1 : 0);
    if (op == QLatin1String("ALIGNER?"))
        return ok(op, aligner_ ? 1 : 0);
    if (op == QLatin1String("COUNT?"))
        return ok(op, count_);
    if (op == QLatin1String("SLOT?")) {
        const int i = arg(0);
        // SLOT? counts from 0 while PICK and PLACE count from 1: "SLOT? 0" asks about the slot
        // that "PICK 1 1" empties. The range test must stay ahead of the array access.
        return ok(op, i >= 0 && i < std::min(count_, 25) && slots_[i] ? 1 : 0);
    }
    // Requests handled above work before initialisation; everything below needs INIT1 or INIT2
    // first. Until then even an unknown word gets error 1 instead of NG.
    if (!initialised_)
        return refuse(kErrNotInitialised);
    if (op == QLatin1String("MAP")) {
        if (hand_)
            return refuse(kErrHandBusy);
        publish();
        return ok(op, 1);
    }
    if (op == QLatin1String("ALIGN"))
        return aligner_ ? ok(op, 1) : refuse(kErrNoSample);
    if (op == QLatin1String("PICKALIGNER")) {
        if (hand_)
            return refuse(kErrHandBusy);
        if (!aligner_)
            return refuse(kErrNoSample);
        aligner_ = false;
        hand_ = true;
        publish();
        return ok(op, 1);
    }
    if (op == QLatin1String("PICK") || op == QLatin1String("PLACE")) {
        const bool pick = op == QLatin1String("PICK");
        const int station = arg(0);
        const int slot = arg(1);
        // One test covers both directions: PICK with a full hand (true == true) is busy, PLACE
        // with an empty hand (false == false) has no sample.
        if (pick == hand_)
            return refuse(pick ? kErrHandBusy : kErrNoSample);
        // Stays null for station 3, which has its own branch, and for a bad station or slot; with
        // a count of 10, slot 11 ends in kErrBadStation.
        bool* at = nullptr;
        if (station == 1 && slot >= 1 && slot <= std::min(count_, 25))
            at = &slots_[slot - 1];
        else if (station == 2)
            at = &aligner_;
        if (station == 3) {
            // A world that is not open counts as holder location 0, so a pick is refused. A
            // location other than 0 or 1 refuses both directions.
            const int holder = world.IsOpen() ? world->holderLocation.load() : 0;
            if (pick ? holder != 1 : holder != 0)
                return refuse(pick ? kErrNoSample : kErrHandBusy);
            if (world.IsOpen())
                world.PeerSetHolder(pick ? 0 : 1);
        } else if (!at) {
            return refuse(kErrBadStation);
        } else {
            // A pick needs the flag set and a place needs it clear, so one comparison serves both
            // and the flag is then flipped.
            if (*at == pick) {
                *at = !pick;
            } else {
                return refuse(pick ? kErrNoSample : kErrHandBusy);
            }
        }
        // Reached only after the station accepted the move, so a refusal leaves hand and station
        // as they were.
        hand_ = pick;
        publish();
        return ok(op, 1);
    }
    return QStringLiteral("NG %1 unknown").arg(op);
}

// ---------------------------------------------------------------- server

LineServer::Handler RobotLoaderDevice::Serve(std::shared_ptr<RobotLoaderDevice> device)
{
    // The handler holds its own share of the device, which therefore lives as long as the handler
    // does.
    return [device = std::move(device)](const QString& line) {
        std::vector<LineServer::Reply> replies;
        const QString reply = device->Handle(line);
        if (!reply.isEmpty())
            replies.push_back({ reply.toUtf8() + "\n" });
        return replies;
    };
}

RobotLoaderDeviceServer::RobotLoaderDeviceServer(std::shared_ptr<RobotLoaderDevice> device)
    : device_(std::move(device))
{
}

RobotLoaderDeviceServer::~RobotLoaderDeviceServer()
{
    Close();
}

bool RobotLoaderDeviceServer::Listen(const QString& address, quint16 port)
{
    // The old server goes first, so listening again on the same port does not collide with itself.
    Close();
    server_ = std::make_unique<LineServer>(LineServer::LineEnd::LF, RobotLoaderDevice::Serve(device_));
    if (server_->Listen(address, port))
        return true;
    server_.reset();
    return false;
}

quint16 RobotLoaderDeviceServer::Port() const
{
    return server_ ? server_->Port() : 0;
}

void RobotLoaderDeviceServer::Close()
{
    server_.reset();
}
