// The "Optics(FIB)" tab of the service window: the ion column's calibration
// constants on their sub-pages, the machine-constant table, the mesh over the
// live image and the column-wide switches above the pages. The page keeps no
// values: every control reads from and writes to the instrument link, the
// FIB condition record of the FIB adjustment window or MachineConstant.
#include <algorithm>
#include <cmath>
#include <functional>

#include "columns/ColumnFile.h"
#include "columns/fib/FibAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

namespace servicefib
{
using servicestage::button;
using servicestage::group;
using servicestage::place;
using servicestage::text;

TFIBData* fibData()
{
    // The record belongs to the FIB adjustment window; the pointer is only borrowed and is null
    // while that window is missing. Fetch it anew for each use and test it, as the handlers do,
    // rather than keeping it.
    return FormFibAdj ? FormFibAdj->FIBData.get() : nullptr;
}

TScrollBar* bar(QWidget* parent, const char* name, int left, int top, int min, int max, int width = 340)
{
    auto* b = place(new TScrollBar(parent), name, left, top, width, 20);
    b->setMin(min);
    b->setMax(max);
    return b;
}

TLabel* value(QWidget* parent, const char* name, int left, int top)
{
    return text(parent, name, "", left, top);
}

// An X and a Y bar with their captions and value labels, one row each
// (40 pixels apart): "ScrollBar_<prefix>X<suffix>" and
// "Label_<prefix>X<suffix>Value", the same with Y.
struct BarPair {
    // References to the form's pointer members: barPair writes the new controls straight into the
    // form, so the members can be used once it returns.
    TScrollBar*& x;
    TScrollBar*& y;
    TLabel*& xValue;
    TLabel*& yValue;
};
// Builds the control names from the parts, X first and then Y. Prefix "MAGRatio" with suffix "K"
// gives ScrollBar_MAGRatioXK and Label_MAGRatioXKValue. The value label starts 10 pixels after the
// bar, for example at 40 + 320 + 10 = 370.
void barPair(QWidget* parent, const char* prefix, const char* suffix, const char* caption, int barLeft, int width,
    int min, int max, const BarPair& out)
{
    for (const bool isX : { true, false }) {
        const QString stem = QString::fromLatin1(prefix) + (isX ? QLatin1Char('X') : QLatin1Char('Y'))
            + QString::fromLatin1(suffix);
        const int top = isX ? 40 : 80;
        text(parent, nullptr, qPrintable((isX ? QStringLiteral("X") : QStringLiteral("Y")) + QLatin1String(caption)),
            barLeft - 28, top);
        (isX ? out.x : out.y) = bar(parent, qPrintable(QStringLiteral("ScrollBar_") + stem), barLeft, top, min, max, width);
        (isX ? out.xValue : out.yValue) = value(parent, qPrintable(QStringLiteral("Label_") + stem + QStringLiteral("Value")),
            barLeft + width + 10, top);
    }
}

// The deflector coefficients in the order of the edits.
using DefSetter = void (TKyrCom::*)(double);
using DefGetter = double (TKyrCom::*)() const;
// The position in the three tables identifies the coefficient: entry i of the setters, getters and
// names belongs to edit i and up-down i on the page. Reordering one table alone would send a value
// to the wrong coefficient.
constexpr DefSetter kDefSet[8] = { &TKyrCom::SetFibDefVax, &TKyrCom::SetFibDefVay, &TKyrCom::SetFibDefVbx,
    &TKyrCom::SetFibDefVby, &TKyrCom::SetFibDefCax, &TKyrCom::SetFibDefCay, &TKyrCom::SetFibDefCbx,
    &TKyrCom::SetFibDefCby };
constexpr DefGetter kDefGet[8] = { &TKyrCom::GetFibDefVax, &TKyrCom::GetFibDefVay, &TKyrCom::GetFibDefVbx,
    &TKyrCom::GetFibDefVby, &TKyrCom::GetFibDefCax, &TKyrCom::GetFibDefCay, &TKyrCom::GetFibDefCbx,
    &TKyrCom::GetFibDefCby };
constexpr const char* kDefNames[8] = { "Vax", "Vay", "Vbx", "Vby", "Cax", "Cay", "Cbx", "Cby" };

// Acceleration index of each stigma entry, 1st to 8th, and its voltage.
constexpr int kEntryAccIndex[8] = { 4, 3, 2, 1, 0, 8, 7, 6 };
// Pairs with the index table above, entry by entry: entry 0 is 25kV with index 4, entry 4 is 05kV
// with index 0. Index 5 is absent because its constants are held in the main stigma fields of
// MachineConstant.
constexpr const char* kEntryKV[8] = { "25", "20", "15", "10", "05", "03", "02", "01" };

int floorToInt(double v)
{
    // A plain cast would cut toward zero; floor goes down for negative values too, so -0.5 becomes
    // -1 and not 0.
    return static_cast<int>(std::floor(v));
}

QString general(double v)
{
    return FloatToStr(v);
}
} // namespace servicefib

// ---------------------------------------------------------------- building

void TForm_Service::buildFibOpticsControls()
{
    using namespace servicefib;
    servicestage::usePageFont(TabShtOptHard3);

    // Column-wide switches beside the machine-constant table.
    QWidget* t = TabShtOptHard3;
    RdoScanMode = place(new TRadioGroup(t), "RdoScanMode", 830, 0, 170, 120);
    RdoScanMode->setCaption(QStringLiteral("Scan Mode"));
    RdoScanMode->setItems({ QStringLiteral("Normal"), QStringLiteral("Aligner"), QStringLiteral("Stigma"),
        QStringLiteral("Focus") });
    RdoScanMode->OnClick = [this](QObject* s) { RdoScanModeClick(s); };
    text(t, "LblScanAreaTitle", "Scan Area", 830, 126);
    ScrollScanArea = bar(t, "ScrollScanArea", 830, 146, 1, 255, 130);
    LblScanArea = value(t, "LblScanArea", 966, 146);
    ScrollScanArea->OnChange = [this](QObject* s) { ScrollScanAreaChange(s); };
    RdoAccVRef = place(new TRadioGroup(t), "RdoAccVRef", 830, 172, 170, 200);
    RdoAccVRef->setCaption(QStringLiteral("Acc. V Ref."));
    RdoAccVRef->setItems({ QStringLiteral("5kV"), QStringLiteral("10kV"), QStringLiteral("15kV"),
        QStringLiteral("20kV"), QStringLiteral("25kV"), QStringLiteral("30kV") });
    // The start choice, 30kV, is set before the click handler is attached, so building the page
    // sends no acceleration index to the scan control.
    RdoAccVRef->setItemIndex(5);
    RdoAccVRef->OnClick = [this](QObject* s) { RdoAccVRefClick(s); };
    KyrBtn_SEDSlow = button(t, "KyrBtn_SEDSlow", "SED Slow", 830, 380, 170);
    // A group of its own with all-up allowed turns the button into a toggle: a second press
    // releases it again.
    KyrBtn_SEDSlow->setGroupIndex(31);
    KyrBtn_SEDSlow->setAllowAllUp(true);
    KyrBtn_SEDSlow->OnClick = [this](QObject* s) { KyrBtn_SEDSlowClick(s); };
    KyrBtn_PicoShow->setGeometry(830, 420, 170, 32);

    // "Mag. Adjust": bars on the plain column, step buttons on the IOS2
    // deflection hardware, the ratio coefficients on IOS2.
    GroupBox_MagAdjust->setCaption(QStringLiteral("Mag. Adjust"));
    text(GroupBox_MagAdjust, nullptr, "X", 16, 40);
    text(GroupBox_MagAdjust, nullptr, "Y", 16, 80);
    Label_MagAdjustXValue = value(GroupBox_MagAdjust, "Label_MagAdjustXValue", 370, 40);
    Label_MagAdjustYValue = value(GroupBox_MagAdjust, "Label_MagAdjustYValue", 370, 80);
    GroupBox_MagAdjustSE->setCaption(QStringLiteral("Mag. Adjust"));
    Label_MagAdjustXValueSE->move(60, 40);
    Label_MagAdjustYValueSE->move(60, 90);
    text(GroupBox_MagAdjustSE, nullptr, "X", 16, 40);
    text(GroupBox_MagAdjustSE, nullptr, "Y", 16, 90);
    KyrBtn_MagAdjustUpX = button(GroupBox_MagAdjustSE, "KyrBtn_MagAdjustUpX", "Up", 140, 34, 70);
    KyrBtn_MagAdjustDownX = button(GroupBox_MagAdjustSE, "KyrBtn_MagAdjustDownX", "Down", 216, 34, 70);
    KyrBtn_MagAdjustUpY = button(GroupBox_MagAdjustSE, "KyrBtn_MagAdjustUpY", "Up", 140, 84, 70);
    KyrBtn_MagAdjustDownY = button(GroupBox_MagAdjustSE, "KyrBtn_MagAdjustDownY", "Down", 216, 84, 70);
    // These buttons act when the mouse goes down, not on the finished click, so the handler itself
    // has to filter out mouse buttons other than the left one.
    for (TKyrBtn* b : { KyrBtn_MagAdjustUpX, KyrBtn_MagAdjustDownX, KyrBtn_MagAdjustUpY, KyrBtn_MagAdjustDownY })
        b->OnMouseDown = [this](QObject* s, TMouseButton mb, Qt::KeyboardModifiers sh, int x, int y) {
            KyrBtn_MagAdjustMouseDown(s, mb, sh, x, y);
        };
    text(GroupBox_MagAdjustSE, nullptr, "Step", 300, 40);
    ComboBox_MagAdjust->setGeometry(300, 64, 120, 28);
    GroupBox_RatioAdjust->setCaption(QStringLiteral("Mag. Ratio"));
    // The 0 to 4095 range stands for ratios from 0.5 to just under 1.5; ScrollBar_MAGRatioKScroll
    // and the page refresh convert in the two directions.
    barPair(GroupBox_RatioAdjust, "MAGRatio", "K", "K", 40, 320, 0, 4095,
        { ScrollBar_MAGRatioXK, ScrollBar_MAGRatioYK, Label_MAGRatioXKValue, Label_MAGRatioYKValue });

    // The mesh group sits on "Mag. Adjust" or "Wide View", at the same place.
    GrpMesh = group(TabShtOptH3Mag, "GrpMesh", "Mesh", 500, 220, 460, 110);
    text(GrpMesh, nullptr, "Size (um)", 16, 30);
    EditMeshSize = place(new TEdit(GrpMesh), "EditMeshSize", 110, 26, 90, 28);
    EditMeshSize->setText(QStringLiteral("84.6"));
    text(GrpMesh, nullptr, "Angle (deg)", 16, 66);
    EditMeshAngle = place(new TEdit(GrpMesh), "EditMeshAngle", 110, 62, 90, 28);
    EditMeshAngle->setText(QStringLiteral("0"));
    BtnSetMesh = button(GrpMesh, "BtnSetMesh", "Mesh", 240, 40, 120, 36);
    // This button and KyrBtn_MeshSet are kept in the same state by hand: BtnSetMeshClick presses
    // or releases both.
    BtnSetMesh->setGroupIndex(32);
    BtnSetMesh->setAllowAllUp(true);
    BtnSetMesh->OnClick = [this](QObject* s) { BtnSetMeshClick(s); };

    // "Axis-Correct."
    barPair(TabShtOptH3AxCor, "AxisCorrect", "", "", 44, 340, 0, 4095,
        { ScrollBar_AxisCorrectX, ScrollBar_AxisCorrectY, Label_AxisCorrectXValue, Label_AxisCorrectYValue });

    // "Axis-Correct(IOS2)": coefficient bars or deflector edits by hardware.
    GroupBox_AxisCorrect_IOS2->setCaption(QStringLiteral("Axis Correct"));
    const struct {
        TScrollBar** bar;
        const char* barName;
        TLabel** label;
        const char* labelName;
        const char* caption;
    } axes[] = { { &ScrollBar_AxisUpX, "ScrollBar_AxisUpX", &Label_AxisUpXValue, "Label_AxisUpXValue", "Up X" },
        { &ScrollBar_AxisUpY, "ScrollBar_AxisUpY", &Label_AxisUpYValue, "Label_AxisUpYValue", "Up Y" },
        { &ScrollBar_AxisLoX, "ScrollBar_AxisLoX", &Label_AxisLoXValue, "Label_AxisLoXValue", "Lo X" },
        { &ScrollBar_AxisLoY, "ScrollBar_AxisLoY", &Label_AxisLoYValue, "Label_AxisLoYValue", "Lo Y" } };
    // The four bars share ScrollBar_AxisKScroll, which tells them apart by Sender. Their position
    // is the coefficient itself, without scaling.
    for (int i = 0; i < 4; ++i) {
        text(GroupBox_AxisCorrect_IOS2, nullptr, axes[i].caption, 10, 40 + 40 * i);
        *axes[i].bar = bar(GroupBox_AxisCorrect_IOS2, axes[i].barName, 60, 40 + 40 * i, 0, 4095, 300);
        (*axes[i].bar)->setLargeChange(100);
        (*axes[i].bar)->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_AxisKScroll(s, c, p); };
        *axes[i].label = value(GroupBox_AxisCorrect_IOS2, axes[i].labelName, 370, 40 + 40 * i);
    }
    GroupBox_DEF->setCaption(QStringLiteral("DEF"));
    // The V coefficients fill the first column and the C coefficients the second. For i = 5, Cay,
    // column and row are both 1, which gives left 230 and top 96.
    for (int i = 0; i < 8; ++i) {
        const int col = i / 4, row = i % 4;
        const int left = 10 + 220 * col, top = 36 + 60 * row;
        text(GroupBox_DEF, nullptr, kDefNames[i], left, top + 4);
        auto* e = place(new TNumEdit(GroupBox_DEF), qPrintable(QStringLiteral("NumEdit_%1").arg(QLatin1String(kDefNames[i]))),
            left + 50, top, 110, 28);
        e->setMinValue(-2.0);
        e->setMaxValue(2.0);
        e->setRangeCheck(true);
        e->setNumFormat(QStringLiteral("%6.3f"));
        // Enter only marks the edit and moves the focus; the value is sent by the exit handler.
        // One entry therefore needs both handlers.
        SetOnKeyPress(e, [this, e](char& key) { NumEdit_DEFKKeyPress(e, key); });
        e->OnExit = [this](QObject* s) { NumEdit_DEFKExit(s); };
        NumEdit_DEF[static_cast<size_t>(i)] = e;
        auto* u = place(new TUpDown(GroupBox_DEF), qPrintable(QStringLiteral("UpDown_%1").arg(QLatin1String(kDefNames[i]))),
            left + 162, top, 20, 28);
        // The up-down counts in thousandths, so -2000 to 2000 covers the same -2.0 to 2.0 as the
        // edit, and 1.250 stands at 1250.
        u->setMin(-2000);
        u->setMax(2000);
        // The changing event comes before a step and the mouse release after the last one;
        // together they send the running values and the final value.
        u->OnChanging = [this](QObject* s, bool& allow) { UpDown_DEFKChanging(s, allow); };
        u->OnMouseUp = [this](QObject* s) { UpDown_DEFKMouseUp(s); };
        UpDown_DEF[static_cast<size_t>(i)] = u;
    }
    RdGroup_ScanMode = place(new TRadioGroup(TabSheet_Axis_CorrectIOS2), "RdGroup_ScanMode", 500, 8, 200, 160);
    RdGroup_ScanMode->setCaption(QStringLiteral("Scan Mode"));
    RdGroup_ScanMode->setItems({ QStringLiteral("Normal"), QStringLiteral("C.L. Align"), QStringLiteral("DEFUpper"),
        QStringLiteral("DEFLower") });
    // Chosen before the handler is attached, so no scan mode goes to the column while the page is
    // built.
    RdGroup_ScanMode->setItemIndex(0);
    RdGroup_ScanMode->OnClick = [this](QObject* s) { RdGroup_ScanModeClick(s); };

    // "BeamShift" and "BeamShift(IOS2)".
    barPair(TabShtOptH3BeamShift, "BeamShift", "", "", 264, 340, 500, 1000,
        { ScrollBar_BeamShiftX, ScrollBar_BeamShiftY, Label_BeamShiftXValue, Label_BeamShiftYValue });
    // The range stands for field sizes from 0.3 to just under 1.3.
    barPair(TabSheet_BeamShift_IOS2, "FS", "K", "K", 264, 340, 0, 4095,
        { ScrollBar_FSXK, ScrollBar_FSYK, Label_FSXKValue, Label_FSYKValue });
    for (TScrollBar* s : { ScrollBar_FSXK, ScrollBar_FSYK }) {
        s->setLargeChange(100);
        s->OnScroll = [this](QObject* o, TScrollCode c, int& p) { ScrollBar_FSKScroll(o, c, p); };
    }

    // "Stigma": the four constants and the entries of the other voltages.
    QWidget* st = TabShtOptH3Stigma;
    // Row i serves entry i of the stigma tables, so labels and reset buttons can be found again by
    // their array position alone.
    for (int i = 0; i < 8; ++i) {
        const int top = 8 + 42 * i;
        text(st, nullptr, qPrintable(QStringLiteral("%1kV").arg(QLatin1String(kEntryKV[i]))), 560, top + 6);
        Label_StigmaStatus[static_cast<size_t>(i)] = text(st,
            qPrintable(QStringLiteral("Label_StigmaStatus%1").arg(QLatin1String(kEntryKV[i]))), kStigmaNoOperation, 620, top + 6);
        auto* r = button(st, qPrintable(QStringLiteral("KyrBtn_StgmaReset%1").arg(QLatin1String(kEntryKV[i]))), "Reset", 780, top, 90);
        r->setTag(i);
        r->OnClick = [this](QObject* s) { KyrBtn_StgmaResetClick(s); };
        KyrBtn_StgmaReset[static_cast<size_t>(i)] = r;
    }
    KyrBtn_StgmaGainSave->OnClick = [this](QObject* s) { KyrBtn_StgmaGainSaveClick(s); };

    // "Wide View".
    QWidget* w = TabSheet_WideView;
    TGroupBox* gain = group(w, "GroupBox_WVMagAdjust", "Mag. Gain", 16, 8, 460, 120);
    // Gains are held in thousandths, so the end of the bar is a gain of 1.3.
    barPair(gain, "WVMagAdjust", "", "", 40, 320, 0, 1300,
        { ScrollBar_WVMagAdjustX, ScrollBar_WVMagAdjustY, Label_WVMagAdjustXValue, Label_WVMagAdjustYValue });
    TGroupBox* fs = group(w, "GroupBox_WVFieldSize", "Field Size", 16, 140, 460, 120);
    // Here the range spans field sizes from 0 to just under 2, unlike the scale of
    // "BeamShift(IOS2)" that starts at 0.3, although both pages set the same two coefficients.
    barPair(fs, "WVFS", "K", "K", 40, 320, 0, 4095,
        { ScrollBar_WVFSXK, ScrollBar_WVFSYK, Label_WVFSXKValue, Label_WVFSYKValue });
    for (TScrollBar* s : { ScrollBar_WVFSXK, ScrollBar_WVFSYK }) {
        s->setLargeChange(100);
        s->OnScroll = [this](QObject* o, TScrollCode c, int& p) { ScrollBar_WVFSKScroll(o, c, p); };
    }
    for (TScrollBar* s : { ScrollBar_WVMagAdjustX, ScrollBar_WVMagAdjustY })
        s->OnScroll = [this](QObject* o, TScrollCode c, int& p) { ScrollBar_WVMagAdjustScroll(o, c, p); };
    KyrBtn_WideViewSave = button(w, "KyrBtn_WideViewSave", "Wide View Save", 500, 8, 200, 36);
    KyrBtn_WideViewSave->OnClick = [this](QObject* s) { KyrBtn_WideViewSaveClick(s); };

    // The braces copy the pointers as they are now, so this must stay after the calls that create
    // the bars. These ten share the handler that sends the position noted before the move.
    for (TScrollBar* s : { ScrollBar_MagAdjustX, ScrollBar_MagAdjustY, ScrollBar_AxisCorrectX, ScrollBar_AxisCorrectY,
             ScrollBar_BeamShiftX, ScrollBar_BeamShiftY, ScrollBar_StigmaGainX1, ScrollBar_StigmaGainY1,
             ScrollBar_StigmaGainX2, ScrollBar_StigmaGainY2 })
        s->OnScroll = [this](QObject* o, TScrollCode c, int& p) { ScrollBar_AdjustScroll(o, c, p); };
    for (TScrollBar* s : { ScrollBar_MAGRatioXK, ScrollBar_MAGRatioYK }) {
        s->setLargeChange(100);
        s->OnScroll = [this](QObject* o, TScrollCode c, int& p) { ScrollBar_MAGRatioKScroll(o, c, p); };
    }

    RadioGroup_MaxBeamShift->OnClick = [this](QObject* s) { RadioGroup_MaxBeamShiftClick(s); };
    BtnMachineSave->OnClick = [this](QObject* s) { BtnMachineSaveClick(s); };
    KyrBtn_SetMachineConst->OnClick = [this](QObject* s) { KyrBtn_SetMachineConstClick(s); };
    // With the filter installed, the form sees the events of these two labels before the labels
    // do.
    LblMachineSelect->installEventFilter(this);
    Label_MaxBeamShift->installEventFilter(this);

    buildBrightnessPage();
}

// ---------------------------------------------------------------- shared helpers

void TForm_Service::PendingEnterKeyPress(TNumEdit* edit, char& Key)
{
    // Enter, key 13, sends nothing itself. The edit is remembered as pending and the focus moves
    // on, so that the edit's exit handler does the sending; TakePendingEnter lets that handler
    // tell this exit from one by Tab or mouse.
    if (Key != 13)
        return;
    edit->setModified(true);
    // Must be set before the focus moves, because the exit handler asks for it when the edit loses
    // the focus.
    PendingEnterEdit = edit;
    // Clearing the key swallows the Enter, so the edit does not process it as well.
    Key = 0;
    // The next control in tab order takes the focus, which runs the edit's exit.
    QWidget* next = edit->nextInFocusChain();
    // Qt's focus chain is a ring, so the walk ends at the edit itself when no other visible,
    // enabled control accepts Tab. In that case the focus stays and the value waits for a later
    // exit.
    while (next && next != edit
        && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(this) && next->isEnabled()))
        next = next->nextInFocusChain();
    if (next && next != edit)
        next->setFocus(Qt::TabFocusReason);
}

bool TForm_Service::TakePendingEnter(TNumEdit* edit)
{
    // Refused for a null edit and for one other than the pending edit, which then stays pending.
    if (!edit || edit != PendingEnterEdit)
        return false;
    // Used up once: a later exit from the same edit without Enter must not send the value again.
    PendingEnterEdit = nullptr;
    return true;
}

void TForm_Service::ShowBarPosition(TScrollBar* bar, int position)
{
    bar->setPosition(position);
    // Notes what the bar accepted rather than what was asked for, since a bar keeps its position
    // within its range: 1200 on the 500 to 1000 beam-shift bar is noted as 1000. The scroll
    // handlers send this noted position at the next event.
    barShown_[bar] = bar->Position();
}

void TForm_Service::reapplyMagnification()
{
    // Sets the magnification index the form already has. Callers use it after changing a factor or
    // gain, so that the magnification is set again while its step stays the same.
    if (ScreenManager)
        ScreenManager->SetMagIndexOfForm(this, ScreenManager->GetMagIndexOfForm(this));
}

QString TForm_Service::FibSystemFile()
{
    return JoinPath(ColumnsHomePath(), QStringLiteral("FIBSystem.INI"));
}

int TForm_Service::StigmaEntryOfAccIndex(int accIndex)
{
    // Index 4 gives entry 0 and index 6 gives entry 7. Index 5 and unknown indices give -1, which
    // callers must test before using the result as an array position.
    for (int e = 0; e < 8; ++e)
        if (servicefib::kEntryAccIndex[e] == accIndex)
            return e;
    return -1;
}

int TForm_Service::AccIndexOfStigmaEntry(int entry)
{
    // The way back: entry 0 gives 4. An entry outside 0 to 7 gives 5, the index that has no entry.
    return entry >= 0 && entry < 8 ? servicefib::kEntryAccIndex[entry] : 5;
}

double TForm_Service::MagAdjustStep(const QString& text)
{
    double step = 0.0;
    // A text that is no number gives a step of 0.01 instead of stopping the adjustment.
    return TryStrToCheckedFloat(text, step) ? step : 0.01;
}

double TForm_Service::SteppedMagFactor(double factor, double step, bool up)
{
    // Keeps the factor within 0.1 to 2.0 by stopping at the limit: 1.98 plus 0.05 gives 2.0, and
    // 0.12 minus 0.05 gives 0.1.
    const double next = up ? factor + step : factor - step;
    if (next > 2.0)
        return 2.0;
    if (next < 0.1)
        return 0.1;
    return next;
}

// ---------------------------------------------------------------- page refresh

void TForm_Service::RefreshFibOpticsPage()
{
    using namespace servicefib;
    TKyrCom& com = link();
    // The page serves the HARD3 hardware only; with other hardware nothing is read and the
    // controls keep what they show.
    if (com.GetHardName() != QLatin1String("HARD3"))
        return;
    // Only the sub-page in front is refreshed, so this has to run again after a change of
    // sub-page.
    const TTabSheet* sub = PageOptH3->ActivePage();
    TTabSheet* meshPage = sub == TabSheet_WideView ? TabSheet_WideView : TabShtOptH3Mag;
    // One mesh group serves two sub-pages and moves to where it is needed; sub-pages other than
    // "Wide View" leave it on "Mag. Adjust". Qt hides a widget when its parent changes, so it must
    // be shown again.
    if (GrpMesh->parentWidget() != meshPage) {
        GrpMesh->setParent(meshPage);
        GrpMesh->show();
    }
    const bool ios2 = com.GetIosType() == 1;
    TFIBData* fib = fibData();
    if (sub == TabShtOptH3Mag) {
        const double fx = com.GetMagFactorX(), fy = com.GetMagFactorY();
        // Goes through ShowBarPosition because ScrollBar_AdjustScroll sends the noted position; a
        // bar moved without a note would send an outdated value at its next scroll.
        ShowBarPosition(ScrollBar_MagAdjustX, floorToInt(fx * 1000.0));
        ShowBarPosition(ScrollBar_MagAdjustY, floorToInt(fy * 1000.0));
        // These labels repeat the bar and so stay within its range, while the SE labels show the
        // factor as the link reports it. A factor of 1.25 puts the bar at 1250.
        Label_MagAdjustXValue->setCaption(general(ScrollBar_MagAdjustX->Position() / 1000.0));
        Label_MagAdjustYValue->setCaption(general(ScrollBar_MagAdjustY->Position() / 1000.0));
        Label_MagAdjustXValueSE->setCaption(Format(QStringLiteral("%6.3f"), { fx }));
        Label_MagAdjustYValueSE->setCaption(Format(QStringLiteral("%6.3f"), { fy }));
        if (ios2 && fib) {
            const double kx = fib->GetMagRatioXK(), ky = fib->GetMagRatioYK();
            // Inverse of the scroll handler's formula: a ratio of 1.0 gives (1.0 - 0.5) * 4096 =
            // 2048. Plain setPosition is enough, since that handler uses the position from the
            // event and no note.
            ScrollBar_MAGRatioXK->setPosition(floorToInt((kx - 0.5) * 4096.0));
            ScrollBar_MAGRatioYK->setPosition(floorToInt((ky - 0.5) * 4096.0));
            Label_MAGRatioXKValue->setCaption(Format(QStringLiteral("%6.3f"), { kx }));
            Label_MAGRatioYKValue->setCaption(Format(QStringLiteral("%6.3f"), { ky }));
        }
    } else if (sub == TabShtOptH3AxCor) {
        ShowBarPosition(ScrollBar_AxisCorrectX, com.GetBeamConstant());
        ShowBarPosition(ScrollBar_AxisCorrectY, com.GetAxisY());
        Label_AxisCorrectXValue->setCaption(QString::number(ScrollBar_AxisCorrectX->Position()));
        Label_AxisCorrectYValue->setCaption(QString::number(ScrollBar_AxisCorrectY->Position()));
    } else if (sub == TabSheet_Axis_CorrectIOS2) {
        if (fib) {
            const int32_t values[4] = { fib->GetAxisUpXK(), fib->GetAxisUpYK(), fib->GetAxisLoXK(), fib->GetAxisLoYK() };
            TScrollBar* bars[4] = { ScrollBar_AxisUpX, ScrollBar_AxisUpY, ScrollBar_AxisLoX, ScrollBar_AxisLoY };
            TLabel* labels[4] = { Label_AxisUpXValue, Label_AxisUpYValue, Label_AxisLoXValue, Label_AxisLoYValue };
            for (int i = 0; i < 4; ++i) {
                bars[i]->setPosition(values[i]);
                labels[i]->setCaption(Format(QStringLiteral("%4d"), { values[i] }));
            }
        }
        for (size_t i = 0; i < 8; ++i) {
            // The value comes from the link and was not typed, so the modified mark is cleared.
            // The up-down follows in thousandths, so that its next step starts from the shown
            // value: 0.125 gives 125.
            NumEdit_DEF[i]->setDoubleValue((com.*kDefGet[i])());
            NumEdit_DEF[i]->setModified(false);
            UpDown_DEF[i]->setPosition(static_cast<int>(Round(NumEdit_DEF[i]->DoubleValue() * 1000.0)));
        }
    } else if (sub == TabShtOptH3BeamShift) {
        ShowBarPosition(ScrollBar_BeamShiftX, floorToInt(com.GetShiftX() * 1000.0));
        ShowBarPosition(ScrollBar_BeamShiftY, floorToInt(com.GetShiftY() * 1000.0));
        Label_BeamShiftXValue->setCaption(general(ScrollBar_BeamShiftX->Position() / 1000.0));
        Label_BeamShiftYValue->setCaption(general(ScrollBar_BeamShiftY->Position() / 1000.0));
    } else if (sub == TabSheet_BeamShift_IOS2) {
        if (fib) {
            const double kx = fib->GetFieldSizeXK(), ky = fib->GetFieldSizeYK();
            // Takes off the base of 0.3 before scaling: a field size of 0.8 gives 0.5 * 4096 =
            // 2048.
            ScrollBar_FSXK->setPosition(floorToInt((kx - 0.3) * 4096.0));
            ScrollBar_FSYK->setPosition(floorToInt((ky - 0.3) * 4096.0));
            Label_FSXKValue->setCaption(Format(QStringLiteral("%6.3f"), { kx }));
            Label_FSYKValue->setCaption(Format(QStringLiteral("%6.3f"), { ky }));
        }
    } else if (sub == TabShtOptH3Stigma) {
        const int32_t values[4] = { com.GetStigmaXConst(), com.GetStigmaYConst(), com.GetStigmaXMConst(),
            com.GetStigmaYMConst() };
        TScrollBar* bars[4] = { ScrollBar_StigmaGainX1, ScrollBar_StigmaGainY1, ScrollBar_StigmaGainX2,
            ScrollBar_StigmaGainY2 };
        TLabel* labels[4] = { Label_StigmaGainX1Value, Label_StigmaGainY1Value, Label_StigmaGainX2Value,
            Label_StigmaGainY2Value };
        for (int i = 0; i < 4; ++i) {
            // Stigma constants are whole numbers and go to the bars without scaling; the label
            // repeats the position the bar accepted.
            ShowBarPosition(bars[i], values[i]);
            labels[i]->setCaption(QString::number(bars[i]->Position()));
        }
        // The status comes from MachineConstant, where KyrBtn_StgmaGainSaveClick and
        // KyrBtn_StgmaResetClick change it, not from the column.
        for (size_t e = 0; e < 8; ++e)
            Label_StigmaStatus[e]->setCaption(
                QLatin1String(MachineConstant.Adjusted[e] ? kStigmaAdjusted : kStigmaNoOperation));
    } else if (sub == TabSheet_WideView) {
        if (fib) {
            ShowBarPosition(ScrollBar_WVMagAdjustX, floorToInt(fib->GetMagGainXK() * 1000.0));
            ShowBarPosition(ScrollBar_WVMagAdjustY, floorToInt(fib->GetMagGainYK() * 1000.0));
            Label_WVMagAdjustXValue->setCaption(general(ScrollBar_WVMagAdjustX->Position() / 1000.0));
            Label_WVMagAdjustYValue->setCaption(general(ScrollBar_WVMagAdjustY->Position() / 1000.0));
            const double kx = fib->GetFieldSizeXK(), ky = fib->GetFieldSizeYK();
            // The scale here runs from 0 to 2, so 1.0 gives 4096 / 2 = 2048, while the same
            // coefficient stands at 2867 on "BeamShift(IOS2)".
            ScrollBar_WVFSXK->setPosition(floorToInt(kx * 4096.0 / 2.0));
            ScrollBar_WVFSYK->setPosition(floorToInt(ky * 4096.0 / 2.0));
            Label_WVFSXKValue->setCaption(Format(QStringLiteral("%6.3f"), { kx }));
            Label_WVFSYKValue->setCaption(Format(QStringLiteral("%6.3f"), { ky }));
        }
    } else if (sub == TabSht_BrightnessAdjust) {
        ShowBrightnessValues();
        // Shows the detector the link reports without selecting it again.
        ShowDetectorButtons(com.GetDetectorSelect());
    }
}

// ---------------------------------------------------------------- scroll bars

void TForm_Service::ScrollBar_AdjustScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    using namespace servicefib;
    auto* bar = qobject_cast<TScrollBar*>(Sender);
    if (!bar)
        return;
    // The platform raises the event before the bar moves: the value
    // sent is where the bar stood, and the end-of-scroll event that closes
    // every scroll sends where it stopped.
    const auto shown = barShown_.find(bar);
    // A bar without a note sends the event's own position. Otherwise the note is sent and then
    // replaced: with 1000 noted, an event for 1010 sends 1000 and notes 1010, and the closing
    // event at 1010 sends 1010.
    const int p = shown != barShown_.end() ? shown->second : ScrollPos;
    barShown_[bar] = ScrollPos;
    const TTabSheet* sub = PageOptH3->ActivePage();
    TKyrCom& com = link();
    // The bar must belong to the sub-page in front; an event from a bar of another sub-page
    // changes nothing in the link.
    if (sub == TabShtOptH3Mag && (bar == ScrollBar_MagAdjustX || bar == ScrollBar_MagAdjustY)) {
        const bool x = bar == ScrollBar_MagAdjustX;
        (x ? Label_MagAdjustXValue : Label_MagAdjustYValue)->setCaption(general(p / 1000.0));
        if (x)
            com.SetMagFactorX(p / 1000.0);
        else
            com.SetMagFactorY(p / 1000.0);
        reapplyMagnification();
    } else if (sub == TabShtOptH3AxCor && (bar == ScrollBar_AxisCorrectX || bar == ScrollBar_AxisCorrectY)) {
        const bool x = bar == ScrollBar_AxisCorrectX;
        (x ? Label_AxisCorrectXValue : Label_AxisCorrectYValue)->setCaption(QString::number(p));
        if (x)
            com.SetAxisX(p);
        else
            com.SetAxisY(p);
    } else if (sub == TabShtOptH3BeamShift && (bar == ScrollBar_BeamShiftX || bar == ScrollBar_BeamShiftY)) {
        const bool x = bar == ScrollBar_BeamShiftX;
        (x ? Label_BeamShiftXValue : Label_BeamShiftYValue)->setCaption(general(p / 1000.0));
        if (x)
            com.SetShiftX(p / 1000.0);
        else
            com.SetShiftY(p / 1000.0);
    } else if (sub == TabShtOptH3Stigma) {
        // The constants go to the link as whole numbers. MachineConstant is not touched here;
        // KyrBtn_StgmaGainSaveClick reads them back from the link for that.
        if (bar == ScrollBar_StigmaGainX1) {
            Label_StigmaGainX1Value->setCaption(QString::number(p));
            com.SetStigmaXConst(p);
        } else if (bar == ScrollBar_StigmaGainY1) {
            Label_StigmaGainY1Value->setCaption(QString::number(p));
            com.SetStigmaYConst(p);
        } else if (bar == ScrollBar_StigmaGainX2) {
            Label_StigmaGainX2Value->setCaption(QString::number(p));
            com.SetStigmaXMConst(p);
        } else if (bar == ScrollBar_StigmaGainY2) {
            Label_StigmaGainY2Value->setCaption(QString::number(p));
            com.SetStigmaYMConst(p);
        }
    }
}

void TForm_Service::ScrollBar_WVMagAdjustScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    using namespace servicefib;
    auto* bar = qobject_cast<TScrollBar*>(Sender);
    TFIBData* fib = fibData();
    if (!bar)
        return;
    const auto shown = barShown_.find(bar);
    const int p = shown != barShown_.end() ? shown->second : ScrollPos;
    // The note is updated even when there is no FIB record, so the next scroll does not start from
    // an old position.
    barShown_[bar] = ScrollPos;
    if (!fib)
        return;
    if (bar == ScrollBar_WVMagAdjustX) {
        Label_WVMagAdjustXValue->setCaption(general(p / 1000.0));
        fib->SetMagGainXK(p / 1000.0);
    } else {
        Label_WVMagAdjustYValue->setCaption(general(p / 1000.0));
        fib->SetMagGainYK(p / 1000.0);
    }
    // Runs after the gain is stored, so that the magnification is set again with the new gain in
    // place.
    reapplyMagnification();
}

void TForm_Service::ScrollBar_MAGRatioKScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    TFIBData* fib = servicefib::fibData();
    if (!fib)
        return;
    // Position 0 gives 0.5, 2048 gives 1.0 and 4095 gives just under 1.5.
    const double k = ScrollPos / 4096.0 + 0.5;
    if (Sender == ScrollBar_MAGRatioXK) {
        fib->SetMagRatioXK(k);
        // The label is read back from the record instead of repeating k, so it shows what the
        // record holds.
        Label_MAGRatioXKValue->setCaption(Format(QStringLiteral("%6.3f"), { fib->GetMagRatioXK() }));
    } else {
        fib->SetMagRatioYK(k);
        Label_MAGRatioYKValue->setCaption(Format(QStringLiteral("%6.3f"), { fib->GetMagRatioYK() }));
    }
}

void TForm_Service::ScrollBar_AxisKScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    TFIBData* fib = servicefib::fibData();
    if (!fib)
        return;
    const QString format = QStringLiteral("%4d");
    if (Sender == ScrollBar_AxisUpX) {
        // Set and then read back, as for the ratios; here position and coefficient are the same
        // whole number.
        fib->SetAxisUpXK(ScrollPos);
        Label_AxisUpXValue->setCaption(Format(format, { fib->GetAxisUpXK() }));
    } else if (Sender == ScrollBar_AxisUpY) {
        fib->SetAxisUpYK(ScrollPos);
        Label_AxisUpYValue->setCaption(Format(format, { fib->GetAxisUpYK() }));
    } else if (Sender == ScrollBar_AxisLoX) {
        fib->SetAxisLoXK(ScrollPos);
        Label_AxisLoXValue->setCaption(Format(format, { fib->GetAxisLoXK() }));
    } else if (Sender == ScrollBar_AxisLoY) {
        fib->SetAxisLoYK(ScrollPos);
        Label_AxisLoYValue->setCaption(Format(format, { fib->GetAxisLoYK() }));
    }
}

namespace servicefib
{
// Both field-size labels after either bar: the two coefficients move together
// on some hardware.
void sendFieldSize(TFIBData& fib, bool x, double k, TLabel* labelX, TLabel* labelY)
{
    // The caller has already converted k, since the two pages that use this function have
    // different scales.
    if (x)
        fib.SetFieldSizeXK(k);
    else
        fib.SetFieldSizeYK(k);
    labelX->setCaption(Format(QStringLiteral("%6.3f"), { fib.GetFieldSizeXK() }));
    labelY->setCaption(Format(QStringLiteral("%6.3f"), { fib.GetFieldSizeYK() }));
}
} // namespace servicefib

void TForm_Service::ScrollBar_FSKScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    // Position 2048 gives 0.5 + 0.3 = 0.8. A Sender other than the X bar counts as Y.
    if (TFIBData* fib = servicefib::fibData())
        servicefib::sendFieldSize(*fib, Sender == ScrollBar_FSXK, ScrollPos / 4096.0 + 0.3, Label_FSXKValue, Label_FSYKValue);
}

void TForm_Service::ScrollBar_WVFSKScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    // Position 2048 gives 4096 / 4096.0 = 1.0; the floating-point divisor keeps the fraction that
    // a whole-number division would drop.
    if (TFIBData* fib = servicefib::fibData())
        servicefib::sendFieldSize(*fib, Sender == ScrollBar_WVFSXK, ScrollPos * 2 / 4096.0, Label_WVFSXKValue,
            Label_WVFSYKValue);
}

// ---------------------------------------------------------------- magnification steps

void TForm_Service::showMagAdjustLabels()
{
    Label_MagAdjustXValueSE->setCaption(Format(QStringLiteral("%6.3f"), { link().GetMagFactorX() }));
    Label_MagAdjustYValueSE->setCaption(Format(QStringLiteral("%6.3f"), { link().GetMagFactorY() }));
}

void TForm_Service::KyrBtn_MagAdjustMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button != TMouseButton::mbLeft)
        return;
    // The labels are filled before and after the step: first with the factor in force, at the end
    // with what the link reports after the change.
    showMagAdjustLabels();
    const double step = MagAdjustStep(ComboBox_MagAdjust->currentText());
    TKyrCom& com = link();
    if (Sender == KyrBtn_MagAdjustUpX || Sender == KyrBtn_MagAdjustDownX) {
        // The step starts from the link's factor and not from the label, so the label's rounding
        // to three decimals does not add up over many presses.
        com.SetMagFactorX(SteppedMagFactor(com.GetMagFactorX(), step, Sender == KyrBtn_MagAdjustUpX));
        reapplyMagnification();
    } else if (Sender == KyrBtn_MagAdjustUpY || Sender == KyrBtn_MagAdjustDownY) {
        com.SetMagFactorY(SteppedMagFactor(com.GetMagFactorY(), step, Sender == KyrBtn_MagAdjustUpY));
        reapplyMagnification();
    }
    showMagAdjustLabels();
}

// ---------------------------------------------------------------- deflector coefficients

void TForm_Service::NumEdit_DEFKKeyPress(QObject* Sender, char& Key)
{
    if (auto* edit = qobject_cast<TNumEdit*>(Sender))
        PendingEnterKeyPress(edit, Key);
}

void TForm_Service::NumEdit_DEFKExit(QObject* Sender)
{
    using namespace servicefib;
    auto* edit = qobject_cast<TNumEdit*>(Sender);
    const auto it = std::find(NumEdit_DEF.begin(), NumEdit_DEF.end(), edit);
    // Only an exit after Enter sends the value; leaving by Tab or mouse alone does not touch the
    // column. The array test comes first, so an unknown edit does not use up the pending mark.
    if (it == NumEdit_DEF.end() || !TakePendingEnter(edit))
        return;
    const size_t i = static_cast<size_t>(it - NumEdit_DEF.begin());
    TKyrCom& com = link();
    (com.*kDefSet[i])(StrToCheckedFloatDef(edit->Text(), edit->DoubleValue()));
    // Moved to the coefficient the link returns, so the arrows continue from there.
    UpDown_DEF[i]->setPosition(static_cast<int>(Round((com.*kDefGet[i])() * 1000.0)));
}

void TForm_Service::UpDown_DEFKChanging(QObject* Sender, bool& AllowChange)
{
    using namespace servicefib;
    AllowChange = true;
    const auto it = std::find(UpDown_DEF.begin(), UpDown_DEF.end(), Sender);
    if (it == UpDown_DEF.end())
        return;
    const size_t i = static_cast<size_t>(it - UpDown_DEF.begin());
    // Converts from thousandths: 1250 sends 1.250. In the changing event the position is still the
    // one before the step.
    const double value = (*it)->Position() / 1000.0;
    TKyrCom& com = link();
    // The deflector takes the value reliably only when it comes twice.
    (com.*kDefSet[i])(value);
    // Keeps the two sends a tenth of a second apart; the window does not respond during this time.
    Sleep(100);
    (com.*kDefSet[i])(value);
    // Shows what the link holds after both sends; the mark is cleared since the operator did not
    // type it.
    NumEdit_DEF[i]->setDoubleValue((com.*kDefGet[i])());
    NumEdit_DEF[i]->setModified(false);
}

void TForm_Service::UpDown_DEFKMouseUp(QObject* Sender)
{
    // The last changing event sent the position before the final step. Going from 100 to 101 sends
    // 0.100 there and 0.101 here, so the column ends at the position the arrows reached. The flag
    // only fills the parameter.
    bool allow = true;
    UpDown_DEFKChanging(Sender, allow);
}

// ---------------------------------------------------------------- column switches

void TForm_Service::RdGroup_ScanModeClick(QObject*)
{
    TKyrCom& com = link();
    const int item = RdGroup_ScanMode->ItemIndex();
    // The special modes are entered from normal scanning: mode 1 goes out first and gets half a
    // second, during which the window does not respond, before the chosen mode follows.
    if (item != 0) {
        com.SetScanMode(1);
        Sleep(500);
    }
    // The items are not numbered like the modes: "Normal" gives 1, "C.L. Align" 2, "DEFUpper" 5
    // and "DEFLower" 6. No selection gives 1.
    static constexpr uint8_t kModes[4] = { 1, 2, 5, 6 };
    com.SetScanMode(item >= 0 && item < 4 ? kModes[item] : 1);
    // Back in normal scanning, the form's magnification is set from the index the link holds; the
    // other modes skip this.
    if (item == 0 && ScreenManager)
        ScreenManager->SetMagIndexOfForm(this, com.GetMagIndex1());
}

void TForm_Service::RdoScanModeClick(QObject*)
{
    // Here the modes follow the items directly, from 1 for "Normal" to 4 for "Focus", so the order
    // of the items must not change.
    link().SetScanMode(static_cast<uint8_t>(RdoScanMode->ItemIndex() + 1));
}

void TForm_Service::ScrollScanAreaChange(QObject*)
{
    link().SetScanAreaReg(ScrollScanArea->Position());
    LblScanArea->setCaption(QString::number(ScrollScanArea->Position()));
}

void TForm_Service::RdoAccVRefClick(QObject*)
{
    const int item = RdoAccVRef->ItemIndex();
    // No selection is -1, which the cast below would turn into 255.
    if (item < 0 || !ScreenManager)
        return;
    // The item number is the acceleration index, from 0 for 5kV to 5 for 30kV, so the items must
    // keep their order.
    if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl())
        fib->SetAccIndex(static_cast<uint8_t>(item));
}

void TForm_Service::KyrBtn_SEDSlowClick(QObject*)
{
    link().SetSedSlow(KyrBtn_SEDSlow->Down());
}

// ---------------------------------------------------------------- mesh

void TForm_Service::showMesh(bool on)
{
    if (on)
        return;
    // Taking the mesh away brings the display's own grid back; BtnSetMeshClick switches that grid
    // off when it draws. Both squares are hidden because either may be the visible one.
    if (DispInfo)
        DispInfo->SetDispGrid(true);
    RotSquare->setVisible(false);
    ShapeMesh->setVisible(false);
}

void TForm_Service::BtnSetMeshClick(QObject* Sender)
{
    auto* pressed = qobject_cast<TSpeedButton*>(Sender);
    // A released button, or a Sender that is no speed button, takes the mesh away. Both mesh
    // buttons are set by hand so that they show the same state.
    if (!pressed || !pressed->Down()) {
        BtnSetMesh->setDown(false);
        KyrBtn_MeshSet->setDown(false);
        showMesh(false);
        return;
    }
    BtnSetMesh->setDown(true);
    KyrBtn_MeshSet->setDown(true);
    // The SEM tab has its own size field and no angle, so the angle is fixed at 0, which leads to
    // the upright square below.
    const bool sem = shownTab() == TabSheetOpticsSEM;
    const QString sizeText = sem ? Edit_SEMMeshSize->Text() : EditMeshSize->Text();
    const QString angleText = sem ? QStringLiteral("0") : EditMeshAngle->Text();
    double size = 0.0, angle = 0.0;
    // Kept in a variable so that the message can quote the text that failed: the size if that is
    // bad, otherwise the angle.
    const bool sizeOk = TryStrToCheckedFloat(sizeText, size);
    if (!sizeOk || !TryStrToCheckedFloat(angleText, angle)) {
        // A size or angle that is no number draws nothing; the buttons come
        // back up so that they agree with the overlay.
        BtnSetMesh->setDown(false);
        KyrBtn_MeshSet->setDown(false);
        MessageDlg(QStringLiteral("'%1' is not a valid floating point value").arg(sizeOk ? angleText : sizeText),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    double factor = 0.0;
    if (ScreenManager)
        factor = GetFovFactor(ScreenManager->GetBeamKindOfForm(this), ScreenManager->GetMagIndexOfForm(this));
    // Size divided by the field-of-view factor gives the side in pixels: 84.6 with a factor of 0.5
    // gives 169.2. Without a screen manager the factor stays 0 and the division gives infinity, or
    // no number for a size of 0.
    const double pitch = size / factor;
    // Written as a negated comparison so that infinity and a result that is no number are turned
    // away together with a pitch of 250 or more.
    if (!(pitch < 250.0))
        return;
    if (DispInfo)
        DispInfo->SetDispGrid(false);
    if (angle <= 0.001) {
        RotSquare->setVisible(false);
        // The upright square is placed by its geometry and needs whole pixels, so 169.2 becomes
        // 169; the rotated one further down takes the unrounded pitch.
        const int side = static_cast<int>(Round(pitch));
        ShapeMesh->setGeometry(250, 250, side, side);
        ShapeMesh->setVisible(true);
        ShapeMesh->raise();
    } else {
        ShapeMesh->setVisible(false);
        RotSquare->SetSize(pitch);
        RotSquare->SetAngle(angle);
        RotSquare->raise();
        RotSquare->setVisible(true);
    }
}

// ---------------------------------------------------------------- largest beam shift

bool TForm_Service::MaxBeamShiftInForce(int item, double maxBeamShift)
{
    // The two choices are tested differently: 60 must match exactly, while anything up to 20
    // counts as the smaller choice. A limit of 40 fits neither.
    return item == 1 ? maxBeamShift == 60.0 : maxBeamShift <= 20.0;
}

void TForm_Service::RadioGroup_MaxBeamShiftClick(QObject*)
{
    const int item = RadioGroup_MaxBeamShift->ItemIndex() == 1 ? 1 : 0;
    const int want = item == 1 ? 60 : 20;
    if (MaxBeamShiftInForce(item, link().GetMaxBeamShift()))
        return;
    // Only the file is written; the limit in the link stays as it is, which is why the operator is
    // asked to restart.
    IniFile ini(FibSystemFile());
    if (!ini.WriteInteger(QStringLiteral("OPTICS"), QStringLiteral("MAX_BEAMSHIFT"), want)) {
        MessageDlg(QStringLiteral("Cannot write ") + FibSystemFile(), TMsgDlgType::mtError, mbOK);
        return;
    }
    MessageDlg(QStringLiteral("Please Restart KYR Application !!"), TMsgDlgType::mtConfirmation, mbOK);
}

// ---------------------------------------------------------------- machine-constant table

void TForm_Service::LblMachineSelectClick(QObject*)
{
    // The label steps through three states kept in its tag, 0 to 1 to 2 and back to 0: real data,
    // current set and previous set.
    const int state = LblMachineSelect->Tag() >= 2 ? 0 : static_cast<int>(LblMachineSelect->Tag()) + 1;
    LblMachineSelect->setTag(state);
    if (state == 0) {
        LblMachineSelect->setCaption(QStringLiteral("Real Data"));
        // Saving is offered only for the real data and sending only for a stored set, so the two
        // buttons are enabled in turn.
        BtnMachineSave->setEnabled(true);
        KyrBtn_SetMachineConst->setEnabled(false);
        return;
    }
    LblMachineSelect->setCaption(state == 1 ? QStringLiteral("Current Set Data") : QStringLiteral("Previous Set Data"));
    BtnMachineSave->setEnabled(false);
    KyrBtn_SetMachineConst->setEnabled(true);
    // A reference, not a copy: the labels are filled from one of the two records and neither is
    // changed.
    const TMachineConstant& mc = state == 1 ? MachineConstant : PrevMachineConstant;
    LblMMagX3->setCaption(FloatToStr(mc.MagX));
    LblMMagY3->setCaption(FloatToStr(mc.MagY));
    LblMSfiftX3->setCaption(FloatToStr(mc.ShiftX));
    LblMSfiftY3->setCaption(FloatToStr(mc.ShiftY));
    // IOS type 1 has an upper and a lower axis pair. The upper pair shares its labels with the
    // single pair of the other types, and the lower pair has labels of its own.
    if (link().GetIosType() == 1) {
        LblMAxisX3->setCaption(QString::number(mc.AxisUpX));
        LblMAxisY3->setCaption(QString::number(mc.AxisUpY));
        Label_LoXKValue->setCaption(QString::number(mc.AxisLoX));
        Label_LoYKValue->setCaption(QString::number(mc.AxisLoY));
    } else {
        LblMAxisX3->setCaption(QString::number(mc.AxisX));
        LblMAxisY3->setCaption(QString::number(mc.AxisY));
    }
    LblMStigmaX3->setCaption(QString::number(mc.StigmaX));
    LblMStigmaY3->setCaption(QString::number(mc.StigmaY));
    LblMStigmaXM3->setCaption(QString::number(mc.StigmaXM));
    LblMStigmaYM3->setCaption(QString::number(mc.StigmaYM));
}

namespace servicefib
{
bool fibInWideView()
{
    // Without a screen manager or ion scan control the answer is no, so BtnMachineSaveClick goes
    // ahead while KyrBtn_WideViewSaveClick refuses.
    TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    return fib && fib->WideViewOn;
}
} // namespace servicefib

void TForm_Service::BtnMachineSaveClick(QObject*)
{
    // The mirror of the test in KyrBtn_WideViewSaveClick: the ordinary constants are saved outside
    // wide view and the wide-view values inside it, so neither set is taken in the wrong mode.
    if (servicefib::fibInWideView()) {
        MessageDlg(QStringLiteral("Can Not Save Machine Constant. Wide View Mode Now"), TMsgDlgType::mtError, mbOK);
        return;
    }
    SaveMachineConstant();
}

void TForm_Service::KyrBtn_SetMachineConstClick(QObject*)
{
    // Order matters: the constants go out and get half a second before VerifyMachineConstant runs,
    // and only then is the page read again. The two pauses hold up the window for a full second.
    SendMachineConstant();
    Sleep(500);
    VerifyMachineConstant();
    Sleep(500);
    RefreshFibOpticsPage();
}

void TForm_Service::KyrBtn_WideViewSaveClick(QObject*)
{
    if (!servicefib::fibInWideView()) {
        MessageDlg(QStringLiteral("Can Not Save Machine Constant. Please Change Wide View Mode !!"),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    if (FormFibAdj)
        FormFibAdj->SaveWideView();
}

// ---------------------------------------------------------------- stigma entries

void TForm_Service::KyrBtn_StgmaGainSaveClick(QObject*)
{
    // The four constants are taken from the link and not from the bars, so what is saved is what
    // the link holds for the acceleration index now in use.
    TKyrCom& com = link();
    const int index = com.GetAccIndex();
    const int32_t x = com.GetStigmaXConst(), y = com.GetStigmaYConst(), xm = com.GetStigmaXMConst(),
                  ym = com.GetStigmaYMConst();
    // Index 5 has no entry in the table; its constants go to the main fields, and no status label
    // changes.
    if (index == 5) {
        MachineConstant.StigmaX = x;
        MachineConstant.StigmaY = y;
        MachineConstant.StigmaXM = xm;
        MachineConstant.StigmaYM = ym;
    } else {
        const int entry = StigmaEntryOfAccIndex(index);
        // An index that is neither 5 nor in the table leaves everything as it was, and nothing is
        // saved.
        if (entry < 0)
            return;
        const auto e = static_cast<size_t>(entry);
        MachineConstant.KVStigma[e] = { x, y, xm, ym };
        // Marks the entry as adjusted, so the next page refresh shows the same status as the label
        // set here.
        MachineConstant.Adjusted[e] = true;
        Label_StigmaStatus[e]->setCaption(QLatin1String(kStigmaAdjusted));
    }
    // Comes last, because it is given only the index and so relies on MachineConstant being filled
    // already.
    SaveStigmaConstant(static_cast<uint8_t>(index));
}

void TForm_Service::KyrBtn_StgmaResetClick(QObject* Sender)
{
    // The button's place in the array is the entry number; an unknown Sender is ignored.
    const auto it = std::find(KyrBtn_StgmaReset.begin(), KyrBtn_StgmaReset.end(), Sender);
    if (it == KyrBtn_StgmaReset.end())
        return;
    const auto e = static_cast<size_t>(it - KyrBtn_StgmaReset.begin());
    // The adjusted mark is removed together with the values, so that status and constants agree.
    // Entry 2, 15kV, is then saved under index 2, and entry 0, 25kV, under index 4.
    MachineConstant.KVStigma[e] = { 2000, 2000, 2000, 2000 };
    MachineConstant.Adjusted[e] = false;
    Label_StigmaStatus[e]->setCaption(QLatin1String(kStigmaNoOperation));
    // The column gets the reset entry at its next stigma send.
    SaveStigmaConstant(static_cast<uint8_t>(AccIndexOfStigmaEntry(static_cast<int>(e))));
}

// ---------------------------------------------------------------- active-screen marks

void TForm_Service::MarkScreenActive()
{
    // MarkScreenInactive lists the same seven panels; a panel added to one list only would keep
    // its mark or never get one.
    MarkFrames({ Panel_RotImage, Panel_RepeatImage, Panel_RepeatImage_2P, PnlImageBase, Panel_OpticsH3Image,
                   Panel_OpticsSEMImage, PnlImageBaseI },
        true);
}

void TForm_Service::MarkScreenInactive()
{
    MarkFrames({ Panel_RotImage, Panel_RepeatImage, Panel_RepeatImage_2P, PnlImageBase, Panel_OpticsH3Image,
                   Panel_OpticsSEMImage, PnlImageBaseI },
        false);
}
