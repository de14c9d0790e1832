/*
 * Builds the folder option page and ties its controls by hand to the current row of the folder
 * table. Data flows two ways: ShowRecord copies the row into the controls whenever the model
 * changes row or is reset, and the control handlers pass user changes to edit, which puts the
 * table into edit state and sets the field. The flag showing_ separates the two directions, so
 * that filling the controls is not taken for user input. Posting the row is left to code outside
 * this page.
 */
#include "screens/store/FolderOptionPage.h"

#include <QLineEdit>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/store/ImageIndexForm.h"

namespace
{

struct Switch {
    const char* name;
    const char* caption;
    const char* field;
};

// The order must match the box arrays in the constructor and in ShowRecord, because all three are
// joined by index alone. A switch moved in only one of them would show and edit another switch's
// field, and both loops count to a fixed 8.
constexpr Switch kSwitches[] = {
    { "DBCheckBoxCrossMark", "Cross Mark", "DispCrossMark" },
    { "DBCheckBoxMicronBar", "Micron Bar", "DispMicronBar" },
    { "DBCheckBoxCoordinate", "Coordinate", "DispCoordinate" },
    { "DBCheckBoxOptics", "Optics", "DispOptics" },
    { "DBCheckBoxDateTime", "Date/Time", "DispDateTime" },
    { "DBCheckBoxUserName", "User Name", "DispUserName" },
    { "DBCheckBoxTitle", "Title", "DispTitle" },
    { "DBCheckBoxMemo", "Memo", "DispMemo" },
};

// Returns the table only when it is open and has a row, and null otherwise, so callers need a
// single test before they read or write fields.
Table* FolderTable(TableModel* source)
{
    Table* t = source ? source->GetTable() : nullptr;
    return t && t->Active() && !t->IsEmpty() ? t : nullptr;
}

} // namespace

TFolderOptionPage::TFolderOptionPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FolderOptionPage"));
    LabelImageType = new TLabel(QStringLiteral("Image Type:"), this);
    LabelImageType->setObjectName(QStringLiteral("LabelImageType"));
    LabelImageType->setGeometry(12, 12, 110, 24);
    DBComboBoxExportImageType = new TComboBox(this);
    DBComboBoxExportImageType->setObjectName(QStringLiteral("DBComboBoxExportImageType"));
    DBComboBoxExportImageType->setStyle(TComboBoxStyle::csDropDownList);
    DBComboBoxExportImageType->setItems({ QStringLiteral("BITMAP"), QStringLiteral("TIFF"), QStringLiteral("JPEG") });
    DBComboBoxExportImageType->setGeometry(126, 10, 140, 26);
    // No check of showing_ is needed here, because edit makes it itself.
    DBComboBoxExportImageType->OnChange
        = [this](QObject*) { edit("ExportImageType", DBComboBoxExportImageType->Text()); };

    KyrGroupBoxAdditionalInfo = new TKyrGroupBox(this);
    KyrGroupBoxAdditionalInfo->setObjectName(QStringLiteral("KyrGroupBoxAdditionalInfo"));
    KyrGroupBoxAdditionalInfo->setTitle(QStringLiteral("Additional Image Information"));
    KyrGroupBoxAdditionalInfo->setGeometry(8, 44, 336, 140);
    // Holds the addresses of the member pointers, so the loop can store each new box in its own
    // member.
    TCheckBox** boxes[] = { &DBCheckBoxCrossMark, &DBCheckBoxMicronBar, &DBCheckBoxCoordinate, &DBCheckBoxOptics,
        &DBCheckBoxDateTime, &DBCheckBoxUserName, &DBCheckBoxTitle, &DBCheckBoxMemo };
    for (int k = 0; k < 8; ++k) {
        auto* box = new TCheckBox(KyrGroupBoxAdditionalInfo);
        box->setObjectName(QLatin1String(kSwitches[k].name));
        box->setText(QLatin1String(kSwitches[k].caption));
        // Fills two columns row by row: k = 5 lands in column 1, row 2, at x = 172 and y = 80.
        box->setGeometry(12 + (k % 2) * 160, 24 + (k / 2) * 28, 150, 24);
        const char* field = kSwitches[k].field;
        box->OnClick = [this, box, field](QObject*) {
            // Although edit has the same check, this return is needed to keep the overlay from
            // being redrawn for each box while a row is being loaded.
            if (showing_)
                return;
            edit(field, box->Checked());
            // The shown picture's overlay follows the switches at once.
            if (FormImageIndex && FormImageIndex->Browser.RedrawOverlay)
                FormImageIndex->Browser.RedrawOverlay();
        };
        *boxes[k] = box;
    }

    KyrGroupBoxExportPath = new TKyrGroupBox(this);
    KyrGroupBoxExportPath->setObjectName(QStringLiteral("KyrGroupBoxExportPath"));
    KyrGroupBoxExportPath->setTitle(QStringLiteral("Export Image to"));
    KyrGroupBoxExportPath->setGeometry(8, 192, 336, 100);
    DBEditExportDirPath = new QLineEdit(KyrGroupBoxExportPath);
    DBEditExportDirPath->setObjectName(QStringLiteral("DBEditExportDirPath"));
    DBEditExportDirPath->setGeometry(12, 26, 264, 26);
    // textEdited is sent only for typing by the user, not for setText, so loading a row does not
    // come back through here.
    QObject::connect(DBEditExportDirPath, &QLineEdit::textEdited, this,
        [this](const QString& text) { edit("ExportDirPath", text); });
    KyrBtnSelectExportPath = new TKyrBtn(KyrGroupBoxExportPath);
    KyrBtnSelectExportPath->setObjectName(QStringLiteral("KyrBtnSelectExportPath"));
    KyrBtnSelectExportPath->setText(QStringLiteral("..."));
    KyrBtnSelectExportPath->setGeometry(282, 22, 44, 32);
    KyrBtnSelectExportPath->OnClick = [this](QObject*) {
        if (FormImageIndex)
            FormImageIndex->SelectExportPath();
        // Reads the row again, because the path is picked through the index form and not through
        // this page's edit.
        ShowRecord();
    };
    DBCheckBoxExportEnabled = new TCheckBox(KyrGroupBoxExportPath);
    DBCheckBoxExportEnabled->setObjectName(QStringLiteral("DBCheckBoxExportEnabled"));
    DBCheckBoxExportEnabled->setText(QStringLiteral("Automatic Image Exportation"));
    DBCheckBoxExportEnabled->setGeometry(12, 62, 300, 26);
    DBCheckBoxExportEnabled->OnClick = [this](QObject*) {
        if (!showing_)
            edit("ExportEnabled", DBCheckBoxExportEnabled->Checked());
    };
}

void TFolderOptionPage::SetDataSource(TableModel* source)
{
    // Without this the old model would go on refreshing the page, and binding the same model twice
    // would run ShowRecord twice for each signal.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        // Both signals are needed: one covers a move to another row, the other a reload of the
        // whole table.
        connect(source_, &TableModel::currentRowChanged, this, [this](int) { ShowRecord(); });
        connect(source_, &QAbstractItemModel::modelReset, this, [this] { ShowRecord(); });
    }
    ShowRecord();
}

void TFolderOptionPage::ShowRecord()
{
    Table* t = FolderTable(source_);
    // Raised before any control is touched and lowered after the last one, so handlers set off by
    // the setters below write nothing back.
    showing_ = true;
    // Without a row the page is only greyed out; the controls keep the values they showed last.
    setEnabled(t != nullptr);
    if (t) {
        // A stored type that is not in the list gives index -1, which leaves the box without a
        // selection.
        DBComboBoxExportImageType->setItemIndex(
            DBComboBoxExportImageType->Items().indexOf(t->FieldByName(QStringLiteral("ExportImageType")).AsString()));
        TCheckBox* boxes[] = { DBCheckBoxCrossMark, DBCheckBoxMicronBar, DBCheckBoxCoordinate, DBCheckBoxOptics,
            DBCheckBoxDateTime, DBCheckBoxUserName, DBCheckBoxTitle, DBCheckBoxMemo };
        for (int k = 0; k < 8; ++k)
            boxes[k]->setChecked(t->FieldByName(QLatin1String(kSwitches[k].field)).AsBoolean());
        DBEditExportDirPath->setText(t->FieldByName(QStringLiteral("ExportDirPath")).AsString());
        DBCheckBoxExportEnabled->setChecked(t->FieldByName(QStringLiteral("ExportEnabled")).AsBoolean());
    }
    showing_ = false;
}

void TFolderOptionPage::edit(const char* field, const QVariant& value)
{
    Table* t = FolderTable(source_);
    if (showing_ || !t)
        return;
    try {
        // Edit is called only for the first change; later ones join the same open edit until the
        // row is posted.
        if (t->State() != TDataSetState::dsEdit)
            t->Edit();
        t->FieldByName(QLatin1String(field)).SetValue(value);
    } catch (const Exception& e) {
        // Cancel drops the whole pending edit, so changes made to other fields since the last post
        // are lost together with the refused one.
        t->Cancel();
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
}
