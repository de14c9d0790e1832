#pragma once
// The folder list ("Image Folder List"): picks, creates, opens and deletes
// image folders through the image-store window's own commands, bound to its
// folder cursor. Cancel returns to the folder that was current when the list
// was shown.

#include <QString>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

class QModelIndex;
class QTableView;
class TButton;
class TKyrBtn;
class TKyrGroupBox;
class TLabel;
class TPanel;
class TShape;

class TFormImageFolderList : public TForm
{
    Q_OBJECT
public:
    explicit TFormImageFolderList(QWidget* parent = nullptr);

    TPanel* PanelCtrlBtnArea;
    TKyrBtn* KyrBtnNew;
    TKyrBtn* KyrBtnAppend;
    TKyrBtn* KyrBtnDelete;
    TKyrGroupBox* KyrGroupBoxDispFolderPath;
    TShape* ShapeDispFolderPath;
    TLabel* DBTextImageDispFolderPath; // the current folder row's DirPath
    TPanel* PanelListArea;
    QTableView* DBGridImageFolder; // Name, Directory Path, Image
    TButton* ButtonOK;
    TButton* ButtonCancel;
    // The current folder (ImageTable) when the list was shown.
    QString FStartTable;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void KyrBtnNewClick(QObject* Sender);
    void KyrBtnAppendClick(QObject* Sender);
    void KyrBtnDeleteClick(QObject* Sender);
    // A click in the grid opens the clicked folder at once.
    void DBGridImageFolderCellClick(const QModelIndex& cell);
    // The path label's hint is the whole path, enabled only when it is clipped.
    void DBTextImageDispFolderPathMouseMove();
    void ButtonOKClick(QObject* Sender);
    void ButtonCancelClick(QObject* Sender);

    // How a folder row is painted: black on lime for the current folder,
    // white on navy otherwise (selected or not).
    struct RowColors {
        TColor text;
        TColor back;
    };
    [[nodiscard]] static RowColors ColorsOfRow(bool current);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The folder table in name order, the cursor on the current folder.
    void orderByName();
    void showFolderPath();
};

extern TFormImageFolderList* FormImageFolderList;
