// One zoom step of a screen's beam, shared by the zoom buttons, their
// repeat and the middle-button zoom of both strips.

#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ScreenTools.h"

// Moves the magnification index of the beam on this screen by one step at most and tells the
// caller whether it changed. The beam kind picks the bounds, the getter and the setter alike, and
// a kind that is neither electron nor argon goes to the ion index. Both bounds can be reached:
// with a maximum of 23, zooming in from 22 sets 23, and from 23 returns false without calling a
// setter.
bool TScreenTools::StepMagIndex(bool zoomIn)
{
    if (!ScreenManager || !ScreenManager->BeamCtrl)
        return false;
    const int kind = ScreenManager->GetBeamKind(ScreenNumber);
    const TScanCtrl* bounds = ScreenManager->GetScanCtrlOfKind(kind);
    const int32_t index = kind == beamkind::Eb ? ScreenManager->GetEbMagIndex()
        : kind == beamkind::Ar                  ? ScreenManager->GetArMagIndex()
                                                : ScreenManager->GetFibMagIndex();
    int32_t next = index;
    if (zoomIn && index < bounds->MagIndexMax)
        next = index + 1;
    else if (!zoomIn && index > bounds->MagIndexMin)
        next = index - 1;
    if (next == index)
        return false;
    if (kind == beamkind::Eb)
        ScreenManager->SetEbMagIndex(next);
    else if (kind == beamkind::Ar)
        ScreenManager->SetArMagIndex(next);
    else
        ScreenManager->SetFibMagIndex(next);
    return true;
}

int32_t TScreenTools::ShownMagIndex() const
{
    // Without a beam control the answer is 0, which a caller cannot tell from a real index of 0.
    if (!ScreenManager || !ScreenManager->BeamCtrl)
        return 0;
    return ScreenManager->GetBeamKind(ScreenNumber) == beamkind::Eb ? ScreenManager->GetEbMagIndex()
                                                                    : ScreenManager->GetFibMagIndex();
}
