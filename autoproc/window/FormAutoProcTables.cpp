// The recipe, point and recipe-group tables of the auto execution window:
// opening and making them, upgrading older layouts, new and copied records,
// the working copies of an edit and the point table's link to its recipe.

#include <climits>

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/db/TableExclusive.h"
#include "platform/db/TableOpenOrMake.h"

// Brings the tables to a usable state and keeps the points table showing the points of one recipe.
// CheckAutoProcTables opens or makes the tables, upgrades them, adds the indexes and then links
// the points, an order the link depends on. An edit works on a one-record copy made by a snapshot,
// and for a recipe ApplyRecipeEdit writes the changed fields back. recipeDataSet_ and
// pointsLinked_ together decide which range followRecipe sets.
Q_DECLARE_LOGGING_CATEGORY(lcAutoProc)

namespace autoproctables
{
// The wait window and the hourglass while a long restructure runs, undone
// however it ends.
class WaitShown
{
public:
    explicit WaitShown(bool on)
        : on_(on)
    {
        // With on false neither the constructor nor the destructor does anything, so a quick
        // upgrade needs no branch at the caller.
        if (!on_)
            return;
        if (FormWaitMessage)
            FormWaitMessage->Show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitShown()
    {
        if (!on_)
            return;
        QApplication::restoreOverrideCursor();
        if (FormWaitMessage)
            FormWaitMessage->Hide();
    }
    // Override cursors are stacked, and a copy would take one off twice.
    WaitShown(const WaitShown&) = delete;
    WaitShown& operator=(const WaitShown&) = delete;

private:
    bool on_;
};

// Gives a closed working table the place and fields of the source, made
// afresh and open with one record holding the source's current values.
void makeWorkingCopy(Table& source, Table& copy, const char* name)
{
    copy.Close();
    copy.SetDatabaseName(QString::fromLatin1(kKyrDataBaseAlias));
    copy.SetTableName(QString::fromLatin1(name));
    copy.SetTableType(TTableType::ttParadox);
    // A copy left from an earlier edit is deleted, since its fields may no longer match those of
    // the source.
    if (copy.Exists())
        copy.DeleteTable();
    TFieldDefs& defs = copy.FieldDefs();
    defs.Clear();
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField& f = source.Fields(i);
        defs.Add(f.FieldName(), f.DataType(), f.Size());
    }
    copy.IndexDefs().Clear();
    copy.CreateTable();
    copy.Open();
    copy.Append();
    // Values go across by position, which works because the fields were defined above in the
    // source's order. The source must stand on the wanted record.
    for (int i = 0; i < source.FieldCount(); ++i)
        copy.Fields(i).SetValue(source.Fields(i).Value());
    copy.Post();
}
} // namespace autoproctables

void TFormAutoProc::upgradeTable(Table& table, bool points)
{
    using namespace autoproclayout;
    const std::vector<FieldGroup>& groups = points ? PointGroups() : RecipeGroups();
    for (size_t g = 0; g < groups.size(); ++g) {
        // One test field stands for its whole group: if it is there, the group is taken as
        // present. Otherwise the fields are checked singly, so that one already in the table is
        // not added twice.
        if (table.FindField(QString::fromLatin1(groups[g].testField)))
            continue;
        {
            const autoproctables::WaitShown wait(groups[g].waitWindow);
            for (const AddedField& f : GroupFields(points, static_cast<int>(g)))
                if (!table.FindField(f.name))
                    FieldCtrl.AddField(table, f.name, f.bdeType, 0, f.length);
        }
        qCInfo(lcAutoProc) << table.TableName() << "gained the fields of" << groups[g].testField;
        if (!groups[g].namesFiles)
            continue;
        // Points made before the files were named cannot run as they are;
        // they stay, disabled, rather than being emptied away.
        TableBatch batch(table);
        for (table.First(); !table.Eof(); table.Next()) {
            table.Edit();
            table.FieldByName(QStringLiteral("Status")).SetAsInteger(Disabled);
            table.Post();
        }
        batch.Commit();
    }
}

// May be called again at any time: open tables stay open, and fields and indexes are added only
// where they are missing. A database error during the upgrade is shown to the user and returned as
// false.
bool TFormAutoProc::CheckAutoProcTables()
{
    using namespace autoproclayout;
    SelectedProcID = -1;
    QDir().mkpath(KyrDataBaseFolder());
    try {
        if (!TableAutoProcRecipeGroup->Active() && !OpenOrMakeTable(*TableAutoProcRecipeGroup, DefineGroupTable))
            return false;
        if (!TableAutoProcRecipe->Active()) {
            if (!OpenOrMakeTable(*TableAutoProcRecipe, DefineRecipeTable))
                return false;
        }
        upgradeTable(*TableAutoProcRecipe, false);
        if (!TableAutoProcData->Active()) {
            if (!OpenOrMakeTable(*TableAutoProcData, DefinePointTable))
                return false;
        }
        upgradeTable(*TableAutoProcData, true);
        for (Table* t : { TableAutoProcRecipe.get(), TableAutoProcData.get() })
            if (t->IndexDefs().IndexOf(QStringLiteral("RecipeID")) < 0)
                WithTableExclusive(*t, [t] { t->AddIndex({ QStringLiteral("RecipeID"), QStringLiteral("RecipeID"), 0 }); });
        if (TableAutoProcData->IndexDefs().IndexOf(QStringLiteral("ProcID")) < 0)
            WithTableExclusive(*TableAutoProcData,
                [this] { TableAutoProcData->AddIndex({ QStringLiteral("ProcID"), QStringLiteral("ProcID"), 0 }); });
    } catch (const EDatabaseError& e) {
        MessageDlg(QStringLiteral("The automatic-processing tables cannot be brought up to date: %1").arg(e.Message()),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Comes after the indexes are made, because the link selects the RecipeID index. UnlinkPoints
    // needs the ProcID index in the same way.
    LinkPointsToRecipe();
    if (FormProcPlanning)
        FormProcPlanning->BindRecipeSource();
    return true;
}

bool TFormAutoProc::AppendNewRecipe()
{
    if (!CheckAutoProcTables())
        return false;
    Table& t = *TableAutoProcRecipe;
    int32_t key = 0;
    if (!t.IsEmpty()) {
        t.Last();
        // The new key is one above that of the last record, so 7 is followed by 8, and an empty
        // table starts at 0. This relies on the last record holding the highest key.
        key = t.FieldByName(QStringLiteral("RecipeID")).AsInteger() + 1;
    }
    try {
        t.AppendRecord(autoproclayout::NewRecipeValues(key));
    } catch (const EDatabaseError& e) {
        MessageDlg(QStringLiteral("The new recipe cannot be stored: %1").arg(e.Message()), TMsgDlgType::mtError, mbOK);
        return false;
    }
    t.Locate(QStringLiteral("RecipeID"), key);
    return true;
}

void TFormAutoProc::DuplicateRecord(Table& table)
{
    if (!table.Active() || table.IsEmpty())
        return;
    Table temp;
    // The values are put aside first because finding the new key moves the table off this record.
    // An edit still open on it is then cancelled.
    autoproctables::makeWorkingCopy(table, temp, autoproclayout::kTempRecord);
    if (table.State() != TDataSetState::dsBrowse)
        table.Cancel();
    table.Last();
    const int32_t key = table.Fields(0).AsInteger() + 1;
    QVariantList values;
    for (int i = 0; i < temp.FieldCount(); ++i)
        values << temp.Fields(i).Value();
    // The first field must be the integer key: with 12 in the last record, the duplicate gets 13
    // and otherwise the copied values.
    values[0] = key;
    temp.Close();
    temp.DeleteTable();
    table.AppendRecord(values);
    table.Locate(table.Fields(0).FieldName(), key);
}

void TFormAutoProc::SnapshotRecipe(Table& source)
{
    autoproctables::makeWorkingCopy(source, *TableTempRecipeData, autoproclayout::kTempRecipe);
}

void TFormAutoProc::SnapshotPoint(Table& source)
{
    autoproctables::makeWorkingCopy(source, *TableTempProcData, autoproclayout::kTempPoint);
}

// Fields are matched by position and go to the destination's current record, which must still be
// the one the copy was taken from. Tables with different field counts are left untouched.
void TFormAutoProc::CopyChangedFields(Table& source, Table& destination)
{
    const int n = source.FieldCount();
    if (n < 1 || n != destination.FieldCount() || destination.IsEmpty())
        return;
    // All fields of an edit go back together or not at all.
    TableBatch batch(destination);
    bool editing = false;
    for (int i = 0; i < n; ++i) {
        const TField& from = source.Fields(i);
        TField& to = destination.Fields(i);
        // Blob fields are written back without a comparison. If nothing differs, the record is
        // neither put into edit state nor posted.
        if (!from.IsBlob() && from.Value() == to.Value())
            continue;
        if (!editing) {
            destination.Edit();
            editing = true;
        }
        to.SetValue(from.Value());
    }
    if (editing)
        destination.Post();
    batch.Commit();
}

void TFormAutoProc::ApplyRecipeEdit()
{
    CopyChangedFields(*TableTempRecipeData, *TableAutoProcRecipe);
}

void TFormAutoProc::SetRecipeDataSet(Table* table)
{
    // Null returns to the recipe table itself. Given another table, the points follow the RecipeID
    // in that one instead.
    recipeDataSet_ = table ? table : TableAutoProcRecipe.get();
    DataSourceAutoProcRecipe->SetTable(recipeDataSet_);
    followRecipe();
}

void TFormAutoProc::LinkPointsToRecipe()
{
    // The flag is set even when the points table is closed. The index has to be chosen before
    // followRecipe, whose range applies to the index in use.
    pointsLinked_ = true;
    if (TableAutoProcData->Active())
        TableAutoProcData->SetIndexName(QStringLiteral("RecipeID"));
    followRecipe();
}

void TFormAutoProc::UnlinkPoints()
{
    pointsLinked_ = false;
    if (!TableAutoProcData->Active())
        return;
    // The range belongs to the RecipeID index and is lifted before the change to ProcID. After
    // this the points of all recipes are visible.
    TableAutoProcData->CancelRange();
    TableAutoProcData->SetIndexName(QStringLiteral("ProcID"));
}

void TFormAutoProc::followRecipe()
{
    Table& points = *TableAutoProcData;
    // A range is not set while a point is being edited or inserted, as that would move the table
    // away from the open record.
    if (!pointsLinked_ || !points.Active() || points.State() != TDataSetState::dsBrowse)
        return;
    Table* recipe = recipeDataSet_;
    // No recipe shows no points: no point has a key below 0.
    QVariant id(INT_MIN);
    if (recipe && recipe->Active() && !recipe->IsEmpty()) {
        const QVariant v = recipe->FieldByName(QStringLiteral("RecipeID")).Value();
        if (!VarIsNull(v))
            id = v;
    }
    // Both ends are the same key, so recipe 5 shows just the points whose RecipeID is 5.
    points.SetRange({ id }, { id });
}
