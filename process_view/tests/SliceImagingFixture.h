#pragma once
// Screen 0 of the side panel with a scan control on the simulated
// instrument, the monitor review and the Rad & Idu utility made as the
// program makes them. The scan control can be held scanning (it then never
// reports a stop), as a board that never ends its frame would.

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "process_view/monitor/CutSeeUtilityForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "screens/ImageInfo.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/strips/scan/tests/ScreenToolsFixture.h"

namespace sliceimagingfixture
{

class HeldScan : public TAxScanForm
{
public:
    int16_t IsScanning() override { return held ? 1 : TAxScanForm::IsScanning(); }
    bool held = false;
};

} // namespace sliceimagingfixture

class SliceImagingFixture : public ScreenToolsTest
{
protected:
    static constexpr int kScanStartedEvent = 1134;
    static constexpr int kScanStoppedEvent = 1135;
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        ScreenToolsTest::SetUp();
        KyrOption = new TOption(home);
        host0.setGeometry(300, 0, 1000, 1000);
        attachScreen(*Form_KyrMainSub, 0, host0, scan0);
        scan0.resize(400, 400);
        info0.BeamSrc = 1;
        Form_KyrMainSub->AppImageInfo = &info0;
        // The side panel already shows its image screen, and hears screen 0's
        // scan starts and stops as the main window passes them on.
        if (Form_KyrMainSub->SPB_Image)
            Form_KyrMainSub->SPB_Image->setDown(true);
        // The main window answers the boards' requests for lens and signal values.
        scan0.OnSetExternal = [this](int board, int type, double value) {
            Form_KyrMain->ScanBoardSetExternal(&scan0, board, type, value);
        };
        scan0.OnGetExternalReq = [this](int board, int type1, int type2) {
            Form_KyrMain->ScanBoardGetExternalReq(&scan0, board, type1, type2);
        };
        scan0.OnScanStartStop = [](int, int trigger, int, int) {
            if (Form_KyrMainSub)
                Form_KyrMainSub->HandleServerEvent(trigger == kAxScanStopped ? kScanStoppedEvent : kScanStartedEvent);
        };
        // An ion condition is current, as on the running instrument: its
        // skip flag makes a monitor scan one frame.
        sm().GetFibScanCtrl()->CurrentIndex = 0;
        CreateForm(FormMSEMImage);
        CreateForm(FormCutSeeUtility);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        scan0.held = false;
        scan0.StopScanning();
        FreeForms();
        ScreenToolsTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static TFormMSEMImage& review() { return *FormMSEMImage; }
    static int step() { return static_cast<int>(GetTag(review().Timer_MSEMSeq)); }
    // Runs the slice-imaging sequence to its end (bounded), noting the steps it passed.
    std::vector<int> runSequence(int64_t limitMs = 600000)
    {
        std::vector<int> steps;
        review().StartSequence();
        const int64_t start = testenv::clock().tickCount();
        while (step() != 100 && testenv::clock().tickCount() - start < limitMs) {
            if (steps.empty() || steps.back() != step())
                steps.push_back(step());
            testenv::clock().advance(100);
        }
        elapsedMs = testenv::clock().tickCount() - start;
        return steps;
    }
    static bool passed(const std::vector<int>& steps, int s)
    {
        return std::find(steps.begin(), steps.end(), s) != steps.end();
    }

    QWidget host0;
    sliceimagingfixture::HeldScan scan0;
    TImageInfo info0;
    int64_t elapsedMs = 0;
};
