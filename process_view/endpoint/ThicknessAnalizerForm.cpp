/*
 * Runs the thickness monitor window: it measures the brightness of a monitoring and a reference
 * area, hands the pair to Model and draws the curves Model works out. FormCreate loads the
 * parameters, FormShow starts the timer that shows brightness and contrast, and FormHide saves.
 * Sampling, loading and clearing change Model and then call Redraw, which copies it to the charts.
 * The areas live in the secondary view's frames, or in keptRects without that view. AdjustPosition
 * searches the stored template in a picture and corrects the offset by a pan shift or by moving
 * the frames.
 */
#include "foundation/link/InstrumentLink.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLegend>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QScreen>
#include <QValueAxis>
#include <QXYSeries>
#include <QtEndian>

#include "columns/asem/ZSEMData.h"
#include "columns/sem/JSEMData.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/AutoProcWindow.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/PictureScale.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/endpoint/ThicknessRecipeForm.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/capture/FormSmothingPara.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "screens/semcond/SemColumns.h"
#include "screens/subview/ImageMainFormSub.h"

Q_LOGGING_CATEGORY(lcThickness, "kyr.process.thickness")

TFormThicknessAnalizer* FormThicknessAnalizer = nullptr;

namespace thicknessanalizerform
{

// Must stay equal to the section name in the keys below, because ReadSetting is asked for this
// section.
const QString kThicknessAnalizerFormSection = QStringLiteral("Parameter");

// The monitor's parameters; a recipe's "ThicknessCtrlPara.ini" has the same
// form and is read through the same table. A missing or refused key leaves
// the window's value as it is; the defaults are the window's first values.
constexpr settings::Key ThickWhole(const char* key, const char* def, double min = settings::kAnyWholeNumber.min)
{
    return { "Parameter", key, settings::Type::Integer, def, min, settings::kAnyWholeNumber.max, "", false, "" };
}
constexpr settings::Key ThickNumber(const char* key, const char* def, double min, double max, const char* unit)
{
    return { "Parameter", key, settings::Type::Float, def, min, max, unit, false, "" };
}
constexpr settings::Key ThickSwitch(const char* key, const char* def)
{
    return { "Parameter", key, settings::Type::Bool, def, 0, 1, "", false, "" };
}
// The rectangle defaults are those of keptRects, and the counts and the ratio are those of the
// first button captions, so a change has to be made in both places.
const settings::File kThickCtrlFile {
    "ThickCtrlDefaultPara.ini",
    "TFormThicknessAnalizer",
    false,
    {
        ThickWhole("BrightMonitAreaLEFT", "100"),
        ThickWhole("BrightMonitAreaTOP", "100"),
        ThickWhole("BrightMonitAreaWIDTH", "100"),
        ThickWhole("BrightMonitAreaHEIGHT", "100"),
        ThickWhole("BrightRefAreaLEFT", "300"),
        ThickWhole("BrightRefAreaTOP", "100"),
        ThickWhole("BrightRefAreaWIDTH", "100"),
        ThickWhole("BrightRefAreaHEIGHT", "100"),
        ThickWhole("TempImageAreaLEFT", "100"),
        ThickWhole("TempImageAreaTOP", "300"),
        ThickWhole("TempImageAreaWIDTH", "200"),
        ThickWhole("TempImageAreaHEIGHT", "200"),
        ThickWhole("MaskImageAreaLEFT", "100"),
        ThickWhole("MaskImageAreaTOP", "300"),
        ThickWhole("MaskImageAreaWIDTH", "200"),
        ThickWhole("MaskImageAreaHEIGHT", "200"),
        ThickWhole("InitialAveragePoints", "5", 1),
        ThickWhole("FittingPoints", "8", 3),
        ThickNumber("ProcessEndRatio", "-20.0", settings::kAnyNumber.min, settings::kAnyNumber.max, "%"),
        // Written for the record, never read.
        ThickNumber("Brightness", "0", -10, 10, ""),
        ThickNumber("Contrast", "0", 0, 10, ""),
        ThickSwitch("AdjustPositionON", "0"),
        ThickSwitch("MaskImageON", "0"),
        ThickSwitch("MaskImageInArea", "1"),
        ThickNumber("TempImageFOV", "0", settings::kAnyNumber.min, settings::kAnyNumber.max, ""),
    },
};
// Stands after kThickCtrlFile because file-scope objects of one source file are built from top to
// bottom.
const settings::Declare kDeclareThickCtrlFile(kThickCtrlFile);

template <class T> T* make(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

TKyrBtn* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width)
{
    auto* b = make<TKyrBtn>(parent, name, left, top, width, 25);
    b->setText(caption);
    return b;
}

TSpeedButton* valueButton(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* b = make<TSpeedButton>(parent, name, left, top, 60, 22);
    b->setFlat(true);
    b->setText(caption);
    return b;
}

TLabel* label(QWidget* parent, const QString& caption, int left, int top, int width = 150)
{
    auto* l = make<TLabel>(parent, "", left, top, width, 20);
    l->setCaption(caption);
    return l;
}

// The frames of the secondary view: monitoring, reference, template.
std::array<TReferenceFrame*, 3> frames()
{
    // Index 0, 1 and 2 mean the same frame here, in keptRects, frameRect and setFrameRect. Without
    // the secondary view the three are null and the callers use keptRects.
    if (!ViewFormSub)
        return { nullptr, nullptr, nullptr };
    return { ViewFormSub->FMonitFrame, ViewFormSub->FRefFrame, ViewFormSub->FTemplateFrame };
}

// The rectangles the parameters keep while no secondary view exists.
std::array<QRect, 3>& keptRects()
{
    // Static, so the rectangles last between calls and outlive the secondary view.
    static std::array<QRect, 3> rects { QRect(100, 100, 100, 100), QRect(300, 100, 100, 100),
        QRect(100, 300, 200, 200) };
    return rects;
}

// The frames stand where the secondary view shows the picture; their
// rectangles are kept in the picture's pixels (platform/vcl/PictureScale.h).
QRect frameRect(int i)
{
    // i must be 0, 1 or 2, as nothing here tests it. The frame itself is asked first, so a frame
    // moved since the last setFrameRect gives its present place.
    if (TReferenceFrame* f = frames()[static_cast<size_t>(i)])
        return PictureScaleOf(f->parentWidget()).toPicture(f->geometry());
    return keptRects()[static_cast<size_t>(i)];
}

void setFrameRect(int i, const QRect& r)
{
    // Kept even when a frame exists, so that the last rectangle set is still there once the view
    // is gone.
    keptRects()[static_cast<size_t>(i)] = r;
    if (TReferenceFrame* f = frames()[static_cast<size_t>(i)])
        f->setGeometry(PictureScaleOf(f->parentWidget()).toShown(r));
}

// Null without the screen manager or the secondary view. A result that is not null therefore also
// means that ViewFormSub exists, which StoreTemplate relies on.
TAxScanForm* viewScanControl()
{
    return ScreenManager && ViewFormSub ? ScreenManager->GetScanControlOfForm(ViewFormSub) : nullptr;
}

// StoreTemplate and AdjustPosition must both use this measure, since ModelSize is given one value
// from each. A pitch of 0.5 and a width of 1280 give 640; without image info it is 0.
double fovMeasure(const TImageInfo* info)
{
    return info ? info->GetDispPitch() * info->GetDispWidth() : 0.0;
}

// An input dialog starting empty for a value of lo to hi (whole: a whole
// number); nullopt when cancelled or refused: a text that is no such value
// is told once, naming the field, the text and its range, and changes
// nothing. A field without limits takes any number.
std::optional<double> askNumber(const QString& caption, const QString& prompt, double lo, double hi,
    bool whole = false)
{
    QString text;
    if (!InputQuery(caption, prompt, text))
        return std::nullopt;
    double v = 0.0;
    QString refused;
    // Two infinite limits leave no range to test or to name in the message, so the text just has
    // to be a number.
    if (std::isinf(lo) && std::isinf(hi)) {
        if (!TryStrToCheckedFloat(text.trimmed(), v))
            refused = FieldNumberMessage(caption, text.trimmed());
    } else {
        (void)TryFieldValue(caption, text.trimmed(), lo, hi, v, refused, whole);
    }
    // refused is the one sign of failure for both branches, which is why the result of
    // TryFieldValue is dropped.
    if (!refused.isEmpty()) {
        MessageDlgPos(refused, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return std::nullopt;
    }
    return v;
}

// A count of samples is kept as a 32-bit integer.
constexpr double kCountLimit = 2147483647.0;
// Passed as both limits, with the lower one negated, it sends askNumber down the branch without a
// range.
constexpr double kUnlimited = std::numeric_limits<double>::infinity();

QString csvName(const QString& fileName)
{
    const QFileInfo fi(fileName);
    return JoinPath(fi.path(), fi.completeBaseName() + QStringLiteral(".csv"));
}

} // namespace thicknessanalizerform

TFormThicknessAnalizer::TFormThicknessAnalizer(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormThicknessAnalizer"));
    buildWindow();
}

TFormThicknessAnalizer::~TFormThicknessAnalizer() = default;

// Makes the widgets, ties them to their handlers and then draws Model once. Redraw uses the
// charts, series and forecast label without a null test, so it must stay last.
void TFormThicknessAnalizer::buildWindow()
{
    using namespace thicknessanalizerform;
    setWindowTitle(QStringLiteral("Thickness Monitor"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(1024, 350);
    setMinimumSize(1024, 250);
    setMaximumWidth(1024);

    // The two charts are 650 and 374 wide, together the fixed 1024 of the window; just the height
    // of the window can change.
    DBChart = monitorchart::Make(this, "DBChart", QRect(0, 0, 650, 250));
    DBChart.chart->legend()->setAlignment(Qt::AlignTop);
    SeriesBrightA = monitorchart::AddSeries(DBChart, "SeriesBrightA", QStringLiteral("Monitoring Area"), Qt::cyan, 2);
    SeriesBrightB = monitorchart::AddSeries(DBChart, "SeriesBrightB", QStringLiteral("Reference Area"), Qt::green, 2);
    SeriesBrightRatio
        = monitorchart::AddSeries(DBChart, "SeriesBrightRatio", QStringLiteral("Monit. / Ref."), Qt::yellow, 2);
    SeriesBrightReference
        = monitorchart::AddSeries(DBChart, "SeriesBrightReference", QStringLiteral("Initial A.V.G."), Qt::red, 2);
    DBChart.left->setTickInterval(5.0);

    DBChartChangeRate = monitorchart::Make(this, "DBChartChangeRate", QRect(650, 0, 374, 250));
    DBChartChangeRate.chart->setTitle(QStringLiteral("Thickness  Monitor"));
    DBChartChangeRate.chart->legend()->hide();
    SeriesOffset = monitorchart::AddSeries(DBChartChangeRate, "SeriesOffset", QStringLiteral("Offset"), Qt::gray, 1);
    // ApplyAxis skips a hidden series, so the offsets do not widen an automatic range.
    SeriesOffset->setVisible(false);
    SeriesChangeRate
        = monitorchart::AddSeries(DBChartChangeRate, "SeriesChangeRate", QStringLiteral("Change Rate"), Qt::red, 1, 4);
    SeriesLeastSquare = monitorchart::AddSeries(
        DBChartChangeRate, "SeriesLeastSquare", QStringLiteral("Least Square"), Qt::green, 2);
    DBChartChangeRate.left->setTickInterval(0.1);

    const int y1 = 258, y2 = 290, y3 = 320;
    label(this, QStringLiteral("Brightness "), 4, y1, 80);
    SpeedButtonBrightVal = valueButton(this, "SpeedButtonBrightVal", QString(), 84, y1);
    label(this, QStringLiteral("(%)"), 146, y1, 30);
    label(this, QStringLiteral("Contrast "), 4, y2, 80);
    SpeedButtonContrastVal = valueButton(this, "SpeedButtonContrastVal", QString(), 84, y2);
    label(this, QStringLiteral("(%)"), 146, y2, 30);
    KyrBtnShowAll = button(this, "KyrBtnShowAll", QStringLiteral("Show All"), 180, y1, 90);
    KyrBtnClearAll = button(this, "KyrBtnClearAll", QStringLiteral("Clear All"), 180, y2, 90);
    label(this, QStringLiteral("Graph Data"), 280, y1, 80);
    KyrBtnSave = button(this, "KyrBtnSave", QStringLiteral("Save"), 280, y2, 50);
    KyrBtnLoad = button(this, "KyrBtnLoad", QStringLiteral("Load"), 332, y2, 50);
    label(this, QStringLiteral("Initial Average Points"), 392, y1, 150);
    // The captions of the three value buttons are more than display: takeSettingsFromCaptions
    // reads the first settings from them.
    SpeedButtonReferenceRequire = valueButton(this, "SpeedButtonReferenceRequire", QStringLiteral("5"), 545, y1);
    label(this, QStringLiteral("Fitting Points"), 392, y2, 150);
    SpeedButtonCalcRequire = valueButton(this, "SpeedButtonCalcRequire", QStringLiteral(" 8"), 545, y2);
    label(this, QStringLiteral("Process End Ratio (%)"), 392, y3, 150);
    SpeedButtonTargetChangeRate = valueButton(this, "SpeedButtonTargetChangeRate", QStringLiteral("-20.0"), 545, y3);
    KyrLabelForecastCount = make<TLabel>(this, "KyrLabelForecastCount", 612, y1, 240, 22);
    KyrLabelForecastCount->setCaption(QStringLiteral("Forecast Slice Count: "));
    KyrBtnAppend = button(this, "KyrBtnAppend", QStringLiteral("Sampling"), 612, y2, 100);
    KyrBtnShowAnalizeArea = button(this, "KyrBtnShowAnalizeArea", QStringLiteral("Show Sampling Area"), 716, y2, 140);
    // A group of one button that may be all up works as a toggle, and the click handler reads its
    // Down state.
    KyrBtnShowAnalizeArea->setGroupIndex(1);
    KyrBtnShowAnalizeArea->setAllowAllUp(true);
    CheckBoxEnableAdjustPosi = make<TCheckBox>(this, "CheckBoxEnableAdjustPosi", 860, y1, 160, 22);
    CheckBoxEnableAdjustPosi->setText(QStringLiteral("Enable Adjust Position"));
    KyrBtnStoreTemplate = button(this, "KyrBtnStoreTemplate", QStringLiteral("Store Template"), 860, y2, 78);
    KyrBtnAdjustPosition = button(this, "KyrBtnAdjustPosition", QStringLiteral("Adjust Position"), 940, y2, 80);
    // The two buttons wait for the check box, whose click handler enables them together.
    KyrBtnStoreTemplate->setEnabled(false);
    KyrBtnAdjustPosition->setEnabled(false);
    label(this, QStringLiteral("Recipe Data"), 716, y3, 90);
    KyrBtnSaveRecipe = button(this, "KyrBtnSaveRecipe", QStringLiteral("Save"), 806, y3, 50);
    KyrBtnLoadRecipe = button(this, "KyrBtnLoadRecipe", QStringLiteral("Load"), 860, y3, 50);
    // Off until FormShow, so that a window not yet shown does not ask KyrCom once a second.
    OpticsMonitor = new TTimer(this);
    OpticsMonitor->setObjectName(QStringLiteral("OpticsMonitor"));
    OpticsMonitor->setInterval(1000);
    OpticsMonitor->setEnabled(false);
    OpticsMonitor->OnTimer = [this] { OpticsMonitorTimer(); };

    SpeedButtonBrightVal->OnClick = [this](QObject* s) { SpeedButtonBrightValClick(s); };
    SpeedButtonContrastVal->OnClick = [this](QObject* s) { SpeedButtonContrastValClick(s); };
    KyrBtnShowAll->OnClick = [this](QObject*) { ShowAllData(); };
    KyrBtnClearAll->OnClick = [this](QObject*) { (void)ClearMonitoringData(); };
    KyrBtnSave->OnClick = [this](QObject* s) { KyrBtnSaveClick(s); };
    KyrBtnLoad->OnClick = [this](QObject* s) { KyrBtnLoadClick(s); };
    SpeedButtonReferenceRequire->OnClick = [this](QObject* s) { SpeedButtonReferenceRequireClick(s); };
    SpeedButtonCalcRequire->OnClick = [this](QObject* s) { SpeedButtonCalcRequireClick(s); };
    SpeedButtonTargetChangeRate->OnClick = [this](QObject* s) { SpeedButtonTargetChangeRateClick(s); };
    KyrBtnAppend->OnClick = [this](QObject*) { AppendSampling(); };
    KyrBtnShowAnalizeArea->OnClick = [this](QObject* s) { KyrBtnShowAnalizeAreaClick(s); };
    CheckBoxEnableAdjustPosi->OnClick = [this](QObject* s) { CheckBoxEnableAdjustPosiClick(s); };
    KyrBtnStoreTemplate->OnClick = [this](QObject*) { StoreTemplate(); };
    // Screen 0 and mode 1: the button moves the three frames and leaves the pan shift alone.
    KyrBtnAdjustPosition->OnClick = [this](QObject*) { AdjustPosition(0, 1); };
    KyrBtnSaveRecipe->OnClick = [this](QObject* s) { KyrBtnSaveRecipeClick(s); };
    KyrBtnLoadRecipe->OnClick = [this](QObject* s) { KyrBtnLoadRecipeClick(s); };
    Redraw();
}

// Trimming takes the space off a caption such as " 8". A text that is no number gives 5, 8 or
// -20.0, the same values as the first captions. The results go straight into Model's fields and
// not through its setters.
void TFormThicknessAnalizer::takeSettingsFromCaptions()
{
    Model.InitialAveragePoints = StrToIntDef(SpeedButtonReferenceRequire->text().trimmed(), 5);
    Model.FittingPoints = StrToIntDef(SpeedButtonCalcRequire->text().trimmed(), 8);
    Model.ProcessEndRatio = StrToFloatDef(SpeedButtonTargetChangeRate->text().trimmed(), -20.0);
}

// With several screens the last in Qt's list is taken; with none the window stays where it is.
void TFormThicknessAnalizer::placeOnLastMonitor()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        move(screens.back()->geometry().topLeft());
}

// LoadParameter comes last so that stored values win over the captions. When the file does not
// exist it returns at once, and the caption values stand.
void TFormThicknessAnalizer::FormCreate(QObject*)
{
    takeSettingsFromCaptions();
    placeOnLastMonitor();
    Model.Clear();
    Redraw();
    LoadParameter(GetDefaultParameterFileName());
}

// The settings are taken from the captions again, so a change of Model that leaves its caption
// behind would be lost here.
void TFormThicknessAnalizer::FormShow(QObject*)
{
    takeSettingsFromCaptions();
    placeOnLastMonitor();
    OpticsMonitor->setEnabled(true);
}

// The handler is called directly after setDown because it reads Down and hides the frames;
// otherwise they could stay on the secondary view with their button up. Saving at the hide lets
// the next FormCreate find the present rectangles and settings.
void TFormThicknessAnalizer::FormHide(QObject*)
{
    if (KyrBtnShowAnalizeArea->Down()) {
        KyrBtnShowAnalizeArea->setDown(false);
        KyrBtnShowAnalizeAreaClick(KyrBtnShowAnalizeArea);
    }
    SaveParameter(GetDefaultParameterFileName());
    OpticsMonitor->setEnabled(false);
}

QString TFormThicknessAnalizer::GetTemplateFileName()
{
    return JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("ThicknessTemplate.bmp"));
}

// Written anew by AdjustPosition from the template before each search.
QString TFormThicknessAnalizer::GetModelFileName()
{
    return JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("ModelImage.bmp"));
}

// AdjustPosition saves the searched picture here and puts a side file of the same base name, with
// the extension sif, next to it.
QString TFormThicknessAnalizer::GetBackupFileName()
{
    return JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("BackupImage.bmp"));
}

QString TFormThicknessAnalizer::GetDefaultParameterFileName()
{
    return JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("ThickCtrlDefaultPara.ini"));
}

// Points go in before the axes are set, since an automatic axis takes its range from the series in
// the chart. Nothing here changes Model, so calling it again does no harm to the data.
void TFormThicknessAnalizer::Redraw()
{
    monitorchart::Show(SeriesBrightA, Model.BrightA);
    monitorchart::Show(SeriesBrightB, Model.BrightB);
    monitorchart::Show(SeriesBrightRatio, Model.BrightRatio);
    monitorchart::Show(SeriesBrightReference, Model.BrightReference);
    monitorchart::Show(SeriesOffset, Model.Offset);
    monitorchart::Show(SeriesChangeRate, Model.ChangeRate);
    monitorchart::Show(SeriesLeastSquare, Model.LeastSquare);
    monitorchart::ApplyAxis(DBChart, DBChart.bottom, Model.BrightBottom);
    monitorchart::ApplyAxis(DBChart, DBChart.left, Model.BrightLeft);
    monitorchart::ApplyAxis(DBChartChangeRate, DBChartChangeRate.bottom, Model.RateBottom);
    monitorchart::ApplyAxis(DBChartChangeRate, DBChartChangeRate.left, Model.RateLeft);
    KyrLabelForecastCount->setCaption(Model.ForecastText());
}

// Without the secondary view or its scan control no sample is taken and Model stays as it is. Both
// areas are measured on the same control, in the picture's pixels that frameRect gives.
void TFormThicknessAnalizer::AppendSampling()
{
    using namespace thicknessanalizerform;
    TAxScanForm* c = viewScanControl();
    if (!c)
        return;
    const QRect m = frameRect(0), r = frameRect(1);
    const double monit = c->GetAreaBrightness(m.x(), m.y(), m.width(), m.height());
    const double ref = c->GetAreaBrightness(r.x(), r.y(), r.width(), r.height());
    QString why;
    // A reason given back in why goes to the log and not to a dialog, so sampling is not held up.
    Model.Append(monit, ref, &why);
    if (!why.isEmpty())
        qCWarning(lcThickness).noquote() << why;
    Redraw();
}

// Asks only when samples are kept and no automatic process runs, so a running process does not
// wait for an answer. False means that the user declined and nothing changed; without samples it
// clears unasked and gives true.
bool TFormThicknessAnalizer::ClearMonitoringData()
{
    const bool autoRunning = AutoProcRunning();
    if ((!Model.BrightA.empty() || !Model.BrightB.empty()) && !autoRunning
        && MessageDlgPos(QStringLiteral("Clear Thickness Monitoring Data, OK ?"), TMsgDlgType::mtConfirmation,
               mbOKCancel, 0, kMessageX, kMessageY)
            != mrOk)
        return false;
    Model.Clear();
    Redraw();
    return true;
}

void TFormThicknessAnalizer::ShowAllData()
{
    Model.ShowAll();
    Redraw();
}

// The caption has to follow because FormShow takes the setting from it.
void TFormThicknessAnalizer::SetInitialAveragePoints(int n)
{
    Model.SetInitialAveragePoints(n);
    SpeedButtonReferenceRequire->setText(Format(QStringLiteral("%d"), { n }));
}

void TFormThicknessAnalizer::SetFittingPoints(int n)
{
    Model.SetFittingPoints(n);
    SpeedButtonCalcRequire->setText(Format(QStringLiteral("%d"), { n }));
}

void TFormThicknessAnalizer::SetProcessEndRatio(double ratio)
{
    // A ratio that Model refuses leaves the caption as it was.
    if (Model.SetProcessEndRatio(ratio))
        SpeedButtonTargetChangeRate->setText(Format(QStringLiteral("%3.1f"), { ratio }));
}

// Returns without a message when the two series differ in length, as the samples are saved in
// pairs.
void TFormThicknessAnalizer::SaveGraphData(const QString& fileName)
{
    if (fileName.isEmpty() || Model.BrightA.size() != Model.BrightB.size())
        return;
    const QString file = thicknessanalizerform::csvName(fileName);
    if (!SaveResult(file))
        MessageDlgPos(QStringLiteral("Cannot write %1").arg(MapWindowsPath(file)), TMsgDlgType::mtError, mbOK, 0,
            kMessageX, kMessageY);
}

void TFormThicknessAnalizer::LoadGraphData(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // Kept data would mix with the file's samples numbered again from 1.
    if (!ClearMonitoringData())
        return;
    (void)LoadResult(thicknessanalizerform::csvName(fileName));
}

bool TFormThicknessAnalizer::SaveResult(const QString& fileName)
{
    if (fileName.isEmpty() || Model.BrightA.size() != Model.BrightB.size())
        return false;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an earlier file whole. The && chain reaches commit only when the whole text was
    // written.
    QSaveFile out(MapWindowsPath(fileName));
    const QByteArray text = thickness::SamplesToCsv(Model.BrightA, Model.BrightB).toUtf8();
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit();
}

bool TFormThicknessAnalizer::LoadResult(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    QFile in(ResolvePath(MapWindowsPath(fileName)));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    std::vector<double> monit, ref;
    // The text is parsed before Model is touched, so a file that cannot be opened or parsed gives
    // false and leaves the curves alone.
    if (!thickness::SamplesFromCsv(QString::fromUtf8(in.readAll()), monit, ref))
        return false;
    QStringList why;
    // The file is made from the two brightness series alone, so Model has to work the other curves
    // out again from the pairs.
    Model.Rebuild(monit, ref, &why);
    for (const QString& w : why)
        qCWarning(lcThickness).noquote() << w;
    Redraw();
    return true;
}

void TFormThicknessAnalizer::SaveParameter(const QString& fileName)
{
    using namespace thicknessanalizerform;
    std::vector<std::pair<QString, QString>> values;
    // One prefix makes four keys, such as BrightMonitAreaLEFT. LoadParameter builds them the same
    // way, so the endings must agree.
    const auto rect = [&values](const char* prefix, const QRect& r) {
        const QString p = QString::fromLatin1(prefix);
        values.emplace_back(p + QStringLiteral("LEFT"), QString::number(r.x()));
        values.emplace_back(p + QStringLiteral("TOP"), QString::number(r.y()));
        values.emplace_back(p + QStringLiteral("WIDTH"), QString::number(r.width()));
        values.emplace_back(p + QStringLiteral("HEIGHT"), QString::number(r.height()));
    };
    rect("BrightMonitArea", frameRect(0));
    rect("BrightRefArea", frameRect(1));
    // Template and mask are written from the same frame, number 2, so after a save both rectangles
    // agree.
    rect("TempImageArea", frameRect(2));
    rect("MaskImageArea", frameRect(2));
    values.emplace_back(QStringLiteral("InitialAveragePoints"), QString::number(Model.InitialAveragePoints));
    values.emplace_back(QStringLiteral("FittingPoints"), QString::number(Model.FittingPoints));
    values.emplace_back(QStringLiteral("ProcessEndRatio"), FloatToStr(Model.ProcessEndRatio));
    // Without KyrCom a 0 is written. LoadParameter reads neither value, so loading a file does not
    // set the instrument.
    values.emplace_back(QStringLiteral("Brightness"), FloatToStr(KyrCom ? KyrCom->GetBrightness() : 0.0));
    values.emplace_back(QStringLiteral("Contrast"), FloatToStr(KyrCom ? KyrCom->GetContrast() : 0.0));
    values.emplace_back(QStringLiteral("AdjustPositionON"), 
        CheckBoxEnableAdjustPosi->Checked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Fixed values that keep the two mask keys in the file; LoadParameter does not read them.
    values.emplace_back(QStringLiteral("MaskImageON"), QStringLiteral("0"));
    values.emplace_back(QStringLiteral("MaskImageInArea"), QStringLiteral("1"));
    values.emplace_back(QStringLiteral("TempImageFOV"), FloatToStr(TempImageFOV));
    IniFile ini(fileName);
    if (!ini.WriteStrings(kThicknessAnalizerFormSection, values))
        MessageDlgPos(QStringLiteral("Cannot write %1").arg(fileName), TMsgDlgType::mtError, mbOK, 0, kMessageX,
            kMessageY);
}

// A file that does not exist changes nothing. Otherwise the values go through setFrameRect and the
// setters, so that frames and captions follow.
void TFormThicknessAnalizer::LoadParameter(const QString& fileName)
{
    using namespace thicknessanalizerform;
    if (!QFileInfo::exists(ResolvePath(MapWindowsPath(fileName))))
        return;
    IniFile ini(fileName);
    // Missing and refused keys both come back as nullopt, and the caller keeps the current value
    // key by key. A file with BrightMonitAreaLEFT alone changes the left of that area and leaves
    // its top and size.
    const auto read = [&ini](const QString& key) {
        const SettingValue v = ReadSetting(ini, kThickCtrlFile, kThicknessAnalizerFormSection, key);
        return v.present && !v.refused ? std::optional<SettingValue>(v) : std::nullopt;
    };
    const auto integer = [&read](const QString& key, int current) {
        const auto v = read(key);
        return v ? v->integer : current;
    };
    const auto rect = [&integer](const char* prefix, const QRect& current) {
        const QString p = QString::fromLatin1(prefix);
        return QRect(integer(p + QStringLiteral("LEFT"), current.x()), integer(p + QStringLiteral("TOP"), current.y()),
            integer(p + QStringLiteral("WIDTH"), current.width()),
            integer(p + QStringLiteral("HEIGHT"), current.height()));
    };
    setFrameRect(0, rect("BrightMonitArea", frameRect(0)));
    setFrameRect(1, rect("BrightRefArea", frameRect(1)));
    // This line and the next set the same frame, so their order counts. With TempImageAreaLEFT 100
    // and MaskImageAreaLEFT 120 the frame ends at 120; without the mask key the second read falls
    // back on the place just set.
    setFrameRect(2, rect("TempImageArea", frameRect(2)));
    setFrameRect(2, rect("MaskImageArea", frameRect(2)));
    SetInitialAveragePoints(integer(QStringLiteral("InitialAveragePoints"), InitialAveragePoints));
    SetFittingPoints(integer(QStringLiteral("FittingPoints"), FittingPoints));
    const auto ratio = read(QStringLiteral("ProcessEndRatio"));
    SetProcessEndRatio(ratio ? ratio->number : ProcessEndRatio);
    const auto adjust = read(QStringLiteral("AdjustPositionON"));
    CheckBoxEnableAdjustPosi->setChecked(adjust ? adjust->on : CheckBoxEnableAdjustPosi->Checked());
    const auto fov = read(QStringLiteral("TempImageFOV"));
    if (fov)
        TempImageFOV = fov->number;
    // Loaded values become the defaults, so after a recipe's file the next FormCreate starts with
    // them. It has to run last, as SaveParameter writes the present state.
    SaveParameter(GetDefaultParameterFileName());
}

void TFormThicknessAnalizer::StoreTemplate()
{
    using namespace thicknessanalizerform;
    TAxScanForm* c = viewScanControl();
    if (!c)
        return;
    const QRect t = frameRect(2);
    if (!c->SaveAreaImage(MapWindowsPath(GetTemplateFileName()), t.x(), t.y(), t.width(), t.height()))
        MessageDlgPos(QStringLiteral("Cannot write %1").arg(GetTemplateFileName()), TMsgDlgType::mtError, mbOK, 0,
            kMessageX, kMessageY);
    // The field of view is kept with the template so that AdjustPosition can scale it when the
    // present one differs. ViewFormSub is not null here, because viewScanControl gave a control.
    TempImageFOV = fovMeasure(ViewFormSub->FImageInfo.get());
    SaveParameter(GetDefaultParameterFileName());
}

// Finds the template in the picture of the given screen. Mode 0 shifts the pan so that the found
// place comes to the template frame, mode 1 moves the three frames to the found place, and another
// mode just draws the cross. Without a control, a template file or a search model it returns
// before the picture is smoothed. The frames are those of the secondary view, whatever screen is
// given.
void TFormThicknessAnalizer::AdjustPosition(uint8_t screen, uint8_t mode)
{
    using namespace thicknessanalizerform;
    TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControl(screen) : nullptr;
    if (!c)
        return;
    QImage templ;
    if (!templ.load(MapWindowsPath(GetTemplateFileName())))
        return;
    templ = templ.convertToFormat(QImage::Format_Grayscale8);
    QImage model = templ;
    PreSmoothBitmap(model);
    const double fov = fovMeasure(ScreenManager->GetImageInfo(screen));
    // A template taken at another field of view would not match in size, so ModelSize works the
    // size out from both values. Without a result the model keeps the template's own size.
    if (const std::optional<QSize> size = thickness::ModelSize(templ.size(), TempImageFOV, fov))
        model = templ.scaled(*size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The control loads its model by file name, so the model has to be on disk first. Number 1 is
    // the one SearchModel asks for below.
    if (!model.save(MapWindowsPath(GetModelFileName()), "BMP") || !c->LoadSearchModel(1, GetModelFileName())) {
        qCWarning(lcThickness) << "the search model cannot be made from" << GetTemplateFileName();
        return;
    }
    ApplyScreenSmoothing(screen);

    const int w = c->ImageWidth(), h = c->ImageHeight();
    const QString backup = MapWindowsPath(GetBackupFileName());
    const QString sideFile = JoinPath(QFileInfo(backup).path(), QFileInfo(backup).completeBaseName() + ".sif");
    std::array<uint8_t, kAxImageRecordSize> record {};
    c->GetImageRecord(record.data());
    {
        // The block ends the QSaveFile before the side file is opened again for reading.
        QSaveFile side(sideFile);
        if (!side.open(QIODevice::WriteOnly)
            || side.write(reinterpret_cast<const char*>(record.data()), kAxImageRecordSize) != kAxImageRecordSize
            || !side.commit())
            qCWarning(lcThickness) << "cannot write" << sideFile;
    }
    // Remembered so that after a failed save no picture from an earlier run is loaded below.
    const bool saved = c->SaveImageData(backup);

    double x = 0.0, y = 0.0;
    // A result above 0 means found. The search covers the whole picture, with x and y in its
    // pixels.
    if (c->SearchModel(0, 0, w, h, 1, x, y) > 0) {
        // The cross is given from the picture's centre with y upwards: in 640 x 480 a find at
        // (400, 100) becomes (80, 140).
        if (TKYRDispInfo* disp = ScreenManager->GetDispInfo(screen))
            disp->DrawCrossAt(static_cast<int>(Round(x - w / 2.0)), static_cast<int>(Round(h / 2.0 - y)), 60,
                Qt::yellow);
        const QRect t = frameRect(2);
        if (mode == 0) {
            // cx and cy are the template frame's centre, less 1, seen from the picture's centre.
            // With w 640, frame left 100 and width 200, cx is -121; a find at x 150 then gives 320
            // - 121 - 150 = 49 pixels, which f scales to the pan shift.
            const int cx = t.x() + t.width() / 2 - w / 2 - 1;
            const int cy = t.y() + t.height() / 2 - h / 2 - 1;
            const double f = GetFovFactor(ScreenManager->GetBeamKind(screen), ScreenManager->GetMagIndex(screen));
            const double dx = f * (w / 2.0 + cx - x), dy = f * (h / 2.0 + cy - y);
            const uint8_t sem = KyrCom ? KyrCom->GetSemType() : 0;
            // Types 1 and 3 are handled; another type, or a missing data object, gets no shift.
            // The correction is added to the present pan shift, so earlier ones remain.
            if (TJSEMData* j = sem == 1 ? semcolumns::JSemData() : nullptr)
                j->SetPanShiftXY(j->GetPanShiftX() + dx, j->GetPanShiftY() + dy);
            else if (TZSEMData* z = sem == 3 ? semcolumns::ZSemData() : nullptr)
                z->SetPanShiftXY(z->GetPanShiftX() + dx, z->GetPanShiftY() + dy);
        } else if (mode == 1) {
            // The secondary view may hold a picture of another size than the one searched. Half
            // the difference centres one on the other: 1280 against 640 gives ox 320.
            int ox = 0, oy = 0;
            if (ViewFormSub && ViewFormSub->AxGenA1_org) {
                const QSize picture = PictureSizeOf(ViewFormSub->AxGenA1_org);
                ox = (picture.width() - w) / 2;
                oy = (picture.height() - h) / 2;
            }
            // The sign is opposite to mode 0, as here the frame goes to the find. With frame left
            // 100, width 200, x 210 and ox 0 the move is 210 - 100 - 100 + 1 = 11.
            const double dx = x - t.x() - t.width() / 2.0 + 1.0 + ox;
            const double dy = y - t.y() - t.height() / 2.0 + 1.0 + oy;
            // The move was worked out before the loop, so shifting the template frame itself does
            // not change it. The frames keep their sizes and, apart from rounding, their
            // distances.
            for (int i = 0; i < 3; ++i) {
                const QRect r = frameRect(i);
                setFrameRect(i, QRect(static_cast<int>(Round(r.x() + dx)), static_cast<int>(Round(r.y() + dy)),
                                    r.width(), r.height()));
            }
        }
    }

    // The searched picture goes back as it was, sized to the control.
    QFile side(sideFile);
    // A record is set back only when it was read in full, so a short side file is left out.
    if (side.open(QIODevice::ReadOnly) && side.read(reinterpret_cast<char*>(record.data()), kAxImageRecordSize)
            == kAxImageRecordSize) {
        std::fill(record.begin() + 24, record.begin() + 32, uint8_t { 0 });
        // Width and height go in as little-endian 32-bit numbers at bytes 32 and 36, whatever the
        // byte order of the machine.
        qToLittleEndian<int32_t>(w, record.data() + 32);
        qToLittleEndian<int32_t>(h, record.data() + 36);
        c->SetImageRecord(record.data());
    }
    if (saved && !c->LoadImageData(backup))
        qCWarning(lcThickness) << "cannot load" << backup;
    c->RedrawImage();
}

// Brightness is scaled from -10 to 10 and contrast from 0 to 10, both to percent: brightness 0
// gives 50.000, contrast 2.5 gives 25.000. Without KyrCom the captions stay as they are.
void TFormThicknessAnalizer::OpticsMonitorTimer()
{
    if (!KyrCom)
        return;
    SpeedButtonBrightVal->setText(Format(QStringLiteral("%5.3f"), { (KyrCom->GetBrightness() + 10.0) * 100.0 / 20.0 }));
    SpeedButtonContrastVal->setText(Format(QStringLiteral("%5.3f"), { KyrCom->GetContrast() * 100.0 / 10.0 }));
}

// The inverse of the timer's formula: 75 becomes 5.0. The caption is not written here but by the
// next tick of OpticsMonitor, from what KyrCom then reports.
void TFormThicknessAnalizer::SpeedButtonBrightValClick(QObject*)
{
    const auto v
        = thicknessanalizerform::askNumber(QStringLiteral("Brightness Value"), QStringLiteral("Please Enter (0-100%): "),
            0.0, 100.0);
    if (v && KyrCom)
        KyrCom->SetBrightness(*v * 20.0 / 100.0 - 10.0);
}

// On the scale of 0 to 10 an entry of 40 becomes 4.0, the inverse of what OpticsMonitorTimer
// shows.
void TFormThicknessAnalizer::SpeedButtonContrastValClick(QObject*)
{
    const auto v
        = thicknessanalizerform::askNumber(QStringLiteral("Contrast Value"), QStringLiteral("Please Enter (0-100%): "),
            0.0, 100.0);
    if (v && KyrCom)
        KyrCom->SetContrast(*v * 10.0 / 100.0);
}

// The limits make the cast to int fit: at least 1, so that there is a sample to average, and at
// most the largest 32-bit integer.
void TFormThicknessAnalizer::SpeedButtonReferenceRequireClick(QObject*)
{
    if (const auto v = thicknessanalizerform::askNumber(
            QStringLiteral("Initial Average Points"), QStringLiteral("Please Enter: "), 1.0,
            thicknessanalizerform::kCountLimit, true))
        SetInitialAveragePoints(static_cast<int>(*v));
}

// The lower limit of 3 is the same as for FittingPoints in kThickCtrlFile; a change belongs in
// both.
void TFormThicknessAnalizer::SpeedButtonCalcRequireClick(QObject*)
{
    if (const auto v
        = thicknessanalizerform::askNumber(QStringLiteral("Fitting Points"), QStringLiteral("Please Enter: "), 3.0,
            thicknessanalizerform::kCountLimit, true))
        SetFittingPoints(static_cast<int>(*v));
}

// No limits are given, so negative ratios such as the first value of -20.0 pass. Model can still
// refuse the number in SetProcessEndRatio.
void TFormThicknessAnalizer::SpeedButtonTargetChangeRateClick(QObject*)
{
    if (const auto v = thicknessanalizerform::askNumber(
            QStringLiteral("Process End Ratio (%)"), QStringLiteral("Please Enter: "), -thicknessanalizerform::kUnlimited,
            thicknessanalizerform::kUnlimited))
        SetProcessEndRatio(*v);
}

// SaveGraphData sets the extension itself, so the file becomes csv even when another one was
// typed.
void TFormThicknessAnalizer::KyrBtnSaveClick(QObject*)
{
    TSaveDialog dialog;
    dialog.Name = QStringLiteral("SaveDialogGraph");
    dialog.Filter = QStringLiteral("CSV File(*.csv)|*.csv");
    dialog.DefaultExt = QStringLiteral("csv");
    if (dialog.Execute(this))
        SaveGraphData(dialog.FileName);
}

// The load can still stop after the dialog, when the user declines to clear the kept samples.
void TFormThicknessAnalizer::KyrBtnLoadClick(QObject*)
{
    TOpenDialog dialog;
    dialog.Name = QStringLiteral("OpenDialogGraph");
    dialog.Filter = QStringLiteral("CSV File(*.csv)|*.csv");
    if (dialog.Execute(this))
        LoadGraphData(dialog.FileName);
}

// Reads the button's state and does not change it, so FormHide can set the button and then call
// this.
void TFormThicknessAnalizer::KyrBtnShowAnalizeAreaClick(QObject*)
{
    if (!ViewFormSub)
        return;
    if (KyrBtnShowAnalizeArea->Down())
        ViewFormSub->ShowReferenceFrames();
    else
        ViewFormSub->HideReferenceFrames();
}

// StoreTemplate and AdjustPosition do not test the box themselves; it works by disabling their
// buttons.
void TFormThicknessAnalizer::CheckBoxEnableAdjustPosiClick(QObject*)
{
    const bool on = CheckBoxEnableAdjustPosi->Checked();
    KyrBtnStoreTemplate->setEnabled(on);
    KyrBtnAdjustPosition->setEnabled(on);
}

// RecipeFolder is read after the dialog has returned, and a cancel saves nothing.
void TFormThicknessAnalizer::KyrBtnSaveRecipeClick(QObject*)
{
    if (FormThicknessRecipe && FormThicknessRecipe->ShowForSave() == mrOk)
        FormThicknessRecipe->SaveRecipe(FormThicknessRecipe->RecipeFolder);
}

// A cancel, or no recipe window, leaves the present parameters as they are.
void TFormThicknessAnalizer::KyrBtnLoadRecipeClick(QObject*)
{
    if (FormThicknessRecipe && FormThicknessRecipe->ShowForLoad() == mrOk)
        FormThicknessRecipe->LoadRecipe(FormThicknessRecipe->RecipeFolder);
}
