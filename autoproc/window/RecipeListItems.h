#pragma once
// Small steps shared by the windows that walk the auto execution window's
// recipe lists: find a listed recipe's record, select one list row alone.

#include <cstdint>

#include <QListWidget>

#include "platform/db/Table.h"

namespace recipelist
{
// Makes the recipe of that ID the current record; false when the table is
// closed or holds no such recipe.
inline bool LocateRecipe(Table& t, int32_t id)
{
    return t.Active() && t.Locate(QStringLiteral("RecipeID"), id);
}

inline void SelectOnly(QListWidget* list, int row)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(i == row);
}
} // namespace recipelist
