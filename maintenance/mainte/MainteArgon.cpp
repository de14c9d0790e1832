// What the argon gun's windows use of the maintenance window: its argon file
// panel and the move to the argon Faraday cup.
#include "foundation/link/InstrumentLink.h"
#include "maintenance/mainte/MainteApp.h"

#include <array>
#include <cmath>
#include <vector>

#include <QLoggingCategory>

#include "columns/ar/ArAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"

// Builds the argon row of controls under the shared image, passes its button presses to FormArAdj,
// shows the argon file name and moves the stage to the cup position that FormArAdj keeps.
// createArFileNamePanel has to run first, since the click handlers and ShowArFileName use its
// controls without a null check. Instrument calls go through KyrCom, and a method whose link or
// argon form is missing does nothing.
Q_LOGGING_CATEGORY(lcMainteArgon, "kyr.maintenance.argon")

void TMainteForm::createArFileNamePanel()
{
    Shape_ArFileName = new TShape(this);
    Shape_ArFileName->setObjectName(QStringLiteral("Shape_ArFileName"));
    // Below the image the optics pages share.
    Shape_ArFileName->setGeometry(8, 514, 320, 20);
    Shape_ArFileName->setBrushColor(clYellow);
    KyrLabel_ArFileName = new TKyrLabel(this);
    KyrLabel_ArFileName->setObjectName(QStringLiteral("KyrLabel_ArFileName"));
    KyrLabel_ArFileName->setCaption(QStringLiteral("No File"));
    KyrLabel_ArFileName->move(12, 516);
    // Groups 41 and 42 hold one button each, which can be released again only because all buttons
    // of a group may be up.
    auto mirror = [this](const char* name, const QString& caption, QRect r, int group) {
        auto* b = new TKyrBtn(this);
        b->setObjectName(QLatin1String(name));
        b->setCaption(caption);
        b->setGeometry(r);
        b->setGroupIndex(group);
        b->setAllowAllUp(true);
        return b;
    };
    KyrBtn_ArHVOnArAdjust = mirror("KyrBtn_ArHVOnArAdjust", QStringLiteral("HV ON"), QRect(8, 538, 96, 26), 41);
    KyrBtn_ArHVOnArAdjust->OnClick = [this](QObject* s) { KyrBtn_ArHVOnArAdjustClick(s); };
    KyrBtn_ArModeArAdjust = mirror("KyrBtn_ArModeArAdjust", QStringLiteral("Ar Select"), QRect(108, 538, 96, 26), 42);
    KyrBtn_ArModeArAdjust->OnClick = [this](QObject* s) { KyrBtn_ArModeArAdjustClick(s); };
    KyrBtn_EB = mirror("KyrBtn_EB", QStringLiteral("EB"), QRect(208, 538, 60, 26), 43);
    // The beam the main window's screen 1 shows: one of the two is down.
    KyrBtn_FIB = mirror("KyrBtn_FIB", QStringLiteral("FIB"), QRect(272, 538, 60, 26), 43);
}

void TMainteForm::KyrBtn_ArHVOnArAdjustClick(QObject*)
{
    // The button's state after the click is handed over, so the argon form is told which state is
    // wanted and not merely to toggle.
    if (FormArAdj)
        FormArAdj->PressHVOn(KyrBtn_ArHVOnArAdjust->Down());
}

void TMainteForm::KyrBtn_ArModeArAdjustClick(QObject*)
{
    if (FormArAdj)
        FormArAdj->PressArMode(KyrBtn_ArModeArAdjust->Down());
}

void TMainteForm::ReadDialTuneTable(int32_t dial, std::array<int32_t, 32>& table)
{
    if (!KyrCom)
        return;
    try {
        std::vector<int32_t> read;
        KyrCom->GetDialTuneTable(dial, read);
        // Copies only what both sides have: with 20 values read, entries 20 to 31 keep what the
        // caller put there. A failed read leaves the whole table as it was.
        for (size_t i = 0; i < table.size() && i < read.size(); ++i)
            table[i] = read[i];
    } catch (const Exception& e) {
        qCWarning(lcMainteArgon) << "the tune table of dial" << dial << "was not read:" << e.Message();
    }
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
        // Brings the reading to the cup's units: 12345 becomes 12.345, which counts as there for a
        // cup at 12.350. Rotation is left out of the comparison.
        const std::array<double, 4> now { x / 1000.0, y / 1000.0, z / 1000.0, t / 1000.0 };
        bool there = true;
        for (size_t i = 0; i < now.size(); ++i)
            there = there && std::fabs(now[i] - cup[i]) < kNear;
        if (there)
            return;
        // Comes before the move, and a refusal abandons it; a stage already at the cup never gets
        // here.
        if (!RestoreStageTilt(true))
            return;
        // Rotation goes back exactly as it was read, so the stage keeps its present angle.
        KyrCom->MoveStageAll(cup[0] * 1000.0, cup[1] * 1000.0, cup[2] * 1000.0, cup[3] * 1000.0, r, 1);
    } catch (const Exception& e) {
        HandleException(e);
    }
}
