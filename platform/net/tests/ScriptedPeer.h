#pragma once
// A hostile peer for the links' tests: it answers through a real handler (the
// robot loader device, a wafer-robot controller) and mangles the replies to
// the requests a test names, the way a faulty line or controller does:
// garbled, doubled, cut short, late, preceded by a stray line or by a flood.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/net/LineServer.h"

class ScriptedPeer
{
public:
    enum class Mangle {
        Replace,  // the replies become `bytes` (a whole line, line end included), `delayMs` later
        Double,   // every reply is sent twice
        Fragment, // only the first half of the first reply, no line end, nothing more
        Late,     // the replies come `delayMs` later
        Before,   // `bytes` go out first, then the replies
    };
    using Handler = LineServer::Handler;

    ScriptedPeer(LineServer::LineEnd end, Handler handler, LineServer::Greeting greeting = {})
        : state_(std::make_shared<State>())
    {
        auto state = state_;
        server_ = std::make_unique<LineServer>(
            end,
            [state, handler](const QString& line) {
                std::vector<LineServer::Reply> replies = handler(line);
                Step step;
                {
                    std::lock_guard lock(state->mutex);
                    state->received << line;
                    for (auto it = state->steps.begin(); it != state->steps.end(); ++it) {
                        if (line.startsWith(it->match)) {
                            step = *it;
                            state->steps.erase(it);
                            break;
                        }
                    }
                }
                return apply(step, std::move(replies));
            },
            std::move(greeting));
    }

    [[nodiscard]] bool Listen() { return server_->Listen(QStringLiteral("127.0.0.1"), 0); }
    [[nodiscard]] quint16 Port() const { return server_->Port(); }
    void Close() { server_->Close(); }

    // The next request that begins with `match` gets its replies mangled.
    void Next(const QString& match, Mangle how, const QByteArray& bytes = {}, int delayMs = 0)
    {
        std::lock_guard lock(state_->mutex);
        state_->steps.push_back({ true, match, how, bytes, delayMs });
    }
    // Every request line received, in order.
    [[nodiscard]] QStringList Received() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->received;
    }
    // A line of `size` bytes (the line end added), for floods.
    static QByteArray LongLine(qsizetype size, char end) { return QByteArray(size, 'A') + end; }

private:
    struct Step {
        bool set = false;
        QString match;
        Mangle how = Mangle::Double;
        QByteArray bytes;
        int delayMs = 0;
    };
    struct State {
        std::mutex mutex;
        std::deque<Step> steps;
        QStringList received;
    };
    static std::vector<LineServer::Reply> apply(const Step& step, std::vector<LineServer::Reply> replies)
    {
        if (!step.set)
            return replies;
        switch (step.how) {
        case Mangle::Replace:
            return { LineServer::Reply{ step.bytes, step.delayMs } };
        case Mangle::Double: {
            std::vector<LineServer::Reply> out;
            for (const auto& r : replies) {
                out.push_back(r);
                out.push_back(r);
            }
            return out;
        }
        case Mangle::Fragment:
            if (replies.empty())
                return {};
            return { LineServer::Reply{ replies.front().bytes.left(replies.front().bytes.size() / 2) } };
        case Mangle::Late:
            for (auto& r : replies)
                r.delayMs += step.delayMs;
            return replies;
        case Mangle::Before:
            replies.insert(replies.begin(), LineServer::Reply{ step.bytes });
            return replies;
        }
        return replies;
    }
    std::shared_ptr<State> state_;
    std::unique_ptr<LineServer> server_;
};
