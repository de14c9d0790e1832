// The maintenance window's charge neutraliser: the electron shower switched
// for an ion probe current through the E-shower window and its calibration,
// the neutraliser's curves, and its electron-gun filament.
#include <algorithm>
#include <cmath>
#include <functional>

#include <QChart>
#include <QEvent>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLoggingCategory>
#include <QValueAxis>

#include "columns/shower/GraphRangeParaForm.h"
#include "columns/shower/KyrHard.h"
#include "columns/shower/UnitEShower.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/DoubleClick.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

// Builds the electron-shower controls and passes the operator's actions to the E-shower window,
// the KyrHard object and the instrument link. Sampling, ranges and calibration belong to the
// E-shower window; the page shows copies of the calibration, refreshed by showEShowerCalibration
// under a flag that keeps the refresh from being written back. The charts rescale themselves
// whenever their curves' points change. Electron-gun parameters take a slower path: an edit stores
// the value in EGunParams, and a timer sends it later and repeats the attempt until it succeeds.
Q_LOGGING_CATEGORY(lcMainteEShower, "kyr.maintenance.eshower")

namespace mainteeshower
{
// The object name is more than a label: FollowPoints uses it to tell the emission mark from the
// sampled curves. The chart owns the series.
QLineSeries* Curve(QChart* chart, const char* name)
{
    auto* series = new QLineSeries(chart);
    series->setObjectName(QLatin1String(name));
    series->setName(QLatin1String(name));
    // The shower draws its samples in white on the charts' black.
    series->setColor(Qt::white);
    series->setPointsVisible(true);
    chart->addSeries(series);
    return series;
}

// The chart is made without a parent because the view takes ownership of it, and the view in turn
// belongs to parent.
QChartView* Chart(QWidget* parent, const char* name, const QString& title, const QRect& place)
{
    auto* chart = new QChart();
    chart->setTitle(title);
    chart->setBackgroundBrush(Qt::black);
    chart->setTitleBrush(Qt::white);
    chart->legend()->setLabelColor(Qt::white);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    view->setGeometry(place);
    return view;
}

// Both axes follow the points as they come.
void FollowPoints(QChart* chart)
{
    auto* x = new QValueAxis(chart);
    auto* y = new QValueAxis(chart);
    for (QValueAxis* axis : { x, y }) {
        axis->setLabelsColor(Qt::white);
        axis->setGridLineColor(Qt::darkGray);
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Only curves already in the chart are tied to the axes and watched, so this function must run
    // after the last Curve call for the chart.
    const auto series = chart->series();
    for (QAbstractSeries* s : series) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // The lambda keeps the pointers by value, since it outlives this call. The axes belong to the
    // chart, which is also the context of the connections below, so they end together.
    const auto rescale = [chart, x, y] {
        double x0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        for (QAbstractSeries* s : chart->series()) {
            auto* line = qobject_cast<QLineSeries*>(s);
            // The mark reaches to the top of the axis. If it counted, it would drive the scale up
            // by itself: a mark of height 11 would ask for a top of 12.1, and the next one for
            // still more.
            if (!line || line->objectName() == QLatin1String("EmissionMark"))
                continue;
            for (const QPointF& p : line->points()) {
                // The first point sets both ends, so the starting zeros do not count: points from
                // x = 3 to 5 give 3 to 5, not 0 to 5.
                x0 = any ? std::min(x0, p.x()) : p.x();
                x1 = any ? std::max(x1, p.x()) : p.x();
                y1 = any ? std::max(y1, p.y()) : p.y();
                any = true;
            }
        }
        // An axis needs some width: a single point at x = 3 gives 3 to 4, and an empty chart 0 to
        // 1.
        x->setRange(x0, x1 > x0 ? x1 : x0 + 1.0);
        // The vertical axis starts at 0 and leaves a tenth above the highest point, so a maximum
        // of 5 gives a top of 5.5. Without a positive value the top is 1.
        y->setRange(0.0, y1 > 0.0 ? y1 * 1.1 : 1.0);
    };
    for (QAbstractSeries* s : series) {
        auto* line = qobject_cast<QLineSeries*>(s);
        QObject::connect(line, &QXYSeries::pointAdded, chart, rescale);
        QObject::connect(line, &QXYSeries::pointsReplaced, chart, rescale);
        QObject::connect(line, &QXYSeries::pointsRemoved, chart, rescale);
    }
    // Sets the ranges once now, as no signal comes before the first point changes.
    rescale();
}
// Buttons stand in one column at the left edge, so y alone places them. The handler is moved into
// the button, and the form owns the button.
TButton* PageButton(TMainteForm* form, const char* name, const char* caption, int y, std::function<void(QObject*)> click)
{
    auto* b = new TButton(QLatin1String(caption), form);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(8, y, 140, 30);
    b->OnClick = std::move(click);
    return b;
}

// The values one range dialog edits. The offset is held in tenths because the dialog's up-down
// works in whole steps: 12 means 1.2.
struct Range {
    double min = 0.0;
    double max = 0.0;
    int points = 0;
    int offsetTenths = 0;
};

// Shows the range dialog filled with range; true with the values typed when
// they are confirmed with OK and all make sense, else false (a message says
// what was wrong).
bool EditRange(const QString& title, Range& range)
{
    // One dialog serves both the filament and the emission range, so its title and all its fields
    // are filled anew each time.
    TFormGraphRangePara* dialog = FormGraphRangePara;
    if (!dialog)
        return false;
    dialog->LabelTitle->setCaption(title);
    dialog->EditMin->setText(FloatToStr(range.min));
    dialog->EditMax->setText(FloatToStr(range.max));
    dialog->EditPoint->setText(QString::number(range.points));
    dialog->UpDownOffset->setPosition(range.offsetTenths);
    if (dialog->ShowModal() != mrOk)
        return false;
    // The input is gathered in a separate value, so that range stays untouched when the dialog is
    // cancelled or a field is refused.
    Range typed;
    bool pointsOk = false;
    typed.points = dialog->EditPoint->Text().trimmed().toInt(&pointsOk);
    typed.offsetTenths = dialog->UpDownOffset->Position();
    if (!TryStrToCheckedFloat(dialog->EditMin->Text(), typed.min) || !TryStrToCheckedFloat(dialog->EditMax->Text(), typed.max)
        || !pointsOk) {
        MessageDlg(QStringLiteral("Min, Max and Point must be numbers."), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Equal ends are refused as well as reversed ones: 5 to 5 fails, while 5 to 6 with 2 points
    // passes. The offset has no test here.
    if (typed.points < 2 || typed.points > TFormEShower::kMaxPoints || typed.max <= typed.min) {
        MessageDlg(QStringLiteral("Max must be above Min, and Point from 2 to %1.").arg(TFormEShower::kMaxPoints),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    range = typed;
    return true;
}

// Rounded, not cut, so that 1.2 held slightly low in binary still gives 12. Without the hardware
// object the dialog starts from 0.
int OffsetTenths()
{
    return KyrHard ? static_cast<int>(Round(KyrHard->EmiOffset() * 10.0)) : 0;
}

// The reverse of OffsetTenths: 12 becomes 1.2. There is a single offset, so the filament and
// emission dialogs both change the same one.
void ApplyOffset(int tenths)
{
    if (KyrHard)
        KyrHard->SetEmiOffset(tenths / 10.0);
}
} // namespace mainteeshower

// Each chart gets its curves first and FollowPoints last, because the axes are tied only to curves
// that are already there.
void TMainteForm::createEShowerControls()
{
    CheckBoxFialmentOnOff = new TCheckBox(QStringLiteral("Filament On/Off"), this);
    CheckBoxFialmentOnOff->setObjectName(QStringLiteral("CheckBoxFialmentOnOff"));
    CheckBoxFialmentOnOff->setGeometry(8, 660, 140, 20);
    CheckBoxFialmentOnOff->OnClick = [this](QObject* s) { CheckBoxFialmentOnOffClick(s); };

    DBChartFilaData = mainteeshower::Chart(this, "DBChartFilaData", QStringLiteral("E-Gun Filament"), { 160, 600, 420, 250 });
    FilaData = mainteeshower::Curve(DBChartFilaData->chart(), "FilaData");
    mainteeshower::FollowPoints(DBChartFilaData->chart());
    DBChartEmiData = mainteeshower::Chart(this, "DBChartEmiData", QStringLiteral("E-Gun Emission"), { 590, 600, 420, 250 });
    EmiDataA = mainteeshower::Curve(DBChartEmiData->chart(), "EmiDataA");
    EmiDataB = mainteeshower::Curve(DBChartEmiData->chart(), "EmiDataB");
    // The set value is drawn as a curve of its own in the emission chart, a red line without point
    // markers. Its legend entry is hidden because it holds no samples.
    emissionMarkLine_ = mainteeshower::Curve(DBChartEmiData->chart(), "EmissionMark");
    emissionMarkLine_->setColor(Qt::red);
    emissionMarkLine_->setPointsVisible(false);
    for (QLegendMarker* marker : DBChartEmiData->chart()->legend()->markers(emissionMarkLine_))
        marker->setVisible(false);
    mainteeshower::FollowPoints(DBChartEmiData->chart());

    BtnFilaSampling = mainteeshower::PageButton(this, "BtnFilaSampling", "Filament Sampling", 690,
        [this](QObject* s) { BtnFilaSamplingClick(s); });
    BtnFilaRange = mainteeshower::PageButton(this, "BtnFilaRange", "Filament Range", 724,
        [this](QObject* s) { BtnFilaRangeClick(s); });
    BtnEmiSampling = mainteeshower::PageButton(this, "BtnEmiSampling", "Emission Sampling", 758,
        [this](QObject* s) { BtnEmiSamplingClick(s); });
    BtnEmiRange = mainteeshower::PageButton(this, "BtnEmiRange", "Emission Range", 792,
        [this](QObject* s) { BtnEmiRangeClick(s); });
}

// Works as a switch: it stops a sampling in progress, otherwise it starts one. The question is the
// same as in BtnEmiSamplingClick, so either button stops whatever sampling is reported.
void TMainteForm::BtnFilaSamplingClick(QObject* Sender)
{
    if (!FormEShower)
        return;
    if (FormEShower->Sampling()) {
        FormEShower->StopSampling();
        return;
    }
    // The emission is taken from the edit at the start, so the sampling uses what is shown even if
    // the edit's exit handler has not run.
    if (NumEdit_SamplingEmission)
        FormEShower->SamplingEmission = NumEdit_SamplingEmission->DoubleValue();
    FormEShower->OnFilamentSampling(Sender);
}

void TMainteForm::BtnEmiSamplingClick(QObject* Sender)
{
    if (!FormEShower)
        return;
    if (FormEShower->Sampling())
        FormEShower->StopSampling();
    else
        FormEShower->OnEmissionSampling(Sender);
}

// The dialog works on a copy of the window's values. They go back through the setters only after
// OK and a passed check, so a cancel changes nothing, not even the offset.
void TMainteForm::BtnFilaRangeClick(QObject*)
{
    if (!FormEShower)
        return;
    TFormEShower& w = *FormEShower;
    mainteeshower::Range range { w.FilamentMin, w.FilamentMax, w.FilamentPoints, mainteeshower::OffsetTenths() };
    if (!mainteeshower::EditRange(QStringLiteral("Filament Range Parameter"), range))
        return;
    w.SetFilamentMin(range.min);
    w.SetFilamentMax(range.max);
    w.SetFilamentPoints(range.points);
    mainteeshower::ApplyOffset(range.offsetTenths);
}

void TMainteForm::BtnEmiRangeClick(QObject*)
{
    if (!FormEShower)
        return;
    TFormEShower& w = *FormEShower;
    mainteeshower::Range range { w.EmissionMin, w.EmissionMax, w.EmissionPoints, mainteeshower::OffsetTenths() };
    if (!mainteeshower::EditRange(QStringLiteral("Emission Range Parameter"), range))
        return;
    w.SetEmissionMin(range.min);
    w.SetEmissionMax(range.max);
    w.SetEmissionPoints(range.points);
    mainteeshower::ApplyOffset(range.offsetTenths);
}

// Draws a vertical line at value, from 0 to the present top of the axis: value 3 under a top of
// 5.5 gives (3, 0) to (3, 5.5). The old line is removed first, so there is at most one, and with
// show false none. The value is remembered in both cases.
void TMainteForm::MarkEmissionSetValue(bool show, double value)
{
    emissionMark_ = value;
    emissionMarkLine_->clear();
    if (show) {
        const auto axes = DBChartEmiData->chart()->axes(Qt::Vertical);
        // The height is read at this moment; a later change of scale does not lengthen the line by
        // itself.
        const double top = axes.isEmpty() ? 1.0 : qobject_cast<QValueAxis*>(axes.first())->max();
        emissionMarkLine_->append(value, 0.0);
        emissionMarkLine_->append(value, top);
    }
    DBChartEmiData->update();
}

// The points themselves tell whether the mark is shown, so there is no separate flag to keep in
// step with them.
bool TMainteForm::EmissionMarkShown() const
{
    return emissionMarkLine_->count() > 0;
}

// The probe current matters only with the E-shower window, which holds the calibration; the direct
// path to the hardware ignores it.
void TMainteForm::EShowerOn(double probeCurrent)
{
    if (FormEShower)
        FormEShower->ShowerOn(probeCurrent);
    else if (KyrHard)
        KyrHard->SetShowerOn(true); // no calibration to go by: the facade's start values
}

// Takes the same path as EShowerOn, so that the E-shower window, when there, learns of both the
// switching on and the switching off.
void TMainteForm::EShowerOff()
{
    if (FormEShower)
        FormEShower->ShowerOff();
    else if (KyrHard)
        KyrHard->SetShowerOn(false);
}

// Sets two things in order: first whether the filament goes with the shower, then the electron-gun
// supply. Without the hardware object neither is done, even if the E-shower window exists.
void TMainteForm::CheckBoxFialmentOnOffClick(QObject*)
{
    if (!KyrHard)
        return;
    // Ticked, the filament goes with the shower: switching the shower off
    // also sets it to 0.
    const bool on = CheckBoxFialmentOnOff->Checked();
    KyrHard->SetFilamentOnOff(on);
    // Through the E-shower window when it is there, so that it knows the
    // supply is on and lets the shower come on.
    if (!FormEShower)
        KyrHard->SetEGunPower(on);
    else if (on)
        FormEShower->PowerOn();
    else
        FormEShower->PowerOff();
}

namespace mainteeshower
{
// Returns the control with its own type, so that creating, naming and placing fit in one
// expression that can be assigned to the member.
template <class T> T* Place(T* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
    return w;
}

TLabel* CaptionLabel(QWidget* parent, const char* name, const char* text, int x, int y, int width)
{
    auto* l = Place(new TLabel(parent), name, x, y, width, 22);
    l->setCaption(QLatin1String(text));
    return l;
}

TSpeedButton* SpeedButton(QWidget* parent, const char* name, const char* caption, int x, int y, int width)
{
    auto* b = Place(new TSpeedButton(parent), name, x, y, width, 30);
    b->setCaption(QLatin1String(caption));
    return b;
}
} // namespace mainteeshower

// Builds the calibration part in a needed order: the controls, then their present values, then the
// handlers, and the registration by name last. Without the page nothing is created, which is why
// other methods test these control pointers.
void TMainteForm::createEShowerCalibrationControls()
{
    using namespace mainteeshower;
    QWidget* page = TabOpticsEShower;
    if (!page)
        return;
    GroupBox_EShowerRatio = Place(new TGroupBox(QStringLiteral("Condenser / E-Probe/I-Probe"), page),
        "GroupBox_EShowerRatio", 8, 8, 600, 104);
    GroupBox_EShowerRatio->setToolTip(QStringLiteral("Double click: E-Shower window"));
    GroupBox_EShowerRatio->installEventFilter(
        new DoubleClickFilter(GroupBox_EShowerRatio, [this] { GroupBox_EShowerRatioDblClick(GroupBox_EShowerRatio); },
            true));
    CaptionLabel(GroupBox_EShowerRatio, "Label_CondenserA", "Condenser A(V)", 12, 28, 140);
    SpinEdit_CondenserA = Place(new TSpinEdit(GroupBox_EShowerRatio), "SpinEdit_CondenserA", 156, 24, 90, 28);
    CaptionLabel(GroupBox_EShowerRatio, "Label_CondenserB", "Condenser B(V)", 12, 64, 140);
    SpinEdit_CondenserB = Place(new TSpinEdit(GroupBox_EShowerRatio), "SpinEdit_CondenserB", 156, 60, 90, 28);
    CaptionLabel(GroupBox_EShowerRatio, "Label_EIRatio", "E-Probe/I-Probe", 290, 28, 150);
    Edit_EIRatio = Place(new TEdit(GroupBox_EShowerRatio), "Edit_EIRatio", 444, 24, 70, 28);
    Edit_EIRatio->setReadOnly(true);
    // The up-down counts tenths, so 0 to 1000 stands for a ratio of 0.0 to 100.0. The text beside
    // it is read-only, which leaves the arrows as the way to change the ratio here.
    UpDown_EIRatio = Place(new TUpDown(GroupBox_EShowerRatio), "UpDown_EIRatio", 514, 24, 20, 28);
    UpDown_EIRatio->setMin(0);
    UpDown_EIRatio->setMax(1000);
    for (TSpinEdit* e : { SpinEdit_CondenserA, SpinEdit_CondenserB }) {
        e->setMinValue(0);
        e->setMaxValue(500);
    }

    BtnFilaSave = SpeedButton(page, "BtnFilaSave", "Filament Save", 8, 124, 140);
    BtnEmiSave = SpeedButton(page, "BtnEmiSave", "Emission Save", 156, 124, 140);
    BtnEmiModeA = SpeedButton(page, "BtnEmiModeA", "Mode A", 304, 124, 90);
    BtnEmiModeB = SpeedButton(page, "BtnEmiModeB", "Mode B", 400, 124, 90);
    // Sharing a group makes the two mode buttons exclude each other: pressing one releases the
    // other.
    for (TSpeedButton* b : { BtnEmiModeA, BtnEmiModeB })
        b->setGroupIndex(1);
    BtnEmiModeA->setDown(true);
    CaptionLabel(page, "Label_SamplingEmission", "Sampling Emission", 8, 166, 170);
    NumEdit_SamplingEmission = Place(new TNumEdit(page), "NumEdit_SamplingEmission", 184, 162, 90, 28);
    NumEdit_SamplingEmission->setNumFormat(QStringLiteral("%5.1f"));
    NumEdit_SamplingEmission->setMinValue(0.0);
    NumEdit_SamplingEmission->setMaxValue(10.0);
    NumEdit_SamplingEmission->setRangeCheck(true);
    NumEdit_SamplingEmission->setDoubleValue(5.0);

    // Shown before the handlers are attached, so that filling the controls does not count as input
    // by the operator.
    showEShowerCalibration();
    // A change made by showEShowerCalibration is ignored through the flag; only one by the
    // operator is stored and passed on. Condenser A is element 1 and condenser B element 2.
    SpinEdit_CondenserA->OnChange = [this](QObject*) {
        if (!FormEShower || eShowerShowing_)
            return;
        FormEShower->Condenser[1] = SpinEdit_CondenserA->Value();
        FormEShower->UpdateCondenserA(true);
    };
    SpinEdit_CondenserB->OnChange = [this](QObject*) {
        if (!FormEShower || eShowerShowing_)
            return;
        FormEShower->Condenser[2] = SpinEdit_CondenserB->Value();
        FormEShower->UpdateCondenserB(true);
    };
    UpDown_EIRatio->OnClick = [this](QObject*, TUDBtnType) {
        if (!FormEShower)
            return;
        // Position 25 gives a ratio of 2.5. The text does not follow the arrows by itself, so the
        // calibration is shown again afterwards.
        FormEShower->EIRatio = UpDown_EIRatio->Position() / 10.0;
        FormEShower->UpdateEIRatio(true);
        showEShowerCalibration();
    };
    BtnFilaSave->OnClick = [](QObject* s) {
        if (FormEShower)
            (void)FormEShower->OnFilamentSave(s);
    };
    BtnEmiSave->OnClick = [](QObject* s) {
        if (FormEShower)
            (void)FormEShower->OnEmissionSave(s);
    };
    BtnEmiModeA->OnClick = [](QObject* s) {
        if (FormEShower)
            FormEShower->OnModeA(s);
    };
    BtnEmiModeB->OnClick = [](QObject* s) {
        if (FormEShower)
            FormEShower->OnModeB(s);
    };
    NumEdit_SamplingEmission->OnExit = [this](QObject*) {
        if (FormEShower)
            FormEShower->SamplingEmission = NumEdit_SamplingEmission->DoubleValue();
    };
    createEGunParamEdits();
    // Makes the new controls findable through Control by name. It comes last so that the
    // electron-gun edits are included, and it passes over unnamed controls and names already
    // registered.
    for (QWidget* w : page->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !Control(w->objectName()))
            registerControl(w);
}

void TMainteForm::createEGunParamEdits()
{
    using namespace mainteeshower;
    QWidget* page = TabOpticsEShower;
    // Each row holds the address of the member that is to receive its edit, so one loop can create
    // the edits and fill the members.
    const struct {
        TNumEdit** edit;
        const char* name;
        const char* label;
        const char* caption;
        int y;
    } edits[] = {
        { &NumEdit_EGunParam1, "NumEdit_EGunParam1", "Label_EGunParam1", "E-Gun Param 1", 14 },
        { &NumEdit_EGunParam2, "NumEdit_EGunParam2", "Label_EGunParam2", "E-Gun Param 2", 50 },
    };
    int index = 0;
    for (const auto& e : edits) {
        CaptionLabel(page, e.label, e.caption, 624, e.y + 4, 140);
        TNumEdit* edit = Place(new TNumEdit(page), e.name, 770, e.y, 100, 28);
        // Empty until the operator gives a value: nothing is sent before.
        edit->setMinValue(kEGunParamMin);
        edit->setMaxValue(kEGunParamMax);
        edit->setRangeCheck(true);
        edit->setFieldCaption(QLatin1String(e.caption));
        // Captures index by value, so each edit keeps its own number although the loop counts on.
        const auto give = [this, edit, index] {
            // Only what was typed is given: passing through the edit gives nothing.
            if (!edit->isModified())
                return;
            // Cleared before the value is given, so a refused value is not offered again until it
            // is edited, and leaving the edit while the message is up gives nothing twice.
            edit->setModified(false);
            (void)SetEGunParam(index, edit->DoubleValue());
        };
        edit->OnExit = [give](QObject*) { give(); };
        // Return does not leave the edit, so the range check is run here by hand. Its exception is
        // caught and shown at once, as it must not escape from a signal handler; the value then
        // stays marked as typed.
        QObject::connect(edit, &QLineEdit::returnPressed, edit, [edit, give] {
            if (!edit->isModified())
                return;
            try {
                edit->ValidateEdit();
            } catch (const EDBEditError& error) {
                HandleException(error);
                return;
            }
            give();
        });
        *e.edit = edit;
        ++index;
    }
}

// Only stores the value for the timer to send; true therefore means accepted, not sent. Index 0 is
// the parameter the operator sees as number 1.
bool TMainteForm::SetEGunParam(int index, double value)
{
    if (index < 0 || index >= kEGunParamsOnPage)
        return false;
    // Written as a negated range test so that a value that is not a number is refused too: every
    // comparison with it is false.
    if (!(value >= kEGunParamMin && value <= kEGunParamMax)) {
        MessageDlg(FieldValueMessage(QStringLiteral("E-Gun Param %1").arg(index + 1), FloatToStr(value),
                       kEGunParamMin, kEGunParamMax),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    EGunParams[static_cast<std::size_t>(index)] = value;
    return true;
}

// EGunParams has two parts: the first kEGunSetPoints elements are the values given, the next ones
// the values last sent. A value goes out when it differs from its sent partner by at least one
// step; smaller changes wait until they add up.
void TMainteForm::TimerEGunParaTimer()
{
    // The comparison allows for the binary form of decimals, so that 5.1
    // after 5.0 counts as the step it was typed as.
    constexpr double kSlack = 1e-9;
    for (int i = 0; i < kEGunSetPoints; ++i) {
        const double given = EGunParams[static_cast<std::size_t>(i)];
        // A reference, so that the assignment below updates the array itself.
        double& sent = EGunParams[static_cast<std::size_t>(kEGunSetPoints + i)];
        if (given == kEGunParamNotGiven || std::abs(given - sent) < kEGunParamStep - kSlack)
            continue;
        // The sent value is noted only after success, so a failed send still differs at the next
        // tick and is tried again.
        if (sendEGunParam(i, given))
            sent = given;
    }
}

// Sends one set-point and returns true only when the link took it, which is what the timer relies
// on to mark it as sent.
bool TMainteForm::sendEGunParam(int index, double value)
{
    // The page gives the first two set-points; the shower takes them as a
    // hundredth of what was typed. The other two are never given.
    constexpr double kScale = 0.01;
    // Without the link the value counts as not sent and goes out at a later tick, once there is
    // one.
    if (index >= kEGunParamsOnPage || !KyrCom)
        return false;
    // Checked again although SetEGunParam has done so, because the array is also written
    // elsewhere, as at the window's creation. The refusal is only logged: a message would come
    // back at every tick.
    if (!(value >= kEGunParamMin && value <= kEGunParamMax)) {
        qCWarning(lcMainteEShower) << "electron-gun parameter" << index + 1 << value << "refused: outside"
                                   << kEGunParamMin << "to" << kEGunParamMax;
        return false;
    }
    // One bit for each set-point, 1 for the first and 2 for the second, so a failure of one does
    // not silence the message for the other.
    const unsigned bit = 1U << index;
    try {
        // A typed 5.0 goes out as 0.05.
        if (index == 0)
            KyrCom->SetEShowerParam1(value * kScale);
        else
            KyrCom->SetEShowerParam2(value * kScale);
    } catch (const Exception& e) {
        // Tried again at the next tick; told once until a send gets through.
        const bool told = eGunParamFailing_ & bit;
        // Set before the message appears: the timer can tick while the dialog is open, and a
        // further failure would otherwise open another one.
        eGunParamFailing_ |= bit;
        if (!told)
            MessageDlg(QStringLiteral("E-Gun Param %1 (%2) could not be sent: %3")
                           .arg(index + 1)
                           .arg(FloatToStr(value), QString::fromStdString(e.what())),
                TMsgDlgType::mtError, mbOK);
        return false;
    }
    // A successful send ends the silence, so the next failure is told again.
    eGunParamFailing_ &= ~bit;
    return true;
}

// Copies the calibration from the E-shower window to the controls. The first spin edit stands for
// the whole group, as the controls are created together.
void TMainteForm::showEShowerCalibration()
{
    if (!FormEShower || !SpinEdit_CondenserA)
        return;
    const TFormEShower& e = *FormEShower;
    // Setting the spin edits runs their change handlers. Without the flag they would write the
    // rounded number back: a condenser at 120.4 would become 120 just by being shown.
    eShowerShowing_ = true;
    SpinEdit_CondenserA->setValue(static_cast<int>(Round(e.Condenser[1])));
    SpinEdit_CondenserB->setValue(static_cast<int>(Round(e.Condenser[2])));
    // A ratio of 2.5 gives position 25 and the text 2.5.
    UpDown_EIRatio->setPosition(static_cast<int>(Round(e.EIRatio * 10.0)));
    Edit_EIRatio->setText(Format(QStringLiteral("%4.1f"), { e.EIRatio }).trimmed());
    BtnEmiModeB->setDown(e.ModeB);
    BtnEmiModeA->setDown(!e.ModeB);
    eShowerShowing_ = false;
}

void TMainteForm::GroupBox_EShowerRatioDblClick(QObject*)
{
    if (!FormEShower)
        return;
    ShowInFront(FormEShower);
    FormEShower->raise();
}

// Sets the edit and the E-shower window to the same emission, so that they agree before anything
// is typed, and then fetches the calibration, which may have changed since the page was last
// shown.
void TMainteForm::ShowEShowerPage()
{
    // Each showing starts the filament sampling at emission 5.0; the
    // operator may type another before sampling.
    if (NumEdit_SamplingEmission)
        NumEdit_SamplingEmission->setDoubleValue(5.0);
    if (FormEShower)
        FormEShower->SamplingEmission = 5.0;
    showEShowerCalibration();
}
