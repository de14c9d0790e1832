/*
 * Writes pictures to disk as TIFF, JPEG or BMP and finds names for exported and imported ones.
 * ExportPictures runs a batch: it asks a callback for each picture and title, gets a free path
 * from ExportNames and hands both to WritePicture, which converts to 24-bit RGB and picks the
 * encoder. Each format reaches its final path only once the whole file has been written, so a
 * failed export leaves an earlier file of that name as it was. Failures come back as false with a
 * reason in an optional string. BurnInOverlay draws the display marks into a copy of a picture.
 */
#include "screens/browser/ImageExport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <jpeglib.h>
#include <tiffio.h>

#include "platform/base/Dialogs.h"
#include "platform/imaging/PictureFile.h"
#include "screens/KYRDispInfo.h"
#include "screens/annotation/KYRScratchPad.h"

namespace imageexport
{

namespace
{
Q_LOGGING_CATEGORY(lcExport, "kyr.screens.export")

constexpr int kJpegQuality = 100;

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

// QSaveFile writes to a temporary file and puts it in place on commit. Returning early on an error
// drops that file, and the target stays untouched.
bool writeBytes(const QByteArray& bytes, const QString& path, QString* why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        setWhy(why, file.errorString());
        return false;
    }
    return true;
}

// base has to stay the first member: libjpeg knows only the jpeg_error_mgr, and the error callback
// casts its address back to the whole struct to reach message.
struct JpegErrorExit {
    jpeg_error_mgr base;
    char message[JMSG_LENGTH_MAX];
};

// Expects Format_RGB888, three bytes a pixel in the order red, green, blue; other formats would be
// misread.
bool encodeRgbJpeg(const QImage& rgb, QByteArray& out, QString* why)
{
    jpeg_compress_struct cinfo {};
    JpegErrorExit err {};
    cinfo.err = jpeg_std_error(&err.base);
    // libjpeg's default exit ends the process; an error here becomes a false result.
    err.base.error_exit = [](j_common_ptr c) {
        auto* e = reinterpret_cast<JpegErrorExit*>(c->err);
        (*c->err->format_message)(c, e->message);
        throw std::runtime_error(e->message);
    };
    // Starting from null makes jpeg_mem_dest allocate the memory itself, with malloc, which is why
    // it is released with free and not delete.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    try {
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
        cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so that is set first. They also set a
        // quality of their own, so ours has to come after them.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // libjpeg moves next_scanline on by itself. Its row type is not const although it only
            // reads the row, hence the cast.
            auto* row = const_cast<JSAMPLE*>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    } catch (const std::exception& e) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        setWhy(why, QString::fromLocal8Bit(e.what()));
        return false;
    }
    jpeg_destroy_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress. QByteArray takes a copy, so the
    // buffer can be freed next.
    out = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    free(buffer);
    return true;
}

bool writeTiff(const QImage& rgb, const QString& path, QString* why)
{
    const QFileInfo target(path);
    // The temporary file lies in the target's own folder, because a rename cannot move a file to
    // another file system.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.export-XXXXXX.tif"));
    if (!temp.open()) {
        setWhy(why, temp.errorString());
        return false;
    }
    // Closing keeps the file and its name; libtiff then opens it again by that name.
    temp.close();
    // This setting holds for the whole process and stays in force after the call.
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(QFile::encodeName(temp.fileName()).constData(), "w");
    if (!tif) {
        setWhy(why, QStringLiteral("the TIFF file cannot be made"));
        return false;
    }
    // The chain stops at the first tag that is refused. The strip size comes last because libtiff
    // works it out from the width, samples and bits set before it.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rgb.width()))
        && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rgb.height()))
        && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8)
        && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
        && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
        && TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
        && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE)
        && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // Holds the pixels without QImage's padding: a row 5 pixels wide has 15 bytes here but takes
    // 16 in the image. libtiff also wants a writable buffer, which the const picture cannot give.
    std::vector<uint8_t> row(static_cast<size_t>(rgb.width()) * 3);
    for (int y = 0; ok && y < rgb.height(); ++y) {
        std::copy_n(rgb.constScanLine(y), row.size(), row.begin());
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // The flush stands left of && so that it runs even after a failed row. It has to come before
    // TIFFClose, which returns no result, so a late write error would go unseen.
    ok = TIFFFlush(tif) == 1 && ok;
    TIFFClose(tif);
    if (!ok) {
        setWhy(why, QStringLiteral("the TIFF file could not be written"));
        return false;
    }
    std::error_code ec;
    // Replaces an existing file of that name. On an error the temporary file is removed when temp
    // goes out of scope.
    std::filesystem::rename(QFile::encodeName(temp.fileName()).toStdString(), QFile::encodeName(path).toStdString(), ec);
    if (ec) {
        setWhy(why, QString::fromStdString(ec.message()));
        return false;
    }
    // The file now bears its final name, so temp has nothing left to delete.
    temp.setAutoRemove(false);
    return true;
}

} // namespace

// An unknown type counts as a bitmap, as it does in WritePicture; the two have to agree, or a
// file's ending would not fit its content.
QString ExtensionOf(int type)
{
    switch (type) {
    case kTiff:
        return QStringLiteral(".tif");
    case kJpeg:
        return QStringLiteral(".jpg");
    default:
        return QStringLiteral(".bmp");
    }
}

// Turns a title into a single file name: "a:b/c" becomes "a_b_c", so a slash cannot lead into
// another folder. An empty title and the folder names "." and ".." become "_".
QString SanitizeFileName(const QString& text)
{
    static const QString kReplaced = QStringLiteral("\\:;*/?<>|");
    QString out = text;
    for (QChar& c : out) {
        if (kReplaced.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

// Cuts at the last dot only: "a.b.tif" with ".jpg" gives "a.b.jpg". A name without a dot just gets
// the extension added. Pass a bare name, as a dot in a folder name would count too.
QString ChangeFileExt(const QString& name, const QString& extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + extension;
}

ExportNames::ExportNames(QString directory)
    : directory_(std::move(directory))
{
}

// The title "x.tif" asked for twice as JPEG gives x.jpg and then x_1.jpg, provided neither is in
// the folder yet.
QString ExportNames::Next(const QString& title, int type)
{
    const QString extension = ExtensionOf(type);
    const QString base = ChangeFileExt(SanitizeFileName(title), QString());
    // A title that was all extension ("." then text) still names a file.
    const QString stem = base.isEmpty() ? QStringLiteral("_") : base;
    QString name = stem + extension;
    const QDir dir(directory_);
    // The set covers names given out in this run, whether or not their files were written; the
    // folder covers files from before. Lower case is used because Windows takes "A.jpg" and
    // "a.jpg" for the same file.
    for (int n = 1; taken_.contains(name.toLower()) || dir.exists(name); ++n)
        name = stem + QLatin1Char('_') + QString::number(n) + extension;
    taken_.insert(name.toLower());
    return dir.filePath(name);
}

bool ReadPicture(const QString& path, QImage& picture, QString* why)
{
    return ReadWholePicture(path, picture, why);
}

bool WritePicture(const QImage& picture, const QString& path, int type, QString* why)
{
    if (picture.isNull()) {
        setWhy(why, QStringLiteral("no picture"));
        return false;
    }
    // The JPEG and TIFF writers both rely on this layout; an alpha channel is lost here.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    if (type == kTiff)
        return writeTiff(rgb, path, why);
    QByteArray bytes;
    if (type == kJpeg) {
        if (!encodeRgbJpeg(rgb, bytes, why))
            return false;
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!rgb.save(&buffer, "BMP")) {
            setWhy(why, QStringLiteral("the bitmap could not be made"));
            return false;
        }
    }
    return writeBytes(bytes, path, why);
}

// The given picture stays as it is, and a null picture comes back null. Later marks cover earlier
// ones, so the memo drawings end up on top.
QImage BurnInOverlay(const QImage& picture, const TKYRDispInfo& overlay, TScratchPad* pad)
{
    QImage out = picture.convertToFormat(QImage::Format_RGB888);
    if (out.isNull())
        return out;
    QPainter p(&out);
    const QRect r(0, 0, out.width() - 1, out.height() - 1);
    if (overlay.DispGrid())
        overlay.DrawGrid(p, r);
    if (overlay.DispCrossMark())
        overlay.DrawCrossMark(p, r);
    if (overlay.DispMicronBar())
        overlay.DrawMicronBar(p, r);
    if (overlay.DispCoordinate())
        overlay.DrawCoordinate(p, r);
    if (overlay.DispOptics())
        overlay.DrawOptics(p, r);
    if (overlay.DispDateTime())
        overlay.DrawDateTime(p, r);
    if (overlay.DispUserName())
        overlay.DrawUserName(p, r);
    if (overlay.DispTitle())
        overlay.DrawTitle(p, r);
    // An empty pad is skipped, since its size is the divisor of the scale below.
    if (pad && overlay.DispMemo() && pad->width() > 0 && pad->height() > 0) {
        p.save();
        // Pad coordinates are stretched to the picture: a pad 512 wide on a picture 1024 wide is
        // drawn at twice its size.
        p.scale(double(out.width()) / pad->width(), double(out.height()) / pad->height());
        pad->DrawAllTo(p);
        p.restore();
    }
    p.end();
    return out;
}

// Returns how many pictures were written. The run ends early when the callback returns false or at
// the first picture that fails; files written until then stay.
int ExportPictures(const QString& directory, int type, int count,
    const std::function<bool(int index, QImage& picture, QString& title)>& picture)
{
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        MessageDlgPos(QStringLiteral("Cannot find specified folder. Please reconfirm folder path of the automatic exportaion."),
            TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return 0;
    }
    // One object serves the whole run, so that equal titles get different names.
    ExportNames names(directory);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        QImage image;
        QString title;
        if (!picture(i, image, title))
            break;
        const QString path = names.Next(title, type);
        QString why;
        if (!WritePicture(image, path, type, &why)) {
            // The reason goes to the log only; the operator sees a general message.
            qCWarning(lcExport) << "picture not exported to" << path << ":" << why;
            MessageDlgPos(QStringLiteral("Cannot export selected image."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
            break;
        }
        ++written;
    }
    return written;
}

// Shortens the title, never the number: "Specimen01" with n 3 and width 10 gives "Specimen_3". A
// width of 0 or less means no limit. If the suffix alone is longer than the width, it is still
// returned whole.
QString NumberedTitle(const QString& title, int n, int width)
{
    const QString suffix = QLatin1Char('_') + QString::number(n);
    if (width <= 0 || title.size() + suffix.size() <= width)
        return title + suffix;
    return title.left(std::max(0, static_cast<int>(width - suffix.size()))) + suffix;
}

// The number goes after the extension: if "a.tif" is taken, "a.tif_1" is tried next. Without an
// exists function the plain file name is used. The search ends only when exists answers false.
QString ImportTitle(const QString& fileName, const std::function<bool(const QString&)>& exists, int width)
{
    const QString title = QFileInfo(fileName).fileName();
    if (!exists || !exists(title))
        return title;
    QString candidate;
    for (int n = 1;; ++n) {
        candidate = NumberedTitle(title, n, width);
        if (!exists(candidate))
            return candidate;
    }
}

} // namespace imageexport
