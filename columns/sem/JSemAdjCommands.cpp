// The J-type adjust window's commands: spot and probe current, the Faraday
// cup, blanking and objective-lens clear, the high-resolution working
// position, deflector stages, SED modes and K-factor switches, the aligner
// link boxes, the AFC tilt correction, lens power, the operation panel's
// dials and the acceleration "Set".
#include <cmath>
#include <numbers>
#include <optional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>

#include "columns/fib/AdjustControls.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SemSpot.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace jsemadjcommands
{
// Milliseconds configureDial sleeps after sending a dial setup, before it marks the panel as sent.
constexpr int kDialSettleMs = 200;
// SetFocusDial sleeps this many milliseconds after switching the beam control mode, and skips the
// wait if the mode was already right.
constexpr int kBeamModeSettleMs = 100;
// The two dial kinds are the first argument of ConfigHard3Dac. The focus dial takes its remaining
// settings from grid column 7 and the brightness dial from column 1.
constexpr int kFocusDialKind = 6;
constexpr int kBrightnessDialKind = 0;
constexpr int kAfcLensCode = 35;
// A move of Y and Z over the whole stage takes well under a minute.
constexpr int64_t kStageMoveBoundMs = 60000;
// Pause in milliseconds between two looks at the moving axes, so the bound above allows about
// 60000 / 50 = 1200 looks before a move is given up.
constexpr int kStagePollMs = 50;
constexpr int kAxisY = 1, kAxisZ = 2, kAxisT = 3;

// A button that works as a toggle gets a group number of its own with allowAllUp true, so a second
// press lets it up and Down() reads false. Buttons that exclude each other share one number, such
// as 31 for the three SED-R modes. The default group 0 is for plain push buttons, whose handlers
// do not read Down().
TKyrBtn* cmdButton(QWidget* parent, const char* name, const char* text, QRect r, int group = 0, bool allowAllUp = false)
{
    TKyrBtn* b = adjustcontrols::KyrButton(parent, name, QString::fromLatin1(text), r);
    b->setGroupIndex(group);
    b->setAllowAllUp(allowAllUp);
    return b;
}

// The check state is set before the caller attaches a handler, so giving a box its starting state
// cannot reach the instrument.
TCheckBox* cmdBox(QWidget* parent, const char* name, const char* text, QRect r, bool checked)
{
    auto* c = new TCheckBox(QString::fromLatin1(text), parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(r);
    c->setChecked(checked);
    return c;
}

// The seven integers of one column of the service window's operation-panel
// grid (rows 1 to 7); a cell that is no integer raises, so nothing is sent.
std::array<int, 7> panelColumn(int col)
{
    // Grid rows count from 1 and the array from 0, so row 1 lands in p[0] and row 7 in p[6]. The
    // callers below address the settings by array index.
    std::array<int, 7> p {};
    for (int row = 1; row <= 7; ++row)
        p[static_cast<size_t>(row - 1)] = StrToInt(servicewindow::OpPanelCell(col, row).trimmed());
    return p;
}

// Sends one dial's seven settings in grid order. The caller must have checked KyrCom and the
// ranges, because nothing is tested here. MarkOpPanelSent comes last, so a send that throws leaves
// the panel unmarked.
void configureDial(int kind, const std::array<int, 7>& p)
{
    KyrCom->ConfigHard3Dac(kind, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    ProcessMessages();
    Sleep(kDialSettleMs);
    servicewindow::MarkOpPanelSent();
}
} // namespace jsemadjcommands

using adjustcontrols::Guarded;

// Run this after buildFactorControls: the Dynamic Scan and AFC tilt buttons are placed in
// GroupBox_DynamicScan and GroupBox_AFCTiltCorrect, which buildDetectorAndAfcFactors creates. The
// lens edits, the SED scroll bars and the tab sheets must exist as well, since positions and
// parents are read from them.
void TFormJSemAdj::buildCommands()
{
    buildColumnCommands();
    buildDetectorCommands();
    buildLowerCommands();
}

void TFormJSemAdj::buildColumnCommands()
{
    using jsemadjcommands::cmdBox;
    using jsemadjcommands::cmdButton;
    QWidget* g = GroupBox_Column;
    KyrBtn_AccSet = cmdButton(g, "KyrBtn_AccSet", "Set", QRect(150, 14, 40, 20));
    KyrBtn_AccSet->OnClick = [this](QObject* s) { KyrBtn_AccSetClick(s); };

    auto* def = new TGroupBox(QStringLiteral("DEF"), g);
    def->setGeometry(380, 300, 150, 48);
    // Upper and Lower have different groups, 21 and 22, so they toggle independently and all four
    // combinations can be chosen. KyrBtn_DEFUpperLowerClick turns the pair into one mode.
    KyrBtn_DEFUpper = cmdButton(def, "KyrBtn_DEFUpper", "Upper", QRect(8, 18, 64, 22), 21, true);
    KyrBtn_DEFLower = cmdButton(def, "KyrBtn_DEFLower", "Lower", QRect(76, 18, 64, 22), 22, true);
    for (TKyrBtn* b : { KyrBtn_DEFUpper, KyrBtn_DEFLower }) {
        // Both stages start down, which stands for mode 0. The state is set before OnClick is
        // attached, so building the window sends no mode.
        b->setDown(true);
        b->OnClick = [this](QObject* s) { KyrBtn_DEFUpperLowerClick(s); };
    }

    // The focus buttons sit beside their lens rows.
    const std::pair<TRadioButton**, std::pair<const char*, QWidget*>> focus[] = {
        { &Rd_FocusCL1, { "Rd_FocusCL1", NumEdit_CL1 } },
        { &Rd_FocusCL2, { "Rd_FocusCL2", NumEdit_CL2 } },
        { &Rd_FocusACL, { "Rd_FocusACL", NumEdit_ACL } },
        { &Rd_FocusAFC, { "Rd_FocusAFC", NumEdit_AFC } },
        { &Rd_FocusOL, { "Rd_FocusOL", NumEdit_OL } },
        { &Rd_FocusCL3, { "Rd_FocusCL3", NumEdit_CL3 } },
    };
    // One group of their own: the range groups' buttons share their parent
    // and must not be let go when a focus button is chosen.
    auto* focusGroup = new QButtonGroup(this);
    for (const auto& [field, spec] : focus) {
        auto* r = new TRadioButton(QStringLiteral("Focus"), g);
        focusGroup->addButton(r);
        r->setObjectName(QLatin1String(spec.first));
        // Between the up-down and the wobbler toggle; the AFC one under its edit.
        if (field == &Rd_FocusAFC)
            r->setGeometry(380, spec.second->y() + 26, 50, 20);
        else
            r->setGeometry(149, spec.second->y(), 47, 20);
        // A slightly smaller face keeps the whole caption in the narrow gap.
        QFont small = r->font();
        small.setPixelSize(10);
        r->setFont(small);
        *field = r;
    }
    // The objective lens is the starting choice. It is checked before the loop below attaches the
    // handlers; the other way round, opening the window could reconfigure the operation panel's
    // focus dial.
    Rd_FocusOL->setChecked(true);
    for (const auto& [field, spec] : focus)
        (*field)->OnClick = [this](QObject* s) { Rd_FocusDialClick(s); };

    // The link boxes start checked, and their shared handler is attached afterwards, so the
    // starting state is shown but not sent.
    CkBox_A1Ulink = cmdBox(g, "CkBox_A1Ulink", "ULink", QRect(540, 40, 60, 20), true);
    CkBox_A4Ulink = cmdBox(g, "CkBox_A4Ulink", "ULink", QRect(540, 144, 60, 20), true);
    CkBox_A23Ulink = cmdBox(TabSheet_AlignerNew, "CkBox_A23Ulink", "ULink", QRect(540, 10, 60, 20), true);
    for (TCheckBox* c : { CkBox_A1Ulink, CkBox_A4Ulink, CkBox_A23Ulink })
        c->OnClick = [this](QObject* s) { CkBox_A1A4UlinkClick(s); };
}

void TFormJSemAdj::buildDetectorCommands()
{
    using jsemadjcommands::cmdBox;
    using jsemadjcommands::cmdButton;
    // The mode buttons sit in the "SED-R(Upper)" and "SED-W" groups, under the bars.
    QWidget* sedR = ScrollBar_SEDRCont->parentWidget();
    // The groups are found through their scroll bars, so both bars must already have been created
    // and given their parents.
    QWidget* sedW = ScrollBar_SEDWCont->parentWidget();
    const char* captions[] = { "Add", "Sub.", "None" };
    const char* rNames[] = { "KyrBtn_SEDRAdd", "KyrBtn_SEDRSub", "KyrBtn_SEDRNone" };
    const char* wNames[] = { "KyrBtn_SEDWAdd", "KyrBtn_SEDWSub", "KyrBtn_SEDWNone" };
    TKyrBtn** rFields[] = { &KyrBtn_SEDRAdd, &KyrBtn_SEDRSub, &KyrBtn_SEDRNone };
    TKyrBtn** wFields[] = { &KyrBtn_SEDWAdd, &KyrBtn_SEDWSub, &KyrBtn_SEDWNone };
    // They start after the group's title, which is drawn over the frame's top edge.
    auto firstX = [](QWidget* group) {
        const auto* box = qobject_cast<QGroupBox*>(group);
        const int title = box ? QFontMetrics(box->font()).horizontalAdvance(box->title()) : 0;
        // Leaves 8 pixels on either side of the title but never starts left of 60. A title 40
        // pixels wide gives 56 and so 60; one 70 pixels wide gives 86. A parent that is no
        // QGroupBox counts as having no title and also gives 60.
        return std::max(60, 8 + title + 8);
    };
    const int rX = firstX(sedR);
    const int wX = firstX(sedW);
    // The name, caption and field arrays run in parallel, so their order must stay Add, Sub.,
    // None. Buttons are 60 wide at a pitch of 64: from 60 they stand at 60, 124 and 188. R and W
    // use separate groups, 31 and 32, so a choice for one detector leaves the other alone.
    for (int i = 0; i < 3; ++i) {
        *rFields[i] = cmdButton(sedR, rNames[i], captions[i], QRect(rX + i * 64, 4, 60, 14), 31);
        (*rFields[i])->OnClick = [this](QObject* s) { KyrBtn_SEDRClick(s); };
        *wFields[i] = cmdButton(sedW, wNames[i], captions[i], QRect(wX + i * 64, 4, 60, 14), 32);
        (*wFields[i])->OnClick = [this](QObject* s) { KyrBtn_SEDWClick(s); };
    }
    KyrBtn_SEDRAdd->setDown(true);
    KyrBtn_SEDWAdd->setDown(true);

    QWidget* factor = GroupBox_SEDK;
    TCheckBox** uses[] = { &CheckBox_SEDK_Use1, &CheckBox_SEDK_Use2, &CheckBox_SEDK_Use3, &CheckBox_SEDK_Use4 };
    const char* useNames[] = { "CheckBox_SEDK_Use1", "CheckBox_SEDK_Use2", "CheckBox_SEDK_Use3",
        "CheckBox_SEDK_Use4" };
    // The first two boxes can be used and the last two are disabled, in step with the factor
    // edits, where K3, K4, A3 and A4 are disabled too.
    for (int i = 0; i < 4; ++i) {
        *uses[i] = cmdBox(factor, useNames[i], "Use", QRect(6 + i * 150, 70, 56, 20), false);
        (*uses[i])->setEnabled(i < 2);
        // Only the operator's click switches the factor: the monitor sets
        // the boxes from the link without sending.
        QCheckBox* box = *uses[i];
        // Qt emits clicked for a user's click or key press but not for setChecked, which is what
        // keeps the monitor's updates from being sent back. The box is passed along because the
        // handler finds the detector by comparing pointers.
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox_SEDK_UseMouseUp(box); });
    }

    QWidget* sed = ScrollBar_SEDMainCont->parentWidget();
    adjustcontrols::Label(sed, nullptr, QStringLiteral("Gain : "), 480, 80);
    NumEdit_BrightnessGain = new TNumEdit(sed);
    NumEdit_BrightnessGain->setObjectName(QStringLiteral("NumEdit_BrightnessGain"));
    NumEdit_BrightnessGain->setGeometry(530, 76, 60, 20);
    NumEdit_BrightnessGain->setNumFormat(QStringLiteral("%4.0f"));
    NumEdit_BrightnessGain->setMinValue(0);
    NumEdit_BrightnessGain->setMaxValue(200);
    NumEdit_BrightnessGain->setRangeCheck(true);
    NumEdit_BrightnessGain->setFieldCaption(QStringLiteral("Gain"));
    NumEdit_BrightnessGain->setDoubleValue(10);
    SetOnKeyPress(NumEdit_BrightnessGain,
        [this](char& key) { NumEdit_BrightnessGainKeyPress(NumEdit_BrightnessGain, key); });
    KyrBtn_SaveSEDFactor = cmdButton(factor, "KyrBtn_SaveSEDFactor", "Save", QRect(530, 128, 64, 24));

    KyrBtn_DynamicScan
        = cmdButton(GroupBox_DynamicScan, "KyrBtn_DynamicScan", "Dynamic Scan Mode", QRect(6, 18, 140, 24), 41, true);
    KyrBtn_DynamicScan->OnClick = [this](QObject* s) { KyrBtn_DynamicScanClick(s); };
    QWidget* tilt = GroupBox_AFCTiltCorrect;
    KyrBtn_AFCSurface = cmdButton(tilt, "KyrBtn_AFCSurface", "Surface", QRect(290, 22, 70, 24), 42);
    KyrBtn_AFCCross = cmdButton(tilt, "KyrBtn_AFCCross", "Cross", QRect(374, 22, 70, 24), 42);
    KyrBtn_AFCNone = cmdButton(tilt, "KyrBtn_AFCNone", "None", QRect(448, 22, 70, 24), 42);
    KyrBtn_AFCNone->setDown(true);
    for (TKyrBtn* b : { KyrBtn_AFCSurface, KyrBtn_AFCCross, KyrBtn_AFCNone })
        b->OnClick = [this](QObject* s) { KyrBtn_AFCTiltCorrectClick(s); };
    KyrBtn_SaveAFCFactor = cmdButton(tilt, "KyrBtn_SaveAFCFactor", "Save", QRect(530, 22, 64, 24));
    KyrBtn_SaveAFCFactor->OnClick = [this](QObject* s) { KyrBtn_SaveAFCFactorClick(s); };
}

void TFormJSemAdj::buildLowerCommands()
{
    using jsemadjcommands::cmdButton;
    KyrBtn_Spot = cmdButton(TabSheet_Probe, "KyrBtn_Spot", "Spot Beam", QRect(12, 12, 110, 28), 51, true);
    KyrBtn_Spot->OnClick = [this](QObject* s) { KyrBtn_SpotClick(s); };
    KyrBtn_SaveProbe = cmdButton(TabSheet_Probe, "KyrBtn_SaveProbe", "Probe Set", QRect(12, 46, 110, 28));
    // Starts disabled. KyrBtn_SpotClick hands this button to SwitchSemSpot together with the state
    // of the spot button.
    KyrBtn_SaveProbe->setEnabled(false);
    KyrBtn_SaveProbe->OnClick = [this](QObject* s) { KyrBtn_SaveProbeClick(s); };
    KyrBtn_GoFCup = cmdButton(TabSheet_Probe, "KyrBtn_GoFCup", "Go To F.Cup", QRect(12, 80, 110, 28));
    KyrBtn_GoFCup->OnClick = [this](QObject* s) { KyrBtn_GoFCupClick(s); };
    auto* probe = new TGroupBox(QStringLiteral("Probe Current"), TabSheet_Probe);
    probe->setGeometry(140, 8, 260, 80);
    Label_ProbeNowValue = valueLabel(probe, "Label_ProbeNowValue", QStringLiteral("Now Data "), 8, 24, 80);
    Label_ProbeSavedValue = valueLabel(probe, "Label_ProbeSavedValue", QStringLiteral("Saved Data"), 8, 50, 80);
    for (TLabel* l : { Label_ProbeNowValue, Label_ProbeSavedValue }) {
        // The stars stand until a current has been read: monitorCommands fills the "Now" label and
        // KyrBtn_SaveProbeClick the "Saved" one.
        l->resize(100, 16);
        l->setCaption(QStringLiteral("*****"));
    }

    KyrBtn_OLClear = cmdButton(TabSheet_Else, "KyrBtn_OLClear", "O.L. Clear", QRect(12, 12, 120, 28));
    KyrBtn_OLClear->OnClick = [this](QObject* s) { KyrBtn_OLClearClick(s); };
    KyrBtn_BlankingOn = cmdButton(TabSheet_Else, "KyrBtn_BlankingOn", "Branking On", QRect(12, 46, 120, 28), 52, true);
    KyrBtn_BlankingOn->OnClick = [this](QObject* s) { KyrBtn_BlankingOnClick(s); };
    KyrBtn_BeamShiftReset
        = cmdButton(TabSheet_Else, "KyrBtn_BeamShiftReset", "Beam Shift Reset", QRect(12, 80, 120, 28));
    KyrBtn_BeamShiftReset->OnClick = [this](QObject* s) { KyrBtn_BeamShiftResetClick(s); };

    // Eucentric and HR share group 53 so that one of them shows as the present position. Eucentric
    // starts down because AtHRPosition has to be set by a completed "Go HR" first.
    KyrBtn_Eucentric = cmdButton(TabSheet_HREU, "KyrBtn_Eucentric", "Go Eucentric", QRect(12, 12, 120, 28), 53);
    KyrBtn_HR = cmdButton(TabSheet_HREU, "KyrBtn_HR", "Go HR", QRect(12, 46, 120, 28), 53);
    KyrBtn_Eucentric->setDown(true);
    KyrBtn_Eucentric->OnClick = [this](QObject* s) { KyrBtn_EucentricClick(s); };
    KyrBtn_HR->OnClick = [this](QObject* s) { KyrBtn_HRClick(s); };
    KyrBtn1 = cmdButton(TabSheet_HREU, "KyrBtn1", "Save", QRect(12, 200, 120, 28));
    KyrBtn1->OnClick = [this](QObject* s) { KyrBtn1Click(s); };

    const std::pair<TKyrBtn**, std::pair<const char*, const char*>> power[] = {
        { &KyrBtn_CL1Power, { "KyrBtn_CL1Power", "CL1 Powe ON" } },
        { &KyrBtn_CL2Power, { "KyrBtn_CL2Power", "CL2 Powe ON" } },
        { &KyrBtn_ACLPower, { "KyrBtn_ACLPower", "ACL Powe ON" } },
        { &KyrBtn_VIntPower, { "KyrBtn_VIntPower", "VInt Powe ON" } },
        { &KyrBtn_SampleBiasPower, { "KyrBtn_SampleBiasPower", "Sample Bias ON" } },
    };
    int i = 0;
    // The group number 61 + i gives every supply its own group, 61 to 65, so switching one leaves
    // the others as they are. The rows are 34 pixels apart: 12, 46, 80, 114 and 148. One handler
    // serves the whole table and tells the buttons apart by their pointers.
    for (const auto& [field, spec] : power) {
        *field = cmdButton(TabSheet_Power, spec.first, spec.second, QRect(12, 12 + i * 34, 130, 28), 61 + i, true);
        (*field)->OnClick = [this](QObject* s) { KyrBtn_JSEMPowerClick(s); };
        ++i;
    }
    KyrBtn_OPPanelSelect = cmdButton(TabSheet_Power, "KyrBtn_OPPanelSelect", "SEM CTRL", QRect(200, 12, 120, 28));
    KyrBtn_OPPanelSelect->OnClick = [this](QObject* s) { KyrBtn_OPPanelSelectClick(s); };
}

void TFormJSemAdj::monitorCommands()
{
    // The current is read only while the spot button is down, so the label keeps its last reading
    // once the spot is switched off.
    if (KyrBtn_Spot->Down() && KyrCom)
        Guarded([&] {
            Label_ProbeNowValue->setCaption(Format(QStringLiteral("%8.2fpA"), { KyrCom->GetProbeCurrent() }));
        });
}

// ---- probe

void TFormJSemAdj::KyrBtn_SpotClick(QObject*)
{
    Guarded([&] { SwitchSemSpot(KyrBtn_Spot->Down(), KyrBtn_SaveProbe); });
}

void TFormJSemAdj::KyrBtn_SaveProbeClick(QObject*)
{
    if (!JSEMData || !KyrCom)
        return;
    Guarded([&] {
        // Takes a fresh reading instead of the text on the "Now" label, which may be older. If the
        // read throws, both the stored current and its label keep their former values.
        JSEMData->Ip = KyrCom->GetProbeCurrent();
        Label_ProbeSavedValue->setCaption(Format(QStringLiteral("%8.2fpA"), { JSEMData->Ip }));
    });
}

void TFormJSemAdj::KyrBtn_GoFCupClick(QObject*)
{
    maintewindow::MoveStageToSemFCup();
}

// ---- "Else"

void TFormJSemAdj::KyrBtn_OLClearClick(QObject*)
{
    if (KyrCom)
        Guarded([] { KyrCom->ClearJSemOL(); });
}

void TFormJSemAdj::KyrBtn_BlankingOnClick(QObject*)
{
    // Down sends beam mode 1, up sends 3.
    if (KyrCom)
        Guarded([&] { KyrCom->SetSemBeamMode(KyrBtn_BlankingOn->Down() ? 1 : 3); });
}

void TFormJSemAdj::KyrBtn_BeamShiftResetClick(QObject*)
{
    if (!JSEMData)
        return;
    Guarded([&] {
        JSEMData->SetBeamShiftX(0.0);
        JSEMData->SetBeamShiftY(0.0);
    });
}

// ---- "EU/HR"

void TFormJSemAdj::KyrBtn_HRClick(QObject*)
{
    if (!JSEMData || !KyrCom)
        return;
    // Besides the working distance, a second run would overwrite HRSavedY and HRSavedZ with the
    // raised position, and "Go Eucentric" would have no way back.
    if (AtHRPosition) {
        // A second raise would lift the sample again and shorten the
        // working distance below the one the column is focused at.
        MessageDlg(QStringLiteral("The stage is at the HR position. Press \"Go Eucentric\" first."),
            TMsgDlgType::mtWarning, mbOK);
        return;
    }
    TJSEMData& d = *JSEMData;
    Guarded([&] {
        // The present setting must be read before it is forced on, because Restore puts back
        // exactly this value when the block ends, by return or by exception.
        const bool safety = KyrCom->GetZSafety();
        KyrCom->SetZSafety(true);
        // The Z safety comes back whatever the move does.
        struct Restore {
            bool on;
            ~Restore()
            {
                // A destructor is noexcept by default, so an exception leaving it would end the
                // program, even more surely while a failed move is already unwinding. The failure
                // is therefore caught and reported here.
                try {
                    KyrCom->SetZSafety(on);
                } catch (const std::exception& e) {
                    adjustcontrols::ReportFailure(e);
                }
            }
        } restore { safety };
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        KyrCom->GetStagePosition(x, y, z, t, r);
        double tilt = t;
        bool moveTilt = false;
        // The limits are in degrees and the stage's tilt in thousandths of a degree. With limits
        // of 15 and 55, a stage at 0 is tilted to 15000 and one at 60000 to 55000, while 30000
        // stays put and no tilt move is ordered.
        if (d.HRMinTilt * 1000 > tilt) {
            tilt = d.HRMinTilt * 1000;
            moveTilt = true;
        }
        if (d.HRMaxTilt * 1000 < tilt) {
            tilt = d.HRMaxTilt * 1000;
            moveTilt = true;
        }
        // Kept from before the move, since KyrBtn_EucentricClick returns to these coordinates. The
        // tilt is not kept.
        HRSavedY = y;
        HRSavedZ = z;
        // Without a screen manager or its beam control the column is taken to stand at 55 degrees.
        const double columnAngle = ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->ColumnAngle : 55.0;
        // The raise has to follow the beam axis, so it is split by the angle between the column
        // and the tilted stage. With the column at 55 degrees, a tilt of 15000 and a delta of 2
        // mm, theta is 40 degrees and the 2000 units become about 1286 in Y and 1532 in Z. At a
        // tilt of 55000 theta is 0 and the whole raise is in Z. The tilt used is the clamped one,
        // where the stage will stand.
        const double theta = (columnAngle - tilt / 1000) * std::numbers::pi / 180;
        const double newY = y + d.HRDeltaZ * 1000 * std::sin(theta);
        const double newZ = z + d.HRDeltaZ * 1000 * std::cos(theta);
        moveStageYZ(newY, newZ, moveTilt ? std::optional<double>(tilt) : std::nullopt);
        // Raising the sample by the delta shortens the working distance by the same amount: 4 mm
        // less 2 mm leaves 2 mm. This and the flag follow the move, so a move that throws changes
        // neither.
        d.SetWD(d.GetWD() - d.HRDeltaZ);
        AtHRPosition = true;
    });
}

// Moves Y and Z, and the tilt if one is given, to absolute positions and returns once they stand
// still. It throws when the move takes too long, which makes the caller skip its bookkeeping. Both
// callers check KyrCom first; it is not checked here.
void TFormJSemAdj::moveStageYZ(double y, double z, std::optional<double> tilt)
{
    using jsemadjcommands::kAxisT, jsemadjcommands::kAxisY, jsemadjcommands::kAxisZ;
    constexpr uint8_t kAbsolute = 0, kLeave = 2;
    // The five positions and the five mode bytes follow the same axis order: X, Y, Z, tilt,
    // rotation. An axis marked kLeave stays where it is, so the zeros given for X, rotation and an
    // absent tilt are not targets.
    KyrCom->MoveStageAxes(0, y, z, tilt.value_or(0), 0, kLeave, kAbsolute, kAbsolute, tilt ? kAbsolute : kLeave, kLeave);
    // The working distance, the Z safety and the next press all rely on the
    // stage standing at its new place.
    const int64_t start = GetTickCount();
    // The tilt axis is asked about only if it was ordered to move, so another tilt movement does
    // not hold up a plain Y and Z move.
    while (KyrCom->IsStageAxisMoving(kAxisY) || KyrCom->IsStageAxisMoving(kAxisZ)
        || (tilt && KyrCom->IsStageAxisMoving(kAxisT))) {
        if (GetTickCount() - start > jsemadjcommands::kStageMoveBoundMs)
            throw Exception(QStringLiteral("Stage move did not finish"));
        WaitWithMessages(jsemadjcommands::kStagePollMs);
    }
}

void TFormJSemAdj::KyrBtn1Click(QObject*)
{
    if (JSEMData)
        Guarded([&] { JSEMData->SaveHighResoParameters(); });
}

// ---- "Column"

void TFormJSemAdj::KyrBtn_DEFUpperLowerClick(QObject*)
{
    const bool upper = KyrBtn_DEFUpper->Down();
    const bool lower = KyrBtn_DEFLower->Down();
    // Both down gives 0, upper alone 1, lower alone 2 and neither 3. Both buttons are read at
    // every click because the column takes one mode for the pair.
    const uint8_t mode = upper && lower ? 0 : upper ? 1 : lower ? 2 : 3;
    if (KyrCom)
        Guarded([&] { KyrCom->SetSemDefUpperLower(mode); });
}

void TFormJSemAdj::CkBox_A1A4UlinkClick(QObject* Sender)
{
    if (!KyrCom)
        return;
    // The link's setters take "unlink", so the box state is negated: a checked box sends false.
    Guarded([&] {
        if (Sender == CkBox_A1Ulink)
            KyrCom->SetJSemAlign1Unlink(!CkBox_A1Ulink->Checked());
        else if (Sender == CkBox_A4Ulink)
            KyrCom->SetJSemAlign4Unlink(!CkBox_A4Ulink->Checked());
        else if (Sender == CkBox_A23Ulink)
            KyrCom->SetJSemAlign23Unlink(!CkBox_A23Ulink->Checked());
    });
}

void TFormJSemAdj::Rd_FocusDialClick(QObject*)
{
    // The codes match the buttons below by position, so a change in one array needs the same
    // change in the other. The choice is read from the buttons and not from the sender; the button
    // group keeps at most one of them checked.
    static constexpr int kCodes[] = { 4, 5, 1, jsemadjcommands::kAfcLensCode, 24, 25 };
    const TRadioButton* buttons[] = { Rd_FocusCL1, Rd_FocusCL2, Rd_FocusACL, Rd_FocusAFC, Rd_FocusOL, Rd_FocusCL3 };
    for (int i = 0; i < 6; ++i)
        if (buttons[i]->Checked()) {
            SetFocusDial(kCodes[i]);
            return;
        }
}

void TFormJSemAdj::SetFocusDial(int LensCode)
{
    // Without a link, or without an operation panel, the choice of lens changes nothing on the
    // instrument and no message is shown.
    if (!KyrCom || !servicewindow::OpPanelPresent())
        return;
    Guarded([&] {
        // The mode is switched and the wait taken only when needed, so changing lenses in mode 1
        // costs no extra delay.
        if (KyrCom->GetBeamCtrlMode() != 1) {
            KyrCom->SetBeamCtrlMode(1);
            Sleep(jsemadjcommands::kBeamModeSettleMs);
        }
        // Column 7 supplies only the last three settings; the first four are replaced for the
        // chosen lens. The upper limit is 4095 for the AFC lens and 65535 for the other five.
        std::array<int, 7> p = jsemadjcommands::panelColumn(7);
        p[0] = 10;
        p[1] = LensCode;
        p[2] = 0;
        p[3] = LensCode == jsemadjcommands::kAfcLensCode ? 4095 : 65535;
        // Only the sign of this cell counts: -3 becomes -1, while 0 and 12 become 1.
        p[4] = p[4] >= 0 ? 1 : -1;
        // The two remaining cells must be at least 1 and the last at most 4095. Otherwise the dial
        // is left as it was, without a message.
        if (p[5] >= 1 && p[6] >= 1 && p[6] <= 4095)
            jsemadjcommands::configureDial(jsemadjcommands::kFocusDialKind, p);
    });
}

void TFormJSemAdj::SetBrightnessGainDial(int Gain)
{
    if (!KyrCom || !servicewindow::OpPanelPresent())
        return;
    Guarded([&] {
        std::array<int, 7> p = jsemadjcommands::panelColumn(1);
        // Only the seventh setting is replaced by the gain; the other six go out as the grid has
        // them.
        p[6] = Gain;
        jsemadjcommands::configureDial(jsemadjcommands::kBrightnessDialKind, p);
    });
}

void TFormJSemAdj::KyrBtn_AccSetClick(QObject*)
{
    if (!JSEMData)
        return;
    Guarded([&] {
        JSEMData->SetAcc(NumEdit_VAcc->DoubleValue());
        // The up-down takes its position from the record's value after the set, not from the typed
        // text. Scale10 means ten positions per unit, so 5.0 stands at 50.
        UpDown_VAcc->setPosition(jsemmapping::PositionOf(TJSemMapping::Scale10, JSEMData->GetAcc()));
    });
    PnlHVBase->setFocus();
}

// ---- "Detector"

void TFormJSemAdj::KyrBtn_SEDRClick(QObject*)
{
    // The codes do not follow the button order: Add sends 0, Sub. sends 2 and None sends 1.
    const uint8_t op = KyrBtn_SEDRAdd->Down() ? 0 : KyrBtn_SEDRSub->Down() ? 2 : 1;
    if (KyrCom)
        Guarded([&] { KyrCom->SetSedOperationR(op); });
    // Stands outside the link check, so the bars follow the chosen mode even without an
    // instrument. The W handler does the same.
    RefreshSedScrollBars();
}

void TFormJSemAdj::KyrBtn_SEDWClick(QObject*)
{
    const uint8_t op = KyrBtn_SEDWAdd->Down() ? 0 : KyrBtn_SEDWSub->Down() ? 2 : 1;
    if (KyrCom)
        Guarded([&] { KyrCom->SetSedOperationW(op); });
    RefreshSedScrollBars();
}

void TFormJSemAdj::CheckBox_SEDK_UseMouseUp(QObject* Sender)
{
    // The detector numbers differ from the box numbers: box 1 switches detector 2, box 2 detector
    // 0, box 3 detector 1 and box 4 detector 3.
    const std::pair<TCheckBox*, uint8_t> detectors[] = {
        { CheckBox_SEDK_Use1, 2 },
        { CheckBox_SEDK_Use2, 0 },
        { CheckBox_SEDK_Use3, 1 },
        { CheckBox_SEDK_Use4, 3 },
    };
    for (const auto& [box, detector] : detectors)
        if (box == Sender && KyrCom)
            Guarded([box = box, detector = detector] { KyrCom->SetSedKUse(detector, box->Checked()); });
}

void TFormJSemAdj::NumEdit_BrightnessGainKeyPress(QObject*, char& Key)
{
    // 13 is Enter. Any other key goes on to the edit untouched.
    if (Key != 13)
        return;
    // The gain goes to the operation panel's dial: a whole number of the edit's range, or nothing is sent.
    double typed = 0;
    QString refused;
    if (!TryFieldValue(QStringLiteral("Gain"), NumEdit_BrightnessGain->Text().trimmed(), NumEdit_BrightnessGain->MinValue(),
            NumEdit_BrightnessGain->MaxValue(), typed, refused, true)) {
        MessageDlg(refused, TMsgDlgType::mtError, mbOK);
        return;
    }
    const int gain = static_cast<int>(typed);
    // The dial is configured only if the typed gain differs from the edit's current value, which
    // spares the panel the send and its 200 ms wait. With 10 in force, typing 10 sends nothing and
    // typing 25 sends 25.
    if (gain != static_cast<int>(std::trunc(NumEdit_BrightnessGain->DoubleValue())))
        SetBrightnessGainDial(gain);
    // By the VCL convention a key set to 0 counts as handled.
    Key = 0;
}

// ---- "AFC"

void TFormJSemAdj::KyrBtn_AFCTiltCorrectClick(QObject* Sender)
{
    if (!ScreenManager)
        return;
    // The mode comes from the button pressed: Surface 0, Cross 1, and None, or any other sender,
    // 2.
    const uint8_t mode = Sender == KyrBtn_AFCSurface ? 0 : Sender == KyrBtn_AFCCross ? 1 : 2;
    Guarded([&] { ScreenManager->SetTiltCorrectionMode(mode); });
}

void TFormJSemAdj::KyrBtn_SaveAFCFactorClick(QObject*)
{
    if (JSEMData)
        Guarded([&] { JSEMData->SaveAfcParameters(); });
}

void TFormJSemAdj::KyrBtn_DynamicScanClick(QObject*)
{
    if (KyrCom)
        Guarded([&] { KyrCom->SetSemDynamicScan(KyrBtn_DynamicScan->Down()); });
}

// ---- "Power"

void TFormJSemAdj::KyrBtn_JSEMPowerClick(QObject* Sender)
{
    // A sender that is no TKyrBtn casts to null and is ignored. A new supply needs a row in
    // buildLowerCommands and a branch here.
    auto* b = qobject_cast<TKyrBtn*>(Sender);
    if (!b || !KyrCom)
        return;
    const bool on = b->Down();
    Guarded([&] {
        if (b == KyrBtn_CL1Power)
            KyrCom->SetJSemCL1Power(on);
        else if (b == KyrBtn_CL2Power)
            KyrCom->SetJSemCL2Power(on);
        else if (b == KyrBtn_ACLPower)
            KyrCom->SetJSemACLPower(on);
        else if (b == KyrBtn_VIntPower)
            KyrCom->SetJSemVIntPower(on);
        else if (b == KyrBtn_SampleBiasPower)
            KyrCom->SetJSemSampleBiasPower(on);
    });
}

void TFormJSemAdj::KyrBtn_OPPanelSelectClick(QObject*)
{
    // The SEM type is set before the electron beam is selected for scanning. The two steps check
    // their own objects, so either still works when the other's is absent; if the first throws,
    // the beam is not selected.
    Guarded([] {
        if (KyrCom)
            KyrCom->SetSemType(1);
        if (ScreenManager)
            (void)ScreenManager->SelectScanBeam(beamkind::Eb);
    });
}
