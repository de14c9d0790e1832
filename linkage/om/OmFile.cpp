/*
 * Reads a binary file of points, each with a position and three bitmaps wrapped in component
 * streams, followed by an optional size code and reference blocks. Both Read overloads put an
 * OmSource, memory or device, under omRead, which walks it front to back with an OmCursor. For
 * each picture omImageComponent skips through the component, remembering where the picture data
 * lies, and omPicture then fetches those bytes. The cursor checks the bounds, and the sources rely
 * on that. Damage ends the reading with a text in error; a wrong magic number gives NotOmf and
 * leaves error alone.
 */
#include "linkage/om/OmFile.h"

#include <algorithm>
#include <cstring>

#include <QIODevice>

namespace omfile
{

namespace
{
constexpr uint32_t kOmMagic = 0xABCDEF00u;
constexpr int kOmReferenceBlocks = 5;
// Nesting of component streams deeper than this is a damaged file.
constexpr int kOmMaxDepth = 32;

// The platform's value types in a component stream.
enum OmValueType : uint8_t {
    // The enumerators are the type bytes of the stream itself, so their order is fixed: vaBinary
    // is 10, vaDouble 21.
    vaNull = 0, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary, vaSet,
    vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String, vaDouble
};

// The bytes a reader walks: a byte array held whole, or a file read a
// window at a time, each picture straight into a buffer of its own.
class OmSource
{
public:
    virtual ~OmSource() = default;
    [[nodiscard]] virtual qsizetype size() const = 0;
    // The n bytes from at on into out; false when they cannot be had.
    virtual bool copy(qsizetype at, void* out, qsizetype n) = 0;
    // The n bytes from at on as a byte array of their own.
    virtual bool slice(qsizetype at, qsizetype n, QByteArray& out) = 0;
};

class OmBytes final : public OmSource
{
public:
    explicit OmBytes(const QByteArray& bytes)
        : b_(bytes)
    {
    }
    [[nodiscard]] qsizetype size() const override { return b_.size(); }
    bool copy(qsizetype at, void* out, qsizetype n) override
    {
        std::memcpy(out, b_.constData() + at, static_cast<size_t>(n));
        return true;
    }
    bool slice(qsizetype at, qsizetype n, QByteArray& out) override
    {
        out = b_.mid(at, n);
        return true;
    }

private:
    const QByteArray& b_;
};

class OmDevice final : public OmSource
{
public:
    explicit OmDevice(QIODevice& device)
        : d_(device)
        , size_(device.size())
    {
    }
    [[nodiscard]] qsizetype size() const override { return size_; }
    bool copy(qsizetype at, void* out, qsizetype n) override
    {
        if (n == 0)
            return true;
        if (at >= windowAt_ && at + n <= windowAt_ + window_.size()) {
            std::memcpy(out, window_.constData() + (at - windowAt_), static_cast<size_t>(n));
            return true;
        }
        if (n >= kWindow)
            return readAt(at, static_cast<char*>(out), n);
        // The small records of a component stream lie together: read ahead.
        window_.resize(std::min(kWindow, size_ - at));
        windowAt_ = at;
        if (!readAt(at, window_.data(), window_.size())) {
            // The buffer was already resized for the new window; left as it is, the next call
            // would take its contents for file bytes.
            window_.clear();
            return false;
        }
        std::memcpy(out, window_.constData(), static_cast<size_t>(n));
        return true;
    }
    bool slice(qsizetype at, qsizetype n, QByteArray& out) override
    {
        QByteArray bytes(n, Qt::Uninitialized);
        if (!copy(at, bytes.data(), n))
            return false;
        out = std::move(bytes);
        return true;
    }

private:
    static constexpr qsizetype kWindow = 8192;
    bool readAt(qsizetype at, char* out, qsizetype n)
    {
        // The size is fixed at construction, so a file cut short since then shows up here as a
        // short read.
        return d_.seek(at) && d_.read(out, n) == n;
    }
    QIODevice& d_;
    qsizetype size_;
    QByteArray window_;
    qsizetype windowAt_ = 0;
};

// A position in a source that can be copied and assigned, which gives callers look-ahead: keep a
// copy, read a byte, and go back by assigning the copy. A failing take leaves the position where
// it was.
class OmCursor
{
public:
    OmCursor(OmSource& source, qsizetype pos)
        : s_(&source)
        , pos_(pos)
    {
    }
    [[nodiscard]] qsizetype pos() const { return pos_; }
    [[nodiscard]] qsizetype left() const { return s_->size() - pos_; }
    bool take(void* out, qsizetype n)
    {
        // The length is compared with what is left, without adding it to the position, so a huge
        // value from the file cannot overflow.
        if (n < 0 || left() < n)
            return false;
        // Without an output nothing is read: skipping a large binary only moves the position.
        if (out && !s_->copy(pos_, out, n))
            return false;
        pos_ += n;
        return true;
    }
    bool skip(qsizetype n) { return take(nullptr, n); }
    bool u8(uint8_t& v) { return take(&v, 1); }
    bool i32(int32_t& v)
    {
        uint8_t x[4];
        if (!take(x, 4))
            return false;
        v = static_cast<int32_t>(static_cast<uint32_t>(x[0]) | static_cast<uint32_t>(x[1]) << 8
            | static_cast<uint32_t>(x[2]) << 16 | static_cast<uint32_t>(x[3]) << 24);
        return true;
    }
    bool f64(double& v)
    {
        uint8_t x[8];
        if (!take(x, 8))
            return false;
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i)
            u = u << 8 | x[i];
        std::memcpy(&v, &u, 8);
        return true;
    }
    bool shortString(QByteArray& s)
    {
        // A zero length succeeds with an empty string, which property lists and sets use as their
        // end mark.
        uint8_t n = 0;
        if (!u8(n))
            return false;
        return bytes(n, s);
    }
    bool bytes(qsizetype n, QByteArray& out)
    {
        if (n < 0 || left() < n || !s_->slice(pos_, n, out))
            return false;
        pos_ += n;
        return true;
    }

private:
    OmSource* s_;
    qsizetype pos_;
};

// Where a binary value lies in the file: its first byte and its length.
struct OmSpan {
    qsizetype at = 0;
    qsizetype size = -1; // none found
};

bool omSkipTyped(OmCursor& c, uint8_t type, int depth, OmSpan* binary);

// Skips a property list up to its empty name; where the picture's data lies is kept when asked.
bool omSkipProperties(OmCursor& c, int depth, OmSpan* pictureData)
{
    for (;;) {
        QByteArray name;
        if (!c.shortString(name))
            return false;
        if (name.isEmpty())
            return true;
        // If a component names its picture twice, the later one wins, since each overwrites the
        // span.
        const bool picture = name.compare("Picture.Data", Qt::CaseInsensitive) == 0;
        uint8_t type = 0;
        if (!c.u8(type) || !omSkipTyped(c, type, depth, picture ? pictureData : nullptr))
            return false;
    }
}

bool omSkipInteger(OmCursor& c, uint8_t type)
{
    return type == vaInt8 ? c.skip(1) : type == vaInt16 ? c.skip(2) : type == vaInt32 ? c.skip(4) : false;
}

// Skips one value whose type byte was read.
bool omSkipTyped(OmCursor& c, uint8_t type, int depth, OmSpan* binary)
{
    // Lists, collection items and child components each go one level deeper; level 32 is still
    // read and 33 refused, which bounds the recursion.
    if (depth > kOmMaxDepth)
        return false;
    int32_t n = 0;
    QByteArray s;
    switch (type) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        return true;
    case vaInt8:
    case vaInt16:
    case vaInt32:
        return omSkipInteger(c, type);
    case vaSingle:
        return c.skip(4);
    case vaCurrency:
    case vaDate:
    case vaInt64:
    case vaDouble:
        return c.skip(8);
    case vaExtended:
        return c.skip(10);
    case vaString:
    case vaIdent:
        return c.shortString(s);
    case vaLString:
    case vaUTF8String:
        return c.i32(n) && c.skip(n);
    case vaWString:
        // The count is in 16-bit characters: with 9 bytes left, n may be at most 4, which takes 8.
        // Comparing with the half keeps the doubling from overflowing.
        return c.i32(n) && n >= 0 && n <= c.left() / 2 && c.skip(2 * static_cast<qsizetype>(n));
    case vaBinary:
        if (!c.i32(n))
            return false;
        // The position now stands just after the length, on the first data byte. A negative length
        // is noted too, but the skip below then fails.
        if (binary)
            *binary = { c.pos(), n };
        return c.skip(n);
    case vaSet:
        for (;;) {
            if (!c.shortString(s))
                return false;
            if (s.isEmpty())
                return true;
        }
    case vaList:
        for (;;) {
            uint8_t item = 0;
            if (!c.u8(item))
                return false;
            if (item == vaNull)
                return true;
            // Null is passed on so that a binary inside a list is not taken for the picture.
            if (!omSkipTyped(c, item, depth + 1, nullptr))
                return false;
        }
    case vaCollection:
        for (;;) {
            uint8_t item = 0;
            if (!c.u8(item))
                return false;
            if (item == vaNull)
                return true;
            // An item may begin with its order value.
            if (item != vaList && (!omSkipInteger(c, item) || !c.u8(item) || item != vaList))
                return false;
            if (!omSkipProperties(c, depth + 1, nullptr))
                return false;
        }
    default:
        return false;
    }
}

// One component with its properties and children; the first picture data found is kept.
bool omReadComponent(OmCursor& c, int depth, OmSpan& pictureData)
{
    if (depth > kOmMaxDepth)
        return false;
    uint8_t prefix = 0;
    // A component without flags begins with the length byte of its class name. The prefix may turn
    // out to be that byte, so the start is kept to go back to.
    OmCursor start = c;
    if (!c.u8(prefix))
        return false;
    if ((prefix & 0xF0) == 0xF0) {
        // Filer flags; a child position follows as an integer when flagged.
        if (prefix & 0x02) {
            uint8_t type = 0;
            if (!c.u8(type) || !omSkipInteger(c, type))
                return false;
        }
    } else {
        c = start;
    }
    QByteArray className;
    QByteArray objectName;
    if (!c.shortString(className) || className.isEmpty() || !c.shortString(objectName))
        return false;
    OmSpan own;
    if (!omSkipProperties(c, depth, &own))
        return false;
    // A parent's picture comes before its children's, and an empty one (size 0) does not block a
    // later one.
    if (pictureData.size <= 0)
        pictureData = own;
    for (;;) {
        // A zero byte ends the children; another value belongs to the next child, as its flags or
        // name length, and is given back.
        OmCursor child = c;
        uint8_t next = 0;
        if (!c.u8(next))
            return false;
        if (next == 0)
            return true;
        c = child;
        if (!omReadComponent(c, depth + 1, pictureData))
            return false;
    }
}

uint32_t omU32(const char* p)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 | static_cast<uint32_t>(u[2]) << 16
        | static_cast<uint32_t>(u[3]) << 24;
}

uint16_t omU16(const char* p)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(u[0] | u[1] << 8);
}

// The picture's data: the graphic's class name, then the bitmap's size and
// its file's bytes. Only a bitmap is a picture of these files.
std::optional<Picture> omPicture(OmSource& bytes, OmSpan span, QString& error)
{
    if (span.size <= 0) {
        error = QStringLiteral("an image control without a picture");
        return std::nullopt;
    }
    OmCursor c(bytes, span.at);
    QByteArray graphic;
    int32_t size = 0;
    Picture picture;
    // The declared size has to fit into what the span has left after the name and the size field:
    // a span of 100 bytes with a 7-character name leaves 100 - 8 - 4 = 88. A negative size passes
    // this comparison and is refused by bytes().
    if (!c.shortString(graphic) || !c.i32(size) || size > span.size - (c.pos() - span.at)
        || !c.bytes(size, picture.bmp)) {
        error = QStringLiteral("damaged picture data at byte %1").arg(span.at);
        return std::nullopt;
    }
    const std::optional<QSize> bitmap
        = graphic.compare("TBitmap", Qt::CaseInsensitive) == 0 ? BitmapFileSize(picture.bmp) : std::nullopt;
    if (!bitmap) {
        error = QStringLiteral("a picture that is no bitmap at byte %1").arg(span.at);
        return std::nullopt;
    }
    picture.size = *bitmap;
    return picture;
}
// The picture of the component stream from pos on; pos then stands after it.
std::optional<Picture> omImageComponent(OmSource& bytes, qsizetype& pos, QString& error)
{
    OmCursor c(bytes, pos);
    QByteArray signature;
    if (!c.bytes(4, signature) || signature != "TPF0") {
        error = QStringLiteral("no component stream at byte %1").arg(pos);
        return std::nullopt;
    }
    OmSpan data;
    if (!omReadComponent(c, 0, data)) {
        error = QStringLiteral("damaged component stream at byte %1").arg(pos);
        return std::nullopt;
    }
    std::optional<Picture> picture = omPicture(bytes, data, error);
    // On failure the caller's position stays at the start of the stream.
    if (picture)
        pos = c.pos();
    return picture;
}

Result omRead(OmSource& bytes, Content& content, QString& error)
{
    content = {};
    OmCursor c(bytes, 0);
    int32_t magic = 0;
    if (!c.i32(magic) || static_cast<uint32_t>(magic) != kOmMagic)
        return Result::NotOmf;
    int32_t count = 0;
    if (!c.i32(count) || count < 0) {
        error = QStringLiteral("no point count");
        return Result::Damaged;
    }
    // A failed read does not move the cursor, so the message names the byte where the missing item
    // should begin.
    const auto cut = [&error, &c](const char* what) {
        error = QStringLiteral("%1 cut off at byte %2").arg(QString::fromLatin1(what)).arg(c.pos());
        return Result::Damaged;
    };
    // The count is not used to reserve memory: one that is too high runs into the end of the data
    // after the points that are there.
    for (int32_t i = 0; i < count; ++i) {
        Point p;
        double reserved[4] = {};
        int32_t word = 0;
        qsizetype pos = 0;
        if (!c.skip(8))
            return cut("point record");
        for (int k = 0; k < 3; ++k) {
            pos = c.pos();
            std::optional<Picture> picture = omImageComponent(bytes, pos, error);
            if (!picture)
                return Result::Damaged;
            p.pictures[static_cast<size_t>(k)] = std::move(*picture);
            // omImageComponent worked with a cursor of its own; this one resumes where the stream
            // ended.
            c = OmCursor(bytes, pos);
            if (!c.i32(word))
                return cut("point record");
            // The word after each picture is read and dropped. Four doubles follow: after the
            // first picture x, y, z and one unused, after the others four unused.
            if (k == 0) {
                if (!c.f64(p.x) || !c.f64(p.y) || !c.f64(p.z) || !c.f64(reserved[0]))
                    return cut("point position");
            } else {
                for (double& r : reserved)
                    if (!c.f64(r))
                        return cut("point record");
            }
        }
        content.points.push_back(std::move(p));
    }
    // The tail is optional: a file ending after its points, or inside the next 12 bytes, still
    // counts as read, and sizeCode then keeps its initial value.
    if (c.left() <= 0)
        return Result::Read;
    int32_t k = 0;
    if (!c.skip(8) || !c.i32(k))
        return Result::Read;
    content.sizeCode = k;
    // Up to five blocks are taken; bytes after the fifth are ignored, while a block cut short
    // makes the file damaged.
    for (int b = 0; b < kOmReferenceBlocks && c.left() > 0; ++b) {
        double v[8] = {};
        for (double& d : v)
            if (!c.f64(d))
                return cut("reference block");
        content.references.push_back({ v[0], v[1], v[2], v[4], v[5], v[6] });
    }
    return Result::Read;
}

} // namespace

std::optional<QSize> BitmapFileSize(const QByteArray& bmp)
{
    constexpr qsizetype kFileHeader = 14;
    constexpr qsizetype kInfoHeader = 40;
    // Pictures beyond this are no microscope's and would only cost memory.
    constexpr int kMaxSide = 32767;
    const char* p = bmp.constData();
    const qsizetype n = bmp.size();
    if (n < kFileHeader + kInfoHeader || p[0] != 'B' || p[1] != 'M')
        return std::nullopt;
    const qsizetype bits = omU32(p + 10);
    const qsizetype info = omU32(p + 14);
    if (info >= kInfoHeader && kFileHeader + info <= n) {
        const auto width = static_cast<int32_t>(omU32(p + 18));
        const auto height = static_cast<int32_t>(omU32(p + 22));
        const int depth = omU16(p + 28);
        const uint32_t compression = omU32(p + 30);
        // A negative height marks rows stored top down, so both signs are accepted within the
        // limit and zero is refused.
        if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
            return std::nullopt;
        if ((depth == 24 || depth == 32) && compression == 0 && omU16(p + 26) == 1) {
            // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32
            // * 4 = 16 bytes.
            const qsizetype stride = (static_cast<qsizetype>(width) * depth + 31) / 32 * 4;
            const qsizetype rows = height < 0 ? -static_cast<qsizetype>(height) : height;
            // Integer division counts whole rows, so an image whose last row is cut is refused.
            // The headers alone decide here; the pixels are not decoded.
            if (bits < kFileHeader + info || bits > n || (n - bits) / stride < rows)
                return std::nullopt;
            return QSize(width, static_cast<int>(rows));
        }
    }
    // Palettes, masks, compressed and old-style bitmaps: what the decoder takes.
    const QImage image = QImage::fromData(bmp, "BMP");
    if (image.isNull())
        return std::nullopt;
    return image.size();
}

std::optional<Picture> ReadImageComponent(const QByteArray& bytes, qsizetype& pos, QString& error)
{
    OmBytes source(bytes);
    return omImageComponent(source, pos, error);
}

QString WaferSizeText(int code)
{
    // Code 0 gives " 50" with a leading blank, so each text is three characters long; a code
    // outside 0 to 4 falls back to 300.
    static const char* const kSizes[] = { " 50", "125", "150", "200", "300" };
    return QString::fromLatin1(code >= 0 && code < 5 ? kSizes[code] : "300");
}

Result Read(const QByteArray& bytes, Content& content, QString& error)
{
    OmBytes source(bytes);
    return omRead(source, content, error);
}

Result Read(QIODevice& file, Content& content, QString& error)
{
    // A sequential device such as a pipe can neither seek nor tell its full size, so it is read
    // whole. Other devices are read from byte 0, whatever their current position.
    if (file.isSequential()) {
        const QByteArray bytes = file.readAll();
        return Read(bytes, content, error);
    }
    OmDevice source(file);
    return omRead(source, content, error);
}

} // namespace omfile
