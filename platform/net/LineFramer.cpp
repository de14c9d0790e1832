/*
 * Sorts each byte by two pieces of state kept between calls, the part line and the skipping flag,
 * so a line may arrive split over several Feed calls.
 */
#include "platform/net/LineFramer.h"

namespace
{
// What a refusal keeps of its line, for the message.
constexpr qsizetype kRefusedHead = 32;
} // namespace

LineFramer::LineFramer(char end, char dropped, qsizetype maxLine)
    : end_(end)
    , dropped_(dropped)
    , maxLine_(maxLine > 0 ? maxLine : kMaxLine)
{
}

std::vector<LineFramer::Piece> LineFramer::Feed(const QByteArray& bytes)
{
    std::vector<Piece> out;
    for (const char c : bytes) {
        if (c == dropped_)
            continue;
        if (c == end_) {
            if (skipping_)
                skipping_ = false;
            else
                out.push_back({ false, buffer_ });
            buffer_.clear();
            continue;
        }
        if (skipping_)
            continue;
        // Tested before the append, so a line of exactly maxLine_ bytes passes: with a bound of 8
        // the ninth byte brings the refusal.
        if (buffer_.size() >= maxLine_) {
            out.push_back({ true, buffer_.left(kRefusedHead) });
            buffer_.clear();
            skipping_ = true;
            continue;
        }
        buffer_.append(c);
    }
    return out;
}

QByteArray LineFramer::TakeFragment()
{
    QByteArray part;
    part.swap(buffer_);
    skipping_ = false;
    return part;
}
