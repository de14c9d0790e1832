// The image store's maintenance commands (thumbnails for old tables, old date
// texts rewritten) and the folder options stored in the folder row.
#include "screens/store/ImageIndexForm.h"

#include <QDir>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>

#include "foundation/config/DBFieldCtrl.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "screens/store/FormImageFolderList.h"

// Two of the commands here walk the open image table row by row, one rewriting its date texts and
// the other rebuilding its small pictures. The rest posts edits of the folder row, stores a picked
// export directory in it, or shows the folder list between clearing and restoring the browser's
// selection. The date command passes each text through NormalizeOldDateTime and then
// ParseSystemDateTime, and writes back the result in one fixed form. Table errors caught here end
// in a message box, except a failed return to the browsing order, which is only logged. The row
// loops write inside a TableBatch that is committed only after the last row.
Q_DECLARE_LOGGING_CATEGORY(lcImageStore)

namespace
{

// The thumbnail of the old tables: the browser's picture control size.
constexpr int kOldThumbnailSize = 120;

// A date and time as the system writes them, year first ("99/12/25 10:30",
// "1999/12/25 10:30:00"). Two-digit years fall within 50 years of today.
bool ParseSystemDateTime(const QString& text, QDateTime& value)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,4})/(\d{1,2})/(\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    int year = m.captured(1).toInt();
    // The century comes from today's date and is then shifted into the window. With 2025 as the
    // current year, "99" becomes 2099, which is above 2074, and so 1999, while "30" stays 2030.
    // Years of three or four digits are taken as written.
    if (m.captured(1).size() <= 2) {
        const int now = Now().date().year();
        year += now / 100 * 100;
        if (year > now + 49)
            year -= 100;
        else if (year < now - 50)
            year += 100;
    }
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    // Groups that did not match give 0, so a date without a time means midnight and a time without
    // seconds gets 00.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only the digit counts. A month 13 or an hour 25 is refused here, before
    // value is touched.
    if (!date.isValid() || !time.isValid())
        return false;
    value = QDateTime(date, time);
    return true;
}

// The directory picker, shown through the dialog service; empty on Cancel.
QString PickDirectory(QWidget* parent, const QString& start)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SelectDirectoryDlg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const QString dir = MapWindowsPath(start);
    if (!dir.isEmpty() && QDir(dir).exists())
        dialog.setDirectory(dir);
    // ShowModal gets its result through EndModal, so both ways of closing the dialog are
    // translated into one.
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [&dialog] { EndModal(&dialog, mrOk); });
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [&dialog] { EndModal(&dialog, mrCancel); });
    if (ShowModal(&dialog) != mrOk)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : QDir::cleanPath(chosen.first());
}

} // namespace

QString TFormImageIndex::NormalizeOldDateTime(const QString& Text)
{
    // A slash at the second or third place marks a text that begins with the month. "1999/12/25"
    // has its first slash at the fifth place and is returned at once; "99/12/25 10:30" passes this
    // test but has no comma and is returned below.
    if (Text.size() < 3 || (Text[1] != QLatin1Char('/') && Text[2] != QLatin1Char('/')))
        return Text;
    const qsizetype blank = Text.indexOf(QLatin1Char(' '));
    const qsizetype comma = Text.indexOf(QLatin1Char(','));
    // Without the blank before the year or the comma after it the text is
    // not of the old form; it is left as it is.
    if (blank < 0 || comma < 0)
        return Text;
    // "12/25 1999, 10:30:45" has its blank at 5 and its comma at 10, giving "99" + "/" + "12/25" +
    // " 10:30". The century and the seconds are dropped; ParseSystemDateTime puts a century back
    // and sets the seconds to 0.
    QString out = Text.mid(blank + 3, 2) + QLatin1Char('/') + Text.left(blank) + Text.mid(comma + 1, 6);
    return out.left(19);
}

void TFormImageIndex::MenuConvertDateTimeClick(QObject*)
{
    if (!TableImageIndex->Active() || !TableImageIndex->FindField(QStringLiteral("DateTime")))
        return;
    Table& t = *TableImageIndex;
    try {
        // The walk goes by title because the loop changes DateTime: in an order by date, a posted
        // row could move and be met again or passed over.
        t.SetIndexName(QStringLiteral("Title"));
        TableBatch batch(t);
        for (t.First(); !t.Eof(); t.Next()) {
            const QString stored = t.FieldByName(QStringLiteral("DateTime")).AsString();
            QDateTime when;
            if (!ParseSystemDateTime(NormalizeOldDateTime(stored), when))
                continue;
            const QString text = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), when);
            // Rows already in the target form are not written, so running the command again
            // changes nothing in them.
            if (text == stored)
                continue;
            t.Edit();
            t.FieldByName(QStringLiteral("DateTime")).SetAsString(text);
            t.Post();
        }
        batch.Commit();
    } catch (const Exception& e) {
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
    // The browsing order is set again whether or not the conversion failed, hence the separate
    // try.
    try {
        t.SetIndexName(SortIndexName);
    } catch (const Exception& e) {
        qCInfo(lcImageStore) << "Browsing order not set:" << e.Message();
    }
    // Rewritten dates move rows in the order by date: the record numbers of
    // the selection no longer name the rows chosen.
    ClearSelection();
}

void TFormImageIndex::MenuUpdateImageDataClick(QObject*)
{
    if (!TableImageIndex->Active())
        return;
    // The table is closed so that a second Table object can open the same file exclusively. That
    // object lives inside the try block, so it is gone before OpenCurrentFolder runs on either way
    // out.
    const QString path = TableImageIndex->FilePath();
    TableImageIndex->First();
    TableImageIndex->Close();
    ShowWaitMessage(true);
    try {
        Table convert(path);
        convert.SetExclusive(true);
        convert.Open();
        if (!convert.FindField(QStringLiteral("ImgIndex")))
            FieldCtrl->AddField(convert, QStringLiteral("ImgIndex"), bde::fldPDXGRAPHIC, 0, 1);
        // The table is opened again in case adding the field left it closed.
        if (!convert.Active())
            convert.Open();
        TableBatch batch(convert);
        for (convert.First(); !convert.Eof(); convert.Next()) {
            const QImage picture = imagestore::PictureOfGraphic(convert.FieldByName(QStringLiteral("Image")).AsBytes());
            // A row whose picture cannot be read keeps whatever ImgIndex it has.
            if (picture.isNull())
                continue;
            QImage thumb(kOldThumbnailSize, kOldThumbnailSize, QImage::Format_RGB32);
            QPainter p(&thumb);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The picture is stretched to fill the square without keeping its proportions: 1280 x
            // 960 also becomes 120 x 120.
            p.drawImage(thumb.rect(), picture);
            // Painting must be finished before the thumbnail's bytes are taken.
            p.end();
            convert.Edit();
            convert.FieldByName(QStringLiteral("ImgIndex")).SetAsBytes(imagestore::GraphicBytes(thumb));
            convert.Post();
        }
        batch.Commit();
    } catch (const Exception& e) {
        ShowWaitMessage(false);
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        OpenCurrentFolder();
        return;
    }
    ShowWaitMessage(false);
    OpenCurrentFolder();
}

void TFormImageIndex::UpdateImageFolderData(QObject*)
{
    Table& t = *TableImageFolder;
    // Post needs a row being edited or inserted; in any other state there is nothing to write.
    if (!t.Active() || (t.State() != TDataSetState::dsEdit && t.State() != TDataSetState::dsInsert))
        return;
    try {
        t.Post();
    } catch (const Exception& e) {
        // A refused row is given up, which ends the edit and loses the changes typed into it.
        t.Cancel();
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
}

void TFormImageIndex::KyrBtnSelectExportPathClick(QObject*)
{
    SelectExportPath();
}

void TFormImageIndex::SelectExportPath()
{
    Table& t = *TableImageFolder;
    if (!t.Active() || t.IsEmpty())
        return;
    const QString chosen = PickDirectory(this, t.FieldByName(QStringLiteral("ExportDirPath")).AsString());
    // An empty result leaves the stored path as it was, so cancelling cannot erase it.
    if (chosen.isEmpty())
        return;
    try {
        t.Edit();
        t.FieldByName(QStringLiteral("ExportDirPath")).SetAsString(chosen);
        t.Post();
    } catch (const Exception& e) {
        t.Cancel();
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
}

void TFormImageIndex::KyrBtnChangeImageFolderClick(QObject*)
{
    ChangeImageFolder();
}

void TFormImageIndex::ChangeImageFolder()
{
    // Both browser hooks may be unset, so each is tested before it is called. The result of the
    // folder list is ignored, and the current image is selected again however the list was closed.
    if (Browser.ClearImageSelection)
        Browser.ClearImageSelection();
    if (FormImageFolderList)
        (void)::ShowModal(FormImageFolderList);
    if (Browser.SelectCurrentImage)
        Browser.SelectCurrentImage();
}
