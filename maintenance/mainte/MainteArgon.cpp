// What the argon gun's windows use of the maintenance window: its argon file
// panel and the move to the argon Faraday cup.
#include "maintenance/mainte/MainteApp.h"

#include <array>
#include <cmath>

#include "columns/ar/ArAdjForm.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "shell/StartupMainForm.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"

void TMainteForm::createArFileNamePanel()
{
    Shape_ArFileName = new TShape(this);
    Shape_ArFileName->setObjectName(QStringLiteral("Shape_ArFileName"));
    Shape_ArFileName->setGeometry(8, 304, 320, 20);
    Shape_ArFileName->setBrushColor(clYellow);
    KyrLabel_ArFileName = new TKyrLabel(this);
    KyrLabel_ArFileName->setObjectName(QStringLiteral("KyrLabel_ArFileName"));
    KyrLabel_ArFileName->setCaption(QStringLiteral("No File"));
    KyrLabel_ArFileName->move(12, 306);
}

void TMainteForm::ShowArFileName(const QString& path)
{
    KyrLabel_ArFileName->setCaption(path);
    Shape_ArFileName->setToolTip(path);
}

void TMainteForm::MoveStageToArFCup()
{
    if (!KyrCom || !FormArAdj)
        return;
    // The stage reports micrometres and thousandths of a degree; the cup is
    // kept in millimetres and degrees.
    constexpr double kNear = 0.01;
    try {
        const std::array<float, 5>& cup = FormArAdj->FCupPosition;
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        KyrCom->GetStagePosition(x, y, z, t, r);
        const std::array<double, 4> now { x / 1000.0, y / 1000.0, z / 1000.0, t / 1000.0 };
        bool there = true;
        for (size_t i = 0; i < now.size(); ++i)
            there = there && std::fabs(now[i] - cup[i]) < kNear;
        if (there)
            return;
        if (!RestoreStageTilt(true))
            return;
        KyrCom->MoveStageAll(cup[0] * 1000.0, cup[1] * 1000.0, cup[2] * 1000.0, cup[3] * 1000.0, r, 1);
    } catch (const Exception& e) {
        HandleException(e);
    }
}
