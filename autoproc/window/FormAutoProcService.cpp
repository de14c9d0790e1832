// The service menu of the auto execution window's "Sequence Ctrl" box: the
// smoothing parameters and the automatic die shift, offered to service users
// only. A click on the box itself opens the smoothing parameters as well.

#include <QAction>
#include <QMenu>
#include <QPoint>

#include "autoproc/dialogs/AutoShiftDieNumberForm.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/vcl/Click.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"

void TFormAutoProc::buildServiceMenu()
{
    PopupMenuServiceMode = new QMenu(this);
    PopupMenuServiceMode->setObjectName(QStringLiteral("PopupMenuServiceMode"));
    MenuSettingSmoothingParameter = PopupMenuServiceMode->addAction(QStringLiteral("Setting Smoothing Parameter"));
    MenuSettingSmoothingParameter->setObjectName(QStringLiteral("MenuSettingSmoothingParameter"));
    MenuAutoShiftDieNumber = PopupMenuServiceMode->addAction(QStringLiteral("Auto Shift Die Number "));
    MenuAutoShiftDieNumber->setObjectName(QStringLiteral("MenuAutoShiftDieNumber"));
    MenuAutoShiftDieNumber->setVisible(false);
    connect(MenuSettingSmoothingParameter, &QAction::triggered, this,
        [this] { ShowSmoothingPara(MenuSettingSmoothingParameter); });
    connect(MenuAutoShiftDieNumber, &QAction::triggered, this,
        [this] { MenuAutoShiftDieNumberClick(MenuAutoShiftDieNumber); });
    KyrGroupBoxPlanExe->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(KyrGroupBoxPlanExe, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuServiceModePopup(PopupMenuServiceMode);
        // A menu with nothing to offer stays closed.
        for (QAction* a : PopupMenuServiceMode->actions())
            if (a->isVisible()) {
                PopupMenuServiceMode->popup(KyrGroupBoxPlanExe->mapToGlobal(at));
                return;
            }
    });
    OnLeftClick(KyrGroupBoxPlanExe, [this] { ShowSmoothingPara(KyrGroupBoxPlanExe); });
}

void TFormAutoProc::PopupMenuServiceModePopup(QObject*)
{
    const bool service = KyrSysInfo && KyrSysInfo->GetUserLevel() >= 3;
    MenuSettingSmoothingParameter->setVisible(service);
    MenuAutoShiftDieNumber->setVisible(service);
}

void TFormAutoProc::MenuAutoShiftDieNumberClick(QObject*)
{
    // Shown without waiting: the passes run from its own Start.
    if (FormAutoShiftDieNumber)
        ShowInFront(FormAutoShiftDieNumber);
}
