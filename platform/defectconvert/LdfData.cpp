/*
 * Turns an inspection list into header values and defect records. ReadFile decodes the file and
 * splits it into lines for ReadLines, which finds each header by the start of its line and passes
 * the data lines to ParseRecord. Headers and data share one word splitter, so blanks and ";" mean
 * the same in both. A word that is no number becomes 0 and does not fail the read.
 */
#include "platform/defectconvert/LdfData.h"

#include <cmath>
#include <limits>

#include <QFile>
#include <QRegularExpression>

#include "platform/base/SysUtils.h"

namespace
{

// Words of a line: blanks separate them, ";" ends the line's words.
QStringList ldfWords(const QString& line)
{
    QStringList out;
    const int semi = static_cast<int>(line.indexOf(QLatin1Char(';')));
    const QString body = semi >= 0 ? line.left(semi) : line;
    for (const QString& w : body.split(QRegularExpression(QStringLiteral("[ \\t\\r\\n]+")), Qt::SkipEmptyParts))
        out << w;
    return out;
}

double ldfNumber(const QString& word)
{
    double v = 0.0;
    return TryStrToFloat(word, v) && std::isfinite(v) ? v : 0.0;
}

// To the nearest integer, halves to even; beyond 32 bits the nearest end.
int32_t ldfInteger(double v)
{
    const double r = std::nearbyint(v);
    // The ends are tested before the cast, because converting a double outside the int32_t range
    // is undefined.
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// The first line whose first characters are the keyword, letter case significant.
int ldfFind(const QStringList& lines, const QString& keyword)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(keyword, Qt::CaseSensitive))
            return i;
    return -1;
}

} // namespace

QString TLDFData::SecondToken(const QString& line)
{
    const QStringList w = ldfWords(line);
    return w.size() >= 2 ? w[1] : QString();
}

TLDFRecord TLDFData::ParseRecord(const QString& line)
{
    const QStringList w = ldfWords(line);
    double n[9] = {};
    // A short line leaves its remaining numbers at 0; words past the ninth are ignored.
    for (int i = 0; i < 9 && i < w.size(); ++i)
        n[i] = ldfNumber(w[i]);
    TLDFRecord r;
    r.No = ldfInteger(n[0]);
    r.X = n[1];
    r.Y = n[2];
    r.Value3 = n[3] * 1000.0;
    r.Value4 = n[4] * 1000.0;
    r.Value5 = ldfInteger(n[5]);
    r.SizeX = ldfInteger(n[6]);
    r.SizeY = ldfInteger(n[7]);
    r.ClassCode = ldfInteger(n[8]);
    return r;
}

bool TLDFData::ReadLines(const QStringList& lines)
{
    // Cleared first, so a read that stops early keeps nothing of an earlier list.
    LotID.clear();
    WaferID.clear();
    SampleSize = 0.0;
    Count = 0;
    Records.clear();
    const int lot = ldfFind(lines, QStringLiteral("LotID"));
    if (lot < 0)
        return false;
    LotID = SecondToken(lines[lot]);
    const int wafer = ldfFind(lines, QStringLiteral("WaferID"));
    if (wafer >= 0)
        WaferID = SecondToken(lines[wafer]);
    const int size = ldfFind(lines, QStringLiteral("SampleSize"));
    if (size < 0)
        return false;
    SampleSize = ldfNumber(SecondToken(lines[size]));
    const int list = ldfFind(lines, QStringLiteral("InspectionDataList"));
    if (list < 0)
        return false;
    for (int i = list + 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Decided apart from the parsing, so that "2 1 2 0 0 0 0 0 9;" is still stored before the
        // loop ends.
        const bool last = line.contains(QLatin1Char(';')) || line.trimmed().isEmpty();
        if (!ldfWords(line).isEmpty())
            Records.push_back(ParseRecord(line));
        if (last)
            break;
    }
    Count = static_cast<int>(Records.size());
    return Count >= 1;
}

bool TLDFData::ReadFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        // Reading no lines clears the values of an earlier read.
        ReadLines({});
        return false;
    }
    const QString text = DecodeText(f.readAll());
    // The pair \r\n stands first so that it counts as one line end; split in two, it would give an
    // empty line and end the list after its first defect.
    return ReadLines(text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r"))));
}
