/*
 * Builds the bitmap generator's window and turns its controls into the state and requests that the
 * processing view reads. A generation is asked for by setting GenerateRequest, from the button or
 * from the interval timer, which goes through the same click handler. The view then writes
 * BeamOnPixelRatio and calls PatternGenerated, which clears the request and decides whether the
 * interval goes on. Number edits keep their last accepted text in a property, so a bad entry falls
 * back to it. The chart's mouse events arrive through an event filter, and a transparent overlay
 * draws the two lines from positions held in the form.
 */
#include "processing/SkeletonProcManagerForm.h"

#include <algorithm>
#include <cmath>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QValueAxis>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/StdCtrls.h"

// The constructor does not assign this pointer, so it stays null until it is set from outside the
// class.
TFormSkeletonProcManager* FormSkeletonProcManager = nullptr;

namespace skeletonprocform
{
// Draws the chart's cursor line (lime) and threshold line (aqua) over the
// chart without taking its mouse.
class ChartLines : public QWidget
{
public:
    ChartLines(QWidget* parent, const TFormSkeletonProcManager& owner)
        : QWidget(parent)
        , owner_(owner)
    {
        // Mouse events have to pass through to the chart's viewport, where the form's event filter
        // waits for them; otherwise neither the cursor line nor the threshold click would work.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Plot area and line positions are read afresh at each paint, so the form only changes its
        // numbers and calls update().
        const QChartView* view = owner_.ChartBrightness;
        const QRectF plot = view->chart()->plotArea();
        QPainter p(this);
        const auto line = [&](int x, const QColor& colour) {
            // A negative position stands for no line.
            if (x < 0)
                return;
            p.setPen(QPen(colour, 3));
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        };
        // The threshold is drawn first, so the cursor line stays visible on top when both fall on
        // the same pixel.
        line(owner_.ThresholdLineX(), QColor(0, 255, 255));
        line(owner_.CursorLineX(), QColor(0, 255, 0));
    }

private:
    // The overlay is a child of the form's chart view and is deleted with it, so a plain reference
    // without ownership is enough.
    const TFormSkeletonProcManager& owner_;
};

TComboBox* Combo(QWidget* parent, const char* name, const QStringList& items, int index, int left, int top)
{
    auto* c = new TComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // Only the listed values are chosen; nothing is typed.
    c->setStyle(TComboBoxStyle::csDropDownList);
    c->setItems(items);
    c->setItemIndex(index);
    c->setBounds(left, top, 60, 21);
    return c;
}

TCheckBox* Check(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* c = new TCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setBounds(left, top, 180, 17);
    return c;
}

// Makes a push button, or with toggle a button that stays down until it is clicked again.
TKyrBtn* Button(QWidget* parent, const char* name, const char* caption, QRect at, bool toggle)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setGeometry(at);
    if (toggle) {
        // Each toggle button gets a group of its own (101, 102 and so on), so pressing one does
        // not release another. A lone button in a group could not be released by a click without
        // AllowAllUp.
        static int group = 100;
        b->setGroupIndex(++group);
        b->setAllowAllUp(true);
    }
    return b;
}

TEdit* Edit(QWidget* parent, const char* name, const char* text, int left, int top)
{
    auto* e = new TEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setText(QString::fromLatin1(text));
    e->setBounds(left, top, 60, 21);
    return e;
}

// What the number edits take: a grey level of the histogram; whole seconds
// that shown "%6d" still fit the timer's milliseconds; a share in percent.
struct NumberField {
    const char* name;
    double lo, hi;
    bool whole;
};
constexpr NumberField kThresholdField { "Threshold", 0, 255, true };
constexpr NumberField kIntervalField { "Interval Exec. (sec)", 1, 999999, true };
constexpr NumberField kSelfEndField { "Beam Proc. Area / Frame (%)", 0, 100, false };
// Name of the dynamic property in which each number edit carries its last accepted text. Take and
// Current fall back to it, so code that rewrites an edit's text must update the property as well.
const char* const kTakenText = "takenText";

// The edit's text checked against its field: value := the number, the text
// is kept as the one last taken; otherwise the refusal is shown once and the
// text last taken comes back.
bool Take(TEdit* e, const NumberField& f, double& value)
{
    QString refused;
    if (TryFieldValue(QLatin1String(f.name), e->Text().trimmed(), f.lo, f.hi, value, refused, f.whole)) {
        e->setProperty(kTakenText, e->Text());
        return true;
    }
    // The old text is put back before the message opens, so the refused text is already gone while
    // the dialog is up.
    e->setText(e->property(kTakenText).toString());
    MessageDlg(refused, TMsgDlgType::mtError, mbOK);
    return false;
}

// The edit's number when its field takes it, else that of the text last
// taken: a text half typed or refused is never used.
double Current(const TEdit* e, const NumberField& f)
{
    // Tries the present text, then the last accepted one, then the field's lower limit, and shows
    // no message. With 128 accepted and "12x" now in the threshold edit, the result is 128.
    double v = 0;
    QString refused;
    if (TryFieldValue(QLatin1String(f.name), e->Text().trimmed(), f.lo, f.hi, v, refused, f.whole))
        return v;
    if (TryFieldValue(QLatin1String(f.name), e->property(kTakenText).toString().trimmed(), f.lo, f.hi, v, refused,
            f.whole))
        return v;
    return f.lo;
}

// The list entry's text is the value, not its index: the seventh accumulation entry gives 15, not
// 6. Text that is no number gives 0.
int IntOfItem(const TComboBox* box)
{
    return StrToIntDef(box->Text().trimmed(), 0);
}

bool IsEnter(char key)
{
    return key == '\r' || key == '\n';
}
} // namespace skeletonprocform

TFormSkeletonProcManager::TFormSkeletonProcManager(QWidget* parent)
    : TForm(parent)
{
    using namespace skeletonprocform;
    setObjectName(QStringLiteral("FormSkeletonProcManager"));
    setWindowTitle(QStringLiteral("Auto Bitmap Generator"));
    resize(520, 470);

    KyrBtnMakeSkeletonProcPattern = Button(
        this, "KyrBtnMakeSkeletonProcPattern", "Generate Bitmap Pattern", QRect(8, 8, 200, 30), true);
    KyrBtnIntervalExecSwitch = Button(this, "KyrBtnIntervalExecSwitch", "On", QRect(220, 8, 50, 30), true);
    auto* intervalLabel = new TLabel(QStringLiteral("Interval Exec."), this);
    intervalLabel->move(280, 4);
    EditIntervalTime = Edit(this, "EditIntervalTime", "60", 280, 20);
    TimerMakeSkeletonProcPattern = new TTimer(this);
    TimerMakeSkeletonProcPattern->setObjectName(QStringLiteral("TimerMakeSkeletonProcPattern"));
    // The timer stays off until the interval switch is pressed or a finished pattern finds that
    // switch down.
    TimerMakeSkeletonProcPattern->setEnabled(false);
    TimerMakeSkeletonProcPattern->OnTimer = [this] { TimerMakeSkeletonProcPatternTimer(); };

    // Beside its list, clear of the buttons above.
    (new TLabel(QStringLiteral("Accumulation Frame Count:"), this))->move(8, 52);
    ComboBoxAccumFrameCount = Combo(this, "ComboBoxAccumFrameCount",
        { "1", "2", "3", "4", "5", "10", "15", "20", "30", "40", "50", "60", "80", "100" }, 0, 180, 48);
    // The index counts list positions. This list starts at "0", so index 3 selects "3"; inserting
    // an entry ahead of it would change the default.
    ComboBoxPreScanCount = Combo(this, "ComboBoxPreScanCount",
        { "0", "1", "2", "3", "4", "5", "10", "15", "20", "30", "40", "50" }, 3, 180, 74);
    const QStringList oneToFive { "1", "2", "3", "4", "5" };
    QStringList oneToTen = oneToFive;
    oneToTen << "6" << "7" << "8" << "9" << "10";
    CheckBoxGasGunControl = Check(this, "CheckBoxGasGunControl", "Gas Injector Control Enabled", 8, 104);
    CheckBoxNoiseReduction = Check(this, "CheckBoxNoiseReduction", "Noise Reduction", 8, 128);
    ComboBoxNoiseReductionLevel = Combo(this, "ComboBoxNoiseReductionLevel", oneToFive, 0, 240, 126);
    CheckBoxFringeClipping = Check(this, "CheckBoxFringeClipping", "Fringe Clipping", 8, 152);
    ComboBoxFringeClippingSize = Combo(this, "ComboBoxFringeClippingSize", oneToTen, 0, 240, 150);
    CheckBoxExpandOutLine = Check(this, "CheckBoxExpandOutLine", "Expand Out Line", 8, 176);
    ComboBoxExpandOutLineSize = Combo(this, "ComboBoxExpandOutLineSize", oneToTen, 0, 240, 174);
    CheckBoxReversePattern = Check(this, "CheckBoxReversePattern", "Reverse Bitmap Pattern", 8, 200);
    CheckBoxMaskSpecifiedArea = Check(this, "CheckBoxMaskSpecifiedArea", "Mask Specified Area", 8, 224);
    KyrBtnEditMaskArea = Button(this, "KyrBtnEditMaskArea", "Edit", QRect(240, 220, 60, 24), false);
    KyrBtnReadProcImageInfo = Button(this, "KyrBtnReadProcImageInfo", "Read", QRect(310, 220, 60, 24), false);

    EditThresholdVal = Edit(this, "EditThresholdVal", " 128", 380, 48);
    KyrBtnAutoThresholdVal = Button(this, "KyrBtnAutoThresholdVal", "Auto", QRect(446, 46, 60, 24), true);
    CheckBoxSelfEndEnable = Check(this, "CheckBoxSelfEndEnable", "Enabled", 380, 104);
    // The right column ends inside the window: the box as wide as its
    // caption needs, the caption above it started a little to the left.
    CheckBoxSelfEndEnable->resize(130, 17);
    auto* selfEndLabel = new TLabel(QStringLiteral("Beam Proc. Area / Frame (%)"), this);
    selfEndLabel->move(372, 80);
    EditSelfProcEndTarget = Edit(this, "EditSelfProcEndTarget", "  10.0", 380, 128);
    KyrLabeBeamOnPixelRatio = new TKyrLabel(this);
    KyrLabeBeamOnPixelRatio->setObjectName(QStringLiteral("KyrLabeBeamOnPixelRatio"));
    KyrLabeBeamOnPixelRatio->move(380, 160);

    // The histogram: 256 bars of grey levels.
    auto* series = new QBarSeries();
    bars_ = new QBarSet(QStringLiteral("Brightness"));
    for (int i = 0; i < 256; ++i)
        *bars_ << 0.0;
    // The processed side of the threshold is drawn as the selected bars.
    bars_->setColor(KeptBarColor());
    // Bars about a pixel wide: an outline would hide the fill's colour.
    bars_->setPen(QPen(Qt::NoPen));
    bars_->setSelectedColor(ProcessedBarColor());
    series->append(bars_);
    series->setBarWidth(1.0);
    auto* chartObject = new QChart();
    chartObject->addSeries(series);
    auto* axisX = new QValueAxis();
    // Bars are one unit wide and centred on whole levels, so the range reaches half a unit beyond
    // 0 and 255 to show the first and last bars in full.
    axisX->setRange(-0.5, 255.5);
    axisX->setLabelFormat(QStringLiteral("%d"));
    chartObject->addAxis(axisX, Qt::AlignBottom);
    auto* axisY = new QValueAxis();
    chartObject->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    chartObject->legend()->hide();
    ChartBrightness = new QChartView(chartObject, this);
    ChartBrightness->setObjectName(QStringLiteral("ChartBrightness"));
    ChartBrightness->setGeometry(8, 252, 504, 210);
    ChartBrightness->setMouseTracking(true);
    // A chart view receives its mouse events on its viewport, so the filter has to sit there and
    // not on the view itself.
    ChartBrightness->viewport()->installEventFilter(this);
    overlay_ = new ChartLines(ChartBrightness, *this);
    overlay_->setGeometry(ChartBrightness->rect());
    // A resize or a change of axis labels moves the plot area, which makes the stored pixel
    // positions stale; they are worked out again here.
    connect(chartObject, &QChart::plotAreaChanged, this, [this] { ChartBrightnessAfterDraw(); });

    KyrBtnMakeSkeletonProcPattern->OnClick = [this](QObject* s) { KyrBtnMakeSkeletonProcPatternClick(s); };
    KyrBtnIntervalExecSwitch->OnClick = [this](QObject* s) { KyrBtnIntervalExecSwitchClick(s); };
    KyrBtnAutoThresholdVal->OnClick = [this](QObject* s) { KyrBtnAutoThresholdValClick(s); };
    KyrBtnEditMaskArea->OnClick = [this](QObject* s) { KyrBtnEditMaskAreaClick(s); };
    KyrBtnReadProcImageInfo->OnClick = [this](QObject* s) { KyrBtnReadProcImageInfoClick(s); };
    EditThresholdVal->OnChange = [this](QObject* s) { EditThresholdValChange(s); };
    SetOnKeyPress(EditThresholdVal, [this](char& k) { EditThresholdValKeyPress(k); });
    SetOnKeyPress(EditIntervalTime, [this](char& k) { EditIntervalTimeKeyPress(k); });
    SetOnKeyPress(EditSelfProcEndTarget, [this](char& k) { EditSelfProcEndTargetKeyPress(k); });
    for (TEdit* e : { EditIntervalTime, EditThresholdVal, EditSelfProcEndTarget }) {
        // The starting texts are the first fallback, so this property has to be set before any
        // check can refuse an entry.
        e->setProperty(kTakenText, e->Text());
        // Leaving an edit checks it as Enter does; its value is taken at Enter.
        e->OnExit = [this, e](QObject*) {
            if (!e->Modified())
                return;
            // Cleared before the check, so leaving the edit again without new typing does not
            // check it a second time.
            e->setModified(false);
            double v = 0;
            Take(e, e == EditThresholdVal ? kThresholdField
                    : e == EditIntervalTime ? kIntervalField
                                            : kSelfEndField,
                v);
            // Only the threshold has a stored number to bring up to date. The interval is read
            // when the switch handler runs, and the end target whenever it is asked for. After a
            // refusal, Current finds the restored text.
            if (e == EditThresholdVal)
                ThresholdValue = static_cast<int>(Current(EditThresholdVal, kThresholdField));
        };
    }
    // The self-end box is left out because it has no mirrored flag; PatternGenerated reads it
    // directly.
    for (TCheckBox* c : { CheckBoxGasGunControl, CheckBoxNoiseReduction, CheckBoxFringeClipping, CheckBoxExpandOutLine,
             CheckBoxReversePattern, CheckBoxMaskSpecifiedArea })
        c->OnClick = [this](QObject* s) { CheckBoxClick(s); };
}

TFormSkeletonProcManager::~TFormSkeletonProcManager() = default;

QChart* TFormSkeletonProcManager::chart() const
{
    return ChartBrightness->chart();
}

int TFormSkeletonProcManager::GetAccumFrameCount() const
{
    return skeletonprocform::IntOfItem(ComboBoxAccumFrameCount);
}

int TFormSkeletonProcManager::GetPreScanCount() const
{
    return skeletonprocform::IntOfItem(ComboBoxPreScanCount);
}

int TFormSkeletonProcManager::GetNoiseReductionLevel() const
{
    return skeletonprocform::IntOfItem(ComboBoxNoiseReductionLevel);
}

int TFormSkeletonProcManager::GetExpandOutLineSize() const
{
    return skeletonprocform::IntOfItem(ComboBoxExpandOutLineSize);
}

int TFormSkeletonProcManager::GetFringeClippingSize() const
{
    return skeletonprocform::IntOfItem(ComboBoxFringeClippingSize);
}

double TFormSkeletonProcManager::GetSelfProcEndTarget() const
{
    return skeletonprocform::Current(EditSelfProcEndTarget, skeletonprocform::kSelfEndField);
}

// Reached at the target or below it: with a target of 10, shares of 8 and 10 count and 12 does
// not. The ratio starts at 0, so the answer means something only once a pattern has been measured.
bool TFormSkeletonProcManager::IsSelfProcEndReached() const
{
    return GetSelfProcEndTarget() >= BeamOnPixelRatio;
}

// Closes one generation. BeamOnPixelRatio must already hold the new pattern's share, because both
// the caption and the end test use it.
void TFormSkeletonProcManager::PatternGenerated()
{
    GenerateRequest = false;
    KyrBtnMakeSkeletonProcPattern->setDown(false);
    KyrLabeBeamOnPixelRatio->setCaption(Format(QStringLiteral("%8.3f"), { BeamOnPixelRatio }));
    if (CheckBoxSelfEndEnable->Checked() && IsSelfProcEndReached())
        KyrBtnIntervalExecSwitch->setDown(false);
    if (KyrBtnIntervalExecSwitch->Down()) {
        // The first pattern of an interval run fixes the area index, and later patterns leave it
        // alone. The timer compares against it to notice that processing has moved to another
        // area.
        if (IntervalProcIndex < 0)
            IntervalProcIndex = ProcessViewCurrentProcIndex();
        TimerMakeSkeletonProcPattern->setEnabled(true);
    }
}

// Clamps, stores and shows the level, so 300 becomes 255. The padded text also becomes the
// accepted one, so a later refusal returns to this value and not to an older entry.
void TFormSkeletonProcManager::SetThresholdValue(int value)
{
    ThresholdValue = std::clamp(value, 0, 255);
    EditThresholdVal->setText(Format(QStringLiteral("%4d"), { ThresholdValue }));
    EditThresholdVal->setProperty(skeletonprocform::kTakenText, EditThresholdVal->Text());
}

void TFormSkeletonProcManager::SetAutoThreshold(bool value)
{
    // Flag and button are set together, so a change made from code shows in the same way as a
    // click.
    AutoThreshold = value;
    KyrBtnAutoThresholdVal->setDown(value);
}

void TFormSkeletonProcManager::StopIntervalExec()
{
    // Both click handlers act on the button's state, so each button is lifted before its handler
    // is called. The first handler stops the timer and forgets the area index; the second
    // withdraws a pending request.
    KyrBtnIntervalExecSwitch->setDown(false);
    KyrBtnIntervalExecSwitchClick(KyrBtnIntervalExecSwitch);
    KyrBtnMakeSkeletonProcPattern->setDown(false);
    KyrBtnMakeSkeletonProcPatternClick(KyrBtnMakeSkeletonProcPattern);
}

QColor TFormSkeletonProcManager::ProcessedBarColor()
{
    return QColor(255, 0, 0);
}

QColor TFormSkeletonProcManager::KeptBarColor()
{
    return QColor(0, 0, 128);
}

void TFormSkeletonProcManager::SetHistogram(const std::vector<double>& counts, int threshold, bool reverse)
{
    // Missing levels count as zero and entries beyond 256 are ignored, so a vector of any length
    // is accepted.
    const int n = std::min<int>(256, static_cast<int>(counts.size()));
    // Starting at 1 keeps the vertical axis from collapsing to an empty range when all counts are
    // zero.
    double top = 1.0;
    QList<int> processed;
    QList<int> kept;
    // Without this test a threshold of -1 together with reverse would mark all 256 bars.
    const bool marked = threshold >= 0 && threshold <= 255;
    for (int i = 0; i < 256; ++i) {
        const double v = i < n ? counts[static_cast<size_t>(i)] : 0.0;
        bars_->replace(i, v);
        top = std::max(top, v);
        // The same side test as the binarisation: below the threshold mills.
        if (marked && ((i < threshold) != reverse))
            processed.append(i);
        else
            kept.append(i);
    }
    // Bars keep their selection between calls, so those now on the kept side must be deselected
    // explicitly or they would stay in the processed colour.
    bars_->deselectBars(kept);
    bars_->selectBars(processed);
    const auto axes = chart()->axes(Qt::Vertical);
    if (!axes.isEmpty())
        axes.first()->setRange(0.0, top);
    // Called directly because new counts need not move the plot area, in which case its signal
    // would not come.
    ChartBrightnessAfterDraw();
}

void TFormSkeletonProcManager::FormShow(QObject*)
{
    // Settles text left half typed: the usable value is taken and written back, so the edit and
    // the stored threshold agree when the window appears.
    ThresholdValue = static_cast<int>(skeletonprocform::Current(EditThresholdVal, skeletonprocform::kThresholdField));
    SetThresholdValue(ThresholdValue);
}

void TFormSkeletonProcManager::FormClose(QObject*, TCloseAction&)
{
    cursorLineX_ = -1;
    thresholdLineX_ = -1;
    overlay_->update();
}

// Pressed, the button raises the request only when KyrSysInfo exists and the user level is at
// least 1. Released, it withdraws the request and sets the scan control's frame averaging to 1, if
// there is a scan control.
void TFormSkeletonProcManager::KyrBtnMakeSkeletonProcPatternClick(QObject*)
{
    if (KyrBtnMakeSkeletonProcPattern->Down()) {
        if (KyrSysInfo && KyrSysInfo->GetUserLevel() >= 1)
            GenerateRequest = true;
        return;
    }
    GenerateRequest = false;
    if (TAxScanForm* scan = ProcessViewScanControl())
        scan->AddScanFrameAvgMax = 1;
}

// Starts or stops the interval according to the button's state. Callers that change the button
// from code call this afterwards to make the change effective.
void TFormSkeletonProcManager::KyrBtnIntervalExecSwitchClick(QObject*)
{
    if (KyrBtnIntervalExecSwitch->Down()) {
        double seconds = 0;
        if (!skeletonprocform::Take(EditIntervalTime, skeletonprocform::kIntervalField, seconds)) {
            // No interval runs on a time that was not taken.
            KyrBtnIntervalExecSwitch->setDown(false);
            TimerMakeSkeletonProcPattern->setEnabled(false);
            IntervalProcIndex = -1;
            return;
        }
        // The timer counts milliseconds: 60 seconds give 60000. The field's limit of 999999 gives
        // 999999000, which still fits a 32-bit int.
        TimerMakeSkeletonProcPattern->setInterval(static_cast<int>(seconds) * 1000);
        TimerMakeSkeletonProcPattern->setEnabled(true);
        return;
    }
    TimerMakeSkeletonProcPattern->setEnabled(false);
    // Forgetting the index lets the next run bind to whatever area is current then.
    IntervalProcIndex = -1;
}

void TFormSkeletonProcManager::EditIntervalTimeKeyPress(char& Key)
{
    if (!skeletonprocform::IsEnter(Key))
        return;
    Key = 0;
    double seconds = 0;
    if (!skeletonprocform::Take(EditIntervalTime, skeletonprocform::kIntervalField, seconds))
        return;
    EditIntervalTime->setText(Format(QStringLiteral("%6d"), { static_cast<int>(seconds) }));
    EditIntervalTime->setProperty(skeletonprocform::kTakenText, EditIntervalTime->Text());
    // Runs the switch handler again, so a running interval takes the new time at once. With the
    // switch up, this only confirms that the timer is off.
    KyrBtnIntervalExecSwitchClick(KyrBtnIntervalExecSwitch);
}

void TFormSkeletonProcManager::TimerMakeSkeletonProcPatternTimer()
{
    const TSpeedButton* start = ProcessViewStartButton();
    // While the view's start button is up or absent, a tick withdraws the request but leaves the
    // timer running, so generation resumes at a later tick once processing has started.
    if (!start || !start->Down()) {
        KyrBtnMakeSkeletonProcPattern->setDown(false);
        KyrBtnMakeSkeletonProcPatternClick(KyrBtnMakeSkeletonProcPattern);
        return;
    }
    // An index of -1 means that no pattern of this run has finished yet, so there is nothing to
    // compare. Once bound, the run ends when the current area differs.
    if (IntervalProcIndex >= 0 && IntervalProcIndex != ProcessViewCurrentProcIndex()) {
        StopIntervalExec();
        return;
    }
    // A request still waiting is left as it is, so ticks that come faster than patterns are made
    // do not pile up.
    if (!GenerateRequest) {
        KyrBtnMakeSkeletonProcPattern->setDown(true);
        KyrBtnMakeSkeletonProcPatternClick(KyrBtnMakeSkeletonProcPattern);
    }
}

void TFormSkeletonProcManager::EditThresholdValChange(QObject*)
{
    // Typing stores each grey level as it stands; other texts wait for Enter.
    double value = 0;
    QString refused;
    if (TryFieldValue(QString(), EditThresholdVal->Text().trimmed(), 0, 255, value, refused, true))
        ThresholdValue = static_cast<int>(value);
}

void TFormSkeletonProcManager::EditThresholdValKeyPress(char& Key)
{
    if (!skeletonprocform::IsEnter(Key))
        return;
    // Clearing the character marks Enter as handled, in the manner of VCL key handlers.
    Key = 0;
    double value = 0;
    if (skeletonprocform::Take(EditThresholdVal, skeletonprocform::kThresholdField, value))
        SetThresholdValue(static_cast<int>(value));
    else
        ThresholdValue = static_cast<int>(skeletonprocform::Current(EditThresholdVal, skeletonprocform::kThresholdField));
}

void TFormSkeletonProcManager::KyrBtnAutoThresholdValClick(QObject*)
{
    AutoThreshold = KyrBtnAutoThresholdVal->Down();
}

// One handler serves six boxes and copies all their states, whichever was clicked.
void TFormSkeletonProcManager::CheckBoxClick(QObject* Sender)
{
    GasGunControlEnabled = CheckBoxGasGunControl->Checked();
    NoiseReduction = CheckBoxNoiseReduction->Checked();
    FringeClipping = CheckBoxFringeClipping->Checked();
    ExpandOutLine = CheckBoxExpandOutLine->Checked();
    ReversePattern = CheckBoxReversePattern->Checked();
    MaskSpecifiedArea = CheckBoxMaskSpecifiedArea->Checked();
    // The sender is tested so that clicking another box while masking is on does not open the mask
    // editor again.
    if (Sender == CheckBoxMaskSpecifiedArea && MaskSpecifiedArea)
        KyrBtnEditMaskAreaClick(KyrBtnEditMaskArea);
}

void TFormSkeletonProcManager::KyrBtnEditMaskAreaClick(QObject*)
{
    EditAcbAreaShowMasking();
}

// Makes a pattern from a copy of the area's image, and does nothing when no copy can be had.
void TFormSkeletonProcManager::KyrBtnReadProcImageInfoClick(QObject*)
{
    QImage bitmap;
    if (ProcessViewCopyAreaImage(bitmap))
        ProcessViewMakeBitmapPattern(bitmap);
}

void TFormSkeletonProcManager::EditSelfProcEndTargetKeyPress(char& Key)
{
    if (!skeletonprocform::IsEnter(Key))
        return;
    Key = 0;
    double target = 0;
    if (!skeletonprocform::Take(EditSelfProcEndTarget, skeletonprocform::kSelfEndField, target))
        return;
    EditSelfProcEndTarget->setText(Format(QStringLiteral("%6.1f"), { target }));
    EditSelfProcEndTarget->setProperty(skeletonprocform::kTakenText, EditSelfProcEndTarget->Text());
}

bool TFormSkeletonProcManager::insidePlot(int x, int y) const
{
    return chart()->plotArea().contains(QPointF(x, y));
}

void TFormSkeletonProcManager::ChartBrightnessMouseMove(int x, int y)
{
    // Outside the plot, on the axes or margins, the cursor line disappears.
    cursorLineX_ = insidePlot(x, y) ? x : -1;
    overlay_->update();
}

void TFormSkeletonProcManager::ChartBrightnessMouseDown(Qt::MouseButton, int x, int)
{
    mouseDownX_ = x;
}

void TFormSkeletonProcManager::ChartBrightnessMouseUp(Qt::MouseButton button, int x, int y)
{
    // Only a left click released in the same pixel column as the press counts; a sideways drag
    // changes nothing. Vertical movement is ignored because a threshold has no height.
    if (button != Qt::LeftButton || x != mouseDownX_)
        return;
    thresholdLineX_ = x;
    overlay_->update();
    // Only the horizontal value is used. A click at 127.6 gives level 128 and one at 127.4 gives
    // 127.
    const double level = chart()->mapToValue(QPointF(x, y), chart()->series().first()).x();
    // The bars stand on the grey levels: a point belongs to the bar under it.
    EditThresholdVal->setText(Format(QStringLiteral("%4d"), { static_cast<int>(std::floor(level + 0.5)) }));
    // The stored threshold is not assigned here; EditThresholdValChange takes it from the edit's
    // new text. Recording the text as accepted makes a later refusal come back to the clicked
    // level.
    EditThresholdVal->setProperty(skeletonprocform::kTakenText, EditThresholdVal->Text());
}

void TFormSkeletonProcManager::ChartBrightnessAfterDraw()
{
    cursorLineX_ = -1;
    thresholdLineX_ = -1;
    int value = 0;
    // When the text is no whole number, for instance while the edit is empty, no threshold line is
    // shown.
    if (TryStrToInt(EditThresholdVal->Text().trimmed(), value)) {
        const QPointF at = chart()->mapToPosition(QPointF(value, 0.0), chart()->series().first());
        thresholdLineX_ = static_cast<int>(std::lround(at.x()));
    }
    if (overlay_) {
        // The overlay is in no layout, so it has to be fitted to the chart view by hand after a
        // resize.
        overlay_->setGeometry(ChartBrightness->rect());
        overlay_->update();
    }
}

bool TFormSkeletonProcManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ChartBrightness->viewport()) {
        const bool mouse = event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonRelease;
        // Only a mouse event is one; the viewport also sees paints, hovers and the like.
        const auto* m = mouse ? static_cast<QMouseEvent*>(event) : nullptr;
        const QPoint p = m ? m->position().toPoint() : QPoint();
        switch (event->type()) {
        case QEvent::MouseMove:
            ChartBrightnessMouseMove(p.x(), p.y());
            break;
        case QEvent::MouseButtonPress:
            ChartBrightnessMouseDown(m->button(), p.x(), p.y());
            break;
        case QEvent::MouseButtonRelease:
            ChartBrightnessMouseUp(m->button(), p.x(), p.y());
            break;
        case QEvent::Leave:
            // A point outside the plot clears the cursor line, which would otherwise stay where
            // the mouse left the chart.
            ChartBrightnessMouseMove(-1, -1);
            break;
        default:
            break;
        }
    }
    // Events are watched, not consumed here, so the chart view still gets its own painting and
    // mouse handling.
    return TForm::eventFilter(watched, event);
}
