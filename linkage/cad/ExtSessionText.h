#pragma once
// The text of a CAD navigation session: when received text is complete, how a
// line is cut into tokens in the Knights and the Advantest dialects, and the
// two command tables with the number of arguments each command reads.

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>

namespace extsession
{

inline constexpr int kTokenSlots = 16;
inline constexpr int kMaxToken = 255;
// Received text is gathered until a line is complete; a peer that sends more
// than this without ending a line is cut off.
inline constexpr qsizetype kMaxBuffer = 64 * 1024;

// Slot 0 the command word, 1..15 the arguments. A line overwrites only as
// many slots as it has tokens.
using TokenSlots = std::array<QByteArray, kTokenSlots>;

enum class Dialect { Knights, Advantest };

// True when the gathered text ends in CR, LF or ';'.
[[nodiscard]] bool IsComplete(const QByteArray& buffer);

// Takes every complete line off the front of the buffer, in order, each with
// its line end; what follows the last line end stays in the buffer. A line
// ends at CR or LF (a CR LF or LF CR pair is one end), and in the Advantest
// dialect also at ';'. In the Knights dialect ';' is part of its line, except
// as the buffer's last character, where it ends the line (the peer sends
// nothing after it). Lines of nothing but blanks and control characters are
// dropped.
[[nodiscard]] std::vector<QByteArray> TakeLines(Dialect dialect, QByteArray& buffer);

// Whether the text begins (after blanks and control characters) with a
// command word of the dialect followed by a separator or the text's end: a
// read that does so starts a new line.
[[nodiscard]] bool StartsWithCommand(Dialect dialect, const QByteArray& text);

// Every lone CR, lone LF and LF CR pair becomes CR LF; leading bytes up to
// blank are dropped; ASCII letters are upper-cased.
[[nodiscard]] QByteArray Normalise(const QByteArray& text);

// Tokenises the first line of the text into the slots; returns the number of
// tokens stored (0..16).
int Tokenise(Dialect dialect, const QByteArray& text, TokenSlots& out);

struct SessionCommand {
    const char* word;
    int arguments;  // the slots after the command word that it reads
};

inline constexpr std::array<SessionCommand, 11> kKnightsCommands { {
    { "MOVA", 4 },
    { "MOVR", 4 },
    { "CHVIEW", 5 },
    { "SYNC", 2 },
    { "INQ", 1 },
    { "ETCH", 5 },
    { "DEPO", 5 },
    { "TRIM", 5 },
    { "SCAN", 1 },
    { "MAGNIFY", 1 },
    { "OVERLAY", 2 },
} };

inline constexpr std::array<SessionCommand, 13> kAdvantestCommands { {
    { "GOTO", 3 },
    { "CHIP_LOCK", 3 },
    { "ORIGIN", 2 },
    { "DOSE", 1 },
    { "BM_DEFINE", 6 },
    { "BMS_DEFINE", 6 },
    { "BD_DEFINE", 6 },
    { "IMAGE", 1 },
    { "SET_VIEW", 0 },
    { "POSITION_OFFSET", 2 },
    { "RELATIVE_ROTATE", 1 },
    { "SCAN", 1 },
    { "SCREEN_COPY", 0 },
} };

// Index of the command word in the dialect's table; the table's size when
// the word is none of them.
[[nodiscard]] uint8_t CommandIndex(Dialect dialect, const QByteArray& word);
// The arguments the command of that index reads (0 for an unknown one).
[[nodiscard]] int ArgumentsOf(Dialect dialect, uint8_t index);

} // namespace extsession
