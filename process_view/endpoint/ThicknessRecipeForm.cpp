/*
 * Lets the operator pick a recipe folder and moves two parameter files and a template image
 * between that folder and the running monitor windows. FormCreate has to run first, because it
 * gives RecipeFolder its first value and fills the drive list. ShowForLoad and ShowForSave then
 * start the dialog from RecipeFolder, and OK writes the accepted name back to it. The dialog
 * copies nothing itself: SaveRecipe and LoadRecipe take the folder as an argument, so the caller
 * runs them after the modal result. Both work through FormThicknessAnalizer and FormMSEMImage and
 * skip the part of a window that does not exist.
 */
#include "process_view/endpoint/ThicknessRecipeForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTreeView>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"

Q_LOGGING_CATEGORY(lcThicknessRecipe, "kyr.process.thicknessrecipe")

TFormThicknessRecipe* FormThicknessRecipe = nullptr;

namespace thicknessrecipeform
{

// The folder tests, the tree lookup and the copies go through this conversion, while messages show
// the path as it was before it.
QString local(const QString& path)
{
    return ResolvePath(MapWindowsPath(path));
}

bool isFolder(const QString& folder)
{
    // The blank test comes first, so an empty name is refused whatever the path conversion would
    // make of it.
    return !folder.trimmed().isEmpty() && QFileInfo(local(folder)).isDir();
}

// The file's bytes written over the destination through a temporary file;
// false (and the destination as it was) when either side fails.
bool copyOver(const QString& from, const QString& to)
{
    QFile in(local(from));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    QSaveFile out(local(to));
    // The order of the chain matters: a failed open or a short write ends it before commit(), and
    // QSaveFile then drops its temporary file when it is destroyed. commit() also returns false
    // for an error that shows up only when buffered bytes are flushed.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace thicknessrecipeform

// Builds the widgets and connects their handlers; the folder and the drive list stay empty until
// FormCreate.
TFormThicknessRecipe::TFormThicknessRecipe(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormThicknessRecipe"));
    setWindowTitle(QStringLiteral("Thickness Monitoring Recipe"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setNoBorderIcons();
    setFixedSize(337, 294);
    Position = TPosition::poScreenCenter;

    DriveComboBox = new TComboBox(this);
    DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
    DriveComboBox->setGeometry(8, 8, 321, 24);
    DirectoryModel = new QFileSystemModel(this);
    DirectoryModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    DirectoryListBox = new QTreeView(this);
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox->setGeometry(8, 38, 321, 180);
    DirectoryListBox->setModel(DirectoryModel);
    DirectoryListBox->setHeaderHidden(true);
    // Column 0 holds the folder name; the file system model's other columns are hidden so that the
    // name gets the full width.
    for (int c = 1; c < DirectoryModel->columnCount(); ++c)
        DirectoryListBox->hideColumn(c);
    EditRecipeName = new TEdit(this);
    EditRecipeName->setObjectName(QStringLiteral("EditRecipeName"));
    EditRecipeName->setGeometry(8, 226, 321, 24);
    BitBtnOK = new TButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setGeometry(84, 258, 80, 28);
    // OK ends the dialog itself, only once the folder is there to be chosen.
    BitBtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->setGeometry(174, 258, 80, 28);
    BitBtnCancel->setModalResult(mrCancel);

    BitBtnOK->OnClick = [this](QObject* s) { BitBtnOKClick(s); };
    BitBtnCancel->OnClick = [this](QObject*) { EndModal(this, mrCancel); };
    // The name field is set together with the tree's root, because OK reads the field and not the
    // tree.
    DriveComboBox->OnChange = [this](QObject*) {
        DirectoryListBox->setRootIndex(DirectoryModel->index(DriveComboBox->Text()));
        EditRecipeName->setText(DriveComboBox->Text());
    };
    // This has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would not reach it.
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { DirectoryListBoxChange(); });
}

void TFormThicknessRecipe::FormCreate(QObject*)
{
    RecipeFolder = JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("ThicknessRecipe"));
    // A failure here is only logged, as the dialog is not open yet; OK tests the folder again and
    // offers to make it.
    if (!QDir().mkpath(MapWindowsPath(RecipeFolder)))
        qCWarning(lcThicknessRecipe) << "cannot make" << RecipeFolder;
    DriveComboBox->setItems({ KyrRoot() });
    DriveComboBox->setItemIndex(0);
}

void TFormThicknessRecipe::SelectFolder(const QString& folder)
{
    // The tree is read and watched from the first folder selected on, not at
    // start, when nobody looks at it.
    if (DirectoryModel->rootPath() != KyrRoot()) {
        DirectoryModel->setRootPath(KyrRoot());
        DirectoryListBox->setRootIndex(DirectoryModel->index(KyrRoot()));
    }
    // A folder the model cannot find gives an invalid index; the tree then keeps its current item
    // and only the name field changes.
    const QModelIndex index = DirectoryModel->index(thicknessrecipeform::local(folder));
    if (index.isValid())
        DirectoryListBox->setCurrentIndex(index);
    // Set last on purpose: setCurrentIndex() can trigger DirectoryListBoxChange, which writes the
    // model's own path into the field, and the folder as passed in has to win.
    EditRecipeName->setText(folder);
}

void TFormThicknessRecipe::DirectoryListBoxChange()
{
    const QModelIndex index = DirectoryListBox->currentIndex();
    // An invalid index means the tree has no current folder; the field then keeps its text.
    if (index.isValid())
        EditRecipeName->setText(DirectoryModel->filePath(index));
}

int TFormThicknessRecipe::ShowForLoad()
{
    // A read-only field limits loading to names that come from the tree or the drive list.
    EditRecipeName->setReadOnly(true);
    // Starting again from RecipeFolder drops a choice that was left in the field by a cancelled
    // dialog.
    SelectFolder(RecipeFolder);
    return ShowModal();
}

int TFormThicknessRecipe::ShowForSave()
{
    // Here a new name may be typed, and BitBtnOKClick can make the folder for it.
    EditRecipeName->setReadOnly(false);
    SelectFolder(RecipeFolder);
    return ShowModal();
}

void TFormThicknessRecipe::BitBtnOKClick(QObject*)
{
    const QString folder = EditRecipeName->Text().trimmed();
    // An existing folder ends the condition at once, so the question appears just for a blank or
    // missing one.
    if (!thicknessrecipeform::isFolder(folder)
        && MessageDlgPos(QStringLiteral("Specified path is not exist, create new folder ?"),
               TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, kMessageX, kMessageY)
            == mrYes) {
        // The blank name is caught before mkpath() is tried. The return leaves the dialog open and
        // RecipeFolder unchanged, so the operator can correct the name.
        if (folder.isEmpty() || !QDir().mkpath(MapWindowsPath(folder))) {
            MessageDlgPos(QStringLiteral("Cannot create new folder, please make sure folder name."),
                TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
            return;
        }
    }
    RecipeFolder = folder;
    EndModal(this, mrOk);
}

void TFormThicknessRecipe::SaveRecipe(const QString& folder)
{
    if (!thicknessrecipeform::isFolder(folder))
        return;
    if (FormThicknessAnalizer)
        FormThicknessAnalizer->SaveParameter(JoinPath(folder, QStringLiteral("ThicknessCtrlPara.ini")));
    const QString monitoring = JoinPath(folder, QStringLiteral("MonitoringPara.ini"));
    // A failed write is reported but does not stop the save; the template below is still tried.
    if (FormMSEMImage && !FormMSEMImage->SaveMonitoringPara(monitoring))
        MessageDlgPos(QStringLiteral("Cannot write %1").arg(monitoring), TMsgDlgType::mtError, mbOK, 0, kMessageX,
            kMessageY);
    // A template that does not exist yet is no error and is passed over without a message; only a
    // failed copy is reported.
    const QString templ = TFormThicknessAnalizer::GetTemplateFileName();
    if (QFileInfo::exists(thicknessrecipeform::local(templ))
        && !thicknessrecipeform::copyOver(templ, JoinPath(folder, QStringLiteral("TemplateImage.bmp"))))
        MessageDlgPos(QStringLiteral("Cannot write %1").arg(JoinPath(folder, QStringLiteral("TemplateImage.bmp"))),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}

void TFormThicknessRecipe::LoadRecipe(const QString& folder)
{
    if (!thicknessrecipeform::isFolder(folder))
        return;
    if (FormThicknessAnalizer)
        FormThicknessAnalizer->LoadParameter(JoinPath(folder, QStringLiteral("ThicknessCtrlPara.ini")));
    if (FormMSEMImage) {
        // The recipe's slice imaging becomes the one the next run starts with.
        FormMSEMImage->LoadMonitoringPara(JoinPath(folder, QStringLiteral("MonitoringPara.ini")));
        // This file is written from what the form holds after loading, not copied from the
        // recipe's file.
        const QString temp = JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("TempMonitoringPara.ini"));
        if (!FormMSEMImage->SaveMonitoringPara(temp))
            MessageDlgPos(QStringLiteral("Cannot write %1").arg(temp), TMsgDlgType::mtError, mbOK, 0, kMessageX,
                kMessageY);
    }
    // A recipe without a template leaves the current one in use, and so does a failed copy, since
    // copyOver replaces its destination only on success.
    const QString recipeTemplate = JoinPath(folder, QStringLiteral("TemplateImage.bmp"));
    if (QFileInfo::exists(thicknessrecipeform::local(recipeTemplate))
        && !thicknessrecipeform::copyOver(recipeTemplate, TFormThicknessAnalizer::GetTemplateFileName()))
        MessageDlgPos(QStringLiteral("Cannot write %1").arg(TFormThicknessAnalizer::GetTemplateFileName()),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}
