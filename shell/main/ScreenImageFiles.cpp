// The image files of either image screen: the shown picture with its overlay
// saved as a bitmap (for a result file) or exported as BMP, TIFF or JPEG
// through the "Export Image" dialog, and a picture file imported onto the
// screen. One routine for both windows, each for its own screen.
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QSaveFile>

#include "foundation/config/KyrSysInfo.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/imaging/PictureFile.h"
#include "foundation/config/HomePath.h"
#include "screens/browser/ImageExport.h"
#include "screens/manager/ScreenManager.h"
#include "screens/store/ImageIndexForm.h"
#include "foundation/windows/ScreenTools.h"

namespace
{
Q_LOGGING_CATEGORY(lcScreenFiles, "kyr.shell.export")

constexpr int kTiffLimit = 3000;
constexpr int kExportMessageX = 400;
constexpr int kExportMessageY = 400;

// The configured home path wins. The screens' own path is the fallback when KyrSysInfo does not
// exist yet or holds an empty path.
QString homePath()
{
    if (KyrSysInfo && !KyrSysInfo->GetHomePath().isEmpty())
        return KyrSysInfo->GetHomePath();
    return ScreensHomePath();
}

// Logs the failure and shows it in an error box at a fixed position. The reason is put in brackets
// after the file name, and an empty reason leaves the brackets out as well, so callers without one
// pass an empty string.
void reportFile(const QString& what, const QString& file, const QString& why)
{
    qCWarning(lcScreenFiles) << what << file << why;
    MessageDlgPos(Format(QStringLiteral("%s %s%s"), { what, QDir::toNativeSeparators(file),
                                                         why.isEmpty() ? QString() : QStringLiteral(" (") + why + ')' }),
        TMsgDlgType::mtError, mbOK, 0, kExportMessageX, kExportMessageY);
}

// The dialog's Name doubles as the mark that it was set up. Later exports return at once, so the
// file type, folder and file name from the previous export stay in place. FilterIndex counts from
// 1, so the 3 preselects JPEG.
void prepareExportDialog(TSaveDialog& dialog)
{
    if (!dialog.Name.isEmpty())
        return;
    dialog.Name = QStringLiteral("ExportImageDialog");
    dialog.Title = QStringLiteral("Export Image");
    dialog.Filter = QStringLiteral("Bitmap(*.bmp)|*.bmp|TIFF(*.tif)|*.tif|JPEG(*.jpg)|*.jpg");
    dialog.FilterIndex = 3;
    dialog.DefaultExt = QStringLiteral("bmp");
    dialog.InitialDir = MapWindowsPath(QStringLiteral("C:\\"));
}
} // namespace

// Builds the picture from the screen's raw image, not from a grab of the window, and paints the
// overlays on top. A failure is only logged here and returned as false; SaveScreenImageAs and
// ExportScreenImage turn it into a message for the operator.
bool TScreenTools::SaveScreenImage(const QString& FileName)
{
    if (!ScreenManager)
        return false;
    QImage picture;
    ScreenManager->LoadRawImage(ScreenNumber, picture);
    ScreenManager->ConvertBitmapTo24Bit(picture);
    // QPainter cannot paint on indexed images, so a picture in neither of the two accepted formats
    // is converted before the overlays are drawn.
    if (picture.format() != QImage::Format_RGB888 && picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before the picture is written; an active painter would
        // still hold the image.
        QPainter painter(&picture);
        ScreenManager->DrawOverlaysOnBitmap(ScreenNumber, painter, QRect(0, 0, picture.width(), picture.height()));
    }
    QString why;
    if (!imageexport::WritePicture(picture, FileName, imageexport::kBitmap, &why)) {
        qCWarning(lcScreenFiles) << "the screen's image cannot be written to" << FileName << why;
        return false;
    }
    return true;
}

void TScreenTools::SaveScreenImageAs(const QString& file)
{
    if (!SaveScreenImage(file))
        reportFile(QStringLiteral("Cannot save the image to"), file, QString());
}

// The screen is saved to a working bitmap before the dialog opens, and the export is made from
// that file. The result therefore shows the screen as it was when the command was given, even if
// scanning goes on while the operator chooses a name.
void TScreenTools::ExportScreenImage()
{
    const QString exportFile = JoinPath(homePath(), QStringLiteral("ExportImage.bmp"));
    if (!SaveScreenImage(exportFile)) {
        reportFile(QStringLiteral("Cannot save the image to"), exportFile, QString());
        return;
    }
    prepareExportDialog(ExportImageDialog);
    if (ExportImageDialog.FileName.isEmpty())
        ExportImageDialog.FileName = QStringLiteral("ExportImage");
    // The cast gives null when this object is not a widget, and the dialog then has no parent.
    if (!ExportImageDialog.Execute(dynamic_cast<QWidget*>(this)))
        return;
    const QString chosen = ExportImageDialog.FileName;
    // The next export opens in the folder chosen now, even if this one fails further down.
    ExportImageDialog.InitialDir = QFileInfo(chosen).absolutePath();

    QImage picture;
    QString why;
    if (!ReadWholePicture(exportFile, picture, &why)) {
        reportFile(QStringLiteral("Cannot read the image file"), exportFile, why);
        return;
    }
    int type = imageexport::kBitmap;
    // The filter chosen in the dialog decides the format, not the extension typed. Entry 1 and any
    // unexpected index keep the bitmap type set above.
    switch (ExportImageDialog.FilterIndex) {
    case 2:
        // One side at the limit is enough to refuse: 2999 x 2999 passes, 3000 x 10 does not.
        // Nothing has been written to the chosen file at this point.
        if (picture.width() >= kTiffLimit || picture.height() >= kTiffLimit) {
            MessageDlgPos(QStringLiteral("Too Large Image! This image size is Not supported for TIFF. Please select "
                                         "other Image Type."),
                TMsgDlgType::mtError, mbOK, 0, kExportMessageX, kExportMessageY);
            return;
        }
        type = imageexport::kTiff;
        break;
    case 3:
        type = imageexport::kJpeg;
        break;
    default:
        break;
    }
    // The name gets the extension of the chosen type, so the file name and its contents agree.
    const QString target = imageexport::ChangeFileExt(chosen, imageexport::ExtensionOf(type));
    if (!imageexport::WritePicture(picture, target, type, &why))
        reportFile(QStringLiteral("Cannot write the image file"), target, why);
}

void TScreenTools::ImportScreenImage(const QString& file)
{
    if (!ScreenManager || !ScreenManager->GetScanControl(ScreenNumber))
        return;
    TAxScanForm* shown = ScreenManager->GetScanControl(ScreenNumber);
    const QString temp = JoinPath(homePath(), QStringLiteral("TempImg.bmp"));
    QImage picture;
    QString why;
    // With the image store present, its grey conversion is read back from the temporary file;
    // without it, the source file is read directly.
    if (FormImageIndex) {
        if (!FormImageIndex->ConvertToGray8(file, temp))
            return; // the image store told the operator
        if (!ReadWholePicture(temp, picture, &why)) {
            reportFile(QStringLiteral("Cannot read the image file"), temp, why);
            return;
        }
    } else if (!ReadWholePicture(file, picture, &why)) {
        reportFile(QStringLiteral("Cannot read the image file"), file, why);
        return;
    }
    // The aspect ratio is given up so that the picture fills the control: 1000 x 500 on a 500 x
    // 500 control is squeezed to half its width.
    const QImage fitted = picture.convertToFormat(QImage::Format_Grayscale8)
                              .scaled(shown->width(), shown->height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!WriteGreyBitmap(fitted, temp)) {
        reportFile(QStringLiteral("Cannot write the image file"), temp, QString());
        return;
    }
    // Screen 1's picture becomes its raw image, so that a later print or
    // export shows it; screen 0 keeps the raw image it last scanned.
    if (ScreenNumber == 1) {
        const QString raw = ScreenManager->GetRawImageFileName(ScreenNumber);
        // A failure here is reported but does not stop the import; the picture is still loaded
        // from the temporary file.
        if (!WriteGreyBitmap(fitted, raw))
            reportFile(QStringLiteral("Cannot write the image file"), raw, QString());
    }
    // Stopping this screen's scan would also stop the other's when both use the same beam kind and
    // the other is scanning. In that case the control is taken as it is; otherwise it is fetched
    // through the call that gives a stopped one.
    const int other = ScreenNumber == 0 ? 1 : 0;
    TAxScanForm* control = nullptr;
    if (ScreenManager->GetBeamKind(ScreenNumber) == ScreenManager->GetBeamKind(other)
        && ScreenManager->IsScanning(other)) {
        // Both screens share the beam's scan: it must go on.
        control = shown;
    } else {
        control = ScreenManager->GetStoppedScanControl(ScreenNumber);
    }
    if (control && !control->LoadImageFile(temp))
        reportFile(QStringLiteral("Cannot read the image file"), temp, QString());
}
