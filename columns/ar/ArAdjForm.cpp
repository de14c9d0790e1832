/*
 * Runs the argon gun's adjust window. Scroll bars turn their positions into volts, kilovolts or
 * percent and hand them to ArData, while UpdateScrollBars does the reverse after a load or a
 * switch-off. One 500 ms timer refreshes the labels and appends current samples to a CSV file; a
 * second one walks the high-voltage start through ArHVStep, where -1 means that no start is under
 * way. Selecting argon swaps the beam kind, the dial table and the main controls, and deselecting
 * puts them back. KyrCom may be null, so link users test it first.
 */
#include "columns/ar/ArAdjForm.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QStringList>

#include "columns/ColumnFile.h"
#include "columns/ar/ArAngleForm.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

Q_LOGGING_CATEGORY(lcArAdj, "kyr.columns.argon")

TFormArAdj* FormArAdj = nullptr;

namespace aradjform
{

// Shared by both timers, so the high-voltage start also moves on by at most one step per half
// second.
constexpr int kMonitorMs = 500;
// Seconds between two rows of the sampling file, and also the amount by which a new sampling run
// is backdated to make its first row due at once.
constexpr int kSampleSeconds = 300;
const QString kFactorSection = QStringLiteral("FACTOR");
const QString kCupSection = QStringLiteral("FCUP");
// The order X, Y, Z, T, R is that of FCupPosition and of the values read from the stage: loading
// and saving pair key and value by index alone.
const char* const kCupKeys[] = { "AR_FCUP_X", "AR_FCUP_Y", "AR_FCUP_Z", "AR_FCUP_T", "AR_FCUP_R" };

// The position starts at the low end of a range from 0 to max; `large` is the page step. The
// parent owns the bar, so the pointer returned must not be deleted by the caller.
TScrollBar* Bar(QWidget* parent, const char* name, QRect r, int max, int large)
{
    auto* b = new TScrollBar(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setMin(0);
    b->setMax(max);
    b->setLargeChange(large);
    return b;
}

// The 1.0 is a neutral factor that stands until LoadSettings puts in the values ArData holds.
TNumEdit* FactorEdit(QWidget* parent, const char* name, QRect r, double min, double max)
{
    auto* e = new TNumEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    e->setMinValue(min);
    e->setMaxValue(max);
    e->setNumFormat(QStringLiteral("%7.3f"));
    e->setDoubleValue(1.0);
    return e;
}

// Coarse, item 0, is preselected here, before the caller attaches OnClick, so building the window
// sends no dial setting.
TRadioGroup* Dial(QWidget* parent, const char* name, const QString& caption, QRect r)
{
    auto* g = new TRadioGroup(parent);
    g->setObjectName(QLatin1String(name));
    g->setCaption(caption);
    g->setItems({ QStringLiteral("Coarse"), QStringLiteral("Fine") });
    g->setItemIndex(0);
    g->setGeometry(r);
    return g;
}

// Rounds down before the cast, so a value between two bar steps takes the lower one: 1228.8 gives
// 1228.
int Floor(double v) { return static_cast<int>(std::floor(v)); }

// A file of the optics folder for the dialogs: the folder exists first.
void PrepareArDialog(TFileDialogBase& dialog)
{
    // The folder name goes through ResolvePath first, so that mkpath and the dialog's starting
    // directory mean the same place.
    const QString folder = ResolvePath(TFormArAdj::ArFolder());
    QDir().mkpath(folder);
    dialog.Title = QStringLiteral("Ar Optics Data Files");
    dialog.DefaultExt = QStringLiteral("ar");
    dialog.Filter = QStringLiteral("Ar Optics Data Files |*.ar");
    dialog.InitialDir = folder;
}

// A CSV item, quoted when it holds a blank, a comma or a double quote.
QString CsvItem(const QString& text)
{
    if (!text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    // Inner quotes are doubled before the outer pair is added; the other way round the outer pair
    // would be doubled too. A time such as 05 14:30:00 comes out in quotes because of its blank.
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace aradjform

using adjustcontrols::Guarded;

// Only builds the controls. The settings come later, in FormCreate, which writes into these
// controls and so depends on buildControls having run.
TFormArAdj::TFormArAdj(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormArAdj"));
    setWindowTitle(QStringLiteral("Ar Gun Adjust"));
    setStayOnTop(true);
    setNoBorderIcons();
    setFixedSize(340, 797);
    QFont f(QStringLiteral("Arial"));
    setFont(f);
    buildControls();
}

TFormArAdj::~TFormArAdj() = default;

// The tables below hold the addresses of the window's pointer members, so one loop creates a
// control, places it and stores it. A new row needs its member, its object name and its place in
// the order, as the index decides the position.
void TFormArAdj::buildControls()
{
    using namespace adjustcontrols;
    // Top panel: file commands and the file in use.
    KyrBtn_Adjust = KyrButton(this, "KyrBtn_Adjust", QStringLiteral("Adjust"), QRect(8, 8, 76, 24));
    // A group of its own together with AllowAllUp makes the button a toggle: it can be released
    // again, and its handler reads Down() to tell the two cases apart.
    KyrBtn_Adjust->setGroupIndex(1);
    KyrBtn_Adjust->setAllowAllUp(true);
    KyrBtn_Save = KyrButton(this, "KyrBtn_Save", QStringLiteral("Save"), QRect(88, 8, 76, 24));
    KyrBtn_SaveAs = KyrButton(this, "KyrBtn_SaveAs", QStringLiteral("Save As"), QRect(168, 8, 76, 24));
    KyrBtn_Load = KyrButton(this, "KyrBtn_Load", QStringLiteral("Load"), QRect(248, 8, 76, 24));
    Shape_FileName = new TShape(this);
    Shape_FileName->setObjectName(QStringLiteral("Shape_FileName"));
    Shape_FileName->setGeometry(8, 36, 316, 20);
    Shape_FileName->setBrushColor(clYellow);
    KyrLabel_FileName = new TKyrLabel(this);
    KyrLabel_FileName->setObjectName(QStringLiteral("KyrLabel_FileName"));
    KyrLabel_FileName->setCaption(QStringLiteral("No File"));
    KyrLabel_FileName->move(12, 38);
    KyrBtn_Adjust->OnClick = [this](QObject* s) { KyrBtn_AdjustClick(s); };
    KyrBtn_Save->OnClick = [this](QObject* s) { KyrBtn_SaveClick(s); };
    KyrBtn_SaveAs->OnClick = [this](QObject* s) { KyrBtn_SaveAsClick(s); };
    KyrBtn_Load->OnClick = [this](QObject* s) { KyrBtn_LoadClick(s); };

    // Monitor panel: the controller's read-backs.
    auto* monitor = new TGroupBox(QString(), this);
    monitor->setGeometry(8, 60, 316, 104);
    // `into` points at the member that receives the new label; UpdateMonitor later writes through
    // that member.
    struct Reading {
        const char* caption;
        const char* name;
        TLabel** into;
    };
    const Reading readings[] = {
        { "Acc ( I ): ", "Label_AccCurValue", &Label_AccCurValue },
        { "Dis. ( I ): ", "Label_DischageCurValue", &Label_DischageCurValue },
        { "Acc (V): ", "Label_AccVoltValue", &Label_AccVoltValue },
        { "Dis. (V): ", "Label_DischageVoltValue", &Label_DischageVoltValue },
        { "Ext (V): ", "Label_MonVExtValue", &Label_MonVExtValue },
        { "Int  (V): ", "Label_MonVIntValue", &Label_MonVIntValue },
        { "CL  (V): ", "Label_MonCLValue", &Label_MonCLValue },
        { "OL  (V): ", "Label_MonOLValue", &Label_MonOLValue },
        { "Flow : ", "Label_MonFlowValue", &Label_MonFlowValue },
    };
    for (size_t i = 0; i < std::size(readings); ++i) {
        // Even entries go to the left column, odd ones to the right, two to a line: entry 5, Int,
        // lands at x 164 and y 8 + 2 * 18 = 44.
        const int x = i % 2 == 0 ? 8 : 164;
        const int y = 8 + static_cast<int>(i / 2) * 18;
        Label(monitor, nullptr, QLatin1String(readings[i].caption), x, y);
        *readings[i].into = Label(monitor, readings[i].name, QString(), x + 64, y);
    }

    // Lens set-points.
    GroupBox_CLOL = new TGroupBox(QStringLiteral("CL / OL"), this);
    GroupBox_CLOL->setObjectName(QStringLiteral("GroupBox_CLOL"));
    GroupBox_CLOL->setGeometry(8, 168, 316, 104);
    // One bar line: caption, object names of bar and value label, the members to fill, and the
    // page step. The lens, voltage and scan tables share it.
    struct Row {
        const char* caption;
        const char* bar;
        const char* label;
        TScrollBar** barInto;
        TLabel** labelInto;
        int large;
    };
    const Row lens[] = {
        { "CL C", "ScrollBar_CLC", "Label_CLCValue", &ScrollBar_CLC, &Label_CLCValue, 50 },
        { "OL C", "ScrollBar_OLC", "Label_OLCValue", &ScrollBar_OLC, &Label_OLCValue, 100 },
        { "CL F", "ScrollBar_CLF", "Label_CLFValue", &ScrollBar_CLF, &Label_CLFValue, 50 },
        { "OL F", "ScrollBar_OLF", "Label_OLFValue", &ScrollBar_OLF, &Label_OLFValue, 100 },
    };
    // All four lens bars use one handler, which tells them apart by the sender. Their 0 to 4095
    // range stands for 0 to just under 10 V.
    for (size_t i = 0; i < std::size(lens); ++i) {
        const int y = 20 + static_cast<int>(i) * 20;
        Label(GroupBox_CLOL, nullptr, QLatin1String(lens[i].caption), 8, y);
        *lens[i].barInto = aradjform::Bar(GroupBox_CLOL, lens[i].bar, QRect(48, y, 180, 17), 4095, lens[i].large);
        *lens[i].labelInto = Label(GroupBox_CLOL, lens[i].label, QString(), 236, y);
        (*lens[i].barInto)->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_CLOLScroll(s, c, p); };
    }

    // Voltage set-points.
    GroupBox_Acc = new TGroupBox(QStringLiteral("Acc"), this);
    GroupBox_Acc->setObjectName(QStringLiteral("GroupBox_Acc"));
    GroupBox_Acc->setGeometry(8, 276, 316, 104);
    // These bars run from 0 to 100 in hundredths of a kilovolt, so the right end is 1.00 kV. Ext,
    // Int and the discharge are negative voltages; the bar shows the magnitude and the handlers
    // add the sign.
    const Row volts[] = {
        { "Acc", "ScrollBar_Acc", "Label_AccValue", &ScrollBar_Acc, &Label_AccValue, 5 },
        { "Ext", "ScrollBar_VExt", "Label_VExtValue", &ScrollBar_VExt, &Label_VExtValue, 5 },
        { "Int", "ScrollBar_VInt", "Label_VIntValue", &ScrollBar_VInt, &Label_VIntValue, 5 },
        { "Dis.", "ScrollBar_Discharge", "Label_DischargeValue", &ScrollBar_Discharge, &Label_DischargeValue, 10 },
    };
    for (size_t i = 0; i < std::size(volts); ++i) {
        const int y = 20 + static_cast<int>(i) * 20;
        Label(GroupBox_Acc, nullptr, QLatin1String(volts[i].caption), 8, y);
        *volts[i].barInto = aradjform::Bar(GroupBox_Acc, volts[i].bar, QRect(48, y, 180, 17), 100, volts[i].large);
        *volts[i].labelInto = Label(GroupBox_Acc, volts[i].label, QString(), 236, y);
    }
    for (TScrollBar* b : { ScrollBar_Acc, ScrollBar_VExt, ScrollBar_VInt })
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_AccScroll(s, c, p); };
    // The discharge has a handler of its own, unlike the three bars above, although the scale is
    // the same.
    ScrollBar_Discharge->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_DischargeScroll(s, c, p); };

    // Probe, else, operation and management.
    PageControl_ArAdjust = new TPageControl(this);
    PageControl_ArAdjust->setObjectName(QStringLiteral("PageControl_ArAdjust"));
    PageControl_ArAdjust->setGeometry(8, 384, 316, 190);
    TabSheet_Probe = new TTabSheet(PageControl_ArAdjust, QStringLiteral("Probe"));
    TabSheet_Else = new TTabSheet(PageControl_ArAdjust, QStringLiteral("Else"));
    TabSheet_Operation = new TTabSheet(PageControl_ArAdjust, QStringLiteral("Operation"));
    TabSheet_Management = new TTabSheet(PageControl_ArAdjust, QStringLiteral("Management"));

    KyrBtn_Spot = KyrButton(TabSheet_Probe, "KyrBtn_Spot", QStringLiteral("Spot Beam"), QRect(8, 8, 96, 26));
    KyrBtn_Spot->setGroupIndex(2);
    KyrBtn_Spot->setAllowAllUp(true);
    KyrBtn_Spot->OnClick = [this](QObject* s) { KyrBtn_SpotClick(s); };
    KyrBtn_GoFCup = KyrButton(TabSheet_Probe, "KyrBtn_GoFCup", QStringLiteral("Go To F.Cup"), QRect(108, 8, 96, 26));
    KyrBtn_GoFCup->OnClick = [this](QObject* s) { KyrBtn_GoFCupClick(s); };
    KyrBtn_SaveFCupAr
        = KyrButton(TabSheet_Probe, "KyrBtn_SaveFCupAr", QStringLiteral("Save F.Cup (Ar)"), QRect(208, 8, 96, 26));
    KyrBtn_SaveFCupAr->OnClick = [this](QObject* s) { KyrBtn_SaveFCupArClick(s); };
    auto* probe = new TGroupBox(QStringLiteral("Probe Current"), TabSheet_Probe);
    probe->setGeometry(8, 44, 200, 44);
    Label(probe, nullptr, QStringLiteral("Now Data "), 8, 20);
    Label_ProbeNowValue = Label(probe, "Label_ProbeNowValue", QStringLiteral("*****"), 80, 20);

    // Callers pass a different group number for each toggle, so pressing one does not release
    // another.
    auto toggle = [](QWidget* parent, const char* name, const QString& caption, QRect r, int group) {
        TKyrBtn* b = KyrButton(parent, name, caption, r);
        b->setGroupIndex(group);
        b->setAllowAllUp(true);
        return b;
    };
    KyrBtn_BlankingOn = toggle(TabSheet_Else, "KyrBtn_BlankingOn", QStringLiteral("Branking On"), QRect(8, 8, 96, 26), 13);
    // The argon gun has no blanker: the link's blanking does nothing, so the
    // button would only seem to work.
    KyrBtn_BlankingOn->setEnabled(false);
    KyrBtn_BlankingOn->setToolTip(QStringLiteral("The Ar gun has no beam blanking"));
    KyrBtn_BlankingOn->OnClick = [this](QObject* s) { KyrBtn_BlankingOnClick(s); };
    KyrBtn_ScanStart = toggle(TabSheet_Else, "KyrBtn_ScanStart", QStringLiteral("Scan Start"), QRect(108, 8, 96, 26), 12);
    KyrBtn_ScanStart->OnClick = [this](QObject* sender) { KyrBtn_ScanStartClick(sender); };
    KyrBtn_StopValveOpen = toggle(TabSheet_Else, "KyrBtn_StopValveOpen", QStringLiteral("Stop Valve Open"),
        QRect(8, 40, 120, 26), 14);
    KyrBtn_StopValveOpen->OnClick = [this](QObject* s) { KyrBtn_StopValveOpenClick(s); };
    Label_StopValveOpen = Label(TabSheet_Else, "Label_StopValveOpen", QString(), 136, 46);
    KyrBtn_MassFlowValveOpen = toggle(TabSheet_Else, "KyrBtn_MassFlowValveOpen", QStringLiteral("Flow Valve Open"),
        QRect(8, 70, 120, 26), 15);
    KyrBtn_MassFlowValveOpen->OnClick = [this](QObject* s) { KyrBtn_MassFlowValveOpenClick(s); };
    Label_MassFlowValveOpen = Label(TabSheet_Else, "Label_MassFlowValveOpen", QString(), 136, 76);
    const Reading deflectors[] = {
        { "DEF X   :", "Label_MonDEFXValue", &Label_MonDEFXValue },
        { "DEF X-  :", "Label_MonDEFXBValue", &Label_MonDEFXBValue },
        { "DEF Y   :", "Label_MonDEFYValue", &Label_MonDEFYValue },
        { "DEF Y-  :", "Label_MonDEFYBValue", &Label_MonDEFYBValue },
    };
    for (size_t i = 0; i < std::size(deflectors); ++i) {
        // Same two-column layout as the monitor panel, starting below the valve buttons: entry 3
        // lands at x 156 and y 106 + 18 = 124.
        const int x = i % 2 == 0 ? 8 : 156;
        const int y = 106 + static_cast<int>(i / 2) * 18;
        Label(TabSheet_Else, nullptr, QLatin1String(deflectors[i].caption), x, y);
        *deflectors[i].into = Label(TabSheet_Else, deflectors[i].name, QString(), x + 60, y);
    }

    KyrBtn_ArHVOn = toggle(TabSheet_Operation, "KyrBtn_ArHVOn", QStringLiteral("HV ON"), QRect(8, 8, 96, 26), 16);
    KyrBtn_ArHVOn->OnClick = [this](QObject* s) { KyrBtn_ArHVOnClick(s); };
    KyrBtn_ArMode = toggle(TabSheet_Operation, "KyrBtn_ArMode", QStringLiteral("Ar Select"), QRect(108, 8, 96, 26), 11);
    KyrBtn_ArMode->OnClick = [this](QObject* s) { KyrBtn_ArModeClick(s); };
    KyrBtn_ArAngle = KyrButton(TabSheet_Operation, "KyrBtn_ArAngle", QStringLiteral("Ar Angle Adjust"),
        QRect(208, 8, 96, 26));
    KyrBtn_ArAngle->OnClick = [this](QObject* s) { KyrBtn_ArAngleClick(s); };
    Label(TabSheet_Operation, nullptr, QStringLiteral("Flow"), 8, 44);
    ScrollBar_Flow = aradjform::Bar(TabSheet_Operation, "ScrollBar_Flow", QRect(48, 42, 180, 17), 4095, 10);
    // Flow shares the voltage handler but not its scale: the 4096 steps there mean 0 to 100
    // percent.
    ScrollBar_Flow->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_AccScroll(s, c, p); };
    Label_FlowValue = Label(TabSheet_Operation, "Label_FlowValue", QString(), 236, 44);
    RadioGroup_OLDial = aradjform::Dial(TabSheet_Operation, "RadioGroup_OLDial", QStringLiteral("OL Dial"), QRect(8, 68, 140, 80));
    RadioGroup_OLDial->OnClick = [this](QObject* s) { RadioGroup_OLDialClick(s); };
    RadioGroup_CLDial = aradjform::Dial(TabSheet_Operation, "RadioGroup_CLDial", QStringLiteral("CL Dial"), QRect(156, 68, 140, 80));
    RadioGroup_CLDial->OnClick = [this](QObject* s) { RadioGroup_CLDialClick(s); };

    KyrBtn_ArMonitorStart
        = toggle(TabSheet_Management, "KyrBtn_ArMonitorStart", QStringLiteral("Sampling"), QRect(8, 8, 96, 26), 17);
    KyrBtn_ArMonitorStart->OnClick = [this](QObject* s) { KyrBtn_ArMonitorStartClick(s); };
    Label_EmissionTime = Label(TabSheet_Management, "Label_EmissionTime", QString(), 8, 48);
    KyrBtn_TotalReset = KyrButton(TabSheet_Management, "KyrBtn_TotalReset", QStringLiteral("Reset"), QRect(8, 72, 96, 26));
    KyrBtn_TotalReset->OnClick = [this](QObject* s) { KyrBtn_TotalResetClick(s); };
    PageControl_ArAdjust->setActivePage(TabSheet_Operation);

    // Scan magnification, deflector and their factors.
    PageControl_Alignment = new TPageControl(this);
    PageControl_Alignment->setObjectName(QStringLiteral("PageControl_Alignment"));
    PageControl_Alignment->setGeometry(8, 578, 316, 210);
    TabSheet_Scan = new TTabSheet(PageControl_Alignment, QStringLiteral("Scan"));
    TabSheet_Factor = new TTabSheet(PageControl_Alignment, QStringLiteral("Factor"));
    CbBox_ArMag = new TComboBox(TabSheet_Scan);
    CbBox_ArMag->setObjectName(QStringLiteral("CbBox_ArMag"));
    CbBox_ArMag->setGeometry(8, 6, 120, 22);
    CbBox_ArMag->setStyle(TComboBoxStyle::csDropDownList);
    // With nothing selected ItemIndex may be negative; SetMagIndex brings it into the list's
    // range.
    CbBox_ArMag->OnChange = [this](QObject*) { SetMagIndex(CbBox_ArMag->ItemIndex()); };
    const Row scan[] = {
        { "MAG X", "ScrollBar_MAG_X", "Label_MAG_XValue", &ScrollBar_MAG_X, &Label_MAG_XValue, 100 },
        { "MAG Y", "ScrollBar_MAG_Y", "Label_MAG_YValue", &ScrollBar_MAG_Y, &Label_MAG_YValue, 100 },
        { "DEF X", "ScrollBar_DEF_X", "Label_DEF_XValue", &ScrollBar_DEF_X, &Label_DEF_XValue, 100 },
        { "DEF Y", "ScrollBar_DEF_Y", "Label_DEF_YValue", &ScrollBar_DEF_Y, &Label_DEF_YValue, 100 },
    };
    for (size_t i = 0; i < std::size(scan); ++i) {
        const int y = 36 + static_cast<int>(i) * 22;
        Label(TabSheet_Scan, nullptr, QLatin1String(scan[i].caption), 8, y);
        *scan[i].barInto = aradjform::Bar(TabSheet_Scan, scan[i].bar, QRect(56, y, 172, 17), 4095, scan[i].large);
        *scan[i].labelInto = Label(TabSheet_Scan, scan[i].label, QString(), 236, y);
        (*scan[i].barInto)->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_DEF_KScroll(s, c, p); };
    }
    // While ticked, ScrollBar_DEF_KScroll copies a move of either magnification bar to the other
    // one.
    CheckBox_MagSync = new TCheckBox(TabSheet_Scan);
    CheckBox_MagSync->setObjectName(QStringLiteral("CheckBox_MagSync"));
    CheckBox_MagSync->setText(QStringLiteral("X/Y Sync"));
    CheckBox_MagSync->setGeometry(8, 128, 100, 20);
    CheckBox_MagSync->OnClick = [this](QObject* s) { CheckBox_MagSyncClick(s); };

    Label(TabSheet_Factor, nullptr, QStringLiteral("MAG KX"), 8, 10);
    NumEdit_MagKX = aradjform::FactorEdit(TabSheet_Factor, "NumEdit_MagKX", QRect(72, 8, 80, 22), 0, 1000);
    Label(TabSheet_Factor, nullptr, QStringLiteral("MAG KY"), 160, 10);
    NumEdit_MagKY = aradjform::FactorEdit(TabSheet_Factor, "NumEdit_MagKY", QRect(224, 8, 80, 22), 0, 1000);
    Label(TabSheet_Factor, nullptr, QStringLiteral("DEF KX"), 8, 38);
    NumEdit_DefKX = aradjform::FactorEdit(TabSheet_Factor, "NumEdit_DefKX", QRect(72, 36, 80, 22), -1000, 1000);
    Label(TabSheet_Factor, nullptr, QStringLiteral("DEF KY"), 160, 38);
    NumEdit_DefKY = aradjform::FactorEdit(TabSheet_Factor, "NumEdit_DefKY", QRect(224, 36, 80, 22), -1000, 1000);
    // A factor is taken over when the field is left, not at each keystroke, so a half-typed number
    // does not reach ArData.
    for (TNumEdit* e : { NumEdit_MagKX, NumEdit_MagKY, NumEdit_DefKX, NumEdit_DefKY })
        e->OnExit = [this](QObject* s) { NumEdit_KXExit(s); };
    KyrBtn_SaveFactor = KyrButton(TabSheet_Factor, "KyrBtn_SaveFactor", QStringLiteral("Save"), QRect(8, 72, 96, 26));
    KyrBtn_SaveFactor->OnClick = [this](QObject* s) { KyrBtn_SaveFactorClick(s); };
    PageControl_Alignment->setActivePage(TabSheet_Factor);
    // Attached after the page has been chosen, so that choosing it cannot start a bar refresh
    // while the window is still being built.
    PageControl_Alignment->OnChange = [this](QObject* s) { PageControl_AlignmentChange(s); };

    Timer_Monitor = new TTimer(this);
    Timer_Monitor->setInterval(aradjform::kMonitorMs);
    // Off until FormShow starts it; FormClose stops it again.
    Timer_Monitor->setEnabled(false);
    Timer_Monitor->OnTimer = [this] { Timer_MonitorTimer(Timer_Monitor); };
    // The high-voltage start sequence advances on this timer.
    Timer_ArHV_On = new TTimer(this);
    Timer_ArHV_On->setInterval(aradjform::kMonitorMs);
    // Armed by the HV button. Each tick switches the timer off first and on again at the end, so
    // it works as a one-shot that the sequence renews.
    Timer_ArHV_On->setEnabled(false);
    Timer_ArHV_On->OnTimer = [this] { Timer_ArHV_OnTimer(Timer_ArHV_On); };

    OpenDialog_ArLoad.Name = QStringLiteral("OpenDialog_ArLoad");
    SaveDialog_ArSave.Name = QStringLiteral("SaveDialog_ArSave");
}

// ---------------------------------------------------------------- life cycle

void TFormArAdj::FormCreate(QObject*)
{
    QFont f = KyrLabel_FileName->font();
    SetLocaleFont(f);
    KyrLabel_FileName->setFont(f);
    // Machine types 1 and 2 have the gun at 42.5, all others at 35.0.
    const uint8_t machine = GetMachineType();
    ArGunAngle = machine == 1 || machine == 2 ? 42.5 : 35.0;
    // Must follow buildControls, because the loaded factors are written into the number fields.
    LoadSettings();
    KyrBtn_Adjust->setDown(true);
    // The handler is called by hand so that the panels' enabled state agrees with the button from
    // the start.
    KyrBtn_AdjustClick(KyrBtn_Adjust);
}

void TFormArAdj::FormShow(QObject*)
{
    // Stands outside Guarded, so the monitor runs even if the first reading below fails.
    Timer_Monitor->setEnabled(true);
    Guarded([&] {
        UpdateScrollBars(true);
        if (KyrCom) {
            // Read once and used for both caption and button, so the two cannot disagree if the
            // valve moves in between.
            const bool stop = KyrCom->IsArStopValveOpen();
            Label_StopValveOpen->setCaption(stop ? QStringLiteral("Stop Valve Open") : QStringLiteral("Stop Valve Close"));
            KyrBtn_StopValveOpen->setDown(stop);
            const bool flow = KyrCom->IsArMassFlowValveOpen();
            Label_MassFlowValveOpen->setCaption(
                flow ? QStringLiteral("MassFlowValve Open") : QStringLiteral("MassFlowValve Close"));
            KyrBtn_MassFlowValveOpen->setDown(flow);
            // Takes over the magnification step the link holds; SetMagIndex fills the list,
            // selects the entry and passes the index to ArData.
            SetMagIndex(KyrCom->GetMagIndex1());
        }
    });
    repaint();
}

// Stopping this timer pauses the sampling as well, since WriteSample runs on the same tick. The
// high-voltage timer is not touched, so a start under way is not ended here.
void TFormArAdj::FormClose(QObject*, TCloseAction&)
{
    Timer_Monitor->setEnabled(false);
}

void TFormArAdj::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next control, as on the other adjust windows.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        // Accepting the event keeps Qt from passing the key on to a parent widget.
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

// Works in two stages: the values in use are settled first, from the file or from the defaults,
// then handed to ArData and the fields in one go. The second stage runs in all cases, so a missing
// or refused file still leaves a complete set.
void TFormArAdj::LoadSettings()
{
    const QString path = TArData::SettingsFile();
    // The values in use when the file is missing or refused.
    double rotation = 0.0;
    // Without a link the cup position defaults to zeros; with one, to the position the link
    // reports.
    std::array<double, 5> cup {};
    if (KyrCom) {
        cup = { KyrCom->GetFCupPositionX(), KyrCom->GetFCupPositionY(), KyrCom->GetFCupPositionZ(),
            KyrCom->GetFCupPositionT(), KyrCom->GetFCupPositionR() };
    }
    double total = 0.0;
    std::array<double, 4> factors { 1.0, 1.0, 1.0, 1.0 }; // DEF KX, DEF KY, MAG KX, MAG KY
    if (QFileInfo::exists(ResolvePath(path))) {
        try {
            const IniFile ini(path);
            // A section the file lacks keeps its defaults; a value that is no
            // number refuses the whole file.
            auto section = [&](const QString& name, auto&& read) {
                if (ini.SectionExists(name))
                    read(ColumnFileReader(path, name));
            };
            // The sections are read into copies. One bad number throws before the copies are taken
            // over, so a wrong Ar_MAG_KX also discards a cup position read correctly just before
            // it, and no mix of file and defaults can arise.
            double r = rotation;
            std::array<double, 5> c = cup;
            double t = total;
            std::array<double, 4> k = factors;
            section(QStringLiteral("GENERAL"),
                [&](const ColumnFileReader& s) { r = s.Number(QStringLiteral("SCAN_ROTATION_OFFSET"), r); });
            section(aradjform::kCupSection, [&](const ColumnFileReader& s) {
                for (size_t i = 0; i < c.size(); ++i)
                    c[i] = s.Number(QLatin1String(aradjform::kCupKeys[i]), c[i]);
            });
            // The section's spelling is part of the file format. With another spelling the section
            // would count as missing and the total emission time would fall back to 0.
            section(QStringLiteral("__TIME_INFOMATION"),
                [&](const ColumnFileReader& s) { t = s.Number(QStringLiteral("TOTAL_TIME"), t); });
            section(aradjform::kFactorSection, [&](const ColumnFileReader& s) {
                // The order has to match `factors`, DEF before MAG, since both are walked with the
                // same index.
                const char* keys[] = { "Ar_DEF_KX", "Ar_DEF_KY", "Ar_MAG_KX", "Ar_MAG_KY" };
                for (size_t i = 0; i < k.size(); ++i)
                    k[i] = s.Number(QLatin1String(keys[i]), k[i]);
            });
            // Reached when all sections have been read without an error; from here on the file's
            // values count.
            rotation = r;
            cup = c;
            total = t;
            factors = k;
        } catch (const EColumnFileError& e) {
            qCWarning(lcArAdj).noquote() << "settings refused:" << e.Message();
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    ScanRotationOffset = rotation;
    for (size_t i = 0; i < cup.size(); ++i)
        FCupPosition[i] = static_cast<float>(cup[i]);
    // The total is kept in days, as UpdateMonitor's factor of 86400 seconds shows.
    ArData->TotalTime = total;
    ArData->SetDefKX(factors[0]);
    ArData->SetDefKY(factors[1]);
    ArData->SetMagKX(factors[2]);
    ArData->SetMagKY(factors[3]);
    // The fields are filled from ArData rather than from `factors`, so they show what the setters
    // kept.
    NumEdit_MagKX->setDoubleValue(ArData->MagKX);
    NumEdit_MagKY->setDoubleValue(ArData->MagKY);
    NumEdit_DefKX->setDoubleValue(ArData->DefKX);
    NumEdit_DefKY->setDoubleValue(ArData->DefKY);
}

// ---------------------------------------------------------------- monitor

bool TFormArAdj::pageShown(TTabSheet* page) const
{
    // True for the active tab of the page control that holds it; false for a null page or one
    // without a page control. It does not tell whether the window itself is visible.
    return page && page->PageControl() && page->PageControl()->ActivePage() == page;
}

void TFormArAdj::Timer_MonitorTimer(QObject*)
{
    // A failed reading is logged and not shown in a dialog, which would come up again every half
    // second while the link is down. The sample is taken after the catch, so it does not depend on
    // the labels having been refreshed.
    try {
        UpdateMonitor();
    } catch (const std::exception& e) {
        qCWarning(lcArAdj) << "monitor pass failed:" << e.what();
    }
    WriteSample();
}

// Shows two kinds of value: the controller's read-backs, which need the link and keep their last
// text without it, and ArData's set-points, which are refreshed in either case. An exception from
// the link leaves the remaining labels for the next tick.
void TFormArAdj::UpdateMonitor()
{
    TArData& d = *ArData;
    if (KyrCom) {
        TKyrCom& c = *KyrCom;
        Label_AccVoltValue->setCaption(Format(QStringLiteral("%7.3fKV"), { c.GetArAccVoltage() }));
        // The factor 1000 turns the link's milliamperes into microamperes: a reading of 0.08 shows
        // as 80.0uA, which is also the ignition limit of the high-voltage start.
        Label_AccCurValue->setCaption(Format(QStringLiteral("%7.1fuA"), { c.GetArAccCurrent() * 1000.0 }));
        Label_DischageVoltValue->setCaption(Format(QStringLiteral("%7.3fKV"), { c.GetArDischargeVoltage() }));
        Label_DischageCurValue->setCaption(Format(QStringLiteral("%7.1fuA"), { c.GetArDischargeCurrent() * 1000.0 }));
        Label_MonVExtValue->setCaption(Format(QStringLiteral("%7.3fKV"), { c.GetArMonitorKVA() }));
        Label_MonVIntValue->setCaption(Format(QStringLiteral("%7.3fKV"), { c.GetArMonitorKVB() }));
        Label_MonCLValue->setCaption(Format(QStringLiteral("%7.3fKV"), { c.GetArCLVoltage() }));
        Label_MonOLValue->setCaption(Format(QStringLiteral("%7.3fKV"), { c.GetArOLVoltage() }));
        Label_MonFlowValue->setCaption(Format(QStringLiteral("%7.1f%%"), { c.GetArFlowMonitor() }));
    }
    // From here on the set-points, not measured values; a difference from the read-backs above is
    // the gun's deviation from what was asked.
    Label_AccValue->setCaption(Format(QStringLiteral("%6.2fkV"), { d.GetAcc() }));
    Label_VExtValue->setCaption(Format(QStringLiteral("%6.2fkV"), { d.GetVExt() }));
    Label_VIntValue->setCaption(Format(QStringLiteral("%6.2fkV"), { d.GetVInt() }));
    Label_CLCValue->setCaption(Format(QStringLiteral("%6.3fV"), { d.GetCL() }));
    Label_OLCValue->setCaption(Format(QStringLiteral("%6.3fV"), { d.GetOL() }));
    Label_CLFValue->setCaption(Format(QStringLiteral("%6.3fV"), { d.GetCLF() }));
    Label_OLFValue->setCaption(Format(QStringLiteral("%6.3fV"), { d.GetOLF() }));
    Label_MAG_XValue->setCaption(Format(QStringLiteral("%6.0f"), { d.GetMagX() }));
    Label_MAG_YValue->setCaption(Format(QStringLiteral("%6.0f"), { d.GetMagY() }));
    Label_DEF_XValue->setCaption(Format(QStringLiteral("%6.3fV"), { d.GetDefX() }));
    Label_DEF_YValue->setCaption(Format(QStringLiteral("%6.3fV"), { d.GetDefY() }));
    Label_DischargeValue->setCaption(Format(QStringLiteral("%6.2fkV"), { d.GetDischarge() }));
    Label_FlowValue->setCaption(Format(QStringLiteral("%6.2f%%"), { d.GetFlow() }));
    if (KyrCom) {
        // The captions follow the valves' reported state, also when the start sequence or argon
        // select moved them and not the buttons on this window.
        Label_StopValveOpen->setCaption(
            KyrCom->IsArStopValveOpen() ? QStringLiteral("Stop Valve Open") : QStringLiteral("Stop Valve Close"));
        Label_MassFlowValveOpen->setCaption(KyrCom->IsArMassFlowValveOpen() ? QStringLiteral("MassFlowValve Open")
                                                                            : QStringLiteral("MassFlowValve Close"));
    }
    // The values of the Else and Management pages are fetched while their page is in front, which
    // spares the link four calls per tick otherwise.
    if (pageShown(TabSheet_Else)) {
        if (KyrCom) {
            Label_MonDEFXValue->setCaption(Format(QStringLiteral("%7.3fV"), { KyrCom->GetArMonitorV1() }));
            Label_MonDEFXBValue->setCaption(Format(QStringLiteral("%7.3fV"), { KyrCom->GetArMonitorV2() }));
            Label_MonDEFYValue->setCaption(Format(QStringLiteral("%7.3fV"), { KyrCom->GetArMonitorV3() }));
            Label_MonDEFYBValue->setCaption(Format(QStringLiteral("%7.3fV"), { KyrCom->GetArMonitorV4() }));
        }
    } else if (pageShown(TabSheet_Management)) {
        // Days become whole seconds; the added 1e-6 keeps a product that falls a hair below a
        // whole second from being floored to the one before.
        const auto seconds = static_cast<int64_t>(std::floor(d.GetTotalTime() * 86400.0 + 1e-6));
        // Hours are not wrapped at 24: 1.5 days are 129600 seconds and show as 36:00:00. For 3725
        // seconds the three terms give 1, 62 % 60 = 2 and 5.
        Label_EmissionTime->setCaption(Format(QStringLiteral("Total Emission Time :%5d:%0.2d:%0.2d"),
            { static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60) }));
    }
    // The probe current is read while the spot button is down; after its release the label keeps
    // the last value.
    if (KyrBtn_Spot->Down() && KyrCom)
        Label_ProbeNowValue->setCaption(Format(QStringLiteral("%8.2fpA"), { KyrCom->GetProbeCurrent() }));
}

// The inverse of the scroll handlers: ArData's values go back to bar steps, rounded down. Any
// change to a scale here has to be made in the matching handler too, or a bar would jump after a
// load. With All false the scan bars are left out while their page is hidden.
void TFormArAdj::UpdateScrollBars(bool All)
{
    TArData& d = *ArData;
    ScrollBar_Acc->setPosition(aradjform::Floor(d.GetAcc() * 100.0));
    // Ext, Int and the discharge are held as negative kilovolts, while the bars start at 0: -0.25
    // kV puts the bar at 25.
    ScrollBar_VExt->setPosition(aradjform::Floor(std::fabs(d.GetVExt()) * 100.0));
    ScrollBar_VInt->setPosition(aradjform::Floor(std::fabs(d.GetVInt()) * 100.0));
    // 10 V over 4096 steps: 5 V gives 2048. 3 V gives 1228.8 and so 1228, which the scroll handler
    // would turn back into about 2.998 V.
    ScrollBar_CLC->setPosition(aradjform::Floor(d.GetCL() * 4096.0 / 10.0));
    ScrollBar_OLC->setPosition(aradjform::Floor(d.GetOL() * 4096.0 / 10.0));
    ScrollBar_CLF->setPosition(aradjform::Floor(d.GetCLF() * 4096.0 / 10.0));
    ScrollBar_OLF->setPosition(aradjform::Floor(d.GetOLF() * 4096.0 / 10.0));
    ScrollBar_Discharge->setPosition(aradjform::Floor(std::fabs(d.GetDischarge()) * 100.0));
    // Percent over 4096 steps: a flow of 25 percent gives 1024.
    ScrollBar_Flow->setPosition(aradjform::Floor(d.GetFlow() * 4096.0 / 100.0));
    if (!All && !pageShown(TabSheet_Scan))
        return;
    // The magnification scale maps 4095 units to 4096 steps, so 2047.5 gives position 2048 and the
    // handler turns 2048 back into 2047.5.
    ScrollBar_MAG_X->setPosition(aradjform::Floor(d.GetMagX() * 4096.0 / 4095.0));
    ScrollBar_MAG_Y->setPosition(aradjform::Floor(d.GetMagY() * 4096.0 / 4095.0));
    // The deflector runs from -40 V to +40 V, shifted to start at 0: 0 V sits at 2048 and +10 V at
    // 50 * 51.2 = 2560.
    ScrollBar_DEF_X->setPosition(aradjform::Floor((d.GetDefX() + 40.0) * 4096.0 / 80.0));
    ScrollBar_DEF_Y->setPosition(aradjform::Floor((d.GetDefY() + 40.0) * 4096.0 / 80.0));
}

void TFormArAdj::PageControl_AlignmentChange(QObject*)
{
    // Catches up the scan bars, which UpdateScrollBars(false) skips as long as their page is
    // hidden.
    Guarded([&] { UpdateScrollBars(false); });
}

// ---------------------------------------------------------------- set-points

void TFormArAdj::ScrollBar_AccScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    // The position becomes a double first, so that the divisions below keep their fractions.
    const double p = ScrollPos;
    Guarded([&] {
        // The sender picks both the set-point and the scale: position 25 means +0.25 kV for Acc
        // but -0.25 kV for Ext and Int, and 1024 means 25 percent for the flow. An unknown sender
        // changes nothing.
        if (Sender == ScrollBar_Acc)
            ArData->SetAcc(p / 100.0);
        else if (Sender == ScrollBar_VExt)
            ArData->SetVExt(-p / 100.0);
        else if (Sender == ScrollBar_VInt)
            ArData->SetVInt(-p / 100.0);
        else if (Sender == ScrollBar_Flow)
            ArData->SetFlow(p / 4096.0 * 100.0);
    });
}

void TFormArAdj::ScrollBar_CLOLScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    // Same scale as in UpdateScrollBars: 2048 gives 5 V, and the last step, 4095, gives about
    // 9.998 V.
    const double v = ScrollPos * 10.0 / 4096.0;
    Guarded([&] {
        if (Sender == ScrollBar_CLC)
            ArData->SetCL(v);
        else if (Sender == ScrollBar_CLF)
            ArData->SetCLF(v);
        else if (Sender == ScrollBar_OLC)
            ArData->SetOL(v);
        else if (Sender == ScrollBar_OLF)
            ArData->SetOLF(v);
    });
}

// Position 100 gives -1.00 kV, the same voltage the start sequence uses to ignite the gun.
void TFormArAdj::ScrollBar_DischargeScroll(QObject*, TScrollCode, int& ScrollPos)
{
    const double p = ScrollPos;
    Guarded([&] { ArData->SetDischarge(-p / 100.0); });
}

void TFormArAdj::ScrollBar_DEF_KScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    const int p = ScrollPos;
    // Used by the two magnification bars; the deflector branches work from the raw position with a
    // scale of their own.
    const double mag = p * 4095.0 / 4096.0;
    Guarded([&] {
        if (Sender == ScrollBar_MAG_X) {
            ArData->SetMagX(mag);
            if (CheckBox_MagSync->Checked()) {
                // With sync on, the partner needs both calls: the position for the display and the
                // ArData value for the gun.
                ScrollBar_MAG_Y->setPosition(p);
                ArData->SetMagY(mag);
            }
        } else if (Sender == ScrollBar_MAG_Y) {
            ArData->SetMagY(mag);
            if (CheckBox_MagSync->Checked()) {
                ScrollBar_MAG_X->setPosition(p);
                ArData->SetMagX(mag);
            }
        } else if (Sender == ScrollBar_DEF_X) {
            // Maps 0 to -40 V, 2048 to 0 V and 4095 to about +39.98 V.
            ArData->SetDefX(p * 80.0 / 4096.0 - 40.0);
        } else if (Sender == ScrollBar_DEF_Y) {
            ArData->SetDefY(p * 80.0 / 4096.0 - 40.0);
        }
    });
}

void TFormArAdj::CheckBox_MagSyncClick(QObject*)
{
    // X leads here: the Y bar takes its position, whether the box has just been ticked or cleared.
    ScrollBar_MAG_Y->setPosition(ScrollBar_MAG_X->Position());
}

// Disabling a container disables the bars inside it, the discharge bar included. The flow bar and
// the factor fields lie outside these three containers and stay usable, and positions set by code
// still come through.
void TFormArAdj::KyrBtn_AdjustClick(QObject*)
{
    const bool on = KyrBtn_Adjust->Down();
    GroupBox_Acc->setEnabled(on);
    GroupBox_CLOL->setEnabled(on);
    TabSheet_Scan->setEnabled(on);
}

// ---------------------------------------------------------------- factors

void TFormArAdj::NumEdit_KXExit(QObject* Sender)
{
    // Changes the factors in ArData for this session; they reach the settings file through
    // KyrBtn_SaveFactorClick.
    if (Sender == NumEdit_MagKX)
        ArData->SetMagKX(NumEdit_MagKX->DoubleValue());
    else if (Sender == NumEdit_MagKY)
        ArData->SetMagKY(NumEdit_MagKY->DoubleValue());
    else if (Sender == NumEdit_DefKX)
        ArData->SetDefKX(NumEdit_DefKX->DoubleValue());
    else if (Sender == NumEdit_DefKY)
        ArData->SetDefKY(NumEdit_DefKY->DoubleValue());
}

// Writes the values ArData holds rather than the fields' text. The keys have to match those
// LoadSettings reads, although their order here is free because each value travels with its key.
void TFormArAdj::KyrBtn_SaveFactorClick(QObject*)
{
    IniFile ini(TArData::SettingsFile());
    const std::pair<const char*, double> values[] = { { "Ar_MAG_KX", ArData->MagKX }, { "Ar_MAG_KY", ArData->MagKY },
        { "Ar_DEF_KX", ArData->DefKX }, { "Ar_DEF_KY", ArData->DefKY } };
    for (const auto& [key, value] : values) {
        // The first key that cannot be written ends the loop, so a read-only file gives one
        // message instead of four.
        if (!ini.WriteString(aradjform::kFactorSection, QLatin1String(key), FloatToStr(value))) {
            MessageDlg(QStringLiteral("%1: the factors could not be written.").arg(ini.FileName()), TMsgDlgType::mtError,
                mbOK);
            return;
        }
    }
}

// ---------------------------------------------------------------- files

QString TFormArAdj::ArFolder()
{
    // Callers pass the result through ResolvePath before creating the folder on disk.
    return ColumnFolder(QStringLiteral("AR"));
}

// One source for this path: SaveLast writes it, LoadLast reads it, and SaveArFile compares against
// it to protect the window's own copy.
QString TFormArAdj::LastArFileName()
{
    return JoinPath(ArFolder(), QStringLiteral("Last.ar"));
}

// Shows one path in this window, as caption and as tooltip, and in the maintenance window. Loading
// also passes it to the process view; Save As does not.
void TFormArAdj::showFileName(const QString& path, bool processView)
{
    KyrLabel_FileName->setCaption(path);
    Shape_FileName->setToolTip(path);
    maintewindow::ShowArFileName(path);
    if (processView)
        ProcessViewShowArFileName(path);
}

void TFormArAdj::KyrBtn_LoadClick(QObject*)
{
    LoadArFile();
}

void TFormArAdj::LoadArFile()
{
    aradjform::PrepareArDialog(OpenDialog_ArLoad);
    // Clears the previous choice, so the dialog opens without a preselected file.
    OpenDialog_ArLoad.FileName.clear();
    if (!OpenDialog_ArLoad.Execute(this))
        return;
    const QString path = OpenDialog_ArLoad.FileName;
    try {
        // Both failure branches return before showFileName, so the windows go on showing the
        // earlier name. A refused file gets its own message text; other failures go to the shared
        // report.
        ArData->LoadFromFile(path);
    } catch (const EColumnFileError& e) {
        qCWarning(lcArAdj).noquote() << "optics file refused:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return;
    } catch (const std::exception& e) {
        adjustcontrols::ReportFailure(e);
        return;
    }
    showFileName(path, true);
    // Lets the new name be painted before the bars are moved.
    ProcessMessages();
    // False leaves out the scan bars if their page is hidden; PageControl_AlignmentChange sets
    // them when it is opened.
    Guarded([&] { UpdateScrollBars(false); });
}

void TFormArAdj::KyrBtn_SaveAsClick(QObject*)
{
    SaveArFileAs();
}

void TFormArAdj::SaveArFileAs()
{
    aradjform::PrepareArDialog(SaveDialog_ArSave);
    // The inner quotes keep the letters AR from being read as format codes. The proposal is AR
    // plus six digits for today, and the dialog's default extension is ar.
    SaveDialog_ArSave.FileName = FormatDateTime(QStringLiteral("\"AR\"yymmdd"), Now());
    if (!SaveDialog_ArSave.Execute(this))
        return;
    const QString path = SaveDialog_ArSave.FileName;
    ArData->FileName = path;
    try {
        ArData->SaveToFile(path);
    } catch (const std::exception& e) {
        adjustcontrols::ReportFailure(e);
        return;
    }
    // Reached after a successful write, so a name is not shown for a file that could not be saved.
    showFileName(path, false);
}

void TFormArAdj::KyrBtn_SaveClick(QObject*)
{
    SaveArFile();
}

// Writes back to the file ArData names. If there is no such name the Save As dialog takes over,
// and cancelling that writes nothing.
void TFormArAdj::SaveArFile()
{
    const QString name = ArData->FileName;
    // "Last.ar" is the window's own copy: Save asks for a name instead.
    if (name.isEmpty() || adjustcontrols::IsLastFile(name, LastArFileName())) {
        SaveArFileAs();
        return;
    }
    try {
        ArData->SaveToFile(name);
    } catch (const std::exception& e) {
        adjustcontrols::ReportFailure(e);
    }
}

// Stores the present set-points for LoadLast. Callers must run it before they zero the set-points,
// or the zeros would be what the next start brings back.
void TFormArAdj::SaveLast()
{
    // The name is put back on both ways out, so the operator's own file, not the window's copy,
    // remains the target of Save.
    const QString kept = ArData->FileName;
    QDir().mkpath(ResolvePath(ArFolder()));
    try {
        ArData->SaveToFile(LastArFileName());
    } catch (const std::exception& e) {
        ArData->FileName = kept;
        adjustcontrols::ReportFailure(e);
        return;
    }
    ArData->FileName = kept;
}

// A refused file is reported and the start goes on without it. Other exceptions pass to the
// caller; in the start sequence they land in the timer's catch, which switches the high voltage
// off.
void TFormArAdj::LoadLast()
{
    try {
        ArData->LoadFromFile(LastArFileName());
    } catch (const EColumnFileError& e) {
        qCWarning(lcArAdj).noquote() << "last conditions refused:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

// ---------------------------------------------------------------- Faraday cup

void TFormArAdj::KyrBtn_SaveFCupArClick(QObject*)
{
    AskSaveFCupPosition();
}

void TFormArAdj::AskSaveFCupPosition()
{
    // Any answer but Yes, closing the dialog included, leaves the stored position as it was.
    if (MessageDlg(QStringLiteral("Save F.Cup (Ar) Position ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    Guarded([&] { SaveFCupPosition(); });
}

// Writes the present stage position to the settings file and nowhere else; FCupPosition is filled
// by LoadSettings.
void TFormArAdj::SaveFCupPosition()
{
    if (!KyrCom)
        return;
    float p[5] {};
    // The five values have to arrive in the order of kCupKeys, since the loop below pairs them by
    // index.
    KyrCom->GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
    IniFile ini(TArData::SettingsFile());
    for (size_t i = 0; i < std::size(aradjform::kCupKeys); ++i) {
        // The stage reports thousandths of the unit the file keeps: 12500 is written as 12.5.
        if (!ini.WriteString(aradjform::kCupSection, QLatin1String(aradjform::kCupKeys[i]), FloatToStr(p[i] / 1000.0))) {
            MessageDlg(QStringLiteral("%1: the Faraday-cup position could not be written.").arg(ini.FileName()),
                TMsgDlgType::mtError, mbOK);
            return;
        }
    }
}

void TFormArAdj::KyrBtn_GoFCupClick(QObject*)
{
    // The maintenance window does the move, so this button and that window share one path.
    maintewindow::MoveStageToArFCup();
}

// ---------------------------------------------------------------- spot, dials, angle

void TFormArAdj::KyrBtn_SpotClick(QObject*)
{
    if (!ScreenManager)
        return;
    Guarded([&] {
        if (KyrBtn_Spot->Down()) {
            // Ends a spot mode still set on the link before the screen manager places the new
            // spot.
            if (KyrCom)
                KyrCom->SetSpotMode(kWordFalse);
            // The button state has to be set before ClickSpotButton, which is not told whether the
            // spot goes on or off. Between the two, the beam is put at the centre of the DAC
            // range.
            ScreenManager->SetSpotButton(1, true);
            ScreenManager->SpotBeam(1, ScreenManager->DacCentreX, ScreenManager->DacCentreY, 0);
        } else {
            ScreenManager->SetSpotButton(1, false);
        }
        ScreenManager->ClickSpotButton(1);
    });
}

void TFormArAdj::RadioGroup_OLDialClick(QObject*)
{
    // The dial setting is sent while argon is the beam kind at index 1; with another beam in use a
    // click changes the selection alone.
    if (ScreenManager && ScreenManager->GetBeamKind(1) == beamkind::Ar)
        Guarded([&] { servicewindow::SetArDial(); });
}

void TFormArAdj::RadioGroup_CLDialClick(QObject* Sender)
{
    // SetArDial takes no argument that names a group, so one call serves both and the OL handler
    // can be reused as it is.
    RadioGroup_OLDialClick(Sender);
}

void TFormArAdj::KyrBtn_ArAngleClick(QObject*)
{
    // The angle window may not have been created; the button then does nothing.
    if (FormArAngle)
        FormArAngle->show();
}

// ---------------------------------------------------------------- emission time and sampling

void TFormArAdj::KyrBtn_TotalResetClick(QObject*)
{
    if (MessageDlg(QStringLiteral("Reset Total Emission Time. O.K.?"), TMsgDlgType::mtConfirmation, mbOKCancel) != mrOk)
        return;
    // The label follows on the next monitor tick with the Management page in front.
    ArData->ResetTotalTime();
}

void TFormArAdj::KyrBtn_ArMonitorStartClick(QObject*)
{
    if (KyrBtn_ArMonitorStart->Down()) {
        // Backdated by a full interval, so the next tick finds 300 seconds gone and writes the
        // first row at once.
        LastSampleTime = Now().addSecs(-aradjform::kSampleSeconds);
        SamplingOn = true;
    } else {
        SamplingOn = false;
    }
}

// Called on every monitor tick and returns early until a row is due. LastSampleTime moves on only
// after a complete write, so a failed reading or a failed write is tried again on the next tick.
void TFormArAdj::WriteSample()
{
    if (!SamplingOn || !KyrCom)
        return;
    const QDateTime now = Now();
    if (LastSampleTime.secsTo(now) < aradjform::kSampleSeconds)
        return;
    QString row;
    try {
        // The columns are time, acceleration current and discharge current in microamperes, and
        // probe current in picoamperes. The row is complete before the file is opened, so a link
        // failure halfway leaves no partial line behind.
        row = aradjform::CsvItem(FormatDateTime(QStringLiteral("dd hh:nn:ss"), now)) + QLatin1Char(',')
            + Format(QStringLiteral("%.3f"), { KyrCom->GetArAccCurrent() * 1000.0 }) + QLatin1Char(',')
            + Format(QStringLiteral("%.3f"), { KyrCom->GetArDischargeCurrent() * 1000.0 }) + QLatin1Char(',')
            + Format(QStringLiteral("%.3f"), { KyrCom->GetProbeCurrent() }) + QStringLiteral("\r\n");
    } catch (const std::exception& e) {
        qCWarning(lcArAdj) << "sample not read:" << e.what();
        return;
    }
    const QString path = ResolvePath(JoinPath(ColumnsHomePath(), QStringLiteral("ArSampling.csv")));
    QFile file(path);
    const QByteArray bytes = row.toUtf8();
    // All three must succeed, in this order. The flush belongs to the test because QFile buffers:
    // a full disk may show up only there.
    const bool written
        = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() && file.flush();
    if (!written) {
        // The grid waits for the row: the next tick tries the same row again.
        // One message for a run of failures, not one every half second.
        qCWarning(lcArAdj).noquote() << "sample not written to" << path << file.errorString();
        if (!sampleErrorShown_) {
            // Set before the dialog opens: a modal dialog keeps handling timer events, and the
            // next tick would otherwise open a second one on top.
            sampleErrorShown_ = true;
            MessageDlg(QStringLiteral("%1: %2").arg(path, file.errorString()), TMsgDlgType::mtError, mbOK);
        }
        return;
    }
    // A good write ends the run of failures, so a later one is reported again.
    sampleErrorShown_ = false;
    // Moves on by the interval and not to the present time, so delays do not add up: a row written
    // at 300.4 s leaves the next one due at 600 s. After a gap of 900 s, three successive ticks
    // write one row each until the grid has caught up.
    LastSampleTime = LastSampleTime.addSecs(aradjform::kSampleSeconds);
}

// ---------------------------------------------------------------- beam and magnification

void TFormArAdj::SetMagIndex(int32_t index)
{
    QStringList texts;
    MakeMagList(texts, 1);
    // This test also protects the clamp below, whose upper bound would be -1 for an empty list,
    // less than its lower bound.
    if (texts.isEmpty())
        return;
    // For a list of 22 entries, 30 becomes 21 and -1 becomes 0.
    index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(texts.size()) - 1);
    magIndex_ = index;
    // The list is replaced when its texts have changed, and the selection is set afterwards
    // because new items may reset it.
    if (CbBox_ArMag->Items() != texts)
        CbBox_ArMag->setItems(texts);
    CbBox_ArMag->setItemIndex(index);
    Guarded([&] { ArData->SetMagIndex(index); });
}

// Nothing is guarded here: a link failure goes to the caller, and beamOn_, set last, then keeps
// its old value.
void TFormArAdj::ArBeamOn()
{
    if (!KyrCom) {
        qCWarning(lcArAdj) << "no instrument link: argon beam not switched on";
        return;
    }
    KyrCom->SetArMassFlowValve(true);
    // A second start restarts the counted interval.
    ArData->SetTimeCount(true);
    // Lifts the hold that ArBeamOff or the end of the high-voltage start placed on the discharge,
    // so the voltage kept in ArData applies again.
    ArData->SetDischargeOff(false);
    beamOn_ = true;
}

// Ends the counted emission time with or without a link, so the total does not run on while the
// link is missing.
void TFormArAdj::ArBeamOff()
{
    if (KyrCom) {
        KyrCom->SetArMassFlowValve(false);
        ArData->SetTimeCount(false);
        // The discharge goes to 0; the value asked for is kept for the next start.
        ArData->SetDischargeOff(true);
    } else {
        qCWarning(lcArAdj) << "no instrument link: argon beam not switched off";
        ArData->SetTimeCount(false);
    }
    beamOn_ = false;
}

// Sets the button and then runs its handler, so a call from code and a click by the operator take
// the same path. PressHVOn and PressArMode work in the same way.
void TFormArAdj::SetArScan(bool on)
{
    KyrBtn_ScanStart->setDown(on);
    KyrBtn_ScanStartClick(KyrBtn_ScanStart);
}

void TFormArAdj::KyrBtn_ScanStartClick(QObject*)
{
    if (!KyrCom)
        return;
    Guarded([&] {
        // The handler reads the button's state rather than switching it, so SetArScan has to set
        // Down first.
        if (KyrBtn_ScanStart->Down())
            KyrCom->SetArScanOn();
        else
            KyrCom->SetArScanOff();
    });
}

void TFormArAdj::KyrBtn_BlankingOnClick(QObject*)
{
    if (!KyrCom)
        return;
    if (KyrBtn_BlankingOn->Down())
        KyrCom->SetArBlankingOn();
    else
        KyrCom->SetArBlankingOff();
}

void TFormArAdj::KyrBtn_StopValveOpenClick(QObject*)
{
    // Sends the state the button now has; the caption beside it follows the valve's reported state
    // on the next monitor tick.
    if (KyrCom)
        Guarded([&] { KyrCom->SetArStopValve(KyrBtn_StopValveOpen->Down()); });
}

void TFormArAdj::KyrBtn_MassFlowValveOpenClick(QObject*)
{
    // The same valve is moved by ArBeamOn, ArBeamOff and the start sequence, so the button may
    // differ from the valve until FormShow reads it again.
    if (KyrCom)
        Guarded([&] { KyrCom->SetArMassFlowValve(KyrBtn_MassFlowValveOpen->Down()); });
}

// ---------------------------------------------------------------- high voltage

const std::array<int32_t, 32> TFormArAdj::kArDialTable = [] {
    // Each entry is a quarter of its base value, with 1 standing in from index 14 on. nearbyint
    // rounds halves to the even number in the default mode: 15 gives 3.75 and so 4, 10 gives 2.5
    // and so 2, 6 gives 1.5 and so 2, and 2 gives 0.5 and so 0. The filled-in 1 also ends as 0.
    const int32_t base[14] = { 15, 15, 15, 15, 15, 15, 13, 10, 6, 4, 2, 6, 4, 2 };
    std::array<int32_t, 32> table {};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<int32_t>(std::nearbyint((i < 14 ? base[i] : 1) * 0.25));
    return table;
}();

// Leaves CLF, OLF and the flow alone. The flow must survive, because step 3 of the start sends
// ArData's flow to the controller.
void TFormArAdj::zeroSetPoints()
{
    ArData->SetCL(0.0);
    ArData->SetOL(0.0);
    ArData->SetAcc(0.0);
    ArData->SetDischarge(0.0);
    ArData->SetVExt(0.0);
    ArData->SetVInt(0.0);
}

// Keeps the HV buttons of the maintenance window and the process view in step with this one,
// blinking during a start and steady once it is done.
void TFormArAdj::setMirrorHV(bool down, bool blink)
{
    maintewindow::ShowArHVOn(down, blink);
    ProcessViewShowArHVOn(down, blink);
}

void TFormArAdj::PressHVOn(bool down)
{
    // Down has to be set before the handler runs, because the handler chooses between start and
    // switch-off by it.
    KyrBtn_ArHVOn->setDown(down);
    KyrBtn_ArHVOnClick(KyrBtn_ArHVOn);
}

void TFormArAdj::PressArMode(bool down)
{
    KyrBtn_ArMode->setDown(down);
    KyrBtn_ArModeClick(KyrBtn_ArMode);
}

void TFormArAdj::KyrBtn_ArHVOnClick(QObject*)
{
    if (!KyrCom)
        return;
    Guarded([&] {
        if (KyrBtn_ArHVOn->Down()) {
            // The set-points go to 0 first, so the start does not begin with the voltages of the
            // last run. The step is set before the timer is armed; the first tick, half a second
            // later, carries it out.
            zeroSetPoints();
            ArHVStep = 1;
            Timer_ArHV_On->setEnabled(true);
            KyrBtn_ArHVOn->StartBlink();
            setMirrorHV(true, true);
        } else {
            hvSwitchOff();
        }
    });
}

// Callers must have checked KyrCom, which is used here without a test. Serves the released button,
// a failed start and a link failure during a start.
void TFormArAdj::hvSwitchOff()
{
    // -1 means no start is in progress, so the set-points are those in use and worth keeping. This
    // has to come before zeroSetPoints, which would leave nothing but zeros to save.
    if (ArHVStep == -1) {
        SaveLast();
    } else {
        // A start that did not finish leaves "Last.ar" as it was.
        ArHVStep = -1;
        Timer_ArHV_On->setEnabled(false);
    }
    HVOn = false;
    zeroSetPoints();
    // Beam and gas are shut off on the link after the set-points are at 0; then the bars and the
    // other windows are brought into line.
    KyrCom->SetArBlankingOn();
    KyrCom->SetArStopValve(false);
    KyrCom->SetArMassFlowValve(false);
    UpdateScrollBars(true);
    setMirrorHV(false, false);
}

// One tick carries out one step. The normal path is 1, 3, 4, 5, 6, 7, 8; a missed limit in step 5
// or 7 leads to 100, which reports it. ArHVStep is kept between ticks, so waiting steps return at
// once and the window stays usable.
void TFormArAdj::Timer_ArHV_OnTimer(QObject*)
{
    // Off while the step runs: steps may sleep or open a dialog that handles events, and a second
    // tick must not enter the same step.
    Timer_ArHV_On->setEnabled(false);
    if (!KyrCom)
        return;
    const QDateTime now = Now();
    bool rearm = true;
    try {
        switch (ArHVStep) {
        case 1:
            ArHVError = 0;
            // These two valves are told to close one tick before the argon is let in.
            KyrCom->OpenIGValve(false);
            KyrCom->OpenSEFEValve(false);
            ArHVStep = 3;
            break;
        case 3:
            // The flow value is sent before the valves open, so the gas starts at the rate asked
            // for.
            KyrCom->SetArFlow(ArData->GetFlow());
            KyrCom->SetArStopValve(true);
            KyrCom->SetArMassFlowValve(true);
            // The start of the gas flow is the zero point for both the 30 second wait in step 4
            // and the 60 second limit in step 5.
            gasStart_ = now;
            ArHVStep = 4;
            break;
        case 4:
            // secsTo gives whole seconds, so the step ends once 31 are reached.
            if (gasStart_.secsTo(now) > 30)
                ArHVStep = 5;
            break;
        case 5:
            // The limit counts from the opening of the gas and not from this step, so after the
            // wait in step 4 about 30 seconds remain for the vacuum to become ready.
            if (!KyrCom->IsVacuumNotReady()) {
                KyrCom->PulseInterlockReset();
                // Sleep holds up the window's own thread, 200 ms in all for this step.
                Sleep(100);
                KyrCom->PulseInterlockReset();
                Sleep(100);
                ArHVStep = 6;
            } else if (gasStart_.secsTo(now) > 60) {
                ArHVError = 1;
                ArHVStep = 100;
            }
            break;
        case 6:
            // Ignition: -1 kV goes out even while the record holds the
            // discharge off.
            ArData->SetDischarge(-1.0);
            KyrCom->SetArDischarge(-1.0);
            dischargeStart_ = now;
            ArHVStep = 7;
            break;
        case 7:
            // 0.08 mA, shown as 80.0uA on the monitor panel, counts as a burning discharge. If it
            // is not exceeded within 30 seconds the start ends with error 2.
            if (KyrCom->GetArDischargeCurrent() > 0.08) {
                ArHVStep = 8;
            } else if (dischargeStart_.secsTo(now) > 30) {
                ArHVError = 2;
                ArHVStep = 100;
            }
            break;
        case 8:
            // Set before LoadLast; from now on ZeroArOptics and RestoreArOptics save and reload
            // the conditions.
            HVOn = true;
            KyrCom->SetArAcc(ArData->GetAcc());
            KyrCom->SetArStopValve(false);
            KyrCom->SetArMassFlowValve(false);
            // The discharge is held off again after ignition; ArBeamOn releases it when the beam
            // is wanted.
            ArData->SetDischargeOff(true);
            KyrBtn_ArHVOn->StopBlink();
            setMirrorHV(true, false);
            // Brings back the conditions saved at the last switch-off in place of the zeros the
            // start began with; the bars are then moved to match.
            LoadLast();
            UpdateScrollBars(true);
            // Set after LoadLast: if loading throws, the step is still 8 and the switch-off in the
            // catch does not write over the saved conditions.
            ArHVStep = -1;
            rearm = false;
            break;
        case 100: {
            rearm = false;
            KyrCom->SetArStopValve(false);
            KyrBtn_ArHVOn->StopBlink();
            // The button is released first, so the handler called below takes its switch-off
            // branch. ArHVStep is still 100 at that point, which keeps the saved conditions from
            // being overwritten.
            KyrBtn_ArHVOn->setDown(false);
            const int error = ArHVError;
            KyrBtn_ArHVOnClick(KyrBtn_ArHVOn);
            // The message comes last, when the gun is already switched off, so it does not matter
            // how long the operator leaves it open.
            if (error == 1)
                MessageDlg(QStringLiteral("Main Chamber Not Ready!! Vacuum Error"), TMsgDlgType::mtError, mbOK);
            else if (error == 2)
                MessageDlg(QStringLiteral("Ar Ion Gun Not Ready!! Dischage Failure"), TMsgDlgType::mtError, mbOK);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        // A link failure ends the start as a failed one would, with the reason.
        qCWarning(lcArAdj) << "high-voltage start step" << ArHVStep << "failed:" << e.what();
        KyrBtn_ArHVOn->StopBlink();
        KyrBtn_ArHVOn->setDown(false);
        // Guarded on its own because the link that has just failed may fail again here; the first
        // error is still reported afterwards.
        Guarded([&] { hvSwitchOff(); });
        adjustcontrols::ReportFailure(e);
        return;
    }
    // The second test catches a switch-off that came while the step was running: hvSwitchOff sets
    // -1, and the timer must then stay off.
    if (rearm && ArHVStep != -1)
        Timer_ArHV_On->setEnabled(true);
}

// ---------------------------------------------------------------- argon select

void TFormArAdj::refreshMagnification()
{
    if (!ScreenManager)
        return;
    const int kind = ScreenManager->GetBeamKind(1);
    // The index is held to 1 to 22, so the step up below goes no further than 23. An index of 0
    // ends as 1, and 25 ends as 22.
    const int32_t index = std::clamp<int32_t>(ScreenManager->GetMagIndexOfKind(kind), 1, 22);
    // Goes one step up and back again, so the magnification really changes and is set anew for the
    // beam kind just chosen, even though the index ends where it was.
    ScreenManager->SetMagIndexOfKind(kind, index + 1);
    Sleep(100);
    ScreenManager->SetMagIndexOfKind(kind, index);
}

void TFormArAdj::KyrBtn_ArModeClick(QObject*)
{
    if (!KyrCom)
        return;
    Guarded([&] {
        if (KyrBtn_ArMode->Down()) {
            // The beam kind comes first, because refreshMagnification at the end asks for the kind
            // at index 1 and works on that one.
            if (ScreenManager)
                (void)ScreenManager->SetBeamKind(1, beamkind::Ar);
            KyrCom->SetArStopValve(true);
            if (maintewindow::Present()) {
                // The table in use has to be read before the argon table replaces it, as
                // SavedDialTable is what deselecting sends back.
                maintewindow::ReadDialTuneTable(0, SavedDialTable);
                maintewindow::SendDialTuneTable(0, kArDialTable);
            }
            Sleep(100);
            KyrCom->SetArScanOn();
            maintewindow::ShowArMode(true);
            ProcessViewSetArSelect(true);
            LockMainControls(true);
            refreshMagnification();
        } else {
            KyrCom->SetArStopValve(false);
            // Stops the gas and the emission count and holds the discharge off. The high voltage
            // is not switched off by this button.
            ArBeamOff();
            maintewindow::SendDialTuneTable(0, SavedDialTable);
            Sleep(100);
            maintewindow::ShowArMode(false);
            ProcessViewSetArSelect(false);
            KyrCom->SetArScanOff();
            LockMainControls(false);
            // Asked after LockMainControls(false), which may show the electron beam as selected;
            // asked earlier, the answer could be the state from before the unlocking.
            const bool eb = MainEbSelected();
            if (ScreenManager)
                (void)ScreenManager->SetBeamKind(1, eb ? beamkind::Eb : beamkind::Fib);
            // Runs after the beam kind has been changed back, so it renews the magnification of
            // the electron or ion beam and not that of argon.
            refreshMagnification();
        }
    });
}

void TFormArAdj::LockMainControls(bool Lock)
{
    // If the main controls report that they could not be switched, the electron beam display is
    // left alone as well.
    if (!LockMainBeamControls(Lock))
        return;
    if (MainHasOption("Monitoring SEM"))
        maintewindow::ShowElectronBeamSelected(!Lock);
}

// Parks the optics at zero while the high voltage stays on, and pairs with RestoreArOptics. A
// second call before the restore would save the zeros over the conditions to be restored.
void TFormArAdj::ZeroArOptics()
{
    if (HVOn)
        SaveLast();
    Guarded([&] {
        ArData->SetCL(0.0);
        ArData->SetOL(0.0);
        // Unlike zeroSetPoints, this also clears CLF and OLF, so the lenses are fully at zero.
        ArData->SetCLF(0.0);
        ArData->SetOLF(0.0);
        ArData->SetAcc(0.0);
        ArData->SetDischarge(0.0);
        ArData->SetVExt(0.0);
        ArData->SetVInt(0.0);
    });
}

void TFormArAdj::RestoreArOptics()
{
    // The same test as in ZeroArOptics: without high voltage nothing was saved there, and an older
    // file would be loaded instead.
    if (HVOn)
        LoadLast();
}
