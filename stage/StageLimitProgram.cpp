// Programming the limits into the stage controller and confirming them by
// read-back.
#include <cmath>

#include <QLoggingCategory>

#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/KyrGeometry.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/OleError.h"
#include "stage/StageLimit.h"

Q_DECLARE_LOGGING_CATEGORY(lcStageLimit)

namespace
{

// One turn of the R axis in the thousandths sent to the controller, so 360.000 in the table is
// 360000 here.
constexpr int32_t kLimitFullTurn = 360000;
constexpr int32_t kReadLimit = 4;
constexpr int32_t kWriteLimit = 5;
constexpr int32_t kLowerParameter = 4;
constexpr int32_t kUpperParameter = 5;
constexpr int kRotation = static_cast<int>(StageAxis::R);
const QString kNotChanged = QStringLiteral("Can Not change stage limit data!");

// Adds whole turns until the value is no longer negative: -5000 becomes 355000. A value above one
// turn passes through unchanged.
int32_t raisedTurn(int32_t value)
{
    while (value < 0)
        value += kLimitFullTurn;
    return value;
}

void pressReadStageData()
{
    servicewindow::ReadStageControlData();
}

} // namespace

// Copies the user limits into sentLower_ and sentUpper_ before anything is sent. Sending, sending
// again and comparing all work from these two arrays, so an edit of the table during the wait
// cannot change what is being confirmed.
bool TStageLimit::ApplyUserLimits()
{
    for (int i = 0; i < kStageAxes; ++i) {
        const auto axis = static_cast<StageAxis>(i);
        // Rounded rather than cut off, because a product such as 12.345 * 1000.0 may land just
        // below the whole number; CompareLimits demands an exact match on X, Y, Z and T.
        sentLower_[i] = RoundHalfAway(Table->Value(LimitRow::LimMin, axis) * 1000.0);
        sentUpper_[i] = RoundHalfAway(Table->Value(LimitRow::LimMax, axis) * 1000.0);
    }
    // Brings both rotation bounds into 0 to 360000: -10000 becomes 350000 and 370000 becomes
    // 10000. Exactly 360000 stays as it is, so an upper bound of a full turn does not collapse to
    // 0.
    for (int32_t* r : { &sentLower_[kRotation], &sentUpper_[kRotation] }) {
        *r = raisedTurn(*r);
        while (*r > kLimitFullTurn)
            *r -= kLimitFullTurn;
    }
    // The warning height follows the upper Z limit at a distance of 0.5, so a limit of 20.000
    // gives 19.500. ApplyMachineRange undoes this under the same option.
    if (option(QStringLiteral("Multi Stage Limit")))
        maintewindow::SetZWarningHeight(GetLimMaxZ() - 0.5);
    return programAndVerify();
}

// Sends the OrgMin and OrgMax rows along the same path as ApplyUserLimits, with negative rotation
// bounds raised to a positive angle.
bool TStageLimit::ApplyMachineRange()
{
    for (int i = 0; i < kStageAxes; ++i) {
        const auto axis = static_cast<StageAxis>(i);
        sentLower_[i] = RoundHalfAway(Table->Value(LimitRow::OrgMin, axis) * 1000.0);
        sentUpper_[i] = RoundHalfAway(Table->Value(LimitRow::OrgMax, axis) * 1000.0);
    }
    sentLower_[kRotation] = raisedTurn(sentLower_[kRotation]);
    sentUpper_[kRotation] = raisedTurn(sentUpper_[kRotation]);
    // While the machine range is programmed the table shows the stored user
    // limits, the window that returns when a source is switched on again.
    readUserLimits(QStringLiteral("Limit Data"));
    if (option(QStringLiteral("Multi Stage Limit")))
        maintewindow::RestoreZWarningHeight();
    return programAndVerify();
}

// Turns a link exception into a log entry, a message and false. A timeout is reported inside
// VerifyLimits and only passed on here, so the user sees one message per failure.
bool TStageLimit::programAndVerify()
{
    try {
        SendLowerLimits();
        SendUpperLimits();
        return VerifyLimits();
    } catch (const Exception& e) {
        qCWarning(lcStageLimit) << "programming the stage limits failed:" << e.text;
        WriteOperationLogEntry(OperationLogKind::Alarm, kNotChanged + QLatin1Char(' ') + e.text);
        MessageDlgPos(
            kNotChanged + QStringLiteral("\r\n") + e.text, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return false;
    }
}

// Sends what the last Apply call left in sentLower_. Before such a call the array holds zeros, so
// callers go through ApplyUserLimits or ApplyMachineRange first.
void TStageLimit::SendLowerLimits()
{
    for (int i = 0; i < kStageAxes; ++i) {
        // A named variable is needed because StageParam also hands readings back through this
        // argument, as CompareLimits uses it.
        double value = i == kRotation ? raisedTurn(sentLower_[i]) : sentLower_[i];
        Link().StageParam(kWriteLimit, static_cast<uint8_t>(i), value, kLowerParameter, 0);
    }
}

void TStageLimit::SendUpperLimits()
{
    for (int i = 0; i < kStageAxes; ++i) {
        double value = i == kRotation ? raisedTurn(sentUpper_[i]) : sentUpper_[i];
        Link().StageParam(kWriteLimit, static_cast<uint8_t>(i), value, kUpperParameter, 0);
    }
}

bool TStageLimit::VerifyLimits()
{
    // The controller takes a moment to store what it was sent; this blocks
    // the window on purpose so nothing moves the stage meanwhile.
    Sleep(1000);
    const int64_t start = GetTickCount();
    int tries = 0;
    for (;;) {
        pressReadStageData();
        // Both bounds must be reached: slow reads can use up 30 s in fewer than 30 tries, and the
        // controller still gets its full number of tries.
        if (GetTickCount() - start >= kConfirmTimeMs && tries >= kConfirmTries) {
            qCWarning(lcStageLimit) << "the stage controller did not confirm the limits";
            WriteOperationLogEntry(OperationLogKind::Alarm, kNotChanged);
            MessageDlgPos(kNotChanged, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
            return false;
        }
        // Sends again before tries 11 and 21, in case the first transfer was lost; tries > 0 keeps
        // the first round from repeating what was just sent.
        if (tries > 0 && tries % 10 == 0) {
            SendLowerLimits();
            SendUpperLimits();
        }
        ++tries;
        Sleep(1000);
        if (CompareLimits()) {
            pressReadStageData();
            return true;
        }
    }
}

// Reads the ten limits back one by one and stops at the first that differs. A link exception is
// not caught here and ends up in programAndVerify.
bool TStageLimit::CompareLimits()
{
    // Rotation may differ by up to 10 thousandths: 90000 sent and 90008 read is a match. The
    // second condition lets 360000 sent match a reading of 0.
    const auto matches = [](int axis, int32_t sent, double read) {
        const auto got = static_cast<int64_t>(std::llround(read));
        if (axis != kRotation)
            return got == sent;
        // A full turn reads back as the same angle as 0.
        return std::llabs(got - sent) <= 10 || (sent >= kLimitFullTurn - 9 && got % kLimitFullTurn <= 0);
    };
    for (const auto& [parameter, sent] :
        { std::pair { kLowerParameter, &sentLower_ }, std::pair { kUpperParameter, &sentUpper_ } }) {
        for (int i = 0; i < kStageAxes; ++i) {
            double value = 0.0;
            Link().StageParam(kReadLimit, static_cast<uint8_t>(i), value, parameter, 0);
            if (!matches(i, (*sent)[i], value))
                return false;
        }
    }
    return true;
}
