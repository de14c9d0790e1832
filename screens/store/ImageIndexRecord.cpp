// Storing an image in the open folder and reading a stored one back.
#include "foundation/config/ImageStoreValues.h"
#include "screens/store/ImageIndexForm.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PictureFile.h"
#include "screens/ImageInfo.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/browser/ImageExport.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/SideWorker.h"

Q_DECLARE_LOGGING_CATEGORY(lcImageStore)

using namespace imagestore;

namespace
{

QString HomeFile(const QString& name)
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
    return JoinPath(home, name);
}

int StoreImageType()
{
    return appvalues::StoreImageType();
}

// An 8-bit grey picture as a bitmap file writes it: with a grey palette.
QImage WithGreyPalette(const QImage& grey)
{
    QImage indexed(grey.constBits(), grey.width(), grey.height(), grey.bytesPerLine(), QImage::Format_Indexed8);
    QList<QRgb> ramp(256);
    for (int k = 0; k < 256; ++k)
        ramp[k] = qRgb(k, k, k);
    indexed.setColorTable(ramp);
    return indexed;
}

bool SaveGreyBitmap(const QImage& grey, const QString& path)
{
    return WithGreyPalette(grey).save(path, "BMP");
}

// The thumbnail of an empty picture: 200 x 200 and black.
QImage BlankThumbnail()
{
    QImage blank(kThumbnailSize, kThumbnailSize, QImage::Format_Grayscale8);
    blank.fill(0);
    return blank;
}

void ShowWait(bool on)
{
    if (!FormWaitMessage)
        return;
    if (on)
        FormWaitMessage->Show();
    else
        FormWaitMessage->Hide();
}

// The message of a picture the store could not write: the picture, the
// store's file and the room left on its disk.
QString StoreWriteFailedText(const QString& title, const QString& storeFile)
{
    const QStorageInfo storage(QFileInfo(storeFile).absolutePath());
    const QString room = storage.isValid()
        ? QStringLiteral("%1 MB free").arg(QString::number(storage.bytesAvailable() / (1024.0 * 1024.0), 'f', 1))
        : QStringLiteral("free space unknown");
    return QStringLiteral("The image \"%1\" was not stored: the image store %2 could not be written (%3 on its disk).")
        .arg(title, QDir::toNativeSeparators(storeFile), room);
}

} // namespace

bool TFormImageIndex::RegisterImage(QString Title, const QString& DateTime, const QString& User, const QImage& Bitmap,
    const QString& Beam, const QString& Detector, int32_t Pixel, int32_t ApNo, double Scale, double ACC, double CL,
    double OL, double Current, double StageX, double StageY, double StageZ, double StageT, double StageR,
    const QString& LotID, const QString& WaferID, const QString& LayerID, int32_t DefectID, int32_t Class, QString Memo,
    TScratchPad* ScratchPad, bool Ask)
{
    OpenStore();
    // A store never shown has its folder table open but no folder yet:
    // the folder of the system information is opened.
    if (TableImageFolder->Active() && !TableImageIndex->Active())
        GoToCurrentFolder();
    if (!TableImageIndex->Active())
        return false;

    if (Ask) {
        if (!FormSaveImage)
            return false;
        int n = 1;
        for (;;) {
            FormSaveImage->FTitle = Title;
            FormSaveImage->FComment = Memo;
            if (::ShowModal(FormSaveImage) != mrOk)
                return false;
            Title = FormSaveImage->FTitle;
            Memo = FormSaveImage->FComment;
            if (!TitleExists(Title))
                break;
            Title = imageexport::NumberedTitle(Title, n, TitleWidth());
            ++n;
            MessageBox(QStringLiteral("The same title image is already exists. Please change title."),
                QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        }
    }

    const QString tempFile = HomeFile(QStringLiteral("TempImg.bmp"));
    // From debug mode 10 on the picture handed in is ignored: the work file is
    // registered instead, and without one an empty picture is, so that the
    // store can be tried without a picture from a screen.
    const bool fromWorkFile = GetDebugMode() >= 10;
    QImage bitmap;
    bool workFileUnread = false;
    QString why;
    if (!fromWorkFile)
        bitmap = Bitmap;
    else if (QFile::exists(tempFile))
        workFileUnread = !ReadWholePicture(tempFile, bitmap, &why);
    if (Ask) {
        ShowWait(true);
        ProcessMessages();
    }
    bool stored = false;
    try {
        // A work file that is there but cannot be read is no empty picture.
        if (workFileUnread)
            throw EInOutError("Work picture not read: " + why);
        // The picture is stored as 8-bit grey, converted in memory. The work
        // file is left to whoever put it there (the debug mode registers it).
        const QImage grey = ToGray8(bitmap);
        if (grey.isNull() && !fromWorkFile)
            throw EInOutError(QStringLiteral("No picture to store."));
        RecordImage(Title, DateTime, User, grey, Beam, Detector, Pixel, ApNo, Scale, ACC, CL, OL, Current, StageX,
            StageY, StageZ, StageT, StageR, LotID, WaferID, LayerID, DefectID, Class, Memo, ScratchPad);
        stored = true;
    } catch (const EDBEngineError& e) {
        qCWarning(lcImageStore) << "Image not stored:" << e.Message();
        // A row the table refused (a title stored already) is the operator's
        // to change; a write the store could not make (most often a full
        // disk) names the store, the picture and the room left, not the
        // engine's words.
        if (e.kind == EDBEngineError::Kind::KeyViolation || e.kind == EDBEngineError::Kind::RequiredField)
            MessageDlgPos(QStringLiteral("Cannot save the image."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        else
            MessageDlgPos(StoreWriteFailedText(Title, TableImageIndex->FilePath()), TMsgDlgType::mtError, mbOK, 0,
                400, 400);
    } catch (const Exception& e) {
        qCWarning(lcImageStore) << "Image not stored:" << e.Message();
        MessageDlgPos(QStringLiteral("Cannot save the image."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
    if (Ask)
        ShowWait(false);
    ProcessMessages();
    // A picture that could not be stored is not reported as registered: the
    // caller (an automatic run, the export after a save) learns of it.
    return stored;
}

void TFormImageIndex::RecordImage(const QString& Title, const QString& DateTime, const QString& User,
    const QImage& Bitmap, const QString& Beam, const QString& Detector, int32_t Pixel, int32_t ApNo, double Scale,
    double ACC, double CL, double OL, double Current, double StageX, double StageY, double StageZ, double StageT,
    double StageR, const QString& LotID, const QString& WaferID, const QString& LayerID, int32_t DefectID,
    int32_t Class, const QString& Memo, TScratchPad* ScratchPad)
{
    if (!TableImageIndex->Active())
        return;
    Table& t = *TableImageIndex;
    // Everything is made before the row is started, so that the row is
    // written whole in one transaction or not at all. The thumbnail is made
    // on the side worker while this thread makes the full picture's code;
    // both are done (or have failed) before the row is started.
    const bool empty = Bitmap.isNull();
    const QImage grey = ToGray8(Bitmap);
    QByteArray bmp;
    QByteArray jpeg;
    QByteArray thumbnail;
    const int storeType = StoreImageType();
    {
        std::optional<SideJob> thumbnailJob;
        if (empty) {
            thumbnail = GraphicBytes(BlankThumbnail());
        } else {
            if (!sideWork_)
                sideWork_ = std::make_unique<SideWorker>();
            thumbnailJob.emplace(*sideWork_, [&grey, &thumbnail] { thumbnail = GraphicBytes(MakeThumbnail(grey)); });
        }
        if (empty) {
            // Nothing more to make.
        } else if (t.FindField(QStringLiteral("BmpImage")) && storeType == kStoreBitmap) {
            bmp = GraphicBytes(grey);
            if (bmp.isEmpty())
                throw EInOutError(QStringLiteral("Cannot make the bitmap of the image."));
        } else if (t.FindField(QStringLiteral("JpegImage")) && storeType == kStoreJpeg) {
            QString why;
            if (!EncodeGrayJpeg(grey.constBits(), grey.width(), grey.height(), static_cast<int>(grey.bytesPerLine()),
                    kJpegQuality, jpeg, &why))
                throw EInOutError("Cannot make the JPEG image: " + why);
        }
        if (thumbnailJob)
            thumbnailJob->Join();
    }
    const bool hasIndex = t.FindField(QStringLiteral("ImgIndex")) != nullptr;
    // An empty picture has no full picture to keep: the blank thumbnail is
    // the picture, and the browser shows it.
    const QByteArray image = hasIndex || empty ? thumbnail : GraphicBytes(grey);
    QByteArray scribble;
    const bool hasScribble = ScratchPad && t.FindField(QStringLiteral("Scribble"));
    if (hasScribble)
        scribble = ScratchPad->Items->SaveToStream();
    if (thumbnail.isEmpty() || image.isEmpty())
        throw EInOutError(QStringLiteral("Cannot make the thumbnail of the image."));

    TableBatch batch(t);
    t.Append();
    t.FieldByName("Title").SetAsString(Title);
    t.FieldByName("DateTime").SetAsString(DateTime);
    t.FieldByName("User").SetAsString(User);
    t.FieldByName("Image").SetAsBytes(image);
    t.FieldByName("Beam").SetAsString(Beam);
    t.FieldByName("Detector").SetAsString(Detector);
    t.FieldByName("Pixel").SetAsInteger(Pixel);
    t.FieldByName("ApNo").SetAsInteger(ApNo);
    t.FieldByName("Scale").SetAsFloat(Scale);
    t.FieldByName("ACC").SetAsFloat(ACC);
    t.FieldByName("CL").SetAsFloat(CL);
    t.FieldByName("OL").SetAsFloat(OL);
    t.FieldByName("Current").SetAsFloat(Current);
    t.FieldByName("StageX").SetAsFloat(StageX);
    t.FieldByName("StageY").SetAsFloat(StageY);
    t.FieldByName("StageZ").SetAsFloat(StageZ);
    t.FieldByName("StageT").SetAsFloat(StageT);
    t.FieldByName("StageR").SetAsFloat(StageR);
    t.FieldByName("LotID").SetAsString(LotID);
    t.FieldByName("WaferID").SetAsString(WaferID);
    t.FieldByName("LayerID").SetAsString(LayerID);
    t.FieldByName("DefectID").SetAsInteger(DefectID);
    t.FieldByName("Class").SetAsInteger(Class);
    t.FieldByName("Memo").SetAsString(Memo);
    if (hasIndex)
        t.FieldByName("ImgIndex").SetAsBytes(thumbnail);
    if (!bmp.isEmpty())
        t.FieldByName("BmpImage").SetAsBytes(bmp);
    if (!jpeg.isEmpty())
        t.FieldByName("JpegImage").SetAsBytes(jpeg);
    if (hasScribble)
        t.FieldByName("Scribble").SetAsString(QString::fromUtf8(scribble));
    try {
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
    batch.Commit();
    const int64_t mark = t.Bookmark();
    RefreshImageTable();
    t.GotoBookmark(mark);
    // The browser follows: the new image alone is selected and shown, from
    // what was just stored rather than read back. A JPEG row shows the
    // picture it was encoded from; other rows show their stored form.
    JustStored known;
    const bool fromMemory = !jpeg.isEmpty();
    if (fromMemory) {
        known.Picture = grey;
        known.Scribble = QString::fromUtf8(scribble).toUtf8();
    }
    SelectCurrentImage(Qt::NoModifier, fromMemory ? &known : nullptr);
    RefreshBrowser();
}

void TFormImageIndex::LoadScratch(TScratchPad* pad, const QByteArray& scribble, const QSize& size)
{
    if (!pad)
        return;
    pad->ClearItems();
    pad->setGeometry(0, 0, size.width(), size.height());
    pad->Items->LoadFromStream(scribble);
    pad->DeselectAll();
    pad->DrawAll();
}

TStoredPicture TFormImageIndex::ReadCurrentPicture(TScratchPad* pad)
{
    TStoredPicture out;
    Table& t = *TableImageIndex;
    if (!t.Active() || t.IsEmpty())
        return out;
    // A stored picture that is cut short or damaged is refused whole rather
    // than shown (or measured) with its missing part grey.
    const auto decode = [&out](const QByteArray& bytes) {
        if (bytes.isEmpty() || DecodeWholePicture(bytes, out.Picture, &out.Refused))
            return;
        out.Picture = QImage();
        if (out.Refused.isEmpty())
            out.Refused = QStringLiteral("is no picture that can be read");
        qCWarning(lcImageStore) << "Stored picture not read:" << out.Refused;
    };
    if (TField* f = t.FindField(QStringLiteral("BmpImage")); f && !f->IsNull() && !f->AsBytes().isEmpty()) {
        decode(f->AsBytes());
        out.From = TStoredPicture::Source::Bitmap;
    } else if (TField* j = t.FindField(QStringLiteral("JpegImage")); j && !j->IsNull() && !j->AsBytes().isEmpty()) {
        decode(j->AsBytes());
        out.From = TStoredPicture::Source::Jpeg;
    } else {
        decode(t.FieldByName(QStringLiteral("Image")).AsBytes());
        out.From = TStoredPicture::Source::Image;
    }
    if (pad && t.FindField(QStringLiteral("Scribble")))
        LoadScratch(pad, t.FieldByName(QStringLiteral("Scribble")).AsString().toUtf8(), out.Picture.size());
    return out;
}

void TFormImageIndex::LoadImageInfoFromRecord()
{
    Table& t = *TableImageIndex;
    if (!t.Active() || t.IsEmpty())
        return;
    auto num = [&](const char* name) {
        TField* f = t.FindField(QLatin1String(name));
        return f ? f->AsFloat() : 0.0;
    };
    auto integer = [&](const char* name) {
        TField* f = t.FindField(QLatin1String(name));
        return f ? f->AsInteger() : 0;
    };
    auto text = [&](const char* name) {
        TField* f = t.FindField(QLatin1String(name));
        return f ? f->AsString() : QString();
    };
    TImageInfo& info = *ImageInfo;
    const int32_t pixel = integer("Pixel");
    const double scale = num("Scale");
    if (pixel > 0) {
        info.Pitch = scale / pixel;
        info.PixelH = info.PixelV = pixel;
    } else {
        const QImage picture = ReadCurrentPicture().Picture;
        info.Pitch = 0;
        info.PixelH = picture.width();
        info.PixelV = picture.height();
    }
    info.Width = info.Height = scale;
    info.PosiX = num("StageX");
    info.PosiY = num("StageY");
    info.PosiZ = num("StageZ");
    info.PosiT = num("StageT");
    info.PosiR = num("StageR");
    info.Acc = num("ACC");
    info.ApNo = integer("ApNo");
    info.CL = num("CL");
    info.OL = num("OL");
    info.ProbeCur = num("Current");
    info.Title = text("Title");
    info.UserName = text("User");
    info.DateTime = text("DateTime");
    info.DefectId = integer("DefectID");
    info.ClassCode = integer("Class");
    info.Memo = text("Memo");
    const QString beam = text("Beam");
    info.BeamSrc = beam == QLatin1String("SEM") ? 1 : beam == QLatin1String("Ar") ? 4 : 0;
    info.DetectSrc = text("Detector") == QLatin1String("Secondary Electron") ? 1 : 0;
}

bool TFormImageIndex::ConvertToGray8(const QString& Source, const QString& Dest)
{
    QImage picture;
    QString why;
    if (!ReadWholePicture(Source, picture, &why)) {
        qCWarning(lcImageStore) << "Picture not converted:" << why;
        MessageDlgPos(QStringLiteral("Cannot convert color map. Please reconfirm image file."), TMsgDlgType::mtError,
            mbOK, 0, 400, 400);
        return false;
    }
    const QImage grey = ToGray8(picture);
    if (!SaveGreyBitmap(grey, Dest)) {
        if (GetDebugMode() != 0)
            MessageDlgPos(QStringLiteral("Cannot convert color map to 8-bits Grayscale."), TMsgDlgType::mtError, mbOK,
                0, 400, 400);
        qCWarning(lcImageStore) << "Grey picture not written to" << Dest;
    }
    return true;
}
