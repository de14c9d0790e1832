/*
 * Lets the operator walk the recipe folders and load or delete the recipe in one. Showing the
 * dialog, Select, a double click, the drive box and a confirmed delete all go through
 * SetDirectory, which moves the tree and calls DirectoryChange. That loads the recipe found in the
 * folder or clears the measurement view's recipe. Execute chooses between selecting and deleting
 * by the button it shows, and its modal_ flag decides how the Close button ends the dialog.
 */
#include "autoproc/dialogs/MeasureRecipeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTreeView>

#include "foundation/windows/MeasureWindows.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"

Q_LOGGING_CATEGORY(lcMeasureRecipeFile, "kyr.autoproc.measurerecipe")

TKYRPropertyDlg_MeasureFile* KYRPropertyDlg_MeasureFile = nullptr;

namespace measurerecipefile
{
// Turns a path that may be in Windows form into one the file calls here can open.
QString local(const QString& path)
{
    return ResolvePath(MapWindowsPath(path));
}

bool isRecipe(const QString& folder)
{
    // A folder counts as a recipe by the presence of this one file; its contents are not looked
    // at. An empty folder name is refused before a path is built from it.
    return !folder.isEmpty() && QFileInfo::exists(local(JoinPath(folder, QStringLiteral("MesureRecipe.mri"))));
}

// A folder strictly below the recipe root, links resolved: the only folders
// "Delete" may empty and remove.
bool insideRecipeRoot(const QString& folder)
{
    const QString root = QFileInfo(local(TMeasureForm::RecipeRoot())).canonicalFilePath();
    const QString path = QFileInfo(local(folder)).canonicalFilePath();
    // canonicalFilePath gives empty text for a path that does not exist, and an empty root would
    // turn the prefix into "/", which fits any absolute path. The added slash keeps out the root
    // itself and its neighbours: with root /data/Recipe, /data/Recipe/A passes but /data/Recipe2
    // does not.
    return !root.isEmpty() && !path.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}
} // namespace measurerecipefile

TKYRPropertyDlg_MeasureFile::TKYRPropertyDlg_MeasureFile(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_MeasureFile"));
    setWindowTitle(QStringLiteral("Recipe Select"));
    setStayOnTop(true);
    setFixedSize(429, 259);
    Position = TPosition::poScreenCenter;

    DriveComboBox_Recipe = new TComboBox(this);
    DriveComboBox_Recipe->setObjectName(QStringLiteral("DriveComboBox_Recipe"));
    DriveComboBox_Recipe->setGeometry(8, 8, 305, 24);
    DirectoryModel = new QFileSystemModel(this);
    DirectoryModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    DirectoryListBox_Recipe = new QTreeView(this);
    DirectoryListBox_Recipe->setObjectName(QStringLiteral("DirectoryListBox_Recipe"));
    DirectoryListBox_Recipe->setGeometry(8, 38, 305, 182);
    DirectoryListBox_Recipe->setModel(DirectoryModel);
    DirectoryListBox_Recipe->setHeaderHidden(true);
    // Column 0 holds the folder name; the model's other columns are hidden.
    for (int c = 1; c < DirectoryModel->columnCount(); ++c)
        DirectoryListBox_Recipe->hideColumn(c);
    Label_SelectRecipeName = new TLabel(this);
    Label_SelectRecipeName->setObjectName(QStringLiteral("Label_SelectRecipeName"));
    Label_SelectRecipeName->setGeometry(8, 228, 305, 22);
    Btn_Select = new TButton(QStringLiteral("Select"), this);
    Btn_Select->setObjectName(QStringLiteral("Btn_Select"));
    Btn_Select->setGeometry(325, 38, 96, 30);
    Btn_Select->setToolTip(QStringLiteral("Select Recipe File"));
    Btn_Delete = new TSpeedButton(this);
    Btn_Delete->setObjectName(QStringLiteral("Btn_Delete"));
    Btn_Delete->setText(QStringLiteral("Delete"));
    Btn_Delete->setGeometry(325, 76, 96, 30);
    Btn_Delete->setToolTip(QStringLiteral("Delete Recipe File"));
    // Makes the button latch, so Btn_DeleteClick can ignore a release and has to raise the button
    // itself when done.
    Btn_Delete->setGroupIndex(1);
    Btn_Delete->setAllowAllUp(true);
    // Stays disabled until DirectoryChange finds a recipe in the opened folder.
    Btn_Delete->setEnabled(false);
    Btn_OK = new TButton(QStringLiteral("Close"), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(325, 190, 96, 30);
    Btn_Cancel = new TButton(QStringLiteral("Cancel"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(325, 224, 96, 30);
    Btn_Cancel->setVisible(false);

    Btn_Select->OnClick = [this](QObject* s) { Btn_SelectClick(s); };
    Btn_Delete->OnClick = [this](QObject* s) { Btn_DeleteClick(s); };
    Btn_OK->OnClick = [this](QObject* s) { Btn_OKClick(s); };
    Btn_Cancel->OnClick = [this](QObject*) { EndModal(this, mrCancel); };
    DriveComboBox_Recipe->OnChange = [this](QObject*) { SetDirectory(DriveComboBox_Recipe->Text()); };
    connect(DirectoryListBox_Recipe, &QTreeView::doubleClicked, this, [this] { Btn_SelectClick(this); });
}

void TKYRPropertyDlg_MeasureFile::FormCreate(QObject*)
{
    for (QWidget* w : { static_cast<QWidget*>(DirectoryListBox_Recipe), static_cast<QWidget*>(DriveComboBox_Recipe),
             static_cast<QWidget*>(Label_SelectRecipeName) }) {
        QFont font = w->font();
        SetLocaleFont(font);
        w->setFont(font);
    }
    const QString root = measurerecipefile::local(TMeasureForm::RecipeRoot());
    // The parent of the recipe root is the only entry of the drive box and the top of the tree, so
    // the root itself appears as a folder in it: /data/Recipe gives /data.
    const QString home = QFileInfo(root).absolutePath();
    DriveComboBox_Recipe->setItems({ home });
    DriveComboBox_Recipe->setItemIndex(0);
    // Only remembered here; FormShow opens it.
    Directory = root;
}

void TKYRPropertyDlg_MeasureFile::FormShow(QObject*)
{
    // Returns to the folder last opened. As this goes through DirectoryChange, each showing also
    // loads that folder's recipe again, or clears the recipe when there is none.
    SetDirectory(Directory.isEmpty() ? TMeasureForm::RecipeRoot() : Directory);
}

int TKYRPropertyDlg_MeasureFile::Execute(bool selecting)
{
    Btn_Select->setVisible(selecting);
    Btn_Delete->setVisible(!selecting);
    // Must be set before ShowModal, which returns only when the dialog ends; Btn_OKClick reads it
    // meanwhile.
    modal_ = true;
    const int result = ShowModal();
    modal_ = false;
    return result;
}

void TKYRPropertyDlg_MeasureFile::SetDirectory(const QString& folder)
{
    // The tree is read and watched from the first folder opened on, not at
    // start, when nobody looks at it.
    const QString home = DriveComboBox_Recipe->itemText(0);
    // Sets the root only when it differs, so later folder changes do not start the model afresh.
    if (DirectoryModel->rootPath() != home) {
        DirectoryModel->setRootPath(home);
        DirectoryListBox_Recipe->setRootIndex(DirectoryModel->index(home));
    }
    Directory = measurerecipefile::local(folder);
    const QModelIndex index = DirectoryModel->index(Directory);
    // A folder the model does not know leaves the highlight where it was, but Directory has
    // already changed and is still evaluated below.
    if (index.isValid())
        DirectoryListBox_Recipe->setCurrentIndex(index);
    // Called directly, not from the tree's selection, so a single click on a folder loads nothing.
    DirectoryChange();
}

void TKYRPropertyDlg_MeasureFile::DirectoryChange()
{
    TMeasureForm* view = MeasureForm;
    if (measurerecipefile::isRecipe(Directory) && view) {
        view->MeasureRecipe.RecipePath = Directory;
        Label_SelectRecipeName->setCaption(QFileInfo(QDir::cleanPath(Directory)).fileName());
        (void)LoadMeasureRecipe(Directory);
        // Enabled whether or not the load succeeded, so a recipe that cannot be read can still be
        // deleted.
        Btn_Delete->setEnabled(true);
        return;
    }
    Label_SelectRecipeName->setCaption(QString());
    MeasureClearRecipe();
    Btn_Delete->setEnabled(false);
}

void TKYRPropertyDlg_MeasureFile::Btn_SelectClick(QObject*)
{
    const QModelIndex index = DirectoryListBox_Recipe->currentIndex();
    // With nothing highlighted in the tree the current folder is opened again.
    SetDirectory(index.isValid() ? DirectoryModel->filePath(index) : Directory);
}

void TKYRPropertyDlg_MeasureFile::Btn_DeleteClick(QObject*)
{
    if (!Btn_Delete->Down())
        return;
    // Copied, so that the folder named in the question is the one removed.
    const QString folder = Directory;
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    if (MessageDlg(name + QStringLiteral("  Delete OK?"), TMsgDlgType::mtConfirmation, mbOK | mbCancel) == mrOk) {
        // Only a folder of the recipe root is emptied; every file goes, the
        // first one listed included.
        bool removed = measurerecipefile::insideRecipeRoot(folder);
        if (removed) {
            QDir dir(folder);
            for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
                if (!dir.remove(file))
                    qCWarning(lcMeasureRecipeFile) << "cannot remove" << dir.filePath(file);
            // rmdir removes only an empty folder. Subfolders are not in the list above, so one of
            // them, or a file that could not be removed, makes this fail and brings up the error
            // message, with the other files already gone.
            removed = QDir().rmdir(folder);
        }
        if (!removed)
            MessageDlg(QStringLiteral("Recipe Delete Error"), TMsgDlgType::mtError, mbOK);
        // Done after a failure as well, since the old folder may no longer exist or no longer hold
        // a recipe.
        SetDirectory(TMeasureForm::RecipeRoot());
    }
    // Raises the latched button after a refusal too, so the next click is a press again.
    Btn_Delete->setDown(false);
}

void TKYRPropertyDlg_MeasureFile::Btn_OKClick(QObject*)
{
    // Outside Execute there is no modal loop to end, so the form is simply closed.
    if (!modal_) {
        Close();
        return;
    }
    bool canClose = true;
    // EndModal is called directly below, so the question about a missing recipe is put here first.
    FormCloseQuery(this, canClose);
    if (!canClose)
        return;
    TMeasureForm* view = MeasureForm;
    // mrOk promises the caller a recipe path in the view; without one the result is mrCancel and
    // the view's results are kept.
    const bool chosen = view && !view->MeasureRecipe.RecipePath.isEmpty();
    if (chosen)
        view->ClearResults();
    EndModal(this, chosen ? mrOk : mrCancel);
}

void TKYRPropertyDlg_MeasureFile::FormCloseQuery(QObject*, bool& CanClose)
{
    const TMeasureForm* view = MeasureForm;
    // The question belongs to selecting only; Execute(false) hides Btn_Select and so skips it.
    // isHidden is used because it reports that explicit hiding, while isVisible would also be
    // false when the dialog itself is not shown. The message box stands last so that it opens only
    // when the other tests hold.
    if (view && view->MeasureRecipe.RecipeName.isEmpty() && !Btn_Select->isHidden()
        && MessageDlg(QStringLiteral("No Recipe OK?"), TMsgDlgType::mtConfirmation, mbOK | mbCancel) != mrOk)
        CanClose = false;
}

void TKYRPropertyDlg_MeasureFile::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next control like Tab; accepting the event keeps it from the base
    // class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

bool TKYRPropertyDlg_MeasureFile::LoadMeasureRecipe(const QString& folder)
{
    // DirectoryChange ignores this result, so a caller that needs to know whether the load worked
    // has to test it.
    return MeasureLoadRecipe(folder);
}
