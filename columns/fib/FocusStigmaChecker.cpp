#include "columns/fib/FocusStigmaChecker.h"

#include <cmath>

#include "columns/asem/ZSEMData.h"
#include "columns/fib/AdjustControls.h"
#include "columns/fib/ApPositionCheckDlg.h"
#include "columns/sem/JSEMData.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"
#include "shell/StartupMainForm.h"

TFocusStigCheckDlg* FocusStigCheckDlg = nullptr;

namespace focusstigmachecker
{

constexpr uint8_t kATypeSem = 3;

// A latching button of its own group that may be released again.
TKyrBtn* toggle(QWidget* parent, const char* name, const QString& caption, QRect r, int group)
{
    TKyrBtn* b = adjustcontrols::KyrButton(parent, name, caption, r);
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}

bool semInUse(uint8_t beamKind)
{
    return beamKind == 1;
}

bool aTypeSem()
{
    return KyrCom && KyrCom->GetSemType() == kATypeSem;
}

} // namespace focusstigmachecker

TFocusStigCheckDlg::TFocusStigCheckDlg(QWidget* parent) : TForm(parent)
{
    using focusstigmachecker::toggle;
    setObjectName(QStringLiteral("FocusStigCheckDlg"));
    setWindowTitle(QStringLiteral("Focus & Stigma Checker."));
    setStayOnTop(true);
    setFixedSize(300, 220);
    KyrBtn_StartStepScanFS = toggle(this, "KyrBtn_StartStepScanFS", QStringLiteral("Start"), QRect(8, 8, 90, 36), 1);
    KyrBtn_AdjustStepScanFS
        = toggle(this, "KyrBtn_AdjustStepScanFS", QStringLiteral("Adjusting"), QRect(104, 8, 90, 36), 2);
    KyrBtn_AdjustDynamicFS
        = toggle(this, "KyrBtn_AdjustDynamicFS", QStringLiteral("Adjusting"), QRect(104, 52, 90, 36), 3);
    KyrBtn_AdjustSpot = toggle(this, "KyrBtn_AdjustSpot", QStringLiteral("Adjusting"), QRect(104, 96, 90, 36), 4);
    for (TKyrBtn* b : { KyrBtn_AdjustStepScanFS, KyrBtn_AdjustDynamicFS, KyrBtn_AdjustSpot })
        b->setEnabled(false);
    KyrBtn_StartStepScanFS->OnClick = [this](QObject* s) { KyrBtn_StartStepScanFSClick(s); };
    KyrBtn_AdjustStepScanFS->OnClick = [this](QObject* s) { KyrBtn_AdjustStepScanFSClick(s); };
    KyrBtn_AdjustDynamicFS->OnClick = [this](QObject* s) { KyrBtn_AdjustDynamicFSClick(s); };
    KyrBtn_AdjustSpot->OnClick = [this](QObject* s) { KyrBtn_AdjustSpotClick(s); };
}

void TFocusStigCheckDlg::adjustPage(TKyrBtn* button)
{
    // PENDING(TFocusStigCheckDlg): pressed, remember and set the image-area cursors and the mouse action 7, disable the main window's mouse-action controls; released, restore them.
    FAdjusting = button->Down();
}

void TFocusStigCheckDlg::KyrBtn_AdjustStepScanFSClick(QObject*)
{
    adjustPage(KyrBtn_AdjustStepScanFS);
}

void TFocusStigCheckDlg::KyrBtn_AdjustDynamicFSClick(QObject*)
{
    adjustPage(KyrBtn_AdjustDynamicFS);
}

void TFocusStigCheckDlg::KyrBtn_AdjustSpotClick(QObject*)
{
    adjustPage(KyrBtn_AdjustSpot);
}

void TFocusStigCheckDlg::KyrBtn_StartStepScanFSClick(QObject*)
{
    // PENDING(TFocusStigCheckDlg): the step scan around the centre focus or stigma.
}

double TFocusStigCheckDlg::GetOpticsFocus() const
{
    using namespace focusstigmachecker;
    if (!semInUse(FBeamKind))
        return KyrCom ? KyrCom->GetOLFSet() : 0.0;
    if (aTypeSem()) {
        TZSEMData* z = semcolumns::ZSemData();
        return z ? (z->GetOLFine() + 2047) / 4095.0 * 10.0 : 0.0;
    }
    const TJSEMData* j = semcolumns::JSemData();
    return j ? j->GetOL() / 10.0 : 0.0;
}

double TFocusStigCheckDlg::GetOpticsStigmaX() const
{
    using namespace focusstigmachecker;
    if (!semInUse(FBeamKind))
        return KyrCom ? KyrCom->GetStigmaXSet() : 0.0;
    if (aTypeSem()) {
        TZSEMData* z = semcolumns::ZSemData();
        return z ? z->GetStigmaX() / 32767.0 * 10.0 : 0.0;
    }
    const TJSEMData* j = semcolumns::JSemData();
    return j ? j->GetStigmaX() / 10.0 : 0.0;
}

double TFocusStigCheckDlg::GetOpticsStigmaY() const
{
    using namespace focusstigmachecker;
    if (!semInUse(FBeamKind))
        return KyrCom ? KyrCom->GetStigmaYSet() : 0.0;
    if (aTypeSem()) {
        TZSEMData* z = semcolumns::ZSemData();
        return z ? z->GetStigmaY() / 32767.0 * 10.0 : 0.0;
    }
    const TJSEMData* j = semcolumns::JSemData();
    return j ? j->GetStigmaY() / 10.0 : 0.0;
}

void TFocusStigCheckDlg::SetOpticsFocus(double v) const
{
    using namespace focusstigmachecker;
    if (!semInUse(FBeamKind)) {
        if (KyrCom)
            KyrCom->SetOLFine(v);
    } else if (aTypeSem()) {
        if (TZSEMData* z = semcolumns::ZSemData())
            z->SetOLFine(static_cast<int32_t>(Round(v * 4095.0 / 10.0) - 2047));
    } else if (TJSEMData* j = semcolumns::JSemData()) {
        j->SetOL(v * 10.0);
    }
}

void TFocusStigCheckDlg::SetOpticsStigmaX(double v) const
{
    using namespace focusstigmachecker;
    if (!semInUse(FBeamKind)) {
        if (KyrCom)
            KyrCom->SetStigmaX(v);
    } else if (aTypeSem()) {
        if (TZSEMData* z = semcolumns::ZSemData())
            z->SetStigmaX(static_cast<int32_t>(Round(v * 32767.0 / 10.0)));
    } else if (TJSEMData* j = semcolumns::JSemData()) {
        j->SetStigmaX(v * 10.0);
    }
}

void TFocusStigCheckDlg::SetOpticsStigmaY(double v) const
{
    using namespace focusstigmachecker;
    if (!semInUse(FBeamKind)) {
        if (KyrCom)
            KyrCom->SetStigmaY(v);
    } else if (aTypeSem()) {
        if (TZSEMData* z = semcolumns::ZSemData())
            z->SetStigmaY(static_cast<int32_t>(Round(v * 32767.0 / 10.0)));
    } else if (TJSEMData* j = semcolumns::JSemData()) {
        j->SetStigmaY(v * 10.0);
    }
}

void TFocusStigCheckDlg::AdjustByDrag(int DX, int DY)
{
    const TAxScanForm* scan = ScreenManager ? ScreenManager->GetActiveScanControl() : nullptr;
    if (!scan || scan->width() <= 0 || scan->height() <= 0)
        return;
    const double w = scan->width();
    const double h = scan->height();
    const bool step = KyrBtn_AdjustStepScanFS->Down();
    const bool dynamic = KyrBtn_AdjustDynamicFS->Down();
    const bool spot = KyrBtn_AdjustSpot->Down();
    if (!step && !dynamic && !spot)
        return;

    // The page's mode, the ranges its image covers and the values at its centre.
    int32_t mode = 0;
    double focusRange = 0.0;
    double stigmaRange = 0.0;
    double focusBase = 0.0;
    double baseX = 0.0;
    double baseY = 0.0;
    if (step) {
        const double cells = FStepCount / (FStepCount - 1.0);
        mode = FStepMode;
        focusRange = cells * FFocusRange;
        stigmaRange = cells * FStigmaRange;
        focusBase = FCenterFocus;
        baseX = FCenterStigmaX;
        baseY = FCenterStigmaY;
    } else if (dynamic) {
        mode = FDynamicMode;
        const bool sem = focusstigmachecker::semInUse(FBeamKind);
        focusRange = (sem && KyrCom ? KyrCom->GetSemAfcOLRate() : 10.24) * FDynamicFocusAmp;
        stigmaRange = 10.24 * FDynamicStigmaAmp * 2.0;
        focusBase = GetOpticsFocus();
        baseX = GetOpticsStigmaX();
        baseY = GetOpticsStigmaY();
    } else {
        const double cells = FSpotCount / (FSpotCount - 1.0);
        mode = FSpotMode;
        focusRange = cells * FSpotFocusRange;
        stigmaRange = cells * FSpotStigmaRange;
        focusBase = FSpotCenterFocus;
        baseX = FSpotCenterStigmaX;
        baseY = FSpotCenterStigmaY;
    }

    if (mode == 0) {
        const double focus = focusBase + -DY / (h / 2.0) * (focusRange / 2.0);
        if (focus <= 0.0 || focus >= 10.0) {
            MessageDlg(QStringLiteral("Focus Range Over Error"), TMsgDlgType::mtError, mbOK);
        } else if (spot) {
            FPickedFocus = focus;
            // PENDING(TFocusStigCheckDlg): write the picked focus into the target condition's aperture-table row ("O.L.F").
        } else {
            SetOpticsFocus(focus);
        }
    } else {
        const double x = baseX + DX / (w / 2.0) * (stigmaRange / 2.0);
        const double y = baseY + -DY / (h / 2.0) * (stigmaRange / 2.0);
        const auto inside = [](double v) { return v > -10.0 && v < 10.0; };
        if (!inside(x))
            MessageDlg(QStringLiteral("Stigma X Range Over Error"), TMsgDlgType::mtError, mbOK);
        else if (spot)
            FPickedStigmaX = x;
        else
            SetOpticsStigmaX(x);
        if (!inside(y))
            MessageDlg(QStringLiteral("Stigma Y Range Over Error"), TMsgDlgType::mtError, mbOK);
        else if (spot)
            FPickedStigmaY = y;
        else
            SetOpticsStigmaY(y);
        // Both picked values go into the aperture-table row together.
        if (spot) {
            // PENDING(TFocusStigCheckDlg): write the picked stigma X and Y into the target condition's aperture-table row ("StigmaX", "StigmaY").
        }
    }

    if (step) {
        // The step scan runs again around the new centre.
        KyrBtn_AdjustStepScanFS->setDown(false);
        KyrBtn_AdjustStepScanFSClick(KyrBtn_AdjustStepScanFS);
        Sleep(1000);
        KyrBtn_StartStepScanFS->setDown(true);
        KyrBtn_StartStepScanFSClick(KyrBtn_StartStepScanFS);
    } else if (spot) {
        KyrBtn_AdjustSpot->setDown(false);
        KyrBtn_AdjustSpotClick(KyrBtn_AdjustSpot);
    }
}

bool fibcheckers::TakePick(int dx, int dy)
{
    if (FocusStigCheckDlg && FocusStigCheckDlg->FAdjusting) {
        FocusStigCheckDlg->AdjustByDrag(dx, dy);
        return true;
    }
    if (ApPositionCheckDlg && ApPositionCheckDlg->FAdjusting) {
        ApPositionCheckDlg->AdjustByDrag(dx, dy);
        return true;
    }
    return false;
}
