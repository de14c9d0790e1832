/*
 * Adds, edits and deletes the lines, ellipses and texts of a scratch pad, which MemoPad fetches
 * anew for each action. The add button that is down decides what PadMouseDown creates; PadMouseUp
 * then switches to editing, and FormShow fills the controls from the selected item. Changes made
 * in the controls reach the item through EditedItem, which yields nothing while FormShow is
 * filling them. Pad items count from 0 but the number field from 1, so conversions by one appear
 * throughout.
 */
#include "screens/annotation/KYRPropertyDlg_Scratch.h"

#include <exception>

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QRadioButton>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/annotation/KYRScratchPad.h"

Q_LOGGING_CATEGORY(lcMemoTools, "kyr.screens.memotools")

namespace
{

// The position in this list is the style number stored in an item, so entries must keep their
// order: choosing "Dot Line" stores 2, and FormShow uses 2 as the index again.
const QStringList kLineTypes = { QStringLiteral("Bold Line"), QStringLiteral("Fine Line"), QStringLiteral("Dot Line"),
    QStringLiteral("Dash Line") };

bool IsFunctionKey(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F24;
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A box without a selection, index -1, counts as style 0, the first entry.
uint8_t LineStyleOf(const TComboBox* box)
{
    return static_cast<uint8_t>(std::max(0, box->ItemIndex()));
}

} // namespace

void TKYRPropertyDlg_Scratch::FormCreate(QObject*)
{
    FClosed = true;
    move(920, 220);
    QFont editFont = Edit_StringInput->font();
    SetLocaleFont(editFont);
    Edit_StringInput->setFont(editFont);
    TabSheet_Status->setTabVisible(GetDebugMode() > 1);
    CbBox_LineSelect->setItems(kLineTypes);
    CbBox_LineSelect->setItemIndex(0);
    CbBox_LineSelectEllipse->setItems(CbBox_LineSelect->Items());
    CbBox_LineSelectEllipse->setItemIndex(0);
    FCurrentColor = clBlue;
    // Taken after the locale font has been set, so the default for new texts matches what the
    // input field shows.
    FDefaultFont = TFont::FromQFont(Edit_StringInput->font(), FCurrentColor);
    FontDialog_Scratch.Font = FDefaultFont;
    MemoStreamBuffer.clear();
}

TScratchPad* TKYRPropertyDlg_Scratch::MemoPad() const
{
    return MemoPadSource ? MemoPadSource() : nullptr;
}

// Returns the item that a control change applies to, or null while the controls are being filled,
// without a pad, outside edit mode or with nothing selected. The pad is handed back as well so
// that the caller can repaint it. The item is found by the number field, which FormShow sets to
// the selection plus one.
TScratchData* TKYRPropertyDlg_Scratch::EditedItem(TScratchPad*& pad) const
{
    pad = MemoPad();
    if (refreshing_ || !pad || !KyrBtn_Edit->Down() || pad->SelectedIndex < 0)
        return nullptr;
    return pad->Items->Item(SpinEdit_LineID->Value() - 1);
}

// Null hides all three item tabs, which is how the dialog shows that nothing is selected.
void TKYRPropertyDlg_Scratch::ShowOnlyTab(TTabSheet* sheet)
{
    for (TTabSheet* s : { TabSheet_Line, TabSheet_Ellipse, TabSheet_String })
        s->setTabVisible(s == sheet);
    if (sheet)
        PageControl_ScratchCtrl->setActivePage(sheet);
}

uint8_t TKYRPropertyDlg_Scratch::CheckedLock() const
{
    if (RdButton_LockHorizon->isChecked())
        return kLockHorizontal;
    if (RdButton_LockVertical->isChecked())
        return kLockVertical;
    return kLockFree;
}

uint8_t TKYRPropertyDlg_Scratch::CheckedArrows() const
{
    return (CkBox_ArrowStart->Checked() ? kArrowStart : 0) | (CkBox_ArrowEnd->Checked() ? kArrowEnd : 0);
}

void TKYRPropertyDlg_Scratch::FormShow(QObject*)
{
    TabSheet_Status->setTabVisible(GetDebugMode() > 1);
    TScratchPad* pad = MemoPad();
    if (!pad)
        return;
    // Setting the controls below can fire their change handlers. The flag makes those return
    // early, so half-filled controls are not written back to the item and FormShow is not entered
    // again.
    refreshing_ = true;
    const int count = pad->Items->Count();
    // The maximum is set before the value so that the new number fits the range. With 3 items and
    // index 1 selected, the field runs up to 3 and shows 2; without a selection it is given 0.
    SpinEdit_LineID->setMaxValue(count);
    SpinEdit_LineID->setValue(pad->SelectedIndex + 1);
    SpinEdit_LineID->setEnabled(SpinEdit_LineID->MaxValue() != SpinEdit_LineID->MinValue());

    const TScratchData* item = pad->SelectedIndex < 0 ? nullptr : pad->Items->Item(SpinEdit_LineID->Value() - 1);
    if (!item) {
        ShowOnlyTab(nullptr);
    } else {
        switch (item->ScratchType()) {
        case kScratchEllipse:
            ShowOnlyTab(TabSheet_Ellipse);
            break;
        case kScratchText:
            ShowOnlyTab(TabSheet_String);
            Edit_StringInput->setFocus();
            break;
        default:
            ShowOnlyTab(TabSheet_Line);
            break;
        }
        NumEdit_XPos->setDoubleValue(item->StartPoint().x());
        NumEdit_YPos->setDoubleValue(item->StartPoint().y());
        NumEdit_XEnd->setDoubleValue(item->EndPoint().x());
        NumEdit_YEnd->setDoubleValue(item->EndPoint().y());
        CkBox_ArrowStart->setChecked(item->ScratchArrow() & kArrowStart);
        CkBox_ArrowEnd->setChecked(item->ScratchArrow() & kArrowEnd);
        switch (item->LineLockType()) {
        case kLockHorizontal:
            RdButton_LockHorizon->setChecked(true);
            break;
        case kLockVertical:
            RdButton_LockVertical->setChecked(true);
            break;
        default:
            RdButton_LockFree->setChecked(true);
            break;
        }
        // The direction lock is offered for lines only.
        GpBox_LineLockType->setEnabled(item->ScratchType() == kScratchLine);
        // Both style boxes are set whatever the item's type, so they agree when another tab is
        // shown.
        CbBox_LineSelect->setItemIndex(item->ScratchLineStyle());
        CbBox_LineSelectEllipse->setItemIndex(item->ScratchLineStyle());
        Edit_StringInput->setText(item->Strings());
    }
    refreshing_ = false;
    FClosed = false;
}

void TKYRPropertyDlg_Scratch::FormClose(QObject*, TCloseAction&)
{
    FClosed = true;
    if (TScratchPad* pad = MemoPad()) {
        pad->DeselectAll();
        pad->update();
    }
    if (ReturnToMeasure)
        ReturnToMeasure();
}

// Creates the item for a press on the pad, using the settings now in the dialog. With no add
// button down it returns before touching the selection, so presses in edit mode pass through
// unchanged.
void TKYRPropertyDlg_Scratch::PadMouseDown(QObject*, TScratchPad* Pad)
{
    if (!Pad)
        return;
    uint8_t type = 0;
    uint8_t mode = 0;
    if (KyrBtn_LineAdd->Down()) {
        type = kScratchLine;
        mode = 1;
    } else if (KyrBtn_EllipseAdd->Down()) {
        type = kScratchEllipse;
        mode = 1;
    } else if (KyrBtn_StringAdd->Down()) {
        type = kScratchText;
        mode = 2;
    } else {
        return;
    }
    Pad->DeselectAll();
    Pad->update();
    TScratchData* item = Pad->Items->Add();
    item->SetScratchType(type);
    // The colour last accepted in the colour dialog carries over to new items.
    item->SetColor(FCurrentColor);
    if (type == kScratchLine) {
        item->SetArrows(CheckedArrows());
        item->SetLineStyle(LineStyleOf(CbBox_LineSelect));
        item->SetLineLockType(CheckedLock());
    } else if (type == kScratchEllipse) {
        item->SetLineStyle(LineStyleOf(CbBox_LineSelectEllipse));
    } else {
        item->Font = FontDialog_Scratch.Font;
        item->SetStrings(Edit_StringInput->Text());
    }
    Pad->AddMode = mode;
}

// The edit button must be down before the refresh, since EditedItem accepts changes only in that
// state; the item just drawn can then be adjusted at once.
void TKYRPropertyDlg_Scratch::PadMouseUp(QObject*, TScratchPad*)
{
    KyrBtn_Edit->setDown(true);
    FormShow(this);
}

void TKYRPropertyDlg_Scratch::CkBox_ArrowClick(QObject*)
{
    TScratchPad* pad = nullptr;
    TScratchData* item = EditedItem(pad);
    if (!item)
        return;
    // Both arrow bits are cleared before the ticked ones are set, so unticking a box removes its
    // arrow while other bits stay. With only the start box ticked, an item that had both arrows
    // keeps the start one.
    item->SetArrows((item->ScratchArrow() & ~(kArrowStart | kArrowEnd)) | CheckedArrows());
    pad->update();
}

void TKYRPropertyDlg_Scratch::CbBox_LineSelectChange(QObject* Sender)
{
    TScratchPad* pad = nullptr;
    TScratchData* item = EditedItem(pad);
    if (!item)
        return;
    // Both style boxes share this handler; any sender other than the ellipse box reads the line
    // box.
    const TComboBox* box = Sender == CbBox_LineSelectEllipse ? CbBox_LineSelectEllipse : CbBox_LineSelect;
    item->SetLineStyle(LineStyleOf(box));
    pad->update();
}

void TKYRPropertyDlg_Scratch::RdButton_LockClick(QObject*)
{
    TScratchPad* pad = nullptr;
    TScratchData* item = EditedItem(pad);
    if (!item)
        return;
    item->SetLineLockType(CheckedLock());
    pad->update();
}

// Opens the colour dialog on the item's present colour. Cancelling, or an exception from the
// dialog, leaves both the item and the colour for new items as they were.
void TKYRPropertyDlg_Scratch::KyrBtn_ColorSetClick(QObject*)
{
    TScratchPad* pad = nullptr;
    TScratchData* item = EditedItem(pad);
    if (!item)
        return;
    ColorDialog_Scratch.Color = item->ScratchColor();
    try {
        if (!ColorDialog_Scratch.Execute(this))
            return;
    } catch (const std::exception& e) {
        qCWarning(lcMemoTools) << "colour dialog:" << e.what();
        ShowMessage(QStringLiteral("Color selection dialog failed to load"));
        return;
    }
    item->SetColor(ColorDialog_Scratch.Color);
    FCurrentColor = ColorDialog_Scratch.Color;
    pad->update();
}

void TKYRPropertyDlg_Scratch::KyrBtn_FontSetClick(QObject*)
{
    TScratchPad* pad = nullptr;
    TScratchData* item = EditedItem(pad);
    if (!item)
        return;
    // The dialog's Font is also the font given to new texts, so opening it on an item replaces
    // that default with the item's font.
    FontDialog_Scratch.Font = item->Font;
    try {
        if (!FontDialog_Scratch.Execute(this))
            return;
    } catch (const std::exception& e) {
        qCWarning(lcMemoTools) << "font dialog:" << e.what();
        ShowMessage(QStringLiteral("Font selection dialog failed to load"));
        return;
    }
    item->Font = FontDialog_Scratch.Font;
    pad->update();
}

// Returns true when the key is used up here. Enter writes the text and the dialog's font into the
// selected text item, and is used up even when no such item is being edited. Function keys are
// swallowed; other keys go on to the input field.
bool TKYRPropertyDlg_Scratch::Edit_StringInputKeyDown(int key)
{
    if (IsEnter(key)) {
        TScratchPad* pad = nullptr;
        TScratchData* item = EditedItem(pad);
        if (item && item->ScratchType() == kScratchText) {
            item->Font = FontDialog_Scratch.Font;
            item->SetStrings(Edit_StringInput->Text());
            pad->update();
        }
        return true;
    }
    return IsFunctionKey(key);
}

bool TKYRPropertyDlg_Scratch::Edit_StringInputKeyUp(int key)
{
    return IsFunctionKey(key);
}

// Returning true stops Qt from delivering the event, so Enter typed in the text field does not
// reach keyPressEvent and the focus stays there.
bool TKYRPropertyDlg_Scratch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_StringInput) {
        if (event->type() == QEvent::KeyPress)
            return Edit_StringInputKeyDown(static_cast<QKeyEvent*>(event)->key());
        if (event->type() == QEvent::KeyRelease)
            return Edit_StringInputKeyUp(static_cast<QKeyEvent*>(event)->key());
    }
    return TForm::eventFilter(watched, event);
}

// Enter moves to the next control, as Tab would.
void TKYRPropertyDlg_Scratch::keyPressEvent(QKeyEvent* event)
{
    if (IsEnter(event->key())) {
        focusNextChild();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

void TKYRPropertyDlg_Scratch::PageControl_ScratchCtrlChange(QObject*)
{
    if (PageControl_ScratchCtrl->ActivePage() == TabSheet_String)
        Edit_StringInput->setFocus();
}

void TKYRPropertyDlg_Scratch::KyrBtn_LineAddClick(QObject*)
{
    // The tab is shown before any item exists, because PadMouseDown reads the style, arrows and
    // lock from it when the item is created.
    ShowOnlyTab(TabSheet_Line);
    if (TScratchPad* pad = MemoPad())
        pad->AddMode = 1;
}

void TKYRPropertyDlg_Scratch::KyrBtn_EllipseAddClick(QObject*)
{
    ShowOnlyTab(TabSheet_Ellipse);
    if (TScratchPad* pad = MemoPad())
        pad->AddMode = 1;
}

void TKYRPropertyDlg_Scratch::KyrBtn_StringAddClick(QObject*)
{
    ShowOnlyTab(TabSheet_String);
    Edit_StringInput->setFocus();
    if (TScratchPad* pad = MemoPad())
        pad->AddMode = 1;
}

void TKYRPropertyDlg_Scratch::KyrBtn_EditClick(QObject*)
{
    FormShow(this);
}

void TKYRPropertyDlg_Scratch::KyrBtn_DeleteClick(QObject*)
{
    TScratchPad* pad = MemoPad();
    if (!pad || pad->SelectedIndex < 0)
        return;
    pad->DeleteSelected();
    pad->update();
    // The refresh brings the item count and number field up to date and hides the item tabs if no
    // selection remains.
    FormShow(this);
}

void TKYRPropertyDlg_Scratch::KyrBtn_DeleteAllClick(QObject*)
{
    TScratchPad* pad = MemoPad();
    // An empty pad returns here, so the question is not asked for nothing.
    if (!pad || pad->Items->Count() == 0)
        return;
    if (MessageDlg(QStringLiteral("Delete All Memo O.K.?"), TMsgDlgType::mtConfirmation, mbOK | mbCancel) != mrOk)
        return;
    pad->ClearItems();
    pad->update();
    FormShow(this);
}

// Moves the selection to the number entered. Numbers outside 1 to the item count are ignored, as
// is the number already selected. With item 1 of 3 selected, entering 2 stores the typed position
// into index 0, then selects index 1 and refills the controls.
void TKYRPropertyDlg_Scratch::SpinEdit_LineIDChange(QObject*)
{
    TScratchPad* pad = MemoPad();
    if (refreshing_ || !pad)
        return;
    const int value = SpinEdit_LineID->Value();
    if (value < 1 || value > pad->Items->Count() || value == pad->SelectedIndex + 1)
        return;
    // This must come before DeselectAll, because the item to store into is found by the pad's
    // SelectedIndex.
    StoreEditedPosition(pad);
    pad->DeselectAll();
    pad->SelectItem(value - 1);
    FormShow(this);
}

void TKYRPropertyDlg_Scratch::StoreEditedPosition(TScratchPad* Pad)
{
    TScratchData* item = Pad ? Pad->Items->Item(Pad->SelectedIndex) : nullptr;
    if (!item)
        return;
    // Item points are whole numbers, so typed fractions are rounded: 12.6 becomes 13.
    const auto whole = [](const TNumEdit* e) { return static_cast<int>(Round(e->DoubleValue())); };
    item->SetStartPoint(QPoint(whole(NumEdit_XPos), whole(NumEdit_YPos)));
    item->SetEndPoint(QPoint(whole(NumEdit_XEnd), whole(NumEdit_YEnd)));
}

void TKYRPropertyDlg_Scratch::KyrBtn_SaveStreamClick(QObject*)
{
    // Each save replaces the buffer's earlier content; without a pad the buffer keeps what it had.
    if (TScratchPad* pad = MemoPad())
        MemoStreamBuffer = pad->Items->SaveToStream();
}

void TKYRPropertyDlg_Scratch::KyrBtn_LoadStreamClick(QObject*)
{
    TScratchPad* pad = MemoPad();
    if (!pad)
        return;
    // The present items are dropped first, so the buffer's content replaces them instead of being
    // added.
    pad->ClearItems();
    pad->Items->LoadFromStream(MemoStreamBuffer);
    pad->DeselectAll();
    pad->update();
}
