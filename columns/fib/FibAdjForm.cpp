/*
 * Builds the adjustment window for the FIB column and ties its controls to FIBData, which holds
 * the optics values, and to KyrCom, the instrument link. The sliders share one mechanism:
 * addSlider stores a bar with its scale, setter and getter in sliders_, and scrolling, bar
 * positioning and label text all work from that record. A scroll writes through the setter, while
 * a timer that FormShow starts and FormClose stops reads the values back into the labels.
 * FormCreate must create FIBData first, because the handlers that need it return early without it.
 * KyrCom may be null and is tested before use.
 */
#include "columns/fib/FibAdjForm.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

// Receives failed monitor passes and refused optics files, the two cases this form writes to the
// log.
Q_LOGGING_CATEGORY(lcFibAdj, "kyr.columns.fibadj")

TFormFibAdj* FormFibAdj = nullptr;

namespace fibadjform
{

// Interval of Timer_Monitor in milliseconds, so the readings refresh about twice a second.
constexpr int kMonitorMs = 500;
// Each scale is used in both directions: ValueOf turns a bar position into the value to store,
// PositionOf turns a stored value into a bar position. Changing a figure therefore changes what a
// scroll writes as well as where the bar stands after a refresh.
const TFibSliderScale kLensScale { 10, 4096, 0 };
const TFibSliderScale kAlignScale { 20, 4096, -10 };
const TFibSliderScale kAlignKScale { 4, 4096, -2 };
const TFibSliderScale kAlign2ShiftKScale { 6, 4096, -3 };
const TFibSliderScale kGainScale { 2, 4096, 0 };
const TFibSliderScale kRatioScale { 1, 4096, 0.5 };
const TFibSliderScale kAxisScale { 4096, 4096, 0 };
const TFibSliderScale kFieldSizeScale { 1, 4096, 0.3 };
// The 4000 here goes with the maximum of 4000 that buildControls gives the two beam shift bars.
// The other scales carry 4096 and go with the default maximum of 4095, so scale and maximum have
// to be changed together.
const TFibSliderScale kShiftScale { 20, 4000, -10 };

} // namespace fibadjform

using adjustcontrols::Guarded;

// Only builds the window. FIBData is created later, in FormCreate, so nothing called from here may
// read or write optics values.
TFormFibAdj::TFormFibAdj(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("FormFibAdj"));
    setWindowTitle(QStringLiteral("FIB Adjust"));
    setStayOnTop(true);
    setNoBorderIcons();
    setFixedSize(700, 480);
    buildControls();
}

TFormFibAdj::~TFormFibAdj() = default;

// Creates a caption, a value label and a bar in one row, then files them in sliders_ with the
// conversion and the data access they need. The parent decides where the widgets sit, while page
// names the alignment tab used for refreshing; the two differ when a bar sits in a group box on a
// tab. A null page marks a bar that is refreshed whichever tab is open. The caller still has to
// assign OnScroll, otherwise moving the bar writes nothing.
TScrollBar* TFormFibAdj::addSlider(QWidget* parent, TTabSheet* page, const char* name, const char* labelName,
    const QString& text, QPoint at, TFibSliderScale scale, const QString& format,
    std::function<void(TFIBData&, double)> set, std::function<double(TFIBData&)> get, bool integer)
{
    adjustcontrols::Label(parent, nullptr, text, at.x(), at.y() + 2);
    Slider s;
    // Created without text; UpdateMonitor fills it from the getter on the first timer pass.
    s.Label = adjustcontrols::Label(parent, labelName, QString(), at.x() + 48, at.y() + 2);
    s.Bar = new TScrollBar(parent);
    s.Bar->setObjectName(QLatin1String(name));
    s.Bar->setGeometry(at.x() + 112, at.y(), 170, 17);
    s.Bar->setMin(0);
    // Positions 0 to 4095 make 4096 steps, matching the scales that carry 4096. A bar with another
    // step count must have its maximum replaced after this call.
    s.Bar->setMax(4095);
    s.Bar->setLargeChange(100);
    s.Page = page;
    s.Scale = scale;
    s.Format = format;
    // Must agree with the format: true for a %d format, false for a %f format, because
    // UpdateMonitor picks the argument type from this flag.
    s.Integer = integer;
    s.Set = std::move(set);
    s.Get = std::move(get);
    // The record is moved into the list, so s must not be used afterwards; the bar is returned
    // from the stored copy instead.
    sliders_.push_back(std::move(s));
    return sliders_.back().Bar;
}

// Creates every control and connects its handler. Values are not loaded here: bars keep their
// initial positions until SetScrollPositions runs, and labels stay empty until the monitor timer
// does.
void TFormFibAdj::buildControls()
{
    using namespace fibadjform;
    using namespace adjustcontrols;
    // File panel.
    KyrBtn_Load = KyrButton(this, "KyrBtn_Load", QStringLiteral("Load"), QRect(8, 8, 60, 24));
    KyrBtn_Adjust = KyrButton(this, "KyrBtn_Adjust", QStringLiteral("Adjust"), QRect(72, 8, 60, 24));
    // A group of its own with all-up allowed lets this single button latch down and be released
    // again. KyrBtn_AdjustClick reads that state through Down().
    KyrBtn_Adjust->setGroupIndex(1);
    KyrBtn_Adjust->setAllowAllUp(true);
    KyrBtn_Save = KyrButton(this, "KyrBtn_Save", QStringLiteral("Save"), QRect(136, 8, 60, 24));
    KyrBtn_SaveAs = KyrButton(this, "KyrBtn_SaveAs", QStringLiteral("Save As"), QRect(200, 8, 60, 24));
    Shape_FileName = new TShape(this);
    Shape_FileName->setObjectName(QStringLiteral("Shape_FileName"));
    Shape_FileName->setGeometry(8, 36, 252, 20);
    Shape_FileName->setBrushColor(clYellow);
    KyrLabel_FileName = new TKyrLabel(this);
    KyrLabel_FileName->setObjectName(QStringLiteral("KyrLabel_FileName"));
    KyrLabel_FileName->setCaption(QStringLiteral("No File"));
    KyrLabel_FileName->move(12, 38);
    KyrBtn_Load->OnClick = [this](QObject* s) { KyrBtn_LoadClick(s); };
    KyrBtn_Adjust->OnClick = [this](QObject* s) { KyrBtn_AdjustClick(s); };
    KyrBtn_Save->OnClick = [this](QObject* s) { KyrBtn_SaveClick(s); };
    KyrBtn_SaveAs->OnClick = [this](QObject* s) { KyrBtn_SaveAsClick(s); };

    // Readings.
    Label(this, nullptr, QStringLiteral("CL : "), 8, 64);
    Label_CLCurrentValue = Label(this, "Label_CLCurrentValue", QString(), 40, 64);
    Label(this, nullptr, QStringLiteral("OL : "), 130, 64);
    Label_OLCurrentV = Label(this, "Label_OLCurrentV", QString(), 162, 64);
    Label(this, nullptr, QStringLiteral("Stigma "), 8, 82);
    Label_StigmaXValue = Label(this, "Label_StigmaXValue", QString(), 60, 82);
    Label_StigmaYValue = Label(this, "Label_StigmaYValue", QString(), 130, 82);
    Label(this, nullptr, QStringLiteral("Brightness  "), 8, 100);
    Label_BrightValue = Label(this, "Label_BrightValue", QString(), 80, 100);
    Label(this, nullptr, QStringLiteral("Contrast    "), 130, 100);
    Label_ContrastValue = Label(this, "Label_ContrastValue", QString(), 200, 100);

    GrBox_Acc = new TGroupBox(QStringLiteral("Acc"), this);
    GrBox_Acc->setObjectName(QStringLiteral("GrBox_Acc"));
    GrBox_Acc->setGeometry(8, 120, 252, 40);
    Label(GrBox_Acc, nullptr, QStringLiteral("Acc : "), 8, 18);
    Label_AccValue = Label(GrBox_Acc, "Label_AccValue", QString(), 48, 18);

    GrBox_CLOLSetting = new TGroupBox(QStringLiteral("CL / OL"), this);
    GrBox_CLOLSetting->setObjectName(QStringLiteral("GrBox_CLOLSetting"));
    GrBox_CLOLSetting->setGeometry(8, 164, 300, 70);
    // The null page is deliberate: CL and OL lie outside the alignment tabs and stay visible, so
    // each call of SetScrollPositions has to move them.
    ScrollBar_CL = addSlider(GrBox_CLOLSetting, nullptr, "ScrollBar_CL", "Label_CLValue", QStringLiteral("CL: "),
        QPoint(8, 20), kLensScale, QStringLiteral("%6.3fV"), [](TFIBData& d, double v) { d.SetCL(v); },
        [](TFIBData& d) { return d.GetCL(); });
    // back() is the record just added by addSlider, so this line must stay ahead of the next
    // addSlider call or it would pick up another bar's label.
    Label_CLValue = sliders_.back().Label;
    // Replaces the page step of 100 that addSlider sets, giving finer jumps for CL. The OL bar
    // keeps 100.
    ScrollBar_CL->setLargeChange(50);
    ScrollBar_OLC = addSlider(GrBox_CLOLSetting, nullptr, "ScrollBar_OLC", "Label_OLValue", QStringLiteral("OL: "),
        QPoint(8, 44), kLensScale, QStringLiteral("%6.3fV"), [](TFIBData& d, double v) { d.SetOLCoarse(v); },
        [](TFIBData& d) { return d.GetOLCoarse(); });
    Label_OLValue = sliders_.back().Label;
    for (TScrollBar* b : { ScrollBar_CL, ScrollBar_OLC })
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_CLOLScroll(s, c, p); };

    // Wobbler, probe and else.
    PageControl_FIBAdjust = new TPageControl(this);
    PageControl_FIBAdjust->setObjectName(QStringLiteral("PageControl_FIBAdjust"));
    PageControl_FIBAdjust->setGeometry(316, 8, 376, 226);
    TabSheet_Wobbler = new TTabSheet(PageControl_FIBAdjust, QStringLiteral("Wobbler"));
    TabSheet_Probe = new TTabSheet(PageControl_FIBAdjust, QStringLiteral("Probe"));
    TabSheet_Else = new TTabSheet(PageControl_FIBAdjust, QStringLiteral("Else"));
    RdGroup_ScanMode = new TRadioGroup(TabSheet_Wobbler);
    RdGroup_ScanMode->setObjectName(QStringLiteral("RdGroup_ScanMode"));
    RdGroup_ScanMode->setCaption(QStringLiteral("Scan Mode"));
    // The item order is a contract with kModes in RdGroup_ScanModeClick and with the switch in
    // FormShow; both translate between the item index and the mode number of the link.
    RdGroup_ScanMode->setItems({ QStringLiteral("Normal"), QStringLiteral("C.L. Align"), QStringLiteral("DEFUpper"),
        QStringLiteral("DEFLower") });
    RdGroup_ScanMode->setColumns(4);
    RdGroup_ScanMode->setGeometry(4, 4, 364, 48);
    RdGroup_ScanMode->OnClick = [this](QObject* s) { RdGroup_ScanModeClick(s); };
    auto* wobbler = new TGroupBox(QStringLiteral("Wobbler"), TabSheet_Wobbler);
    wobbler->setGeometry(4, 56, 364, 136);
    RdGroup_WobblerMode = new TRadioGroup(wobbler);
    RdGroup_WobblerMode->setObjectName(QStringLiteral("RdGroup_WobblerMode"));
    RdGroup_WobblerMode->setCaption(QStringLiteral("Mode"));
    RdGroup_WobblerMode->setItems({ QStringLiteral("OFF"), QStringLiteral("CL"), QStringLiteral("OL") });
    RdGroup_WobblerMode->setGeometry(8, 18, 80, 108);
    // The mode group and the amplitude and speed buttons share one handler, which resends the
    // whole wobbler setting whichever of them was clicked.
    RdGroup_WobblerMode->OnClick = [this](QObject* s) { WobblerModeAmpClick(s); };
    wobbler_ = MakeWobblerButtons(wobbler, 100, 22, 11, 12, [this](QObject* s) { WobblerModeAmpClick(s); });
    // Copies the buttons into the named members as well; wobbler_ remains the object that is asked
    // for amplitude and speed.
    wobbler_.Export({ &WobAmp1, &WobAmp2, &WobAmp3, &WobAmp4, &WobAmp5 }, WobSpdL, WobSpdM, WobSpdH);

    KyrBtn_Spot = KyrButton(TabSheet_Probe, "KyrBtn_Spot", QStringLiteral("Spot Beam"), QRect(8, 8, 90, 26));
    // Latches like the Adjust button but in a separate group, so neither releases the other.
    // UpdateMonitor checks the down state before it reads the probe current.
    KyrBtn_Spot->setGroupIndex(2);
    KyrBtn_Spot->setAllowAllUp(true);
    KyrBtn_Spot->OnClick = [this](QObject* s) { KyrBtn_SpotClick(s); };
    KyrBtn_GoFCup = KyrButton(TabSheet_Probe, "KyrBtn_GoFCup", QStringLiteral("Go To F.Cup"), QRect(104, 8, 90, 26));
    KyrBtn_GoFCup->OnClick = [this](QObject* s) { KyrBtn_GoFCupClick(s); };
    auto* probe = new TGroupBox(QStringLiteral("Probe Current"), TabSheet_Probe);
    probe->setGeometry(8, 44, 200, 44);
    Label(probe, nullptr, QStringLiteral("Now Data "), 8, 20);
    Label_ProbeNowValue = Label(probe, "Label_ProbeNowValue", QString(), 80, 20);
    // Shown until the monitor first reads a probe current, which takes both a pressed Spot Beam
    // button and an instrument link.
    Label_ProbeNowValue->setCaption(QStringLiteral("*****"));

    KyrBtn_DBSet = KyrButton(TabSheet_Else, "KyrBtn_DBSet", QStringLiteral("DB Set"), QRect(8, 8, 90, 26));
    KyrBtn_DBSet->OnClick = [this](QObject* s) { KyrBtn_DBSetClick(s); };
    KyrBtn_WideDBSet = KyrButton(TabSheet_Else, "KyrBtn_WideDBSet", QStringLiteral("WIDE DB Set"), QRect(104, 8, 90, 26));
    KyrBtn_WideDBSet->OnClick = [this](QObject* s) { KyrBtn_WideDBSetClick(s); };
    auto* detector = new TGroupBox(QStringLiteral("Detector Select"), TabSheet_Else);
    detector->setGeometry(8, 44, 220, 52);
    KyrBtn_DetecImage1 = KyrButton(detector, "KyrBtn_DetecImage1", QStringLiteral("SED-W"), QRect(8, 18, 64, 26));
    KyrBtn_DetecImage2 = KyrButton(detector, "KyrBtn_DetecImage2", QStringLiteral("SED-R"), QRect(76, 18, 64, 26));
    KyrBtn_DetecImageAdd = KyrButton(detector, "KyrBtn_DetecImageAdd", QStringLiteral("Add"), QRect(144, 18, 64, 26));
    // The three buttons share group 3 and, unlike Adjust and Spot Beam, do not allow all to be up,
    // so one detector stays selected.
    for (TKyrBtn* b : { KyrBtn_DetecImage1, KyrBtn_DetecImage2, KyrBtn_DetecImageAdd }) {
        b->setGroupIndex(3);
        b->OnClick = [this](QObject* s) { KyrBtn_DetecModeClick(s); };
    }
    // Starting state only. PageControl_FIBAdjustChange replaces it with the selection reported by
    // the link when the Else tab is opened.
    KyrBtn_DetecImage1->setDown(true);
    PageControl_FIBAdjust->OnChange = [this](QObject* s) { PageControl_FIBAdjustChange(s); };

    // Alignment pages: value sliders on the left, factors on the right.
    PageControl_Alignment = new TPageControl(this);
    PageControl_Alignment->setObjectName(QStringLiteral("PageControl_Alignment"));
    PageControl_Alignment->setGeometry(8, 240, 684, 232);
    TabSheet_Align1 = new TTabSheet(PageControl_Alignment, QStringLiteral("Align 1"));
    TabSheet_Align2 = new TTabSheet(PageControl_Alignment, QStringLiteral("Align 2"));
    TabSheet_Scan = new TTabSheet(PageControl_Alignment, QStringLiteral("Scan"));
    TabSheet_BeamShift = new TTabSheet(PageControl_Alignment, QStringLiteral("Beam Shift"));
    const QString volts = QStringLiteral("%6.3fV");
    const QString plain = QStringLiteral("%6.3f");
    const QString rowCaptions[] = { QStringLiteral("SX : "), QStringLiteral("SY : "), QStringLiteral("TX : "),
        QStringLiteral("TY : ") };
    const QString kCaptions[] = { QStringLiteral("SX-K : "), QStringLiteral("SY-K : "), QStringLiteral("TX-K : "),
        QStringLiteral("TY-K : ") };
    // One table row per alignment slider: widget names plus the TFIBData members to call. Member
    // pointers let a single helper serve all sixteen sliders instead of sixteen pairs of lambdas.
    struct AlignRow {
        const char* bar;
        const char* label;
        void (TFIBData::*set)(double);
        double (TFIBData::*get)();
    };
    // The rows of this table and the three after it run SX, SY, TX, TY, the same order as the
    // captions and the bar pointer arrays. The loop below joins them by index alone, so reordering
    // one of them would connect a caption or member variable to the wrong value.
    const AlignRow align1[] = {
        { "ScrollBar_Aliner1ShiftX", "Label_Aligner1ShiftXValue", &TFIBData::SetAlign1ShiftX, &TFIBData::GetAlign1ShiftX },
        { "ScrollBar_Aliner1ShiftY", "Label_Aligner1ShiftYValue", &TFIBData::SetAlign1ShiftY, &TFIBData::GetAlign1ShiftY },
        { "ScrollBar_Aliner1TiltX", "Label_Aligner1TiltXValue", &TFIBData::SetAlign1TiltX, &TFIBData::GetAlign1TiltX },
        { "ScrollBar_Aliner1TiltY", "Label_Aligner1TiltYValue", &TFIBData::SetAlign1TiltY, &TFIBData::GetAlign1TiltY },
    };
    const AlignRow align1K[] = {
        { "ScrollBar_Aliner1ShiftXK", "Label_Aligner1ShiftXValueK", &TFIBData::SetAlign1ShiftXK, &TFIBData::GetAlign1ShiftXK },
        { "ScrollBar_Aliner1ShiftYK", "Label_Aligner1ShiftYValueK", &TFIBData::SetAlign1ShiftYK, &TFIBData::GetAlign1ShiftYK },
        { "ScrollBar_Aliner1TiltXK", "Label_Aligner1TiltXValueK", &TFIBData::SetAlign1TiltXK, &TFIBData::GetAlign1TiltXK },
        { "ScrollBar_Aliner1TiltYK", "Label_Aligner1TiltYValueK", &TFIBData::SetAlign1TiltYK, &TFIBData::GetAlign1TiltYK },
    };
    const AlignRow align2[] = {
        { "ScrollBar_Aliner2ShiftX", "Label_Aligner2ShiftXValue", &TFIBData::SetAlign2ShiftX, &TFIBData::GetAlign2ShiftX },
        { "ScrollBar_Aliner2ShiftY", "Label_Aligner2ShiftYValue", &TFIBData::SetAlign2ShiftY, &TFIBData::GetAlign2ShiftY },
        { "ScrollBar_Aliner2TiltX", "Label_Aligner2TiltXValue", &TFIBData::SetAlign2TiltX, &TFIBData::GetAlign2TiltX },
        { "ScrollBar_Aliner2TiltY", "Label_Aligner2TiltYValue", &TFIBData::SetAlign2TiltY, &TFIBData::GetAlign2TiltY },
    };
    const AlignRow align2K[] = {
        { "ScrollBar_Aliner2ShiftXK", "Label_Aligner2ShiftXValueK", &TFIBData::SetAlign2ShiftXK, &TFIBData::GetAlign2ShiftXK },
        { "ScrollBar_Aliner2ShiftYK", "Label_Aligner2ShiftYValueK", &TFIBData::SetAlign2ShiftYK, &TFIBData::GetAlign2ShiftYK },
        { "ScrollBar_Aliner2TiltXK", "Label_Aligner2TiltXValueK", &TFIBData::SetAlign2TiltXK, &TFIBData::GetAlign2TiltXK },
        { "ScrollBar_Aliner2TiltYK", "Label_Aligner2TiltYValueK", &TFIBData::SetAlign2TiltYK, &TFIBData::GetAlign2TiltYK },
    };
    // The parent and the refresh page are the same here because these bars sit directly on their
    // tab.
    auto alignSlider = [&](TTabSheet* page, const AlignRow& r, const QString& text, QPoint at, TFibSliderScale scale,
                           const QString& format) {
        // The member pointers are captured by value since the tables are locals of buildControls,
        // while the callbacks live on in sliders_. Capturing r by reference would leave them
        // pointing at a destroyed row.
        return addSlider(page, page, r.bar, r.label, text, at, scale, format,
            [set = r.set](TFIBData& d, double v) { (d.*set)(v); }, [get = r.get](TFIBData& d) { return (d.*get)(); });
    };
    // Addresses of the named members, so that the loop can store each new bar in its own member
    // variable.
    TScrollBar** align1Bars[] = { &ScrollBar_Aliner1ShiftX, &ScrollBar_Aliner1ShiftY, &ScrollBar_Aliner1TiltX,
        &ScrollBar_Aliner1TiltY };
    TScrollBar** align1KBars[] = { &ScrollBar_Aliner1ShiftXK, &ScrollBar_Aliner1ShiftYK, &ScrollBar_Aliner1TiltXK,
        &ScrollBar_Aliner1TiltYK };
    TScrollBar** align2Bars[] = { &ScrollBar_Aliner2ShiftX, &ScrollBar_Aliner2ShiftY, &ScrollBar_Aliner2TiltX,
        &ScrollBar_Aliner2TiltY };
    TScrollBar** align2KBars[] = { &ScrollBar_Aliner2ShiftXK, &ScrollBar_Aliner2ShiftYK, &ScrollBar_Aliner2TiltXK,
        &ScrollBar_Aliner2TiltYK };
    // Each pass adds one row to both alignment tabs, with the value on the left and its factor on
    // the right. The Align 2 factors use two scales: rows 0 and 1 (SX-K, SY-K) take
    // kAlign2ShiftKScale, rows 2 and 3 (TX-K, TY-K) take kAlignKScale, as all four Align 1 factors
    // do.
    for (int i = 0; i < 4; ++i) {
        // Rows are 26 pixels apart: i = 0 gives y = 12 and i = 3 gives y = 12 + 78 = 90.
        const QPoint left(8, 12 + 26 * i);
        const QPoint right(300, 12 + 26 * i);
        *align1Bars[i] = alignSlider(TabSheet_Align1, align1[i], rowCaptions[i], left, kAlignScale, volts);
        *align1KBars[i] = alignSlider(TabSheet_Align1, align1K[i], kCaptions[i], right, kAlignKScale, plain);
        *align2Bars[i] = alignSlider(TabSheet_Align2, align2[i], rowCaptions[i], left, kAlignScale, volts);
        *align2KBars[i] = alignSlider(TabSheet_Align2, align2K[i], kCaptions[i], right,
            i < 2 ? kAlign2ShiftKScale : kAlignKScale, plain);
    }
    // Value bars and factor bars get differently named handlers, but both end in sliderScroll,
    // which finds the right setter from the sender.
    for (int i = 0; i < 4; ++i) {
        (*align1Bars[i])->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_AlinerScroll(s, c, p); };
        (*align2Bars[i])->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_AlinerScroll(s, c, p); };
        (*align1KBars[i])->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_Aliner_KScroll(s, c, p); };
        (*align2KBars[i])->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_Aliner_KScroll(s, c, p); };
    }

    ScrollBar_MAGGainXK = addSlider(TabSheet_Scan, TabSheet_Scan, "ScrollBar_MAGGainXK", "Label_MAGGainXKValue",
        QStringLiteral("GainXK:"), QPoint(8, 12), kGainScale, plain, [](TFIBData& d, double v) { d.SetMagGainXK(v); },
        [](TFIBData& d) { return d.GetMagGainXK(); });
    ScrollBar_MAGGainYK = addSlider(TabSheet_Scan, TabSheet_Scan, "ScrollBar_MAGGainYK", "Label_MAGGainYKValue",
        QStringLiteral("GainYK:"), QPoint(8, 38), kGainScale, plain, [](TFIBData& d, double v) { d.SetMagGainYK(v); },
        [](TFIBData& d) { return d.GetMagGainYK(); });
    ScrollBar_MAGRatioXK = addSlider(TabSheet_Scan, TabSheet_Scan, "ScrollBar_MAGRatioXK", "Label_MAGRatioXKValue",
        QStringLiteral("RatioXK:"), QPoint(8, 64), kRatioScale, plain,
        [](TFIBData& d, double v) { d.SetMagRatioXK(v); }, [](TFIBData& d) { return d.GetMagRatioXK(); });
    ScrollBar_MAGRatioYK = addSlider(TabSheet_Scan, TabSheet_Scan, "ScrollBar_MAGRatioYK", "Label_MAGRatioYKValue",
        QStringLiteral("RatioYK:"), QPoint(8, 90), kRatioScale, plain,
        [](TFIBData& d, double v) { d.SetMagRatioYK(v); }, [](TFIBData& d) { return d.GetMagRatioYK(); });
    // A %d format needs an int argument, so the four axis sliders that use it also pass true for
    // the integer flag.
    const QString integer = QStringLiteral("%4d");
    // The axis factors are stored as 32-bit integers. The setter's cast drops any fraction towards
    // zero, so 12.9 would be stored as 12.
    ScrollBar_AxisUpX = addSlider(TabSheet_Scan, TabSheet_Scan, "ScrollBar_AxisUpX", "Label_AxisUpXValue",
        QStringLiteral("UpXK : "), QPoint(300, 12), kAxisScale, integer,
        [](TFIBData& d, double v) { d.SetAxisUpXK(static_cast<int32_t>(v)); },
        [](TFIBData& d) { return double(d.GetAxisUpXK()); }, true);
    ScrollBar_AxisUpY = addSlider(TabSheet_Scan, TabSheet_Scan, "ScrollBar_AxisUpY", "Label_AxisUpYValue",
        QStringLiteral("UpYK : "), QPoint(300, 38), kAxisScale, integer,
        [](TFIBData& d, double v) { d.SetAxisUpYK(static_cast<int32_t>(v)); },
        [](TFIBData& d) { return double(d.GetAxisUpYK()); }, true);
    ScrollBar_AxisLoX = addSlider(TabSheet_Scan, TabSheet_Scan, "ScrollBar_AxisLoX", "Label_AxisLoXValue",
        QStringLiteral("LoXK : "), QPoint(300, 64), kAxisScale, integer,
        [](TFIBData& d, double v) { d.SetAxisLoXK(static_cast<int32_t>(v)); },
        [](TFIBData& d) { return double(d.GetAxisLoXK()); }, true);
    ScrollBar_AxisLoY = addSlider(TabSheet_Scan, TabSheet_Scan, "ScrollBar_AxisLoY", "Label_AxisLoYValue",
        QStringLiteral("LoYK : "), QPoint(300, 90), kAxisScale, integer,
        [](TFIBData& d, double v) { d.SetAxisLoYK(static_cast<int32_t>(v)); },
        [](TFIBData& d) { return double(d.GetAxisLoYK()); }, true);
    ScrollBar_FSXK = addSlider(TabSheet_BeamShift, TabSheet_BeamShift, "ScrollBar_FSXK", "Label_FSXKValue",
        QStringLiteral("FSXK : "), QPoint(8, 12), kFieldSizeScale, plain,
        [](TFIBData& d, double v) { d.SetFieldSizeXK(v); }, [](TFIBData& d) { return d.GetFieldSizeXK(); });
    ScrollBar_FSYK = addSlider(TabSheet_BeamShift, TabSheet_BeamShift, "ScrollBar_FSYK", "Label_FSYKValue",
        QStringLiteral("FSYK : "), QPoint(8, 38), kFieldSizeScale, plain,
        [](TFIBData& d, double v) { d.SetFieldSizeYK(v); }, [](TFIBData& d) { return d.GetFieldSizeYK(); });
    // These bars would move without effect if left out of this list, because addSlider does not
    // connect OnScroll.
    for (TScrollBar* b : { ScrollBar_MAGGainXK, ScrollBar_MAGGainYK, ScrollBar_MAGRatioXK, ScrollBar_MAGRatioYK,
             ScrollBar_AxisUpX, ScrollBar_AxisUpY, ScrollBar_AxisLoX, ScrollBar_AxisLoY, ScrollBar_FSXK, ScrollBar_FSYK })
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_DEF_KScroll(s, c, p); };
    KyrBtn_BeamShiftZero = KyrButton(TabSheet_BeamShift, "KyrBtn_BeamShiftZero", QStringLiteral("Reset"),
        QRect(300, 10, 70, 24));
    KyrBtn_BeamShiftZero->OnClick = [this](QObject* s) { KyrBtn_BeamShiftZeroClick(s); };
    GrBox_BeamShift = new TGroupBox(QStringLiteral("Beam Shift"), TabSheet_BeamShift);
    GrBox_BeamShift->setObjectName(QStringLiteral("GrBox_BeamShift"));
    GrBox_BeamShift->setGeometry(4, 70, 300, 74);
    const QString micron = QStringLiteral("%6.3fum");
    // The parent is the group box but the page is the tab around it: SetScrollPositions compares
    // against the active tab, and a group box would never match.
    ScrollBar_ShiftX = addSlider(GrBox_BeamShift, TabSheet_BeamShift, "ScrollBar_ShiftX", "Label_ShiftXValue",
        QStringLiteral("X : "), QPoint(8, 20), kShiftScale, micron, [](TFIBData& d, double v) { d.SetBeamShiftX(v); },
        [](TFIBData& d) { return d.GetBeamShiftX(); });
    ScrollBar_ShiftY = addSlider(GrBox_BeamShift, TabSheet_BeamShift, "ScrollBar_ShiftY", "Label_ShiftYValue",
        QStringLiteral("Y : "), QPoint(8, 46), kShiftScale, micron, [](TFIBData& d, double v) { d.SetBeamShiftY(v); },
        [](TFIBData& d) { return d.GetBeamShiftY(); });
    for (TScrollBar* b : { ScrollBar_ShiftX, ScrollBar_ShiftY }) {
        // Overrides the 4095 from addSlider so the bar ends where the 4000 steps of kShiftScale
        // end.
        b->setMax(4000);
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollBar_ShiftScroll(s, c, p); };
    }
    PageControl_Alignment->OnChange = [this](QObject* s) { PageControl_AlignmentChange(s); };

    Timer_Monitor = new TTimer(this);
    Timer_Monitor->setInterval(kMonitorMs);
    // Stays off until FormShow, so no pass runs while the window has yet to be shown.
    Timer_Monitor->setEnabled(false);
    Timer_Monitor->OnTimer = [this] { Timer_MonitorTimer(Timer_Monitor); };

    OpenDialog_FIBLoad.Name = QStringLiteral("OpenDialog_FIBLoad");
    SaveDialog_FIBSave.Name = QStringLiteral("SaveDialog_FIBSave");
}

// Finds the record by comparing bar pointers, and returns null for a sender that is not one of the
// sliders. The result points into sliders_, so it must not be kept across a later addSlider call.
const TFormFibAdj::Slider* TFormFibAdj::SliderOf(const QObject* bar) const
{
    for (const Slider& s : sliders_)
        if (s.Bar == bar)
            return &s;
    return nullptr;
}

// ---------------------------------------------------------------- life cycle

void TFormFibAdj::FormCreate(QObject*)
{
    // The locale font is applied to a copy, which is why the font has to be handed back to the
    // label afterwards.
    QFont f = KyrLabel_FileName->font();
    SetLocaleFont(f);
    KyrLabel_FileName->setFont(f);
    // From here on the handlers that test FIBData do real work.
    FIBData = std::make_unique<TFIBData>();
    // Replaces the captions set in buildControls. Number and order of the items must stay the
    // same, since the item index is sent to the link as the wobbler mode.
    RdGroup_WobblerMode->setItems({ QStringLiteral("OFF"), QStringLiteral("C.L."), QStringLiteral("O.L.") });
    // The window starts with adjustment enabled. The handler is called directly so that the panels
    // take on the button's new state.
    KyrBtn_Adjust->setDown(true);
    KyrBtn_AdjustClick(KyrBtn_Adjust);
}

// Brings the controls in line with the current data and instrument state each time the window is
// shown: all bars are placed, the wobbler selection returns to OFF and the scan mode is read from
// the link.
void TFormFibAdj::FormShow(QObject*)
{
    Timer_Monitor->setEnabled(true);
    Guarded([&] {
        // All tabs are refreshed, not just the open one, because values may have changed while the
        // window was closed.
        SetScrollPositions(true);
        if (RdGroup_WobblerMode->ItemIndex() != 0)
            RdGroup_WobblerMode->setItemIndex(0);
        int item = 0;
        // Reverse of the table in RdGroup_ScanModeClick: mode 2 selects item 1, mode 5 item 2 and
        // mode 6 item 3. Without a link the mode counts as 1, and that or any unlisted mode
        // selects item 0, Normal.
        switch (KyrCom ? KyrCom->GetScanMode() : 1) {
        case 2: item = 1; break;
        case 5: item = 2; break;
        case 6: item = 3; break;
        default: item = 0; break;
        }
        RdGroup_ScanMode->setItemIndex(item);
    });
    repaint();
}

// Stops the monitor first, then puts the wobbler selection back to OFF so that it is not left on
// CL or OL after the window closes.
void TFormFibAdj::FormClose(QObject*, TCloseAction&)
{
    Timer_Monitor->setEnabled(false);
    Guarded([&] {
        if (RdGroup_WobblerMode->ItemIndex() != 0)
            RdGroup_WobblerMode->setItemIndex(0);
    });
}

void TFormFibAdj::Timer_MonitorTimer(QObject*)
{
    // A standard exception ends only this pass: it is logged instead of shown, and the next tick
    // tries again. A message box here could come back twice a second.
    try {
        UpdateMonitor();
    } catch (const std::exception& e) {
        qCWarning(lcFibAdj) << "monitor pass failed:" << e.what();
    }
}

// Refreshes the text readings but leaves the bars alone. CL, OL and probe current come from the
// link; the other readings and the slider labels come from FIBData.
void TFormFibAdj::UpdateMonitor()
{
    if (!FIBData)
        return;
    TFIBData& d = *FIBData;
    // Without a link the two captions keep their last text, while the values held in FIBData are
    // still updated below.
    if (KyrCom) {
        Label_CLCurrentValue->setCaption(Format(QStringLiteral("%5.2fKV"), { KyrCom->GetCLValue() }));
        Label_OLCurrentV->setCaption(Format(QStringLiteral("%5.1fKV"), { KyrCom->GetOLValue() }));
    }
    const QString fiveTwo = QStringLiteral("%5.2fV");
    Label_StigmaXValue->setCaption(Format(fiveTwo, { d.GetStigmaX() }));
    Label_StigmaYValue->setCaption(Format(fiveTwo, { d.GetStigmaY() }));
    Label_BrightValue->setCaption(Format(fiveTwo, { d.GetBrightness() }));
    Label_ContrastValue->setCaption(Format(fiveTwo, { d.GetContrast() }));
    Label_AccValue->setCaption(Format(QStringLiteral("%3.1fV"), { d.GetAcc() }));
    // Covers the sliders of all tabs, hidden ones included, so a tab already has current numbers
    // when it is opened.
    for (const Slider& s : sliders_) {
        const double v = s.Get(d);
        // The argument type has to match the conversion in the format, hence the cast to int for
        // the %4d sliders.
        s.Label->setCaption(s.Integer ? Format(s.Format, { static_cast<int>(v) }) : Format(s.Format, { v }));
    }
    // Once Spot Beam is released, the last probe current stays on display because nothing
    // overwrites it.
    if (KyrBtn_Spot->Down() && KyrCom)
        Label_ProbeNowValue->setCaption(Format(QStringLiteral("%8.2fpA"), { KyrCom->GetProbeCurrent() }));
}

// Moves bars to match the stored values. With All true every bar is set; otherwise only those on
// the open alignment tab and those without a tab. With Scan open, a false call sets its 8 bars
// plus CL and OL, 10 of 30.
void TFormFibAdj::SetScrollPositions(bool All)
{
    if (!FIBData)
        return;
    TTabSheet* shown = PageControl_Alignment->ActivePage();
    for (const Slider& s : sliders_) {
        if (s.Page && !All && s.Page != shown)
            continue;
        s.Bar->setPosition(s.Scale.PositionOf(s.Get(*FIBData)));
    }
}

void TFormFibAdj::PageControl_AlignmentChange(QObject*)
{
    // The partial refresh is enough here: the tab just opened is now the active one, so bars
    // skipped while it was hidden are placed at this point.
    Guarded([&] { SetScrollPositions(false); });
}

void TFormFibAdj::KyrBtn_AdjustClick(QObject*)
{
    // Enables or disables the adjustment panels from the button's latched state. Disabling a
    // parent widget in Qt disables its children too, so whole tabs can be listed. Of the Beam
    // Shift tab only the group box is listed, so FSXK, FSYK and Reset do not follow this button.
    const bool on = KyrBtn_Adjust->Down();
    // The list type is spelled out because the entries are pointers to different classes, from
    // which the compiler could not deduce a common element type.
    for (QWidget* w : std::initializer_list<QWidget*> { GrBox_Acc, GrBox_CLOLSetting, GrBox_BeamShift, TabSheet_Align1,
             TabSheet_Align2, TabSheet_Scan })
        w->setEnabled(on);
}

// ---------------------------------------------------------------- sliders

void TFormFibAdj::sliderScroll(QObject* sender, int position)
{
    // Common end point of all slider handlers. The sender identifies the record, the scale turns
    // the position into a value and the stored setter writes it. The label is not touched here; it
    // follows on the next monitor pass.
    const Slider* s = SliderOf(sender);
    if (!s || !FIBData)
        return;
    Guarded([&] { s->Set(*FIBData, s->Scale.ValueOf(position)); });
}

// The five scroll handlers differ only in name. None of them alters ScrollPos, so the bar keeps
// the position the user chose.
void TFormFibAdj::ScrollBar_CLOLScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormFibAdj::ScrollBar_AlinerScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormFibAdj::ScrollBar_Aliner_KScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormFibAdj::ScrollBar_DEF_KScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }
void TFormFibAdj::ScrollBar_ShiftScroll(QObject* Sender, TScrollCode, int& ScrollPos) { sliderScroll(Sender, ScrollPos); }

void TFormFibAdj::KyrBtn_BeamShiftZeroClick(QObject*)
{
    if (!FIBData)
        return;
    // Both axes are zeroed in one guarded block, so an exception while setting X skips Y.
    Guarded([&] {
        FIBData->SetBeamShiftX(0);
        FIBData->SetBeamShiftY(0);
    });
}

// ---------------------------------------------------------------- wobbler, scan mode, spot, detector

void TFormFibAdj::WobblerModeAmpClick(QObject*)
{
    if (!KyrCom)
        return;
    // An index of -1, meaning nothing selected, is treated as OFF.
    const int mode = std::max(0, RdGroup_WobblerMode->ItemIndex());
    Guarded([&] {
        if (mode == 0) {
            // OFF sends fixed amplitude and speed arguments and ignores the buttons, so clicking
            // an amplitude while the mode is OFF does not start the wobbler.
            KyrCom->SetWobbler(0, 2, 1);
            return;
        }
        KyrCom->SetWobbler(mode, wobbler_.Amplitude(), wobbler_.Speed());
    });
}

void TFormFibAdj::RdGroup_ScanModeClick(QObject*)
{
    if (!KyrCom)
        return;
    // Mode numbers for the link, indexed by radio item. FormShow holds the reverse mapping and
    // must be changed along with this table.
    static constexpr uint8_t kModes[] = { 1, 2, 5, 6 };
    const int item = RdGroup_ScanMode->ItemIndex();
    // Rejects an empty selection (-1) and keeps the index inside the four entries of kModes.
    if (item < 0 || item > 3)
        return;
    Guarded([&] {
        if (item != 0) {
            // The column passes through the normal mode before another one.
            KyrCom->SetScanMode(1);
            // Leaves half a second between the two mode commands. Choosing DEFUpper (item 2) thus
            // sends mode 1, waits 500 ms and then sends mode 5; choosing Normal sends mode 1 once,
            // without the wait.
            Sleep(500);
        }
        KyrCom->SetScanMode(kModes[item]);
        if (item == 0)
            KyrCom->SetSignalSelect(KyrCom->GetMagIndex1());
    });
}

// Carries the state of this form's Spot Beam button over to the active image form, whose own spot
// button does the switching.
void TFormFibAdj::KyrBtn_SpotClick(QObject*)
{
    if (!ScreenManager)
        return;
    Guarded([&] {
        QWidget* form = ScreenManager->GetActiveImageForm();
        // When switching on, spot mode is first cleared on the link, then the image form's button
        // is set and the beam is placed at the DAC centre. When switching off, only the button is
        // reset.
        if (KyrBtn_Spot->Down()) {
            if (KyrCom)
                KyrCom->SetSpotMode(kWordFalse);
            ScreenManager->SetSpotButtonOfForm(form, true);
            ScreenManager->SpotBeamOfForm(form, ScreenManager->DacCentreX, ScreenManager->DacCentreY, 0);
        } else {
            ScreenManager->SetSpotButtonOfForm(form, false);
        }
        // Runs in both cases and has to come last, after the form's button has been given its new
        // state.
        ScreenManager->ClickSpotButtonOfForm(form);
    });
}

void TFormFibAdj::KyrBtn_GoFCupClick(QObject*)
{
    Guarded([&] { maintewindow::SyncStagePosition(); });
}

void TFormFibAdj::PageControl_FIBAdjustChange(QObject*)
{
    // The detector is queried only when the Else tab is opened, since its buttons are on that tab.
    if (PageControl_FIBAdjust->ActivePage() != TabSheet_Else || !KyrCom)
        return;
    Guarded([&] {
        // Reverse of the mapping in KyrBtn_DetecModeClick: 1 is SED-R, 2 is Add, and 0 or any
        // other answer shows SED-W.
        switch (KyrCom->GetDetectorSelect()) {
        case 1: KyrBtn_DetecImage2->setDown(true); break;
        case 2: KyrBtn_DetecImageAdd->setDown(true); break;
        default: KyrBtn_DetecImage1->setDown(true); break;
        }
    });
}

void TFormFibAdj::KyrBtn_DetecModeClick(QObject* Sender)
{
    if (!KyrCom)
        return;
    // The sender decides the code: SED-R gives 1, Add gives 2, and SED-W, like any other sender,
    // gives 0.
    const uint8_t mode = Sender == KyrBtn_DetecImage2 ? 1 : Sender == KyrBtn_DetecImageAdd ? 2 : 0;
    Guarded([&] { KyrCom->SetDetectorSelect(mode); });
}

// ---------------------------------------------------------------- aperture tables and wide view

void TFormFibAdj::KyrBtn_DBSetClick(QObject*)
{
    Guarded([&] { aptables::StoreApOpticsFull(); });
}

// Captures the current view into FIBData's own wide view record before asking for the wide view
// file to be saved, so the record is up to date by then.
void TFormFibAdj::SaveWideView()
{
    if (!FIBData)
        return;
    FIBData->CaptureView(FIBData->WideView);
    FIBData->SaveWideViewFile();
}

void TFormFibAdj::KyrBtn_WideDBSetClick(QObject*)
{
    // The three steps share one guarded block: an exception in one of them skips those after it,
    // so the optics table is not stored if saving the wide view throws.
    Guarded([&] {
        if (ScreenManager && ScreenManager->BeamCtrl)
            (void)ScreenManager->BeamCtrl->SaveScanData();
        SaveWideView();
        aptables::StoreWideViewOptics(this);
    });
}

// ---------------------------------------------------------------- files

QString TFormFibAdj::FibFolder()
{
    return ColumnFolder(QStringLiteral("FIB"));
}

QString TFormFibAdj::LastFibFileName()
{
    // Path of the reserved file that KyrBtn_SaveClick compares against before writing.
    return JoinPath(FibFolder(), QStringLiteral("Last.fib"));
}

// Keeps the three places that show the current file in step: the label, the tooltip of the shape
// behind it and the maintenance window. Call it only after a load or save has succeeded.
void TFormFibAdj::showFileName(const QString& path)
{
    KyrLabel_FileName->setCaption(path);
    Shape_FileName->setToolTip(path);
    maintewindow::ShowOpticsFileName(path);
}

// Asks for a file, loads it into FIBData and then updates the display. Cancelling the dialog
// leaves both data and display as they were.
void TFormFibAdj::KyrBtn_LoadClick(QObject*)
{
    if (!FIBData)
        return;
    adjustcontrols::PrepareOpticsDialog(OpenDialog_FIBLoad, QStringLiteral("FIB"), FibFolder());
    // Clears the name left from the previous use, so the dialog does not offer the last chosen
    // file again.
    OpenDialog_FIBLoad.FileName.clear();
    if (!OpenDialog_FIBLoad.Execute(this))
        return;
    const QString path = OpenDialog_FIBLoad.FileName;
    // Both handlers return before showFileName, so after a failed load the display still names the
    // earlier file. A refused file is logged and reported with its own message; other standard
    // exceptions go to the general handler.
    try {
        FIBData->LoadFromFile(path);
    } catch (const EColumnFileError& e) {
        qCWarning(lcFibAdj) << "optics file refused:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return;
    } catch (const std::exception& e) {
        HandleException(e);
        return;
    }
    showFileName(path);
    // Lets pending events, such as repainting the new file name, run before the bars are moved.
    ProcessMessages();
    // Only the open tab and the CL and OL bars are placed now; the others follow when their tab is
    // opened.
    Guarded([&] { SetScrollPositions(false); });
}

void TFormFibAdj::KyrBtn_SaveAsClick(QObject*)
{
    if (!FIBData)
        return;
    adjustcontrols::PrepareOpticsDialog(SaveDialog_FIBSave, QStringLiteral("FIB"), FibFolder());
    // The quoted part of the format is literal text, so the suggested name is FIB followed by two
    // digits each for year, month and day.
    SaveDialog_FIBSave.FileName = FormatDateTime(QStringLiteral("\"FIB\"yymmdd"), Now());
    if (!SaveDialog_FIBSave.Execute(this))
        return;
    const QString path = SaveDialog_FIBSave.FileName;
    FIBData->FileName = path;
    // A failed save returns before showFileName, so the path is not announced as the current file
    // unless writing it succeeded.
    try {
        FIBData->SaveToFile(path);
    } catch (const std::exception& e) {
        HandleException(e);
        return;
    }
    showFileName(path);
}

// Writes back to the current file without a dialog, and hands over to Save As when there is no
// name that may be overwritten.
void TFormFibAdj::KyrBtn_SaveClick(QObject* Sender)
{
    if (!FIBData)
        return;
    const QString name = FIBData->FileName;
    // "Last.fib" is reserved: however its path is spelled, Save asks instead.
    const QString last = LastFibFileName();
    // An empty name means no file has been chosen yet. It is tested first, so IsLastFile is only
    // asked about a real name.
    if (name.isEmpty() || adjustcontrols::IsLastFile(name, last)) {
        KyrBtn_SaveAsClick(Sender);
        return;
    }
    // No showFileName call is needed after this, since the file name does not change.
    try {
        FIBData->SaveToFile(name);
    } catch (const std::exception& e) {
        HandleException(e);
    }
}
