#pragma once
// The layouts of the recipe table "AutoProcRecipe.db", the point table
// "AutoProcData.db" and the recipe-group table "AutoProcRecipeGroup.db"
// under "KyrDataBase", the values a new recipe starts with, and the field
// groups by which older layouts are brought up to date. Older tables grew by
// whole groups appended at the end, so each group is the run of fields from
// its test field up to the next group's.

#include <cstdint>
#include <vector>

#include <QString>
#include <QVariant>

#include "platform/db/Table.h"

namespace autoproclayout
{
inline constexpr const char* kDatabase = "KyrDataBase";
inline constexpr const char* kRecipeTable = "AutoProcRecipe.db";
inline constexpr const char* kPointTable = "AutoProcData.db";
inline constexpr const char* kGroupTable = "AutoProcRecipeGroup.db";
inline constexpr const char* kTempRecord = "TempData.db";
inline constexpr const char* kTempRecipe = "TempRecipeData.db";
inline constexpr const char* kTempPoint = "TempProcData.db";

inline constexpr int kRecipeFieldCount = 90;
inline constexpr int kPointFieldCount = 57;

// Point Status values.
enum PointStatus : int32_t { NoneExec = 0, Finished = 1, Aborted = 2, Disabled = 3, Notice = 4 };

struct FieldSpec {
    const char* name;
    TFieldType type;
    int size;
};

[[nodiscard]] const std::vector<FieldSpec>& RecipeFields();
[[nodiscard]] const std::vector<FieldSpec>& PointFields();

// Field and index definitions of a freshly made table.
void DefineRecipeTable(Table& table);
void DefinePointTable(Table& table);
void DefineGroupTable(Table& table);

// The field values of a new recipe, in field order.
[[nodiscard]] QVariantList NewRecipeValues(int32_t recipeID);

struct FieldGroup {
    const char* testField;
    bool waitWindow;
    // The group brings the file-name fields: older points name no files.
    bool namesFiles;
};
[[nodiscard]] const std::vector<FieldGroup>& RecipeGroups();
[[nodiscard]] const std::vector<FieldGroup>& PointGroups();

struct AddedField {
    QString name;
    uint16_t bdeType;
    uint16_t length;
};
// The fields a group adds, with the engine types and lengths handed to the
// field adder (text added later is as long as the upgrade made it).
[[nodiscard]] std::vector<AddedField> GroupFields(bool points, int group);
} // namespace autoproclayout
