// The maintenance window's stage-limit group and the calls the stage
// limits make of this window.
#include <array>

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "stage/StageLimit.h"
#include "shell/appsel/AppSelect.h"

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
    StringGridStageMovingLimit->setColCount(kStageAxes + 1);
    StringGridStageMovingLimit->setRowCount(kLimitRows + 1);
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
        b->setGroupIndex(top);
        b->setAllowAllUp(true);
        return b;
    };
    KyrBtnLimitON = toggle("KyrBtnLimitON", QStringLiteral("Limit ON"), 24);
    KyrBtnLimitON->OnClick = [this](QObject* sender) { KyrBtnLimitONClick(sender); };
    KyrBtnEditStageMovingLimit = toggle("KyrBtnEditStageMovingLimit", QStringLiteral("Edit"), 72);
    KyrBtnEditStageMovingLimit->OnClick = [this](QObject* sender) { KyrBtnEditStageMovingLimitClick(sender); };
}

void TMainteForm::ShowStageLimits()
{
    if (!StageLimit)
        return;
    const TStageLimitTable& table = *StageLimit->Table;
    if (!KyrBtnEditStageMovingLimit->Down())
        for (int r = 1; r <= kLimitRows; ++r)
            for (int c = 1; c <= kStageAxes; ++c)
                StringGridStageMovingLimit->setCells(c, r, table.Cells(c, r));
    KyrBtnLimitON->setDown(table.LimitOn());
    KyrBtnLimitON->setEnabled(table.LimitOnEnabled());
}

void TMainteForm::KyrBtnLimitONClick(QObject*)
{
    if (!StageLimit)
        return;
    if (KyrBtnLimitON->Down())
        StageLimit->EnableLimit(0);
    else
        StageLimit->DisableLimit(0);
}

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
            if (!TryStrToCheckedFloat(cell, thousandths, kThousandths)
                || !TryStrToCheckedFloat(cell, values[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)])) {
                MessageDlgPos(Format(QStringLiteral("'%s' is not a valid number (%s, %s)."),
                                  { StringGridStageMovingLimit->Cells(c, r), StringGridStageMovingLimit->Cells(0, r),
                                      StringGridStageMovingLimit->Cells(c, 0) }),
                    TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
                ShowStageLimits();
                return;
            }
        }
    for (int r = 1; r <= kLimitRows; ++r)
        for (int c = 1; c <= kStageAxes; ++c)
            StageLimit->Table->setValue(static_cast<LimitRow>(r), static_cast<StageAxis>(c - 1),
                values[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]);
    StageLimit->SaveLimits();
    if (StageLimit->IsLimitEnabled(0))
        StageLimit->EnableLimit(0);
    else
        StageLimit->DisableLimit(0);
}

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

void TMainteForm::RestoreZWarningHeight()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : KyrRoot();
    const IniFile ini(JoinPath(home, QStringLiteral("KYRInitData.INI")));
    SetZWarningHeight(StrToFloatDef(
        ini.ReadString(QStringLiteral("STAGE"), QStringLiteral("Z_WARNING_HEIGHT"), QStringLiteral("5.0")), 5.0));
}

bool TMainteForm::CheckStageInLimits()
{
    if (!StageLimit)
        return false;
    try {
        TKyrCom& link = StageLimit->Link();
        for (int axis = 0; axis < kStageAxes; ++axis)
            if (link.IsStageAxisMoving(axis))
                return false;
        float p[kStageAxes] = {};
        link.GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
        for (int axis = 0; axis < kStageAxes; ++axis) {
            const double v = p[axis] / 1000.0;
            const auto a = static_cast<StageAxis>(axis);
            if (v < StageLimit->Table->Value(LimitRow::LimMin, a) - 0.001
                || v > StageLimit->Table->Value(LimitRow::LimMax, a) + 0.001) {
                qCWarning(lcMainte) << "the stage stands outside the new limits on axis" << axis;
                // PENDING(TMainteForm): run the sequence that brings the stage back inside the limits.
                return true;
            }
        }
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "checking the stage against its limits failed:" << e.text;
    }
    return false;
}
