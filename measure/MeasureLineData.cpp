// The line and procedure records and their collections; their files are in
// MeasureLineFiles.cpp.

#include <cmath>

#include "measure/MeasureLineControl.h"

// Keeps measurement lines and procedures in two collections that own their items and hand out
// plain pointers, valid until the item is deleted or its collection cleared. A line's setters
// store a value, carry it into Param where that record has a matching field, and hide the shown
// result. Start, length and end are tied by a pixel count that includes both ends. Type numbers
// outside the known kinds are stored as they come and give empty names.
TMLineData::TMLineData(TMLineCtrl* collection)
    : collection_(collection)
{
}

// Writing the same value again keeps the result shown. A new value clears only the flag;
// ResultPoint1 and ResultPoint2 keep their contents.
void TMLineData::SetStartX(int32_t value)
{
    if (value == StartX)
        return;
    StartX = value;
    ShowResult = false;
}

void TMLineData::SetStartY(int32_t value)
{
    if (value == StartY)
        return;
    StartY = value;
    ShowResult = false;
}

void TMLineData::SetLengthX(int32_t value)
{
    if (value == LengthX)
        return;
    LengthX = value;
    ShowResult = false;
}

void TMLineData::SetLengthY(int32_t value)
{
    if (value == LengthY)
        return;
    LengthY = value;
    ShowResult = false;
}

void TMLineData::SetStartPoint(const QPoint& p)
{
    SetStartX(p.x());
    SetStartY(p.y());
}

// The start must be set first, as both lengths count from it: start 10 and p 14 give 5, start 4
// and p 0 give -3.
void TMLineData::SetEndPoint(const QPoint& p)
{
    LengthX = p.x() - StartX + 1;
    LengthY = p.y() - StartY + 1;
}

QPoint TMLineData::GetStartPoint() const
{
    return { StartX, StartY };
}

// Undoes SetEndPoint: start 10 with length 5 ends at 14, start 4 with length -3 ends at 0. A
// length of 0 ends on the start itself, as a length of 1 does.
QPoint TMLineData::GetEndPoint() const
{
    return { LengthX == 0 ? StartX : StartX + LengthX - 1, LengthY == 0 ? StartY : StartY + LengthY - 1 };
}

double TMLineData::GetAngle() const
{
    if (LengthX == 0)
        return LengthY > 0 ? 90.0 : -90.0;
    double a = std::atan(static_cast<double>(LengthY) / LengthX) * 57.29577951308232;
    // atan covers only lines running right, so one running left is turned by half a circle:
    // lengths -5 and 5 give -45 + 180 = 135.
    if (LengthX < 0)
        a += LengthY > 0 ? 180.0 : -180.0;
    return a;
}

void TMLineData::SetLockType(uint8_t value)
{
    LockType = value;
    // Param gets 0 for a value other than 1 and 2, while LockType keeps the value as given.
    Param.LineLock = value == 1 ? 1 : value == 2 ? 2 : 0;
    ShowResult = false;
}

void TMLineData::SetEdgePosition(int32_t value)
{
    EdgePosition = value;
    Param.EdgePosition = value;
    ShowResult = false;
}

void TMLineData::SetEdgeType(uint8_t value)
{
    EdgeType = value;
    Param.EdgeSearchType = value == 0 ? 1 : -1;
    ShowResult = false;
}

void TMLineData::SetVarianceMode(uint8_t value)
{
    VarianceMode = value;
    Param.VarianceMode = value == 1 ? 1 : 0;
    ShowResult = false;
}

void TMLineData::SetShowResult(bool value)
{
    if (value == ShowResult)
        return;
    ShowResult = value;
    if (!value) {
        ResultPoint1 = QPoint();
        ResultPoint2 = QPoint();
    }
}

// ---- TMLineCtrl ----

TMLineCtrl::TMLineCtrl(QObject* owner)
    : owner_(owner)
{
    LoadParameters();
}

TMLineCtrl::~TMLineCtrl() = default;

TMLineData* TMLineCtrl::GetItem(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

// The record is copied, so a later change of NormalParam reaches new lines only.
TMLineData* TMLineCtrl::Add()
{
    auto line = std::make_unique<TMLineData>(this);
    line->Param = NormalParam;
    items_.push_back(std::move(line));
    return items_.back().get();
}

// Lines behind the deleted one move down an index; numbers held elsewhere, such as a procedure's
// Lines, are not adjusted here.
void TMLineCtrl::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

void TMLineCtrl::Clear()
{
    items_.clear();
}

// ---- TMProcedureData ----

TMProcedureData::TMProcedureData(TMProcedureCtrl* collection)
    : collection_(collection)
{
}

void TMProcedureData::SetMeasureType(uint8_t value)
{
    if (value != MeasureType)
        MeasureType = value;
}

void TMProcedureData::SetLines(const std::array<int32_t, kSlots>& lines)
{
    Lines = lines;
}

QString TMProcedureData::TypeCaption(uint8_t type)
{
    switch (type) {
    case mkMidToMid:
        return QStringLiteral("Distance  (MidPoint To MidPoint)");
    case mkPointToPoint:
        return QStringLiteral("Distance  (Point To Point)");
    case mkPointToLine:
        return QStringLiteral("Distance  (Point To Line)");
    case mkLineToLine:
        return QStringLiteral("Distance  (Line To Line)");
    case mkAngle:
        return QStringLiteral("Angle      (Line And Line) ");
    case mkOffset:
        return QStringLiteral("Offset     (MidPoint To MidPoint) ");
    default:
        return QString();
    }
}

QString TMProcedureData::TypeShortName(uint8_t type)
{
    static const char* const names[] = { "D(M-M)", "D(P-P)", "D(P-L)", "D(L-L)", "A(L-L)", "O(M-M)" };
    // The table follows the order of TMeasureKind and mkOffset bounds it, so a kind added behind
    // it needs an entry and a new bound.
    return type <= mkOffset ? QLatin1String(names[type]) : QString();
}

std::vector<int> TMProcedureData::OffsetSlots(uint8_t type)
{
    switch (type) {
    case mkPointToPoint:
        return { 0, 1, 2, 3 };
    case mkPointToLine:
        return { 0, 1, 2 };
    case mkMidToMid:
    case mkLineToLine:
    case mkAngle:
        return { 0, 2 };
    default:
        return {};
    }
}

// ---- TMProcedureCtrl ----

TMProcedureCtrl::TMProcedureCtrl(QObject* owner)
    : owner_(owner)
{
}

TMProcedureCtrl::~TMProcedureCtrl() = default;

TMProcedureData* TMProcedureCtrl::GetItem(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

TMProcedureData* TMProcedureCtrl::Add()
{
    items_.push_back(std::make_unique<TMProcedureData>(this));
    return items_.back().get();
}

TMProcedureData* TMProcedureCtrl::AddProcedure(
    uint8_t measureType, const std::array<int32_t, TMProcedureData::kSlots>& lines)
{
    TMProcedureData* p = Add();
    p->SetMeasureType(measureType);
    p->SetLines(lines);
    return p;
}

void TMProcedureCtrl::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

void TMProcedureCtrl::Clear()
{
    while (!items_.empty())
        items_.erase(items_.begin());
}
