// The measure view's controls: where each sits, its caption and the
// handler it runs; and what the view does once the program has made it.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/StripControls.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"

namespace measureviewlayout
{

// Returns the pointer with its own type, so a control can be created, named, placed and assigned
// in one expression. The rectangle is relative to the parent widget.
template <class T> T* Named(T* control, const char* name, QRect where)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(where);
    return control;
}

// A group above 0 gives the button a lasting down state, and setAllowAllUp lets the group have no
// button down. KyrBtn_MeasureStartClick depends on this when it tests Down(). Group 0 leaves the
// button with its defaults.
TKyrBtn* Button(QWidget* parent, const char* name, const char* caption, QRect where, int group = 0)
{
    auto* b = Named(new TKyrBtn(parent), name, where);
    b->setCaption(QString::fromLatin1(caption));
    if (group > 0) {
        b->setGroupIndex(group);
        b->setAllowAllUp(true);
    }
    return b;
}

TCheckBox* Check(QWidget* parent, const char* name, const char* caption, QRect where, bool checked = false)
{
    auto* box = Named(new TCheckBox(QString::fromLatin1(caption), parent), name, where);
    box->setChecked(checked);
    return box;
}

// A null name is for fixed captions that no code needs to find again; such a label gets no object
// name.
TLabel* Text(QWidget* parent, const char* name, const QString& caption, QRect where)
{
    auto* label = new TLabel(caption, parent);
    label->setGeometry(where);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

TKyrLabel* Title(QWidget* parent, const char* name, const char* caption, QRect where)
{
    auto* label = Named(new TKyrLabel(parent), name, where);
    label->setCaption(QString::fromLatin1(caption));
    return label;
}

// The menu owns the action it returns, as QMenu::addAction makes the menu its parent.
QAction* Item(QMenu* menu, const char* name, const char* caption, bool checkable = false)
{
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

// Each layer covers the whole 800 by 800 image area from its origin, so a point has the same
// coordinates in all of them and marks drawn in one line up with the others.
void Layer(QWidget* layer, const char* name)
{
    layer->setObjectName(QString::fromLatin1(name));
    layer->setGeometry(0, 0, 800, 800);
}

} // namespace measureviewlayout

void TMeasureForm::BuildLayout()
{
    using namespace measureviewlayout;
    // Image area, with its layers on the display placeholder.
    Panel_ImageAreaP = Named(new TPanel(this), "Panel_ImageAreaP", { 0, 0, 804, 804 });
    // Inset by 2 on each side: 2 + 800 + 2 = 804. The rim left over is where the panel colour set
    // by ShowActiveScreenLook and ShowInactiveScreenLook can be seen.
    Panel_ImageArea = Named(new QWidget(Panel_ImageAreaP), "Panel_ImageArea", { 2, 2, 800, 800 });
    AxGen_Measure_org = Named(new QWidget(Panel_ImageArea), "AxGen_Measure_org", { 0, 0, 800, 800 });
    // The layers are siblings, and Qt stacks a later sibling above an earlier one, so the order of
    // creation here is the drawing order: edge marks lowest, then MeasureArea, DispInfo and
    // DragLine. Moving a block changes what covers what.
    PaintBox_EdgeMark = new TPaintBox(AxGen_Measure_org);
    Layer(PaintBox_EdgeMark, "PaintBox_EdgeMark");
    PaintBox_EdgeMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    MeasureArea = new TMeasureArea(AxGen_Measure_org);
    Layer(MeasureArea, "MeasureArea");
    DispInfo = new TKYRDispInfo(AxGen_Measure_org);
    Layer(DispInfo, "DispInfo");
    // DispInfo lies above MeasureArea and covers it fully; without this attribute it would take
    // the mouse events meant for the layer below.
    DispInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    DispInfo->SetDispCrossMark(true);
    // Walks a list of pointers to member functions to switch off the eight other displays, leaving
    // the cross mark as the one turned on here. A function added to the list must take a single
    // bool like the rest.
    for (auto set : { &TKYRDispInfo::SetDispGrid, &TKYRDispInfo::SetDispMicronBar, &TKYRDispInfo::SetDispCoordinate,
             &TKYRDispInfo::SetDispOptics, &TKYRDispInfo::SetDispDateTime, &TKYRDispInfo::SetDispUserName,
             &TKYRDispInfo::SetDispTitle, &TKYRDispInfo::SetDispMemo })
        (DispInfo->*set)(false);
    DispInfo->SetCrossMarkSize(TCrossMarkSizeType::Middle);
    DispInfo->SetCrossMarkPenWidth(0);
    DispInfo->SetCrossMarkColor(ColorToQColor(0x008000));
    DispInfo->SetGridPenWidth(0);
    DispInfo->SetGridColor(ColorToQColor(clBlack));
    DispInfo->SetInfoColor(ColorToQColor(clLime));
    DispInfo->SetPaintInfoBack(false);
    DispInfo->SetMicronBarColor(ColorToQColor(clBlack));
    DispInfo->SetMicronBarBackColor(ColorToQColor(clBlack));
    DispInfo->SetPaintMicronBarBack(false);
    // DispInfo and DragLine share the ImageInfo whose display pitch MeasureRun compares with the
    // recipe, so what they show and what is measured refer to the same image data.
    DispInfo->ImageInfo = ImageInfo;
    DragLine = new TKYRDragLine(AxGen_Measure_org);
    Layer(DragLine, "DragLine");
    DragLine->SetDragColor(ColorToQColor(clFuchsia));
    DragLine->SetDropColor(ColorToQColor(clLime));
    DragLine->SetActionStyle(TActionStyle::maDrag);
    DragLine->SetLengthDisp(true);
    DragLine->ImageInfo = ImageInfo;
    // Keeps DragLine above the layers made so far. Shape_RefImage is created after this call and
    // therefore still lies over it, which is why the shape has to let mouse events through.
    DragLine->raise();
    // (800 - 200) / 2 = 300, so the frame starts centred in the image area. It stays hidden at
    // first.
    Shape_RefImage = Named(new TShape(AxGen_Measure_org), "Shape_RefImage", { 300, 300, 200, 200 });
    Shape_RefImage->setPenColor(clAqua);
    Shape_RefImage->setBrushStyle(TBrushStyle::bsClear);
    Shape_RefImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape_RefImage->hide();

    // Right panel.
    auto* right = Named(new TPanel(this), "Panel_Right", { 804, 0, 216, 804 });
    KyrLabel_RecipeName = Title(right, "KyrLabel_RecipeName", "*************", { 8, 6, 200, 26 });
    KyrLabel_CrossSurface = Title(right, "KyrLabel_CrossSurface", "", { 8, 34, 200, 22 });
    KyrLabel_FOV = Title(right, "KyrLabel_FOV", "", { 8, 58, 200, 22 });
    KyrBtn_RecipeSelect = Button(right, "KyrBtn_RecipeSelect", "Select", { 8, 84, 96, 40 });
    // The page control is filled by the two sheets below, each of which takes it as parent; the
    // Measure sheet is made the active page once its controls exist.
    PageControl_Measure = Named(new TPageControl(right), "PageControl_Measure", { 4, 130, 208, 670 });
    TabSheet_Edit = new TTabSheet(PageControl_Measure, QStringLiteral("Plan"));
    TabSheet_Edit->setObjectName(QStringLiteral("TabSheet_Edit"));
    TabSheet_Measure = new TTabSheet(PageControl_Measure, QStringLiteral("Measure"));
    TabSheet_Measure->setObjectName(QStringLiteral("TabSheet_Measure"));

    // "Plan"
    QWidget* plan = TabSheet_Edit;
    // New and Edit are both in group 1 on the same sheet, and because all may be up, the view can
    // also have neither of them down.
    KyrBtn_NewRecipe = Button(plan, "KyrBtn_NewRecipe", "New", { 4, 4, 96, 40 }, 1);
    KyrBtn_EditRecipe = Button(plan, "KyrBtn_EditRecipe", "Edit", { 104, 4, 96, 40 }, 1);
    KyrBtn_SaveRecipe = Button(plan, "KyrBtn_SaveRecipe", "Save", { 4, 48, 96, 40 });
    KyrBtn_DeleteRecipe = Button(plan, "KyrBtn_DeleteRecipe", "Delete", { 104, 48, 96, 40 });
    Panel_ProcedureCtrl = Named(new TPanel(plan), "Panel_ProcedureCtrl", { 2, 94, 200, 140 });
    KyrBtn_IDConfig = Button(Panel_ProcedureCtrl, "KyrBtn_IDConfig", "ID Configuration", { 4, 4, 160, 40 });
    KyrBtn_RefImage = Button(Panel_ProcedureCtrl, "KyrBtn_RefImage", "Reference Image", { 4, 48, 160, 40 }, 1);
    KyrBtn_MakeProcedure = Button(Panel_ProcedureCtrl, "KyrBtn_MakeProcedure", "Make Procedure", { 4, 92, 160, 40 });
    CkBox_DConfig = Check(Panel_ProcedureCtrl, "CkBox_DConfig", "", { 172, 14, 20, 20 });
    CkBox_RefImage = Check(Panel_ProcedureCtrl, "CkBox_RefImage", "", { 172, 58, 20, 20 });
    CkBox_MakeProcedure = Check(Panel_ProcedureCtrl, "CkBox_MakeProcedure", "", { 172, 102, 20, 20 });
    // The three boxes only report how far a recipe has got, as mouse clicks pass through them; the
    // buttons beside them do the work.
    for (TCheckBox* state : { CkBox_DConfig, CkBox_RefImage, CkBox_MakeProcedure })
        state->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The caption lies behind Image_RefImage, which is inset by 4 on each side (4 + 188 + 4 =
    // 196), so it shows as long as the label has no picture.
    Panel_RefImage = Named(new TPanel(plan), "Panel_RefImage", { 5, 240, 196, 196 });
    Panel_RefImage->setCaption(QStringLiteral("No Image"));
    Panel_RefImage->setBevelOuter(TPanelBevel::bvLowered);
    Image_RefImage = Named(new QLabel(Panel_RefImage), "Image_RefImage", { 4, 4, 188, 188 });
    // Stretches the picture to the 188 by 188 label, without regard to its aspect ratio.
    Image_RefImage->setScaledContents(true);
    GroupBox_Output = Named(new TGroupBox(QStringLiteral("Output"), plan), "GroupBox_Output", { 2, 442, 200, 134 });
    CkBox_Printer = Check(GroupBox_Output, "CkBox_Printer", "Printer", { 10, 20, 180, 20 });
    // MeasureRun passes this box on to PrintMainScreens, and reads it only when the Printer box is
    // checked too.
    CkBox_PrintConfirm = Check(GroupBox_Output, "CkBox_PrintConfirm", "Confirmation", { 26, 42, 164, 20 }, true);
    // Starts checked. The handler that copies the box into UseCsvFile is attached in WireHandlers,
    // so this first value does not pass through it.
    CkBox_CSVFile = Check(GroupBox_Output, "CkBox_CSVFile", "CSV File", { 10, 64, 180, 20 }, true);
    CkBox_OutputPosition = Check(GroupBox_Output, "CkBox_OutputPosition", "Position Data", { 26, 86, 164, 20 });
    CkBox_OutputPosition->setEnabled(false);
    CkBox_OutputImage = Check(GroupBox_Output, "CkBox_OutputImage", "Image", { 10, 108, 180, 20 });

    // "Measure"
    QWidget* measure = TabSheet_Measure;
    const char* idCaptions[] = { "P ID :", "L ID :", "M ID :", "S ID :" };
    const char* idNames[] = { "Label_ProductID", "Label_LotID", "Label_MeasureID", "Label_SlotID" };
    // Addresses of the label members, so the loop can fill them. The three arrays run in parallel
    // and must keep the same order and length. Rows are 24 apart: index 3 lands at y = 8 + 72 =
    // 80.
    TLabel** idLabels[] = { &Label_ProductID, &Label_LotID, &Label_MeasureID, &Label_SlotID };
    for (int i = 0; i < 4; ++i) {
        Text(measure, nullptr, QString::fromLatin1(idCaptions[i]), { 6, 8 + 24 * i, 44, 20 });
        *idLabels[i] = Text(measure, idNames[i], QString(), { 52, 8 + 24 * i, 148, 20 });
    }
    Label_WaferInfoTitle = Text(measure, "Label_WaferInfoTitle", QStringLiteral("Wafer Info. Name :"), { 6, 106, 194, 18 });
    Label_WaferInfo = Text(measure, "Label_WaferInfo", QString(), { 16, 124, 184, 18 });
    Label_SeqTitle = Text(measure, "Label_SeqTitle", QStringLiteral("Sequence :"), { 6, 144, 194, 18 });
    Label_Sequence = Text(measure, "Label_Sequence", QString(), { 16, 162, 184, 18 });
    // Hidden until MeasureRun decides; it shows them in measure modes 1 and 2 and hides them in
    // the others.
    for (TLabel* l : { Label_WaferInfoTitle, Label_WaferInfo, Label_SeqTitle, Label_Sequence })
        l->hide();
    KyrBtn_MeasureStart = Button(measure, "KyrBtn_MeasureStart", "Measure", { 4, 186, 96, 40 }, 1);
    StringGrid_MeasureResult = Named(new TStringGrid(measure), "StringGrid_MeasureResult", { 2, 232, 200, 404 });
    StringGrid_MeasureResult->setColCount(2);
    // The same minimum of 25 rows that MeasureRun restores when there are fewer than 25
    // procedures.
    StringGrid_MeasureResult->setRowCount(25);
    StringGrid_MeasureResult->setColWidths(0, 24);
    // 24 + 168 = 192, which stays within the grid's width of 200, so the horizontal scroll bar can
    // be left off.
    StringGrid_MeasureResult->setColWidths(1, 168);
    StringGrid_MeasureResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageControl_Measure->setActivePage(TabSheet_Measure);

    // Bottom panel.
    auto* bottom = Named(new TPanel(this), "Panel_Bottom", { 0, 804, 1020, 176 });
    StringGrid_MeasureInfo = Named(new TStringGrid(bottom), "StringGrid_MeasureInfo", { 4, 4, 462, 168 });
    StringGrid_MeasureInfo->setColCount(6);
    StringGrid_MeasureInfo->setRowCount(7);
    // One width for each of the six columns, in the order of the headings set further down. They
    // add up to 438 of the grid's 462, leaving 24 for the frame and a vertical scroll bar.
    const int procWidths[] = { 24, 122, 74, 71, 70, 77 };
    for (int c = 0; c < 6; ++c)
        StringGrid_MeasureInfo->setColWidths(c, procWidths[c]);
    // A click on any cell marks the whole procedure, which matches the click handler: it is given
    // the row and not the column.
    StringGrid_MeasureInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    Panel_LineInfo = Named(new TPanel(bottom), "Panel_LineInfo", { 470, 4, 176, 168 });
    KyrBtn_LineNew = Button(Panel_LineInfo, "KyrBtn_LineNew", "New", { 4, 4, 80, 40 }, 1);
    KyrBtn_Delete = Button(Panel_LineInfo, "KyrBtn_Delete", "Delete", { 90, 4, 80, 40 });
    Text(Panel_LineInfo, nullptr, QStringLiteral("No:"), { 6, 58, 30, 20 });
    SpinEdit_LineID = Named(new TSpinEdit(Panel_LineInfo), "SpinEdit_LineID", { 38, 54, 70, 26 });
    // Makes the text part of the spin box read-only, so a line number cannot be typed in, while
    // stepping still works. The test covers a control that has no such child.
    if (auto* editor = SpinEdit_LineID->findChild<QLineEdit*>())
        editor->setReadOnly(true);
    Label_TotalLine = Text(Panel_LineInfo, "Label_TotalLine", QStringLiteral("(  0)"), { 114, 58, 56, 20 });
    Text(Panel_LineInfo, nullptr, QStringLiteral("Direc"), { 6, 96, 50, 20 });
    Label_Disp_Direction = Text(Panel_LineInfo, "Label_Disp_Direction", QString(), { 62, 96, 100, 20 });
    Text(Panel_LineInfo, nullptr, QStringLiteral("Slope"), { 6, 126, 50, 20 });
    Label_DispEdgeSlope = Text(Panel_LineInfo, "Label_DispEdgeSlope", QString(), { 62, 126, 100, 20 });
    auto* display = Named(new TPanel(bottom), "Panel_Display", { 650, 4, 190, 168 });
    KyrBtn_Matching = Button(display, "KyrBtn_Matching", "Matching", { 4, 4, 96, 40 });
    KyrBtn_Matching->setToolTip(QStringLiteral("Reference Image Rematching"));
    GroupBox_Display = Named(new TGroupBox(QStringLiteral("Display"), display), "GroupBox_Display", { 4, 48, 182, 116 });
    CkBox_Number = Check(GroupBox_Display, "CkBox_Number", "Number", { 10, 20, 164, 20 });
    CkBox_Direction = Check(GroupBox_Display, "CkBox_Direction", "Direction", { 10, 42, 164, 20 });
    CkBox_CrossPoint = Check(GroupBox_Display, "CkBox_CrossPoint", "Cross Point", { 10, 64, 164, 20 });
    CkBox_Procedure = Check(GroupBox_Display, "CkBox_Procedure", "Procedure", { 10, 86, 164, 20 });
    CkBox_Procedure->setEnabled(false);
    KyrBtn_Profile = Button(bottom, "KyrBtn_Profile", "Profile", { 846, 4, 80, 40 });
    SPB_BackProcessView = Named(new TKYRSpeedButton(bottom), "SPB_BackProcessView", { 846, 90, 80, 80 });
    SPB_BackProcessView->setCaption(QStringLiteral("Back Process View"));
    SPB_EditOnOff = Named(new TKYRSpeedButton(bottom), "SPB_EditOnOff", { 932, 4, 80, 80 });
    SPB_EditOnOff->setCaption(QStringLiteral("Lock"));
    // Gives the button the same lasting down state as Button does for a group above 0, so it can
    // stand for locked and unlocked.
    SPB_EditOnOff->setGroupIndex(1);
    SPB_EditOnOff->setAllowAllUp(true);
    SPB_EditOnOff->setToolTip(QStringLiteral("Lock/Unlock Measure Data"));

    KYRStatusBar_Measure = Named(new TStatusBar(this), "KYRStatusBar_Measure", { 0, 980, 1020, 23 });
    // The panels are addressed by position: the search-complete handler writes the matching score
    // into index 2, the third one. A panel inserted before it would move that text to the wrong
    // place.
    KYRStatusBar_Measure->setPanels({ { QString(), 132, TStatusPanelStyle::psOwnerDraw }, { QString(), 160 }, { QString(), 50 } });

    // Popups.
    PopupMenu_ImageArea = new QMenu(this);
    PopupMenu_ImageArea->setObjectName(QStringLiteral("PopupMenu_ImageArea"));
    MenuScan = Item(PopupMenu_ImageArea, "MenuScan", "Scan", true);
    MenuExportImage = Item(PopupMenu_ImageArea, "MenuExportImage", "Export Image");
    MenuImportImage = Item(PopupMenu_ImageArea, "MenuImportImage", "Import Image");
    MenuDispInfo = PopupMenu_ImageArea->addMenu(QStringLiteral("Display Information"));
    MenuDispInfo->setObjectName(QStringLiteral("MenuDispInfo"));
    // The eight entries are checkable, so Qt flips a tick by itself when one is chosen; the
    // handler in WireHandlers then sets the tick to the state the switch really has.
    MenuCrossMark = Item(MenuDispInfo, "MenuCrossMark", "Cross Mark", true);
    MenuMicronBar = Item(MenuDispInfo, "MenuMicronBar", "Micron Bar", true);
    MenuCoordinate = Item(MenuDispInfo, "MenuCoordinate", "Coordinate", true);
    MenuOptics = Item(MenuDispInfo, "MenuOptics", "Optics", true);
    MenuDateTime = Item(MenuDispInfo, "MenuDateTime", "Date/Time", true);
    MenuUserName = Item(MenuDispInfo, "MenuUserName", "User Name", true);
    MenuTitle = Item(MenuDispInfo, "MenuTitle", "Title", true);
    MenuMemo = Item(MenuDispInfo, "MenuMemo", "Memo", true);
    PopupMenu_ImageArea->addSeparator();
    MenuSelectAll = Item(PopupMenu_ImageArea, "MenuSelectAll", "Select All");
    MenuAdjustFOV = Item(PopupMenu_ImageArea, "MenuAdjustFOV", "Adjust Current FOV");
    MenuLineProperties = Item(PopupMenu_ImageArea, "MenuLineProperties", "Line Properties");
    MenuLineStyle = PopupMenu_ImageArea->addMenu(QStringLiteral("Line Style"));
    MenuLineStyle->setObjectName(QStringLiteral("MenuLineStyle"));
    MenuBoldLine = Item(MenuLineStyle, "MenuBoldLine", "Bold Line", true);
    MenuFineLine = Item(MenuLineStyle, "MenuFineLine", "Fine Line", true);
    MenuDotLine = Item(MenuLineStyle, "MenuDotLine", "Dot Line", true);
    MenuNoLine = Item(MenuLineStyle, "MenuNoLine", "None", true);
    // The first style is ticked by hand. No QActionGroup joins the four entries, so Qt does not
    // clear the other ticks when one of them is chosen.
    MenuBoldLine->setChecked(true);
    PopupMenu_ImageArea->addSeparator();
    MenuParameter = Item(PopupMenu_ImageArea, "MenuParameter", "Parameter");
    MenuCalibration = Item(PopupMenu_ImageArea, "MenuCalibration", "Calibration");

    PopupMenu_Procedure = new QMenu(this);
    PopupMenu_Procedure->setObjectName(QStringLiteral("PopupMenu_Procedure"));
    MenuDeleteProcedure = Item(PopupMenu_Procedure, "MenuDeleteProcedure", "Delete Procedure");
    MenuDeleteAllProcedure = Item(PopupMenu_Procedure, "MenuDeleteAllProcedure", "Delete All Procedure");
    MenuDeleteAllLine = Item(PopupMenu_Procedure, "MenuDeleteAllLine", "Delete All Line");
    PopupMenu_Procedure->addSeparator();
    // Separate actions from the Parameter and Calibration entries of the image menu, though
    // WireHandlers leads both pairs to the same two functions.
    MenuProcParameter = Item(PopupMenu_Procedure, "MenuProcParameter", "Parameter");
    MenuProcCalibration = Item(PopupMenu_Procedure, "MenuProcCalibration", "Calibration");

    // Headers and the first state: the view opens locked against editing.
    StringGrid_MeasureResult->setCells(0, 0, QStringLiteral("#"));
    StringGrid_MeasureResult->setCells(1, 0, QStringLiteral("Results"));
    const char* headers[] = { "#", "Procedure", "Type", "Line #", "Line #", "D/X/Y/A" };
    for (int c = 0; c < 6; ++c)
        StringGrid_MeasureInfo->setCells(c, 0, QString::fromLatin1(headers[c]));
    // Disabling a panel disables its children as well, so ID Configuration, Reference Image and
    // Make Procedure are locked together with it.
    for (QWidget* w : { static_cast<QWidget*>(Panel_ProcedureCtrl), static_cast<QWidget*>(KyrBtn_LineNew),
             static_cast<QWidget*>(KyrBtn_Delete) })
        w->setEnabled(false);
    KyrBtn_Matching->setEnabled(false);
}

void TMeasureForm::WireHandlers()
{
    // Needs the controls made by BuildLayout, as each one is dereferenced here. The edge marks are
    // drawn from this callback, so an update() call elsewhere only requests a repaint and
    // PaintEdgeMarks runs later, with the results present at that moment.
    PaintBox_EdgeMark->OnPaint = [this](QPainter& canvas) { PaintEdgeMarks(canvas); };
    MeasureArea->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        MeasureAreaMouseDown(b, s, x, y);
    };
    MeasureArea->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) { MeasureAreaMouseMove(s, x, y); };
    MeasureArea->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        MeasureAreaMouseUp(b, s, x, y);
    };
    DragLine->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) { KYRDragLine_MeasureMouseMove(s, x, y); };
    DragLine->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        KYRDragLine_MeasureMouseUp(b, s, x, y);
    };
    DragLine->OnDblClick = [this] { KYRImageAreaDblClick(); };
    // Both layers can receive the right click, so both open the same menu. The layer pointer is
    // captured by value because the loop variable is gone when the request arrives, and it is
    // needed to turn the layer's coordinates into screen coordinates.
    for (QWidget* layer : { static_cast<QWidget*>(MeasureArea), static_cast<QWidget*>(DragLine) }) {
        layer->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(layer, &QWidget::customContextMenuRequested, this, [this, layer](const QPoint& at) {
            // Called before the menu opens, so what it changes in the entries is already visible.
            PopupMenu_ImageAreaPopup();
            PopupMenu_ImageArea->popup(layer->mapToGlobal(at));
        });
    }
    StringGrid_MeasureInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid_MeasureInfo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu_ProcedurePopup();
        // For a scroll area Qt reports the position in viewport coordinates, so the viewport does
        // the mapping; using the grid itself would shift the menu by its frame and headers.
        PopupMenu_Procedure->popup(StringGrid_MeasureInfo->viewport()->mapToGlobal(at));
    });
    connect(StringGrid_MeasureInfo, &QTableWidget::cellClicked, this, [this](int row, int) { StringGrid_MeasureInfoClick(row); });
    connect(StringGrid_MeasureInfo, &QTableWidget::cellDoubleClicked, this, [this](int, int) { StringGrid_MeasureInfoDblClick(); });

    // OnClick is one assignable callback, not a signal with many receivers: a second assignment
    // replaces the first. The captured form has to be alive whenever a button calls back.
    KyrBtn_MeasureStart->OnClick = [this](QObject* s) { KyrBtn_MeasureStartClick(s); };
    KyrBtn_Matching->OnClick = [this](QObject* s) { KyrBtn_MatchingClick(s); };
    KyrBtn_Profile->OnClick = [this](QObject* s) { KyrBtn_ProfileClick(s); };
    KyrBtn_EditRecipe->OnClick = [this](QObject* s) { KyrBtn_EditRecipeClick(s); };
    SPB_EditOnOff->OnClick = [this](QObject* s) { SPB_EditOnOffClick(s); };
    SPB_BackProcessView->OnClick = [this](QObject* s) { SPB_BackProcessViewClick(s); };
    KyrBtn_NewRecipe->OnClick = [this](QObject* s) { KyrBtn_NewRecipeClick(s); };
    KyrBtn_IDConfig->OnClick = [this](QObject* s) { KyrBtn_IDConfigClick(s); };
    KyrBtn_RecipeSelect->OnClick = [this](QObject* s) { KyrBtn_RecipeSelectClick(s); };
    KyrBtn_DeleteRecipe->OnClick = [this](QObject* s) { KyrBtn_DeleteRecipeClick(s); };
    KyrBtn_SaveRecipe->OnClick = [this](QObject* s) { KyrBtn_SaveRecipeClick(s); };
    KyrBtn_RefImage->OnClick = [this](QObject* s) { KyrBtn_RefImageClick(s); };
    KyrBtn_MakeProcedure->OnClick = [this](QObject* s) { KyrBtn_MakeProcedureClick(s); };
    KyrBtn_LineNew->OnClick = [this](QObject* s) { KyrBtn_LineNewClick(s); };
    KyrBtn_Delete->OnClick = [this](QObject* s) { KyrBtn_DeleteClick(s); };
    SpinEdit_LineID->OnChange = [this](QObject* s) { SpinEdit_LineIDChange(s); };
    // Sends the panel's own events through this form's eventFilter; events that go to its child
    // controls do not pass there.
    Panel_LineInfo->installEventFilter(this);

    // These three boxes are mirrored into members of the form. MeasureRun uses AddImage from here,
    // but asks the Printer box directly and not UsePrintout.
    CkBox_Printer->OnClick = [this](QObject*) { UsePrintout = CkBox_Printer->Checked(); };
    CkBox_CSVFile->OnClick = [this](QObject*) { UseCsvFile = CkBox_CSVFile->Checked(); };
    CkBox_OutputImage->OnClick = [this](QObject*) { AddImage = CkBox_OutputImage->Checked(); };
    // The display options go straight to MeasureArea and are not kept in the form.
    CkBox_Number->OnClick = [this](QObject*) { MeasureArea->SetShowNumber(CkBox_Number->Checked()); };
    CkBox_Direction->OnClick = [this](QObject*) { MeasureArea->SetShowDirection(CkBox_Direction->Checked()); };
    CkBox_CrossPoint->OnClick = [this](QObject*) { MeasureArea->SetShowCrossPoint(CkBox_CrossPoint->Checked()); };

    connect(MenuScan, &QAction::triggered, this, [this] { MenuScanClick(); });
    connect(MenuExportImage, &QAction::triggered, this, [this] {
        if (ScreenManager)
            ScreenManager->SaveImageOfForm(this);
    });
    connect(MenuImportImage, &QAction::triggered, this, [this] { MenuImportImageClick(); });
    for (const auto& [item, which] : DispInfoItems()) {
        // The names of a structured binding are copied into captures of their own, since capturing
        // them directly is not allowed before C++20. The copies also outlive the loop.
        connect(item, &QAction::triggered, this, [item = item, which = which] {
            // The main window's switch rules: its click handler applies it to every screen.
            if (StripHasDispSwitch(1, which)) {
                // Sets the opposite of the switch's present state and then reads it back for the
                // tick. Qt has already flipped the tick on its own, so reading back keeps it true
                // to the switch even if the request had no effect. For a switch that is on, the
                // request is off.
                SetStripDispSwitch(1, which, !StripDispSwitchOn(1, which));
                item->setChecked(StripDispSwitchOn(1, which));
            }
        });
    }
    connect(MenuSelectAll, &QAction::triggered, this, [this] { MeasureArea->SelectAll(); });
    connect(MenuAdjustFOV, &QAction::triggered, this, [this] {
        // With no lines there is nothing to rescale, so the entry does nothing then.
        if (MeasureArea->LineCtrl->Count() > 0)
            MeasureArea->ChangeScale(ImageInfo->GetDispPitch());
    });
    connect(MenuLineProperties, &QAction::triggered, this, [this] { Panel_LineInfoClick(); });
    // One function serves the four styles and is told which by the action passed to it, captured
    // by value for each connection.
    for (QAction* style : { MenuBoldLine, MenuFineLine, MenuDotLine, MenuNoLine })
        connect(style, &QAction::triggered, this, [this, style] { MenuLineStyleClick(style); });
    connect(MenuParameter, &QAction::triggered, this, [this] { MenuParameterClick(); });
    connect(MenuCalibration, &QAction::triggered, this, [this] { MenuCalibrationClick(); });
    connect(MenuProcParameter, &QAction::triggered, this, [this] { MenuParameterClick(); });
    connect(MenuProcCalibration, &QAction::triggered, this, [this] { MenuCalibrationClick(); });
    // The row is read when the entry is chosen, not when the connection is made, so it follows the
    // grid's current selection.
    connect(MenuDeleteProcedure, &QAction::triggered, this, [this] { MenuDeleteProcedureClick(StringGrid_MeasureInfo->Row()); });
    connect(MenuDeleteAllProcedure, &QAction::triggered, this, [this] { MenuDeleteAllProcedureClick(); });
    connect(MenuDeleteAllLine, &QAction::triggered, this, [this] { MenuDeleteAllLineClick(); });
}

void TMeasureForm::FormCreate(QObject*)
{
    // The main window makes the display control in place of the
    // placeholder; it takes the layers and sends its search-complete event
    // back through the main window.
    if (MainStripWindow() && !AxGen_Measure) {
        // Done only if the main window exists and no control has been hosted yet, so one set
        // earlier through HostDisplayControl is kept. The result is tested again because the call
        // may leave the pointer empty.
        HostMainScanControl(AxGen_Measure_org, AxGen_Measure);
        if (AxGen_Measure) {
            AxGen_Measure->setObjectName(QStringLiteral("AxGen_Measure"));
            AxGen_Measure->SetDisplayId(259);
            AxGen_Measure->SetBoardId(0);
            // Hiding a widget hides its children too, so this is right only after the layers have
            // moved to the new control.
            AxGen_Measure_org->hide();
        }
    }
    // The locks are lifted for this one placement, since WMWindowPosChanging refuses moves and
    // size changes while they are set. They go back on straight after setGeometry.
    MoveLocked = false;
    SizeLocked = false;
    const QList<QRect> monitors = Monitors();
    // Opens at the left edge of the last monitor in the list, or at x = 0 if the list is empty.
    // The panels end at 1020 across and 1003 down, inside the 1024 by 1024 window.
    setGeometry(monitors.isEmpty() ? 0 : monitors.last().left(), 0, 1024, 1024);
    MoveLocked = true;
    SizeLocked = true;
    // Makes the current size both minimum and maximum, so Qt's own resizing is held as well as the
    // window message.
    setFixedSize(size());

    for (QWidget* w : { static_cast<QWidget*>(DispInfo), static_cast<QWidget*>(KyrLabel_RecipeName),
             static_cast<QWidget*>(Label_WaferInfo), static_cast<QWidget*>(Label_Sequence),
             static_cast<QWidget*>(Label_ProductID), static_cast<QWidget*>(Label_LotID),
             static_cast<QWidget*>(Label_MeasureID), static_cast<QWidget*>(Label_SlotID),
             static_cast<QWidget*>(StringGrid_MeasureInfo) }) {
        // The font is changed in a copy and then set, as a widget's font cannot be edited in
        // place.
        QFont font = w->font();
        SetLocaleFont(font);
        w->setFont(font);
    }
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    // Without a home path no folders are made, as the names alone would resolve to some other
    // place. mkpath also succeeds for a folder that already exists, so this can run at every
    // start.
    if (!home.isEmpty())
        for (const char* folder : { "Measure_Recipe", "Measure_Result" })
            QDir().mkpath(ResolvePath(JoinPath(home, QString::fromLatin1(folder))));
    KyrBtn_EditRecipe->setDown(false);
    // The handler is called directly with the button already up, so the view starts from the state
    // that belongs to editing being off.
    KyrBtn_EditRecipeClick(KyrBtn_EditRecipe);
    SetMeasureMode(0);
    // Until a run sets this to true, PaintEdgeMarks draws the selected procedure alone.
    ShowAllResults = false;
    Replay = false;
    // Comes last, so the screen manager is given a form that has its size, fonts and mode.
    if (ScreenManager)
        ScreenManager->RegisterFrameHost(TScreenManager::FrameHost::Measure, this);
}

void TMeasureForm::WMWindowPosChanging(unsigned& flags) const
{
    // These are the Win32 values SWP_NOSIZE and SWP_NOMOVE. They are added with OR, so other bits
    // survive: with both locks set, 4 becomes 7. A change is suppressed by the flag; the position
    // and size asked for are not touched.
    constexpr unsigned kNoSize = 1, kNoMove = 2;
    if (MoveLocked)
        flags |= kNoMove;
    if (SizeLocked)
        flags |= kNoSize;
}

void TMeasureForm::ShowActiveScreenLook()
{
    // Sets the same three properties as ShowInactiveScreenLook, so each function fully undoes the
    // other. A property added to one must be added to both, or it would stay behind after a change
    // of screen.
    Panel_ImageAreaP->setBevelInner(TPanelBevel::bvNone);
    Panel_ImageAreaP->setBevelOuter(TPanelBevel::bvNone);
    Panel_ImageAreaP->setColor(clLime);
}

void TMeasureForm::ShowInactiveScreenLook()
{
    Panel_ImageAreaP->setBevelInner(TPanelBevel::bvLowered);
    Panel_ImageAreaP->setBevelOuter(TPanelBevel::bvRaised);
    Panel_ImageAreaP->setColor(clBtnFace);
}
