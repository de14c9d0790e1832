// The service window's 1 s page monitor: the page shown follows the hardware.
#include <cmath>

#include "columns/fib/FibAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/windows/AppNumbers.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"

namespace servicemonitor
{
// Rewrites a label only when its text changes, so an unchanged value does
// not repaint every second.
void setIfChanged(TLabel* label, const QString& text)
{
    if (label->Caption() != text)
        label->setCaption(text);
}

// Also takes the int32_t stigma constants: a double holds each 32-bit integer exactly, so the
// conversion loses no digits.
QString general(double value)
{
    return FloatToStr(value);
}
} // namespace servicemonitor

// Each tick refreshes at most one page, picked by the tab shown, so the controller is not asked
// for values of hidden pages. The calls run in sequence inside one try block: an exception ends
// the tick's work, labels already written keep their new text and the others keep the old one.
void TForm_Service::TimerMonitorTimer()
{
    // Nobody looks at the service application: this tick is the last.
    const bool mainShows = MainStripShows(TMainApp::Service);
    const bool subShows = SideStripTools() && SideStripTools()->AppIndex == appsel::kService;
    // Disabling the timer does not leave the method, so the page is still refreshed once more
    // below.
    if (!mainShows && !subShows)
        TimerMonitor->setEnabled(false);
    try {
        const TTabSheet* tab = shownTab();
        if (tab == TabSheetStage)
            MonitorStagePage();
        else if (tab == TabShtOptHard3)
            MonitorFibOpticsPage();
        else if (tab == TabPower)
            MonitorPowerPage();
        else if (tab == TabSheetOpticsSEM)
            MonitorSEMPage();
        // Depends on the button alone, not on the tab, so the wizard goes on while another page is
        // shown. It comes after the page's refresh and is skipped in a tick where that refresh
        // throws.
        if (BtnRotStart->Down())
            MonitorRotationWizard();
    } catch (const Exception& e) {
        // The monitor reports nothing; the next tick tries again.
        StatusBarService->setSimpleText(e.text);
    }
}

void TForm_Service::MonitorStagePage()
{
    // The origin page is reached only through this method, so this return stops its refresh too.
    if (PageCtrlSrvStage->ActivePage() != TabStgCtrl)
        return;
    float pos[5] = {};
    link().GetStagePosition(pos[0], pos[1], pos[2], pos[3], pos[4]);
    for (int axis = 0; axis < 5; ++axis) {
        const QString format = axis < 3 ? QStringLiteral("%7.3fmm") : QStringLiteral("%7.3fdeg");
        // Positions arrive in thousandths of the displayed unit: 12500 on axis 0 becomes 12.500mm
        // in row 1, and 45000 on axis 3 becomes 45.000deg in row 4.
        GridStgAdrs->setCells(1, axis + 1, Format(format, { pos[axis] / 1000.0 }));
        bool moving = false, initialized = false, minus = false, plus = false;
        link().GetStageAxisStatus(axis, moving, initialized, minus, plus);
        GridStgAdrs->setCells(2, axis + 1, minus ? QStringLiteral("ON") : QStringLiteral("OFF"));
        GridStgAdrs->setCells(3, axis + 1, plus ? QStringLiteral("ON") : QStringLiteral("OFF"));
        GridStgAdrs->setCells(4, axis + 1, initialized ? QStringLiteral("O.K.") : QStringLiteral("N.G."));
    }
    if (PageStageCtrl->ActivePage() == TabStgOrigin)
        MonitorOriginPage();
}

void TForm_Service::MonitorFibOpticsPage()
{
    using servicemonitor::general;
    using servicemonitor::setIfChanged;
    TKyrCom& com = link();
    // Any other Tag freezes this whole block, while the magnification labels at the end of the
    // method are still refreshed.
    if (LblMachineSelect->Tag() == 0) {
        setIfChanged(LblMMagX3, general(com.GetMagFactorX()));
        setIfChanged(LblMMagY3, general(com.GetMagFactorY()));
        const bool ios2 = com.GetIosType() == 1;
        // The adjustment form may not exist. The axis and field size labels then keep their last
        // text.
        TFIBData* fib = FormFibAdj ? FormFibAdj->FIBData.get() : nullptr;
        if (ios2) {
            if (fib) {
                setIfChanged(LblMAxisX3, general(fib->GetAxisUpXK()));
                setIfChanged(LblMAxisY3, general(fib->GetAxisUpYK()));
                setIfChanged(Label_LoXKValue, general(fib->GetAxisLoXK()));
                setIfChanged(Label_LoYKValue, general(fib->GetAxisLoYK()));
                setIfChanged(LblMSfiftX3, general(fib->GetFieldSizeXK()));
                setIfChanged(LblMSfiftY3, general(fib->GetFieldSizeYK()));
            }
        } else {
            setIfChanged(LblMAxisX3, general(com.GetBeamConstant()));
            setIfChanged(LblMAxisY3, general(com.GetAxisY()));
            setIfChanged(LblMSfiftX3, general(com.GetShiftX()));
            setIfChanged(LblMSfiftY3, general(com.GetShiftY()));
        }
        // Read once per tick, so the labels and the gain bars below show the same values.
        const int32_t stigma[4] = { com.GetStigmaXConst(), com.GetStigmaYConst(), com.GetStigmaXMConst(),
            com.GetStigmaYMConst() };
        TLabel* stigmaLabels[4] = { LblMStigmaX3, LblMStigmaY3, LblMStigmaXM3, LblMStigmaYM3 };
        for (int i = 0; i < 4; ++i)
            setIfChanged(stigmaLabels[i], general(stigma[i]));
        const QString caption = AccIndexCaption(com.GetAccIndex()) + QStringLiteral(" Save");
        // The caption doubles as the change marker. While it stays the same the bars are left
        // alone, so a position the operator has set is not overwritten every second.
        if (caption != lastStigmaCaption_) {
            // The acceleration changed: the gain bars show its constants.
            lastStigmaCaption_ = caption;
            KyrBtn_StgmaGainSave->setCaption(caption);
            TScrollBar* bars[4] = { ScrollBar_StigmaGainX1, ScrollBar_StigmaGainY1, ScrollBar_StigmaGainX2,
                ScrollBar_StigmaGainY2 };
            TLabel* values[4] = { Label_StigmaGainX1Value, Label_StigmaGainY1Value, Label_StigmaGainX2Value,
                Label_StigmaGainY2Value };
            for (int i = 0; i < 4; ++i) {
                ShowBarPosition(bars[i], stigma[i]);
                // The number comes from the bar, not from the constant, so it matches the position
                // the bar really took.
                values[i]->setCaption(QString::number(bars[i]->Position()));
            }
        }
        if (PageOptH3->ActivePage() == TabSht_BrightnessAdjust)
            ShowBrightnessValues();
        // With type 1 the memo's visibility is left as it is.
        if (!ios2)
            Memo_MachineConstantError->setVisible(com.GetBeamConstant() < 1);
    }
    if (PageOptH3->ActivePage() == TabShtOptH3Mag) {
        Label_MagAdjustXValueSE->setCaption(Format(QStringLiteral("%6.3f"), { com.GetMagFactorX() }));
        Label_MagAdjustYValueSE->setCaption(Format(QStringLiteral("%6.3f"), { com.GetMagFactorY() }));
    }
}

void TForm_Service::MonitorPowerPage()
{
    TKyrCom& com = link();
    // States and buttons are paired by index alone: PowerOnButtons must keep this order and hold
    // no more than ten entries.
    const bool states[10] = { com.GetIonGunPower() != 0, com.GetIAUPower() != 0, com.GetCLPower() != 0,
        com.GetPMT1Power() != 0, com.GetSED1Power() != 0, com.GetCPDPower() != 0, com.GetSED2Power() != 0,
        com.GetSEIDPower(), com.GetEGunPower() != 0, com.GetGasTempPower() != 0 };
    // A power button disabled elsewhere is enabled again by the next tick that reaches this loop.
    for (TSpeedButton* b : PowerOnButtons)
        if (!b->Enabled())
            b->setEnabled(true);
    for (size_t i = 0; i < PowerOnButtons.size(); ++i) {
        TSpeedButton* b = PowerOnButtons[i];
        // A button the hardware did not follow returns to the read-back state here.
        if (b->Down() == states[i])
            continue;
        // Following the read-back is no operator's press: no handler runs.
        b->setEnabled(false);
        b->setDown(states[i]);
        b->setEnabled(true);
    }
}
