/*
 * Keeps one grid of active flags per die and stores the set as text, one line per die.
 * TSubDieMapList::SetSize builds the maps, so it comes before any flag is set; loading calls it
 * once the file's header is accepted and then marks the listed sub-dies. Flags are held row by
 * row, index = y * CountX + x, and a map without flag storage reads as all inactive. Saving and
 * loading also refill the caller's line buffer.
 */
#include "linkage/waferinfo/SubDieMap.h"

#include <algorithm>

#include <QFile>
#include <QRegularExpression>

#include "platform/base/AtomicFile.h"

namespace
{
// The text after the last '=' up to a ';' or ':'.
QStringView subDieEntryValue(QStringView line)
{
    // Without a '=' lastIndexOf gives -1, so the value starts at 0 and the whole text is used.
    QStringView v = line.mid(line.lastIndexOf(QLatin1Char('=')) + 1);
    for (qsizetype k = 0; k < v.size(); ++k)
        if (v[k] == QLatin1Char(';') || v[k] == QLatin1Char(':'))
            return v.left(k);
    return v;
}

// The value of the first line whose name (before its first '=') is name, without case.
bool subDieEntry(const QStringList& lines, QLatin1String name, int& value)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The whole name must match, so "DieCount" does not stop at a "SubDieCount" line.
        if (eq < 0 || QStringView(line).left(eq).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        value = subDieEntryValue(line).trimmed().toInt(&ok);
        // The first line of that name decides: a bad number there fails the lookup even if a later
        // duplicate is good.
        return ok;
    }
    return false;
}
} // namespace

// --- TSubDieMap ---

void TSubDieMap::SetSize(int countX, int countY)
{
    // The product is widened to long long so that large counts cannot overflow before the limit is
    // checked. A refused size zeroes only Count, which is enough for the accessors to treat the
    // map as empty.
    if (countX < 1 || countY < 1 || static_cast<long long>(countX) * countY > TSubDieMapList::kMaxSubDies) {
        Count = 0;
        return;
    }
    CountX = countX;
    CountY = countY;
    Count = countX * countY;
    // Storage stays empty until the first activation in SetActive, so dies without active sub-dies
    // take no flag memory.
    active_.clear();
}

bool TSubDieMap::GetActive(int index) const
{
    return Count > 0 && index >= 0 && index < Count && static_cast<size_t>(index) < active_.size()
        && active_[static_cast<size_t>(index)];
}

bool TSubDieMap::GetActiveAt(int x, int y) const
{
    // x needs its own check: in a grid 4 wide, (4, 0) would otherwise become index 4, which is the
    // cell (0, 1).
    return x >= 0 && x < CountX && y >= 0 && y < CountY && GetActive(y * CountX + x);
}

void TSubDieMap::SetActive(int index, bool active)
{
    if (Count <= 0 || index < 0 || index >= Count)
        return;
    if (active_.size() != static_cast<size_t>(Count)) {
        // Clearing a flag needs no storage, since a missing one already reads as inactive.
        if (!active)
            return;
        active_.assign(static_cast<size_t>(Count), false);
    }
    active_[static_cast<size_t>(index)] = active;
}

void TSubDieMap::SetActiveAt(int x, int y, bool active)
{
    if (x >= 0 && x < CountX && y >= 0 && y < CountY)
        SetActive(y * CountX + x, active);
}

int TSubDieMap::ActiveCount() const
{
    return Count > 0 ? static_cast<int>(std::count(active_.begin(), active_.end(), true)) : 0;
}

void TSubDieMap::Copy(const TSubDieMap& source, TSubDieMap& destination)
{
    CopyAs(source.DieIndex, source, destination);
}

// A source without a grid leaves the destination as it was, its DieIndex included.
void TSubDieMap::CopyAs(int dieIndex, const TSubDieMap& source, TSubDieMap& destination)
{
    if (source.Count <= 0)
        return;
    destination.DieIndex = dieIndex;
    destination.CountX = source.CountX;
    destination.CountY = source.CountY;
    destination.Count = source.Count;
    destination.active_ = source.active_;
}

// --- TSubDieMapList ---

bool TSubDieMapList::SetSize(int dieCount, int countX, int countY)
{
    // Refusal comes before any change, so the old maps survive it. Success discards all flags,
    // even when the size is the same.
    if (dieCount < 1 || countX < 1 || countY < 1 || dieCount > kMaxDies
        || static_cast<long long>(countX) * countY > kMaxSubDies)
        return false;
    DieCount = dieCount;
    SubDieCountX = countX;
    SubDieCountY = countY;
    SubDieCount = countX * countY;
    Items.assign(static_cast<size_t>(dieCount), TSubDieMap {});
    for (int i = 0; i < dieCount; ++i) {
        TSubDieMap& item = Items[static_cast<size_t>(i)];
        item.SetSize(countX, countY);
        item.DieIndex = i;
    }
    return true;
}

bool TSubDieMapList::SaveToFile(QStringList& lines, const QString& fileName, QString& error) const
{
    lines.clear();
    lines << QStringLiteral("DieCount=%1").arg(DieCount) << QStringLiteral("SubDieCount=%1").arg(SubDieCount)
          << QStringLiteral("SubDieCountX=%1").arg(SubDieCountX) << QStringLiteral("SubDieCountY=%1").arg(SubDieCountY);
    QByteArray text = lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    text.reserve(text.size() + static_cast<qsizetype>(Items.size()) * 24);
    for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        const TSubDieMap& item = Items[static_cast<size_t>(i)];
        // With sub-dies 1 and 5 active, die 0 gives "ActiveMap=0:, 2,1,5,;". The loader relies on
        // the count coming second and on the comma that sets the ';' apart.
        QByteArray line = "ActiveMap=" + QByteArray::number(i) + ":, " + QByteArray::number(item.ActiveCount());
        for (int j = 0; j < item.Count; ++j)
            if (item.GetActive(j))
                line += ',' + QByteArray::number(j);
        line += ",;";
        lines << QString::fromLatin1(line);
        text += line + "\r\n";
    }
    return WriteFileAtomically(fileName, text, &error);
}

TSubDieMapList::LoadResult TSubDieMapList::LoadFromFile(QStringList& lines, const QString& fileName, QString& error)
{
    QFile f(fileName);
    // A missing file is no error: the maps and the error text stay untouched.
    if (!f.exists())
        return LoadResult::Left;
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString());
        return LoadResult::Refused;
    }
    const LoadResult r = LoadFromText(f.readAll(), lines, error);
    if (r == LoadResult::Refused)
        error = QStringLiteral("%1: %2").arg(fileName, error);
    return r;
}

TSubDieMapList::LoadResult TSubDieMapList::LoadFromText(const QByteArray& text, QStringList& lines, QString& error)
{
    // "\r\n" stands first in the pattern so that it counts as one line break, not two.
    lines = QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int dies = 0, subDies = 0, x = 0, y = 0;
    if (lines.isEmpty() || !subDieEntry(lines, QLatin1String("DieCount"), dies)
        || !subDieEntry(lines, QLatin1String("SubDieCount"), subDies)
        || !subDieEntry(lines, QLatin1String("SubDieCountX"), x)
        || !subDieEntry(lines, QLatin1String("SubDieCountY"), y))
        return LoadResult::Left;
    // A header that is incomplete or not positive leaves the present maps in place.
    if (dies <= 0 || subDies <= 0 || x < 1 || y < 1)
        return LoadResult::Left;
    if (dies > kMaxDies || subDies > kMaxSubDies || x > kMaxSubDies || y > kMaxSubDies
        || static_cast<long long>(x) * y > kMaxSubDies) {
        error = QStringLiteral("the file holds %1 dies of %2 x %3 sub-dies; at most %4 dies of %5 sub-dies are read.")
                    .arg(dies)
                    .arg(x)
                    .arg(y)
                    .arg(kMaxDies)
                    .arg(kMaxSubDies);
        return LoadResult::Refused;
    }
    // The checks above cover every reason SetSize has to refuse, so it succeeds here and the
    // previous maps are gone. The grid comes from x and y; SubDieCount is only range-checked.
    SetSize(dies, x, y);
    static const QRegularExpression separators(QStringLiteral("[, ]+"));
    bool inMaps = false;
    for (const QString& line : lines) {
        // Only lines before the first "ActiveMap" are skipped. After it the name no longer
        // matters: "5:, 1,3,;" is read as die 5.
        if (!inMaps && !line.trimmed().startsWith(QLatin1String("ActiveMap"), Qt::CaseInsensitive))
            continue;
        inMaps = true;
        const QStringList items = line.split(separators, Qt::SkipEmptyParts);
        if (items.size() < 2)
            continue;
        bool ok = false;
        const int die = subDieEntryValue(items[0]).trimmed().toInt(&ok);
        // The count only tells whether the die has entries; it does not limit how many are read.
        // Several lines for one die add up.
        if (!ok || die < 0 || die >= DieCount || items[1].toInt() <= 0)
            continue;
        TSubDieMap& item = Items[static_cast<size_t>(die)];
        // Items 0 and 1 are the die and its count, so indexes start at 2 and end at the lone ';'.
        for (qsizetype k = 2; k < items.size() && !items[k].startsWith(QLatin1Char(';')); ++k) {
            const int j = items[k].toInt(&ok);
            // An index outside the grid is ignored.
            if (ok)
                item.SetActive(j, true);
        }
    }
    return LoadResult::Loaded;
}

int TSubDieMapList::GetSubX(int index) const
{
    // In a grid 4 wide, index 6 is column 2 here and row 1 in GetSubY. An index out of range gives
    // 0, the same as a valid first column or row.
    return index >= 0 && index < SubDieCount && SubDieCountX > 0 ? index % SubDieCountX : 0;
}

int TSubDieMapList::GetSubY(int index) const
{
    return index >= 0 && index < SubDieCount && SubDieCountX > 0 ? index / SubDieCountX : 0;
}
