// What the stage windows ask of the maintenance window: the Z warning
// switch, the Faraday-cup move, the minus-tilt check before a move and the
// user's data folder.
#include <cmath>
#include <optional>

#include "foundation/config/HomeFolder.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageLimit.h"
#include "stage/StageSearch.h"
#include "stage/StageZSettings.h"

namespace
{

constexpr uint8_t kMinusTiltSource = 2;
// Thousandths: the cup counts as reached within 0.002 mm or degree.
constexpr double kCupTolerance = 2.0;
constexpr int kTiltAxis = 3;
// The tilt's way back from the minus-tilt state is bounded.
constexpr int64_t kTiltRestoreMs = 60000;
constexpr int kTiltPollMs = 100;


// The SEM looks at its Faraday cup with the stage tilted to 55 degrees.
constexpr double kSemCupTiltDeg = 55.0;
// The link keeps the cup in millimetres and degrees; the stage moves in
// micrometres and thousandths of a degree.
constexpr double kStageUnitsPerCupUnit = 1000.0;

// One move of X, Y, Z and T to the link's Faraday cup, R kept, unless the
// stage is there already; the tilt (degrees) is the cup's own unless one is
// given.
void mainteStageMoveToCup(TMainteForm& form, std::optional<double> tiltDeg)
{
    try {
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        KyrCom->GetStagePosition(x, y, z, t, r);
        const double cx = KyrCom->GetFCupPositionX() * kStageUnitsPerCupUnit;
        const double cy = KyrCom->GetFCupPositionY() * kStageUnitsPerCupUnit;
        const double cz = KyrCom->GetFCupPositionZ() * kStageUnitsPerCupUnit;
        const double ct = (tiltDeg ? *tiltDeg : KyrCom->GetFCupPositionT()) * kStageUnitsPerCupUnit;
        if (std::fabs(x - cx) < kCupTolerance && std::fabs(y - cy) < kCupTolerance && std::fabs(z - cz) < kCupTolerance
            && std::fabs(t - ct) < kCupTolerance)
            return;
        if (!form.RestoreStageTilt(true))
            return;
        KyrCom->MoveStageAll(cx, cy, cz, ct, r, 1);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

} // namespace

TCheckBox* TMainteForm::CreateZWarningBox(TMainteForm* owner)
{
    auto* box = new TCheckBox(QStringLiteral("Z Warnig Function"), owner);
    box->setObjectName(QStringLiteral("CkBox_ZWarning"));
    box->setGeometry(16, 640, 160, 20);
    box->OnClick = [owner](QObject* sender) { owner->CkBox_ZWarningClick(sender); };
    return box;
}

void TMainteForm::CkBox_ZWarningClick(QObject*)
{
    stagezsettings::SetZWarning(CkBox_ZWarning->Checked());
    if (!Form_Search)
        return;
    if (CkBox_ZWarning->Checked())
        Form_Search->StartZLimitCheck();
    else
        Form_Search->StopZLimitCheck();
}

bool TMainteForm::RestoreStageTilt(bool ask)
{
    if (!StageLimit || !StageLimit->IsLimitEnabled(kMinusTiltSource))
        return true;
    if (ask
        && MessageDlgPos(QStringLiteral("Stage moving is restricted due to minus tilt status. Restore stage tilt to "
                                        "the initial position ?"),
               TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, 400, 400)
            != mrYes)
        return false;
    if (!KyrCom)
        return false;
    // The tilt goes back to its initial position, level; only once it stands
    // there is the restriction lifted.
    try {
        KyrCom->MoveStageAxis(kTiltAxis, 0.0f);
        const int64_t start = GetTickCount();
        while (KyrCom->IsStageAxisMoving(kTiltAxis)
            || std::fabs(KyrCom->GetStageAxisPosition(kTiltAxis)) >= kCupTolerance) {
            if (GetTickCount() - start > kTiltRestoreMs) {
                (void)MessageDlgPos(QStringLiteral("Stage tilt did not return to the initial position."),
                    TMsgDlgType::mtError, mbOK, 0, 400, 400);
                return false;
            }
            WaitWithMessages(kTiltPollMs);
        }
        StageLimit->DisableLimit(kMinusTiltSource);
        return true;
    } catch (const Exception& e) {
        HandleException(e);
        return false;
    }
}

void TMainteForm::SyncStagePosition()
{
    if (KyrCom)
        mainteStageMoveToCup(*this, std::nullopt);
}

void TMainteForm::MoveStageToSemFCup()
{
    if (KyrCom)
        mainteStageMoveToCup(*this, kSemCupTiltDeg);
}

void TMainteForm::GetUserDataPath(int32_t userId, QString& path)
{
    path = JoinPath(KyrHomeFolder(), QStringLiteral("MainteData"));
    const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    if (level >= 3 || !UserTable || !UserTable->Active() || UserTable->IsEmpty())
        return;
    path = JoinPath(KyrHomeFolder(), QStringLiteral("UserData"));
    try {
        const QVariant v = UserTable->Lookup(QStringLiteral("UserID"), { userId }, QStringLiteral("PosiDataPath"));
        if (!VarIsNull(v) && !v.toString().trimmed().isEmpty())
            path = NativeUserPath(v.toString().trimmed());
    } catch (const Exception&) {
        // A user table without the field keeps the common folder.
    }
}
