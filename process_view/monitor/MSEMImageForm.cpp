/*
 * Records the monitoring images as a numbered series in a folder and lets the user page through
 * them, replay them or open an earlier folder. The settings in Param come from a parameter file,
 * and CaptureMonitorImage adds an image when a monitoring cycle delivers one. A small control file
 * beside the images holds the count and the name, from which a series is taken up again.
 * ImageCount is the length of the series and CurrentIndex the zero-based image on display, -1 for
 * none. File numbers wrap at ImageLimit, which must therefore stay above 0. Rec and Play exclude
 * each other, and ending a replay or closing the window leads back to recording.
 */
#include "process_view/monitor/MSEMImageForm.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/manager/ScreenManager.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/subview/SEMMonitorImage.h"

Q_LOGGING_CATEGORY(lcMSEMImage, "kyr.process_view.msem")

TFormMSEMImage* FormMSEMImage = nullptr;

namespace msemimageform
{

const QString kMSEMImageFormSection = QStringLiteral("SLICE_IMAGING_PARAMETER");
const QString kCtrlFile = QStringLiteral("MONITOR_CTRL.INI");
const QString kCtrlSection = QStringLiteral("MSEM_CONTROL");
const QStringList kImageExtensions = { QStringLiteral(".bmp"), QStringLiteral(".iif"), QStringLiteral(".raw"),
    QStringLiteral(".sif") };

// Empty without KyrSysInfo; paths built on it then begin with the backslash.
QString HomePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}

QString Bool01(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// A decimal text read back as a number; a text that is no number keeps the default.
double DecimalOf(const IniFile& f, const char* key, double def)
{
    // An empty default makes a missing key look like an empty one, so neither causes a warning.
    const QString text = f.ReadString(kMSEMImageFormSection, QLatin1String(key), QString());
    double v = def;
    if (!text.isEmpty() && !TryStrToFloat(text, v)) {
        qCWarning(lcMSEMImage) << f.FileName() << key << "is no number:" << text;
        // Puts the default back, whatever the failed conversion left in v.
        v = def;
    }
    return v;
}

// A folder chosen in the folder dialog (through the dialog service), starting
// in `start` when it exists, else in the home path; empty when none was chosen.
QString ChooseFolder(QWidget* parent, const char* name, const QString& start)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setObjectName(QLatin1String(name));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    const QString mapped = MapWindowsPath(start);
    dialog->setDirectory(QFileInfo(mapped).isDir() ? mapped : MapWindowsPath(HomePath()));
    // The dialog is run by ::ShowModal and not by its own exec(), so its two signals are passed on
    // as the modal results tested below.
    QObject::connect(dialog.get(), &QDialog::accepted, dialog.get(), [d = dialog.get()] { EndModal(d, mrOk); });
    QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [d = dialog.get()] { EndModal(d, mrCancel); });
    if (::ShowModal(dialog.get()) != mrOk)
        return QString();
    const QStringList chosen = dialog->selectedFiles();
    return chosen.isEmpty() || chosen.first().isEmpty() ? QString() : QDir::cleanPath(chosen.first());
}

} // namespace msemimageform

// ============================================================================ parameter files

QString TFormMSEMImage::DefaultParamFile()
{
    return msemimageform::HomePath() + QStringLiteral("\\Program\\SLICE_IMAGE\\SliceImageDefault.sip");
}

// Replaces Param and nothing else. Unlike LoadMonitoringPara it leaves the folder on display, the
// image name and the Rec button alone.
void TFormMSEMImage::LoadSliceImagingParameters(const QString& fileName)
{
    Param = ReadParamFile(fileName);
}

// Builds a complete record: a key that the file lacks takes the default given here. Keys and
// defaults belong together with the list in WriteParamFile, so a new setting has to be added to
// both.
TSliceImagingParam TFormMSEMImage::ReadParamFile(const QString& fileName)
{
    using namespace msemimageform;
    const IniFile f(ResolvePath(fileName));
    TSliceImagingParam p;
    const auto i = [&](const char* key, int def) { return f.ReadInteger(kMSEMImageFormSection, QLatin1String(key), def); };
    // Yes/no settings are stored as numbers. Any value but 0 reads as true, while Bool01 writes
    // only 1 and 0.
    const auto b = [&](const char* key, bool def) { return i(key, def ? 1 : 0) != 0; };
    const auto d = [&](const char* key, double def) { return f.ReadFloat(kMSEMImageFormSection, QLatin1String(key), def); };
    p.ImagePath = f.ReadString(kMSEMImageFormSection, QStringLiteral("IMAGE_PATH"), HomePath() + QStringLiteral("\\MSEM"));
    p.ImageName = f.ReadString(kMSEMImageFormSection, QStringLiteral("IMAGE_NAME"), QStringLiteral("MONITOR"));
    p.UseFrameAccum = b("USE_FRAME_ACCUM", false);
    p.FrameAccumCount = i("FRAME_ACCUME_COUNT", 10);
    // The key is spelled the same way in WriteParamFile, as are FRAME_ACCUME_COUNT and
    // USE_SEACH_PROC. Changing the spelling would make values in existing files unreadable. The
    // uint8_t casts here and below limit these fields to 0 to 255.
    p.ScanCondition = static_cast<uint8_t>(i("SACN_CONDITION", 10));
    p.ScanSpeed = static_cast<uint8_t>(i("SCAN_SPEED", 3));
    p.ScanSpeedSearch = static_cast<uint8_t>(i("SCAN_SPEED_SEARCH", 3));
    p.ScanDensity = static_cast<uint8_t>(i("SCAN_DENSITY", 0));
    p.ScanRotation = d("SCAN_ROTATION", 0.0);
    p.MagCode = i("MAG_CODE", 12);
    p.MagCodeSearch = i("MAG_CODE_SEARCH", 15);
    p.EnabledScanRotCtrl = b("ENABLED_SCANROT_CTRL", false);
    p.UseAutoFocus = b("USE_AUTOFOCUS", false);
    p.IntervalAutoFocus = i("INTERVAL_AUTOFOCUS", 0);
    p.AfScanAreaLeft = i("AF_SCAN_AREA_LEFT", -150);
    p.AfScanAreaTop = i("AF_SCAN_AREA_TOP", -150);
    p.AfScanAreaWidth = i("AF_SCAN_AREA_WIDTH", 300);
    p.AfScanAreaHeight = i("AF_SCAN_AREA_HEIGHT", 300);
    p.UseOLLinkZ = b("USE_OL_LINKZ", false);
    // Read through DecimalOf, like the two ACB targets below, so that text which is no number is
    // logged and replaced by the default.
    p.DeltaOLParZ = DecimalOf(f, "DELTA_OL_PAR_Z", 0.0);
    p.UseYShiftLinkZ = b("USE_YSHIFT_LINKZ", true);
    p.AcbTarget = DecimalOf(f, "ACB_TARGET", 50.0);
    p.AcbTargetForSearch = DecimalOf(f, "ACB_TARGET_FOR_SEARCH", 50.0);
    p.UseSearchProc = b("USE_SEACH_PROC", false);
    p.UseContrastBrightness = b("USE_CONTRAST_BRIGHTNESS", false);
    p.Brightness = d("BRIGHTNESS", 100.0);
    p.Contrast = d("CONTRAST", 100.0);
    p.SemAfcMode = static_cast<uint8_t>(i("SEM_AFC_MODE", 1));
    return p;
}

// Writes the whole record in one call and returns whether that succeeded. The folder is created
// first, since a parameter file may be given a place that does not exist yet.
bool TFormMSEMImage::WriteParamFile(const QString& fileName, const TSliceImagingParam& p)
{
    using namespace msemimageform;
    const QString path = ResolvePath(fileName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto n = [](int v) { return QString::number(v); };
    IniFile f(path);
    return f.WriteStrings(kMSEMImageFormSection,
        {
            { QStringLiteral("IMAGE_PATH"), p.ImagePath },
            { QStringLiteral("IMAGE_NAME"), p.ImageName },
            { QStringLiteral("USE_FRAME_ACCUM"), Bool01(p.UseFrameAccum) },
            { QStringLiteral("FRAME_ACCUME_COUNT"), n(p.FrameAccumCount) },
            { QStringLiteral("SACN_CONDITION"), n(p.ScanCondition) },
            { QStringLiteral("SCAN_SPEED"), n(p.ScanSpeed) },
            { QStringLiteral("SCAN_SPEED_SEARCH"), n(p.ScanSpeedSearch) },
            { QStringLiteral("SCAN_DENSITY"), n(p.ScanDensity) },
            { QStringLiteral("SCAN_ROTATION"), FloatToStr(p.ScanRotation) },
            { QStringLiteral("MAG_CODE"), n(p.MagCode) },
            { QStringLiteral("MAG_CODE_SEARCH"), n(p.MagCodeSearch) },
            { QStringLiteral("ENABLED_SCANROT_CTRL"), Bool01(p.EnabledScanRotCtrl) },
            { QStringLiteral("USE_AUTOFOCUS"), Bool01(p.UseAutoFocus) },
            { QStringLiteral("INTERVAL_AUTOFOCUS"), n(p.IntervalAutoFocus) },
            { QStringLiteral("AF_SCAN_AREA_LEFT"), n(p.AfScanAreaLeft) },
            { QStringLiteral("AF_SCAN_AREA_TOP"), n(p.AfScanAreaTop) },
            { QStringLiteral("AF_SCAN_AREA_WIDTH"), n(p.AfScanAreaWidth) },
            { QStringLiteral("AF_SCAN_AREA_HEIGHT"), n(p.AfScanAreaHeight) },
            { QStringLiteral("USE_OL_LINKZ"), Bool01(p.UseOLLinkZ) },
            { QStringLiteral("DELTA_OL_PAR_Z"), FloatToStr(p.DeltaOLParZ) },
            { QStringLiteral("USE_YSHIFT_LINKZ"), Bool01(p.UseYShiftLinkZ) },
            { QStringLiteral("ACB_TARGET"), FloatToStr(p.AcbTarget) },
            { QStringLiteral("ACB_TARGET_FOR_SEARCH"), FloatToStr(p.AcbTargetForSearch) },
            { QStringLiteral("USE_SEACH_PROC"), Bool01(p.UseSearchProc) },
            { QStringLiteral("USE_CONTRAST_BRIGHTNESS"), Bool01(p.UseContrastBrightness) },
            { QStringLiteral("BRIGHTNESS"), FloatToStr(p.Brightness) },
            { QStringLiteral("CONTRAST"), FloatToStr(p.Contrast) },
            { QStringLiteral("SEM_AFC_MODE"), n(p.SemAfcMode) },
        });
}

// Loads a parameter file and goes straight into live mode with it. An empty name reads the default
// file, but SliceParaFileName stays empty. The folder and name are taken over before Rec is
// pressed, because its handler then decides whether the series in that folder continues.
void TFormMSEMImage::LoadMonitoringPara(const QString& fileName)
{
    SliceParaFileName = fileName;
    Param = ReadParamFile(fileName.isEmpty() ? DefaultParamFile() : fileName);
    ReviewFolder = Param.ImagePath;
    CurrentImageName = Param.ImageName;
    if (FormMonitoringProperty)
        FormMonitoringProperty->ShowRecord();
    // KyrBtn_RecClick acts on the button's state, so the button is pressed before the handler is
    // called. The other places that switch Rec or Play in code keep the same order.
    KyrBtn_Rec->setDown(true);
    KyrBtn_RecClick(KyrBtn_Rec);
}

// An empty name writes the default file. The name is remembered even if writing fails; the failure
// is shown to the user and returned.
bool TFormMSEMImage::SaveMonitoringPara(const QString& fileName)
{
    SliceParaFileName = fileName;
    const bool ok = WriteParamFile(fileName.isEmpty() ? DefaultParamFile() : fileName, Param);
    if (!ok)
        MessageDlg(QStringLiteral("Cannot write ") + (fileName.isEmpty() ? DefaultParamFile() : fileName),
            TMsgDlgType::mtError, mbOK);
    return ok;
}

// ============================================================================ recording

QString TFormMSEMImage::ImageFileName(int32_t index, const QString& extension) const
{
    // The number wraps, so a long series overwrites its oldest files. If ImageLimit were 1000,
    // index 7 would give 007 and index 1007 would give 007 again.
    const int32_t number = index % ImageLimit;
    return ReviewFolder + QStringLiteral("\\") + CurrentImageName + QString::asprintf("%.3d", number) + extension;
}

// Without a control file the count is 0 and the name is the key's own text. That differs from an
// ordinary image name, so KyrBtn_RecClick then starts a new series.
void TFormMSEMImage::ReadControlFile()
{
    using namespace msemimageform;
    const IniFile f(ResolvePath(ReviewFolder + QStringLiteral("\\") + kCtrlFile));
    ImageCount = f.ReadInteger(kCtrlSection, QStringLiteral("TOTAL_IMAGES"), 0);
    CurrentImageName = f.ReadString(kCtrlSection, QStringLiteral("IMAGEFILE_NAME"), QStringLiteral("IMAGEFILE_NAME"));
}

// Writes into the recording folder and also makes it the folder on display, whatever ReviewFolder
// was before. The name stored is Param.ImageName, the one that KyrBtn_RecClick compares later.
bool TFormMSEMImage::WriteControlFile()
{
    using namespace msemimageform;
    ReviewFolder = Param.ImagePath;
    const QString folder = ResolvePath(ReviewFolder);
    if (!QDir().mkpath(folder))
        return false;
    IniFile f(QDir(folder).filePath(kCtrlFile));
    return f.WriteStrings(kCtrlSection,
        { { QStringLiteral("TOTAL_IMAGES"), QString::number(ImageCount) },
            { QStringLiteral("IMAGEFILE_NAME"), Param.ImageName } });
}

void TFormMSEMImage::DeleteImageFiles(const QString& folder)
{
    // Only the recording's own files go: other pictures kept in the same
    // folder (a folder a parameter file names may be anyone's) stay.
    QDir dir(ResolvePath(folder));
    const QString name = Param.ImageName;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files)) {
        const QString file = fi.fileName();
        // QFileInfo::suffix() leaves out the dot, which the list of extensions has. A file without
        // a suffix gives only "." and is passed over.
        const QString suffix = QLatin1Char('.') + fi.suffix();
        if (!msemimageform::kImageExtensions.contains(suffix, Qt::CaseInsensitive))
            continue;
        if (!file.startsWith(name, Qt::CaseInsensitive))
            continue;
        // What stands between the name and the suffix. For the name MONITOR, MONITOR012.bmp gives
        // "012" and is deleted, while MONITOR_012.bmp gives "_012" and stays.
        const QString digits = file.mid(name.size(), file.size() - name.size() - suffix.size());
        // ImageFileName pads to three digits but does not cut longer numbers, so three is the
        // least and not the exact length. MONITOR12.bmp is therefore not one of the recording's
        // files.
        bool number = digits.size() >= 3;
        for (QChar c : digits)
            number = number && c.isDigit();
        if (number && !QFile::remove(fi.absoluteFilePath()))
            qCWarning(lcMSEMImage) << "cannot delete" << fi.absoluteFilePath();
    }
}

void TFormMSEMImage::PrepareRecordFolder(int32_t index)
{
    SeqResult = 1;
    if (index >= 0)
        Param.ImagePath += QStringLiteral("_") + QString::asprintf("%.3d", index);
    ReviewFolder = Param.ImagePath;
    PreparedFolder = Param.ImagePath;
    CurrentImageName = Param.ImageName;
    CurrentIndex = -1;
    ImageCount = 0;
    KyrLabel_CurrentNo->setCaption(QStringLiteral("No. 0 / 0"));
    const QString folder = MapWindowsPath(Param.ImagePath);
    if (QFileInfo(folder).isDir()) {
        // Files of an earlier series with the same name would otherwise show up under the new
        // numbers.
        DeleteImageFiles(Param.ImagePath);
    } else if (!QDir().mkdir(folder)) {
        // mkdir makes only the last level, so it fails when the parent folder is missing.
        // StartPointImages creates the parent beforehand.
        SeqResult = 5;
        return;
    }
    if (!WriteControlFile())
        SeqResult = 5;
}

void TFormMSEMImage::StartPointImages(int32_t pointNo)
{
    const QString parent = QFileInfo(MapWindowsPath(Param.ImagePath)).path();
    if (!parent.isEmpty())
        (void)QDir().mkpath(parent);
    // A negative point number counts as 0, so a point's folder gets a suffix in every case.
    PrepareRecordFolder(std::max(0, pointNo));
}

// Begins a new series in a folder chosen by the user; cancelling changes nothing. Unlike
// PrepareRecordFolder it deletes no images: only the count starts again, and new images replace
// old ones of the same name and number.
void TFormMSEMImage::SelectRecordFolder()
{
    const QString chosen = msemimageform::ChooseFolder(this, "RecordFolderDialog", Param.ImagePath);
    if (chosen.isEmpty())
        return;
    Param.ImagePath = chosen;
    ReviewFolder = Param.ImagePath;
    MonitoringPropertyShowPath(Param.ImagePath);
    CurrentImageName = Param.ImageName;
    CurrentIndex = -1;
    ImageCount = 0;
    KyrLabel_CurrentNo->setCaption(QStringLiteral("No. 0 / 0"));
    const QString folder = MapWindowsPath(Param.ImagePath);
    if (QFileInfo(folder).isDir() || QDir().mkdir(folder))
        (void)WriteControlFile();
}

void TFormMSEMImage::UpdateCounter()
{
    // The index counts from 0 and the label from 1, so "no image" at -1 reads as No. 0.
    KyrLabel_CurrentNo->setCaption(QStringLiteral("No. %1 / %2").arg(CurrentIndex + 1).arg(ImageCount));
}

void TFormMSEMImage::setShown(const QImage& image)
{
    Shown = image;
    Image_SEMDisp->update();
}

void TFormMSEMImage::setButtons()
{
    KyrBtn_Next->setEnabled(ImageCount - 1 > CurrentIndex);
    // Images older than the last ImageLimit ones have lost their files to newer ones. If the limit
    // were 1000, then with 1200 images index 200 would be the oldest left, because 199 shares its
    // file number with 1199. In a shorter series the difference is negative and index 0 is the
    // end.
    if (ImageCount - ImageLimit >= CurrentIndex)
        KyrBtn_Prev->setEnabled(false);
    else
        KyrBtn_Prev->setEnabled(CurrentIndex > 0);
}

// Shows one image of the series in this window or, with "To L.View" ticked, in the thumbnail box.
// An index that is out of range or already on display only refreshes the buttons. Callers that
// need the picture loaded again, for example after a change of folder, therefore set CurrentIndex
// to -1 first.
void TFormMSEMImage::ShowImage(int32_t index)
{
    if (index != CurrentIndex && index >= 0 && index < ImageCount) {
        CurrentIndex = index;
        QImage bitmap;
        const QString bmp = ResolvePath(ImageFileName(index, QStringLiteral(".bmp")));
        // A missing or unreadable picture is replaced by a black one with a text, so that paging
        // and replay can go on past the gap.
        if (!QFileInfo::exists(bmp) || !bitmap.load(bmp)) {
            bitmap = QImage(Image_SEMDisp->size(), QImage::Format_RGB32);
            bitmap.fill(Qt::black);
            QPainter p(&bitmap);
            p.setFont(font());
            p.setPen(QColor(0, 255, 0));
            const QString text = QStringLiteral("Blank Image");
            const QFontMetrics fm(font());
            const int x = (bitmap.width() - fm.horizontalAdvance(text)) / 2;
            const int y = (bitmap.height() - fm.height()) / 2;
            // drawText expects the baseline, so the ascent is added to the top edge of the centred
            // text.
            p.drawText(x, y + fm.ascent(), text);
        }
        const QString iif = ResolvePath(ImageFileName(index, QStringLiteral(".iif")));
        if (QFileInfo::exists(iif)) {
            try {
                // Unreadable image information is logged and does not keep the picture from being
                // shown.
                ImageInfo->LoadFromIni(iif);
            } catch (const std::exception& e) {
                qCWarning(lcMSEMImage) << iif << e.what();
            }
        }
        TSEMMonitor* box = ViewFormSub ? ViewFormSub->FSEMMonitor : nullptr;
        if (CheckBox_ToLView->Checked() && box) {
            box->ShowSingleImage(index + 1, bitmap);
            box->SetWanted(true);
        } else {
            // The picture now appears in this window, so the box in the other view is hidden.
            if (box)
                box->SetWanted(false);
            setShown(bitmap);
        }
        UpdateCounter();
    }
    setButtons();
}

QWidget* TFormMSEMImage::screen0Window() const
{
    if (!ScreenManager)
        return nullptr;
    TScreenCtrl* s = ScreenManager->GetSubScreenCtrl();
    return s ? s->ImageForm : nullptr;
}

// Adds the finished scan of a window to the series; Timer_MonitorSequenceTimer calls it once the
// scan has ended. Nothing is recorded while Rec is up, as during a replay, or when the image
// information has BeamSrc 0. Files that cannot be written are logged, and the recording goes on.
void TFormMSEMImage::CaptureMonitorImage(QWidget* window)
{
    if (!KyrBtn_Rec->Down() || !ScreenManager || !window)
        return;
    TImageInfo* info = ScreenManager->GetImageInfoOfForm(window);
    TAxScanForm* control = ScreenManager->GetScanControlOfForm(window);
    if (!info || info->BeamSrc == 0 || !control)
        return;
    // The side view may have changed the strip's layout meanwhile.
    ProcessViewApplyThumbnailDivision();
    ImageInfo->CopyFrom(*info);
    const QImage bitmap = control->Image().convertToFormat(QImage::Format_RGB32);
    setShown(bitmap);
    // Counted before the files are written. If the bitmap then fails, its number remains in the
    // series and ShowImage draws the blank picture for it.
    ++ImageCount;
    CurrentIndex = ImageCount - 1;
    // Written before the image files because it also sets ReviewFolder to the recording folder,
    // and ImageFileName builds the paths below from that.
    if (!WriteControlFile())
        qCWarning(lcMSEMImage) << "cannot write the control file of" << ReviewFolder;
    if (!ImageInfo->SaveToIni(ResolvePath(ImageFileName(CurrentIndex, QStringLiteral(".iif")))))
        qCWarning(lcMSEMImage) << "cannot write the image information of" << CurrentIndex;
    KyrBtn_Next->setEnabled(false);
    KyrBtn_Prev->setEnabled(true);
    UpdateCounter();
    const QString bmp = ResolvePath(ImageFileName(CurrentIndex, QStringLiteral(".bmp")));
    const int screen = ScreenManager->GetScreenNo(window);
    if (!ScreenManager->SaveScanImage(screen, bmp))
        qCWarning(lcMSEMImage) << "cannot write" << bmp;
    if (!ScreenManager->SaveScanImageSif(screen, TScreenManager::MakeSideFileName(bmp, QStringLiteral(".raw"))))
        qCWarning(lcMSEMImage) << "cannot write the raw image of" << CurrentIndex;
    // Each slice image is also a sample of the wall's thickness.
    if (FactoryForm && FactoryForm->IsThicknessMonitoring() && FormThicknessAnalizer)
        FormThicknessAnalizer->AppendSampling();
    // The thumbnails are numbered from 1, like the counter label.
    if (ViewFormSub && ViewFormSub->FSEMMonitor)
        ViewFormSub->FSEMMonitor->AddImage(CurrentIndex + 1, bitmap);
}

// ============================================================================ buttons

void TFormMSEMImage::KyrBtn_FirstClick(QObject*)
{
    // The oldest image that still has its own files: the start of the last ImageLimit images, or 0
    // in a shorter series.
    const int32_t first = ImageCount - ImageLimit;
    ShowImage(first >= 0 ? first : 0);
}

void TFormMSEMImage::KyrBtn_PrevClick(QObject*)
{
    if (CheckBox_ToLView->Checked()) {
        // The box shows a whole division of thumbnails (none for a single image).
        const TSEMMonitor* box = ViewFormSub ? ViewFormSub->FSEMMonitor : nullptr;
        const int32_t division = box ? box->Mode() : 0;
        // Stops where a division would no longer be full. With Mode() at 4, index 3 still steps
        // back to 2, but index 2 stays. Without a box the division is 0 and the test does not hold
        // the step back.
        if (division - 1 <= CurrentIndex)
            ShowImage(CurrentIndex - 1);
        return;
    }
    ShowImage(CurrentIndex - 1);
}

void TFormMSEMImage::KyrBtn_NextClick(QObject*)
{
    // Needs no test for the end, since ShowImage ignores an index beyond the series.
    ShowImage(CurrentIndex + 1);
}

void TFormMSEMImage::KyrBtn_EndClick(QObject*)
{
    ShowImage(ImageCount - 1);
}

// Starts or stops the replay according to the button's state. Rec is released first, because a
// capture during the replay would move CurrentIndex to the newest image. Stopping presses Rec
// again, which returns to the recording folder and its last image.
void TFormMSEMImage::KyrBtn_PlayClick(QObject*)
{
    if (KyrBtn_Play->Down()) {
        if (KyrBtn_Rec->Down()) {
            KyrBtn_Rec->setDown(false);
            KyrBtn_RecClick(KyrBtn_Rec);
        }
        Timer_MonitorSEMPlay->setEnabled(true);
    } else {
        Timer_MonitorSEMPlay->setEnabled(false);
        if (!KyrBtn_Rec->Down()) {
            KyrBtn_Rec->setDown(true);
            KyrBtn_RecClick(KyrBtn_Rec);
        }
    }
}

// Shows the next image on each tick and ends the replay after the last. With 10 images and index 7
// on display, two ticks show 8 and 9, and the third releases Play, which brings back live mode.
void TFormMSEMImage::Timer_MonitorSEMPlayTimer()
{
    if (ImageCount > 0 && ImageCount - 1 > CurrentIndex) {
        ShowImage(CurrentIndex + 1);
        return;
    }
    KyrBtn_Play->setDown(false);
    KyrBtn_PlayClick(KyrBtn_Play);
}

// Releasing Rec only allows a folder to be opened. Pressing it ends a replay, goes back to the
// recording folder and reads its control file to see whether the series there can be continued.
void TFormMSEMImage::KyrBtn_RecClick(QObject*)
{
    if (!KyrBtn_Rec->Down()) {
        KyrBtn_Open->setEnabled(true);
        return;
    }
    if (KyrBtn_Play->Down()) {
        KyrBtn_Play->setDown(false);
        // Rec is already down here, so KyrBtn_PlayClick stops its timer without calling this
        // method again.
        KyrBtn_PlayClick(KyrBtn_Play);
    }
    KyrBtn_Open->setEnabled(false);
    ReviewFolder = Param.ImagePath;
    setWindowTitle(QStringLiteral("Monitor Review   Live Mode"));
    ReadControlFile();
    // The folder holds a series of another name, or none. The new one starts at 0, and the control
    // file is rewritten to match.
    if (Param.ImageName != CurrentImageName) {
        CurrentImageName = Param.ImageName;
        CurrentIndex = -1;
        ImageCount = 0;
        (void)WriteControlFile();
    } else {
        // Cleared so that ShowImage loads the last image even if its index is the one already on
        // display.
        CurrentIndex = -1;
        ShowImage(ImageCount - 1);
    }
    UpdateCounter();
}

// Shows a recorded folder without changing Param, so pressing Rec later returns to the recording
// folder. A folder without a control file is refused before anything changes, and the present
// series stays on display.
void TFormMSEMImage::OpenReviewFolder(const QString& folder)
{
    if (!QFileInfo::exists(ResolvePath(folder + QStringLiteral("\\") + msemimageform::kCtrlFile))) {
        MessageDlg(QStringLiteral("Review Data Not Found"), TMsgDlgType::mtError, mbOK);
        return;
    }
    ReviewFolder = folder;
    // The folder dialog starts here the next time it is opened.
    LastOpenedFolder = folder;
    setWindowTitle(QStringLiteral("Monitor Review   ") + folder);
    ReadControlFile();
    CurrentIndex = -1;
    ShowImage(ImageCount - 1);
    UpdateCounter();
}

void TFormMSEMImage::KyrBtn_OpenClick(QObject*)
{
    const QString chosen = msemimageform::ChooseFolder(this, "ReviewFolderDialog", LastOpenedFolder);
    if (!chosen.isEmpty())
        OpenReviewFolder(chosen);
}

// Clears the count and not the files: the images stay on disk until new captures, numbered from
// 000 again, overwrite them.
void TFormMSEMImage::KyrBtn_AllClearClick(QObject*)
{
    if (MessageDlg(QStringLiteral("Clear all data, OK ?"), TMsgDlgType::mtConfirmation, mbOK | mbCancel) != mrOk)
        return;
    CurrentIndex = -1;
    ImageCount = 0;
    KyrLabel_CurrentNo->setCaption(QStringLiteral("No. 0 / 0"));
    (void)WriteControlFile();
}

// Copies the image on display into a main screen, together with its information. Nothing happens
// when no image has been shown yet or the screen has no scan control.
void TFormMSEMImage::loadImageInto(int screen)
{
    if (!ScreenManager || CurrentIndex < 0)
        return;
    TScreenCtrl* s = ScreenManager->GetScreenCtrl(screen);
    QWidget* window = s ? s->ImageForm : nullptr;
    TAxScanForm* control = ScreenManager->GetScanControl(screen);
    if (!control)
        return;
    // The information is copied only after the picture has loaded, so a failed load leaves the
    // screen's old picture and old information together.
    if (!control->LoadImageFile(ResolvePath(ImageFileName(CurrentIndex, QStringLiteral(".bmp")))))
        return;
    if (TImageInfo* info = ScreenManager->GetImageInfo(screen))
        info->CopyFrom(*ImageInfo);
    if (window)
        if (TKYRDispInfo* overlay = ScreenManager->GetDispInfoOfForm(window))
            overlay->update();
}

void TFormMSEMImage::Menu_ToLeftViewClick(QObject*)
{
    loadImageInto(0);
}

void TFormMSEMImage::Menu_ToRightViewClick(QObject*)
{
    loadImageInto(1);
}

// ============================================================================ the window

namespace msemimageform
{

TKyrBtn* Button(QWidget* parent, const char* name, const QString& caption, const QString& hint, QRect r)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(caption);
    b->setToolTip(hint);
    b->setGeometry(r);
    return b;
}

} // namespace msemimageform

// Builds the window and its handlers only; FormCreate gives the series and the folders their
// starting values.
TFormMSEMImage::TFormMSEMImage(QWidget* parent)
    : TForm(parent)
    , ImageInfo(std::make_unique<TImageInfo>())
{
    using msemimageform::Button;
    setObjectName(QStringLiteral("FormMSEMImage"));
    setWindowTitle(QStringLiteral("Monitor Review"));
    setStayOnTop(true);
    resize(416, 562);
    PageControl_MSEM = new TPageControl(this);
    PageControl_MSEM->setObjectName(QStringLiteral("PageControl_MSEM"));
    PageControl_MSEM->setGeometry(0, 0, 416, 562);
    auto* page = new TTabSheet(PageControl_MSEM, QStringLiteral("Review"));
    page->setObjectName(QStringLiteral("TabSheet_Review"));
    auto* image = new TPaintBox(page);
    image->setObjectName(QStringLiteral("Image_SEMDisp"));
    image->setGeometry(4, 4, 400, 400);
    // The picture is stretched to the whole box, whatever its proportions. The black ground is
    // what shows before the first image.
    image->OnPaint = [this, image](QPainter& p) {
        p.fillRect(image->rect(), Qt::black);
        if (!Shown.isNull())
            p.drawImage(image->rect(), Shown);
    };
    Image_SEMDisp = image;
    PopupMenu_MSEM = new QMenu(this);
    PopupMenu_MSEM->setObjectName(QStringLiteral("PopupMenu_MSEM"));
    Menu_ToLeftView = PopupMenu_MSEM->addAction(QStringLiteral("To Left View"));
    Menu_ToLeftView->setObjectName(QStringLiteral("Menu_ToLeftView"));
    Menu_ToRightView = PopupMenu_MSEM->addAction(QStringLiteral("To Right View"));
    Menu_ToRightView->setObjectName(QStringLiteral("Menu_ToRightView"));
    connect(Menu_ToLeftView, &QAction::triggered, this, [this] { Menu_ToLeftViewClick(Menu_ToLeftView); });
    connect(Menu_ToRightView, &QAction::triggered, this, [this] { Menu_ToRightViewClick(Menu_ToRightView); });
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(image, &QWidget::customContextMenuRequested, this,
        [this, image](const QPoint& at) { PopupMenu_MSEM->popup(image->mapToGlobal(at)); });

    GrBox_ImageCtrl = new TGroupBox(QStringLiteral("Image Control"), page);
    GrBox_ImageCtrl->setObjectName(QStringLiteral("GrBox_ImageCtrl"));
    GrBox_ImageCtrl->setGeometry(4, 408, 400, 122);
    KyrLabel_CurrentNo = new TLabel(QStringLiteral("No. 0/0"), GrBox_ImageCtrl);
    KyrLabel_CurrentNo->setObjectName(QStringLiteral("KyrLabel_CurrentNo"));
    KyrLabel_CurrentNo->setGeometry(12, 20, 160, 20);
    KyrBtn_First = Button(GrBox_ImageCtrl, "KyrBtn_First", QStringLiteral("|<"), QStringLiteral("To First"), { 12, 46, 40, 30 });
    KyrBtn_Prev = Button(GrBox_ImageCtrl, "KyrBtn_Prev", QStringLiteral("<"), QStringLiteral("Previous"), { 56, 46, 40, 30 });
    KyrBtn_Play = Button(GrBox_ImageCtrl, "KyrBtn_Play", QStringLiteral(">"), QStringLiteral("Play"), { 100, 46, 40, 30 });
    KyrBtn_Next = Button(GrBox_ImageCtrl, "KyrBtn_Next", QStringLiteral(">|"), QStringLiteral("Next"), { 144, 46, 40, 30 });
    KyrBtn_End = Button(GrBox_ImageCtrl, "KyrBtn_End", QStringLiteral(">>|"), QStringLiteral("To Last"), { 188, 46, 40, 30 });
    KyrBtn_Rec = Button(GrBox_ImageCtrl, "KyrBtn_Rec", QStringLiteral("Rec"), QStringLiteral("Rec"), { 240, 46, 48, 30 });
    // Play and Rec are in groups of their own and may both be up, so each works as a switch. The
    // click handlers, not the groups, keep them from being down together.
    KyrBtn_Play->setGroupIndex(2);
    KyrBtn_Play->setAllowAllUp(true);
    KyrBtn_Rec->setGroupIndex(1);
    KyrBtn_Rec->setAllowAllUp(true);
    // Pressed before OnClick is assigned, so KyrBtn_RecClick does not run and read a control file
    // before the folders are set.
    KyrBtn_Rec->setDown(true);
    KyrBtn_Open = Button(GrBox_ImageCtrl, "KyrBtn_Open", QStringLiteral("Open"), QStringLiteral("Load Monitor Images"), { 296, 46, 44, 30 });
    // Live mode at design: no folder to open.
    KyrBtn_Open->setEnabled(false);
    KyrBtn_AllClear = Button(GrBox_ImageCtrl, "KyrBtn_AllClear", QStringLiteral("Clear"), QStringLiteral("Load Monitor Images"), { 344, 46, 44, 30 });
    CheckBox_ToLView = new TCheckBox(QStringLiteral("To L.View"), GrBox_ImageCtrl);
    CheckBox_ToLView->setObjectName(QStringLiteral("CheckBox_ToLView"));
    CheckBox_ToLView->setGeometry(12, 86, 120, 20);
    KyrBtn_First->OnClick = [this](QObject* s) { KyrBtn_FirstClick(s); };
    KyrBtn_Prev->OnClick = [this](QObject* s) { KyrBtn_PrevClick(s); };
    KyrBtn_Next->OnClick = [this](QObject* s) { KyrBtn_NextClick(s); };
    KyrBtn_End->OnClick = [this](QObject* s) { KyrBtn_EndClick(s); };
    KyrBtn_Play->OnClick = [this](QObject* s) { KyrBtn_PlayClick(s); };
    KyrBtn_Rec->OnClick = [this](QObject* s) { KyrBtn_RecClick(s); };
    KyrBtn_Open->OnClick = [this](QObject* s) { KyrBtn_OpenClick(s); };
    KyrBtn_AllClear->OnClick = [this](QObject* s) { KyrBtn_AllClearClick(s); };

    Timer_MSEMSeq = new TTimer(this);
    Timer_MSEMSeq->setInterval(200);
    Timer_MSEMSeq->setEnabled(false);
    Timer_MSEMSeq->OnTimer = [this] { Timer_MSEMSeqTimer(); };
    SetTag(Timer_MSEMSeq, 100);
    Timer_MonitorSEMPlay = new TTimer(this);
    // Sets the pace of the replay: two images a second.
    Timer_MonitorSEMPlay->setInterval(500);
    Timer_MonitorSEMPlay->setEnabled(false);
    Timer_MonitorSEMPlay->OnTimer = [this] { Timer_MonitorSEMPlayTimer(); };
}

TFormMSEMImage::~TFormMSEMImage() = default;

// Sets the state of an empty series in the MSEM folder under the home path, until a parameter file
// is loaded.
void TFormMSEMImage::FormCreate(QObject*)
{
    const QString home = msemimageform::HomePath();
    Param = TSliceImagingParam();
    Param.ImagePath = home + QStringLiteral("\\MSEM");
    CurrentIndex = -1;
    ImageCount = 0;
    ImageLimit = kImageLimit;
    LastOpenedFolder = home;
    ReviewFolder = Param.ImagePath;
    SliceParaFileName.clear();
    PreparedFolder.clear();
    // The folder of the default parameter file, created early so that it exists when the file is
    // first saved.
    QDir().mkpath(MapWindowsPath(home + QStringLiteral("\\Program\\SLICE_IMAGE")));
}

// Shows the newest image each time the window opens. With "To L.View" ticked the picture is in the
// other view, and only the counter is refreshed.
void TFormMSEMImage::FormShow(QObject*)
{
    if (!CheckBox_ToLView->Checked()) {
        const int32_t last = ImageCount - 1;
        // Makes ShowImage load the picture again even if the same index was shown before. In an
        // empty series last is also -1, and nothing is loaded.
        CurrentIndex = -1;
        ShowImage(last);
    }
    UpdateCounter();
}

// Leaves the window in live mode, because CaptureMonitorImage records only while Rec is down and
// monitoring may go on with the window closed. Ending a replay already presses Rec; the second
// test covers a folder that was open for review without a replay.
void TFormMSEMImage::FormClose(QObject*, TCloseAction&)
{
    if (KyrBtn_Play->Down()) {
        KyrBtn_Play->setDown(false);
        KyrBtn_PlayClick(KyrBtn_Play);
    }
    if (!KyrBtn_Rec->Down()) {
        KyrBtn_Rec->setDown(true);
        KyrBtn_RecClick(KyrBtn_Rec);
    }
    if (ViewFormSub && ViewFormSub->FSEMMonitor)
        ViewFormSub->FSEMMonitor->SetWanted(false);
}
