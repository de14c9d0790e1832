// The tilt safety limit (degrees) that sample exchange and the stage
// monitor hold the tilt to, and the minus-tilt checker: a service function
// of the screen manager's window that tilts the stage to either side of the
// limit over and over, turning it half a turn between, to exercise the
// stage around it. Members of the screen manager.
#include <cmath>

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "screens/manager/ScreenManager.h"

Q_DECLARE_LOGGING_CATEGORY(lcHiRes)

namespace
{

constexpr double kDefaultSafetyLimit = -0.2; // degrees
constexpr int kAxisT = 3;
constexpr int kAxisR = 4;
constexpr std::intptr_t kNoTarget = -1;
constexpr uint8_t kServiceLevel = 3;

// The tilt that sample exchange and the stage monitor hold the stage to.
const settings::File kTiltSafetyFile {
    "TiltSafetyPara.ini",
    "TScreenManager",
    false,
    {
        { "SAFETY_PARA", "SafetyLimit(deg)", settings::Type::Float, "-0.2", settings::kAnyNumber.min,
            settings::kAnyNumber.max, "deg", false, "" },
    },
};
const settings::Declare kDeclareTiltSafetyFile(kTiltSafetyFile);

} // namespace

double TScreenManager::LoadTiltSafetyLimit()
{
    const QString home = ScreensHomePath();
    if (home.isEmpty())
        return kDefaultSafetyLimit;
    IniFile ini(JoinPath(home, QStringLiteral("TiltSafetyPara.ini")));
    const QString section = QStringLiteral("SAFETY_PARA");
    const QString key = QStringLiteral("SafetyLimit(deg)");
    if (ini.ValueExists(section, key))
        return ReadFloatSetting(ini, kTiltSafetyFile, section, key);
    if (!ini.WriteFloat(section, key, kDefaultSafetyLimit))
        qCWarning(lcHiRes) << "tilt safety limit not written to" << ini.FileName();
    return kDefaultSafetyLimit;
}

void TScreenManager::BtnMinusTiltCheckerClick(QObject*)
{
    // A cycle is started afresh and leaves nothing behind: a rotation target
    // left from an earlier run would turn the stage at the next start.
    SetTag(TimerMinusTiltChecker, kNoTarget);
    if (!BtnMinusTiltChecker->Down()) {
        TimerMinusTiltChecker->setEnabled(false);
        return;
    }
    const uint8_t level = KyrSysInfo ? KyrSysInfo->UserLevel : 0;
    if (level < kServiceLevel) {
        BtnMinusTiltChecker->setDown(false);
        (void)MessageDlgPos(QStringLiteral("The minus-tilt checker is a service function (user level 3)."),
            TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
        return;
    }
    TiltCheckCount = 0;
    LabelCycleCount->setCaption(QStringLiteral("0"));
    TimerMinusTiltChecker->setEnabled(true);
}

void TScreenManager::TimerMinusTiltCheckerTimer()
{
    TimerMinusTiltChecker->setEnabled(false);
    if (!KyrCom)
        return;
    try {
        TKyrCom& com = *KyrCom;
        bool moving = false;
        for (int axis = 0; axis < 5 && !moving; ++axis)
            moving = com.IsStageAxisMoving(axis);
        if (moving) {
            TimerMinusTiltChecker->setInterval(1000);
        } else {
            TimerMinusTiltChecker->setInterval(10000);
            const std::intptr_t pending = GetTag(TimerMinusTiltChecker);
            const double r = com.GetStageAxisPosition(kAxisR);
            if (pending != kNoTarget && std::abs(r - static_cast<double>(pending)) > 100.0) {
                com.MoveStageAxis(kAxisR, static_cast<float>(pending));
                TimerMinusTiltChecker->setInterval(1000);
            } else {
                const double t = com.GetStageAxisPosition(kAxisT);
                if (TiltSafetyLimit * 1000.0 > t) {
                    com.MoveStageAxis(kAxisT, 0.0F);
                    auto target = static_cast<std::intptr_t>(Round(r + 180000.0));
                    while (target >= 360000)
                        target -= 360000;
                    SetTag(TimerMinusTiltChecker, target);
                    TimerMinusTiltChecker->setInterval(3000);
                } else {
                    com.MoveStageAxis(kAxisT, static_cast<float>(-(TiltSafetyLimit * 1000.0) - 1500.0));
                }
                ++TiltCheckCount;
                LabelCycleCount->setCaption(QString::number(TiltCheckCount));
            }
        }
    } catch (const Exception& e) {
        // The checker runs unattended: a failing stage ends it.
        qCWarning(lcHiRes) << "minus-tilt checker stopped:" << e.Message();
        BtnMinusTiltChecker->setDown(false);
        SetTag(TimerMinusTiltChecker, kNoTarget);
        (void)MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return;
    }
    if (BtnMinusTiltChecker->Down())
        TimerMinusTiltChecker->setEnabled(true);
}
