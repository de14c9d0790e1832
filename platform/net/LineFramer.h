#pragma once
// Cuts a byte stream from a peer into lines, with a bound on a line's length.
// A peer that floods the link with a line longer than the bound cannot make
// the reader hold it: the line is refused as soon as the bound is passed and
// everything up to its line end is skipped, so the reader picks the stream up
// again at the next line. The other line-end byte (an LF after a CR, or a CR
// before an LF) is dropped wherever it appears.

#include <vector>

#include <QByteArray>

class LineFramer
{
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;

    struct Piece {
        bool tooLong = false;  // a refused line: `line` holds its first bytes only
        QByteArray line;       // without its line end
    };

    LineFramer(char end, char dropped, qsizetype maxLine = kMaxLine);

    // The complete lines and refusals the bytes finish, in order.
    [[nodiscard]] std::vector<Piece> Feed(const QByteArray& bytes);
    // Takes the part of a line received so far (empty when none), as a
    // reader does before a new request: a refused line's rest is no longer
    // skipped either, so the answer to that request is read from its first
    // byte (what is left of the refused line ends at its own line end and is
    // a line that answers nothing).
    [[nodiscard]] QByteArray TakeFragment();
    // A refused line's rest is still being skipped.
    [[nodiscard]] bool Skipping() const { return skipping_; }

private:
    char end_;
    char dropped_;
    qsizetype maxLine_;
    QByteArray buffer_;
    bool skipping_ = false;
};
