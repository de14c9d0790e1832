// "Line Properties" and "Line Parameter": a line's place, edge search and
// repositioning tie, and the edge-search record of a line or the two
// default records of the line collection.

#include "measure/MeasureLineDlg.h"

#include <cmath>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/controls/RZNEdit.h"
#include "foundation/numeric/CheckedNumber.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureDialogParts.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"

// Lets the user edit the measure area's selected line and the edge-search records. ShowLine loads
// the fields from the line, turning pixels into micrometres by the display pitch, and Apply turns
// them back. Positions and lengths wait for Apply, while the other fields are also stored by their
// own change handlers. The parameter dialog works on copies: its caller takes the line's record
// back after the dialog closes, and OK hands the default records to the line collection. In both
// dialogs filling_ is set while code fills the controls, so that their handlers do not take this
// for input.
TKYRPropertyDlg_MeasureLine* KYRPropertyDlg_MeasureLine = nullptr;
// Button_ParameterClick creates the dialog if it is still null; the one instance is then used
// again, with the mode last shown in it.
TKYRPropertyDlg_MeasureParameter* KYRPropertyDlg_MeasureParameter = nullptr;

namespace measurelinedlg
{

using measuredialogparts::LabelAt;
using measuredialogparts::Place;

// Positions and lengths are shown in micrometres with three decimals. ShowNumber reads the format
// back from the edit, so it is set only here.
TNumEdit* PositionEdit(QWidget* parent, const char* name, const char* hint, QRect where)
{
    auto* e = Place(new TNumEdit(parent), name, where);
    e->setToolTip(QString::fromLatin1(hint));
    e->setNumFormat(QStringLiteral("%8.3f"));
    return e;
}

// Shows a value in a position edit, whatever it held before.
void ShowNumber(TNumEdit* edit, double value)
{
    // Both the value and the text are set, because PixelsOf parses the text first and falls back
    // on the value; the two must belong to the same line.
    edit->setDoubleValue(value);
    edit->setText(Format(edit->NumFormat(), { value }));
}

// A line's coordinates in pixels lie far beyond any picture (8192 pixels at
// the most) and stay small enough that sums of two never leave an int32.
constexpr double kMaxLinePixels = 1.0e6;

// Micrometres typed into a position edit, as whole pixels of the picture: the
// edit's last value where the text is no number or lies past kMaxLinePixels;
// false where that one does too.
bool PixelsOf(const TNumEdit* edit, double pitch, int32_t& pixels)
{
    // Dividing by the pitch turns micrometres into pixels: at 0.5 um per pixel, a text of 12.500
    // becomes 25.
    double px = 0.0;
    if (!TryStrToCheckedFloat(edit->text().trimmed(), px, 1.0 / pitch, kMaxLinePixels)) {
        px = edit->DoubleValue() / pitch;
        // Written as a negated comparison so that a NaN is refused too, since it fails every
        // ordering test.
        if (!(std::fabs(px) <= kMaxLinePixels))
            return false;
    }
    // Within kMaxLinePixels the cast to int32 cannot overflow. On the false return above, pixels
    // is left untouched.
    pixels = static_cast<int32_t>(Round(px));
    return true;
}

// Null while there is no measurement form. A non-null result therefore also means that MeasureForm
// can be used, which ShowLine and SpinEdit_LineIDChange rely on.
TMeasureArea* Area()
{
    return MeasureForm ? MeasureForm->MeasureArea : nullptr;
}

// Micrometres per shown pixel. The result is always above zero, with 1.0 standing in for a missing
// form or an unusable pitch, because PixelsOf divides by it.
double DispPitch()
{
    const double pitch = MeasureForm ? MeasureForm->ImageInfo->GetDispPitch() : 1.0;
    return pitch > 0 ? pitch : 1.0;
}

bool Editing()
{
    return MeasureForm && MeasureForm->KyrBtn_EditRecipe->Down();
}

// The parameter page: label, and whether the field is whole.
struct ParamField {
    // Also the key for EditOf, which compares it exactly, so the double and trailing blanks in the
    // table count.
    const char* label;
    const char* name;
    bool whole;
};
// A row's index is its identity: it picks the edit and label on the page and the case in GetField
// and SetField. Moving or inserting a row means changing both switches, kVarianceSumField and
// kFields along with it.
constexpr ParamField kParamFields[TKYRPropertyDlg_MeasureParameter::kFields] = {
    { "Projection  Size(dot)", "RealEdit_ProjWidth", true },
    { "Profile Length(dot)", "RealEdit_ProjHeight", true },
    { "Projection Step(dot)", "RealEdit_ProjStep", true },
    { "Reject Distance(dot)", "RealEdit_RejectDistance", true },
    { "Filter Freqency", "RealEdit_FilterFreq", false },
    { "Profile Fit Mode ", "RealEdit_EdgeDetectType", true },
    { "Slope Region(dot)", "RealEdit_SlopeRegion", true },
    { "Line Fit Area(dot)", "RealEdit_ApproximateArea", false },
    { "Fit Level Low(%)", "RealEdit_FittingLevelLow", false },
    { "Fit Level High(%)", "RealEdit_FittingLevelHigh", false },
    { "Peak Adopt Count(dot)", "RealEdit_PeakRecognizeCount", true },
    { "Peak Threshold(%)", "RealEdit_EdgeThresholdAutoLevel", false },
    { "Noise Level", "RealEdit_PeakDeviationCoe", false },
    { "Edge Detect(%)", "RealEdit_EdgeDetectLevel", false },
    { "Variance Sum", "RealEdit_VarianceSum", true },
};
// The row FillEdits hides in normal mode; it has to stay the one that GetField and SetField reach
// through their default branch.
constexpr int kVarianceSumField = 14;

// The record field of each row of the page, read and written as a double.
double GetField(const TMLineParam& p, int field)
{
    switch (field) {
    case 0: return p.ProjWidth;
    case 1: return p.ProjHeight;
    case 2: return p.ProjStep;
    case 3: return p.RejectDistance;
    case 4: return p.FilterFreq;
    case 5: return p.EdgeDetectType;
    case 6: return p.SlopeRegion;
    case 7: return p.ApproximateArea;
    case 8: return p.FittingLevelLow;
    case 9: return p.FittingLevelHigh;
    case 10: return p.PeakRecognizeCount;
    case 11: return p.EdgeThresholdAutoLevel;
    case 12: return p.PeakDeviationCoe;
    case 13: return p.EdgeDetectLevel;
    default: return p.VarianceSum;
    }
}

// The rounding is done before the field is known, so it runs for real values as well; the edits'
// limits of 1e9 either way keep it inside an int32. For a whole field 2.4 becomes 2.9 and is
// stored as 2, while 2.5 becomes 3.
void SetField(TMLineParam& p, int field, double v)
{
    // Whole fields take the typed value plus a half, cut toward zero.
    const auto whole = static_cast<int32_t>(std::trunc(v + 0.5));
    switch (field) {
    case 0: p.ProjWidth = whole; break;
    case 1: p.ProjHeight = whole; break;
    case 2: p.ProjStep = whole; break;
    case 3: p.RejectDistance = whole; break;
    case 4: p.FilterFreq = v; break;
    case 5: p.EdgeDetectType = whole; break;
    case 6: p.SlopeRegion = whole; break;
    case 7: p.ApproximateArea = v; break;
    case 8: p.FittingLevelLow = v; break;
    case 9: p.FittingLevelHigh = v; break;
    case 10: p.PeakRecognizeCount = whole; break;
    case 11: p.EdgeThresholdAutoLevel = v; break;
    case 12: p.PeakDeviationCoe = v; break;
    case 13: p.EdgeDetectLevel = v; break;
    default: p.VarianceSum = whole; break;
    }
}

} // namespace measurelinedlg

// ---------------------------------------------------------------- Line Properties

TKYRPropertyDlg_MeasureLine::TKYRPropertyDlg_MeasureLine(QWidget* parent)
    : TForm(parent)
{
    using namespace measurelinedlg;
    setObjectName(QStringLiteral("KYRPropertyDlg_MeasureLine"));
    setWindowTitle(QStringLiteral("Line Properties"));
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(353, 452);

    LabelAt(this, QStringLiteral("Line #"), { 12, 14, 50, 16 });
    SpinEdit_LineID = Place(new TSpinEdit(this), "SpinEdit_LineID", { 70, 10, 60, 22 });
    SpinEdit_LineID->setToolTip(QStringLiteral("Select Procedure #"));
    // Lines are numbered from 1 here and from 0 in the collection. The upper limit follows the
    // line count and is set in ShowLine.
    SpinEdit_LineID->setMinValue(1);

    Panel_LinePInfo = Place(new TPanel(this), "Panel_LinePInfo", { 4, 40, 345, 368 });
    QWidget* p = Panel_LinePInfo;
    auto* slope = Place(new TGroupBox(QStringLiteral("Edge Slope"), p), "GroupBox_EdgeSlope", { 8, 4, 160, 44 });
    RadioButton_Up = Place(new TRadioButton(QStringLiteral("Up"), slope), "RadioButton_Up", { 10, 18, 60, 18 });
    RadioButton_Down = Place(new TRadioButton(QStringLiteral("Down"), slope), "RadioButton_Down", { 80, 18, 70, 18 });
    LabelAt(p, QStringLiteral("Edge Position"), { 180, 20, 80, 16 });
    SpinEdit_EdgePosition = Place(new TSpinEdit(p), "SpinEdit_EdgePosition", { 270, 16, 60, 22 });
    // The user sees 1 to 10, the line stores 0 to 9.
    SpinEdit_EdgePosition->setMinValue(1);
    SpinEdit_EdgePosition->setMaxValue(10);
    LabelAt(p, QStringLiteral("Edge Search "), { 8, 60, 80, 16 });
    ComboBox_EdgeSearch = Place(new TComboBox(p), "ComboBox_EdgeSearch", { 100, 56, 150, 22 });
    // A fixed choice of two: entry 0 is the line's present search direction, entry 1 the opposite
    // one.
    ComboBox_EdgeSearch->setStyle(TComboBoxStyle::csDropDownList);

    LabelAt(p, QStringLiteral("X"), { 8, 92, 60, 16 });
    NumEdit_X = PositionEdit(p, "NumEdit_X", "Left Position (um)", { 70, 88, 90, 21 });
    LabelAt(p, QStringLiteral("Y"), { 176, 92, 60, 16 });
    NumEdit_Y = PositionEdit(p, "NumEdit_Y", "Top Position (um)", { 240, 88, 90, 21 });
    LabelAt(p, QStringLiteral("X Length"), { 8, 120, 60, 16 });
    NumEdit_LengthX = PositionEdit(p, "NumEdit_LengthX", "Width (um)", { 70, 116, 90, 21 });
    LabelAt(p, QStringLiteral("Y Length"), { 176, 120, 60, 16 });
    NumEdit_LengthY = PositionEdit(p, "NumEdit_LengthY", "Height (um)", { 240, 116, 90, 21 });
    // The limits are in micrometres, like the text. A negative length is valid and means a line
    // running left or down from its start.
    for (TNumEdit* e : { NumEdit_LengthX, NumEdit_LengthY }) {
        e->setRangeCheck(true);
        e->setMinValue(-1000);
        e->setMaxValue(1000);
    }
    LabelAt(p, QStringLiteral("Angle (deg)"), { 8, 148, 70, 16 });
    Edit_Angle = Place(new TEdit(p), "Edit_Angle", { 90, 144, 90, 21 });
    // The angle follows from the two lengths, so ShowDirection writes it and the user cannot.
    Edit_Angle->setReadOnly(true);

    auto* lock = Place(new TGroupBox(QStringLiteral("Line Lock Type"), p), "GroupBox_LockType", { 8, 172, 330, 44 });
    RadioButton_LockFree = Place(new TRadioButton(QStringLiteral("Free"), lock), "RadioButton_LockFree", { 10, 18, 90, 18 });
    RadioButton_LockH = Place(new TRadioButton(QStringLiteral("Horizontal"), lock), "RadioButton_LockH", { 110, 18, 100, 18 });
    RadioButton_LockV = Place(new TRadioButton(QStringLiteral("Vertical"), lock), "RadioButton_LockV", { 220, 18, 100, 18 });

    Button_Parameter = Place(new TButton(QStringLiteral("Parameter"), p), "Button_Parameter", { 8, 226, 90, 25 });
    Button_Parameter->setToolTip(QStringLiteral("Open Line Parameter Dialog"));
    RadioGroup_Mode = Place(new TRadioGroup(p), "RadioGroup_Mode", { 110, 220, 228, 36 });
    RadioGroup_Mode->setColumns(2);
    // The order matters: index 1 is read as variance mode throughout both dialogs.
    RadioGroup_Mode->setItems({ QStringLiteral("Normal"), QStringLiteral("Variance") });

    CkBox_Repositioning = Place(new TCheckBox(QStringLiteral("Repositioning"), p), "CkBox_Repositioning", { 8, 264, 120, 18 });
    GroupBox_BasePosition = Place(new TGroupBox(QStringLiteral("Base Position"), p), "GroupBox_BasePosition", { 8, 286, 160, 70 });
    IntegerEdit_Base1 = Place(new TIntegerEdit(GroupBox_BasePosition), "IntegerEdit_Base1", { 10, 24, 60, 21 });
    IntegerEdit_Base2 = Place(new TIntegerEdit(GroupBox_BasePosition), "IntegerEdit_Base2", { 84, 24, 60, 21 });
    auto* offset = Place(new TGroupBox(QStringLiteral("Offset(um)"), p), "GroupBox_RePosOffset", { 178, 286, 160, 70 });
    LabelAt(offset, QStringLiteral("X:"), { 8, 18, 20, 16 });
    RealEdit_OffsetX = Place(new TRealEdit(offset), "RealEdit_OffsetX", { 30, 16, 110, 21 });
    LabelAt(offset, QStringLiteral("Y:"), { 8, 44, 20, 16 });
    RealEdit_OffsetY = Place(new TRealEdit(offset), "RealEdit_OffsetY", { 30, 42, 110, 21 });
    for (TRealEdit* e : { RealEdit_OffsetX, RealEdit_OffsetY }) {
        e->setMinValue(-1e9);
        e->setMaxValue(1e9);
    }
    // A 0 fits these limits, but IntegerEdit_BaseChange ignores it, as line numbers start at 1.
    for (TIntegerEdit* e : { IntegerEdit_Base1, IntegerEdit_Base2 }) {
        e->setMinValue(0);
        e->setMaxValue(1000000);
    }

    Button_Close = Place(new TButton(QStringLiteral("Close"), this), "Button_Close", { 174, 418, 80, 25 });
    Button_Apply = Place(new TButton(QStringLiteral("Apply"), this), "Button_Apply", { 264, 418, 80, 25 });
    Button_Cancel = Place(new TButton(QStringLiteral("Cancel"), this), "Button_Cancel", { 84, 418, 80, 25 });
    Button_Cancel->hide();

    // The handlers are attached after all controls exist, because some of them go on to ShowLine
    // or Apply, which touch nearly the whole form.
    SpinEdit_LineID->OnChange = [this](QObject* s) { SpinEdit_LineIDChange(s); };
    SpinEdit_EdgePosition->OnChange = [this](QObject* s) { SpinEdit_EdgePositionChange(s); };
    ComboBox_EdgeSearch->OnChange = [this](QObject* s) { ComboBox_EdgeSearchChange(s); };
    for (TRadioButton* b : { RadioButton_Up, RadioButton_Down })
        b->OnClick = [this](QObject* s) { RadioButton_SlopeClick(s); };
    for (TRadioButton* b : { RadioButton_LockFree, RadioButton_LockH, RadioButton_LockV })
        b->OnClick = [this](QObject* s) { RadioButton_LockClick(s); };
    RadioGroup_Mode->OnClick = [this](QObject* s) { RadioGroup_ModeClick(s); };
    CkBox_Repositioning->OnClick = [this](QObject* s) { CkBox_RepositioningClick(s); };
    for (TIntegerEdit* e : { IntegerEdit_Base1, IntegerEdit_Base2 })
        e->OnChange = [this](QObject* s) { IntegerEdit_BaseChange(s); };
    for (TRealEdit* e : { RealEdit_OffsetX, RealEdit_OffsetY })
        e->OnChange = [this](QObject* s) { RealEdit_OffsetChange(s); };
    Button_Apply->OnClick = [this](QObject* s) { Button_ApplyClick(s); };
    Button_Close->OnClick = [this](QObject* s) { Button_CloseClick(s); };
    Button_Cancel->OnClick = [this](QObject*) { Close(); };
    Button_Parameter->OnClick = [this](QObject* s) { Button_ParameterClick(s); };
    // This comes last because only controls that exist at the call are watched.
    measuredialogparts::WatchEnterKey(this);
}

// Runs for the child controls, on which WatchEnterKey installed the dialog as filter. Returning
// true keeps the key from the control; other events take the usual way.
bool TKYRPropertyDlg_MeasureLine::eventFilter(QObject* watched, QEvent* event)
{
    if (measuredialogparts::EnterMovesFocus(this, event))
        return true;
    return TForm::eventFilter(watched, event);
}

// Entry 0 names the direction in which a line at this angle is searched, entry 1 the one after
// reversing it. The search goes from the line's left-hand side to its right: at 0 degrees the line
// runs right, its left-hand side is up, and the search goes top to bottom. Each range excludes its
// lower bound and includes its upper one, so 45 still counts as a line running right.
std::array<QString, 2> TKYRPropertyDlg_MeasureLine::SearchDirections(double angle)
{
    const QString left = QStringLiteral("Left to Right"), right = QStringLiteral("Right to Left");
    const QString top = QStringLiteral("Top to Bottom"), bottom = QStringLiteral("Bottom to Top");
    if (angle > -135 && angle <= -45)
        return { right, left };
    if (angle > -45 && angle <= 45)
        return { top, bottom };
    if (angle > 45 && angle <= 135)
        return { left, right };
    // What remains is above 135 or at most -135 degrees, a line running left.
    return { bottom, top };
}

// Follows the area's selection, not the number in SpinEdit_LineID. Null without a form, an area or
// a selected line, which is why the handlers test it before they write.
TMLineData* TKYRPropertyDlg_MeasureLine::Line() const
{
    const TMeasureArea* area = measurelinedlg::Area();
    return area ? area->LineCtrl->GetItem(area->SelectedIndex) : nullptr;
}

void TKYRPropertyDlg_MeasureLine::FormShow(QObject*)
{
    ShowLine();
}

// Refills the list so that entry 0 is again the present direction and picking entry 1 means
// reversing. Both callers set filling_ around it, since changing the list can reach
// ComboBox_EdgeSearchChange.
void TKYRPropertyDlg_MeasureLine::ShowDirection(const TMLineData& line)
{
    const double angle = line.GetAngle();
    Edit_Angle->setText(FloatToStr(angle));
    const auto directions = SearchDirections(angle);
    ComboBox_EdgeSearch->setItems({ directions[0], directions[1] });
    ComboBox_EdgeSearch->setItemIndex(0);
}

void TKYRPropertyDlg_MeasureLine::ShowLine()
{
    using namespace measurelinedlg;
    TMeasureArea* area = Area();
    // Done before the early return, so the panel follows the edit mode even when there is no line
    // to show.
    Panel_LinePInfo->setEnabled(Editing());
    if (!area || area->LineCtrl->Count() == 0)
        return;
    filling_ = true;
    // With lines present but none selected, the first is taken, because the code below needs a
    // line to read.
    if (area->SelectedIndex < 0)
        area->SelectLine(0);
    const int count = area->LineCtrl->Count();
    // The limit goes first; otherwise a number above the old limit could be cut down to it.
    SpinEdit_LineID->setMaxValue(count);
    SpinEdit_LineID->setValue(area->SelectedIndex + 1);
    // The main form has its own line number, kept equal to this one.
    MeasureForm->SpinEdit_LineID->setMaxValue(count);
    MeasureForm->SpinEdit_LineID->setValue(area->SelectedIndex + 1);
    SpinEdit_LineID->setEnabled(count > 1);
    const TMLineData& line = *area->LineCtrl->GetItem(area->SelectedIndex);
    const double pitch = DispPitch();
    // Pixels times pitch: a start at 20 with 0.5 um per pixel is shown as 10.000.
    ShowNumber(NumEdit_X, line.StartX * pitch);
    ShowNumber(NumEdit_Y, line.StartY * pitch);
    ShowNumber(NumEdit_LengthX, line.LengthX * pitch);
    ShowNumber(NumEdit_LengthY, line.LengthY * pitch);
    (line.EdgeType == 0 ? RadioButton_Up : RadioButton_Down)->setChecked(true);
    SpinEdit_EdgePosition->setValue(line.EdgePosition + 1);
    (line.LockType == 1 ? RadioButton_LockH : line.LockType == 2 ? RadioButton_LockV : RadioButton_LockFree)->setChecked(true);
    ShowDirection(line);
    RadioGroup_Mode->setItemIndex(line.VarianceMode == 1 ? 1 : 0);
    CkBox_Repositioning->setChecked(line.RePosUse);
    GroupBox_BasePosition->setEnabled(line.RePosUse);
    // The offset group box is not kept in a member, so it is reached as the parent of one of its
    // edits.
    RealEdit_OffsetX->parentWidget()->setEnabled(line.RePosUse);
    IntegerEdit_Base1->setValue(line.RePosLine1 + 1);
    IntegerEdit_Base2->setValue(line.RePosLine2 + 1);
    // Unlike the positions, the offsets are kept in the unit shown and are not scaled by the
    // pitch.
    RealEdit_OffsetX->setValue(line.RePosOffsetX);
    RealEdit_OffsetY->setValue(line.RePosOffsetY);
    filling_ = false;
}

// Reverses the line when the second entry is picked; entry 0 is what the line already does.
void TKYRPropertyDlg_MeasureLine::ComboBox_EdgeSearchChange(QObject*)
{
    TMLineData* line = Line();
    if (filling_ || !line || ComboBox_EdgeSearch->ItemIndex() != 1)
        return;
    // The other direction: the line runs from its end back to its start.
    const QPoint start = line->GetStartPoint(), end = line->GetEndPoint();
    // Both points were copied beforehand because moving the start also moves what GetEndPoint
    // returns. The new end must follow the new start, from which it is counted: start 0 with
    // length 5 becomes start 4 with length -3, covering the same pixels.
    line->SetStartPoint(end);
    line->SetEndPoint(start);
    // Loads the swapped start and lengths and puts the new direction back at entry 0.
    ShowLine();
    measurelinedlg::Area()->update();
}

void TKYRPropertyDlg_MeasureLine::SpinEdit_LineIDChange(QObject*)
{
    TMeasureArea* area = measurelinedlg::Area();
    if (filling_ || !area)
        return;
    const int value = SpinEdit_LineID->Value();
    // Besides numbers out of range, this stops the call when the spin box merely catches up with
    // the selection.
    if (value < 1 || value > area->LineCtrl->Count() || value - 1 == area->SelectedIndex)
        return;
    // The fields shown belong to the line selected until now.
    Apply(area->SelectedIndex);
    // Apply leaves the old line selected, and nothing here sets SelectedIndex to the new one.
    // Setting the main form's number is the step that stands between the two, so it has to come
    // before ShowLine, which shows whatever line is selected by then.
    MeasureForm->SpinEdit_LineID->setMaxValue(area->LineCtrl->Count());
    MeasureForm->SpinEdit_LineID->setValue(value);
    ShowLine();
}

// Stored at once, without waiting for Apply; SetEdgePosition also hides the line's result.
void TKYRPropertyDlg_MeasureLine::SpinEdit_EdgePositionChange(QObject*)
{
    if (TMLineData* line = Line(); line && !filling_)
        line->SetEdgePosition(SpinEdit_EdgePosition->Value() - 1);
}

void TKYRPropertyDlg_MeasureLine::RadioButton_SlopeClick(QObject*)
{
    if (TMLineData* line = Line(); line && !filling_)
        line->SetEdgeType(RadioButton_Down->Checked() ? 1 : 0);
}

// Stores the lock only; the line's start and lengths stay as they are.
void TKYRPropertyDlg_MeasureLine::RadioButton_LockClick(QObject*)
{
    if (TMLineData* line = Line(); line && !filling_)
        line->SetLockType(RadioButton_LockH->Checked() ? 1 : RadioButton_LockV->Checked() ? 2 : 0);
}

void TKYRPropertyDlg_MeasureLine::RadioGroup_ModeClick(QObject*)
{
    TMLineData* line = Line();
    if (!line || filling_)
        return;
    const bool variance = RadioGroup_Mode->ItemIndex() == 1;
    const TMLineCtrl& lines = *measurelinedlg::Area()->LineCtrl;
    // The whole record is replaced by the mode's defaults, so values set for this line in the
    // parameter dialog are given up. SetVarianceMode has to follow, because the copy overwrites
    // the mode held in Param.
    line->Param = variance ? lines.VarianceParam : lines.NormalParam;
    line->SetVarianceMode(variance ? 1 : 0);
}

// The two group boxes follow the box even while ShowLine is filling; only the write to the line is
// held back.
void TKYRPropertyDlg_MeasureLine::CkBox_RepositioningClick(QObject*)
{
    const bool on = CkBox_Repositioning->Checked();
    GroupBox_BasePosition->setEnabled(on);
    RealEdit_OffsetX->parentWidget()->setEnabled(on);
    if (TMLineData* line = Line(); line && !filling_)
        line->RePosUse = on;
}

void TKYRPropertyDlg_MeasureLine::IntegerEdit_BaseChange(QObject* Sender)
{
    TMLineData* line = Line();
    if (!line || filling_)
        return;
    const int value = Sender == IntegerEdit_Base1 ? IntegerEdit_Base1->Value() : IntegerEdit_Base2->Value();
    // A 0 would become line index -1, so it is dropped and the former line stays; a typed 3 is
    // stored as 2.
    if (value < 1)
        return;
    (Sender == IntegerEdit_Base1 ? line->RePosLine1 : line->RePosLine2) = value - 1;
}

void TKYRPropertyDlg_MeasureLine::RealEdit_OffsetChange(QObject* Sender)
{
    TMLineData* line = Line();
    if (!line || filling_)
        return;
    if (Sender == RealEdit_OffsetX)
        line->RePosOffsetX = RealEdit_OffsetX->Value();
    else
        line->RePosOffsetY = RealEdit_OffsetY->Value();
}

// Writes the fields shown into the line at index, which also becomes the selected one. An index
// without a line ends the call before anything is written.
void TKYRPropertyDlg_MeasureLine::Apply(int index)
{
    using namespace measurelinedlg;
    TMeasureArea* area = Area();
    if (!area || area->LineCtrl->Count() == 0)
        return;
    // Line() looks at the selection, so this must precede it.
    area->SelectedIndex = index;
    TMLineData* line = Line();
    if (!line)
        return;
    const double pitch = DispPitch();
    int32_t px = 0;
    // Where neither the text nor the edit's last value gives usable pixels, the line keeps its own
    // value for that field and the others are still applied.
    if (PixelsOf(NumEdit_X, pitch, px))
        line->SetStartX(px);
    if (PixelsOf(NumEdit_Y, pitch, px))
        line->SetStartY(px);
    if (PixelsOf(NumEdit_LengthX, pitch, px))
        line->SetLengthX(px);
    if (PixelsOf(NumEdit_LengthY, pitch, px))
        line->SetLengthY(px);
    // Their handlers have stored these three already, but the setters also renew the matching
    // fields in Param, which a mode change replaced with those of the default record. They hide
    // the result even for an unchanged value, so every Apply does.
    line->SetEdgeType(RadioButton_Down->Checked() ? 1 : 0);
    line->SetEdgePosition(SpinEdit_EdgePosition->Value() - 1);
    line->SetLockType(RadioButton_LockH->Checked() ? 1 : RadioButton_LockV->Checked() ? 2 : 0);
    filling_ = true;
    // The lengths may have changed, and with them the angle and the names of the search
    // directions.
    ShowDirection(*line);
    RadioGroup_Mode->setItemIndex(line->VarianceMode == 1 ? 1 : 0);
    filling_ = false;
    area->update();
}

void TKYRPropertyDlg_MeasureLine::Button_ApplyClick(QObject*)
{
    Apply(SpinEdit_LineID->Value() - 1);
}

// Closing by this button keeps the fields, as it applies them first.
void TKYRPropertyDlg_MeasureLine::Button_CloseClick(QObject*)
{
    Apply(SpinEdit_LineID->Value() - 1);
    Close();
}

void TKYRPropertyDlg_MeasureLine::Button_ParameterClick(QObject*)
{
    // The pointer is used again after the modal dialog returns, so the line must not be deleted
    // while the dialog is open.
    TMLineData* line = Line();
    if (!line)
        return;
    if (!KYRPropertyDlg_MeasureParameter)
        CreateForm(KYRPropertyDlg_MeasureParameter);
    TKYRPropertyDlg_MeasureParameter& dialog = *KYRPropertyDlg_MeasureParameter;
    dialog.Param = line->Param;
    // Makes ShowParameters take the record set here and lock the mode, instead of loading the
    // collection's defaults.
    dialog.EditDefaults = false;
    (void)dialog.ShowParameters();
    // The edits stay with the line whichever button closed the dialog.
    line->Param = dialog.Param;
}

// ---------------------------------------------------------------- Line Parameter

TKYRPropertyDlg_MeasureParameter::TKYRPropertyDlg_MeasureParameter(QWidget* parent)
    : TForm(parent)
{
    using namespace measurelinedlg;
    setObjectName(QStringLiteral("KYRPropertyDlg_MeasureParameter"));
    setWindowTitle(QStringLiteral("Line Parameter"));
    setNoBorderIcons();
    setStayOnTop(true);
    setFixedSize(321, 560);
    PageControl_Parameter = Place(new TPageControl(this), "PageControl_Parameter", { 8, 8, 305, 470 });
    TabSheet_Parameter = new TTabSheet(PageControl_Parameter, QStringLiteral("Parameter"));
    TabSheet_Parameter->setObjectName(QStringLiteral("TabSheet_Parameter"));
    for (int i = 0; i < kFields; ++i) {
        // Rows are 28 pixels apart: the first starts at 10, the last, row 14, at 402, which still
        // fits the page.
        const int y = 10 + i * 28;
        Labels[static_cast<size_t>(i)] = LabelAt(TabSheet_Parameter, QString::fromLatin1(kParamFields[i].label), { 10, y + 3, 160, 16 });
        TRealEdit* e = Place(new TRealEdit(TabSheet_Parameter), kParamFields[i].name, { 180, y, 100, 21 });
        // These limits also protect SetField, whose cast to int32 needs values inside that range.
        e->setMinValue(-1e9);
        e->setMaxValue(1e9);
        if (i == kVarianceSumField)
            e->setFormatString(QStringLiteral("%1.0f"));
        // The row number is captured by value, so each edit keeps its own after the loop has moved
        // on.
        e->OnChange = [this, i](QObject*) { EditChange(i); };
        Edits[static_cast<size_t>(i)] = e;
    }
    RadioGroup_Mode = Place(new TRadioGroup(this), "RadioGroup_Mode", { 8, 484, 305, 36 });
    RadioGroup_Mode->setColumns(2);
    RadioGroup_Mode->setItems({ QStringLiteral("Normal"), QStringLiteral("Variance") });
    // Set before the handler is attached, so choosing the first mode does not start an exchange of
    // records.
    RadioGroup_Mode->setItemIndex(0);
    RadioGroup_Mode->OnClick = [this](QObject* s) { RadioGroup_ModeClick(s); };
    Button_OK = Place(new TButton(QStringLiteral("OK"), this), "Button_OK", { 144, 528, 80, 25 });
    Button_Cancel = Place(new TButton(QStringLiteral("Cancel"), this), "Button_Cancel", { 232, 528, 80, 25 });
    Button_OK->OnClick = [this](QObject* s) { Button_OKClick(s); };
    Button_Cancel->OnClick = [this](QObject* s) { Button_CancelClick(s); };
    measuredialogparts::WatchEnterKey(this);
}

bool TKYRPropertyDlg_MeasureParameter::eventFilter(QObject* watched, QEvent* event)
{
    if (measuredialogparts::EnterMovesFocus(this, event))
        return true;
    return TForm::eventFilter(watched, event);
}

// Finds the edit by its caption in kParamFields, blanks included; null when no row has it.
TRealEdit* TKYRPropertyDlg_MeasureParameter::EditOf(const QString& label) const
{
    for (int i = 0; i < kFields; ++i)
        if (QString::fromLatin1(measurelinedlg::kParamFields[i].label) == label)
            return Edits[static_cast<size_t>(i)];
    return nullptr;
}

// While defaults are edited, this also tells which of NormalParam and VarianceParam the working
// record Param stands for.
bool TKYRPropertyDlg_MeasureParameter::VarianceShown() const
{
    return RadioGroup_Mode->ItemIndex() == 1;
}

void TKYRPropertyDlg_MeasureParameter::FillEdits()
{
    // Without this, filling an edit could reach EditChange and write the value, rounded for whole
    // fields, back into Param.
    filling_ = true;
    for (int i = 0; i < kFields; ++i)
        Edits[static_cast<size_t>(i)]->setValue(measurelinedlg::GetField(Param, i));
    const bool variance = VarianceShown();
    // The row is hidden in normal mode, but its value is loaded all the same and stays in the
    // record.
    Edits[measurelinedlg::kVarianceSumField]->setVisible(variance);
    Labels[measurelinedlg::kVarianceSumField]->setVisible(variance);
    // Cleared outright, not put back to its former state: ShowParameters sets the flag too and
    // relies on this to let input through again before the dialog runs.
    filling_ = false;
}

int TKYRPropertyDlg_MeasureParameter::ShowParameters()
{
    // Keeps RadioGroup_ModeClick quiet while the mode is set below; FillEdits clears it.
    filling_ = true;
    if (EditDefaults) {
        // Works on copies, so the collection's defaults stay as they are until OK. Without an area
        // the dialog goes on with the records it already holds.
        if (const TMeasureArea* area = measurelinedlg::Area()) {
            NormalParam = area->LineCtrl->NormalParam;
            VarianceParam = area->LineCtrl->VarianceParam;
        }
        Param = VarianceShown() ? VarianceParam : NormalParam;
        RadioGroup_Mode->setEnabled(true);
    } else {
        // A line's record carries its own mode. It is shown but cannot be switched here, since
        // only the defaults come as a pair of records.
        RadioGroup_Mode->setItemIndex(Param.VarianceMode == 1 ? 1 : 0);
        RadioGroup_Mode->setEnabled(false);
    }
    FillEdits();
    return ShowModal();
}

// Each change goes straight into Param, so the record is current whenever a button or the mode
// switch reads it.
void TKYRPropertyDlg_MeasureParameter::EditChange(int field)
{
    if (filling_)
        return;
    measurelinedlg::SetField(Param, field, Edits[static_cast<size_t>(field)]->Value());
}

void TKYRPropertyDlg_MeasureParameter::RadioGroup_ModeClick(QObject*)
{
    // With a single line's record there is no second one to exchange it with.
    if (filling_ || !EditDefaults)
        return;
    // The record shown goes back to the mode being left.
    const bool variance = VarianceShown();
    (variance ? NormalParam : VarianceParam) = Param;
    // Must follow the store above, or the edits made in the mode being left would be lost. The
    // group already shows the new mode at this point, which is why the store went to the opposite
    // record.
    Param = variance ? VarianceParam : NormalParam;
    FillEdits();
}

void TKYRPropertyDlg_MeasureParameter::Button_OKClick(QObject*)
{
    // Param holds only the mode shown; the other record was stored when the mode was last
    // switched. Putting Param back first makes both complete before they go to the collection. For
    // a single line's record, OK only closes, and the caller copies Param.
    if (EditDefaults) {
        (VarianceShown() ? VarianceParam : NormalParam) = Param;
        if (TMeasureArea* area = measurelinedlg::Area()) {
            area->LineCtrl->NormalParam = NormalParam;
            area->LineCtrl->VarianceParam = VarianceParam;
            // A failed write is only reported: the new defaults stay in use in memory and the
            // dialog still closes with OK.
            if (!area->LineCtrl->SaveParameters())
                MessageDlg(QStringLiteral("The line parameters could not be written to %1.").arg(TMLineCtrl::ParameterFileName()),
                    TMsgDlgType::mtError, mbOK);
        }
    }
    setModalResult(mrOk);
}

// Edited defaults never reach the collection this way, and the next showing loads them afresh.
// Param keeps its edits, which Button_ParameterClick still copies to the line.
void TKYRPropertyDlg_MeasureParameter::Button_CancelClick(QObject*)
{
    setModalResult(mrCancel);
}
