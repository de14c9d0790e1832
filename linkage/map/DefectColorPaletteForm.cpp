#include "linkage/map/DefectColorPaletteForm.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QColorDialog>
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

QChart* paletteChart(QWidget* page, QLineSeries*& series)
{
    auto* chart = new QChart();
    series = new QLineSeries(chart);
    series->setColor(kPaletteDefault);
    chart->addSeries(series);
    chart->createDefaultAxes();
    chart->legend()->hide();
    chart->setBackgroundBrush(QColor(0, 0, 128));
    auto* view = new QChartView(chart, page);
    view->setGeometry(4, 4, 336, 220);
    return chart;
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
    sizeChart_ = paletteChart(sizePage, sizeSeries_);
    classChart_ = paletteChart(classPage, classSeries_);
    EditSizeMin = paletteEdit(sizePage, QStringLiteral("EditSizeMin"), QStringLiteral("0"), 10, 230);
    EditSizeMax = paletteEdit(sizePage, QStringLiteral("EditSizeMax"), QStringLiteral("100"), 250, 230);
    const QColor starts[] = { Qt::red, QColor(224, 255, 255), QColor(255, 255, 224), QColor(144, 238, 144),
        QColor(255, 192, 203) };
    for (int k = 0; k < 5; ++k) {
        const int y = 262 + k * 30;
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
    ClassData.BinCount = kClassBins;
    ClassData.Bins.assign(kClassBins, 0.0);
}

void TFormColorPalette::setPanelColor(TPanel* panel, const QColor& colour)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    panel->setAutoFillBackground(true);
}

QColor TFormColorPalette::panelColor(const TPanel* panel) { return panel->palette().color(QPalette::Window); }

int TFormColorPalette::SizeBin(double size, double minimum, double width)
{
    const double b = std::nearbyint((size - minimum) / width);
    return b >= 0.0 && b < kSizeBins ? static_cast<int>(b) : -1;
}

int TFormColorPalette::ClassBin(int classNumber) { return std::clamp(classNumber, 0, kClassBins - 1); }

void TFormColorPalette::SetData(Table* defects)
{
    defects_ = defects;
    values_.clear();
    if (defects && defects->Active()) {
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
    for (const auto& v : values_) {
        const int b = SizeBin(v.first, SizeData.MinValue, w);
        if (b >= 0)
            SizeData.Bins[static_cast<size_t>(b)] += 1.0;
    }
    for (int b = 0; b < kSizeBins; ++b)
        sizeSeries_->append(b * w + SizeData.MinValue, SizeData.Bins[static_cast<size_t>(b)]);
    if (auto* axes = sizeChart_->axes(Qt::Horizontal).value(0))
        axes->setRange(SizeData.MinValue, SizeData.MaxValue);
}

void TFormColorPalette::colorSeries(QLineSeries* series, const TChartData&, const std::array<TEdit*, 5>& a,
    const std::array<TEdit*, 5>& b, const std::array<TPanel*, 5>& panels, std::vector<QColor>& out)
{
    const QList<QPointF> points = series->points();
    out.assign(static_cast<size_t>(points.size()), kPaletteDefault);
    for (int k = 0; k < 5; ++k) {
        const double lo = StrToCheckedFloatDef(a[static_cast<size_t>(k)]->Text().trimmed(), 0.0);
        const double hi = StrToCheckedFloatDef(b[static_cast<size_t>(k)]->Text().trimmed(), -1.0);
        for (int i = 0; i < points.size(); ++i)
            if (points[i].x() >= lo && points[i].x() <= hi)
                out[static_cast<size_t>(i)] = panelColor(panels[static_cast<size_t>(k)]);
    }
    for (int i = 0; i < points.size(); ++i)
        series->setPointConfiguration(i, QXYSeries::PointConfiguration::Color, out[static_cast<size_t>(i)]);
}

void TFormColorPalette::ColorHistograms()
{
    colorSeries(sizeSeries_, SizeData, EditSizeA, EditSizeB, PaletteSize, SizeColors);
    colorSeries(classSeries_, ClassData, EditClassA, EditClassB, PaletteClass, ClassColors);
}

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
    EditSizeMin->setText(QString::number(static_cast<int>(nlo)));
    EditSizeMax->setText(QString::number(static_cast<int>(nhi)));
    BuildSizeHistogram();
    ColorHistograms();
}

void TFormColorPalette::WindowEditDone()
{
    int lo = 0;
    int hi = 0;
    if (!TryStrToInt(EditSizeMin->Text().trimmed(), lo) || !TryStrToInt(EditSizeMax->Text().trimmed(), hi)) {
        MessageBox(QStringLiteral("Incorrect Data !  Please Retry."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    if (lo > hi)
        lo = hi;
    EditSizeMin->setText(Format(QStringLiteral("%4d"), { lo }));
    EditSizeMax->setText(Format(QStringLiteral("%4d"), { hi }));
    BuildSizeHistogram();
    ColorHistograms();
}

bool TFormColorPalette::boundDone(TEdit* edit, bool integer)
{
    const QString text = edit->Text().trimmed();
    double v = 0.0;
    int i = 0;
    const bool ok = integer ? TryStrToInt(text, i) : TryStrToCheckedFloat(text, v);
    if (!ok) {
        MessageBox(QStringLiteral("Incorrect Data !  Please Retry."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        edit->setText(edit->property("kyrLastText").toString());
        return false;
    }
    edit->setText(integer ? Format(QStringLiteral("%8d"), { i }) : Format(QStringLiteral("%8.3f"), { v }));
    edit->setProperty("kyrLastText", edit->Text());
    return true;
}

void TFormColorPalette::SizeBoundDone(TEdit* edit)
{
    boundDone(edit, false);
    ColorHistograms();
}

void TFormColorPalette::ClassBoundDone(TEdit* edit) { boundDone(edit, true); }

// --- The map's side ---

int TDefectMap::EditPalette()
{
    auto* dialog = new TFormColorPalette(this);
    dialog->setWindowFlag(Qt::Window);
    TColor* sizeColours[] = { &PaintSizeColor1, &PaintSizeColor2, &PaintSizeColor3, &PaintSizeColor4, &PaintSizeColor5 };
    double* sizeA[] = { &PaintSizeRangeA1, &PaintSizeRangeA2, &PaintSizeRangeA3, &PaintSizeRangeA4, &PaintSizeRangeA5 };
    double* sizeB[] = { &PaintSizeRangeB1, &PaintSizeRangeB2, &PaintSizeRangeB3, &PaintSizeRangeB4, &PaintSizeRangeB5 };
    TColor* classColours[]
        = { &PaintClassColor1, &PaintClassColor2, &PaintClassColor3, &PaintClassColor4, &PaintClassColor5 };
    int* classA[] = { &PaintClassRangeA1, &PaintClassRangeA2, &PaintClassRangeA3, &PaintClassRangeA4, &PaintClassRangeA5 };
    int* classB[] = { &PaintClassRangeB1, &PaintClassRangeB2, &PaintClassRangeB3, &PaintClassRangeB4, &PaintClassRangeB5 };
    for (size_t k = 0; k < 5; ++k) {
        dialog->setPanelColor(dialog->PaletteSize[k], ColorToQColor(*sizeColours[k]));
        dialog->EditSizeA[k]->setText(Format(QStringLiteral("%8.3f"), { std::min(*sizeA[k], *sizeB[k]) }));
        dialog->EditSizeB[k]->setText(Format(QStringLiteral("%8.3f"), { std::max(*sizeA[k], *sizeB[k]) }));
        dialog->setPanelColor(dialog->PaletteClass[k], ColorToQColor(*classColours[k]));
        dialog->EditClassA[k]->setText(Format(QStringLiteral("%8d"), { std::min(*classA[k], *classB[k]) }));
        dialog->EditClassB[k]->setText(Format(QStringLiteral("%8d"), { std::max(*classA[k], *classB[k]) }));
    }
    Table* t = DefectDataSource() ? DefectDataSource()->GetTable() : nullptr;
    const bool wasOpen = t && t->Active();
    if (t && !wasOpen)
        t->Open();
    dialog->SetData(t);
    const int result = ShowModal(dialog);
    if (result == mrOk) {
        for (size_t k = 0; k < 5; ++k) {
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
    delete dialog;
    return result;
}
