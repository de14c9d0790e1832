// The J-type adjust window's panels: header strip, pages, lens edits with
// their up-downs, bars and wobbler toggles, and the 500 ms monitor.
#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QSignalBlocker>

#include "columns/fib/AdjustControls.h"
#include "columns/sem/JSemAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace jsemadjwindow
{
// The monitor's period in milliseconds: the timer runs UpdateMonitor twice a second, so a value
// changed elsewhere can take up to half a second to appear.
constexpr int kMonitorMs = 500;
// Top position of the beam shift and detector bars, whose range starts at 0. The beam shift bars
// are built at 2000, which is the middle of this range and must move with it if the range changes.
constexpr int kBarMax = 4000;
constexpr TColor kStatusRed = clRed;

// A null name leaves the group without an object name, as for the frames that no field keeps.
TGroupBox* jsemGroup(QWidget* parent, const char* name, const QString& caption, QRect r)
{
    auto* g = new TGroupBox(caption, parent);
    if (name)
        g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    return g;
}

TScrollBar* jsemBar(QWidget* parent, const char* name, QRect r, int max)
{
    auto* b = new TScrollBar(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setMin(0);
    b->setMax(max);
    // A page step is a fixed 100 positions whatever the range: one fortieth of a 4000 bar, but the
    // full travel of the hidden ratio bar, whose maximum is 100.
    b->setLargeChange(100);
    return b;
}

TRadioGroup* jsemRange(QWidget* parent, const char* name, QRect r, bool free)
{
    auto* g = new TRadioGroup(parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    // The item order is a contract with buildWobblers: the index is sent as the level or picks the
    // amplitude, L being 0, M 1 and H 2. "free" must stay last, because the acceleration wobbler
    // tests for index 3.
    QStringList items { QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("H") };
    if (free)
        items << QStringLiteral("free");
    g->setItems(items);
    // The groups sit beside their toggle, the three-item ones on one row.
    g->setColumns(free ? 2 : 3);
    g->setItemIndex(0);
    return g;
}

TSpinEdit* jsemSpin(QWidget* parent, const char* name, QRect r, int min, int max, int value)
{
    auto* s = new TSpinEdit(parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(r);
    // The limits go in before the value, so that the start value meets the range it belongs to and
    // not the control's default one.
    s->setMinValue(min);
    s->setMaxValue(max);
    s->setValue(value);
    return s;
}

// Sets a widget unless it holds the focus, which the operator may be typing in.
bool jsemFocused(const QWidget* w)
{
    // A null widget counts as not focused, so a caller may ask about a control it does not have.
    return w && w->hasFocus();
}

QString jsemFmt(const char* format, double v)
{
    return Format(QLatin1String(format), { v });
}

// Shows a status word: red behind both labels unless it is 0.
void jsemShowStatus(TLabel* caption, TLabel* value, int word)
{
    // The same colour goes to both labels, so caption and value read as one field. The word is
    // shown as at least four hexadecimal digits: 0 gives "0000" on grey, 18 gives "0012" on red.
    const TColor c = word != 0 ? kStatusRed : clGrayText;
    caption->setColor(c);
    value->setColor(c);
    value->setCaption(Format(QStringLiteral("%.4x"), { word }));
}
} // namespace jsemadjwindow

using adjustcontrols::Guarded;

bool TFormJSemAdj::newSem() const
{
    // Each call asks the option again, so code that needs the answer several times in one pass
    // should keep it, as UpdateMonitor does.
    return MainHasOption("NEW SEM");
}

TLabel* TFormJSemAdj::valueLabel(QWidget* parent, const char* name, const QString& caption, int x, int y, int width)
{
    // The width parameter is the room left for the caption and not the size of the value label,
    // which is fixed at 72 by 16. With x 8 and width 40 the caption starts at 8 and the value at
    // 48. An empty caption creates no caption label, and the width is then a plain offset.
    if (!caption.isEmpty())
        adjustcontrols::Label(parent, nullptr, caption, x, y);
    auto* l = adjustcontrols::Label(parent, name, QString(), x + width, y);
    l->setAutoSize(false);
    l->resize(72, 16);
    return l;
}

// The returned reference points into lenses_, which may move its elements when it grows. Use it
// before the next addLens call and do not keep it; code that needs the entry later finds it again
// through lensOf.
TFormJSemAdj::Lens& TFormJSemAdj::addLens(QWidget* parent, const LensSpec& spec, int x, int y, int width)
{
    auto* e = new TNumEdit(parent);
    e->setObjectName(QLatin1String(spec.edit));
    e->setGeometry(x, y, width, 20);
    e->setNumFormat(QLatin1String(spec.format));
    e->setMinValue(spec.min);
    e->setMaxValue(spec.max);
    // With the range check on, the limits set just above apply to what is typed, so they must be
    // those of the quantity the setter expects.
    e->setRangeCheck(true);
    *spec.editField = e;
    // Enter and exit work as a pair: the key handler marks this edit as confirmed and moves the
    // focus on, and the exit that follows applies the value. Leaving the edit without Enter sends
    // nothing.
    SetOnKeyPress(e, [this, e](char& key) { NumEdit_KeyPress(e, key); });
    e->OnExit = [this](QObject* s) { NumEditColumnExit(s); };
    // A spec without an up-down name leaves this null, and Lens::Up with it. The code that moves
    // an up-down tests for that first.
    TUpDown* u = nullptr;
    if (spec.up) {
        u = new TUpDown(parent);
        u->setObjectName(QLatin1String(spec.up));
        // The up-down stands one pixel to the right of its edit. With the default width of 72 that
        // is x + 73, the same offset moveSharedControls uses when it moves a pair to another page.
        u->setGeometry(x + width + 1, y, 16, 20);
        u->setMin(spec.upMin);
        u->setMax(spec.upMax);
        u->setIncrement(spec.step);
        *spec.upField = u;
        // The handler reads the up-down's present position and ignores the allow flag, so a step
        // is never refused here. The mouse-up handler repeats the send, so the position the
        // up-down rests at is the one that finally counts.
        u->OnChanging = [this](QObject* s, bool& allow) { UpDown_LensChanging(s, allow); };
        u->OnMouseUp = [this](QObject* s) { UpDown_LensMouseUp(s); };
    }
    Lens lens;
    lens.Edit = e;
    lens.Up = u;
    lens.Mapping = spec.mapping;
    lens.Set = spec.set;
    lens.Get = spec.get;
    // Registration is what makes the control work: the key, exit and step handlers, the monitor
    // and the page refresh find its setter, getter and mapping in this list. The order of the
    // entries has no meaning beyond the order in which they are refreshed.
    lenses_.push_back(std::move(lens));
    return lenses_.back();
}

void TFormJSemAdj::buildControls()
{
    // The window has a fixed size and the child positions are absolute, so a control that grows or
    // moves must be fitted against its neighbours by hand.
    setStayOnTop(true);
    setFixedSize(632, 960);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);
    setColor(clGrayText);

    // File bar.
    auto* optics = jsemadjwindow::jsemGroup(this, nullptr, QStringLiteral("Optics File"), QRect(4, 2, 312, 60));
    Shape_OpticsFileName = new TShape(optics);
    Shape_OpticsFileName->setObjectName(QStringLiteral("Shape_OpticsFileName"));
    Shape_OpticsFileName->setGeometry(6, 16, 300, 18);
    Shape_OpticsFileName->setBrushColor(clYellow);
    KyrLabel_OpticsFileName = new TKyrLabel(optics);
    KyrLabel_OpticsFileName->setObjectName(QStringLiteral("KyrLabel_OpticsFileName"));
    KyrLabel_OpticsFileName->setCaption(QStringLiteral("No File"));
    KyrLabel_OpticsFileName->setGeometry(10, 17, 292, 16);
    int x = 6;
    // The button pointers are not kept here; the object name is what identifies each button
    // afterwards. The four stand at x 6, 81, 156 and 231: 72 wide with a gap of 3.
    for (const auto& [name, text] : { std::pair { "KyrBtn_Load", "Load" }, std::pair { "KyrBtn_Save", "Save" },
             std::pair { "KyrBtn_SaveAs", "Save As" }, std::pair { "KyrBtn_TableSelect", "Table" } }) {
        adjustcontrols::KyrButton(optics, name, QString::fromLatin1(text), QRect(x, 36, 72, 20));
        x += 75;
    }
    auto* factor = jsemadjwindow::jsemGroup(this, nullptr, QStringLiteral("Factor File"), QRect(320, 2, 308, 60));
    Shape_FactorFileName = new TShape(factor);
    Shape_FactorFileName->setObjectName(QStringLiteral("Shape_FactorFileName"));
    Shape_FactorFileName->setGeometry(6, 16, 296, 18);
    Shape_FactorFileName->setBrushColor(clYellow);
    KyrLabel_FactorFileName = new TKyrLabel(factor);
    KyrLabel_FactorFileName->setObjectName(QStringLiteral("KyrLabel_FactorFileName"));
    KyrLabel_FactorFileName->setCaption(QStringLiteral("No File"));
    KyrLabel_FactorFileName->setGeometry(10, 17, 288, 16);
    x = 6;
    for (const auto& [name, text] : { std::pair { "KyrBtn_LoadFactor", "Load" },
             std::pair { "KyrBtn_SaveFactor", "Save" }, std::pair { "KyrBtn_SaveAsFactor", "Save As" } }) {
        adjustcontrols::KyrButton(factor, name, QString::fromLatin1(text), QRect(x, 36, 72, 20));
        x += 75;
    }

    // The order matters. The wobblers are placed in GroupBox_Column, which buildColumnPage
    // creates, and the later steps put their controls on pages that must exist by then. The file
    // bar above needs none of them.
    buildHeader();
    buildColumnPage();
    buildWobblers();
    buildOtherUpperPages();
    buildLowerPages();
    buildFactorControls();
    buildCommands();
    buildFileCommands();

    Timer_Monitor = new TTimer(this);
    Timer_Monitor->setInterval(jsemadjwindow::kMonitorMs);
    // The timer starts stopped. FormShow enables it once the condition record exists and the
    // controls have been filled, and FormClose stops it again.
    Timer_Monitor->setEnabled(false);
    Timer_Monitor->OnTimer = [this] { Timer_MonitorTimer(); };
}

void TFormJSemAdj::buildHeader()
{
    PnlHVBase = new TPanel(this);
    PnlHVBase->setObjectName(QStringLiteral("PnlHVBase"));
    PnlHVBase->setGeometry(4, 66, 624, 92);
    // The panel accepts the focus so that a page change can park it here. That takes the focus out
    // of an edit before the shared edits are moved to another parent.
    PnlHVBase->setFocusPolicy(Qt::StrongFocus);
    PnlHVBase->setColor(clBlack);
    auto caption = [this](const char* text, int cx, int cy) {
        TLabel* l = adjustcontrols::Label(PnlHVBase, nullptr, QString::fromLatin1(text), cx, cy);
        l->setFontColor(clWhite);
        return l;
    };
    auto value = [this](const char* name, int vx, int vy) {
        TLabel* l = adjustcontrols::Label(PnlHVBase, name, QString(), vx, vy);
        l->setAutoSize(false);
        l->resize(56, 16);
        l->setColor(clWhite);
        l->setFontColor(clBlack);
        return l;
    };
    struct Cell {
        const char* caption;
        const char* name;
        TLabel** label;
    };
    // The position in this table decides the place on the strip, five cells to a row. Two captions
    // are picked out below by their index, 5 for ACL and 14 for Status, so a cell inserted before
    // them means changing those numbers too.
    const Cell cells[] = {
        { "Acc", "Label_MonAccVValue", &Label_MonAccVValue },
        { "Ext", "Label_MonExtVValue", &Label_MonExtVValue },
        { "Emi", "Label_MonEmiAValue", &Label_MonEmiAValue },
        { "CL1", "Label_MonValueCL1", &Label_MonValueCL1 },
        { "CL2", "Label_MonValueCL2", &Label_MonValueCL2 },
        { "ACL", "Label_MonValueACL", &Label_MonValueACL },
        { "AFC", "Label_MonValueAFC", &Label_MonValueAFC },
        { "OL", "Label_MonOLValue", &Label_MonOLValue },
        { "Stigma ", "Label_MonStigmaXValue", &Label_MonStigmaXValue },
        { "", "Label_MonStigmaYValue", &Label_MonStigmaYValue },
        { "Bright", "Label_BrightValueR", &Label_BrightValueR },
        { "SED-R Cont", "Label_ContrastValueR", &Label_ContrastValueR },
        { "Bright", "Label_BrightValueW", &Label_BrightValueW },
        { "SED-W Cont", "Label_ContrastValueW", &Label_ContrastValueW },
        { "Status", "Label_StatusValue", &Label_StatusValue },
        { "WD (mm)", "Label_WDValue", &Label_WDValue },
        { "VAcc", "Label_VAccValue", &Label_VAccValue },
        { "VInt", "Label_VIntValue", &Label_VIntValue },
        { "VS", "Label_VSampValue", &Label_VSampValue },
    };
    int i = 0;
    for (const Cell& c : cells) {
        // Cells are 124 wide and 22 high. OL has index 7, so it falls in column 2 of row 1: x is 4
        // + 2 * 124 = 252 and y is 4 + 22 = 26, with its value normally 64 further right at 316.
        const int cx = 4 + (i % 5) * 124;
        const int cy = 4 + (i / 5) * 22;
        TLabel* cap = caption(c.caption, cx, cy + 1);
        // The ACL caption is kept because applyNewSemLayout renames it to "CL3" when that lens
        // takes the cell over.
        if (i == 5) {
            cap->setObjectName(QStringLiteral("LblACL"));
            LblACL = cap;
        }
        // This caption is kept because jsemShowStatus colours it together with its value. It gets
        // a fixed size, so the coloured area does not depend on the text.
        if (i == 14) {
            cap->setObjectName(QStringLiteral("Label_Status"));
            cap->setAutoSize(false);
            cap->resize(46, 16);
            Label_Status = cap;
        }
        *c.label = value(c.name, cx + 64, cy);
        // A caption wider than its column's share moves its value right, into
        // the room before the next cell.
        if (const int right = cap->x() + cap->width() + 2; right > (*c.label)->x())
            (*c.label)->setGeometry(right, cy, cx + 122 - right, (*c.label)->height());
        ++i;
    }
}

void TFormJSemAdj::buildColumnPage()
{
    PageControl_JSEMMain = new TPageControl(this);
    PageControl_JSEMMain->setObjectName(QStringLiteral("PageControl_JSEMMain"));
    PageControl_JSEMMain->setGeometry(4, 162, 624, 470);
    TabSheet_Column = new TTabSheet(PageControl_JSEMMain, QStringLiteral("Column"));
    TabSheet_Column->setObjectName(QStringLiteral("TabSheet_Column"));
    TabSheet_Aligner = new TTabSheet(PageControl_JSEMMain, QStringLiteral("Aligner / DEF"));
    TabSheet_Aligner->setObjectName(QStringLiteral("TabSheet_Aligner"));
    TabSheet_Detector = new TTabSheet(PageControl_JSEMMain, QStringLiteral("Detector"));
    TabSheet_Detector->setObjectName(QStringLiteral("TabSheet_Detector"));
    TabSheet_AutoFocus = new TTabSheet(PageControl_JSEMMain, QStringLiteral("AFC"));
    TabSheet_AutoFocus->setObjectName(QStringLiteral("TabSheet_AutoFocus"));
    TabSheet_AlignerNew = new TTabSheet(PageControl_JSEMMain, QStringLiteral("Aligner(New)"));
    TabSheet_AlignerNew->setObjectName(QStringLiteral("TabSheet_AlignerNew"));
    PageControl_JSEMMain->OnChange = [this](QObject* s) { PageControl_JSEMMainChange(s); };

    GroupBox_Column = jsemadjwindow::jsemGroup(TabSheet_Column, "GroupBox_Column", QString(), QRect(4, 2, 608, 436));
    QWidget* g = GroupBox_Column;

    // One line of the page: caption, tool tip, the control's specification, whether the monitor
    // keeps it up to date, and the caption's position. The edit stands 52 to the right of the
    // caption.
    struct Row {
        const char* label;
        const char* hint;
        LensSpec spec;
        bool followed;
        int x, y;
    };
    using M = TJSemMapping;
    // Short names for the two adapters that turn a record method into a stored function. VAcc has
    // a null setter instead, which tells the handlers to show its value without sending it.
    const auto set = setterOf;
    const auto get = getterOf;
    // Tab order follows the rows: VAcc, CL1, the aligner 1 edits, CL2, ACL
    // or CL3, VInt, the aligner 4 edits, the stigmator, AFC, OL, VS.
    const Row rows[] = {
        { "VAcc", "Acc (kV)", { "NumEdit_VAcc", "UpDown_VAcc", &NumEdit_VAcc, &UpDown_VAcc, "%4.1f", 0, 15.0, 0, 150, 1, M::Scale10, nullptr, get(&TJSEMData::GetAcc) }, false, 8, 14 },
        { "VExt", "Ext (kV)", { "NumEdit_VExt", "UpDown_VExt", &NumEdit_VExt, &UpDown_VExt, "%4.1f", 0, 4.0, 0, 40, 1, M::Scale10, set(&TJSEMData::SetVExt), get(&TJSEMData::GetVExt) }, false, 8, 40 },
        { "CL1", "CL1 (kV)", { "NumEdit_CL1", "UpDown_CL1", &NumEdit_CL1, &UpDown_CL1, "%7.3f", 0, 15.0, 0, 1500, 5, M::Scale100, set(&TJSEMData::SetCL1), get(&TJSEMData::GetCL1) }, true, 8, 66 },
        { "AL1 SX", "Aligner (%)", { "NumEdit_AL1ShiftX", "UpDown_AL1ShiftX", &NumEdit_AL1ShiftX, &UpDown_AL1ShiftX, "%7.3f", -100, 100, -10000, 10000, 1, M::Scale100, set(&TJSEMData::SetAlign1ShiftX), get(&TJSEMData::GetAlign1ShiftX) }, false, 380, 14 },
        { "AL1 SY", "Aligner (%)", { "NumEdit_AL1ShiftY", "UpDown_AL1ShiftY", &NumEdit_AL1ShiftY, &UpDown_AL1ShiftY, "%7.3f", -100, 100, -10000, 10000, 1, M::Scale100, set(&TJSEMData::SetAlign1ShiftY), get(&TJSEMData::GetAlign1ShiftY) }, false, 380, 40 },
        { "AL1 TX", "Aligner (%)", { "NumEdit_AL1TiltX", "UpDown_AL1TiltX", &NumEdit_AL1TiltX, &UpDown_AL1TiltX, "%7.3f", -100, 100, -10000, 10000, 1, M::Scale100, set(&TJSEMData::SetAlign1TiltX), get(&TJSEMData::GetAlign1TiltX) }, false, 380, 66 },
        { "AL1 TY", "Aligner (%)", { "NumEdit_AL1TiltY", "UpDown_AL1TiltY", &NumEdit_AL1TiltY, &UpDown_AL1TiltY, "%7.3f", -100, 100, -10000, 10000, 1, M::Scale100, set(&TJSEMData::SetAlign1TiltY), get(&TJSEMData::GetAlign1TiltY) }, false, 380, 92 },
        { "CL2", "CL2 (%)", { "NumEdit_CL2", "UpDown_CL2", &NumEdit_CL2, &UpDown_CL2, "%6.2f", 0, 6.0, 0, 6000, 5, M::Scale100, set(&TJSEMData::SetCL2), get(&TJSEMData::GetCL2) }, true, 8, 92 },
        { "ACL", "ACL (kV)", { "NumEdit_ACL", "UpDown_ACL", &NumEdit_ACL, &UpDown_ACL, "%6.2f", 0, 6.0, 0, 600, 5, M::Scale100, set(&TJSEMData::SetACL), get(&TJSEMData::GetACL) }, true, 8, 118 },
        { "CL3", "CL3 (%)", { "NumEdit_CL3", "UpDown_CL3", &NumEdit_CL3, &UpDown_CL3, "%7.3f", 0, 100.0, -32768, 32767, 1, M::Unsigned16, set(&TJSEMData::SetCL3), get(&TJSEMData::GetCL3) }, true, 8, 144 },
        { "VInt", "VInt (kV)", { "NumEdit_VInt", "UpDown_VInt", &NumEdit_VInt, &UpDown_VInt, "%4.1f", 0, 10.0, 0, 100, 1, M::Scale10, set(&TJSEMData::SetVInt), get(&TJSEMData::GetVInt) }, false, 8, 170 },
        { "AL4 SX", "Aligner (%)", { "NumEdit_AL4ShiftX", "UpDown_AL4ShiftX", &NumEdit_AL4ShiftX, &UpDown_AL4ShiftX, "%7.3f", -100, 100, -10000, 10000, 1, M::Scale100, set(&TJSEMData::SetAlign4ShiftX), get(&TJSEMData::GetAlign4ShiftX) }, false, 380, 118 },
        { "AL4 SY", "Aligner (%)", { "NumEdit_AL4ShiftY", "UpDown_AL4ShiftY", &NumEdit_AL4ShiftY, &UpDown_AL4ShiftY, "%7.3f", -100, 100, -10000, 10000, 1, M::Scale100, set(&TJSEMData::SetAlign4ShiftY), get(&TJSEMData::GetAlign4ShiftY) }, false, 380, 144 },
        { "AL4 TX", "Aligner (%)", { "NumEdit_AL4TiltX", "UpDown_AL4TiltX", &NumEdit_AL4TiltX, &UpDown_AL4TiltX, "%7.3f", -150, 150, -15000, 15000, 1, M::Scale100, set(&TJSEMData::SetAlign4TiltX), get(&TJSEMData::GetAlign4TiltX) }, false, 380, 170 },
        { "AL4 TY", "Aligner (%)", { "NumEdit_AL4TiltY", "UpDown_AL4TiltY", &NumEdit_AL4TiltY, &UpDown_AL4TiltY, "%7.3f", -150, 150, -15000, 15000, 1, M::Scale100, set(&TJSEMData::SetAlign4TiltY), get(&TJSEMData::GetAlign4TiltY) }, false, 380, 196 },
        { "Stig X", "Stigma (%)", { "NumEdit_StigmaX", "UpDown_StigmaX", &NumEdit_StigmaX, &UpDown_StigmaX, "%7.3f", -100, 100, -32768, 32767, 1, M::Signed16, set(&TJSEMData::SetStigmaX), get(&TJSEMData::GetStigmaX) }, true, 8, 196 },
        { "Stig Y", "Stigma (%)", { "NumEdit_StigmaY", "UpDown_StigmaY", &NumEdit_StigmaY, &UpDown_StigmaY, "%7.3f", -100, 100, -32768, 32767, 1, M::Signed16, set(&TJSEMData::SetStigmaY), get(&TJSEMData::GetStigmaY) }, true, 8, 222 },
        { "AFC", "AFC (%)", { "NumEdit_AFC", "UpDown_AFC", &NumEdit_AFC, &UpDown_AFC, "%7.3f", -100, 100, -32768, 32767, 1, M::Signed16, set(&TJSEMData::SetAFC), get(&TJSEMData::GetAFC) }, true, 380, 222 },
        { "O.L.", "O.L. (%)", { "NumEdit_OL", "UpDown_OL", &NumEdit_OL, &UpDown_OL, "%7.3f", 0, 100.0, -32768, 32767, 1, M::Unsigned16, set(&TJSEMData::SetOL), get(&TJSEMData::GetOL) }, true, 8, 248 },
        { "VS", "Sample (V)", { "NumEdit_VSamp", "UpDown_VSamp", &NumEdit_VSamp, &UpDown_VSamp, "%5.1f", -48.0, 48.0, -480, 480, 5, M::Scale10, set(&TJSEMData::SetVS), get(&TJSEMData::GetVS) }, false, 8, 274 },
    };
    // The table holds the addresses of the pointer fields and not their values, which addLens
    // fills in during this loop. The comparisons below therefore identify a row by its field's
    // address.
    for (const Row& r : rows) {
        TLabel* label = adjustcontrols::Label(g, nullptr, QString::fromLatin1(r.label), r.x, r.y + 3);
        Lens& lens = addLens(g, r.spec, r.x + 52, r.y);
        lens.Edit->setToolTip(QString::fromLatin1(r.hint));
        // A followed lens is rewritten by each monitor pass while the "Column" page is shown. The
        // others, such as the aligners and VInt, are written when the page is refreshed or when
        // their own value is applied.
        lens.Followed = r.followed;
        if (r.spec.editField == &NumEdit_ACL) {
            Label_ACL = label;
            Label_ACL->setObjectName(QStringLiteral("Label_ACL"));
        } else if (r.spec.editField == &NumEdit_CL3) {
            Label_CL3 = label;
            Label_CL3->setObjectName(QStringLiteral("Label_CL3"));
        } else if (r.spec.editField == &NumEdit_AFC) {
            Label_AFC = label;
            Label_AFC->setObjectName(QStringLiteral("Label_AFC"));
        } else if (r.spec.editField == &NumEdit_VExt) {
            label->hide();
        }
    }
    // A separate minus sign stands in front of the ACL edit, whose own range is 0 to 6. It belongs
    // to the ACL controls and is hidden with them in the CL3 layout.
    Label_ACLMinus = adjustcontrols::Label(g, "Label_ACLMinus", QStringLiteral("-"), 54, 121);
    Label_VExtValue = adjustcontrols::Label(g, "Label_VExtValue", QString(), 210, 43);
    // The VExt controls are built and registered like the rest but not shown. RefreshPage still
    // writes them, so code that reads them finds the record's value.
    Label_VExtValue->hide();
    NumEdit_VExt->hide();
    UpDown_VExt->hide();
    UpDown_VAcc->hide();
}

void TFormJSemAdj::buildWobblers()
{
    QWidget* g = GroupBox_Column;
    using jsemadjwindow::jsemRange;
    using jsemadjwindow::jsemSpin;
    auto toggle = [this, g](const char* name, int x, int y) {
        TKyrBtn* b = adjustcontrols::KyrButton(g, name, QStringLiteral("ON"), QRect(x, y, 36, 20));
        // The shared group lets one toggle at most be down, and allowing all up lets a second
        // click release it. The group releases the previous toggle by itself, so runWobbler has to
        // stop the wobbler behind it.
        b->setGroupIndex(10);
        b->setAllowAllUp(true);
        b->OnClick = [this](QObject* s) { runWobbler(s); };
        return b;
    };
    KyrBtn_WobblerVAcc = toggle("KyrBtn_WobblerVAcc", 196, 14);
    // The acceleration wobbler alone gets the fourth item "free", which takes its settings from
    // the three spin edits of GroupBox_AccWobFree. Its four items need two rows, hence the taller
    // box.
    RadioGroup_WobblerRangeVAcc = jsemRange(g, "RadioGroup_WobblerRangeVAcc", QRect(246, 4, 120, 56), true);
    KyrBtn_WobblerVExt = toggle("KyrBtn_WobblerVExt", 196, 40);
    KyrBtn_WobblerVExt->hide();
    RadioGroup_WobblerRangeVExt = jsemRange(g, "RadioGroup_WobblerRangeVExt", QRect(236, 40, 68, 20), false);
    RadioGroup_WobblerRangeVExt->hide();
    KyrBtn_WobblerCL1 = toggle("KyrBtn_WobblerCL1", 196, 66);
    SpinEditn_WobblerCL1 = jsemSpin(g, "SpinEditn_WobblerCL1", QRect(246, 66, 56, 20), 1, 255, 3);
    KyrBtn_WobblerCL2 = toggle("KyrBtn_WobblerCL2", 196, 92);
    SpinEdit_WobblerCL2 = jsemSpin(g, "SpinEdit_WobblerCL2", QRect(246, 92, 56, 20), 1, 255, 3);
    KyrBtn_WobblerACL = toggle("KyrBtn_WobblerACL", 196, 118);
    RadioGroup_WobblerRangeACL = jsemRange(g, "RadioGroup_WobblerRangeACL", QRect(246, 112, 120, 30), false);
    KyrBtn_WobblerCL3 = toggle("KyrBtn_WobblerCL3", 196, 144);
    SpinEdit_WobblerCL3 = jsemSpin(g, "SpinEdit_WobblerCL3", QRect(246, 144, 56, 20), 1, 255, 3);
    KyrBtn_WobblerVInt = toggle("KyrBtn_WobblerVInt", 196, 170);
    RadioGroup_WobblerRangeVInt = jsemRange(g, "RadioGroup_WobblerRangeVInt", QRect(246, 164, 120, 30), false);
    KyrBtn_WobblerStigX = toggle("KyrBtn_WobblerStigX", 196, 196);
    KyrBtn_WobblerStigY = toggle("KyrBtn_WobblerStigY", 196, 222);
    // One amplitude serves both stigmator toggles, so the spin edit stands halfway between their
    // two rows.
    SpinEdit_WobblerStig = jsemSpin(g, "SpinEdit_WobblerStig", QRect(246, 208, 56, 20), 1, 255, 3);
    KyrBtn_WobblerOL = toggle("KyrBtn_WobblerOL", 196, 248);
    SpinEdit_WobblerOL = jsemSpin(g, "SpinEdit_WobblerOL", QRect(246, 248, 56, 20), 1, 255, 3);
    KyrBtn_WobblerAFC = toggle("KyrBtn_WobblerAFC", 524, 222);
    RadioGroup_WobblerRangeAFC = jsemRange(g, "RadioGroup_WobblerRangeAFC", QRect(432, 246, 128, 30), false);

    GroupBox_AccWobFree = jsemadjwindow::jsemGroup(g, "GroupBox_AccWobFree", QStringLiteral("Acc Wobbler free"),
        QRect(8, 304, 290, 52));
    adjustcontrols::Label(GroupBox_AccWobFree, nullptr, QStringLiteral("Range :"), 6, 24);
    SpinEditn_AccWobRange = jsemSpin(GroupBox_AccWobFree, "SpinEditn_AccWobRange", QRect(48, 20, 44, 20), 1, 128, 3);
    adjustcontrols::Label(GroupBox_AccWobFree, nullptr, QStringLiteral("Division :"), 96, 24);
    SpinEdit_AccWobDiv = jsemSpin(GroupBox_AccWobFree, "SpinEdit_AccWobDiv", QRect(148, 20, 44, 20), 1, 128, 5);
    adjustcontrols::Label(GroupBox_AccWobFree, nullptr, QStringLiteral("Intval :"), 196, 24);
    SpinEdit_AccWobInterval
        = jsemSpin(GroupBox_AccWobFree, "SpinEdit_AccWobInterval", QRect(240, 20, 44, 20), 5, 128, 10);

    // A group with nothing selected reports -1. Cast to an unsigned byte that would become 255, so
    // it is raised to 0 first and counts as the lowest level.
    auto level = [](const TRadioGroup* r) { return static_cast<uint8_t>(std::max(0, r->ItemIndex())); };
    // The amplitude call names no lens, so each switch below sets it immediately before it starts
    // its own wobbler. Switching off leaves the amplitude alone.
    auto amplitude = [](TSpinEdit* s) { KyrCom->SetJSemWobblerAmplitude(s->Value()); };
    // Each entry ties a toggle to the function that starts and stops its wobbler. runWobbler and
    // FormClose reach the wobblers through this list alone, so a new toggle must be entered here
    // to be stopped when the window closes. The lambdas read the ranges when they run, so a range
    // changed during a wobble counts from the next start.
    wobblers_ = {
        { KyrBtn_WobblerVAcc,
            [this, level](bool on) {
                if (!on) {
                    KyrCom->SetJSemWobblerVAcc(level(RadioGroup_WobblerRangeVAcc), 2, false);
                    return;
                }
                // The amplitudes of L, M and H: index 1 gives 3, for example. Index 3, "free", is
                // taken by the branch below and does not reach this table, and the clamp turns an
                // empty selection of -1 into the first entry.
                static constexpr int kAmplitude[] = { 1, 3, 10 };
                const int i = RadioGroup_WobblerRangeVAcc->ItemIndex();
                if (i == 3)
                    KyrCom->SetSemHardWobbler(0, SpinEditn_AccWobRange->Value(), SpinEdit_AccWobDiv->Value(),
                        SpinEdit_AccWobInterval->Value(), true);
                else
                    KyrCom->SetSemHardWobbler(0, kAmplitude[std::clamp(i, 0, 2)], 3, 25, true);
            } },
        { KyrBtn_WobblerVExt,
            [this, level](bool on) { KyrCom->SetJSemWobblerVExt(level(RadioGroup_WobblerRangeVExt), 2, on); } },
        { KyrBtn_WobblerACL,
            [this, level](bool on) { KyrCom->SetJSemWobblerACL(level(RadioGroup_WobblerRangeACL), 2, on); } },
        { KyrBtn_WobblerVInt,
            [this, level](bool on) { KyrCom->SetJSemWobblerVInt(level(RadioGroup_WobblerRangeVInt), 2, on); } },
        { KyrBtn_WobblerAFC,
            [this, level](bool on) { KyrCom->SetJSemWobblerAFC(level(RadioGroup_WobblerRangeAFC), 2, on); } },
        { KyrBtn_WobblerCL1,
            [this, amplitude](bool on) {
                if (on)
                    amplitude(SpinEditn_WobblerCL1);
                KyrCom->SetJSemWobblerCL1(on);
            } },
        { KyrBtn_WobblerCL2,
            [this, amplitude](bool on) {
                if (on)
                    amplitude(SpinEdit_WobblerCL2);
                KyrCom->SetJSemWobblerCL2(on);
            } },
        { KyrBtn_WobblerOL,
            [this, amplitude](bool on) {
                if (on)
                    amplitude(SpinEdit_WobblerOL);
                KyrCom->SetJSemWobblerOL(on);
            } },
        { KyrBtn_WobblerCL3,
            [this, amplitude](bool on) {
                if (on)
                    amplitude(SpinEdit_WobblerCL3);
                KyrCom->SetJSemWobblerCL3(on);
            } },
        { KyrBtn_WobblerStigX,
            [this, amplitude](bool on) {
                if (on)
                    amplitude(SpinEdit_WobblerStig);
                KyrCom->SetJSemWobblerStigX(on);
            } },
        { KyrBtn_WobblerStigY,
            [this, amplitude](bool on) {
                if (on)
                    amplitude(SpinEdit_WobblerStig);
                KyrCom->SetJSemWobblerStigY(on);
            } },
    };
}

void TFormJSemAdj::buildOtherUpperPages()
{
    using jsemadjwindow::jsemGroup;
    GroupBox_AL1 = jsemGroup(TabSheet_Aligner, "GroupBox_AL1", QStringLiteral("Align 1"), QRect(4, 2, 300, 232));
    GroupBox_AL4 = jsemGroup(TabSheet_Aligner, "GroupBox_AL4", QStringLiteral("Align 4"), QRect(308, 2, 304, 232));
    const std::pair<const char*, TLabel**> dacs[] = {
        { "Label_AL1_UXDac", &Label_AL1_UXDac }, { "Label_AL1_UYDac", &Label_AL1_UYDac },
        { "Label_AL1_LXDac", &Label_AL1_LXDac }, { "Label_AL1_LYDac", &Label_AL1_LYDac },
        { "Label_AL4_UXDac", &Label_AL4_UXDac }, { "Label_AL4_UYDac", &Label_AL4_UYDac },
        { "Label_AL4_LXDac", &Label_AL4_LXDac }, { "Label_AL4_LYDac", &Label_AL4_LYDac },
    };
    const char* dacCaptions[] = { "DAC UX", "DAC UY", "DAC LX", "DAC LY" };
    // The first four values belong to aligner 1 and the other four to aligner 4, with the captions
    // repeating. Index 5 is "DAC UY" of aligner 4, in its second row at y 18 + 26 = 44. The order
    // of dacs and dacCaptions must stay in step.
    for (int i = 0; i < 8; ++i) {
        QWidget* box = i < 4 ? GroupBox_AL1 : GroupBox_AL4;
        // The values end inside the narrower first group.
        *dacs[i].second = valueLabel(box, dacs[i].first, QString::fromLatin1(dacCaptions[i % 4]), 176,
            18 + (i % 4) * 26, 50);
        (*dacs[i].second)->setCaption(QStringLiteral("65535"));
    }
    GrBox_BeamShift
        = jsemGroup(TabSheet_Aligner, "GrBox_BeamShift", QStringLiteral("Beam Shift"), QRect(4, 340, 608, 100));
    QWidget* shift = GrBox_BeamShift;
    ScrollBar_ShiftX = jsemadjwindow::jsemBar(shift, "ScrollBar_ShiftX", QRect(30, 20, 420, 17), jsemadjwindow::kBarMax);
    ScrollBar_ShiftY = jsemadjwindow::jsemBar(shift, "ScrollBar_ShiftY", QRect(30, 48, 420, 17), jsemadjwindow::kBarMax);
    adjustcontrols::Label(shift, nullptr, QStringLiteral("X"), 14, 21);
    adjustcontrols::Label(shift, nullptr, QStringLiteral("Y"), 14, 49);
    Label_ShiftXValue = valueLabel(shift, "Label_ShiftXValue", QString(), 454, 21, 6);
    Label_ShiftYValue = valueLabel(shift, "Label_ShiftYValue", QString(), 454, 49, 6);
    for (TScrollBar* b : { ScrollBar_ShiftX, ScrollBar_ShiftY }) {
        // The position is set before the handler is attached, so building the window cannot send a
        // beam shift. FormShow later places both bars from the record.
        b->setPosition(2000);
        b->OnScroll = [this](QObject* s, TScrollCode, int& p) { ScrollBar_BeamShiftScroll(s, p); };
    }

    // Detector page.
    struct Bar {
        QWidget* box;
        const char* name;
        TScrollBar** bar;
        const char* label;
        TLabel** value;
        int y;
    };
    auto* sedR = jsemGroup(TabSheet_Detector, nullptr, QStringLiteral("SED-R(Upper)"), QRect(4, 2, 300, 80));
    auto* sedW = jsemGroup(TabSheet_Detector, nullptr, QStringLiteral("SED-W"), QRect(308, 2, 304, 80));
    auto* sed = jsemGroup(TabSheet_Detector, nullptr, QStringLiteral("SED"), QRect(4, 86, 608, 110));
    const Bar bars[] = {
        { sedR, "ScrollBar_SEDRCont", &ScrollBar_SEDRCont, "Label_SEDRContValue", &Label_SEDRContValue, 20 },
        { sedR, "ScrollBar_SEDRBright", &ScrollBar_SEDRBright, "Label_SEDRBrightValue", &Label_SEDRBrightValue, 48 },
        { sedW, "ScrollBar_SEDWCont", &ScrollBar_SEDWCont, "Label_SEDWContValue", &Label_SEDWContValue, 20 },
        { sedW, "ScrollBar_SEDWBright", &ScrollBar_SEDWBright, "Label_SEDWBrightValue", &Label_SEDWBrightValue, 48 },
        { sed, "ScrollBar_SEDMainCont", &ScrollBar_SEDMainCont, "Label_SEDMainContValue", &Label_SEDMainContValue, 20 },
        { sed, "ScrollBar_SEDMainBright", &ScrollBar_SEDMainBright, "Label_SEDMainBrightValue",
            &Label_SEDMainBrightValue, 48 },
        { sed, "ScrollBar_SEDAddBright", &ScrollBar_SEDAddBright, "Label_SEDAddBrightValue", &Label_SEDAddBrightValue,
            76 },
    };
    for (const Bar& b : bars) {
        // The added brightness shares its row with the gain edit at the
        // group's right: its bar and value end before the gain's caption,
        // and its bar starts after its own longer caption.
        const bool add = b.bar == &ScrollBar_SEDAddBright;
        // An ordinary bar leaves 140 of the group's width free: in the 300 wide SED-R group it
        // runs from 60 to 220 and its value starts at 224. The added brightness ends at 400 with
        // its value at 404.
        const QRect barRect = add ? QRect(66, b.y, 334, 17) : QRect(60, b.y, b.box->width() - 140, 17);
        *b.bar = jsemadjwindow::jsemBar(b.box, b.name, barRect, jsemadjwindow::kBarMax);
        *b.value = valueLabel(b.box, b.label, QString(), add ? 404 : b.box->width() - 76, b.y + 1, 0);
        // Apart from the added brightness, the caption comes from the object name: one that
        // contains "Cont" is a contrast bar and the others are brightness bars. Renaming a bar can
        // therefore change its caption.
        adjustcontrols::Label(b.box, nullptr,
            QString::fromLatin1(b.bar == &ScrollBar_SEDAddBright ? "Bright Add"
                    : QByteArray(b.name).contains("Cont")       ? "Cont"
                                                                : "Bright"),
            6, b.y + 1);
        (*b.bar)->OnScroll = [this](QObject* s, TScrollCode, int& p) { ScrollBarContBrightScroll(s, p); };
        (*b.bar)->installEventFilter(this);
    }
    GroupBox_SEDK = jsemGroup(TabSheet_Detector, "GroupBox_SEDK", QStringLiteral("SED Factor"), QRect(4, 200, 608, 160));
    QWidget* factor = GroupBox_SEDK;
    adjustcontrols::Label(factor, nullptr, QStringLiteral("Upper"), 6, 102);
    adjustcontrols::Label(factor, nullptr, QStringLiteral("Lower"), 330, 102);
    TrackBar_UpperLowerRatio = new TTrackBar(factor);
    TrackBar_UpperLowerRatio->setObjectName(QStringLiteral("TrackBar_UpperLowerRatio"));
    TrackBar_UpperLowerRatio->setGeometry(46, 96, 280, 28);
    TrackBar_UpperLowerRatio->setMin(0);
    TrackBar_UpperLowerRatio->setMax(100);
    // The position is set before OnChange is attached, so this start value is not taken for the
    // operator's choice. RefreshPage replaces it with the record's ratio when the "Detector" page
    // is shown.
    TrackBar_UpperLowerRatio->setPosition(50);
    TrackBar_UpperLowerRatio->OnChange = [this](QObject* s) { TrackBar_UpperLowerRatioChange(s); };
    ScrollBar_UpperlowerRatio = jsemadjwindow::jsemBar(factor, "ScrollBar_UpperlowerRatio", QRect(380, 102, 140, 17), 100);
    ScrollBar_UpperlowerRatio->setPosition(50);
    ScrollBar_UpperlowerRatio->hide();
    ScrollBar_UpperlowerRatio->OnScroll
        = [this](QObject* s, TScrollCode, int& p) { ScrollBar_UpperlowerRatioScroll(s, p); };
}

void TFormJSemAdj::buildLowerPages()
{
    PageControl_SEMAdjust = new TPageControl(this);
    PageControl_SEMAdjust->setObjectName(QStringLiteral("PageControl_SEMAdjust"));
    PageControl_SEMAdjust->setGeometry(4, 636, 624, 320);
    TabSheet_Probe = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("Probe"));
    TabSheet_Else = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("Else"));
    TabSheet_HREU = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("EU/HR"));
    TabSheet_Power = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("Power"));
    TabSheet_HardMonitor = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("Monitor"));
    TabSheet_Probe->setObjectName(QStringLiteral("TabSheet_Probe"));
    TabSheet_Else->setObjectName(QStringLiteral("TabSheet_Else"));
    TabSheet_HREU->setObjectName(QStringLiteral("TabSheet_HREU"));
    TabSheet_Power->setObjectName(QStringLiteral("TabSheet_Power"));
    TabSheet_HardMonitor->setObjectName(QStringLiteral("TabSheet_HardMonitor"));
    PageControl_SEMAdjust->OnChange = [this](QObject* s) { PageControl_SEMAdjustChange(s); };

    Label_BLX_Value = valueLabel(TabSheet_Else, "Label_BLX_Value", QStringLiteral("BLX"), 8, 260, 40);
    // The bar has 4096 positions, 0 to 4095, over a span of 144 V that starts at -72 V.
    // ScrollBar_BLXScroll and PageControl_SEMAdjustChange hold the two directions of this scale
    // and must change together with it.
    ScrollBar_BLX = jsemadjwindow::jsemBar(TabSheet_Else, "ScrollBar_BLX", QRect(130, 258, 300, 17), 4095);
    Label_BLX_Value->hide();
    ScrollBar_BLX->hide();
    ScrollBar_BLX->OnScroll = [this](QObject* s, TScrollCode, int& p) { ScrollBar_BLXScroll(s, p); };

    QWidget* m = TabSheet_HardMonitor;
    struct Mon {
        const char* caption;
        const char* name;
        TLabel** label;
    };
    const Mon mons[] = {
        { "A4 UX", "Label_Align4UpperXMon", &Label_Align4UpperXMon },
        { "A4 UY", "Label_Align4UpperYMon", &Label_Align4UpperYMon },
        { "A4 LX", "Label_Align4LowerXMon", &Label_Align4LowerXMon },
        { "A4 LY", "Label_Align4LowerYMon", &Label_Align4LowerYMon },
        { "AFC DEF X", "Label_AfcDefXMon", &Label_AfcDefXMon },
        { "AFC DEF Y", "Label_AfcDefYMon", &Label_AfcDefYMon },
        { "AFC", "Label_AFCmAMon", &Label_AFCmAMon },
        { "Acc (mA)", "Label_AccCurMon", &Label_AccCurMon },
        { "Emi (mA)", "Label_EmissionCurMon", &Label_EmissionCurMon },
        { "Fil    (A)", "Label_FilamentCurMon", &Label_FilamentCurMon },
        { "Fil    (V)", "Label_FilamentVoltMon", &Label_FilamentVoltMon },
        { "Sup (V)", "Label_SupVoltMon", &Label_SupVoltMon },
        { "Status", "Label_ErrStatusMon", &Label_ErrStatusMon },
    };
    int i = 0;
    for (const Mon& c : mons) {
        // The values fill columns of seven. "Emi (mA)" has index 8, so it stands in the second
        // column, second row: x is 8 + 300 = 308 and y is 12 + 30 = 42.
        const int cx = 8 + (i / 7) * 300;
        const int cy = 12 + (i % 7) * 30;
        *c.label = valueLabel(m, c.name, QString(), cx + 90, cy, 0);
        (*c.label)->resize(100, 16);
        TLabel* cap = adjustcontrols::Label(m, nullptr, QString::fromLatin1(c.caption), cx, cy);
        // The status caption is kept, because its colour follows the gun error word on each
        // monitor pass.
        if (c.label == &Label_ErrStatusMon) {
            cap->setObjectName(QStringLiteral("Label_ErrStatus"));
            cap->setColor(clAqua);
            Label_ErrStatus = cap;
        }
        ++i;
    }
}

// Chooses between the ACL and the CL3 set of controls, which share one row of the "Column" page
// and one cell of the header strip. FormCreate calls it after the constructor has built the
// window, since it uses controls from several build steps.
void TFormJSemAdj::applyNewSemLayout()
{
    const bool on = newSem();
    TabSheet_AlignerNew->setTabVisible(on);
    QWidget* aclControls[] = { Label_ACL, Label_ACLMinus, NumEdit_ACL, UpDown_ACL, KyrBtn_WobblerACL,
        RadioGroup_WobblerRangeACL, Rd_FocusACL };
    QWidget* cl3Controls[] = { Label_CL3, NumEdit_CL3, UpDown_CL3, KyrBtn_WobblerCL3, SpinEdit_WobblerCL3,
        Rd_FocusCL3 };
    if (on) {
        for (QWidget* w : aclControls)
            w->hide();
        // CL3 goes up into the row ACL has just left, from y 144 to 118 for the edit. The targets
        // are ACL's own positions, and hiding does not change those, so running this again would
        // leave the controls in the same place.
        Label_CL3->move(Label_CL3->x(), Label_ACL->y());
        NumEdit_CL3->move(NumEdit_CL3->x(), NumEdit_ACL->y());
        UpDown_CL3->move(UpDown_CL3->x(), UpDown_ACL->y());
        KyrBtn_WobblerCL3->move(KyrBtn_WobblerCL3->x(), KyrBtn_WobblerACL->y());
        // The spin edit is aligned with the ACL toggle and not with the ACL range box, because
        // that box starts 6 higher than its row.
        SpinEdit_WobblerCL3->move(SpinEdit_WobblerCL3->x(), KyrBtn_WobblerACL->y());
        Rd_FocusCL3->move(Rd_FocusCL3->x(), Rd_FocusACL->y());
        for (QWidget* w : cl3Controls)
            w->show();
        LblACL->setCaption(QStringLiteral("CL3"));
    } else {
        for (QWidget* w : cl3Controls)
            w->hide();
    }
}

// ---- the shared controls

const TFormJSemAdj::Lens* TFormJSemAdj::lensOf(const QObject* control) const
{
    // Both controls of a pair lead to the same entry, so the edit handlers and the up-down
    // handlers can share this search.
    for (const Lens& l : lenses_)
        if (l.Edit == control || l.Up == control)
            return &l;
    return nullptr;
}

void TFormJSemAdj::showLens(const Lens& lens, bool skipFocused)
{
    // Without a record or a getter there is no value to show, and the controls keep what they
    // have.
    if (!JSEMData || !lens.Get)
        return;
    const double v = lens.Get(*JSEMData);
    // Edit and up-down are tested separately: while the operator types in the edit, its up-down
    // still follows the record, and the other way round.
    if (!(skipFocused && jsemadjwindow::jsemFocused(lens.Edit))) {
        lens.Edit->setDoubleValue(v);
        // The text now comes from the record and not from the operator, so the edit must not count
        // as changed.
        lens.Edit->setModified(false);
    }
    if (lens.Up && !(skipFocused && jsemadjwindow::jsemFocused(lens.Up)))
        lens.Up->setPosition(jsemmapping::PositionOf(lens.Mapping, v));
}

// Eight aligner edits and the AFC edit exist once but appear on two pages each, so they are
// carried to the page being shown. Call this before RefreshPage, which refreshes just the controls
// that sit on the active page.
void TFormJSemAdj::moveSharedControls()
{
    TNumEdit* al1[] = { NumEdit_AL1ShiftX, NumEdit_AL1ShiftY, NumEdit_AL1TiltX, NumEdit_AL1TiltY };
    TNumEdit* al4[] = { NumEdit_AL4ShiftX, NumEdit_AL4ShiftY, NumEdit_AL4TiltX, NumEdit_AL4TiltY };
    TTabSheet* page = PageControl_JSEMMain->ActivePage();
    auto place = [this](TNumEdit* e, QWidget* parent, int x, int y) {
        const Lens* l = lensOf(e);
        // Qt hides a widget when it gets a new parent, hence the show calls at the end. The move
        // comes after setParent because positions are relative to the parent.
        e->setParent(parent);
        l->Up->setParent(parent);
        e->move(x, y);
        l->Up->move(x + 73, y);
        e->show();
        l->Up->show();
    };
    // On a page that uses neither set, such as "Detector", the aligner edits stay where they were
    // last, out of sight with that page. They are placed again when one of their two pages
    // returns.
    if (page == TabSheet_Aligner) {
        for (int i = 0; i < 4; ++i) {
            place(al1[i], GroupBox_AL1, 70, 18 + i * 26);
            place(al4[i], GroupBox_AL4, 70, 18 + i * 26);
        }
    } else if (page == TabSheet_Column || page == nullptr) {
        for (int i = 0; i < 4; ++i) {
            // These are the places buildColumnPage gave them: captions at x 380 put the edits at
            // 432, aligner 1 starts at y 14 and aligner 4 at y 118. For i = 2 the rows are 66 and
            // 170. A change in the row table must be repeated here.
            place(al1[i], GroupBox_Column, 432, 14 + i * 26);
            place(al4[i], GroupBox_Column, 432, 118 + i * 26);
        }
    }
    // The AFC edit travels on its own, as it is shared with the "AFC" page and not with "Aligner /
    // DEF". Its caption goes along; the aligner captions stay behind on the "Column" page.
    if (page == TabSheet_AutoFocus) {
        Label_AFC->setParent(TabSheet_AutoFocus);
        Label_AFC->move(8, 400);
        Label_AFC->show();
        place(NumEdit_AFC, TabSheet_AutoFocus, 60, 397);
    } else if (page == TabSheet_Column || page == nullptr) {
        Label_AFC->setParent(GroupBox_Column);
        Label_AFC->move(380, 225);
        Label_AFC->show();
        place(NumEdit_AFC, GroupBox_Column, 432, 222);
    }
}

// ---- handlers of the window

void TFormJSemAdj::FormShow(QObject*)
{
    // Without the JSEM option there is no record, and the window then shows its built state with
    // the monitor left off.
    if (!JSEMData)
        return;
    // The two page handlers run as if the pages had just been chosen, which places the shared
    // edits and fills the visible pages. The monitor pass and the bars follow, and the timer
    // starts last, so its first tick finds the window filled.
    PageControl_SEMAdjustChange(this);
    PageControl_JSEMMainChange(this);
    KyrBtn_DEFUpperLowerClick(this);
    UpdateMonitor();
    RefreshSedScrollBars();
    setShiftBars();
    Timer_Monitor->setEnabled(true);
}

void TFormJSemAdj::FormClose(QObject*, TCloseAction&)
{
    // The timer goes first, so no monitor pass can start while the toggles are being released.
    Timer_Monitor->setEnabled(false);
    // A wobbler left running behind a toggle shown up could be stopped by
    // nobody: every wobbler whose toggle is down is switched off here.
    for (const Wobbler& w : wobblers_) {
        // The toggle's state decides here and not the "jsemWobbling" mark. The group has at most
        // one wobbler toggle down, and runWobbler has already stopped the one that was released
        // before it.
        if (!w.Button->Down())
            continue;
        w.Button->setDown(false);
        Guarded([&] { w.Switch(false); });
    }
    if (KyrBtn_Spot->Down()) {
        // The toggle is let up before its click handler is called, so the handler finds the button
        // in the state of a spot just switched off.
        KyrBtn_Spot->setDown(false);
        KyrBtn_SpotClick(KyrBtn_Spot);
    }
}

void TFormJSemAdj::Timer_MonitorTimer()
{
    UpdateMonitor();
    // The rest applies while "Surface" is chosen: the tilt correction is applied again after each
    // change of magnification.
    if (!KyrBtn_AFCSurface->Down() || !KyrCom)
        return;
    Guarded([&] {
        if (KyrCom->GetMagIndex2() == LastMagIndex)
            return;
        KyrBtn_AFCTiltCorrectClick(KyrBtn_AFCSurface);
        // The index is stored after the correction has run. If the correction throws, the old
        // index stays and the next tick tries again.
        LastMagIndex = KyrCom->GetMagIndex2();
    });
}

void TFormJSemAdj::setShiftBars()
{
    if (!JSEMData)
        return;
    // The positions come from the record, so a shift set elsewhere in the program moves the bars
    // as well. The monitor leaves both alone while either has the focus, since moving a bar under
    // the operator's hand would fight the drag.
    ScrollBar_ShiftX->setPosition(jsemmapping::ShiftPosition(JSEMData->GetBeamShiftX()));
    ScrollBar_ShiftY->setPosition(jsemmapping::ShiftPosition(JSEMData->GetBeamShiftY()));
}

void TFormJSemAdj::setDetectorBars(bool skipFocused)
{
    if (!JSEMData)
        return;
    const TJSEMData& d = *JSEMData;
    // The monitor passes true so that a bar in use is left alone. The explicit refresh passes
    // false and also corrects the focused bar.
    auto setBar = [skipFocused](TScrollBar* b, int p) {
        if (!(skipFocused && jsemadjwindow::jsemFocused(b)))
            b->setPosition(p);
    };
    using namespace jsemmapping;
    setBar(ScrollBar_SEDMainCont, ContrastPosition(d.GetContrast()));
    setBar(ScrollBar_SEDMainBright, BrightnessPosition(d.GetBrightness()));
    // The added brightness is not in the record and is read from the link. It starts at 0, which
    // is the value shown if the read brings none.
    double add = 0;
    Guarded([&] { add = KyrCom->GetDetectorBrightness(4); });
    setBar(ScrollBar_SEDAddBright, BrightnessPosition(add));
    setBar(ScrollBar_SEDRCont, ContrastPosition(d.GetContrastR()));
    setBar(ScrollBar_SEDRBright, BrightnessPosition(d.GetBrightnessR()));
    setBar(ScrollBar_SEDWCont, ContrastPosition(d.GetContrastW()));
    setBar(ScrollBar_SEDWBright, BrightnessPosition(d.GetBrightnessW()));
}

// Brings the bars back to the values actually held, the focused bar included. It runs when the
// window is shown, after a ratio change and when a bar loses the focus.
void TFormJSemAdj::RefreshSedScrollBars() { setDetectorBars(false); }

void TFormJSemAdj::UpdateMonitor()
{
    if (!JSEMData || !KyrCom)
        return;
    const TJSEMData& d = *JSEMData;
    using jsemadjwindow::jsemFmt;
    // Asked once a pass: the answer is read from the option file.
    const bool newColumn = newSem();
    // The reads run in sequence, so an exception from one leaves the labels after it with their
    // earlier text. The header labels are filled before the page sections below because the
    // "Detector" page copies four of them.
    Guarded([&] {
        Label_MonAccVValue->setCaption(jsemFmt("%3.1fkV", KyrCom->GetJSemAccV()));
        Label_MonExtVValue->setCaption(jsemFmt("%3.1fkV", KyrCom->GetJSemExtV()));
        Label_MonEmiAValue->setCaption(jsemFmt("%3.1fuA", KyrCom->GetJSemEmiA()));
        Label_MonValueCL1->setCaption(jsemFmt("%5.2fKV", KyrCom->GetJSemCL1Voltage()));
        Label_MonValueCL2->setCaption(jsemFmt("%5.2fKV", KyrCom->GetJSemCL2Voltage()));
        // The CL3 coil current comes in on the ACL current's input.
        if (newColumn)
            Label_MonValueACL->setCaption(jsemFmt("%5.1fmA", KyrCom->GetJSemACLCurrent()));
        else
            Label_MonValueACL->setCaption(jsemFmt("%5.2fKV", KyrCom->GetJSemACLVoltage()));
        Label_MonValueAFC->setCaption(jsemFmt("%5.2fmA", KyrCom->GetJSemAfcCurrent()));
        Label_MonOLValue->setCaption(jsemFmt("%6.3fA", KyrCom->GetJSemOLCurrent()));
        Label_MonStigmaXValue->setCaption(jsemFmt("%5.2fmA", KyrCom->GetJSemStigmaXCurrent()));
        Label_MonStigmaYValue->setCaption(jsemFmt("%5.2fmA", KyrCom->GetJSemStigmaYCurrent()));
        Label_BrightValueR->setCaption(jsemFmt("%5.2fV", KyrCom->GetDetectorBrightness(0)));
        Label_ContrastValueR->setCaption(jsemFmt("%5.2fV", KyrCom->GetDetectorContrast(0)));
        Label_BrightValueW->setCaption(jsemFmt("%5.2fV", KyrCom->GetDetectorBrightness(2)));
        Label_ContrastValueW->setCaption(jsemFmt("%5.2fV", KyrCom->GetDetectorContrast(2)));
        // Read once: colour and text must come from the same word.
        jsemadjwindow::jsemShowStatus(Label_Status, Label_StatusValue, KyrCom->GetJSemStatus());
    });
    // From here the strip shows the record's set values and no longer the link's measured ones.
    // "Acc" above and "VAcc" here can therefore differ, for instance while the voltage is still
    // settling.
    Label_WDValue->setCaption(jsemFmt("%3.1fmm", d.GetWD()));
    Label_VAccValue->setCaption(jsemFmt("%3.1fkV", d.Acc));
    Label_VIntValue->setCaption(jsemFmt("%3.1fkV", d.GetVInt()));
    Label_VSampValue->setCaption(jsemFmt("%5.1fV", d.GetVS()));

    Label_ShiftXValue->setCaption(jsemFmt("%6.3fum", d.GetBeamShiftX()));
    Label_ShiftYValue->setCaption(jsemFmt("%6.3fum", d.GetBeamShiftY()));
    Label_BLX_Value->setCaption(jsemFmt("%6.2fV", d.GetVBLK()));
    monitorCommands();

    // Just the visible upper page is updated, which spares the link the reads for hidden controls.
    TTabSheet* page = PageControl_JSEMMain->ActivePage();
    if (page == TabSheet_Column) {
        for (const Lens& l : lenses_) {
            if (!l.Followed)
                continue;
            // ACL and CL3 exclude each other, and the one the installed column does not use stays
            // hidden. Its value is skipped along with it.
            if ((l.Edit == NumEdit_CL3 && !newColumn) || (l.Edit == NumEdit_ACL && newColumn))
                continue;
            showLens(l, true);
        }
    } else if (page == TabSheet_Aligner) {
        // On virtual hardware the codes are not read, and the labels keep the "65535" they were
        // built with.
        if (GetHardState() != kHardVirtual)
            Guarded([&] {
                // Each label is paired with the link method that supplies its code, so one loop
                // serves all eight. The pairs must keep label and method of the same aligner,
                // level and axis together.
                const std::pair<TLabel*, double (TKyrCom::*)()> dacs[] = {
                    { Label_AL1_UXDac, &TKyrCom::GetSemAlign1UpperXCode },
                    { Label_AL1_UYDac, &TKyrCom::GetSemAlign1UpperYCode },
                    { Label_AL1_LXDac, &TKyrCom::GetSemAlign1LowerXCode },
                    { Label_AL1_LYDac, &TKyrCom::GetSemAlign1LowerYCode },
                    { Label_AL4_UXDac, &TKyrCom::GetSemAlign4UpperXCode },
                    { Label_AL4_UYDac, &TKyrCom::GetSemAlign4UpperYCode },
                    { Label_AL4_LXDac, &TKyrCom::GetSemAlign4LowerXCode },
                    { Label_AL4_LYDac, &TKyrCom::GetSemAlign4LowerYCode },
                };
                for (const auto& [label, read] : dacs)
                    label->setCaption(jsemFmt("%5.0f", (KyrCom->*read)()));
            });
        if (!jsemadjwindow::jsemFocused(ScrollBar_ShiftX) && !jsemadjwindow::jsemFocused(ScrollBar_ShiftY))
            setShiftBars();
    } else if (page == TabSheet_Detector) {
        Guarded([&] {
            Label_SEDMainContValue->setCaption(jsemFmt("%5.2fV", d.GetContrast()));
            Label_SEDMainBrightValue->setCaption(jsemFmt("%5.2fV", d.GetBrightness()));
            Label_SEDAddBrightValue->setCaption(jsemFmt("%5.2fV", KyrCom->GetDetectorBrightness(4)));
        });
        // The upper and wide detector values were read for the header a moment ago. Copying the
        // text saves four reads and keeps the two places in agreement.
        Label_SEDRContValue->setCaption(Label_ContrastValueR->Caption());
        Label_SEDRBrightValue->setCaption(Label_BrightValueR->Caption());
        Label_SEDWContValue->setCaption(Label_ContrastValueW->Caption());
        Label_SEDWBrightValue->setCaption(Label_BrightValueW->Caption());
        setDetectorBars(true);
        // Setting the boxes sends nothing: only the operator's click does.
        Guarded([&] {
            // The boxes' numbers are not the link's indices: box 1 shows index 2 and box 2 shows
            // index 0. The other two boxes are not updated here.
            CheckBox_SEDK_Use1->setChecked(KyrCom->GetSedKUse(2));
            CheckBox_SEDK_Use2->setChecked(KyrCom->GetSedKUse(0));
        });
    }

    // The lower page control is tested independently of the upper one, so the hardware values are
    // updated beside whichever upper page is shown.
    if (PageControl_SEMAdjust->ActivePage() == TabSheet_HardMonitor) {
        Guarded([&] {
            Label_Align4UpperXMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemAlign4UpperXCurrent()));
            Label_Align4UpperYMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemAlign4UpperYCurrent()));
            Label_Align4LowerXMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemAlign4LowerXCurrent()));
            Label_Align4LowerYMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemAlign4LowerYCurrent()));
            Label_AfcDefXMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemAfcDefXCurrent()));
            Label_AfcDefYMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemAfcDefYCurrent()));
            Label_AFCmAMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemAfcCurrent()));
            Label_AccCurMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemAccA()));
            Label_EmissionCurMon->setCaption(jsemFmt("%7.2f mA", KyrCom->GetJSemEmiA()));
            Label_FilamentCurMon->setCaption(jsemFmt("%7.2f  A", KyrCom->GetJSemFilA()));
            Label_FilamentVoltMon->setCaption(jsemFmt("%7.2f  V", KyrCom->GetJSemFilV()));
            Label_SupVoltMon->setCaption(jsemFmt("%7.2f  V", KyrCom->GetJSemSupV()));
            jsemadjwindow::jsemShowStatus(Label_ErrStatus, Label_ErrStatusMon, KyrCom->GetJSemGunError());
        });
    }
}

void TFormJSemAdj::RefreshPage()
{
    if (!JSEMData)
        return;
    TTabSheet* page = PageControl_JSEMMain->ActivePage();
    if (!page)
        return;
    if (page == TabSheet_Column)
        Label_VExtValue->setCaption(jsemadjwindow::jsemFmt("%4.1f", JSEMData->GetVExt()));
    // Every value control the page holds; the shared ones sit on it already.
    for (const Lens& l : lenses_) {
        // Membership is decided by the present parent, which is how a shared aligner or AFC edit
        // is refreshed on whichever page holds it at the moment.
        if (!l.Refreshed || !page->isAncestorOf(l.Edit))
            continue;
        // The option is asked just for the CL3 and ACL entries, since the edit is compared first.
        // For the other controls the test costs nothing.
        if ((l.Edit == NumEdit_CL3 && !newSem()) || (l.Edit == NumEdit_ACL && newSem()))
            continue;
        showLens(l, false);
    }
    if (page == TabSheet_Column && KyrCom) {
        // The link reports "unlinked" while the boxes say "linked", hence the negation.
        CkBox_A1Ulink->setChecked(!KyrCom->IsJSemAlign1Unlink());
        CkBox_A4Ulink->setChecked(!KyrCom->IsJSemAlign4Unlink());
    } else if (page == TabSheet_Detector) {
        // Without the blocker the new position would run TrackBar_UpperLowerRatioChange and send a
        // rounded ratio back. A ratio of 37.6 puts the bar at 62, from which the handler would set
        // 38.
        const QSignalBlocker block(TrackBar_UpperLowerRatio);
        TrackBar_UpperLowerRatio->setPosition(static_cast<int>(std::nearbyint(100 - JSEMData->GetSedRatio())));
    }
}

void TFormJSemAdj::PageControl_JSEMMainChange(QObject*)
{
    // A pending Enter is dropped before the focus moves, so the exit caused by the next line
    // cannot send a value from the page being left.
    EnteredEdit = nullptr;
    PnlHVBase->setFocus();
    // The shared edits must be on the new page before RefreshPage looks for the controls that page
    // holds.
    moveSharedControls();
    if (PageControl_JSEMMain->ActivePage() == TabSheet_Aligner)
        setShiftBars();
    if (PageControl_JSEMMain->ActivePage() == TabSheet_AutoFocus && KyrCom)
        Guarded([&] { KyrBtn_DynamicScan->setDown(KyrCom->IsSemDynamicScan()); });
    RefreshPage();
}

void TFormJSemAdj::PageControl_SEMAdjustChange(QObject*)
{
    // These pages are filled when they are chosen and when the window is shown, not by the
    // monitor, so a number being typed here is not overwritten by the timer.
    if (!JSEMData)
        return;
    TTabSheet* page = PageControl_SEMAdjust->ActivePage();
    if (page == TabSheet_Probe)
        Label_ProbeSavedValue->setCaption(jsemadjwindow::jsemFmt("%8.2fpA", JSEMData->Ip));
    if (page == TabSheet_Else) {
        if (KyrCom)
            Guarded([&] {
                NumEdit_UeMax->setDoubleValue(KyrCom->GetSemUeMax());
                NumEdit_UbMax->setDoubleValue(KyrCom->GetSemUbMax());
            });
        // The inverse of ScrollBar_BLXScroll: 0 V gives 72 * 4096 / 144 = 2048, the middle, and 36
        // V gives 3072. Exactly 72 V gives 4096, one above the bar's highest position.
        ScrollBar_BLX->setPosition(static_cast<int>(std::floor((JSEMData->GetVBLK() + 72) * 4096 / 144)));
        // The lookup result is used without a test, so this edit must have been registered through
        // addLens while the window was built.
        showLens(*lensOf(NumEdit_ScanRotOffset), false);
        NumEdit_BeamSize->setDoubleValue(std::nearbyint(JSEMData->BeamSize));
    }
    if (page == TabSheet_HREU) {
        NumEdit_EuWD->setDoubleValue(JSEMData->GetWD());
        NumEdit_HRdeltaZ->setDoubleValue(JSEMData->HRDeltaZ);
        NumEdit_HRMinTilt->setDoubleValue(JSEMData->HRMinTilt);
        NumEdit_HRMaxTilt->setDoubleValue(JSEMData->HRMaxTilt);
    }
    if (page == TabSheet_Power && KyrCom)
        Guarded([&] {
            // The toggles take the supplies' real state from the link, so a supply switched
            // elsewhere shows correctly when the page is opened.
            KyrBtn_CL1Power->setDown(KyrCom->IsJSemCL1PowerOn());
            KyrBtn_CL2Power->setDown(KyrCom->IsJSemCL2PowerOn());
            KyrBtn_ACLPower->setDown(KyrCom->IsJSemACLPowerOn());
            KyrBtn_VIntPower->setDown(KyrCom->IsJSemVIntPowerOn());
            KyrBtn_SampleBiasPower->setDown(KyrCom->IsJSemSampleBiasPowerOn());
        });
}

// ---- lens edits and up-downs

void TFormJSemAdj::NumEdit_KeyPress(QObject* Sender, char& Key)
{
    // 13 is the Enter key. Other keys go on to the edit unchanged.
    if (Key != 13)
        return;
    auto* edit = qobject_cast<TNumEdit*>(Sender);
    if (!edit)
        return;
    edit->setModified(true);
    // This must be set before the focus moves below, because the move triggers NumEditColumnExit,
    // which applies the value just for the edit recorded here.
    EnteredEdit = edit;
    // Clearing the key marks it as handled, so the edit does not process Enter itself.
    Key = 0;
    // The next tab stop that can take the focus, as the platform's
    // SelectNext (forward, tab stops only) finds it.
    for (QWidget* w = edit->nextInFocusChain(); w && w != edit; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) && w->window() == this) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TFormJSemAdj::NumEditColumnExit(QObject* Sender)
{
    // An exit without a preceding Enter is ignored. On the "Column" page the next monitor pass
    // then puts the record's value back into a followed edit.
    if (!JSEMData || Sender != EnteredEdit)
        return;
    // Cleared before anything is sent, so a second exit raised while the setter runs cannot apply
    // the same value again.
    EnteredEdit = nullptr;
    const Lens* l = lensOf(Sender);
    if (!l)
        return;
    const double v = l->Edit->DoubleValue();
    // A control without a setter, such as VAcc, just brings its up-down into line with the typed
    // value. Nothing reaches the record from here.
    if (!l->Set) {
        if (l->Up)
            l->Up->setPosition(jsemmapping::PositionOf(l->Mapping, v));
        return;
    }
    Guarded([&] {
        l->Set(*JSEMData, v);
        // The up-down is placed from the value read back and not from the typed one, so it matches
        // what the record holds after the setter has run.
        if (l->Up && l->Get)
            l->Up->setPosition(jsemmapping::PositionOf(l->Mapping, l->Get(*JSEMData)));
        if (l->After)
            l->After();
    });
}

void TFormJSemAdj::UpDown_LensChanging(QObject* Sender, bool&)
{
    const Lens* l = lensOf(Sender);
    // A control without a setter ignores its up-down, so stepping it neither sends nor shows
    // anything.
    if (!JSEMData || !l || !l->Set || !l->Up)
        return;
    Guarded([&] {
        l->Set(*JSEMData, jsemmapping::ValueOf(l->Mapping, l->Up->Position()));
        // The edit shows the record's value after the step. It is written even when it has the
        // focus, because here the operator is using the up-down and not typing.
        if (l->Get)
            l->Edit->setDoubleValue(l->Get(*JSEMData));
        l->Edit->setModified(false);
        if (l->After)
            l->After();
    });
}

void TFormJSemAdj::UpDown_LensMouseUp(QObject* Sender)
{
    // The flag exists to satisfy the handler's signature; its value is not used afterwards.
    bool allow = true;
    UpDown_LensChanging(Sender, allow);
}

// ---- bars

void TFormJSemAdj::ScrollBarContBrightScroll(QObject* Sender, int p)
{
    if (!JSEMData)
        return;
    TJSEMData& d = *JSEMData;
    using namespace jsemmapping;
    Guarded([&] {
        if (Sender == ScrollBar_SEDMainCont)
            d.SetContrast(ContrastOf(p));
        else if (Sender == ScrollBar_SEDMainBright)
            d.SetBrightness(BrightnessOf(p));
        else if (Sender == ScrollBar_SEDAddBright)
            KyrCom->SetDetectorBrightness(4, BrightnessOf(p));
        else if (Sender == ScrollBar_SEDRCont)
            d.SetContrastR(ContrastOf(p));
        else if (Sender == ScrollBar_SEDRBright)
            d.SetBrightnessR(BrightnessOf(p));
        else if (Sender == ScrollBar_SEDWCont)
            d.SetContrastW(ContrastOf(p));
        else if (Sender == ScrollBar_SEDWBright)
            d.SetBrightnessW(BrightnessOf(p));
    });
}

// A bar in use is skipped by the monitor, so it can stand away from the stored value; this
// corrects it once the operator has left it.
void TFormJSemAdj::ScrollBar_SEDContBrightExit(QObject*) { RefreshSedScrollBars(); }

void TFormJSemAdj::ScrollBar_BeamShiftScroll(QObject* Sender, int p)
{
    if (!JSEMData)
        return;
    Guarded([&] {
        if (Sender == ScrollBar_ShiftX)
            JSEMData->SetBeamShiftX(jsemmapping::ShiftOf(p));
        else if (Sender == ScrollBar_ShiftY)
            JSEMData->SetBeamShiftY(jsemmapping::ShiftOf(p));
    });
}

void TFormJSemAdj::ScrollBar_BLXScroll(QObject*, int p)
{
    if (JSEMData)
        JSEMData->SetVBLK(p * 144.0 / 4096 - 72);
}

void TFormJSemAdj::applyRatioGains()
{
    // A new ratio changes the gains K1 and K2, so their edits and the detector bars are shown
    // again from the record. Even a focused edit is overwritten, as its old gain no longer holds.
    RefreshSedScrollBars();
    showLens(*lensOf(NumEdit_SEDK_K1), false);
    showLens(*lensOf(NumEdit_SEDK_K2), false);
}

void TFormJSemAdj::ScrollBar_UpperlowerRatioScroll(QObject*, int p)
{
    if (!JSEMData)
        return;
    // This bar sets the two gains directly from its position, while the track bar goes through
    // SetSedRatio. Both end in applyRatioGains, so the display is refreshed in the same way.
    const jsemmapping::SedGains g = jsemmapping::GainsOfRatio(p);
    Guarded([&] {
        JSEMData->SetSedK1(g.K1);
        JSEMData->SetSedK2(g.K2);
    });
    applyRatioGains();
}

void TFormJSemAdj::TrackBar_UpperLowerRatioChange(QObject*)
{
    if (!JSEMData)
        return;
    // The bar runs opposite to the ratio, with "Upper" at its left end: position 0 sets 100 and
    // position 30 sets 70. RefreshPage uses the same subtraction to place the bar.
    Guarded([&] { JSEMData->SetSedRatio(100 - TrackBar_UpperLowerRatio->Position()); });
    applyRatioGains();
}

// ---- wobblers

void TFormJSemAdj::switchWobbler(TKyrBtn* button, bool on)
{
    // A button that is not in the list switches nothing.
    for (const Wobbler& w : wobblers_)
        if (w.Button == button)
            Guarded([&] { w.Switch(on); });
}

void TFormJSemAdj::runWobbler(QObject* sender)
{
    auto* button = qobject_cast<TKyrBtn*>(sender);
    if (!button || !KyrCom)
        return;
    // The button has already changed when its click arrives, so its state is the wanted one: down
    // starts the wobbler and up stops it.
    const bool on = button->Down();
    if (on) {
        // The group shows only one toggle down: the one it has just let up
        // must not go on wobbling unseen.
        for (const Wobbler& w : wobblers_)
            if (w.Button != button && w.Button->property("jsemWobbling").toBool()) {
                w.Button->setProperty("jsemWobbling", false);
                Guarded([&] { w.Switch(false); });
            }
    }
    // The mark is set before the switch, so a start that fails halfway still counts as running and
    // is stopped when another toggle is pressed.
    button->setProperty("jsemWobbling", on);
    switchWobbler(button, on);
}

// The named handlers lead to the same routine the toggles call directly. The sender must be the
// toggle itself, because runWobbler reads its state and looks it up; that is also how the single
// stigmator handler tells X from Y.
void TFormJSemAdj::KyrBtn_WobblerVAccClick(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerVExtClick(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerCL1Click(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerCL2Click(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerACLClick(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerCL3Click(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerVIntClick(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerAFCClick(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerOLClick(QObject* Sender) { runWobbler(Sender); }
void TFormJSemAdj::KyrBtn_WobblerStigClick(QObject* Sender) { runWobbler(Sender); }

bool TFormJSemAdj::eventFilter(QObject* watched, QEvent* event)
{
    // The filter watches for the loss of focus on the seven detector bars. Their refresh writes
    // the focused bar too, so it does not matter whether the bar still counts as focused at this
    // moment.
    if (event->type() == QEvent::FocusOut
        && (watched == ScrollBar_SEDMainCont || watched == ScrollBar_SEDMainBright || watched == ScrollBar_SEDAddBright
            || watched == ScrollBar_SEDRCont || watched == ScrollBar_SEDRBright || watched == ScrollBar_SEDWCont
            || watched == ScrollBar_SEDWBright))
        ScrollBar_SEDContBrightExit(watched);
    // The event is passed on in each case, so the bars still do their own focus handling.
    return TForm::eventFilter(watched, event);
}
