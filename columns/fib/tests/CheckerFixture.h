#pragma once
// The two checkers over the main window's screen as the program has it: a
// real frame grabber, an application window with its scan control on the ion
// beam, the maintenance window with its aperture tables, and the simulated
// instrument and clock.

#include <QWidget>

#include "columns/fib/ApPositionCheckDlg.h"
#include "columns/fib/FocusStigmaChecker.h"
#include "columns/fib/tests/FibFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "foundation/windows/ScreenTools.h"

class CheckerTest : public FibTest
{
protected:
    void SetUp() override
    {
        FibTest::SetUp();
        IniFile::SetChangeNotices(false);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        Form_KyrMain->setGeometry(1280, 0, 256, 1024);
        Form_KyrMainSub->setGeometry(0, 0, 256, 1024);
        Form_KyrMain->StartupFinished = true;
        Form_KyrMainSub->StartupFinished = true;
        host.setGeometry(1300, 0, 1000, 1000);
        scan.resize(500, 500);
        Form_KyrMain->AppForm = &host;
        Form_KyrMain->AppScanControl = &scan;
        TScreenCtrl* r = sm().RecordOf(1);
        r->ImageForm = &host;
        r->ScanCtrl = &scan;
        r->BeamKind = beamkind::Fib;
        sm().ActiveScreen = 1;
        CreateForm(FocusStigCheckDlg);
        CreateForm(ApPositionCheckDlg);
        sim().clearCalls();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        FocusStigCheckDlg->Free();
        ApPositionCheckDlg->Free();
        scan.StopScanning();
        TScreenCtrl* r = sm().RecordOf(1);
        r->ImageForm = nullptr;
        r->ScanCtrl = nullptr;
        Form_KyrMain->AppForm = nullptr;
        Form_KyrMain->AppScanControl = nullptr;
        IniFile::SetChangeNotices(true);
        FibTest::TearDown();
    }
    static void press(TKyrBtn* b)
    {
        b->setEnabled(true);
        b->setDown(true);
        b->OnClick(b);
    }
    static void release(TKyrBtn* b)
    {
        b->setDown(false);
        b->OnClick(b);
    }
    static QStringList messages() { return testenv::dialogs().texts(); }
    // The aperture moves sent, "x" or "y" and the position.
    static QStringList apertureMoves()
    {
        QStringList out;
        for (const QString& c : calls()) {
            if (c.startsWith(QLatin1String("SetPositionX(")))
                out << QLatin1String("x") + c.mid(13).chopped(1);
            else if (c.startsWith(QLatin1String("SetPositionY(")))
                out << QLatin1String("y") + c.mid(13).chopped(1);
        }
        return out;
    }

    QWidget host;
    TAxScanForm scan;
};
