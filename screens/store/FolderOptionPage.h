#pragma once
// The folder options of the current image folder (the "Folder Option" page):
// export file type, the eight overlay switches of exported and shown
// pictures, the export directory and automatic exportation. The controls are
// bound to the image store's folder cursor: they show the current folder row
// and a change edits that row, which is posted when the mouse next moves
// over the store's windows (or at once for the export directory picked).

#include <QPointer>
#include <QWidget>

class QLineEdit;
class TableModel;
class TCheckBox;
class TComboBox;
class TKyrBtn;
class TKyrGroupBox;
class TLabel;

class TFolderOptionPage : public QWidget
{
    Q_OBJECT
public:
    explicit TFolderOptionPage(QWidget* parent = nullptr);

    TLabel* LabelImageType;
    TComboBox* DBComboBoxExportImageType; // "BITMAP", "TIFF", "JPEG"
    TKyrGroupBox* KyrGroupBoxAdditionalInfo;
    TCheckBox* DBCheckBoxCrossMark;
    TCheckBox* DBCheckBoxMicronBar;
    TCheckBox* DBCheckBoxCoordinate;
    TCheckBox* DBCheckBoxOptics;
    TCheckBox* DBCheckBoxDateTime;
    TCheckBox* DBCheckBoxUserName;
    TCheckBox* DBCheckBoxTitle;
    TCheckBox* DBCheckBoxMemo;
    TKyrGroupBox* KyrGroupBoxExportPath;
    QLineEdit* DBEditExportDirPath;
    TKyrBtn* KyrBtnSelectExportPath;
    TCheckBox* DBCheckBoxExportEnabled;

    // Binds the controls to the folder cursor and shows its current row.
    void SetDataSource(TableModel* source);
    // Shows the current row's values again.
    void ShowRecord();

private:
    // Puts a value into the current folder row, leaving it in edit.
    void edit(const char* field, const QVariant& value);

    QPointer<TableModel> source_;
    bool showing_ = false;
};
