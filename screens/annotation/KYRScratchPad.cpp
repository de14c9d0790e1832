// The annotation record, its collection and the text form they are stored in.

#include "screens/annotation/KYRScratchPad.h"

#include <cstdlib>

#include <QIODevice>
#include <QRandomGenerator>

#include "foundation/windows/MainStrip.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/PictureScale.h"

namespace
{

// Holds the annotations of a pad and converts them to and from text. Saving asks each item for its
// key=value lines and frames them with a number line and an end line; loading splits the text at
// the end lines and lets a new item read each block by key. Every block carries the size of the
// pad it was written on, from which the reader scales points and font height to the present pad.
// Items reach that size through their owner, so an item needs a valid owner for as long as it
// lives. The collection owns its items and hands out plain pointers to them.
const QString kNumberKey = QStringLiteral("ScratchNumber");
// Matched as a whole line, with case and semicolon, so changing it makes texts already stored
// unreadable.
const QString kEndLine = QStringLiteral("ScratchDataEnd;");
// Marks a Strings value written with its line breaks escaped. Texts without
// line breaks are written unchanged, so their lines are exactly those of
// texts stored before escaping existed.
const QString kEscapedKey = QStringLiteral("Strings_Escaped");

// A text holding a line break would split its line and could even end the
// item early, so breaks are written as \r and \n and a backslash as \\.
QString EscapeText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// Reverses EscapeText in one pass from left to right, so an escaped backslash followed by the
// letter n stays those two characters and does not become a line break.
QString UnescapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has no partner and is kept as it is.
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[i + 1];
        if (n == u'\\')
            out += u'\\';
        else if (n == u'r')
            out += u'\r';
        else if (n == u'n')
            out += u'\n';
        else {
            // An unknown pair keeps its backslash, and skipping the extra step below lets the next
            // character be handled as ordinary text.
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

bool NeedsEscape(const QString& text)
{
    // A backslash alone needs no escaping: C:\new is written unchanged and without the marker, so
    // the reader does not turn its \n into a break.
    return text.contains(u'\r') || text.contains(u'\n');
}

// The value of the first "key=value" line whose key matches without case.
bool LookUp(const QStringList& lines, const QString& key, QString& value)
{
    for (const QString& line : lines) {
        // Splits at the first equals sign, so a value may contain more of them: Strings=a=b gives
        // a=b.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            value = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

bool LookUpInt(const QStringList& lines, const QString& key, int& value)
{
    // A missing key and a value that is no number both give false; callers cannot tell them apart.
    QString text;
    return LookUp(lines, key, text) && TryStrToInt(text, value);
}

QString Line(const char* key, long long value)
{
    return QString::fromLatin1(key) + u'=' + QString::number(value);
}

QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Lines as the platform splits a text: CR LF, CR or LF end a line; a
// last line without an end still counts.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // Takes CR LF as one line end; otherwise each such pair would add an empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text that ends with a line break adds no empty last line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

TFont MainWindowFont()
{
    // New items start with the main window's font, or with a default font while there is no main
    // window.
    return MainStripWindow() ? TFont::FromQFont(MainStripWindow()->font()) : TFont();
}

} // namespace

TScratchData::TScratchData(TScratchCtrl* owner)
    : Owner(owner)
    , Font(MainWindowFont())
{
}

// Like the other plain setters it just stores the value, without a range check or a repaint. Set
// the type before the lock, because SetLineLockType looks at it.
void TScratchData::SetScratchType(uint8_t value)
{
    if (value != scratchType_)
        scratchType_ = value;
}

// Stores the point as given, even on a locked line; straightening happens in SetLineLockType.
void TScratchData::SetStartPoint(QPoint value)
{
    if (value != startPoint_)
        startPoint_ = value;
}

void TScratchData::SetEndPoint(QPoint value)
{
    if (value != endPoint_)
        endPoint_ = value;
}

void TScratchData::SetLineStyle(uint8_t value)
{
    if (value != lineStyle_)
        lineStyle_ = value;
}

void TScratchData::SetArrows(uint8_t flags)
{
    if (flags != arrows_)
        arrows_ = flags;
}

void TScratchData::SetColor(TColor value)
{
    if (value != color_)
        color_ = value;
}

void TScratchData::SetStrings(const QString& value)
{
    if (value != strings_)
        strings_ = value;
}

void TScratchData::SetLineLockType(uint8_t value)
{
    // Setting the lock already in force does nothing, so it does not straighten the line a second
    // time.
    if (value == lockType_)
        return;
    if (scratchType_ != kScratchLine) {
        lockType_ = kLockFree;
        return;
    }
    lockType_ = value;
    if (value == kLockHorizontal) {
        // Integer division drops the fraction towards the start point: from 10 to 31 gives 10 + 21
        // / 2 = 20, while from 31 to 10 gives 31 - 10 = 21.
        const int y = startPoint_.y() + (endPoint_.y() - startPoint_.y()) / 2;
        startPoint_.setY(y);
        endPoint_.setY(y);
        // Keeps a flattened line long enough to see and grip. The start stays and the end goes to
        // its right, even if it was on the left: 50 to 48 becomes 50 to 55.
        if (std::abs(endPoint_.x() - startPoint_.x()) < 5)
            endPoint_.setX(startPoint_.x() + 5);
    } else if (value == kLockVertical) {
        const int x = startPoint_.x() + (endPoint_.x() - startPoint_.x()) / 2;
        startPoint_.setX(x);
        endPoint_.setX(x);
        // As above for the height; Y runs upwards, so the end goes above the start.
        if (std::abs(endPoint_.y() - startPoint_.y()) < 5)
            endPoint_.setY(startPoint_.y() + 5);
    }
}

// Rebuilds TextLines and returns a reference to it, which the next ToStrings or FromStrings call
// changes. The keys must match those FromStrings looks up, or the item will not read back.
const QStringList& TScratchData::ToStrings()
{
    TextLines.clear();
    // The pad size goes with the points so that the reader can scale them. Without a pad both are
    // 0, which the reader takes as no scaling.
    TextLines << Line("CanvasWidth", Owner->PadWidth()) << Line("CanvasHeight", Owner->PadHeight())
              << Line("ScratchType", scratchType_) << Line("StartPoint_X", startPoint_.x())
              << Line("StartPoint_Y", startPoint_.y()) << Line("EndPoint_X", endPoint_.x())
              << Line("EndPoint_Y", endPoint_.y()) << Line("ScratchLineStyle", lineStyle_)
              << QStringLiteral("ScratchArrowStart=") + Flag(arrows_ & kArrowStart)
              << QStringLiteral("ScratchArrowEnd=") + Flag(arrows_ & kArrowEnd) << Line("LineArrowSize", LineArrowSize)
              << Line("LineLockType", lockType_) << Line("ScratchColor", static_cast<int32_t>(color_));
    // The marker is written just with escaped text. A two-line text a, b with LF becomes
    // Strings=a\nb followed by Strings_Escaped=1.
    if (NeedsEscape(strings_))
        TextLines << QStringLiteral("Strings=") + EscapeText(strings_) << kEscapedKey + QStringLiteral("=1");
    else
        TextLines << QStringLiteral("Strings=") + strings_;
    // Colours pass through int32_t, so one with the top bit set is written as a negative number
    // that fits the int it is read into.
    TextLines << QStringLiteral("Font_Name=") + Font.Name << Line("Font_Color", static_cast<int32_t>(Font.Color))
              << Line("Font_Height", Font.Height) << QStringLiteral("Font_Style_Bold=") + Flag(Font.Style.Bold)
              << QStringLiteral("Font_Style_Italic=") + Flag(Font.Style.Italic)
              << QStringLiteral("Font_Style_Underline=") + Flag(Font.Style.Underline)
              << QStringLiteral("Font_Style_Strikeout=") + Flag(Font.Style.StrikeOut);
    return TextLines;
}

void TScratchData::FromStrings(const QStringList& lines)
{
    TextLines = lines;

    double scaleX = 1.0;
    double scaleY = 1.0;
    int canvasWidth = 0;
    int canvasHeight = 0;
    // Scales only if there is a pad and both stored sizes are present and not zero, which also
    // rules out a division by zero.
    if (Owner->Pad && LookUpInt(lines, QStringLiteral("CanvasWidth"), canvasWidth)
        && LookUpInt(lines, QStringLiteral("CanvasHeight"), canvasHeight) && canvasWidth != 0 && canvasHeight != 0) {
        // Points written on a pad 400 wide and read on one 800 wide get the factor 2, so an X of
        // 50 becomes 100. The two axes scale separately, so a pad of other proportions changes the
        // slope of a line.
        scaleX = static_cast<double>(Owner->PadWidth()) / canvasWidth;
        scaleY = static_cast<double>(Owner->PadHeight()) / canvasHeight;
    }

    // Reads the values in their order and stops at the first that is missing
    // or not a number; what was read before stays.
    const auto readValues = [&]() -> bool {
        int v = 0;
        if (!LookUpInt(lines, QStringLiteral("ScratchType"), v))
            return false;
        scratchType_ = static_cast<uint8_t>(v);
        int sx = 0, sy = 0, ex = 0, ey = 0;
        if (!LookUpInt(lines, QStringLiteral("StartPoint_X"), sx)
            || !LookUpInt(lines, QStringLiteral("StartPoint_Y"), sy)
            || !LookUpInt(lines, QStringLiteral("EndPoint_X"), ex)
            || !LookUpInt(lines, QStringLiteral("EndPoint_Y"), ey))
            return false;
        startPoint_ = QPoint(static_cast<int>(Round(sx * scaleX)), static_cast<int>(Round(sy * scaleY)));
        endPoint_ = QPoint(static_cast<int>(Round(ex * scaleX)), static_cast<int>(Round(ey * scaleY)));
        if (!LookUpInt(lines, QStringLiteral("ScratchLineStyle"), v))
            return false;
        lineStyle_ = static_cast<uint8_t>(v);
        if (!LookUpInt(lines, QStringLiteral("ScratchArrowStart"), v))
            return false;
        // Changes just its own bit, so the start and end arrows can be read one after the other.
        arrows_ = v != 0 ? (arrows_ | kArrowStart) : (arrows_ & ~kArrowStart);
        if (!LookUpInt(lines, QStringLiteral("ScratchArrowEnd"), v))
            return false;
        arrows_ = v != 0 ? (arrows_ | kArrowEnd) : (arrows_ & ~kArrowEnd);
        if (!LookUpInt(lines, QStringLiteral("LineArrowSize"), LineArrowSize))
            return false;
        if (!LookUpInt(lines, QStringLiteral("LineLockType"), v))
            return false;
        // Set directly and not through SetLineLockType, which would move the points just read.
        lockType_ = static_cast<uint8_t>(v);
        if (!LookUpInt(lines, QStringLiteral("ScratchColor"), v))
            return false;
        color_ = static_cast<TColor>(v);
        QString text;
        // The result is ignored on purpose of the format: an item without this key gets an empty
        // text and still counts as readable.
        LookUp(lines, QStringLiteral("Strings"), text);
        int escaped = 0;
        strings_ = LookUpInt(lines, kEscapedKey, escaped) && escaped != 0 ? UnescapeText(text) : text;
        // Without a stored name the font keeps the one it had.
        LookUp(lines, QStringLiteral("Font_Name"), Font.Name);
        if (!LookUpInt(lines, QStringLiteral("Font_Color"), v))
            return false;
        Font.Color = static_cast<TColor>(v);
        if (!LookUpInt(lines, QStringLiteral("Font_Height"), Font.Height))
            return false;
        // Height follows the vertical factor: 16 at a factor of 1.5 becomes 24. A negative height
        // keeps its sign.
        Font.Height = static_cast<int>(Round(Font.Height * scaleY));
        Font.Style = TFontStyles();
        if (!LookUpInt(lines, QStringLiteral("Font_Style_Bold"), v))
            return false;
        Font.Style.Bold = v != 0;
        if (!LookUpInt(lines, QStringLiteral("Font_Style_Italic"), v))
            return false;
        Font.Style.Italic = v != 0;
        if (!LookUpInt(lines, QStringLiteral("Font_Style_Underline"), v))
            return false;
        Font.Style.Underline = v != 0;
        if (!LookUpInt(lines, QStringLiteral("Font_Style_Strikeout"), v))
            return false;
        Font.Style.StrikeOut = v != 0;
        return true;
    };

    // Any failure, even at the last font flag, replaces both points, while the other values
    // already read remain. The start goes to the pad's centre and the end up to 200 pixels right
    // and above it, at random, so several such items seldom coincide.
    if (!readValues()) {
        QRandomGenerator* random = QRandomGenerator::global();
        startPoint_ = QPoint(0, 0);
        endPoint_ = QPoint(static_cast<int>(Round(random->generateDouble() * 200.0)),
            static_cast<int>(Round(random->generateDouble() * 200.0)));
    }
}

TScratchCtrl::TScratchCtrl(TScratchPad* pad)
    : Pad(pad)
{
}

TScratchCtrl::~TScratchCtrl() = default;

// The collection keeps ownership. The pointer stays valid when other items are added or deleted,
// since each item has its own allocation, and ends with Delete or Clear of this one.
TScratchData* TScratchCtrl::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

// Appends at the end, so the new item's index is Count() - 1.
TScratchData* TScratchCtrl::Add()
{
    items_.push_back(std::make_unique<TScratchData>(this));
    return items_.back().get();
}

void TScratchCtrl::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Destroys the item and moves those after it down by one. Indices kept elsewhere, such as the
    // pad's SelectedIndex, are not adjusted here.
    items_.erase(items_.begin() + index);
}

void TScratchCtrl::Clear()
{
    items_.clear();
}

int TScratchCtrl::PadWidth() const
{
    // The size comes from PictureSizeOf, and writing and reading both use it, so the scale
    // compares like with like.
    return Pad ? PictureSizeOf(Pad).width() : 0;
}

int TScratchCtrl::PadHeight() const
{
    return Pad ? PictureSizeOf(Pad).height() : 0;
}

// Writes items in collection order, numbered from 0, and refreshes each item's TextLines on the
// way. The returned reference is to Stream, which the next save or load overwrites; an empty
// collection gives empty bytes.
const QByteArray& TScratchCtrl::SaveToStream()
{
    QString text;
    for (int k = 0; k < Count(); ++k) {
        text += kNumberKey + u'=' + QString::number(k) + QStringLiteral("\r\n");
        for (const QString& line : items_[static_cast<size_t>(k)]->ToStrings())
            text += line + QStringLiteral("\r\n");
        text += kEndLine + QStringLiteral("\r\n");
    }
    Stream = text.toUtf8();
    return Stream;
}

void TScratchCtrl::LoadFromStream(QIODevice& source)
{
    // Reads from the device's current position to its end, so a caller can first read past
    // whatever precedes the memo text.
    LoadFromStream(source.readAll());
}

void TScratchCtrl::LoadFromStream(const QByteArray& source)
{
    // Stream now holds the loaded text, no longer that of the last save.
    Stream = source;
    const QStringList lines = SplitLines(DecodeText(Stream));
    QStringList collected;
    // The first line is the first item's number line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // A text annotation cannot match here, since its line begins with Strings= and its line
        // breaks are escaped.
        if (line == kEndLine) {
            // The item is added before its lines are read, so an unreadable one still takes its
            // place in the order.
            Add()->FromStrings(collected);
            // Without this the next item would find the previous item's values first, because
            // LookUp takes the first match.
            collected.clear();
        } else if (line != kNumberKey) {
            collected.append(line);
        }
    }
}
