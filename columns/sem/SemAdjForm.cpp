/*
 * Builds and runs the adjust window of the monitoring SEM, turning bars, buttons and fields into
 * settings on SEMData or direct calls on KyrCom. addSlider records each bar's scale, label, setter
 * and reader in sliders_; a scroll goes through sliderScroll to the setter, and UpdateMonitor
 * walks the same list to refresh labels and bars. The constructor only builds controls, and
 * FormCreate must follow to make SEMData. FormShow starts the two timers; FormClose stops them and
 * turns the wobbler off. Loading hands over to ChangeCondition, while saving writes SEMData
 * itself.
 */
#include "columns/sem/SemAdjForm.h"

#include <cmath>

#include <QDir>
#include <QLoggingCategory>
#include <QVariant>

#include "columns/ColumnFile.h"
#include "columns/sem/SemSpot.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"

Q_LOGGING_CATEGORY(lcSemAdj, "kyr.columns.semadj")

TFormSemAdj* FormSemAdj = nullptr;

namespace semadjform
{

// The read-outs are refreshed twice a second.
constexpr int kMonitorMs = 500;
// A stigmator button held down repeats its step at this interval.
constexpr int kJogMs = 300;
// value = position x Span / Range + Offset.
const TFibSliderScale kAccScale { -1, 10, 0 };
// The negative span makes a bar to the right mean a more negative voltage: position 250 gives 250
// x -1 / 100 = -2.5.
const TFibSliderScale kCLScale { -1, 100, 0 };
// The bar ends at 4095, one step below the range of 4096, so the top value is just under 0.5.
const TFibSliderScale kOLScale { 0.5, 4096, 0 };
// The middle of the bar is zero: position 0 gives -12, 2048 gives 0 and 4095 gives about 11.994.
const TFibSliderScale kVoltScale { 24, 4096, -12 };
// The factor starts at 0 and ends just under 5.
const TFibSliderScale kAlignKScale { 5, 4096, 0 };
// The same form with half the span, so the middle of the bar, 2048, gives 1.25.
const TFibSliderScale kDefScale { 2.5, 4096, 0 };
// Centred on zero and very fine: the bar runs from -0.06 to just under 0.06.
const TFibSliderScale kRotScale { 0.12, 4096, -0.06 };
// The offset keeps the factor away from zero: position 0 gives 0.5, 1024 gives 1.0 and 4095 just
// under 2.5.
const TFibSliderScale kFieldScale { 2.0, 4096, 0.5 };
// Position 2048 gives 1.0, halfway along the bar.
const TFibSliderScale kStigmaKScale { 2, 4096, 0 };
// Both directions of current fit on one bar: 0 gives -0.25, 2048 gives 0 and 4095 just under 0.25.
const TFibSliderScale kCoilScale { 0.5, 4096, -0.25 };
// The shift bars run over the shift S; the column receives -S.
const TFibSliderScale kShiftScale { 40, 4000, -20 };
// The entries belong to WobAmp1 to WobAmp5 by position; WobblerAmplitude indexes them with the
// number of the button that is down.
const double kAmplitudes[] = { 0.2, 0.4, 0.6, 0.8, 1.0 };

// The name may be null for a box that nobody looks up by object name.
TGroupBox* groupBox(QWidget* parent, const char* name, const QString& caption, QRect r)
{
    auto* g = new TGroupBox(caption, parent);
    if (name)
        g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    return g;
}

// A button that stays down until it is clicked again. That takes a group of its own and
// AllowAllUp; two toggles sharing a group number would release each other, so each caller passes a
// different one.
TKyrBtn* toggle(QWidget* parent, const char* name, const QString& text, QRect r, int group)
{
    TKyrBtn* b = adjustcontrols::KyrButton(parent, name, text, r);
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}

} // namespace semadjform

using adjustcontrols::Guarded;

// SEMData does not exist yet after this, only the controls do, so building must not depend on it.
TFormSemAdj::TFormSemAdj(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("FormSemAdj"));
    setWindowTitle(QStringLiteral("SEM Adjust"));
    setStayOnTop(true);
    setFixedSize(340, 791);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);
    buildControls();
}

TFormSemAdj::~TFormSemAdj() = default;

// Makes the caption, value label and bar of one setting and adds its Slider to sliders_. The
// caller still has to set OnScroll, and a range other than 0 to 4095 where the scale calls for
// one.
TScrollBar* TFormSemAdj::addSlider(QWidget* parent, const char* name, const char* labelName, const QString& caption,
    int x, int y, TFibSliderScale scale, const QString& format, std::function<void(TSEMData&, double)> set,
    std::function<double(TSEMData&)> get, int barWidth)
{
    if (!caption.isEmpty())
        adjustcontrols::Label(parent, nullptr, caption, x, y + 2);
    // Position stays empty here; UpdateMonitor takes an empty one to mean that the bar follows the
    // label's value.
    Slider s;
    s.Label = adjustcontrols::Label(parent, labelName, QString(), x + 46, y + 2);
    s.Bar = new TScrollBar(parent);
    s.Bar->setObjectName(QLatin1String(name));
    s.Bar->setGeometry(x + 116, y, barWidth, 17);
    s.Bar->setMin(0);
    // Fits the scales with a range of 4096; the Acc, CL and shift bars replace it after the call.
    s.Bar->setMax(4095);
    s.Bar->setLargeChange(100);
    s.Scale = scale;
    s.Format = format;
    s.Set = std::move(set);
    // The bar stands where the label's value puts it unless a slider names
    // another reading for it (the coils): one read serves both.
    s.Shown = std::move(get);
    // s is moved from here on, so the bar is returned from the stored entry.
    sliders_.push_back(std::move(s));
    return sliders_.back().Bar;
}

// Lays out the fixed upper part, then the two sets of pages, then the timers. Nothing is sent to
// the column while this runs.
void TFormSemAdj::buildControls()
{
    using namespace semadjform;
    using adjustcontrols::KyrButton;
    using adjustcontrols::Label;
    // File bar.
    KyrBtn_Load = KyrButton(this, "KyrBtn_Load", QStringLiteral("Load"), QRect(8, 6, 76, 24));
    // Down means the adjusting controls are enabled; KyrBtn_AdjustClick reads this state.
    KyrBtn_Adjust = toggle(this, "KyrBtn_Adjust", QStringLiteral("Adjust"), QRect(88, 6, 76, 24), 1);
    KyrBtn_Save = KyrButton(this, "KyrBtn_Save", QStringLiteral("Save"), QRect(168, 6, 76, 24));
    KyrBtn_SaveAs = KyrButton(this, "KyrBtn_SaveAs", QStringLiteral("Save As"), QRect(248, 6, 84, 24));
    Shape_FileName = new TShape(this);
    Shape_FileName->setObjectName(QStringLiteral("Shape_FileName"));
    Shape_FileName->setGeometry(8, 34, 324, 20);
    Shape_FileName->setBrushColor(clYellow);
    KyrLabel_FileName = new TKyrLabel(this);
    KyrLabel_FileName->setObjectName(QStringLiteral("KyrLabel_FileName"));
    KyrLabel_FileName->setCaption(QStringLiteral("No File"));
    KyrLabel_FileName->setGeometry(12, 36, 316, 16);
    KyrBtn_Load->OnClick = [this](QObject* s) { KyrBtn_LoadClick(s); };
    KyrBtn_Adjust->OnClick = [this](QObject* s) { KyrBtn_AdjustClick(s); };
    KyrBtn_Save->OnClick = [this](QObject* s) { KyrBtn_SaveClick(s); };
    KyrBtn_SaveAs->OnClick = [this](QObject* s) { KyrBtn_SaveAsClick(s); };

    // Read-outs.
    Label(this, nullptr, QStringLiteral("CL : "), 8, 60);
    Label_CLCurrentValue = Label(this, "Label_CLCurrentValue", QString(), 40, 60);
    Label(this, nullptr, QStringLiteral("OL : "), 120, 60);
    Label_OLCurrentV = Label(this, "Label_OLCurrentV", QString(), 152, 60);
    Label_OLCurrentA = Label(this, "Label_OLCurrentA", QString(), 232, 60);
    Label(this, nullptr, QStringLiteral("Stigma "), 8, 78);
    Label_StigmaXValue = Label(this, "Label_StigmaXValue", QString(), 60, 78);
    Label_StigmaYValue = Label(this, "Label_StigmaYValue", QString(), 130, 78);
    Label(this, nullptr, QStringLiteral("Brightness  "), 8, 96);
    Label_BrightValue = Label(this, "Label_BrightValue", QString(), 80, 96);
    Label(this, nullptr, QStringLiteral("Contrast    "), 170, 96);
    Label_ContrastValue = Label(this, "Label_ContrastValue", QString(), 240, 96);

    GrBox_Acc = groupBox(this, "GrBox_Acc", QStringLiteral("Acc"), QRect(8, 114, 324, 42));
    ScrollBar_Acc = addSlider(GrBox_Acc, "ScrollBar_Acc", "Label_AccValue", QString(), 4, 18, kAccScale,
        QStringLiteral("%3.1fV"), [](TSEMData& d, double v) { d.SetAcc(v); },
        [](TSEMData& d) { return d.GetAcc(); });
    // The label is taken from the entry just added, so this must come before the next addSlider
    // call.
    Label_AccValue = sliders_.back().Label;
    // With the scale of -1 / 10 the 50 steps cover 0 to -5.0 in tenths.
    ScrollBar_Acc->setMax(50);
    ScrollBar_Acc->setLargeChange(5);
    ScrollBar_Acc->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_AccScroll(s, c, p); };

    GrBox_CLOLSetting = groupBox(this, "GrBox_CLOLSetting", QStringLiteral("CL / OL"), QRect(8, 160, 324, 66));
    ScrollBar_CL = addSlider(GrBox_CLOLSetting, "ScrollBar_CL", "Label_CLValue", QStringLiteral("CL: "), 4, 18,
        kCLScale, QStringLiteral("%6.3fV"), [](TSEMData& d, double v) { d.SetCL(v); },
        [](TSEMData& d) { return d.GetCL(); });
    Label_CLValue = sliders_.back().Label;
    // Here 500 steps of a hundredth cover 0 to -5.00.
    ScrollBar_CL->setMax(500);
    ScrollBar_CL->setLargeChange(50);
    ScrollBar_OLC = addSlider(GrBox_CLOLSetting, "ScrollBar_OLC", "Label_OLValue", QStringLiteral("OL: "), 4, 42,
        kOLScale, QStringLiteral("%6.3fA"), [](TSEMData& d, double v) { d.SetOLCoarse(v); },
        [](TSEMData& d) { return d.GetOLCoarse(); });
    Label_OLValue = sliders_.back().Label;
    // Both bars share one handler, since sliderScroll finds the setting from the bar that sent the
    // event.
    for (TScrollBar* b : { ScrollBar_CL, ScrollBar_OLC })
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_CLOLScroll(s, c, p); };

    // The shift bars drive the column directly; the record's shifts stay.
    GrBox_BeamShift = groupBox(this, "GrBox_BeamShift", QStringLiteral("Beam Shift"), QRect(8, 230, 324, 66));
    // Turns a read method of KyrCom into a slider reading with the sign reversed, matching the
    // setters below. Without a link it gives 0, which puts the bar in its middle.
    const auto shiftOf = [](double (TKyrCom::*read)()) {
        return [read](TSEMData&) { return KyrCom ? -(KyrCom->*read)() : 0.0; };
    };
    ScrollBar_ShiftX = addSlider(GrBox_BeamShift, "ScrollBar_ShiftX", "Label_ShiftXValue", QStringLiteral("X : "), 4,
        18, kShiftScale, QStringLiteral("%6.3fum"),
        [](TSEMData&, double s) {
            // The sign is turned here and again in shiftOf, so the bar comes back to where it was
            // left: position 2500 is 5 on the label and -5 at the column.
            if (KyrCom)
                KyrCom->SetMSemBeamShiftX(-s);
        },
        shiftOf(&TKyrCom::GetMSemBeamShiftX));
    Label_ShiftXValue = sliders_.back().Label;
    ScrollBar_ShiftY = addSlider(GrBox_BeamShift, "ScrollBar_ShiftY", "Label_ShiftYValue", QStringLiteral("Y : "), 4,
        42, kShiftScale, QStringLiteral("%6.3fum"),
        [](TSEMData&, double s) {
            if (KyrCom)
                KyrCom->SetMSemBeamShiftY(-s);
        },
        shiftOf(&TKyrCom::GetMSemBeamShiftY));
    Label_ShiftYValue = sliders_.back().Label;
    for (TScrollBar* b : { ScrollBar_ShiftX, ScrollBar_ShiftY }) {
        // Matches the range in kShiftScale: 0 is -20, 2000 is 0 and 4000 is 20, in steps of 0.01.
        b->setMax(4000);
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_ShiftScroll(s, c, p); };
    }

    buildAlignPages();
    buildLowerPages();

    // Both timers are made stopped; they run only between FormShow and FormClose.
    Timer_Monitor = new TTimer(this);
    Timer_Monitor->setInterval(kMonitorMs);
    Timer_Monitor->setEnabled(false);
    Timer_Monitor->OnTimer = [this] { Timer_MonitorTimer(Timer_Monitor); };
    Timer_StigJog = new TTimer(this);
    Timer_StigJog->setInterval(kJogMs);
    Timer_StigJog->setEnabled(false);
    Timer_StigJog->OnTimer = [this] { Timer_StigJogTimer(Timer_StigJog); };
    OpenDialog_SEMLoad.Name = QStringLiteral("OpenDialog_SEMLoad");
    SaveDialog_SEMSave.Name = QStringLiteral("SaveDialog_SEMSave");
}

// Fills the upper pages from tables: the two aligner pages and the Def page are loops over rows of
// setter, getter and bar, while the coil page is written out because its bars and labels show
// different readings.
void TFormSemAdj::buildAlignPages()
{
    using namespace semadjform;
    PageControl_Alignment = new TPageControl(this);
    PageControl_Alignment->setObjectName(QStringLiteral("PageControl_Alignment"));
    PageControl_Alignment->setGeometry(8, 300, 324, 240);
    TabSheet_Align1 = new TTabSheet(PageControl_Alignment, QStringLiteral("Align 1"));
    TabSheet_Align2 = new TTabSheet(PageControl_Alignment, QStringLiteral("Align 2"));
    TabSheet_Def = new TTabSheet(PageControl_Alignment, QStringLiteral("Def"));
    TabSheet_Coil = new TTabSheet(PageControl_Alignment, QStringLiteral("Coil"));
    PageControl_Alignment->setActivePage(TabSheet_Align1);

    using Set = void (TSEMData::*)(double);
    using Get = double (TSEMData::*)();
    // These two wrap a member function of TSEMData into the function shape a slider stores. The
    // pointer is copied, so the tables below may go out of scope.
    const auto setter = [](Set s) { return [s](TSEMData& d, double v) { (d.*s)(v); }; };
    const auto getter = [](Get g) { return [g](TSEMData& d) { return (d.*g)(); }; };
    const QString volts = QStringLiteral("%6.3fV");
    const QString plain = QStringLiteral("%6.3f");
    const QString captions[] = { QStringLiteral("SX : "), QStringLiteral("SY : "), QStringLiteral("TX : "),
        QStringLiteral("TY : ") };
    const QString kCaptions[] = { QStringLiteral("SX-K : "), QStringLiteral("SY-K : "), QStringLiteral("TX-K : "),
        QStringLiteral("TY-K : ") };
    // Gives the order for an aligner: the captions, setters, getters and bars are all indexed
    // alike, so a change of order has to be made in each of them.
    const char* const parts[] = { "ShiftX", "ShiftY", "TiltX", "TiltY" };
    // One aligner page: four values and their four K factors. In bars, entries 0 to 3 are the
    // value bars and 4 to 7 the K bars.
    struct Aligner {
        TTabSheet* page;
        int number;
        Set set[4];
        Get get[4];
        Set setK[4];
        Get getK[4];
        // Addresses of the window's own bar members, which the loops below fill in.
        TScrollBar** bars[8];
    };
    const Aligner aligners[] = {
        { TabSheet_Align1, 1,
            { &TSEMData::SetAlign1ShiftX, &TSEMData::SetAlign1ShiftY, &TSEMData::SetAlign1TiltX,
                &TSEMData::SetAlign1TiltY },
            { &TSEMData::GetAlign1ShiftX, &TSEMData::GetAlign1ShiftY, &TSEMData::GetAlign1TiltX,
                &TSEMData::GetAlign1TiltY },
            { &TSEMData::SetAlign1ShiftXK, &TSEMData::SetAlign1ShiftYK, &TSEMData::SetAlign1TiltXK,
                &TSEMData::SetAlign1TiltYK },
            { &TSEMData::GetAlign1ShiftXK, &TSEMData::GetAlign1ShiftYK, &TSEMData::GetAlign1TiltXK,
                &TSEMData::GetAlign1TiltYK },
            { &ScrollBar_Aliner1ShiftX, &ScrollBar_Aliner1ShiftY, &ScrollBar_Aliner1TiltX, &ScrollBar_Aliner1TiltY,
                &ScrollBar_Aliner1ShiftXK, &ScrollBar_Aliner1ShiftYK, &ScrollBar_Aliner1TiltXK,
                &ScrollBar_Aliner1TiltYK } },
        { TabSheet_Align2, 2,
            { &TSEMData::SetAlign2ShiftX, &TSEMData::SetAlign2ShiftY, &TSEMData::SetAlign2TiltX,
                &TSEMData::SetAlign2TiltY },
            { &TSEMData::GetAlign2ShiftX, &TSEMData::GetAlign2ShiftY, &TSEMData::GetAlign2TiltX,
                &TSEMData::GetAlign2TiltY },
            { &TSEMData::SetAlign2ShiftXK, &TSEMData::SetAlign2ShiftYK, &TSEMData::SetAlign2TiltXK,
                &TSEMData::SetAlign2TiltYK },
            { &TSEMData::GetAlign2ShiftXK, &TSEMData::GetAlign2ShiftYK, &TSEMData::GetAlign2TiltXK,
                &TSEMData::GetAlign2TiltYK },
            { &ScrollBar_Aliner2ShiftX, &ScrollBar_Aliner2ShiftY, &ScrollBar_Aliner2TiltX, &ScrollBar_Aliner2TiltY,
                &ScrollBar_Aliner2ShiftXK, &ScrollBar_Aliner2ShiftYK, &ScrollBar_Aliner2TiltXK,
                &ScrollBar_Aliner2TiltYK } },
    };
    for (const Aligner& a : aligners) {
        // The value rows stand at 8, 32, 56 and 80, leaving room for the K rows from 108 on.
        for (int i = 0; i < 4; ++i) {
            // Bars are spelled "Aliner" and labels "Aligner" in their object names; a lookup by
            // name depends on this spelling.
            const QByteArray bar = QStringLiteral("ScrollBar_Aliner%1%2").arg(a.number).arg(QLatin1String(parts[i])).toLatin1();
            const QByteArray label = QStringLiteral("Label_Aligner%1%2Value").arg(a.number).arg(QLatin1String(parts[i])).toLatin1();
            *a.bars[i] = addSlider(a.page, bar.constData(), label.constData(), captions[i], 4, 8 + 24 * i, kVoltScale,
                volts, setter(a.set[i]), getter(a.get[i]));
            (*a.bars[i])->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_AlinerScroll(s, c, p); };
        }
        // The K bars repeat the four parts with their own scale and handler, and land in the
        // second half of bars.
        for (int i = 0; i < 4; ++i) {
            const QByteArray bar = QStringLiteral("ScrollBar_Aliner%1%2K").arg(a.number).arg(QLatin1String(parts[i])).toLatin1();
            const QByteArray label = QStringLiteral("Label_Aligner%1%2KValue").arg(a.number).arg(QLatin1String(parts[i])).toLatin1();
            *a.bars[4 + i] = addSlider(a.page, bar.constData(), label.constData(), kCaptions[i], 4, 108 + 24 * i,
                kAlignKScale, plain, setter(a.setK[i]), getter(a.getK[i]));
            (*a.bars[4 + i])->OnScroll = [this](QObject* s, TScrollCode c, int& p) {
                ScrollBar_Aliner_KScroll(s, c, p);
            };
        }
    }

    // One row of the Def page. The scale is part of the row because the page mixes three of them.
    struct Def {
        const char* name;
        TScrollBar** bar;
        TFibSliderScale scale;
        Set set;
        Get get;
    };
    // The order of the entries is the order on the page. The name goes into the object names of
    // bar and label as well as into the caption.
    const Def defs[] = {
        { "DVXK", &ScrollBar_DVXK, kDefScale, &TSEMData::SetDVXK, &TSEMData::GetDVXK },
        { "DVYK", &ScrollBar_DVYK, kDefScale, &TSEMData::SetDVYK, &TSEMData::GetDVYK },
        { "DGXK", &ScrollBar_DGXK, kDefScale, &TSEMData::SetDGXK, &TSEMData::GetDGXK },
        { "DGYK", &ScrollBar_DGYK, kDefScale, &TSEMData::SetDGYK, &TSEMData::GetDGYK },
        { "DRXK", &ScrollBar_DRXK, kRotScale, &TSEMData::SetDRXK, &TSEMData::GetDRXK },
        { "DRYK", &ScrollBar_DRYK, kRotScale, &TSEMData::SetDRYK, &TSEMData::GetDRYK },
        { "FSXK", &ScrollBar_FSXK, kFieldScale, &TSEMData::SetFSXK, &TSEMData::GetFSXK },
        { "FSYK", &ScrollBar_FSYK, kFieldScale, &TSEMData::SetFSYK, &TSEMData::GetFSYK },
    };
    // Counted up inside the addSlider call, so the eight rows stand 24 apart from 8 to 176.
    int row = 0;
    for (const Def& d : defs) {
        const QByteArray bar = QByteArray("ScrollBar_") + d.name;
        const QByteArray label = QByteArray("Label_") + d.name + "Value";
        *d.bar = addSlider(TabSheet_Def, bar.constData(), label.constData(),
            QString::fromLatin1(d.name) + QStringLiteral(" : "), 4, 8 + 24 * row++, d.scale, plain, setter(d.set),
            getter(d.get));
        (*d.bar)->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_DEF_KScroll(s, c, p); };
    }

    // Coil: the bars stand at the stored currents, the labels show what the
    // column measures.
    KyrBtn_CoilOnOff = toggle(TabSheet_Coil, "KyrBtn_CoilOnOff", QStringLiteral("Coil On"), QRect(8, 8, 90, 24), 2);
    KyrBtn_CoilClear
        = adjustcontrols::KyrButton(TabSheet_Coil, "KyrBtn_CoilClear", QStringLiteral("Coil Clear"), QRect(104, 8, 90, 24));
    KyrBtn_CoilOnOff->OnClick = [this](QObject* s) { KyrBtn_CoilOnOffClick(s); };
    KyrBtn_CoilClear->OnClick = [this](QObject* s) { KyrBtn_CoilClearClick(s); };
    const QString amps = QStringLiteral("%6.3fA");
    ScrollBar_CoilX = addSlider(TabSheet_Coil, "ScrollBar_CoilX", "Label_CoilXValue", QStringLiteral("Coil X : "), 4,
        44, kCoilScale, amps, [](TSEMData& d, double v) { d.SetCoilX(v); },
        [](TSEMData& d) { return d.GetCoilX(); });
    // Makes the bar follow the stored current while the label keeps the measured one. Without it a
    // measurement that differs from the setting would move the bar at the next monitor pass. It
    // applies to the slider added last, so it must stand before the next addSlider call.
    sliders_.back().Position = [](TSEMData& d) { return d.StoredCoilX(); };
    Label_CoilXValue = sliders_.back().Label;
    ScrollBar_CoilY = addSlider(TabSheet_Coil, "ScrollBar_CoilY", "Label_CoilYValue", QStringLiteral("Coil Y : "), 4,
        68, kCoilScale, amps, [](TSEMData& d, double v) { d.SetCoilY(v); },
        [](TSEMData& d) { return d.GetCoilY(); });
    sliders_.back().Position = [](TSEMData& d) { return d.StoredCoilY(); };
    Label_CoilYValue = sliders_.back().Label;
    // A caption for the time before the first monitor pass writes the measured value.
    Label_CoilXValue->setCaption(QStringLiteral(" 0.000A"));
    Label_CoilYValue->setCaption(QStringLiteral(" 0.000A"));
    for (TScrollBar* b : { ScrollBar_CoilX, ScrollBar_CoilY })
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_CoilScroll(s, c, p); };
    adjustcontrols::Label(TabSheet_Coil, nullptr, QStringLiteral("Coil X V : "), 8, 100);
    Label_CoilXVValue = adjustcontrols::Label(TabSheet_Coil, "Label_CoilXVValue", QStringLiteral(" 0.000V"), 70, 100);
    adjustcontrols::Label(TabSheet_Coil, nullptr, QStringLiteral("Coil Y V : "), 160, 100);
    Label_CoilYVValue = adjustcontrols::Label(TabSheet_Coil, "Label_CoilYVValue", QStringLiteral(" 0.000V"), 222, 100);
}

// Fills the lower pages. Start selections are mostly made before the handlers are attached, so
// that building the window sends no command.
void TFormSemAdj::buildLowerPages()
{
    using namespace semadjform;
    using adjustcontrols::KyrButton;
    using adjustcontrols::Label;
    PageControl_SEMAdjust = new TPageControl(this);
    PageControl_SEMAdjust->setObjectName(QStringLiteral("PageControl_SEMAdjust"));
    PageControl_SEMAdjust->setGeometry(8, 544, 324, 240);
    TabSheet_Wobbler = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("Wobbler"));
    TabSheet_Probe = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("Probe"));
    TabSheet_Else = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("Else"));
    TabSheet_Stigma = new TTabSheet(PageControl_SEMAdjust, QStringLiteral("Stigma"));

    // Wobbler.
    RdGroup_ScanMode = new TRadioGroup(TabSheet_Wobbler);
    RdGroup_ScanMode->setObjectName(QStringLiteral("RdGroup_ScanMode"));
    RdGroup_ScanMode->setCaption(QStringLiteral("Scan Mode"));
    // The index counts: 0 is the normal mode and 1 the alignment mode, both in
    // RdGroup_ScanModeClick and in ChangeCondition.
    RdGroup_ScanMode->setItems({ QStringLiteral("Normal"), QStringLiteral("C.L. Align") });
    RdGroup_ScanMode->setColumns(2);
    RdGroup_ScanMode->setGeometry(4, 4, 310, 42);
    // Set before OnClick is attached, so this choice does not reach the column.
    RdGroup_ScanMode->setItemIndex(0);
    RdGroup_ScanMode->OnClick = [this](QObject* s) { RdGroup_ScanModeClick(s); };
    GrBox_Wobbler = groupBox(TabSheet_Wobbler, "GrBox_Wobbler", QStringLiteral("Wobbler"), QRect(4, 50, 310, 158));
    // Made without items; FormCreate adds the six modes.
    RdGroup_WobblerMode = new TRadioGroup(GrBox_Wobbler);
    RdGroup_WobblerMode->setObjectName(QStringLiteral("RdGroup_WobblerMode"));
    RdGroup_WobblerMode->setCaption(QStringLiteral("Mode"));
    RdGroup_WobblerMode->setGeometry(6, 16, 120, 136);
    // The mode, the amplitude buttons and, through ChkStgClick, the stigma boxes all end in this
    // one handler, which sets the wobbler anew from their joint state.
    RdGroup_WobblerMode->OnClick = [this](QObject* s) { WobblerModeAmpClick(s); };
    auto* amp = groupBox(GrBox_Wobbler, nullptr, QStringLiteral("Amp"), QRect(132, 16, 172, 48));
    // The order must match kAmplitudes.
    TSpeedButton** amps[] = { &WobAmp1, &WobAmp2, &WobAmp3, &WobAmp4, &WobAmp5 };
    // The five buttons share group 3, so pressing one releases the others; as all may be up,
    // WobblerAmplitude has a value for that case too.
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "WobAmp" + QByteArray::number(i + 1);
        *amps[i] = adjustcontrols::SpeedButton(amp, name.constData(), QString::number(i + 1),
            QRect(6 + 32 * i, 18, 30, 24), 3);
        (*amps[i])->setAllowAllUp(true);
        (*amps[i])->OnClick = [this](QObject* s) { WobblerModeAmpClick(s); };
    }
    // The third button stands for 0.6, the same value WobblerAmplitude falls back on.
    WobAmp3->setDown(true);
    GrpStigmaSel = groupBox(GrBox_Wobbler, "GrpStigmaSel", QStringLiteral("Stigma "), QRect(132, 70, 172, 78));
    TCheckBox** checks[] = { &ChkStgX1, &ChkStgY1, &ChkStgX2, &ChkStgY2 };
    const char* const checkNames[] = { "ChkStgX1", "ChkStgY1", "ChkStgX2", "ChkStgY2" };
    const char* const checkCaptions[] = { "X1", "Y1", "X2", "Y2" };
    // Two boxes to a row: entry 2 comes to x = 8 and y = 46, below entry 0.
    for (int i = 0; i < 4; ++i) {
        *checks[i] = new TCheckBox(QString::fromLatin1(checkCaptions[i]), GrpStigmaSel);
        (*checks[i])->setObjectName(QLatin1String(checkNames[i]));
        (*checks[i])->setGeometry(8 + 80 * (i % 2), 20 + 26 * (i / 2), 70, 20);
    }
    // One box is checked from the start, so the first stigma wobble has an output to act on.
    ChkStgX1->setChecked(true);
    for (TCheckBox* c : { ChkStgX1, ChkStgY1, ChkStgX2, ChkStgY2 })
        c->OnClick = [this](QObject* s) { ChkStgClick(s); };
    // Shown only in the two modes that use the boxes; see WobblerModeAmpClick.
    GrpStigmaSel->setVisible(false);

    // Probe.
    auto* probe = groupBox(TabSheet_Probe, nullptr, QStringLiteral("Probe Current"), QRect(4, 4, 310, 64));
    Label(probe, nullptr, QStringLiteral("Now Data "), 8, 20);
    Label_ProbeNowValue = Label(probe, "Label_ProbeNowValue", QStringLiteral("*****"), 100, 20);
    Label(probe, nullptr, QStringLiteral("Saved Data"), 8, 40);
    Label_ProbeSavedValue = Label(probe, "Label_ProbeSavedValue", QStringLiteral("*****"), 100, 40);
    KyrBtn_Spot = toggle(TabSheet_Probe, "KyrBtn_Spot", QStringLiteral("Spot Beam"), QRect(8, 76, 96, 26), 4);
    KyrBtn_SaveProbe = KyrButton(TabSheet_Probe, "KyrBtn_SaveProbe", QStringLiteral("Probe Set"), QRect(110, 76, 96, 26));
    // Starts disabled; KyrBtn_SpotClick hands this button to SwitchSemSpot together with the spot
    // state.
    KyrBtn_SaveProbe->setEnabled(false);
    KyrBtn_GoFCup = KyrButton(TabSheet_Probe, "KyrBtn_GoFCup", QStringLiteral("Go To F.Cup"), QRect(212, 76, 96, 26));
    KyrBtn_Spot->OnClick = [this](QObject* s) { KyrBtn_SpotClick(s); };
    KyrBtn_SaveProbe->OnClick = [this](QObject* s) { KyrBtn_SaveProbeClick(s); };
    KyrBtn_GoFCup->OnClick = [this](QObject* s) { KyrBtn_GoFCupClick(s); };

    // Else.
    KyrBtn_PowerCL = toggle(TabSheet_Else, "KyrBtn_PowerCL", QStringLiteral("C.L. Power"), QRect(4, 4, 100, 26), 5);
    KyrBtn_OLClear = KyrButton(TabSheet_Else, "KyrBtn_OLClear", QStringLiteral("O.L. Clear"), QRect(108, 4, 100, 26));
    KyrBtn_OverLoadReset
        = KyrButton(TabSheet_Else, "KyrBtn_OverLoadReset", QStringLiteral("Over Load Reset"), QRect(212, 4, 100, 26));
    KyrBtn_StigmaReset
        = KyrButton(TabSheet_Else, "KyrBtn_StigmaReset", QStringLiteral("Stigma Reset"), QRect(4, 34, 100, 26));
    KyrBtn_AlignFilter
        = toggle(TabSheet_Else, "KyrBtn_AlignFilter", QStringLiteral("Align Filter"), QRect(108, 34, 100, 26), 6);
    KyrBtn_AlignFilter->setEnabled(false);
    KyrBtn_DefFilter = toggle(TabSheet_Else, "KyrBtn_DefFilter", QStringLiteral("Def Filter"), QRect(212, 34, 100, 26), 7);
    KyrBtn_BlankingOn
        = toggle(TabSheet_Else, "KyrBtn_BlankingOn", QStringLiteral("Branking On"), QRect(4, 64, 100, 26), 8);
    KyrBtn_PowerCL->OnClick = [this](QObject* s) { KyrBtn_PowerCLClick(s); };
    KyrBtn_OLClear->OnClick = [this](QObject* s) { KyrBtn_OLClearClick(s); };
    KyrBtn_OverLoadReset->OnClick = [this](QObject* s) { KyrBtn_OverLoadResetClick(s); };
    KyrBtn_StigmaReset->OnClick = [this](QObject* s) { KyrBtn_StigmaResetClick(s); };
    KyrBtn_AlignFilter->OnClick = [this](QObject* s) { KyrBtn_AlignFilterClick(s); };
    KyrBtn_DefFilter->OnClick = [this](QObject* s) { KyrBtn_DefFilterClick(s); };
    KyrBtn_BlankingOn->OnClick = [this](QObject* s) { KyrBtn_BlankingOnClick(s); };
    Label(TabSheet_Else, nullptr, QStringLiteral("Beam Size (nm)"), 8, 102);
    NumEdit_BeamSize = new TNumEdit(TabSheet_Else);
    NumEdit_BeamSize->setObjectName(QStringLiteral("NumEdit_BeamSize"));
    NumEdit_BeamSize->setGeometry(108, 98, 80, 22);
    // The limits and the range check belong to the field; the record takes a new size only when
    // Enter is pressed.
    NumEdit_BeamSize->setMinValue(1.0);
    NumEdit_BeamSize->setMaxValue(10000.0);
    NumEdit_BeamSize->setNumFormat(QStringLiteral("%6.0f"));
    NumEdit_BeamSize->setRangeCheck(true);
    NumEdit_BeamSize->setDoubleValue(100.0);
    // The handler gets the key by reference, so it can swallow the Enter it has dealt with.
    SetOnKeyPress(NumEdit_BeamSize, [this](char& key) { NumEdit_BeamSizeKeyPress(NumEdit_BeamSize, key); });
    RdGroup_WD = new TRadioGroup(TabSheet_Else);
    RdGroup_WD->setObjectName(QStringLiteral("RdGroup_WD"));
    RdGroup_WD->setCaption(QStringLiteral("WD"));
    // Index 0 is 5 mm and 1 is 10 mm, which are also the codes RdGroup_WDClick passes on. No item
    // is selected here; FormShow does that.
    RdGroup_WD->setItems({ QStringLiteral(" 5mm"), QStringLiteral("10mm") });
    RdGroup_WD->setColumns(2);
    RdGroup_WD->setGeometry(4, 128, 184, 42);
    RdGroup_WD->OnClick = [this](QObject* s) { RdGroup_WDClick(s); };

    // Stigma.
    const QString volts = QStringLiteral("%6.3fV");
    Label(TabSheet_Stigma, nullptr, QStringLiteral("X : "), 8, 8);
    Label_StigmaXValue2 = Label(TabSheet_Stigma, "Label_StigmaXValue2", QString(), 30, 8);
    KyrBtn_StigXDown = KyrButton(TabSheet_Stigma, "KyrBtn_StigXDown", QStringLiteral("<"), QRect(100, 4, 30, 22));
    KyrBtn_StigXUp = KyrButton(TabSheet_Stigma, "KyrBtn_StigXUp", QStringLiteral(">"), QRect(132, 4, 30, 22));
    Label(TabSheet_Stigma, nullptr, QStringLiteral("Y : "), 8, 34);
    Label_StigmaYValue2 = Label(TabSheet_Stigma, "Label_StigmaYValue2", QString(), 30, 34);
    KyrBtn_StigYDown = KyrButton(TabSheet_Stigma, "KyrBtn_StigYDown", QStringLiteral("<"), QRect(100, 30, 30, 22));
    KyrBtn_StigYUp = KyrButton(TabSheet_Stigma, "KyrBtn_StigYUp", QStringLiteral(">"), QRect(132, 30, 30, 22));
    // The press counts, not the click: the first step comes as the button goes down, and
    // Timer_StigJog repeats it while it is held.
    for (TKyrBtn* b : { KyrBtn_StigXDown, KyrBtn_StigXUp, KyrBtn_StigYDown, KyrBtn_StigYUp })
        b->OnMouseDown = [this](QObject* s, TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
            KyrBtn_StigMouseDown(s, button, shift, x, y);
        };
    CbBox_StigXIncValue = new TComboBox(TabSheet_Stigma);
    CbBox_StigXIncValue->setObjectName(QStringLiteral("CbBox_StigXIncValue"));
    CbBox_StigXIncValue->setGeometry(176, 16, 80, 22);
    // These are suggestions; the text is checked in stigmaStep before it is used, so a value
    // between them will do as well.
    CbBox_StigXIncValue->setItems({ QStringLiteral("0.001"), QStringLiteral("0.002"), QStringLiteral("0.005"),
        QStringLiteral("0.01"), QStringLiteral("0.05"), QStringLiteral("0.1"), QStringLiteral("0.2"),
        QStringLiteral("0.5"), QStringLiteral("1") });
    // Also the step that stigmaStep puts back when no other has been accepted yet.
    CbBox_StigXIncValue->setText(QStringLiteral("0.1"));
    TScrollBar** ks[] = { &ScrollBar_K1, &ScrollBar_K2, &ScrollBar_K3, &ScrollBar_K4 };
    using Set = void (TSEMData::*)(double);
    using Get = double (TSEMData::*)();
    const Set kSet[] = { &TSEMData::SetStigmaK1, &TSEMData::SetStigmaK2, &TSEMData::SetStigmaK3,
        &TSEMData::SetStigmaK4 };
    const Get kGet[] = { &TSEMData::GetStigmaK1, &TSEMData::GetStigmaK2, &TSEMData::GetStigmaK3,
        &TSEMData::GetStigmaK4 };
    // Places the four K rows at 60, 82, 104 and 126, above the VBLK row at 150.
    for (int i = 0; i < 4; ++i) {
        const QByteArray bar = "ScrollBar_K" + QByteArray::number(i + 1);
        const QByteArray label = "Label_K" + QByteArray::number(i + 1) + "Value";
        // Copied into locals so that each slider's functions keep their own pointer after the loop
        // has moved on.
        const Set set = kSet[i];
        const Get get = kGet[i];
        *ks[i] = addSlider(TabSheet_Stigma, bar.constData(), label.constData(),
            QStringLiteral("K%1 : ").arg(i + 1), 4, 60 + 22 * i, kStigmaKScale, QStringLiteral("%6.3f"),
            [set](TSEMData& d, double v) { (d.*set)(v); }, [get](TSEMData& d) { return (d.*get)(); });
        (*ks[i])->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_StigmaScroll(s, c, p); };
    }
    ScrollBar_VBLK = addSlider(TabSheet_Stigma, "ScrollBar_VBLK", "Label_VBLK_Value", QStringLiteral("VBLK"), 4, 150,
        kVoltScale, volts, [](TSEMData& d, double v) { d.SetVBLK(v); }, [](TSEMData& d) { return d.GetVBLK(); });
    Label_VBLK_Value = sliders_.back().Label;
    ScrollBar_VBLK->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_VBLKScroll(s, c, p); };
    Label(TabSheet_Stigma, nullptr, QStringLiteral("Scan Rot. Offset"), 8, 180);
    Label_ScanRotOffsetValue = Label(TabSheet_Stigma, "Label_ScanRotOffsetValue", QString(), 110, 180);
    KyrBtn_SRot0Deg = KyrButton(TabSheet_Stigma, "KyrBtn_SRot0Deg", QStringLiteral("Zero Set"), QRect(212, 176, 96, 24));
    KyrBtn_SRot0Deg->OnClick = [this](QObject* s) { KyrBtn_SRot0DegClick(s); };
    // Chosen last, when all four pages exist.
    PageControl_SEMAdjust->setActivePage(TabSheet_Else);
}

// Finds the slider a bar belongs to, or null when the sender is not one of the bars. The result
// points into sliders_ and is meant for use at once.
const TFormSemAdj::Slider* TFormSemAdj::SliderOf(const QObject* bar) const
{
    for (const Slider& s : sliders_)
        if (s.Bar == bar)
            return &s;
    return nullptr;
}

// ---------------------------------------------------------------- life cycle

void TFormSemAdj::FormCreate(QObject*)
{
    QFont f = KyrLabel_FileName->font();
    SetLocaleFont(f);
    KyrLabel_FileName->setFont(f);
    // From here on the handlers can act; before this they return at their test of SEMData.
    SEMData = std::make_unique<TSEMData>();
    // With this option the choice of distance is hidden, and FormShow sets code 2 instead.
    RdGroup_WD->setVisible(!semcolumns::OptionInstalled(QStringLiteral("Monitoring SEM 2")));
    ScanRotOffset = 0.0;
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->ColumnAngle = 55.0;
    // Also writes the rotation label from ScanRotOffset, so the offset has to be zeroed first.
    LoadTiltOffset();
    // The position of an item is the mode number in the switch of WobblerModeAmpClick; a new mode
    // needs its case there.
    RdGroup_WobblerMode->setItems({ QStringLiteral("OFF"), QStringLiteral("C.L."), QStringLiteral("C.L. Align"),
        QStringLiteral("O.L."), QStringLiteral("Def Align"), QStringLiteral("Stg Align") });
    // The handler is called directly afterwards, so that the groups and pages are enabled to match
    // the button.
    KyrBtn_Adjust->setDown(true);
    KyrBtn_AdjustClick(KyrBtn_Adjust);
    // Both scan-mode settings are worked out once; the column is left in the
    // normal mode the window shows.
    if (KyrCom)
        Guarded([] {
            KyrCom->SetMSemScanModeCLAlign();
            KyrCom->SetMSemScanModeNormal();
        });
}

// Reads the column angle from the settings file into BeamCtrl. A missing key is written with the
// default of 55.0, so that the file then has a line to edit.
void TFormSemAdj::LoadTiltOffset()
{
    const QString path = JoinPath(ColumnsHomePath(), QStringLiteral("KyrMSem.ini"));
    const QString section = QStringLiteral("GENERAL");
    const QString key = QStringLiteral("SEM_TILT_OFFSET");
    IniFile ini(path);
    double offset = 55.0;
    // Missing and unreadable are treated apart: a missing key is filled in quietly, while a
    // refused text is reported and left in the file.
    if (!ini.ValueExists(section, key)) {
        // A failure is only logged, since 55.0 is in use either way.
        if (!ini.WriteString(section, key, ColumnNumberText(offset)))
            qCWarning(lcSemAdj) << "the SEM tilt offset could not be written to" << path;
    } else {
        // The creation goes on with the default: one bad setting must not
        // leave the window without its wobbler modes and scan modes.
        const SettingValue v = ReadSetting(ini, section, key);
        offset = v.number;
        if (v.refused)
            MessageDlg(v.refusal, TMsgDlgType::mtError, mbOK);
    }
    // Runs on every path above, so the angle is set whether the value came from the file or is the
    // default.
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->ColumnAngle = offset;
    Label_ScanRotOffsetValue->setCaption(Format(QStringLiteral("%7.3f deg"), { ScanRotOffset }));
}

// Brings the window in line with the record and the column, then starts the timers. The steps run
// in separate Guarded calls, which keeps the working distance, the first reading and the wobbler
// apart.
void TFormSemAdj::FormShow(QObject*)
{
    Guarded([&] {
        if (semcolumns::OptionInstalled(QStringLiteral("Monitoring SEM 2"))) {
            if (SEMData)
                SEMData->SetWD(2);
        } else {
            // Runs its handler (10 mm) only when the selection changes.
            RdGroup_WD->setItemIndex(1);
        }
    });
    // The monitor pass refreshes neither the saved probe current nor the beam size, so they are
    // filled here and after a load.
    if (SEMData) {
        Label_ProbeSavedValue->setCaption(Format(QStringLiteral("%8.2fpA"), { SEMData->Ip }));
        NumEdit_BeamSize->setDoubleValue(SEMData->BeamSize);
    }
    // A pass at once, so the window does not stand with old values until the first tick after 500
    // ms.
    Guarded([&] { UpdateMonitor(); });
    Guarded([&] {
        // The window opens with the wobbler off: the change of selection runs WobblerModeAmpClick,
        // which clears the outputs.
        if (RdGroup_WobblerMode->ItemIndex() != 0)
            RdGroup_WobblerMode->setItemIndex(0);
    });
    Timer_Monitor->setEnabled(true);
    Timer_StigJog->setEnabled(true);
}

// The timers stop first, so no pass reads the column for a closed window. Setting the mode to OFF
// then clears the wobbler, which would otherwise go on with no control in sight.
void TFormSemAdj::FormClose(QObject*, TCloseAction&)
{
    Timer_Monitor->setEnabled(false);
    Timer_StigJog->setEnabled(false);
    Guarded([&] {
        if (RdGroup_WobblerMode->ItemIndex() != 0)
            RdGroup_WobblerMode->setItemIndex(0);
    });
}

void TFormSemAdj::Timer_MonitorTimer(QObject*)
{
    // A failed pass goes to the log and not to a message box, because the next tick comes half a
    // second later and would open another one.
    try {
        UpdateMonitor();
    } catch (const std::exception& e) {
        qCWarning(lcSemAdj) << "monitor pass failed:" << e.what();
    }
}

// One pass of reading: fixed labels first, then all sliders from sliders_, then the values only
// the link can give. It changes labels and bar positions and sends no settings.
void TFormSemAdj::UpdateMonitor()
{
    if (!SEMData)
        return;
    TSEMData& d = *SEMData;
    // Without a link these labels keep their last text, while the readings from SEMData go on.
    if (KyrCom) {
        Label_CLCurrentValue->setCaption(Format(QStringLiteral("%5.2fKV"), { KyrCom->GetMSemMonitor0() }));
        Label_OLCurrentV->setCaption(Format(QStringLiteral("%5.1fKV"), { KyrCom->GetMSemMonitor1() }));
        Label_OLCurrentA->setCaption(Format(QStringLiteral("%5.2fA"), { KyrCom->GetMSemMonitor2() }));
    }
    const QString fiveTwo = QStringLiteral("%5.2fV");
    // The stigmator shows in two labels, from one reading each.
    const double stigmaX = d.GetStigmaX();
    const double stigmaY = d.GetStigmaY();
    Label_StigmaXValue->setCaption(Format(fiveTwo, { stigmaX }));
    Label_StigmaYValue->setCaption(Format(fiveTwo, { stigmaY }));
    Label_BrightValue->setCaption(Format(fiveTwo, { d.GetBrightness() }));
    Label_ContrastValue->setCaption(Format(fiveTwo, { d.GetContrast() }));
    // A scroll handler does not touch its label; the new value appears with the next pass through
    // here.
    for (const Slider& s : sliders_) {
        // Read once for both uses, so label and bar agree and the column is asked only once.
        const double shown = s.Shown(d);
        s.Label->setCaption(Format(s.Format, { shown }));
        // Setting a position runs no scroll handler.
        s.Bar->setPosition(s.Scale.PositionOf(s.Position ? s.Position(d) : shown));
    }
    // The Stigma page shows three decimals, as its smallest listed step of 0.001 would not be seen
    // with two.
    Label_StigmaXValue2->setCaption(Format(QStringLiteral("%6.3fV"), { stigmaX }));
    Label_StigmaYValue2->setCaption(Format(QStringLiteral("%6.3fV"), { stigmaY }));
    if (KyrCom) {
        Label_CoilXVValue->setCaption(Format(QStringLiteral("%6.3fV"), { KyrCom->GetMSemMonitorVoltageA() }));
        Label_CoilYVValue->setCaption(Format(QStringLiteral("%6.3fV"), { KyrCom->GetMSemMonitorVoltageB() }));
        // The probe current is read only while the spot button is down; after that the label keeps
        // the last value.
        if (KyrBtn_Spot->Down())
            Label_ProbeNowValue->setCaption(Format(QStringLiteral("%8.2fpA"), { KyrCom->GetProbeCurrent() }));
    }
}

// Locks or frees the controls that change the beam. The coil page and the lower pages are not in
// the list and stay usable.
void TFormSemAdj::KyrBtn_AdjustClick(QObject*)
{
    const bool on = KyrBtn_Adjust->Down();
    for (QWidget* w : std::initializer_list<QWidget*> { GrBox_Acc, GrBox_CLOLSetting, GrBox_BeamShift, TabSheet_Align1,
             TabSheet_Align2, TabSheet_Def })
        w->setEnabled(on);
}

// ---------------------------------------------------------------- sliders

void TFormSemAdj::sliderScroll(QObject* sender, int position)
{
    // The way from a bar to the setting: the sender gives the slider, its scale turns the position
    // into a value and its setter takes it. Acc position 25 becomes 25 x -1 / 10 = -2.5 and goes
    // to SetAcc.
    const Slider* s = SliderOf(sender);
    if (!s || !SEMData)
        return;
    Guarded([&] { s->Set(*SEMData, s->Scale.ValueOf(position)); });
}

// The scroll code is not used in this and the following handlers, so each position reported during
// a drag is sent on, not just the final one.
void TFormSemAdj::ScrollBar_AccScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormSemAdj::ScrollBar_CLOLScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormSemAdj::ScrollBar_ShiftScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormSemAdj::ScrollBar_AlinerScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormSemAdj::ScrollBar_Aliner_KScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormSemAdj::ScrollBar_DEF_KScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormSemAdj::ScrollBar_StigmaScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormSemAdj::ScrollBar_VBLKScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }

// Differs from the other scroll handlers in that it changes the on/off state of the coil as well.
void TFormSemAdj::ScrollBar_CoilScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    if (!SEMData)
        return;
    // Moving a coil bar switches the coil on; the flag goes first so that
    // this very movement reaches the coil.
    SEMData->MarkCoilOn();
    // The button has to show the new state, or its next click would switch the coil on again
    // instead of off.
    KyrBtn_CoilOnOff->setDown(true);
    sliderScroll(Sender, ScrollPos);
}

// ---------------------------------------------------------------- buttons

void TFormSemAdj::KyrBtn_SpotClick(QObject*)
{
    // The button's state after the click decides: down starts the spot, up ends it.
    Guarded([&] { SwitchSemSpot(KyrBtn_Spot->Down(), KyrBtn_SaveProbe); });
}

// Takes the probe current measured now as the saved one. It goes into the record only and reaches
// a file with the next save.
void TFormSemAdj::KyrBtn_SaveProbeClick(QObject*)
{
    if (!SEMData || !KyrCom)
        return;
    Guarded([&] {
        SEMData->Ip = KyrCom->GetProbeCurrent();
        Label_ProbeSavedValue->setCaption(Format(QStringLiteral("%8.2fpA"), { SEMData->Ip }));
    });
}

void TFormSemAdj::KyrBtn_GoFCupClick(QObject*)
{
    Guarded([&] { maintewindow::SyncStagePosition(); });
}

// Sends the state the button shows. KyrBtn_LoadClick and ChangeCondition set the button down and
// then call this, so that button and supply stay together.
void TFormSemAdj::KyrBtn_PowerCLClick(QObject*)
{
    if (!KyrCom)
        return;
    Guarded([&] {
        if (KyrBtn_PowerCL->Down())
            KyrCom->SetMSemCLPowerOn();
        else
            KyrCom->SetMSemCLPowerOff();
    });
}

void TFormSemAdj::KyrBtn_OLClearClick(QObject*)
{
    // A single pulse with no state to keep, so the button is not a toggle.
    if (KyrCom)
        Guarded([] { KyrCom->PulseMSemOLClear(); });
}

// These two are push buttons: they never report themselves down, so each
// click resets.
void TFormSemAdj::KyrBtn_OverLoadResetClick(QObject*)
{
    if (KyrCom)
        Guarded([] { KyrCom->ResetMSemOverLoad(); });
}

void TFormSemAdj::KyrBtn_StigmaResetClick(QObject*)
{
    if (KyrCom)
        Guarded([] { KyrCom->ResetMSemStigma(); });
}

// The aligner filter is not fitted: its button stays disabled.
void TFormSemAdj::KyrBtn_AlignFilterClick(QObject*) { }

// As with the power button, the state after the click is what is sent.
void TFormSemAdj::KyrBtn_DefFilterClick(QObject*)
{
    if (!KyrCom)
        return;
    Guarded([&] {
        if (KyrBtn_DefFilter->Down())
            KyrCom->SetMSemDefFilterOn();
        else
            KyrCom->SetMSemDefFilterOff();
    });
}

void TFormSemAdj::KyrBtn_BlankingOnClick(QObject*)
{
    if (!KyrCom)
        return;
    Guarded([&] {
        if (KyrBtn_BlankingOn->Down())
            KyrCom->SetMSemBlankingOn();
        else
            KyrCom->SetMSemBlankingOff();
    });
}

// Goes through SEMData and not straight to KyrCom, so that the record knows the coil's state;
// ChangeCondition reads it back from there.
void TFormSemAdj::KyrBtn_CoilOnOffClick(QObject*)
{
    if (SEMData)
        Guarded([&] { SEMData->SetCoilOn(KyrBtn_CoilOnOff->Down()); });
}

// Sends the clear pulse only; the stored currents and the on/off state in the record are not
// touched here.
void TFormSemAdj::KyrBtn_CoilClearClick(QObject*)
{
    if (KyrCom)
        Guarded([] { KyrCom->PulseMSemCoilClear(); });
}

// Everything but index 1 means the normal mode, including no selection at all.
void TFormSemAdj::RdGroup_ScanModeClick(QObject*)
{
    if (!KyrCom)
        return;
    Guarded([&] {
        if (RdGroup_ScanMode->ItemIndex() == 1)
            KyrCom->SetMSemScanModeCLAlign();
        else
            KyrCom->SetMSemScanModeNormal();
    });
}

// Passes 0 for 5 mm and 1 for 10 mm; code 2 is set only by FormShow.
void TFormSemAdj::RdGroup_WDClick(QObject*)
{
    if (SEMData)
        Guarded([&] { SEMData->SetWD(RdGroup_WD->ItemIndex() == 0 ? 0 : 1); });
}

// Makes the present scan rotation of the active image the new zero. The offset is stored first,
// because the beam control and the label take it from ScanRotOffset afterwards.
void TFormSemAdj::KyrBtn_SRot0DegClick(QObject*)
{
    Guarded([&] {
        QWidget* form = ScreenManager ? ScreenManager->GetActiveImageForm() : nullptr;
        // Without a screen manager there is no angle to read and the offset becomes 0.
        SetScanRotOffset(ScreenManager ? ScreenManager->GetScanRotAngleOfForm(form) : 0.0);
        if (ScreenManager && ScreenManager->BeamCtrl)
            ScreenManager->BeamCtrl->RotationOffset = ScanRotOffset;
        // The angle is now part of the offset, so the form's rotation button is released.
        if (ScreenManager)
            ScreenManager->SetScanRotButtonOfForm(form, false);
        Label_ScanRotOffsetValue->setCaption(Format(QStringLiteral("%7.3f deg"), { ScanRotOffset }));
    });
}

void TFormSemAdj::NumEdit_BeamSizeKeyPress(QObject*, char& Key)
{
    // 13 is the Enter key; other keys go on to the field untouched.
    if (Key != 13)
        return;
    // Clearing the key stops the field from handling Enter as well.
    Key = 0;
    const QString text = NumEdit_BeamSize->text().trimmed();
    double v = 0.0;
    // The record changes only when the whole text is a number; otherwise the old size stays and
    // the text is quoted in the message.
    if (SEMData && TryStrToCheckedFloat(text, v))
        SEMData->BeamSize = v;
    else
        MessageDlg(QStringLiteral("\"%1\" is not a beam size.").arg(text), TMsgDlgType::mtError, mbOK);
    // The focus moves on in either case, after a refusal too.
    focusNextChild();
}

// ---------------------------------------------------------------- wobbler

double TFormSemAdj::WobblerAmplitude() const
{
    // Same order as kAmplitudes: the button found down gives the index, so WobAmp2 yields 0.4.
    const TSpeedButton* amps[] = { WobAmp1, WobAmp2, WobAmp3, WobAmp4, WobAmp5 };
    for (int i = 0; i < 5; ++i)
        if (amps[i]->Down())
            return semadjform::kAmplitudes[i];
    // Reached when all five buttons are up, which their group allows.
    return 0.6;
}

// Works out the whole wobbler state again on each call: it clears the eight outputs and then sets
// those of the chosen mode, so an output left from the previous mode cannot go on running.
void TFormSemAdj::WobblerModeAmpClick(QObject*)
{
    const double a = WobblerAmplitude();
    const int mode = RdGroup_WobblerMode->ItemIndex();
    // Hidden first and shown again only by the stigma modes, so leaving such a mode needs no code
    // of its own.
    GrpStigmaSel->setVisible(false);
    if (!KyrCom)
        return;
    Guarded([&] {
        // The clearing has to come before the switch; after it, it would wipe out what the mode
        // has just set.
        KyrCom->ClearMSemWobblerExt();
        KyrCom->ClearMSemWobblerCL();
        KyrCom->ClearMSemWobblerOL();
        KyrCom->ClearMSemWobblerAux();
        KyrCom->ClearMSemWobblerStigX1();
        KyrCom->ClearMSemWobblerStigX2();
        KyrCom->ClearMSemWobblerStigY1();
        KyrCom->ClearMSemWobblerStigY2();
        switch (mode) {
        // Each mode scales the amplitude for its output: with 0.6 selected this one gets 0.3, mode
        // 2 the full 0.6 and mode 3 only 0.03.
        case 1: KyrCom->SetMSemWobblerExt(a * 0.5); break;
        case 2: KyrCom->SetMSemWobblerCL(a); break;
        case 3: KyrCom->SetMSemWobblerOL(a * 0.05); break;
        // Modes 4 and 5 act alike: each checked stigma output gets the full amplitude, and with no
        // box checked nothing wobbles.
        case 4:
        case 5:
            GrpStigmaSel->setVisible(true);
            if (ChkStgX1->Checked())
                KyrCom->SetMSemWobblerStigX1(a);
            if (ChkStgX2->Checked())
                KyrCom->SetMSemWobblerStigX2(a);
            if (ChkStgY1->Checked())
                KyrCom->SetMSemWobblerStigY1(a);
            if (ChkStgY2->Checked())
                KyrCom->SetMSemWobblerStigY2(a);
            break;
        // OFF, or no selection, leaves all outputs cleared.
        default: break;
        }
    });
}

// A changed box takes effect at once by running the whole setting again, with the mode and
// amplitude as they are.
void TFormSemAdj::ChkStgClick(QObject* Sender) { WobblerModeAmpClick(Sender); }

// ---------------------------------------------------------------- stigmator jog

bool TFormSemAdj::stigmaStep(QObject* button)
{
    // Returns true when the step text was accepted, even if the stigmator already stands at its
    // limit; the mouse handler starts repeating on this.
    if (!SEMData)
        return false;
    // A step is at least the finest listed one and at most the stigmator's
    // whole span (-10 to 10); another text is refused, the step last taken
    // comes back and the stigmator does not move.
    double step = 0.0;
    QString refused;
    if (!TryFieldValue(QStringLiteral("Stigma Step"), CbBox_StigXIncValue->Text().trimmed(), 0.001, 20.0, step,
            refused)) {
        // The property holds the text accepted last; it does not exist before the first good step,
        // hence the fixed 0.1.
        const QVariant taken = CbBox_StigXIncValue->property("takenStep");
        CbBox_StigXIncValue->setText(taken.isValid() ? taken.toString() : QStringLiteral("0.1"));
        MessageDlg(refused, TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Stored as text, so that it comes back later exactly as it was typed.
    CbBox_StigXIncValue->setProperty("takenStep", CbBox_StigXIncValue->Text());
    // The size of the step comes from the box and its direction from the button.
    if (button == KyrBtn_StigXDown || button == KyrBtn_StigYDown)
        step = -step;
    // A button that is not one of the X pair is taken for Y.
    const bool x = button == KyrBtn_StigXDown || button == KyrBtn_StigXUp;
    Guarded([&] {
        // The step is added to the present reading and the sum is held within -10 to 10: 9.95 with
        // a step of 0.1 would be 10.05 and is set to 10.
        double n = (x ? SEMData->GetStigmaX() : SEMData->GetStigmaY()) + step;
        if (n <= -10.0)
            n = -10.0;
        if (n >= 10.0)
            n = 10.0;
        if (x)
            SEMData->SetStigmaX(n);
        else
            SEMData->SetStigmaY(n);
    });
    return true;
}

void TFormSemAdj::KyrBtn_StigMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button != TMouseButton::mbLeft)
        return;
    // Stopping and starting again makes the first repeat wait a full 300 ms after the press; a
    // timer already running could tick right after it.
    Timer_StigJog->setEnabled(false);
    // A refused step does not repeat while the button is held.
    if (stigmaStep(Sender))
        Timer_StigJog->setEnabled(true);
}

// The timer may run with no button pressed, as FormShow starts it; a tick then finds no button
// down and does nothing.
void TFormSemAdj::Timer_StigJogTimer(QObject*)
{
    for (TKyrBtn* b : { KyrBtn_StigXDown, KyrBtn_StigXUp, KyrBtn_StigYDown, KyrBtn_StigYUp })
        if (b->State() == TButtonState::bsDown) {
            // Only the first button found down is served in a tick. The step is read anew each
            // time, so a changed text counts for the next repeat.
            stigmaStep(b);
            return;
        }
}

// ---------------------------------------------------------------- files

QString TFormSemAdj::SemFolder()
{
    // The one place that names the folder; the load and save dialogs, the parked condition and the
    // check for "Last.sem" all ask here.
    return ColumnFolder(QStringLiteral("SEM"));
}

// Shows the path in the window and passes it on to the maintenance window. The tooltip has it as
// well, because the label has a fixed width that a long path may exceed.
void TFormSemAdj::ShowFileName(const QString& path)
{
    KyrLabel_FileName->setCaption(path);
    Shape_FileName->setToolTip(path);
    maintewindow::ShowOpticsFileName(path);
}

// Loads a condition the user picks. Power comes on first, then ChangeCondition applies the file,
// and the fields the monitor pass does not refresh are filled last.
void TFormSemAdj::KyrBtn_LoadClick(QObject*)
{
    if (!SEMData)
        return;
    adjustcontrols::PrepareOpticsDialog(OpenDialog_SEMLoad, QStringLiteral("SEM"), SemFolder());
    // Cleared so that the dialog does not offer the file of the previous load.
    OpenDialog_SEMLoad.FileName.clear();
    if (!OpenDialog_SEMLoad.Execute(this))
        return;
    // Done only after a file was chosen, so cancelling the dialog switches nothing.
    KyrBtn_PowerCL->setDown(true);
    KyrBtn_PowerCLClick(KyrBtn_PowerCL);
    if (StartupScreenWindow() && !StartupPowerOn())
        SwitchStartupPower(true);
    // ChangeCondition reports its own errors, so a failure just ends here with the old file name
    // still showing.
    if (!ChangeCondition(OpenDialog_SEMLoad.FileName, false))
        return;
    ShowFileName(SEMData->FileName);
    Label_ProbeSavedValue->setCaption(Format(QStringLiteral("%8.2fpA"), { SEMData->Ip }));
    NumEdit_BeamSize->setDoubleValue(SEMData->BeamSize);
}

// Saves under a name the user picks; KyrBtn_SaveClick also comes here when it has no name it may
// write to.
void TFormSemAdj::KyrBtn_SaveAsClick(QObject*)
{
    if (!SEMData)
        return;
    adjustcontrols::PrepareOpticsDialog(SaveDialog_SEMSave, QStringLiteral("SEM"), SemFolder());
    // Proposes "SEM" followed by two digits each for year, month and day; the quotes keep the
    // letters of SEM from being read as format codes.
    SaveDialog_SEMSave.FileName = FormatDateTime(QStringLiteral("\"SEM\"yymmdd"), Now());
    if (!SaveDialog_SEMSave.Execute(this))
        return;
    const QString path = SaveDialog_SEMSave.FileName;
    try {
        SEMData->SaveToFile(path);
    } catch (const std::exception& e) {
        HandleException(e);
        return;
    }
    // Reached only after a good save, so the window never names a file that was not written.
    ShowFileName(path);
}

// Writes back to the file the record came from. The name on show stays right, so it is not set
// again.
void TFormSemAdj::KyrBtn_SaveClick(QObject* Sender)
{
    if (!SEMData)
        return;
    const QString name = SEMData->FileName;
    // The other SEM kinds keep "Last.sem" in the same folder: never written
    // from here, however its path is spelled.
    const QString last = JoinPath(SemFolder(), QStringLiteral("Last.sem"));
    // An empty name means there is no file yet to write back to; both cases turn into a Save As.
    if (name.isEmpty() || adjustcontrols::IsLastFile(name, last)) {
        KyrBtn_SaveAsClick(Sender);
        return;
    }
    try {
        SEMData->SaveToFile(name);
    } catch (const std::exception& e) {
        HandleException(e);
    }
}
