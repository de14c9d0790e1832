/*
 * Turns a picture file into a new row of the open image table. The title is settled first, with
 * the operator's consent when it had to be numbered. Then the file is read, and the row is
 * recorded last, so a cancel or a failed read adds no row.
 */
#include "screens/browser/ImageImport.h"

#include <QImage>
#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "screens/browser/ImageExport.h"
#include "screens/store/ImageIndexForm.h"

namespace
{
Q_LOGGING_CATEGORY(lcImport, "kyr.screens.import")
}

bool ImportImageFile(TFormImageIndex& store, const QString& file)
{
    if (!store.TableImageIndex || !store.TableImageIndex->Active())
        return false;
    // The title with no stored titles to avoid; a difference from it below shows that the title
    // was numbered.
    const QString plain = imageexport::ImportTitle(file, {});
    const QString title = imageexport::ImportTitle(
        file, [&store](const QString& t) { return store.TitleExists(t); }, store.TitleWidth());
    if (title != plain) {
        const QString question = QStringLiteral("The same name is exists. Changed name is as follows. \r\n\r\n")
            + title + QStringLiteral("   OK?");
        // Any answer but OK ends the import before the file is opened.
        if (MessageDlgPos(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, 400, 400) != mrOk)
            return false;
    }

    QImage picture;
    QString why;
    if (!imageexport::ReadPicture(file, picture, &why)) {
        qCWarning(lcImport) << "picture not read from" << file << ":" << why;
        MessageDlgPos(QStringLiteral("Cannot convert color map. Please reconfirm image file."), TMsgDlgType::mtError,
            mbOK, 0, 400, 400);
        return false;
    }
    // An Exception raised while recording becomes a message and false, so the caller need not
    // catch it.
    try {
        const QString user = KyrSysInfo ? KyrSysInfo->UserName : QString();
        const QString unknown = QStringLiteral("UnKnown");
        store.RecordImage(title, FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now()), user,
            imagestore::ToGray8(picture), unknown, unknown, 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, QString(),
            QString(), QString(), 0, 0, QString(), nullptr);
    } catch (const Exception& e) {
        qCWarning(lcImport) << "picture not stored:" << e.Message();
        MessageDlgPos(QStringLiteral("Cannot import image. Please reconfirm image file."), TMsgDlgType::mtError, mbOK,
            0, 400, 400);
        return false;
    }
    return true;
}
