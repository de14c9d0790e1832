#pragma once
// The processing view with the thickness and brightness monitors, the ACB
// area editor and the recipe dialog as the program makes them, over a screen
// manager whose screens share one scan control (the real frame grabber)
// showing a picture the test paints.

#include <memory>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "foundation/config/KyrSysInfo.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "process_view/endpoint/EditAcbAreaForm.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "process_view/endpoint/ThicknessRecipeForm.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/subview/ImageMainFormSub.h"

namespace monitorwindows
{

class MonitorWindowTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        QDir().mkpath(MapWindowsPath(KyrSysInfo->GetHomePath()));
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        ScanChain::instance().ResetBoards();
        CreateForm(ViewFormSub);
        CreateForm(FormEditAcbArea);
        CreateForm(FormEndPoint);
        CreateForm(FactoryForm);
        CreateForm(FormThicknessAnalizer);
        CreateForm(FormThicknessRecipe);
        // The windows' screens take this control from now on.
        scan = makeScan();
        scan->resize(400, 300);
        useScan(scan.get());
        paint(QColor(100, 100, 100));
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        useScan(nullptr);
        FreeForms();
        scan.reset();
        ScanChain::instance().ResetBoards();
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    virtual std::unique_ptr<TAxScanForm> makeScan() { return std::make_unique<TAxScanForm>(); }
    void useScan(TAxScanForm* c)
    {
        sm().Screen0->ScanCtrl = c;
        sm().Screen1->ScanCtrl = c;
    }
    // A 400 x 300 picture of one grey, with the painter's additions.
    template <class F = void (*)(QPainter&)> void paint(const QColor& grey, F more = [](QPainter&) {})
    {
        QImage img(400, 300, QImage::Format_Grayscale8);
        img.fill(grey);
        {
            QPainter p(&img);
            more(p);
        }
        scan->SetImage(img);
    }
    static TKYRProcData& addArea(int left, int top, int right, int bottom)
    {
        TKYRProcData& a = *FactoryForm->ProcArea->KYRProc()->Add();
        a.Left = left;
        a.Top = top;
        a.Right = right;
        a.Bottom = bottom;
        return a;
    }
    static QString home() { return MapWindowsPath(KyrSysInfo->GetHomePath()); }

    std::unique_ptr<TAxScanForm> scan;
};

} // namespace monitorwindows
