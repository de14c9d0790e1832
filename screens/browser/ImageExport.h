#pragma once
// Pictures of the image store going out to files and coming in: export file
// names made from image titles, writing a picture as a bitmap, TIFF or JPEG,
// reading any of the three, burning the information overlay and the
// annotations into an exported picture, and the title an imported file
// takes.

#include <functional>

#include <QImage>
#include <QSet>
#include <QString>

class TKYRDispInfo;
class TScratchPad;

namespace imageexport
{

// The export file types by the index of the folder's type list.
enum ExportType : int { kBitmap = 0, kTiff = 1, kJpeg = 2 };

// ".bmp", ".tif" or ".jpg"; ".bmp" for no type chosen (or any other index).
[[nodiscard]] QString ExtensionOf(int type);

// "\ : ; * / ? < > |" and control characters become "_"; a name that would
// be empty, "." or ".." becomes "_", so a title never names another folder.
[[nodiscard]] QString SanitizeFileName(const QString& text);

// The name with the part after its last point replaced by the extension
// (".bmp"), or the extension added when the name has no point.
[[nodiscard]] QString ChangeFileExt(const QString& name, const QString& extension);

// The file names of one export into a folder. Each title gives its
// sanitised name with the type's extension; a name already given in this
// export or already present in the folder gets "_1", "_2", ... before the
// extension, so no export replaces a file.
class ExportNames
{
public:
    explicit ExportNames(QString directory);
    // The full path for the next picture.
    [[nodiscard]] QString Next(const QString& title, int type);

private:
    QString directory_;
    QSet<QString> taken_; // lower case: the folders may ignore case
};

// A picture file (bitmap, TIFF or JPEG, told by its content). False, with
// the reason, for a file that is missing, cut short, damaged, or that
// declares a picture larger than any the program takes.
[[nodiscard]] bool ReadPicture(const QString& path, QImage& picture, QString* why = nullptr);

// Writes the picture as the type (24-bit colour; JPEG at quality 100)
// through a temporary file renamed over the name once all of it is written.
// False, with the reason, when any step fails; nothing is left half written.
[[nodiscard]] bool WritePicture(const QImage& picture, const QString& path, int type, QString* why = nullptr);

// The picture as 24-bit colour with the overlay's switched-on items drawn
// over the rectangle (0, 0, width - 1, height - 1), then the annotations of
// the pad (when there is one and the overlay shows memos), scaled from the
// pad's size to the picture's.
[[nodiscard]] QImage BurnInOverlay(const QImage& picture, const TKYRDispInfo& overlay, TScratchPad* pad = nullptr);

// Writes `count` pictures into the directory as the type, in order:
// picture(i, image, title) gives the i-th picture (with its overlay burnt in)
// and its title, or false to end the export there without a message. Names
// come from ExportNames. A missing or empty directory, and a picture that
// cannot be written, are reported (the export stops at the failed one; those
// before it stay written). Returns the number of pictures written.
int ExportPictures(const QString& directory, int type, int count,
    const std::function<bool(int index, QImage& picture, QString& title)>& picture);

// A title with the counter appended as "_n". A table keeps only the first
// `width` characters of a title (0: no limit), so the title is cut first
// where needed to keep the whole counter: a cut counter would name the title
// that is already there again.
[[nodiscard]] QString NumberedTitle(const QString& title, int n, int width);

// The title an imported file takes: its name with the extension, or, when
// that exists already, the first of name + "_1", name + "_2", ... that does
// not (numbered within `width`, see NumberedTitle).
[[nodiscard]] QString ImportTitle(
    const QString& fileName, const std::function<bool(const QString&)>& exists, int width = 0);

} // namespace imageexport
