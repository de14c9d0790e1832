#pragma once
// The thickness-monitoring recipe dialog: a folder that keeps, under one
// name, the thickness monitor's parameters, the slice-imaging parameters and
// the template image. The dialog picks the folder from a tree under the
// program root; SaveRecipe and LoadRecipe copy the current state into it and
// back.

#include "platform/vcl/Forms.h"

class QFileSystemModel;
class QTreeView;
class TButton;
class TComboBox;
class TEdit;

class TFormThicknessRecipe : public TForm
{
    Q_OBJECT
public:
    explicit TFormThicknessRecipe(QWidget* parent = nullptr);

    // The folder chosen last; "ThicknessRecipe" in the common data location
    // at first (made when missing).
    QString RecipeFolder;

    // The roots the folder tree can show (one: the program root).
    TComboBox* DriveComboBox = nullptr;
    QTreeView* DirectoryListBox = nullptr;
    QFileSystemModel* DirectoryModel = nullptr;
    TEdit* EditRecipeName = nullptr;
    TButton* BitBtnOK = nullptr;
    TButton* BitBtnCancel = nullptr;

    void FormCreate(QObject* Sender) override;

    // The name field read-only, then the dialog shown modally.
    [[nodiscard]] int ShowForLoad();
    // The name field editable, then the dialog shown modally.
    [[nodiscard]] int ShowForSave();
    // Into an existing folder: the thickness parameters, the slice-imaging
    // parameters and a copy of the thickness template.
    void SaveRecipe(const QString& folder);
    // From an existing folder: the same back, the template over the current one.
    void LoadRecipe(const QString& folder);

    // Makes a missing folder when the operator agrees; stays open when it
    // cannot be made.
    void BitBtnOKClick(QObject* Sender);
    // The folder tree's current folder into the name field.
    void DirectoryListBoxChange();
    // Shows the folder in the tree and in the name field.
    void SelectFolder(const QString& folder);
};

extern TFormThicknessRecipe* FormThicknessRecipe;
