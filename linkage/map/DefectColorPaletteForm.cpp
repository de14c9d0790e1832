/*
 * Edits the five size ranges and five class ranges, each with a colour, beside histograms of the
 * defects' sizes and classes. TDefectMap::EditPalette fills the form from the map's fields, hands
 * it the defect table through SetData, shows it modally and writes ranges and colours back only on
 * OK. SetData copies sizes and classes into values_, from which the size histogram is rebuilt
 * whenever the size window changes. The series hold the bars, while the edits' text and the
 * panels' palettes hold the ranges and colours. Bars must therefore be built before
 * ColorHistograms runs, since colouring reads the series' points and the current edits and panels.
 */
#include "linkage/map/DefectColorPaletteForm.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QLineSeries>
#include <QTabWidget>
#include <QValueAxis>

#include "foundation/numeric/CheckedNumber.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/CommonDialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
const QColor kPaletteDefault = QColor(Qt::gray);

TEdit* paletteEdit(QWidget* parent, const QString& name, const QString& text, int x, int y)
{
    auto* e = new TEdit(parent);
    e->setObjectName(name);
    e->setText(text);
    e->setGeometry(x, y, 80, 22);
    return e;
}

// The text an error in a bound or window edit brings back.
constexpr const char* kFormerText = "kyrFormerText";
const QString kIncorrect = QStringLiteral("Incorrect Data !  Please Retry.");

// The scroll arrows lie side by side: the left one moves the window down,
// the right one up.
class TAcrossUpDown : public TUpDown
{
public:
    explicit TAcrossUpDown(QWidget* parent)
        : TUpDown(parent)
    {
        if (auto* up = findChild<QToolButton*>(QStringLiteral("UpButton")))
            up->setArrowType(Qt::RightArrow);
        if (auto* down = findChild<QToolButton*>(QStringLiteral("DownButton")))
            down->setArrowType(Qt::LeftArrow);
    }

protected:
    // The base handler is not called, so the two halves set here stand. An odd width gives its
    // spare pixel to the right button: 41 splits into 20 and 21.
    void resizeEvent(QResizeEvent*) override
    {
        const int half = width() / 2;
        if (auto* down = findChild<QToolButton*>(QStringLiteral("DownButton")))
            down->setGeometry(0, 0, half, height());
        if (auto* up = findChild<QToolButton*>(QStringLiteral("UpButton")))
            up->setGeometry(half, 0, width() - half, height());
    }
};

TUpDown* windowUpDown(QWidget* page, const QString& name, int x, int min, int max, int position)
{
    auto* u = new TUpDown(page);
    u->setObjectName(name);
    u->setGeometry(x, 230, 17, 22);
    u->setMin(min);
    u->setMax(max);
    u->setPosition(position);
    return u;
}

// Hands the new chart and series back through the reference parameters. The view owns the chart
// and the chart owns the series, so the form's raw pointers to them are not deleted separately.
QChartView* paletteChart(QWidget* page, const QString& name, QChart*& chart, QLineSeries*& series)
{
    chart = new QChart();
    series = new QLineSeries(chart);
    series->setColor(kPaletteDefault);
    chart->addSeries(series);
    // Must come after addSeries, because the default axes are made for the series already in the
    // chart. The axes are later looked up by orientation to set the visible range.
    chart->createDefaultAxes();
    chart->legend()->hide();
    chart->setBackgroundBrush(QColor(0, 0, 128));
    auto* view = new QChartView(chart, page);
    view->setObjectName(name);
    view->setGeometry(4, 4, 336, 220);
    // A click on the chart hands its value to the bound edit that keeps the focus.
    view->setFocusPolicy(Qt::NoFocus);
    // The viewport is a widget of its own and is the one that receives the clicks, so it needs the
    // same policy as the view.
    view->viewport()->setFocusPolicy(Qt::NoFocus);
    return view;
}
} // namespace

TFormColorPalette::TFormColorPalette(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormColorPalette"));
    setWindowTitle(QStringLiteral("Color Palette"));
    setFixedSize(352, 530);
    PageControl = new QTabWidget(this);
    PageControl->setGeometry(0, 0, 352, 480);
    auto* sizePage = new QWidget();
    auto* classPage = new QWidget();
    PageControl->addTab(sizePage, QStringLiteral("Size Palette"));
    PageControl->addTab(classPage, QStringLiteral("Class Palette"));
    ChartSize = paletteChart(sizePage, QStringLiteral("ChartSize"), sizeChart_, sizeSeries_);
    ChartClass = paletteChart(classPage, QStringLiteral("ChartClass"), classChart_, classSeries_);
    // Mouse events of a graphics view arrive at its viewport, so the filter is installed there and
    // eventFilter compares against viewport().
    for (QChartView* v : { ChartSize, ChartClass })
        v->viewport()->installEventFilter(this);
    EditSizeMin = paletteEdit(sizePage, QStringLiteral("EditSizeMin"), QStringLiteral("0"), 10, 230);
    UpDownSizeMin = windowUpDown(sizePage, QStringLiteral("UpDownSizeMin"), 90, 0, 999, 0);
    EditSizeMax = paletteEdit(sizePage, QStringLiteral("EditSizeMax"), QStringLiteral("100"), 245, 230);
    UpDownSizeMax = windowUpDown(sizePage, QStringLiteral("UpDownSizeMax"), 325, 1, 1000, 100);
    UpDownScroll = new TAcrossUpDown(sizePage);
    UpDownScroll->setObjectName(QStringLiteral("UpDownScroll"));
    UpDownScroll->setGeometry(147, 230, 40, 22);
    UpDownScroll->setMin(-1000);
    UpDownScroll->setMax(1000);
    // The arrows only give a direction: btNext moves the window up, the other button down. The
    // up-down's own position carries no meaning.
    UpDownScroll->OnClick = [this](QObject*, TUDBtnType button) { ScrollWindow(button == TUDBtnType::btNext); };
    for (const auto& pair : { std::pair { EditSizeMin, UpDownSizeMin }, std::pair { EditSizeMax, UpDownSizeMax } }) {
        TEdit* edit = pair.first;
        TUpDown* upDown = pair.second;
        // A click only writes the new position into the edit. The histogram is rebuilt when the
        // mouse is released, through WindowUpDownReleased.
        upDown->OnClick = [edit, upDown](QObject*, TUDBtnType) { edit->setText(QString::number(upDown->Position())); };
        upDown->OnMouseUp = [this](QObject*) { WindowUpDownReleased(); };
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] { WindowEditDone(edit); });
        edit->OnExit = [this, edit](QObject*) { WindowEditDone(edit); };
        // The text is saved on entry so that WindowEditDone has something to restore if the new
        // text is refused.
        edit->OnEnter = [edit](QObject*) { edit->setProperty(kFormerText, edit->Text()); };
    }
    const QColor starts[] = { Qt::red, QColor(224, 255, 255), QColor(255, 255, 224), QColor(144, 238, 144),
        QColor(255, 192, 203) };
    for (int k = 0; k < 5; ++k) {
        const int y = 262 + k * 30;
        // Builds one row of a page: colour panel, lower bound, "<=" and upper bound. Both pages
        // use the same y, so k = 2 puts row 3 at 322 on each. The object names follow from kind
        // and row, such as PaletteSize3, EditSizeA3 and EditSizeB3. The bounds start empty, and an
        // empty pair colours no bar.
        const auto row = [&](QWidget* page, const QString& kind, std::array<TPanel*, 5>& panels,
                             std::array<TEdit*, 5>& a, std::array<TEdit*, 5>& b) {
            auto* p = new TPanel(page);
            p->setObjectName(QStringLiteral("Palette%1%2").arg(kind).arg(k + 1));
            p->setCaption(QString::number(k + 1));
            p->setGeometry(10, y, 40, 24);
            setPanelColor(p, starts[k]);
            panels[static_cast<size_t>(k)] = p;
            a[static_cast<size_t>(k)] = paletteEdit(page, QStringLiteral("Edit%1A%2").arg(kind).arg(k + 1), QString(), 60, y);
            auto* le = new TLabel(page);
            le->setCaption(QStringLiteral("<="));
            le->setGeometry(150, y, 30, 22);
            b[static_cast<size_t>(k)] = paletteEdit(page, QStringLiteral("Edit%1B%2").arg(kind).arg(k + 1), QString(), 185, y);
        };
        row(sizePage, QStringLiteral("Size"), PaletteSize, EditSizeA, EditSizeB);
        row(classPage, QStringLiteral("Class"), PaletteClass, EditClassA, EditClassB);
        auto* unit = new TLabel(sizePage);
        unit->setCaption(QStringLiteral("(um)"));
        unit->setGeometry(270, y, 40, 22);
    }
    for (TPanel* panel : PaletteSize)
        panel->installEventFilter(this);
    for (TPanel* panel : PaletteClass)
        panel->installEventFilter(this);
    // Wires one bound edit so that Enter and leaving it run the same check. The handlers outlive
    // this constructor, so edit and size are captured by value; capturing them by reference would
    // leave the handlers with dangling references.
    const auto bound = [this](TEdit* edit, bool size) {
        const auto done = [this, edit, size] {
            if (size)
                SizeBoundDone(edit);
            else
                ClassBoundDone(edit);
        };
        connect(edit, &QLineEdit::returnPressed, this, done);
        edit->OnExit = [done](QObject*) { done(); };
        edit->OnEnter = [edit](QObject*) { edit->setProperty(kFormerText, edit->Text()); };
        edit->installEventFilter(this);
    };
    for (size_t k = 0; k < 5; ++k) {
        bound(EditSizeA[k], true);
        bound(EditSizeB[k], true);
        bound(EditClassA[k], false);
        bound(EditClassB[k], false);
    }
    OKBtn = new TButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setCaption(QStringLiteral("OK"));
    OKBtn->setModalResult(mrOk);
    OKBtn->setGeometry(170, 490, 80, 30);
    CancelBtn = new TButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setCaption(QStringLiteral("Cancel"));
    CancelBtn->setModalResult(mrCancel);
    CancelBtn->setGeometry(260, 490, 80, 30);
    // The class histogram has a fixed number of bins, so it is sized here once instead of keeping
    // the 16 bins TChartData starts with. The size bins are set in BuildSizeHistogram.
    ClassData.BinCount = kClassBins;
    ClassData.Bins.assign(kClassBins, 0.0);
}

// The panel's palette is the only place the form keeps a range's colour, and panelColor reads it
// back from there. The background must be filled automatically for the Window colour to show.
void TFormColorPalette::setPanelColor(TPanel* panel, const QColor& colour)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    panel->setAutoFillBackground(true);
}

QColor TFormColorPalette::panelColor(const TPanel* panel) { return panel->palette().color(QPalette::Window); }

// Bins are centred on minimum + b * width, which is also where BuildSizeHistogram plots them. With
// a window of 0 to 100 the width is 1.5625: size 10 gives 6.4 and lands in bin 6, while size 100
// gives 64 and returns -1. A size less than half a bin below the minimum still counts in bin 0.
// The range is tested on the double before the cast, so a huge quotient cannot overflow the int.
// The width must not be zero.
int TFormColorPalette::SizeBin(double size, double minimum, double width)
{
    const double b = std::nearbyint((size - minimum) / width);
    return b >= 0.0 && b < kSizeBins ? static_cast<int>(b) : -1;
}

// Out-of-range classes are gathered in the end bins rather than dropped: -3 counts in bin 0 and
// 300 in bin 255.
int TFormColorPalette::ClassBin(int classNumber) { return std::clamp(classNumber, 0, kClassBins - 1); }

void TFormColorPalette::SetData(Table* defects)
{
    defects_ = defects;
    values_.clear();
    if (defects && defects->Active()) {
        // Each defect is reduced to the larger of its two sizes and its class, and a class that is
        // no number counts as 0. The copy lets the window be changed later without reading the
        // table again.
        for (const QVariantList& r :
            defects->ReadRecords({ QStringLiteral("SizeX"), QStringLiteral("SizeY"), QStringLiteral("Class") }))
            values_.emplace_back(std::max(r[0].toDouble(), r[1].toDouble()), StrToIntDef(r[2].toString().trimmed(), 0));
    }
    BuildSizeHistogram();
    ClassData.Bins.assign(kClassBins, 0.0);
    classSeries_->clear();
    if (!values_.empty()) {
        for (const auto& v : values_)
            ClassData.Bins[static_cast<size_t>(ClassBin(v.second))] += 1.0;
        for (int b = 0; b < kClassBins; ++b)
            classSeries_->append(b, ClassData.Bins[static_cast<size_t>(b)]);
    }
    ColorHistograms();
}

// Counts values_ into the window given by the two window edits, not by the up-downs, so callers
// must bring the edits' text up to date first. Without defects, or with a window of no positive
// width, the series stays empty and the axes keep their range.
void TFormColorPalette::BuildSizeHistogram()
{
    sizeSeries_->clear();
    if (values_.empty())
        return;
    SizeData.BinCount = kSizeBins;
    SizeData.MinValue = StrToCheckedFloatDef(EditSizeMin->Text(), 0.0);
    SizeData.MaxValue = StrToCheckedFloatDef(EditSizeMax->Text(), 100.0);
    const double w = (SizeData.MaxValue - SizeData.MinValue) / kSizeBins;
    if (w <= 0.0)
        return;
    SizeData.Bins.assign(kSizeBins, 0.0);
    // The vertical axis reaches at least 5, so a few defects do not fill the whole height.
    double top = 5.0;
    for (const auto& v : values_) {
        const int b = SizeBin(v.first, SizeData.MinValue, w);
        // The increment inside the max call does the counting, so it must run for each counted
        // defect, even when the top does not change.
        if (b >= 0)
            top = std::max(top, SizeData.Bins[static_cast<size_t>(b)] += 1.0);
    }
    for (int b = 0; b < kSizeBins; ++b)
        sizeSeries_->append(b * w + SizeData.MinValue, SizeData.Bins[static_cast<size_t>(b)]);
    // value(0) gives a null pointer when the chart has no such axis, hence the test.
    if (auto* axis = sizeChart_->axes(Qt::Horizontal).value(0))
        axis->setRange(SizeData.MinValue, SizeData.MaxValue);
    if (auto* axis = sizeChart_->axes(Qt::Vertical).value(0))
        axis->setRange(0.0, top);
}

void TFormColorPalette::colorSeries(QLineSeries* series, const TChartData&, const std::array<TEdit*, 5>& a,
    const std::array<TEdit*, 5>& b, const std::array<TPanel*, 5>& panels, std::vector<QColor>& out)
{
    const QList<QPointF> points = series->points();
    // Starting from the default colour returns bars to grey when a changed range no longer covers
    // them.
    out.assign(static_cast<size_t>(points.size()), kPaletteDefault);
    for (int k = 0; k < 5; ++k) {
        // An empty lower bound reads as 0 and an empty upper bound as -1, so a blank row matches
        // nothing, and neither does a row whose lower bound exceeds its upper one. Rows are
        // applied in order, so where ranges overlap the later row wins.
        const double lo = StrToCheckedFloatDef(a[static_cast<size_t>(k)]->Text().trimmed(), 0.0);
        const double hi = StrToCheckedFloatDef(b[static_cast<size_t>(k)]->Text().trimmed(), -1.0);
        // The bar's position is compared, not the sizes counted in it, and both ends are included.
        // In a window of 0 to 100, a range of 0 to 3 colours the bars at 0 and 1.5625 but not the
        // one at 3.125.
        for (int i = 0; i < points.size(); ++i)
            if (points[i].x() >= lo && points[i].x() <= hi)
                out[static_cast<size_t>(i)] = panelColor(panels[static_cast<size_t>(k)]);
    }
    for (int i = 0; i < points.size(); ++i)
        series->setPointConfiguration(i, QXYSeries::PointConfiguration::Color, out[static_cast<size_t>(i)]);
}

void TFormColorPalette::colorSize() { colorSeries(sizeSeries_, SizeData, EditSizeA, EditSizeB, PaletteSize, SizeColors); }

void TFormColorPalette::colorClass()
{
    colorSeries(classSeries_, ClassData, EditClassA, EditClassB, PaletteClass, ClassColors);
}

void TFormColorPalette::ColorHistograms()
{
    colorSize();
    colorClass();
}

// Shifts both ends by half the width and keeps the width when an end is reached. 0 to 100 moves up
// to 50 to 150; 20 to 120 moved down would start at -30 and becomes 0 to 100; 900 to 1000 moved up
// stays where it is.
void TFormColorPalette::ScrollWindow(bool up)
{
    const double lo = StrToCheckedFloatDef(EditSizeMin->Text(), 0.0);
    const double hi = StrToCheckedFloatDef(EditSizeMax->Text(), 100.0);
    const double w = hi - lo;
    const double p = up ? 1.0 : -1.0;
    double nlo = lo + p * w / 2.0;
    double nhi = hi + p * w / 2.0;
    if (nlo < 0.0) {
        nlo = 0.0;
        nhi = w;
    } else if (nhi > 1000.0) {
        nlo = 1000.0 - w;
        nhi = 1000.0;
    }
    // Both ends are cut to whole numbers the same way, so a window with whole ends keeps its
    // width: 0 to 25 moved up gives 12.5 to 37.5, shown as 12 to 37.
    UpDownSizeMin->setPosition(static_cast<int>(nlo));
    UpDownSizeMax->setPosition(static_cast<int>(nhi));
    EditSizeMin->setText(QString::number(static_cast<int>(nlo)));
    EditSizeMax->setText(QString::number(static_cast<int>(nhi)));
    // Runs after the edits are written, because the histogram takes its window from their text.
    BuildSizeHistogram();
    ColorHistograms();
    // Back to the middle of its range, so that repeated scrolling does not run the up-down into
    // its own limits.
    UpDownScroll->setPosition(0);
}

void TFormColorPalette::applyWindow(int lo, int hi)
{
    // Set here as well as in BuildSizeHistogram, which returns before touching the axis when there
    // are no defects or the window has no width.
    if (auto* axis = sizeChart_->axes(Qt::Horizontal).value(0))
        axis->setRange(lo, hi);
    UpDownSizeMin->setPosition(lo);
    UpDownSizeMax->setPosition(hi);
    BuildSizeHistogram();
    ColorHistograms();
}

void TFormColorPalette::WindowEditDone(TEdit* edit)
{
    // The message box takes the focus from the edit, which calls this method again while the bad
    // text is still there. Without this test a second message would appear.
    if (checking_)
        return;
    int value = 0;
    if (!TryStrToInt(edit->Text().trimmed(), value)) {
        checking_ = true;
        MessageBox(kIncorrect, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        checking_ = false;
        edit->setText(edit->property(kFormerText).toString());
        ColorHistograms();
        return;
    }
    edit->setText(Format(QStringLiteral("%4d"), { value }));
    edit->setProperty(kFormerText, edit->Text());
    int lo = StrToIntDef(EditSizeMin->Text().trimmed(), UpDownSizeMin->Position());
    const int hi = StrToIntDef(EditSizeMax->Text().trimmed(), UpDownSizeMax->Position());
    // The maximum wins whichever edit was changed: with a minimum of 80, entering 60 as maximum
    // brings the minimum down to 60.
    if (lo > hi) {
        lo = hi;
        EditSizeMin->setText(Format(QStringLiteral("%4d"), { lo }));
        EditSizeMin->setProperty(kFormerText, EditSizeMin->Text());
    }
    applyWindow(lo, hi);
}

void TFormColorPalette::WindowUpDownReleased()
{
    const int hi = UpDownSizeMax->Position();
    // Here too the minimum yields to the maximum. The edits are rewritten before applyWindow,
    // since the histogram is built from their text.
    if (UpDownSizeMin->Position() > hi) {
        UpDownSizeMin->setPosition(hi);
        UpDownSizeMax->setPosition(hi);
        EditSizeMin->setText(QString::number(UpDownSizeMin->Position()));
        EditSizeMax->setText(QString::number(UpDownSizeMax->Position()));
    }
    applyWindow(UpDownSizeMin->Position(), UpDownSizeMax->Position());
}

void TFormColorPalette::SetBoundText(TEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->setProperty(kFormerText, text);
}

// Returns true only when the text was accepted and rewritten in its fixed format, so 5 becomes
// 5.000 for a size and 5 for a class, padded to eight characters. False means either a refused
// text, already restored, or a call made while the message box is up, when nothing was done.
bool TFormColorPalette::boundDone(TEdit* edit, bool integer)
{
    if (checking_)
        return false;
    const QString text = edit->Text().trimmed();
    double v = 0.0;
    int i = 0;
    const bool ok = integer ? TryStrToInt(text, i) : TryStrToCheckedFloat(text, v);
    if (!ok) {
        checking_ = true;
        MessageBox(kIncorrect, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        checking_ = false;
        edit->setText(edit->property(kFormerText).toString());
        return false;
    }
    SetBoundText(edit, integer ? Format(QStringLiteral("%8d"), { i }) : Format(QStringLiteral("%8.3f"), { v }));
    return true;
}

void TFormColorPalette::SizeBoundDone(TEdit* edit)
{
    boundDone(edit, false);
    ColorHistograms();
}

// boundDone returns false both for a refused text and for the nested call during its message box.
// By the time a refusal returns, checking_ is false again, which tells the two apart.
void TFormColorPalette::ClassBoundDone(TEdit* edit)
{
    // A refused class bound is recoloured as a refused size bound is; an
    // accepted one leaves the class histogram as it was coloured.
    if (!boundDone(edit, true) && !checking_)
        ColorHistograms();
}

void TFormColorPalette::PaletteClick(TPanel* panel)
{
    // The dialog starts from the panel's present colour, and cancelling it leaves panel and bars
    // untouched.
    TColorDialog dialog;
    dialog.Color = QColorToColor(panelColor(panel));
    if (!dialog.Execute(this))
        return;
    setPanelColor(panel, ColorToQColor(dialog.Color));
    ColorHistograms();
}

void TFormColorPalette::ChartClick(bool sizeChart, double value)
{
    const auto& a = sizeChart ? EditSizeA : EditClassA;
    const auto& b = sizeChart ? EditSizeB : EditClassB;
    // The charts refuse focus, so the edit the user was in still has it after the click. If the
    // focus is anywhere but in a bound edit of this chart's page, the click does nothing.
    QWidget* focused = focusWidget();
    TEdit* edit = nullptr;
    for (const auto* edits : { &a, &b })
        for (TEdit* e : *edits)
            if (!edit && e == focused)
                edit = e;
    if (!edit)
        return;
    // SetBoundText also replaces the saved former text, so a later error brings back the clicked
    // value. Class values are rounded to whole numbers, 12.7 giving 13.
    SetBoundText(edit, sizeChart ? Format(QStringLiteral("%8.3f"), { value })
                                 : Format(QStringLiteral("%8d"), { static_cast<int>(std::nearbyint(value)) }));
    edit->selectAll();
    if (sizeChart)
        colorSize();
    else
        colorClass();
}

bool TFormColorPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The button must come up inside the widget, so dragging off a panel before releasing
        // cancels the click.
        if (mouse->button() == Qt::LeftButton && widget && widget->rect().contains(mouse->position().toPoint())) {
            for (const auto* panels : { &PaletteSize, &PaletteClass })
                for (TPanel* panel : *panels)
                    if (panel == watched) {
                        PaletteClick(panel);
                        // The release is consumed once the colour dialog has been handled; other
                        // events go on to the base class.
                        return true;
                    }
            // Of the edits, only the bound edits have this filter installed. A click selects the
            // whole text, so typing replaces the old bound.
            if (auto* edit = qobject_cast<TEdit*>(watched))
                edit->selectAll();
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        for (QChartView* view : { ChartSize, ChartClass })
            if (watched == view->viewport() && mouse->button() == Qt::LeftButton) {
                QChart* chart = view->chart();
                // The position goes from viewport to scene to chart coordinates, the system that
                // both plotArea and mapToValue work in. Clicks on the axis labels or margins fall
                // outside the plot area and are ignored.
                const QPointF at = chart->mapFromScene(view->mapToScene(mouse->position().toPoint()));
                if (chart->plotArea().contains(at))
                    ChartClick(view == ChartSize, chart->mapToValue(at).x());
            }
    }
    return TForm::eventFilter(watched, event);
}

void TFormColorPalette::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Gives the axis the window from the edits even when there were no defects and
    // BuildSizeHistogram left it alone.
    if (auto* axis = sizeChart_->axes(Qt::Horizontal).value(0))
        axis->setRange(StrToIntDef(EditSizeMin->Text().trimmed(), 0), StrToIntDef(EditSizeMax->Text().trimmed(), 100));
}

// --- The map's side ---

int TDefectMap::EditPalette()
{
    auto* dialog = new TFormColorPalette(this);
    // Makes the form a window of its own although the map is its parent.
    dialog->setWindowFlag(Qt::Window);
    // The arrays point at the map's own fields, so one loop can load the five rows and another can
    // store them.
    TColor* sizeColours[] = { &PaintSizeColor1, &PaintSizeColor2, &PaintSizeColor3, &PaintSizeColor4, &PaintSizeColor5 };
    double* sizeA[] = { &PaintSizeRangeA1, &PaintSizeRangeA2, &PaintSizeRangeA3, &PaintSizeRangeA4, &PaintSizeRangeA5 };
    double* sizeB[] = { &PaintSizeRangeB1, &PaintSizeRangeB2, &PaintSizeRangeB3, &PaintSizeRangeB4, &PaintSizeRangeB5 };
    TColor* classColours[]
        = { &PaintClassColor1, &PaintClassColor2, &PaintClassColor3, &PaintClassColor4, &PaintClassColor5 };
    int* classA[] = { &PaintClassRangeA1, &PaintClassRangeA2, &PaintClassRangeA3, &PaintClassRangeA4, &PaintClassRangeA5 };
    int* classB[] = { &PaintClassRangeB1, &PaintClassRangeB2, &PaintClassRangeB3, &PaintClassRangeB4, &PaintClassRangeB5 };
    for (size_t k = 0; k < 5; ++k) {
        dialog->setPanelColor(dialog->PaletteSize[k], ColorToQColor(*sizeColours[k]));
        // Each pair is put in ascending order, as a reversed range would colour no bar.
        // SetBoundText also saves the text as the former one, so an error in the first edit has a
        // value to return to.
        TFormColorPalette::SetBoundText(
            dialog->EditSizeA[k], Format(QStringLiteral("%8.3f"), { std::min(*sizeA[k], *sizeB[k]) }));
        TFormColorPalette::SetBoundText(
            dialog->EditSizeB[k], Format(QStringLiteral("%8.3f"), { std::max(*sizeA[k], *sizeB[k]) }));
        dialog->setPanelColor(dialog->PaletteClass[k], ColorToQColor(*classColours[k]));
        TFormColorPalette::SetBoundText(
            dialog->EditClassA[k], Format(QStringLiteral("%8d"), { std::min(*classA[k], *classB[k]) }));
        TFormColorPalette::SetBoundText(
            dialog->EditClassB[k], Format(QStringLiteral("%8d"), { std::max(*classA[k], *classB[k]) }));
    }
    Table* t = DefectDataSource() ? DefectDataSource()->GetTable() : nullptr;
    const bool wasOpen = t && t->Active();
    // The table is opened only if it was closed, and wasOpen makes sure it is closed again at the
    // end only in that case.
    if (t && !wasOpen)
        t->Open();
    dialog->SetData(t);
    const int result = ShowModal(dialog);
    if (result == mrOk) {
        for (size_t k = 0; k < 5; ++k) {
            // The bounds are taken from the displayed text, so sizes come back with three
            // decimals: 12.34567 is stored as 12.346 even if it was not edited. A pair entered in
            // reverse, such as 50 and 10, is stored as 10 and 50.
            double a = StrToCheckedFloat(dialog->EditSizeA[k]->Text().trimmed());
            double b = StrToCheckedFloat(dialog->EditSizeB[k]->Text().trimmed());
            if (a > b)
                std::swap(a, b);
            int ca = StrToInt(dialog->EditClassA[k]->Text().trimmed());
            int cb = StrToInt(dialog->EditClassB[k]->Text().trimmed());
            if (ca > cb)
                std::swap(ca, cb);
            *sizeColours[k] = QColorToColor(TFormColorPalette::panelColor(dialog->PaletteSize[k]));
            *sizeA[k] = a;
            *sizeB[k] = b;
            *classColours[k] = QColorToColor(TFormColorPalette::panelColor(dialog->PaletteClass[k]));
            *classA[k] = ca;
            *classB[k] = cb;
        }
        update();
    }
    if (t && !wasOpen)
        t->Close();
    // Comes last, because the edits and panels read above belong to the dialog and go with it.
    delete dialog;
    return result;
}
