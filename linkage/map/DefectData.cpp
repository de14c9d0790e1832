/*
 * Keeps a list of defects and answers lookups by ID and by position through two indexes that are
 * built only when a search needs them. SetCount and SetDefect merely mark both as stale, and the
 * next search rebuilds the one it uses. Position searches all run through forNear, which picks the
 * grid cells around the point and hands each defect that isNear confirms to a visitor. The const
 * searches write mutable members, so two of them must not run on one object at the same time.
 */
#include "linkage/map/DefectData.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"

namespace defect_data
{
// A bin coordinate of a value, kept inside 0 .. bins - 1 (NaN and the
// infinities included), so that no conversion overflows.
int BinOf(double value, double origin, double width, int bins)
{
    const double b = std::floor((value - origin) / width);
    // The negated test is also true for NaN, which b <= 0.0 would let through to the cast.
    if (!(b > 0.0))
        return 0;
    // The largest value sits on the far edge: with origin 0, width 2.5 and 4 bins, 10.0 gives 4
    // and belongs in bin 3.
    if (b >= bins - 1)
        return bins - 1;
    return static_cast<int>(b);
}
// A class is decimal digits with an optional sign, spaces around it: the
// hexadecimal forms the general conversion takes ("$1F", "0x1F") are refused
// like any other text that is no number, and so is one past the 32-bit range.
int ClassNumberOf(const QString& text)
{
    bool ok = false;
    const int value = QStringView(text).trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}
} // namespace defect_data

bool TDefectData::SetCount(int count)
{
    // Clearing first makes resize build every entry anew; resize alone would keep old defects in
    // the places that survive.
    defects_.clear();
    if (count > 0)
        defects_.resize(static_cast<size_t>(count));
    PositionsChanged();
    return true;
}

bool TDefectData::SetDefect(int index, int id, double posX, double posY, double sizeX, double sizeY,
    const QString& classText, const QString& extraText)
{
    if (!inRange(index))
        return false;
    // Converted first, so a bad class leaves the defect as it was.
    const int classNumber = defect_data::ClassNumberOf(classText);
    TDefect& d = Items(index);
    d.ShowFlag = true;
    d.SelectFlag = false;
    d.VisitFlag = false;
    d.ReviewFlag = false;
    d.ID = id;
    d.PosX = posX;
    d.PosY = posY;
    d.SizeX = sizeX;
    d.SizeY = sizeY;
    d.MaxSize = sizeY > sizeX ? sizeY : sizeX;
    d.ClassNumber = classNumber;
    d.ClassText = classText;
    d.ExtraText = extraText;
    PositionsChanged();
    return true;
}

int TDefectData::IndexOfID(int id) const
{
    if (!idsIndexed_) {
        ids_.clear();
        ids_.reserve(defects_.size());
        for (size_t i = 0; i < defects_.size(); ++i)
            ids_.emplace_back(defects_[i].ID, static_cast<int>(i));
        // Pairs sort by ID and then by index, so of equal IDs the first in the list comes first:
        // IDs 7, 3, 7 give (3,1), (7,0), (7,2).
        std::sort(ids_.begin(), ids_.end());
        idsIndexed_ = true;
    }
    // No index is below -1, so (7,-1) lands on the first pair with ID 7. A missing ID lands on a
    // larger one or on the end, which the next line tells apart.
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), std::pair<int, int>(id, -1));
    return at != ids_.end() && at->first == id ? at->second : -1;
}

bool TDefectData::IsVisible(int index) const { return inRange(index) && Items(index).ShowFlag; }
bool TDefectData::IsSelected(int index) const { return inRange(index) && Items(index).SelectFlag; }
bool TDefectData::IsVisited(int index) const { return inRange(index) && Items(index).VisitFlag; }
bool TDefectData::IsReviewed(int index) const { return inRange(index) && Items(index).ReviewFlag; }
int TDefectData::GetID(int index) const { return inRange(index) ? Items(index).ID : 0; }
double TDefectData::GetSize(int index) const { return inRange(index) ? Items(index).MaxSize : 0.0; }

bool TDefectData::GetPosition(int index, double& x, double& y) const
{
    if (!inRange(index))
        return false;
    x = Items(index).PosX;
    y = Items(index).PosY;
    return true;
}

bool TDefectData::GetClassNumber(int index, int& number) const
{
    if (!inRange(index)) {
        number = 0;
        return false;
    }
    number = Items(index).ClassNumber;
    return true;
}

bool TDefectData::isNear(const TDefect& d, double x, double y, double tolX, double tolY) const
{
    // Three tolerances to each side on both axes, so the area is a rectangle, not a circle: PosX
    // 10 with tolX 0.5 takes x from 8.5 to 11.5.
    return d.PosX - 3 * tolX <= x && x <= d.PosX + 3 * tolX && d.PosY - 3 * tolY <= y && y <= d.PosY + 3 * tolY;
}

void TDefectData::buildIndex() const
{
    // Set before the early return, so a list without a finite position is not scanned again at
    // each search; binsX_ left at 0 tells forNear there is nothing to find.
    indexed_ = true;
    binsX_ = 0;
    binsY_ = 0;
    binStart_.clear();
    binItems_.clear();
    double maxX = 0.0, maxY = 0.0;
    bool any = false;
    for (const TDefect& d : defects_) {
        if (!std::isfinite(d.PosX) || !std::isfinite(d.PosY))
            continue; // never near any point
        if (!any) {
            minX_ = maxX = d.PosX;
            minY_ = maxY = d.PosY;
            any = true;
        }
        minX_ = std::min(minX_, d.PosX);
        maxX = std::max(maxX, d.PosX);
        minY_ = std::min(minY_, d.PosY);
        maxY = std::max(maxY, d.PosY);
    }
    if (!any)
        return;
    // About two defects a bin when they are spread evenly.
    const int side = std::clamp(static_cast<int>(std::ceil(std::sqrt(defects_.size() / 2.0))), 1, 2048);
    // 200 defects give a side of 10 and so 100 cells; the cap of 2048 bounds the offset table at
    // about 4.2 million entries.
    binsX_ = side;
    binsY_ = side;
    // When all defects share one x the extent is 0; a width of 1 avoids dividing by zero in BinOf
    // and puts them in column 0.
    binW_ = maxX > minX_ ? (maxX - minX_) / side : 1.0;
    binH_ = maxY > minY_ ? (maxY - minY_) / side : 1.0;
    const size_t bins = static_cast<size_t>(binsX_) * static_cast<size_t>(binsY_);
    std::vector<int> binOf(defects_.size(), -1);
    binStart_.assign(bins + 1, 0);
    for (size_t k = 0; k < defects_.size(); ++k) {
        const TDefect& d = defects_[k];
        if (!std::isfinite(d.PosX) || !std::isfinite(d.PosY))
            continue;
        const int b = defect_data::BinOf(d.PosY, minY_, binH_, binsY_) * binsX_
            + defect_data::BinOf(d.PosX, minX_, binW_, binsX_);
        binOf[k] = b;
        // Counted one place up, so the running sum below turns counts into starts: bins holding 2,
        // 0 and 1 give 0, 2, 0, 1 and then 0, 2, 2, 3, where bin b spans binStart_[b] up to
        // binStart_[b + 1].
        ++binStart_[static_cast<size_t>(b) + 1];
    }
    for (size_t b = 0; b < bins; ++b)
        binStart_[b + 1] += binStart_[b];
    binItems_.resize(static_cast<size_t>(binStart_[bins]));
    // A copy of the starts that moves on as slots are filled; binStart_ itself must stay unchanged
    // for the searches.
    std::vector<int> fill(binStart_.begin(), binStart_.end() - 1);
    // In list order, so each bin lists its defects in list order.
    for (size_t k = 0; k < defects_.size(); ++k)
        if (binOf[k] >= 0)
            binItems_[static_cast<size_t>(fill[static_cast<size_t>(binOf[k])]++)] = static_cast<int>(k);
}

// Fills candidates_ with the near defects, in list order.
void TDefectData::gatherCandidates(double x, double y, double tolX, double tolY) const
{
    candidates_.clear();
    forNear(x, y, tolX, tolY, [this](int k) {
        candidates_.push_back(k);
        return true;
    });
    std::sort(candidates_.begin(), candidates_.end());
}

// The visits come in list order in the full walk but in cell order otherwise, so a caller that
// needs list order has to sort or compare the indexes itself.
template <class Visit> void TDefectData::forNear(double x, double y, double tolX, double tolY, Visit&& visit) const
{
    if (!indexed_)
        buildIndex();
    if (binsX_ == 0 || std::isnan(x) || std::isnan(y))
        return;
    // The window widened by a bin on each side, so that rounding in the
    // bounds can never leave a near defect out of the cells looked at.
    const double rx = 3 * std::fabs(tolX);
    const double ry = 3 * std::fabs(tolY);
    const int bx0 = std::max(0, defect_data::BinOf(x - rx, minX_, binW_, binsX_) - 1);
    const int bx1 = std::min(binsX_ - 1, defect_data::BinOf(x + rx, minX_, binW_, binsX_) + 1);
    const int by0 = std::max(0, defect_data::BinOf(y - ry, minY_, binH_, binsY_) - 1);
    const int by1 = std::min(binsY_ - 1, defect_data::BinOf(y + ry, minY_, binH_, binsY_) + 1);
    const int64_t cells = static_cast<int64_t>(bx1 - bx0 + 1) * (by1 - by0 + 1);
    // Looking into as many cells as there are defects gains nothing. Three defects make a 2 by 2
    // grid, and a window over all four cells is beaten by walking the three.
    if (cells >= static_cast<int64_t>(defects_.size())) {
        for (size_t k = 0; k < defects_.size(); ++k)
            if (isNear(defects_[k], x, y, tolX, tolY) && !visit(static_cast<int>(k)))
                return;
        return;
    }
    for (int by = by0; by <= by1; ++by) {
        for (int bx = bx0; bx <= bx1; ++bx) {
            const size_t b = static_cast<size_t>(by) * static_cast<size_t>(binsX_) + static_cast<size_t>(bx);
            for (int at = binStart_[b]; at < binStart_[b + 1]; ++at) {
                const int k = binItems_[static_cast<size_t>(at)];
                if (isNear(defects_[static_cast<size_t>(k)], x, y, tolX, tolY) && !visit(k))
                    return;
            }
        }
    }
}

int TDefectData::FindNear(double x, double y, double tolX, double tolY) const
{
    // The cells are visited by place, not by list order: the smallest index wins.
    int first = -1;
    forNear(x, y, tolX, tolY, [&first](int k) {
        if (first < 0 || k < first)
            first = k;
        return true;
    });
    return first;
}

int TDefectData::CountNear(double x, double y, double tolX, double tolY) const
{
    int count = 0;
    forNear(x, y, tolX, tolY, [&count](int) {
        ++count;
        return true;
    });
    return count;
}

const TDefectLines& TDefectData::ListNear(double x, double y, double tolX, double tolY)
{
    lines_.Clear();
    gatherCandidates(x, y, tolX, tolY);
    int number = 0;
    for (const int k : candidates_) {
        const TDefect& d = defects_[static_cast<size_t>(k)];
        lines_.Strings << Format(QStringLiteral("%2d.(%s%s%s): %4d  %7.3f"),
            { ++number, d.SelectFlag ? QStringLiteral("S") : QStringLiteral("-"),
                d.VisitFlag ? QStringLiteral("V") : QStringLiteral("-"),
                d.ReviewFlag ? QStringLiteral("R") : QStringLiteral("-"), d.ID, d.MaxSize });
        // Grows in step with Strings, so a row's number finds its ID.
        lines_.Objects.push_back(d.ID);
    }
    return lines_;
}
