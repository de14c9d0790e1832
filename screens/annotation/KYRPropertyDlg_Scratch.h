#pragma once
// The "Memo  Tools" window of the Memo mouse action: it starts new lines,
// ellipses and texts on the annotation pad of the screen in Memo mode, shows
// the picked annotation, and changes its line type, arrows, lock, colour,
// font, text and position. It keeps no annotations of its own; the pad draws
// and moves them.

#include <functional>

#include <QByteArray>

#include "platform/vcl/CommonDialogs.h"
#include "platform/vcl/Forms.h"

class QRadioButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TNumEdit;
class TPageControl;
class TScratchData;
class TScratchPad;
class TSpinEdit;
class TTabSheet;

class TKYRPropertyDlg_Scratch : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_Scratch(QWidget* parent = nullptr);
    ~TKYRPropertyDlg_Scratch() override;

    // The tool buttons: the first four latch as one group.
    TKyrBtn* KyrBtn_Edit;
    TKyrBtn* KyrBtn_LineAdd;
    TKyrBtn* KyrBtn_EllipseAdd;
    TKyrBtn* KyrBtn_StringAdd;
    TKyrBtn* KyrBtn_Delete;
    TKyrBtn* KyrBtn_DeleteAll;

    TPageControl* PageControl_ScratchCtrl;
    TTabSheet* TabSheet_Line;
    TComboBox* CbBox_LineSelect;
    TLabel* Label_ArrowPosition;
    TCheckBox* CkBox_ArrowStart;
    TCheckBox* CkBox_ArrowEnd;
    TGroupBox* GpBox_LineLockType;
    QRadioButton* RdButton_LockFree;
    QRadioButton* RdButton_LockHorizon;
    QRadioButton* RdButton_LockVertical;
    TKyrBtn* KyrBtn_ColorSet;
    TTabSheet* TabSheet_Ellipse;
    TComboBox* CbBox_LineSelectEllipse;
    TKyrBtn* KyrBtn_ColorSetEllipse;
    TTabSheet* TabSheet_String;
    TEdit* Edit_StringInput;
    TKyrBtn* KyrBtn_FontSet;
    TTabSheet* TabSheet_Status;
    TSpinEdit* SpinEdit_LineID;
    TNumEdit* NumEdit_XPos;
    TNumEdit* NumEdit_YPos;
    TNumEdit* NumEdit_XEnd;
    TNumEdit* NumEdit_YEnd;
    TKyrBtn* KyrBtn_SaveStream;
    TKyrBtn* KyrBtn_LoadStream;

    TColorDialog ColorDialog_Scratch;
    TFontDialog FontDialog_Scratch;

    // The annotations of one screen in text form, to be loaded on another.
    QByteArray MemoStreamBuffer;

    // The pad of the screen whose window is in Memo mode (the main window's
    // first, then the side window's), nullptr when none is. The screen
    // manager installs it; without it the dialog works on no pad.
    std::function<TScratchPad*()> MemoPadSource;
    // Switches the window in Memo mode back to "Measure" when the dialog
    // closes; installed by the operator windows.
    std::function<void()> ReturnToMeasure;

    [[nodiscard]] TColor CurrentColor() const { return FCurrentColor; }
    [[nodiscard]] const TFont& DefaultFont() const { return FDefaultFont; }
    // True while the dialog is not shown.
    [[nodiscard]] bool Closed() const { return FClosed; }

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;

    // A left press and release on an image window's pad.
    void PadMouseDown(QObject* Sender, TScratchPad* Pad);
    void PadMouseUp(QObject* Sender, TScratchPad* Pad);

    void CkBox_ArrowClick(QObject* Sender);
    void CbBox_LineSelectChange(QObject* Sender);
    void RdButton_LockClick(QObject* Sender);
    void KyrBtn_ColorSetClick(QObject* Sender);
    void KyrBtn_FontSetClick(QObject* Sender);
    // Returns true when the key is consumed: Enter (which applies the text
    // to a selected text item) and the function keys.
    bool Edit_StringInputKeyDown(int key);
    bool Edit_StringInputKeyUp(int key);
    void PageControl_ScratchCtrlChange(QObject* Sender);
    void KyrBtn_LineAddClick(QObject* Sender);
    void KyrBtn_EllipseAddClick(QObject* Sender);
    void KyrBtn_StringAddClick(QObject* Sender);
    void KyrBtn_EditClick(QObject* Sender);
    void KyrBtn_DeleteClick(QObject* Sender);
    void KyrBtn_DeleteAllClick(QObject* Sender);
    void SpinEdit_LineIDChange(QObject* Sender);
    void KyrBtn_SaveStreamClick(QObject* Sender);
    void KyrBtn_LoadStreamClick(QObject* Sender);
    // Stores the four position edits into the pad's selected item.
    void StoreEditedPosition(TScratchPad* Pad);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    [[nodiscard]] TScratchPad* MemoPad() const;
    // The item the editing handlers change, with its pad: number
    // SpinEdit_LineID, while Edit is down and the pad has a selection.
    [[nodiscard]] TScratchData* EditedItem(TScratchPad*& pad) const;
    // Shows only the given tab of the three item tabs (nullptr: none).
    void ShowOnlyTab(TTabSheet* sheet);
    [[nodiscard]] uint8_t CheckedLock() const;
    [[nodiscard]] uint8_t CheckedArrows() const;

    TColor FCurrentColor = clBlue;
    TFont FDefaultFont;
    bool FClosed = true;
    // Set while the dialog shows an item, so that the controls it sets do
    // not write back into it.
    bool refreshing_ = false;
};

extern TKYRPropertyDlg_Scratch* KYRPropertyDlg_Scratch;
