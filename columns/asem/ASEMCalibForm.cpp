/*
 * Runs the step-by-step calibration of the SEM column, one visible page per step. FormShow()
 * records the column's values and the view's grid. Next and Prev go through an Enter method that
 * loads the page from the column and sets the scan up for it. Edits and bars send a change at once
 * and show it in their sister controls, Undo puts back the recorded values and enters the step
 * again, and Next can save the step's factors. step_, range_ and keptStageAngle_ are shared by the
 * handlers, and a timer keeps the range buttons in line with the magnification chosen elsewhere.
 */
#include "columns/asem/ASEMCalibForm.h"

#include <QLoggingCategory>
#include <QStringList>

#include "columns/asem/ASEMControls.h"
#include "columns/asem/ZSEMData.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcASEMCalib, "kyr.columns.asem.calibration")

TFormASEMCalibration* FormASEMCalibration = nullptr;

namespace asemcalibform
{
// The group numbers differ so that, on the magnification page, one range button and one axis
// button can be down together.
constexpr int kRangeGroup = 1;
constexpr int kAxisGroup = 2;
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;

// Indexed by step number, as are the name stems below and the prompts. From index 1 on, the
// captions also fill the procedure list, so a new step must go in at the same place in all of
// them.
const char* const kPageCaptions[TFormASEMCalibration::kSteps + 1] = { "Start", "Mag Adjust", "X/Y Ratio",
    "Orthogonality", "Stage Angle", "Mag Range Offset", "Mag Range Gain", "Beam Shift" };
// The endings of the page's button names.
const char* const kPageStems[TFormASEMCalibration::kSteps + 1]
    = { "Start", "Mag", "XYRatio", "Ortho", "StageAngle", "MagOffset", "MagGain", "BeamShift" };
// Ranges count from 1, so a word is found at range - 1.
const char* const kRangeWords[3] = { "Coarse", "Medium", "Fine" };

QString prompt(int step)
{
    // Step 0 has an empty entry because the start page has no prompt label. The step is not
    // checked here, so callers must stay within 0 to kSteps.
    static const QStringList lines[TFormASEMCalibration::kSteps + 1] = {
        {},
        { QStringLiteral("Adjust magnification."), QStringLiteral("Use the button to toggle"),
            QStringLiteral("  between X and Y calibration."), QStringLiteral("Repeat for each Mag Range.") },
        { QStringLiteral("Adjust Line/Frame ratio (quadrizitaet)"),
            QStringLiteral("  so that X and Y dimension are equal.") },
        { QStringLiteral("Adjust Scan Orthogonality."), QStringLiteral("  so that X and Y are perpendicular.") },
        { QStringLiteral("Adjust Stage Angle"), QStringLiteral("  so that stage movement is correct."),
            QStringLiteral("(i.e. the image moves vertically when the stage is moved in the Y direction).") },
        { QStringLiteral("Adjust Mag Range (Center) Offset."),
            QStringLiteral("1. Center a point in Fine Range using stage only."),
            QStringLiteral("2. Recenter the point in Middle Range using slide bar."),
            QStringLiteral("3. Recenter the point in Coarse Range using slide bar.") },
        { QStringLiteral("Adjust Mag Range (Beam Shift) Gain."),
            QStringLiteral("1. Center a point in Fine Range using stage only."),
            QStringLiteral("2. Recenter the point in Middle Range using slide bar."),
            QStringLiteral("3. Recenter the point in Coarse Range using slide bar.") },
        { QStringLiteral("Adjust Beam Shift Coeffcient") },
    };
    return lines[step].join(QStringLiteral("\r\n"));
}

int editIndex(int range, int axis)
{
    // Gives the one order used by the six-element tables: coarse X, coarse Y, medium X, medium Y,
    // fine X, fine Y. Medium Y is (2 - 1) * 2 + 1 = 3. Loops go back with i / 2 + 1 for the range
    // and i % 2 for the axis, so both directions must change together.
    return (range - 1) * 2 + axis;
}

// The column's mag adjust, offset and gain of a range (1..3) and axis.
int32_t magAdjust(const TCANCom& c, int range, int axis)
{
    // The values are listed in editIndex() order. A swapped pair here would show one axis's value
    // on the other's edit.
    const int32_t v[6] = { c.MagAdjCX, c.MagAdjCY, c.MagAdjMX, c.MagAdjMY, c.MagAdjFX, c.MagAdjFY };
    return v[editIndex(range, axis)];
}
void setMagAdjust(TCANCom& c, int range, int axis, int32_t v)
{
    // Holds member function pointers in editIndex() order, so that a value goes through the
    // column's own setter and not straight into the field.
    void (TCANCom::*const set[6])(int32_t)
        = { &TCANCom::SetMagAdjustCoarseX, &TCANCom::SetMagAdjustCoarseY, &TCANCom::SetMagAdjustMediumX,
              &TCANCom::SetMagAdjustMediumY, &TCANCom::SetMagAdjustFineX, &TCANCom::SetMagAdjustFineY };
    (c.*set[editIndex(range, axis)])(v);
}
int16_t rangeValue(const TCANCom& c, bool gains, int range, int axis)
{
    // Offsets and gains share one layout, so both tables are filled and the flag picks the one to
    // index.
    const int16_t o[6] = { c.MagOfsCX, c.MagOfsCY, c.MagOfsMX, c.MagOfsMY, c.MagOfsFX, c.MagOfsFY };
    const int16_t g[6] = { c.MagGainCX, c.MagGainCY, c.MagGainMX, c.MagGainMY, c.MagGainFX, c.MagGainFY };
    return (gains ? g : o)[editIndex(range, axis)];
}
void setRangeValue(TCANCom& c, bool gains, int range, int axis, int16_t v)
{
    void (TCANCom::*const ofs[6])(int16_t)
        = { &TCANCom::SetMagOffsetCoarseX, &TCANCom::SetMagOffsetCoarseY, &TCANCom::SetMagOffsetMediumX,
              &TCANCom::SetMagOffsetMediumY, &TCANCom::SetMagOffsetFineX, &TCANCom::SetMagOffsetFineY };
    void (TCANCom::*const gai[6])(int16_t)
        = { &TCANCom::SetMagGainCoarseX, &TCANCom::SetMagGainCoarseY, &TCANCom::SetMagGainMediumX,
              &TCANCom::SetMagGainMediumY, &TCANCom::SetMagGainFineX, &TCANCom::SetMagGainFineY };
    (c.*(gains ? gai : ofs)[editIndex(range, axis)])(v);
}

QString position(int p)
{
    return Format(QStringLiteral("%5d"), { p });
}

QString microns(double v)
{
    return Format(QStringLiteral("%6.2fum"), { v });
}

TZSEMData* record()
{
    // The record belongs to the adjust window and is missing while that window does not exist.
    // Callers fetch it anew at each use and must test for null.
    return FormZSemAdj ? FormZSemAdj->ZSEMData.get() : nullptr;
}

TScrollBar* bar(QWidget* parent, const char* name, QRect r, int min, int max, int large, int pos)
{
    auto* b = new TScrollBar(parent, Qt::Horizontal);
    b->setObjectName(QLatin1String(name));
    // The limits are set before the position, which has to lie between them.
    b->setGeometry(r);
    b->setMin(min);
    b->setMax(max);
    b->setLargeChange(large);
    b->setPosition(pos);
    return b;
}

TKyrBtn* groupButton(QWidget* parent, const QString& name, const QString& caption, QRect r, int group)
{
    TKyrBtn* b = adjustcontrols::KyrButton(parent, name.toLatin1().constData(), caption, r);
    b->setGroupIndex(group);
    return b;
}

// Presses a group button and runs its handler.
void press(TKyrBtn* b, const std::function<void(QObject*)>& click)
{
    // The button is down before the handler runs, so a handler that looks at Down() already sees
    // the new choice.
    b->setDown(true);
    click(b);
}

// The range words over the columns of a page's six edits and the axes
// beside its rows.
void captionEditGrid(QWidget* page, int top)
{
    for (int r = 0; r < 3; ++r)
        adjustcontrols::Label(page, nullptr, QLatin1String(kRangeWords[r]), 90 + r * 110, top - 18);
    adjustcontrols::Label(page, nullptr, QStringLiteral("X"), 70, top + 3);
    adjustcontrols::Label(page, nullptr, QStringLiteral("Y"), 70, top + 29);
}

// A value shown on its step's edit, bar and label.
void showValue(TNumEdit* edit, TScrollBar* bar, TLabel* label, int32_t v)
{
    // The edit gets the value as given, while the label is read from the bar after it has taken
    // the value, so bar and label agree.
    edit->setDoubleValue(v);
    bar->setPosition(v);
    label->setCaption(position(bar->Position()));
}

int rangeOfIndex(int32_t index)
{
    // Both limits are inclusive: the index equal to kCoarseLastIndex is still coarse, and the one
    // equal to kMediumLastIndex still medium.
    if (index <= TFormASEMCalibration::kCoarseLastIndex)
        return TFormASEMCalibration::kCoarse;
    if (index > TFormASEMCalibration::kMediumLastIndex)
        return TFormASEMCalibration::kFine;
    return TFormASEMCalibration::kMedium;
}

int32_t magIndexOfRange(int range)
{
    // Gives the magnification step set when a range button is pressed. The step must fall in the
    // same range under rangeOfIndex(), or the monitor timer would press another button straight
    // after the click. An unknown range counts as coarse.
    switch (range) {
    case TFormASEMCalibration::kMedium:
        return TFormASEMCalibration::kMediumMagIndex;
    case TFormASEMCalibration::kFine:
        return TFormASEMCalibration::kFineMagIndex;
    default:
        return TFormASEMCalibration::kCoarseMagIndex;
    }
}

void setEbMagIndex(int32_t index)
{
    if (ScreenManager)
        ScreenManager->SetEbMagIndex(index);
}
} // namespace asemcalibform

TFormASEMCalibration::TFormASEMCalibration(QWidget* parent)
    : TForm(parent)
{
    // Building sends nothing to the column. Prompts and the procedure list come in FormCreate(),
    // the column's values in FormShow().
    setObjectName(QStringLiteral("FormASEMCalibration"));
    setWindowTitle(QStringLiteral("SEM Calibration"));
    buildControls();
}

TFormASEMCalibration::~TFormASEMCalibration()
{
    // The global is cleared just when it points at this object, so destroying a second instance
    // does not cut off the one in use.
    if (FormASEMCalibration == this)
        FormASEMCalibration = nullptr;
}

TTabSheet* TFormASEMCalibration::StepPage(int step) const
{
    // Answers null for a step outside the range instead of indexing past the array.
    return step >= kStart && step <= kSteps ? TabSheet[static_cast<size_t>(step)] : nullptr;
}

// ---------------------------------------------------------------- building

void TFormASEMCalibration::buildControls()
{
    namespace d = asemcalibform;
    setFixedSize(520, 400);
    PageControl_Calib = new TPageControl(this);
    PageControl_Calib->setObjectName(QStringLiteral("PageControl_Calib"));
    PageControl_Calib->setGeometry(4, 4, 512, 392);
    // The frame shared by the pages is built here first. The page builders further down take their
    // sheets from TabSheet and so must run after this loop.
    for (int s = kStart; s <= kSteps; ++s) {
        TTabSheet* page = new TTabSheet(PageControl_Calib, QLatin1String(d::kPageCaptions[s]));
        page->setObjectName(QStringLiteral("TabSheet_") + QLatin1String(d::kPageStems[s]));
        TabSheet[static_cast<size_t>(s)] = page;
        const QString stem = QLatin1String(d::kPageStems[s]);
        const QString nextCaption = s == kSteps ? QStringLiteral("Finish") : QStringLiteral("Next");
        KyrBtn_Prev[s] = adjustcontrols::KyrButton(
            page, ("KyrBtn_Prev_" + stem).toLatin1().constData(), QStringLiteral("Prev."), QRect(236, 326, 80, 28));
        KyrBtn_Next[s] = adjustcontrols::KyrButton(
            page, ("KyrBtn_Next_" + stem).toLatin1().constData(), nextCaption, QRect(322, 326, 80, 28));
        KyrBtn_Abort[s] = adjustcontrols::KyrButton(
            page, ("KyrBtn_Abort_" + stem).toLatin1().constData(), QStringLiteral("Abort"), QRect(416, 326, 80, 28));
        // The pages share one handler per kind of button. These handlers go by step_ and not by
        // the sender, so step_ must match the visible page.
        KyrBtn_Prev[s]->OnClick = [this](QObject* o) { KyrBtn_Prev_Click(o); };
        KyrBtn_Next[s]->OnClick = [this](QObject* o) { KyrBtn_Next_Click(o); };
        KyrBtn_Abort[s]->OnClick = [this](QObject* o) { KyrBtn_Abort_Click(o); };
        // The start page gets neither Undo nor a prompt, which is why the loops over those two
        // arrays begin at kMagAdjust.
        if (s == kStart)
            continue;
        KyrBtn_Undo[s] = adjustcontrols::KyrButton(
            page, ("KyrBtn_Undo_" + stem).toLatin1().constData(), QStringLiteral("Undo"), QRect(8, 326, 80, 28));
        Label_Prompt[s] = adjustcontrols::Label(page, ("Label_Prompt_" + stem).toLatin1().constData(), QString(), 8, 8);
        Label_Prompt[s]->setWordWrap(false);
    }
    KyrBtn_Prev[kStart]->hide();
    // Indexed by step. The null at the start page is not called, because the loop below begins one
    // further on.
    const std::array<void (TFormASEMCalibration::*)(QObject*), kSteps + 1> undo { nullptr,
        &TFormASEMCalibration::KyrBtn_Undo_MagClick, &TFormASEMCalibration::KyrBtn_Undo_XYRatioClick,
        &TFormASEMCalibration::KyrBtn_Undo_OrthoClick, &TFormASEMCalibration::KyrBtn_Undo_StageAngleClick,
        &TFormASEMCalibration::KyrBtn_Undo_MagOffsetClick, &TFormASEMCalibration::KyrBtn_Undo_MagGainClick,
        &TFormASEMCalibration::KyrBtn_Undo_BeamShiftClick };
    for (int s = kMagAdjust; s <= kSteps; ++s)
        KyrBtn_Undo[s]->OnClick = [this, f = undo[static_cast<size_t>(s)]](QObject* o) { (this->*f)(o); };

    buildStartPage();
    buildMagAdjustPage();
    buildAnglePages();
    // The two range pages have the same controls and differ in limits, start position and
    // handlers, so one builder serves both. Offsets run from -1000 to 1000 around 0, the gain bars
    // from 500 to 1000 with 750 as the start.
    buildRangePage(kMagOffset, MagOffset, "MagOffset", -1000, 1000, 0,
        &TFormASEMCalibration::KyrBtn_MagOffset_RangeClick, &TFormASEMCalibration::ScrollBar_MagOffsetCoarseScroll,
        &TFormASEMCalibration::NumEdit_MagOffsetExit);
    buildRangePage(kMagGain, MagGain, "MagGain", 500, 1000, 750, &TFormASEMCalibration::KyrBtn_MagGain_RangeClick,
        &TFormASEMCalibration::ScrollBar_MagGainCoarseScroll, &TFormASEMCalibration::NumEdit_MagGainExit);
    // The page builders have to be finished before the next loop, which finds the edits by
    // searching the window. An edit created later would not hand its Enter key to FormKeyPress().
    buildBeamShiftPage();

    // The window sees its edits' keys first.
    for (TNumEdit* e : findChildren<TNumEdit*>())
        SetOnKeyPress(e, [this](char& key) { FormKeyPress(key); });

    // The timer starts switched off. Entering a step turns it on when the page follows the
    // magnification or shows the live beam shift.
    Timer_CalibMonitor = new TTimer(this);
    Timer_CalibMonitor->setInterval(kMonitorMs);
    Timer_CalibMonitor->setEnabled(false);
    Timer_CalibMonitor->OnTimer = [this] { Timer_CalibMonitorTimer(); };
}

void TFormASEMCalibration::buildStartPage()
{
    TTabSheet* page = TabSheet[kStart];
    CheckBox_StepSave = new TCheckBox(QStringLiteral("Save data after every step"), page);
    CheckBox_StepSave->setObjectName(QStringLiteral("CheckBox_StepSave"));
    CheckBox_StepSave->setGeometry(16, 16, 240, 20);
    CheckBox_StepSave->setChecked(true);
    RdGroup_FullSelect = new TRadioGroup(page);
    RdGroup_FullSelect->setObjectName(QStringLiteral("RdGroup_FullSelect"));
    RdGroup_FullSelect->setGeometry(16, 48, 220, 72);
    RdGroup_FullSelect->setItems({ QStringLiteral("Full calibration"), QStringLiteral("Selected procedure only") });
    RdGroup_FullSelect->setItemIndex(0);
    RdGroup_FullSelect->OnClick = [this](QObject* o) { RdGroup_FullSelectClick(o); };
    RdGroup_ProcedureSelect = new TRadioGroup(page);
    RdGroup_ProcedureSelect->setObjectName(QStringLiteral("RdGroup_ProcedureSelect"));
    RdGroup_ProcedureSelect->setTitle(QStringLiteral("Select Procedure"));
    RdGroup_ProcedureSelect->setGeometry(256, 16, 220, 200);
    // The list stays hidden until "Selected procedure only" is chosen, since a full run has no use
    // for it.
    RdGroup_ProcedureSelect->hide();
}

void TFormASEMCalibration::buildMagAdjustPage()
{
    namespace d = asemcalibform;
    TTabSheet* page = TabSheet[kMagAdjust];
    const auto rangeClick = [this](QObject* o) { KyrBtn_Mag_RangeClick(o); };
    const auto axisClick = [this](QObject* o) { KyrBtn_Mag_XYClick(o); };
    // Holding the addresses of the members lets the loop create the buttons and fill the named
    // pointers at once.
    TKyrBtn** ranges[3] = { &KyrBtn_Mag_Coarse, &KyrBtn_Mag_Medium, &KyrBtn_Mag_Fine };
    for (int r = 0; r < 3; ++r) {
        const QString word = QLatin1String(d::kRangeWords[r]);
        *ranges[r] = d::groupButton(page, "KyrBtn_Mag_" + word, word, QRect(8 + r * 76, 96, 72, 26), d::kRangeGroup);
        (*ranges[r])->OnClick = rangeClick;
    }
    KyrBtn_Mag_CalibX = d::groupButton(page, QStringLiteral("KyrBtn_Mag_CalibX"), QStringLiteral("Calibrate X"),
        QRect(248, 96, 90, 26), d::kAxisGroup);
    KyrBtn_Mag_CalibY = d::groupButton(page, QStringLiteral("KyrBtn_Mag_CalibY"), QStringLiteral("Calibrate Y"),
        QRect(342, 96, 90, 26), d::kAxisGroup);
    KyrBtn_Mag_CalibX->OnClick = axisClick;
    KyrBtn_Mag_CalibY->OnClick = axisClick;
    Label_MagAdjustType = adjustcontrols::Label(page, "Label_MagAdjustType", QStringLiteral("X Coarse :"), 8, 136);
    Label_MagAdjustValue = adjustcontrols::Label(page, "Label_MagAdjustValue", d::position(1000), 440, 136);
    // This single bar serves the six values. The pressed range and axis decide which of them it
    // moves.
    ScrollBar_MagAdjust = d::bar(page, "ScrollBar_MagAdjust", QRect(90, 134, 340, 18), 500, 1500, 20, 1000);
    ScrollBar_MagAdjust->OnScroll = [this](QObject*, TScrollCode code, int& pos) {
        // The end of a scroll brings no new value, so it is skipped and the last position is not
        // sent a second time.
        if (code != TScrollCode::scEndScroll)
            ScrollBar_MagAdjustScroll(pos);
    };
    d::captionEditGrid(page, 190);
    for (int r = 0; r < 3; ++r)
        for (int a = 0; a < 2; ++a) {
            // Builds names such as NumEdit_MagAdjustCoarseX. The loop counts ranges from 0 while
            // editIndex() counts from 1, hence r + 1 where the edit is stored.
            const QString name = QStringLiteral("NumEdit_MagAdjust") + QLatin1String(d::kRangeWords[r])
                + (a == d::kAxisX ? QLatin1Char('X') : QLatin1Char('Y'));
            TNumEdit* e = asemcontrols::RangeEdit(
                page, name, QRect(90 + r * 110, 190 + a * 26, 64, 22), 500, 1500, 1000, "%5.0f");
            e->OnExit = [this](QObject* o) { NumEdit_MagAdjustExit(o); };
            NumEdit_MagAdjust[static_cast<size_t>(d::editIndex(r + 1, a))] = e;
        }
}

void TFormASEMCalibration::buildAnglePages()
{
    namespace d = asemcalibform;
    // One row describes a page that has a bar, an edit and a label for a single value. The double
    // pointers name the members to fill, the last two fields the handlers to bind.
    struct Page {
        int step;
        TScrollBar** bar;
        const char* barName;
        TNumEdit** edit;
        const char* editName;
        TLabel** label;
        const char* labelName;
        int min, max, large, pos;
        void (TFormASEMCalibration::*scroll)(int);
        void (TFormASEMCalibration::*exit)(QObject*);
    };
    // The ratio runs from 800 to 1200 with 1000 in the middle. The two angles run from 0 to
    // kFullTurn and start at 0 until the step is entered.
    const Page pages[] = {
        { kXYRatio, &ScrollBar_XYRatio, "ScrollBar_XYRatio", &NumEdit_XYRatio, "NumEdit_XYRatio", &Label_XYRatioValue,
            "Label_XYRatioValue", 800, 1200, 10, 1000, &TFormASEMCalibration::ScrollBar_XYRatioScroll,
            &TFormASEMCalibration::NumEdit_XYRatioExit },
        { kOrthogonality, &ScrollBar_Orthogonal, "ScrollBar_Orthogonal", &NumEdit_Orthogonal, "NumEdit_Orthogonal",
            &Label_OrthoValue, "Label_OrthoValue", 0, kFullTurn, 100, 0,
            &TFormASEMCalibration::ScrollBar_OrthogonalScroll, &TFormASEMCalibration::NumEdit_OrthogonalExit },
        { kStageAngle, &ScrollBar_StageAngle, "ScrollBar_StageAngle", &NumEdit_StageAngle, "NumEdit_StageAngle",
            &Label_StageAngleValue, "Label_StageAngleValue", 0, kFullTurn, 100, 0,
            &TFormASEMCalibration::ScrollBar_StageAngleScroll, &TFormASEMCalibration::NumEdit_StageAngleExit },
    };
    // The lambdas copy the member function pointers out of the row. The table is local and gone by
    // the time a bar is moved, so capturing the row by reference would leave them dangling.
    for (const Page& p : pages) {
        TTabSheet* page = TabSheet[static_cast<size_t>(p.step)];
        *p.bar = d::bar(page, p.barName, QRect(8, 134, 400, 18), p.min, p.max, p.large, p.pos);
        (*p.bar)->OnScroll = [this, f = p.scroll](QObject*, TScrollCode code, int& pos) {
            if (code != TScrollCode::scEndScroll)
                (this->*f)(pos);
        };
        *p.edit = asemcontrols::RangeEdit(
            page, QLatin1String(p.editName), QRect(8, 170, 64, 22), p.min, p.max, p.pos, "%5.0f");
        (*p.edit)->OnExit = [this, f = p.exit](QObject* o) { (this->*f)(o); };
        *p.label = adjustcontrols::Label(page, p.labelName, d::position(p.pos), 420, 136);
    }
}

void TFormASEMCalibration::buildRangePage(int step, TRangePage& page, const char* stem, int barMin, int barMax,
    int barPosition, void (TFormASEMCalibration::*rangeClick)(QObject*),
    void (TFormASEMCalibration::*barScroll)(QObject*, int), void (TFormASEMCalibration::*editExit)(QObject*))
{
    namespace d = asemcalibform;
    TTabSheet* sheet = TabSheet[static_cast<size_t>(step)];
    const QString s = QLatin1String(stem);
    // The step alone decides whether the page shows gains or offsets, which sets the limits and
    // defaults of the edits below.
    const bool gains = step == kMagGain;
    TKyrBtn** ranges[3] = { &page.Coarse, &page.Medium, &page.Fine };
    for (int r = 0; r < 3; ++r) {
        const QString word = QLatin1String(d::kRangeWords[r]);
        *ranges[r] = d::groupButton(sheet, QStringLiteral("KyrBtn_") + s + QLatin1Char('_') + word, word,
            QRect(8 + r * 76, 96, 72, 26), d::kRangeGroup);
        (*ranges[r])->OnClick = [this, rangeClick](QObject* o) { (this->*rangeClick)(o); };
    }
    d::captionEditGrid(sheet, 220);
    TScrollBar** bars[2] = { &page.BarX, &page.BarY };
    TLabel** types[2] = { &page.TypeX, &page.TypeY };
    TLabel** values[2] = { &page.ValueX, &page.ValueY };
    for (int a = 0; a < 2; ++a) {
        const char axis = a == d::kAxisX ? 'X' : 'Y';
        // The bar names contain Coarse, as in ScrollBar_MagOffsetCoarseX, yet the bars serve
        // whichever range is pressed.
        const QByteArray barName = ("ScrollBar_" + s + "Coarse" + QLatin1Char(axis)).toLatin1();
        *bars[a]
            = d::bar(sheet, barName.constData(), QRect(90, 134 + a * 26, 340, 18), barMin, barMax, 20, barPosition);
        (*bars[a])->OnScroll = [this, barScroll, b = *bars[a]](QObject*, TScrollCode code, int& pos) {
            // The bar itself is passed on as the sender, because the shared handler tells Y from X
            // by comparing it with the page's bars.
            if (code != TScrollCode::scEndScroll)
                (this->*barScroll)(b, pos);
        };
        *types[a] = adjustcontrols::Label(sheet, ("Label_" + s + QLatin1Char(axis) + "Type").toLatin1().constData(),
            QString(QLatin1Char(axis)) + QStringLiteral(" Coarse :"), 8, 136 + a * 26);
        *values[a] = adjustcontrols::Label(sheet, ("Label_" + s + QLatin1Char(axis) + "Value").toLatin1().constData(),
            d::position(barPosition), 440, 136 + a * 26);
        for (int r = 0; r < 3; ++r) {
            const bool fine = r + 1 == kFine;
            // A gain starts at 1000 for the fine range and at 750 for the other two; offsets start
            // at 0.
            const double def = gains ? (fine ? 1000 : 750) : 0;
            const QString name = QStringLiteral("NumEdit_") + s + QLatin1String(d::kRangeWords[r]) + QLatin1Char(axis);
            TNumEdit* e = asemcontrols::RangeEdit(sheet, name, QRect(90 + r * 110, 220 + a * 26, 64, 22),
                gains ? 500 : -1000, gains ? 1500 : 1000, def, "%5.0f");
            e->OnExit = [this, editExit](QObject* o) { (this->*editExit)(o); };
            // The fine range is the reference the others are set against.
            if (fine) {
                e->setEnabled(false);
                e->setReadOnly(true);
            }
            // Stored in editIndex() order, which rangeEditExit() relies on to get range and axis
            // back from the position in the array.
            page.Edits[static_cast<size_t>(d::editIndex(r + 1, a))] = e;
        }
    }
}

void TFormASEMCalibration::buildBeamShiftPage()
{
    namespace d = asemcalibform;
    TTabSheet* page = TabSheet[kBeamShift];
    // The coefficient edits take one decimal from 0.1 to 1000, while their bars hold whole
    // numbers. A value such as 400.4 therefore stays in the edit and the record, and the bar shows
    // 400.
    NumEdit_ShiftCoefX = asemcontrols::RangeEdit(
        page, QStringLiteral("NumEdit_ShiftCoefX"), QRect(8, 100, 72, 22), 0.1, 1000.0, 400.0, "%7.1f");
    NumEdit_ShiftCoefY = asemcontrols::RangeEdit(
        page, QStringLiteral("NumEdit_ShiftCoefY"), QRect(8, 126, 72, 22), 0.1, 1000.0, 400.0, "%7.1f");
    ScrollBar_BeamShiftKX = d::bar(page, "ScrollBar_BeamShiftKX", QRect(90, 102, 300, 18), 0, 1000, 10, 400);
    ScrollBar_BeamShiftKY = d::bar(page, "ScrollBar_BeamShiftKY", QRect(90, 128, 300, 18), 0, 1000, 10, 400);
    Label_ShiftKXValue = adjustcontrols::Label(page, "Label_ShiftKXValue", d::position(400), 400, 104);
    Label_ShiftKYValue = adjustcontrols::Label(page, "Label_ShiftKYValue", d::position(400), 400, 130);
    for (TNumEdit* e : { NumEdit_ShiftCoefX, NumEdit_ShiftCoefY })
        e->OnExit = [this](QObject* o) { NumEdit_ShiftCoefExit(o); };
    for (TScrollBar* b : { ScrollBar_BeamShiftKX, ScrollBar_BeamShiftKY })
        b->OnScroll = [this, b](QObject*, TScrollCode code, int& pos) {
            if (code != TScrollCode::scEndScroll)
                ScrollBar_BeamShiftKScroll(b, pos);
        };
    NumEdit_BeamShiftX = asemcontrols::RangeEdit(
        page, QStringLiteral("NumEdit_BeamShiftX"), QRect(8, 180, 72, 22), -20.0, 20.0, 10.0, "%6.2f");
    NumEdit_BeamShiftY = asemcontrols::RangeEdit(
        page, QStringLiteral("NumEdit_BeamShiftY"), QRect(8, 206, 72, 22), -20.0, 20.0, 10.0, "%6.2f");
    KyrBtn_SEMShiftXSet
        = adjustcontrols::KyrButton(page, "KyrBtn_SEMShiftXSet", QStringLiteral("SET"), QRect(90, 180, 56, 22));
    KyrBtn_SEMShiftYSet
        = adjustcontrols::KyrButton(page, "KyrBtn_SEMShiftYSet", QStringLiteral("SET"), QRect(90, 206, 56, 22));
    KyrBtn_SEMShiftXClear
        = adjustcontrols::KyrButton(page, "KyrBtn_SEMShiftXClear", QStringLiteral("Clear"), QRect(150, 180, 56, 22));
    KyrBtn_SEMShiftYClear
        = adjustcontrols::KyrButton(page, "KyrBtn_SEMShiftYClear", QStringLiteral("Clear"), QRect(150, 206, 56, 22));
    // Set and Clear of both axes share one handler, which picks the action by the sender.
    for (TKyrBtn* b : { KyrBtn_SEMShiftXSet, KyrBtn_SEMShiftYSet, KyrBtn_SEMShiftXClear, KyrBtn_SEMShiftYClear })
        b->OnClick = [this](QObject* o) { KyrBtn_SEMShiftSetClick(o); };
    Label_ShiftXValue = adjustcontrols::Label(page, "Label_ShiftXValue", d::microns(0.0), 220, 182);
    Label_ShiftYValue = adjustcontrols::Label(page, "Label_ShiftYValue", d::microns(0.0), 220, 208);
}

// ---------------------------------------------------------------- life cycle

void TFormASEMCalibration::FormCreate(QObject*)
{
    for (int s = kMagAdjust; s <= kSteps; ++s)
        Label_Prompt[s]->setCaption(asemcalibform::prompt(s));
    QStringList procedures;
    // The first entry is step 1 and not the start page, so Next has to add 1 to the chosen item to
    // get its step.
    for (int s = kMagAdjust; s <= kSteps; ++s)
        procedures << QLatin1String(asemcalibform::kPageCaptions[s]);
    RdGroup_ProcedureSelect->setItems(procedures);
    RdGroup_ProcedureSelect->setItemIndex(0);
}

void TFormASEMCalibration::FormShow(QObject*)
{
    RdGroup_FullSelect->setItemIndex(0);
    RdGroup_ProcedureSelect->hide();
    // The grid belongs to the view now in front. Without one there is nothing to calibrate on, so
    // the window reports it and closes before recording anything.
    TKYRDispInfo* info = ProcessViewDispInfo();
    if (!info) {
        MessageDlg(QStringLiteral("Can not start Calibration !! Change Another Window."), TMsgDlgType::mtError, mbOK);
        Close();
        return;
    }
    savedGridShown_ = info->DispGrid();
    savedGridSize_ = info->GridSize();
    savedGridColor_ = info->GridColor();
    savedGridPenWidth_ = info->GridPenWidth();
    // Marks the four saved grid values as valid. restoreGrid() does nothing without this flag, so
    // it cannot write unset values into a view.
    gridSaved_ = true;
    step_ = kStart;
    range_ = kCoarse;
    // Without the column the pages show and send nothing.
    if (!CANCom)
        qCWarning(lcASEMCalib) << "no A-type column link: the calibration sends nothing";
    if (CANCom) {
        TCANCom& c = *CANCom;
        // Undo goes back to the values recorded here, those at the time the window was shown, and
        // not to the values found when the step was entered.
        savedOrthogonal_ = c.Orthogonal;
        savedStageAngle_ = c.StageAngle;
        // Several steps set the column's angle to 0 while they run. This copy holds the angle to
        // go back to; it changes when the stage angle step is saved or undone.
        keptStageAngle_ = savedStageAngle_;
        // The column's own orthogonality set starts from neutral; what it
        // gets goes out with the first of them.
        c.OrthogonalCoarse = 1000;
        c.OrthogonalMedium = 1000;
        c.OrthogonalFine = 1000;
        c.StageAngleNew = 0;
        // The six-element copies are in editIndex() order, since Undo writes them back with i / 2
        // + 1 and i % 2.
        savedMagAdjust_ = { c.MagAdjCX, c.MagAdjCY, c.MagAdjMX, c.MagAdjMY, c.MagAdjFX, c.MagAdjFY };
        savedXYRatio_ = c.XYRatio;
        savedMagOffset_ = { c.MagOfsCX, c.MagOfsCY, c.MagOfsMX, c.MagOfsMY, c.MagOfsFX, c.MagOfsFY };
        savedMagGain_ = { c.MagGainCX, c.MagGainCY, c.MagGainMX, c.MagGainMY, c.MagGainFX, c.MagGainFY };
    }
    // The shift coefficients live in the record and not in the column, so they are saved even when
    // there is no column link.
    if (const TZSEMData* z = asemcalibform::record()) {
        savedShiftKX_ = z->ShiftK;
        savedShiftKY_ = z->ShiftKY;
    }
    ShowStepPage(TabSheet[kStart]);
}

void TFormASEMCalibration::FormClose(QObject*, TCloseAction&)
{
    // The timer stops first, so no later tick can press a range button of a closed window. The
    // flag falls after the restore, because restoreGrid() needs it.
    Timer_CalibMonitor->setEnabled(false);
    restoreGrid();
    gridSaved_ = false;
}

void TFormASEMCalibration::FormKeyPress(char& Key)
{
    // Enter goes on to the next control; leaving the edit applies its value.
    if (Key == '\r') {
        // A zero tells the caller that the key has been used up, following the VCL convention.
        Key = 0;
        focusNextChild();
    }
}

void TFormASEMCalibration::ShowStepPage(TTabSheet* Page)
{
    if (!Page)
        return;
    // Hides the other tabs, so the user cannot reach a page by its tab and miss the Enter method
    // that prepares the column for it.
    for (TTabSheet* t : TabSheet)
        t->setTabVisible(t == Page);
    PageControl_Calib->setActivePage(Page);
}

void TFormASEMCalibration::showGrid(TGridSizeType size)
{
    TKYRDispInfo* info = ProcessViewDispInfo();
    // The view is looked up at each call because it may have changed or gone since the window was
    // shown.
    if (!info)
        return;
    info->SetGridColor(QColor(0, 255, 255));
    info->SetGridPenWidth(1);
    info->SetGridSize(size);
    info->SetDispGrid(true);
}

void TFormASEMCalibration::restoreGrid()
{
    TKYRDispInfo* info = ProcessViewDispInfo();
    // May be called more than once. The saved values stay valid until FormClose(), so Finish and
    // Abort can restore here and closing does it again to the same effect.
    if (!info || !gridSaved_)
        return;
    info->SetGridColor(savedGridColor_);
    info->SetGridPenWidth(savedGridPenWidth_);
    info->SetGridSize(savedGridSize_);
    info->SetDispGrid(savedGridShown_);
}

void TFormASEMCalibration::refreshWD()
{
    // Sets the working distance to the value it already has. Nothing changes in the number; the
    // point is to run the column's setter again after other settings have moved.
    if (CANCom)
        CANCom->SetWD(CANCom->GetWD());
}

void TFormASEMCalibration::resendOrthogonal()
{
    if (CANCom)
        CANCom->SetOrthogonal(CANCom->Orthogonal);
}

void TFormASEMCalibration::sendKeptStageAngleIfZero()
{
    // A zero angle is what the steps that switch rotation off leave behind. An angle other than
    // zero is in use and is left as it is.
    if (CANCom && CANCom->StageAngle == 0)
        CANCom->SetStageAngle(keptStageAngle_);
}

// ---------------------------------------------------------------- steps

void TFormASEMCalibration::EnterStep(int step)
{
    // The start page has no case here: it is reached through ReturnToStart(), and an unknown step
    // changes nothing.
    switch (step) {
    case kMagAdjust:
        EnterMagAdjust();
        break;
    case kXYRatio:
        EnterXYRatio();
        break;
    case kOrthogonality:
        EnterOrthogonality();
        break;
    case kStageAngle:
        EnterStageAngle();
        break;
    case kMagOffset:
        EnterMagOffset();
        break;
    case kMagGain:
        EnterMagGain();
        break;
    case kBeamShift:
        EnterBeamShift();
        break;
    default:
        break;
    }
}

TZSEMData* TFormASEMCalibration::beginStep(int step, bool monitor)
{
    // Checks the column and the record before touching anything. On null the caller returns, step_
    // and the visible page stay as they were, and the buttons still match what is shown.
    TZSEMData* z = asemcalibform::record();
    if (!CANCom || !z)
        return nullptr;
    Timer_CalibMonitor->setEnabled(monitor);
    step_ = step;
    showGrid(TGridSizeType::G4Equal);
    return z;
}

void TFormASEMCalibration::EnterMagAdjust()
{
    namespace d = asemcalibform;
    TZSEMData* z = beginStep(kMagAdjust, true);
    if (!z)
        return;
    TCANCom& c = *CANCom;
    // The edits are filled before the buttons are pressed below, so the page shows the column's
    // values from the start.
    for (int r = kCoarse; r <= kFine; ++r)
        for (int a = d::kAxisX; a <= d::kAxisY; ++a)
            NumEdit_MagAdjust[static_cast<size_t>(d::editIndex(r, a))]->setDoubleValue(d::magAdjust(c, r, a));
    resendOrthogonal();
    refreshWD();
    c.SetRotateMode(kRotateOffset);
    // The angle is cleared while the mode is kRotateOffset and the working distance is set again
    // after it. The mode for the X axis follows once that is done.
    c.SetStageAngle(0);
    refreshWD();
    c.SetRotateMode(kRotateX);
    z->SetScanRotation(0.0);
    c.SendInitWord(0);
    c.SetOrthogonalCoarse(1000);
    // Magnification is compared on an unshifted picture, so both the pan and the beam shift go to
    // zero.
    z->SetPanShiftXY(0.0, 0.0);
    z->SetBeamShiftXY(0.0, 0.0);
    // Both buttons go down before the handlers are called, because KyrBtn_Mag_XYClick() reads the
    // axis from the Y button's state.
    KyrBtn_Mag_Coarse->setDown(true);
    KyrBtn_Mag_CalibX->setDown(true);
    KyrBtn_Mag_RangeClick(KyrBtn_Mag_Coarse);
    KyrBtn_Mag_XYClick(KyrBtn_Mag_CalibX);
    ShowStepPage(TabSheet[kMagAdjust]);
}

void TFormASEMCalibration::prepareUnrotatedScan(TZSEMData& z, bool zeroStageAngle)
{
    // Common start for the steps that need a picture without scan rotation. It leaves the column
    // in kRotateOffset, so a step that wants another mode sets it afterwards.
    resendOrthogonal();
    refreshWD();
    CANCom->SetRotateMode(kRotateOffset);
    // The ratio and orthogonality steps work at angle 0. The stage angle step must keep its angle,
    // as that is the value being adjusted.
    if (zeroStageAngle)
        CANCom->SetStageAngle(0);
    else
        sendKeptStageAngleIfZero();
    z.SetScanRotation(0.0);
    CANCom->SendInitWord(0);
    refreshWD();
}

void TFormASEMCalibration::EnterXYRatio()
{
    namespace d = asemcalibform;
    TZSEMData* z = beginStep(kXYRatio, false);
    if (!z)
        return;
    TCANCom& c = *CANCom;
    d::showValue(NumEdit_XYRatio, ScrollBar_XYRatio, Label_XYRatioValue, c.XYRatio);
    prepareUnrotatedScan(*z, true);
    // Must come after prepareUnrotatedScan(), which ends in kRotateOffset and would undo it.
    c.SetRotateMode(kRotateX);
    ShowStepPage(TabSheet[kXYRatio]);
}

void TFormASEMCalibration::EnterOrthogonality()
{
    namespace d = asemcalibform;
    TZSEMData* z = beginStep(kOrthogonality, false);
    if (!z)
        return;
    TCANCom& c = *CANCom;
    // The value is shown before the scan is prepared. The preparation sends the same orthogonality
    // again, so the page stays correct.
    d::showValue(NumEdit_Orthogonal, ScrollBar_Orthogonal, Label_OrthoValue, c.Orthogonal);
    prepareUnrotatedScan(*z, true);
    // This step has a magnification of its own, whichever range the step before it left set.
    d::setEbMagIndex(kOrthoMagIndex);
    ShowStepPage(TabSheet[kOrthogonality]);
}

void TFormASEMCalibration::EnterStageAngle()
{
    namespace d = asemcalibform;
    TZSEMData* z = beginStep(kStageAngle, false);
    if (!z)
        return;
    TCANCom& c = *CANCom;
    // An earlier step may have left the column at 0, so the kept angle is sent first. The page
    // then shows what the column holds after that.
    c.SetStageAngle(keptStageAngle_);
    d::showValue(NumEdit_StageAngle, ScrollBar_StageAngle, Label_StageAngleValue, c.StageAngle);
    prepareUnrotatedScan(*z, false);
    ShowStepPage(TabSheet[kStageAngle]);
}

void TFormASEMCalibration::enterRangeStep(int step, TRangePage& page, int16_t shift)
{
    namespace d = asemcalibform;
    // Does not use beginStep(): these two steps work on the column alone and need no record.
    if (!CANCom)
        return;
    TCANCom& c = *CANCom;
    // The address of the page tells gains from offsets, so page must be one of the two members and
    // not a copy.
    const bool gains = &page == &MagGain;
    Timer_CalibMonitor->setEnabled(true);
    step_ = step;
    showGrid(TGridSizeType::G8Radial);
    // Walks the edits in editIndex() order: i = 3 gives range 2 and axis 1, which is medium Y.
    for (int i = 0; i < 6; ++i)
        page.Edits[static_cast<size_t>(i)]->setDoubleValue(d::rangeValue(c, gains, i / 2 + 1, i % 2));
    resendOrthogonal();
    refreshWD();
    sendKeptStageAngleIfZero();
    c.SetRotateMode(kRotateOffset);
    // Both axes get the same shift: 0 for the offsets and kGainShiftCentre for the gains. It is
    // set before the fine range is pressed, so the first picture already has it.
    c.SetBeamShiftXY(shift, shift);
    // The prompts begin with centring a point in the fine range, so that range is pressed for the
    // user. This also disables the bars until another range is chosen.
    pressRange(page, kFine);
    ShowStepPage(TabSheet[static_cast<size_t>(step)]);
}

void TFormASEMCalibration::EnterMagOffset()
{
    enterRangeStep(kMagOffset, MagOffset, 0);
}

void TFormASEMCalibration::EnterMagGain()
{
    enterRangeStep(kMagGain, MagGain, kGainShiftCentre);
}

void TFormASEMCalibration::EnterBeamShift()
{
    namespace d = asemcalibform;
    // This step needs the record and not the column, so it sets step_, grid and timer itself
    // instead of calling beginStep().
    TZSEMData* z = d::record();
    if (!z)
        return;
    step_ = kBeamShift;
    showGrid(TGridSizeType::G4Equal);
    NumEdit_ShiftCoefX->setDoubleValue(z->ShiftK);
    NumEdit_ShiftCoefY->setDoubleValue(z->ShiftKY);
    // The edits keep the fraction while the bars take the rounded number; the labels follow the
    // bars.
    ScrollBar_BeamShiftKX->setPosition(static_cast<int>(Round(z->ShiftK)));
    ScrollBar_BeamShiftKY->setPosition(static_cast<int>(Round(z->ShiftKY)));
    Label_ShiftKXValue->setCaption(d::position(ScrollBar_BeamShiftKX->Position()));
    Label_ShiftKYValue->setCaption(d::position(ScrollBar_BeamShiftKY->Position()));
    // Starts from zero pan and shift, so the shift labels show what the user sets on this page.
    z->SetPanShiftXY(0.0, 0.0);
    z->SetBeamShiftXY(0.0, 0.0);
    ShowStepPage(TabSheet[kBeamShift]);
    Timer_CalibMonitor->setEnabled(true);
}

void TFormASEMCalibration::ReturnToStart()
{
    step_ = kStart;
    if (CANCom) {
        // Takes back what the steps did to the scan: the rotation mode goes to kRotateOffset and
        // the kept stage angle replaces a zero left by a step.
        CANCom->SetRotateMode(kRotateOffset);
        CANCom->SetStageAngle(keptStageAngle_);
    }
    ShowStepPage(TabSheet[kStart]);
}

// ---------------------------------------------------------------- navigation

void TFormASEMCalibration::KyrBtn_Next_Click(QObject*)
{
    TZSEMData* z = asemcalibform::record();
    // Item 1 is the single procedure: it is entered from the start page, saved and left again,
    // where a full run moves on to the next step.
    const bool single = RdGroup_FullSelect->ItemIndex() == 1;
    if (step_ == kStart) {
        if (!single) {
            EnterMagAdjust();
            return;
        }
        const int item = RdGroup_ProcedureSelect->ItemIndex();
        // With nothing selected the index is -1 and the click has no effect. Otherwise item 0 is
        // step 1, up to the beam shift at kSteps.
        if (item >= 0 && item < kSteps)
            EnterStep(item + 1);
        return;
    }
    // Saves the group that step_ names at the moment of the call. It must therefore run before
    // EnterStep() moves step_ on, or the wrong group would be written.
    const auto saveStep = [this, z] {
        if (!z)
            return;
        adjustcontrols::Guarded([this, z] { z->SaveFactorGroup(step_); });
        // The column keeps the stage angle the step saved once back at Start.
        if (step_ == kStageAngle && CANCom)
            keptStageAngle_ = CANCom->StageAngle;
    };
    if (single) {
        // A single procedure is saved whatever the check box says, because there is no end of a
        // full run at which it could be saved.
        Timer_CalibMonitor->setEnabled(false);
        saveStep();
        restoreGrid();
        ReturnToStart();
        return;
    }
    if (step_ < kBeamShift) {
        // Without the check box the values stay in the column and are saved together after the
        // last step.
        if (CheckBox_StepSave->Checked())
            saveStep();
        // If the next step cannot begin for want of a column or record, step_ is not advanced and
        // the same page remains.
        EnterStep(step_ + 1);
        return;
    }
    Timer_CalibMonitor->setEnabled(false);
    // With step saving on, just the last group is still to be written. With it off, no group has
    // been saved on the way, so the adjust window saves its factors in one go.
    if (CheckBox_StepSave->Checked())
        saveStep();
    else if (FormZSemAdj)
        FormZSemAdj->SaveFactors();
    restoreGrid();
    Close();
}

void TFormASEMCalibration::KyrBtn_Prev_Click(QObject*)
{
    if (step_ == kStart)
        return;
    // Going back from the first step or from a single procedure ends at the start page. Nothing is
    // saved on this path, and changes already sent to the column are not undone.
    if (RdGroup_FullSelect->ItemIndex() == 1 || step_ == kMagAdjust) {
        Timer_CalibMonitor->setEnabled(false);
        restoreGrid();
        ReturnToStart();
        return;
    }
    // Entering the step again, instead of just showing its page, sets up the scan it needs and
    // reloads its edits.
    EnterStep(step_ - 1);
}

void TFormASEMCalibration::KyrBtn_Abort_Click(QObject*)
{
    // Leaves without saving. Values already sent stay in the column, since Undo is what writes the
    // recorded ones back.
    Timer_CalibMonitor->setEnabled(false);
    restoreGrid();
    Close();
}

void TFormASEMCalibration::RdGroup_FullSelectClick(QObject*)
{
    RdGroup_ProcedureSelect->setVisible(RdGroup_FullSelect->ItemIndex() == 1);
}

// ---------------------------------------------------------------- ranges and axes

void TFormASEMCalibration::KyrBtn_Mag_RangeClick(QObject* Sender)
{
    namespace d = asemcalibform;
    // A sender that is neither Medium nor Fine counts as coarse.
    range_ = Sender == KyrBtn_Mag_Medium ? kMedium : Sender == KyrBtn_Mag_Fine ? kFine : kCoarse;
    d::setEbMagIndex(d::magIndexOfRange(range_));
    // Pressing a range keeps the axis, so the axis handler is run to reload the bar and captions
    // for the new pair.
    KyrBtn_Mag_XYClick(Sender);
}

void TFormASEMCalibration::KyrBtn_Mag_XYClick(QObject*)
{
    namespace d = asemcalibform;
    // The axis comes from the button's state and not from the sender. That is why the range
    // buttons and the edits can call this method with themselves as sender.
    const bool y = KyrBtn_Mag_CalibY->Down();
    if (CANCom) {
        CANCom->SetRotateMode(y ? kRotateY : kRotateX);
        // The one bar now stands for another value and has to be loaded from the column, or the
        // next scroll would start from the old pair's position.
        ScrollBar_MagAdjust->setPosition(d::magAdjust(*CANCom, range_, y ? d::kAxisY : d::kAxisX));
    }
    Label_MagAdjustType->setCaption((y ? QStringLiteral("Y ") : QStringLiteral("X "))
        + QLatin1String(d::kRangeWords[range_ - 1]) + QStringLiteral(" :"));
    Label_MagAdjustValue->setCaption(d::position(ScrollBar_MagAdjust->Position()));
}

void TFormASEMCalibration::showRangePage(TRangePage& page, bool gains)
{
    namespace d = asemcalibform;
    // Without a column the bars keep their position. The captions still change, so the page names
    // the range that is pressed.
    if (CANCom) {
        page.BarX->setPosition(d::rangeValue(*CANCom, gains, range_, d::kAxisX));
        page.BarY->setPosition(d::rangeValue(*CANCom, gains, range_, d::kAxisY));
    }
    const QString word = QLatin1String(d::kRangeWords[range_ - 1]);
    page.TypeX->setCaption(QStringLiteral("X ") + word + QStringLiteral(" :"));
    page.TypeY->setCaption(QStringLiteral("Y ") + word + QStringLiteral(" :"));
    page.ValueX->setCaption(d::position(page.BarX->Position()));
    page.ValueY->setCaption(d::position(page.BarY->Position()));
}

void TFormASEMCalibration::rangeClick(TRangePage& page, QObject* Sender, bool gains)
{
    namespace d = asemcalibform;
    range_ = Sender == page.Medium ? kMedium : Sender == page.Fine ? kFine : kCoarse;
    d::setEbMagIndex(d::magIndexOfRange(range_));
    // The fine range is the reference, so its bars are shown but cannot be moved.
    page.BarX->setEnabled(range_ != kFine);
    page.BarY->setEnabled(range_ != kFine);
    showRangePage(page, gains);
}

void TFormASEMCalibration::pressRange(TRangePage& page, int range)
{
    // Presses a range button from code. The button is set down first and the page's own handler is
    // then called with it, as a click would do.
    TKyrBtn* b = range == kFine ? page.Fine : range == kMedium ? page.Medium : page.Coarse;
    b->setDown(true);
    if (&page == &MagGain)
        KyrBtn_MagGain_RangeClick(b);
    else
        KyrBtn_MagOffset_RangeClick(b);
}

void TFormASEMCalibration::KyrBtn_MagOffset_RangeClick(QObject* Sender)
{
    rangeClick(MagOffset, Sender, false);
}

void TFormASEMCalibration::KyrBtn_MagGain_RangeClick(QObject* Sender)
{
    rangeClick(MagGain, Sender, true);
}

void TFormASEMCalibration::followMagIndex(
    TKyrBtn* coarse, TKyrBtn* medium, TKyrBtn* fine, const std::function<void(QObject*)>& click)
{
    if (!ScreenManager)
        return;
    const int range = asemcalibform::rangeOfIndex(ScreenManager->GetEbMagIndex());
    TKyrBtn* b = range == kFine ? fine : range == kMedium ? medium : coarse;
    // In the usual case the right button is already down and the tick ends here, so nothing is
    // sent on each interval.
    if (b->Down())
        return;
    // Pressing runs the range handler, which sets the range's own magnification step. If the user
    // changes elsewhere from a coarse step to some medium one, the medium button goes down and the
    // step becomes kMediumMagIndex.
    asemcalibform::press(b, click);
}

void TFormASEMCalibration::Timer_CalibMonitorTimer()
{
    // Just the current step's page is served, since range_ is shared and pressing a hidden page's
    // button would change it for the visible one.
    switch (step_) {
    case kMagAdjust:
        followMagIndex(
            KyrBtn_Mag_Coarse, KyrBtn_Mag_Medium, KyrBtn_Mag_Fine, [this](QObject* o) { KyrBtn_Mag_RangeClick(o); });
        break;
    case kMagOffset:
        followMagIndex(
            MagOffset.Coarse, MagOffset.Medium, MagOffset.Fine, [this](QObject* o) { KyrBtn_MagOffset_RangeClick(o); });
        break;
    case kMagGain:
        followMagIndex(
            MagGain.Coarse, MagGain.Medium, MagGain.Fine, [this](QObject* o) { KyrBtn_MagGain_RangeClick(o); });
        break;
    case kBeamShift:
        showShifts();
        break;
    default:
        break;
    }
}

void TFormASEMCalibration::showShifts()
{
    // Reads the shift back from the record, so a shift made outside this window shows up at the
    // next tick as well.
    if (TZSEMData* z = asemcalibform::record()) {
        Label_ShiftXValue->setCaption(asemcalibform::microns(z->GetBeamShiftX()));
        Label_ShiftYValue->setCaption(asemcalibform::microns(z->GetBeamShiftY()));
    }
}

// ---------------------------------------------------------------- values

void TFormASEMCalibration::ScrollBar_MagAdjustScroll(int Position)
{
    namespace d = asemcalibform;
    if (!CANCom)
        return;
    const int axis = KyrBtn_Mag_CalibY->Down() ? d::kAxisY : d::kAxisX;
    // The value goes to the column first. The edit is then filled from what the column holds, so
    // it shows the value as the setter left it.
    d::setMagAdjust(*CANCom, range_, axis, Position);
    NumEdit_MagAdjust[static_cast<size_t>(d::editIndex(range_, axis))]->setDoubleValue(
        d::magAdjust(*CANCom, range_, axis));
    Label_MagAdjustValue->setCaption(d::position(Position));
}

void TFormASEMCalibration::NumEdit_MagAdjustExit(QObject* Sender)
{
    namespace d = asemcalibform;
    if (!CANCom)
        return;
    // Finds the edit by comparing pointers; its place gives range and axis, for instance 4 for
    // fine X. A sender that is not among the six does nothing.
    for (int i = 0; i < 6; ++i)
        if (Sender == NumEdit_MagAdjust[static_cast<size_t>(i)]) {
            d::setMagAdjust(*CANCom, i / 2 + 1, i % 2,
                static_cast<int32_t>(Round(NumEdit_MagAdjust[static_cast<size_t>(i)]->DoubleValue())));
            // The edit may belong to another range or axis than the one pressed. The bar is
            // reloaded for the pressed pair, so it changes just when that pair was edited.
            KyrBtn_Mag_XYClick(Sender);
            return;
        }
}

void TFormASEMCalibration::ScrollBar_XYRatioScroll(int Position)
{
    if (!CANCom)
        return;
    CANCom->SetXYRatio(Position);
    NumEdit_XYRatio->setDoubleValue(Position);
    Label_XYRatioValue->setCaption(asemcalibform::position(Position));
}

void TFormASEMCalibration::NumEdit_XYRatioExit(QObject*)
{
    if (!CANCom)
        return;
    const int32_t v = static_cast<int32_t>(Round(NumEdit_XYRatio->DoubleValue()));
    CANCom->SetXYRatio(v);
    // The bar takes the value first and the label is read from it, so the two cannot disagree.
    ScrollBar_XYRatio->setPosition(v);
    Label_XYRatioValue->setCaption(asemcalibform::position(ScrollBar_XYRatio->Position()));
}

void TFormASEMCalibration::ScrollBar_OrthogonalScroll(int Position)
{
    if (!CANCom)
        return;
    // Brings a negative angle into the bar's range by adding one full turn, so -100 becomes
    // kFullTurn - 100. One turn is added, which is enough down to -kFullTurn.
    const int32_t v = Position < 0 ? Position + kFullTurn : Position;
    CANCom->SetOrthogonal(v);
    asemcalibform::showValue(NumEdit_Orthogonal, ScrollBar_Orthogonal, Label_OrthoValue, v);
}

void TFormASEMCalibration::NumEdit_OrthogonalExit(QObject*)
{
    // The typed value takes the same way as a scroll, so wrapping, sending and display are done in
    // one place.
    ScrollBar_OrthogonalScroll(static_cast<int>(Round(NumEdit_Orthogonal->DoubleValue())));
}

void TFormASEMCalibration::ScrollBar_StageAngleScroll(int Position)
{
    if (!CANCom)
        return;
    // Sends the angle and leaves keptStageAngle_ alone. The kept angle follows when the step is
    // saved, so going back without saving returns to the earlier one.
    CANCom->SetStageAngle(Position);
    asemcalibform::showValue(NumEdit_StageAngle, ScrollBar_StageAngle, Label_StageAngleValue, Position);
}

void TFormASEMCalibration::NumEdit_StageAngleExit(QObject*)
{
    ScrollBar_StageAngleScroll(static_cast<int>(Round(NumEdit_StageAngle->DoubleValue())));
}

void TFormASEMCalibration::rangeBarScroll(TRangePage& page, QObject* Sender, int Position)
{
    namespace d = asemcalibform;
    if (!CANCom)
        return;
    const bool gains = &page == &MagGain;
    const int axis = Sender == page.BarY ? d::kAxisY : d::kAxisX;
    // The cast to 16 bits loses nothing, as the bars stay within -1000 and 1000. The value goes to
    // the range that is pressed, with the axis taken from the bar.
    d::setRangeValue(*CANCom, gains, range_, axis, static_cast<int16_t>(Position));
    page.Edits[static_cast<size_t>(d::editIndex(range_, axis))]->setDoubleValue(
        d::rangeValue(*CANCom, gains, range_, axis));
    (axis == d::kAxisY ? page.ValueY : page.ValueX)->setCaption(d::position(Position));
}

void TFormASEMCalibration::rangeEditExit(TRangePage& page, QObject* Sender)
{
    namespace d = asemcalibform;
    if (!CANCom)
        return;
    const bool gains = &page == &MagGain;
    for (size_t i = 0; i < page.Edits.size(); ++i)
        if (Sender == page.Edits[i]) {
            const int range = static_cast<int>(i) / 2 + 1;
            // Range and axis come from the edit's position and not from the pressed button, so a
            // coarse value can be typed while medium is shown. The edit limits of -1000 to 1500
            // fit into 16 bits.
            d::setRangeValue(*CANCom, gains, range, static_cast<int>(i) % 2,
                static_cast<int16_t>(Round(page.Edits[i]->DoubleValue())));
            // The bars show the pressed range alone, so they need loading again just when that
            // range was edited.
            if (range == range_)
                showRangePage(page, gains);
            return;
        }
}

void TFormASEMCalibration::ScrollBar_MagOffsetCoarseScroll(QObject* Sender, int Position)
{
    rangeBarScroll(MagOffset, Sender, Position);
}

void TFormASEMCalibration::ScrollBar_MagGainCoarseScroll(QObject* Sender, int Position)
{
    rangeBarScroll(MagGain, Sender, Position);
}

void TFormASEMCalibration::NumEdit_MagOffsetExit(QObject* Sender)
{
    rangeEditExit(MagOffset, Sender);
}

void TFormASEMCalibration::NumEdit_MagGainExit(QObject* Sender)
{
    rangeEditExit(MagGain, Sender);
}

void TFormASEMCalibration::ScrollBar_BeamShiftKScroll(QObject* Sender, int Position)
{
    TZSEMData* z = asemcalibform::record();
    if (!z)
        return;
    if (Sender == ScrollBar_BeamShiftKY) {
        // The coefficient is stored before the shift is read and set again, so the shift is
        // applied after the change and the picture can be judged while scrolling.
        z->ShiftKY = Position;
        NumEdit_ShiftCoefY->setDoubleValue(z->ShiftKY);
        z->SetBeamShiftY(z->GetBeamShiftY());
        Label_ShiftKYValue->setCaption(asemcalibform::position(Position));
        return;
    }
    z->ShiftK = Position;
    NumEdit_ShiftCoefX->setDoubleValue(z->ShiftK);
    z->SetBeamShiftX(z->GetBeamShiftX());
    Label_ShiftKXValue->setCaption(asemcalibform::position(Position));
}

void TFormASEMCalibration::NumEdit_ShiftCoefExit(QObject* Sender)
{
    TZSEMData* z = asemcalibform::record();
    if (!z)
        return;
    const bool y = Sender == NumEdit_ShiftCoefY;
    // The coefficient goes into the record with its fraction. The bar and its label get the
    // rounded number, so 400.4 shows as 400 there.
    const double k = (y ? NumEdit_ShiftCoefY : NumEdit_ShiftCoefX)->DoubleValue();
    (y ? z->ShiftKY : z->ShiftK) = k;
    TScrollBar* b = y ? ScrollBar_BeamShiftKY : ScrollBar_BeamShiftKX;
    b->setPosition(static_cast<int>(Round(k)));
    (y ? Label_ShiftKYValue : Label_ShiftKXValue)->setCaption(asemcalibform::position(b->Position()));
}

void TFormASEMCalibration::KyrBtn_SEMShiftSetClick(QObject* Sender)
{
    TZSEMData* z = asemcalibform::record();
    if (!z)
        return;
    if (Sender == KyrBtn_SEMShiftXSet)
        z->SetBeamShiftX(NumEdit_BeamShiftX->DoubleValue());
    else if (Sender == KyrBtn_SEMShiftYSet)
        z->SetBeamShiftY(NumEdit_BeamShiftY->DoubleValue());
    else if (Sender == KyrBtn_SEMShiftXClear)
        z->SetBeamShiftX(0.0);
    else if (Sender == KyrBtn_SEMShiftYClear)
        z->SetBeamShiftY(0.0);
    // Updates the labels at once instead of leaving the old shift in view until the next timer
    // tick.
    showShifts();
}

// ---------------------------------------------------------------- Undo

void TFormASEMCalibration::KyrBtn_Undo_MagClick(QObject*)
{
    namespace d = asemcalibform;
    if (!CANCom)
        return;
    // Restores the six values, whichever range is pressed, then enters the step again, which
    // reloads the edits and returns to coarse X.
    for (int i = 0; i < 6; ++i)
        d::setMagAdjust(*CANCom, i / 2 + 1, i % 2, savedMagAdjust_[static_cast<size_t>(i)]);
    EnterMagAdjust();
}

void TFormASEMCalibration::KyrBtn_Undo_XYRatioClick(QObject*)
{
    if (!CANCom)
        return;
    // The saved ratio is sent before the step is entered, because entering loads the edit, bar and
    // label from the column.
    CANCom->SetXYRatio(savedXYRatio_);
    EnterXYRatio();
}

void TFormASEMCalibration::KyrBtn_Undo_OrthoClick(QObject*)
{
    if (!CANCom)
        return;
    CANCom->SetOrthogonal(savedOrthogonal_);
    EnterOrthogonality();
}

void TFormASEMCalibration::KyrBtn_Undo_StageAngleClick(QObject*)
{
    if (!CANCom)
        return;
    // The kept angle has to go back as well: EnterStageAngle() sends keptStageAngle_ and would
    // otherwise put the later angle into the column again.
    keptStageAngle_ = savedStageAngle_;
    CANCom->SetStageAngle(savedStageAngle_);
    EnterStageAngle();
}

void TFormASEMCalibration::undoRangeStep(bool gains)
{
    namespace d = asemcalibform;
    if (!CANCom)
        return;
    // The fine range is the reference: it is neither edited nor restored.
    const std::array<int16_t, 6>& saved = gains ? savedMagGain_ : savedMagOffset_;
    // The first four places are coarse and medium, X and Y each. Places 4 and 5 are the fine
    // range.
    for (int i = 0; i < 4; ++i)
        d::setRangeValue(*CANCom, gains, i / 2 + 1, i % 2, saved[static_cast<size_t>(i)]);
    // Entering again reloads the edits from the restored column values and presses the fine range,
    // so the user starts the centring from the beginning.
    if (gains)
        EnterMagGain();
    else
        EnterMagOffset();
}

void TFormASEMCalibration::KyrBtn_Undo_MagOffsetClick(QObject*)
{
    undoRangeStep(false);
}

void TFormASEMCalibration::KyrBtn_Undo_MagGainClick(QObject*)
{
    undoRangeStep(true);
}

void TFormASEMCalibration::KyrBtn_Undo_BeamShiftClick(QObject*)
{
    TZSEMData* z = asemcalibform::record();
    if (!z)
        return;
    // The coefficients go back first, because entering the step shows them and then sets pan and
    // shift to zero.
    z->ShiftK = savedShiftKX_;
    z->ShiftKY = savedShiftKY_;
    EnterBeamShift();
}
