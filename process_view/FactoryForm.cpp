/*
 * Builds the processing view in code and fits it to the room it is given. The constructor places
 * fixed-geometry panels with the small factory helpers, stacks the picture layers on
 * Panel_ImageArea, and then calls the create functions, which rely on those widgets. Only after
 * that does it make the program objects, run FormCreate and offer the window to others.
 * LayoutProcessViewForRoom works later on the finished window: it remembers each part's first
 * geometry as a property on the widget, and derives every scaled or restored layout from those
 * remembered values.
 */
#include "process_view/FactoryForm.h"

#include <algorithm>

#include <QAction>
#include <QFont>
#include <QList>
#include <QMenu>
#include <QVariant>

#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/CaptionLines.h"
#include "platform/vcl/Click.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/PictureScale.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryFormBuild.h"
#include "process_view/ProcessViewRoom.h"
#include "transfer/gas/GasGunData.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/manager/ScreenManager.h"

// The constructor does not set this pointer; it stays null until code elsewhere assigns it.
TFactoryForm* FactoryForm = nullptr;

namespace factoryformlayout
{

// The parent given here owns the panel, as in the other helpers, so the window's plain pointers to
// these widgets are never deleted by hand. The geometry is relative to that parent.
TPanel* panel(QWidget* parent, const char* name, QRect geometry)
{
    auto* p = new TPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(geometry);
    return p;
}

// A non-zero group ties buttons together: in this window the two view buttons share 5 and the two
// gas buttons share 3, while each other non-zero number goes to a single button. Plain push
// buttons pass 0.
TKyrBtn* button(QWidget* parent, const char* name, const QString& caption, QRect geometry, int group)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(caption);
    b->setGroupIndex(group);
    // Lets the button that is down come up again without another of its group being pressed, which
    // a group of one button needs to be switched off.
    b->setAllowAllUp(true);
    b->setGeometry(geometry);
    return b;
}

// Takes a point instead of a rectangle, because only the position is fixed here; the label's size
// is left to the control.
TLabel* label(QWidget* parent, const char* name, const QString& caption, QPoint at)
{
    auto* l = new TLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setCaption(caption);
    l->move(at);
    return l;
}

// A drift interval in seconds.
TSpinEdit* spin(QWidget* parent, const char* name, QRect geometry)
{
    auto* e = new TSpinEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The range runs from 0 to one hour, 3600 seconds.
    e->setMinValue(0);
    e->setMaxValue(3600);
    e->setGeometry(geometry);
    return e;
}

// A frame over the image, hidden until shown.
QWidget* overlay(QWidget* parent, const char* name, const char* style)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    // Keeps the frame from swallowing presses and moves meant for the layers that handle the
    // mouse.
    w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Has Qt draw the background and border of the style sheet on this otherwise plain widget.
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QLatin1String(style));
    w->hide();
    return w;
}

TTimer* timer(QObject* parent, const char* name, int ms, bool enabled)
{
    auto* t = new TTimer(parent);
    t->setObjectName(QLatin1String(name));
    // The interval is set before the timer is enabled, so a timer made running starts with its own
    // period.
    t->setInterval(ms);
    t->setEnabled(enabled);
    return t;
}

} // namespace factoryformlayout

// The order matters throughout: a parent panel comes before its children, the picture layers
// before the menus and tools that attach to them, and the program objects before FormCreate. Among
// overlapping siblings the one made later lies on top until something is raised.
TFactoryForm::TFactoryForm(QWidget* parent)
    : TForm(parent)
{
    using namespace factoryformlayout;
    setObjectName(QStringLiteral("FactoryForm"));
    setWindowTitle(QStringLiteral("Process View"));
    setFont(QFont(QStringLiteral("Arial")));
    // The parts add up to this size: 810 for the picture side plus 206 for the operation panels
    // gives 1016, and 801 + 165 + 24 rows give 990. LayoutProcessViewForRoom repeats these
    // numbers, so change both together.
    resize(1016, 990);

    // The image with the areas on it, left; the operation panels, right; the
    // area information and the drift and monitor panels, below.
    Panel_LeftBase = panel(this, "Panel_LeftBase", QRect(0, 0, 810, 801));
    Panel_ImageAreaP = panel(Panel_LeftBase, "Panel_ImageAreaP", QRect(0, 0, 810, 801));
    // The 800 pixel picture sits between margins of 5 pixels, 5 + 800 + 5 = 810, with one spare
    // row below it.
    Panel_ImageArea = panel(Panel_ImageAreaP, "Panel_ImageArea", QRect(5, 0, 800, 800));
    // A plain widget that keeps the place of the scan control; HostMainScanControl gets it further
    // down, together with FImageView.
    AxGenA_Factory_org = new QWidget(Panel_ImageArea);
    AxGenA_Factory_org->setObjectName(QStringLiteral("AxGenA_Factory_org"));
    AxGenA_Factory_org->setGeometry(0, 0, 800, 800);

    Panel_RightBase = panel(this, "Panel_RightBase", QRect(810, 0, 206, 801));
    Panel_ProgramFileBase = panel(Panel_RightBase, "Panel_ProgramFileBase", QRect(0, 0, 206, 170));
    KyrLabel_ProgramFile = label(Panel_ProgramFileBase, "KyrLabel_ProgramFile", QStringLiteral("Type"), QPoint(6, 8));
    CbBox_ProgramFile = new TComboBox(Panel_ProgramFileBase);
    CbBox_ProgramFile->setObjectName(QStringLiteral("CbBox_ProgramFile"));
    CbBox_ProgramFile->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ProgramFile->setGeometry(44, 4, 156, 24);
    CbBox_ProgramFile->OnChange = [this](QObject* s) { CbBox_ProgramFileChange(s); };
    KyrLabel_ProgramData = label(Panel_ProgramFileBase, "KyrLabel_ProgramData", QStringLiteral("Data"), QPoint(6, 40));
    CbBox_ProgramData = new TComboBox(Panel_ProgramFileBase);
    CbBox_ProgramData->setObjectName(QStringLiteral("CbBox_ProgramData"));
    CbBox_ProgramData->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ProgramData->setGeometry(44, 36, 156, 24);
    CbBox_ProgramData->OnChange = [this](QObject* s) { CbBox_ProgramDataChange(s); };
    SPB_PROGRAM = button(Panel_ProgramFileBase, "SPB_PROGRAM", QStringLiteral("Program"), QRect(6, 68, 120, 32), 0);
    SPB_ProgramProperty
        = button(Panel_ProgramFileBase, "SPB_ProgramProperty", QStringLiteral("..."), QRect(132, 68, 68, 32), 0);
    SPB_PROGRAM->OnClick = [this](QObject* s) { SPB_PROGRAMClick(s); };
    SPB_ProgramProperty->OnClick = [this](QObject* s) { SPB_ProgramPropertyClick(s); };
    SPB_ProgramProperty->setToolTip(QStringLiteral("Open Program Data Properties"));
    RadioButtonUser = new TRadioButton(QStringLiteral("Personal"), Panel_ProgramFileBase);
    RadioButtonUser->setObjectName(QStringLiteral("RadioButtonUser"));
    RadioButtonUser->setGeometry(6, 108, 96, 22);
    // Both choices have the same parent, so checking this one leaves "Common" unchecked.
    RadioButtonUser->setChecked(true);
    RadioButtonCommon = new TRadioButton(QStringLiteral("Common"), Panel_ProgramFileBase);
    RadioButtonCommon->setObjectName(QStringLiteral("RadioButtonCommon"));
    RadioButtonCommon->setGeometry(104, 108, 96, 22);

    Panel_EtchDepoBase = panel(Panel_RightBase, "Panel_EtchDepoBase", QRect(0, 170, 206, 200));
    // The four kind buttons have groups of their own, 11 to 14, so pressing one does not release
    // another through the group; any such exclusion has to come from the handlers.
    SPB_ETCH = button(Panel_EtchDepoBase, "SPB_ETCH", QStringLiteral("ETCH"), QRect(6, 6, 94, 32), 11);
    SPB_ETCH->OnClick = [this](QObject* s) { SPB_ETCHClick(s); };
    SPB_DEPO = button(Panel_EtchDepoBase, "SPB_DEPO", QStringLiteral("DEPO"), QRect(106, 6, 94, 32), 12);
    SPB_DEPO->OnClick = [this](QObject* s) { SPB_DEPOClick(s); };
    SPB_SLOPE = button(Panel_EtchDepoBase, "SPB_SLOPE", QStringLiteral("SLOPE"), QRect(6, 42, 94, 32), 13);
    SPB_SLOPE->OnClick = [this](QObject* s) { SPB_SLOPEClick(s); };
    SPB_TRIM = button(Panel_EtchDepoBase, "SPB_TRIM", QStringLiteral("TRIM"), QRect(106, 42, 94, 32), 14);
    RdGroup_RectBitmap = new TRadioGroup(Panel_EtchDepoBase);
    RdGroup_RectBitmap->setObjectName(QStringLiteral("RdGroup_RectBitmap"));
    RdGroup_RectBitmap->setTitle(QStringLiteral("Process"));
    RdGroup_RectBitmap->setGeometry(6, 80, 194, 80);

    Panel_StartBase = panel(Panel_RightBase, "Panel_StartBase", QRect(0, 370, 206, 130));
    SPB_Start = button(Panel_StartBase, "SPB_Start", QStringLiteral("Start"), QRect(6, 6, 194, 40), 1);
    SPB_Start->OnClick = [this](QObject* s) { SPB_StartClick(s); };
    Label_TotalTime = label(Panel_StartBase, "Label_TotalTime", QStringLiteral(" 0:00:00"), QPoint(6, 54));
    // The label is passed as the sender by hand, because this click callback takes no argument.
    OnLeftClick(Label_TotalTime, [this] { Label_TotalTimeClick(Label_TotalTime); });
    Label_PastTime = label(Panel_StartBase, "Label_PastTime", QStringLiteral(" 0:00:00"), QPoint(106, 54));
    CkBox_Pause = new TCheckBox(QStringLiteral("Pause"), Panel_StartBase);
    CkBox_Pause->setObjectName(QStringLiteral("CkBox_Pause"));
    CkBox_Pause->setGeometry(6, 80, 96, 22);
    // How far the whole run has come, beside the area's own progress in the status bar.
    KYRGauge_Total = new TKYRGauge(Panel_StartBase);
    KYRGauge_Total->setObjectName(QStringLiteral("KYRGauge_Total"));
    KYRGauge_Total->setGeometry(106, 80, 94, 22);

    Panel_Review = panel(Panel_RightBase, "Panel_Review", QRect(0, 500, 206, 50));
    // Shares group 5 with the flat-view button below, so at most one of the two is down.
    SPB_Review = button(Panel_Review, "SPB_Review", QStringLiteral("Tilt"), QRect(6, 6, 94, 36), 5);
    SPB_Review->setToolTip(QStringLiteral("Tilt View"));
    SPB_Back = button(Panel_Review, "SPB_Back", QStringLiteral("Flat View"), QRect(106, 6, 94, 36), 5);

    Panel_GasGunBase = panel(Panel_RightBase, "Panel_GasGunBase", QRect(0, 550, 206, 80));
    KyrLabel_GasGun = label(Panel_GasGunBase, "KyrLabel_GasGun", QStringLiteral("Gas"), QPoint(6, 8));
    SPB_GGUp = button(Panel_GasGunBase, "SPB_GGUp", QStringLiteral("U       P"), QRect(6, 40, 94, 32), 3);
    SPB_GGUp->OnClick = [this](QObject* s) { SPB_GGUpClick(s); };
    SPB_GGDown = button(Panel_GasGunBase, "SPB_GGDown", QStringLiteral("DO  WN"), QRect(106, 40, 94, 32), 3);
    SPB_GGDown->OnClick = [this](QObject* s) { SPB_GGDownClick(s); };
    SPB_GGUp->setToolTip(QStringLiteral("Gas Injector Up"));
    SPB_GGDown->setToolTip(QStringLiteral("Gas Injector Down"));
    // The blanks in the captions break them into two lines.
    SetCaptionWordWrap(SPB_GGUp, true);
    SetCaptionWordWrap(SPB_GGDown, true);
    CbBox_GasSelect = new TComboBox(Panel_GasGunBase);
    CbBox_GasSelect->setObjectName(QStringLiteral("CbBox_GasSelect"));
    CbBox_GasSelect->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_GasSelect->setToolTip(QStringLiteral("Select Gas Injector"));
    CbBox_GasSelect->setGeometry(44, 4, 156, 24);
    CbBox_GasSelect->OnChange = [this](QObject* s) { CbBox_GasSelectChange(s); };
    createDegasMenu();

    // Starts where the 801 rows of the upper panels end and reaches down to row 966, where the
    // status bar begins.
    Panel_BottomBase = panel(this, "Panel_BottomBase", QRect(0, 801, 1016, 165));
    Panel_ProcPos = panel(Panel_BottomBase, "Panel_ProcPos", QRect(0, 0, 300, 165));
    Label_DispKind = label(Panel_ProcPos, "Label_DispKind", QString(), QPoint(8, 8));
    Label_DispXSize = label(Panel_ProcPos, "Label_DispXSize", QString(), QPoint(8, 30));
    Label_DispYSize = label(Panel_ProcPos, "Label_DispYSize", QString(), QPoint(8, 52));
    Label_DispState = label(Panel_ProcPos, "Label_DispState", QString(), QPoint(8, 74));
    Label_DispTime = label(Panel_ProcPos, "Label_DispTime", QString(), QPoint(8, 96));
    Label_SliceCount = label(Panel_ProcPos, "Label_SliceCount", QString(), QPoint(150, 96));
    KyrBtn_ProcBreak = button(Panel_ProcPos, "KyrBtn_ProcBreak", QStringLiteral("Break"), QRect(8, 124, 80, 32), 0);
    // Starts disabled; code that makes a break possible has to enable it.
    KyrBtn_ProcBreak->setEnabled(false);

    Panel_ProcStatus = panel(Panel_BottomBase, "Panel_ProcStatus", QRect(300, 0, 300, 165));
    SPB_EditOnOff = button(Panel_ProcStatus, "SPB_EditOnOff", QStringLiteral("Edit"), QRect(8, 8, 60, 32), 2);
    SPB_EditOnOff->setToolTip(QStringLiteral("Lock/Unlock Process Data"));
    SPB_EditOnOff->OnClick = [this](QObject* s) { SPB_EditOnOffClick(s); };
    Label_ProcssNo = label(Panel_ProcStatus, "Label_ProcssNo", QStringLiteral("No:"), QPoint(80, 16));
    SpinEdit_ProcessID = new TSpinEdit(Panel_ProcStatus);
    SpinEdit_ProcessID->setObjectName(QStringLiteral("SpinEdit_ProcessID"));
    SpinEdit_ProcessID->setGeometry(110, 12, 70, 24);
    Label_TotalData = label(Panel_ProcStatus, "Label_TotalData", QStringLiteral("Total :   0"), QPoint(190, 16));
    KyrBtn_Delete = button(Panel_ProcStatus, "KyrBtn_Delete", QStringLiteral("Delete"), QRect(8, 48, 90, 32), 0);
    // The same handler as the image menu's "Delete Selected Data", so a change to it affects both
    // ways of deleting. "Del All" shares its handler with the menu's "Delete All" in the same way.
    KyrBtn_Delete->OnClick = [this](QObject* s) { MI_DeleteProcessDataClick(s); };
    KyrBtn_DeleteAll = button(Panel_ProcStatus, "KyrBtn_DeleteAll", QStringLiteral("Del All"), QRect(104, 48, 90, 32), 0);
    KyrBtn_DeleteAll->OnClick = [this](QObject* s) { MI_AllDeleteProcessDataClick(s); };
    BtnRegistProcData = button(Panel_ProcStatus, "BtnRegistProcData", QStringLiteral("Regist"), QRect(8, 88, 90, 32), 0);
    BtnEditProcData = button(Panel_ProcStatus, "BtnEditProcData", QStringLiteral("List"), QRect(104, 88, 90, 32), 0);
    BtnRegistProcData->setToolTip(QStringLiteral("Regist Process Data for Auto Execution"));
    BtnRegistProcData->OnClick = [this](QObject* s) { BtnRegistProcDataClick(s); };
    BtnEditProcData->setToolTip(QStringLiteral("Open Process Data List for Auto Execution"));
    BtnEditProcData->OnClick = [this](QObject* s) { BtnEditProcDataClick(s); };

    Panel_ElseInfo = panel(Panel_BottomBase, "Panel_ElseInfo", QRect(600, 0, 416, 165));
    Panel_SubLeftBase = panel(Panel_ElseInfo, "Panel_SubLeftBase", QRect(0, 0, 208, 165));
    Panel_DriftInfoBase = panel(Panel_SubLeftBase, "Panel_DriftInfoBase", QRect(0, 0, 208, 165));
    SPB_DriftSpot = button(Panel_DriftInfoBase, "SPB_DriftSpot", QStringLiteral("Ref"), QRect(4, 4, 60, 28), 21);
    SPB_DriftScan = button(Panel_DriftInfoBase, "SPB_DriftScan", QStringLiteral("Scan"), QRect(68, 4, 60, 28), 22);
    Label_DriftData = label(Panel_DriftInfoBase, "Label_DriftData", QString(), QPoint(4, 36));
    Memo_DriftInfo = new TMemo(Panel_DriftInfoBase);
    Memo_DriftInfo->setObjectName(QStringLiteral("Memo_DriftInfo"));
    Memo_DriftInfo->setGeometry(4, 56, 200, 80);
    CkBox_Drift = new TCheckBox(QStringLiteral("Spot Correction"), Panel_DriftInfoBase);
    CkBox_Drift->setObjectName(QStringLiteral("CkBox_Drift"));
    CkBox_Drift->setGeometry(4, 140, 130, 22);
    // The spot and the line check box share one handler, which therefore has to serve both panels.
    CkBox_Drift->OnClick = [this](QObject* s) { CkBox_DriftClick(s); };
    NumEditDriftInt = spin(Panel_DriftInfoBase, "NumEditDriftInt", QRect(136, 138, 68, 24));
    Panel_LineDriftBase = panel(Panel_SubLeftBase, "Panel_LineDriftBase", QRect(0, 0, 208, 165));
    // Covers exactly the same rectangle as the spot panel and was made later, so it would hide
    // that panel if it were left showing.
    Panel_LineDriftBase->hide();
    SPB_DriftLine = button(Panel_LineDriftBase, "SPB_DriftLine", QStringLiteral("Ref"), QRect(4, 4, 60, 28), 23);
    SPB_DriftScanLine
        = button(Panel_LineDriftBase, "SPB_DriftScanLine", QStringLiteral("Scan"), QRect(68, 4, 60, 28), 24);
    Label_DriftDataLine = label(Panel_LineDriftBase, "Label_DriftDataLine", QString(), QPoint(4, 36));
    Memo_DriftInfoLine = new TMemo(Panel_LineDriftBase);
    Memo_DriftInfoLine->setObjectName(QStringLiteral("Memo_DriftInfoLine"));
    Memo_DriftInfoLine->setGeometry(4, 56, 200, 80);
    CkBox_DriftLine = new TCheckBox(QStringLiteral("Line Correction"), Panel_LineDriftBase);
    CkBox_DriftLine->setObjectName(QStringLiteral("CkBox_DriftLine"));
    CkBox_DriftLine->setGeometry(4, 140, 130, 22);
    CkBox_DriftLine->OnClick = [this](QObject* s) { CkBox_DriftClick(s); };
    NumEditDriftIntLine = spin(Panel_LineDriftBase, "NumEditDriftIntLine", QRect(136, 138, 68, 24));
    Panel_EPMBase = panel(Panel_ElseInfo, "Panel_EPMBase", QRect(208, 0, 208, 165));

    KYRStatusBar_Factory = new TKYRStatusBar(this);
    KYRStatusBar_Factory->setObjectName(QStringLiteral("KYRStatusBar_Factory"));
    KYRStatusBar_Factory->setGeometry(0, 966, 1016, 24);
    // The four widths add up to 1000 of the bar's 1016 pixels.
    KYRStatusBar_Factory->setPanels({ TStatusPanel { QString(), 200 }, TStatusPanel { QString(), 200 },
        TStatusPanel { QString(), 200 }, TStatusPanel { QString(), 400 } });

    // Made stopped: the 200 ms tick drives the processing run and has to be enabled for it.
    Timer_ProcessMonit = timer(this, "Timer_ProcessMonit", 200, false);
    Timer_ProcessMonit->OnTimer = [this] { Timer_ProcessMonitTimer(Timer_ProcessMonit); };
    Timer_ReviewCheck = timer(this, "Timer_ReviewCheck", 1000, false);
    // Unlike the two timers before it, this one is enabled from the start, as the nozzle is
    // watched whether or not processing runs.
    Timer_GasGunMonit = timer(this, "Timer_GasGunMonit", 1000, true);
    // The dialogs get no parent here, so the unique_ptr members own them, unlike the widgets
    // around them.
    OpenPictureDialog_Bitmap = std::make_unique<TOpenDialog>();
    OpenPictureDialog_Bitmap->Name = QStringLiteral("OpenPictureDialog_Bitmap");
    // The filter is a list of text and pattern pairs separated by bars; the pair for all files
    // comes first.
    OpenPictureDialog_Bitmap->Filter = QStringLiteral("All Files (*.*)|*.*|Bitmap Files (*.bmp)|*.bmp");
    OpenPictureDialog_Bitmap3D = std::make_unique<TOpenDialog>();
    OpenPictureDialog_Bitmap3D->Name = QStringLiteral("OpenPictureDialog_Bitmap3D");
    OpenPictureDialog_Bitmap3D->Filter = QStringLiteral("All (*.*)|*.*|Bitmaps (*.bmp)|*.bmp");
    OpenDialog_Vector = std::make_unique<TOpenDialog>();
    OpenDialog_Vector->Name = QStringLiteral("OpenDialog_Vector");

    // The image display and, over it, the drag line and the areas.
    HostMainScanControl(AxGenA_Factory_org, FImageView);
    // The information overlay (grid, marks) lies under the drag line.
    auto* dispInfo = new TKYRDispInfo(Panel_ImageArea);
    // No member keeps this overlay. The image panel owns it, and this name lets other code find it
    // among the panel's children.
    dispInfo->setObjectName(QStringLiteral("DispInfo"));
    dispInfo->setGeometry(0, 0, 800, 800);
    dispInfo->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // The annotation layer lies under the drag line; the "Memo" mouse action brings it up.
    FScratchPad = new TScratchPad(Panel_ImageArea);
    FScratchPad->setObjectName(QStringLiteral("ScratchPad"));
    FScratchPad->setGeometry(0, 0, 800, 800);
    // The pad reports its mouse events through callbacks, which the window forwards to its own
    // methods with the button, modifiers and position unchanged.
    FScratchPad->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        ScratchPadMouseDown(b, s, x, y);
    };
    FScratchPad->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) { ScratchPadMouseMove(s, x, y); };
    FScratchPad->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        ScratchPadMouseUp(b, s, x, y);
    };
    FScratchPad->OnDblClick = [this] { ScratchPadDblClick(); };
    DragLine = new TKYRDragLine(Panel_ImageArea);
    DragLine->setObjectName(QStringLiteral("DragLine"));
    DragLine->setGeometry(0, 0, 800, 800);
    ProcArea = new TKYRProcArea(Panel_ImageArea);
    ProcArea->setObjectName(QStringLiteral("FProcArea"));
    ProcArea->setGeometry(0, 0, 800, 800);
    // The areas start out letting the mouse through, so presses reach the drag line until area
    // editing is switched on.
    ProcArea->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // The member is a plain QWidget pointer, so a local variable keeps the paint box type while
    // the widget is set up.
    auto* lineRef = new TPaintBox(Panel_ImageArea);
    lineRef->setObjectName(QStringLiteral("PaintBox_LineRef1"));
    lineRef->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    lineRef->hide();
    PaintBox_LineRef1 = lineRef;
    PaintBox_LineRef1->setGeometry(0, 0, 800, 800);
    Shape_RefArea = overlay(Panel_ImageArea, "Shape_RefArea", "background: transparent; border: 1px dashed aqua;");
    // The area control, the line reference and the reference frame were made after the drag line
    // and so lie above it; this brings the drag line back to the top.
    DragLine->raise();
    // Must follow the creation of DragLine and ProcArea. The menu is attached to both, and these
    // two pointers have no initial value in the class, so an earlier call would use garbage.
    createImageMenu();
    createToolPanels();
    createReviewTools();
    createImageAreaMenu();
    createMonitorControls();
    createArgonPanels();
    createDriftButtons();
    createSubPanels();
    createMonitoringControls();
    FImageInfo = std::make_unique<TImageInfo>();
    // The drag line gets a bare pointer while the window keeps ownership. Code that replaces
    // FImageInfo must set this pointer again.
    DragLine->ImageInfo = FImageInfo.get();
    FProgramFile = std::make_unique<TProgramFile>(this);
    FProgramData = std::make_unique<TProgramData>();
    // Passes a bare pointer as well; FProgramFile stays the owner, so the registered pointer must
    // not be used once that object is gone.
    SetViewProgramFile(FProgramFile.get());
    // Runs once the controls, the image information and both program objects exist, so it can use
    // all of them.
    FormCreate();
    RefreshProgramFileNames();
    // Comes late because it lets other windows reach the start and edit buttons and the current
    // gas, which must be ready by then.
    InstallAccess();
    // The screen manager may not exist; the view is then not registered here, and this constructor
    // does not try again.
    if (ScreenManager)
        ScreenManager->RegisterFrameHost(TScreenManager::FrameHost::ProcessView, this);
}

// Every item goes through one local helper, which names the action and ties it to a member
// function. The order of the calls is the order in the menu, and the helper's result is kept so
// that other code can enable or hide single items.
void TFactoryForm::createImageMenu()
{
    PopupMenu_ImageArea = new QMenu(this);
    PopupMenu_ImageArea->setObjectName(QStringLiteral("PopupMenu_ImageArea"));
    const auto item = [this](const char* name, const QString& caption, void (TFactoryForm::*handler)(QObject*)) {
        QAction* a = PopupMenu_ImageArea->addAction(caption);
        a->setObjectName(QLatin1String(name));
        // The handler gets the window as its sender and not the action, so it cannot tell from
        // Sender that the menu called it. The buttons pass on the sender they receive instead.
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(this); });
        return a;
    };
    MI_Property = item("MI_Property", QStringLiteral("Properties"), &TFactoryForm::MI_PropertyClick);
    MI_ProgramProperty
        = item("MI_ProgramProperty", QStringLiteral("Program Properties"), &TFactoryForm::MI_ProgramPropertyClick);
    PopupMenu_ImageArea->addSeparator();
    MI_AllDeleteProcessData
        = item("MI_AllDeleteProcessData", QStringLiteral("Delete All"), &TFactoryForm::MI_AllDeleteProcessDataClick);
    MI_DeleteProcessData = item(
        "MI_DeleteProcessData", QStringLiteral("Delete Selected Data"), &TFactoryForm::MI_DeleteProcessDataClick);
    MI_AllSelect = item("MI_AllSelect", QStringLiteral("Select All"), &TFactoryForm::MI_AllSelectClick);
    PopupMenu_ImageArea->addSeparator();
    MI_CreateProgramData = item(
        "MI_CreateProgramData", QStringLiteral("Create Program Data"), &TFactoryForm::MI_CreateProgramDataClick);
    MI_CreateEtchData
        = item("MI_CreateEtchData", QStringLiteral("Create Etch Data"), &TFactoryForm::MI_CreateEtchDataClick);
    MI_CreateDepoData
        = item("MI_CreateDepoData", QStringLiteral("Create Depo Data"), &TFactoryForm::MI_CreateDepoDataClick);
    // The menu comes with a right click on the image, over whichever overlay
    // is on top, unless processing switched it off.
    for (QWidget* w : { static_cast<QWidget*>(Panel_ImageArea), static_cast<QWidget*>(DragLine),
             static_cast<QWidget*>(ProcArea) }) {
        // With this policy Qt emits a signal for a context click instead of handling it in the
        // widget, which leaves the decision to the code below.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // The flag is read at each click, so switching it takes effect without connecting anew.
        // The position arrives in the coordinates of the clicked widget, hence the mapping through
        // that same widget; popup returns at once and does not block the caller.
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            if (PopupMenuAutoPopup)
                PopupMenu_ImageArea->popup(w->mapToGlobal(at));
        });
    }
}

void TFactoryForm::ScratchPadMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    // The scratch dialog is a global that can be null; the press is then dropped, as is a press of
    // any button but the left.
    if (Button == Qt::LeftButton && KYRPropertyDlg_Scratch)
        KYRPropertyDlg_Scratch->PadMouseDown(this, FScratchPad);
}

void TFactoryForm::ScratchPadMouseMove(Qt::KeyboardModifiers, int, int) { }

void TFactoryForm::ScratchPadMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button != Qt::LeftButton)
        return;
    // Activation comes before the dialog sees the release, and happens even when there is no
    // dialog. Its result is ignored, so the release is passed on either way.
    if (ScreenManager)
        (void)ScreenManager->ActivateScreenOfForm(this);
    if (KYRPropertyDlg_Scratch)
        KYRPropertyDlg_Scratch->PadMouseUp(this, FScratchPad);
}

void TFactoryForm::ScratchPadDblClick() { }

namespace
{
// The key of the dynamic property under which designOf stores a widget's first geometry.
constexpr const char* kDesignGeometry = "kyrViewDesignGeometry";
// The side of the unscaled picture. It must match the 800 pixel layers made in the constructor,
// because the layout recognises them by this size.
constexpr int kPicture = 800;
constexpr int kFrame = 5;

// Returns the geometry the widget had at its first call, however often it has been moved since.
// For example, Panel_ImageArea still yields (5, 0, 800, 800) after it was shrunk to 584 pixels.
// The first call must therefore come before the first change, and a later change of the design is
// not noticed.
QRect designOf(QWidget* w)
{
    const QVariant v = w->property(kDesignGeometry);
    if (v.isValid())
        return v.toRect();
    w->setProperty(kDesignGeometry, w->geometry());
    return w->geometry();
}
} // namespace

// Shrinks the square picture until it fits beside the operation panels, or restores the design
// layout when there is room. In a room 800 wide the side is min(800, 800 - 206 - 10) = 584, the
// left panel becomes 594 wide and the right one starts at 594 and ends at 800. The function can be
// called repeatedly, since it never calculates from an already scaled size.
void LayoutProcessViewForRoom(TFactoryForm* view, QSize room)
{
    if (!view)
        return;
    TFactoryForm& v = *view;
    const QSize design(1016, 990);
    // All design rectangles are fetched before the first setGeometry below; on the first call this
    // is what records the original values.
    const QRect left = designOf(v.Panel_LeftBase);
    const QRect frame = designOf(v.Panel_ImageAreaP);
    const QRect image = designOf(v.Panel_ImageArea);
    const QRect right = designOf(v.Panel_RightBase);
    const QRect bottom = designOf(v.Panel_BottomBase);
    const QRect status = designOf(v.KYRStatusBar_Factory);
    const QRect elseInfo = designOf(v.Panel_ElseInfo);
    // The layers that cover the picture whole: the scan control and the
    // overlays over it.
    QList<QWidget*> layers;
    // Looks at direct children only and skips separate windows. A child first seen at another size
    // or position, such as the reference frame, stays out for good because its first geometry is
    // kept, so a new layer must start as 800 by 800 at the origin.
    for (QWidget* w : v.Panel_ImageArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && designOf(w) == QRect(0, 0, kPicture, kPicture))
            layers.append(w);

    // The picture's side that leaves room for the operation panels beside it.
    const int side = std::min(kPicture, room.width() - right.width() - 2 * kFrame);
    // Only the width of the room decides; its height is not looked at. A room of 216 or less
    // leaves no side above 0 and gets the full design size, as does an invalid size.
    const bool scaled = room.isValid() && room.width() < design.width() && side > 0;
    const int shown = scaled ? side : kPicture;
    // The layers are told the unscaled picture size while they are shown smaller; an invalid QSize
    // goes to them when nothing is scaled.
    const QSize picture = scaled ? QSize(kPicture, kPicture) : QSize();
    for (QWidget* w : layers) {
        w->setGeometry(0, 0, shown, shown);
        SetShownPictureSize(w, picture);
    }
    v.Panel_ImageArea->setGeometry(scaled ? QRect(kFrame, 0, shown, shown) : image);
    // Keeps the design's margins of 5 pixels at each side and the one spare row: a side of 584
    // gives 594 by 585.
    v.Panel_ImageAreaP->setGeometry(scaled ? QRect(0, 0, shown + 2 * kFrame, shown + 1) : frame);
    // Only the width shrinks. The height stays 801, which frees the space below the smaller
    // picture.
    v.Panel_LeftBase->setGeometry(scaled ? QRect(0, 0, shown + 2 * kFrame, left.height()) : left);
    v.Panel_RightBase->setGeometry(scaled ? QRect(shown + 2 * kFrame, 0, right.width(), right.height()) : right);

    // The drift and monitor panels go under the picture where they fit
    // there; the bottom row then keeps the area information and its buttons.
    const bool underPicture = scaled && elseInfo.width() <= v.Panel_LeftBase->width()
        && elseInfo.height() <= left.height() - v.Panel_ImageAreaP->height();
    // Read before the panel changes its parent, because Qt hides a widget that gets a new one.
    // isHidden tells whether the panel itself was hidden, whereas isVisible would also be false
    // when merely the window is not shown yet.
    const bool hidden = v.Panel_ElseInfo->isHidden();
    if (underPicture) {
        v.Panel_ElseInfo->setParent(v.Panel_LeftBase);
        // Aligned to the bottom of the left panel: 801 - 165 puts it at row 636. With a side of
        // 584 the picture frame ends at 585 and 216 rows are free, enough for 165; a side above
        // 635 would leave too few.
        v.Panel_ElseInfo->setGeometry(QRect(QPoint(0, left.height() - elseInfo.height()), elseInfo.size()));
    } else {
        v.Panel_ElseInfo->setParent(v.Panel_BottomBase);
        v.Panel_ElseInfo->setGeometry(elseInfo);
    }
    // Brings the panel back after the move, or keeps it hidden if it was hidden before.
    v.Panel_ElseInfo->setVisible(!hidden);
    // Under the picture the row can narrow to 594 + 206 = 800. Otherwise it needs the full 1016,
    // because the drift and monitor panels then occupy it from 600 to 1016.
    const int width = underPicture ? v.Panel_LeftBase->width() + right.width() : design.width();
    v.Panel_BottomBase->setGeometry(QRect(bottom.topLeft(), QSize(width, bottom.height())));
    v.KYRStatusBar_Factory->setGeometry(QRect(status.topLeft(), QSize(width, status.height())));
    const QSize size(width, design.height());
    // Equal limits mean a window of fixed size, which resize alone could not change; setFixedSize
    // moves both limits along. A window with free limits keeps them.
    if (v.minimumSize() == v.maximumSize())
        v.setFixedSize(size);
    else
        v.resize(size);
}
