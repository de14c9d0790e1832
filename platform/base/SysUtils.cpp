/*
 * Turns numbers and dates into text, parses text back into numbers and decodes raw bytes. Number
 * output shares one path: toDecimal splits a double into digits and an exponent, roundTo cuts them
 * to the wanted length, and a fixed, scientific, general or picture layout places them. Format
 * chooses the layout from a percent string, FormatFloat from a picture such as "#,##0.00". Parsing
 * rests on TryStrToInt64 and TryStrToFloat, which return false on bad text; the Def variants turn
 * that into a default, StrToInt and StrToFloat into an EConvertError.
 */
#include "platform/base/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <string>

#include <QStringDecoder>

namespace {

// A float as decimal digits: value = 0.d1 d2 d3 ... x 10^exponent. The
// platform converts through 18 significant digits and rounds halves of that
// decimal text away from zero; we do the same so that 0.125 gives "0.13".
// The digits of a Decimal, kept in place: at most the eighteen significant
// digits a conversion gives and the one a rounding carry adds (a number
// formatted for a label costs no allocation for its digits).
class DecimalDigits {
public:
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] size_t size() const { return size_; }
    [[nodiscard]] const char* data() const { return chars_; }
    char& operator[](size_t i) { return chars_[i]; }
    char operator[](size_t i) const { return chars_[i]; }
    // Like pop_back, this needs at least one digit; the trimming loops test empty() first.
    [[nodiscard]] char back() const { return chars_[size_ - 1]; }
    void pop_back() { --size_; }
    void push_back(char c) { chars_[size_++] = c; }
    void append(const char* from, size_t count)
    {
        count = std::min(count, sizeof chars_ - size_);
        std::memcpy(chars_ + size_, from, count);
        size_ += count;
    }
    // Only ever shortens.
    void resize(size_t count) { size_ = std::min(count, size_); }
    void clear() { size_ = 0; }
    // Makes room in front for a rounding carry: 9.99 cut to two digits leaves "00", which becomes
    // "100". The ranges overlap, hence memmove and not memcpy.
    void prepend(char c)
    {
        std::memmove(chars_ + 1, chars_, std::min(size_, sizeof chars_ - 1));
        chars_[0] = c;
        size_ = std::min(size_ + 1, sizeof chars_);
    }

private:
    char chars_[32];
    size_t size_ = 0;
};

// The decimal point stands `exponent` places after the start of the digits: 123.45 is "12345" with
// exponent 3, and 0.00123 is "123" with exponent -2.
struct Decimal {
    bool negative = false;
    DecimalDigits digits;  // no trailing zeros; empty for zero
    int exponent = 0;
};

Decimal toDecimal(double v)
{
    Decimal d;
    // Negative zero drops its sign here, so it prints as plain zero.
    d.negative = std::signbit(v) && v != 0.0;
    if (v == 0.0)
        return d;
    // "d.ddddddddddddddddde+XX", the digits printf's "%.17e" gives, without
    // its locale and format-string work (labels refreshed every half second
    // format many numbers).
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    if (ec != std::errc())
        return d;
    const char* e = std::find(buf, end, 'e');
    d.digits.push_back(buf[0]);
    d.digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
    int exponent = 0;
    (void)std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    // The printed form has one digit before the point, a Decimal has none, so the exponent grows
    // by one: 0.125 prints as 1.25e-01 and becomes "125" with exponent 0.
    d.exponent = exponent + 1;
    // Without trailing zeros the number of digits is the number of significant ones; generalText
    // derives its decimals from that.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps `count` leading digits, rounding the rest half away from zero.
void roundTo(Decimal& d, int count)
{
    if (d.digits.empty())
        return;
    // A negative count means the last kept place lies more than one place above the first digit,
    // so the result can only be zero. 0.001 to one decimal has exponent -2 and count -1. A count
    // of 0 still goes on, since the first digit may round up.
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    if (count >= static_cast<int>(d.digits.size()))
        return;
    // Only the first dropped digit decides. 0.125 to two decimals keeps "12", sees '5' and becomes
    // "13".
    const bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up) {
        int i = count - 1;
        // A carry runs left through the nines: 1.999 to two decimals goes from "199" to "200",
        // which is trimmed to "2".
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        // Every kept digit was a nine, or none was kept. 0.7 to no decimals keeps nothing, gets
        // the digit '1' and exponent 1, and so reads 1.
        if (i < 0) {
            d.digits.prepend('1');
            d.exponent += 1;
        } else {
            d.digits[i] += 1;
        }
    }
    // Rounding can leave new zeros at the end; they go, and a value that lost all its digits
    // becomes the plain zero that isZero recognises.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

// Places outside the stored digits read as '0', both before the first digit (0.001) and after the
// last (1200, held as "12"), so the layouts need no bounds checks of their own.
char digitAt(const Decimal& d, int index)
{
    return (index >= 0 && index < static_cast<int>(d.digits.size())) ? d.digits[index] : '0';
}

QString integerDigits(const Decimal& d)
{
    // Values below one have no integer digits stored, yet show a single "0".
    if (d.exponent <= 0)
        return QStringLiteral("0");
    QString out(d.exponent, QLatin1Char('0'));
    for (int i = 0; i < d.exponent; ++i)
        out[i] = QLatin1Char(digitAt(d, i));
    return out;
}

// Decimal place i is digit number exponent + i. For 0.05 the exponent is -1, so place 0 asks for
// index -1 and gets '0', and place 1 gets '5'.
QString fractionDigits(const Decimal& d, int decimals)
{
    QString out(std::max(decimals, 0), QLatin1Char('0'));
    for (int i = 0; i < decimals; ++i)
        out[i] = QLatin1Char(digitAt(d, d.exponent + i));
    return out;
}

bool isZero(const Decimal& d) { return d.digits.empty(); }

QString specialText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// The fixed form written into `to` (at least kFixedChars long): the
// number of characters, or -1 when it is longer (or not finite) and
// fixedText must make it.
constexpr int kFixedChars = 64;
int fixedChars(double v, int decimals, bool thousands, char* to)
{
    // These limits keep the text inside the buffer: a sign, 20 integer digits, 6 commas, the point
    // and 30 decimals make 58 of the 64 characters. Raising one of them means checking kFixedChars
    // again.
    if (!std::isfinite(v) || decimals > 30 || std::fabs(v) >= 1e20)
        return -1;
    Decimal d = toDecimal(v);
    // Integer digits plus decimals give the significant digits to keep: 1234.567 with two decimals
    // keeps 4 + 2 = 6 and becomes "123457".
    roundTo(d, d.exponent + decimals);
    char* p = to;
    // Tested after rounding, so -0.001 with two decimals gives "0.00" without a minus.
    if (d.negative && !isZero(d))
        *p++ = '-';
    if (d.exponent <= 0) {
        *p++ = '0';
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            // A comma goes before a digit when a multiple of three digits remains. For 1234567
            // that is at i = 1 and i = 4, giving 1,234,567.
            if (thousands && i > 0 && (d.exponent - i) % 3 == 0)
                *p++ = ',';
            *p++ = digitAt(d, i);
        }
    }
    if (decimals > 0) {
        *p++ = '.';
        for (int i = 0; i < decimals; ++i)
            *p++ = digitAt(d, d.exponent + i);
    }
    return static_cast<int>(p - to);
}

// Must give the same text as fixedChars for the values both can handle, since Format switches
// between them by size alone.
QString fixedText(double v, int decimals, bool thousands = false)
{
    if (!std::isfinite(v))
        return specialText(v);
    Decimal d = toDecimal(v);
    roundTo(d, d.exponent + decimals);
    QString intPart = integerDigits(d);
    if (thousands) {
        // Works from the right, so the positions still to be visited are not moved by the commas
        // already put in.
        for (int i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    QString out;
    out.reserve(intPart.size() + decimals + 2);
    if (d.negative && !isZero(d))
        out += QLatin1Char('-');
    out += intPart;
    if (decimals > 0) {
        out += QLatin1Char('.');
        out += fractionDigits(d, decimals);
    }
    return out;
}

// Pads the exponent with zeros to minDigits but never cuts it: 4 with three digits and a plus sign
// gives "+004".
QString exponentText(int exponent, int minDigits, bool plusSign)
{
    QString out = exponent < 0 ? QStringLiteral("-") : (plusSign ? QStringLiteral("+") : QString());
    QString digits = QString::number(std::abs(exponent));
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    return out + digits;
}

// One digit before the point, `decimals` after, 'E', sign and exponent digits.
QString scientificText(double v, int decimals, int expDigits)
{
    if (!std::isfinite(v))
        return specialText(v);
    Decimal d = toDecimal(v);
    // One digit stands before the point, hence decimals + 1. 12345 with two decimals keeps "123"
    // and reads 1.23E+004 with three exponent digits.
    roundTo(d, decimals + 1);
    // Read after rounding, because a carry raises the exponent: 9.999 with two decimals becomes
    // 1.00E+001.
    const int exp10 = isZero(d) ? 0 : d.exponent - 1;
    QString out = (d.negative && !isZero(d)) ? QStringLiteral("-") : QString();
    out += QChar(digitAt(d, 0));
    if (decimals > 0) {
        out += QLatin1Char('.');
        for (int i = 1; i <= decimals; ++i)
            out += QChar(digitAt(d, i));
    }
    return out + QLatin1Char('E') + exponentText(exp10, expDigits, true);
}

// The platform's general format: fixed while the integer part fits the
// precision and the value is not below 1E-4, else exponent form; no trailing zeros.
QString generalText(double v, int precision, int expDigits)
{
    if (!std::isfinite(v))
        return specialText(v);
    Decimal d = toDecimal(v);
    roundTo(d, precision);
    if (isZero(d))
        return QStringLiteral("0");
    QString out = d.negative ? QStringLiteral("-") : QString();
    // The limits apply to the rounded value. At precision 15, 0.0001 has exponent -3 and stays
    // fixed, while 0.00001 has -4 and becomes 1E-5; 1E15 has exponent 16 and also takes the
    // exponent form.
    if (d.exponent > precision || d.exponent < -3) {
        out += QChar(d.digits[0]);
        if (d.digits.size() > 1)
            out += QLatin1Char('.') + QString::fromLatin1(d.digits.data() + 1, static_cast<qsizetype>(d.digits.size() - 1));
        const int e = d.exponent - 1;
        out += QLatin1Char('E') + (e < 0 ? QStringLiteral("-") : QString());
        QString digits = QString::number(std::abs(e));
        while (digits.size() < expDigits)
            digits.prepend(QLatin1Char('0'));
        return out + digits;
    }
    out += integerDigits(d);
    // The digits left over after the integer part are the decimals: 123.45 has 5 - 3 = 2, while
    // 1200 has 2 - 4 = -2 and so shows no point.
    const int fraction = static_cast<int>(d.digits.size()) - d.exponent;
    if (fraction > 0)
        out += QLatin1Char('.') + fractionDigits(d, fraction);
    return out;
}

// The number the decimal digits format[from, to) spell, as QString::toInt
// reads them (0 when it does not fit an int).
int digitsValue(const QString& format, int from, int to)
{
    // 64 bits wide, so a step beyond the int range can be seen before anything overflows.
    int64_t v = 0;
    for (int i = from; i < to; ++i) {
        v = v * 10 + format[i].digitValue();
        if (v > std::numeric_limits<int>::max())
            return 0;
    }
    return static_cast<int>(v);
}

EConvertError formatError(const QString& format)
{
    return EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

}  // namespace

int64_t Round(double x)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // The text conversions in this file round halves away from zero instead.
    return static_cast<int64_t>(std::nearbyint(x));
}

QString IntToStr(int64_t value) { return QString::number(value); }

QString IntToHex(int64_t value, int digits)
{
    QString s = QString::number(static_cast<quint64>(value), 16).toUpper();
    // A negative value that fits 32 bits shows as its 32-bit pattern: -1 gives FFFFFFFF, not
    // sixteen F digits. Smaller values keep all 64 bits.
    if (value < 0 && value >= std::numeric_limits<int32_t>::min())
        s = QString::number(static_cast<quint32>(value), 16).toUpper();
    while (s.size() < digits)
        s.prepend(QLatin1Char('0'));
    return s;
}

QString Format(const QString& format, std::initializer_list<FormatArg> argList)
{
    // The arguments are read where the caller made them: a copy would cost
    // an allocation (and a string copy each) at every call.
    const FormatArg* const args = argList.begin();
    QString out;
    out.reserve(format.size() + 16);
    // Index of the next argument to take. Widths and precisions given as '*' take theirs from the
    // same row, before the value itself: "%*d" uses two arguments.
    size_t next = 0;
    const int n = format.size();
    auto takeArg = [&]() -> const FormatArg& {
        if (next >= argList.size())
            throw formatError(format);
        return args[next++];
    };
    auto takeCount = [&]() -> int {
        const FormatArg& a = takeArg();
        if (a.kind != FormatArg::Kind::Integer)
            throw formatError(format);
        return static_cast<int>(a.i);
    };
    for (int p = 0; p < n; ++p) {
        const QChar c = format[p];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (++p >= n)
            throw formatError(format);
        if (format[p] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // Optional "index:".
        int q = p;
        while (q < n && format[q].isDigit())
            ++q;
        // Digits are an index only when a colon follows; otherwise p stays put and they are read
        // again as the width. An index also moves the row, so a plain specifier after "%1:s" takes
        // argument 2.
        if (q < n && q > p && format[q] == QLatin1Char(':')) {
            next = format.mid(p, q - p).toUInt();
            p = q + 1;
        }
        bool left = false;
        if (p < n && format[p] == QLatin1Char('-')) {
            left = true;
            ++p;
        }
        int width = -1;
        if (p < n && format[p] == QLatin1Char('*')) {
            width = takeCount();
            ++p;
        } else {
            int start = p;
            while (p < n && format[p].isDigit())
                ++p;
            if (p > start)
                width = digitsValue(format, start, p);
        }
        // -1 stands for no precision given, which each type replaces with its own default. A point
        // without digits, as in "%.f", means 0.
        int precision = -1;
        if (p < n && format[p] == QLatin1Char('.')) {
            ++p;
            if (p < n && format[p] == QLatin1Char('*')) {
                precision = takeCount();
                ++p;
            } else {
                int start = p;
                while (p < n && format[p].isDigit())
                    ++p;
                precision = p > start ? digitsValue(format, start, p) : 0;
            }
        }
        if (p >= n)
            throw formatError(format);
        const QChar type = format[p].toLower();
        const FormatArg& a = takeArg();
        QString text;
        // Integers are accepted where a float is asked for; text is refused.
        auto asFloat = [&]() -> double {
            if (a.kind == FormatArg::Kind::Float)
                return a.f;
            if (a.kind == FormatArg::Kind::Integer)
                return static_cast<double>(a.i);
            throw formatError(format);
        };
        if (type == QLatin1Char('f') || type == QLatin1Char('n')) {
            // Written in place and padded straight into the result.
            char chars[kFixedChars];
            const int len = fixedChars(asFloat(), precision < 0 ? 2 : precision, type == QLatin1Char('n'), chars);
            // A length of -1 means the short buffer cannot serve; the value then falls through to
            // the switch below, where fixedText makes the same form as a string.
            if (len >= 0) {
                const int pad = width > len ? width - len : 0;
                for (int k = left ? 0 : pad; k > 0; --k)
                    out += QLatin1Char(' ');
                out.append(QLatin1StringView(chars, len));
                for (int k = left ? pad : 0; k > 0; --k)
                    out += QLatin1Char(' ');
                continue;
            }
        }
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (a.kind != FormatArg::Kind::Integer)
                throw formatError(format);
            int64_t v = a.i;
            // A negative value is shown as unsigned 32-bit: -1 gives 4294967295.
            if (type == QLatin1Char('u') && v < 0)
                v = static_cast<int64_t>(static_cast<uint32_t>(v));
            // Negated as unsigned, because the lowest 64-bit integer has no positive counterpart
            // in int64_t.
            QString digits = QString::number(v < 0 ? -static_cast<quint64>(v) : static_cast<quint64>(v));
            // Precision counts digits, not the sign: "%.3d" with -7 gives -007.
            while (precision > 0 && digits.size() < precision)
                digits.prepend(QLatin1Char('0'));
            text = (v < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'x':
            if (a.kind != FormatArg::Kind::Integer)
                throw formatError(format);
            text = IntToHex(a.i, precision > 0 ? precision : 0);
            break;
        case 'f':
            text = fixedText(asFloat(), precision < 0 ? 2 : precision);
            break;
        case 'n':
            text = fixedText(asFloat(), precision < 0 ? 2 : precision, true);
            break;
        case 'e':
            text = scientificText(asFloat(), precision < 0 ? 14 : precision, 3);
            break;
        case 'g':
            // A precision of 0 or beyond the 18 digits that toDecimal gives falls back to 15.
            text = generalText(asFloat(), precision <= 0 || precision > 18 ? 15 : precision, 0);
            break;
        case 's':
            if (a.kind != FormatArg::Kind::Text)
                throw formatError(format);
            // For text the precision is a maximum length: "%.3s" cuts "abcdef" to "abc".
            text = precision >= 0 ? a.s.left(precision) : a.s;
            break;
        default:
            throw formatError(format);
        }
        // Width is a minimum; longer text goes out uncut.
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

QString FloatToStr(double value)
{
    return generalText(value, 15, 0);
}

namespace {

// What one picture section asks for, gathered before any digit is placed. "#,##0.0#" gives four
// integer placeholders, one integer zero, thousands, fracMax 2 and fracMin 1.
struct PictureLayout {
    int intPlaceholders = 0;   // '0' and '#' before the point (or before E)
    int intZeros = 0;          // digits always shown before the point
    int fracMax = 0;           // '0' and '#' after the point
    int fracMin = 0;           // up to the last '0' after the point
    bool hasPoint = false;
    bool thousands = false;
    bool scientific = false;
    bool expPlus = false;
    int expDigits = 0;
};

// Splits the picture into up to three sections, keeping quoted text intact.
QStringList pictureSections(const QString& format)
{
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        // Inside quotes a semicolon is plain text. The quote marks stay in the section because
        // analysePicture and applyPicture parse them again.
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            sections << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    sections << cur;
    return sections;
}

PictureLayout analysePicture(const QString& pic)
{
    PictureLayout l;
    QChar quote;
    bool afterPoint = false;
    bool seenZeroInt = false;
    for (int i = 0; i < pic.size(); ++i) {
        const QChar c = pic[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // An E counts as an exponent only with a sign right after it; any other E is literal
            // text.
            quote = c;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < pic.size()
                   && (pic[i + 1] == QLatin1Char('+') || pic[i + 1] == QLatin1Char('-'))) {
            l.scientific = true;
            l.expPlus = pic[i + 1] == QLatin1Char('+');
            int j = i + 2;
            while (j < pic.size() && pic[j] == QLatin1Char('0')) {
                ++l.expDigits;
                ++j;
            }
            // Nothing after the exponent counts towards the layout, so its zeros are not taken for
            // digit placeholders.
            break;
        } else if (c == QLatin1Char('.')) {
            if (!afterPoint)
                l.hasPoint = true;
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            if (!afterPoint)
                l.thousands = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++l.fracMax;
                // The last '0' seen sets the minimum: in "0.0#0" all three decimals are kept, in
                // "0.0##" only the first.
                if (c == QLatin1Char('0'))
                    l.fracMin = l.fracMax;
            } else {
                ++l.intPlaceholders;
                if (c == QLatin1Char('0'))
                    seenZeroInt = true;
                // From the first '0' on, each integer placeholder demands a digit, '#' included:
                // "#0##" shows at least three.
                if (seenZeroInt)
                    ++l.intZeros;
            }
        }
    }
    return l;
}

QString applyPicture(const QString& pic, double magnitude, bool withMinus)
{
    const PictureLayout l = analysePicture(pic);
    Decimal d = toDecimal(magnitude);
    int exp10 = 0;
    if (l.scientific) {
        // The picture's integer placeholders fix how many digits stand before the point. With
        // "0.00E+00", 12345 has exponent 5 and lead 1, so exp10 becomes 4 and the text 1.23E+04.
        const int lead = std::max(1, l.intPlaceholders);
        if (!isZero(d)) {
            exp10 = d.exponent - lead;
            d.exponent = lead;
        }
    }
    roundTo(d, d.exponent + l.fracMax);
    // 9.999 in "0.00E+00" rounds to "1" with exponent 2; shifting the extra place into exp10 gives
    // 1.00E+01 instead of 10.00E+00.
    if (l.scientific && !isZero(d) && d.exponent > std::max(1, l.intPlaceholders)) {
        // Rounding carried into a new leading digit.
        exp10 += d.exponent - std::max(1, l.intPlaceholders);
        d.exponent = std::max(1, l.intPlaceholders);
    }
    QString intPart;
    // Below one this stays empty, unlike integerDigits, so "#.##" shows 0.5 as ".5"; a '0'
    // placeholder brings the zero back through the padding that follows.
    for (int i = 0; i < d.exponent; ++i)
        intPart += QChar(digitAt(d, i));
    while (intPart.size() < l.intZeros)
        intPart.prepend(QLatin1Char('0'));
    // Done after the padding, so filled-in zeros are grouped too: 42 in "0,000" gives 0,042.
    if (l.thousands) {
        for (int i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    QString frac = fractionDigits(d, l.fracMax);
    // Drops the zeros that only '#' placeholders asked for: 1.5 in "0.0##" starts as "500" and
    // ends as "5".
    while (frac.size() > l.fracMin && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);

    QString out;
    // No minus for a value that rounded to zero.
    if (withMinus && !isZero(d))
        out += QLatin1Char('-');
    QChar quote;
    int intSeen = 0;
    int fracSeen = 0;
    bool afterPoint = false;
    bool intEmitted = false;
    // The second walk over the picture copies literals and puts the prepared parts in their
    // places. It must read quotes and exponents as analysePicture does, or the digits would not
    // match the placeholders.
    for (int i = 0; i < pic.size(); ++i) {
        const QChar c = pic[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (l.scientific && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < pic.size()
                   && (pic[i + 1] == QLatin1Char('+') || pic[i + 1] == QLatin1Char('-'))) {
            out += c + exponentText(exp10, l.expDigits, l.expPlus);
            // Skips the sign and the exponent zeros; the loop's own step passes the E.
            i += 1 + l.expDigits;
        } else if (c == QLatin1Char('.')) {
            // The point is left out when no decimals remain: 3 in "0.##" gives "3".
            if (!afterPoint && !frac.isEmpty())
                out += QLatin1Char('.');
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            // Thousands are placed with the integer digits.
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                if (fracSeen < frac.size())
                    out += frac[fracSeen];
                ++fracSeen;
            } else {
                // All integer digits go out at the first integer placeholder.
                if (!intEmitted)
                    out += intPart;
                intEmitted = true;
                ++intSeen;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

QString FormatFloat(const QString& format, double value)
{
    if (!std::isfinite(value))
        return specialText(value);
    if (format.isEmpty())
        return generalText(value, 15, 0);
    const QStringList sections = pictureSections(format);
    QString pic = sections[0];
    // The minus is written only with the first section. A negative section of its own brings its
    // own marks: "0.00;(0.00)" shows -5 as (5.00).
    bool withMinus = value < 0;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        pic = sections[1];
        withMinus = false;
    }
    // The zero section applies when the value shows as zero in the first picture.
    if (sections.size() > 2 && !sections[2].isEmpty()) {
        // Checked before the negative section is used, so -0.001 with "0.00;(0.00);none" gives
        // "none". In a scientific picture only an exact zero counts, as small values still show
        // digits there.
        const PictureLayout l = analysePicture(sections[0]);
        Decimal d = toDecimal(std::fabs(value));
        if (!l.scientific)
            roundTo(d, d.exponent + l.fracMax);
        if (isZero(d))
            return applyPicture(sections[2], 0.0, false);
    }
    return applyPicture(pic, std::fabs(value), withMinus);
}

namespace
{
const QDateTime& serialDayZero()
{
    // Day 0 of the serial day count. Both conversions use this one value, so they stay inverse to
    // each other.
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}
constexpr double kSerialMsPerDay = 86'400'000.0;
} // namespace

double DateTimeToSerial(const QDateTime& value)
{
    // Whole days before the point, time of day after it: 36 hours after day zero is 1.5.
    return static_cast<double>(serialDayZero().msecsTo(value)) / kSerialMsPerDay;
}

QDateTime SerialToDateTime(double days)
{
    // Rounded to the nearest millisecond, because most times of day have no exact binary fraction
    // and plain truncation could lose one.
    return serialDayZero().addMSecs(static_cast<qint64>(std::llround(days * kSerialMsPerDay)));
}

QString FormatDateTime(const QString& format, const QDateTime& value)
{
    static const char* const shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const longMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
    static const char* const shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const longDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    const QDate date = value.date();
    const QTime time = value.time();
    const int dow = date.dayOfWeek() % 7;  // Qt: Monday 1 .. Sunday 7
    auto pad = [](int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); };

    // An "am/pm" marker anywhere switches hours to the 12-hour clock.
    const QString lower = format.toLower();
    const bool twelve = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p"));
    int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 13 as 1.
    if (twelve) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }

    QString out;
    // Decides whether "m" means month or minute. Separators leave it set, so the mm in "hh:mm" is
    // minutes; the next date or time field clears it, so in "hh:nn mm" it is the month.
    bool lastWasHour = false;
    const int n = format.size();
    // Length of the run of one letter from p, ignoring case; the length selects the form of the
    // field.
    auto run = [&](int p, QChar ch) {
        int k = p;
        while (k < n && format[k].toLower() == ch)
            ++k;
        return k - p;
    };
    for (int p = 0; p < n;) {
        const QChar c = format[p];
        const QChar lc = c.toLower();
        // Quoted text is copied without its quotes. When the closing quote is missing, the rest of
        // the format is taken as text.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int k = p + 1;
            while (k < n && format[k] != c)
                out += format[k++];
            p = k + 1;
            continue;
        }
        // Matched before the letter runs, or the m's of the marker would be read as month or
        // minute. The case of its first letter sets the case of the output.
        if (lower.mid(p, 5) == QLatin1String("am/pm")) {
            out += time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            if (format[p].isUpper())
                out = out.left(out.size() - 2) + out.right(2).toUpper();
            p += 5;
            continue;
        }
        if (lower.mid(p, 3) == QLatin1String("a/p")) {
            QString ap = time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            out += format[p].isUpper() ? ap.toUpper() : ap;
            p += 3;
            continue;
        }
        const int len = run(p, lc);
        switch (lc.unicode()) {
        case 'y':
            // Up to two letters give the last two digits of the year, more give at least four.
            out += len <= 2 ? pad(date.year() % 100, 2) : pad(date.year(), 4);
            lastWasHour = false;
            break;
        case 'm':
            // Only one or two letters can mean minutes; three or more after an hour still give the
            // month's name.
            if (lastWasHour && len <= 2) {
                out += len == 1 ? QString::number(time.minute()) : pad(time.minute(), 2);
            } else if (len == 1) {
                out += QString::number(date.month());
            } else if (len == 2) {
                out += pad(date.month(), 2);
            } else if (len == 3) {
                out += QLatin1String(shortMonths[date.month() - 1]);
            } else {
                out += QLatin1String(longMonths[date.month() - 1]);
            }
            lastWasHour = false;
            break;
        case 'd':
            // One or two letters give the day's number, three or four the weekday's name, and five
            // or more the whole date as year/month/day.
            if (len == 1)
                out += QString::number(date.day());
            else if (len == 2)
                out += pad(date.day(), 2);
            else if (len == 3)
                out += QLatin1String(shortDays[dow]);
            else if (len == 4)
                out += QLatin1String(longDays[dow]);
            else
                out += pad(date.year(), 4) + QLatin1Char('/') + pad(date.month(), 2) + QLatin1Char('/') + pad(date.day(), 2);
            lastWasHour = false;
            break;
        case 'h':
            out += len == 1 ? QString::number(hour) : pad(hour, 2);
            lastWasHour = true;
            break;
        case 'n':
            out += len == 1 ? QString::number(time.minute()) : pad(time.minute(), 2);
            lastWasHour = false;
            break;
        case 's':
            out += len == 1 ? QString::number(time.second()) : pad(time.second(), 2);
            lastWasHour = false;
            break;
        case 'z':
            // Three letters pad the milliseconds, so 7 shows as 007; fewer leave it as 7.
            out += len >= 3 ? pad(time.msec(), 3) : QString::number(time.msec());
            lastWasHour = false;
            break;
        default:
            out += QString(len, c);
            break;
        }
        p += len;
    }
    return out;
}

bool TryStrToInt64(const QString& text, int64_t& value)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    bool negative = false;
    // The sign comes before the base prefix, so "-$10" is -16.
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s.remove(0, 2);
    }
    if (s.isEmpty())
        return false;
    // Stricter than toULongLong, which skips spaces: "- 5" fails here. The limit of 127 keeps out
    // digits of other scripts, which isDigit accepts.
    for (QChar c : s) {
        const bool ok = base == 10 ? c.isDigit() : (c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c));
        if (!ok || c.unicode() > 127)
            return false;
    }
    bool ok = false;
    // Read as unsigned so that the magnitude of the lowest int64_t, one more than the highest,
    // still fits.
    const quint64 magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return false;
    // Hexadecimal text is a bit pattern: $FFFFFFFFFFFFFFFF is -1.
    if (base == 16 && !negative) {
        value = static_cast<int64_t>(magnitude);
        return true;
    }
    if (negative) {
        if (magnitude > static_cast<quint64>(std::numeric_limits<int64_t>::max()) + 1)
            return false;
        // Unsigned subtraction wraps to the right bit pattern even for the lowest value, where
        // negating a signed number would overflow.
        value = static_cast<int64_t>(0 - magnitude);
    } else {
        if (magnitude > static_cast<quint64>(std::numeric_limits<int64_t>::max()))
            return false;
        value = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool TryStrToInt(const QString& text, int& value)
{
    int64_t v = 0;
    if (!TryStrToInt64(text, v))
        return false;
    const QString t = text.trimmed();
    // TryStrToInt64 does not tell the base, so it is found again here. The text has already
    // parsed, so these marks can only be its prefix.
    const bool hex = t.contains(QLatin1Char('$')) || t.contains(QLatin1String("0x"), Qt::CaseInsensitive);
    // Hexadecimal text up to eight digits is a 32-bit pattern ($FFFFFFFF is -1).
    if (hex && v >= 0 && v <= 0xFFFFFFFFll) {
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    // Longer hexadecimal text is held to the same range as decimal: $100000000 fails.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

int StrToIntDef(const QString& text, int defaultValue)
{
    int v = 0;
    // The default covers every failure alike: empty text, stray characters and numbers outside 32
    // bits.
    return TryStrToInt(text, v) ? v : defaultValue;
}

int StrToInt(const QString& text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

bool TryStrToFloat(const QString& text, double& value)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    int separators = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // Comma and point both become the decimal point, so "1,5" and "1.5" are equal.
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            s[i] = QLatin1Char('.');
            // Nothing is taken as a thousands mark: "1,234.5" has two separators and is refused,
            // while "1,234" reads as 1.234.
            ++separators;
        } else if (!(c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('e')
                     || c == QLatin1Char('E'))
                   || c.unicode() > 127) {
            // This filter also keeps out the words and hexadecimal forms that strtod would accept,
            // such as "inf", "nan" and "0x10".
            return false;
        }
    }
    if (separators > 1)
        return false;
    const std::string utf8 = s.toStdString();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(utf8.c_str(), &end);
    // Refuses text without a number ("+"), text with something left over ("1-2") and numbers too
    // large for a double ("1e999"). `value` is written only on success.
    if (end == utf8.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloatDef(const QString& text, double defaultValue)
{
    double v = 0;
    return TryStrToFloat(text, v) ? v : defaultValue;
}

double StrToFloat(const QString& text)
{
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

QString DecodeText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result as a QString runs the decoding; hasError says nothing useful before that.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // One bad sequence sends the whole input through Latin-1, which has a character for each byte
    // and cannot fail: a lone E9 byte becomes "é".
    return QString::fromLatin1(bytes);
}
