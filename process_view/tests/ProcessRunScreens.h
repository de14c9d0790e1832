#pragma once
// What a processing run on the simulated instrument stands on: the real frame
// grabber on the 16-bit board, one scan control of image x image pixels on
// both screens scanning the specimen, the ion probe at 1 nA. Made after the
// screen manager, gone before it.
#include <memory>

#include "foundation/config/DebugSettings.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/ScanChain.h"
#include "platform/instrument/SimInstrument.h"
#include "screens/ScreenCtrl.h"
#include "screens/manager/ScreenManager.h"

struct ProcessRunScreens {
    explicit ProcessRunScreens(int image)
    {
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        TScreenManager& sm = *ScreenManager;
        // The 16-bit board's whole DAC range: a window placed by its DAC
        // start (the drift reference) is clamped into it.
        sm.SetDac16Bit(true);
        sm.TimeSharingEnabled = false;
        ScanChain::instance().SetSource(nullptr);
        ScanChain::instance().ResetBoards();
        scan = std::make_unique<TAxScanForm>();
        scan->DAC16bit = true;
        scan->resize(image, image);
        sm.Screen1->ScanCtrl = scan.get();
        sm.Screen0->ScanCtrl = scan.get();
        SimInstrument::instance().setIonProbeCurrent(1000.0);
    }
    ~ProcessRunScreens()
    {
        scan->StopScanning();
        ScreenManager->Screen1->ScanCtrl = nullptr;
        ScreenManager->Screen0->ScanCtrl = nullptr;
        scan.reset();
        ScanChain::instance().ResetBoards();
    }
    ProcessRunScreens(const ProcessRunScreens&) = delete;
    ProcessRunScreens& operator=(const ProcessRunScreens&) = delete;

    std::unique_ptr<TAxScanForm> scan;
};
