#pragma once
// A window that hosts a screen's live image in turn with other windows (the
// linkage, process view, image viewers, maintenance, service and measurement
// windows). The active screen is the one whose host shows its frame panels
// lime green without bevels; the others show bevels in the button face.

#include <QList>

class TPanel;

class TScreenFrameHost
{
public:
    virtual ~TScreenFrameHost() = default;
    virtual void ShowScreenActive() = 0;
    virtual void ShowScreenInactive() = 0;

    // Active: no bevels, lime green. Inactive: inner bevel lowered, outer
    // raised, the button face.
    static void MarkFrames(const QList<TPanel*>& panels, bool active);
};
