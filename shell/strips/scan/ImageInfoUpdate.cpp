// The image information of a screen's application window refreshed from the
// live instrument: pixels, pitch and field of view, stage position, beam,
// optics, detector, scan position, user and time. It runs on every zoom step,
// so it reads only what it needs once each.
#include <cmath>

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include "columns/ar/ArAdjForm.h"
#include "columns/sem/JSEMData.h"
#include "foundation/controls/KyrBtn.h"
#include "columns/sem/SEMData.h"
#include "foundation/windows/ColumnWindows.h"
#include "columns/asem/ZSEMData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PictureScale.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/strips/scan/ImageTools.h"
#include "screens/manager/ViewTables.h"
#include "screens/semcond/SemColumns.h"
#include "shell/main/KyrMainForm.h"
#include "foundation/windows/ScreenTools.h"

Q_DECLARE_LOGGING_CATEGORY(lcImageTools)

namespace
{
// What sets the two screens' image information apart.
struct InfoTraits {
    // Screen 0 refreshes only with a scan control.
    bool needsScanControl;
    // Screen 0 takes the pitch at the index its magnification box shows,
    // screen 1 at the screen manager's index.
    bool pitchFromMagBox;
    // Screen 1 on a machine with the tilted second ion column records the
    // tilt button's 0 or 55 degrees in place of the stage position.
    bool secondFibPosition;
};
constexpr InfoTraits kInfoTraits[2] = { { true, true, false }, { false, false, true } };

bool isDown(const QWidget* window, QPointer<TSpeedButton>& button, const char* name)
{
    if (!button && window)
        button = window->findChild<TSpeedButton*>(QLatin1String(name));
    return button && button->Down();
}
} // namespace

void TScreenTools::UpdateImageInfo()
{
    if (!AppImageInfo || !ScreenManager)
        return;
    const int screen = ScreenNumber == 0 ? 0 : 1;
    const InfoTraits& traits = kInfoTraits[screen];
    TAxScanForm* control = imagetools::ControlOfTools(*this);
    if (traits.needsScanControl && !control)
        return;
    TImageInfo& info = *AppImageInfo;
    const auto* window = dynamic_cast<const QWidget*>(this);
    const uint8_t kind = ScreenManager->GetBeamKind(screen);

    if (control) {
        // The picture's pixels, whatever size it is shown at.
        const QSize picture = PictureSizeOf(control);
        info.PixelV = picture.width();
        info.PixelH = picture.height();
    }
    const int magIndex = traits.pitchFromMagBox && CbBox_Mag ? CbBox_Mag->ItemIndex()
                                                             : ScreenManager->GetMagIndex(screen);
    info.Pitch = GetFovFactor(kind, magIndex);
    // The live image is unzoomed: the field of view is worked out at zoom 1,
    // not at a zoom the record still holds from a stored picture.
    info.ResetZoom();
    info.Width = info.GetDispPitch() * info.PixelV;
    info.Height = info.GetDispPitch() * info.PixelH;

    TKyrCom* link = KyrCom;
    try {
        if (link) {
            const int32_t direction = link->GetTiltDirec();
            info.TiltDirec = direction == 0 || direction == 2 ? 1 : 0;
        }
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        if (traits.secondFibPosition && IsSecondFIB()) {
            t = SubFibTiltAt55() ? 55000.0F : 0.0F;
        } else if (link) {
            link->GetStagePosition(x, y, z, t, r);
        }
        info.PosiX = x / 1000.0;
        info.PosiY = y / 1000.0;
        info.PosiZ = z / 1000.0;
        info.PosiT = t / 1000.0;
        info.PosiR = r / 1000.0;

        if (kind == beamkind::Eb) {
            const uint8_t semType = link ? link->GetSemType() : 0;
            double acc = 0.0;
            double current = 0.0;
            if (semType == semcolumns::kJType) {
                if (const TJSEMData* d = semcolumns::JSemData()) {
                    acc = d->GetAcc();
                    current = d->Ip;
                }
            } else if (semType == semcolumns::kAType) {
                if (const TZSEMData* d = semcolumns::ZSemData()) {
                    acc = d->GetAcc();
                    current = d->Ip;
                }
            } else {
                if (const TSEMData* d = semcolumns::MonitoringSemData())
                    current = d->Ip;
                // The field-emission source is run up by its own sequence,
                // not through the SEM data: the column's present
                // acceleration is what the picture was taken at.
                if (link)
                    acc = link->GetMSemAccV();
            }
            info.Acc = std::fabs(acc);
            info.ProbeCur = current;
        } else if (kind == beamkind::Ar) {
            TArData* ar = FormArAdj ? FormArAdj->ArData.get() : nullptr;
            info.Acc = ar ? std::fabs(ar->GetAcc()) : 0.0;
            info.ProbeCur = ar ? ar->Ip : 0.0;
        } else {
            info.Acc = Form_KyrMain ? AccIndexToKV(Form_KyrMain->AccIndex) : AccIndexToKV(5);
            info.ProbeCur = Form_KyrMain ? Form_KyrMain->ProbeCurrent : 0.0;
        }
        info.ApNo = kind == beamkind::Eb ? -1 : (link ? link->GetApNo() : 0);
        if (link) {
            info.CL = link->GetCLSet();
            info.OL = link->GetOLCSet();
        }
    } catch (const EOleError& e) {
        qCWarning(lcImageTools) << "the image information could not read the instrument:" << e.Message();
    }

    info.BeamSrc = kind == beamkind::Eb ? 1 : kind == beamkind::Fib ? 0 : kind == beamkind::Ar ? 4 : 2;
    info.DetectSrc = isDown(window, DetectorButtons[0], "BtnDetecElec") ? 1
        : isDown(window, DetectorButtons[1], "BtnDetecIon")              ? 0
        : isDown(window, DetectorButtons[2], "BtnDetecCam")              ? 2
                                                                         : 1;
    info.ScanX = ScreenManager->GetScreenBeamShiftX(screen);
    info.ScanY = ScreenManager->GetScreenBeamShiftY(screen);
    info.ScanR = ScreenManager->GetScreenScanRotAngle(screen);
    info.UserName = KyrSysInfo ? KyrSysInfo->UserName : QString();
    info.DateTime = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now());
    if (AppDispInfo)
        AppDispInfo->update();
}
