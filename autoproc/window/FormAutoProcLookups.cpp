// Small services of the auto execution window that other windows call: name
// and key searches, the names the measurement window files under, the step
// map, sub-die lists and shifts, parameters and angles, the gas-gun wait.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QString>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"

namespace autoproclookups
{
// Answers other windows from the record a table currently stands on, so the cursor is shared
// state. The name searches and LocateRecipe move it, and the die number and folder getters then
// read whichever recipe record it was left on. When a table they need is closed or empty, these
// getters give 0 or the text None. The two sub-die methods share SubDieList, one as its result and
// the other as working space, and both change the maps held by FormActiveDieMap.
// RaiseGasGunAndWait drives the sequence object and returns only when its polling ends.
const QString kNone = QStringLiteral("None");

bool holdsRecords(Table& t)
{
    return t.Active() && !t.IsEmpty();
}

// The first record whose text field equals the name exactly (case counts)
// and, when a key field is given, whose key differs; found by a bound
// lookup. The table stays on that record, or on its last when none matches.
bool findName(Table& t, const QString& field, const QString& name, const QString& keyField = {}, int32_t key = 0)
{
    if (!holdsRecords(t))
        return false;
    t.First();
    // Locate only supplies the starting record. The loop compares again from there to the end,
    // because the first match may be the very record whose key is excluded.
    if (t.Locate(field, name)) {
        for (; !t.Eof(); t.Next()) {
            if (t.FieldByName(field).AsString() != name)
                continue;
            if (keyField.isEmpty() || t.FieldByName(keyField).AsInteger() != key)
                return true;
        }
    }
    t.Last();
    return false;
}

// A run of a wafer-map recipe is going on: the die numbers mean something.
bool waferMapRunning(const TFormAutoProc& w)
{
    Table& t = *w.TableAutoProcRecipe;
    return w.KyrBtnStart->Down() && holdsRecords(t) && t.FieldByName(QStringLiteral("RecipeType")).AsInteger() == 2;
}
} // namespace autoproclookups

// The recipe's own record does not count. With records 7 and 9 both named A, asking for 7 and A
// passes over record 7, returns true on 9 and leaves the recipe table there.
bool TFormAutoProc::IsRecipeNameUsedByOther(int32_t recipeID, const QString& name)
{
    return autoproclookups::findName(
        *TableAutoProcRecipe, QStringLiteral("Name"), name, QStringLiteral("RecipeID"), recipeID);
}

bool TFormAutoProc::RecipeNameExists(const QString& name)
{
    return autoproclookups::findName(*TableAutoProcRecipe, QStringLiteral("Name"), name);
}

bool TFormAutoProc::RecipeGroupNameExists(const QString& groupName)
{
    return autoproclookups::findName(*TableAutoProcRecipeGroup, QStringLiteral("GroupName"), groupName);
}

// An unknown ID is not reported: the table then stands on its last record, so a caller that needs
// certainty must compare RecipeID itself. A closed or empty table is left alone.
void TFormAutoProc::LocateRecipe(int32_t recipeID)
{
    Table& t = *TableAutoProcRecipe;
    if (!autoproclookups::holdsRecords(t))
        return;
    if (!t.Locate(QStringLiteral("RecipeID"), recipeID))
        t.Last();
}

// The 0 given outside a wafer-map run cannot be told from a stored 0. The run is recognised by the
// current recipe record, so moving that table's cursor can change the answer.
int32_t TFormAutoProc::GetDieNoX() const
{
    return autoproclookups::waferMapRunning(*this) ? DieNoX : 0;
}

int32_t TFormAutoProc::GetDieNoY() const
{
    return autoproclookups::waferMapRunning(*this) ? DieNoY : 0;
}

int32_t TFormAutoProc::GetSubDieNoX() const
{
    return autoproclookups::waferMapRunning(*this) ? SubDieNoX : 0;
}

int32_t TFormAutoProc::GetSubDieNoY() const
{
    return autoproclookups::waferMapRunning(*this) ? SubDieNoY : 0;
}

// The result is either a path below the home folder or the text None, which callers must test for
// before using it as a folder.
QString TFormAutoProc::GetRecipeDataFolder() const
{
    Table& t = *TableAutoProcRecipe;
    if (!autoproclookups::holdsRecords(t))
        return autoproclookups::kNone;
    const TField& name = t.FieldByName(QStringLiteral("Name"));
    // The name becomes a folder: one that could leave the data folder or
    // name none is not a recipe's folder.
    if (name.IsNull() || !TFormWaferInfo::IsValidPatternName(name.AsString()))
        return autoproclookups::kNone;
    return JoinPath(JoinPath(AutoProcHomeFolder(), QStringLiteral("AutoProcData")), name.AsString());
}

QString TFormAutoProc::GetPatternName() const
{
    if (!FormWaferInfo || !autoproclookups::holdsRecords(*FormWaferInfo->TableWaferInfo))
        return autoproclookups::kNone;
    const TField& f = FormWaferInfo->TableWaferInfo->FieldByName(QStringLiteral("Pattern Name"));
    return f.IsNull() ? autoproclookups::kNone : f.AsString();
}

// The name comes from the current record of the point table, not from the recipe table.
QString TFormAutoProc::GetRecipeName() const
{
    Table& t = *TableAutoProcData;
    if (!autoproclookups::holdsRecords(t))
        return autoproclookups::kNone;
    const TField& f = t.FieldByName(QStringLiteral("Name"));
    return f.IsNull() ? autoproclookups::kNone : f.AsString();
}

bool TFormAutoProc::IsStepSkipped(int32_t column, int32_t row) const
{
    return ProcPlanningStepMarked(column, row);
}

// After the call SubDieList is never empty: with no active sub-die, or no map for the index, it
// holds 0. In the first case sub-die 0 is also switched on in the map, so that map and list agree.
void TFormAutoProc::ListSelectedSubDies(int32_t dieIndex)
{
    SubDieList.clear();
    TSubDieMap* map = nullptr;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (FormActiveDieMap && dieIndex >= 0
        && static_cast<size_t>(dieIndex) < FormActiveDieMap->SubDieMapList.Items.size())
        map = &FormActiveDieMap->SubDieMapList.Items[static_cast<size_t>(dieIndex)];
    if (map)
        for (int s = 0; s < map->Count; ++s)
            if (map->GetActive(s))
                SubDieList << QString::number(s);
    if (SubDieList.isEmpty()) {
        if (map)
            map->SetActive(0, true);
        SubDieList << QStringLiteral("0");
    }
}

// False means the record or a needed window was not there and nothing was shifted. True is also
// returned when no die is both enabled and selected.
bool TFormAutoProc::ShiftSubDieSelection(int32_t waferInfoID)
{
    if (waferInfoID < 0 || !FormWaferInfo || !FormLinkageApp || !FormActiveDieMap)
        return false;
    Table& info = *FormWaferInfo->TableWaferInfo;
    if (!info.Active() || !info.Locate(QStringLiteral("WaferInfoID"), waferInfoID))
        return false;
    FormWaferInfo->LoadWaferInfo();
    const TDefectMap& map = *FormLinkageApp->DefectMap;
    std::vector<TSubDieMap>& items = FormActiveDieMap->SubDieMapList.Items;
    const int dies = map.GetCountX() * map.GetCountY();
    for (int d = 0; d < dies && static_cast<size_t>(d) < items.size(); ++d) {
        if (!map.GetDieEnable(d) || !map.GetDieSelect(d))
            continue;
        TSubDieMap& sub = items[static_cast<size_t>(d)];
        // The active indices are collected before the map changes. Scanning and shifting in one
        // pass would meet the sub-die just switched on and push it along again.
        SubDieList.clear();
        for (int s = 0; s < sub.Count; ++s)
            if (sub.GetActive(s))
                SubDieList << QString::number(s);
        // In increasing order: a run of neighbours closes up onto the sub-die
        // after its last (2 and 3 become 4).
        for (const QString& index : SubDieList) {
            const int s = index.toInt();
            sub.SetActive(s, false);
            sub.SetActive(s + 1, true);
        }
    }
    FormWaferInfo->SaveWaferInfo();
    return true;
}

bool TFormAutoProc::IsPreSmoothing() const
{
    return AutoProcPara->GetPreSmoothing();
}

// The fallback score is fetched even when the maintenance window supplies a level, because the
// argument of value_or is evaluated first; AutoProcPara must therefore exist in both cases.
double TFormAutoProc::GetAcbAdmissionLevel() const
{
    // The level the maintenance window shows; without that window, the
    // "ACB Evaluation Score" it would load.
    return maintewindow::AcbAdmissionLevel().value_or(AutoProcPara->GetAcbEvaluationScore());
}

// Two wafer points 100 apart on the X axis are converted to stage positions, and the slope between
// them gives the angle in degrees. A dx of 100 with a dy of 1 gives about 0.57.
double TFormAutoProc::GetWaferRotation() const
{
    if (!FormLinkageApp)
        return 0.0;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    if (!FormLinkageApp->StageLink.WaferToStage(0.0, 0.0, x1, y1)
        || !FormLinkageApp->StageLink.WaferToStage(100.0, 0.0, x2, y2))
        return 0.0;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // Guards the division; a nearly vertical or collapsed line counts as no rotation.
    if (std::fabs(dx) < 1.0)
        return 0.0;
    return std::atan(dy / dx) * 180.0 / std::numbers::pi;
}

// The size and the sign of the remainder are returned apart: 7 and 10 leave 38 with flag true, 40
// and 20 leave -5, returned as 5 with flag false.
double TFormAutoProc::GetRelayTiltAngle(bool& flag, double angleA, double angleB) const
{
    const double a = 55.0 - angleA - angleB;
    flag = a >= 0.0;
    return std::fabs(a);
}

double TFormAutoProc::GetMatchTiltAngle(uint8_t kind, bool& flag) const
{
    const double tilt = KyrCom ? KyrCom->GetStageAxisPosition(3) / 1000.0 : 0.0;
    const double pointTilt = autoproclookups::holdsRecords(*TableAutoProcData)
        ? TableAutoProcData->FieldByName(QStringLiteral("StgT")).AsFloat()
        : 0.0;
    const double a = 55.0 - tilt - pointTilt;
    // Kind 1 reverses the flag. An axis value of 52000 and a StgT of 0 leave 3, which sets the
    // flag for other kinds and clears it for kind 1.
    flag = kind == 1 ? a < 0.0 : a >= 0.0;
    return std::fabs(a);
}

bool TFormAutoProc::RaiseGasGunAndWait()
{
    TAutoProcSequence& seq = *AutoProcSeq;
    (void)seq.StepGasGunUp();
    // At most 51 polls with a Wait of 0.2 after each, 10.2 in total, before the error is shown.
    // The wait also ends with true once GasGunMoved is off.
    for (int i = 0; i < 51; ++i) {
        if (seq.StepWaitGasGunUp() > 0)
            return true;
        seq.Wait(0.2);
        if (!seq.GasGunMoved)
            return true;
    }
    MessageDlgPos(QStringLiteral("Gas Injector Moving Error !"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    return false;
}
