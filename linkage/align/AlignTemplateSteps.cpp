// The pattern steps of the fine alignment: the two reference pictures of the
// wafer information become search models 1 (coarse, at magnification A) and 2
// (fine, at magnification B) of the linkage screen's scan control; a search
// turns the place of the pattern into its offset from the image centre in um,
// which the position adjustment and the die acquisition use. A pattern that
// is not found hands the point to the operator.
#include <cmath>
#include <cstdint>

#include <QImage>
#include <QLoggingCategory>
#include <QString>

#include "autoproc/sequence/RelayHeight.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/MainStripScan.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/window/DBImage.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "screens/ImageInfo.h"
#include "screens/capture/FormSmothingPara.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

Q_LOGGING_CATEGORY(lcAlignTemplate, "kyr.linkage.aligntemplate")

// Named, so that a unity batch with the other step files keeps them apart.
namespace aligntemplate
{
// From this debug mode on (software engineer) no template is made and no
// pattern searched: the offsets stay 0.
constexpr int kNoMatchingDebugMode = 10;
constexpr int kCoarseModel = 1;
constexpr int kFineModel = 2;
// The tilted reference pictures serve from this view inclination on (degrees).
constexpr double kTiltedViewFrom = 5.0;
// The electron column looks at the stage from 55 degrees.
constexpr double kElectronColumnTilt = 55.0;

const QString& patternNotFound()
{
    static const QString text
        = QStringLiteral("Could not find the reference pattern.\r\n\r\n Please specify by the manual.");
    return text;
}

double stageTiltDegrees()
{
    return KyrCom ? KyrCom->GetStageAxisPosition(3) / 1000.0 : 0.0;
}
} // namespace aligntemplate

bool TAlignSequence::writeTemplateBitmap(const QImage& image, const QString& file)
{
    // A scratch file, read back at once by the scan control: not forced to the disk.
    if (image.save(file, "BMP"))
        return true;
    qCWarning(lcAlignTemplate) << "cannot write" << file;
    return false;
}

int TAlignSequence::StepSetPatternTemplate()
{
    Owner->SetFineStepText(QStringLiteral("Set Pattern Template"));
    double t = aligntemplate::stageTiltDegrees();
    // The electron image looks at the stage from the electron column's angle.
    if (MainEbSelected())
        t -= aligntemplate::kElectronColumnTilt;
    TKyrBtn* view = std::fabs(t) >= aligntemplate::kTiltedViewFrom ? Owner->KyrBtnTiltView : Owner->KyrBtnFlatView;
    view->setDown(true);
    if (view == Owner->KyrBtnTiltView)
        Owner->KyrBtnTiltViewClick(nullptr);
    else
        Owner->KyrBtnFlatViewClick(nullptr);
    // Without a reference picture for this view there is nothing to match.
    if (Owner->DBImageCoarse->Picture().isNull() || Owner->DBImageFine->Picture().isNull())
        forceFineManual();
    return 1;
}

int TAlignSequence::getTemplate(bool fine)
{
    if (Owner->BtnFineAuto->Down())
        (void)StepSetPatternTemplate();
    if (Owner->BtnFineManu->Down())
        return 1;
    Owner->SetFineStepText(fine ? QStringLiteral("Get Template Image for Fine Matching.")
                                : QStringLiteral("Get Template Image for Coarse Matching."));
    if (GetDebugMode() >= aligntemplate::kNoMatchingDebugMode)
        return 1;
    QImage model
        = (fine ? Owner->DBImageFine : Owner->DBImageCoarse)->Picture().convertToFormat(QImage::Format_Grayscale8);
    (void)PreSmoothBitmap(model);
    const QString file = JoinPath(
        TFormLinkageApp::HomePath(), fine ? QStringLiteral("TempImgFine.bmp") : QStringLiteral("TempImgCoarse.bmp"));
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControlOfForm(Owner) : nullptr;
    // A search with a model left from another die or wafer would place the
    // point wrongly: without this template the operator sets the point.
    if (model.isNull() || !writeTemplateBitmap(model, file) || !scan
        || !scan->LoadModel(fine ? aligntemplate::kFineModel : aligntemplate::kCoarseModel, file)) {
        qCWarning(lcAlignTemplate) << "no" << (fine ? "fine" : "coarse") << "template model; the point is set by hand";
        forceFineManual();
    }
    return 1;
}

int TAlignSequence::StepGetCoarseTemplate()
{
    return getTemplate(false);
}

int TAlignSequence::StepGetFineTemplate()
{
    return getTemplate(true);
}

int TAlignSequence::StepWaitStageStopped()
{
    if (Owner->IsStageMoving())
        return 0;
    if (KyrCom)
        KyrCom->SetOpticsSelect(0);
    return 1;
}

bool TAlignSequence::searchPattern(int model)
{
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControlOfForm(Owner) : nullptr;
    if (!scan)
        return false;
    relayheight::PrepareSearch(*scan, AutoProcParameters());
    const double pixel = GetFovFactor(ScreenManager->GetBeamKindOfForm(Owner), ScreenManager->GetMagIndexOfForm(Owner));
    const TImageInfo* info = ScreenManager->GetImageInfoOfForm(Owner);
    relayheight::ModelHit hit;
    if (!relayheight::FindModel(*scan, model, pixel, 0.0, info ? info->TiltDirec : 0, aligntemplate::stageTiltDegrees(),
            Owner->DispInfo, hit))
        return false;
    MatchOffsetX = hit.X;
    MatchOffsetY = hit.Y;
    // The pixel position of the match, as the operator sees it in the image.
    Owner->SetFineStepText(Format(QStringLiteral("Offset XY = (%5.1f, %5.1f)"), { hit.px, hit.py }));
    return true;
}

int TAlignSequence::matchPattern(int model, const QString& panel)
{
    Owner->SetFineStepText(panel);
    MatchOffsetX = MatchOffsetY = 0.0;
    if (Owner->BtnFineManu->Down() || GetDebugMode() >= aligntemplate::kNoMatchingDebugMode)
        return 1;
    if (!searchPattern(model)) {
        forceFineManual();
        MessageDlgPos(aligntemplate::patternNotFound(), TMsgDlgType::mtError, mbOK, 0, kAlignMsgX,
            kAlignMsgY);
    }
    return 1;
}

int TAlignSequence::StepMatchCoarse()
{
    return matchPattern(aligntemplate::kCoarseModel, QStringLiteral("Matching... Coarse Image."));
}

int TAlignSequence::StepMatchFine()
{
    return matchPattern(aligntemplate::kFineModel, QStringLiteral("Matching... Fine Image."));
}

int TAlignSequence::matchFineTry(int attempt)
{
    // A later try runs only after the ones before it failed.
    if (attempt > 1 && !MatchFailed)
        return 1;
    Owner->SetFineStepText(QStringLiteral("Matching... Fine Image."));
    MatchOffsetX = MatchOffsetY = 0.0;
    if (Owner->BtnFineManu->Down())
        return 1;
    if (GetDebugMode() >= aligntemplate::kNoMatchingDebugMode) {
        if (attempt == 1)
            MatchFailed = true;
        return 1;
    }
    MatchFailed = !searchPattern(aligntemplate::kFineModel);
    // The last try hands the point to the operator; the message comes with the report step.
    if (MatchFailed && attempt == 3)
        forceFineManual();
    return 1;
}

int TAlignSequence::StepMatchFineTry1()
{
    return matchFineTry(1);
}

int TAlignSequence::StepMatchFineTry2()
{
    return matchFineTry(2);
}

int TAlignSequence::StepMatchFineTry3()
{
    return matchFineTry(3);
}

int TAlignSequence::StepReportMatchFailure()
{
    if (MatchFailed) {
        MatchOffsetX = MatchOffsetY = 0.0;
        MessageDlgPos(aligntemplate::patternNotFound(), TMsgDlgType::mtError, mbOK, 0, kAlignMsgX,
            kAlignMsgY);
    }
    return 1;
}
