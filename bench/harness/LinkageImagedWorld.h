#pragma once
// What the imaged alignment benchmarks stand on: the program's windows on one
// monitor in a temporary root, on the simulated instrument and clock, the
// large view's scan control serving the linkage window's screen, the scan
// boards' events reaching the main window, the maintenance window's relay
// target (100 grey levels, every ACB evaluation passing), and the wafer laid
// on the simulated holder with its flat on the right, off its taught place,
// the coarse table holding the five taught points; the scan speed 2.

#include <memory>

#include <QDir>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/GrabbedDieReferences.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "screens/manager/ScreenManager.h"
#include "screens/view/ImageMainForm.h"
#include "shell/tests/MainWorld.h"

struct LinkageImagedWorld {
    LinkageImagedWorld()
    {
        // Each world is a fresh start on its own root: the folders a world
        // before it exported name a root that is gone.
        for (const char* exported : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(exported);
        qputenv("KYR_ROOT", root.path().toLocal8Bit());
        const QString home = QDir(root.path()).filePath(QStringLiteral("Data"));
        QDir().mkpath(QDir(home).filePath(QStringLiteral("DBase")));
        InstallClock(&clock);
        InstallDialogService(&answers);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        world = std::make_unique<MainWorld>(home, QList<QRect> { QRect(0, 0, 1920, 1080) });
        KyrSysInfo = &sysInfo;
        CreateForm(ViewForm);
        app = new TFormLinkageApp();
        TDefectMap& map = *app->DefectMap;
        map.SetWaferSize(200.0);
        map.SetOrientType(TOrientType::otFlat);
        map.SetOrientDirec(TOrientDirec::odRight);
        taughtwafer::UseProgramScanEvents(app);
        (void)grabbeddiereferences::MakeMaintenanceWithRelayAcb(39.22, 0.0);
        seq = std::make_unique<TAlignSequence>(app);
        (void)seq->StepOpenCoarseTable();
        taughtwafer::LayWaferMarkedRight(*app->TableCoarseAlignData);
        ScreenManager->SetScanSpeedOfForm(app, 2);
        control = ScreenManager->GetScanControlOfForm(app);
    }
    ~LinkageImagedWorld()
    {
        if (control)
            control->StopScanning();
        seq.reset();
        FormLinkageApp = nullptr;
        delete app;
        delete MainteForm;
        MainteForm = nullptr;
        ViewForm->Free();
        ViewForm = nullptr;
        KyrSysInfo = nullptr;
        world.reset();
        debugsettings::SetLive({});
        InstallDialogService(nullptr);
        InstallClock(nullptr);
    }
    LinkageImagedWorld(const LinkageImagedWorld&) = delete;
    LinkageImagedWorld& operator=(const LinkageImagedWorld&) = delete;

    QTemporaryDir root;
    SimClock clock;
    DialogAnswerer answers;
    std::unique_ptr<MainWorld> world;
    TKyrSysInfo sysInfo;
    TFormLinkageApp* app = nullptr;
    std::unique_ptr<TAlignSequence> seq;
    TAxScanForm* control = nullptr;
};

// The library side of an imaged pair: frames of the whole image scanned
// straight on the scan control, on its active board.
namespace imagedframes
{
// The frames the ACB scans at a point before it is satisfied (its three
// seconds at the least, a frame a second).
constexpr int kAcbFrames = 3;

inline void ScanFrames(TAxScanForm& control, int frames)
{
    control.StartFastScan(
        0, 0, 0, control.width(), control.height(), 64, 64, 0, 0, control.width(), control.height(), 0, frames, 0, 0, 0);
}

// The live frames of a contrast adjustment, each judged by its mean and
// spread as it comes, as the ACB judges it.
inline void ScanAcbFrames(TAxScanForm& control, int frames = kAcbFrames)
{
    ScanFrames(control, frames);
    for (int judged = 0; judged < frames;) {
        WaitWithMessages(10);
        if (control.FrameCount() <= judged && control.IsScanning() != 0)
            continue;
        const QImage& frame = control.Image();
        const cv::Mat grey(frame.height(), frame.width(), CV_8U, const_cast<uchar*>(frame.constBits()),
            static_cast<size_t>(frame.bytesPerLine()));
        cv::Scalar mean;
        cv::Scalar spread;
        cv::meanStdDev(grey, mean, spread);
        benchmark::DoNotOptimize(mean[0] + spread[0]);
        ++judged;
    }
    while (control.IsScanning() != 0)
        WaitWithMessages(10);
}

// One frame, scanned to its end.
inline void ScanOneFrame(TAxScanForm& control)
{
    ScanFrames(control, 1);
    while (control.IsScanning() != 0)
        WaitWithMessages(10);
}
} // namespace imagedframes
