// The processing view's image steps of the automatic pattern: the current
// area's part of the image, its threshold into a pattern with the auto bitmap
// generator's settings, the clean-up steps, and the rectangles of the slice
// drift correction with their settings file "SDC_Parameter.ini".
#include <algorithm>
#include <functional>
#include <vector>

#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <QSaveFile>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "foundation/config/KyrSysInfo.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/imaging/PictureFile.h"
#include "platform/vcl/PictureScale.h"
#include "process_view/run/BitmapSteps.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/endpoint/EditAcbAreaForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/ImageFilter.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcProcessImageSteps, "kyr.process_view.imagesteps")

namespace factoryformimagesteps
{

const QString kSdcSection = QStringLiteral("SDC_PARAMETER");

// The sizes of the drift correction's template and mask, as ratios of the
// scan image and of the template.
const settings::File kSdcParameterFile {
    "SDC_Parameter.ini",
    "TFactoryForm",
    false,
    {
        { "SDC_PARAMETER", "SDC_TEMPLATE_SIZE_RATIO", settings::Type::Float, "0.8", settings::kAnyNumber.min,
            settings::kAnyNumber.max, "", false, "" },
        { "SDC_PARAMETER", "SDC_MASK_SIZE_RATIO", settings::Type::Float, "1.5", settings::kAnyNumber.min,
            settings::kAnyNumber.max, "", false, "" },
    },
};
const settings::Declare kDeclareSdcParameterFile(kSdcParameterFile);

// The image filters' processing modes: grey-level and binary morphology.
constexpr int kGreyMode = 0x200;
constexpr int kBinaryMode = 0x1000;

// The bitmap written as the named picture file of the common data location,
// processed there in place by the image filters and read back. A step that
// fails leaves the bitmap as it was and says so in the log.
void ThroughFile(cv::Mat& bitmap, const QString& name, const std::function<bool(const QString&)>& process)
{
    if (bitmap.empty() || bitmap.type() != CV_8UC1)
        return;
    const QString file = QDir(MapWindowsPath(KyrSysInfo ? KyrSysInfo->GetHomePath() : QString())).filePath(name);
    const QImage picture(bitmap.data, bitmap.cols, bitmap.rows, static_cast<qsizetype>(bitmap.step),
        QImage::Format_Grayscale8);
    QSaveFile out(file);
    QImage back;
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "BMP") || !out.commit() || !process(file)
        || !ReadWholePicture(file, back) || back.size() != picture.size()) {
        qCWarning(lcProcessImageSteps) << "the image step through" << file << "failed; the bitmap is kept";
        return;
    }
    back = back.convertToFormat(QImage::Format_Grayscale8);
    for (int r = 0; r < bitmap.rows; ++r)
        std::copy_n(back.constScanLine(r), bitmap.cols, bitmap.ptr<uint8_t>(r));
}

} // namespace factoryformimagesteps

bool TFactoryForm::CaptureAreaImage(cv::Mat& bitmap)
{
    TKYRProc& areas = *ProcArea->KYRProc();
    if (areas.Count() == 0) {
        MessageDlgPos(QStringLiteral("Process data is not exist."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
    int index = ProcArea->CurrentIndex;
    if (index < 0)
        index = 0;
    if (index >= areas.Count())
        index = areas.Count() - 1;
    const TKYRProcData& a = *areas.GetItem(index);
    const int w = a.Right - a.Left + 1;
    const int h = a.Bottom - a.Top + 1;
    if (w < 1 || h < 1)
        return false;
    if (FormEditAcbArea)
        FormEditAcbArea->resize(w, h);
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
    if (!scan || scan->Image().isNull())
        return false;
    // The picture is read in place: only the area's part is copied.
    const QImage grey = scan->Image().format() == QImage::Format_Grayscale8
        ? scan->Image()
        : scan->Image().convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat image(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
        static_cast<size_t>(grey.bytesPerLine()));
    // The area control and the scan control show the same field, each at its
    // own size: the area's part is taken at the image's size and brought to
    // the area's.
    const double sx = PictureSizeOf(ProcArea).width() > 0 ? double(image.cols) / PictureSizeOf(ProcArea).width() : 1.0;
    const double sy = PictureSizeOf(ProcArea).height() > 0 ? double(image.rows) / PictureSizeOf(ProcArea).height() : 1.0;
    bitmapsteps::CopyArea(image,
        QRect(static_cast<int>(a.Left * sx), static_cast<int>(a.Top * sy), std::max(1, static_cast<int>(w * sx)),
            std::max(1, static_cast<int>(h * sy))),
        QSize(w, h), bitmap);
    return true;
}

void TFactoryForm::AutoBinarize(cv::Mat& bitmap)
{
    if (bitmap.empty() || bitmap.type() != CV_8UC1)
        return;
    const bitmapsteps::Histogram h = bitmapsteps::GreyHistogram(bitmap);
    int threshold = bitmapsteps::AutoThreshold(h, static_cast<int64_t>(bitmap.rows) * bitmap.cols);
    TFormSkeletonProcManager* generator = FormSkeletonProcManager;
    bool reverse = false;
    if (generator) {
        if (generator->AutoThreshold) {
            generator->SetThresholdValue(threshold);
            generator->SetAutoThreshold(true);
        } else {
            threshold = std::clamp(generator->ThresholdValue, 0, 255);
        }
        reverse = generator->ReversePattern;
        generator->SetHistogram(std::vector<double>(h.begin(), h.end()), threshold, reverse);
    }
    bitmapsteps::Binarize(bitmap, threshold, reverse);
}

double TFactoryForm::ZeroPixelPercent(const cv::Mat& bitmap)
{
    return bitmapsteps::ZeroPixelPercent(bitmap);
}

void TFactoryForm::ReduceNoise(cv::Mat& bitmap)
{
    const int level = FormSkeletonProcManager ? FormSkeletonProcManager->GetNoiseReductionLevel() : 1;
    factoryformimagesteps::ThroughFile(bitmap, QStringLiteral("NoiseReductionProcess"), [level](const QString& file) {
        return OpenImageFile(file, level, factoryformimagesteps::kGreyMode);
    });
}

void TFactoryForm::ExpandOutline(cv::Mat& bitmap)
{
    // The unprocessed (black) outline grows into the pattern.
    const int amount = FormSkeletonProcManager ? FormSkeletonProcManager->GetExpandOutLineSize() : 1;
    factoryformimagesteps::ThroughFile(bitmap, QStringLiteral("ExpandOutLineProcess"), [amount](const QString& file) {
        return ErodeImageFile(file, amount, factoryformimagesteps::kBinaryMode);
    });
}

void TFactoryForm::ClipFringe(cv::Mat& bitmap)
{
    if (FormSkeletonProcManager)
        bitmapsteps::ClipFringe(bitmap, FormSkeletonProcManager->GetFringeClippingSize());
}

void TFactoryForm::ApplyMaskArea(cv::Mat& bitmap)
{
    if (!FormEditAcbArea)
        return;
    const TFormEditAcbArea& e = *FormEditAcbArea;
    bitmapsteps::ApplyMask(bitmap, QRect(e.GetAcbLeft(), e.GetAcbTop(), e.GetAcbWidth(), e.GetAcbHeight()));
}

void TFactoryForm::MarkOutsideRect(cv::Mat& bitmap, int32_t Left, int32_t Top, int32_t Width, int32_t Height)
{
    bitmapsteps::MarkOutside(bitmap, QRect(Left, Top, Width, Height));
}

IniFile& TFactoryForm::sdcSettings()
{
    if (!FSdcIni)
        FSdcIni = std::make_unique<IniFile>(
            JoinPath(MapWindowsPath(KyrSysInfo ? KyrSysInfo->GetDataPath() : QString()), QStringLiteral("SDC_Parameter.ini")));
    return *FSdcIni;
}

double TFactoryForm::sdcRatio(const QString& key, double def)
{
    IniFile& ini = sdcSettings();
    if (!ini.ValueExists(factoryformimagesteps::kSdcSection, key))
        ini.WriteFloat(factoryformimagesteps::kSdcSection, key, def);
    return ReadFloatSetting(ini, factoryformimagesteps::kSdcParameterFile, factoryformimagesteps::kSdcSection, key);
}

double TFactoryForm::GetSDCTemplateSizeRatio()
{
    return sdcRatio(QStringLiteral("SDC_TEMPLATE_SIZE_RATIO"), 0.8);
}

double TFactoryForm::GetSDCMaskSizeRatio()
{
    return sdcRatio(QStringLiteral("SDC_MASK_SIZE_RATIO"), 1.5);
}

QSize TFactoryForm::sdcImageSize() const
{
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
    return scan ? QSize(scan->ImageWidth(), scan->ImageHeight()) : QSize(PictureSizeOf(ProcArea).width(), PictureSizeOf(ProcArea).height());
}

void TFactoryForm::GetSDCTemplateRect(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height)
{
    const QRect r = bitmapsteps::SdcTemplateRect(sdcImageSize(), GetSDCTemplateSizeRatio());
    Left = r.left();
    Top = r.top();
    Width = r.width();
    Height = r.height();
}

void TFactoryForm::GetSDCMaskRect(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height)
{
    const QRect r = sdcMaskRectOf(std::max(0, ProcArea->CurrentIndex));
    Left = r.left();
    Top = r.top();
    Width = r.width();
    Height = r.height();
}

QRect TFactoryForm::sdcMaskRectOf(int index)
{
    TKYRProc& areas = *ProcArea->KYRProc();
    const QSize image = sdcImageSize();
    QSize area(0, 0);
    if (index >= 0 && index < areas.Count()) {
        const TKYRProcData& a = *areas.GetItem(index);
        // The area is kept in pixels of the area control, the mark and the
        // template in pixels of the scan image; both show the same field.
        const double sx = PictureSizeOf(ProcArea).width() > 0 ? double(image.width()) / PictureSizeOf(ProcArea).width() : 1.0;
        const double sy = PictureSizeOf(ProcArea).height() > 0 ? double(image.height()) / PictureSizeOf(ProcArea).height() : 1.0;
        area = QSize(static_cast<int>(Round((a.Right - a.Left + 1) * sx)),
            static_cast<int>(Round((a.Bottom - a.Top + 1) * sy)));
    }
    // The drift window's reference mark, in image pixels.
    const TFormDriftCorrect* d = FormDriftCorrect;
    const QRect mark = d ? QRect(d->FRefLeft, d->FRefTop, d->FRefImageSize, d->FRefImageSize) : QRect();
    return bitmapsteps::SdcMaskRect(image, area, mark, GetSDCTemplateSizeRatio(), GetSDCMaskSizeRatio());
}
