#pragma once
// The main window. So far it holds what the configuration objects and the
// hardware-error window need of it: it makes the system information, the
// system configuration, the installed options and the access switches while
// it is created, keeps the database alias on the common data location, brings
// the start-up screen to the front, and shows the hardware-error window on
// the hardware servers' error event.

#include <cstdint>

#include <QStringList>

#include "platform/vcl/Forms.h"
#include "shell/ScreenTools.h"

class TAccessCtrl;
class TKYRSpeedButton;
class TOption;

class TForm_KyrMain : public TForm, public TScreenTools
{
    Q_OBJECT
public:
    explicit TForm_KyrMain(QWidget* parent = nullptr);
    ~TForm_KyrMain() override;

    TKYRSpeedButton* SPB_StartupSp;
    TOption* Option = nullptr;
    TAccessCtrl* AccessCtrl = nullptr;
    // Set once by the start-up after the last window is created and the
    // splash is gone; until then server events and tool actions are dropped.
    bool StartupFinished = false;
    // Acceleration-voltage index of the ion column (5: 30 kV); the ion
    // condition changes keep it, the blanking waits are corrected by it.
    uint8_t AccIndex = 5;
    // Probe current (pA) of the present ion condition.
    double ProbeCurrent = 0.0;
    // Magnification table set B and its wider ranges are in use.
    bool ModelTableB = true;
    // The field-of-view texts of list modes 1, 2 and 3.
    QStringList MagList1;
    QStringList MagList2;
    QStringList MagList3;
    // MagList1..MagList3 by list mode; list mode 3 for any other value.
    [[nodiscard]] const QStringList& MagListOf(int mode) const;

    // Creates KyrSysInfo, reads the system configuration, creates Option and
    // AccessCtrl and registers the database alias. Raises EInOutError when
    // the system information cannot be made.
    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;

    // Creates the folder "DBase" of the common data location and points the
    // alias "KyrDataBase" at it.
    static void RegisterDatabaseAlias();
    // Returns the alias to its default folder.
    static void DeleteDatabaseAlias();

    // Event code 1145: the hardware-error window.
    void HandleServerEvent(int code);
    // Brings the start-up screen to the front.
    void SPB_StartupSpClick(QObject* Sender);
};

extern TForm_KyrMain* Form_KyrMain;
