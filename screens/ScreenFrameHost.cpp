/*
 * Marks a window's frame panels as belonging to the active or an inactive screen; null entries in
 * the list are skipped.
 */
#include "screens/ScreenFrameHost.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"

void TScreenFrameHost::MarkFrames(const QList<TPanel*>& panels, bool active)
{
    for (TPanel* p : panels) {
        if (!p)
            continue;
        p->setBevelInner(active ? TPanelBevel::bvNone : TPanelBevel::bvLowered);
        p->setBevelOuter(active ? TPanelBevel::bvNone : TPanelBevel::bvRaised);
        p->setColor(active ? clLime : clBtnFace);
    }
}
