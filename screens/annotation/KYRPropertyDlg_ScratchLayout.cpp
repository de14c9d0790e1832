// The memo tools window's components and where they stand.

#include <QRadioButton>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"

namespace
{

// Builds the memo tools window: its fixed frame, six tool buttons across the top, and a page
// control with one tab each for lines, ellipses, text and status. The helpers create, name and
// place a widget in one expression, and the constructor runs CreateComponents once to fill the
// component pointers, which have no value before that. Start values are set first and handlers
// attached last, so the setup itself does not call into the editing code. The handlers only
// forward to the dialog's methods, and some controls on the line and ellipse tabs share one.
template <class T> T* Named(T* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Places a button of the top row by its index. The step of 57 is the width of 54 plus a gap of 3,
// so index 5 starts at 4 + 5 * 57 = 289 and ends at 343, inside the window's 348. A wider button
// or a seventh one needs a wider window too.
TKyrBtn* ToolButton(QWidget* parent, const char* name, const QString& caption, const QString& hint, int index)
{
    auto* b = Named(new TKyrBtn(parent), name, 4 + index * 57, 4, 54, 30);
    b->setCaption(caption);
    // An empty hint leaves the button without a tool tip, as for Edit.
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// Buttons on the tab sheets share one size; left and top count from the sheet, not from the
// window.
TKyrBtn* PlainButton(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* b = Named(new TKyrBtn(parent), name, left, top, 64, 28);
    b->setCaption(caption);
    return b;
}

} // namespace

// Starts as nullptr, and the constructor does not set it: whoever creates the dialog has to store
// it here.
TKYRPropertyDlg_Scratch* KYRPropertyDlg_Scratch = nullptr;

TKYRPropertyDlg_Scratch::TKYRPropertyDlg_Scratch(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_Scratch"));
    setWindowTitle(QStringLiteral("Memo  Tools"));
    // With CustomizeWindowHint Qt drops its default title bar set, so just the title and the close
    // button named here appear. The flags are set before the window is first shown, because
    // changing them on a visible widget hides it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowStaysOnTopHint);
    // The page control ends at 4 + 340 = 344 and 38 + 123 = 161, which leaves a margin of 4 on the
    // right and at the bottom. Change these sizes together.
    setFixedSize(348, 165);
    ColorDialog_Scratch.Name = QStringLiteral("ColorDialog_Scratch");
    FontDialog_Scratch.Name = QStringLiteral("FontDialog_Scratch");
    CreateComponents();
}

TKYRPropertyDlg_Scratch::~TKYRPropertyDlg_Scratch()
{
    // Clears the global only when it points to this dialog, so destroying a second instance leaves
    // the registered one reachable.
    if (KYRPropertyDlg_Scratch == this)
        KYRPropertyDlg_Scratch = nullptr;
}

void TKYRPropertyDlg_Scratch::CreateComponents()
{
    KyrBtn_Edit = ToolButton(this, "KyrBtn_Edit", QStringLiteral("Edit"), QString(), 0);
    KyrBtn_LineAdd = ToolButton(this, "KyrBtn_LineAdd", QStringLiteral("Line"), QStringLiteral("Draw Line"), 1);
    KyrBtn_EllipseAdd
        = ToolButton(this, "KyrBtn_EllipseAdd", QStringLiteral("Ellipse"), QStringLiteral("Draw Ellipse"), 2);
    KyrBtn_StringAdd = ToolButton(this, "KyrBtn_StringAdd", QStringLiteral("Text"), QStringLiteral("Create Text"), 3);
    // A shared group index makes these four latch against each other. Delete and All stay out of
    // the group, since they act once and are no mode.
    for (TKyrBtn* b : { KyrBtn_Edit, KyrBtn_LineAdd, KyrBtn_EllipseAdd, KyrBtn_StringAdd })
        b->setGroupIndex(1);
    KyrBtn_Edit->setDown(true);
    KyrBtn_Delete
        = ToolButton(this, "KyrBtn_Delete", QStringLiteral("Delete"), QStringLiteral("Delete Select Object"), 4);
    KyrBtn_DeleteAll
        = ToolButton(this, "KyrBtn_DeleteAll", QStringLiteral("All"), QStringLiteral("Delete All Objects"), 5);

    PageControl_ScratchCtrl = Named(new TPageControl(this), "PageControl_ScratchCtrl", 4, 38, 340, 123);

    TabSheet_Line = new TTabSheet(PageControl_ScratchCtrl, QStringLiteral("Line"));
    TabSheet_Line->setObjectName(QStringLiteral("TabSheet_Line"));
    CbBox_LineSelect = Named(new TComboBox(TabSheet_Line), "CbBox_LineSelect", 8, 8, 110, 22);
    // A drop-down list lets the user pick an entry but not type one.
    CbBox_LineSelect->setStyle(TComboBoxStyle::csDropDownList);
    Label_ArrowPosition
        = Named(new TLabel(QStringLiteral("Arrow Position"), TabSheet_Line), "Label_ArrowPosition", 8, 38, 100, 16);
    CkBox_ArrowStart = Named(new TCheckBox(QStringLiteral("Start"), TabSheet_Line), "CkBox_ArrowStart", 8, 56, 54, 20);
    CkBox_ArrowEnd = Named(new TCheckBox(QStringLiteral("End"), TabSheet_Line), "CkBox_ArrowEnd", 64, 56, 54, 20);
    // The radio buttons are children of this box: Qt makes radio buttons with the same parent
    // exclusive, and their positions count from the box's corner.
    GpBox_LineLockType
        = Named(new TGroupBox(QStringLiteral("Line Lock Type"), TabSheet_Line), "GpBox_LineLockType", 126, 2, 118, 86);
    RdButton_LockFree
        = Named(new QRadioButton(QStringLiteral("Free"), GpBox_LineLockType), "RdButton_LockFree", 8, 18, 100, 20);
    RdButton_LockHorizon = Named(
        new QRadioButton(QStringLiteral("Horizontal"), GpBox_LineLockType), "RdButton_LockHorizon", 8, 40, 100, 20);
    RdButton_LockVertical = Named(
        new QRadioButton(QStringLiteral("Vertical"), GpBox_LineLockType), "RdButton_LockVertical", 8, 62, 100, 20);
    RdButton_LockFree->setChecked(true);
    KyrBtn_ColorSet = PlainButton(TabSheet_Line, "KyrBtn_ColorSet", QStringLiteral("Color"), 254, 8);

    TabSheet_Ellipse = new TTabSheet(PageControl_ScratchCtrl, QStringLiteral("Ellipse"));
    TabSheet_Ellipse->setObjectName(QStringLiteral("TabSheet_Ellipse"));
    CbBox_LineSelectEllipse = Named(new TComboBox(TabSheet_Ellipse), "CbBox_LineSelectEllipse", 8, 8, 110, 22);
    CbBox_LineSelectEllipse->setStyle(TComboBoxStyle::csDropDownList);
    KyrBtn_ColorSetEllipse = PlainButton(TabSheet_Ellipse, "KyrBtn_ColorSetEllipse", QStringLiteral("Color"), 254, 8);

    TabSheet_String = new TTabSheet(PageControl_ScratchCtrl, QStringLiteral("Text"));
    TabSheet_String->setObjectName(QStringLiteral("TabSheet_String"));
    Edit_StringInput = Named(new TEdit(TabSheet_String), "Edit_StringInput", 8, 8, 236, 22);
    KyrBtn_FontSet = PlainButton(TabSheet_String, "KyrBtn_FontSet", QStringLiteral("Font"), 254, 8);

    TabSheet_Status = new TTabSheet(PageControl_ScratchCtrl, QStringLiteral("Status"));
    TabSheet_Status->setObjectName(QStringLiteral("TabSheet_Status"));
    SpinEdit_LineID = Named(new TSpinEdit(TabSheet_Status), "SpinEdit_LineID", 8, 8, 56, 22);
    // Numbers shown to the user start at 1, whereas indices in the collection start at 0.
    SpinEdit_LineID->setMinValue(1);
    SpinEdit_LineID->setMaxValue(64);
    SpinEdit_LineID->setValue(1);
    NumEdit_XPos = Named(new TNumEdit(TabSheet_Status), "NumEdit_XPos", 72, 8, 80, 22);
    NumEdit_YPos = Named(new TNumEdit(TabSheet_Status), "NumEdit_YPos", 156, 8, 80, 22);
    NumEdit_XEnd = Named(new TNumEdit(TabSheet_Status), "NumEdit_XEnd", 72, 36, 80, 22);
    NumEdit_YEnd = Named(new TNumEdit(TabSheet_Status), "NumEdit_YEnd", 156, 36, 80, 22);
    // Eight characters wide with three decimals in printf terms, so 12.5 reads as 12.500.
    for (TNumEdit* e : { NumEdit_XPos, NumEdit_YPos, NumEdit_XEnd, NumEdit_YEnd })
        e->setNumFormat(QStringLiteral("%8.3f"));
    // Just the two end edits get limits here, -1000 to 1000; the check is switched on after both
    // limits are in place.
    for (TNumEdit* e : { NumEdit_XEnd, NumEdit_YEnd }) {
        e->setMinValue(-1000);
        e->setMaxValue(1000);
        e->setRangeCheck(true);
    }
    KyrBtn_SaveStream = PlainButton(TabSheet_Status, "KyrBtn_SaveStream", QStringLiteral("Save"), 254, 8);
    KyrBtn_LoadStream = PlainButton(TabSheet_Status, "KyrBtn_LoadStream", QStringLiteral("Load"), 254, 40);

    KyrBtn_Edit->OnClick = [this](QObject* s) { KyrBtn_EditClick(s); };
    KyrBtn_LineAdd->OnClick = [this](QObject* s) { KyrBtn_LineAddClick(s); };
    KyrBtn_EllipseAdd->OnClick = [this](QObject* s) { KyrBtn_EllipseAddClick(s); };
    KyrBtn_StringAdd->OnClick = [this](QObject* s) { KyrBtn_StringAddClick(s); };
    KyrBtn_Delete->OnClick = [this](QObject* s) { KyrBtn_DeleteClick(s); };
    KyrBtn_DeleteAll->OnClick = [this](QObject* s) { KyrBtn_DeleteAllClick(s); };
    KyrBtn_ColorSet->OnClick = [this](QObject* s) { KyrBtn_ColorSetClick(s); };
    // Shares the line tab's colour handler, so a change to KyrBtn_ColorSetClick affects both tabs.
    // The same holds for the two line type boxes and CbBox_LineSelectChange.
    KyrBtn_ColorSetEllipse->OnClick = [this](QObject* s) { KyrBtn_ColorSetClick(s); };
    KyrBtn_FontSet->OnClick = [this](QObject* s) { KyrBtn_FontSetClick(s); };
    KyrBtn_SaveStream->OnClick = [this](QObject* s) { KyrBtn_SaveStreamClick(s); };
    KyrBtn_LoadStream->OnClick = [this](QObject* s) { KyrBtn_LoadStreamClick(s); };
    CbBox_LineSelect->OnChange = [this](QObject* s) { CbBox_LineSelectChange(s); };
    CbBox_LineSelectEllipse->OnChange = [this](QObject* s) { CbBox_LineSelectChange(s); };
    CkBox_ArrowStart->OnClick = [this](QObject* s) { CkBox_ArrowClick(s); };
    CkBox_ArrowEnd->OnClick = [this](QObject* s) { CkBox_ArrowClick(s); };
    // The clicked signal comes from a user's click and not from setChecked, so showing an item's
    // lock in these buttons does not write it back. The signal carries no sender, hence the
    // captured r.
    for (QRadioButton* r : { RdButton_LockFree, RdButton_LockHorizon, RdButton_LockVertical })
        connect(r, &QRadioButton::clicked, this, [this, r] { RdButton_LockClick(r); });
    SpinEdit_LineID->OnChange = [this](QObject* s) { SpinEdit_LineIDChange(s); };
    PageControl_ScratchCtrl->OnChange = [this](QObject* s) { PageControl_ScratchCtrlChange(s); };
    // Events of the text edit pass through this dialog's eventFilter first, which can consume a
    // key before the edit sees it.
    Edit_StringInput->installEventFilter(this);
}
