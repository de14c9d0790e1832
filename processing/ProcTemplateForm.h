#pragma once
// The process-template browser ("Auto Proccess Template Data"): the rows of
// the processing view's template table with their reference pictures; a
// click marks a row and applies its template to the view (areas, drift
// settings and status, image and reference frames), the menu deletes the
// marked templates or all of them with their files. The view's state is
// backed up when the browser is shown and restored unless it closes with OK.

#include <cstdint>
#include <vector>

#include <QString>

#include "platform/vcl/Forms.h"

class QListView;
class QMenu;
class QAction;
class QTableView;
class Table;
class TKyrBtn;
class TPageControl;
class TTabSheet;

namespace proctemplateform
{
class RowsModel;
}

class TFormProcTemplate : public TForm
{
    Q_OBJECT
public:
    explicit TFormProcTemplate(QWidget* parent = nullptr);
    ~TFormProcTemplate() override;

    // True: several rows can be marked (for deletion); false: one choice.
    bool SelectMode = true;
    // False while the auto execution window has it open to choose a
    // registered template for a point.
    bool NormalMode = true;
    // One mark a row (index: record number - 1), sized on every show.
    std::vector<uint8_t> SelectFlags;
    // The colour of the picture grid's chosen panel.
    TColor SelectedColor = clBtnFace;

    TKyrBtn* BtnOK;
    TKyrBtn* BtnCancel;
    TPageControl* PageControl1;
    TTabSheet* TabSheetRefImage;
    TTabSheet* TabSheetTextData;
    // One panel a row: its ID and its reference picture.
    QListView* DBCtrlGridProcData;
    QTableView* DBGridProcData;
    QMenu* PopupMenu1;
    QAction* ClearAll1;
    QAction* DeleteSelectedData1;

    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void BtnOKClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);
    // Marks or unmarks the row at recNo (1-based) and applies a newly
    // marked row's template.
    void RowClick(int recNo);
    void ClearAll1Click(QObject* Sender);
    void DeleteSelectedData1Click(QObject* Sender);

    // The backup file of the extension: "ProcData" in the common data location.
    [[nodiscard]] static QString BackupFile(const QString& extension);

private:
    [[nodiscard]] Table* table() const;
    [[nodiscard]] bool marked(int recNo) const;
    void takeBackup();
    void restoreBackup();
    void applyTemplate(Table& t);
    // The row's template files, each when it lies in the data location.
    void deleteRowFiles(Table& t);
    void reload();
    void setDataControlsEnabled(bool on);

    proctemplateform::RowsModel* rows_;
    // OK or Cancel has settled the view; any other close restores the backup.
    bool settled_ = false;
};

extern TFormProcTemplate* FormProcTemplate;
