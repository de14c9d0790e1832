// The maintenance window's stage-limit group and the calls the stage
// limits make of this window.
#include <array>

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/numeric/Sequencer.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Grids.h"
#include "stage/StageLimit.h"

// Lets the user view, edit and switch the stage's moving limits, and brings a stage that stands
// outside them back inside. The grid mirrors the limit table except while Edit is down; releasing
// Edit checks the whole grid, stores it and applies it. CheckStageInLimits judges an idle stage
// and, if needed, starts a sequence that the safety timer runs step by step, so the window stays
// responsive during the move. The enabled timer is itself the mark of a running sequence, and
// endLimitSafetySequence stops it on success, failure or timeout.
Q_DECLARE_LOGGING_CATEGORY(lcMainte)

void TMainteForm::createStageLimitGroup()
{
    KyrGroupBoxStageMovingLimit = new TKyrGroupBox(this);
    KyrGroupBoxStageMovingLimit->setObjectName(QStringLiteral("KyrGroupBoxStageMovingLimit"));
    KyrGroupBoxStageMovingLimit->setCaption(QStringLiteral("Stage Moving Limit"));
    KyrGroupBoxStageMovingLimit->setGeometry(8, 8, 560, 220);

    StringGridStageMovingLimit = new TStringGrid(KyrGroupBoxStageMovingLimit);
    StringGridStageMovingLimit->setObjectName(QStringLiteral("StringGridStageMovingLimit"));
    StringGridStageMovingLimit->setGeometry(8, 24, 420, 150);
    // One column and one row more than the data, for the headings. A limit therefore stands at
    // column axis + 1 and at the row equal to its LimitRow value; both the display and the edit
    // rely on this.
    StringGridStageMovingLimit->setColCount(kStageAxes + 1);
    StringGridStageMovingLimit->setRowCount(kLimitRows + 1);
    // Indexed by column from 0 to kStageAxes, so there must be one entry per axis, in axis order,
    // after the blank corner.
    static const char* const heads[] = { "", "X(mm)", "Y(mm)", "Z(mm)", "T(deg)", "R(deg)" };
    for (int c = 0; c <= kStageAxes; ++c)
        StringGridStageMovingLimit->setCells(c, 0, QString::fromLatin1(heads[c]));
    static const char* const rows[] = { "", "Org Min", "Org Max", "Lim Min", "Lim Max" };
    for (int r = 1; r <= kLimitRows; ++r)
        StringGridStageMovingLimit->setCells(0, r, QString::fromLatin1(rows[r]));

    const auto toggle = [this](const char* name, const QString& caption, int top) {
        auto* b = new TKyrBtn(KyrGroupBoxStageMovingLimit);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(caption);
        b->setGeometry(440, top, 110, 40);
        // The top position doubles as the group number. As 24 and 72 differ, each button is a
        // group of its own, and with all-up allowed a second click releases it.
        b->setGroupIndex(top);
        b->setAllowAllUp(true);
        return b;
    };
    KyrBtnLimitON = toggle("KyrBtnLimitON", QStringLiteral("Limit ON"), 24);
    KyrBtnLimitON->OnClick = [this](QObject* sender) { KyrBtnLimitONClick(sender); };
    KyrBtnEditStageMovingLimit = toggle("KyrBtnEditStageMovingLimit", QStringLiteral("Edit"), 72);
    KyrBtnEditStageMovingLimit->OnClick = [this](QObject* sender) { KyrBtnEditStageMovingLimitClick(sender); };
}

// Copies the limit table to the grid and the button. Call it after a change of the table; it does
// not write to the table itself.
void TMainteForm::ShowStageLimits()
{
    if (!StageLimit)
        return;
    const TStageLimitTable& table = *StageLimit->Table;
    // While Edit is down the grid holds what the user is typing, and a refresh would overwrite it.
    // The limit button below is refreshed in either case.
    if (!KyrBtnEditStageMovingLimit->Down())
        for (int r = 1; r <= kLimitRows; ++r)
            for (int c = 1; c <= kStageAxes; ++c)
                StringGridStageMovingLimit->setCells(c, r, table.Cells(c, r));
    KyrBtnLimitON->setDown(table.LimitOn());
    KyrBtnLimitON->setEnabled(table.LimitOnEnabled());
}

// Down gives the button's new position, so a pressed button switches the limit on. Source 0 is the
// one this window switches; the minus-tilt restriction uses source 2.
void TMainteForm::KyrBtnLimitONClick(QObject*)
{
    if (!StageLimit)
        return;
    if (KyrBtnLimitON->Down())
        StageLimit->EnableLimit(0);
    else
        StageLimit->DisableLimit(0);
}

// Pressing Edit opens the grid for typing; releasing it takes the values over. All cells are
// parsed before the first is stored, so one bad cell leaves the table as it was.
void TMainteForm::KyrBtnEditStageMovingLimitClick(QObject*)
{
    if (!StageLimit)
        return;
    if (KyrBtnEditStageMovingLimit->Down()) {
        StringGridStageMovingLimit->setEditing(true);
        return;
    }
    StringGridStageMovingLimit->setEditing(false);
    // Limits are millimetres and degrees, which the controller takes as
    // thousandths in a Single: a number that would not fit is no number.
    constexpr double kThousandths = 1000.0;
    std::array<std::array<double, kStageAxes>, kLimitRows> values {};
    for (int r = 1; r <= kLimitRows; ++r)
        for (int c = 1; c <= kStageAxes; ++c) {
            const QString cell = StringGridStageMovingLimit->Cells(c, r);
            double thousandths = 0.0;
            // The cell is parsed twice: once scaled, just to learn whether the controller's number
            // can hold it, and once unscaled for the value that is kept. "12.5" is checked as
            // 12500 and stored as 12.5.
            if (!TryStrToCheckedFloat(cell, thousandths, kThousandths)
                || !TryStrToCheckedFloat(cell, values[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)])) {
                MessageDlgPos(Format(QStringLiteral("'%s' is not a valid number (%s, %s)."),
                                  { StringGridStageMovingLimit->Cells(c, r), StringGridStageMovingLimit->Cells(0, r),
                                      StringGridStageMovingLimit->Cells(c, 0) }),
                    TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
                // Edit is already up here, so this refills the grid from the table and drops all
                // typed values, not just the bad one.
                ShowStageLimits();
                return;
            }
        }
    // Grid rows match LimitRow directly, while axes count from 0: cell (1, 1) is row 1 of axis 0.
    for (int r = 1; r <= kLimitRows; ++r)
        for (int c = 1; c <= kStageAxes; ++c)
            StageLimit->Table->setValue(static_cast<LimitRow>(r), static_cast<StageAxis>(c - 1),
                values[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]);
    StageLimit->SaveLimits();
    // Repeats the call for the state source 0 is already in, after the save, so an edit does not
    // switch the limit on or off.
    if (StageLimit->IsLimitEnabled(0))
        StageLimit->EnableLimit(0);
    else
        StageLimit->DisableLimit(0);
}

// Reports a link error in a message box and does not pass it on, so callers cannot tell from this
// call whether the height was taken.
void TMainteForm::SetZWarningHeight(double height)
{
    if (!StageLimit)
        return;
    try {
        StageLimit->Link().SetZWarningHeight(height);
    } catch (const Exception& e) {
        MessageDlgPos(e.text, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
}

// Sets the height back to the one stored in the file, for use after a temporary height.
void TMainteForm::RestoreZWarningHeight()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : KyrRoot();
    const IniFile ini(JoinPath(home, QStringLiteral("KYRInitData.INI")));
    SetZWarningHeight(ReadFloatSetting(ini, QStringLiteral("STAGE"), QStringLiteral("Z_WARNING_HEIGHT")));
}

namespace maintestagelimit
{
// One thousandth of a millimetre or degree, the stage's own unit. With an upper limit of 50, a
// position of 50.0005 counts as inside, while 50.002 counts as outside and is taken to 50.
constexpr double kLimitTolerance = 0.001;

// The idle stage's position (mm, degrees) and whether any axis lies outside
// the user limits; each axis of `inside` is taken to its nearest limit.
bool outsideLimits(TKyrCom& link, std::array<double, kStageAxes>& inside)
{
    float p[kStageAxes] = {};
    link.GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
    bool outside = false;
    for (int axis = 0; axis < kStageAxes; ++axis) {
        // The link gives thousandths and the table holds millimetres and degrees: 12500 becomes
        // 12.5.
        const double v = p[axis] / 1000.0;
        const auto a = static_cast<StageAxis>(axis);
        const double lower = StageLimit->Table->Value(LimitRow::LimMin, a);
        const double upper = StageLimit->Table->Value(LimitRow::LimMax, a);
        // The present position is the starting value, so an axis within its limits is later sent
        // to where it already stands.
        inside[static_cast<size_t>(axis)] = v;
        if (v < lower - kLimitTolerance) {
            inside[static_cast<size_t>(axis)] = lower;
            outside = true;
        } else if (v > upper + kLimitTolerance) {
            inside[static_cast<size_t>(axis)] = upper;
            outside = true;
        }
    }
    return outside;
}

bool anyAxisMoving(TKyrCom& link)
{
    for (int axis = 0; axis < kStageAxes; ++axis)
        if (link.IsStageAxisMoving(axis))
            return true;
    return false;
}
} // namespace maintestagelimit

// Returns true only if it started the sequence. False covers a stage inside its limits, but also
// one that is moving, a sequence already running and a failed check, so it does not prove that the
// stage is inside.
bool TMainteForm::CheckStageInLimits()
{
    if (!StageLimit || LimitSafetyRunning())
        return false;
    try {
        TKyrCom& link = StageLimit->Link();
        if (maintestagelimit::anyAxisMoving(link))
            return false;
        // Needed for the call but not used further: the sequence works out its targets again when
        // it moves.
        std::array<double, kStageAxes> inside {};
        if (!maintestagelimit::outsideLimits(link, inside))
            return false;
        qCWarning(lcMainte) << "the stage stands outside the new limits; it is brought inside";
        startLimitSafetySequence();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "checking the stage against its limits failed:" << e.text;
    }
    return false;
}

bool TMainteForm::LimitSafetyRunning() const
{
    return TimerStageLimitSafetyMove && TimerStageLimitSafetyMove->enabled();
}

// Only prepares the steps; the first one runs at the first timer tick, half a second later. A step
// returns 1 to go on and -1 to be run again at the next tick.
void TMainteForm::startLimitSafetySequence()
{
    if (!SeqStageLimitSafety)
        SeqStageLimitSafety = new TSequencer(this);
    SeqStageLimitSafety->Clear();
    // 1. The axes outside go to their nearest limit in one move; the others stay.
    SeqStageLimitSafety->AddStep([this]() -> int32_t {
        TKyrCom& link = StageLimit->Link();
        std::array<double, kStageAxes> inside {};
        // Checked afresh, as time has passed since the sequence was started. If the stage is
        // inside by now, no move is sent and the later steps simply confirm it.
        if (maintestagelimit::outsideLimits(link, inside))
            link.MoveStageAll(inside[0] * 1000.0, inside[1] * 1000.0, inside[2] * 1000.0, inside[3] * 1000.0,
                inside[4] * 1000.0, 0);
        return 1;
    });
    // 2. The move's end.
    SeqStageLimitSafety->AddStep(
        [this]() -> int32_t { return maintestagelimit::anyAxisMoving(StageLimit->Link()) ? -1 : 1; });
    // 3. Where it stopped.
    SeqStageLimitSafety->AddStep([this]() -> int32_t {
        std::array<double, kStageAxes> inside {};
        limitSafetyFailed_ = maintestagelimit::outsideLimits(StageLimit->Link(), inside);
        return 1;
    });
    // 4. The outcome.
    SeqStageLimitSafety->AddStep([this]() -> int32_t {
        endLimitSafetySequence(limitSafetyFailed_ ? kLimitSafetyFailedText : QString());
        return 1;
    });
    // The state is reset before the timer is enabled, so the first tick finds step one, no pending
    // retry and a fresh start time.
    SeqStageLimitSafety->Reset();
    limitSafetyRetry_ = false;
    limitSafetyFailed_ = false;
    limitSafetyStart_ = GetTickCount();
    TimerStageLimitSafetyMove->setInterval(500);
    TimerStageLimitSafetyMove->setEnabled(true);
}

void TMainteForm::endLimitSafetySequence(const QString& failure)
{
    // Stopped before the message box opens: the box handles events while it waits, and a further
    // tick would run the sequence again beneath it.
    TimerStageLimitSafetyMove->setEnabled(false);
    if (failure.isEmpty()) {
        if (StatusBar_Mainte && !StatusBar_Mainte->Panels().empty()) {
            StatusBar_Mainte->Panels()[0].Text = QStringLiteral("Stage moved inside the moving limits.");
            StatusBar_Mainte->update();
        }
        return;
    }
    qCWarning(lcMainte) << failure;
    MessageDlgPos(failure, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}

// Runs one step per tick. An exception from a step ends the sequence with its text as the failure.
void TMainteForm::TimerStageLimitSafetyMoveTimer()
{
    if (!SeqStageLimitSafety || !StageLimit) {
        TimerStageLimitSafetyMove->setEnabled(false);
        return;
    }
    // The limit covers the whole sequence from its start, not each step, so a stage that does not
    // come to rest cannot keep it waiting for good.
    if (GetTickCount() - limitSafetyStart_ > kLimitSafetyWaitMs) {
        endLimitSafetySequence(kLimitSafetyFailedText);
        return;
    }
    try {
        // While the axes move, step two returns -1 and Retry runs it again every 500 ms; once it
        // returns 1, Next goes on to step three.
        const int32_t r = limitSafetyRetry_ ? SeqStageLimitSafety->Retry(0) : SeqStageLimitSafety->Next(0);
        limitSafetyRetry_ = r < 0;
    } catch (const Exception& e) {
        endLimitSafetySequence(e.text);
        return;
    }
    if (!limitSafetyRetry_ && SeqStageLimitSafety->Index() >= SeqStageLimitSafety->Count())
        TimerStageLimitSafetyMove->setEnabled(false);
}
