#include "foundation/windows/AutoProcWindow.h"

#include <QImage>

#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/db/Table.h"

TKyrBtn* AutoProcStartButton()
{
    return FormAutoProc ? FormAutoProc->KyrBtnStart : nullptr;
}

bool AutoProcRunning()
{
    return FormAutoProc && FormAutoProc->KyrBtnStart && FormAutoProc->KyrBtnStart->Down();
}

const TAutoProcPara* AutoProcParameters()
{
    return FormAutoProc ? FormAutoProc->AutoProcPara.get() : nullptr;
}

Table* AutoProcPointTable()
{
    return FormAutoProc ? FormAutoProc->TableAutoProcData.get() : nullptr;
}

QString AutoProcMspFileName(const QString& procFile)
{
    return TFormAutoProc::GetMspFileName(procFile);
}

void AutoProcResizeBitmap(QImage& destination, const QImage& source)
{
    TFormAutoProc::ResizeBitmap(destination, source);
}

bool AutoProcPreSmoothing()
{
    return !FormAutoProc || FormAutoProc->IsPreSmoothing();
}

QString AutoProcPatternName()
{
    return FormAutoProc ? FormAutoProc->GetPatternName() : QStringLiteral("None");
}

QString AutoProcRecipeName()
{
    return FormAutoProc ? FormAutoProc->GetRecipeName() : QStringLiteral("None");
}

QString AutoProcRecipeDataFolder()
{
    return FormAutoProc ? FormAutoProc->GetRecipeDataFolder() : QStringLiteral("None");
}

int32_t AutoProcDieNoX()
{
    return FormAutoProc ? FormAutoProc->GetDieNoX() : 0;
}

int32_t AutoProcDieNoY()
{
    return FormAutoProc ? FormAutoProc->GetDieNoY() : 0;
}

int32_t AutoProcSubDieNoX()
{
    return FormAutoProc ? FormAutoProc->GetSubDieNoX() : 0;
}

int32_t AutoProcSubDieNoY()
{
    return FormAutoProc ? FormAutoProc->GetSubDieNoY() : 0;
}

namespace autoprocwindowcalls
{
AutoProcSlantOption SlantOf(const TAutoProcPara& para)
{
    return { para.GetUseSlantOffsetForAll(), para.GetNotUseSlantOffsetForAll(), para.GetFollowWaferInfo(),
        para.GetSlantOffsetValue() };
}
} // namespace autoprocwindowcalls

std::optional<AutoProcSlantOption> AutoProcWindowSlantOption()
{
    if (const TAutoProcPara* para = AutoProcParameters())
        return autoprocwindowcalls::SlantOf(*para);
    return std::nullopt;
}

AutoProcSlantOption AutoProcSlantOptionFromFile()
{
    const TAutoProcPara para;
    return autoprocwindowcalls::SlantOf(para);
}

std::pair<double, double> AutoProcDiePosiThreshold()
{
    const TAutoProcPara para(KyrSysInfo ? KyrSysInfo->GetHomePath() : QString());
    return { para.GetDiePosiThresholdX(), para.GetDiePosiThresholdY() };
}

void AutoProcInfoSetIdentifiers(const QString& lotID, const QString& slotID)
{
    if (FormAutoProcInfo)
        FormAutoProcInfo->SetIdentifiers(lotID, slotID);
}

int MeasureRecipeFileDialog(bool selecting)
{
    if (!KYRPropertyDlg_MeasureFile)
        CreateForm(KYRPropertyDlg_MeasureFile);
    return KYRPropertyDlg_MeasureFile->Execute(selecting);
}
