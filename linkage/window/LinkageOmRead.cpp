// The optical microscope's two sources of the read: an ".omf" file with
// points, three pictures per point and reference points, and the points
// the microscope holds, fetched over the serial line ("OmLinkage").

#include <optional>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/OmFile.h"
#include "linkage/om/SerialCom.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcLinkageOm, "kyr.linkage.omread")

namespace
{
// Pictures wider than this are stretched down to it in both directions.
constexpr int kOmImageLimit = 500;

// The bitmap file of a picture as it is stored: the file's own bytes, or
// for a picture wider than the limit the stretched copy.
QByteArray omStoredBitmap(const omfile::Picture& picture)
{
    if (picture.size.width() <= kOmImageLimit)
        return picture.bmp;
    const QImage image = picture.image().scaled(kOmImageLimit, std::min(picture.size.height(), kOmImageLimit),
        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}
} // namespace

bool TFormLinkageApp::ReadOmFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageDlg(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    omfile::Content content;
    QString why;
    omfile::Result result = omfile::Result::NotOmf;
    // Each picture is read from the file into its own buffer, the file never held whole.
    result = omfile::Read(file, content, why);
    file.close();
    if (result != omfile::Result::Read) {
        // A cut record, a count beyond the bytes left or a picture that is
        // no bitmap is refused whole, as a wrong magic is.
        if (result == omfile::Result::Damaged)
            qCWarning(lcLinkageOm) << "damaged" << fileName << why;
        MessageBox(QStringLiteral("Invalid File !"), QStringLiteral("Reading Error"), MB_OK | MB_ICONHAND);
        return false;
    }
    Table& defects = *TableDefectData;
    std::optional<TableBatch> batch;
    if (!defects.InTransaction())
        batch.emplace(defects);
    const int n = static_cast<int>(content.points.size());
    for (int i = 0; i < n; ++i) {
        const omfile::Point& p = content.points[static_cast<size_t>(i)];
        QVariantList row { i, p.x, p.y, p.z, 0.0, 0.0, QStringLiteral("1"), QVariant() };
        // The table keeps the pictures; a command that wants one as a file
        // asks OmPictureFile, so a read writes no copies of them.
        for (int k = 0; k < 3; ++k) {
            const QByteArray bmp = omStoredBitmap(p.pictures[static_cast<size_t>(k)]);
            row << (bmp.isEmpty() ? QVariant() : QVariant(bmp));
        }
        defects.AppendRecord(row);
        SetReadProgress((i + 1) * 100 / (n + 2));
        ProcessMessages();
    }
    if (content.sizeCode) {
        const int k = *content.sizeCode;
        ComboWaferSize->setText(omfile::WaferSizeText(k));
        if (k >= 0 && k < static_cast<int>(content.references.size())) {
            const omfile::Reference& r = content.references[static_cast<size_t>(k)];
            if (KyrCom) {
                DefectMap->SetOrgOffsetX(-KyrCom->GetRotCenterX());
                DefectMap->SetOrgOffsetY(-KyrCom->GetRotCenterY());
            }
            defects.AppendRecord({ -1, r.x2, r.y2, r.z2, 0.0, 0.0, QStringLiteral("0") });
            defects.AppendRecord({ -2, r.x1, r.y1, r.z1, 0.0, 0.0, QStringLiteral("0") });
        }
    }
    if (batch)
        batch->Commit();
    return true;
}

QString TFormLinkageApp::OmPictureFile(int point, int which)
{
    static const char* const kFields[] = { "ExtImgA", "ExtImgB", "ExtImgC" };
    static const char* const kNames[] = { "ImgA", "ImgB", "ImgC" };
    if (which < 0 || which > 2 || !TableDefectData->Active())
        return {};
    const QByteArray bmp
        = TableDefectData->Lookup(QStringLiteral("ID"), { point }, QString::fromLatin1(kFields[which])).toByteArray();
    if (bmp.isEmpty())
        return {};
    const QString temp = QDir(HomePath()).filePath(QStringLiteral("Temp"));
    QDir().mkpath(temp);
    const QString path = QDir(temp).filePath(QString::fromLatin1(kNames[which]) + QString::number(point) + QStringLiteral(".bmp"));
    QString error;
    if (!WriteFileAtomically(path, bmp, &error)) {
        qCWarning(lcLinkageOm) << "picture not written:" << path << error;
        return {};
    }
    return path;
}

bool TFormLinkageApp::ReadOmLinkage()
{
    try {
        SerialCom->Open();
    } catch (const Exception& e) {
        qCWarning(lcLinkageOm) << e.Message();
        MessageBox(QStringLiteral("Could not Open Serial Port."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!OmCvt)
        OmCvt = std::make_unique<TOmCvt>(*SerialCom, *TableOmData);
    if (!OmCvt->RequestPoints()) {
        SerialCom->Close();
        return false;
    }
    DefectMap->SetDiePitchX(0.0);
    DefectMap->SetDiePitchY(0.0);
    DefectMap->SetSubDiePitchX(0.0);
    DefectMap->SetSubDiePitchY(0.0);
    for (TEdit* e : { EditDiePitchX, EditDiePitchY, EditSubDiePitchX, EditSubDiePitchY, EditRefOffsetX, EditRefOffsetY })
        e->setText(QStringLiteral("0"));
    Table& wafer = *TableWaferData;
    wafer.AppendRecord({ std::max(0, ComboOrientType->ItemIndex()), std::max(0, ComboOrientDirec->ItemIndex()),
        DefectMap->WaferSize(), 0.0, 0.0, DefectMap->OrgOffsetX(), DefectMap->OrgOffsetY(), 0.0, 0.0, QString(),
        QStringLiteral("OmLink"), QStringLiteral("OmLink"), -1, 99, QStringLiteral("OmLinkage"),
        static_cast<int>(DefectMap->WaferType()) });
    SetEquipment(99);
    TextSlotID->setCaption(QString());
    Table& defects = *TableDefectData;
    std::optional<TableBatch> batch;
    if (!defects.InTransaction())
        batch.emplace(defects);
    for (int i = 0; i < OmCvt->Count; ++i) {
        const auto at = static_cast<size_t>(i);
        defects.AppendRecord({ i, OmCvt->X[at], OmCvt->Y[at], OmCvt->Z[at], 0.0, 0.0, QStringLiteral("0") });
    }
    if (batch)
        batch->Commit();
    SerialCom->Close();
    return true;
}
