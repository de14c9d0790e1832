/*
 * Converts a recipe group's member list between its stored comma text and a vector of IDs, keeping
 * the order.
 */
#include "autoproc/dialogs/RecipeGroupMembers.h"

#include <QStringList>

namespace recipegroup
{
bool ReadMemberList(const QString& text, std::vector<int32_t>& ids)
{
    ids.clear();
    // "7, 3" gives 7 and 3, while "7,,3" fails at the empty item and leaves 7 in ids.
    if (text.trimmed().isEmpty())
        return true;
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        // Only plain digits with an optional sign: no hex, no blanks inside.
        bool digits = !item.isEmpty();
        for (qsizetype i = 0; i < item.size() && digits; ++i) {
            const QChar c = item.at(i);
            digits = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (i == 0 && c == QLatin1Char('-') && item.size() > 1);
        }
        if (!digits)
            return false;
        bool ok = false;
        // Digits alone can still be too large: 2147483648 does not fit and is refused.
        const int value = item.toInt(&ok, 10);
        if (!ok)
            return false;
        ids.push_back(value);
    }
    return true;
}

QString WriteMemberList(const std::vector<int32_t>& ids)
{
    // An empty vector gives an empty text, which ReadMemberList accepts. The length is for the
    // caller to check.
    QStringList items;
    items.reserve(static_cast<qsizetype>(ids.size()));
    for (const int32_t id : ids)
        items << QString::number(id);
    return items.join(QLatin1Char(','));
}
} // namespace recipegroup
