/*
 * Runs the electron shower window: it builds the controls, keeps the calibration curves and turns
 * an ion probe current into gun settings. The filament graph yields FilamentSetValue, the up-downs
 * yield the condenser voltages and EIRatio, and ShowerOn combines these with the emission curves
 * through FindEmissionSetting before it sends anything to KyrHard. Each curve is a fixed array
 * with a separate count, and the count alone says which points are valid. The gun supply must be
 * on before the shower, and changing a sampling range or point count discards the curves taken
 * with it. Stopping a sampling only raises StopRequest, which the running sampling has to notice.
 */
#include "columns/shower/UnitEShower.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QLineSeries>
#include <QPainter>

#include "columns/shower/EShowerCurves.h"
#include "columns/shower/KyrHard.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

TFormEShower* FormEShower = nullptr;

namespace eshowerform
{
// Watches the filament graph for the pointer leaving it.
class LeaveWatcher : public QObject
{
public:
    // The parent owns the watcher, so it is freed with the window its callback refers to.
    LeaveWatcher(QObject* parent, std::function<void()> left)
        : QObject(parent)
        , left_(std::move(left))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Leave)
            left_();
        // The event is passed on after the callback, so the paint box still handles the leave
        // itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> left_;
};

// Hands the control back so that creating, naming and storing it fit in one expression.
template <class T> T* Named(T* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

TSpeedButton* Button(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h)
{
    auto* b = Named(new TSpeedButton(parent), name);
    b->setCaption(QLatin1String(caption));
    b->setGeometry(x, y, w, h);
    return b;
}

TPanel* ValuePanel(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* p = Named(new TPanel(parent), name);
    p->setGeometry(x, y, w, 28);
    p->setBevelOuter(TPanelBevel::bvLowered);
    return p;
}

TUpDown* UpDown(QWidget* parent, const char* name, int x, int y, int min, int max)
{
    auto* u = Named(new TUpDown(parent), name);
    u->setGeometry(x, y, 20, 28);
    u->setMin(min);
    u->setMax(max);
    return u;
}

// Draws a curve scaled into the box: x over [xMin, xMax], the probe current
// over 0 .. the largest reading.
void DrawCurve(QPainter& canvas, const QRect& box, const TFormEShower::TCurvePoint* points, int count, double xMin,
    double xMax, double yMax, const QColor& colour)
{
    // An empty curve, an empty range or a zero scale draws nothing; the last two would otherwise
    // divide by zero below.
    if (count < 1 || xMax <= xMin || yMax <= 0.0)
        return;
    canvas.setPen(QPen(colour, 2));
    QPointF last;
    for (int i = 0; i < count; ++i) {
        // Over 1.5..1.9 a point at X 1.7 lands halfway across the box. Y is taken from the bottom
        // because pixel rows count downwards.
        const QPointF p(box.left() + (points[i].X - xMin) / (xMax - xMin) * box.width(),
            box.bottom() - points[i].Probe / yMax * box.height());
        // The first point has no predecessor, so it gets a dot but no line.
        if (i > 0)
            canvas.drawLine(last, p);
        canvas.drawEllipse(p, 2.5, 2.5);
        last = p;
    }
}

// The floor keeps the scale above zero for an empty or all-zero curve: with floor 1.0 and no
// points the result is 1.0.
double LargestProbe(const TFormEShower::TCurvePoint* points, int count, double floor)
{
    double largest = floor;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, points[i].Probe);
    return largest;
}
} // namespace eshowerform

TFormEShower::TFormEShower(QWidget* parent)
    : TForm(parent)
{
    using namespace eshowerform;
    setObjectName(QStringLiteral("FormEShower"));
    setWindowTitle(QStringLiteral("FormEShower"));
    setFixedSize(1000, 750);
    setNoBorderIcons();

    GroupFilament = Named(new TGroupBox(QStringLiteral("E-Gun Filament Data"), this), "GroupFilament");
    GroupFilament->setGeometry(8, 8, 984, 330);
    BtnFilamentSampling = Button(GroupFilament, "BtnFilamentSampling", "Sampling", 16, 28, 110, 32);
    BtnFilamentSave = Button(GroupFilament, "BtnFilamentSave", "Save", 16, 68, 110, 32);
    PaintBoxFilament = Named(new TPaintBox(GroupFilament), "PaintBoxFilament");
    PaintBoxFilament->setGeometry(140, 28, 820, 260);
    PaintBoxFilament->setMouseTracking(true);
    PanelFilament = ValuePanel(GroupFilament, "PanelFilament", 140, 294, 220);

    GroupEmission = Named(new TGroupBox(QStringLiteral("E-Gun Emission Data"), this), "GroupEmission");
    GroupEmission->setGeometry(8, 346, 984, 340);
    BtnEmissionSampling = Button(GroupEmission, "BtnEmissionSampling", "Sampling", 16, 28, 110, 32);
    BtnEmissionSave = Button(GroupEmission, "BtnEmissionSave", "Save", 16, 68, 110, 32);
    BtnModeA = Button(GroupEmission, "BtnModeA", "Mode A", 16, 116, 110, 32);
    BtnModeB = Button(GroupEmission, "BtnModeB", "Mode B", 16, 152, 110, 32);
    // Sharing one group makes the two mode buttons exclude each other.
    for (TSpeedButton* mode : { BtnModeA, BtnModeB })
        mode->setGroupIndex(1);
    BtnModeA->setDown(true);
    PaintBoxEmission = Named(new TPaintBox(GroupEmission), "PaintBoxEmission");
    PaintBoxEmission->setGeometry(140, 28, 820, 260);
    PanelCLA = ValuePanel(GroupEmission, "PanelCLA", 140, 298, 200);
    UpDownCLA = UpDown(GroupEmission, "UpDownCLA", 342, 298, 0, 500);
    PanelCLB = ValuePanel(GroupEmission, "PanelCLB", 380, 298, 200);
    UpDownCLB = UpDown(GroupEmission, "UpDownCLB", 582, 298, 0, 500);
    PanelEIRatio = ValuePanel(GroupEmission, "PanelEIRatio", 620, 298, 200);
    UpDownEIRatio = UpDown(GroupEmission, "UpDownEIRatio", 822, 298, 0, 1000);

    BtnPower = Button(this, "BtnPower", "Power", 16, 700, 110, 36);
    // A group of its own with all-up allowed makes this a toggle: one press latches it down, the
    // next releases it. The Shower button works the same way in group 3.
    BtnPower->setGroupIndex(2);
    BtnPower->setAllowAllUp(true);
    BtnShower = Button(this, "BtnShower", "Shower", 140, 700, 110, 36);
    BtnShower->setGroupIndex(3);
    BtnShower->setAllowAllUp(true);

    // A second press of a sampling button stops the sampling it started.
    BtnFilamentSampling->OnClick = [this](QObject* s) { Sampling() ? StopSampling() : OnFilamentSampling(s); };
    BtnEmissionSampling->OnClick = [this](QObject* s) { Sampling() ? StopSampling() : OnEmissionSampling(s); };
    BtnFilamentSave->OnClick = [this](QObject* s) { OnFilamentSave(s); };
    BtnEmissionSave->OnClick = [this](QObject* s) { OnEmissionSave(s); };
    BtnModeA->OnClick = [this](QObject* s) { OnModeA(s); };
    BtnModeB->OnClick = [this](QObject* s) { OnModeB(s); };
    UpDownCLA->OnClick = [this](QObject* s, TUDBtnType) { OnUpDownCLA(s); };
    UpDownCLB->OnClick = [this](QObject* s, TUDBtnType) { OnUpDownCLB(s); };
    UpDownEIRatio->OnClick = [this](QObject* s, TUDBtnType) { OnUpDownEIRatio(s); };
    BtnPower->OnClick = [this](QObject* s) { OnPowerOn(s); };
    // Both toggles share one handler, which tells them apart by the sender.
    BtnShower->OnClick = [this](QObject* s) { OnPowerOn(s); };
    PaintBoxFilament->OnPaint = [this](QPainter& c) { PaintFilament(c); };
    PaintBoxEmission->OnPaint = [this](QPainter& c) { PaintEmission(c); };
    PaintBoxFilament->OnMouseMove = [this](int x, int y) { OnMouseMove(x, y); };
    PaintBoxFilament->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { OnMouseUp(b, x, y); };
    PaintBoxFilament->installEventFilter(new LeaveWatcher(this, [this] { OnMouseLeave(); }));
}

TFormEShower::~TFormEShower()
{
    // A sampling still waiting on the stack sees the window gone and returns.
    StopRequest = true;
    destroyed_ = true;
}

void TFormEShower::FormCreate(QObject*)
{
    // The defaults go in before the tables are loaded and the controls are updated after, so the
    // up-downs and panels show whatever the loads leave in the fields.
    FilamentPoints = 20;
    FilamentMin = 1.5;
    FilamentMax = 1.9;
    EmissionPoints = 50;
    EmissionSetValue = 0.0;
    EmissionMin = 0.0;
    EmissionMax = 10.0;
    CondenserMin = 0.0;
    CondenserMax = 500.0;
    Condenser = { 0.0, 350.0, 400.0 };
    StopRequest = false;
    PowerIsOn = false;
    ShowerIsOn = false;
    ModeB = false;
    CursorX = -1;
    SamplingEmission = 0.0;
    LoadFilamentData();
    LoadEmissionData(false);
    LoadEmissionData(true);
    UpdateCondenserA(true);
    UpdateCondenserB(true);
    UpdateEIRatio(true);
    ShowFilamentValue(FilamentSetValue);
}

void TFormEShower::FormClose(QObject*, TCloseAction&)
{
    // This does not wait: a sampling in progress ends later, when it next looks at the flag.
    StopSampling();
}

void TFormEShower::FormDestroy(QObject*)
{
    StopSampling();
}

void TFormEShower::PowerOn()
{
    if (KyrHard)
        KyrHard->SetEGunPower(true);
    // Records what was asked for, not a state read from the supply; ShowerOn relies on this flag.
    PowerIsOn = true;
}

void TFormEShower::PowerOff()
{
    if (KyrHard)
        KyrHard->SetEGunPower(false);
    PowerIsOn = false;
}

bool TFormEShower::ShowerOn(double IonProbe)
{
    if (!PowerIsOn)
        return false;
    // The wanted electron current: an ion probe of 4.0 at a ratio of 2.5 asks for 10.0.
    const double target = IonProbe * EIRatio;
    double condenser = 0.0;
    FindEmissionSetting(target, EmissionSetValue, condenser);
    if (KyrHard) {
        // This must come first, because it sends the fixed start emission of 5.0. The condenser,
        // filament and emission calls after it replace the start values with the calibrated ones;
        // in the reverse order the shower would stay at 5.0.
        KyrHard->SetShowerOn(true);
        KyrHard->SetEGunCL(condenser);
        KyrHard->SetFilament(FilamentSetValue);
        KyrHard->SetEmission(EmissionSetValue);
    }
    ShowerIsOn = true;
    maintewindow::MarkEmissionSetValue(true, EmissionSetValue);
    return true;
}

void TFormEShower::ShowerOff()
{
    if (KyrHard)
        KyrHard->SetShowerOn(false);
    ShowerIsOn = false;
    // EmissionSetValue keeps the last value used; only the mark is taken away.
    maintewindow::MarkEmissionSetValue(false, EmissionSetValue);
}

// Looks up the set-point for the target separately on each mode's curve, leaving 0 for a mode that
// gives none, then takes the larger of the two together with that mode's condenser voltage.
bool TFormEShower::FindEmissionSetting(double Target, double& SetValue, double& CondenserVoltage) const
{
    constexpr double kRiseMargin = 1e-9;
    std::array<double, 3> result { 0.0, 0.0, 0.0 };
    for (int m : { kModeA, kModeB }) {
        const int n = std::clamp(EmissionCount[m], 0, kMaxPoints);
        // Interpolating takes two points, so a shorter curve counts as no curve.
        if (n < 2)
            continue;
        const auto& curve = EmissionCurve[m];
        int i = n - 1;
        // The search runs down from the end, so on a curve that is not steadily rising it finds
        // the last point at or below the target, not the first crossing.
        while (i >= 0 && curve[i].Probe > Target)
            --i;
        // Even the lowest reading is above the target, and nothing is extrapolated below the
        // curve.
        if (i < 0)
            continue;
        // The last reading does not exceed the target, so the curve's last set-point is used as
        // the limit rather than extrapolating past it.
        if (i == n - 1) {
            result[m] = curve[i].X;
            continue;
        }
        const TCurvePoint& lower = curve[i];
        const TCurvePoint& upper = curve[i + 1];
        // A curve that hardly rises there cannot be interpolated on. The
        // margin keeps a rise of exactly 0.01 in the tables' three decimals
        // (10.01 - 10.0 is a hair under 0.01 in binary) on the usable side.
        if ((upper.Probe - lower.Probe) * 100.0 < 1.0 - kRiseMargin)
            continue;
        // Linear between the neighbours: with points (2.0, 8.0) and (2.2, 12.0) a target of 10.0
        // lies halfway and gives 2.1.
        result[m] = lower.X + (Target - lower.Probe) / (upper.Probe - lower.Probe) * (upper.X - lower.X);
    }
    // A mode left at 0 loses to one with a positive set-point, and a tie goes to mode A.
    if (result[kModeA] >= result[kModeB]) {
        SetValue = result[kModeA];
        CondenserVoltage = Condenser[kModeA];
    } else {
        SetValue = result[kModeB];
        CondenserVoltage = Condenser[kModeB];
    }
    return true;
}

void TFormEShower::SetModeButtons()
{
    // The buttons are set from ModeB, so they also follow when a mode is chosen from code rather
    // than by a click.
    BtnModeA->setDown(!ModeB);
    BtnModeB->setDown(ModeB);
}

void TFormEShower::OnModeA(QObject*)
{
    ModeB = false;
    SetModeButtons();
}

void TFormEShower::OnModeB(QObject*)
{
    ModeB = true;
    SetModeButtons();
}

namespace eshowerform
{
// Takes a new value; false when it is the one already there.
template <class T> bool Changed(T& field, T value)
{
    // The comparison is exact on purpose of the callers: entering the same value again keeps the
    // sampled curve, while the smallest difference empties it.
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace eshowerform

void TFormEShower::EmptyFilamentCurve()
{
    // The old points stay in the array, but with a count of 0 neither painting nor lookup reads
    // them. The copy held by eshowercurves is cleared as well so that the two agree.
    FilamentCount = 0;
    eshowercurves::Clear(eshowercurves::Filament);
    PaintBoxFilament->update();
}

void TFormEShower::EmptyEmissionCurves()
{
    // Both modes go together because they share one emission range and one point count.
    EmissionCount[kModeA] = 0;
    EmissionCount[kModeB] = 0;
    eshowercurves::Clear(eshowercurves::EmissionA);
    eshowercurves::Clear(eshowercurves::EmissionB);
    PaintBoxEmission->update();
}

void TFormEShower::SetFilamentPoints(int value)
{
    if (eshowerform::Changed(FilamentPoints, value))
        EmptyFilamentCurve();
}

void TFormEShower::SetFilamentMin(double value)
{
    if (eshowerform::Changed(FilamentMin, value))
        EmptyFilamentCurve();
}

void TFormEShower::SetFilamentMax(double value)
{
    if (eshowerform::Changed(FilamentMax, value))
        EmptyFilamentCurve();
}

void TFormEShower::SetEmissionPoints(int value)
{
    if (eshowerform::Changed(EmissionPoints, value))
        EmptyEmissionCurves();
}

void TFormEShower::SetEmissionMin(double value)
{
    if (eshowerform::Changed(EmissionMin, value))
        EmptyEmissionCurves();
}

void TFormEShower::SetEmissionMax(double value)
{
    if (eshowerform::Changed(EmissionMax, value))
        EmptyEmissionCurves();
}

namespace eshowerform
{
// Serves both condensers and both directions: the field is a reference, so it is either the source
// of the position or is overwritten by it.
void UpdateCondenser(TUpDown* upDown, TPanel* panel, const char* format, double& field, double min, double max,
    bool fromField)
{
    // The limits go in before the position, so that the position is set against the current range
    // and not an earlier one.
    upDown->setMin(static_cast<int>(Round(min)));
    upDown->setMax(static_cast<int>(Round(max)));
    if (fromField)
        upDown->setPosition(static_cast<int>(Round(field)));
    else
        field = upDown->Position();
    // The caption takes the up-down's whole volts: a field of 350.4 shows as 350 but keeps its
    // fraction until the up-down is clicked.
    panel->setCaption(Format(QLatin1String(format), { upDown->Position() }));
}
} // namespace eshowerform

void TFormEShower::UpdateCondenserA(bool FromField)
{
    eshowerform::UpdateCondenser(
        UpDownCLA, PanelCLA, "Condenser A(V) : %d", Condenser[kModeA], CondenserMin, CondenserMax, FromField);
}

void TFormEShower::UpdateCondenserB(bool FromField)
{
    eshowerform::UpdateCondenser(
        UpDownCLB, PanelCLB, "Condenser B(V) : %d", Condenser[kModeB], CondenserMin, CondenserMax, FromField);
}

void TFormEShower::UpdateEIRatio(bool FromField)
{
    // The up-down counts tenths: a ratio of 2.5 is position 25, and its range of 0..1000 covers
    // ratios up to 100.0.
    if (FromField)
        UpDownEIRatio->setPosition(static_cast<int>(Round(EIRatio * 10.0)));
    else
        EIRatio = UpDownEIRatio->Position() / 10.0;
    PanelEIRatio->setCaption(Format(QStringLiteral("E-Probe/I-Probe : %4.1f"), { EIRatio }));
}

void TFormEShower::OnUpDownCLA(QObject*)
{
    // A click has already moved the up-down, so here the field follows the control; passing true
    // would undo the click.
    UpdateCondenserA(false);
}

void TFormEShower::OnUpDownCLB(QObject*)
{
    UpdateCondenserB(false);
}

void TFormEShower::OnUpDownEIRatio(QObject*)
{
    UpdateEIRatio(false);
}

void TFormEShower::OnPowerOn(QObject* Sender)
{
    // The button's state after the press decides between on and off. Any other sender is ignored.
    if (Sender == BtnPower) {
        if (BtnPower->Down())
            PowerOn();
        else
            PowerOff();
    } else if (Sender == BtnShower) {
        if (BtnShower->Down())
            ShowerOn(kWindowShowerProbe);
        else
            ShowerOff();
    }
}

double TFormEShower::FilamentAtPixel(int x) const
{
    // A width of at least 1 keeps the division valid while the box has no size. At width 820,
    // column 205 is a quarter of the way, which over 1.5..1.9 gives 1.6.
    const int width = std::max(1, PaintBoxFilament->width());
    return FilamentMin + static_cast<double>(x) / width * (FilamentMax - FilamentMin);
}

int TFormEShower::PixelOfFilament(double value) const
{
    // An empty range has no scale, so every value maps to column 0. Otherwise this is the inverse
    // of FilamentAtPixel: 1.6 over 1.5..1.9 at width 820 gives 205.
    if (FilamentMax == FilamentMin)
        return 0;
    return static_cast<int>(Round((value - FilamentMin) * PaintBoxFilament->width() / (FilamentMax - FilamentMin)));
}

// Changes only the display; FilamentSetValue stays as it is, so hovering can preview a current
// without choosing it.
void TFormEShower::ShowFilamentValue(double value)
{
    PanelFilament->setCaption(Format(QStringLiteral("Filament:%7.3f(A)"), { value }));
    CursorX = PixelOfFilament(value);
    PaintBoxFilament->update();
}

void TFormEShower::OnMouseMove(int X, int)
{
    ShowFilamentValue(FilamentAtPixel(X));
}

void TFormEShower::OnMouseUp(Qt::MouseButton Button, int X, int)
{
    // Only the left button picks an operating current; other buttons leave the set value alone.
    if (Button != Qt::LeftButton)
        return;
    // Nothing is sent to the gun here: the new current goes out with the next ShowerOn.
    FilamentSetValue = FilamentAtPixel(X);
    ShowFilamentValue(FilamentSetValue);
}

void TFormEShower::OnMouseLeave()
{
    ShowFilamentValue(FilamentSetValue);
}

void TFormEShower::PaintFilament(QPainter& canvas)
{
    const QRect box = PaintBoxFilament->rect().adjusted(0, 4, -1, -1);
    canvas.fillRect(PaintBoxFilament->rect(), Qt::black);
    // The clamp keeps the painting inside the array whatever the count holds.
    const int n = std::clamp(FilamentCount, 0, kMaxPoints);
    // The scale is a tenth above the largest reading, so the peak stays clear of the top edge.
    eshowerform::DrawCurve(canvas, box, FilamentCurve.data(), n, FilamentMin, FilamentMax,
        eshowerform::LargestProbe(FilamentCurve.data(), n, 1.0) * 1.1, Qt::white);
    // A value outside the range gives a column outside the box and no line: 0.0 A over 1.5..1.9 at
    // width 820 is column -3075.
    if (CursorX >= 0 && CursorX <= box.right()) {
        canvas.setPen(QPen(Qt::yellow, 1));
        canvas.drawLine(CursorX, box.top(), CursorX, box.bottom());
    }
}

void TFormEShower::PaintEmission(QPainter& canvas)
{
    const QRect box = PaintBoxEmission->rect().adjusted(0, 4, -1, -1);
    canvas.fillRect(PaintBoxEmission->rect(), Qt::black);
    const int a = std::clamp(EmissionCount[kModeA], 0, kMaxPoints);
    const int b = std::clamp(EmissionCount[kModeB], 0, kMaxPoints);
    // One scale for both curves keeps their heights comparable: peaks of 12.0 and 9.0 give a top
    // of 13.2 for both.
    const double top = std::max(eshowerform::LargestProbe(EmissionCurve[kModeA].data(), a, 1.0),
                           eshowerform::LargestProbe(EmissionCurve[kModeB].data(), b, 1.0))
        * 1.1;
    eshowerform::DrawCurve(canvas, box, EmissionCurve[kModeA].data(), a, EmissionMin, EmissionMax, top, Qt::white);
    // Mode B is drawn second, so its cyan lies over mode A's white where the curves meet.
    eshowerform::DrawCurve(canvas, box, EmissionCurve[kModeB].data(), b, EmissionMin, EmissionMax, top, Qt::cyan);
}
