/*
 * Samples a picoammeter on a timer and draws the readings as a scrolling chart with a status line.
 * The instrument comes from a replaceable factory, or is a simulated one when none is set; the
 * control asks for it once, in its constructor, so a factory must be set before that. Open comes
 * before sampling. Each tick then reads amperes, scales them to the unit shown, appends a point
 * and refreshes axes and text.
 */
#include "platform/picoammeter/AxPicoammeter.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"

namespace axpicoammeter
{
// A static inside the function is built on first use, so it is ready even for callers that run
// during static initialisation.
PicoammeterFactory& factory()
{
    static PicoammeterFactory f;
    return f;
}

// Resolution of the models' lowest range, in ampere.
double resolution(int model)
{
    // That is 0.1 pA for the 485 and 0.01 pA for any other model.
    return model == SimPicoammeter::kModel485 ? 1e-13 : 1e-14;
}
} // namespace axpicoammeter

// ---------------------------------------------------------------- simulated instrument

SimPicoammeter::SimPicoammeter(int model)
    : SimPicoammeter(model, DefaultAddress(model))
{
}

SimPicoammeter::SimPicoammeter(int model, int address)
    : model_(model)
    , address_(address)
{
}

bool SimPicoammeter::Open(int interfaceType, int modelType, int address)
{
    // Counts attempts, so refused ones are included.
    ++opens_;
    // Nothing answers at another address or over an interface that is not there.
    if (failOpen_ || address != address_ || modelType != model_ || interfaceType < 0 || interfaceType > 1) {
        failOpen_ = false;
        return false;
    }
    open_ = true;
    return true;
}

bool SimPicoammeter::Close()
{
    // A requested failure is used up by one call and leaves the instrument open.
    if (failClose_) {
        failClose_ = false;
        return false;
    }
    open_ = false;
    return true;
}

double SimPicoammeter::ReadAmpere(bool electron)
{
    if (!open_)
        return 0.0;
    const double truth = electron ? electronAmpere_ : SimInstrument::instance().ionProbeCurrentPa() * 1e-12;
    // A small reproducible noise: xorshift, uniform in -1 .. 1 % of the reading.
    noiseState_ ^= noiseState_ << 13;
    noiseState_ ^= noiseState_ >> 17;
    noiseState_ ^= noiseState_ << 5;
    // The state is mapped from 0 .. 2^32-1 to -1 .. 1 and then to one percent: three quarters of
    // the way up gives 0.75 * 2 - 1 = 0.5, so +0.5 %. A state of zero would stay zero, as xorshift
    // never leaves it.
    const double noise = (static_cast<double>(noiseState_) / 4294967295.0 * 2.0 - 1.0) * 0.01;
    const double step = axpicoammeter::resolution(model_);
    // Rounds to whole steps of the model's resolution: 12.34 pA reads as 12.3 pA on the 485.
    return std::round(truth * (1.0 + noise) / step) * step;
}

void SetPicoammeterFactory(PicoammeterFactory factory)
{
    axpicoammeter::factory() = std::move(factory);
}

// ---------------------------------------------------------------- control

TAxPicoammeter::TAxPicoammeter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AxPicoAmmeter"));
    const PicoammeterFactory& make = axpicoammeter::factory();
    instrument_ = make ? make() : std::make_unique<SimPicoammeter>();

    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setTitle(QStringLiteral("Probe Current"));
    series_ = new QLineSeries(chart);
    chart->addSeries(series_);
    axisX_ = new QValueAxis(chart);
    axisX_->setTitleText(QStringLiteral("Time (s)"));
    axisX_->setLabelFormat(QStringLiteral("%.0f"));
    axisY_ = new QValueAxis(chart);
    axisY_->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    // A series can be attached only to axes of the chart it belongs to, so this follows addSeries
    // and addAxis.
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);
    chartView_ = new QChartView(chart, this);
    chartView_->setObjectName(QStringLiteral("PicoammeterChart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("PicoammeterState"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(chartView_, 1);
    layout->addWidget(state_);

    timer_ = new TTimer(this);
    timer_->setInterval(kSamplingMs);
    timer_->setEnabled(false);
    timer_->OnTimer = [this] { TimerSampleTimer(); };
    rescale();
    showState();
}

TAxPicoammeter::~TAxPicoammeter()
{
    if (instrument_ && instrument_->IsOpen())
        (void)instrument_->Close();
}

void TAxPicoammeter::SetDebugMode(bool on)
{
    debugMode_ = on;
    showState();
}

void TAxPicoammeter::SetUserMode(int mode)
{
    userMode_ = mode;
}

void TAxPicoammeter::SetIonElectron(int kind)
{
    // Setting the same kind again must not wipe the trace.
    if (kind == ionElectron_)
        return;
    ionElectron_ = kind;
    // Readings of the other kind mean nothing on the new scale.
    series_->clear();
    // The count is also the clock of the time axis, so the new trace starts at 0 s.
    samples_ = 0;
    rescale();
    showState();
}

void TAxPicoammeter::SetInterfaceType(int type)
{
    interfaceType_ = type;
}

void TAxPicoammeter::SetModelType(int model)
{
    modelType_ = model;
    showState();
}

void TAxPicoammeter::SetAddress(int address)
{
    address_ = address;
    showState();
}

void TAxPicoammeter::SetEditMode(bool manual)
{
    editMode_ = manual;
    rescale();
}

void TAxPicoammeter::SetCurrentData(double value)
{
    currentData_ = value;
    rescale();
}

void TAxPicoammeter::SetSamplingStart(bool on)
{
    // Asking for sampling on a closed instrument leaves it off, and the timer follows the flag.
    sampling_ = on && instrument_->IsOpen();
    timer_->setEnabled(sampling_);
    showState();
}

int TAxPicoammeter::Open()
{
    // An open instrument keeps its connection; a changed address, model or interface takes effect
    // only after Close and a new Open.
    if (instrument_->IsOpen())
        return 0;
    const bool ok = instrument_->Open(interfaceType_, modelType_, address_);
    showState();
    return ok ? 0 : -1;
}

int TAxPicoammeter::Close()
{
    if (!instrument_->IsOpen())
        return 0;
    // When closing fails the instrument is still open, so sampling goes on undisturbed.
    if (!instrument_->Close())
        return -1;
    SetSamplingStart(false);
    return 0;
}

double TAxPicoammeter::unitScale() const
{
    // Factors from ampere to the unit shown: 2e-9 A of electron current gives 2 nA, 5e-11 A of ion
    // current gives 50 pA.
    return ionElectron_ != 0 ? 1e9 : 1e12;
}

void TAxPicoammeter::TimerSampleTimer()
{
    if (!sampling_ || !instrument_->IsOpen()) {
        SetSamplingStart(false);
        return;
    }
    lastReading_ = instrument_->ReadAmpere(ionElectron_ != 0) * unitScale();
    // Time comes from the sample count, not from a clock, so points are evenly spaced even when a
    // tick is late.
    const double t = static_cast<double>(samples_++) * kSamplingMs / 1000.0;
    series_->append(t, lastReading_);
    if (series_->count() > kChartPoints)
        series_->removePoints(0, series_->count() - kChartPoints);
    rescale();
    showState();
}

void TAxPicoammeter::rescale()
{
    const double span = kChartPoints * kSamplingMs / 1000.0;
    // The window stands at 0 .. span until the samples fill it, then moves on by one interval with
    // each sample.
    const double end = std::max(span, static_cast<double>(samples_) * kSamplingMs / 1000.0);
    axisX_->setRange(end - span, end);
    // The manual top, and the fallback while no reading is above zero. With a largest reading of
    // 30 the automatic top is 40.
    double top = currentData_ > 0 ? currentData_ : 1.0;
    if (!editMode_) {
        // Automatic: a third of headroom over the largest reading shown.
        double most = 0.0;
        for (const QPointF& p : series_->points())
            most = std::max(most, p.y());
        if (most > 0)
            top = most * 4.0 / 3.0;
    }
    axisY_->setRange(0.0, top);
    axisY_->setTitleText(ionElectron_ != 0 ? QStringLiteral("Current (nA)") : QStringLiteral("Current (pA)"));
}

void TAxPicoammeter::showState()
{
    const QString model = modelType_ == SimPicoammeter::kModel485 ? QStringLiteral("485") : QStringLiteral("6485");
    QString text = QStringLiteral("Model %1  GPIB %2  ").arg(model).arg(address_);
    if (!instrument_->IsOpen())
        text += QStringLiteral("not connected");
    else if (sampling_)
        text += QStringLiteral("%1 %2").arg(lastReading_, 0, 'f', 2).arg(ionElectron_ != 0 ? QLatin1String("nA") : QLatin1String("pA"));
    else
        text += QStringLiteral("connected");
    if (debugMode_)
        text += QStringLiteral("  [debug]");
    state_->setText(text);
}
