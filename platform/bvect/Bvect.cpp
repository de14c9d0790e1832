/*
 * Turns a grey bitmap into a binary list of strokes and can read such a list back. ConvertFiles
 * loads the picture and the condition text, ParseConditions makes a Conditions of the text, and
 * Convert does the rest in memory. Convert lays a grid of points, DotInterval units apart, over
 * the picture magnified by Scale, checks that the points fit the vector field, and hands them in
 * raster or surface order to a StrokeWriter that fills the output bytes. A failure travels up as
 * false with a text in `error`, which Main prints.
 */
#include "platform/bvect/Bvect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/bvect/BvectStrokes.h"

namespace bvect
{

namespace
{

// Expects upper case, which ParseConditions has already made. Any other word returns false and
// leaves `out` as it was.
bool bvectOnOff(const QString& v, bool& out)
{
    if (v == QLatin1String("ON"))
        out = true;
    else if (v == QLatin1String("OFF"))
        out = false;
    else
        return false;
    return true;
}

bool bvectDirection(const QString& v, Direction& out)
{
    // The index is cast straight to Direction, so this order must match the values of that
    // enumeration.
    static const char* const names[] = { "+X", "-X", "+Y", "-Y" };
    for (int i = 0; i < 4; ++i) {
        if (v == QLatin1String(names[i])) {
            out = static_cast<Direction>(i);
            return true;
        }
    }
    return false;
}

// `out` is written even when the result is false: 0 for text that is no number, or the value
// outside the range. Callers must use it only after true.
bool bvectInt(const QString& v, qint64 lo, qint64 hi, qint64& out)
{
    bool ok = false;
    out = v.toLongLong(&ok);
    return ok && out >= lo && out <= hi;
}

bool isXAxis(Direction d)
{
    return d == Direction::PlusX || d == Direction::MinusX;
}

// The grid of points as a mask (0 or 255) inside a border of `pad` empty
// pixels: point (i, j) takes the grey of the pixel under it.
cv::Mat bvectGridMask(const cv::Mat& grey, const Conditions& c, int threshold, int pad)
{
    // Rounds up, so the last part of a picture still gets a point. Ten columns at Scale 3 are 30
    // units; with DotInterval 4 that makes (30 + 3) / 4 = 8 points, at 0, 4 and on to 28. The
    // product is taken in 64 bits because a wide picture times a Scale of up to 65536 would
    // overflow an int.
    const int64_t gw = (static_cast<int64_t>(grey.cols) * c.Scale + c.DotInterval - 1) / c.DotInterval;
    const int64_t gh = (static_cast<int64_t>(grey.rows) * c.Scale + c.DotInterval - 1) / c.DotInterval;
    cv::Mat padded(static_cast<int>(gh) + 2 * pad, static_cast<int>(gw) + 2 * pad, CV_8U);
    // A new cv::Mat holds undefined pixels, so the border must be cleared by hand. The inside is
    // written in full below.
    if (pad > 0) {
        padded.rowRange(0, pad).setTo(0);
        padded.rowRange(padded.rows - pad, padded.rows).setTo(0);
        padded.colRange(0, pad).setTo(0);
        padded.colRange(padded.cols - pad, padded.cols).setTo(0);
    }
    // A view into `padded`, not a copy: what is written to `mask` lands inside the border.
    cv::Mat mask = padded(cv::Rect(pad, pad, static_cast<int>(gw), static_cast<int>(gh)));
    // With equal steps there is one point per pixel and the grid has the size of the picture.
    // cv::threshold therefore finds a target of the right size and type and writes into the view;
    // with another size it would allocate a new one and leave `padded` unfilled.
    if (c.Scale == c.DotInterval) {
        cv::threshold(grey, mask, threshold, 255, cv::THRESH_BINARY);
        return padded;
    }
    // The source column of each point is worked out once and reused for every row. With Scale 3
    // and DotInterval 4, point 7 lies at 28 units and takes column 28 / 3 = 9.
    std::vector<int> column(static_cast<size_t>(gw));
    for (int64_t i = 0; i < gw; ++i)
        column[static_cast<size_t>(i)] = static_cast<int>(i * c.DotInterval / c.Scale);
    for (int64_t j = 0; j < gh; ++j) {
        const uint8_t* src = grey.ptr<uint8_t>(static_cast<int>(j * c.DotInterval / c.Scale));
        uint8_t* dst = mask.ptr<uint8_t>(static_cast<int>(j));
        for (int64_t i = 0; i < gw; ++i)
            dst[i] = src[column[static_cast<size_t>(i)]] > threshold ? 255 : 0;
    }
    return padded;
}

// Writes to `out` every k of the line whose value exceeds the threshold,
// from the start or from the end, and gives their number. Sixteen values
// are tested at a time, so dark stretches pass quickly and bright ones are
// written whole.
int bvectScanLine(const uint8_t* p, int n, int threshold, bool forward, int* out)
{
    // `out` must have room for n values, since a bright line yields one for each k.
    int* next = out;
#if defined(__SSE2__)
    // A threshold of 255 would make threshold + 1 wrap to 0 in a byte, and each value would pass.
    // Such a line goes to the plain loops below, which find nothing.
    if (threshold < 255) {
        const __m128i least = _mm_set1_epi8(static_cast<char>(threshold + 1));
        const __m128i four = _mm_set1_epi32(4);
        const auto over = [p, least](int k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            // SSE2 has no unsigned "greater than" for bytes. The larger of v and threshold + 1
            // equals v exactly when v exceeds the threshold. The result has one bit per byte, bit
            // 0 standing for p[k].
            return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, least), v)));
        };
        if (forward) {
            int k = 0;
            for (; k + 16 <= n; k += 16) {
                const uint32_t m = over(k);
                // All sixteen values pass, so their indexes are stored four at a time without
                // looking at single bits.
                if (m == 0xFFFF) {
                    __m128i at = _mm_setr_epi32(k, k + 1, k + 2, k + 3);
                    for (int q = 0; q < 4; ++q, at = _mm_add_epi32(at, four))
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(next + 4 * q), at);
                    next += 16;
                    continue;
                }
                // Takes the set bits from the lowest up; r &= r - 1 clears the one just used. A
                // mask of binary 10010 writes k + 1 and then k + 4.
                for (uint32_t r = m; r != 0; r &= r - 1)
                    *next++ = k + __builtin_ctz(r);
            }
            // The last values, fewer than sixteen, are tested one by one, because a full load
            // would read past the line.
            for (; k < n; ++k)
                if (p[k] > threshold)
                    *next++ = k;
        } else {
            // Going backward, k is one past the values still to do, so the block tested covers k -
            // 16 to k - 1.
            int k = n;
            for (; k >= 16; k -= 16) {
                const uint32_t m = over(k - 16);
                if (m == 0xFFFF) {
                    __m128i at = _mm_setr_epi32(k - 1, k - 2, k - 3, k - 4);
                    for (int q = 0; q < 4; ++q, at = _mm_sub_epi32(at, four))
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(next + 4 * q), at);
                    next += 16;
                    continue;
                }
                for (uint32_t r = m; r != 0;) {
                    // The highest set bit comes first, to keep the indexes falling. __builtin_clz
                    // is undefined for 0, which the loop condition rules out.
                    const int b = 31 - __builtin_clz(r);
                    *next++ = k - 16 + b;
                    r &= ~(1u << b);
                }
            }
            // The first --k turns the end mark into the last index left. With nothing left it
            // becomes -1 and the loop does not run.
            for (--k; k >= 0; --k)
                if (p[k] > threshold)
                    *next++ = k;
        }
        return static_cast<int>(next - out);
    }
#endif
    if (forward) {
        for (int k = 0; k < n; ++k)
            if (p[k] > threshold)
                *next++ = k;
    } else {
        for (int k = n - 1; k >= 0; --k)
            if (p[k] > threshold)
                *next++ = k;
    }
    return static_cast<int>(next - out);
}

// Raster order: lines along the primary direction, taken in the secondary
// direction, interlaced in passes; serpentine turns after every line that
// had points. `lines` holds one line a row (the grid itself for a primary
// along X, its transpose otherwise).
void bvectRasterOrder(const cv::Mat& lines, int threshold, const Conditions& c, StrokeWriter& writer)
{
    const bool rows = isXAxis(c.Primary);
    const int count = lines.rows;
    const int length = lines.cols;
    // Rows are numbered from the top and Y points up: "-Y" walks down.
    const bool linesBackward = rows ? c.Secondary == Direction::PlusY : c.Secondary == Direction::MinusX;
    // Tells whether k rises along a line. For a primary along Y the k are row numbers, which grow
    // downward, so "-Y" is the forward case.
    bool forward = rows ? c.Primary == Direction::PlusX : c.Primary == Direction::MinusY;
    // Conditions can also be filled without ParseConditions, and a step of 0 would keep the loop
    // below from ending.
    const int passes = std::max(1, c.InterlaceNumber);
    std::vector<int> order;
    std::vector<int> ks(static_cast<size_t>(std::max(1, length)));
    for (int pass = 0; pass < passes && !writer.Overflow(); ++pass) {
        order.clear();
        // Seven lines in 3 passes give 0, 3, 6, then 1, 4, then 2, 5. Counted from the other end
        // they are 6, 3, 0, then 5, 2, then 4, 1.
        for (int k = pass; k < count; k += passes)
            order.push_back(linesBackward ? count - 1 - k : k);
        // Every second pass runs back, so it starts near the side where the pass before it ended.
        if (c.InterlaceOpposite && pass % 2 == 1)
            std::reverse(order.begin(), order.end());
        for (const int line : order) {
            const int n = bvectScanLine(lines.ptr<uint8_t>(line), length, threshold, forward, ks.data());
            if (rows)
                writer.AddLine<true>(ks.data(), n, line);
            else
                writer.AddLine<false>(ks.data(), n, line);
            // `forward` is kept from one pass to the next, so the alternation goes on across
            // passes. An empty line does not turn it, as no stroke was drawn there.
            const bool any = n > 0;
            if (any && c.Serpentine)
                forward = !forward;
            // Once the size limit is passed the result will be thrown away, so the remaining lines
            // are not scanned.
            if (writer.Overflow())
                return;
        }
    }
}

} // namespace

// Reads a size such as "20M", which gives 20 * 1024 * 1024 = 20971520. The letter may be small or
// stand after a blank. Zero, negative numbers and other text are refused, and `bytes` is then left
// alone.
bool ParseFileSize(const QString& text, qint64& bytes)
{
    QString t = text.trimmed().toUpper();
    qint64 unit = 1;
    if (t.endsWith(QLatin1Char('K')))
        unit = 1024;
    else if (t.endsWith(QLatin1Char('M')))
        unit = 1024 * 1024;
    else if (t.endsWith(QLatin1Char('G')))
        unit = 1024 * 1024 * 1024;
    if (unit != 1)
        t.chop(1);
    qint64 n = 0;
    // The upper limit is divided by the unit beforehand, so the product below cannot overflow.
    if (!bvectInt(t.trimmed(), 1, std::numeric_limits<qint64>::max() / unit, n))
        return false;
    bytes = n * unit;
    return true;
}

// Reads lines of the form KEY = VALUE, without regard to case and with an optional semicolon at
// the end. A key given twice keeps its last value, and a key left out keeps the default of
// Conditions. The values gather in a local copy, so on failure `out` is unchanged.
bool ParseConditions(const QString& text, Conditions& out, QString& error)
{
    Conditions c;
    bool primarySet = false;
    bool secondarySet = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n].trimmed();
        if (line.endsWith(QLatin1Char(';')))
            line.chop(1);
        // Tested after the semicolon is cut, so a line holding just ";" is skipped as well.
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            error = QStringLiteral("Condition line %1 has no '='").arg(n + 1);
            return false;
        }
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed().toUpper();
        qint64 v = 0;
        bool ok = true;
        // The assignment runs only if the range check has passed. The ", true" after it keeps the
        // assigned value out of the condition; without it a valid 0, as in PLACEMENT_X=0, would
        // count as a failure.
        if (key == QLatin1String("SCALE"))
            ok = bvectInt(value, 1, 65536, v) && ((c.Scale = static_cast<int32_t>(v)), true);
        else if (key == QLatin1String("DOT_INTERVAL"))
            ok = bvectInt(value, 1, 65536, v) && ((c.DotInterval = static_cast<int32_t>(v)), true);
        else if (key == QLatin1String("PLACEMENT_X"))
            ok = bvectInt(value, -32768, 32767, v) && ((c.PlacementX = static_cast<int32_t>(v)), true);
        else if (key == QLatin1String("PLACEMENT_Y"))
            ok = bvectInt(value, -32768, 32767, v) && ((c.PlacementY = static_cast<int32_t>(v)), true);
        else if (key == QLatin1String("AREA_JUMP_MODE"))
            ok = bvectOnOff(value, c.AreaJump);
        else if (key == QLatin1String("SURFACE_SCAN_MODE"))
            ok = bvectOnOff(value, c.SurfaceScan);
        else if (key == QLatin1String("SURFACE_SCAN_DIRECTION"))
            ok = (value == QLatin1String("CLOCKWISE") || value == QLatin1String("ANTICLOCKWISE"))
                && ((c.Anticlockwise = value == QLatin1String("ANTICLOCKWISE")), true);
        else if (key == QLatin1String("SURFACE_START"))
            ok = (value == QLatin1String("OUTSIDE") || value == QLatin1String("INSIDE"))
                && ((c.StartOutside = value == QLatin1String("OUTSIDE")), true);
        else if (key == QLatin1String("PRIMARY_SCAN_DIRECTION"))
            ok = bvectDirection(value, c.Primary) && ((primarySet = true), true);
        else if (key == QLatin1String("SECONDARY_SCAN_DIRECTION"))
            ok = bvectDirection(value, c.Secondary) && ((secondarySet = true), true);
        else if (key == QLatin1String("SERPENTINE_MODE"))
            ok = bvectOnOff(value, c.Serpentine);
        else if (key == QLatin1String("INTERLACE_NUMBER"))
            ok = bvectInt(value, 1, 64, v) && ((c.InterlaceNumber = static_cast<int32_t>(v)), true);
        else if (key == QLatin1String("INTERLACE_DIRECTION"))
            ok = (value == QLatin1String("OPPOSITE") || value == QLatin1String("SAME"))
                && ((c.InterlaceOpposite = value == QLatin1String("OPPOSITE")), true);
        else if (key == QLatin1String("DENSITY_THRESHOLD")) {
            c.DensityThreshold = value.toDouble(&ok);
            // A NaN fails both comparisons and is refused here, before Convert would turn it into
            // an int.
            ok = ok && c.DensityThreshold >= 0.0 && c.DensityThreshold <= 1.0;
        } else if (key == QLatin1String("MAX_FILE_SIZE"))
            ok = ParseFileSize(value, c.MaxFileSize);
        else if (key == QLatin1String("VECTOR_FIELD_SIZE"))
            ok = bvectInt(value, 2, 65536, v) && ((c.VectorFieldSize = static_cast<int32_t>(v)), true);
        else if (key == QLatin1String("BLANK_BIT_MODE"))
            ok = bvectOnOff(value, c.BlankBit);
        else if (key == QLatin1String("BLANKING_ENABLE_DISTANCE"))
            ok = bvectInt(value, 0, 65536, v) && ((c.BlankingDistance = static_cast<int32_t>(v)), true);
        else if (key == QLatin1String("BEAM_TIME"))
            ok = bvectInt(value, 0, 0xFFFFFFFFLL, v) && ((c.BeamTime = static_cast<uint32_t>(v)), true);
        else if (key == QLatin1String("B_WAIT"))
            ok = bvectInt(value, 0, 0xFFFF, v) && ((c.BWait = static_cast<uint16_t>(v)), true);
        else if (key == QLatin1String("S_WAIT"))
            ok = bvectInt(value, 0, 0xFFFF, v) && ((c.SWait = static_cast<uint16_t>(v)), true);
        else if (key == QLatin1String("PROCESS_BIT"))
            ok = bvectOnOff(value, c.ProcessBit);
        else {
            // An unknown key stops the parsing, so a misspelt name does not quietly leave a
            // default in force.
            error = QStringLiteral("Unknown condition %1").arg(key);
            return false;
        }
        if (!ok) {
            error = QStringLiteral("Bad value of %1: %2").arg(key, value);
            return false;
        }
    }
    // A line left out keeps the other direction on its own axis.
    if (primarySet && !secondarySet && isXAxis(c.Primary) == isXAxis(c.Secondary))
        c.Secondary = isXAxis(c.Primary) ? Direction::MinusY : Direction::PlusX;
    // The mirror case: with only SECONDARY_SCAN_DIRECTION=+X given and a default primary along X,
    // the primary becomes -Y.
    if (!primarySet && secondarySet && isXAxis(c.Primary) == isXAxis(c.Secondary))
        c.Primary = isXAxis(c.Secondary) ? Direction::MinusY : Direction::PlusX;
    // Two directions given on one axis, such as +X and -X, are not corrected but refused, since
    // the lines would have no direction to advance in.
    if (isXAxis(c.Primary) == isXAxis(c.Secondary)) {
        error = QStringLiteral("Both scan directions lie on one axis");
        return false;
    }
    out = c;
    return true;
}

// Works on memory alone. `out` is emptied first, and again on a late failure, so false never
// leaves a partial result behind.
bool Convert(const cv::Mat& grey, const Conditions& c, QByteArray& out, QString& error)
{
    out.resize(0);
    if (grey.empty() || grey.type() != CV_8UC1) {
        error = QStringLiteral("The bitmap is empty");
        return false;
    }
    // Points pass when they are greater than this value. A density of 0.5 gives floor(127.5) =
    // 127, so grey 128 is the first to pass; 0 takes all but pure black, and 1 gives 255, which no
    // pixel exceeds.
    const int threshold = static_cast<int>(std::floor(c.DensityThreshold * 255.0));
    // The same sum as in bvectGridMask. Both must change together, because the view taken from its
    // result below relies on this size.
    const int64_t gw = (static_cast<int64_t>(grey.cols) * c.Scale + c.DotInterval - 1) / c.DotInterval;
    const int64_t gh = (static_cast<int64_t>(grey.rows) * c.Scale + c.DotInterval - 1) / c.DotInterval;
    // This bound also makes the later casts of gw and gh to int lossless.
    if (gw > 65536 || gh > 65536) {
        error = QStringLiteral("The pattern does not fit in the vector field");
        return false;
    }
    // Every point must lie in the vector field around the DAC centre; only
    // when the whole grid does not are the points themselves looked at.
    const int64_t half = c.VectorFieldSize / 2;
    // Checks the outermost points of a box of grid points. Rows grow downward and Y upward, so the
    // bottom row gives the lowest Y. A field of 65536 allows -32768 to 32767, just what the signed
    // 16-bit coordinates of a stroke can hold.
    const auto fits = [&](const cv::Rect& box) {
        const int64_t x0 = c.PlacementX + static_cast<int64_t>(box.x) * c.DotInterval;
        const int64_t x1 = c.PlacementX + static_cast<int64_t>(box.x + box.width - 1) * c.DotInterval;
        const int64_t y0 = c.PlacementY - static_cast<int64_t>(box.y + box.height - 1) * c.DotInterval;
        const int64_t y1 = c.PlacementY - static_cast<int64_t>(box.y) * c.DotInterval;
        return x0 >= -half && x1 <= half - 1 && y0 >= -half && y1 <= half - 1;
    };
    cv::Mat padded;
    cv::Mat mask;
    // Here grid and picture are the same and the lines are picture rows, so the grey image can be
    // scanned as it is. The mask is then built only if the fit has to be checked point by point.
    const bool direct = !c.SurfaceScan && c.Scale == c.DotInterval && isXAxis(c.Primary);
    if (!direct || !fits(cv::Rect(0, 0, static_cast<int>(gw), static_cast<int>(gh)))) {
        // Surface mode needs an empty border round the picture's edge.
        const int pad = c.SurfaceScan ? 1 : 0;
        padded = bvectGridMask(grey, c, threshold, pad);
        mask = padded(cv::Rect(pad, pad, static_cast<int>(gw), static_cast<int>(gh)));
    }
    // Dark margins may lie outside the field; the box of the bright points decides. A mask without
    // any point passes on, so that it is reported below as having nothing to process and not as
    // too large.
    if (!mask.empty() && !fits(cv::boundingRect(mask)) && cv::countNonZero(mask) > 0) {
        error = QStringLiteral("The pattern does not fit in the vector field");
        return false;
    }
    // The size is capped at 2 to the power of 40 bytes, even if MAX_FILE_SIZE allows more.
    StrokeWriter writer(c, out, std::min<qint64>(c.MaxFileSize, qint64(1) << 40));
    // Surface order gets the mask with its border, raster order the mask without it. The mask
    // holds just 0 and 255, so 127 separates them, while the direct case still needs the real
    // threshold. For a primary along Y the transpose turns columns into rows that lie together in
    // memory.
    if (c.SurfaceScan)
        WriteSurfaceOrder(padded, c, writer);
    else if (direct)
        bvectRasterOrder(grey, threshold, c, writer);
    else
        bvectRasterOrder(isXAxis(c.Primary) ? mask : cv::Mat(mask.t()), 127, c, writer);
    // Finish comes before the checks, so that anything it writes still counts against the size
    // limit.
    writer.Finish();
    if (writer.Overflow()) {
        out.resize(0);
        error = QStringLiteral("The vector file would exceed MAX_FILE_SIZE");
        return false;
    }
    if (writer.Points() == 0) {
        out.resize(0);
        error = QStringLiteral("The bitmap has no pixel to process");
        return false;
    }
    return true;
}

// Decodes strokes until the data ends or a header does not start with kStrokeMagic; what follows
// is ignored without an error. Data that does not begin with a stroke gives an empty list.
std::vector<Stroke> ReadStrokes(const uint8_t* data, size_t size)
{
    // Words are stored low byte first. Putting them together from bytes works at any address and
    // on any byte order.
    const auto word = [data](size_t at) { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); };
    std::vector<Stroke> strokes;
    size_t at = 0;
    while (at + kStrokeHeaderBytes <= size && word(at) == kStrokeMagic) {
        Stroke s;
        // The 32-bit fields hold their high word first, although each word has its low byte first.
        // The words 1 and 2 give 65538.
        const size_t count = static_cast<size_t>(word(at + 2)) << 16 | word(at + 4);
        s.DwellNs = static_cast<uint32_t>(word(at + 6)) << 16 | word(at + 8);
        s.Flags = word(at + 10);
        s.BlankWait = word(at + 12);
        s.SettleWait = word(at + 14);
        at += kStrokeHeaderBytes;
        // The count comes from the data, so the size is checked for each point as well: a stroke
        // cut short keeps the points that are there. A point is two signed words, X and then Y, so
        // 0xFFFF reads as -1.
        for (size_t i = 0; i < count && at + 4 <= size; ++i, at += 4)
            s.Points.emplace_back(static_cast<int16_t>(word(at)), static_cast<int16_t>(word(at + 2)));
        strokes.push_back(std::move(s));
    }
    return strokes;
}

// Nothing is written until the whole conversion has succeeded, so a bad picture or condition
// leaves an existing vector file as it was.
bool ConvertFiles(const QString& bitmap, const QString& conditions, const QString& vector, QString& error)
{
    QImage picture;
    if (!picture.load(bitmap)) {
        error = QStringLiteral("Cannot read the bitmap %1").arg(bitmap);
        return false;
    }
    QFile condFile(conditions);
    if (!condFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read the condition file %1").arg(conditions);
        return false;
    }
    // The size is checked before readAll, so a wrong file given by mistake is not loaded whole.
    if (condFile.size() > 64 * 1024) {
        error = QStringLiteral("The condition file %1 is too large").arg(conditions);
        return false;
    }
    Conditions c;
    if (!ParseConditions(QString::fromUtf8(condFile.readAll()), c, error))
        return false;
    // `mat` borrows the pixels of `grey` and must not outlive it. The row length is passed along
    // because QImage pads its rows to a multiple of four bytes. The const_cast only satisfies the
    // constructor; Convert takes the picture as const and reads it.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
        static_cast<size_t>(grey.bytesPerLine()));
    QByteArray data;
    if (!Convert(mat, c, data, error))
        return false;
    // QSaveFile writes beside the target and replaces it on commit. If opening or writing fails,
    // commit is not reached, and the old file stays.
    QSaveFile out(vector);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        error = QStringLiteral("Cannot write the vector file %1").arg(vector);
        return false;
    }
    return true;
}

// Returns 0 on success, 1 when the conversion fails and 2 for a wrong number of arguments. Both
// the usage line and the error text go to standard output.
int Main(int argc, char** argv)
{
    QTextStream out(stdout);
    if (argc != 4) {
        out << "Usage: bvect <bitmap> <condition file> <vector file>\n";
        return 2;
    }
    QString error;
    if (!ConvertFiles(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
            QString::fromLocal8Bit(argv[3]), error)) {
        out << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace bvect
