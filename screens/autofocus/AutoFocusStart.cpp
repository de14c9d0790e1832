#include "screens/autofocus/AutoFocusParams.h"
#include "screens/manager/ScreenManager.h"

// The control's values are named after the record's fields, so the record
// decides their order here once and callers cannot mix them up.
int16_t TScreenManager::StartAutoFocusOfForm(const QWidget* window, const TAutoFocusParams& params)
{
    return StartAutoFocusOfForm(window, params.Interval(), params.FrameAccumTimes, params.CalcType, params.PreSmooth,
        params.DotAddSize, params.Shrink, params.OLdelay, params.SearchRange, params.SearchStep);
}
