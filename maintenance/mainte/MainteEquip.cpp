/*
 * Builds the equipment state and robot controller boxes of the maintenance window and brings the
 * robot commander to the front. CreateEquipStateControls makes the controls at fixed places, with
 * the window as parent of both boxes, and keeps pointers to them in members. moveBuiltControls
 * takes the two boxes to their page by object name, so it has to run after this, and the names set
 * here must match its table. The button's click only raises a commander form that exists already.
 */
#include "maintenance/mainte/MainteApp.h"

#include <QLabel>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/PowerLabel.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/wafer/RobotCommanderForm.h"

void TMainteForm::CreateEquipStateControls()
{
    GroupBoxEquipState = new TGroupBox(QStringLiteral("Equipment State"), this);
    GroupBoxEquipState->setObjectName(QStringLiteral("GroupBoxEquipState"));
    // Right of the vacuum panel, inside the page's right edge.
    GroupBoxEquipState->setGeometry(556, 8, 440, 220);
    // Member addresses and names are paired by index, so both arrays must keep the same order.
    QLabel** images[] = { &ImageMainChamber, &ImageStage, &ImageGas, &ImageEB, &ImageFIB };
    const char* names[] = { "ImageMainChamber", "ImageStage", "ImageGas", "ImageEB", "ImageFIB" };
    for (int i = 0; i < 5; ++i) {
        auto* image = new QLabel(GroupBoxEquipState);
        image->setObjectName(QLatin1String(names[i]));
        // The fifth image starts at 8 + 4 * 86 = 352 and ends at 432, inside the box's width of
        // 440.
        image->setGeometry(8 + i * 86, 24, 80, 100);
        image->setScaledContents(true);
        image->setFrameShape(QFrame::Box);
        *images[i] = image;
    }
    TPowerLabel** labels[] = { &PowerLabelMainChamber, &PowerLabelColumnFIB, &PowerLabelColumnEB };
    const char* labelNames[] = { "PowerLabelMainChamber", "PowerLabelColumnFIB", "PowerLabelColumnEB" };
    const char* titles[] = { "Main Chamber", "FIB Column", "EB Column" };
    for (int i = 0; i < 3; ++i) {
        auto* title = new TLabel(GroupBoxEquipState);
        title->setCaption(QLatin1String(titles[i]));
        title->setGeometry(8, 134 + i * 26, 100, 20);
        auto* p = new TPowerLabel(GroupBoxEquipState);
        p->setObjectName(QLatin1String(labelNames[i]));
        p->setGeometry(112, 130 + i * 26, 110, 24);
        p->setShowBorder(false);
        p->setVacData(0.0);
        *labels[i] = p;
    }

    KyrGroupBoxRobotController = new TKyrGroupBox(this);
    KyrGroupBoxRobotController->setObjectName(QStringLiteral("KyrGroupBoxRobotController"));
    KyrGroupBoxRobotController->setTitle(QStringLiteral("Robot Controller"));
    KyrGroupBoxRobotController->setGeometry(556, 236, 200, 72);
    KyrBtnRobotController = new TKyrBtn(KyrGroupBoxRobotController);
    KyrBtnRobotController->setObjectName(QStringLiteral("KyrBtnRobotController"));
    KyrBtnRobotController->setCaption(QStringLiteral("Robot Commander"));
    KyrBtnRobotController->setGeometry(12, 24, 176, 36);
    KyrBtnRobotController->OnClick = [this](QObject* sender) { KyrBtnRobotControllerClick(sender); };
    const uint8_t type = GetMachineType();
    // The box is hidden on other machine types; moveBuiltControls carries that state over when it
    // changes the parent.
    KyrGroupBoxRobotController->setVisible(type == 4 || type == 5);
}

void TMainteForm::KyrBtnRobotControllerClick(QObject*)
{
    // The robot commander; its background leads on to the controllers' link window.
    if (!FormRobotCommander)
        return;
    ShowInFront(FormRobotCommander);
    FormRobotCommander->raise();
}
