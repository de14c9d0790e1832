#pragma once
// The gas lists and the multi-gas state of the program: the etching list, the
// deposition list and, with the option "MGS" or "MGS2", the multi-gas state.
// The maintenance window starts the service from its create handler and
// stops it from its destroy handler; its members EtchGasGun, DepoGasGun and
// MGSCtrl refer to the service's objects, and every other window reaches
// them there. What the multi-gas state shows on the maintenance window's
// multi-gas page (the counters, the line buttons, the degas times) is held
// here as well, so it is kept whether or not that page exists.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

class QObject;
class TGasGunCtrl;
class TMGSCtrl;

// The maintenance window's multi-gas controls that the multi-gas state reads
// and writes, by the controls' names.
struct TMGSMainteState {
    QString KyrLabel_NozzleCount;
    std::array<QString, 4> KyrLabel_MGSCount; // KyrLabel_MGSV1Count .. V4
    std::array<bool, 5> LineOnDown {}; // KyrBtn_MGSA_LineOn .. E
    int SpinEdit_DegasTime = 60;
    int SpinEdit_EvacTime = 120;
    int SpinEdit_NewDegasFlow1 = 60;
    QString Edit_NewDegasFlowRate = QStringLiteral("2.0");
    int SpinEdit_NewDegasEvacTime = 120;
    int SpinEdit_NewDegasFlow2 = 60;
    // Runs (on the GUI thread) after the multi-gas state changed any of these,
    // so that a window showing them follows.
    std::function<void()> Changed;
    void Notify() const
    {
        if (Changed)
            Changed();
    }
};

class TGasService
{
public:
    explicit TGasService(QObject* owner);
    ~TGasService();
    TGasService(const TGasService&) = delete;
    TGasService& operator=(const TGasService&) = delete;

    // In the order of the maintenance window's create handler: the etching
    // list, the deposition list (each loaded), the deposition materials
    // "Thickness", "Sheet R", "EB Thickness", "EB Sheet R" when missing, and
    // with "MGS" or "MGS2" the multi-gas state with the gases on their lines
    // and the degas times.
    void Start();
    // The destroy handler's part: the valve counters saved (a failed write
    // told with the file's name), then every multi-gas line closed.
    void Stop();
    // Each gas of both lists on the line record of its multi-gas line.
    void AssignLineGases();

    std::unique_ptr<TGasGunCtrl> EtchGasGun;
    std::unique_ptr<TGasGunCtrl> DepoGasGun;
    std::unique_ptr<TMGSCtrl> MGSCtrl;
    TMGSMainteState Mainte;

private:
    QObject* owner_;
};

// The running service, nullptr before the maintenance window starts it.
extern TGasService* GasService;
// The multi-gas state, nullptr without the option.
[[nodiscard]] TMGSCtrl* CurrentMGSCtrl();
// Whether an installed option is present (the main window's options, or
// Option.ini of the common data location before the main window exists).
[[nodiscard]] bool TransferOption(const QString& name);
