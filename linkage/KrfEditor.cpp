/*
 * Keeps one inspection result file and the operator's changes to it, and merges the two on export.
 * ImportKrfFile stores the file as Krf.dat in the work folder; AddClassEdit, AddImage and
 * AddDefect collect changes in fixed arrays beside their counts. ExportKrfFile then runs a chain
 * of work files, a step reading what an earlier one wrote: Krf.dat, KrfDefect.dat when defects
 * were added, AddFieldKrf.dat, KrfClass.dat when images exist, KrfHeader.dat and ExportKrf.dat.
 * The results are copied to the chosen folder last. An export needs an earlier import, and the
 * changes stay held until ClearEditData.
 */
#include "linkage/KrfEditor.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/tiffbmp/TiffBmp.h"

Q_LOGGING_CATEGORY(lcKrfEditor, "kyr.linkage.krf")

TFormKrfEditor* FormKrfEditor = nullptr;

namespace
{
const QString kKrfSection = QStringLiteral("KRF PARAMETER");

// The folders last used to read a result file and to export one.
const settings::File kKrfParaFile {
    "KrfPara.ini",
    "TFormKrfEditor",
    false,
    {
        { "KRF PARAMETER", "IMPORT PATH", settings::Type::Text, "" },
        { "KRF PARAMETER", "EXPORT PATH", settings::Type::Text, "" },
    },
};
const settings::Declare kDeclareKrfParaFile(kKrfParaFile);

// False when the file cannot be opened or a read fails part way. readAll itself reports no error,
// hence the check of f.error() after it; on false, bytes may hold an incomplete file.
bool krfReadAll(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// The file's lines and the line end it uses.
QStringList krfLines(const QByteArray& bytes, QString& eol)
{
    // One CR LF anywhere makes CR LF the separator for the whole file, so a lone LF in such a file
    // stays inside its line.
    eol = bytes.contains("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = DecodeText(bytes);
    QStringList lines = text.split(eol);
    // A text that ends with a line end splits into one extra empty string. It is dropped because
    // krfJoin adds a final line end itself: "A\nB\n" becomes A and B and is joined to "A\nB\n"
    // again, without growing by an empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray krfJoin(const QStringList& lines, const QString& eol) { return (lines.join(eol) + eol).toUtf8(); }

void krfWarn(const QString& text) { MessageBox(text, QStringLiteral("Warning"), MB_OK | MB_ICONWARNING); }
} // namespace

TFormKrfEditor::TFormKrfEditor(const QString& homePath, QWidget* parent)
    : TForm(parent)
    , Images(std::make_unique<KrfImageBlock>())
{
    setObjectName(QStringLiteral("FormKrfEditor"));
    setWindowTitle(QStringLiteral("FormKrfEditor"));
    // An explicit path wins, then the system information's if that object exists, then the root
    // folder. The ini file and the work folder both hang on this choice, so it comes first.
    homePath_ = !homePath.isEmpty() ? homePath : KyrSysInfo ? KyrSysInfo->GetHomePath() : KyrRoot();
    ini_ = std::make_unique<IniFile>(JoinPath(homePath_, QStringLiteral("KrfPara.ini")));
    importPath_ = ReadTextSetting(*ini_, kKrfParaFile, kKrfSection, QStringLiteral("IMPORT PATH"));
    exportPath_ = ReadTextSetting(*ini_, kKrfParaFile, kKrfSection, QStringLiteral("EXPORT PATH"));
    workFolder_ = JoinPath(homePath_, QStringLiteral("KrfWork"));
    // A failure here is only logged; the window is still built, and a later import reports with a
    // message that it cannot write its file.
    if (!QDir().mkpath(workFolder_))
        qCWarning(lcKrfEditor) << "cannot make the work folder" << workFolder_;
    ClearEditData();
}

TFormKrfEditor::~TFormKrfEditor()
{
    // Another instance may have taken the global pointer, so it is cleared only when it still
    // points here.
    if (FormKrfEditor == this)
        FormKrfEditor = nullptr;
}

QString TFormKrfEditor::WorkFile(const QString& name) const { return JoinPath(workFolder_, name); }

void TFormKrfEditor::SetImportPath(const QString& folder)
{
    importPath_ = folder;
    ini_->WriteString(kKrfSection, QStringLiteral("IMPORT PATH"), importPath_);
    ini_->WriteString(kKrfSection, QStringLiteral("EXPORT PATH"), exportPath_);
}

void TFormKrfEditor::SetExportPath(const QString& folder)
{
    exportPath_ = folder;
    ini_->WriteString(kKrfSection, QStringLiteral("IMPORT PATH"), importPath_);
    ini_->WriteString(kKrfSection, QStringLiteral("EXPORT PATH"), exportPath_);
}

// Replaces the earlier Krf.dat but leaves the held edits alone; edits that belong to the previous
// file have to be dropped with ClearEditData.
bool TFormKrfEditor::ImportKrfFile(const QString& fileName, const QByteArray& bytes)
{
    QString error;
    if (!WriteFileAtomically(WorkFile(QStringLiteral("Krf.dat")), bytes, &error))
        return stop(QStringLiteral("Can not take the result file %1.").arg(fileName));
    return true;
}

// Empties the lists in memory; the work folder is not touched. AddImage numbers its files from
// Images->Total, so old KrfImage files are overwritten as new images come in.
void TFormKrfEditor::ClearEditData()
{
    ClassEditCount = 0;
    ClassEditIds.fill(0);
    ClassEditCodes.fill(0);
    ImageDefectCount = 0;
    *Images = KrfImageBlock();
    AddedCount = 0;
    Added.fill(TAddedDefect());
}

// Appends without looking for an earlier edit of the same defect, so one defect can appear several
// times; the order of entry tells which edit is the latest.
int TFormKrfEditor::AddClassEdit(int defectId, int16_t classCode)
{
    if (ClassEditCount < kCapacity) {
        ClassEditIds[static_cast<size_t>(ClassEditCount)] = defectId;
        ClassEditCodes[static_cast<size_t>(ClassEditCount)] = classCode;
        ++ClassEditCount;
    }
    // The warning comes as soon as the list is full, so the edit that takes the last place is
    // stored and warned about too. Later ones are dropped with the same warning, and the count
    // stays at kCapacity.
    if (ClassEditCount >= kCapacity)
        krfWarn(QStringLiteral("Too many edited Class Code, please export KRF data to Server"));
    return ClassEditCount;
}

// The image is recorded after its copy is in the work folder. Each failure before that returns the
// unchanged total, so a caller can tell success by the number having grown by one.
int TFormKrfEditor::AddImage(int defectId, const QString& imageFile)
{
    const QImage picture = tiffbmp::ReadPicture(imageFile);
    const QFileInfo info(imageFile);
    const QString tiff = JoinPath(info.absolutePath(), info.completeBaseName() + QStringLiteral(".tif"));
    if (picture.isNull() || !tiffbmp::WriteTiff(picture, tiff)) {
        qCWarning(lcKrfEditor) << "image not taken for defect" << defectId << imageFile;
        return Images->Total;
    }
    if (ImageDefectCount >= kCapacity) {
        krfWarn(QStringLiteral("Too many Image data, please export KRF data to Server"));
        return Images->Total;
    }
    // Finds the defect's entry if it already has images; -1 means that a new one is needed.
    int entry = -1;
    for (int i = 0; i < ImageDefectCount; ++i)
        if (Images->DefectIds[i] == defectId)
            entry = i;
    if (entry >= 0 && Images->Counts[entry] >= kImagesPerDefect) {
        krfWarn(QStringLiteral("Too many Image data, please export KRF data to Server"));
        return Images->Total;
    }
    // Image numbers start at 1 and run across all defects. The number names the work file and is
    // also the order in which the export adds the pages.
    const int k = Images->Total + 1;
    QByteArray bytes;
    QString error;
    if (!krfReadAll(tiff, bytes)
        || !WriteFileAtomically(WorkFile(QStringLiteral("KrfImage%1.tif").arg(k)), bytes, &error)) {
        qCWarning(lcKrfEditor) << "image not copied to the work folder:" << error;
        return Images->Total;
    }
    // The new entry is claimed only now, so a failed copy cannot leave a defect with no images in
    // the block.
    if (entry < 0) {
        entry = ImageDefectCount++;
        Images->DefectIds[entry] = defectId;
    }
    // Example: if a defect owns the first and third image taken, its Numbers row begins 1, 3 and
    // its count is 2.
    Images->Numbers[entry][Images->Counts[entry]] = static_cast<int16_t>(k);
    ++Images->Counts[entry];
    Images->Total = k;
    return k;
}

int TFormKrfEditor::AddDefect(int defectId, int xIndex, int yIndex, double xRel, double yRel, double x, double y,
    double xSize, double ySize, int16_t classNumber)
{
    // As with class edits, the defect that fills the last place is kept and still brings the
    // warning; beyond that, nothing is stored.
    if (AddedCount < kCapacity)
        Added[static_cast<size_t>(AddedCount++)]
            = TAddedDefect { defectId, xIndex, yIndex, xRel, yRel, x, y, xSize, ySize, classNumber };
    if (AddedCount >= kCapacity)
        krfWarn(QStringLiteral("Too many added Defect data, please export KRF data to Server"));
    return AddedCount;
}

QStringList TFormKrfEditor::AddedDefectLines() const
{
    QStringList lines;
    lines << QStringLiteral("DefectRecordSpec 13 DEFECTID XREL YREL XINDEX YINDEX X Y XSIZE YSIZE DSIZE DEFECTAREA "
                            "CLASSNUMBER TEST ;")
          << QStringLiteral("DefectList");
    for (int i = 0; i < AddedCount; ++i) {
        const TAddedDefect& d = Added[static_cast<size_t>(i)];
        // The values must follow the 13 columns named in the spec line, where the relative
        // position comes before the indexes. Positions are multiplied by 1000 while sizes are
        // written as held: XRel 1.5 prints as 1500.000, and sizes 3 and 4 give a DSIZE of 5.000
        // and an area of 12.000.
        QString line = Format(QStringLiteral("  %d %10.3f %10.3f %d %d %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %3d %d"),
            { d.DefectId, d.XRel * 1000.0, d.YRel * 1000.0, d.XIndex, d.YIndex, d.X * 1000.0, d.Y * 1000.0, d.XSize,
                d.YSize, std::sqrt(d.XSize * d.XSize + d.YSize * d.YSize), d.XSize * d.YSize,
                static_cast<int>(d.ClassNumber), 10 });
        // One semicolon closes the whole list, so it goes on the last defect and not on each line.
        if (i == AddedCount - 1)
            line += QStringLiteral(" ;");
        lines << line;
    }
    lines << QStringLiteral("SummarySpec 1 NDEFECT ;") << QStringLiteral("SummaryList")
          << Format(QStringLiteral("  %d ;"), { AddedCount });
    return lines;
}

// Returns false so that a failing step can log, tell the operator and leave in one return
// statement.
bool TFormKrfEditor::stop(const QString& message)
{
    qCWarning(lcKrfEditor) << message;
    MessageDlg(message, TMsgDlgType::mtError, mbOK);
    return false;
}

bool TFormKrfEditor::writeWork(const QString& name, const QByteArray& bytes)
{
    QString error;
    if (!WriteFileAtomically(WorkFile(name), bytes, &error))
        return stop(QStringLiteral("Can not write %1: %2").arg(WorkFile(name), error));
    // The name is listed after the write has succeeded, so WrittenFiles holds no file that failed.
    WrittenFiles << name;
    return true;
}

// The added defects go at the end of the wafer of the slot: before the next
// wafer's "WaferID" line, or before "EndOfFile;" for the last wafer.
bool TFormKrfEditor::addDefectSection(const QString& slot)
{
    QByteArray bytes;
    if (AddedCount <= 0 || !krfReadAll(WorkFile(QStringLiteral("Krf.dat")), bytes))
        return false;
    QString eol;
    QStringList lines = krfLines(bytes, eol);
    int end = -1;
    for (int i = 0; i < lines.size() && end < 0; ++i)
        if (lines[i].trimmed().compare(QStringLiteral("EndOfFile;"), Qt::CaseInsensitive) == 0)
            end = i;
    if (end < 0)
        return false;
    int32_t wanted = 0;
    // The end-of-file line is the default place; it stays when the slot text does not parse or no
    // further wafer follows the matching one.
    int at = end;
    if (krfret::ParseSlot(slot, wanted)) {
        // Set by a Slot line that matches and read at the following WaferID line, because a
        // wafer's WaferID comes before its Slot. For slot 3, with WaferID at index 40, "Slot 3;"
        // at 41 and the next WaferID at 90, the section goes in at 90.
        bool inWafer = false;
        for (int i = 0; i < end; ++i) {
            const QString t = lines[i].trimmed();
            if (t.startsWith(QStringLiteral("WaferID"), Qt::CaseInsensitive)) {
                if (inWafer) {
                    at = i;
                    break;
                }
            } else if (t.startsWith(QStringLiteral("Slot "), Qt::CaseInsensitive)) {
                int32_t s = 0;
                // Skips the five characters of "Slot " and then drops the semicolon, so "Slot 3;"
                // leaves "3" to parse.
                QString v = t.mid(5);
                v.remove(QLatin1Char(';'));
                inWafer = krfret::ParseSlot(v, s) && s == wanted;
            }
        }
    }
    const QStringList section = AddedDefectLines();
    // Each insertion pushes the rest down by one, so adding k keeps the section in order.
    for (int k = 0; k < section.size(); ++k)
        lines.insert(at + k, section[k]);
    return writeWork(QStringLiteral("KrfDefect.dat"), krfJoin(lines, eol));
}

// Turns KrfHeader.dat into ExportKrf.dat. Just the first timestamp line and the first step line
// are replaced; a file that lacks one of them does not get it added.
bool TFormKrfEditor::updateHeader(const QString& stepId)
{
    QByteArray bytes;
    if (!krfReadAll(WorkFile(QStringLiteral("KrfHeader.dat")), bytes))
        return stop(QStringLiteral("Can not read %1.").arg(WorkFile(QStringLiteral("KrfHeader.dat"))));
    QString eol;
    QStringList lines = krfLines(bytes, eol);
    bool stamp = false;
    bool step = false;
    for (QString& line : lines) {
        if (!stamp && line.left(15).compare(QStringLiteral("ResultTimestamp"), Qt::CaseInsensitive) == 0) {
            // In this pattern mm is the month and nn the minutes.
            line = QStringLiteral("ResultTimestamp") + FormatDateTime(QStringLiteral(" mm-dd-yy hh:nn:ss;"), Now());
            stamp = true;
        } else if (!step && line.left(6).compare(QStringLiteral("StepID"), Qt::CaseInsensitive) == 0) {
            // Every record of the inspection tool's result format ends with ';', and its
            // reader takes a record up to that ';': the step line keeps it like the others.
            line = QStringLiteral("StepID \"") + stepId + QStringLiteral("\";");
            step = true;
        }
    }
    return writeWork(QStringLiteral("ExportKrf.dat"), krfJoin(lines, eol));
}

bool TFormKrfEditor::ExportKrfFile(
    const QString& slot, const QString& stepId, const QString& folder, const QString& fileName)
{
    WrittenFiles.clear();
    // The step identifier stands between quotes on one line of the file.
    for (const QChar c : stepId)
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            return stop(QStringLiteral("The StepID may not hold a double quote or a control character."));
    if (!QFile::exists(WorkFile(QStringLiteral("Krf.dat"))))
        return stop(QStringLiteral("No KRF result file has been read; there is nothing to export."));
    // The list goes to the merge newest first; the held list keeps its order
    // until the export has succeeded.
    std::array<int32_t, kCapacity> ids {};
    std::array<int16_t, kCapacity> codes {};
    // Edits held as A, B, C are passed as C, B, A. The merge call takes no count, and the places
    // after the last edit stay zero.
    for (int i = 0; i < ClassEditCount; ++i) {
        ids[static_cast<size_t>(i)] = ClassEditIds[static_cast<size_t>(ClassEditCount - 1 - i)];
        codes[static_cast<size_t>(i)] = ClassEditCodes[static_cast<size_t>(ClassEditCount - 1 - i)];
    }
    // Without added defects, or without an end-of-file line to place them before, the merge starts
    // from the imported file.
    const QString source
        = addDefectSection(slot) ? QStringLiteral("KrfDefect.dat") : QStringLiteral("Krf.dat");
    QString error;
    // The merge call is the first argument, so it has already run and filled error when this body
    // reads it.
    const auto merged = [&](bool ok, const QString& out) {
        if (!ok)
            return stop(QStringLiteral("Can not merge the review into %1: %2").arg(out, error));
        WrittenFiles << out;
        return true;
    };
    if (!merged(krff_AddImageField(WorkFile(source), slot, WorkFile(QStringLiteral("AddFieldKrf.dat")), &error),
            QStringLiteral("AddFieldKrf.dat")))
        return false;
    const bool images = Images->Total > 0;
    const QString tiffName = fileName + QStringLiteral(".tif");
    if (images) {
        // The order matters: the image merge reads the KrfClass.dat that the class merge writes,
        // and is skipped if that fails. It gets the bare TIFF name without a folder. Both branches
        // end in KrfHeader.dat, which updateHeader reads.
        if (!merged(krff_ClsRet(WorkFile(QStringLiteral("AddFieldKrf.dat")), slot, ids.data(), codes.data(),
                        WorkFile(QStringLiteral("KrfClass.dat")), &error),
                QStringLiteral("KrfClass.dat"))
            || !merged(krff_ImgRet(WorkFile(QStringLiteral("KrfClass.dat")), QFileInfo(tiffName).fileName(), slot,
                           Images.get(), WorkFile(QStringLiteral("KrfHeader.dat")), &error),
                QStringLiteral("KrfHeader.dat")))
            return false;
        const QString all = WorkFile(QStringLiteral("ExportImages.tif"));
        TBHandle h = TBCreate(0, 0);
        bool pages = h && TBSaveImageTiffsOpen(h, all);
        // Pages are added from 1 to Total, so page k is the image that AddImage numbered k; the
        // loop ends at the first page that fails.
        for (int k = 1; pages && k <= Images->Total; ++k)
            pages = TBSaveImageTiffsAdd(h, all, WorkFile(QStringLiteral("KrfImage%1.tif").arg(k)));
        // TBFree stands first so that it runs even when a page has failed; its own failure stops
        // the export too.
        if (!TBFree(h) || !pages)
            return stop(QStringLiteral("Can not write the review images into %1.").arg(all));
        WrittenFiles << QStringLiteral("ExportImages.tif");
    } else if (!merged(krff_ClsRet(WorkFile(QStringLiteral("AddFieldKrf.dat")), slot, ids.data(), codes.data(),
                           WorkFile(QStringLiteral("KrfHeader.dat")), &error),
                   QStringLiteral("KrfHeader.dat"))) {
        return false;
    }
    if (!updateHeader(stepId))
        return false;
    // Into the chosen folder: the pictures first, then the result that names them.
    QByteArray bytes;
    if (images) {
        const QString target = JoinPath(folder, tiffName);
        if (!krfReadAll(WorkFile(QStringLiteral("ExportImages.tif")), bytes)
            || !WriteFileAtomically(target, bytes, &error))
            return stop(QStringLiteral("Can not write %1.").arg(target));
    }
    const QString target = JoinPath(folder, fileName + QStringLiteral(".dat"));
    if (!krfReadAll(WorkFile(QStringLiteral("ExportKrf.dat")), bytes) || !WriteFileAtomically(target, bytes, &error))
        return stop(QStringLiteral("Can not write %1.").arg(target));
    return true;
}
