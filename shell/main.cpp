// The program's entry point: one running instance, the windows created behind
// the splash against the simulated instrument, then the start-up screen and
// the message loop until the main window closes.

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/HeapReserve.h"
#include "platform/base/KyrApplication.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsCheck.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/StopSignals.h"
#include "platform/can/CanBinding.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/TransferWorld.h"
#include "platform/shm/RunNames.h"
#include "platform/shm/SharedMemory.h"
#include "shell/login/ServicePasswordCommand.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/ExitSequence.h"
#include "shell/startup/MainBlock.h"
#include "shell/startup/SingleInstance.h"

namespace
{

// Qt keeps the user's runtime files in $XDG_RUNTIME_DIR. Where no login
// session gives one (a container, a service, a remote shell), Qt makes a
// folder of its own in the system's temporary folder and leaves it there; the
// program's root keeps it instead, in its temporary folder, private as Qt
// wants it. Runs before the application object, which is the first to ask.
void KeepRuntimeFolderInRoot()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    QString root = qEnvironmentVariable("KYR_ROOT");
    if (root.isEmpty()) {
        // The folder above the executable's, as the root is found later.
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (exe.isEmpty())
            return;
        root = QFileInfo(exe).dir().filePath(QStringLiteral(".."));
    }
    const QString runtime = QDir::cleanPath(QDir(root).absoluteFilePath(QStringLiteral("Temp/runtime")));
    if (!QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

// The message loop ends when the main window closes, whatever else is shown.
class MainFormCloseWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            closing_ = true;
        else if (event->type() == QEvent::Hide && closing_)
            QCoreApplication::quit();
        else if (event->type() == QEvent::Show)
            closing_ = false;
        return QObject::eventFilter(watched, event);
    }

private:
    bool closing_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    // The engineer's repair of the service password runs at the terminal,
    // without windows.
    if (argc == 2 && std::strcmp(argv[1], "--set-service-password") == 0) {
        QCoreApplication core(argc, argv);
        return RunSetServicePasswordCommand(stdin, stderr);
    }
    // The settings files' page of the docs, written from their declarations.
    if (argc == 2 && std::strcmp(argv[1], "--settings-doc") == 0) {
        QCoreApplication core(argc, argv);
        std::fputs(settings::SettingsDocument().toUtf8().constData(), stdout);
        return 0;
    }
    // Building the windows allocates some 60 MiB in small pieces: the heap
    // grows once for all of it, on huge pages where the kernel gives them,
    // instead of a page fault per page.
    constexpr std::size_t kStartupHeap = std::size_t { 96 } << 20;
    (void)ReserveHeap(kStartupHeap);
    KeepRuntimeFolderInRoot();
    // An exception that escapes an event handler is reported and the program goes on.
    TKyrApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));
    QApplication::setApplicationDisplayName(QStringLiteral("KYR Controller"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The lock lives in the root, which a first start may still have to make.
    QDir().mkpath(KyrRoot());
    TInstanceLock instance(ExecutableFileName());
    switch (instance.Acquire(BringApplicationForward)) {
    case TInstanceCheck::FirstInstance:
        break;
    case TInstanceCheck::OtherRaised:
        return 0;
    case TInstanceCheck::LockFailed:
        MessageBox(QStringLiteral("Cannot start the program"), QStringLiteral("KYR Controller"), MB_OK);
        return 1;
    }
    // What killed runs left in shared memory goes now: those of test and
    // benchmark runs that have ended, and those of an earlier program of
    // this prefix that nobody holds (a live program's blocks are held by it).
    kyrshm::RemoveNamesOfGoneRuns();
    (void)kyrshm::RemoveUnheldNames(ProgramSharedNames());
    // A stop from outside ends the program as its Exit does: the modals
    // close, the Exit's orderly close runs (the main form's closing records
    // the logout and closes the valves) and the message loop ends, so that
    // the windows, the shared blocks and the instance lock are given back in
    // order. The bound counts time without progress: the longest single wait
    // of the close is the ion-gun valve's 5 s. Should it ever fire, the
    // shared-memory names this process owns are still given back.
    constexpr int kStopBoundSeconds = 15;
    InstallStopSignals(StopProgramInOrder, kStopBoundSeconds);
    SetForcedEndCleanup(kyrshm::RemoveOwnedNamesNow);

    // No hardware servers run beside this program: the simulated instrument
    // stands in for them and publishes the five shared blocks as their master.
    SimSharedBlocks instrumentBlocks;
    if (instrumentBlocks.writer().anotherMaster()) {
        std::fprintf(stderr,
            "kyr: another KYR program is running and owns the shared blocks; this one stops and leaves them as they "
            "are.\n");
        return 1;
    }
    if (!instrumentBlocks.writer().isOpen()) {
        std::fprintf(stderr, "kyr: the shared blocks could not be created; the program cannot run.\n");
        return 1;
    }

    // The shipped simulated machine has been running: its real-time
    // controller booted long before this program started, so the boot wait
    // finds it ready at the first poll.
    {
        SimConfig config = SimInstrument::instance().config();
        config.controllerBootMs = 0;
        // At rest (nothing called, changed or moving for a while) it brings
        // its state up to the clock once a second instead of ten times.
        config.idlePumpMs = 1000;
        SimInstrument::instance().setConfig(config);
        // Its ion column stands where the program's last session left it: on
        // the shipped start condition ("Ultra Fine", the finest aperture at
        // 30 kV), so the first showing finds the column at its condition and
        // no aperture travels.
        constexpr int kShippedStartAperture = 12;
        SimInstrument::instance().placeAperture(kShippedStartAperture);
    }

    // Where the samples and the holder are, shared with the simulated peers
    // in tools/ (the robot loader), so a transfer they make moves the
    // instrument's holder too. Detached before the block goes away.
    TransferWorld transferWorld;
    if (transferWorld.IsOpen())
        SimInstrument::instance().attachTransferWorld(&transferWorld);
    struct DetachTransferWorld {
        ~DetachTransferWorld() { SimInstrument::instance().attachTransferWorld(nullptr); }
    } detachTransferWorld;

    const QString root = KyrRoot();
    for (const char* folder : { "Data", "KYR/Data", "Temp" })
        QDir().mkpath(QDir(root).filePath(QString::fromLatin1(folder)));
    // Settings writes that a kill or a power cut interrupted left their
    // temporary files beside the settings; none of them is a file to keep.
    (void)RemoveInterruptedWritesUnder(root);
    std::printf("kyr %s: working root %s\n", KYR_VERSION, qPrintable(root));
    std::fflush(stdout);
    // Every settings file is read whole before any window reads one: a damaged
    // one is reported by name and the operator chooses. What the check takes
    // from the shipped copies goes to the operation log of the data folder,
    // which the system information names to the log only later.
    const QString settingsLogFolder = SettingsDataFolder();
    const auto logSettings = [&settingsLogFolder](const QString& line) {
        SetOperationLogFolder(settingsLogFolder);
        AppendOperationLog(line);
        SetOperationLogFolder({});
    };
    if (!CheckSettingsFilesAtStart(logSettings)) {
        std::printf("kyr: stopped at the start: damaged settings files left as they are\n");
        std::fflush(stdout);
        instance.Release();
        return 1;
    }
    // A settings value refused later, as a window reads it, is named in the
    // operation log as well.
    SetSettingRefusalSink([](const QString& line) { AppendOperationLog(line); });

    if (!CreateApplicationWindowsOrTell()) {
        FreeForms();
        return 1;
    }
    if (StopRequested()) {
        std::printf("kyr: stopped during the start-up\n");
        std::fflush(stdout);
        FreeForms();
        instance.Release();
        return 0;
    }
    // The time this thread slept is the start-up's fixed pauses (the
    // controller's connect settle and boot polls, the splash's last pause):
    // the rest of the start-up's time is its own work.
    std::printf(
        "kyr: start-up finished; common data location %s; hardware %s, machine type %d, %d options; slept %.1f ms\n",
        qPrintable(KyrSysInfo->GetHomePath()), GetHardState() == kHardReal ? "real" : "virtual", GetMachineType(),
        KyrOption->GetOptionCount(), static_cast<double>(SleptOnThisThreadNs()) / 1e6);
    std::fflush(stdout);

    // The A-type column's window opened its CAN link while the start-up made
    // it: the simulated column while the hardware is virtual, SocketCAN on
    // real hardware.
    if (CANCom) {
        if (CANCom->IsConnected())
            std::printf("kyr: A-type SEM column on %s: EO firmware %s, EHT firmware %s, VAC firmware %s\n",
                qPrintable(CanDriverName()), qPrintable(CANCom->GetEOFirmVersion()),
                qPrintable(CANCom->GetEHTFirmVersion()), qPrintable(CANCom->GetVACFirmVersion()));
        else
            std::printf("kyr: A-type SEM column not connected (no CAN driver)\n");
        std::fflush(stdout);
    }
    if (StartupForm && StartupForm->ControllerNotReady)
        std::printf("kyr: the real-time controller did not answer ready; the program runs on regardless\n");

    MainFormCloseWatch closeWatch;
    Form_KyrMain->installEventFilter(&closeWatch);
    Form_KyrMain->Show();
    Form_KyrMain->ShowStartupScreen();
    // Said once the message loop runs with the start-up screen up: from here
    // the operator can log in.
    QTimer::singleShot(0, [] {
        std::printf("kyr: login door open\n");
        std::fflush(stdout);
        // The windows are built and the start-up screen is up: from here the
        // heap gives back what is freed at its top, as before the reserve.
        EndHeapReserve();
    });

    // A stop that came while the main form was being shown ends here.
    const int result = StopRequested() ? 0 : QApplication::exec();
    Form_KyrMain->removeEventFilter(&closeWatch);
    // What the exit left the instrument with, for whoever watches the
    // output: the ion source's state and the electron beam's acceleration.
    if (StartupForm && StartupForm->ActiveIonCtrlX1) {
        const bool electronOn = std::abs(SimInstrument::instance().realConstant(7, 7).value_or(0.0)) > 0.0;
        std::printf("kyr: the program ends with the ion beam %s and the electron beam %s\n",
            StartupForm->ActiveIonCtrlX1->BeamON() ? "ON" : "OFF", electronOn ? "ON" : "OFF");
        std::fflush(stdout);
    }
    // Every worker stopped and joined, then the CAN link, then the windows
    // (shell/startup/ExitSequence.h).
    EndRun();
    instance.Release();
    StopBoundDone();
    return result;
}
