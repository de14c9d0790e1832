// The drift window's own face: its pages of parameters, the reference page
// with the calculation picture, and the diagnostic area of service users.
// The parameter record is the model; each edit writes its field back when
// it is left, each check box and list when it is changed.
#include <cmath>
#include <tuple>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/MeasureWindows.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/ProcControl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace driftcorrectwindow
{

// The tabs take the top 289 pixels, the diagnostic panel starts at 289 and the histogram at 489.
// The user height of 310 would still show a 21 pixel strip of the diagnostic panel, which is why
// FormShow hides the panels as well as shrinking the window.
constexpr int kWidth = 329;
constexpr int kServiceHeight = 663;
constexpr int kUserHeight = 310;

// The parent owns the control, so the raw pointers kept in the form need no delete. Geometry is in
// fixed pixels relative to that parent.
template <class T>
T* make(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

// The width of 190 ends at 198 for a label placed at 8, clear of the edits that begin at 210.
// Labels placed closer together have to be resized by the caller.
TLabel* label(QWidget* parent, const QString& caption, int left, int top, const char* name = "")
{
    auto* l = make<TLabel>(parent, name, left, top, 190, 20);
    l->setCaption(caption);
    return l;
}

// A labelled numeric edit of one row of a parameter page.
TNumEdit* numEdit(QWidget* parent, const char* name, const QString& caption, int row, double min, double max,
    const char* format)
{
    // Rows are 28 pixels apart. The 24 pixel edit sits 2 higher than the 20 pixel label so their
    // centres meet: in row 0 both are at 18, in row 3 both at 102.
    label(parent, caption, 8, 8 + row * 28);
    auto* e = make<TNumEdit>(parent, name, 210, 6 + row * 28, 100, 24);
    e->setMinValue(min);
    e->setMaxValue(max);
    e->setRangeCheck(true);
    e->setNumFormat(QString::fromLatin1(format));
    return e;
}

TKyrBtn* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width = 90)
{
    auto* b = make<TKyrBtn>(parent, name, left, top, width, 26);
    b->setText(caption);
    return b;
}

// Cuts toward zero: 12.9 gives 12 and -2.7 gives -2.
int truncated(double v)
{
    return static_cast<int>(std::trunc(v));
}

// Follows the current rounding mode, by default to the nearest with halves going to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int rounded(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

} // namespace driftcorrectwindow

// Creates the controls first, then attaches most handlers, and hooks the keys last. Because of
// that order the starting values set on the parameter controls do not write into Param. It has to
// run before ShowParameters and FormShow, which use the control pointers without testing them.
void TFormDriftCorrect::buildWindow()
{
    using namespace driftcorrectwindow;
    setWindowTitle(QStringLiteral("Drift Correct"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QFont f(QStringLiteral("Arial"));
    // A size in pixels, not points, keeps the text in proportion to the fixed pixel geometry on
    // screens of differing density.
    f.setPixelSize(16);
    f.setBold(true);
    setFont(f);
    setFixedSize(kWidth, kUserHeight);

    PageControl_DriftCorrect = make<QTabWidget>(this, "PageControl_DriftCorrect", 0, 0, kWidth, 289);
    const auto page = [this](const char* name, const QString& caption) {
        // Made without a parent, since addTab takes the page over and the tab widget owns it from
        // then on.
        auto* w = new QWidget();
        w->setObjectName(QString::fromLatin1(name));
        PageControl_DriftCorrect->addTab(w, caption);
        return w;
    };
    TabSheet_RefDisp = page("TabSheet_RefDisp", QStringLiteral("Reference"));
    TabSheet_Parameter = page("TabSheet_Parameter", QStringLiteral("Parameter"));
    TabSheet_ParameterLine = page("TabSheet_ParameterLine", QStringLiteral("Parameter2"));
    TabSheet_ParameterElse = page("TabSheet_ParameterElse", QStringLiteral("Else"));

    // Reference page.
    Panel_CalcArea = make<TPanel>(TabSheet_RefDisp, "Panel_CalcArea", 0, 0, kWidth - 6, 255);
    // Each analysed pixel is drawn as a 2 x 2 block, so 200 pixels hold a square of up to 100; the
    // largest size the edit allows, 96, needs 192.
    PaintBox_CalcResults = make<TPaintBox>(Panel_CalcArea, "PaintBox_CalcResults", 4, 4, 200, 200);
    PaintBox_CalcResults->OnPaint = [this](QPainter& c) { paintCalcResults(c); };
    Label_CurrenThresh = label(Panel_CalcArea, QStringLiteral("Current"), 210, 8, "Label_CurrenThresh");
    Label_CenterDisp = label(Panel_CalcArea, QStringLiteral("Center"), 210, 34, "Label_CenterDisp");
    KyrBtn_SaveDriftData
        = button(Panel_CalcArea, "KyrBtn_SaveDriftData", QStringLiteral("Save Drift Data"), 4, 212, 150);
    GroupBoxClippingRatio = make<TGroupBox>(Panel_CalcArea, "GroupBoxClippingRatio", 210, 64, 110, 80);
    GroupBoxClippingRatio->setTitle(QStringLiteral("Clipping Ratio"));
    TrackBarClippingRatio = make<TTrackBar>(GroupBoxClippingRatio, "TrackBarClippingRatio", 4, 22, 100, 24);
    TrackBarClippingRatio->setMin(20);
    TrackBarClippingRatio->setMax(100);
    TrackBarClippingRatio->setPosition(80);
    // The text is spelled out because the position was set to 80 before OnChange exists; the two
    // starting values must be changed together.
    LabelClippingRatio = label(GroupBoxClippingRatio, QStringLiteral("80 %"), 30, 50, "LabelClippingRatio");
    TrackBarClippingRatio->OnChange = [this](QObject*) {
        LabelClippingRatio->setCaption(QStringLiteral("%1 %").arg(TrackBarClippingRatio->Position(), 2));
    };
    CheckBox_MagDownPattern = make<TCheckBox>(Panel_CalcArea, "CheckBox_MagDownPattern", 210, 150, 100, 22);
    CheckBox_MagDownPattern->setText(QStringLiteral("Pattern"));
    CheckBox_MagDownPattern->setChecked(true);

    // Spot-mark parameters.
    Panel_DriftParameter = make<TPanel>(TabSheet_Parameter, "Panel_DriftParameter", 0, 0, kWidth - 6, 255);
    QWidget* p1 = Panel_DriftParameter;
    NumEdit_SpotBeam = numEdit(p1, "NumEdit_SpotBeam", QStringLiteral("SpotBeam (nA*sec)"), 0, 0, 100000, "%6.0f");
    NumEdit_RefDwellTime
        = numEdit(p1, "NumEdit_RefDwellTime", QStringLiteral("Ref. Dwell Time (usec)"), 1, 1, 1000, "%6.0f");
    // FCalcMargin depends on this value as well, so its exit handler below updates both.
    NumEdit_CalcSize = numEdit(p1, "NumEdit_CalcSize", QStringLiteral("Calc. Size (Pixel)"), 2, 30, 96, "%6.0f");
    NumEdit_ThreshRatio
        = numEdit(p1, "NumEdit_ThreshRatio", QStringLiteral("Threshold Ratio (%)"), 3, 0, 100, "%8.1f");
    NumEdit_MaxDiffUm = numEdit(p1, "NumEdit_MaxDiffUm", QStringLiteral("Max Diff. (um)"), 4, 0, 10, "%9.2f");
    NumEdit_MaxDiffDot = numEdit(p1, "NumEdit_MaxDiffDot", QStringLiteral("Max Diff. (Pixel)"), 5, 0, 10, "%8.1f");
    NumEdit_ContrastTarget
        = numEdit(p1, "NumEdit_ContrastTarget", QStringLiteral("Contrast Target (0-255)"), 6, 0, 255, "%6.0f");
    NumEdit_SpotSize = numEdit(p1, "NumEdit_SpotSize", QStringLiteral("SpotSize (Pixel)"), 7, 1, 10, "%6.0f");
    // Eight rows fill the panel down to 6 + 7 * 28 + 24 = 226. The check box and buttons go just
    // below, the buttons ending at 254 of 255, so a ninth row would not fit.
    CkBox_AutoCont = make<TCheckBox>(p1, "CkBox_AutoCont", 8, 230, 70, 22);
    CkBox_AutoCont->setText(QStringLiteral("ACB"));
    KyrBtn_ParameterSave = button(p1, "KyrBtn_ParameterSave", QStringLiteral("Save"), 130, 228, 80);
    KyrBtn_ParameterSaveAs = button(p1, "KyrBtn_ParameterSaveAs", QStringLiteral("SaveAs"), 220, 228, 80);

    // Line-mark parameters.
    Panel_DriftParameterLine = make<TPanel>(TabSheet_ParameterLine, "Panel_DriftParameterLine", 0, 0, kWidth - 6, 255);
    QWidget* p2 = Panel_DriftParameterLine;
    NumEditl_LineBeam = numEdit(p2, "NumEditl_LineBeam", QStringLiteral("LineBeamTime (sec)"), 0, 0, 100000, "%6.0f");
    NumEdit_LineHeight = numEdit(p2, "NumEdit_LineHeight", QStringLiteral("LineHeight (Pixel)"), 1, 1, 10, "%6.0f");
    // The one numeric edit here that accepts negative values, which matters for how its exit
    // handler converts them.
    NumEdit_LineExpand = numEdit(p2, "NumEdit_LineExpand", QStringLiteral("LineExpand (Pixel)"), 2, -5, 50, "%6.0f");
    NumEdit_MaxAngle = numEdit(p2, "NumEdit_MaxAngle", QStringLiteral("Max Angle (Deg)"), 3, 0, 20, "%9.2f");
    NumEdit_MaxDifference
        = numEdit(p2, "NumEdit_MaxDifference", QStringLiteral("Max Difference (Pixel)"), 4, 0, 100, "%6.0f");
    // The four steps side by side need the group wider than its place: it
    // widens into the panel's free right edge, the buttons beside it move
    // along.
    RdGroup_TiltStep = make<TRadioGroup>(p2, "RdGroup_TiltStep", 8, 150, 228, 60);
    RdGroup_TiltStep->setTitle(QStringLiteral("Tilt Step (deg)"));
    // The position in this list is what the OnClick handler and ShowParameters translate to and
    // from Param.TiltStep; a change here has to be made in all three places.
    RdGroup_TiltStep->setItems(
        { QStringLiteral("None"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15") });
    RdGroup_TiltStep->setColumns(4);
    KyrBtn_LoadLineData = button(p2, "KyrBtn_LoadLineData", QStringLiteral("Load"), 240, 150, 80);
    KyrBtn_Profile = button(p2, "KyrBtn_Profile", QStringLiteral("Profile"), 240, 182, 80);
    KyrBtn_LoadLineData->OnClick = [this](QObject* s) { KyrBtn_LoadLineDataClick(s); };
    KyrBtn_Profile->OnClick = [](QObject*) { MeasureShowProfile(); };

    // Else page.
    QWidget* p3 = TabSheet_ParameterElse;
    Label_ProcessTimerInt = label(p3, QStringLiteral("Proc Timer Inteval (msec)"), 8, 8, "Label_ProcessTimerInt");
    SpinEdit_ProcessTimerInt = make<TSpinEdit>(p3, "SpinEdit_ProcessTimerInt", 210, 6, 100, 24);
    SpinEdit_ProcessTimerInt->setMinValue(10);
    SpinEdit_ProcessTimerInt->setMaxValue(500);
    SpinEdit_ProcessTimerInt->setSingleStep(10);
    // Set while OnChange is still empty, so building the window does not send 200 to the process
    // view. The same holds for the contrast wait below and FContrastWait.
    SpinEdit_ProcessTimerInt->setValue(200);
    Label_CotrastSetWaitTime
        = label(p3, QStringLiteral("Contrast Wait Time (msec)"), 8, 36, "Label_CotrastSetWaitTime");
    SpinEditl_CotrastSetWaitTime = make<TSpinEdit>(p3, "SpinEditl_CotrastSetWaitTime", 210, 34, 100, 24);
    SpinEditl_CotrastSetWaitTime->setMinValue(10);
    SpinEditl_CotrastSetWaitTime->setMaxValue(1000);
    SpinEditl_CotrastSetWaitTime->setSingleStep(10);
    SpinEditl_CotrastSetWaitTime->setValue(500);
    CheckBox_UseSubBeamCondition = make<TCheckBox>(p3, "CheckBox_UseSubBeamCondition", 8, 64, 250, 22);
    CheckBox_UseSubBeamCondition->setText(QStringLiteral("Use Sub Beam Condition"));
    // Row 3 puts this edit at 90 to 114, between the check box that ends at 86 and the next label
    // at 120.
    NumEdit_ChangeLimitCurrent = numEdit(
        p3, "NumEdit_ChangeLimitCurrent", QStringLiteral("Change Limit Current (pA)"), 3, 10, 10000, "%6.0f");
    label(p3, QStringLiteral("Sub Beam Condition"), 8, 120);
    CbBox_SubCondName = make<TComboBox>(p3, "CbBox_SubCondName", 210, 118, 100, 24);
    CbBox_SubCondName->setToolTip(QStringLiteral("Beam Condition Name"));
    CbBox_SubCondName->setMaxVisibleItems(9);
    // Without the screen manager or its ion scan control the list simply stays empty.
    if (const TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr)
        CbBox_SubCondName->addItems(ion->GetConditionNames());
    // Prefers the second name: an empty list gives -1, no selection, one name gives 0, and two or
    // more give 1.
    CbBox_SubCondName->setCurrentIndex(std::min(1, CbBox_SubCondName->count() - 1));
    CheckBox_RefFrameAccumScan = make<TCheckBox>(p3, "CheckBox_RefFrameAccumScan", 8, 150, 160, 22);
    CheckBox_RefFrameAccumScan->setText(QStringLiteral("Use Frame Accum"));
    CheckBox_RefFrameAccumScan->setChecked(true);
    Label_AccumTest = label(p3, QStringLiteral("TEST"), 170, 152, "Label_AccumTest");
    SpinEdit_FramAccumCount = make<TSpinEdit>(p3, "SpinEdit_FramAccumCount", 210, 148, 100, 24);
    SpinEdit_FramAccumCount->setMinValue(-1);
    SpinEdit_FramAccumCount->setMaxValue(100);
    SpinEdit_FramAccumCount->setValue(-1);
    CheckBox_UseSmooth = make<TCheckBox>(p3, "CheckBox_UseSmooth", 8, 178, 250, 22);
    CheckBox_UseSmooth->setText(QStringLiteral("Use Smoothing filter"));
    CheckBox_UseSmooth->setChecked(true);

    // Diagnostic area.
    Panel_Bitmap = make<TPanel>(this, "Panel_Bitmap", 0, 289, kWidth, 200);
    // The object name differs from the member's name; a lookup by name has to use
    // "Image_OrginalBitmap".
    PaintBox_OrginalBitmap = make<TPaintBox>(Panel_Bitmap, "Image_OrginalBitmap", 4, 4, 100, 100);
    PaintBox_OrginalBitmap->OnPaint = [this](QPainter& c) {
        if (FRefPicture.empty())
            return;
        // Wraps the picture's own memory without copying, so the image must not outlive this call.
        // The step is passed as the line length because rows may be padded beyond their visible
        // width. The format expects one byte per pixel.
        const QImage img(FRefPicture.data, FRefPicture.cols, FRefPicture.rows, static_cast<int>(FRefPicture.step),
            QImage::Format_Grayscale8);
        c.drawImage(QRect(0, 0, 100, 100), img);
    };
    PaintBox_BinBitmap = make<TPaintBox>(Panel_Bitmap, "PaintBox_BinBitmap", 110, 4, 100, 100);
    // Drawn one to one, unlike the reference picture, which is stretched to 100 x 100. A size of
    // at most 96 fits the box.
    PaintBox_BinBitmap->OnPaint = [this](QPainter& c) {
        if (!FBinPicture.isNull())
            c.drawImage(QPoint(0, 0), FBinPicture);
    };
    // Each entry holds the address of a button member, and the loop stores the new button through
    // it. Six buttons 52 wide at steps of 53 run from 4 to 321, inside the width of 329.
    int left = 4;
    for (const auto& [target, name, caption] : { std::tuple { &KyrBtn_GetOrigin, "KyrBtn_GetOrigin", "Origin" },
             { &KyrBtn_GetMedian, "KyrBtn_GetMedian", "Median" }, { &KyrBtn_EdgeTrace, "KyrBtn_EdgeTrace", "Get" },
             { &KyrBtn_Save, "KyrBtn_Save", "Save" }, { &KyrBtn_GetHistogram, "KyrBtn_GetHistogram", "Histo" },
             { &KyrBtn_GetThreshRange, "KyrBtn_GetThreshRange", "Range" } }) {
        *target = button(Panel_Bitmap, name, QString::fromLatin1(caption), left, 110, 52);
        left += 53;
    }
    // The handlers can be attached only now, because the loop above has just filled these
    // pointers.
    KyrBtn_GetOrigin->OnClick = [this](QObject* s) { KyrBtn_GetOriginClick(s); };
    KyrBtn_GetMedian->OnClick = [this](QObject* s) { KyrBtn_GetMedianClick(s); };
    KyrBtn_EdgeTrace->OnClick = [this](QObject* s) { KyrBtn_EdgeTraceClick(s); };
    KyrBtn_Save->OnClick = [this](QObject* s) { KyrBtn_SaveClick(s); };
    KyrBtn_GetHistogram->OnClick = [this](QObject* s) { KyrBtn_GetHistogramClick(s); };
    KyrBtn_GetThreshRange->OnClick = [this](QObject* s) { KyrBtn_GetThreshRangeClick(s); };
    SpinEdit_Thresh = make<TSpinEdit>(Panel_Bitmap, "SpinEdit_Thresh", 216, 4, 70, 24);
    SpinEdit_Thresh->setMinValue(0);
    SpinEdit_Thresh->setMaxValue(255);
    SpinEdit_Thresh->setValue(127);
    Label_LowThresh = label(Panel_Bitmap, QStringLiteral("Low"), 4, 140, "Label_LowThresh");
    Label_HighThresh = label(Panel_Bitmap, QStringLiteral("High"), 110, 140, "Label_HighThresh");
    Label_MidThresh = label(Panel_Bitmap, QStringLiteral("Mid"), 216, 140, "Label_MidThresh");
    Label_BestRatio = label(Panel_Bitmap, QStringLiteral("Best"), 4, 164, "Label_BestRatio");
    Label_TargetCout = label(Panel_Bitmap, QStringLiteral("TGT"), 110, 164, "Label_TargetCout");
    Label_OnCount = label(Panel_Bitmap, QStringLiteral("ON"), 216, 164, "Label_OnCount");
    // The labels stand 106 pixels apart, so the default width of 190 would cover the neighbour;
    // 104 leaves a gap of 2.
    for (TLabel* l : { Label_LowThresh, Label_HighThresh, Label_MidThresh, Label_BestRatio, Label_TargetCout,
             Label_OnCount })
        l->resize(104, 20);
    // The panel must exist with its size before the chart is built, since the chart view takes
    // both its parent and its dimensions from it.
    Panel_Histogram = make<TPanel>(this, "Panel_Histogram", 0, 489, kWidth, 178);
    buildHistogramChart();

    // The record written back by each edit as it is left.
    const auto onExit = [](TNumEdit* e, std::function<void(double)> store) {
        // The handler keeps its own copies of the edit pointer and the store function, as both
        // locals are gone when it runs. The value is read at the moment of leaving, not when the
        // handler is attached.
        e->OnExit = [e, store](QObject*) { store(e->DoubleValue()); };
    };
    onExit(NumEdit_SpotBeam, [this](double v) { Param.SpotBeam = truncated(v); });
    onExit(NumEdit_RefDwellTime, [this](double v) { Param.RefDwell = v; });
    // The margin centres the analysed square in the reference picture and has to follow each
    // change of the size. With a reference size of 200, a size of 65 gives 67.5, which is cut to
    // 67.
    onExit(NumEdit_CalcSize, [this](double v) {
        Param.CalcSize = truncated(v);
        FCalcMargin = truncated((FRefImageSize - Param.CalcSize) / 2.0);
    });
    onExit(NumEdit_ThreshRatio, [this](double v) { Param.ThreshRatio = v; });
    onExit(NumEdit_MaxDiffUm, [this](double v) { Param.MaxDiffUm = v; });
    onExit(NumEdit_MaxDiffDot, [this](double v) { Param.MaxDiffDot = v; });
    onExit(NumEdit_ContrastTarget, [this](double v) { Param.AcbTarget = rounded(v); });
    onExit(NumEdit_SpotSize, [this](double v) { Param.SpotSize = truncated(v); });
    onExit(NumEditl_LineBeam, [this](double v) { Param.LineBeamTime = truncated(v); });
    onExit(NumEdit_LineHeight, [this](double v) { Param.LineHeight = truncated(v); });
    // Rounded rather than cut, which shows below zero: -2.7 becomes -3, where truncated would give
    // -2.
    onExit(NumEdit_LineExpand, [this](double v) { Param.LineExpand = rounded(v); });
    onExit(NumEdit_MaxAngle, [this](double v) { Param.LineMaxAngle = v; });
    onExit(NumEdit_MaxDifference, [this](double v) { Param.LineMaxDiff = v; });
    onExit(NumEdit_ChangeLimitCurrent, [this](double v) { Param.ChangeLimitCurrent = v; });
    CkBox_AutoCont->OnClick = [this](QObject*) { Param.AutoContrast = CkBox_AutoCont->Checked(); };
    CheckBox_UseSubBeamCondition->OnClick
        = [this](QObject*) { Param.UseChangeBeam = CheckBox_UseSubBeamCondition->Checked(); };
    // With nothing selected the index -1 is stored as 255. ShowParameters leaves the selection
    // alone for a number that is not below the count of names.
    CbBox_SubCondName->OnChange
        = [this](QObject*) { Param.SubScanCondButton = static_cast<uint8_t>(CbBox_SubCondName->currentIndex()); };
    RdGroup_TiltStep->OnClick = [this](QObject*) {
        // 120 is the stored value for "None", and an index of -1 ends there too. Index 2 gives 10.
        // ShowParameters does the reverse.
        static const int steps[] = { 120, 5, 10, 15 };
        const int i = RdGroup_TiltStep->ItemIndex();
        Param.TiltStep = i >= 1 && i <= 3 ? steps[i] : 120;
    };
    // This setting and the contrast wait below bypass Param: one goes straight to the process
    // view, the other into FContrastWait. ShowParameters therefore does not restore them.
    SpinEdit_ProcessTimerInt->OnChange = [this](QObject*) {
        ProcessViewSetMonitorPeriod(SpinEdit_ProcessTimerInt->Value());
    };
    SpinEditl_CotrastSetWaitTime->OnChange
        = [this](QObject*) { FContrastWait = SpinEditl_CotrastSetWaitTime->Value(); };
    KyrBtn_SaveDriftData->OnClick = [this](QObject* s) { KyrBtn_SaveDriftDataClick(s); };
    KyrBtn_ParameterSaveAs->OnClick = [this](QObject* s) { KyrBtn_ParameterSaveAsClick(s); };
    KyrBtn_ParameterSave->OnClick = [this](QObject*) {
        // Saving takes what stands in Param, so the edit still in use must deliver its value
        // first. Without a loaded program there is no file name to save under, and the click ends
        // after that commit.
        CommitFocusedEdit();
        if (!FactoryForm || !FactoryForm->FProgramFile)
            return;
        // A file that cannot be written is reported as Save As reports it.
        try {
            SaveParameters(FactoryForm->FProgramFile->DriftCorrCond);
        } catch (const Exception& e) {
            ShowMessage(e.Message());
        }
    };
    // Switching pages also commits a numeric edit that still holds the focus, so its value does
    // not stay behind on the page being left.
    QObject::connect(PageControl_DriftCorrect, &QTabWidget::currentChanged, this, [this](int) {
        CommitFocusedEdit();
    });
    // The "Else" page's spin edits change by their arrows only.
    for (TSpinEdit* spin : { SpinEdit_ProcessTimerInt, SpinEditl_CotrastSetWaitTime, SpinEdit_FramAccumCount })
        if (auto* text = spin->findChild<QLineEdit*>())
            text->setReadOnly(true);
    // Must come after the last control is made, because findChildren lists only what exists now.
    // It searches all levels, so controls inside the pages and groups are reached, and takes those
    // the Tab key can stop at.
    for (QWidget* control : findChildren<QWidget*>())
        if (control->focusPolicy() & Qt::TabFocus)
            SetOnKeyPress(control, [this](char& key) { FormKeyPress(key); });
}

// Makes Enter act like Tab. Moving the focus on is also what leaves a numeric edit and so stores
// its value.
void TFormDriftCorrect::FormKeyPress(char& Key)
{
    if (Key != '\r')
        return;
    // A zero tells the caller through the reference that the key has been used up.
    Key = 0;
    focusNextChild();
}

// Forces the value of a numeric edit in this window into Param; other focused widgets, including
// those of other windows, are left alone. The buttons and the page change call it because their
// action may come while an edit is still being typed in.
void TFormDriftCorrect::CommitFocusedEdit()
{
    QWidget* focused = QApplication::focusWidget();
    if (auto* e = qobject_cast<TNumEdit*>(focused); e && isAncestorOf(e)) {
        e->clearFocus();
        // Called directly so that the store does not depend on the focus change. Should clearing
        // the focus have run it already, the same value is stored twice, so exit handlers must
        // bear being repeated.
        if (e->OnExit)
            e->OnExit(e);
    }
}

// Carries the record to the controls, the opposite way to the handlers set in buildWindow. A new
// field of Param needs a line in both, or the window shows one value and keeps another.
void TFormDriftCorrect::ShowParameters()
{
    const TDriftParam& p = Param;
    NumEdit_SpotBeam->setDoubleValue(p.SpotBeam);
    NumEdit_RefDwellTime->setDoubleValue(p.RefDwell);
    NumEdit_CalcSize->setDoubleValue(p.CalcSize);
    NumEdit_ThreshRatio->setDoubleValue(p.ThreshRatio);
    NumEdit_MaxDiffUm->setDoubleValue(p.MaxDiffUm);
    NumEdit_MaxDiffDot->setDoubleValue(p.MaxDiffDot);
    NumEdit_ContrastTarget->setDoubleValue(p.AcbTarget);
    NumEdit_SpotSize->setDoubleValue(p.SpotSize);
    NumEditl_LineBeam->setDoubleValue(p.LineBeamTime);
    NumEdit_LineHeight->setDoubleValue(p.LineHeight);
    NumEdit_LineExpand->setDoubleValue(p.LineExpand);
    NumEdit_MaxAngle->setDoubleValue(p.LineMaxAngle);
    NumEdit_MaxDifference->setDoubleValue(p.LineMaxDiff);
    NumEdit_ChangeLimitCurrent->setDoubleValue(p.ChangeLimitCurrent);
    // Values other than 5, 10 and 15 select "None", so 120 gives 0 and 10 gives 2.
    const int item = p.TiltStep == 5 ? 1 : p.TiltStep == 10 ? 2 : p.TiltStep == 15 ? 3 : 0;
    RdGroup_TiltStep->setItemIndex(item);
    if (CkBox_AutoCont->Checked() != p.AutoContrast)
        CkBox_AutoCont->setChecked(p.AutoContrast);
    CheckBox_UseSubBeamCondition->setChecked(p.UseChangeBeam);
    // A stored number beyond the list leaves the present selection: with three names, 2 is
    // selected and 4 is ignored.
    if (p.SubScanCondButton < CbBox_SubCondName->count())
        CbBox_SubCondName->setCurrentIndex(p.SubScanCondButton);
}

// Fits the window to the user level each time it is shown. Levels 3 and 4 get the tall window with
// the diagnostic controls; a missing KyrSysInfo counts as level 0 and gets the short one.
void TFormDriftCorrect::FormShow(QObject* /*Sender*/)
{
    const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    const bool service = level == 3 || level == 4;
    setFixedSize(driftcorrectwindow::kWidth, service ? driftcorrectwindow::kServiceHeight : driftcorrectwindow::kUserHeight);
    for (QWidget* w : std::initializer_list<QWidget*> { Panel_Bitmap, Panel_Histogram, KyrBtn_Profile,
             KyrBtn_LoadLineData, Label_ProcessTimerInt, Label_CotrastSetWaitTime, SpinEdit_ProcessTimerInt,
             SpinEditl_CotrastSetWaitTime, CheckBox_RefFrameAccumScan, Label_AccumTest, SpinEdit_FramAccumCount,
             CheckBox_UseSmooth, GroupBoxClippingRatio, CheckBox_MagDownPattern })
        w->setVisible(service);
    // Reloaded at each showing, so the controls agree with Param even if the record changed while
    // the window was hidden.
    ShowParameters();
    // Only level 1 is asked for the access right, and it is refused when there is no access
    // control object. The other levels, 0 included, may edit.
    const bool edit = level != 1
        || (KyrAccessCtrl
            && KyrAccessCtrl->IsEnabled(QStringLiteral("Drift Correct Parameter Edit")));
    // Disabling a panel disables its children too, so Save and SaveAs are blocked together with
    // the edits. The reference page is not affected.
    Panel_DriftParameter->setEnabled(edit);
    Panel_DriftParameterLine->setEnabled(edit);
    TabSheet_ParameterElse->setEnabled(edit);
}

void TFormDriftCorrect::paintCalcResults(QPainter& canvas)
{
    // Each pixel of the analysed square as a 2 x 2 block: white dark, blue
    // bright, red a speck, yellow the filled mark.
    const int size = std::clamp(Param.CalcSize, 1, driftanalysis::kBinStride);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Rows are kBinStride apart whatever the size, the same layout KyrBtn_EdgeTraceClick
            // reads.
            const uint8_t v = FBinImage[static_cast<size_t>(y * driftanalysis::kBinStride + x)];
            const QColor c = v == 0 ? Qt::white : v == 1 ? Qt::blue : v == 5 ? Qt::red : Qt::yellow;
            // Pixel (10, 3) covers x 20 to 21 and y 6 to 7.
            canvas.fillRect(2 * x, 2 * y, 2, 2, c);
        }
    }
}
