#pragma once
// The service window. So far it holds its "Read Stage Data" button, which
// refreshes the stage data it shows: the stage position and the software
// limits the controller holds. The stage limits press it while they wait for
// the controller to confirm new limits.

#include <memory>

#include "platform/vcl/Forms.h"

class QLabel;
class TKyrBtn;
class TKyrCom;
class TCheckBox;

class TForm_Service : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Service(QWidget* parent = nullptr);
    ~TForm_Service() override;

    TKyrBtn* StgCtrlDataUpdate;
    QLabel* LabelStageData;

    // With "ASEM" installed, creates the A-type SEM adjustment window.
    void FormCreate(QObject* Sender) override;

    // Reads the stage position and the ten limits into LabelStageData; a
    // failing link leaves its message there instead.
    void StgCtrlDataUpdateClick(QObject* Sender);

    // The link the window reads through; one of its own until one is set.
    void SetLink(TKyrCom* link) { link_ = link; }

private:
    TKyrCom& link();
    TKyrCom* link_ = nullptr;
    std::unique_ptr<TKyrCom> ownLink_;
public:
    // --- Tilt recovery of the stage controller (ServiceTiltRecovery.cpp) ---
    // Which axes go back after a tilt move, and the tilt (degrees) from
    // which they do. Checked at start, as the service window starts them.
    TCheckBox* CheckBox_XRecoverAfterTilt = CreateRecoverBox(this, "CheckBox_XRecoverAfterTilt", "X Recover", 200);
    TCheckBox* CheckBox_YRecoverAfterTilt = CreateRecoverBox(this, "CheckBox_YRecoverAfterTilt", "Y Recover", 300);
    double TiltRecoveryRequirement = 0.0;
    [[nodiscard]] double GetTiltRecoveryRequirement() const { return TiltRecoveryRequirement; }
    static TCheckBox* CreateRecoverBox(TForm_Service* owner, const char* name, const char* caption, int left);
};

extern TForm_Service* Form_Service;
