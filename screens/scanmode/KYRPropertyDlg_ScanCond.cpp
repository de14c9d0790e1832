/*
 * Builds and runs the window that edits beam conditions, scan speeds, photo-scan options, scan
 * timing and auto-focus parameters. The constructor lays out the pages, FormCreate fills them
 * once, and FormShow refreshes them and applies user level and installed options. Most edits go at
 * once into the ion or SEM scan control, or into the selected condition, when a control is clicked
 * or left; OK then writes the files. The photo options exist a second time in FormPreScanProperty,
 * and handlers here serve both windows and copy the stored value to each. The timing pages work
 * from a list of bindings that pairs each control with one scan-control field.
 */
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/StripControls.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "screens/autofocus/AutoFocusPages.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/toolwin/FormPreScanProperty.h"

Q_LOGGING_CATEGORY(lcScanCond, "kyr.screens.scanmode")

TKYRPropertyDlg_ScanCond* KYRPropertyDlg_ScanCond = nullptr;

namespace
{
// The position in this table is the condition number: it is passed to GetCondition, kept in
// CurrentIndex and used for the main window's hints. The captions below run in parallel, so both
// tables must change together.
constexpr const char* kConditionButtons[9] = { "SPB_ScanView", "SPB_ScanUFine", "SPB_ScanFine", "SPB_ScanMid",
    "SPB_ScanRough", "SPB_ScanURough", "SPB_ScanUser1", "SPB_ScanUser2", "SPB_ScanUser3" };
constexpr const char* kConditionCaptions[9] = { "View", "U.Fine", "Fine", "Middle", "Rough", "U.Rough", "User1",
    "User2", "User3" };
// Stored in a condition for a default speed that is none of the five speeds 0 to 4. The combo box
// shows it as row 5, so code and row differ and are converted both ways.
constexpr uint8_t kStaySpeed = 7;

// Hands back the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <class T> T* named(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

TLabel* label(QWidget* parent, const QString& caption, int x, int y)
{
    auto* l = new TLabel(caption, parent);
    l->move(x, y);
    return l;
}

// Auto-size is switched off before the geometry is set, so the field keeps its width when a longer
// or shorter value is shown later.
TKyrLabel* valueLabel(QWidget* parent, const QString& name, int x, int y, int w)
{
    auto* l = named(new TKyrLabel(parent), name);
    l->setAutoSize(false);
    l->setGeometry(x, y, w, 20);
    return l;
}

// Range checking is switched on here for each edit. The limits matter beyond the display too:
// ParameterExit clamps typed values to the same minimum and maximum.
TNumEdit* numBox(QWidget* parent, const QString& name, const QString& format, double lo, double hi, int x, int y,
    int w = 70)
{
    auto* e = named(new TNumEdit(parent), name);
    e->setNumFormat(format);
    e->setMinValue(lo);
    e->setMaxValue(hi);
    e->setRangeCheck(true);
    e->setGeometry(x, y, w, 22);
    return e;
}

TCheckBox* check(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w = 90)
{
    auto* c = named(new TCheckBox(caption, parent), name);
    c->setGeometry(x, y, w, 20);
    return c;
}

TRadioGroup* radioGroup(QWidget* parent, const QString& name, const QString& caption, const QStringList& items,
    int columns, QRect r)
{
    auto* g = named(new TRadioGroup(parent), name);
    g->setTitle(caption);
    g->setItems(items);
    g->setColumns(columns);
    g->setGeometry(r);
    return g;
}

// Turns the density code into the number of times the pixel count grows: 0 is x1, 1 is x4 and 2 is
// x16. An unknown code counts as x1.
int densityFactor(uint8_t density)
{
    switch (density) {
    case 1: return 4;
    case 2: return 16;
    default: return 1;
    }
}

// This and the two helpers below write only on a difference. Setting a control can run its
// handler, which sets the twin controls in turn; the echo ends as soon as the values agree. A null
// control is skipped, because the photo-scan properties window need not exist.
void setCheckedIfDiffers(TCheckBox* box, bool value)
{
    if (box && box->Checked() != value)
        box->setChecked(value);
}

void setIndexIfDiffers(TRadioGroup* group, int index)
{
    if (group && group->ItemIndex() != index)
        group->setItemIndex(index);
}

void setComboIfDiffers(TComboBox* box, int index)
{
    if (box && box->ItemIndex() != index)
        box->setItemIndex(index);
}
} // namespace

// The tab sheets must exist before the build functions, which use them as parents. The auto-focus
// pages must exist before FormCreate, which loads their parameters without testing the pointer.
TKYRPropertyDlg_ScanCond::TKYRPropertyDlg_ScanCond(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_ScanCond"));
    setWindowTitle(QStringLiteral("Beam Condition Properties"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setNoBorderIcons();
    setFixedSize(378, 642);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);

    PageControl_ScanCond = named(new TPageControl(this), QStringLiteral("PageControl_ScanCond"));
    PageControl_ScanCond->setGeometry(4, 4, 370, 590);
    PageControl_ScanCond->OnChange = [this](QObject* s) { PageControl_ScanCondChange(s); };
    TabSheet_Setting = named(new TTabSheet(PageControl_ScanCond, QStringLiteral("Setting")),
        QStringLiteral("TabSheet_Setting"));
    TabSheet_ScanSpeed = named(new TTabSheet(PageControl_ScanCond, QStringLiteral("Scan Speed")),
        QStringLiteral("TabSheet_ScanSpeed"));
    TabSheet_Parameter = named(new TTabSheet(PageControl_ScanCond, QStringLiteral("Parameter")),
        QStringLiteral("TabSheet_Parameter"));
    TabSheet_AFParam = named(new TTabSheet(PageControl_ScanCond, QStringLiteral("Auto Focus Param.")),
        QStringLiteral("TabSheet_AFParam"));
    TabSheet_AFExpert = named(new TTabSheet(PageControl_ScanCond, QStringLiteral("AF Expert Param")),
        QStringLiteral("TabSheet_AFExpert"));
    TabSheet_SEMParameter = named(new TTabSheet(PageControl_ScanCond, QStringLiteral("SEM Parameter")),
        QStringLiteral("TabSheet_SEMParameter"));

    buildSettingPage();
    buildSpeedPage();
    buildParameterPage(TabSheet_Parameter, false);
    buildParameterPage(TabSheet_SEMParameter, true);
    AfPages = new TAutoFocusPages(TabSheet_AFParam, TabSheet_AFExpert, this);

    Btn_OK = named(new TButton(QStringLiteral("OK"), this), QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(96, 604, 80, 28);
    Btn_OK->OnClick = [this](QObject* s) { Btn_OKClick(s); };
    Btn_Cancel = named(new TButton(QStringLiteral("Cancel"), this), QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(200, 604, 80, 28);
    Btn_Cancel->OnClick = [this](QObject* s) { Btn_CancelClick(s); };
}

// Lays out the page of one beam condition: the buttons that choose it, its comment, the aperture
// data and the defaults. The controls stay empty here; ShowConditionSettings fills them.
void TKYRPropertyDlg_ScanCond::buildSettingPage()
{
    QWidget* p = TabSheet_Setting;
    for (int i = 0; i < 9; ++i) {
        auto* b = named(new TSpeedButton(p), QLatin1String(kConditionButtons[i]));
        b->setCaption(QLatin1String(kConditionCaptions[i]));
        b->setGroupIndex(1);
        // The buttons form a grid of three columns. Number 4, Rough, falls in column 1 and row 1,
        // so it sits at x = 8 + 116 = 124 and y = 8 + 30 = 38.
        b->setGeometry(8 + (i % 3) * 116, 8 + (i / 3) * 30, 112, 26);
        b->OnClick = [this](QObject* s) { SPB_ScanClick(s); };
        conditionButtons_[static_cast<size_t>(i)] = b;
    }
    // These members are second names for the array entries and depend on the order of the button
    // table.
    SPB_ScanView = conditionButtons_[0];
    SPB_ScanUFine = conditionButtons_[1];
    SPB_ScanFine = conditionButtons_[2];
    SPB_ScanMid = conditionButtons_[3];
    SPB_ScanRough = conditionButtons_[4];
    SPB_ScanURough = conditionButtons_[5];
    SPB_ScanUser1 = conditionButtons_[6];
    SPB_ScanUser2 = conditionButtons_[7];
    SPB_ScanUser3 = conditionButtons_[8];

    CkBox_ScanCondEdit = check(p, QStringLiteral("CkBox_ScanCondEdit"), QStringLiteral("Edit"), 8, 104);
    CkBox_ScanCondEdit->OnClick = [this](QObject* s) { CkBox_ScanCondEditClick(s); };
    label(p, QStringLiteral("Comment:"), 8, 134);
    Edit_Comment = named(new TEdit(p), QStringLiteral("Edit_Comment"));
    Edit_Comment->setGeometry(90, 130, 262, 24);
    Edit_Comment->OnExit = [this](QObject* s) { Edit_CommentExit(s); };

    // The aperture data and the default settings each have a panel of their own, so the Edit box
    // can switch a whole group by its parent.
    Panel_Current = named(new TPanel(p), QStringLiteral("Panel_Current"));
    Panel_Current->setGeometry(8, 164, 346, 128);
    label(Panel_Current, QStringLiteral("Aperture #"), 8, 8);
    KyrLabel_ApNo = valueLabel(Panel_Current, QStringLiteral("KyrLabel_ApNo"), 180, 6, 150);
    label(Panel_Current, QStringLiteral("Acc V (KV)"), 8, 38);
    KyrLabel_AccVValue = valueLabel(Panel_Current, QStringLiteral("KyrLabel_AccVValue"), 180, 36, 150);
    label(Panel_Current, QStringLiteral("Probe (pA)"), 8, 68);
    KyrLabel_Current = valueLabel(Panel_Current, QStringLiteral("KyrLabel_Current"), 180, 66, 150);
    label(Panel_Current, QStringLiteral("Beam Size (nm)"), 8, 98);
    NumEdit_BeamSize =
        numBox(Panel_Current, QStringLiteral("NumEdit_BeamSize"), QStringLiteral("%5.0f"), 10, 10000, 180, 96, 150);
    // The beam size is written into the aperture table as entered; only a
    // size that is no size at all is refused (NumEdit_BeamSizeExit).
    NumEdit_BeamSize->setRangeCheck(false);
    NumEdit_BeamSize->OnExit = [this](QObject* s) { NumEdit_BeamSizeExit(s); };

    Panel_ScanCondElse = named(new TPanel(p), QStringLiteral("Panel_ScanCondElse"));
    Panel_ScanCondElse->setGeometry(8, 300, 346, 110);
    label(Panel_ScanCondElse, QStringLiteral("Default Setting"), 8, 6);
    label(Panel_ScanCondElse, QStringLiteral("Scan Speed"), 20, 34);
    CbBox_ScanSpeedDefault = named(new TComboBox(Panel_ScanCondElse), QStringLiteral("CbBox_ScanSpeedDefault"));
    CbBox_ScanSpeedDefault->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ScanSpeedDefault->setGeometry(180, 30, 150, 24);
    CbBox_ScanSpeedDefault->OnChange = [this](QObject* s) { CbBox_ScanSpeedDefaultChange(s); };
    Label_Neutralization = label(Panel_ScanCondElse, QStringLiteral("Neutralization"), 20, 70);
    Label_Neutralization->setObjectName(QStringLiteral("Label_Neutralization"));
    Shape_FileNameEShower = named(new TShape(Panel_ScanCondElse), QStringLiteral("Shape_FileNameEShower"));
    Shape_FileNameEShower->setGeometry(120, 66, 180, 26);
    KyrLabel_FileNameEShower = valueLabel(Panel_ScanCondElse, QStringLiteral("KyrLabel_FileNameEShower"), 124, 69, 172);
    SPB_FileNameEShower = named(new TSpeedButton(Panel_ScanCondElse), QStringLiteral("SPB_FileNameEShower"));
    SPB_FileNameEShower->setCaption(QStringLiteral("..."));
    SPB_FileNameEShower->setToolTip(QStringLiteral("Select Neutralization File"));
    SPB_FileNameEShower->setGeometry(306, 66, 30, 26);
    SPB_FileNameEShower->OnClick = [this](QObject* s) { SPB_FileNameEShowerClick(s); };
}

// Builds five rows of scan speeds, the line-sync settings and then one photo-scan group for each
// beam. The five speed boxes and both photo speed boxes share one handler, which finds the speed
// from the sender.
void TKYRPropertyDlg_ScanCond::buildSpeedPage()
{
    QWidget* p = TabSheet_ScanSpeed;
    label(p, QStringLiteral("Dwell Time (usec)"), 100, 6);
    label(p, QStringLiteral("1000x1000(sec)"), 230, 6);
    for (int i = 0; i < 5; ++i) {
        const int y = 28 + i * 28;
        label(p, QStringLiteral("Speed %1").arg(i + 1), 12, y + 3);
        auto* c = named(new TComboBox(p), QStringLiteral("CbBox_Speed%1").arg(i + 1));
        c->setStyle(TComboBoxStyle::csDropDownList);
        c->setGeometry(100, y, 100, 24);
        c->OnChange = [this](QObject* s) { CbBox_SpeedChange(s); };
        CbBox_Speed[static_cast<size_t>(i)] = c;
        KyrLabel_sp1000Time[static_cast<size_t>(i)] =
            valueLabel(p, QStringLiteral("KyrLabel_sp%11000Time").arg(i + 1), 230, y + 2, 100);
    }
    CkBox_AddLineSync = check(p, QStringLiteral("CkBox_AddLineSync"), QStringLiteral("LineSync"), 12, 172);
    CkBox_AddLineSync->OnClick = [this](QObject* s) { CkBox_AddLineSyncClick(s); };
    NumEdit_LimitTimeAddLineSync = numBox(p, QStringLiteral("NumEdit_LimitTimeAddLineSync"),
        QStringLiteral("    %5.0f"), 0, 10000, 120, 170, 100);
    // A start value only: FormCreate replaces it with the limit held by the ion scan control, if
    // there is one.
    NumEdit_LimitTimeAddLineSync->setDoubleValue(1000);
    NumEdit_LimitTimeAddLineSync->OnExit = [this](QObject* s) { NumEdit_LimitTimeAddLineSyncExit(s); };
    label(p, QStringLiteral("(usec)"), 226, 174);

    const QStringList accum { QStringLiteral("Dot Accumulate"), QStringLiteral("Frame Accumulate"),
        QStringLiteral("Line Accumulate") };
    const QStringList density { QStringLiteral("x1"), QStringLiteral("x4"), QStringLiteral("x16") };
    const QStringList lines { QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20") };
    // One pass builds the ion group and the next the SEM group with the same layout, 182 pixels
    // lower. The local pointers are sorted into the members of the right beam at the end of the
    // pass, so a control added here needs a member in both branches.
    for (int beam = 0; beam < 2; ++beam) {
        const QString sfx = beam == 0 ? QStringLiteral("SIM") : QStringLiteral("SEM");
        auto* g = named(new TGroupBox(QStringLiteral("Photo Scan (%1)").arg(sfx), p),
            QStringLiteral("Panel_PhotoScan%1").arg(sfx));
        g->setGeometry(6, 200 + beam * 182, 352, 178);
        label(g, QStringLiteral("Speed"), 8, 24);
        auto* speed = named(new TComboBox(g), QStringLiteral("CbBox_PhotoSpeed%1").arg(sfx));
        speed->setStyle(TComboBoxStyle::csDropDownList);
        speed->setGeometry(56, 20, 80, 24);
        speed->OnChange = [this](QObject* s) { CbBox_SpeedChange(s); };
        auto* lineSync = check(g, QStringLiteral("CkBox_PhotoLineSync%1").arg(sfx), QStringLiteral("LineSync"), 146, 22);
        lineSync->OnClick = [this](QObject* s) { CkBox_PhotoLineSyncClick(s); };
        auto* preScan = check(g, QStringLiteral("CheckBoxPreScan%1").arg(sfx), QStringLiteral("PreScan"), 246, 22);
        preScan->OnClick = [this](QObject* s) { CheckBoxPreScanClick(s); };
        auto* mode = radioGroup(g, QStringLiteral("RdGroup_AccumuType%1").arg(sfx), QStringLiteral("Accumulate Mode"),
            accum, 1, QRect(8, 50, 166, 90));
        mode->OnClick = [this](QObject* s) { RdGroup_AccumuTypeClick(s); };
        auto* dens = radioGroup(g, QStringLiteral("RadioGroupScanDensity%1").arg(sfx), QStringLiteral("Scan Density"),
            density, 3, QRect(180, 50, 164, 44));
        auto* lineNum = radioGroup(g, QStringLiteral("RGLineAccumNum%1").arg(sfx), QStringLiteral("Line Accum Number"),
            lines, 4, QRect(180, 96, 164, 44));
        auto* time = valueLabel(g,
            beam == 0 ? QStringLiteral("KyrLabel_PhotoA1000Time") : QStringLiteral("KyrLabel_PhotoA1000TimeSEM"), 8,
            148, 160);
        if (beam == 0) {
            Panel_PhotoScanSIM = g;
            CbBox_PhotoSpeedSIM = speed;
            CkBox_PhotoLineSyncSIM = lineSync;
            CheckBoxPreScanSIM = preScan;
            RdGroup_AccumuTypeSIM = mode;
            RadioGroupScanDensitySIM = dens;
            RGLineAccumNumSIM = lineNum;
            KyrLabel_PhotoA1000Time = time;
            // The density and line-number groups get one handler per beam. The other photo
            // controls share a handler that works out the beam from the sender.
            dens->OnClick = [this](QObject* s) { RadioGroupScanDensitySIMClick(s); };
            lineNum->OnClick = [this](QObject* s) { RGLineAccumNumSIMClick(s); };
        } else {
            Panel_PhotoScanSEM = g;
            CbBox_PhotoSpeedSEM = speed;
            CkBox_PhotoLineSyncSEM = lineSync;
            CheckBoxPreScanSEM = preScan;
            RdGroup_AccumuTypeSEM = mode;
            RadioGroupScanDensitySEM = dens;
            RGLineAccumNumSEM = lineNum;
            KyrLabel_PhotoA1000TimeSEM = time;
            dens->OnClick = [this](QObject* s) { RadioGroupScanDensitySEMClick(s); };
            lineNum->OnClick = [this](QObject* s) { RGLineAccumNumSEMClick(s); };
        }
    }
}

// Registers a control with the functions that read and write its field, and sends its events to
// ParameterExit, which finds the entry again by the control's address. A number edit also gets
// this window as event filter, so that Enter commits it. With whole set, the value is rounded
// before it is stored; the dummy read times pass false to keep their decimals.
void TKYRPropertyDlg_ScanCond::bind(QWidget* control, bool sem, std::function<double(TScanCtrl&)> get,
    std::function<void(TScanCtrl&, double)> set, bool whole)
{
    bindings_.push_back({ control, std::move(get), std::move(set), sem, whole });
    if (auto* e = qobject_cast<TNumEdit*>(control)) {
        e->OnExit = [this](QObject* s) { ParameterExit(s); };
        e->installEventFilter(this);
    } else if (auto* c = qobject_cast<TCheckBox*>(control)) {
        c->OnClick = [this](QObject* s) { ParameterExit(s); };
    } else if (auto* b = qobject_cast<TComboBox*>(control)) {
        b->OnChange = [this](QObject* s) { ParameterExit(s); };
    }
}

// Integer members of the scan control, as numbers for the bindings.
#define KYR_INT_FIELD(member) \
    [](TScanCtrl& c) { return static_cast<double>(c.member); }, \
        [](TScanCtrl& c, double v) { c.member = static_cast<int32_t>(v); }
// Like the macro above, this one expands to two arguments, the getter and the setter. No cast is
// made here, so fractions survive unless the binding asks for whole numbers.
#define KYR_REAL_FIELD(member) \
    [](TScanCtrl& c) { return c.member; }, [](TScanCtrl& c, double v) { c.member = v; }
// Flags travel through the bindings as 1 and 0, and any value other than zero is stored as true.
#define KYR_FLAG_FIELD(member) \
    [](TScanCtrl& c) { return c.member ? 1.0 : 0.0; }, [](TScanCtrl& c, double v) { c.member = v != 0; }
// The blanking switches are stored inverted: a ticked box is a false field.
#define KYR_NOT_FLAG_FIELD(member) \
    [](TScanCtrl& c) { return c.member ? 0.0 : 1.0; }, [](TScanCtrl& c, double v) { c.member = v == 0; }

// Builds the timing page for either beam. The shared controls are made and bound first; the SEM
// flag adds a prefix to their names and picks the scan control they write to. The SEM page then
// returns early, and the rest adds controls that only the ion page has.
void TKYRPropertyDlg_ScanCond::buildParameterPage(QWidget* page, bool sem)
{
    const QString pre = sem ? QStringLiteral("SEM") : QString();
    const auto num = [&](const char* name, const QString& caption, const QString& format, double lo, double hi,
                         QWidget* parent, int x, int y) {
        // A caption longer than the column's room moves its edit right.
        const TLabel* l = label(parent, caption, x, y + 3);
        // Edits normally line up 150 pixels right of their caption's start: for x = 8 that is 158.
        // A caption that ends at 170 pushes its edit to 174.
        const int editX = std::max(x + 150, l->x() + l->width() + 4);
        return numBox(parent, QStringLiteral("NumEdit_%1%2").arg(pre, QLatin1String(name)), format, lo, hi, editX, y);
    };
    const auto box = [&](const char* name, const QString& caption, QWidget* parent, int x, int y) {
        return check(parent, QStringLiteral("CkBox_%1%2").arg(pre, QLatin1String(name)), caption, x, y);
    };
    const QString f3 = QStringLiteral("%3.0f");
    const QString f8_1 = QStringLiteral("%8.1f");
    const QString f8_3 = QStringLiteral("%8.3f");

    auto* fast = named(new TGroupBox(QStringLiteral(" FastScan"), page), QStringLiteral("GroupBox_%1FastScan").arg(pre));
    fast->setGeometry(4, 2, 356, 188);
    TNumEdit* syncH = num("SyncH", QStringLiteral("SyncH"), f3, 0, 999, fast, 8, 20);
    // Shown only until ShowScanParameters loads the stored value.
    syncH->setDoubleValue(10);
    // The lower limit of B Wait is 4 here and in the AddScan group, but 1 in FastProcScan. Since
    // ParameterExit clamps to it, a typed 2 is stored as 4 here and stays 2 there.
    TNumEdit* fastB = num("FastBWait", QStringLiteral("B Wait"), f3, 4, 999, fast, 8, 44);
    TNumEdit* fastS = num("FastSWait", QStringLiteral("S Wait"), f3, 1, 999, fast, 8, 68);
    TNumEdit* fastD = num("FastDummyRead", QStringLiteral("Dummy Read (Dot)"), f3, 0, 100, fast, 8, 92);
    bind(syncH, sem, KYR_INT_FIELD(FastSynch));
    bind(fastB, sem, KYR_INT_FIELD(FastBWait));
    bind(fastS, sem, KYR_INT_FIELD(FastSWait));
    bind(fastD, sem, KYR_INT_FIELD(FastDummyRead));
    TCheckBox* fastBlankCtrl = box("FastBlankCtrl", QStringLiteral("BlankCtrl"), fast, 110, 164);
    TCheckBox* fastBlankMain = box("FastBlankMain", QStringLiteral("BlankMain"), fast, 210, 164);
    bind(fastBlankCtrl, sem, KYR_NOT_FLAG_FIELD(FastBlankCtrl));
    bind(fastBlankMain, sem, KYR_NOT_FLAG_FIELD(FastBlankMain));

    auto* add = named(new TGroupBox(QStringLiteral(" AddScan"), page), QStringLiteral("GroupBox_%1AddScan").arg(pre));
    add->setGeometry(4, 192, 356, 190);
    TNumEdit* addB = num("AddBWait", QStringLiteral("B Wait"), f3, 4, 999, add, 8, 44);
    TNumEdit* addS = num("AddSWait", QStringLiteral("S Wait"), f3, 1, 999, add, 8, 68);
    TNumEdit* addF = num("AddFWait", QStringLiteral("F Wait"), f3, 1, 999, add, 8, 92);
    TNumEdit* addD = num("DummyReadTime", QStringLiteral("Dummy Read Time (usec)"), f8_3, 0, 999, add, 8, 116);
    bind(addB, sem, KYR_INT_FIELD(AddBWait));
    bind(addS, sem, KYR_INT_FIELD(AddSWait));
    bind(addF, sem, KYR_INT_FIELD(AddFWait));
    // Not rounded to a whole number: a time of 0.125 microseconds must be stored as typed and not
    // become 0.
    bind(addD, sem, KYR_REAL_FIELD(AddDummyTime), false);
    TCheckBox* addBlankCtrl = box("AddBlankCtrl", QStringLiteral("BlankCtrl"), add, 110, 164);
    TCheckBox* addBlankMain = box("AddBlankMain", QStringLiteral("BlankMain"), add, 210, 164);
    bind(addBlankCtrl, sem, KYR_NOT_FLAG_FIELD(AddBlankCtrl));
    bind(addBlankMain, sem, KYR_NOT_FLAG_FIELD(AddBlankMain));

    auto* fp = named(new TGroupBox(QStringLiteral(" FastProcScan"), page),
        QStringLiteral("GroupBox_%1FastProcScan").arg(pre));
    fp->setGeometry(4, 384, 356, 168);
    TNumEdit* fpB = num("FPBWait", QStringLiteral("B Wait"), f3, 1, 999, fp, 8, 18);
    TNumEdit* fpS = num("FPSWait", QStringLiteral("S Wait"), f3, 1, 999, fp, 8, 42);
    TNumEdit* fpF = num("FPFWait", QStringLiteral("F Wait"), f3, 1, 999, fp, 8, 66);
    TNumEdit* fpD = num("FPDummyReadTime", QStringLiteral("Dummy Read Time (usec)"), f8_3, 0, 999, fp, 8, 90);
    bind(fpB, sem, KYR_INT_FIELD(FpBWait));
    bind(fpS, sem, KYR_INT_FIELD(FpSWait));
    bind(fpF, sem, KYR_INT_FIELD(FpFWait));
    bind(fpD, sem, KYR_REAL_FIELD(FpDummyTime), false);
    TCheckBox* fpBlankCtrl = box("FPBlankCtrl", QStringLiteral("BlankCtrl"), fp, 110, 140);
    TCheckBox* fpBlankMain = box("FPBlankMain", QStringLiteral("BlankMain"), fp, 210, 140);
    bind(fpBlankCtrl, sem, KYR_NOT_FLAG_FIELD(FpBlankCtrl));
    bind(fpBlankMain, sem, KYR_NOT_FLAG_FIELD(FpBlankMain));

    // The locals are copied into the SEM members, and the return keeps the ion-only controls below
    // from being built on the SEM page.
    if (sem) {
        NumEdit_SEMSyncH = syncH;
        NumEdit_SEMFastBWait = fastB;
        NumEdit_SEMFastSWait = fastS;
        NumEdit_SEMFastDummyRead = fastD;
        CkBox_SEMFastBlankCtrl = fastBlankCtrl;
        CkBox_SEMFastBlankMain = fastBlankMain;
        NumEdit_SEMAddBWait = addB;
        NumEdit_SEMAddSWait = addS;
        NumEdit_SEMAddFWait = addF;
        NumEdit_SEMDummyReadTime = addD;
        CkBox_SEMAddBlankCtrl = addBlankCtrl;
        CkBox_SEMAddBlankMain = addBlankMain;
        NumEdit_SEMFPBWait = fpB;
        NumEdit_SEMFPSWait = fpS;
        NumEdit_SEMFPFWait = fpF;
        NumEdit_SEMFPDummyReadTime = fpD;
        CkBox_SEMFPBlankCtrl = fpBlankCtrl;
        CkBox_SEMFPBlankMain = fpBlankMain;
        return;
    }
    NumEdit_SyncH = syncH;
    NumEdit_FastBWait = fastB;
    NumEdit_FastSWait = fastS;
    NumEdit_FastDummyRead = fastD;
    CkBox_FastBlankCtrl = fastBlankCtrl;
    CkBox_FastBlankMain = fastBlankMain;
    NumEdit_AddBWait = addB;
    NumEdit_AddSWait = addS;
    NumEdit_AddFWait = addF;
    NumEdit_DummyReadTime = addD;
    CkBox_AddBlankCtrl = addBlankCtrl;
    CkBox_AddBlankMain = addBlankMain;
    NumEdit_FPBWait = fpB;
    NumEdit_FPSWait = fpS;
    NumEdit_FPFWait = fpF;
    NumEdit_FPDummyReadTime = fpD;
    CkBox_FPBlankCtrl = fpBlankCtrl;
    CkBox_FPBlankMain = fpBlankMain;

    NumEdit_FastBWait_AccK = num("FastBWait_AccK", QStringLiteral("B Wait Acc coefficient"), f8_1, 0, 999, fast, 8, 116);
    // The coefficients are stored as whole numbers although they show a decimal.
    bind(NumEdit_FastBWait_AccK, false, KYR_REAL_FIELD(FastBWaitAccK), true);
    CkBox_FastFrameSync = box("FastFrameSync", QStringLiteral("FrameSync"), fast, 8, 164);
    bind(CkBox_FastFrameSync, false, KYR_FLAG_FIELD(FastFrameSync));
    label(fast, QStringLiteral("M.AVG"), 8, 143);
    // Not part of the bindings, because the weight goes to a screen's TAxScanForm and not to a
    // field of a TScanCtrl. It therefore has its own exit handler, and ShowScanParameters does not
    // refresh it.
    NumEdMaWeight = numBox(fast, QStringLiteral("NumEdMaWeight"), QStringLiteral(" %4.2f"), 0, 1, 158, 140);
    NumEdMaWeight->setDoubleValue(0.25);
    NumEdMaWeight->OnExit = [this](QObject* s) { NumEdMaWeightExit(s); };

    label(add, QStringLiteral("Inc X"), 8, 21);
    CbBox_IncX = named(new TComboBox(add), QStringLiteral("CbBox_IncX"));
    label(add, QStringLiteral("Inc Y"), 180, 21);
    CbBox_IncY = named(new TComboBox(add), QStringLiteral("CbBox_IncY"));
    // The bindings store the number in the text and not the row: choosing 8 stores 8 although it
    // is row 3.
    const QStringList incs { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
        QStringLiteral("16") };
    for (TComboBox* c : { CbBox_IncX, CbBox_IncY }) {
        c->setStyle(TComboBoxStyle::csDropDownList);
        c->setItems(incs);
    }
    CbBox_IncX->setGeometry(60, 17, 70, 24);
    CbBox_IncY->setGeometry(230, 17, 70, 24);
    bind(CbBox_IncX, false, KYR_INT_FIELD(IncX));
    bind(CbBox_IncY, false, KYR_INT_FIELD(IncY));
    NumEdit_AddBWait_AccK = num("AddBWait_AccK", QStringLiteral("B Wait Acc coefficient"), f8_1, 0, 999, add, 8, 140);
    bind(NumEdit_AddBWait_AccK, false, KYR_REAL_FIELD(AddBWaitAccK), true);
    CkBox_AddFrameSync = box("AddFrameSync", QStringLiteral("FrameSync"), add, 8, 164);
    bind(CkBox_AddFrameSync, false, KYR_FLAG_FIELD(AddFrameSync));

    NumEdit_FPBWait_AccK = num("FPBWait_AccK", QStringLiteral("B Wait Acc coefficient"), f8_1, 0, 999, fp, 8, 114);
    bind(NumEdit_FPBWait_AccK, false, KYR_REAL_FIELD(FpBWaitAccK), true);
    CkBox_FPFrameSync = box("FPFrameSync", QStringLiteral("FrameSync"), fp, 8, 140);
    bind(CkBox_FPFrameSync, false, KYR_FLAG_FIELD(FpFrameSync));
    CkBox_FPLineSync = box("FPLineSync", QStringLiteral("LineSync"), fp, 262, 18);
    bind(CkBox_FPLineSync, false, KYR_FLAG_FIELD(FpLineSync));
}

#undef KYR_INT_FIELD
#undef KYR_REAL_FIELD
#undef KYR_FLAG_FIELD
#undef KYR_NOT_FLAG_FIELD

// Fetched anew on each use and not kept, so the window holds no pointer that could go stale. The
// result is null without a screen manager, and callers have to test it.
TScanCtrl* TKYRPropertyDlg_ScanCond::FibCtrl()
{
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

// The SEM counterpart, with the same rule: null is possible and the SEM part of an action is then
// skipped.
TScanCtrl* TKYRPropertyDlg_ScanCond::EbCtrl()
{
    return ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
}

// A picture of 1000 x 1000 has a million pixels, so a dwell time in microseconds is also the frame
// time in seconds. The density multiplies it, fractions are cut off, and the rest is shown as
// minutes and seconds. A dwell of 6.4 at x16 gives 102.4, cut to 102, shown as 1:42.
QString TKYRPropertyDlg_ScanCond::FrameTimeText(double dwell, int densityFactor)
{
    const auto t = static_cast<int64_t>(std::trunc(dwell * densityFactor));
    return Format(QStringLiteral("%3d:%0.2d"), { t / 60, t % 60 });
}

// The condition number can lie outside the nine buttons; the answer is then null, which FormShow
// uses to release them all.
TSpeedButton* TKYRPropertyDlg_ScanCond::conditionButton(int index) const
{
    return index >= 0 && index < 9 ? conditionButtons_[static_cast<size_t>(index)] : nullptr;
}

// ---------------------------------------------------------------- creation and showing

void TKYRPropertyDlg_ScanCond::FormCreate(QObject*)
{
    TScanCtrl* fib = FibCtrl();
    if (fib) {
        // The choice texts have to be in the boxes before a row can be selected. All seven boxes
        // take the ion control's list, which is why the SEM dwell below is also looked up through
        // the ion control.
        QList<TComboBox*> boxes(CbBox_Speed.begin(), CbBox_Speed.end());
        boxes << CbBox_PhotoSpeedSIM << CbBox_PhotoSpeedSEM;
        for (TComboBox* c : boxes)
            c->setItems(fib->ScanDwellChoiceTexts);
        for (int i = 0; i < 5; ++i)
            CbBox_Speed[static_cast<size_t>(i)]->setItemIndex(fib->IndexOfDwellChoice(fib->GetSpeedDwell(i)));
        CbBox_PhotoSpeedSIM->setItemIndex(fib->IndexOfDwellChoice(fib->GetSpeedDwell(5)));
        if (TScanCtrl* eb = EbCtrl())
            CbBox_PhotoSpeedSEM->setItemIndex(fib->IndexOfDwellChoice(eb->GetSpeedDwell(6)));
        CkBox_AddLineSync->blockSignals(true);
        {
            // The click handler is taken out while the stored state is loaded. If it ran, it would
            // copy the ion control's setting into the SEM control just because the window was
            // being created.
            auto handler = std::move(CkBox_AddLineSync->OnClick);
            CkBox_AddLineSync->setChecked(fib->AddLineSync);
            CkBox_AddLineSync->OnClick = std::move(handler);
        }
        CkBox_AddLineSync->blockSignals(false);
        NumEdit_LimitTimeAddLineSync->setDoubleValue(fib->AddLimitSync);
        // A loaded value is not a user's edit, so the modified mark is taken off again.
        NumEdit_LimitTimeAddLineSync->setModified(false);
    }
    PageControl_ScanCond->setActivePage(TabSheet_Setting);
    CbBox_ScanSpeedDefault->setItems(TScanCtrl::GetSpeedNames());
    SetConditionHints();
    // The speed hints are made from the texts of the speed boxes, so this must come after the
    // boxes are filled.
    SetSpeedHints();
    CurrentIndex = 0;
    CurrentCondition = fib ? fib->GetCondition(0) : nullptr;
    LoadAutoFocusParams();
}

void TKYRPropertyDlg_ScanCond::FormShow(QObject*)
{
    // The photo options can have changed in the other window since this one was last open, so they
    // are read again from the scan controls on each showing.
    RefreshPhotoScanControls();
    TScanCtrl* fib = FibCtrl();
    // The window opens on the condition the ion scan control is using now, not on the one last
    // looked at here.
    CurrentIndex = fib ? fib->CurrentIndex : 0;
    CurrentCondition = fib ? fib->GetCondition(CurrentIndex) : nullptr;
    if (TSpeedButton* b = conditionButton(CurrentIndex)) {
        b->setDown(true);
    } else {
        for (TSpeedButton* c : conditionButtons_) {
            // A button group normally insists on one pressed button. Allowing all to be up for a
            // moment lets the pressed one be released when the current condition has no button.
            c->setAllowAllUp(true);
            c->setDown(false);
            c->setAllowAllUp(false);
        }
    }
    // Each showing starts with editing locked. The handler is called directly because unticking a
    // box that is already unticked need not raise an event, and the panels must be disabled in
    // either case.
    CkBox_ScanCondEdit->setChecked(false);
    CkBox_ScanCondEditClick(CkBox_ScanCondEdit);

    // Level 1 gets the Edit box and the speed page only with the named access right, and no expert
    // pages. Level 2 keeps editing and speeds but loses the expert pages. Other levels keep
    // everything.
    const int level = KyrSysInfo ? KyrSysInfo->UserLevel : 0;
    bool editEnabled = true;
    bool speedPage = true;
    bool expertPages = true;
    if (level == 1) {
        const bool allowed = KyrAccessCtrl
            && KyrAccessCtrl->IsEnabled(QStringLiteral("Beam Condition Properties Edit"));
        editEnabled = allowed;
        speedPage = allowed;
        expertPages = false;
    } else if (level == 2) {
        expertPages = false;
    }
    CkBox_ScanCondEdit->setEnabled(editEnabled);
    CkBox_ScanCondEdit->setVisible(editEnabled);
    TabSheet_ScanSpeed->setEnabled(speedPage);
    TabSheet_ScanSpeed->setTabVisible(speedPage);
    TabSheet_Parameter->setTabVisible(expertPages);
    TabSheet_AFExpert->setTabVisible(expertPages);
    TabSheet_SEMParameter->setTabVisible(expertPages);
    // This comes after the level rules because it overrides them: with this option both auto-focus
    // pages are hidden, even for a user who would otherwise see the expert page.
    const bool jsem = MainHasOption("JSEM");
    TabSheet_AFParam->setTabVisible(!jsem);
    if (jsem)
        TabSheet_AFExpert->setTabVisible(false);

    // Called directly so that the page in front is loaded even when no page change takes place.
    PageControl_ScanCondChange(PageControl_ScanCond);

    const bool neutralizer = MainHasOption("MSEM2 Neutralizer");
    for (QWidget* w : { static_cast<QWidget*>(Label_Neutralization), static_cast<QWidget*>(Shape_FileNameEShower),
             static_cast<QWidget*>(KyrLabel_FileNameEShower), static_cast<QWidget*>(SPB_FileNameEShower) })
        w->setVisible(neutralizer);
    const bool expand = MainHasOption("Expand Beam Condition");
    for (TSpeedButton* b : { SPB_ScanUser1, SPB_ScanUser2, SPB_ScanUser3 })
        b->setVisible(expand);
    TScreenManager::SetChildControlsEnabled(Panel_PhotoScanSEM, MainHasOption("Monitoring SEM"));

    // Which of the line-number and density groups can be used depends on the accumulate mode, so
    // this runs after the modes were refreshed at the top.
    UpdateLineAccumControls();
    ShowScanTimes();
}

// Pages that show live data are filled when they come to the front. The speed and auto-focus pages
// need nothing here, since FormCreate and FormShow fill them.
void TKYRPropertyDlg_ScanCond::PageControl_ScanCondChange(QObject*)
{
    TTabSheet* page = PageControl_ScanCond->ActivePage();
    if (page == TabSheet_Setting)
        ShowConditionSettings();
    else if (page == TabSheet_Parameter || page == TabSheet_SEMParameter)
        ShowScanParameters();
}

// ---------------------------------------------------------------- page "Setting"

void TKYRPropertyDlg_ScanCond::ShowConditionSettings()
{
    // Only conditions 0 to 8 can be edited here. The same test guards the handlers that write to
    // the condition.
    if (CurrentIndex > 8 || !CurrentCondition) {
        Edit_Comment->clear();
        return;
    }
    TScanData* c = CurrentCondition;
    Edit_Comment->setText(c->Comment);
    KyrLabel_ApNo->setCaption(Format(QStringLiteral("%d"), { c->GetApTableNo() }));
    KyrLabel_AccVValue->setCaption(Format(QStringLiteral("%d"), { c->AccVolt }));
    KyrLabel_Current->setCaption(Format(QStringLiteral("%7.3f"), { c->GetProbeCurrent() }));
    NumEdit_BeamSize->setDoubleValue(c->GetBeamSize());
    NumEdit_BeamSize->setModified(false);
    // Showing a condition also tidies it: a default speed of 5 or more is rewritten as the stay
    // code. A stored 6 becomes 7 and is shown as row 5, while 0 to 4 are shown as their own row.
    if (c->DefaultSpeed >= 5)
        c->SetDefaultSpeed(kStaySpeed);
    {
        // Without its handler the box can be set for display only; otherwise choosing the row
        // could write the speed back to the condition.
        auto handler = std::move(CbBox_ScanSpeedDefault->OnChange);
        CbBox_ScanSpeedDefault->setItemIndex(c->DefaultSpeed >= 5 ? 5 : c->DefaultSpeed);
        CbBox_ScanSpeedDefault->OnChange = std::move(handler);
    }
    KyrLabel_FileNameEShower->setCaption(c->NeutralizeFile.isEmpty() ? QStringLiteral("No File") : c->NeutralizeFile);
}

// Switches the page to another condition. This changes only what the window edits: the scan
// control's own current index is left as it is.
void TKYRPropertyDlg_ScanCond::SPB_ScanClick(QObject* Sender)
{
    // Clicking a speed button can leave the focus in the comment edit, so its exit event may not
    // come. The text is stored here while CurrentCondition still points at the old condition;
    // after the switch it would land in the new one.
    if (Edit_Comment->hasFocus())
        Edit_CommentExit(Edit_Comment);
    int index = -1;
    for (int i = 0; i < 9; ++i)
        if (conditionButtons_[static_cast<size_t>(i)] == Sender)
            index = i;
    // A sender that is none of the nine buttons changes nothing.
    if (index < 0)
        return;
    CurrentIndex = index;
    TScanCtrl* fib = FibCtrl();
    CurrentCondition = fib ? fib->GetCondition(index) : nullptr;
    ShowConditionSettings();
}

// Disabling a panel also disables the controls inside it, so the single box locks the aperture
// data and the default settings together. Unticking it takes back no change already made.
void TKYRPropertyDlg_ScanCond::CkBox_ScanCondEditClick(QObject*)
{
    const bool on = CkBox_ScanCondEdit->Checked();
    Edit_Comment->setEnabled(on);
    Panel_Current->setEnabled(on);
    Panel_ScanCondElse->setEnabled(on);
}

// The comment goes straight into the condition in memory. The button hints that show it are
// renewed on OK, together with the saving of the files.
void TKYRPropertyDlg_ScanCond::Edit_CommentExit(QObject*)
{
    if (CurrentIndex > 8 || !CurrentCondition)
        return;
    CurrentCondition->SetComment(Edit_Comment->Text());
}

// The text is parsed here because this edit has no range check. An entry of 0, -5 or letters
// brings the stored size back with a beep. An entry of 5 is passed on, although the edit's nominal
// minimum is 10.
void TKYRPropertyDlg_ScanCond::NumEdit_BeamSizeExit(QObject*)
{
    if (CurrentIndex > 8 || !CurrentCondition)
        return;
    double v = 0;
    if (!TryStrToFloat(NumEdit_BeamSize->text(), v) || !std::isfinite(v) || v <= 0) {
        // A beam size of zero or less would divide the dose and pixel
        // calculations by nothing: the stored size stays.
        qCWarning(lcScanCond) << "beam size refused:" << NumEdit_BeamSize->text();
        Beep();
        NumEdit_BeamSize->setDoubleValue(CurrentCondition->GetBeamSize());
        NumEdit_BeamSize->setModified(false);
        return;
    }
    NumEdit_BeamSize->setDoubleValue(v);
    NumEdit_BeamSize->setModified(false);
    CurrentCondition->SetBeamSize(v);
}

// The reverse of the display rule: rows 0 to 4 are stored as they are and row 5 as the stay code
// 7. No selection leaves the condition alone.
void TKYRPropertyDlg_ScanCond::CbBox_ScanSpeedDefaultChange(QObject*)
{
    if (CurrentIndex > 8 || !CurrentCondition)
        return;
    const int i = CbBox_ScanSpeedDefault->ItemIndex();
    if (i < 0)
        return;
    CurrentCondition->SetDefaultSpeed(i > 4 ? kStaySpeed : static_cast<uint8_t>(i));
}

void TKYRPropertyDlg_ScanCond::SPB_FileNameEShowerClick(QObject*)
{
    if (CurrentIndex > 8 || !CurrentCondition)
        return;
    TOpenDialog dialog;
    dialog.Name = QStringLiteral("OpenDialog_EShower");
    dialog.Title = QStringLiteral("SEM OPtics Data Files");
    dialog.DefaultExt = QStringLiteral("sem");
    dialog.Filter = QStringLiteral("SEM OPtics Data Files |*.sem");
    const QString current = CurrentCondition->NeutralizeFile;
    // The dialog opens in the folder of the file already chosen, after its Windows path is mapped
    // to one usable here. The text No File is a placeholder and not a path, so it leads to the SEM
    // folder under the home path, as an empty name does.
    if (!current.isEmpty() && current != QLatin1String("No File")) {
        dialog.InitialDir = QFileInfo(MapWindowsPath(current)).absolutePath();
    } else {
        const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : ScreensHomePath();
        dialog.InitialDir = JoinPath(home, QStringLiteral("SEM"));
    }
    if (dialog.Execute(this))
        CurrentCondition->NeutralizeFile = dialog.FileName;
    else
        CurrentCondition->NeutralizeFile = QStringLiteral("No File");
    KyrLabel_FileNameEShower->setCaption(CurrentCondition->NeutralizeFile);
}

// ---------------------------------------------------------------- page "Scan Speed"

void TKYRPropertyDlg_ScanCond::applySpeed(int speedIndex, const QString& text)
{
    // A text that is not an acceptable number stops here, before either scan control is touched.
    double dwell = 0;
    if (!TryStrToCheckedFloat(text, dwell))
        return;
    int32_t range = 0;
    int32_t count = 0;
    // The hardware code for a dwell time is a range and a count. Both are worked out once and
    // stored beside the dwell itself; the three have to stay together, or the shown time and the
    // scanned one would part.
    TScanCtrl::DwellToScanCode(dwell, range, count);
    const auto store = [&](TScanCtrl* c) {
        if (!c)
            return;
        c->SetSpeedDwell(speedIndex, dwell);
        c->SetDwellRange(speedIndex, range);
        c->SetDwellCount(speedIndex, count);
    };
    // Speeds 1-5 serve both beams; each photo speed only its own beam.
    if (speedIndex <= 5)
        store(FibCtrl());
    // Together the two tests sort the index: 4 passes both and is stored twice, 5 passes only the
    // first and 6 only this one.
    if (speedIndex != 5)
        store(EbCtrl());
}

// Serves the speed boxes of this window and the photo speed boxes of the photo-scan properties
// window. The sender gives the speed index: 0 to 4 for the five speeds, 5 for the ion photo and 6
// for the SEM photo.
void TKYRPropertyDlg_ScanCond::CbBox_SpeedChange(QObject* Sender)
{
    auto* box = qobject_cast<TComboBox*>(Sender);
    if (!box)
        return;
    TFormPreScanProperty* twin = FormPreScanProperty;
    int speedIndex = -1;
    for (int i = 0; i < 5; ++i)
        if (CbBox_Speed[static_cast<size_t>(i)] == box)
            speedIndex = i;
    if (box == CbBox_PhotoSpeedSIM || (twin && box == twin->CbBox_PhotoSpeedSIM))
        speedIndex = 5;
    if (box == CbBox_PhotoSpeedSEM || (twin && box == twin->CbBox_PhotoSpeedSEM))
        speedIndex = 6;
    if (speedIndex < 0)
        return;
    applySpeed(speedIndex, box->Text());
    ShowScanTimes();
    TScanCtrl* fib = FibCtrl();
    TScanCtrl* eb = EbCtrl();
    if (fib) {
        // The row is looked up again from the stored dwell and set in both windows, so the two
        // boxes agree whichever one was used.
        const int sim = fib->IndexOfDwellChoice(fib->GetSpeedDwell(5));
        setComboIfDiffers(CbBox_PhotoSpeedSIM, sim);
        if (twin)
            setComboIfDiffers(twin->CbBox_PhotoSpeedSIM, sim);
    }
    if (fib && eb) {
        const int sem = fib->IndexOfDwellChoice(eb->GetSpeedDwell(6));
        setComboIfDiffers(CbBox_PhotoSpeedSEM, sem);
        if (twin)
            setComboIfDiffers(twin->CbBox_PhotoSpeedSEM, sem);
    }
}

// Recomputes the frame times for 1000 x 1000 pixels. The five speeds count each pixel once, while
// the photo times also include the density, so this has to run after a change of speed or of
// density.
void TKYRPropertyDlg_ScanCond::ShowScanTimes()
{
    TScanCtrl* fib = FibCtrl();
    if (!fib)
        return;
    for (int i = 0; i < 5; ++i)
        KyrLabel_sp1000Time[static_cast<size_t>(i)]->setCaption(FrameTimeText(fib->GetSpeedDwell(i), 1));
    const QString sim = FrameTimeText(fib->GetSpeedDwell(5), densityFactor(fib->PhotoScanDensity));
    KyrLabel_PhotoA1000Time->setCaption(sim);
    QString sem;
    if (TScanCtrl* eb = EbCtrl()) {
        sem = FrameTimeText(eb->GetSpeedDwell(6), densityFactor(eb->PhotoScanDensity));
        KyrLabel_PhotoA1000TimeSEM->setCaption(sem);
    }
    if (TFormPreScanProperty* twin = FormPreScanProperty) {
        twin->KyrLabel_PhotoA1000Time->setCaption(sim);
        // The text stays empty without a SEM scan control, and the other window's SEM time is then
        // left as it is.
        if (!sem.isEmpty())
            twin->KyrLabel_PhotoA1000TimeSEM->setCaption(sem);
    }
}

// There is one box for both beams, so the setting goes into each scan control that exists.
void TKYRPropertyDlg_ScanCond::CkBox_AddLineSyncClick(QObject*)
{
    for (TScanCtrl* c : { FibCtrl(), EbCtrl() })
        if (c)
            c->AddLineSync = CkBox_AddLineSync->Checked();
}

// Brings the limit into 0 to 10000 and stores it as a whole number for both beams: 12000 becomes
// 10000, and -3 becomes 0.
void TKYRPropertyDlg_ScanCond::NumEdit_LimitTimeAddLineSyncExit(QObject*)
{
    double v = 0;
    if (!TryStrToFloat(NumEdit_LimitTimeAddLineSync->text(), v))
        return;
    v = std::clamp(v, 0.0, 10000.0);
    NumEdit_LimitTimeAddLineSync->setDoubleValue(v);
    NumEdit_LimitTimeAddLineSync->setModified(false);
    for (TScanCtrl* c : { FibCtrl(), EbCtrl() })
        if (c)
            c->AddLimitSync = static_cast<int32_t>(Round(v));
}

namespace
{
// The four twin controls of one photo option: this window's and the
// photo-scan properties window's, for the ion and the SEM scan control.
template <class T> struct Twins {
    T* simHere;
    T* simThere;
    T* semHere;
    T* semThere;
    // 0 ion, 1 SEM, -1 not one of them.
    [[nodiscard]] int beamOf(const QObject* sender) const
    {
        // The test for a null sender matters: without the other window two of the pointers are
        // null, and a null sender would otherwise match one of them.
        if (sender && (sender == simHere || sender == simThere))
            return 0;
        if (sender && (sender == semHere || sender == semThere))
            return 1;
        return -1;
    }
};
} // namespace

// Takes clicks from either window. The sender decides which beam's scan control is written, and
// then the boxes of both beams in both windows are set from the stored values. An unknown sender
// or a missing scan control ends the call.
void TKYRPropertyDlg_ScanCond::CkBox_PhotoLineSyncClick(QObject* Sender)
{
    TFormPreScanProperty* t = FormPreScanProperty;
    const Twins<TCheckBox> twins { CkBox_PhotoLineSyncSIM, t ? t->CkBox_PhotoLineSyncSIM : nullptr,
        CkBox_PhotoLineSyncSEM, t ? t->CkBox_PhotoLineSyncSEM : nullptr };
    const int beam = twins.beamOf(Sender);
    TScanCtrl* c = beam == 0 ? FibCtrl() : beam == 1 ? EbCtrl() : nullptr;
    if (!c)
        return;
    // The plain cast is sound because a beam was found, which means the sender is one of the four
    // check boxes.
    c->PhotoLineSync = static_cast<TCheckBox*>(Sender)->Checked();
    if (TScanCtrl* fib = FibCtrl()) {
        setCheckedIfDiffers(twins.simHere, fib->PhotoLineSync);
        setCheckedIfDiffers(twins.simThere, fib->PhotoLineSync);
    }
    if (TScanCtrl* eb = EbCtrl()) {
        setCheckedIfDiffers(twins.semHere, eb->PhotoLineSync);
        setCheckedIfDiffers(twins.semThere, eb->PhotoLineSync);
    }
}

// Same path as the line-sync handler: find the beam from the sender, store the option there, then
// bring the twin boxes into line.
void TKYRPropertyDlg_ScanCond::CheckBoxPreScanClick(QObject* Sender)
{
    TFormPreScanProperty* t = FormPreScanProperty;
    const Twins<TCheckBox> twins { CheckBoxPreScanSIM, t ? t->CheckBoxPreScanSIM : nullptr, CheckBoxPreScanSEM,
        t ? t->CheckBoxPreScanSEM : nullptr };
    const int beam = twins.beamOf(Sender);
    TScanCtrl* c = beam == 0 ? FibCtrl() : beam == 1 ? EbCtrl() : nullptr;
    if (!c)
        return;
    c->PhotoPreScan = static_cast<TCheckBox*>(Sender)->Checked();
    if (TScanCtrl* fib = FibCtrl()) {
        setCheckedIfDiffers(twins.simHere, fib->PhotoPreScan);
        setCheckedIfDiffers(twins.simThere, fib->PhotoPreScan);
    }
    if (TScanCtrl* eb = EbCtrl()) {
        setCheckedIfDiffers(twins.semHere, eb->PhotoPreScan);
        setCheckedIfDiffers(twins.semThere, eb->PhotoPreScan);
    }
}

// The row number of the group is the stored mode: 0 dot, 1 frame, 2 line. A group without a
// selection is ignored. The last step is needed because the mode decides whether density or line
// number can be chosen.
void TKYRPropertyDlg_ScanCond::RdGroup_AccumuTypeClick(QObject* Sender)
{
    TFormPreScanProperty* t = FormPreScanProperty;
    const Twins<TRadioGroup> twins { RdGroup_AccumuTypeSIM, t ? t->RdGroup_AccumuTypeSIM : nullptr,
        RdGroup_AccumuTypeSEM, t ? t->RdGroup_AccumuTypeSEM : nullptr };
    const int beam = twins.beamOf(Sender);
    TScanCtrl* c = beam == 0 ? FibCtrl() : beam == 1 ? EbCtrl() : nullptr;
    if (!c)
        return;
    const int index = static_cast<TRadioGroup*>(Sender)->ItemIndex();
    if (index < 0)
        return;
    c->PhotoAccumuType = static_cast<uint8_t>(index);
    if (TScanCtrl* fib = FibCtrl()) {
        setIndexIfDiffers(twins.simHere, fib->PhotoAccumuType);
        setIndexIfDiffers(twins.simThere, fib->PhotoAccumuType);
    }
    if (TScanCtrl* eb = EbCtrl()) {
        setIndexIfDiffers(twins.semHere, eb->PhotoAccumuType);
        setIndexIfDiffers(twins.semThere, eb->PhotoAccumuType);
    }
    UpdateLineAccumControls();
}

// Keeps two options from being open at once: in line mode the line number can be set and the
// density is locked, and in the other modes it is the other way round. Both windows are treated
// alike, and a beam without a scan control is passed over.
void TKYRPropertyDlg_ScanCond::UpdateLineAccumControls()
{
    TFormPreScanProperty* t = FormPreScanProperty;
    const auto apply = [](TScanCtrl* c, std::initializer_list<TRadioGroup*> lineGroups,
                           std::initializer_list<TRadioGroup*> densityGroups) {
        if (!c)
            return;
        // Code 2 is the third entry of the accumulate mode group, Line Accumulate.
        const bool line = c->PhotoAccumuType == 2;
        for (TRadioGroup* g : lineGroups)
            if (g)
                g->setEnabled(line);
        for (TRadioGroup* g : densityGroups) {
            if (!g)
                continue;
            // Line accumulation scans every pixel once: the density is x1.
            if (line)
                setIndexIfDiffers(g, 0);
            g->setEnabled(!line);
        }
    };
    apply(FibCtrl(), { RGLineAccumNumSIM, t ? t->RGLineAccumNumSIM : nullptr },
        { RadioGroupScanDensitySIM, t ? t->RadioGroupScanDensitySIM : nullptr });
    apply(EbCtrl(), { RGLineAccumNumSEM, t ? t->RGLineAccumNumSEM : nullptr },
        { RadioGroupScanDensitySEM, t ? t->RadioGroupScanDensitySEM : nullptr });
}

// The density goes through the screen manager and is then read back, so both windows show what the
// manager holds and not merely what was clicked. The frame times follow, since the density
// multiplies them: at a dwell of 10, going from x1 to x4 turns 0:10 into 0:40.
void TKYRPropertyDlg_ScanCond::RadioGroupScanDensitySIMClick(QObject* Sender)
{
    auto* g = qobject_cast<TRadioGroup*>(Sender);
    if (!g || !ScreenManager || !FibCtrl() || g->ItemIndex() < 0)
        return;
    ScreenManager->SetFibScanDensity(static_cast<uint8_t>(g->ItemIndex()));
    const int d = ScreenManager->GetFibScanDensity();
    setIndexIfDiffers(RadioGroupScanDensitySIM, d);
    if (TFormPreScanProperty* t = FormPreScanProperty)
        setIndexIfDiffers(t->RadioGroupScanDensitySIM, d);
    ShowScanTimes();
}

// The SEM version of the handler above. It accepts the group of either window as sender and needs
// the SEM scan control to exist.
void TKYRPropertyDlg_ScanCond::RadioGroupScanDensitySEMClick(QObject* Sender)
{
    auto* g = qobject_cast<TRadioGroup*>(Sender);
    if (!g || !ScreenManager || !EbCtrl() || g->ItemIndex() < 0)
        return;
    ScreenManager->SetEbScanDensity(static_cast<uint8_t>(g->ItemIndex()));
    const int d = ScreenManager->GetEbScanDensity();
    setIndexIfDiffers(RadioGroupScanDensitySEM, d);
    if (TFormPreScanProperty* t = FormPreScanProperty)
        setIndexIfDiffers(t->RadioGroupScanDensitySEM, d);
    ShowScanTimes();
}

// Passes this window's group as the source and the other window's as the one to follow. The twin
// is null when that window does not exist.
void TKYRPropertyDlg_ScanCond::RGLineAccumNumSIMClick(QObject*)
{
    SetLineAccumNumber(RGLineAccumNumSIM, FormPreScanProperty ? FormPreScanProperty->RGLineAccumNumSIM : nullptr);
}

void TKYRPropertyDlg_ScanCond::RGLineAccumNumSEMClick(QObject*)
{
    SetLineAccumNumber(RGLineAccumNumSEM, FormPreScanProperty ? FormPreScanProperty->RGLineAccumNumSEM : nullptr);
}

// Stores the row and not the number on the button: choosing 10 lines stores 1. The beam is found
// by comparing the group with the SEM groups of both windows, so a call with the other window's
// group works as well; anything else counts as ion.
void TKYRPropertyDlg_ScanCond::SetLineAccumNumber(TRadioGroup* group, TRadioGroup* twin)
{
    if (!group || group->ItemIndex() < 0)
        return;
    TFormPreScanProperty* t = FormPreScanProperty;
    const bool sem = group == RGLineAccumNumSEM || (t && group == t->RGLineAccumNumSEM);
    TScanCtrl* c = sem ? EbCtrl() : FibCtrl();
    if (c)
        c->PhotoScanAddNum = static_cast<uint8_t>(group->ItemIndex());
    // The follower is set after the value is stored, so a handler it triggers finds the new value
    // already there.
    setIndexIfDiffers(twin, group->ItemIndex());
}

// Copies the photo options of both scan controls into the controls of both windows. It needs both
// beams: if either scan control is missing, nothing is refreshed. Only differing controls are
// touched, which keeps handler echoes small.
void TKYRPropertyDlg_ScanCond::RefreshPhotoScanControls()
{
    TScanCtrl* fib = FibCtrl();
    TScanCtrl* eb = EbCtrl();
    if (!fib || !eb)
        return;
    TFormPreScanProperty* t = FormPreScanProperty;
    const int simSpeed = fib->IndexOfDwellChoice(fib->GetSpeedDwell(5));
    const int semSpeed = fib->IndexOfDwellChoice(eb->GetSpeedDwell(6));
    for (TComboBox* c : { CbBox_PhotoSpeedSIM, t ? t->CbBox_PhotoSpeedSIM : nullptr })
        setComboIfDiffers(c, simSpeed);
    for (TComboBox* c : { CbBox_PhotoSpeedSEM, t ? t->CbBox_PhotoSpeedSEM : nullptr })
        setComboIfDiffers(c, semSpeed);
    for (TCheckBox* c : { CkBox_PhotoLineSyncSIM, t ? t->CkBox_PhotoLineSyncSIM : nullptr })
        setCheckedIfDiffers(c, fib->PhotoLineSync);
    for (TCheckBox* c : { CkBox_PhotoLineSyncSEM, t ? t->CkBox_PhotoLineSyncSEM : nullptr })
        setCheckedIfDiffers(c, eb->PhotoLineSync);
    for (TRadioGroup* g : { RdGroup_AccumuTypeSIM, t ? t->RdGroup_AccumuTypeSIM : nullptr })
        setIndexIfDiffers(g, fib->PhotoAccumuType);
    for (TRadioGroup* g : { RdGroup_AccumuTypeSEM, t ? t->RdGroup_AccumuTypeSEM : nullptr })
        setIndexIfDiffers(g, eb->PhotoAccumuType);
    for (TCheckBox* c : { CheckBoxPreScanSIM, t ? t->CheckBoxPreScanSIM : nullptr })
        setCheckedIfDiffers(c, fib->PhotoPreScan);
    for (TCheckBox* c : { CheckBoxPreScanSEM, t ? t->CheckBoxPreScanSEM : nullptr })
        setCheckedIfDiffers(c, eb->PhotoPreScan);
    for (TRadioGroup* g : { RadioGroupScanDensitySIM, t ? t->RadioGroupScanDensitySIM : nullptr })
        setIndexIfDiffers(g, fib->PhotoScanDensity);
    for (TRadioGroup* g : { RadioGroupScanDensitySEM, t ? t->RadioGroupScanDensitySEM : nullptr })
        setIndexIfDiffers(g, eb->PhotoScanDensity);
    ShowScanTimes();
    // The hint quotes the dwell text of the photo speed box, so it is made after the boxes are up
    // to date.
    SetPhotoScanHint();
}

// ---------------------------------------------------------------- hints

void TKYRPropertyDlg_ScanCond::SetConditionHints()
{
    // The comment of each condition becomes the hint of its button here and of the matching one in
    // the main window. A condition that does not exist gets an empty hint, which also removes an
    // old one.
    TScanCtrl* fib = FibCtrl();
    if (!fib)
        return;
    for (int i = 0; i < 9; ++i) {
        const TScanData* c = fib->GetCondition(i);
        const QString hint = c ? c->Comment : QString();
        conditionButtons_[static_cast<size_t>(i)]->setToolTip(hint);
        SetMainIonConditionHint(i, hint);
    }
}

// Takes the dwell from the text the boxes show, so the boxes must be filled first; OK calls it
// again to pass on changed speeds.
void TKYRPropertyDlg_ScanCond::SetSpeedHints()
{
    for (int i = 0; i < 5; ++i)
        SetMainScanSpeedHint(i, QStringLiteral("ScanSpeed(%1usec)").arg(CbBox_Speed[static_cast<size_t>(i)]->Text()));
}

void TKYRPropertyDlg_ScanCond::SetPhotoScanHint()
{
    // The photo hint describes the beam shown on screen 1: the SEM settings if that is the
    // electron beam, otherwise the ion settings.
    const bool eb = ScreenManager && ScreenManager->GetBeamKind(1) == beamkind::Eb;
    TScanCtrl* c = eb ? EbCtrl() : FibCtrl();
    if (!c)
        return;
    const QString d = (eb ? CbBox_PhotoSpeedSEM : CbBox_PhotoSpeedSIM)->Text();
    SetMainPhotoScanHint(c->PhotoAccumuType != 0 ? QStringLiteral("Frame Accumulate(%1usec)").arg(d)
                                                 : QStringLiteral("Dot Accumulate (%1usec)").arg(d));
}

// ---------------------------------------------------------------- timing pages

void TKYRPropertyDlg_ScanCond::ShowScanParameters()
{
    // Setting a check box or combo box below can run ParameterExit. The flag makes it return at
    // once, so that filling the page writes nothing back.
    fillingParameters_ = true;
    for (const ParamBinding& b : bindings_) {
        // The scan control is looked up for each binding, so a missing SEM control leaves only the
        // SEM entries unfilled.
        TScanCtrl* c = b.sem ? EbCtrl() : FibCtrl();
        if (!c)
            continue;
        const double v = b.get(*c);
        if (auto* e = qobject_cast<TNumEdit*>(b.control)) {
            e->setDoubleValue(v);
            e->setModified(false);
        } else if (auto* x = qobject_cast<TCheckBox*>(b.control)) {
            x->setChecked(v != 0);
        } else if (auto* cb = qobject_cast<TComboBox*>(b.control)) {
            // The row is found by the number's text: a stored 4 selects the third entry, and a
            // value that is not in the list, such as 3, leaves the box without a selection.
            const int i = cb->Items().indexOf(QString::number(static_cast<int64_t>(v)));
            cb->setItemIndex(i);
        }
    }
    fillingParameters_ = false;
}

// The one handler behind all bound controls. It finds the sender's binding, turns the control's
// state into a number and writes that through the binding's setter. The value is live in the scan
// control at once, without waiting for OK.
void TKYRPropertyDlg_ScanCond::ParameterExit(QObject* Sender)
{
    if (fillingParameters_)
        return;
    for (const ParamBinding& b : bindings_) {
        if (b.control != Sender)
            continue;
        TScanCtrl* c = b.sem ? EbCtrl() : FibCtrl();
        if (!c)
            return;
        double v = 0;
        if (auto* e = qobject_cast<TNumEdit*>(b.control)) {
            // Text that is not a number is replaced by the stored value, and the field stays as it
            // was.
            if (!TryStrToFloat(e->text(), v)) {
                e->setDoubleValue(b.get(*c));
                e->setModified(false);
                return;
            }
            // A number outside the edit's limits is moved to the nearest one, and the edit shows
            // the corrected value: 1200 in a field limited to 999 becomes 999.
            v = std::clamp(v, e->MinValue(), e->MaxValue());
            e->setDoubleValue(v);
            e->setModified(false);
        } else if (auto* x = qobject_cast<TCheckBox*>(b.control)) {
            v = x->Checked() ? 1 : 0;
        } else if (auto* cb = qobject_cast<TComboBox*>(b.control)) {
            // A box without a usable number falls back on the stored value, so the write below
            // changes nothing.
            v = StrToIntDef(cb->Text(), static_cast<int>(b.get(*c)));
        }
        // For a whole-number binding 2.6 is stored as 3. Rounding here matters for the integer
        // fields, whose setter would otherwise cut 2.6 down to 2.
        b.set(*c, b.whole ? static_cast<double>(Round(v)) : v);
        return;
    }
}

// Limits the weight to 0 to 1 and passes it to the scan form of the screen that belongs to the
// main strip window. Unreadable text falls back on the edit's own number. If there is no such
// window or scan form, only the edit is corrected.
void TKYRPropertyDlg_ScanCond::NumEdMaWeightExit(QObject*)
{
    double v = 0;
    if (!TryStrToFloat(NumEdMaWeight->text(), v))
        v = NumEdMaWeight->DoubleValue();
    v = std::clamp(v, 0.0, 1.0);
    NumEdMaWeight->setDoubleValue(v);
    NumEdMaWeight->setModified(false);
    if (ScreenManager && MainStripWindow())
        if (TAxScanForm* scan = ScreenManager->GetScanControlOfForm(MainStripWindow()))
            scan->SetMovingAverageWeight(v);
}

// ---------------------------------------------------------------- auto focus

void TKYRPropertyDlg_ScanCond::LoadAutoFocusParams()
{
    // The file name and the beam flag tell the pages what to read, so both have to be set before
    // Load.
    AfPages->FileName = QStringLiteral("AutoFocus2.ini");
    AfPages->BeamFlag = kAutoFocusIon;
    AfPages->Load();
}

// Returns false when the parameters could not be saved; the OK handler logs that and still closes
// the window.
bool TKYRPropertyDlg_ScanCond::SaveAutoFocusParams()
{
    return AfPages->Save();
}

// Returns a reference into the auto-focus pages and not a copy, so a caller sees later changes and
// must not keep it longer than this window lives.
const TAutoFocusParams& TKYRPropertyDlg_ScanCond::AutoFocusParams() const
{
    return AfPages->Params;
}

// The stored permission comes before the caller's wish. With kAllowFrameAvgAlways the panel stays
// visible even if hide is true, with 0 it is hidden even if hide is false, and with other values
// hide decides.
void TKYRPropertyDlg_ScanCond::SetFrameAccumLayout(bool hide)
{
    const int32_t allow = AfPages->Params.AllowFrameAvg;
    const bool hidden = allow != kAllowFrameAvgAlways && (hide || allow == 0);
    AfPages->SetFrameAccumPanelVisible(!hidden);
}

// ---------------------------------------------------------------- OK, Cancel, keys

void TKYRPropertyDlg_ScanCond::Btn_OKClick(QObject*)
{
    // A failed write is logged, but the window closes all the same and the settings remain in
    // force in memory.
    if (ScreenManager && ScreenManager->BeamCtrl && !ScreenManager->BeamCtrl->SaveScanData())
        qCWarning(lcScanCond) << "a scan-data file could not be written";
    // The hints quote condition comments, speeds and the photo mode, which may all have been
    // edited, so the main window gets fresh ones.
    SetConditionHints();
    SetSpeedHints();
    SetPhotoScanHint();
    if (!SaveAutoFocusParams())
        qCWarning(lcScanCond) << "AutoFocus2.ini could not be written";
    Close();
}

void TKYRPropertyDlg_ScanCond::Btn_CancelClick(QObject*)
{
    // Only the auto-focus record goes back: speed, photo and timing changes
    // are already in the live scan controls and stay there.
    AfPages->Restore();
    Close();
}

// Enter moves to the next control instead of pressing OK. Leaving an edit this way also triggers
// its exit handler, which is what stores the entry.
void TKYRPropertyDlg_ScanCond::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

// Acts on Enter in the bound number edits, the ones where bind installed this filter. The value is
// committed before the focus moves on, and returning true keeps the key from reaching the edit
// and, after it, keyPressEvent, which would move the focus a second time.
bool TKYRPropertyDlg_ScanCond::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && qobject_cast<TNumEdit*>(watched)) {
            ParameterExit(watched);
            focusNextChild();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
