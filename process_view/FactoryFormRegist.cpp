// The processing view's registration of processing data: the current set-up
// (areas, drift settings and reference, slice-imaging settings, stage and
// scan position, brightness and contrast) stored as one row of "ProcData.db"
// with its files in "ProcFiles", and a coarse and a fine reference image cut
// from the template image. Also the die-relative offset of a stage position,
// which automatic processing uses to repeat a place in other dies.
#include <cmath>
#include <functional>

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QSaveFile>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/LinkageWindow.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PictureScale.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcTemplateForm.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageTarget.h"

Q_LOGGING_CATEGORY(lcRegist, "kyr.process_view.regist")

namespace factoryformregist
{
// Writes a bitmap beside its place and renames it over it once it is whole.
void SaveBitmap(const QImage& image, const QString& path)
{
    QSaveFile f(ResolvePath(path));
    if (!f.open(QIODevice::WriteOnly) || !image.save(&f, "BMP") || !f.commit())
        throw Exception(QStringLiteral("Cannot write ") + path);
}

QByteArray BitmapBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

void RemoveFiles(const QStringList& paths)
{
    for (const QString& p : paths)
        QFile::remove(ResolvePath(p));
}

} // namespace factoryformregist

double TFactoryForm::DieRefOffset(double coordinate, double subPitch, double diePitch, double threshold)
{
    const double pitch = subPitch >= 0.001 ? subPitch : diePitch;
    const double n = pitch > 0.0 ? std::floor(coordinate / pitch) : 0.0;
    double offset = coordinate - n * pitch;
    if (offset < 0.0)
        offset += pitch;
    // A place just before the next boundary belongs to that die, a little before its start.
    if (pitch - offset <= threshold)
        offset -= pitch;
    return offset;
}

double TFactoryForm::CalcDieRefOffset(double& OffsetX, double& OffsetY, double StageX, double StageY, double StageR)
{
    OffsetX = 0.0;
    OffsetY = 0.0;
    double x = StageX;
    double y = StageY;
    const double zCorrection = 0.0;
    if (KyrSysInfo) {
        const stagetarget::Turned at
            = stagetarget::CarryRotation(stagetarget::Live(), StageX, StageY, StageR, appvalues::AlignAngle());
        x = at.x;
        y = at.y;
    }
    if (!LinkageWindowExists())
        return zCorrection;
    double waferX = 0.0;
    double waferY = 0.0;
    if (!LinkageStageToWafer(x, y, waferX, waferY))
        return zCorrection;
    const LinkageDiePitch pitch = LinkageMapDiePitch();
    const auto [thresholdX, thresholdY] = AutoProcDiePosiThreshold();
    OffsetX = DieRefOffset(waferX, pitch.subDieX, pitch.dieX, thresholdX);
    OffsetY = DieRefOffset(waferY, pitch.subDieY, pitch.dieY, thresholdY);
    return zCorrection;
}

bool TFactoryForm::RegistrationReady()
{
    TKYRProc* areas = ProcArea->KYRProc();
    if (areas->Count() == 0) {
        MessageDlgPos(QStringLiteral("Process Data is Not Ready."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
    const bool refReady = FormDriftCorrect && FormDriftCorrect->FRefExists;
    bool referenceSeen = false;
    RegistProcTime = 0.0;
    for (int i = 0; i < areas->Count(); ++i) {
        const TKYRProcData& area = *areas->GetItem(i);
        if (area.Status() == procstatus::Disable)
            continue;
        RegistProcTime += area.EstimatedTime;
        referenceSeen = referenceSeen || area.Param.UseDriftReference;
        if (area.Param.DriftOnOff && !refReady && !referenceSeen) {
            MessageDlgPos(
                QStringLiteral("Drift Correction Data is Not Ready."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
            return false;
        }
    }
    return true;
}

bool TFactoryForm::TakeTemplateImage(QImage& whole)
{
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
    if (scan && GetGenesis() == 0) {
        const intptr_t handle = scan->GetImageBitmap(0, 0, PictureSizeOf(scan).width(), PictureSizeOf(scan).height());
        whole = scan->ImageOfHandle(handle).convertToFormat(QImage::Format_RGB32);
        scan->ReleaseImageBitmap(handle);
        return !whole.isNull();
    }
    const QSize size = scan ? PictureSizeOf(scan) : QSize(800, 800);
    if (!OpenPictureDialog_Bitmap->Execute())
        return false;
    QImage file(ResolvePath(OpenPictureDialog_Bitmap->FileName));
    if (file.isNull()) {
        MessageDlg(QStringLiteral("Cannot read ") + OpenPictureDialog_Bitmap->FileName, TMsgDlgType::mtError, mbOK);
        return false;
    }
    whole = file.convertToFormat(QImage::Format_RGB32).scaled(size);
    return true;
}

void TFactoryForm::BtnRegistProcDataClick(QObject*)
{
    if (!RegistrationReady())
        return;
    BtnRegistProcData->setEnabled(false);
    bool failed = false;
    try {
        failed = !RegistProcData();
    } catch (const std::exception& e) {
        failed = true;
        HandleException(e);
    }
    BtnRegistProcData->setEnabled(true);
    if (!failed && TableProcData) {
        TableProcData->Close();
        if (!OpenProcDataTable())
            qCWarning(lcRegist) << "the process data table did not open again";
    }
}

bool TFactoryForm::RegistProcData()
{
    if (!OpenProcDataTable() || !ImgTemplateExists())
        return false;
    QImage whole;
    if (!TakeTemplateImage(whole))
        return true;
    ImgTemplateChoice choice;
    if (ImgTemplateRun(whole, choice, this) != mrOk)
        return true;
    const QImage& coarse = choice.coarse;
    const QImage& fine = choice.fine;

    Table& t = *TableProcData;
    int id = 0;
    if (!t.IsEmpty()) {
        t.Last();
        id = t.FieldByName(QStringLiteral("ID")).AsInteger() + 1;
    }
    const QString name = QStringLiteral("ProcData") + QString::number(id + 1);
    const QString folder = (KyrSysInfo ? KyrSysInfo->GetHomePath() : QString()) + QStringLiteral("\\ProcFiles");
    if (!QDir().mkpath(ResolvePath(folder)))
        throw Exception(QStringLiteral("Cannot make the folder ") + folder);
    const auto path = [&](const char* suffix) { return folder + QLatin1Char('\\') + name + QLatin1String(suffix); };
    const QString prc = path(".prc");
    const QString dfp = path(".dfp");
    const QString dfs = path(".dfs");
    const QString org = path("OrgImg.bmp");
    const QString ref = path("RefImg.bmp");
    const QString refCoarse = path("RefImgCoarse.bmp");
    const QString refFine = path("RefImgFine.bmp");
    const QString msp = path(".msp");
    // The row keeps its files relative to the data location; a name that
    // does not fit its field is refused before any file is written.
    const std::pair<const char*, QString> kept[] = { { "ProcFile", prc }, { "DriftParaFile", dfp },
        { "DriftStatFile", dfs }, { "OrgImgFile", org }, { "RefImgFile", ref }, { "CoarseRefImgFile", refCoarse },
        { "FineRefImgFile", refFine } };
    for (const auto& [field, file] : kept) {
        const TField& f = t.FieldByName(QString::fromLatin1(field));
        (void)HomeFileFieldText(file, f.FieldName(), f.Size());
    }
    const std::vector<std::pair<QString, std::function<void()>>> writers {
        { prc, [&] { SaveProgramData(prc); } },
        { dfp, [&] { if (FormDriftCorrect) FormDriftCorrect->SaveParameters(dfp); } },
        { dfs, [&] { if (FormDriftCorrect) FormDriftCorrect->SaveDriftStatus(dfs); } },
        { org, [&] { factoryformregist::SaveBitmap(whole, org); } },
        { ref, [&] { factoryformregist::SaveBitmap(coarse, ref); } },
        { refCoarse, [&] { factoryformregist::SaveBitmap(coarse, refCoarse); } },
        { refFine, [&] { factoryformregist::SaveBitmap(fine, refFine); } },
        { msp, [&] {
             if (FormMSEMImage && !FormMSEMImage->SaveMonitoringPara(msp))
                 throw Exception(QStringLiteral("Cannot write ") + msp);
         } },
    };
    // A registration that cannot be completed leaves neither files nor a row.
    QStringList written;
    try {
        for (const auto& [file, write] : writers) {
            written << file;
            write();
        }
        const TImageInfo* info = ImageInfo();
        const TImageInfo none;
        const TImageInfo& i = info ? *info : none;
        double dieX = 0.0;
        double dieY = 0.0;
        CalcDieRefOffset(dieX, dieY, i.PosiX, i.PosiY, i.PosiR);
        const int pw = choice.panel.width();
        const int ph = choice.panel.height();
        const QRect& image = choice.image;
        const auto centre = [](int at, int side, int panel) { return at + side / 2 - panel / 2 - 1; };
        t.Append();
        const auto set = [&t](const char* field, const QVariant& value) {
            t.FieldByName(QString::fromLatin1(field)).SetValue(value);
        };
        set("ID", id);
        set("Name", name);
        set("StgX", i.PosiX);
        set("StgY", i.PosiY);
        set("StgZ", i.PosiZ);
        set("StgT", i.PosiT);
        set("StgR", i.PosiR);
        set("ScanX", i.ScanX);
        set("ScanY", i.ScanY);
        set("ScanR", i.ScanR);
        set("ImgSize", i.GetDispPitch() * i.PixelH);
        set("ImgOffsetX", pw / 2 - image.x() - image.width() / 2);
        set("ImgOffsetY", ph / 2 - image.y() - image.height() / 2);
        set("RefImg", factoryformregist::BitmapBytes(coarse));
        set("ProcTime", RegistProcTime);
        set("Bright", KyrCom ? KyrCom->GetBrightnessHw() : 0.0);
        set("Contrast", KyrCom ? KyrCom->GetContrastHw() : 0.0);
        for (const auto& [field, file] : kept)
            SetHomeFileField(t.FieldByName(QString::fromLatin1(field)), file);
        const QRect& fr = choice.fineFrame;
        const QRect& cr = choice.coarseFrame;
        set("FineRefLeft", fr.left());
        set("FineRefTop", fr.top());
        set("FineRefWidth", fr.width());
        set("FineRefHeight", fr.height());
        set("CoarseRefLeft", cr.left());
        set("CoarseRefTop", cr.top());
        set("CoarseRefWidth", cr.width());
        set("CoarseRefHeight", cr.height());
        set("DieRefOffsetX", dieX);
        set("DieRefOffsetY", dieY);
        set("CoarseImgOffsetX", centre(cr.left(), cr.width(), pw));
        set("CoarseImgOffsetY", centre(cr.top(), cr.height(), ph));
        set("FineImgOffsetX", centre(fr.left(), fr.width(), pw));
        set("FineImgOffsetY", centre(fr.top(), fr.height(), ph));
        set("BeamType", static_cast<int>(i.BeamSrc));
        t.Post();
    } catch (...) {
        if (t.State() != TDataSetState::dsBrowse)
            t.Cancel();
        factoryformregist::RemoveFiles(written);
        throw;
    }
    return true;
}

void TFactoryForm::BtnEditProcDataClick(QObject*)
{
    if (!OpenProcDataTable())
        return;
    if (FormProcTemplate)
        ShowInFront(FormProcTemplate);
}
