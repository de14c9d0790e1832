#pragma once
// The set-up the image-condition tools and the pre-scan tests share: both
// strips started on the simulated instrument with a real frame grabber, and
// screen 1's application window with a 250 x 250 scan control on the ion
// beam. Derived fixtures attach more (screen 0, image information, the
// processing view's gas).

#include <QWidget>

#include "foundation/config/DebugSettings.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "foundation/windows/ScreenTools.h"

class ScreenToolsTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        IniFile::SetChangeNotices(false);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        Form_KyrMain->setGeometry(1280, 0, 256, 1024);
        Form_KyrMainSub->setGeometry(0, 0, 256, 1024);
        Form_KyrMain->StartupFinished = true;
        Form_KyrMainSub->StartupFinished = true;
        host1.setGeometry(1300, 0, 1000, 1000);
        attachScreen(*Form_KyrMain, 1, host1, scan1);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        scan1.StopScanning();
        for (int s : { 0, 1 }) {
            if (TAxScanForm* scan = sm().RecordOf(s)->ScanCtrl)
                scan->StopScanning();
            sm().RecordOf(s)->ScanCtrl = nullptr;
            sm().RecordOf(s)->ImageForm = nullptr;
        }
        IniFile::SetChangeNotices(true);
        ScreenManagerTest::TearDown();
    }
    // Makes the window the screen's application window with the scan control.
    void attachScreen(TScreenTools& tools, uint8_t screen, QWidget& host, TAxScanForm& scan)
    {
        scan.resize(250, 250);
        tools.AppForm = &host;
        tools.AppScanControl = &scan;
        TScreenCtrl* r = sm().RecordOf(screen);
        r->ImageForm = &host;
        r->ScanCtrl = &scan;
        r->BeamKind = beamkind::Fib;
    }

    QWidget host1;
    TAxScanForm scan1;
};
