/*
 * Builds the form on which an operator tunes the edge-search settings of the current line and runs
 * single measurements by line number. The constructor lays out the controls and ties each
 * parameter edit to one TMLineParam field through fields_. ShowLine copies a line into the edits,
 * and ParameterChanged writes an edited value back to CurrentStdLine; filling_ keeps the two
 * directions apart, so showing a line stores nothing. The measurement handlers take the engine
 * from PreparedEngine, which first hands it the line set, and results reach the memo through
 * AddAnswer. Profiling and stepping are passed on to MLengthForm and do nothing without it.
 */
#include "measure/MeasGuide.h"

#include <algorithm>
#include <functional>
#include <type_traits>

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>

#include "foundation/controls/RZNEdit.h"
#include "measure/SetStandard.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureParams.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

TFormMeasGuide* FormMeasGuide = nullptr;

namespace measguide
{

// Names and places a control, then returns the same pointer with its own type, so that creating,
// placing and assigning to a member fit in one expression. Positions are pixels within the parent;
// no layout moves the control later.
template <class T> T* At(T* control, const char* name, QRect where)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(where);
    return control;
}

TButton* Button(QWidget* parent, const char* name, const char* caption, QRect where)
{
    return At(new TButton(QString::fromLatin1(caption), parent), name, where);
}

// No pointer is kept: the parent given to the constructor owns the label and deletes it.
void Label(QWidget* parent, const char* caption, QRect where)
{
    (new TLabel(QString::fromLatin1(caption), parent))->setGeometry(where);
}

// The edits take any value: the engine reports what it cannot use.
TIntegerEdit* Whole(QWidget* parent, const char* name, QRect where, int start = 0)
{
    // The range is set before the value, so that a start value is not held to whatever limits the
    // edit was created with.
    auto* e = At(new TIntegerEdit(parent), name, where);
    e->setMinValue(-2147483647);
    e->setMaxValue(2147483647);
    e->setValue(start);
    return e;
}

TRealEdit* Real(QWidget* parent, const char* name, QRect where)
{
    auto* e = At(new TRealEdit(parent), name, where);
    e->setMinValue(-1e300);
    e->setMaxValue(1e300);
    e->setValue(0);
    return e;
}

// A parameter edit with its caption: a whole-number edit or a real one.
struct EditRow {
    // Exactly one of whole and real must be set. They point at the form's members, not at edits,
    // because EditGrid creates the edit and writes its address there.
    const char* caption;
    const char* name;
    TIntegerEdit** whole;
    TRealEdit** real;
};

// The rows in two columns, perRow rows to a column, from the top given.
void EditGrid(QWidget* page, int top, int perColumn, std::initializer_list<EditRow> rows)
{
    // Rows fill the left column downwards, then the right one. With top 304 and perColumn 6, row 7
    // gets x = 232 and y = 304 + (7 % 6) * 28 = 332. There is no third column: row 12 would land
    // on row 6, so a grid holds at most twice perColumn rows.
    int i = 0;
    for (const EditRow& r : rows) {
        const int x = i < perColumn ? 4 : 232, y = top + (i % perColumn) * 28;
        // The caption sits 3 pixels lower than its edit, to bring its text level with the text in
        // the taller box.
        Label(page, r.caption, { x, y + 3, 110, 16 });
        const QRect where { x + 116, y, 90, 21 };
        // whole is tested first, so a row with neither pointer set would write through a null
        // real.
        if (r.whole)
            *r.whole = Whole(page, r.name, where);
        else
            *r.real = Real(page, r.name, where);
        ++i;
    }
}

QString Number(double v)
{
    // Up to 15 significant digits without trailing zeros: 12.5 gives "12.5" and a third gives
    // "0.333333333333333". Very large or small values switch to exponent form.
    return QString::number(v, 'g', 15);
}

// An edit of a whole number or a real shows and stores one field of the line,
// whole or real itself.
template <class Edit, class Field> TGuideField FieldOf(Edit* edit, Field TMLineParam::*field)
{
    // Both functions capture the edit and the member pointer by value, so the TGuideField can be
    // copied into fields_ freely. The edit itself must exist before this call and outlive the
    // functions.
    TGuideField f;
    f.Edit = edit;
    // The branch is chosen at compile time by the kind of edit, not of field, so a whole-number
    // field may also be shown in a real edit.
    f.Show = [edit, field](const TMLineParam& p) {
        if constexpr (std::is_same_v<Edit, TIntegerEdit>)
            edit->setValue(static_cast<int>(p.*field));
        else
            edit->setValue(static_cast<double>(p.*field));
    };
    // The cast goes back to the field's own type; a real typed for a whole-number field would lose
    // its fraction here.
    f.Store = [edit, field](TMLineParam& p) { p.*field = static_cast<Field>(edit->Value()); };
    return f;
}

} // namespace measguide

// The order matters in three places: the series join the chart before its axes are made, EditGrid
// creates the edits before fields_ takes their pointers, and OnChange is connected last, so that
// the starting values set during construction do not reach ParameterChanged.
TFormMeasGuide::TFormMeasGuide(QWidget* parent)
    : TForm(parent)
{
    using namespace measguide;
    setObjectName(QStringLiteral("FormMeasGuide"));
    setWindowTitle(QStringLiteral("Measure Guide"));
    setStayOnTop(true);
    // The size is fixed because the controls have absolute positions: the memo ends at 480 + 272 =
    // 752 across and 8 + 544 = 552 down, just inside 760 by 560.
    setFixedSize(760, 560);

    MemoAns = At(new TMemo(this), "MemoAns", { 480, 8, 272, 544 });
    MemoAns->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Label(this, "Line No.", { 8, 12, 60, 16 });
    TxtLineNum = At(new TEdit(this), "TxtLineNum", { 70, 8, 50, 21 });
    TxtLineNum->setReadOnly(true);
    BtnReverse = Button(this, "BtnReverse", "Reverse", { 200, 6, 80, 25 });
    BtnNextLine = Button(this, "BtnNextLine", "Next Line", { 290, 6, 80, 25 });
    BtnMemoClr = Button(this, "BtnMemoClr", "Clear", { 380, 6, 80, 25 });

    PageControl1 = At(new TPageControl(this), "PageControl1", { 8, 38, 464, 514 });
    TabSheet_Profile = new TTabSheet(PageControl1, QStringLiteral("Profile"));
    TabSheet_Profile->setObjectName(QStringLiteral("TabSheet_Profile"));
    TabSheet_Measure = new TTabSheet(PageControl1, QStringLiteral("Measure"));
    TabSheet_Measure->setObjectName(QStringLiteral("TabSheet_Measure"));

    // ---- "Profile"
    QWidget* p = TabSheet_Profile;
    // Ownership passes along: the chart takes the series added to it and the view takes the chart,
    // so the form deletes none of them itself.
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    Series1 = new QLineSeries();
    Series2 = new QLineSeries();
    Series3 = new QLineSeries();
    for (QLineSeries* s : { Series1, Series2, Series3 }) {
        s->setUseOpenGL(false);
        chart->addSeries(s);
    }
    Series1->setObjectName(QStringLiteral("Series1"));
    Series2->setObjectName(QStringLiteral("Series2"));
    Series3->setObjectName(QStringLiteral("Series3"));
    // Default axes are made from the series already in the chart and attached to them. Called
    // before the loop above, this would leave the series without axes, and ShowSeries would have
    // none to scale.
    chart->createDefaultAxes();
    Chart1 = At(new QChartView(chart, p), "Chart1", { 4, 4, 450, 220 });
    BtnProfile = Button(p, "BtnProfile", "Profile", { 4, 230, 80, 25 });
    Button1 = Button(p, "Button1", "Reset", { 90, 230, 80, 25 });
    EdLinePos = At(new TEdit(p), "EdLinePos", { 176, 232, 276, 21 });
    CbErrPrint = At(new TCheckBox(QStringLiteral("Add Error Print "), p), "CbErrPrint", { 4, 262, 140, 18 });
    CBShowLineRoughness = At(new TCheckBox(QStringLiteral("Show  Roughness"), p), "CBShowLineRoughness", { 150, 262, 140, 18 });
    auto* lock = At(new TGroupBox(QStringLiteral("Line Lock"), p), "GroupBox_LineLock", { 300, 256, 154, 40 });
    RBNo = At(new TRadioButton(QStringLiteral("None"), lock), "RBNo", { 6, 16, 50, 18 });
    RBadjustX = At(new TRadioButton(QStringLiteral("X"), lock), "RBadjustX", { 60, 16, 40, 18 });
    RBadjustY = At(new TRadioButton(QStringLiteral("Y"), lock), "RBadjustY", { 104, 16, 40, 18 });
    // The tags are the LineLock values that RBAdjustClick stores. ShowLine maps the same numbers
    // back to buttons by hand, so a change here must be made there too.
    RBNo->setTag(0);
    RBadjustX->setTag(1);
    RBadjustY->setTag(2);
    RBNo->setChecked(true);
    // Each row passes the address of a member that has no value yet; the pointers may be used only
    // after this call. The twelve rows fill both columns of six exactly.
    EditGrid(p, 304, 6,
        {
            { "Peak Type", "IePeakType", &IePeakType, nullptr },
            { "Peak Pos.", "IePkNum", &IePkNum, nullptr },
            { "Variance ON", "IeVarianceMode", &IeVarianceMode, nullptr },
            { "Variance Sum", "IeVarianceSum", &IeVarianceSum, nullptr },
            { "Filter", "ReFilter", nullptr, &ReFilter },
            { "Detect Lev.", "IeDetectLev", &IeDetectLev, nullptr },
            { "Detect Type", "IeDetectType", &IeDetectType, nullptr },
            { "Fit Lev. Low", "ReFitLevLo", nullptr, &ReFitLevLo },
            { "Fit Lev. Hi", "ReFitLevHi", nullptr, &ReFitLevHi },
            { "Slope Reg.", "IeSlope", &IeSlope, nullptr },
            { "Peak.Thres. ", "ReThresAuto", nullptr, &ReThresAuto },
            { "Deviation  Lev.", "ReDeviationLev", nullptr, &ReDeviationLev },
        });
    IeDetectType->setToolTip(QStringLiteral("0:Parabola Peak 1:Palabola and Raw Profile  2:Raw Peak  3:Raw Peak and threshold"));

    // ---- "Measure"
    QWidget* m = TabSheet_Measure;
    // Top of a button row: row 0 is at 8, row 6 at 188. The edits sit 2 pixels lower than their
    // button. The last button ends at 213, which leaves room for the grid at 230.
    const auto mrow = [](int i) { return 8 + i * 30; };
    BtnCal2L = Button(m, "BtnCal2L", "Cal MtoM", { 4, mrow(0), 110, 25 });
    IeCalLine0 = Whole(m, "IeCalLine0", { 120, mrow(0) + 2, 40, 21 }, 0);
    IeCalLine1 = Whole(m, "IeCalLine1", { 164, mrow(0) + 2, 40, 21 }, 1);
    BtnCal4L = Button(m, "BtnCal4L", "Cal PtoP", { 4, mrow(1), 110, 25 });
    IeCalLineC00 = Whole(m, "IeCalLineC00", { 120, mrow(1) + 2, 40, 21 }, 0);
    IeCalLineC01 = Whole(m, "IeCalLineC01", { 164, mrow(1) + 2, 40, 21 }, 2);
    IeCalLineC10 = Whole(m, "IeCalLineC10", { 208, mrow(1) + 2, 40, 21 }, 1);
    IeCalLineC11 = Whole(m, "IeCalLineC11", { 252, mrow(1) + 2, 40, 21 }, 3);
    BtnPtoL = Button(m, "BtnPtoL", "Cal PtoL", { 4, mrow(2), 110, 25 });
    IePtoL11 = Whole(m, "IePtoL11", { 120, mrow(2) + 2, 40, 21 }, 0);
    IePtoL12 = Whole(m, "IePtoL12", { 164, mrow(2) + 2, 40, 21 }, 2);
    IePtoL21 = Whole(m, "IePtoL21", { 208, mrow(2) + 2, 40, 21 }, 1);
    BtnLtoLAngle = Button(m, "BtnLtoLAngle", "Cal LtoL Angle", { 4, mrow(3), 110, 25 });
    IeLtoLAngle11 = Whole(m, "IeLtoLAngle11", { 120, mrow(3) + 2, 40, 21 }, 0);
    IeLtoLAngle12 = Whole(m, "IeLtoLAngle12", { 164, mrow(3) + 2, 40, 21 }, 1);
    BtnEdgeWidth = Button(m, "BtnEdgeWidth", "Cal Edge Width", { 4, mrow(4), 110, 25 });
    IeEdgeWEdge = Whole(m, "IeEdgeWEdge", { 120, mrow(4) + 2, 40, 21 }, 0);
    BtnLineMark = Button(m, "BtnLineMark", "LineMark", { 4, mrow(5), 110, 25 });
    IeLineMark0 = Whole(m, "IeLineMark0", { 120, mrow(5) + 2, 40, 21 }, 0);
    IeLineMark1 = Whole(m, "IeLineMark1", { 164, mrow(5) + 2, 40, 21 }, 1);
    BtnPCross = Button(m, "BtnPCross", "PCross", { 4, mrow(6), 110, 25 });
    IePCross0 = Whole(m, "IePCross0", { 120, mrow(6) + 2, 40, 21 }, 0);
    IePCross1 = Whole(m, "IePCross1", { 164, mrow(6) + 2, 40, 21 }, 1);
    BtnRepeat = Button(m, "BtnRepeat", "Repeat", { 300, mrow(5), 80, 25 });
    IeRepeat = Whole(m, "IeRepeat", { 386, mrow(5) + 2, 40, 21 }, 10);
    // The button and its count stay connected though hidden, so BtnRepeatClick still finds a count
    // of 10 when called from code.
    BtnRepeat->hide();
    IeRepeat->hide();
    EditGrid(m, 230, 5,
        {
            { "Proj. Length", "IeProjHeight", &IeProjHeight, nullptr },
            { "Proj. Lines", "IeProjWidth", &IeProjWidth, nullptr },
            { "Proj. Step", "IeProjStep", &IeProjStep, nullptr },
            { "Peak Recog. Cou.", "IePeakRecogCou", &IePeakRecogCou, nullptr },
            { "Reject Distance", "IeRejectDistance", &IeRejectDistance, nullptr },
            { "Line Fit Area", "IEfitArea", &IEfitArea, nullptr },
            { "DownToUp", "ReDownToUp", nullptr, &ReDownToUp },
            { "ConnctX_N", "IeConnectXn", &IeConnectXn, nullptr },
            { "Noise Level", "ReNoiseLevel", nullptr, &ReNoiseLevel },
        });
    Panel_Roughness = At(new TPanel(m), "Panel_Roughness", { 4, 380, 450, 40 });
    ButtonCalcRoughness = Button(Panel_Roughness, "ButtonCalcRoughness", "Calculate Roughness", { 6, 8, 150, 25 });
    IeRoughness = Whole(Panel_Roughness, "IeRoughness", { 170, 10, 50, 21 });
    // Hidden because it is no input: ShowLine puts the current line number here and
    // ButtonCalcRoughnessClick reads it.
    IeRoughness->hide();

    BtnProfile->OnClick = [this](QObject*) { BtnProfileClick(); };
    Button1->OnClick = [this](QObject*) { Button1Click(); };
    BtnNextLine->OnClick = [this](QObject*) { BtnNextLineClick(); };
    BtnReverse->OnClick = [this](QObject*) { BtnReverseClick(); };
    BtnMemoClr->OnClick = [this](QObject*) { BtnMemoClrClick(); };
    for (TRadioButton* b : { RBNo, RBadjustX, RBadjustY })
        b->OnClick = [this](QObject* s) { RBAdjustClick(s); };
    BtnCal2L->OnClick = [this](QObject*) { BtnCal2LClick(); };
    BtnCal4L->OnClick = [this](QObject*) { BtnCal4LClick(); };
    BtnPtoL->OnClick = [this](QObject*) { BtnPtoLClick(); };
    BtnLtoLAngle->OnClick = [this](QObject*) { BtnLtoLAngleClick(); };
    BtnEdgeWidth->OnClick = [this](QObject*) { BtnEdgeWidthClick(); };
    BtnLineMark->OnClick = [this](QObject*) { BtnLineMarkClick(); };
    BtnRepeat->OnClick = [this](QObject*) { BtnRepeatClick(); };
    BtnPCross->OnClick = [this](QObject*) { BtnPCrossClick(); };
    ButtonCalcRoughness->OnClick = [this](QObject*) { ButtonCalcRoughnessClick(); };
    using measguide::FieldOf;
    // One entry for each edit made by the two grids. An edit left out of this list would neither
    // show its line's value nor store what is typed.
    fields_ = {
        FieldOf(IePeakType, &TMLineParam::EdgeSearchType),
        FieldOf(IePkNum, &TMLineParam::EdgePosition),
        FieldOf(IeVarianceMode, &TMLineParam::VarianceMode),
        FieldOf(IeVarianceSum, &TMLineParam::VarianceSum),
        FieldOf(ReFilter, &TMLineParam::FilterFreq),
        FieldOf(IeDetectLev, &TMLineParam::EdgeDetectLevel),
        FieldOf(IeDetectType, &TMLineParam::EdgeDetectType),
        FieldOf(ReFitLevLo, &TMLineParam::FittingLevelLow),
        FieldOf(ReFitLevHi, &TMLineParam::FittingLevelHigh),
        FieldOf(IeSlope, &TMLineParam::SlopeRegion),
        FieldOf(ReThresAuto, &TMLineParam::EdgeThresholdAutoLevel),
        FieldOf(ReDeviationLev, &TMLineParam::PeakDeviationCoe),
        FieldOf(IeProjHeight, &TMLineParam::ProjHeight),
        FieldOf(IeProjWidth, &TMLineParam::ProjWidth),
        FieldOf(IeProjStep, &TMLineParam::ProjStep),
        FieldOf(IePeakRecogCou, &TMLineParam::PeakRecognizeCount),
        FieldOf(IeRejectDistance, &TMLineParam::RejectDistance),
        FieldOf(IEfitArea, &TMLineParam::ApproximateArea),
        FieldOf(ReDownToUp, &TMLineParam::DownToUpWidth),
        FieldOf(IeConnectXn, &TMLineParam::ConnectXn),
        FieldOf(ReNoiseLevel, &TMLineParam::ProfileNoizeLevel),
    };
    // The edit pointer is copied into the handler instead of a reference to the entry, so the
    // handler does not depend on where fields_ keeps its elements.
    for (const TGuideField& f : fields_)
        f.Edit->OnChange = [this, e = f.Edit](QObject*) { ParameterChanged(e); };
}

// ---------------------------------------------------------------- what others show here

void TFormMeasGuide::AddAnswer(const QString& text)
{
    // Each call starts a new paragraph, so callers pass text without a line break of their own.
    MemoAns->appendPlainText(text);
}

void TFormMeasGuide::ShowLine(int index, const TStdSegment* line)
{
    // While this is set, ParameterChanged and RBAdjustClick return at once. Otherwise a change
    // signalled by filling the edits could be written into CurrentStdLine, which need not be the
    // line being shown.
    filling_ = true;
    TxtLineNum->setText(QString::number(index));
    IeRoughness->setValue(index);
    // With no line, the position, the parameter edits and the lock buttons keep what they showed
    // before. A LineLock other than 1 or 2 selects None.
    if (line) {
        EdLinePos->setText(Format(QStringLiteral("(%.1f, %.1f)-(%.1f, %.1f)"), { line->P1.X, line->P1.Y, line->P2.X, line->P2.Y }));
        for (const TGuideField& f : fields_)
            f.Show(*line);
        (line->LineLock == 1 ? RBadjustX : line->LineLock == 2 ? RBadjustY : RBNo)->setChecked(true);
    }
    filling_ = false;
}

void TFormMeasGuide::ShowSeries(int series, int count, const double* x, const double* y, TColor color)
{
    // A series number outside 0 to 2 is ignored, without touching the chart.
    QLineSeries* s = series == 0 ? Series1 : series == 1 ? Series2 : series == 2 ? Series3 : nullptr;
    if (!s)
        return;
    // The points are gathered first and swapped in with one replace, so the series is updated once
    // and not point by point. A count of zero or less reads neither array and empties the series.
    QList<QPointF> points;
    points.reserve(std::max(count, 0));
    for (int k = 0; k < count; ++k)
        points.append({ x[k], y[k] });
    s->setColor(ColorToQColor(color));
    s->replace(points);
    // The axes follow every series shown.
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    // The first point found sets all four limits and later ones widen them. Without this flag the
    // starting 0 and 1 would count as data: x values from 200 to 300 would give an axis from 0 to
    // 300.
    bool any = false;
    for (const QLineSeries* each : { Series1, Series2, Series3 })
        for (const QPointF& q : each->points()) {
            x0 = any ? std::min(x0, q.x()) : q.x();
            x1 = any ? std::max(x1, q.x()) : q.x();
            y0 = any ? std::min(y0, q.y()) : q.y();
            y1 = any ? std::max(y1, q.y()) : q.y();
            any = true;
        }
    // With all three series empty the axes keep their last range.
    if (!any)
        return;
    QChart* chart = Chart1->chart();
    const auto horizontal = chart->axes(Qt::Horizontal), vertical = chart->axes(Qt::Vertical);
    // A range needs some width: if every point has y = 5, the vertical axis runs from 5 to 6.
    if (!horizontal.isEmpty())
        horizontal.first()->setRange(x0, x1 > x0 ? x1 : x0 + 1);
    if (!vertical.isEmpty())
        vertical.first()->setRange(y0, y1 > y0 ? y1 : y0 + 1);
}

void TFormMeasGuide::ParameterChanged(TCommonEdit* edit)
{
    // The value goes to the line that is current now, and only the field tied to this edit is
    // written, so the line's other settings stay as they are.
    TStdSegment* line = CurrentStdLine;
    if (filling_ || !line)
        return;
    for (const TGuideField& f : fields_)
        if (f.Edit == edit)
            f.Store(*line);
}

// ---------------------------------------------------------------- the current line

void TFormMeasGuide::BtnProfileClick()
{
    if (MLengthForm)
        MLengthForm->ProfileCurrentLine();
}

void TFormMeasGuide::Button1Click()
{
    // Only the step counter goes back to zero; the curves and the memo stay.
    if (MLengthForm)
        MLengthForm->ProfileStep = 0;
}

void TFormMeasGuide::BtnNextLineClick()
{
    if (MLengthForm)
        MLengthForm->StepToNextLine();
}

void TFormMeasGuide::BtnReverseClick()
{
    // The ends are swapped inside the segment itself, so the next measurement gets the line in its
    // new direction when PreparedEngine hands over the set.
    if (TStdSegment* line = CurrentStdLine)
        std::swap(line->P1, line->P2);
    if (MLengthForm)
        MLengthForm->RedrawLines();
}

void TFormMeasGuide::BtnMemoClrClick()
{
    MemoAns->Clear();
    if (MLengthForm)
        MLengthForm->RedrawLines();
}

void TFormMeasGuide::RBAdjustClick(QObject* Sender)
{
    if (filling_ || !CurrentStdLine)
        return;
    // A button that is not checked is passed over, so only the chosen one stores its tag: X stores
    // 1, Y stores 2, None stores 0.
    if (const auto* b = qobject_cast<TRadioButton*>(Sender); b && b->isChecked())
        CurrentStdLine->LineLock = static_cast<int32_t>(b->Tag());
}

// ---------------------------------------------------------------- measurements

TLineCalc* TFormMeasGuide::PreparedEngine() const
{
    // Tested from the window inwards, since each pointer is reached through the one before it.
    // Callers must be ready for null and then measure nothing.
    if (!MLengthForm || !MLengthForm->Engine || !MLengthForm->LineSet || !MLengthForm->LineSet->LineList)
        return nullptr;
    TLineCalc* engine = MLengthForm->Engine;
    // Handed over before every measurement, so that settings edited or ends reversed since the
    // last one are taken into account.
    engine->SetLines(*MLengthForm->LineSet->LineList);
    return engine;
}

// The offsets and gains are reset after the measurement, whether it succeeded or not, so this run
// still uses the values found in the engine. They are left alone only when there is no engine.
void TFormMeasGuide::BtnCal2LClick()
{
    TLineCalc* engine = PreparedEngine();
    if (!engine)
        return;
    TDistanceResult r;
    if (engine->MeasureLineToLine(r, IeCalLine0->Value(), IeCalLine1->Value(), 1)) {
        AddAnswer(measguide::Number(r.Distance));
        AddAnswer(QStringLiteral("XL=") + measguide::Number(r.X));
        AddAnswer(QStringLiteral("YL=") + measguide::Number(r.Y));
    }
    // What follows measures against the standard itself, uncorrected.
    engine->OffsetX = 0;
    engine->OffsetY = 0;
    engine->GainX = 1;
    engine->GainY = 1;
}

void TFormMeasGuide::BtnCal4LClick()
{
    TLineCalc* engine = PreparedEngine();
    TDistanceResult r;
    // The engine is tested first, so a null one is never called; a failed measurement adds nothing
    // to the memo.
    if (!engine
        || !engine->MeasurePointToPoint(r, IeCalLineC00->Value(), IeCalLineC01->Value(), IeCalLineC10->Value(), IeCalLineC11->Value()))
        return;
    AddAnswer(measguide::Number(r.Distance));
    AddAnswer(QStringLiteral("XL=") + measguide::Number(r.X));
    AddAnswer(QStringLiteral("YL=") + measguide::Number(r.Y));
}

void TFormMeasGuide::BtnPtoLClick()
{
    TLineCalc* engine = PreparedEngine();
    TDistanceResult r;
    if (engine && engine->MeasurePointToLine(r, IePtoL11->Value(), IePtoL12->Value(), IePtoL21->Value()))
        AddAnswer(measguide::Number(r.Distance));
}

void TFormMeasGuide::BtnLtoLAngleClick()
{
    TLineCalc* engine = PreparedEngine();
    double angle = 0;
    if (engine && engine->MeasureAngle(angle, IeLtoLAngle11->Value(), IeLtoLAngle12->Value()))
        AddAnswer(measguide::Number(angle));
}

void TFormMeasGuide::BtnEdgeWidthClick()
{
    TLineCalc* engine = PreparedEngine();
    TEdgePairRecord r;
    if (!engine || !engine->MeasureLineWidth(r, IeEdgeWEdge->Value()))
        return;
    // Both angles share one memo line, separated by a space, and so do the two centre coordinates
    // below.
    AddAnswer(QStringLiteral("angle=") + measguide::Number(r.Angle1) + QLatin1Char(' ') + measguide::Number(r.Angle2));
    AddAnswer(QStringLiteral("middle=") + measguide::Number(r.CentreX) + QLatin1Char(' ') + measguide::Number(r.CentreY));
}

void TFormMeasGuide::BtnLineMarkClick()
{
    TLineCalc* engine = PreparedEngine();
    TEdgePairRecord r;
    if (!engine || !engine->MeasureDownUpLine(r, IeLineMark0->Value(), IeLineMark1->Value()))
        return;
    // Each number is padded to eight characters with two decimals, so 12.5 takes three leading
    // spaces and the start and end lines match in layout.
    AddAnswer(Format(QStringLiteral("ST(%8.2f %8.2f)"), { r.FirstX, r.FirstY }));
    AddAnswer(Format(QStringLiteral("ED(%8.2f %8.2f)"), { r.LastX, r.LastY }));
}

void TFormMeasGuide::BtnRepeatClick()
{
    // Each pass is a complete LineMark run with the engine prepared afresh. Failed passes count
    // but print nothing, and a count of zero or less runs none.
    for (int i = 0; i < IeRepeat->Value(); ++i)
        BtnLineMarkClick();
}

void TFormMeasGuide::BtnPCrossClick()
{
    TLineCalc* engine = PreparedEngine();
    TCrossPointRecord r;
    if (!engine || !engine->MeasureCrossPoint(r, IePCross0->Value(), IePCross1->Value()))
        return;
    AddAnswer(QStringLiteral("XL=") + measguide::Number(r.X));
    AddAnswer(QStringLiteral("YL=") + measguide::Number(r.Y));
}

void TFormMeasGuide::ButtonCalcRoughnessClick()
{
    TLineCalc* engine = PreparedEngine();
    TDistanceResult r;
    // The line is given as both arguments, so it is measured against itself. The distance and the
    // success flag are dropped here, and this handler writes nothing to the memo.
    if (engine)
        (void)engine->MeasureLineToLine(r, IeRoughness->Value(), IeRoughness->Value(), 1);
}
