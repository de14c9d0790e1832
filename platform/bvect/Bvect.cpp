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

#include "platform/bvect/BvectStrokes.h"

namespace bvect
{

namespace
{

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
    static const char* const names[] = { "+X", "-X", "+Y", "-Y" };
    for (int i = 0; i < 4; ++i) {
        if (v == QLatin1String(names[i])) {
            out = static_cast<Direction>(i);
            return true;
        }
    }
    return false;
}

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

// The grid of points: point (i, j) takes the grey of the pixel under it.
cv::Mat bvectGridMask(const cv::Mat& grey, const Conditions& c, int& count)
{
    const int threshold = static_cast<int>(std::floor(c.DensityThreshold * 255.0));
    cv::Mat mask;
    if (c.Scale == c.DotInterval) {
        cv::threshold(grey, mask, threshold, 255, cv::THRESH_BINARY);
    } else {
        const int64_t gw = (static_cast<int64_t>(grey.cols) * c.Scale + c.DotInterval - 1) / c.DotInterval;
        const int64_t gh = (static_cast<int64_t>(grey.rows) * c.Scale + c.DotInterval - 1) / c.DotInterval;
        if (gw > 65536 || gh > 65536) {
            count = -1;
            return {};
        }
        mask.create(static_cast<int>(gh), static_cast<int>(gw), CV_8U);
        std::vector<int> column(static_cast<size_t>(gw));
        for (int64_t i = 0; i < gw; ++i)
            column[static_cast<size_t>(i)] = static_cast<int>(i * c.DotInterval / c.Scale);
        for (int64_t j = 0; j < gh; ++j) {
            const uint8_t* src = grey.ptr<uint8_t>(static_cast<int>(j * c.DotInterval / c.Scale));
            uint8_t* dst = mask.ptr<uint8_t>(static_cast<int>(j));
            for (int64_t i = 0; i < gw; ++i)
                dst[i] = src[column[static_cast<size_t>(i)]] > threshold ? 255 : 0;
        }
    }
    count = cv::countNonZero(mask);
    return mask;
}

// Raster order: lines along the primary direction, taken in the secondary
// direction, interlaced in passes; serpentine turns after every line that
// had points.
void bvectRasterOrder(const cv::Mat& mask, const Conditions& c, StrokeWriter& writer)
{
    const bool rows = isXAxis(c.Primary);
    const int lines = rows ? mask.rows : mask.cols;
    const int length = rows ? mask.cols : mask.rows;
    // Rows are numbered from the top and Y points up: "-Y" walks down.
    const bool linesBackward = rows ? c.Secondary == Direction::PlusY : c.Secondary == Direction::MinusX;
    bool forward = rows ? c.Primary == Direction::PlusX : c.Primary == Direction::MinusY;
    cv::Mat lineMask = rows ? mask : mask.t();
    const int passes = std::max(1, c.InterlaceNumber);
    for (int pass = 0; pass < passes; ++pass) {
        const bool reversePass = c.InterlaceOpposite && pass % 2 == 1;
        std::vector<int> order;
        for (int k = pass; k < lines; k += passes)
            order.push_back(linesBackward ? lines - 1 - k : k);
        if (reversePass)
            std::reverse(order.begin(), order.end());
        for (const int line : order) {
            const uint8_t* p = lineMask.ptr<uint8_t>(line);
            bool any = false;
            if (forward) {
                for (int k = 0; k < length; ++k) {
                    if (p[k]) {
                        rows ? writer.Add(k, line) : writer.Add(line, k);
                        any = true;
                    }
                }
            } else {
                for (int k = length - 1; k >= 0; --k) {
                    if (p[k]) {
                        rows ? writer.Add(k, line) : writer.Add(line, k);
                        any = true;
                    }
                }
            }
            if (any && c.Serpentine)
                forward = !forward;
        }
    }
}

} // namespace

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
    if (!bvectInt(t.trimmed(), 1, std::numeric_limits<qint64>::max() / unit, n))
        return false;
    bytes = n * unit;
    return true;
}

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
    if (!primarySet && secondarySet && isXAxis(c.Primary) == isXAxis(c.Secondary))
        c.Primary = isXAxis(c.Secondary) ? Direction::MinusY : Direction::PlusX;
    if (isXAxis(c.Primary) == isXAxis(c.Secondary)) {
        error = QStringLiteral("Both scan directions lie on one axis");
        return false;
    }
    out = c;
    return true;
}

bool Convert(const cv::Mat& grey, const Conditions& c, std::vector<uint8_t>& out, QString& error)
{
    out.clear();
    if (grey.empty() || grey.type() != CV_8UC1) {
        error = QStringLiteral("The bitmap is empty");
        return false;
    }
    int count = 0;
    const cv::Mat mask = bvectGridMask(grey, c, count);
    if (count < 0) {
        error = QStringLiteral("The pattern has too many points");
        return false;
    }
    if (count == 0) {
        error = QStringLiteral("The bitmap has no pixel to process");
        return false;
    }
    // Every point must lie in the vector field around the DAC centre.
    cv::Rect box = cv::boundingRect(mask);
    const int64_t half = c.VectorFieldSize / 2;
    const int64_t x0 = c.PlacementX + static_cast<int64_t>(box.x) * c.DotInterval;
    const int64_t x1 = c.PlacementX + static_cast<int64_t>(box.x + box.width - 1) * c.DotInterval;
    const int64_t y0 = c.PlacementY - static_cast<int64_t>(box.y + box.height - 1) * c.DotInterval;
    const int64_t y1 = c.PlacementY - static_cast<int64_t>(box.y) * c.DotInterval;
    if (x0 < -half || x1 > half - 1 || y0 < -half || y1 > half - 1) {
        error = QStringLiteral("The pattern does not fit in the vector field");
        return false;
    }
    const qint64 least = static_cast<qint64>(count) * 4 + kStrokeHeaderBytes;
    if (least > c.MaxFileSize) {
        error = QStringLiteral("The vector file would exceed MAX_FILE_SIZE");
        return false;
    }
    out.reserve(static_cast<size_t>(least) + 1024);
    StrokeWriter writer(c, out);
    if (c.SurfaceScan)
        WriteSurfaceOrder(mask, c, writer);
    else
        bvectRasterOrder(mask, c, writer);
    writer.Finish();
    if (static_cast<qint64>(out.size()) > c.MaxFileSize) {
        out.clear();
        error = QStringLiteral("The vector file would exceed MAX_FILE_SIZE");
        return false;
    }
    return true;
}

std::vector<Stroke> ReadStrokes(const uint8_t* data, size_t size)
{
    const auto word = [data](size_t at) { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); };
    std::vector<Stroke> strokes;
    size_t at = 0;
    while (at + kStrokeHeaderBytes <= size && word(at) == kStrokeMagic) {
        Stroke s;
        const size_t count = static_cast<size_t>(word(at + 2)) << 16 | word(at + 4);
        s.DwellNs = static_cast<uint32_t>(word(at + 6)) << 16 | word(at + 8);
        s.Flags = word(at + 10);
        s.BlankWait = word(at + 12);
        s.SettleWait = word(at + 14);
        at += kStrokeHeaderBytes;
        for (size_t i = 0; i < count && at + 4 <= size; ++i, at += 4)
            s.Points.emplace_back(static_cast<int16_t>(word(at)), static_cast<int16_t>(word(at + 2)));
        strokes.push_back(std::move(s));
    }
    return strokes;
}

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
    if (condFile.size() > 64 * 1024) {
        error = QStringLiteral("The condition file %1 is too large").arg(conditions);
        return false;
    }
    Conditions c;
    if (!ParseConditions(QString::fromUtf8(condFile.readAll()), c, error))
        return false;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
        static_cast<size_t>(grey.bytesPerLine()));
    std::vector<uint8_t> data;
    if (!Convert(mat, c, data, error))
        return false;
    QSaveFile out(vector);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()))
            != static_cast<qint64>(data.size())
        || !out.commit()) {
        error = QStringLiteral("Cannot write the vector file %1").arg(vector);
        return false;
    }
    return true;
}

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
