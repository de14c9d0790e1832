/*
 * Stores the limits as formatted text and converts them to numbers on request. Numeric access goes
 * through the text cells, so a value read back has the three decimals that were displayed. The
 * changed signal goes out only when a text or toggle state really differs.
 */
#include "stage/StageLimitTable.h"

#include "platform/base/SysUtils.h"

TStageLimitTable::TStageLimitTable(QObject* parent)
    : QObject(parent)
{
}

QString TStageLimitTable::Cells(int col, int row) const
{
    if (col < 1 || col > kStageAxes || row < 1 || row > kLimitRows)
        return {};
    return cells_[row - 1][col - 1];
}

void TStageLimitTable::setCells(int col, int row, const QString& text)
{
    if (col < 1 || col > kStageAxes || row < 1 || row > kLimitRows)
        return;
    QString& cell = cells_[row - 1][col - 1];
    if (cell == text)
        return;
    cell = text;
    emit changed();
}

double TStageLimitTable::Value(LimitRow row, StageAxis axis) const
{
    // The trim removes the padding of "%9.3f", which writes 12.5 as "   12.500". Enum axes start
    // at 0 but columns at 1, so Z is column 3.
    return StrToFloatDef(Cells(static_cast<int>(axis) + 1, static_cast<int>(row)).trimmed(), 0.0);
}

void TStageLimitTable::setValue(LimitRow row, StageAxis axis, double value)
{
    setCells(static_cast<int>(axis) + 1, static_cast<int>(row), Format(QStringLiteral("%9.3f"), { value }));
}

void TStageLimitTable::setLimitOn(bool down)
{
    if (limitOn_ == down)
        return;
    limitOn_ = down;
    emit changed();
}

void TStageLimitTable::setLimitOnEnabled(bool enabled)
{
    if (limitOnEnabled_ == enabled)
        return;
    limitOnEnabled_ = enabled;
    emit changed();
}

// LoadLimits joins stem and letter into a settings key such as "OrgMinX", so changing either
// breaks the link to stored values.
QString TStageLimitTable::RowStem(LimitRow row)
{
    switch (row) {
    case LimitRow::OrgMin:
        return QStringLiteral("OrgMin");
    case LimitRow::OrgMax:
        return QStringLiteral("OrgMax");
    case LimitRow::LimMin:
        return QStringLiteral("LimMin");
    case LimitRow::LimMax:
        return QStringLiteral("LimMax");
    }
    return {};
}

QChar TStageLimitTable::AxisLetter(StageAxis axis)
{
    // The order must follow the StageAxis values, which index this string.
    static const char letters[] = "XYZTR";
    return QChar::fromLatin1(letters[static_cast<int>(axis)]);
}
