#pragma once
// "Recipe Select": the measurement-recipe folders under "Measure_Recipe".
// The operator browses them, opens one into the measure view (which holds the
// selection: its recipe folder and name) and deletes recipe folders. The
// loader that puts a recipe folder into the measure view is also used by the
// automatic sequence and the auto execution window without the dialog shown.

#include <QString>

#include "platform/vcl/Forms.h"

class QFileSystemModel;
class QKeyEvent;
class QTreeView;
class TButton;
class TComboBox;
class TLabel;
class TSpeedButton;

class TKYRPropertyDlg_MeasureFile : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_MeasureFile(QWidget* parent = nullptr);

    TComboBox* DriveComboBox_Recipe = nullptr;
    QTreeView* DirectoryListBox_Recipe = nullptr;
    QFileSystemModel* DirectoryModel = nullptr;
    TLabel* Label_SelectRecipeName = nullptr;
    TButton* Btn_Select = nullptr;
    // Stays down while its deletion runs.
    TSpeedButton* Btn_Delete = nullptr;
    TButton* Btn_OK = nullptr;
    TButton* Btn_Cancel = nullptr;

    // The folder the list has open (the folder list's current directory).
    QString Directory;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;

    // Shows the dialog modally, for choosing ("Select" shown, "Delete"
    // hidden) or for deleting (the other way round). OK only when "Close"
    // was pressed with a recipe chosen.
    [[nodiscard]] int Execute(bool selecting);

    // Opens a folder in the list and runs the folder change.
    void SetDirectory(const QString& folder);
    // A recipe folder (one holding "MesureRecipe.mri") becomes the measure
    // view's recipe and is loaded; any other folder clears the selection.
    void DirectoryChange();
    // Opens the folder highlighted in the list.
    void Btn_SelectClick(QObject* Sender);
    // While the button is down: asks, then removes the open recipe folder
    // with its files; the list goes back to "Measure_Recipe".
    void Btn_DeleteClick(QObject* Sender);
    void Btn_OKClick(QObject* Sender);

    // Loads the recipe folder (one holding "MesureRecipe.mri") into the
    // measure view: its name, lines and procedures, its output switches, and
    // status 1 when it has no reference image. False, with nothing changed,
    // for a folder that is no recipe; false after a message when a file of
    // the recipe is refused. The automatic sequence and the recipe windows
    // ask the dialog by this name; the measurement window's own operation
    // (MeasureLoadRecipe) does the loading, so the two stay one.
    bool LoadMeasureRecipe(const QString& folder);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool modal_ = false;
};

extern TKYRPropertyDlg_MeasureFile* KYRPropertyDlg_MeasureFile;
