/*
 * Builds the service window with its tabs, fills it at creation and fits its pages to the
 * connected instrument. The constructor makes the controls, FormCreate then loads settings, sends
 * the machine constants and adds the image overlays, and FormShow chooses the pages that suit the
 * controller type and the installed options. A click on another main tab first passes eventFilter,
 * which has a running scan stopped; PageControlServiceChange then refreshes the pages and
 * rearranges the image frame. Calls to the controller go through link(), and several handlers turn
 * an Exception from it into status bar text.
 */
#include "foundation/config/InstalledOptions.h"
#include "foundation/link/InstrumentLink.h"
#include "maintenance/service/ServiceMain.h"

#include <QApplication>
#include <QLineEdit>

#include <initializer_list>
#include <utility>

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>

#include "columns/asem/ZSemAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "maintenance/utility/ImageOverlays.h"
#include "maintenance/utility/LeaveOnEscape.h"
#include "maintenance/utility/PlaceControl.h"
#include "maintenance/utility/TestPicoammeter.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/ScanOperation.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/AppNumbers.h"

TForm_Service* Form_Service = nullptr;

namespace servicemain
{
// Returns the control with its own type, so creating, naming, placing and assigning to a typed
// member fit in one expression.
template <class T> T* named(T* control, const char* name, int left, int top, int width, int height)
{
    return maintenancecontrols::Placed(control, name, left, top, width, height);
}

using maintenancecontrols::sheet;
using maintenancecontrols::sheets;

// Only the position is set, no size. The parent widget owns the label, so callers may drop the
// returned pointer when the text never changes.
TLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* l = new TLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(left, top);
    return l;
}

// The 504 pixel square leaves a border of 2 pixels on each side around the 500 pixel image frame
// that the constructor puts at (2, 2).
TPanel* imagePanel(QWidget* parent, const char* name, int left, int top)
{
    return named(new TPanel(parent), name, left, top, 504, 504);
}

TPageControl* pageControl(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    return maintenancecontrols::PageControlAt(parent, name, QRect(left, top, width, height));
}

// Accepts a null pointer, so a list of controls can be walked without testing each one.
void showIf(QWidget* w, bool visible)
{
    if (w)
        w->setVisible(visible);
}
} // namespace servicemain

// The order matters: the main tabs come first because the build functions use them as parents, and
// the image frame comes after buildStagePages because that creates PnlImageBase. The change
// handlers are attached last, when the controls they reach exist.
TForm_Service::TForm_Service(QWidget* parent)
    : TForm(parent)
{
    using namespace servicemain;
    setObjectName(QStringLiteral("Form_Service"));
    setWindowTitle(QStringLiteral("Service"));
    setNoBorderIcons();
    // No close box: Esc leaves it for the strip's home application.
    LeaveOnEscape(this);
    resize(1016, 990);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(21);
    setFont(f);

    // The bar starts at 966 and is 24 high, which ends at the window height of 990. The page
    // control above it takes exactly the 966 pixels left.
    StatusBarService = named(new TStatusBar(this), "StatusBarService", 0, 966, 1016, 24);
    PageControlService = pageControl(this, "PageControlService", 0, 0, 1016, 966);
    sheets(PageControlService, { { &TabSheetIon, "TabSheetIon", "Ion Beam" },
                                   { &TabSheetStage, "TabSheetStage", "Stage " },
                                   { &TabShtOptHard3, "TabShtOptHard3", "Optics(FIB)" },
                                   { &TabSheetOpticsSEM, "TabSheetOpticsSEM", "Optics(SEM)" },
                                   { &TabPower, "TabPower", "Power" },
                                   { &TabSheetOption, "TabSheetOption", "Option" } });

    buildStagePages();
    buildFibPages();
    buildSemPages();
    buildPowerPage();

    // The image frame starts on the stage controller's page; the scan
    // control the main window hosts in AxGen_Service_org takes the overlays
    // and the rotated square with it.
    PnlImageBaseI = named(new TPanel(PnlImageBase), "PnlImageBaseI", 2, 2, 500, 500);
    AxGen_Service_org = named(new QWidget(PnlImageBaseI), "AxGen_Service_org", 0, 0, 500, 500);

    TimerMonitor = new TTimer(this);
    TimerMonitor->setObjectName(QStringLiteral("TimerMonitor"));
    TimerMonitor->setInterval(1000);
    // Stays off while the window is only being built. FormShow and FormActivate switch it on.
    TimerMonitor->setEnabled(false);
    TimerMonitor->OnTimer = [this] { TimerMonitorTimer(); };

    PageControlService->OnChange = [this](QObject* s) { PageControlServiceChange(s); };
    PageCtrlSrvStage->OnChange = [this](QObject* s) { PageControlServiceChange(s); };
    PageOptH3->OnChange = [this](QObject* s) { PageControlServiceChange(s); };
    // The platform asks before a tab changes; the tab widget tells only
    // after, so the scan is stopped on the operator's click on another tab.
    PageControlService->tabBar()->installEventFilter(this);
}

TForm_Service::~TForm_Service()
{
    // A window deleted without its destroy step still gives its image information back.
    delete ImageInfo;
    // The control holding the focus loses it while the children go, after
    // this window is gone: no focus or exit handler may reach back into it.
    disconnect(qApp, nullptr, this, nullptr);
    // The search finds all line edits below this window, but only a TEdit has an OnExit handler to
    // clear, so the cast picks those out.
    for (QLineEdit* line : findChildren<QLineEdit*>())
        if (auto* e = dynamic_cast<TEdit*>(line))
            e->OnExit = nullptr;
}

// Makes the stage tabs and the controls placed directly on them. The four builders called at the
// end fill sheets created here, so they have to stay last.
void TForm_Service::buildStagePages()
{
    using namespace servicemain;
    PageCtrlSrvStage = pageControl(TabSheetStage, "PageCtrlSrvStage", 0, 0, 1008, 924);
    ShtStgRotCenter = sheet(PageCtrlSrvStage, "ShtStgRotCenter", "Calc. Rot. Center");
    TabSheet_StagrRepeat = sheet(PageCtrlSrvStage, "TabSheet_StagrRepeat", "Repeatability");
    TabSheet_StagrRepeat2P = sheet(PageCtrlSrvStage, "TabSheet_StagrRepeat2P", "Repeatability(2Point)");
    TabStgCtrl = sheet(PageCtrlSrvStage, "TabStgCtrl", "Controller");
    TabSheetOrientPara = sheet(PageCtrlSrvStage, "TabSheetOrientPara", "Wafer Info. ");

    PnlImageBase = imagePanel(TabStgCtrl, "PnlImageBase", 8, 8);
    Panel_RepeatImage = imagePanel(TabSheet_StagrRepeat, "Panel_RepeatImage", 8, 8);
    Panel_RepeatImage_2P = imagePanel(TabSheet_StagrRepeat2P, "Panel_RepeatImage_2P", 8, 8);
    Panel_RotImage = imagePanel(ShtStgRotCenter, "Panel_RotImage", 8, 8);
    KyrBtn_RepeatSet = named(new TKyrBtn(TabSheet_StagrRepeat), "KyrBtn_RepeatSet", 520, 8, 120, 40);
    KyrBtn_RepeatSet->setCaption(QStringLiteral("Set"));
    // Both Set buttons of the repeatability pages start disabled; nothing in the building steps
    // shown here enables them.
    KyrBtn_RepeatSet->setEnabled(false);
    KyrBtn_RepeatSet_2P = named(new TKyrBtn(TabSheet_StagrRepeat2P), "KyrBtn_RepeatSet_2P", 520, 8, 120, 40);
    KyrBtn_RepeatSet_2P->setCaption(QStringLiteral("Set"));
    KyrBtn_RepeatSet_2P->setEnabled(false);
    BtnRotStart = named(new TSpeedButton(ShtStgRotCenter), "BtnRotStart", 520, 8, 120, 40);
    BtnRotStart->setCaption(QStringLiteral("Start"));
    BtnRotStart->setGroupIndex(1);
    // In a group of its own with all-up allowed, the button stays down when clicked and comes up
    // at the next click, so it works as a start and stop switch.
    BtnRotStart->setAllowAllUp(true);
    LblX2 = named(new QLabel(ShtStgRotCenter), "LblX2", 520, 60, 160, 24);
    LblY2 = named(new QLabel(ShtStgRotCenter), "LblY2", 520, 90, 160, 24);

    PageStageCtrl = pageControl(TabStgCtrl, "PageStageCtrl", 520, 8, 480, 540);
    TabStgCommon = sheet(PageStageCtrl, "TabStgCommon", "Common  Param.");
    TabStgMove = sheet(PageStageCtrl, "TabStgMove", "Move  Param.");
    TabStgOrigin = sheet(PageStageCtrl, "TabStgOrigin", "Adjust  Origin");
    TabStgTrackBall = sheet(PageStageCtrl, "TabStgTrackBall", "Track-Ball");
    TabStgTrackBall->setTabVisible(false);
    KyrBtnStageParam = named(new TKyrBtn(TabStgCtrl), "KyrBtnStageParam", 700, 560, 160, 40);
    KyrBtnStageParam->setCaption(QStringLiteral("Parameter"));
    // Hidden until FormShow finds a Tron stage, where this button takes the place of the Common
    // and Move parameter tabs.
    KyrBtnStageParam->setVisible(false);

    // One title row and five axis rows of 25 pixels take 150 of the 156 pixels in height. The
    // columns take 40 + 140 + 3 * 104 = 492 of the 504 in width.
    GridStgAdrs = named(new TStringGrid(TabStgCtrl), "GridStgAdrs", 8, 520, 504, 156);
    GridStgAdrs->setColCount(5);
    GridStgAdrs->setRowCount(6);
    GridStgAdrs->setDefaultRowHeight(25);
    GridStgAdrs->setColWidths(0, 40);
    for (int c = 1; c < 5; ++c)
        GridStgAdrs->setColWidths(c, c == 1 ? 140 : 104);
    const char* titles[] = { "", "Address", "Limit(-)", "Limit(+)", "Initialize" };
    for (int c = 0; c < 5; ++c)
        GridStgAdrs->setCells(c, 0, QString::fromLatin1(titles[c]));
    const char* axes[] = { "X", "Y", "Z", "T", "R" };
    // Row 0 holds the titles, so axis r stands in row r + 1, for example Z (r = 2) in row 3.
    for (int r = 0; r < 5; ++r)
        GridStgAdrs->setCells(0, r + 1, QString::fromLatin1(axes[r]));

    buildStageCtrlPage();
    buildOrientPage();
    buildRotCenterPage();
    buildRepeatPages();
}

// Builds the pages for both controller types, including pairs that exclude each other.
// showFibPagesByIosType later decides which of each pair is visible, so each control exists
// whatever is connected.
void TForm_Service::buildFibPages()
{
    using namespace servicemain;
    Panel_OpticsH3Image = imagePanel(TabShtOptHard3, "Panel_OpticsH3Image", 8, 8);
    PageOptH3 = pageControl(TabShtOptHard3, "PageOptH3", 0, 520, 1008, 404);
    sheets(PageOptH3, { { &TabShtOptH3Mag, "TabShtOptH3Mag", "Mag. Adjust" },
                          { &TabShtOptH3AxCor, "TabShtOptH3AxCor", "Axis-Correct." },
                          { &TabSheet_Axis_CorrectIOS2, "TabSheet_Axis_CorrectIOS2", "Axis-Correct(IOS2)" },
                          { &TabShtOptH3BeamShift, "TabShtOptH3BeamShift", "BeamShift" },
                          { &TabSheet_BeamShift_IOS2, "TabSheet_BeamShift_IOS2", "BeamShift(IOS2)" },
                          { &TabShtOptH3Stigma, "TabShtOptH3Stigma", "Stigma" },
                          { &TabSheet_WideView, "TabSheet_WideView", "Wide View" },
                          { &TabSht_BrightnessAdjust, "TabSht_BrightnessAdjust", "Brightness" },
                          { &TabShtOptOpPanel, "TabShtOptOpPanel", "OP.Panel" },
                          { &TabSheet_OPPanel_Tron, "TabSheet_OPPanel_Tron", "OP.Panel(Tron)" } });

    // The machine-constant table beside the image: one row a constant.
    GrpMachine = named(new TGroupBox(TabShtOptHard3), "GrpMachine", 516, 0, 308, 512);
    GrpMachine->setCaption(QStringLiteral("Machine Constant Table"));
    // The rows follow every 26 pixels from 66 on, with the caption at 10 and the value at 150. A
    // new row in between means moving all the rows below it.
    QWidget* t = GrpMachine;
    LblMachineSelect = label(t, "LblMachineSelect", "Real Data", 10, 26);
    KyrBtn_SetMachineConst = named(new TKyrBtn(t), "KyrBtn_SetMachineConst", 140, 20, 76, 32);
    KyrBtn_SetMachineConst->setCaption(QStringLiteral("Set"));
    BtnMachineSave = named(new TKyrBtn(t), "BtnMachineSave", 222, 20, 76, 32);
    BtnMachineSave->setCaption(QStringLiteral("Save"));
    KyrBtn_PicoShow = named(new TKyrBtn(TabShtOptHard3), "KyrBtn_PicoShow", 830, 420, 170, 32);
    KyrBtn_PicoShow->setCaption(QStringLiteral("Picoammeter"));
    KyrBtn_PicoShow->setEnabled(false);
    KyrBtn_PicoShow->OnClick = [this](QObject* sender) { KyrBtn_PicoShowClick(sender); };
    label(t, "LblMMagX1", "Mag X ", 10, 66);
    LblMMagX3 = label(t, "LblMMagX3", "", 150, 66);
    label(t, "LblMMagY1", "Mag Y ", 10, 92);
    LblMMagY3 = label(t, "LblMMagY3", "", 150, 92);
    // The axis captions are kept in members, unlike the fixed ones around them, because
    // showFibPagesByIosType renames them to "Up XK" and "Up YK".
    LblMAxisX1 = label(t, "LblMAxisX1", "Axis X ", 10, 118);
    LblMAxisX3 = label(t, "LblMAxisX3", "", 150, 118);
    LblMAxisY1 = label(t, "LblMAxisY1", "Axis Y ", 10, 144);
    LblMAxisY3 = label(t, "LblMAxisY3", "", 150, 144);
    Label_LoXK = label(t, "Label_LoXK", "Lo XK", 10, 170);
    Label_LoXKCol = label(t, "Label_LoXKCol", ":", 130, 170);
    Label_LoXKValue = label(t, "Label_LoXKValue", "", 150, 170);
    Label_LoYK = label(t, "Label_LoYK", "Lo YK", 10, 196);
    Label_LoYKCol = label(t, "Label_LoYKCol", ":", 130, 196);
    Label_LoYKValue = label(t, "Label_LoYKValue", "", 150, 196);
    label(t, "LblMSfiftX1", "Shift X ", 10, 222);
    LblMSfiftX3 = label(t, "LblMSfiftX3", "", 150, 222);
    label(t, "LblMSfiftY1", "Shift Y ", 10, 248);
    LblMSfiftY3 = label(t, "LblMSfiftY3", "", 150, 248);
    label(t, "LblMStigmaX1", "Stigma X ", 10, 274);
    LblMStigmaX3 = label(t, "LblMStigmaX3", "", 150, 274);
    label(t, "LblMStigmaY1", "Stigma Y ", 10, 300);
    LblMStigmaY3 = label(t, "LblMStigmaY3", "", 150, 300);
    label(t, "LblMStigmaXM1", "Stigma XM ", 10, 326);
    LblMStigmaXM3 = label(t, "LblMStigmaXM3", "", 150, 326);
    label(t, "LblMStigmaYM1", "Stigma YM ", 10, 352);
    LblMStigmaYM3 = label(t, "LblMStigmaYM3", "", 150, 352);
    Memo_MachineConstantError = named(new TMemo(t), "Memo_MachineConstantError", 8, 390, 292, 60);
    Memo_MachineConstantError->setLines({ QStringLiteral("Machine Constant Error") });
    Memo_MachineConstantError->setVisible(false);
    Label_MaxBeamShift = label(TabShtOptH3BeamShift, "Label_MaxBeamShift", "", 8, 8);
    // Created on the plain beam shift page, but moved together with its label to the IOS2 page
    // when the controller is of that type.
    RadioGroup_MaxBeamShift = named(new TRadioGroup(TabShtOptH3BeamShift), "RadioGroup_MaxBeamShift", 8, 40, 200, 90);
    RadioGroup_MaxBeamShift->setItems({ QStringLiteral("20 um"), QStringLiteral("60 um") });

    QWidget* m = TabShtOptH3Mag;
    GroupBox_MagAdjust = named(new TGroupBox(m), "GroupBox_MagAdjust", 16, 8, 460, 200);
    // Lies at the same place as GroupBox_MagAdjust. Only one of the two may be visible at a time,
    // and this one starts hidden.
    GroupBox_MagAdjustSE = named(new TGroupBox(m), "GroupBox_MagAdjustSE", 16, 8, 460, 200);
    GroupBox_MagAdjustSE->setVisible(false);
    Label_MagAdjustXValueSE = label(GroupBox_MagAdjustSE, "Label_MagAdjustXValueSE", "", 16, 40);
    Label_MagAdjustYValueSE = label(GroupBox_MagAdjustSE, "Label_MagAdjustYValueSE", "", 16, 80);
    ComboBox_MagAdjust = named(new TComboBox(GroupBox_MagAdjustSE), "ComboBox_MagAdjust", 200, 40, 120, 28);
    ComboBox_MagAdjust->setStyle(TComboBoxStyle::csDropDownList);
    ComboBox_MagAdjust->addItems({ QStringLiteral("0.001"), QStringLiteral("0.002"), QStringLiteral("0.005"),
        QStringLiteral("0.01"), QStringLiteral("0.02"), QStringLiteral("0.05"), QStringLiteral("0.1"),
        QStringLiteral("0.2") });
    GroupBox_RatioAdjust = named(new TGroupBox(m), "GroupBox_RatioAdjust", 500, 8, 460, 200);
    ScrollBar_MagAdjustX = named(new TScrollBar(GroupBox_MagAdjust), "ScrollBar_MagAdjustX", 40, 40, 320, 20);
    ScrollBar_MagAdjustY = named(new TScrollBar(GroupBox_MagAdjust), "ScrollBar_MagAdjustY", 40, 80, 320, 20);
    GroupBox_AxisCorrect_IOS2 = named(new TGroupBox(TabSheet_Axis_CorrectIOS2), "GroupBox_AxisCorrect_IOS2", 16, 8, 460, 300);
    // Shares its place with GroupBox_AxisCorrect_IOS2. Both start visible here, and
    // showFibPagesByIosType hides one of them for an IOS2 controller.
    GroupBox_DEF = named(new TGroupBox(TabSheet_Axis_CorrectIOS2), "GroupBox_DEF", 16, 8, 460, 300);

    QWidget* s = TabShtOptH3Stigma;
    KyrBtn_StgmaGainSave = named(new TKyrBtn(s), "KyrBtn_StgmaGainSave", 16, 8, 240, 36);
    // The arrays hold the addresses of the member pointers, so the loop below can fill the members
    // themselves. All four arrays must list the gains in the same order, or a label would sit
    // beside the wrong bar.
    TScrollBar** bars[] = { &ScrollBar_StigmaGainX1, &ScrollBar_StigmaGainY1, &ScrollBar_StigmaGainX2,
        &ScrollBar_StigmaGainY2 };
    TLabel** values[] = { &Label_StigmaGainX1Value, &Label_StigmaGainY1Value, &Label_StigmaGainX2Value,
        &Label_StigmaGainY2Value };
    const char* barNames[] = { "ScrollBar_StigmaGainX1", "ScrollBar_StigmaGainY1", "ScrollBar_StigmaGainX2",
        "ScrollBar_StigmaGainY2" };
    const char* valueNames[] = { "Label_StigmaGainX1Value", "Label_StigmaGainY1Value", "Label_StigmaGainX2Value",
        "Label_StigmaGainY2Value" };
    for (int i = 0; i < 4; ++i) {
        *bars[i] = named(new TScrollBar(s), barNames[i], 16, 60 + 40 * i, 400, 20);
        (*bars[i])->setMin(0);
        (*bars[i])->setMax(4095);
        *values[i] = label(s, valueNames[i], "", 430, 60 + 40 * i);
    }

    buildOpPanelGrid(TabShtOptOpPanel);
    buildOpPanelTron(TabSheet_OPPanel_Tron);
    buildFibOpticsControls();
}

// The sheets for the two SEM kinds stand side by side, which is why the captions "Machine
// Constant" and "AFC" occur twice. showSemPagesByOptions leaves at most one set visible.
void TForm_Service::buildSemPages()
{
    using namespace servicemain;
    Panel_OpticsSEMImage = imagePanel(TabSheetOpticsSEM, "Panel_OpticsSEMImage", 8, 8);
    KyrBtn_ASEMCall = named(new TKyrBtn(TabSheetOpticsSEM), "KyrBtn_ASEMCall", 520, 8, 200, 40);
    KyrBtn_ASEMCall->setCaption(QStringLiteral("ASEM Adjust"));
    KyrBtn_ASEMCall->setVisible(false);
    PageControl_OpticsSEM = pageControl(TabSheetOpticsSEM, "PageControl_OpticsSEM", 0, 520, 1008, 404);
    sheets(PageControl_OpticsSEM, { { &TabSheet_OptSEMAxis, "TabSheet_OptSEMAxis", "Machine Constant" },
                                      { &TabSheet_OpticsSEMAFC, "TabSheet_OpticsSEMAFC", "AFC" },
                                      { &TabSheet_OptSEMInitial, "TabSheet_OptSEMInitial", "Initial Adjust" },
                                      { &TabSheet_OptASEM_MC, "TabSheet_OptASEM_MC", "Machine Constant" },
                                      { &TabSheet_OptASEM_AFC, "TabSheet_OptASEM_AFC", "AFC" } });
    buildSemOpticsPages();
    buildASemOpticsPages();
    // Attached after the pages are built, so RefreshSEMPage is not called through it while their
    // controls are still missing.
    PageControl_OpticsSEM->OnChange = [this](QObject*) { RefreshSEMPage(); };
}

void TForm_Service::buildPowerPage()
{
    buildPowerSwitches();
    buildSlowUpPanel();
    buildOptionPage();
}

// Prefers the link given to this form, then the program's KyrCom, and makes one of its own only
// when both are absent. The choice is made anew at each call, so a kept reference may differ from
// what a later call returns.
TKyrCom& TForm_Service::link()
{
    if (link_)
        return *link_;
    if (KyrCom)
        return *KyrCom;
    if (!ownLink_)
        ownLink_ = std::make_unique<TKyrCom>();
    return *ownLink_;
}

bool TForm_Service::hasOption(const char* name) const
{
    return MainHasOption(name);
}

// Gives the page of the outer control only. The inner page controls for stage, FIB and SEM have to
// be asked separately.
TTabSheet* TForm_Service::shownTab() const
{
    return PageControlService->ActivePage();
}

// Runs once the constructor has made the controls. The numbered steps depend on each other in
// places: the overlays need the image placeholder, and the grids need their controls.
void TForm_Service::FormCreate(QObject*)
{
    // 1. Fixed at the top left of the first monitor, 1024 pixels square.
    appsel::PlaceAndLock(this, QRect(0, 0, 1024, 1024), LockPosition, LockSize);

    // 2. The overlays of the image, on the placeholder the scan control replaces.
    DispInfo = MakeOpticsDispInfo(AxGen_Service_org);
    DragLine = MakeOpticsDragLine(AxGen_Service_org);
    DragLine->OnDblClick = [this] { KYRDragLineDblClick(); };
    DragLine->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        KYRDragLineMouseUp(b, s, x, y);
    };
    DragLine->SetDragColor(QColor(0xFF, 0x00, 0xFF));
    ImageInfo = new TImageInfo();
    // The drag line keeps a plain pointer to the same object, while this form deletes it.
    // FormDestroy therefore clears both pointers.
    DragLine->ImageInfo = ImageInfo;

    // 3. The power-recover modes, each shown by its mode button.
    LoadPowerRecover();

    // 4. The stage controller's page and the magnification adjustment first.
    PageControlService->setActivePage(TabSheetStage);
    PageCtrlSrvStage->setActivePage(TabStgCtrl);
    PageOptH3->setActivePage(TabShtOptH3Mag);

    // 5. Creation steps of the pages.
    SetupStageControllerGrids();
    InitRepeatGrids();
    RepeatResetClick(Repeat3P);
    RepeatResetClick(Repeat2P);
    InitOpPanelGrid();
    FillTronDialRates();
    // A failed load is only reported in the status bar, so the remaining creation steps still run.
    try {
        LoadBrightnessContrast();
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
    // 6.
    FillOptionGrid();
    OpenStageTables();
    // 7.
    if (GetHardState() == kHardVirtual)
        SeedVirtualStageParameters();

    // 8. The machine constants reach the hardware only from a file.
    if (QFileInfo::exists(MachineConstantFile())) {
        try {
            // When the load throws, the send below it is skipped and machineConstantLoaded_ is not
            // set by it. Without a file neither call is made.
            LoadMachineConstant();
            SendMachineConstant();
        } catch (const Exception& e) {
            // The file's values are refused: nothing of it is sent.
            ShowMessage(e.text);
        }
    }

    // 9. The table shows the hardware's values.
    LblMachineSelect->setTag(0);
    // While the table shows values read from the hardware, there is something to save but nothing
    // to set, so the two buttons start in opposite states.
    KyrBtn_SetMachineConst->setEnabled(false);
    BtnMachineSave->setEnabled(true);

    // 10.
    TabSheetOption->setTabVisible(false);

    // 11. The rotated square lies on the image; the scan control the main
    // window hosts in the placeholder takes it along with the overlays.
    RotSquare = new TRotationSquare(AxGen_Service_org);
    RotSquare->setObjectName(QStringLiteral("RotSquare"));
    RotSquare->raise();
    RotSquare->setVisible(false);
    ShapeMesh = new TShape(AxGen_Service_org);
    ShapeMesh->setObjectName(QStringLiteral("ShapeMesh"));
    ShapeMesh->setBrushStyle(TBrushStyle::bsClear);
    ShapeMesh->setPenColor(clYellow);
    // Mouse events pass through the mesh to what lies beneath, so showing it does not block work
    // on the image.
    ShapeMesh->setAttribute(Qt::WA_TransparentForMouseEvents);
    ShapeMesh->setVisible(false);

    // 12. The stage sensors start on, the EDS mode off.
    KyrBtn_SensorPower->setDown(true);
    KyrBtn_SensorPowerClick(KyrBtn_SensorPower);

    // 13.
    FactorRow = -1;
    CbBox_JSEMAlignIncValue->setCurrentIndex(5);
    // Item 3 of the list filled in buildFibPages is "0.01". Inserting a step before it would
    // change the initial choice.
    ComboBox_MagAdjust->setCurrentIndex(3);

    // 14. The slow-up parameters reach the controller at start-up.
    InitSlowUpGrid();

    // 15.
    if (hasOption("PICOAMMETER") && !Form_Picoammeter)
        CreateForm(Form_Picoammeter);
    // Tests the window and not the option, so the button also works when the window was already
    // made elsewhere.
    KyrBtn_PicoShow->setEnabled(Form_Picoammeter != nullptr);

    // 16. The A-type column's window lives for the run like the other
    // windows the main block makes, and goes with them at the end.
    if (hasOption("ASEM")) {
        if (!FormZSemAdj)
            CreateForm(FormZSemAdj);
        KyrBtn_ASEMCall->setVisible(true);
    }

    // 17.
    CheckBox_XRecoverAfterTilt->setChecked(true);
    CheckBox_YRecoverAfterTilt->setChecked(true);
    CheckBox_RRecoverAfterTilt->setChecked(true);
    LoadTiltRecoveringState();

    if (ScreenManager)
        ScreenManager->RegisterFrameHost(TScreenManager::FrameHost::Service, this);
}

// Runs whenever the window is shown and brings it in line with the instrument. The steps that ask
// the controller have a try block each, so one failed query leaves a message and the later steps
// still run.
void TForm_Service::FormShow(QObject*)
{
    // 1.
    StgCtrlDataReadClick(this);
    // 2. and 3.
    try {
        showFibPagesByIosType();
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
    showSemPagesByOptions();
    // 4.
    try {
        RefreshFibOpticsPage();
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
    // 5.
    try {
        const double maxShift = link().GetMaxBeamShift();
        Label_MaxBeamShift->setCaption(MaxBeamShiftCaption(maxShift));
        // The group shows the range in force; only the operator's choice of
        // an item writes the setting and asks for a restart.
        const auto click = std::exchange(RadioGroup_MaxBeamShift->OnClick, nullptr);
        // The click handler is taken off for this assignment and put back on the next line, so
        // selecting the item from code does not count as the operator's choice.
        RadioGroup_MaxBeamShift->setItemIndex(MaxBeamShiftItem(maxShift));
        RadioGroup_MaxBeamShift->OnClick = click;
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
    // 6.
    TimerMonitor->setEnabled(true);
    // 7.
    const bool tron = IsStageTron();
    // Set in both directions on each show, so the tabs return when the stage is no longer reported
    // as Tron.
    TabStgCommon->setTabVisible(!tron);
    TabStgMove->setTabVisible(!tron);
    KyrBtnStageParam->setVisible(tron);
}

void TForm_Service::KyrBtn_PicoShowClick(QObject*)
{
    if (Form_Picoammeter)
        ShowInFront(Form_Picoammeter);
}

// The setting covers the full range, and the caption shows half of it to either side. A value of
// 40 gives 20, padded to three places: "Max BeamShift = +- 20 um".
QString TForm_Service::MaxBeamShiftCaption(double maxBeamShift)
{
    return QStringLiteral("Max BeamShift = +-") + Format(QStringLiteral("%3.0f um"), { maxBeamShift / 2.0 });
}

// Fits the FIB pages to the controller, where IOS type 1 means IOS2. It may run repeatedly, so
// both branches set the visibility they need instead of counting on the state left by the
// constructor.
void TForm_Service::showFibPagesByIosType()
{
    using servicemain::showIf;
    QWidget* lower[] = { Label_LoXK, Label_LoXKCol, Label_LoXKValue, Label_LoYK, Label_LoYKCol, Label_LoYKValue };
    const bool ios2 = link().GetIosType() == 1;
    TabSheet_Axis_CorrectIOS2->setTabVisible(ios2);
    TabSheet_BeamShift_IOS2->setTabVisible(ios2);
    TabShtOptH3BeamShift->setTabVisible(!ios2);
    TabShtOptH3AxCor->setTabVisible(!ios2);
    for (QWidget* w : lower)
        showIf(w, ios2);
    LblMAxisX1->setCaption(ios2 ? QStringLiteral("Up XK") : QStringLiteral("Axis X "));
    LblMAxisY1->setCaption(ios2 ? QStringLiteral("Up YK") : QStringLiteral("Axis Y "));
    GroupBox_RatioAdjust->setVisible(ios2);
    if (!ios2) {
        // Qt hides a widget when its parent is set, so the show() after each setParent is needed
        // to make it visible again.
        Label_MaxBeamShift->setParent(TabShtOptH3BeamShift);
        Label_MaxBeamShift->show();
        RadioGroup_MaxBeamShift->setParent(TabShtOptH3BeamShift);
        RadioGroup_MaxBeamShift->show();
        return;
    }
    ScrollBar_MagAdjustX->setMin(700);
    ScrollBar_MagAdjustX->setMax(2000);
    ScrollBar_MagAdjustY->setMin(700);
    ScrollBar_MagAdjustY->setMax(2000);
    Label_MaxBeamShift->setParent(TabSheet_BeamShift_IOS2);
    Label_MaxBeamShift->show();
    RadioGroup_MaxBeamShift->setParent(TabSheet_BeamShift_IOS2);
    RadioGroup_MaxBeamShift->show();
    // Revision 1 of the IOS2 hardware uses the DEF and SE groups, other revisions the axis
    // correction and the plain magnification group. Each branch hides one group of a pair and
    // shows the other, because they share the same place.
    if (link().GetIos2Hardware() == 1) {
        GroupBox_AxisCorrect_IOS2->setVisible(false);
        GroupBox_DEF->setLeft(16);
        GroupBox_DEF->setVisible(true);
        GroupBox_MagAdjust->setVisible(false);
        GroupBox_MagAdjustSE->move(16, 8);
        GroupBox_MagAdjustSE->setVisible(true);
    } else {
        GroupBox_DEF->setVisible(false);
        GroupBox_AxisCorrect_IOS2->setLeft(16);
        GroupBox_AxisCorrect_IOS2->setVisible(true);
        GroupBox_MagAdjustSE->setVisible(false);
        GroupBox_MagAdjust->move(16, 8);
        GroupBox_MagAdjust->setVisible(true);
    }
}

// Without "Monitoring SEM" the whole tab goes and the inner sheets do not matter. ASEM wins over
// JSEM: with both installed, asem is true and jsem false, so only the two ASEM sheets show. With
// neither, the tab is hidden too.
void TForm_Service::showSemPagesByOptions()
{
    if (!hasOption("Monitoring SEM")) {
        TabSheetOpticsSEM->setTabVisible(false);
        return;
    }
    const bool asem = hasOption("ASEM");
    const bool jsem = !asem && hasOption("JSEM");
    TabSheetOpticsSEM->setTabVisible(asem || jsem);
    for (TTabSheet* s : { TabSheet_OptSEMAxis, TabSheet_OpticsSEMAFC, TabSheet_OptSEMInitial })
        s->setTabVisible(jsem);
    for (TTabSheet* s : { TabSheet_OptASEM_MC, TabSheet_OptASEM_AFC })
        s->setTabVisible(asem);
}

void TForm_Service::FormActivate(QObject*)
{
    TimerMonitor->setEnabled(true);
    try {
        // The number is padded to seven places with three decimals, so 1.5 appears as two blanks
        // and "1.500mm". If a query throws, the label not yet set keeps its old text.
        LblX2->setText(Format(QStringLiteral("%7.3fmm"), { link().GetRotCenterX() }));
        LblY2->setText(Format(QStringLiteral("%7.3fmm"), { link().GetRotCenterY() }));
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
}

// Clearing the pointer after the delete lets the destructor delete it again without effect. The
// drag line outlives this step, so its copy of the pointer has to be cleared as well.
void TForm_Service::FormDestroy(QObject*)
{
    delete ImageInfo;
    ImageInfo = nullptr;
    if (DragLine)
        DragLine->ImageInfo = nullptr;
}

// Watches the two clickable labels and the main tab bar. Returning true swallows an event;
// anything not handled goes on to the base class.
bool TForm_Service::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == LblMachineSelect || watched == Label_MaxBeamShift) && e->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // An exception must not travel through Qt's event dispatch, so it ends here as status bar
        // text.
        try {
            LblMachineSelectClick(watched);
        } catch (const Exception& ex) {
            StatusBarService->setSimpleText(ex.text);
        }
        return true;
    }
    // A click on another tab of the main page control asks first.
    if (watched == PageControlService->tabBar() && e->type() == QEvent::MouseButtonPress) {
        // The press arrives before the tab bar switches, so the scan is stopped while the old page
        // is still current. tabAt gives -1 beside the tabs, and a click on the current tab changes
        // nothing, so neither asks.
        const auto* me = static_cast<QMouseEvent*>(e);
        const int at = PageControlService->tabBar()->tabAt(me->position().toPoint());
        if (at >= 0 && at != PageControlService->currentIndex()) {
            bool allow = true;
            PageControlServiceChanging(this, allow);
            if (!allow)
                return true;
        }
    }
    return TForm::eventFilter(watched, e);
}

bool TForm_Service::event(QEvent* e)
{
    // Activation reaches the form only through this event, so FormActivate is called from here,
    // and the event still goes on to the base class.
    if (e->type() == QEvent::WindowActivate)
        FormActivate(this);
    return TForm::event(e);
}

void TForm_Service::WMWindowPosChanging(unsigned& flags) const
{
    // The bits are added to what the caller passed and none is cleared. With both locks on, flags
    // of 0 become 3.
    if (LockPosition)
        flags |= 2;
    if (LockSize)
        flags |= 1;
}

void TForm_Service::AccIndexCaption(int index, QString& text)
{
    static const char* const captions[] = { "ACC 5KV ", "ACC 10KV ", "ACC 15KV ", "ACC 20KV ", "ACC 25KV ",
        "ACC 30KV ", "ACC 1KV ", "ACC 2KV ", "ACC 3KV " };
    // Only the low seven bits count: 0x83 becomes 3 and gives "ACC 20KV ". An index above 8 after
    // masking, such as 12, gets the 30 kV caption. The table follows the same index order as
    // kvSlot, where 5 is 30 kV.
    const int i = index & 0x7f;
    text = QString::fromLatin1(i <= 8 ? captions[i] : captions[5]);
}

QString TForm_Service::AccIndexCaption(int index)
{
    QString text;
    AccIndexCaption(index, text);
    return text;
}

void TForm_Service::CaptureCameraImage()
{
    const TTabSheet* tab = shownTab();
    // Only these three tabs ask for a camera image; on Power and Option the call does nothing.
    if (ScreenManager && (tab == TabShtOptHard3 || tab == TabSheetOpticsSEM || tab == TabSheetStage))
        ScreenManager->CaptureCameraImageOfForm(this);
}

// Serves the main, stage and FIB page controls alike. The try block covers only the refreshes, so
// the image frame is arranged even when the controller cannot be queried. The view is attached
// after that, once the frame is in its new place.
void TForm_Service::PageControlServiceChange(QObject*)
{
    try {
        // 1.
        if (shownTab() == TabSheetOpticsSEM)
            RefreshSEMPage();
        else
            LeaveSEMTab();
        // 2.
        RefreshFibOpticsPage();
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
    // 3.
    ArrangeImageFrame();
    // The main window may have no scan operation, in which case there is no view to attach.
    if (TScanOperation* operation = MainScanOperation())
        operation->AttachView();
    // 4.
    CaptureCameraImage();
    // 5.
    OptionPageChanged();
}

// Stops a running scan of this window before the page goes away, first through the screen manager
// and then by leaving the view. It does not refuse the change: AllowChange is set to true in
// either case.
void TForm_Service::PageControlServiceChanging(QObject*, bool& AllowChange)
{
    if (TScanOperation* operation = MainScanOperation(); operation && operation->IsViewScanning()) {
        if (ScreenManager)
            ScreenManager->StopImageScanOfForm(this);
        operation->LeaveView();
    }
    AllowChange = true;
}

void TForm_Service::ShowScreenActive()
{
    MarkScreenActive();
}

void TForm_Service::ShowScreenInactive()
{
    MarkScreenInactive();
}
