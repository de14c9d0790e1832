/*
 * Steps a screen's magnification index while a zoom button or the middle button is held, and turns
 * a strip's list, speed and size choices into settings. Start puts the direction in
 * Timer_MagCtrl's tag, Tick reads it, and Stop clears it before it may restart a reduced area
 * scan. The cursor position comes through a replaceable function, so Tick can run without a real
 * mouse.
 */
#include "shell/strips/scan/MagRepeat.h"

#include <QCursor>

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Controls.h"
#include "platform/base/Clock.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ScreenTools.h"

namespace
{
// Built on first use, so a provider can be set before this file's own statics would be ready.
std::function<int()>& provider()
{
    static std::function<int()> p;
    return p;
}
} // namespace

int CursorY()
{
    return provider() ? provider()() : QCursor::pos().y();
}

void SetCursorYProvider(std::function<int()> p)
{
    provider() = std::move(p);
}

namespace magrepeat
{

void ShowIndex(TScreenTools& tools)
{
    if (tools.CbBox_Mag)
        tools.CbBox_Mag->setItemIndex(tools.ShownMagIndex());
    if (tools.EyeDown())
        tools.UpdateImageInfo();
}

void Start(TScreenTools& tools, bool zoomIn)
{
    // The first step comes before the timer runs, so a click shorter than one interval still moves
    // the index.
    tools.StepMagIndex(zoomIn);
    SetTag(tools.Timer_MagCtrl, zoomIn ? kRepeatIn : kRepeatOut);
    tools.Timer_MagCtrl->setEnabled(true);
    ShowIndex(tools);
}

void Stop(TScreenTools& tools, int screen, bool live)
{
    SetTag(tools.Timer_MagCtrl, kRepeatNone);
    tools.Timer_MagCtrl->setEnabled(false);
    ShowIndex(tools);
    if (!live || !ScreenManager->RecordOf(screen)->AreaScan)
        return;
    // The channel emulates the magnification inside the reduced area, so the
    // area scan starts again at the new size.
    const uint8_t kind = ScreenManager->GetBeamKind(screen);
    // Only the reduced-scan flag of the beam this screen shows counts.
    if ((kind == beamkind::Eb && ScreenManager->EbReducedScan) || (kind == beamkind::Fib && ScreenManager->FibReducedScan))
        tools.StartScreenScan(true);
}

void Tick(TScreenTools& tools)
{
    if (MiddleButtonHeld) {
        // The press point itself counts as zooming in: pressed at 300, a cursor at 300 steps in
        // and at 301 out.
        tools.StepMagIndex(CursorY() <= MiddleButtonY);
    } else {
        const auto tag = GetTag(tools.Timer_MagCtrl);
        if (tag == kRepeatIn)
            tools.StepMagIndex(true);
        else if (tag == kRepeatOut)
            tools.StepMagIndex(false);
    }
    ShowIndex(tools);
}

void StepOnce(TScreenTools& tools, int direction)
{
    if (!tools.Timer_MagCtrl)
        return;
    // The tag keeps this direction afterwards, and a held middle button overrides it in Tick.
    SetTag(tools.Timer_MagCtrl, direction);
    Tick(tools);
}

} // namespace magrepeat

namespace stripzoom
{
void TakeListChoice(TScreenTools& tools, int screen, bool fovTable)
{
    if (!fovTable && ScreenManager && tools.CbBox_Mag) {
        const uint8_t kind = ScreenManager->GetBeamKind(screen);
        if (kind == beamkind::Eb)
            ScreenManager->SetEbMagIndex(tools.CbBox_Mag->ItemIndex());
        else if (kind == beamkind::Fib)
            ScreenManager->SetFibMagIndex(tools.CbBox_Mag->ItemIndex());
    }
    if (tools.EyeDown())
        tools.UpdateImageInfo();
}

int SpeedOf(const TScreenTools& tools, const QObject* sender)
{
    for (int i = 0; i < 5; ++i) {
        if (sender == tools.SpeedButton(i))
            return i;
    }
    return -1;
}

void SetScanAreaOf(int screen, const QObject* sender, const QObject* item800, const QObject* item500,
    const QObject* item250)
{
    if (!ScreenManager || !sender)
        return;
    int half = 0;
    if (sender == item800)
        half = 400;
    else if (sender == item500)
        half = 250;
    else if (sender == item250)
        half = 125;
    // QRect includes both corners, hence the minus one: 800 gives -400 to 399, exactly 800 pixels.
    if (half > 0)
        ScreenManager->SetScanAreaRect(screen, QRect(QPoint(-half, -half), QPoint(half - 1, half - 1)));
}
} // namespace stripzoom
