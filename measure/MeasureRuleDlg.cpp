// "Procedure Properties" and "Line Offset": what a procedure measures
// between which lines, and the offsets its lines carry.

#include <algorithm>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/RZNEdit.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureDialogParts.h"
#include "measure/MeasureLineDlg.h"
#include "measure/MeasureMainForm.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"

// Both pointers start out null. The offset window is created on first use by OffsetWindow(), so
// code that must not create it, such as FormHide, tests FormLineOffset itself.
TKYRPropertyDlg_MeasureRule* KYRPropertyDlg_MeasureRule = nullptr;
TFormLineOffset* FormLineOffset = nullptr;

namespace measureruledlg
{

using measuredialogparts::LabelAt;
using measuredialogparts::Place;

// Gives null while the main form does not exist. Callers treat that as nothing to show or store,
// and a non-null result also proves that MeasureForm can be used.
TMeasureArea* ViewArea()
{
    return MeasureForm ? MeasureForm->MeasureArea : nullptr;
}

// Editing is allowed only while the main form's recipe button is down. With no main form the
// answer is false, so the dialog falls back to read-only.
bool EditingRecipe()
{
    return MeasureForm && MeasureForm->KyrBtn_EditRecipe->Down();
}

// Creates the offset window on demand, so callers can use the returned reference without a null
// test, even before the window has ever been shown.
TFormLineOffset& OffsetWindow()
{
    if (!FormLineOffset)
        CreateForm(FormLineOffset);
    return *FormLineOffset;
}

} // namespace measureruledlg

// ---------------------------------------------------------------- offsets

TLineOffsetGroup TLineOffsetGroup::Of(const TMProcedureData& procedure)
{
    TLineOffsetGroup g;
    // The count is later used as the end of searches through the offset arrays, so a stored value
    // outside 0..kMaxOffsets is clamped here, before anything loops over it.
    g.OffsetNum = std::clamp(procedure.OffsetNum, 0, TMProcedureData::kMaxOffsets);
    g.OffsetLine = procedure.OffsetLine;
    g.OffsetSt = procedure.OffsetSt;
    g.OffsetEd = procedure.OffsetEd;
    return g;
}

// Copies the arrays whole, not just the first OffsetNum entries, so the procedure's earlier
// entries past the count are replaced too.
void TLineOffsetGroup::StoreInto(TMProcedureData& procedure) const
{
    procedure.OffsetNum = OffsetNum;
    procedure.OffsetLine = OffsetLine;
    procedure.OffsetSt = OffsetSt;
    procedure.OffsetEd = OffsetEd;
}

TFormLineOffset::TFormLineOffset(QWidget* parent)
    : TForm(parent)
{
    using namespace measureruledlg;
    setObjectName(QStringLiteral("FormLineOffset"));
    setWindowTitle(QStringLiteral("Line Offset"));
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(201, 186);
    LabelAt(this, QStringLiteral("Line No."), { 16, 8, 60, 16 });
    LabelAt(this, QStringLiteral("Offset(um)"), { 96, 8, 80, 16 });
    for (int k = 0; k < kRows; ++k) {
        const int y = 28 + k * 28;
        auto* line = Place(new TIntegerEdit(this), QStringLiteral("IntegerEdit_Line%1").arg(k), { 16, y, 60, 21 });
        // Line numbers are dictated by the slots chosen in the procedure dialog. Here they only
        // label the offset beside them.
        line->setReadOnly(true);
        auto* offset = Place(new TRealEdit(this), QStringLiteral("RealEdit_Offset%1").arg(k), { 96, y, 90, 21 });
        offset->setFormatString(QStringLiteral("%g"));
        offset->setMinValue(-1e9);
        offset->setMaxValue(1e9);
        // The row is captured by value because k is gone by the time the handler runs. Setting a
        // value from code may also arrive here, which is why ShowOffsets raises filling_.
        offset->OnChange = [this, k](QObject*) { RealEdit_OffsetChange(k); };
        IntegerEdit_Line[static_cast<size_t>(k)] = line;
        RealEdit_Offset[static_cast<size_t>(k)] = offset;
    }
    Button_Close = Place(new TButton(QStringLiteral("Close"), this), QStringLiteral("Button_Close"), { 106, 150, 80, 25 });
    Button_Close->OnClick = [this](QObject* s) { Button_CloseClick(s); };
}

void TFormLineOffset::RebuildOffsets()
{
    TLineOffsetGroup rebuilt;
    // Only the slots that count for the current measure type are visited, so a line number left in
    // a slot the type does not use gets no offset.
    for (const int slot : TMProcedureData::OffsetSlots(MeasureType)) {
        const int32_t line = LineNo[static_cast<size_t>(slot)];
        const auto taken = rebuilt.OffsetLine.begin();
        // A line used by several slots shares one offset. The search stops at OffsetNum because
        // entries beyond it are not in use and could match by accident.
        if (std::find(taken, taken + rebuilt.OffsetNum, line) != taken + rebuilt.OffsetNum)
            continue;
        const auto k = static_cast<size_t>(rebuilt.OffsetNum++);
        rebuilt.OffsetLine[k] = line;
        const auto old = Offsets.OffsetLine.begin();
        // Looks in the previous list, which must stay untouched until the loop ends. That is why
        // the result is built in a separate group and assigned last.
        const auto found = std::find(old, old + Offsets.OffsetNum, line);
        if (found != old + Offsets.OffsetNum) {
            const auto j = static_cast<size_t>(found - old);
            rebuilt.OffsetSt[k] = Offsets.OffsetSt[j];
            rebuilt.OffsetEd[k] = Offsets.OffsetEd[j];
        }
    }
    Offsets = rebuilt;
}

void TFormLineOffset::ShowOffsets()
{
    // Blocks RealEdit_OffsetChange while the rows are filled. Without it, showing a start offset
    // would write that value over the end offset as well.
    filling_ = true;
    for (int k = 0; k < kRows; ++k) {
        const auto row = static_cast<size_t>(k);
        const bool shown = k < Offsets.OffsetNum;
        IntegerEdit_Line[row]->setVisible(shown);
        RealEdit_Offset[row]->setVisible(shown);
        if (shown) {
            IntegerEdit_Line[row]->setValue(Offsets.OffsetLine[row] + 1);
            // Only the start offset is shown. An end offset that differs is kept through
            // RebuildOffsets until the user edits this row.
            RealEdit_Offset[row]->setValue(Offsets.OffsetSt[row]);
        }
    }
    filling_ = false;
}

// Finds the entry by the line number displayed in the row and gives both ends of the line the same
// offset, so an edit here always yields a parallel shift. The change stays in Offsets until the
// procedure dialog's Apply() stores it.
void TFormLineOffset::RealEdit_OffsetChange(int row)
{
    if (filling_)
        return;
    const auto r = static_cast<size_t>(row);
    const int32_t line = IntegerEdit_Line[r]->Value() - 1;
    for (int k = 0; k < Offsets.OffsetNum; ++k)
        if (Offsets.OffsetLine[static_cast<size_t>(k)] == line) {
            Offsets.OffsetSt[static_cast<size_t>(k)] = RealEdit_Offset[r]->Value();
            Offsets.OffsetEd[static_cast<size_t>(k)] = RealEdit_Offset[r]->Value();
            return;
        }
}

void TFormLineOffset::Button_CloseClick(QObject*)
{
    hide();
}

// ---------------------------------------------------------------- Procedure Properties

TKYRPropertyDlg_MeasureRule::TKYRPropertyDlg_MeasureRule(QWidget* parent)
    : TForm(parent)
{
    using namespace measureruledlg;
    setObjectName(QStringLiteral("KYRPropertyDlg_MeasureRule"));
    setWindowTitle(QStringLiteral("Procedure Properties"));
    setNoBorderIcons();
    setStayOnTop(true);
    setFixedSize(465, 297);

    LabelAt(this, QStringLiteral("Procedure #"), { 12, 14, 80, 16 });
    SpinEdit_ProcedureID = Place(new TSpinEdit(this), QStringLiteral("SpinEdit_ProcedureID"), { 100, 10, 60, 22 });
    SpinEdit_ProcedureID->setMinValue(1);
    Panel_ProcPInfo = Place(new TPanel(this), QStringLiteral("Panel_ProcPInfo"), { 4, 40, 457, 214 });
    QWidget* p = Panel_ProcPInfo;
    LabelAt(p, QStringLiteral("Name "), { 8, 12, 60, 16 });
    Edit_Name = Place(new TEdit(p), QStringLiteral("Edit_Name"), { 80, 8, 250, 21 });
    Edit_Name->setToolTip(QStringLiteral("Enter Measure Procedure Name"));
    LabelAt(p, QStringLiteral("Type "), { 8, 42, 60, 16 });
    ComboBox_Type = Place(new TComboBox(p), QStringLiteral("ComboBox_Type"), { 80, 38, 250, 22 });
    ComboBox_Type->setStyle(TComboBoxStyle::csDropDownList);
    ComboBox_Type->setToolTip(QStringLiteral("Select Measure Type"));
    // On the panel it stands over, at the same place in the window.
    Button_Offset = Place(new TButton(QStringLiteral("Offset"), p), QStringLiteral("Button_Offset"), { 346, 36, 80, 25 });

    // Slots 0 to 3 form the upper row and 4 to 7 the lower one. Each operand owns two neighbouring
    // slots, so operand n starts at slot 2n.
    static const char* const kSlotNames[TMProcedureData::kSlots] = { "A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4" };
    for (int row = 0; row < 2; ++row) {
        const int y = 76 + row * 32;
        // operand caption, line, "X", line, "---", operand caption, line, "X", line
        for (int half = 0; half < 2; ++half) {
            const int x = 8 + half * 166;
            // For the right half of the lower row, row 1 and half 1 give slot 6 and operand 3: the
            // edits named for B3 and B4, starting at x = 174.
            const int slot = row * 4 + half * 2;
            const int operand = row * 2 + half;
            Label_Operand[static_cast<size_t>(operand)]
                = Place(LabelAt(p, QStringLiteral("Line #"), { x, y + 4, 40, 16 }), QStringLiteral("Label_%1").arg(QLatin1String(kSlotNames[slot])), { x, y + 4, 40, 16 });
            SpinEdit_Line[static_cast<size_t>(slot)]
                = Place(new TSpinEdit(p), QStringLiteral("SpinEdit_%1").arg(QLatin1String(kSlotNames[slot])), { x + 42, y, 46, 22 });
            Label_Cross[static_cast<size_t>(operand)]
                = Place(LabelAt(p, QStringLiteral("X"), { x + 92, y + 4, 10, 16 }), QStringLiteral("Label_X%1").arg(operand), { x + 92, y + 4, 10, 16 });
            SpinEdit_Line[static_cast<size_t>(slot + 1)]
                = Place(new TSpinEdit(p), QStringLiteral("SpinEdit_%1").arg(QLatin1String(kSlotNames[slot + 1])), { x + 104, y, 46, 22 });
        }
        Label_Dash[static_cast<size_t>(row)]
            = Place(LabelAt(p, QStringLiteral("---"), { 159, y + 4, 15, 16 }), QStringLiteral("Label_Dash%1").arg(row), { 159, y + 4, 15, 16 });
    }
    for (TSpinEdit* s : SpinEdit_Line)
        s->setMinValue(1);
    RadioGroup_Component = Place(new TRadioGroup(p), QStringLiteral("RadioGroup_Component"), { 8, 144, 200, 40 });
    RadioGroup_Component->setCaption(QStringLiteral("Component"));
    RadioGroup_Component->setColumns(3);
    // The order matters: the item index is stored directly as the procedure's Component, so D is
    // 0, X is 1 and Y is 2.
    RadioGroup_Component->setItems({ QStringLiteral("D"), QStringLiteral("X"), QStringLiteral("Y") });
    LabelAt(p, QStringLiteral("Calibration File"), { 8, 192, 100, 16 });
    Edit_CalibFile = Place(new TEdit(p), QStringLiteral("Edit_CalibFile"), { 110, 188, 220, 21 });

    Button_OK = Place(new TButton(QStringLiteral("OK"), this), QStringLiteral("Button_OK"), { 286, 264, 80, 25 });
    Button_Apply = Place(new TButton(QStringLiteral("Apply"), this), QStringLiteral("Button_Apply"), { 376, 264, 80, 25 });
    Button_Cancel = Place(new TButton(QStringLiteral("Cancel"), this), QStringLiteral("Button_Cancel"), { 196, 264, 80, 25 });
    Button_Cancel->hide();

    SpinEdit_ProcedureID->OnChange = [this](QObject* s) { SpinEdit_ProcedureIDChange(s); };
    ComboBox_Type->OnChange = [this](QObject* s) { ComboBox_TypeChange(s); };
    // The slot is captured by value, letting one handler serve all the line edits and still know
    // which one changed.
    for (int slot = 0; slot < TMProcedureData::kSlots; ++slot)
        SpinEdit_Line[static_cast<size_t>(slot)]->OnChange = [this, slot](QObject*) { SpinEdit_LineChange(slot); };
    Button_Offset->OnClick = [this](QObject* s) { Button_OffsetClick(s); };
    Button_Apply->OnClick = [this](QObject* s) { Button_ApplyClick(s); };
    Button_OK->OnClick = [this](QObject* s) { Button_OKClick(s); };
    Button_Cancel->OnClick = [this](QObject*) { Close(); };
    measuredialogparts::WatchEnterKey(this);
}

bool TKYRPropertyDlg_MeasureRule::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the handling of an Enter key that has already moved the focus.
    // Everything else goes on to the base class.
    if (measuredialogparts::EnterMovesFocus(this, event))
        return true;
    return TForm::eventFilter(watched, event);
}

void TKYRPropertyDlg_MeasureRule::FormCreate(QObject*)
{
    // The other methods use the combo's item index as the measure type itself, so captions are
    // added in enumerator order and the list must not be sorted or filtered.
    QStringList types;
    for (uint8_t t = mkMidToMid; t <= mkOffset; ++t)
        types << TMProcedureData::TypeCaption(t);
    ComboBox_Type->setItems(types);
    ComboBox_Type->setItemIndex(0);
    for (QWidget* w : std::initializer_list<QWidget*> { Edit_Name, Edit_CalibFile }) {
        QFont f = w->font();
        SetLocaleFont(f);
        w->setFont(f);
    }
}

// Prepares the dialog for each showing: locks or unlocks the fields according to the recipe mode,
// then loads the current procedure. The procedure selector sits outside the locked panel, so
// browsing does not depend on edit mode.
void TKYRPropertyDlg_MeasureRule::FormShow(QObject*)
{
    const TMeasureArea* area = measureruledlg::ViewArea();
    const bool editing = measureruledlg::EditingRecipe();
    Panel_ProcPInfo->setEnabled(editing);
    TFormLineOffset& offsets = measureruledlg::OffsetWindow();
    for (QWidget* w : offsets.findChildren<QWidget*>())
        if (w != offsets.Button_Close)
            w->setEnabled(editing);
    if (!area)
        return;
    const int count = area->ProcedureCtrl->Count();
    // Changing the range or value of the selector can raise its change event. Unguarded, that
    // could run Apply() with the fields still holding what was shown before.
    filling_ = true;
    SpinEdit_ProcedureID->setMaxValue(count);
    SpinEdit_ProcedureID->setValue(area->ProcedureCtrl->ItemIndex + 1);
    filling_ = false;
    if (count < 2)
        SpinEdit_ProcedureID->setEnabled(false);
    if (editing)
        Edit_Name->setFocus();
    ShowProcedure();
}

// The offset window belongs to this dialog's procedure, so it goes away with it. The pointer is
// tested directly to avoid creating the window just to hide it.
void TKYRPropertyDlg_MeasureRule::FormHide(QObject*)
{
    if (FormLineOffset)
        FormLineOffset->hide();
}

// Tells which line slots a measure type needs. A point is the crossing of two lines and takes both
// slots of its operand, while a line takes only the first. Point to line therefore shows slots 0,
// 1 and 2, and the default case, line against line, shows 0 and 2.
std::array<bool, TMProcedureData::kSlots> TKYRPropertyDlg_MeasureRule::VisibleSlots(uint8_t type)
{
    switch (type) {
    case mkPointToPoint:
        return { true, true, true, true, false, false, false, false };
    case mkPointToLine:
        return { true, true, true, false, false, false, false, false };
    case mkOffset:
        return { true, true, true, true, true, true, true, true };
    default:
        return { true, false, true, false, false, false, false, false };
    }
}

void TKYRPropertyDlg_MeasureRule::ShowLayout(uint8_t type)
{
    const auto visible = VisibleSlots(type);
    for (int slot = 0; slot < TMProcedureData::kSlots; ++slot)
        SpinEdit_Line[static_cast<size_t>(slot)]->setVisible(visible[static_cast<size_t>(slot)]);
    for (int operand = 0; operand < 4; ++operand) {
        const int first = operand * 2;
        const bool shown = visible[static_cast<size_t>(first)];
        // An operand whose second slot is visible is a point. For mkPointToLine, operand 0 is
        // captioned "Point" with its cross, operand 1 "Line #" without one, and operands 2 and 3
        // are hidden.
        const bool point = visible[static_cast<size_t>(first + 1)];
        Label_Operand[static_cast<size_t>(operand)]->setVisible(shown);
        Label_Operand[static_cast<size_t>(operand)]->setCaption(point ? QStringLiteral("Point") : QStringLiteral("Line #"));
        Label_Cross[static_cast<size_t>(operand)]->setVisible(point);
    }
    Label_Dash[0]->setVisible(true);
    Label_Dash[1]->setVisible(type == mkOffset);
}

void TKYRPropertyDlg_MeasureRule::ShowProcedure()
{
    const TMeasureArea* area = measureruledlg::ViewArea();
    const TMProcedureData* procedure = area ? area->ProcedureCtrl->GetItem(area->ProcedureCtrl->ItemIndex) : nullptr;
    if (!procedure)
        return;
    // The setters below can fire the change handlers. Those would rebuild the offsets from
    // half-filled controls and move the main form's line selector, so they are held off until all
    // fields agree.
    filling_ = true;
    Edit_Name->setText(procedure->ProcedureName);
    ComboBox_Type->setItemIndex(procedure->MeasureType);
    ShowLayout(procedure->MeasureType);
    const int lines = area->LineCtrl->Count();
    for (int slot = 0; slot < TMProcedureData::kSlots; ++slot) {
        TSpinEdit* s = SpinEdit_Line[static_cast<size_t>(slot)];
        // The upper limit is raised or lowered before the value is set, so the new value is judged
        // against the current number of lines and not the former one.
        s->setMaxValue(lines);
        s->setValue(procedure->Lines[static_cast<size_t>(slot)] + 1);
    }
    // The group has three buttons, so a stored component above 2 is shown as the last one.
    RadioGroup_Component->setItemIndex(std::min<int>(procedure->Component, 2));
    Edit_CalibFile->setText(procedure->CalibrationFile);
    filling_ = false;
    // The procedure's own offsets must be loaded before SyncLineOffset. The rebuild takes old
    // values from this group, and would otherwise carry over those of the procedure shown before.
    measureruledlg::OffsetWindow().Offsets = TLineOffsetGroup::Of(*procedure);
    SyncLineOffset();
}

void TKYRPropertyDlg_MeasureRule::SyncLineOffset()
{
    TFormLineOffset& offsets = measureruledlg::OffsetWindow();
    // An item index of -1, meaning no selection, would become 255 in a uint8_t. The floor of 0
    // turns it into the first type instead.
    offsets.MeasureType = static_cast<uint8_t>(std::max(0, ComboBox_Type->ItemIndex()));
    for (int slot = 0; slot < TMProcedureData::kSlots; ++slot)
        offsets.LineNo[static_cast<size_t>(slot)] = SpinEdit_Line[static_cast<size_t>(slot)]->Value() - 1;
    offsets.RebuildOffsets();
    offsets.ShowOffsets();
}

// Writes all fields, including the offsets last synchronised with the offset window, into the
// procedure selected by ItemIndex. It does nothing when there is no such procedure. Callers that
// change the selection must call it first.
void TKYRPropertyDlg_MeasureRule::Apply()
{
    TMeasureArea* area = measureruledlg::ViewArea();
    TMProcedureData* procedure = area ? area->ProcedureCtrl->GetItem(area->ProcedureCtrl->ItemIndex) : nullptr;
    if (!procedure)
        return;
    procedure->ProcedureName = Edit_Name->Text();
    procedure->SetMeasureType(static_cast<uint8_t>(std::max(0, ComboBox_Type->ItemIndex())));
    std::array<int32_t, TMProcedureData::kSlots> lines {};
    // Hidden slots are stored as well, so their line numbers survive a change of type and reappear
    // if the type is changed back.
    for (int slot = 0; slot < TMProcedureData::kSlots; ++slot)
        lines[static_cast<size_t>(slot)] = SpinEdit_Line[static_cast<size_t>(slot)]->Value() - 1;
    procedure->SetLines(lines);
    procedure->Component = static_cast<uint8_t>(std::max(0, RadioGroup_Component->ItemIndex()));
    procedure->CalibrationFile = Edit_CalibFile->Text();
    measureruledlg::OffsetWindow().Offsets.StoreInto(*procedure);
    // MeasureForm needs no test here, because ViewArea() gives an area only when the form exists.
    MeasureForm->RefreshProcedureGrid();
}

void TKYRPropertyDlg_MeasureRule::SpinEdit_ProcedureIDChange(QObject*)
{
    TMeasureArea* area = measureruledlg::ViewArea();
    if (filling_ || !area)
        return;
    const int value = SpinEdit_ProcedureID->Value();
    // Besides values out of range, this ignores the number already selected, so nothing is applied
    // or reloaded without a real change of procedure.
    if (value < 1 || value > area->ProcedureCtrl->Count() || value - 1 == area->ProcedureCtrl->ItemIndex)
        return;
    // Must run before ItemIndex moves. Apply() writes to the selected procedure, so in the reverse
    // order the fields of the old one would overwrite the new one.
    Apply();
    area->ProcedureCtrl->ItemIndex = value - 1;
    MeasureForm->RefreshProcedureGrid();
    ShowProcedure();
}

void TKYRPropertyDlg_MeasureRule::ComboBox_TypeChange(QObject*)
{
    if (filling_)
        return;
    // The layout follows the new type at once, but the procedure keeps its old type until Apply().
    ShowLayout(static_cast<uint8_t>(std::max(0, ComboBox_Type->ItemIndex())));
    SyncLineOffset();
}

void TKYRPropertyDlg_MeasureRule::SpinEdit_LineChange(int slot)
{
    const TMeasureArea* area = measureruledlg::ViewArea();
    if (filling_ || !area)
        return;
    const int value = SpinEdit_Line[static_cast<size_t>(slot)]->Value();
    if (value < 1 || value > area->LineCtrl->Count())
        return;
    // Makes the main form's line selector follow the slot being edited. Both count from 1, so the
    // value is passed on unchanged.
    MeasureForm->SpinEdit_LineID->setValue(value);
    SyncLineOffset();
}

void TKYRPropertyDlg_MeasureRule::Button_OffsetClick(QObject*)
{
    SyncLineOffset();
    TFormLineOffset& offsets = measureruledlg::OffsetWindow();
    // Places the window inside the dialog's upper right corner, 30 pixels in from the right and
    // the top. With the dialog's right edge at 800 and a width of 201, its left edge lands at 569.
    offsets.move(frameGeometry().right() - 30 - offsets.width(), frameGeometry().top() + 30);
    offsets.show();
}

void TKYRPropertyDlg_MeasureRule::Button_ApplyClick(QObject*)
{
    Apply();
}

void TKYRPropertyDlg_MeasureRule::Button_OKClick(QObject*)
{
    Apply();
    Close();
}
