#pragma once
// The processing view and the drift window over the simulated instrument:
// the real frame grabber on the 16-bit board, the view's screen scanning the
// specimen with an 800-pixel image over the middle of a film square, where a
// burnt spot shows dark on bright.

#include <memory>

#include <QDir>
#include <QFileInfo>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace driftsim
{

constexpr int kImage = 800;
constexpr int kMagIndex = 15;

class DriftSimTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        CreateForm(FormDriftCorrect);
        CreateForm(FactoryForm);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        sm().DacStepX = sm().DacStepY = 64;
        sm().DacCentreX = sm().DacCentreY = 32768;
        sm().DacMaxX = sm().DacMaxY = 65535;
        sm().TimeSharingEnabled = false;
        ScanChain::instance().SetSource(nullptr);
        ScanChain::instance().ResetBoards();
        scan = std::make_unique<TAxScanForm>();
        scan->DAC16bit = true;
        scan->resize(kImage, kImage);
        sm().Screen1->ScanCtrl = scan.get();
        sm().Screen0->ScanCtrl = scan.get();
        sim().setObjectiveLensReading(15.0);
        sim().setIonProbeCurrent(1000.0);
        const cv::Rect2d square = specimen::SpecimenModel::Feature("Square30").rect;
        sim().setAxisPosition(0, square.x + square.width / 2);
        sim().setAxisPosition(1, square.y + square.height / 2);
        // The ion image at 0.01 um a pixel.
        KyrCom->SetSignalInput0(kMagIndex);
        sm().FibMagIndexCache = kMagIndex;
        drift().FRefPixelStep = 64;
        placeMark();
        testenv::dialogs().clear();
    }
    // The mark in the image's centre: a one-second spot (1 nA s at 1 nA)
    // on a single point, judged without the contrast step.
    static void placeMark()
    {
        drift().SetRefImageSize(100);
        drift().SetCenterX(0);
        drift().SetCenterY(0);
        drift().Param.SpotBeam = 1;
        drift().Param.SpotSize = 1;
        drift().Param.AutoContrast = false;
        drift().FContrastWait = 100;
    }
    void TearDown() override
    {
        drift().Timer_DriftCorrect->setEnabled(false);
        scan->StopScanning();
        sm().Screen1->ScanCtrl = nullptr;
        sm().Screen0->ScanCtrl = nullptr;
        delete FactoryForm;
        FactoryForm = nullptr;
        delete FormDriftCorrect;
        FormDriftCorrect = nullptr;
        scan.reset();
        ScanChain::instance().ResetBoards();
        sim().setStageDrift(0.0, 0.0);
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    static TFactoryForm& view() { return *FactoryForm; }
    static TFormDriftCorrect& drift() { return *FormDriftCorrect; }
    static int step() { return static_cast<int>(GetTag(drift().Timer_DriftCorrect)); }
    // The pixel as the view reckons it (its drift offset and the drift
    // logs use it), micrometres.
    static double pitch() { return view().DriftFovFactor(); }
    // The pixel of the simulated ion image, micrometres.
    static double simPitch()
    {
        return sim().specimenView(specimen::Beam::Ion, 1.0, kImage).fieldOfViewUm / kImage;
    }

    // Starts the sequence at a step and lets simulated time run until it
    // ends (16 or -1), counting the ticks; bounded.
    int runFrom(int entry, int maxTicks = 3000)
    {
        SetTag(drift().Timer_DriftCorrect, entry);
        drift().Timer_DriftCorrect->setEnabled(true);
        int ticks = 0;
        while (drift().Timer_DriftCorrect->enabled() && ticks < maxTicks) {
            testenv::clock().advance(100);
            ++ticks;
            if (qEnvironmentVariableIsSet("DRIFT_DEBUG"))
                fprintf(stderr, "tick %d step %d\n", ticks, step());
        }
        return ticks;
    }
    // The specimen moved under the beam so that it shows (dx, dy) display
    // pixels further right and down.
    void moveSpecimen(double dx, double dy)
    {
        sim().setAxisPosition(0, sim().axisPosition(0) - dx * simPitch());
        sim().setAxisPosition(1, sim().axisPosition(1) + dy * simPitch());
    }
    static QStringList memo() { return view().Memo_DriftInfo->toPlainText().split(QLatin1Char('\n')); }

    std::unique_ptr<TAxScanForm> scan;
};

} // namespace driftsim
