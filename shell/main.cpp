// The program's entry point. Until the application shell exists, kyr prepares
// its working root and its configuration (system information, system
// configuration, installed options, access switches, error-message store),
// reports them, and ends.

#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>
#include <QDir>

#include "columns/can/ACanLink.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/can/CanBinding.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "shell/KyrMainForm.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));
    // No hardware servers run beside this program: the simulated instrument
    // stands in for them and publishes the five shared blocks as their master.
    SimSharedBlocks instrumentBlocks;

    const QString root = KyrRoot();
    for (const char* folder : { "Data", "KYR/Data", "Temp" })
        QDir().mkpath(QDir(root).filePath(QString::fromLatin1(folder)));
    std::printf("kyr %s: working root prepared at %s\n", KYR_VERSION, qPrintable(root));

    try {
        CreateForm(Form_KyrMain);
        CreateForm(FormErrMsg);
        FormErrMsg->OpenStore();
    } catch (const EInOutError& e) {
        std::fprintf(stderr, "kyr: %s\n", qPrintable(e.text));
        return 1;
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "kyr: the error-message store could not be prepared: %s\n", qPrintable(e.text));
        return 1;
    }
    std::printf("kyr: common data location %s (settings %s)\n", qPrintable(KyrSysInfo->GetHomePath()),
        qPrintable(KyrSysInfo->SettingsFileName()));
    std::printf("kyr: hardware %s, frame grabber %s, machine type %d; %d options, %d access switches; tables in %s\n",
        GetHardState() == kHardReal ? "real" : "virtual", GetGenesis() == 0 ? "real" : "virtual", GetMachineType(),
        Form_KyrMain->Option->GetOptionCount(), Form_KyrMain->AccessCtrl->GetCount(), qPrintable(KyrDataBaseFolder()));
    // The A-type column is reached over its CAN bus: the simulated column
    // while the hardware is virtual, SocketCAN on real hardware.
    std::unique_ptr<TKyrCom> guiLink;
    const TCanBackend can = CanBackendFor(Form_KyrMain->Option->IsOption(QStringLiteral("ASEM")), GetHardState());
    if (can != TCanBackend::None) {
        try {
            guiLink = std::make_unique<TKyrCom>();
        } catch (const Exception& e) {
            std::fprintf(stderr, "kyr: the instrument link could not be opened: %s\n", e.what());
            FreeForms();
            return 1;
        }
        const QString iface = ConfiguredCanInterface(KyrSysInfo->GetHomePath());
        if (OpenACanLink(guiLink.get(), MakeCanDriver(can, iface)) && CANCom->IsConnected())
            std::printf("kyr: A-type SEM column on %s: EO firmware %s, EHT firmware %s, VAC firmware %s\n",
                qPrintable(CanDriverName()), qPrintable(CANCom->GetEOFirmVersion()),
                qPrintable(CANCom->GetEHTFirmVersion()), qPrintable(CANCom->GetVACFirmVersion()));
        else
            std::printf("kyr: A-type SEM column not connected (no CAN driver on %s)\n",
                can == TCanBackend::SocketCan ? qPrintable(iface) : "the simulated bus");
    }
    std::printf("kyr: the application shell is not built yet; nothing further to start.\n");
    CloseACanLink();
    guiLink.reset();
    FreeForms();
    return 0;
}
