#pragma once
// The member list of a recipe group: the recipes' IDs in their order, kept
// in the group table as decimal numbers joined by commas ("7,3,12").

#include <cstdint>
#include <vector>

#include <QString>

namespace recipegroup
{
// What the group table's field holds at most.
inline constexpr int kMemberListMax = 256;

// Reads a member list. Blanks around an item are allowed; an empty text is
// an empty list. False when an item is not a whole decimal number within
// the range of a recipe ID (ids then holds the items before it).
bool ReadMemberList(const QString& text, std::vector<int32_t>& ids);

// The stored text of a member list.
[[nodiscard]] QString WriteMemberList(const std::vector<int32_t>& ids);
} // namespace recipegroup
