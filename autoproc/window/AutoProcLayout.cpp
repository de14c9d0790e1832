/*
 * Holds the column lists of the recipe, point and group tables and derives from them the table
 * definitions, the starting values of a recipe and the fields an upgrade adds. The recipe columns
 * and their starting values sit in one list, from which RecipeFields and NewRecipeValues each take
 * their part, so the two stay in step. Position matters throughout: values are matched to columns
 * by index, and GroupFields cuts its runs out of the same order. The lists are built on first use
 * and then shared by reference.
 */
#include "autoproc/window/AutoProcLayout.h"

#include <cstring>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "foundation/config/DBFieldCtrl.h"
#include "platform/db/Database.h"

namespace autoproclayout
{
namespace
{
constexpr TFieldType kInt = TFieldType::ftInteger;
constexpr TFieldType kFloat = TFieldType::ftFloat;
constexpr TFieldType kBool = TFieldType::ftBoolean;
constexpr TFieldType kStr = TFieldType::ftString;
constexpr TFieldType kStamp = TFieldType::ftDateTime;
constexpr TFieldType kPicture = TFieldType::ftGraphic;
constexpr TFieldType kBlob = TFieldType::ftBlob;

// A field of the recipe table and the value a new recipe gives it.
struct RecipeField {
    FieldSpec spec;
    // An invalid QVariant marks a value that NewRecipeValues has to fill in; here that holds for
    // the first two rows.
    QVariant fresh;
};

// The one source for both the recipe columns and their starting values. A column added here
// reaches DefineRecipeTable, NewRecipeValues and GroupFields without further changes to them.
const std::vector<RecipeField>& recipeTable()
{
    // Built once, on the first call, and kept until the program ends, so references handed out
    // stay valid.
    static const std::vector<RecipeField> fields = [] {
        const QVariant t(true);
        const QVariant f(false);
        const QVariant zero(0.0);
        // The two helpers fix the type stored in the QVariant: a plain int for whole numbers and a
        // QString for text, rather than a raw character pointer.
        const auto i = [](int v) { return QVariant(v); };
        const auto s = [](const char* v) { return QVariant(QString::fromLatin1(v)); };
        // The platform's zero date: 30 Dec 1899.
        const QVariant zeroDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        // The order of the rows is the order of the columns. RecipeID and Name must stay at
        // positions 0 and 1, which NewRecipeValues fills by index. A row put in the middle would
        // shift later columns and fall into the group whose run it lands in; a row at the end
        // joins the last group unless RecipeGroups gets a new entry for it.
        return std::vector<RecipeField> {
            { { "RecipeID", kInt, 0 }, QVariant() }, // the key, given by the caller
            { { "Name", kStr, 20 }, QVariant() }, // from the key
            { { "CoarseAcbEnabled", kBool, 0 }, t },
            { { "FineAcbEnabled", kBool, 0 }, f },
            { { "AcbScanSpeed", kInt, 0 }, i(1) },
            { { "CoarseAfEnabled", kBool, 0 }, f },
            { { "FineAfEnabled", kBool, 0 }, f },
            { { "AfScanSpeed", kInt, 0 }, i(1) },
            { { "CaptImgEnabled", kBool, 0 }, f },
            { { "CaptImgCondistion", kStr, 20 }, s("View") },
            { { "CaptImgScanSpeed", kInt, 0 }, i(4) },
            { { "DriftCtrlEnabled", kBool, 0 }, f },
            { { "ScaleEnabled", kBool, 0 }, f },
            { { "MagDownStep", kInt, 0 }, i(1) },
            { { "CoarseMatchEnabled", kBool, 0 }, t },
            { { "FineMatchEnabled", kBool, 0 }, f },
            { { "SuperFineMatchEnabled", kBool, 0 }, t },
            { { "MatchImgScanSpeed", kInt, 0 }, i(3) },
            { { "ScanCntMin", kInt, 0 }, i(1) },
            { { "ChgMatchCondEnabled", kBool, 0 }, f },
            { { "MatchCond", kStr, 20 }, s("View") },
            { { "ChgCaptCondEnabled", kBool, 0 }, f },
            { { "CaptCond", kStr, 20 }, s("View") },
            { { "StepCntX", kInt, 0 }, i(4) },
            { { "StepCntY", kInt, 0 }, i(4) },
            { { "StepPitchX", kFloat, 0 }, zero },
            { { "StepPitchY", kFloat, 0 }, zero },
            { { "StepDeltaX", kFloat, 0 }, zero },
            { { "StepDeltaY", kFloat, 0 }, zero },
            { { "RefPosiX", kFloat, 0 }, zero },
            { { "RefPosiY", kFloat, 0 }, zero },
            { { "RefImgLeft", kInt, 0 }, i(100) },
            { { "RefImgTop", kInt, 0 }, i(100) },
            { { "RefImgWidth", kInt, 0 }, i(200) },
            { { "RefImgHeight", kInt, 0 }, i(200) },
            { { "RefPosiZ", kFloat, 0 }, zero },
            { { "DeltaZX", kFloat, 0 }, zero },
            { { "DeltaZY", kFloat, 0 }, zero },
            { { "MatchingType", kStr, 20 }, s("Pattern") },
            { { "RecipeType", kInt, 0 }, i(0) },
            { { "WaferInfoID", kInt, 0 }, i(0) },
            { { "AutoAlignEnabled", kBool, 0 }, f },
            { { "ChgAlignCondEnabled", kBool, 0 }, f },
            { { "AlignCond", kStr, 20 }, s("View") },
            { { "AlignScanSpeed", kInt, 0 }, i(3) },
            { { "MeasureRecipeID", kInt, 0 }, i(0) },
            { { "MeasureRecipeName", kStr, 64 }, s("") },
            { { "AutoMeasureEnabled", kBool, 0 }, f },
            { { "ChgMeasureCondEnabled", kBool, 0 }, f },
            { { "MeasureCond", kStr, 20 }, s("View") },
            { { "MeasureScanSpeed", kInt, 0 }, i(4) },
            { { "MeasureTiltAngle", kFloat, 0 }, QVariant(60.0) },
            { { "WaferInfoDate", kStamp, 0 }, zeroDate },
            { { "AlignAcbEnabled", kBool, 0 }, t },
            { { "AlignAfEnabled", kBool, 0 }, t },
            { { "MeasureAcbEnabled", kBool, 0 }, t },
            { { "MeasureAfEnabled", kBool, 0 }, t },
            { { "MeasureRotateAngleCase", kStr, 20 }, s("Alignment Angle") },
            { { "MeasureAcbTarget", kInt, 0 }, i(100) },
            { { "AlignTiltAngleCase", kStr, 32 }, s("Flat Angle") },
            { { "MeasureMagDownStep", kInt, 0 }, i(1) },
            { { "RecipeTypeStr", kStr, 64 }, s("Each Position") },
            { { "MeasureCoarseScanSpeed", kInt, 0 }, i(3) },
            { { "BrightCtrlEnabled", kBool, 0 }, f },
            { { "UseZmapForMeasure", kBool, 0 }, f },
            { { "RotLevelingFlag", kBool, 0 }, f },
            { { "AdjustValXForMatch", kFloat, 0 }, zero },
            { { "AdjustValYForMatch", kFloat, 0 }, zero },
            { { "RelayMovingEnabled", kBool, 0 }, f },
            { { "RelayPoint", kStr, 20 }, s("Sub Die") },
            { { "MatchCondBeamType", kInt, 0 }, i(0) },
            { { "CaptCondBeamType", kInt, 0 }, i(0) },
            { { "AlignCondBeamType", kInt, 0 }, i(0) },
            { { "MeasureCondBeamType", kInt, 0 }, i(0) },
            { { "MatchCondEB", kStr, 20 }, s("SEM1") },
            { { "CaptCondEB", kStr, 20 }, s("SEM1") },
            { { "AlignCondEB", kStr, 20 }, s("SEM1") },
            { { "MeasureCondEB", kStr, 20 }, s("SEM1") },
            { { "ThickCtrlEnabled", kBool, 0 }, f },
            { { "ThickCtrlRecipeName", kStr, 128 }, s("") },
            { { "ThickCtrlAcbEnabled", kBool, 0 }, f },
            { { "ThickCtrlAcbTarget", kInt, 0 }, i(100) },
            { { "ThickCtrlAfEnabled", kBool, 0 }, f },
            { { "ThickCtrlMagDownStep", kInt, 0 }, i(1) },
            { { "ThickCtrlScanSpeed", kInt, 0 }, i(3) },
            { { "ThickCtrlCond", kStr, 20 }, s("SEM1") },
            { { "ChgThickCtrlCondEnabled", kBool, 0 }, f },
            { { "ThickCtrlCoarseMatch", kBool, 0 }, f },
            { { "ThickCtrlFineMatch", kBool, 0 }, f },
            { { "ThickCtrlSuperMatch", kBool, 0 }, f },
        };
    }();
    return fields;
}

// Sets only where the table lives and its type; it creates and opens nothing. The Define functions
// call it before they describe fields and indexes.
void setPlace(Table& table, const char* name)
{
    table.SetDatabaseName(QString::fromLatin1(kKyrDataBaseAlias));
    table.SetTableName(QString::fromLatin1(name));
    table.SetTableType(TTableType::ttParadox);
}

// Replaces the table's field definitions with the given list, in list order. The size counts only
// for text here; the other rows carry 0.
void defineFields(Table& table, const std::vector<FieldSpec>& fields)
{
    TFieldDefs& defs = table.FieldDefs();
    // Without this, defining the same table object twice would list each field twice.
    defs.Clear();
    for (const FieldSpec& f : fields)
        defs.Add(QString::fromLatin1(f.name), f.type, f.size);
}

// Translates a field type into the engine's type code, for GroupFields only. Fresh tables pass the
// TFieldType itself through defineFields instead.
uint16_t engineType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
        return bde::fldZSTRING;
    case TFieldType::ftBoolean:
        return bde::fldBOOL;
    case TFieldType::ftInteger:
        return bde::fldINT32;
    case TFieldType::ftDateTime:
        return bde::fldPDXDATETIME;
    // Stands for ftFloat. Picture and blob columns would land here too, but they occur only at
    // point positions 14 to 19, ahead of the first group at 26. A group that brings such a column
    // needs its own case first.
    default:
        return bde::fldFLOAT;
    }
}

// Finds a column's position by exact, case-sensitive name. GroupFields uses the result without
// testing for -1, so each test field in the group lists must be spelled just as in the column
// lists.
int fieldIndex(const std::vector<FieldSpec>& fields, const char* name)
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (std::strcmp(fields[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// The recipe columns without their starting values. The copy is made once; the names inside still
// point to the string literals of recipeTable.
const std::vector<FieldSpec>& RecipeFields()
{
    static const std::vector<FieldSpec> fields = [] {
        std::vector<FieldSpec> out;
        for (const RecipeField& f : recipeTable())
            out.push_back(f.spec);
        return out;
    }();
    return fields;
}

// The position of a column here is also its index in a record passed as a list of values: ImgSize
// is at 11 and Status at 25, for example. Moving a row therefore changes the meaning of such lists
// as well as the table layout.
const std::vector<FieldSpec>& PointFields()
{
    static const std::vector<FieldSpec> fields = {
        { "ProcID", kInt, 0 },
        { "RecipeID", kInt, 0 },
        { "Name", kStr, 20 },
        { "StgX", kFloat, 0 },
        { "StgY", kFloat, 0 },
        { "StgZ", kFloat, 0 },
        { "StgT", kFloat, 0 },
        { "StgR", kFloat, 0 },
        { "ScanX", kFloat, 0 },
        { "ScanY", kFloat, 0 },
        { "ScanR", kFloat, 0 },
        { "ImgSize", kFloat, 0 },
        { "ImgOffsetX", kInt, 0 },
        { "ImgOffsetY", kInt, 0 },
        { "OrgImg", kPicture, 0 },
        { "RefImg", kPicture, 0 },
        { "ProcTime", kFloat, 0 },
        { "ProcData", kBlob, 0 },
        { "DriftData", kBlob, 0 },
        { "RevImg", kPicture, 0 },
        { "RevPosiX", kFloat, 0 },
        { "RevPosiY", kFloat, 0 },
        { "RevPosiZ", kFloat, 0 },
        { "RevPosiT", kFloat, 0 },
        { "RevPosiR", kFloat, 0 },
        { "Status", kInt, 0 },
        { "StepX", kInt, 0 },
        { "StepY", kInt, 0 },
        { "Bright", kFloat, 0 },
        { "Contrast", kFloat, 0 },
        { "ProcFile", kStr, 128 },
        { "DriftParaFile", kStr, 128 },
        { "DriftStatFile", kStr, 128 },
        { "OrgImgFile", kStr, 128 },
        { "RefImgFile", kStr, 128 },
        { "FineRefLeft", kInt, 0 },
        { "FineRefTop", kInt, 0 },
        { "FineRefWidth", kInt, 0 },
        { "FineRefHeight", kInt, 0 },
        { "CoarseRefLeft", kInt, 0 },
        { "CoarseRefTop", kInt, 0 },
        { "CoarseRefWidth", kInt, 0 },
        { "CoarseRefHeight", kInt, 0 },
        { "DieRefOffsetX", kFloat, 0 },
        { "DieRefOffsetY", kFloat, 0 },
        { "MeasurePosiX", kFloat, 0 },
        { "MeasurePosiY", kFloat, 0 },
        { "MeasurePosiZ", kFloat, 0 },
        { "MeasurePosiT", kFloat, 0 },
        { "MeasurePosiR", kFloat, 0 },
        { "CoarseImgOffsetX", kInt, 0 },
        { "CoarseImgOffsetY", kInt, 0 },
        { "FineImgOffsetX", kInt, 0 },
        { "FineImgOffsetY", kInt, 0 },
        { "CoarseRefImgFile", kStr, 128 },
        { "FineRefImgFile", kStr, 128 },
        { "BeamType", kInt, 0 },
    };
    return fields;
}

// Describes the table on the given object only; creating the file is left to the caller. Fields
// come first, since the indexes refer to them by name.
void DefineRecipeTable(Table& table)
{
    setPlace(table, kRecipeTable);
    defineFields(table, RecipeFields());
    TIndexDefs& i = table.IndexDefs();
    i.Clear();
    // The primary index of a Paradox table has no name, hence the empty first argument. It keeps
    // two recipes from sharing an ID.
    i.Add(QString(), QStringLiteral("RecipeID"), ixPrimary | ixUnique);
    // A second index on the same column, this one with a name by which it can be selected.
    i.Add(QStringLiteral("RecipeID"), QStringLiteral("RecipeID"));
}

// Works like DefineRecipeTable, but the key is ProcID, so a point's number is unique across all
// recipes and not just within its own.
void DefinePointTable(Table& table)
{
    setPlace(table, kPointTable);
    defineFields(table, PointFields());
    TIndexDefs& i = table.IndexDefs();
    i.Clear();
    i.Add(QString(), QStringLiteral("ProcID"), ixPrimary | ixUnique);
    // Not unique, since many points may belong to one recipe. It gives an order by recipe.
    i.Add(QStringLiteral("RecipeID"), QStringLiteral("RecipeID"));
    i.Add(QStringLiteral("ProcID"), QStringLiteral("ProcID"));
}

// The group table has no entry in GroupFields, so its few columns are defined in place rather than
// from a shared list.
void DefineGroupTable(Table& table)
{
    setPlace(table, kGroupTable);
    TFieldDefs& f = table.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("RecipeGroupID"), kInt);
    f.Add(QStringLiteral("GroupName"), kStr, 64);
    f.Add(QStringLiteral("MemberCount"), kInt);
    // Text of at most 256 characters, which limits how many members one group can name.
    f.Add(QStringLiteral("MemberList"), kStr, 256);
    TIndexDefs& i = table.IndexDefs();
    i.Clear();
    i.Add(QString(), QStringLiteral("RecipeGroupID"), ixPrimary | ixUnique);
    i.Add(QStringLiteral("RecipeGroupID"), QStringLiteral("RecipeGroupID"));
}

// Gives one value for each column of RecipeFields, in the same order, so the list can be appended
// as a whole record. The caller has to choose an ID not yet in use; nothing is looked up here.
QVariantList NewRecipeValues(int32_t recipeID)
{
    QVariantList values;
    for (const RecipeField& f : recipeTable())
        values << f.fresh;
    // Replaces the two invalid placeholders at the front of the list.
    values[0] = recipeID;
    // The number shown is one above the ID and padded to three places: ID 0 gives "Recipe   1" and
    // ID 41 gives "Recipe  42". Even a ten-digit number makes 17 characters, within the 20 of the
    // Name column.
    values[1] = QString::asprintf("Recipe %3d", recipeID + 1);
    return values;
}

// The groups must stand in column order, because each one ends where the next begins. Together
// they cover columns 35 (RefPosiZ) to 89 without a gap; the columns before 35 belong to no group.
const std::vector<FieldGroup>& RecipeGroups()
{
    static const std::vector<FieldGroup> groups = {
        { "RefPosiZ", false, false },
        { "DeltaZX", false, false },
        { "DeltaZY", false, false },
        { "MatchingType", false, false },
        { "RecipeType", true, false },
        { "WaferInfoDate", true, false },
        { "AlignAcbEnabled", true, false },
        { "MeasureRotateAngleCase", true, false },
        { "MeasureAcbTarget", true, false },
        { "MeasureMagDownStep", true, false },
        { "RecipeTypeStr", true, false },
        { "MeasureCoarseScanSpeed", true, false },
        { "BrightCtrlEnabled", true, false },
        { "UseZmapForMeasure", true, false },
        { "RotLevelingFlag", true, false },
        { "AdjustValXForMatch", true, false },
        { "RelayMovingEnabled", true, false },
        { "MatchCondBeamType", true, false },
        { "ThickCtrlEnabled", true, false },
        { "ThickCtrlCoarseMatch", true, false },
    };
    return groups;
}

// The same rule for points: the groups run from column 26 (StepX) to 56 (BeamType). The file names
// come in two steps, ProcFile with columns 30 to 32 and OrgImgFile with 33 and 34.
const std::vector<FieldGroup>& PointGroups()
{
    static const std::vector<FieldGroup> groups = {
        { "StepX", false, false },
        { "StepY", false, false },
        { "Bright", false, false },
        { "Contrast", false, false },
        { "ProcFile", true, true },
        { "OrgImgFile", true, true },
        { "FineRefLeft", false, false },
        { "CoarseRefLeft", false, false },
        { "DieRefOffsetX", false, false },
        { "CoarseImgOffsetX", false, false },
        { "BeamType", false, false },
    };
    return groups;
}

// Works out the run of columns from the group's test field up to the next group's. Recipe group 4
// starts at RecipeType (39) and ends before WaferInfoDate (52), which makes 13 fields. The group
// counts from 0 in RecipeGroups or PointGroups, as points selects.
std::vector<AddedField> GroupFields(bool points, int group)
{
    const std::vector<FieldSpec>& fields = points ? PointFields() : RecipeFields();
    const std::vector<FieldGroup>& groups = points ? PointGroups() : RecipeGroups();
    // at() throws std::out_of_range for a group number outside the list, a negative one included,
    // so the unchecked access below is reached only with a valid number.
    const int first = fieldIndex(fields, groups.at(static_cast<size_t>(group)).testField);
    // The last group has no successor and runs to the end of the columns: recipe group 19 takes 87
    // to 89, the three ThickCtrl match switches.
    const int end = static_cast<size_t>(group) + 1 < groups.size()
        ? fieldIndex(fields, groups[static_cast<size_t>(group) + 1].testField)
        : static_cast<int>(fields.size());
    std::vector<AddedField> out;
    for (int i = first; i < end; ++i) {
        const FieldSpec& f = fields[static_cast<size_t>(i)];
        // Narrowing loses nothing, as the largest size in the two lists is 128. Columns other than
        // text pass on a length of 0.
        uint16_t length = static_cast<uint16_t>(f.size);
        // Added as 32 characters, where a fresh table has 20.
        if (std::strcmp(f.name, "MeasureRotateAngleCase") == 0)
            length = 32;
        out.push_back({ QString::fromLatin1(f.name), engineType(f.type), length });
    }
    return out;
}
} // namespace autoproclayout
