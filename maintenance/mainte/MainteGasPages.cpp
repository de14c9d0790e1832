// The gas pages' list editing: a gas added, edited (double click on its row),
// removed or its life count reset through "Gas Injector Data"; the etching
// materials and the deposition settings added and removed; the rate grids
// filled. Every change is written at once: the gas's file and the list's
// section, each file written whole beside itself and renamed into place.
#include <algorithm>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTableWidget>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/KYRGasDataDlg.h"

// Handlers pick a list by the etch flag, find the gas through the row chosen in its grid, change
// that object in memory, save it and redraw. Adding and double clicking meet in EditGas, which
// shows the dialog, checks the input before touching the gas, then writes the gas and the list.
// The member gasWritten_ carries back to SPB_AddGasClick whether writing was attempted, so that a
// rejected new gas can be taken off the disk again. After a change to a list, gasListsChanged
// passes it on to the injector lines, the grids, the buttons and the processing view. The etching
// grid shows the whole list, the deposition grid only the settings of the list's current gas.
// wireGasPages ties the handlers to their controls and fills both rate grids for the first time.
Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace maintegaspages
{
// The limit holds for one list: SPB_AddGasClick and ApplyGasButtons both compare it with that
// list's own count, so etching and deposition may hold six gases each.
constexpr int kMaxGases = 6;

// The port list's text for a gas's port and valve.
QString portItem(const TGasGunData& gas)
{
    // Ports 4 and 5 share one form of text, so port 4 with valve 3 gives "MGS V3" and so does port
    // 5. A port outside the cases gives an empty text, with which EditGas then searches the port
    // list.
    switch (gas.GunPort) {
    case -1:
        return QStringLiteral("Manual");
    case 1:
        return QStringLiteral("1");
    case 2:
        return QStringLiteral("2");
    case 3:
        return QStringLiteral("M.G.S.");
    case 4:
    case 5:
        return QStringLiteral("MGS V%1").arg(gas.MGSValveNo);
    default:
        return QString();
    }
}

// The port and valve number a port item selects.
bool portOfItem(const QString& item, int32_t& port, int32_t& valve)
{
    // Only the "MGS V" items carry a valve number; the others leave 0. It is set before the item
    // is known to be valid, so a false result has still changed the caller's valve.
    valve = 0;
    if (item == QLatin1String("Manual"))
        port = -1;
    else if (item == QLatin1String("1"))
        port = 1;
    else if (item == QLatin1String("2"))
        port = 2;
    else if (item == QLatin1String("M.G.S."))
        port = 3;
    else if (item.startsWith(QLatin1String("MGS V"))) {
        // The text cannot tell port 4 from port 5, so the installed option decides: "MGS V3"
        // becomes port 4, valve 3 with MGS2 and port 5, valve 3 without it.
        port = TransferOption(QStringLiteral("MGS2")) ? 4 : 5;
        // Five characters are skipped, the length of "MGS V". If what follows is not a number,
        // toInt gives 0.
        valve = item.mid(5).toInt();
    } else
        return false;
    return true;
}

// Without KyrSysInfo the level counts as 0, so nobody is taken for an engineer before the user
// data exists.
bool engineer()
{
    const uint8_t level = KyrSysInfo ? KyrSysInfo->UserLevel : 0;
    return level == 3 || level == 4;
}

void tell(const QString& text)
{
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}
} // namespace maintegaspages

// The pointer can be null, which counts as "no such list" for the callers; ApplyGasButtons, for
// one, then takes the count as 0.
TGasGunCtrl* TMainteForm::gasListOf(bool etch) const
{
    return etch ? EtchGasGun : DepoGasGun;
}

// Row 0 of the grid is the heading, so row r shows gas r - 1: row 3 gives GetGas(2). With no row
// chosen, or the heading chosen, the result is null and the calling handlers do nothing.
TGasGunData* TMainteForm::chosenGas(bool etch) const
{
    TGasGunCtrl* list = gasListOf(etch);
    auto* grid = ControlAs<TStringGrid>(etch ? "StringGrid_EtchGasList" : "StringGrid_DepoGasList");
    if (!list || !grid)
        return nullptr;
    return grid->Row() >= 1 ? list->GetGas(grid->Row() - 1) : nullptr;
}

// True means confirmed and written to both places. False covers a cancelled dialog, refused input
// and a failed write, and after a failed write the gas in memory already has the new values.
bool TMainteForm::EditGas(TGasGunCtrl* list, TGasGunData* gas)
{
    using namespace maintegaspages;
    if (!list || !gas)
        return false;
    // One dialog is made at first use and kept, so the fields below must be filled from the gas
    // before it is shown; a field left out would still show the gas edited before.
    if (!KYRGasDataDlg)
        CreateForm(KYRGasDataDlg);
    TKYRGasDataDlg& d = *KYRGasDataDlg;
    d.Edit_Name->setText(gas->GasName);
    d.CbBox_InputType->setItemIndex(gas->SheetRSelect ? 1 : 0);
    // A port whose text is not among the items gives index -1, so the box shows no choice. The
    // test of ItemIndex further down relies on this to keep the stored port.
    d.CbBox_GunPort->setItemIndex(d.CbBox_GunPort->Items().indexOf(portItem(*gas)));
    d.CbBox_MGSLine->setItemIndex(gas->MGSLine <= 6 ? gas->MGSLine : 0);
    d.CheckBox_SEMEnable->setChecked(gas->SEMEnable);
    d.CheckBox_WithEV1->setChecked(gas->WithEvac1);
    d.CheckBox_WithEV2->setChecked(gas->WithEvac2);
    d.NumEdit_LifeTime->setDoubleValue(gas->LifeTime);
    d.NumEdit_DeltaX->setDoubleValue(gas->DeltaX);
    d.NumEdit_DeltaY->setDoubleValue(gas->DeltaY);
    if (d.ShowModal() != mrOk)
        return false;

    // The values are taken whole or not at all: a name or number refused
    // leaves the gas and its file as they were.
    const QString name = d.Edit_Name->text().trimmed();
    if (!TGasGunData::IsValidGasName(name)) {
        tell(QStringLiteral("Gas Name : \"%1\" cannot be a gas name (a file name without \\ / : .. = [ ]).")
                 .arg(name));
        return false;
    }
    // The search may find the gas being edited, when its name was not changed. Only a match on a
    // different object is a clash.
    const int same = list->IndexOfGas(name);
    if (same >= 0 && list->GetGas(same) != gas) {
        tell(QStringLiteral("Gas Name : \"%1\" is the name of another gas of the list.").arg(name));
        return false;
    }
    // The parsed number stays in the table entry, not in the gas, until the three fields have
    // passed.
    struct Field {
        TNumEdit* edit;
        const char* caption;
        double lo, hi;
        double value = 0;
    };
    // The order matters: the results are read back by position further down, 0 for the life, 1 for
    // Delta X and 2 for Delta Y. A new entry belongs at the end.
    Field fields[] = { { d.NumEdit_LifeTime, "Life (Hour)", 0, 10000 }, { d.NumEdit_DeltaX, "Delta X (um)", -10, 10 },
        { d.NumEdit_DeltaY, "Delta Y (um)", -10, 10 } };
    // The first refusal ends the edit. With a good life of 500 and a Delta X of 12, above its
    // limit of 10, the gas keeps its old life too.
    for (Field& f : fields) {
        QString refused;
        if (!TryFieldValue(QLatin1String(f.caption), f.edit->text().trimmed(), f.lo, f.hi, f.value, refused)) {
            tell(refused);
            return false;
        }
    }
    // Port and valve start from the gas's own values, so an edit with no port chosen leaves them
    // alone.
    int32_t port = gas->GunPort;
    int32_t valve = gas->MGSValveNo;
    // portOfItem has already set the valve to 0 when it rejects an item, which is why both values
    // are put back here and not just the port.
    if (d.CbBox_GunPort->ItemIndex() >= 0 && !portOfItem(d.CbBox_GunPort->Text(), port, valve)) {
        port = gas->GunPort;
        valve = gas->MGSValveNo;
    }

    // The rename comes before the other assignments because it is the one step that can report
    // failure: leaving here, the port, offsets and flags are still the old ones.
    if (name != gas->GasName && !gas->SetGasName(name))
        return false;
    gas->SetGunPort(port);
    gas->SetValveNo(valve);
    const int line = d.CbBox_MGSLine->ItemIndex();
    gas->SetMGSLine(port >= 3 && port <= 5 && line >= 0 ? static_cast<uint8_t>(line) : 0);
    gas->SEMEnable = d.CheckBox_SEMEnable->isChecked();
    gas->WithEvac1 = d.CheckBox_WithEV1->isChecked();
    gas->WithEvac2 = d.CheckBox_WithEV2->isChecked();
    gas->LifeTime = fields[0].value;
    gas->DeltaX = fields[1].value;
    gas->DeltaY = fields[2].value;
    // The input type counts for deposition gases only; an etching gas keeps the value it had,
    // whatever the dialog shows.
    if (!list->Etch)
        gas->SheetRSelect = d.CbBox_InputType->ItemIndex() == 1;
    // Set before the writes and not after their success: even a failed attempt may have put the
    // gas into one of the two places, and SPB_AddGasClick must then write the list again.
    gasWritten_ = true;
    // Both writes run before either result is tested. Joined in one condition, a failed gas file
    // would skip the list.
    const bool saved = gas->SaveToFile();
    const bool listed = list->SaveList();
    if (!saved || !listed)
        tell(QStringLiteral("The gas \"%1\" could not be written whole: check %2 and %3.")
                 .arg(name, TGasGunData::GasFilePath(name), TGasGunCtrl::InitDataPath()));
    // Needed after a failed write as well, since the gas in memory has changed and the grids would
    // otherwise show the old values.
    gasListsChanged();
    return saved && listed;
}

void TMainteForm::gasListsChanged()
{
    using namespace maintegaspages;
    // The lines get their gases before the form that shows them is refreshed. Either object may be
    // absent, and the rest of the update still runs.
    if (GasSystem)
        GasSystem->AssignLineGases();
    if (FormMGSCtrl)
        FormMGSCtrl->RefreshGasLines();
    // The grids are redrawn for both lists whichever one changed, so callers need not say which it
    // was.
    ShowEtchGasList();
    ShowDepoGasList();
    ShowEtchRates();
    ShowDepoRates();
    ApplyGasButtons();
    // The processing view never keeps a gas the list no longer holds.
    if (FactoryForm)
        FactoryForm->CurrentGas = DepoGasGun ? DepoGasGun->GetCurrentGas() : nullptr;
}

// The enabled state of StringGrid_EtchRate serves as the record of whether gas operations are
// allowed. EnableGasControls sets that grid and the deposition controls with one flag, so one grid
// can answer for both lists; it must have run before this at login, and nothing here may change
// the grid.
void TMainteForm::ApplyGasButtons()
{
    using namespace maintegaspages;
    // The add and remove buttons follow the lists for those who may use them;
    // the gas operations for those the gas controls are enabled for.
    const bool operate = IsVclEnabled(Control(QStringLiteral("StringGrid_EtchRate")));
    for (const bool etch : { true, false }) {
        const int count = gasListOf(etch) ? gasListOf(etch)->Count() : 0;
        const char* add = etch ? "SPB_AddGasData" : "SPB_AddGasDataDepo";
        const char* remove = etch ? "SPB_RemoveEtch" : "SPB_RemoveDepo";
        // With 6 gases only removing is possible, with 0 only adding, and in between an engineer
        // may do both.
        EnableControl(Control(QLatin1String(add)), engineer() && count < kMaxGases);
        EnableControl(Control(QLatin1String(remove)), engineer() && count > 0);
        const QString suffix = etch ? QStringLiteral("Etch") : QStringLiteral("Depo");
        for (const char* op : { "SPB_Reset", "SPB_GunUp", "SPB_GunDown", "SPB_GunOpen", "SPB_GunClose", "SPB_TempOn",
                 "SPB_TempOff", "SPB_DeGas" })
            EnableControl(Control(QLatin1String(op) + suffix), operate && count > 0);
    }
}

// The new gas enters the list first and is edited there, so EditGas handles it like an existing
// one; whenever EditGas returns false it is taken out again.
void TMainteForm::SPB_AddGasClick(bool etch)
{
    using namespace maintegaspages;
    TGasGunCtrl* list = gasListOf(etch);
    if (!list || list->Count() >= kMaxGases)
        return;
    TGasGunData* gas = list->AddGas();
    // Cleared before the dialog, because an earlier edit may have left it true and a mere cancel
    // would then write the list for nothing.
    gasWritten_ = false;
    if (EditGas(list, gas))
        return;
    // Nothing of a gas the operator did not confirm, or that could not be
    // written whole, stays in the list.
    for (int i = list->Count() - 1; i >= 0; --i)
        if (list->GetGas(i) == gas) {
            // DeleteGas takes an index, so the gas is searched for by its pointer, from the end of
            // the list.
            list->DeleteGas(i);
            break;
        }
    // After a cancel the stored list never held the new gas and needs no writing. After a failed
    // save it may hold it, so it is written again without it.
    if (gasWritten_ && !list->SaveList())
        tell(QStringLiteral("The gas list could not be written to %1.").arg(TGasGunCtrl::InitDataPath()));
    // If EditGas failed while writing, it had already drawn the gas into the grids; this second
    // update takes it out of them. After success this line is not reached.
    gasListsChanged();
}

void TMainteForm::StringGrid_GasListDblClick(bool etch)
{
    if (TGasGunData* gas = chosenGas(etch))
        EditGas(gasListOf(etch), gas);
}

void TMainteForm::SPB_RemoveGasClick(bool etch)
{
    using namespace maintegaspages;
    TGasGunCtrl* list = gasListOf(etch);
    TGasGunData* gas = chosenGas(etch);
    if (!list || !gas)
        return;
    // A gas whose injector is down or whose valve is open stays until it is
    // closed and raised: nothing would close it afterwards.
    bool busy = false;
    // Reading the valve or the injector may throw. The state is then unknown, and the gas stays in
    // the list.
    try {
        busy = gas->IsValveOpen() || gas->IsGunDown();
    } catch (const Exception& e) {
        HandleException(e);
        return;
    }
    if (busy) {
        tell(QStringLiteral("Close the valve and raise the injector of \"%1\" before removing it.").arg(gas->GasName));
        return;
    }
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetGas(i) == gas) {
            // The processing view lets go of the gas before it is deleted, so it does not hold a
            // pointer to a removed gas while the list is being saved. gasListsChanged gives it the
            // current gas afterwards.
            if (FactoryForm && FactoryForm->CurrentGas == gas)
                FactoryForm->CurrentGas = nullptr;
            list->DeleteGas(i);
            break;
        }
    // An index past the end moves to the last gas: with two gases left, an index of 2 becomes 1.
    // When the list has become empty it becomes -1.
    if (list->CurrentIndex >= list->Count())
        list->SetCurrentIndex(list->Count() - 1);
    if (!list->SaveList())
        tell(QStringLiteral("The gas list could not be written to %1.").arg(TGasGunCtrl::InitDataPath()));
    gasListsChanged();
}

void TMainteForm::SPB_ResetGasClick(bool etch)
{
    using namespace maintegaspages;
    TGasGunData* gas = chosenGas(etch);
    if (!gas)
        return;
    // Only the gas's own record changes, so its file is written but not the list, and one grid is
    // redrawn instead of the full gasListsChanged.
    gas->ResetElapsedTime();
    if (!gas->SaveToFile())
        tell(QStringLiteral("The gas \"%1\" could not be written to %2.")
                 .arg(gas->GasName, TGasGunData::GasFilePath(gas->GasName)));
    etch ? ShowEtchGasList() : ShowDepoGasList();
}

// Materials belong to the etching list as a whole, while the gases hold their own rates by
// material name. That is why one new material leads to SaveAllGases and not to the saving of a
// single gas.
void TMainteForm::SPB_AddMaterialClick(QObject*)
{
    using namespace maintegaspages;
    TGasGunCtrl* list = EtchGasGun;
    if (!list)
        return;
    QString name;
    if (!InputQuery(QStringLiteral("Add Material"), QStringLiteral("Material Name"), name))
        return;
    // Trimmed before the checks, so that a name differing only in outer blanks is recognised as a
    // duplicate.
    name = name.trimmed();
    if (!TGasGunData::IsValidGasName(name)) {
        tell(QStringLiteral("Material Name : \"%1\" cannot be a material name.").arg(name));
        return;
    }
    // Case is ignored: "sio2" is refused when "SiO2" is there. This is tested before the rate is
    // asked for, so a refused name costs no second question.
    if (list->GetMaterialNames().contains(name, Qt::CaseInsensitive)) {
        tell(QStringLiteral("Material Name : \"%1\" is in the list already.").arg(name));
        return;
    }
    QString rateText = QStringLiteral("1.0");
    if (!InputQuery(QStringLiteral("Add Material"), QStringLiteral("Non GAE Rate"), rateText))
        return;
    double rate = 0;
    QString refused;
    if (!TryFieldValue(QStringLiteral("Non GAE Rate"), rateText.trimmed(), 0.0, 1e6, rate, refused)) {
        tell(refused);
        return;
    }
    // Reached only when both name and rate have passed, so a cancel at either question leaves the
    // list unchanged. If the saving then fails, the material stays in memory and in the grid.
    list->AddMaterial(name, rate);
    if (!list->SaveAllGases())
        tell(QStringLiteral("The material \"%1\" could not be written to every gas file.").arg(name));
    ShowEtchRates();
}

void TMainteForm::SPB_RemoveMaterialEtchClick(QObject*)
{
    using namespace maintegaspages;
    auto* grid = ControlAs<TStringGrid>("StringGrid_EtchRate");
    TGasGunCtrl* list = EtchGasGun;
    if (!grid || !list || grid->Row() < 1)
        return;
    // The name is read from the first column of the chosen row, as ShowEtchRates wrote it. Rows
    // below the last material are blank there and are passed over by the next test.
    const QString name = grid->Cells(0, grid->Row()).trimmed();
    if (name.isEmpty() || !list->GetMaterialNames().contains(name))
        return;
    list->RemoveMaterial(name);
    if (!list->SaveAllGases())
        tell(QStringLiteral("The material \"%1\" could not be removed from every gas file.").arg(name));
    ShowEtchRates();
}

void TMainteForm::SPB_AddSettingDepoClick(QObject*)
{
    using namespace maintegaspages;
    // The setting goes to the list's current gas, which wireGasPages keeps in step with the row
    // chosen in the deposition list.
    TGasGunData* gas = DepoGasGun ? DepoGasGun->GetCurrentGas() : nullptr;
    if (!gas)
        return;
    if (gas->SettingCount >= kMaxGasSettings) {
        tell(QStringLiteral("The gas \"%1\" holds %2 settings, the most it can hold.")
                 .arg(gas->GasName)
                 .arg(kMaxGasSettings));
        return;
    }
    QString name = QStringLiteral("New Setting");
    if (!InputQuery(QStringLiteral("Add Setting"), QStringLiteral("Setting Name"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty()) {
        tell(QStringLiteral("Setting Name : a setting needs a name."));
        return;
    }
    // The box decides the beam type, 1 for EB and 0 for FIB; without the box the setting is made
    // for FIB.
    auto* eb = ControlAs<TCheckBox>("CheckBox_EBDepo");
    gas->AddSetting(name, eb && eb->isChecked() ? 1 : 0);
    if (!gas->SaveToFile())
        tell(QStringLiteral("The gas \"%1\" could not be written to %2.")
                 .arg(gas->GasName, TGasGunData::GasFilePath(gas->GasName)));
    ShowDepoRates();
}

void TMainteForm::SPB_RemoveSettingDepoClick(QObject*)
{
    using namespace maintegaspages;
    TGasGunData* gas = DepoGasGun ? DepoGasGun->GetCurrentGas() : nullptr;
    auto* grid = ControlAs<TStringGrid>("StringGrid_DepoRate");
    // Column 0 holds the row titles, so column c is setting c - 1: column 3 deletes setting 2.
    // Columns right of the last setting are blank and are refused.
    if (!gas || !grid || grid->Col() < 1 || grid->Col() > gas->SettingCount)
        return;
    gas->DeleteSetting(grid->Col() - 1);
    if (!gas->SaveToFile())
        tell(QStringLiteral("The gas \"%1\" could not be written to %2.")
                 .arg(gas->GasName, TGasGunData::GasFilePath(gas->GasName)));
    ShowDepoRates();
}

void TMainteForm::ShowEtchRates()
{
    auto* grid = ControlAs<TStringGrid>("StringGrid_EtchRate");
    TGasGunCtrl* list = EtchGasGun;
    if (!grid || !list)
        return;
    // The headings are wiped too and written again below. Without this, a removed gas or material
    // would leave its text behind, since the grid never shrinks.
    for (int r = 0; r < grid->RowCount(); ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->setCells(c, r, QString());
    grid->setCells(1, 0, QStringLiteral("Non GAE"));
    const QStringList materials = list->GetMaterialNames();
    // One row more than the materials, for the heading: 12 materials need 13 rows.
    if (materials.size() + 1 > grid->RowCount())
        grid->setRowCount(materials.size() + 1);
    // Columns 0 and 1 hold the material and its rate without gas, so gas g stands in column g + 2.
    // Columns are not added: a grid of 8 shows gases 0 to 5.
    for (int g = 0; g < list->Count() && g + 2 < grid->ColCount(); ++g)
        grid->setCells(g + 2, 0, list->GetGas(g)->GasName);
    for (int m = 0; m < materials.size(); ++m) {
        const int row = m + 1;
        grid->setCells(0, row, materials[m]);
        // This rate comes from the list itself, those to its right from the single gases; both are
        // looked up by material name, not by position.
        grid->setCells(1, row, ValueOfName(list->MaterialRates, materials[m]));
        for (int g = 0; g < list->Count() && g + 2 < grid->ColCount(); ++g)
            grid->setCells(g + 2, row, ValueOfName(list->GetGas(g)->ProcRates, materials[m]));
    }
}

// Here a setting is a column and its values are the rows. With no current gas the columns are
// still written, as blanks, so the grid empties when the last gas goes.
void TMainteForm::ShowDepoRates()
{
    auto* grid = ControlAs<TStringGrid>("StringGrid_DepoRate");
    TGasGunData* gas = DepoGasGun ? DepoGasGun->GetCurrentGas() : nullptr;
    if (!grid)
        return;
    // These titles stand in rows 1 to 7 and must keep the order of the cells built below, where
    // entry 0 is the setting's name for the heading row.
    static const char* const rows[] = { "FIB/EB", "Thickness", "Sheet R", "Min Frame Time (usec)",
        "Dwell Time (usec)", "Low  Current Overlap (%) / N", "High Current Overlap (%) / N" };
    if (grid->RowCount() < 8)
        grid->setRowCount(8);
    for (int r = 0; r < 7; ++r)
        grid->setCells(0, r + 1, QLatin1String(rows[r]));
    // The count is held within the size of the Settings array before it is used as a limit for the
    // index.
    const int count = gas ? std::clamp(gas->SettingCount, 0, kMaxGasSettings) : 0;
    for (int c = 1; c < grid->ColCount(); ++c) {
        const bool used = c <= count;
        // The pointer is null for an unused column, so the cell texts below must test used before
        // they read through it. Column 2 shows Settings[1].
        const TGasSetting* s = used ? &gas->Settings[c - 1] : nullptr;
        const QString cells[] = { used ? s->SetName : QString(),
            used ? (s->BeamType == 1 ? QStringLiteral("   EB") : QStringLiteral("   FIB")) : QString(),
            used ? FloatToStr(s->ThickRate) : QString(), used ? FloatToStr(s->SheetRRate) : QString(),
            used ? FloatToStr(s->MinFrameTime) : QString(), used ? FloatToStr(s->DefaultDwell) : QString(),
            used ? FloatToStr(s->LowCurrentOverlapX) + QStringLiteral(" / ") + FloatToStr(s->LowCurrentOverlapY)
                 : QString(),
            used ? FloatToStr(s->HighCurrentOverlapX) + QStringLiteral(" / ") + FloatToStr(s->HighCurrentOverlapY)
                 : QString() };
        for (int r = 0; r < 8; ++r)
            grid->setCells(c, r, cells[r]);
    }
}

// Meant to run once for a window: a second call would connect the grids again, and one double
// click would then open the dialog twice.
void TMainteForm::wireGasPages()
{
    for (const bool etch : { true, false }) {
        makeAvailable(etch ? "SPB_AddGasData" : "SPB_AddGasDataDepo", [this, etch](QObject*) { SPB_AddGasClick(etch); });
        makeAvailable(etch ? "SPB_RemoveEtch" : "SPB_RemoveDepo", [this, etch](QObject*) { SPB_RemoveGasClick(etch); });
        makeAvailable(etch ? "SPB_ResetEtch" : "SPB_ResetDepo", [this, etch](QObject*) { SPB_ResetGasClick(etch); });
        if (auto* grid = ControlAs<TStringGrid>(etch ? "StringGrid_EtchGasList" : "StringGrid_DepoGasList"))
            connect(grid, &QTableWidget::cellDoubleClicked, this,
                [this, etch](int row, int) {
                    // A double click on the heading row is ignored.
                    if (row >= 1)
                        StringGrid_GasListDblClick(etch);
                });
    }
    // The deposition rates shown are those of the gas chosen in the list.
    if (auto* grid = ControlAs<TStringGrid>("StringGrid_DepoGasList"))
        connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
            // The current row can be -1 when the grid loses its selection, and it can lie on a
            // blank row below the last gas; both leave the current gas as it is.
            if (DepoGasGun && row >= 1 && row <= DepoGasGun->Count()) {
                // The index is set first because GetCurrentGas and ShowDepoRates both go by it.
                DepoGasGun->SetCurrentIndex(row - 1);
                if (FactoryForm)
                    FactoryForm->CurrentGas = DepoGasGun->GetCurrentGas();
                ShowDepoRates();
            }
        });
    makeAvailable("SPB_AddMaterial", [this](QObject* s) { SPB_AddMaterialClick(s); });
    makeAvailable("SPB_RemoveMaterialEtch", [this](QObject* s) { SPB_RemoveMaterialEtchClick(s); });
    makeAvailable("SPB_AddSettingDepo", [this](QObject* s) { SPB_AddSettingDepoClick(s); });
    makeAvailable("SPB_RemoveSettingDepo", [this](QObject* s) { SPB_RemoveSettingDepoClick(s); });
    if (QWidget* panel = Control(QStringLiteral("Panel_DepoRate"))) {
        // The box is made only when the layout does not bring one already.
        if (!Control(QStringLiteral("CheckBox_EBDepo"))) {
            auto* eb = new TCheckBox(QStringLiteral("For EB DEPO"), panel);
            eb->setObjectName(QStringLiteral("CheckBox_EBDepo"));
            QWidget* remove = Control(QStringLiteral("SPB_RemoveSettingDepo"));
            const QRect at = remove ? remove->geometry() : QRect(8, 8, 132, 32);
            eb->setGeometry(at.right() + 12, at.top() + 4, 160, 24);
            // Registered under its object name so that SPB_AddSettingDepoClick can find it by
            // name.
            registerControl(eb);
        }
    }
    ShowEtchRates();
    ShowDepoRates();
}
