#pragma once
// The words of an inspection result file (KRF): records of blank-separated
// words and double-quoted texts, each record ended by ";", over any number of
// lines. Shared by the reader and by the merge that writes review results.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace krf
{

struct Token {
    enum class Kind { Word, Quoted, End, Eof };
    Kind kind = Kind::Eof;
    std::string_view text; // a quoted text without its quotes
    size_t begin = 0; // offsets of the token in the file, quotes included
    size_t end = 0;
};

class Lexer
{
public:
    explicit Lexer(std::string_view text)
        : text_(text)
    {
    }
    Token Next()
    {
        const char* s = text_.data();
        const size_t n = text_.size();
        while (pos_ < n && isBlank(s[pos_]))
            ++pos_;
        Token t;
        t.begin = pos_;
        if (pos_ >= n) {
            t.end = pos_;
            return t;
        }
        if (s[pos_] == ';') {
            t.kind = Token::Kind::End;
            t.text = text_.substr(pos_, 1);
            t.end = ++pos_;
            return t;
        }
        if (s[pos_] == '"') {
            // A text runs to its closing quote; a quote left open ends with
            // its line, so one damaged text cannot swallow the file.
            size_t e = pos_ + 1;
            while (e < n && s[e] != '"' && s[e] != '\n')
                ++e;
            t.kind = Token::Kind::Quoted;
            t.text = text_.substr(pos_ + 1, e - pos_ - 1);
            pos_ = e < n && s[e] == '"' ? e + 1 : e;
            t.end = pos_;
            return t;
        }
        size_t e = pos_;
        while (e < n && !isBlank(s[e]) && s[e] != ';')
            ++e;
        t.kind = Token::Kind::Word;
        t.text = text_.substr(pos_, e - pos_);
        t.end = pos_ = e;
        return t;
    }
    // Skips the rest of the record, its ";" included.
    void SkipRecord()
    {
        for (Token t = Next(); t.kind != Token::Kind::End && t.kind != Token::Kind::Eof; t = Next()) {
        }
    }
    [[nodiscard]] size_t Pos() const { return pos_; }
    // Goes on from an offset a caller reached scanning the text itself.
    void SetPos(size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Keywords compare without letter case.
[[nodiscard]] bool SameWord(std::string_view a, std::string_view b);
// A decimal number ("12", "-1.5", "3.0e+04"); false for anything else.
[[nodiscard]] bool ParseNumber(std::string_view text, double& value);
// A whole number in 32 bits ("12", "-3"; also "12.0"); false for anything else.
[[nodiscard]] bool ParseInt(std::string_view text, int32_t& value);

} // namespace krf
