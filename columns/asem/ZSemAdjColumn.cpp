// The A-type SEM adjustment window's Column page beyond its bars (the
// acceleration and scan-rotation edits, the focus and stigma dial choices,
// the EHT wobbler), the operation-panel dials, and the Coefficient page's
// magnification controls, coefficients and rotate mode.
#include <algorithm>
#include <cmath>

#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "columns/fib/AdjustControls.h"
#include "columns/sem/JSemAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ShellTools.h"

namespace zsemadjcolumn
{
// The panel codes the dials are given.
constexpr int kPanelBlock = 10;
constexpr int kStigmaCodeX = 27;
constexpr int kStigmaCodeY = 28;
constexpr int kApAlignCodeX = 19;
constexpr int kApAlignCodeY = 20;
constexpr int kFocusCoarseCode = 24;
constexpr int kFocusFineCode = 35;
// The grid columns that hold the stigma dials' and the focus dial's parameters.
constexpr int kPairDialColumn = 4;
constexpr int kFocusDialColumn = 7;
constexpr int kSemBeamMode = 1;
// Waited after the beam control mode is switched and before the focus dial is configured.
constexpr int kBeamModeSettleMs = 100;
constexpr int kElectronBeam = 1;
constexpr int kMagReapplyMs = 100;
// The EHT wobbler's periods, fast and normal, and the wait before it starts.
constexpr int32_t kWobFastPeriod = 639;
constexpr int32_t kWobNormalPeriod = 1200;
constexpr int kWobStartMs = 100;
// The held zoom button's direction is kept as the tag of Timer_MagCtrl. Release sets the tag to 0,
// which matches neither value, so a tick handled after that changes no magnification.
constexpr int kMagUp = 1;
constexpr int kMagDown = 2;
// These are item positions in RadioGroup_StigApAlign, so they must follow the order of the
// captions given in buildColumnExtras.
constexpr int kStigApAlignApAlign = 0;
constexpr int kStigApAlignStigma = 1;

// Direction, gain and step of a dial from rows 5 to 7 of one column of the
// service window's panel grid; false when the grid is missing or its values
// are outside what a dial takes. A cell that is no integer raises.
struct DialParams {
    // Once readDialParams has returned true, Dir is -1 or 1, K is at least 1 and Step lies in 1 to
    // 4095. The defaults for K and Step would not pass that check.
    int Dir = 1;
    int K = 0;
    int Step = 0;
};
bool readDialParams(int column, DialParams& p)
{
    if (!servicewindow::OpPanelPresent())
        return false;
    // All seven rows are converted although three are used, so an empty or non-numeric cell in
    // rows 1 to 4 raises as well.
    int rows[7] {};
    for (int row = 1; row <= 7; ++row)
        rows[row - 1] = StrToInt(servicewindow::OpPanelCell(column, row).trimmed());
    // Array index 4 is grid row 5. The sign alone counts: a cell of -3 gives -1, while 0 or 5
    // gives 1.
    p.Dir = rows[4] <= -1 ? -1 : 1;
    p.K = rows[5];
    p.Step = rows[6];
    // The caller's struct is already filled when the check fails, so its values may be used only
    // after a true result.
    return p.K >= 1 && p.Step >= 1 && p.Step <= 4095;
}

// Gives one panel dial its code, its range from 0 to end, and its direction, gain and step.
// Pending events are handled and the thread then sleeps for the settle time before the caller goes
// on to the next dial, so setting up a pair blocks the window for two such waits.
void configureDial(int dial, int code, int end, const DialParams& p)
{
    KyrCom->ConfigHard3Dac(dial, kPanelBlock, code, 0, end, p.Dir, p.K, p.Step);
    ProcessMessages();
    Sleep(TFormZSemAdj::kDialSettleMs);
}

// The start item is chosen before the caller attaches OnClick, so building a group runs no handler
// and sends nothing to the column. The parent widget owns the group.
TRadioGroup* columnChoice(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
    int index, QRect r)
{
    auto* g = new TRadioGroup(parent);
    g->setObjectName(QLatin1String(name));
    g->setCaption(caption);
    g->setGeometry(r);
    g->setItems(items);
    g->setItemIndex(index);
    return g;
}
} // namespace zsemadjcolumn

// ---------------------------------------------------------------- building

void TFormZSemAdj::buildColumnExtras()
{
    namespace c = zsemadjcolumn;
    // The group box is found by its object name, so it must have been built and named before this
    // method runs.
    QWidget* column = TabSheet_Column->findChild<QWidget*>(QStringLiteral("GroupBox_Column"));
    adjustcontrols::Label(column, nullptr, QStringLiteral("EHT (kV)"), 200, 114);
    adjustcontrols::Label(column, nullptr, QStringLiteral("-"), 258, 114);
    // Shown in kV. RefreshColumnExtras clamps to these same limits when it writes the edit back
    // from the target voltage.
    NumEdit_VAcc = makeEdit(column, "NumEdit_VAcc", QRect(268, 112, 60, 20), 0, TZSEMData::kMaxAccKV, 5.0, "%0.2f");
    NumEdit_VAcc->setToolTip(QStringLiteral("Acc (kV)"));
    NumEdit_VAcc->OnExit = [this](QObject* s) { NumEdit_VAccExit(s); };
    KyrBtn_AccSet = makeButton(column, "KyrBtn_AccSet", QStringLiteral("Set"), QRect(334, 112, 44, 20));
    KyrBtn_AccSet->OnClick = [this](QObject* s) { KyrBtn_AccSetClick(s); };

    adjustcontrols::Label(column, nullptr, QStringLiteral("Scan Rotation"), 200, 140);
    NumEdit_ScanRotation
        = makeEdit(column, "NumEdit_ScanRotation", QRect(290, 138, 60, 20), -180.0, 180.0, 0.0, "%0.1f");
    NumEdit_ScanRotation->OnExit = [this](QObject* s) { NumEdit_ScanRotationExit(s); };
    UpDown_ScanRotation = new TUpDown(column);
    UpDown_ScanRotation->setObjectName(QStringLiteral("UpDown_ScanRotation"));
    UpDown_ScanRotation->setGeometry(352, 138, 16, 20);
    UpDown_ScanRotation->setMin(-18000);
    UpDown_ScanRotation->setMax(18000);
    UpDown_ScanRotation->setPosition(0);
    UpDown_ScanRotation->OnChanging = [this](QObject* s, bool& allow) { UpDown_ScanRotationChanging(s, allow); };
    UpDown_ScanRotation->OnMouseUp = [this](QObject* s) { UpDown_ScanRotationMouseUp(s); };

    // "Coarse" has to stay item 0, because the click handler tests for that index and takes
    // anything else as "Fine".
    RadioGroup_FocusCoarseFine = c::columnChoice(column, "RadioGroup_FocusCoarseFine", QStringLiteral("Focus"),
        { QStringLiteral("Coarse"), QStringLiteral("Fine") }, 0, QRect(390, 110, 100, 60));
    RadioGroup_FocusCoarseFine->OnClick = [this](QObject* s) { RadioGroup_FocusCoarseFineClick(s); };
    // Starts at "Stigma" to agree with FormCreate, which programs the dial pair for stigma.
    RadioGroup_StigApAlign = c::columnChoice(column, "RadioGroup_StigApAlign", QStringLiteral("StigApAlign"),
        { QStringLiteral("Ap Align"), QStringLiteral("Stigma") }, c::kStigApAlignStigma, QRect(500, 110, 110, 60));
    RadioGroup_StigApAlign->OnClick = [this](QObject* s) { RadioGroup_StigApAlignClick(s); };

    KyrBtn_EFTWob = makeButton(column, "KyrBtn_EFTWob", QStringLiteral("Wob"), QRect(200, 184, 50, 24), true);
    KyrBtn_EFTWob->OnClick = [this](QObject* s) { KyrBtn_EFTWobClick(s); };
    CheckBox_EHTWobFast = new TCheckBox(QStringLiteral("Fast"), column);
    CheckBox_EHTWobFast->setObjectName(QStringLiteral("CheckBox_EHTWobFast"));
    CheckBox_EHTWobFast->setGeometry(256, 188, 50, 18);
    CheckBox_EHTWobFast->OnClick = [this](QObject*) {
        // The period goes out at the click itself, whether or not the wobbler is running at that
        // moment.
        if (ZSEMData)
            ZSEMData->SetEHTWobblerPeriod(
                CheckBox_EHTWobFast->Checked() ? zsemadjcolumn::kWobFastPeriod : zsemadjcolumn::kWobNormalPeriod);
    };
    ScrollBar_EHTWobAmp = makeBar(column, "ScrollBar_EHTWobAmp", QRect(310, 190, 200, 16), 0, 100, 10);
    // Set before OnScroll is attached, so 40 is not sent here. It reaches the record when "Wob" is
    // pressed, since that handler sends the bar's position first.
    ScrollBar_EHTWobAmp->setPosition(40);
    ScrollBar_EHTWobAmp->OnScroll = [this](QObject*, TScrollCode code, int& pos) {
        if (ZSEMData && code != TScrollCode::scEndScroll)
            ZSEMData->SetEHTWobblerAmp(pos);
    };
}

void TFormZSemAdj::buildCoefficientExtras()
{
    namespace c = zsemadjcolumn;
    QWidget* page = TabSheet_Coeffcient;
    adjustcontrols::Label(page, nullptr, QStringLiteral("Mag"), 8, 8);
    Label_GetMagVal = makeValue(page, "Label_GetMagVal", QString(), 40, 8);
    MagBar = makeBar(page, "MagBar", QRect(130, 6, 300, 16), 5, 1000000, 1000);
    // The closing scEndScroll event is left out, so the end of a drag does not run the change a
    // second time.
    MagBar->OnScroll = [this](QObject* s, TScrollCode code, int&) {
        if (code != TScrollCode::scEndScroll)
            MagBarChange(s);
    };
    Label_SetMagVal = makeValue(page, "Label_SetMagVal", QString(), 440, 8);
    Label_SetMagVal->setVisible(false);

    adjustcontrols::Label(page, nullptr, QStringLiteral("Mag K"), 8, 34);
    // FormCreate copies the start values of this edit and the two shift edits into the record, so
    // a new default here is also a new start value there.
    NumEdit_MagCoef = makeEdit(page, "NumEdit_MagCoef", QRect(60, 32, 70, 20), 0.1, 1000, 0.140, "%0.3f");
    adjustcontrols::Label(page, nullptr, QStringLiteral("Shift K"), 140, 34);
    NumEdit_ShiftCoefX = makeEdit(page, "NumEdit_ShiftCoefX", QRect(190, 32, 70, 20), 0.1, 1000, 400.0, "%0.3f");
    NumEdit_ShiftCoefY = makeEdit(page, "NumEdit_ShiftCoefY", QRect(264, 32, 70, 20), 0.1, 1000, 400.0, "%0.3f");
    for (TNumEdit* e : { NumEdit_MagCoef, NumEdit_ShiftCoefX, NumEdit_ShiftCoefY })
        e->OnExit = [this](QObject* s) { CoefEditExit(s); };

    auto* scale = new TGroupBox(QStringLiteral("Image Scale"), page);
    scale->setGeometry(344, 26, 150, 56);
    // The edit and the list CbBox_Mag occupy the same spot in the group box. FormCreate hides the
    // list and shows the edit, and showMagIndex keeps both up to date.
    Edit_Mag = new TEdit(scale);
    Edit_Mag->setObjectName(QStringLiteral("Edit_Mag"));
    Edit_Mag->setReadOnly(true);
    Edit_Mag->setGeometry(6, 20, 60, 22);
    KyrBtn_Mag = makeButton(scale, "KyrBtn_Mag", QStringLiteral("F.O.V."), QRect(68, 22, 56, 26));
    KyrBtn_Mag->setToolTip(QStringLiteral("Zoom Out"));
    KyrBtn_Mag->OnClick = [this](QObject* s) { KyrBtn_MagClick(s); };
    adjustcontrols::Label(scale, nullptr, QStringLiteral("(   m)"), 6, 44);
    adjustcontrols::Label(scale, nullptr, QStringLiteral("m"), 128, 26);
    CbBox_Mag = new TComboBox(scale);
    CbBox_Mag->setObjectName(QStringLiteral("CbBox_Mag"));
    CbBox_Mag->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_Mag->setGeometry(6, 20, 80, 22);
    CbBox_Mag->setToolTip(QStringLiteral("Window Size"));
    CbBox_Mag->OnChange = [this](QObject* s) { CbBox_MagChange(s); };
    const struct {
        TSpeedButton** field;
        const char* name;
        const char* hint;
        int x;
    } zoom[] = {
        { &SPB_MagUp, "SPB_MagUp", "Zoom In", 90 },
        { &SPB_Magdown, "SPB_Magdown", "Zoom Out", 110 },
    };
    for (const auto& z : zoom) {
        TSpeedButton* b = adjustcontrols::SpeedButton(scale, z.name, QString(), QRect(z.x, 20, 18, 22), 0);
        b->setToolTip(QLatin1String(z.hint));
        b->setVisible(false);
        // Press and release are wired separately because holding the button repeats: the press
        // makes one step and starts the timer, the release stops it.
        b->OnMouseDown = [this](QObject* s, TMouseButton button, Qt::KeyboardModifiers, int, int) {
            SPB_MagMouseDown(s, button);
        };
        b->OnMouseUp = [this](QObject* s, TMouseButton button, Qt::KeyboardModifiers, int, int) {
            SPB_MagMouseUp(s, button);
        };
        *z.field = b;
    }
    Timer_MagCtrl = new TTimer(this);
    Timer_MagCtrl->setInterval(kMagRepeatMs);
    Timer_MagCtrl->setEnabled(false);
    Timer_MagCtrl->OnTimer = [this] { Timer_MagCtrlTimer(); };

    // The item index is passed to SetRotateMode as it is, so the captions must stay in the order
    // of the mode values: 0 "Normal", 1 "All Off", 2 "90".
    RadioGroup_RotateMode = c::columnChoice(page, "RadioGroup_RotateMode", QStringLiteral("Rotate Mode"),
        { QStringLiteral("Normal"), QStringLiteral("All Off"), QStringLiteral("90") }, 0, QRect(500, 26, 120, 84));
    RadioGroup_RotateMode->OnClick = [this](QObject* s) { RadioGroup_RotateModeClick(s); };
}

// ---------------------------------------------------------------- Column page

void TFormZSemAdj::NumEdit_VAccExit(QObject*)
{
    // The record takes kV and the link whole volts: 5.25 in the edit becomes Acc 5.25 and
    // TargetEHT 5250. Rounding keeps a product that lands just under a whole volt from losing one.
    const double kV = std::fabs(NumEdit_VAcc->DoubleValue());
    if (ZSEMData)
        ZSEMData->Acc = kV;
    // Stored only: "Set" or the EHT start sends it.
    if (CANCom)
        CANCom->TargetEHT = static_cast<int32_t>(std::lround(kV * 1000.0));
}

void TFormZSemAdj::KyrBtn_AccSetClick(QObject*)
{
    if (ZSEMData)
        ZSEMData->SetAcc(NumEdit_VAcc->DoubleValue());
    // Focus is taken to the panel so that the voltage edit does not hold it; RefreshColumnExtras
    // leaves a focused edit alone.
    PnlHVBase->setFocus();
}

void TFormZSemAdj::NumEdit_ScanRotationExit(QObject*)
{
    if (!ZSEMData)
        return;
    ZSEMData->SetScanRotation(NumEdit_ScanRotation->DoubleValue());
    // The spin button counts in tenths of a degree, so 12.5 degrees is position 125. The angle is
    // read back from the record rather than from the edit, so the button follows what the record
    // kept.
    UpDown_ScanRotation->setPosition(static_cast<int>(std::lround(ZSEMData->GetScanRotation() * 10.0)));
}

// The allow flag is left untouched, so this handler refuses no step.
void TFormZSemAdj::UpDown_ScanRotationChanging(QObject*, bool&)
{
    // The position before the step goes out now; the last step's at mouse-up.
    if (ZSEMData)
        ZSEMData->SetScanRotation(UpDown_ScanRotation->Position() / 10.0);
}

// Sends the position the button ended on, which the changing handler has not sent. Going from 100
// to 103 in single steps sends 10.0, 10.1 and 10.2 on the way, and 10.3 here.
void TFormZSemAdj::UpDown_ScanRotationMouseUp(QObject*)
{
    if (ZSEMData)
        ZSEMData->SetScanRotation(UpDown_ScanRotation->Position() / 10.0);
}

void TFormZSemAdj::RadioGroup_FocusCoarseFineClick(QObject*)
{
    namespace c = zsemadjcolumn;
    SetupFocusDial(RadioGroup_FocusCoarseFine->ItemIndex() == 0 ? c::kFocusCoarseCode : c::kFocusFineCode);
}

void TFormZSemAdj::RadioGroup_StigApAlignClick(QObject*)
{
    namespace c = zsemadjcolumn;
    const bool stigma = RadioGroup_StigApAlign->ItemIndex() == c::kStigApAlignStigma;
    if (stigma)
        SetupStigmaDials();
    else
        SetupApAlignDials();
    // The tune table follows the same choice as the dial codes. The setup methods report no
    // result, so the table is sent even if they returned early.
    maintewindow::SendSharedDialTuneTable(kStigmaDialY, stigma ? kStigmaTuneTable : kApAlignTuneTable);
    // The panel takes the new dial settings with the next magnification: the
    // electron beam's is stepped once and back.
    if (ScreenManager) {
        adjustcontrols::Guarded([] {
            // The upper bound leaves room for the step up: index + 1 is at most kMagIndexLast.
            const int32_t index = std::clamp<int32_t>(
                ScreenManager->GetMagIndexOfKind(c::kElectronBeam), 1, kMagIndexLast - 1);
            ScreenManager->SetMagIndexOfKind(c::kElectronBeam, index + 1);
            Sleep(c::kMagReapplyMs);
            ScreenManager->SetMagIndexOfKind(c::kElectronBeam, index);
        });
    }
}

void TFormZSemAdj::KyrBtn_EFTWobClick(QObject*)
{
    namespace c = zsemadjcolumn;
    if (!CANCom || !ZSEMData)
        return;
    if (KyrBtn_EFTWob->Down()) {
        // The amplitude is sent and given time before the wobbler starts, so the wobble begins
        // with what the bar shows rather than with an earlier amplitude.
        ZSEMData->SetEHTWobblerAmp(ScrollBar_EHTWobAmp->Position());
        Sleep(c::kWobStartMs);
        CANCom->SetEHTWobblerOn(true);
        // The panel's dials then align the aperture while the EHT wobbles.
        RadioGroup_StigApAlign->setItemIndex(c::kStigApAlignApAlign);
    } else {
        // The dial choice goes back to "Stigma" whichever item was chosen before the wobbler was
        // started.
        CANCom->SetEHTWobblerOn(false);
        RadioGroup_StigApAlign->setItemIndex(c::kStigApAlignStigma);
    }
}

// ---------------------------------------------------------------- dials

void TFormZSemAdj::setupPairDials(int codeX, int codeY)
{
    namespace c = zsemadjcolumn;
    if (!KyrCom)
        return;
    // A grid cell that is no integer raises inside readDialParams, so reading and sending both run
    // within Guarded.
    adjustcontrols::Guarded([codeX, codeY] {
        // The parameters are read and checked before the first dial is touched, so a bad grid
        // leaves both dials as they were. X and Y share one grid column and differ just in dial
        // number and code.
        c::DialParams p;
        if (!c::readDialParams(c::kPairDialColumn, p))
            return;
        c::configureDial(kStigmaDialX, codeX, 65535, p);
        c::configureDial(kStigmaDialY, codeY, 65535, p);
        // Reached after both dials were configured without an exception, so a failed setup does
        // not mark the panel as sent.
        servicewindow::MarkOpPanelSent();
    });
}

// Stigma and aperture alignment use the same two dials, so whichever setup ran last decides what
// they control.
void TFormZSemAdj::SetupStigmaDials()
{
    setupPairDials(zsemadjcolumn::kStigmaCodeX, zsemadjcolumn::kStigmaCodeY);
}

void TFormZSemAdj::SetupApAlignDials()
{
    setupPairDials(zsemadjcolumn::kApAlignCodeX, zsemadjcolumn::kApAlignCodeY);
}

void TFormZSemAdj::SetupFocusDial(int Code)
{
    namespace c = zsemadjcolumn;
    // Without the service window's panel grid there is no dial to program.
    if (!KyrCom || !servicewindow::OpPanelPresent())
        return;
    adjustcontrols::Guarded([Code] {
        // The mode is switched, and the wait spent, just when the panel is not yet in SEM beam
        // mode. This comes before the grid values are checked, so the mode stays switched even if
        // they are then refused.
        if (KyrCom->GetBeamCtrlMode() != c::kSemBeamMode) {
            KyrCom->SetBeamCtrlMode(c::kSemBeamMode);
            Sleep(c::kBeamModeSettleMs);
        }
        c::DialParams p;
        if (!c::readDialParams(c::kFocusDialColumn, p))
            return;
        // The range depends on the code: fine focus runs from 0 to 4095, any other code from 0 to
        // 32767. The code that FormCreate passes is the coarse one, so the dial starts with the
        // wide range.
        c::configureDial(kFocusDial, Code, Code == c::kFocusFineCode ? 4095 : 32767, p);
        servicewindow::MarkOpPanelSent();
    });
}

// ---------------------------------------------------------------- Coefficient page

void TFormZSemAdj::MagBarChange(QObject*)
{
    const int position = MagBar->Position();
    Label_SetMagVal->setCaption(QString::number(position));
    // A magnification the link already reports is not sent again.
    if (CANCom && CANCom->GetMag() != position)
        CANCom->SetMag(position);
}

void TFormZSemAdj::RefreshMagValues()
{
    if (!CANCom || !ZSEMData)
        return;
    const int32_t mag = CANCom->GetMag();
    // A zero reading is skipped, so the label keeps its last value instead of showing 0. The
    // working distance below is treated the same way.
    if (mag != 0)
        Label_GetMagVal->setCaption(QString::number(mag));
    const int32_t wd = ZSEMData->GetWD();
    if (wd != 0)
        Label_GetWDVal->setCaption(FloatToStr(wd / 1000000.0));
}

void TFormZSemAdj::CoefEditExit(QObject* Sender)
{
    if (!ZSEMData)
        return;
    // The cast is unchecked: this handler may be attached to TNumEdit controls alone. Which
    // coefficient is stored depends on the sender, and another edit changes nothing.
    auto* e = static_cast<TNumEdit*>(Sender);
    if (e == NumEdit_MagCoef)
        adjustcontrols::Guarded([this] { ZSEMData->SetMagCoef(NumEdit_MagCoef->DoubleValue()); });
    else if (e == NumEdit_ShiftCoefX)
        ZSEMData->ShiftK = NumEdit_ShiftCoefX->DoubleValue();
    else if (e == NumEdit_ShiftCoefY)
        ZSEMData->ShiftKY = NumEdit_ShiftCoefY->DoubleValue();
}

void TFormZSemAdj::showMagIndex()
{
    // The list and the read-only edit show the magnification index.
    if (!ZSEMData)
        return;
    // The index is read back from the record, so list and edit show what was kept and not what was
    // asked for. An index outside MagList gives an empty text.
    const int index = ZSEMData->GetMagIndex();
    CbBox_Mag->setItemIndex(index);
    Edit_Mag->setText(MagList.value(index));
}

void TFormZSemAdj::CbBox_MagChange(QObject*)
{
    // An index of -1 means that nothing is selected and is not sent. The display is refreshed in
    // either case, which puts the record's index back into the list.
    if (ZSEMData && CbBox_Mag->ItemIndex() >= 0)
        ZSEMData->SetMagIndex(CbBox_Mag->ItemIndex());
    showMagIndex();
}

void TFormZSemAdj::SPB_MagMouseDown(QObject* Sender, TMouseButton Button)
{
    namespace c = zsemadjcolumn;
    if (Button != TMouseButton::mbLeft || !ZSEMData)
        return;
    const int32_t index = ZSEMData->GetMagIndex();
    if (Sender == SPB_MagUp) {
        // At the end of the range no step is made, but the tag is still set and the timer still
        // runs; its ticks apply the same limits.
        if (index < kMagIndexLast)
            ZSEMData->SetMagIndex(index + 1);
        SetTag(Timer_MagCtrl, c::kMagUp);
    } else {
        if (index > 0)
            ZSEMData->SetMagIndex(index - 1);
        SetTag(Timer_MagCtrl, c::kMagDown);
    }
    // The tag has to be set before the timer starts, as the tick takes its direction from it. The
    // magnification display is not updated here but by the first tick or by the release.
    Timer_MagCtrl->setEnabled(true);
}

void TFormZSemAdj::SPB_MagMouseUp(QObject* Sender, TMouseButton Button)
{
    if (Button != TMouseButton::mbLeft)
        return;
    SetTag(Timer_MagCtrl, 0);
    Timer_MagCtrl->setEnabled(false);
    showMagIndex();
    if (auto* b = qobject_cast<TSpeedButton*>(Sender))
        b->setDown(true);
}

void TFormZSemAdj::Timer_MagCtrlTimer()
{
    namespace c = zsemadjcolumn;
    if (!ZSEMData)
        return;
    // Read anew at each tick, so the repeat goes on from the current index even if something else
    // changed it meanwhile.
    const int32_t index = ZSEMData->GetMagIndex();
    const auto mark = GetTag(Timer_MagCtrl);
    if (mark == c::kMagUp && index < kMagIndexLast)
        ZSEMData->SetMagIndex(index + 1);
    else if (mark == c::kMagDown && index > 0)
        ZSEMData->SetMagIndex(index - 1);
    showMagIndex();
}

void TFormZSemAdj::KyrBtn_MagClick(QObject*)
{
    // The field-of-view table serves only a column on the Tron controller.
    if (IsHard3Tron())
        ShowMagSelection(false);
}

void TFormZSemAdj::RadioGroup_RotateModeClick(QObject*)
{
    if (!CANCom || !ZSEMData)
        return;
    CANCom->SetRotateMode(RadioGroup_RotateMode->ItemIndex());
    // The stored angle is sent again once the new rotate mode is set, so that it is applied under
    // that mode.
    ZSEMData->SetScanRotation(ZSEMData->ScanRotation);
}

// ---------------------------------------------------------------- refresh

void TFormZSemAdj::RefreshColumnExtras()
{
    if (!CANCom || !ZSEMData)
        return;
    const int32_t volts = CANCom->TargetEHT;
    // Both sides are compared in whole volts: 5.0 in the edit against a target of 5000 is left
    // alone, a target of 6000 rewrites it as 6.0. An edit with the focus is skipped so that typing
    // is not overwritten.
    if (!NumEdit_VAcc->hasFocus() && std::lround(NumEdit_VAcc->DoubleValue() * 1000.0) != volts)
        NumEdit_VAcc->setDoubleValue(std::clamp(volts / 1000.0, NumEdit_VAcc->MinValue(), NumEdit_VAcc->MaxValue()));
    UpDown_ScanRotation->setPosition(static_cast<int>(std::lround(ZSEMData->GetScanRotation() * 10.0)));
}
