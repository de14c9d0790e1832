// The processing view's side of the process templates, the auto bitmap
// generator and the array window: its template table, its areas to and from
// a program file, the template's files and frames, the current area's image
// and its bitmap pattern.
#include <algorithm>
#include <vector>

#include <QFile>
#include <QImage>
#include <QLabel>

#include <opencv2/core.hpp>

#include "foundation/config/HomeFileNames.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcDataTable.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/ScreenManager.h"

namespace factoryformtemplate
{
bool FileThere(const QString& name)
{
    // A blank name is refused before it is resolved, since a table row may leave a file field
    // empty and the resolved path could then point at something that exists.
    return !name.trimmed().isEmpty() && QFile::exists(ResolvePath(name));
}

} // namespace factoryformtemplate

bool TFactoryForm::OpenProcDataTable()
{
    // The table object is created at first use and kept by the form. The opening call is made each
    // time and its result decides whether the caller may use the table.
    if (!TableProcData)
        TableProcData = std::make_unique<Table>();
    return procdata::OpenTable(*TableProcData);
}

void TFactoryForm::SaveProgramData(const QString& fileName)
{
    TProgramData program;
    // Without image information the window width keeps the default of TProgramData.
    if (const TImageInfo* info = ImageInfo())
        program.Window = info->GetDispWidth();
    program.Author = KyrSysInfo ? KyrSysInfo->UserName : QString();
    program.CreateTime = QDateTime::currentDateTime();
    // Just the Mps type is carried over. A Cross program, or no program file, is saved as Normal.
    program.ProgType = FProgramFile && FProgramFile->ProgType == progtype::Mps ? progtype::Mps : progtype::Normal;
    TKYRProc* areas = ProcArea->KYRProc();
    for (int i = 0; i < areas->Count(); ++i)
        program.AddArea(areas->GetItem(i)->Param);
    program.SaveMultiAreaFile(fileName);
}

void TFactoryForm::LoadProgramData(const QString& fileName)
{
    // The file is read into a local program first, so a load that throws leaves the view's areas
    // as they were.
    TProgramData program;
    program.LoadMultiAreaFile(fileName);
    ShowAreaProgram(program);
}

void TFactoryForm::LoadProcDataRecord(int recNo)
{
    // Record numbers start at 1. For a table of 5 rows, 0 and 6 are ignored without a message.
    if (!OpenProcDataTable() || recNo < 1 || recNo > TableProcData->RecordCount())
        return;
    Table& t = *TableProcData;
    t.SetRecNo(recNo);
    // The three names are taken from the row before a file is loaded, so they come from the same
    // record even if loading moves the table.
    const QString proc = HomeFileOf(t.FieldByName(QStringLiteral("ProcFile")));
    const QString para = HomeFileOf(t.FieldByName(QStringLiteral("DriftParaFile")));
    const QString stat = HomeFileOf(t.FieldByName(QStringLiteral("DriftStatFile")));
    // The files load in this order, and the first failure skips the rest: if the program throws,
    // neither drift file is read. The error is reported here and does not reach the caller.
    try {
        if (factoryformtemplate::FileThere(proc))
            LoadProgramData(proc);
        if (FormDriftCorrect && factoryformtemplate::FileThere(para))
            FormDriftCorrect->LoadParameters(para);
        if (FormDriftCorrect && factoryformtemplate::FileThere(stat))
            FormDriftCorrect->LoadDriftStatus(stat);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TFactoryForm::RestoreTemplateFrames(int recNo)
{
    if (!ImgTemplateExists() || !OpenProcDataTable() || recNo < 1 || recNo > TableProcData->RecordCount())
        return;
    Table& t = *TableProcData;
    t.SetRecNo(recNo);
    const auto value = [&t](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsInteger(); };
    int dx = 0;
    int dy = 0;
    // An empty CoarseImgOffsetX marks the older row layout. For newer rows dx and dy stay 0 and
    // the frames are used as stored.
    if (t.FieldByName(QStringLiteral("CoarseImgOffsetX")).IsNull()) {
        // A row of the layout before the frame offsets: the frames were kept
        // relative to the image, which is moved back into place first.
        const QSize panel = ImgTemplatePanelSize();
        const QSize image = ImgTemplateImageSize();
        const int pw = panel.width();
        const int ph = panel.height();
        const int iw = image.width();
        const int ih = image.height();
        // The move brings the image's centre to the panel's centre. With a panel 400 wide, an
        // image 200 wide and a stored offset of 60 it is 200 - (60 + 100) = 40.
        ImgTemplateMoveImage(pw / 2 - (value("ImgOffsetX") + iw / 2), ph / 2 - (value("ImgOffsetY") + ih / 2));
        // Shifts the stored frame positions into panel coordinates. For the same sizes dx is (400
        // - 100) / 2 - 1 = 149. Widths and heights are not changed.
        dx = (pw - iw / 2) / 2 - 1;
        dy = (ph - ih / 2) / 2 - 1;
    }
    ImgTemplateSetFineFrame(
        QRect(value("FineRefLeft") + dx, value("FineRefTop") + dy, value("FineRefWidth"), value("FineRefHeight")));
    ImgTemplateSetCoarseFrame(QRect(
        value("CoarseRefLeft") + dx, value("CoarseRefTop") + dy, value("CoarseRefWidth"), value("CoarseRefHeight")));
}

bool TFactoryForm::CopyAreaImage(QImage& bitmap)
{
    cv::Mat grey;
    if (!CaptureAreaImage(grey) || grey.empty())
        return false;
    // The first QImage merely points at the matrix's pixels, which are released when this method
    // returns. The deep copy gives the caller an image of its own. On failure the caller's image
    // is not touched.
    bitmap = QImage(grey.data, grey.cols, grey.rows, static_cast<qsizetype>(grey.step), QImage::Format_Grayscale8)
                 .copy();
    return true;
}

void TFactoryForm::MakeBitmapPattern(QImage& bitmap)
{
    if (bitmap.isNull())
        return;
    // One byte per pixel is needed for the CV_8UC1 matrix below. That matrix lies over the image's
    // own memory, so what AutoBinarize writes in place appears in the bitmap. The line length is
    // passed because QImage pads rows to 4 bytes: 101 pixels take 104.
    bitmap = bitmap.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat grey(bitmap.height(), bitmap.width(), CV_8UC1, bitmap.bits(), static_cast<size_t>(bitmap.bytesPerLine()));
    AutoBinarize(grey);
}

void TFactoryForm::InstallTemplateAccess(ProcessViewAccess& access)
{
    // The callbacks capture the form, so they must not be called after it is destroyed. Most look
    // up their data at the time of the call, so a later change of scan control or current area is
    // seen.
    access.ScanControl = [this] { return ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr; };
    access.StoppedScanControl
        = [this] { return ScreenManager ? ScreenManager->GetStoppedScanControlOfForm(this) : nullptr; };
    // The table stays owned by the form; the caller gets a plain pointer, or null when the table
    // could not be opened.
    access.ProcDataTable = [this]() -> Table* { return OpenProcDataTable() ? TableProcData.get() : nullptr; };
    access.SaveProgramData = [this](const QString& name) { SaveProgramData(name); };
    access.LoadProgramData = [this](const QString& name) { LoadProgramData(name); };
    access.LoadTemplateFiles = [this](int recNo) { LoadProcDataRecord(recNo); };
    access.ShowTemplateFrames = [this](int recNo) { RestoreTemplateFrames(recNo); };
    access.RepaintDragLine = [this] { DragLine->update(); };
    access.CopyAreaImage = [this](QImage& bitmap) { return CopyAreaImage(bitmap); };
    access.MakeBitmapPattern = [this](QImage& bitmap) { MakeBitmapPattern(bitmap); };
    access.CurrentProcIndex = [this] { return CurrentProcIndex; };
    access.RepaintArrayPreview = [this] {
        if (FArrayPaintBox)
            FArrayPaintBox->update();
    };
    // Asking to show a preview that is already visible does nothing, and without a paint box
    // either request is ignored.
    access.ShowArrayPreview = [this](bool visible) {
        // Shown only through the view's own command, which makes the preview
        // for the area it checks; the array window only hides it.
        if (!visible && FArrayPaintBox)
            FArrayPaintBox->hide();
        else if (visible && FArrayPaintBox && FArrayPaintBox->isHidden())
            TestArrayProcClick(this);
    };
}
