/*
 * Turns the bytes a navigation peer sends into command lines and tokens. TakeLines cuts finished
 * lines off a receive buffer, Tokenise normalises a text and splits its first line into slots, and
 * CommandIndex and ArgumentsOf look a command word up in the dialect's table. No state is kept
 * here: an unfinished line stays in the caller's buffer and the tokens go into the caller's array.
 * A command index has meaning only together with its dialect, as SCAN is 8 in one table and 11 in
 * the other.
 */
#include "linkage/cad/ExtSessionText.h"

namespace extsession
{

bool IsComplete(const QByteArray& buffer)
{
    // back() must not be called on an empty array.
    if (buffer.isEmpty())
        return false;
    const char last = buffer.back();
    return last == '\r' || last == '\n' || last == ';';
}

QByteArray Normalise(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Leading control characters and blanks go first, so that a line break
    // before the command word does not end the line before it began.
    while (i < n && static_cast<uint8_t>(text[i]) <= 32)
        ++i;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Either order of the pair is one line end, so LF CR gives a single CR LF, while two
            // equal characters such as LF LF give two ends.
            const char pair = c == '\r' ? '\n' : '\r';
            if (i + 1 < n && text[i + 1] == pair)
                ++i;
            out += "\r\n";
        } else if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else {
            out += c;
        }
    }
    return out;
}

namespace
{

bool sessionTextIsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool sessionTextEndsToken(Dialect d, char c)
{
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == ',')
        return true;
    return d == Dialect::Advantest && (c == ';' || c == '(' || c == ')' || c == '=');
}

} // namespace

int Tokenise(Dialect dialect, const QByteArray& raw, TokenSlots& out)
{
    // The character that closes a token is stepped over below, so a line end has to be two
    // characters long: after "SCAN 1" the CR closes the "1" and the LF is left to end the line.
    // With a lone CR the words of the next line would join this one.
    const QByteArray text = Normalise(raw);
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int count = 0;
    while (pos < n) {
        if (dialect == Dialect::Knights) {
            while (pos < n && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ','))
                ++pos;
            if (pos < n && sessionTextIsLineEnd(text[pos]))
                return count;
        } else {
            while (pos < n && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '='))
                ++pos;
            while (pos < n && (text[pos] == ',' || text[pos] == '(' || text[pos] == ')'))
                ++pos;
            if (pos < n && (sessionTextIsLineEnd(text[pos]) || text[pos] == ';'))
                return count;
        }
        if (pos >= n)
            break;
        const qsizetype start = pos;
        while (pos < n && pos - start < kMaxToken && !sessionTextEndsToken(dialect, text[pos]))
            ++pos;
        out[static_cast<size_t>(count)] = text.mid(start, pos - start);
        ++count;
        // A token cut at its length bound goes on with its next character;
        // otherwise the character that ended it is stepped over.
        if (pos - start < kMaxToken || (pos < n && sessionTextEndsToken(dialect, text[pos])))
            ++pos;
        // Leaving here keeps count a valid index for the next store; words after the sixteenth are
        // not read.
        if (count == kTokenSlots)
            break;
    }
    return count;
}

std::vector<QByteArray> TakeLines(Dialect dialect, QByteArray& buffer)
{
    std::vector<QByteArray> lines;
    const qsizetype n = buffer.size();
    qsizetype start = 0;
    // start moves on even when the line is dropped as blank, so an LF that arrives in a later read
    // than its CR is taken off and yields no line.
    const auto take = [&](qsizetype end) {
        const QByteArray line = buffer.mid(start, end - start);
        start = end;
        for (const char c : line)
            if (static_cast<uint8_t>(c) > 32) {
                lines.push_back(line);
                return;
            }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == '\r' || c == '\n') {
            const char pair = c == '\r' ? '\n' : '\r';
            take(i + 1 < n && buffer[i + 1] == pair ? i + 2 : i + 1);
            // Goes on right after the line end: for "A", CR, LF, "B" start is 3, i becomes 2 and
            // the loop's own step makes it 3. The LF is thus not taken for a second end.
            i = start - 1;
        } else if (c == ';' && (dialect == Dialect::Advantest || i + 1 == n)) {
            take(i + 1);
        }
    }
    buffer.remove(0, start);
    return lines;
}

bool StartsWithCommand(Dialect dialect, const QByteArray& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && static_cast<uint8_t>(text[i]) <= 32)
        ++i;
    const qsizetype start = i;
    while (i < n && !sessionTextEndsToken(dialect, text[i]) && text[i] != ';' && i - start < kMaxToken)
        ++i;
    if (i == start)
        return false;
    // The text is raw here, without Normalise, and CommandIndex compares the case exactly.
    const QByteArray word = text.mid(start, i - start).toUpper();
    const uint8_t index = CommandIndex(dialect, word);
    return dialect == Dialect::Knights ? index < kKnightsCommands.size() : index < kAdvantestCommands.size();
}

uint8_t CommandIndex(Dialect dialect, const QByteArray& word)
{
    if (dialect == Dialect::Knights) {
        for (size_t i = 0; i < kKnightsCommands.size(); ++i)
            if (word == kKnightsCommands[i].word)
                return static_cast<uint8_t>(i);
        return static_cast<uint8_t>(kKnightsCommands.size());
    }
    for (size_t i = 0; i < kAdvantestCommands.size(); ++i)
        if (word == kAdvantestCommands[i].word)
            return static_cast<uint8_t>(i);
    return static_cast<uint8_t>(kAdvantestCommands.size());
}

int ArgumentsOf(Dialect dialect, uint8_t index)
{
    if (dialect == Dialect::Knights)
        return index < kKnightsCommands.size() ? kKnightsCommands[index].arguments : 0;
    return index < kAdvantestCommands.size() ? kAdvantestCommands[index].arguments : 0;
}

} // namespace extsession
