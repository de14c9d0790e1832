// A screen's picture going into the image store and a stored picture coming
// back onto a screen: members of the screens' shared tools, kept beside the
// store they serve.
#include <QLoggingCategory>
#include <QScopeGuard>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Paths.h"
#include "foundation/config/HomePath.h"
#include "platform/axscan/AxScanForm.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"
#include "foundation/windows/ScreenTools.h"

Q_DECLARE_LOGGING_CATEGORY(lcImageStore)

bool TScreenTools::ShowStoredImage()
{
    if (!AppScanControl || !AppImageInfo || !FormImageIndex)
        return false;
    const int screen = ScreenNumber == 0 ? 0 : 1;
    TAxScanForm* control = AppScanControl;
    const QImage& stored = FormImageIndex->DisplayPicture;
    const QSize size = control->Image().isNull() ? control->size() : control->Image().size();
    // The picture goes through "TempImg.bmp", where other windows pick up
    // what a screen last showed, and into the screen's raw image.
    const QString temp = JoinPath(ScreensHomePath(), QStringLiteral("TempImg.bmp"));
    if (!stored.isNull()) {
        const QImage picture =
            imagestore::ToGray8(stored.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (!picture.save(temp, "BMP"))
            qCWarning(lcImageStore) << "the stored picture could not be written to" << temp;
        if (ScreenManager && !picture.save(ScreenManager->GetRawImageFileName(screen), "BMP"))
            qCWarning(lcImageStore) << "the stored picture could not be kept as the screen's raw image";
    }
    // While both screens show one beam and this screen scans, the scan is
    // shared with the other screen: the picture goes in without stopping it.
    const bool shared = ScreenManager && AppForm && ScreenManager->GetBeamKind(0) == ScreenManager->GetBeamKind(1)
        && ScreenManager->IsScanning(ScreenOfStripWindow(screen, AppForm));
    if (!shared) {
        if (ScreenManager && AppForm)
            control = ScreenManager->GetStoppedScanControl(ScreenOfStripWindow(screen, AppForm));
        else if (control->IsScanning())
            control->StopScanning();
        if (!control)
            return false;
    }
    if (!stored.isNull() && !control->LoadImageFile(temp))
        qCWarning(lcImageStore) << "the stored picture could not be shown from" << temp;
    const TImageInfo& from = *FormImageIndex->ImageInfo;
    TImageInfo& to = *AppImageInfo;
    to.Title = from.Title;
    to.UserName = from.UserName;
    to.DateTime = from.DateTime;
    to.Pitch = size.width() > 0 ? from.GetDispWidth() / size.width() : from.Pitch;
    to.Width = from.GetDispWidth();
    to.Height = from.GetDispHeight();
    to.ProbeCur = from.ProbeCur;
    to.Acc = from.Acc;
    to.ApNo = from.ApNo;
    to.BeamSrc = from.BeamSrc;
    to.DetectSrc = from.DetectSrc;
    to.CL = from.CL;
    to.OL = from.OL;
    to.PosiX = from.PosiX;
    to.PosiY = from.PosiY;
    to.PosiZ = from.PosiZ;
    to.PosiT = from.PosiT;
    to.PosiR = from.PosiR;
    to.DefectId = from.DefectId;
    to.ClassCode = from.ClassCode;
    to.Memo = from.Memo;
    if (AppDispInfo)
        AppDispInfo->update();
    return true;
}

bool TScreenTools::RegisterScreenImage()
{
    if (!AppImageInfo || !FormImageIndex)
        return false;
    // A live screen stores the frame it shows now: its conditions and time
    // are read afresh. A stopped screen's information was taken when its
    // last frame was, and stays.
    if (AppScanControl && AppScanControl->IsScanning() != 0)
        UpdateImageInfo();
    const TImageInfo& info = *AppImageInfo;
    const QString beam = info.BeamSrc == 1 ? QStringLiteral("SEM")
        : info.BeamSrc == 4                ? QStringLiteral("Ar")
                                           : QStringLiteral("SIM");
    const QString detector = info.DetectSrc == 0 ? QStringLiteral("Secondary Ion")
        : info.DetectSrc == 2                    ? QStringLiteral("CCD Camera")
                                                 : QStringLiteral("Secondary Electron");
    QImage bitmap;
    if (GetGenesis() == 0 && AppScanControl)
        bitmap = AppScanControl->Image();
    const QString user = KyrSysInfo ? KyrSysInfo->UserName : QString();
    // The title typed in the store's dialog belongs to this screen's picture
    // alone, not to the other screen's.
    if (FormSaveImage) {
        FormSaveImage->TitledInfo = AppImageInfo;
        FormSaveImage->TitledOverlay = AppDispInfo;
    }
    const auto unname = qScopeGuard([] {
        if (FormSaveImage) {
            FormSaveImage->TitledInfo = nullptr;
            FormSaveImage->TitledOverlay = nullptr;
        }
    });
    // The store reports a failed registration itself; the screen's part was done.
    if (!FormImageIndex->RegisterImage(info.Title, info.DateTime, user, bitmap, beam, detector, info.PixelH, info.ApNo,
            info.GetDispWidth(), info.Acc, info.CL, info.OL, info.ProbeCur, info.PosiX, info.PosiY, info.PosiZ,
            info.PosiT, info.PosiR, QStringLiteral("LotID"), ScreenWaferID(), QStringLiteral("LayerID"), info.DefectId,
            info.ClassCode, info.Memo, AppScratchPad, true))
        qCInfo(lcImageStore) << "the screen's picture was not stored";
    return true;
}
