#pragma once
// The side panel: the operator strip of image screen 0, the image on monitor 0
// when two monitors are connected. So far it holds what the start-up needs of
// it (the flag that keeps hardware events and tool actions out until every
// window exists) and the tools of its screen that the screen manager sets;
// the shell lays it out and gives the tools their handlers.

#include "platform/vcl/Forms.h"
#include "shell/ScreenTools.h"

class TForm_KyrMainSub : public TForm, public TScreenTools
{
    Q_OBJECT
public:
    explicit TForm_KyrMainSub(QWidget* parent = nullptr);

    // Set once by the start-up after the last window is created and the
    // splash is gone; until then the panel takes no server event or tool action.
    bool StartupFinished = false;

    // Codes 1128 to 1139 for screen 0, from the main window's dispatcher
    // (scan start and stop only from the scan boards of screen 0's display).
    void HandleServerEvent(int Code);

    // Areas added side by side; each keeps its members under its own heading.
public:
    // ---- application selection, mouse action and tool gates of the screens ----

public:
    // ---- side panel, magnification, scan speed and condition buttons ----

public:
    // ---- first showing, option layout, scan boards, screen 0's conditions and events ----

public:
    // ---- image information, photo scan, image-condition tools, screen 1's beam switch ----

public:
    // ---- centring, key filter, stage services, power and beam, exit, transfer, status monitor ----

public:
    // ---- detectors, scan rotation, printing, export and import, holder limits ----

public:
    // ---- defect page, signal tower, clock, slide show, menus, tool windows, equipment view ----

public:
    // ---- wafer robots and sample loader ----

};

extern TForm_KyrMainSub* Form_KyrMainSub;
